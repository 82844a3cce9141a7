// One byte per cell of a regular grid, (nx, ny, nz) with i fastest, and the
// rank-1, -2 and -3 views that the grid kinds index it through. The masks of
// active cells and of border codes are such grids; the views never own
// storage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh/storage_blocks.hpp"

namespace vorozo {

class CellMask {
 public:
  bool allocated() const noexcept { return allocated_; }
  // Extents as allocated (0 when not).
  std::int32_t nx() const noexcept { return nx_; }
  std::int32_t ny() const noexcept { return ny_; }
  std::int32_t nz() const noexcept { return nz_; }
  std::size_t size() const noexcept { return bytes_.size(); }
  std::int8_t* data() noexcept { return bytes_.data(); }
  const std::int8_t* data() const noexcept { return bytes_.data(); }

  // Releases any bytes, then makes max(n, 0) zeros in each direction.
  void allocate(std::int32_t nx, std::int32_t ny = 1, std::int32_t nz = 1) {
    nx_ = std::max(nx, 0);
    ny_ = std::max(ny, 0);
    nz_ = std::max(nz, 0);
    const std::size_t n = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) *
                          static_cast<std::size_t>(nz_);
    // Fresh bytes of a large grid ask for huge pages before they are
    // touched: millions of cells then fill with a few page faults.
    std::vector<std::int8_t>().swap(bytes_);
    bytes_.reserve(n);
    advise_huge_pages(bytes_.data(), n);
    bytes_.resize(n, 0);
    allocated_ = true;
  }
  void release() noexcept {
    std::vector<std::int8_t>().swap(bytes_);
    nx_ = ny_ = nz_ = 0;
    allocated_ = false;
  }

  // The bytes that are not 0 (the active cells of a mask of active cells).
  std::int32_t count_nonzero() const noexcept {
    const std::int8_t* b = bytes_.data();
    const std::size_t n = bytes_.size();
    std::int32_t count = 0;
#pragma omp simd reduction(+ : count)
    for (std::size_t c = 0; c < n; ++c) count += b[c] != 0 ? 1 : 0;
    return count;
  }

  // Cell (i, j, k) from 1; no range check.
  std::int8_t& operator()(std::int32_t i, std::int32_t j = 1, std::int32_t k = 1) noexcept {
    return bytes_[offset(i, j, k)];
  }
  std::int8_t operator()(std::int32_t i, std::int32_t j = 1, std::int32_t k = 1) const noexcept {
    return bytes_[offset(i, j, k)];
  }

 private:
  std::size_t offset(std::int32_t i, std::int32_t j, std::int32_t k) const noexcept {
    return (static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(ny_) +
            static_cast<std::size_t>(j - 1)) *
               static_cast<std::size_t>(nx_) +
           static_cast<std::size_t>(i - 1);
  }

  std::vector<std::int8_t> bytes_;
  std::int32_t nx_ = 0;
  std::int32_t ny_ = 0;
  std::int32_t nz_ = 0;
  bool allocated_ = false;
};

// A view of a CellMask of its own rank: (i), (i, j) or (i, j, k), the
// missing indices 1. It refers to the mask object, not to its bytes, so a
// view left associated with a released mask reads as not associated
// instead of dangling.
template <int Rank>
class CellMaskView {
  static_assert(Rank >= 1 && Rank <= 3);

 public:
  bool associated() const noexcept { return mask_ != nullptr && mask_->allocated(); }
  void associate(CellMask& mask) noexcept { mask_ = &mask; }
  void reset() noexcept { mask_ = nullptr; }

  std::int8_t& operator()(std::int32_t i) noexcept requires(Rank == 1) { return (*mask_)(i); }
  std::int8_t& operator()(std::int32_t i, std::int32_t j) noexcept requires(Rank == 2) {
    return (*mask_)(i, j);
  }
  std::int8_t& operator()(std::int32_t i, std::int32_t j, std::int32_t k) noexcept
      requires(Rank == 3) {
    return (*mask_)(i, j, k);
  }

 private:
  CellMask* mask_ = nullptr;
};

}  // namespace vorozo
