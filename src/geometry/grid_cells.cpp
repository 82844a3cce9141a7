// The cells of a grid whose centre lies inside a polygon, found from its
// crossings with the rows' centre lines, and the completion of a clipped
// polygon along a rectangle's outline.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/grid_header.hpp"
#include "core/integer_sets.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/grid_rows.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone_queries.hpp"

namespace vorozo {

namespace {

// Which cells count: the byte mask (not 0), else the logical mask (lowest
// bit), else every cell.
class CellFilter {
 public:
  // A logical mask given together with a byte mask is dropped here, so its size is not checked and
  // its values are not read.
  CellFilter(const HEADER_QUOR_GENERIC& h, std::span<const std::int8_t> bytes,
             std::span<const std::int32_t> logicals, const char* operation)
      : nbx_(h.nbx),
        bytes_(bytes),
        logicals_(bytes.empty() ? logicals : std::span<const std::int32_t>{}) {
    // Negative counts become 0 before the conversion to an unsigned type, which would otherwise
    // turn them into huge sizes.
    const auto cells =
        static_cast<std::size_t>(std::max(h.nbx, 0)) * static_cast<std::size_t>(std::max(h.nby, 0));
    if ((!bytes_.empty() && bytes_.size() < cells) ||
        (!logicals_.empty() && logicals_.size() < cells)) {
      throw ArgumentError(std::string(operation) + ": the mask holds fewer values than the grid (" +
                          std::to_string(cells) + " cells)");
    }
  }

  bool any() const { return !bytes_.empty() || !logicals_.empty(); }
  // Cell (i, j) of the grid, from 1.
  bool admits(std::int32_t i, std::int32_t j) const {
    // Cells are stored row by row with i running fastest: with nbx = 5, cell (2, 3) is element 2 *
    // 5 + 1 = 11. Nothing is range-checked here, so callers must pass numbers inside the grid.
    const std::size_t k = static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx_) +
                          static_cast<std::size_t>(i - 1);
    if (!bytes_.empty()) return bytes_[k] != 0;
    // The lowest bit decides, so -1 and 1 admit the cell while 0 and 2 refuse it.
    if (!logicals_.empty()) return (logicals_[k] & 1) != 0;
    return true;
  }

 private:
  std::int32_t nbx_;
  // The spans only refer to the caller's masks, which must outlive the filter.
  std::span<const std::int8_t> bytes_;
  std::span<const std::int32_t> logicals_;
};

// The polygon's rows on the sub-grid of its box: the row crossings of every
// centre line, sorted by x. Empty when the box misses the grid.
struct BoxRows {
  // Grid numbers of the sub-grid's first column and row: sub-grid column c is grid column i1 + c -
  // 1, and rows follow the same rule with j1.
  std::int32_t i1 = 0;
  std::int32_t j1 = 0;
  HEADER_QUOR_GENERIC sub;
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  std::unique_ptr<VECTOR> cut;
};

// Returns false, with no rows made, for a polygon without vertices or a box that misses the grid.
// The polygon is not const because the cutting may compute its orientation.
bool cut_box_rows(VECTOR& polygon, const HEADER_QUOR_GENERIC& h, BoxRows& out) {
  if (polygon.nb_vertices() == 0) return false;
  double x_min = 0.0;
  double x_max = 0.0;
  double y_min = 0.0;
  double y_max = 0.0;
  find_minmax_vector(polygon, x_min, x_max, y_min, y_max);
  // Clamping also reveals a miss: with nbx = 10, box columns -3 to 4 become 1 to 4, while 12 to 15
  // become 12 to 10, an empty range that is rejected below.
  out.i1 = std::max(1, cell_index(x_min, h.origx, h.dx));
  const std::int32_t i2 = std::min(h.nbx, cell_index(x_max, h.origx, h.dx));
  out.j1 = std::max(1, cell_index(y_min, h.origy, h.dy));
  const std::int32_t j2 = std::min(h.nby, cell_index(y_max, h.origy, h.dy));
  if (i2 < out.i1 || j2 < out.j1) return false;
  out.sub.nbx = i2 - out.i1 + 1;
  out.sub.nby = j2 - out.j1 + 1;
  out.sub.dx = h.dx;
  out.sub.dy = h.dy;
  // The origin is the cell's lower edge, half a step before its centre: a first centre at 25 with
  // dx = 10 gives 20. The sub-grid's centre lines therefore fall on those of the full grid.
  out.sub.origx = cell_centre(out.i1, h.origx, h.dx) - h.dx / 2.0;
  out.sub.origy = cell_centre(out.j1, h.origy, h.dy) - h.dy / 2.0;
  out.sub.translx = h.translx;
  out.sub.transly = h.transly;
  // Crossings outside the box are kept and clamped to its border, so they still pair up. With a
  // border at 0, crossings at -7 and 25 become 0 and 25; dropping the first would leave 25 without
  // a partner.
  out.cut = polygon.cut_by_grid_vector(out.sub, out.rows, out.columns, true, false);
  return true;
}

}  // namespace

void VECTOR::cells_inside_vector(const HEADER_QUOR_GENERIC& header, DYNAMIC_LIST_OF_VERTEX& list,
                                 std::span<const std::int8_t> byte_mask,
                                 std::span<const std::int32_t> logical_mask) {
  // Done before any early return, so the list has storage even when no cell is added.
  if (!list.has_storage()) list.reset_list_of_vertex();
  if (header.nbblocks != 0) return;
  const CellFilter filter(header, byte_mask, logical_mask, "cells_inside_vector");
  BoxRows box;
  if (!cut_box_rows(*this, header, box)) return;
  // Counted first, so that the list grows once rather than by its step.
  const auto for_each_cell = [&](auto&& take) {
    // This walk runs twice, once to count and once to store, so both passes must visit the same
    // cells.
    for (std::int32_t jj = 1; jj <= box.sub.nby; ++jj) {
      const std::int32_t j = box.j1 + jj - 1;
      for_each_crossing_pair(box.rows[static_cast<std::size_t>(jj - 1)], [&](double xa, double xb) {
        std::int64_t ia = 0;
        std::int64_t ib = 0;
        centre_range(xa, xb, box.sub.origx, box.sub.dx, box.sub.nbx, ia, ib);
        for (std::int64_t i = ia; i <= ib; ++i) {
          const auto column = static_cast<std::int32_t>(i);
          // The mask is addressed by grid numbers but the callback receives sub-grid numbers,
          // which the centre computation below expects along with the sub-grid's origin.
          if (filter.admits(box.i1 + column - 1, j)) take(column, jj);
        }
      });
    }
  };
  std::int64_t cells = 0;
  for_each_cell([&](std::int32_t, std::int32_t) { ++cells; });
  if (cells == 0) return;
  // Cells already in the list count towards the limit. Passing this test also makes the narrowing
  // casts below valid.
  if (cells > std::numeric_limits<std::int32_t>::max() - list.count()) {
    throw ArgumentError("cells_inside_vector: more cells than a list can hold (" +
                        std::to_string(cells) + ")");
  }
  const std::int32_t step = list.step();
  std::int32_t at = list.count();
  // The step is raised only for this one growth, then put back so that later growth keeps the
  // caller's setting.
  list.set_step(std::max(step, static_cast<std::int32_t>(cells)));
  list.grow_list_of_vertex(static_cast<std::int32_t>(cells));
  list.set_step(step);
  for_each_cell([&](std::int32_t i, std::int32_t jj) {
    list(++at) = std::make_shared<VERTEX>(cell_centre(i, box.sub.origx, box.sub.dx),
                                          cell_centre(jj, box.sub.origy, box.sub.dy));
  });
}

void VECTOR::cell_runs_inside_vector(const HEADER_QUOR_GENERIC& header,
                                     DYNAMIC_SET_OF_INTEGERS& set,
                                     std::span<const std::int8_t> byte_mask,
                                     std::span<const std::int32_t> logical_mask) {
  if (header.nbblocks != 0) return;
  const CellFilter filter(header, byte_mask, logical_mask, "cell_runs_inside_vector");
  BoxRows box;
  if (!cut_box_rows(*this, header, box)) {
    // A polygon that misses the grid resets the set, whereas a header with nonzero nbblocks
    // returned earlier and left it untouched.
    set.init_set_of_integers();
    return;
  }
  set.init_set_of_integers(box.sub.nby);
  for (std::int32_t jj = 1; jj <= box.sub.nby; ++jj) {
    // One list is added per row, before member(jj) is used, even if the row ends up without runs.
    // Member jj thus matches sub-grid row jj.
    set.add_list_set_of_integers(10);
    DYNAMIC_LIST_OF_INTEGER& runs = set.member(jj);
    runs.init_list_integer(10);
    const std::int32_t j = box.j1 + jj - 1;
    // The row length field carries the row's number in the full grid.
    runs.set_row_length(j);
    for_each_crossing_pair(box.rows[static_cast<std::size_t>(jj - 1)], [&](double xa, double xb) {
      std::int64_t ia = 0;
      std::int64_t ib = 0;
      centre_range(xa, xb, box.sub.origx, box.sub.dx, box.sub.nbx, ia, ib);
      // Without a mask each crossing pair gives one start and end, with no test of single cells.
      if (!filter.any()) {
        // The crossings are clamped to the box: both fit a column number.
        runs.append_list_integer(static_cast<std::int32_t>(ia));
        runs.append_list_integer(static_cast<std::int32_t>(ib));
        return;
      }
      // An empty range may start far beyond ib, so the start is limited to ib + 1 before
      // narrowing: ia = 8 and ib = 5 start at 6, and the loop does not run.
      for (auto i = static_cast<std::int32_t>(std::min<std::int64_t>(ia, ib + 1)); i <= ib;) {
        if (!filter.admits(box.i1 + i - 1, j)) {
          ++i;
          continue;
        }
        // The run grows while the next column is admitted. For columns 3 to 8 with 5 refused, the
        // runs stored are 3, 4 and 6, 8.
        const std::int32_t first = i;
        while (i + 1 <= ib && filter.admits(box.i1 + i, j)) ++i;
        runs.append_list_integer(first);
        runs.append_list_integer(i);
        ++i;
      }
    });
  }
}

// Appends the rectangle's corners met when travelling from start to end, counter-clockwise for a
// positive sense and clockwise otherwise. Start and end themselves are not added, and end comes
// first in the parameters.
void VECTOR::fill_array_from_vector(const VERTEX& end, const VERTEX& start, const VECTOR& rectangle,
                                    double sense) {
  if (rectangle.nb_vertices() != 4 || !rectangle.closed()) {
    throw ArgumentError(
        "fill_array_from_vector: the rectangle must be a closed vector of 4 vertices");
  }
  SEGMENT_PTR* corner[4];
  corner[0] = rectangle.first();
  for (int k = 1; k < 4; ++k) corner[k] = corner[k - 1]->next;
  // The corners must come as lower left, upper left, upper right, lower right. This order is not
  // checked, and both the limits and the walk below depend on it.
  const double x_min = corner[0]->vertex->x;
  const double y_min = corner[0]->vertex->y;
  const double y_max = corner[1]->vertex->y;
  const double x_max = corner[2]->vertex->x;
  const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-8; };

  // Sides in the order of travel: counter-clockwise bottom, right, top,
  // left; clockwise left, top, right, bottom. Each starts from the corner
  // it leaves; -1 for no side.
  const bool ccw = sense > 0.0;
  int from = -1;
  int to = -1;
  const VERTEX& o = start;
  const VERTEX& p = end;
  if (ccw) {
    // A start on a corner belongs to the side that leaves it: counter-clockwise, the lower right
    // corner fails the x test here and falls to the right side.
    if (near(o.y, y_min) && o.x < x_max)
      from = 0;
    else if (near(o.x, x_max) && o.y < y_max)
      from = 1;
    else if (near(o.y, y_max) && o.x > x_min)
      from = 2;
    else if (near(o.x, x_min) && o.y > y_min)
      from = 3;
    // An end on a corner belongs to the side that arrives there, so the walk stops before adding
    // that corner again.
    if (near(p.y, y_min) && p.x > x_min)
      to = 0;
    else if (near(p.x, x_max) && p.y > y_min)
      to = 1;
    else if (near(p.y, y_max) && p.x < x_max)
      to = 2;
    else if (near(p.x, x_min) && p.y < y_max)
      to = 3;
  } else {
    // Clockwise, the strict comparisons are mirrored: a start at the upper left corner leaves
    // along the top, not the left side.
    if (near(o.x, x_min) && o.y < y_max)
      from = 0;
    else if (near(o.y, y_max) && o.x < x_max)
      from = 1;
    else if (near(o.x, x_max) && o.y > y_min)
      from = 2;
    else if (near(o.y, y_min) && o.x > x_min)
      from = 3;
    if (near(p.x, x_min) && p.y > y_min)
      to = 0;
    else if (near(p.y, y_max) && p.x > x_min)
      to = 1;
    else if (near(p.x, x_max) && p.y < y_max)
      to = 2;
    else if (near(p.y, y_min) && p.x < x_max)
      to = 3;
  }
  if (from < 0 && to < 0) return;
  // If just one of the points lies on a side, the problem is reported on the console and no corner
  // is added, without an exception.
  if (from < 0 || to < 0) {
    console().write_line("problem dans fill_array_from_vector");
    console().ask("");
    return;
  }
  // Counter-clockwise the bottom side starts from the lower right (corner
  // 4), clockwise the left side from the upper left (corner 2).
  const SEGMENT_PTR* node = ccw ? corner[(3 - from + 4) % 4] : corner[(from + 1) % 4];
  // Each side left behind adds the corner at its end. Counter-clockwise from bottom (0) to top
  // (2), this adds the lower right and then the upper right corner; equal sides add none. The node
  // moves backwards counter-clockwise because the corners are chained clockwise.
  for (int side = from; side != to; side = (side + 1) % 4) {
    add_vertex_vector(node->vertex);
    node = ccw ? node->previous : node->next;
  }
}

}  // namespace vorozo
