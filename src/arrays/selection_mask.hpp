// The selection mask of a gridded array: one byte per cell, 0x00 not
// selected, 0xFF selected; a reader takes the lowest bit. The mask keeps the
// extents it was made with: a later change of the array's header does not
// reshape it. Two-dimensional operations read and write layer 1.
//
// QUOR_ARRAY::allocate_mask_array and init_mask_array are defined in
// selection_mask.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/grid.hpp"

namespace vorozo {

inline constexpr std::uint8_t mask_clear = 0x00;
inline constexpr std::uint8_t mask_selected = 0xFF;

class SelectionMask {
 public:
  SelectionMask() = default;
  // nx x ny x nz bytes, all clear; extents below 1 count as 1.
  SelectionMask(std::int32_t nx, std::int32_t ny, std::int32_t nz);

  std::int32_t nx() const noexcept { return nx_; }
  std::int32_t ny() const noexcept { return ny_; }
  std::int32_t nz() const noexcept { return nz_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  std::uint8_t* data() noexcept { return bytes_.data(); }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }

  // True when (i, j, k), 1-based, lies within the extents.
  bool contains(std::int32_t i, std::int32_t j, std::int32_t k = 1) const noexcept {
    return i >= 1 && i <= nx_ && j >= 1 && j <= ny_ && k >= 1 && k <= nz_;
  }
  // Byte of cell (i, j, k), 1-based, x fastest; no range check.
  std::uint8_t& at(std::int32_t i, std::int32_t j, std::int32_t k = 1) noexcept {
    return bytes_[offset(i, j, k)];
  }
  std::uint8_t at(std::int32_t i, std::int32_t j, std::int32_t k = 1) const noexcept {
    return bytes_[offset(i, j, k)];
  }
  // Lowest bit of the byte of (i, j) in layer 1; no range check.
  bool selected(std::int32_t i, std::int32_t j) const noexcept { return (at(i, j) & 1) != 0; }

  // Every byte of every layer.
  void fill(std::uint8_t byte) noexcept;
  void clear() noexcept { fill(mask_clear); }

 private:
  std::size_t offset(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    return (static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(ny_) +
            static_cast<std::size_t>(j - 1)) *
               static_cast<std::size_t>(nx_) +
           static_cast<std::size_t>(i - 1);
  }

  std::int32_t nx_ = 0;
  std::int32_t ny_ = 0;
  std::int32_t nz_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// The columns and rows of layer 1 that a mask shares with values held nbx
// to a row (value_count of them) on an nbx x nby grid. A mask keeps its
// extents when the header changes and values may be absent or short: the
// operations that pair the two stay within both.
struct SharedExtents {
  std::int32_t nx = 0;
  std::int32_t ny = 0;
};

inline SharedExtents shared_extents(const SelectionMask& mask, std::int32_t nbx, std::int32_t nby,
                                    std::size_t value_count) noexcept {
  if (nbx <= 0 || nby <= 0) return {};
  const std::size_t rows = value_count / static_cast<std::size_t>(nbx);
  const std::size_t ny =
      std::min({static_cast<std::size_t>(nby), static_cast<std::size_t>(mask.ny()), rows});
  return {std::min(nbx, mask.nx()), static_cast<std::int32_t>(ny)};
}

// Selects, in one row of nbx cells (row[0] is cell 1) on the axis of origin
// ox and step dx, the cells between consecutive crossings of the row's
// centre line taken in pairs (1st and 2nd, 3rd and 4th, ...; a last one
// alone pairs with itself): a cell whose centre lies within 1e-8 of
// [xa, xb], the even-odd rule at cell centres. crossings are sorted by x.
void select_between_crossings(std::span<const double> crossings, double ox, double dx,
                              std::int32_t nbx, std::uint8_t* row) noexcept;

// The same rule writing mark into the cells of a row of values.
template <class T>
void mark_between_crossings(std::span<const double> crossings, double ox, double dx,
                            std::int32_t nbx, T* row, T mark) noexcept {
  for (std::size_t k = 0; k < crossings.size(); k += 2) {
    std::int64_t first = 0;
    std::int64_t last = 0;
    centre_range(crossings[k], crossings[std::min(k + 1, crossings.size() - 1)], ox, dx, nbx, first,
                 last);
    if (last >= first) std::fill(row + (first - 1), row + last, mark);
  }
}

}  // namespace vorozo
