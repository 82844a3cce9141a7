/*
 * Cuts windows out of gridded arrays, transposes them and merges block extents into one header. A
 * rectangle becomes an index box, the box becomes a new grid with its own origin, and the copy
 * helpers then move only cells that exist on both sides. Values and masks are copied separately
 * because a mask may have other extents than its grid. Cropping between two corners finds its
 * indices by another route but shares the value copy.
 */
#include "arrays/sub_arrays.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/internal_helpers.hpp"

namespace vorozo {

namespace {

using detail::saturated;

// Demands an exact match of size and grid, since the row copies and the transpose address values
// through nbx and nby alone.
bool has_grid_values(const QUOR_REAL_2D& a) noexcept {
  return a.values.allocated() && a.values.size() == a.cell_count();
}

// Copies the cells (first_i.., first_j..) of source into every cell of
// target that has a source cell; the others keep what they hold.
void copy_window(const QUOR_REAL_2D& source, std::int32_t first_i, std::int32_t first_j,
                 QUOR_REAL_2D& target) {
  if (!has_grid_values(source) || !has_grid_values(target)) return;
  // Source columns that exist, as target columns.
  const std::int64_t lo = std::max<std::int64_t>(1, std::int64_t{2} - first_i);
  // For first_i = -1, a source 10 wide and a target 5 wide, lo is 3 and hi is min(5, 12) = 5, so
  // target columns 3 to 5 take source columns 1 to 3. The 64-bit sums keep extreme indices from
  // overflowing.
  const std::int64_t hi =
      std::min<std::int64_t>(target.nbx, std::int64_t{source.nbx} - first_i + 1);
  if (hi < lo) return;
  const auto count = static_cast<std::size_t>(hi - lo + 1);
  for (std::int32_t j = 1; j <= target.nby; ++j) {
    const std::int64_t sj = std::int64_t{first_j} + j - 1;
    if (sj < 1 || sj > source.nby) continue;
    const auto si = static_cast<std::int32_t>(first_i + lo - 1);
    std::memcpy(&target.value(static_cast<std::int32_t>(lo), j),
                &source.value(si, static_cast<std::int32_t>(sj)), count * sizeof(float));
  }
}

// Makes sub the grid of the window of source that rectangle covers, its
// values allocated, and gives the window's first cell (i, j); an empty grid
// from (1, 1) when the rectangle leaves the array.
std::pair<std::int32_t, std::int32_t> make_window(const QUOR_ARRAY& source,
                                                  const HEADER_QUOR_GENERIC& rectangle,
                                                  QUOR_ARRAY& sub) {
  // The preset box is empty and survives when the rectangle leaves the array, which makes both
  // extents 0 - 1 + 1 = 0 below.
  std::array<std::int32_t, 4> box = {1, 0, 1, 0};
  source.get_submatrix_indices_array(box, rectangle);
  const auto [i1, i2, j1, j2] = box;
  sub.dx = source.dx;
  sub.dy = source.dy;
  sub.nbx = saturated(std::int64_t{i2} - i1 + 1);
  sub.nby = saturated(std::int64_t{j2} - j1 + 1);
  // The origin is the lower-left corner of the window's first cell: origx = 100, dx = 10 and i1 =
  // 3 give 120. The rectangle's own corner is not kept, so the window stays on the source's
  // lattice.
  sub.origx = source.origx + (i1 - 1) * source.dx;
  sub.origy = source.origy + (j1 - 1) * source.dy;
  sub.allocate_data_array();
  return {i1, j1};
}

// Copies layer 1 of source from cell (first_i, first_j) into the first
// nx x ny cells of target; cells beyond the source's extents stay as they are.
void copy_mask_window(const SelectionMask& source, std::int32_t first_i, std::int32_t first_j,
                      std::int32_t nx, std::int32_t ny, SelectionMask& target) {
  for (std::int32_t j = 1; j <= ny; ++j) {
    const std::int64_t sj = std::int64_t{first_j} + j - 1;
    for (std::int32_t i = 1; i <= nx; ++i) {
      const std::int64_t si = std::int64_t{first_i} + i - 1;
      // The limits are the mask's own, not the grid's, so a mask smaller than its grid is never
      // read past its end.
      if (si >= 1 && si <= source.nx() && sj >= 1 && sj <= source.ny()) {
        target.at(i, j) = source.at(static_cast<std::int32_t>(si), static_cast<std::int32_t>(sj));
      }
    }
  }
}

}  // namespace

// ---- Every kind ------------------------------------------------------------------------

void QUOR_ARRAY::get_submatrix_indices_array(std::array<std::int32_t, 4>& box,
                                             const HEADER_QUOR_GENERIC& rectangle) const {
  const auto found = submatrix_box(origx, origy, dx, dy, nbx, nby, rectangle.origx, rectangle.origy,
                                   rectangle.dx, rectangle.dy);
  if (!found) {
    console().write_line(submatrix_outside_message);
    // The box is left as the caller set it, so a caller must fill it beforehand to recognise this
    // case.
    return;
  }
  box = *found;
}

INCLUDED_AREA QUOR_ARRAY::get_included_area_array(const HEADER_QUOR_GENERIC& grid) const {
  return get_header_array(0).get_included_area_header(grid, true);
}

void QUOR_ARRAY::empty_slot49_array(double, double) const noexcept {}

// Replaces the header by a single cell enclosing all blocks. Block origins count from this array's
// origin: with origx = 100 and blocks at 0 and 50, each 5 cells of 10, the cell runs from 100 to
// 200 and dx becomes 100.
void QUOR_ARRAY::set_global_header_from_blocks_array() {
  if (nb_blocks <= 0) return;
  double left = 1e30, bottom = 1e30, right = -1e30, top = -1e30;
  for (std::int32_t b = 1; b <= nb_blocks; ++b) {
    const QUOR_ARRAY* block = blocks(b);
    if (block == nullptr) continue;
    const double l = origx + block->origx;
    const double d = origy + block->origy;
    left = std::min(left, l);
    bottom = std::min(bottom, d);
    right = std::max(right, l + block->nbx * block->dx);
    top = std::max(top, d + block->nby * block->dy);
  }
  // The origin may change only after the loop, because each block's position is computed from the
  // old one.
  origx = left;
  origy = bottom;
  origz = 0.0;
  translz = 0.0;
  dx = right - left;
  dy = top - bottom;
  dz = 0.0;
  nbx = 1;
  nby = 1;
  nbz = 0;
}

// ---- QUOR_REAL_2D ----------------------------------------------------------------------

void QUOR_REAL_2D::transpose_real_2d() {
  const std::int32_t nx = nbx;
  const std::int32_t ny = nby;
  if (has_grid_values(*this) && cell_count() > 0) {
    std::vector<float> turned(cell_count());
    for (std::int32_t j = 1; j <= ny; ++j) {
      for (std::int32_t i = 1; i <= nx; ++i) {
        // The new rows are ny long and old column i becomes row i: with nx = 3 and ny = 2, cell
        // (3, 1) moves to index 2 * 2 + 0 = 4.
        turned[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(ny) +
               static_cast<std::size_t>(j - 1)] = value(i, j);
      }
    }
    std::copy(turned.begin(), turned.end(), values.begin());
  }
  if (mask.has_value()) {
    // The first layer turns; a square mask keeps its other layers.
    const SelectionMask old = *mask;
    // Reading from the copy matters here, as writing (j, i) in place would overwrite cells not yet
    // read.
    if (nx == ny && old.nx() == nx && old.ny() == ny) {
      for (std::int32_t j = 1; j <= ny; ++j) {
        for (std::int32_t i = 1; i <= nx; ++i) mask->at(j, i) = old.at(i, j);
      }
    } else {
      // The mask turns by its own extents, which need not match the grid. The layer count is kept,
      // but only the first layer is filled from the old mask.
      mask.emplace(old.ny(), old.nx(), old.nz());
      for (std::int32_t j = 1; j <= old.ny(); ++j) {
        for (std::int32_t i = 1; i <= old.nx(); ++i) mask->at(j, i) = old.at(i, j);
      }
    }
  }
  // The header turns last, since value(i, j) above still needs the old row length.
  std::swap(nbx, nby);
  std::swap(dx, dy);
  std::swap(origx, origy);
  std::swap(translx, transly);
}

void QUOR_REAL_2D::interpolate_value_at_xy_real_2d(double, double) const noexcept {}

std::unique_ptr<QUOR_REAL_2D> QUOR_REAL_2D::extract_subarray_real_2d(
    const HEADER_QUOR_GENERIC& rectangle) const {
  auto sub = std::make_unique<QUOR_REAL_2D>();
  const auto [i1, j1] = make_window(*this, rectangle, *sub);
  copy_window(*this, i1, j1, *sub);

  sub->init_mask_array();
  if (!mask.has_value()) {
    // A source without a mask counts as fully selected, so the sub-array gets an explicit mask
    // saying so.
    sub->mask->fill(mask_selected);
    return sub;
  }
  // Cells beyond the source mask's own extents stay clear.
  copy_mask_window(*mask, i1, j1, sub->nbx, sub->nby, *sub->mask);
  return sub;
}

// Crops to whole cells and moves the caller's corners onto the window taken. Cell sizes are
// compared exactly; on any difference both target and corners stay unchanged.
void QUOR_REAL_2D::crop_window_real_2d(QUOR_REAL_2D& target, double& x1, double& x2, double& y1,
                                       double& y2, double cell_dx, double cell_dy) const {
  if (cell_dx != dx || cell_dy != dy) return;
  double ax = x1, ay = y1, bx = x2, by = y2;
  std::int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  get_ij_from_xy_array(ax, ay, i1, j1);
  get_ij_from_xy_array(bx, by, i2, j2);
  i1 = std::max(i1, 1);
  j1 = std::max(j1, 1);
  i2 = std::min(i2, nbx);
  j2 = std::min(j2, nby);

  get_xy_from_ij_array(i1, j1, x1, y1);
  // Half a cell is taken off the first corner only, because it becomes the new grid's origin; x2
  // and y2 stay as the lookup of the last cell gives them.
  x1 -= dx / 2.0;
  y1 -= dy / 2.0;
  get_xy_from_ij_array(i2, j2, x2, y2);

  HEADER_QUOR_ARRAY header;
  header.reset_header();
  header.nbx = saturated(std::int64_t{i2} - i1 + 1);
  header.nby = saturated(std::int64_t{j2} - j1 + 1);
  header.dx = dx;
  header.dy = dy;
  header.origx = x1;
  header.origy = y1;

  if (&target == this) {
    // Cropping an array into itself: the window is taken out first.
    QUOR_REAL_2D copy;
    // Initialising the target first would replace the very grid and values that are still to be
    // read.
    copy.init_array(header);
    copy_window(*this, i1, j1, copy);
    target.init_array(header);
    if (has_grid_values(target)) {
      std::copy(copy.values.begin(), copy.values.end(), target.values.begin());
    }
    return;
  }
  target.init_array(header);
  copy_window(*this, i1, j1, target);
}

// ---- QUOR_LOGICAL4_2D ------------------------------------------------------------------

std::unique_ptr<QUOR_LOGICAL4_2D> QUOR_LOGICAL4_2D::subarray_logical4_2d(
    const HEADER_QUOR_GENERIC& rectangle) const {
  auto sub = std::make_unique<QUOR_LOGICAL4_2D>();
  sub->type_code = 0;
  sub->value_size = 0;
  const auto [i1, j1] = make_window(*this, rectangle, *sub);
  // A larger value block than the grid is accepted here, unlike for real arrays; with too few
  // values no cell is copied.
  const bool whole = values.allocated() && values.size() >= cell_count();
  for (std::int32_t j = 1; j <= sub->nby && whole; ++j) {
    for (std::int32_t i = 1; i <= sub->nbx; ++i) {
      const std::int64_t si = std::int64_t{i1} + i - 1;
      const std::int64_t sj = std::int64_t{j1} + j - 1;
      if (si >= 1 && si <= nbx && sj >= 1 && sj <= nby) {
        sub->value(i, j) = value(static_cast<std::int32_t>(si), static_cast<std::int32_t>(sj));
      }
    }
  }
  // Without a source mask the result has none either, whereas the real sub-array always receives
  // one.
  if (!mask.has_value()) return sub;
  sub->mask.emplace(sub->nbx, sub->nby, 1);
  copy_mask_window(*mask, i1, j1, sub->nbx, sub->nby, *sub->mask);
  return sub;
}

}  // namespace vorozo
