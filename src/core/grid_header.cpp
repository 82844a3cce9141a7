#include "core/grid_header.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorozo {
namespace {

// One direction of an index window of grid B covered by grid A. The centres
// of A's first and last cells fall in B's cells ia and ib. Returns false when
// the direction, and so the window, is empty.
bool covered_range(std::int32_t ia, std::int32_t ib, std::int32_t nb_a, double d_a, double edge_a,
                   std::int32_t nb_b, double d_b, double edge_b, std::int32_t& first,
                   std::int32_t& last) {
  if (ia <= 1) {
    first = 1;
  } else if (ia > nb_b) {
    return false;
  } else {
    first = std::max(1, cell_index(edge_a + 0.5 * d_b, edge_b, d_b));
  }
  if (ib <= 0) return false;
  if (ib >= nb_b) {
    last = nb_b;
  } else {
    last = std::min(nb_b, cell_index(edge_a + nb_a * d_a - 0.5 * d_b, edge_b, d_b));
  }
  return true;
}

// When A is coarser, moves the first index forward to the first B cell that
// starts on one of A's cell edges: the distance from the left edge of the
// window's first cell to A's next edge, in B cells, rounded to the nearest.
std::int32_t snapped_first(std::int32_t first, double d_a, double edge_a, double d_b,
                           double edge_b) {
  if (!(d_a > d_b)) return first;
  const double left = edge_b + (first - 1) * d_b;
  const double r = left - edge_a;
  const double rem = r - std::floor(r / d_a) * d_a;  // in [0, d_a]
  if (rem < kGridTolerance || d_a - rem < kGridTolerance) return first;
  // Cell sizes far apart count more B cells than an index holds: the first
  // index then saturates, past the last cell of B, instead of wrapping.
  const std::int64_t moved = std::int64_t{first} + nint((d_a - rem) / d_b);
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(moved, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

INCLUDED_AREA HEADER_QUOR_GENERIC::get_included_area_header(const HEADER_QUOR_GENERIC& other,
                                                            bool snap) const {
  const HEADER_QUOR_GENERIC& a = *this;
  const HEADER_QUOR_GENERIC& b = other;

  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
  a.get_xy_from_ij_header(1, 1, x1, y1, true);
  a.get_xy_from_ij_header(a.nbx, a.nby, x2, y2, true);
  std::int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  b.get_ij_from_xy_header(x1, y1, i1, j1, true);
  b.get_ij_from_xy_header(x2, y2, i2, j2, true);

  INCLUDED_AREA area;
  area.reset_included_area();
  INCLUDED_AREA found = area;

  const double edge_ax = a.origx + a.translx, edge_bx = b.origx + b.translx;
  const double edge_ay = a.origy + a.transly, edge_by = b.origy + b.transly;
  if (!covered_range(i1, i2, a.nbx, a.dx, edge_ax, b.nbx, b.dx, edge_bx, found.first_i,
                     found.last_i) ||
      !covered_range(j1, j2, a.nby, a.dy, edge_ay, b.nby, b.dy, edge_by, found.first_j,
                     found.last_j)) {
    return area;
  }
  if (snap) {
    found.first_i = snapped_first(found.first_i, a.dx, edge_ax, b.dx, edge_bx);
    found.first_j = snapped_first(found.first_j, a.dy, edge_ay, b.dy, edge_by);
  }
  return found;
}

GridBounds HEADER_QUOR_GENERIC::get_bounds_header(bool translate) const noexcept {
  double xmin = origx, xmax = origx + nbx * dx;
  double ymin = origy, ymax = origy + nby * dy;
  if (translate) {
    xmin += translx;
    xmax += translx;
    ymin += transly;
    ymax += transly;
  }
  return {{xmin, xmax, xmax, xmin}, {ymin, ymin, ymax, ymax}};
}

void FILTER_HEADER::init_filter_4() {
  nb_neighbours = 4;
  dimensions = 2;
  offsets = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
}

void FILTER_HEADER::init_filter_8() {
  nb_neighbours = 8;
  dimensions = 2;
  offsets = {{-1, 0, 0},  {1, 0, 0},  {0, -1, 0}, {0, 1, 0},
             {-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}};
}

void FILTER_HEADER::init_filter_6() {
  nb_neighbours = 6;
  dimensions = 3;
  offsets = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
}

void FILTER_HEADER::init_filter_26() {
  init_filter_8();
  nb_neighbours = 26;
  dimensions = 3;
  offsets.reserve(26);
  for (const std::int32_t dk : {-1, 1}) {
    for (std::size_t n = 0; n < 8; ++n) offsets.push_back({offsets[n].di, offsets[n].dj, dk});
    offsets.push_back({0, 0, dk});
  }
}

}  // namespace vorozo
