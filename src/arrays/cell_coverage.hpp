// How much of each cell a polygon covers (QUOR_REAL_2D::
// cell_fractions_inside_vector_real_2d, cell_coverage.cpp), and the pieces of
// it that tests and benchmarks reach.
//
// Two measures. The centre measure gives a cell its whole area A when its
// centre lies inside (even-odd rule along the row's centre line, 1e-8). The
// exact measure then corrects every cell the boundary touches:
// - a cell holding a vertex of the polygon farther than 1e-8 from its
//   edges is clipped: the area of polygon ∩ cell. The clip clamps every
//   edge into the cell square (the edges cut where they cross its lines):
//   the clamped ring has the polygon's winding inside the square and none
//   outside, so its signed area is the covered area. Only the edges whose
//   band of rows or of columns meets the cell add anything: an edge in a
//   corner region clamps to one point, and with the cell's lower-left corner
//   as origin an edge clamped onto the left or bottom side adds exactly 0.
//   An index of edges by row and by column therefore gives the same sum,
//   bit for bit, as a walk of every edge in chain order;
// - every other cell the boundary crosses takes, per piece of the boundary
//   between two cell edges, the trapezoid or triangle left of its direction.
// Values are accumulated in single precision and reduced modulo A, so a
// cell ends in [0, A); pieces leaving less than tau = 5e-7 A on either side
// add nothing. These roundings are what callers see, and are kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/grid_header.hpp"

namespace vorozo {

class VECTOR;

// The crossings of the polygon's outline with the centre line of each row of
// grid (row j at j - 1), sorted by x, crossings beyond the grid clamped onto
// its edges and the runs on its left and right edges thinned so that pairs
// from the start stay inside stretches. Taken two at a time they bound the
// cells whose centre lies inside (mark_between_crossings). Only the
// polygon's orientation changes (computed when 0).
std::vector<std::vector<double>> centre_row_crossings(VECTOR& polygon,
                                                      const HEADER_QUOR_GENERIC& grid);

// One vertex of a polygon's ring; active tells whether the edge from it to
// the next vertex is part of the outline (a link into an inclusion is not).
struct RingPoint {
  double x = 0.0;
  double y = 0.0;
  bool active = true;
};

// A cell square: lower-left corner and sizes.
struct CellSquare {
  double xl = 0.0;
  double yb = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// Twice the signed area of the part of the ring inside the square, summed
// over the listed edges (edge k runs from ring[k] to ring[k + 1], the last
// back to ring[0]) in the order given. With every active edge listed this is
// the exact signed area of ring ∩ square.
double doubled_area_in_square(std::span<const RingPoint> ring, std::span<const std::int32_t> edges,
                              const CellSquare& square) noexcept;

// Active edges of a ring by the rows and by the columns of a grid whose
// bands they meet (a margin of one cell each side), for the rows and
// columns asked for only.
class RingEdgeIndex {
 public:
  // wanted_rows (wanted_columns): nby (nbx) flags, row j at j - 1.
  RingEdgeIndex(std::span<const RingPoint> ring, double x0, double y0, double dx, double dy,
                std::int32_t nbx, std::int32_t nby, const std::vector<bool>& wanted_columns,
                const std::vector<bool>& wanted_rows);
  // The edges that can add to cell (i, j), ascending.
  void edges_of_cell(std::int32_t i, std::int32_t j, std::vector<std::int32_t>& out) const;

 private:
  std::vector<std::vector<std::int32_t>> by_column_;
  std::vector<std::vector<std::int32_t>> by_row_;
};

}  // namespace vorozo
