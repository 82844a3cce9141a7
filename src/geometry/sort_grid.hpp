// Spatial index of the segments of a zone set: a regular grid whose cells
// list the segment nodes that start in them, so that the nearest segment
// to a point is searched over a square of cells around it instead of over
// every polyline. ZONES::create_sort_grid_zones builds the set's own grid.
//
// The grid holds plain references to nodes that the polylines own and
// relinks nothing: a node must outlive the grid (rebuild it after editing
// the set's polylines).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/grid_header.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

class ZONES;

class SORT_GRID {
 public:
  // Cell counts, sizes and origin (lower-left corner of cell (1, 1)).
  HEADER_QUOR_ARRAY header;
  ZONES* zones = nullptr;  // the indexed set, not owned

  // Ties the grid to the set and sizes it, all cells empty: the header is
  // reset, then copied from the given one; with a cell size s the set's
  // box (plain polylines) overrides counts, sizes and origin: origin at
  // the box's lower-left corner, int(extent / s) + 1 cells each way, so
  // the box's maximum falls in the last cell. A set without vertices gives
  // no cells. ArgumentError for a cell size <= 0 (given, or in a header
  // with cells) or for more cells than 32 bits count.
  void init_sort_grid(ZONES& zone_set, const HEADER_QUOR_GENERIC* given = nullptr,
                      std::optional<double> cell_size = std::nullopt);
  // Records the node in the cell of its vertex, after those already there.
  // A vertex outside the grid is not recorded.
  void add_to_sort_grid(SEGMENT_PTR& node);
  // The node whose segment is nearest to (x, y) with the foot of the
  // perpendicular on the segment, over the square of half-width
  // search_half_width(n) cells around the point's cell; ties keep the first
  // met (cells by column, then by row; nodes in order of addition). Null
  // when no segment there qualifies.
  SEGMENT_PTR* find_nearest_sort_grid(double x, double y, std::int32_t n) const;

  // Nodes recorded in cell (i, j) (from 1), in order of addition; empty
  // outside the grid.
  std::span<SEGMENT_PTR* const> cell_sort_grid(std::int32_t i, std::int32_t j) const;
  std::int32_t nb_cells_x() const { return nbx_; }
  std::int32_t nb_cells_y() const { return nby_; }

  // int(sqrt(n + 1)) in single precision, with 1 replaced by 0: n up to 2
  // searches the point's cell, 3 to 7 a square of 5 by 5 cells, 8 to 14 one
  // of 7 by 7. A negative n counts as 0.
  static std::int32_t search_half_width(std::int32_t n);

 private:
  std::vector<std::vector<SEGMENT_PTR*>> cells_;  // cell (i, j) at (i - 1) + nbx (j - 1)
  std::int32_t nbx_ = 0;
  std::int32_t nby_ = 0;
};

}  // namespace vorozo
