// A column-major two-dimensional array of plain values that knows whether it
// has been allocated. Element (i, j) is 1-based, i fastest. The sparse
// expansions size a new array from the matrix but keep the shape of one the
// caller already allocated, so "not allocated" and "0 by 0" differ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorozo {

template <class T>
class DenseArray {
 public:
  DenseArray() = default;
  DenseArray(std::int32_t rows, std::int32_t cols) { allocate(rows, cols); }

  bool allocated() const noexcept { return allocated_; }
  std::int32_t rows() const noexcept { return rows_; }
  std::int32_t cols() const noexcept { return cols_; }
  std::size_t size() const noexcept { return values_.size(); }

  // rows x cols elements, every one 0. Negative sizes count as 0.
  void allocate(std::int32_t rows, std::int32_t cols) {
    shape(rows, cols);
    std::fill(values_.begin(), values_.end(), T{});
  }

  // rows x cols elements whose content the caller is about to overwrite:
  // storage of the same size is reused as it is.
  void allocate_for_overwrite(std::int32_t rows, std::int32_t cols) { shape(rows, cols); }

  void release() noexcept {
    values_ = std::vector<T>();
    rows_ = cols_ = 0;
    allocated_ = false;
  }

  T& operator()(std::int32_t i, std::int32_t j) noexcept { return values_[offset(i, j)]; }
  const T& operator()(std::int32_t i, std::int32_t j) const noexcept {
    return values_[offset(i, j)];
  }

  T* data() noexcept { return values_.data(); }
  const T* data() const noexcept { return values_.data(); }
  std::span<T> values() noexcept { return values_; }
  std::span<const T> values() const noexcept { return values_; }

 private:
  void shape(std::int32_t rows, std::int32_t cols) {
    rows_ = std::max<std::int32_t>(rows, 0);
    cols_ = std::max<std::int32_t>(cols, 0);
    values_.resize(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
    allocated_ = true;
  }
  std::size_t offset(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_);
  }

  std::vector<T> values_;
  std::int32_t rows_ = 0;
  std::int32_t cols_ = 0;
  bool allocated_ = false;
};

}  // namespace vorozo
