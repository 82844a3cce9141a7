/*
 * Files the segments of a zone set into a regular grid by their starting vertex, and finds the
 * segment nearest a point by scanning a square of cells around it. Sizing comes first: it fixes
 * the origin, cell sizes and counts on which filing and lookup both rely. Both turn a coordinate
 * into a cell number with the same function, so a query meets the nodes filed around it. A zone
 * set fills a new grid completely before it replaces the one it held.
 */
#include "geometry/sort_grid.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/intersections.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

constexpr double int32_limit = static_cast<double>(std::numeric_limits<std::int32_t>::max());

void refuse_cell_size(double size) {
  // Written as a negation so that NaN is refused too; size <= 0.0 would let it pass.
  if (!(size > 0.0)) {
    throw ArgumentError("sort grid: the cell size must be positive, got " + std::to_string(size));
  }
}

}  // namespace

void SORT_GRID::init_sort_grid(ZONES& zone_set, const HEADER_QUOR_GENERIC* given,
                               std::optional<double> cell_size) {
  zones = &zone_set;
  header.reset_header();
  if (given != nullptr) header.copy_header(*given);
  if (cell_size) {
    const double s = *cell_size;
    refuse_cell_size(s);
    // The bounds start inverted, so a set that contributes no vertex leaves min above max and
    // takes the branch without cells.
    double x_min = 1e300, x_max = -1e300, y_min = 1e300, y_max = -1e300;
    zone_set.find_minmax_zones(x_min, x_max, y_min, y_max);
    header.dx = header.dy = s;
    if (x_min <= x_max && y_min <= y_max) {
      // With s = 4, an extent of 10 gives trunc(2.5) + 1 = 3 cells, and an extent of 8 also gives
      // 3. The counts stay in double until checked, because casting a value beyond 32 bits is
      // undefined.
      const double cx = std::trunc((x_max - x_min) / s) + 1.0;
      const double cy = std::trunc((y_max - y_min) / s) + 1.0;
      if (!(cx <= int32_limit && cy <= int32_limit)) {
        throw ArgumentError("sort grid: cell size " + std::to_string(s) +
                            " gives more cells than 32 bits count");
      }
      header.origx = x_min;
      header.origy = y_min;
      header.nbx = static_cast<std::int32_t>(cx);
      header.nby = static_cast<std::int32_t>(cy);
    } else {
      // Nothing to index: no cells.
      header.nbx = header.nby = 0;
    }
  }
  const std::int32_t nx = header.nbx > 0 ? header.nbx : 0;
  const std::int32_t ny = header.nby > 0 ? header.nby : 0;
  // Multiplied in double: 50000 by 50000 passes each count's own check, yet the product overflows
  // 32 bits.
  if (static_cast<double>(nx) * static_cast<double>(ny) > int32_limit) {
    throw ArgumentError("sort grid: " + std::to_string(nx) + " by " + std::to_string(ny) +
                        " cells are more than 32 bits count");
  }
  if (nx > 0 && ny > 0) {
    refuse_cell_size(header.dx);
    refuse_cell_size(header.dy);
  }
  nbx_ = nx;
  nby_ = ny;
  cells_.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), {});
}

void SORT_GRID::add_to_sort_grid(SEGMENT_PTR& node) {
  const std::int32_t i = cell_index(node.vertex->x, header.origx, header.dx);
  const std::int32_t j = cell_index(node.vertex->y, header.origy, header.dy);
  if (i < 1 || i > nbx_ || j < 1 || j > nby_) return;
  // With nbx_ = 4, cell (2, 3) is stored at 1 + 4 * 2 = 9.
  cells_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nbx_) * (j - 1)].push_back(
      &node);
}

std::int32_t SORT_GRID::search_half_width(std::int32_t n) {
  // Widened first, so that adding 1 to the largest n cannot overflow.
  const std::int64_t m = n < 0 ? 0 : n;
  // Single precision, as the search squares have always been sized.
  const auto h = static_cast<std::int32_t>(std::sqrt(static_cast<float>(m + 1)));
  return h == 1 ? 0 : h;
}

SEGMENT_PTR* SORT_GRID::find_nearest_sort_grid(double x, double y, std::int32_t n) const {
  const VERTEX point(x, y);
  const std::int64_t i0 = cell_index(x, header.origx, header.dx);
  const std::int64_t j0 = cell_index(y, header.origy, header.dy);
  const std::int64_t h = search_half_width(n);
  // Clipping in 64 bits keeps i0 - h and i0 + h from overflowing. A point far outside leaves an
  // empty range: i0 = 15, h = 2 and 10 columns give 13 to 10, and the result is null.
  const std::int64_t i_first = std::max<std::int64_t>(i0 - h, 1);
  const std::int64_t i_last = std::min<std::int64_t>(i0 + h, nbx_);
  const std::int64_t j_first = std::max<std::int64_t>(j0 - h, 1);
  const std::int64_t j_last = std::min<std::int64_t>(j0 + h, nby_);
  NearestSegment nearest;
  for (std::int64_t i = i_first; i <= i_last; ++i) {
    for (std::int64_t j = j_first; j <= j_last; ++j) {
      for (SEGMENT_PTR* node : cells_[static_cast<std::size_t>((i - 1) + nbx_ * (j - 1))]) {
        nearest.consider(point, *node);
      }
    }
  }
  return nearest.node;
}

std::span<SEGMENT_PTR* const> SORT_GRID::cell_sort_grid(std::int32_t i, std::int32_t j) const {
  if (i < 1 || i > nbx_ || j < 1 || j > nby_) return {};
  const auto& cell =
      cells_[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nbx_) * (j - 1)];
  // The span views the cell's own storage, so adding a node to that cell can invalidate it.
  return {cell.data(), cell.size()};
}

void ZONES::create_sort_grid_zones(const HEADER_QUOR_GENERIC* header,
                                   std::optional<double> cell_size) {
  // A new grid each time: the old one, and its references, go.
  auto grid = std::make_shared<SORT_GRID>();
  grid->init_sort_grid(*this, header, cell_size);
  for (const auto& zone : zones) {
    if (!zone) continue;
    for (const auto& vector : zone->vectors) {
      if (!vector) continue;
      SEGMENT_PTR* node = vector->first();
      for (std::int32_t k = 0; k < vector->nb_segments(); ++k, node = node->next) {
        grid->add_to_sort_grid(*node);
      }
    }
  }
  // Replaced last: if sizing or filing throws, the set keeps its former grid.
  sort_grid = std::move(grid);
}

}  // namespace vorozo
