#include "arrays/selection_mask.hpp"

#include <algorithm>
#include <cstring>

#include "arrays/quor_array.hpp"
#include "core/error.hpp"

namespace vorozo {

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

void SelectionMask::fill(std::uint8_t byte) noexcept {
  if (!bytes_.empty()) std::memset(bytes_.data(), byte, bytes_.size());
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

}  // namespace vorozo
