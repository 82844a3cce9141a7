/*
 * Creates, copies, releases and applies the cell selection of gridded arrays. An array with a
 * block count passes mask allocation on to its blocks and leaves its own mask alone; one without
 * holds the mask itself. Because a mask can differ in size from the current grid, the operations
 * that pair it with cells limit themselves to what both cover.
 */
#include "arrays/selection_mask.hpp"

#include <algorithm>
#include <cstring>

#include "arrays/array_kinds.hpp"
#include "arrays/quor_array.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/geometry_lists.hpp"

namespace vorozo {

// The product is taken in size_t, so large extents do not overflow 32 bits. Extents of 0 still
// give one byte.
SelectionMask::SelectionMask(std::int32_t nx, std::int32_t ny, std::int32_t nz)
    : nx_(std::max(nx, 1)), ny_(std::max(ny, 1)), nz_(std::max(nz, 1)) {
  const auto cells =
      static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) * static_cast<std::size_t>(nz_);
  try {
    bytes_.assign(cells, mask_clear);
  } catch (const std::bad_alloc&) {
    throw Error("not enough memory for a selection mask of " + std::to_string(nx_) + " x " +
                std::to_string(ny_) + " x " + std::to_string(nz_) + " cells");
  }
}

// A default-made mask has no bytes and its data pointer may be null, which memset must not be
// given even for a length of 0.
void SelectionMask::fill(std::uint8_t byte) noexcept {
  if (!bytes_.empty()) std::memset(bytes_.data(), byte, bytes_.size());
}

// Only adds to the row: with ox 0 and dx 1, crossings 2.0 and 5.0 select cells 3 to 5, and the
// other bytes stay as they were.
void select_between_crossings(std::span<const double> crossings, double ox, double dx,
                              std::int32_t nbx, std::uint8_t* row) noexcept {
  mark_between_crossings(crossings, ox, dx, nbx, row, mask_selected);
}

// ---- The array's operations --------------------------------------------------------------

void QUOR_ARRAY::allocate_mask_array() {
  if (nb_blocks != 0) {
    for (std::int32_t i = 1; i <= nb_blocks; ++i) {
      if (QUOR_ARRAY* b = blocks(i)) b->allocate_mask_array();
    }
    return;
  }
  // An existing mask keeps its extents, whatever the header holds now.
  if (!mask.has_value()) mask.emplace(nbx, nby, nbz);
  // Needed for a mask that already existed: its old selection is dropped here.
  mask->clear();
}

void QUOR_ARRAY::init_mask_array() {
  if (nb_blocks != 0) {
    for (std::int32_t i = 1; i <= nb_blocks; ++i) {
      if (QUOR_ARRAY* b = blocks(i)) b->init_mask_array();
    }
    return;
  }
  allocate_mask_array();
}

void QUOR_ARRAY::init_mask_array(const QUOR_ARRAY& source) {
  // A copy or a release replaces whatever was there: no need to make and
  // clear the mask first.
  if (nb_blocks == 0) {
    // The mask comes over with the source's extents, not this header's; a source without one
    // leaves this array without one.
    mask = source.mask;
    return;
  }
  if (nb_blocks != source.nb_blocks) return;
  for (std::int32_t i = 1; i <= nb_blocks; ++i) {
    QUOR_ARRAY* mine = blocks(i);
    if (mine == nullptr) continue;
    const QUOR_ARRAY* theirs = source.blocks(i);
    // A block absent from the source releases the mask of its counterpart here.
    mine->mask = theirs != nullptr ? theirs->mask : std::nullopt;
  }
}

void QUOR_ARRAY::free_data_array() {
  mask.reset();
  current_patch = nullptr;
  patches.reset();
}

// ---- Selection and values of real arrays -----------------------------------------

void QUOR_REAL_2D::mask_to_values_real_2d(std::optional<float> fill_value) {
  const float fill = fill_value.value_or(1.0F);
  // Exactly this marker keeps the selected values; a NaN is another value.
  const bool keep = fill == -99999.0F;
  // Without a mask each cell counts as selected: all take the fill, or all stay unchanged with the
  // marker.
  if (!mask.has_value()) {
    if (!keep) std::fill_n(values.data(), std::min(values.size(), cell_count()), fill);
    return;
  }
  // Cells outside the shared part keep their values: with nbx 10 and a mask 8 wide, columns 9 and
  // 10 are untouched. The two row strides differ accordingly.
  const SharedExtents e = shared_extents(*mask, nbx, nby, values.size());
  for (std::int32_t j = 0; j < e.ny; ++j) {
    float* v = values.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(nbx);
    const std::uint8_t* m = mask->data() + static_cast<std::size_t>(j) * mask->nx();
    if (keep) {
      for (std::int32_t i = 0; i < e.nx; ++i) v[i] = (m[i] & 1) != 0 ? v[i] : 0.0F;
    } else {
      for (std::int32_t i = 0; i < e.nx; ++i) v[i] = (m[i] & 1) != 0 ? fill : 0.0F;
    }
  }
}

void QUOR_REAL_MB_2D::mask_to_values_real_mb_2d(std::optional<float> fill_value) {
  for (std::int32_t i = 1; i <= nb_blocks; ++i) {
    if (QUOR_REAL_2D* b = block(i)) b->mask_to_values_real_2d(fill_value);
  }
}

// Adds to an existing selection; a mask made here starts clear, so only cells under vertices end
// up selected.
void QUOR_REAL_2D::mask_cells_under_vertices_real_2d(const DYNAMIC_LIST_OF_VERTEX& points) {
  if (!mask.has_value()) init_mask_array();
  if (!mask.has_value()) return;  // a block count set on a single-block array
  for (const auto& point : points) {
    if (!point) continue;
    double x = point->x;
    double y = point->y;
    std::int32_t i = 0;
    std::int32_t j = 0;
    get_ij_from_xy_array(x, y, i, j);
    // Both range tests are needed, as the mask may be smaller than the grid and at() checks
    // nothing.
    if (i >= 1 && i <= nbx && j >= 1 && j <= nby && mask->contains(i, j)) {
      mask->at(i, j) = mask_selected;
    }
  }
}

}  // namespace vorozo
