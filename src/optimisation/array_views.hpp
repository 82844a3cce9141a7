// Read-only views of the arrays that the FUNC products and reductions take:
// whole arrays or strided sections of them. Positions count from 0 here;
// the operations that report a position count from 1. A view made from a
// pointer trusts its extents and strides, as a section of a caller's array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <string>
#include <type_traits>

#include "core/error.hpp"

namespace vorozo {

// size elements, element i at data[i * stride].
template <class T>
class StridedVector {
 public:
  StridedVector() = default;
  StridedVector(const T* data, std::int64_t size, std::int64_t stride = 1) noexcept
      : data_(data), size_(size), stride_(stride) {}
  // A whole contiguous array: a span, std::vector, std::array or C array.
  template <std::ranges::contiguous_range R>
  requires std::is_same_v<std::remove_cv_t<std::ranges::range_value_t<R>>, T> StridedVector(
      const R& range)
  noexcept  // NOLINT: implicit on purpose
      : data_(std::ranges::data(range)),
        size_(static_cast<std::int64_t>(std::ranges::size(range))) {}

  std::int64_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const T& operator[](std::int64_t i) const noexcept { return data_[i * stride_]; }

 private:
  const T* data_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t stride_ = 1;
};

// rows x cols elements stored column by column: element (i, j) at
// data[i * row_stride + j * col_stride], by default a contiguous block.
template <class T>
class StridedMatrix {
 public:
  StridedMatrix() = default;
  StridedMatrix(const T* data, std::int64_t rows, std::int64_t cols) noexcept
      : StridedMatrix(data, rows, cols, 1, rows) {}
  StridedMatrix(const T* data, std::int64_t rows, std::int64_t cols, std::int64_t row_stride,
                std::int64_t col_stride) noexcept
      : data_(data), rows_(rows), cols_(cols), row_stride_(row_stride), col_stride_(col_stride) {}
  // A contiguous array of rows x cols elements, column by column; sizes that
  // the array cannot hold are an ArgumentError.
  StridedMatrix(std::span<const T> values, std::int64_t rows, std::int64_t cols)
      : StridedMatrix(values.data(), rows, cols) {
    if (rows < 0 || cols < 0 ||
        (rows > 0 && cols > static_cast<std::int64_t>(values.size()) / rows)) {
      throw ArgumentError("a " + std::to_string(rows) + " x " + std::to_string(cols) +
                          " matrix over " + std::to_string(values.size()) + " values");
    }
  }

  std::int64_t rows() const noexcept { return rows_; }
  std::int64_t cols() const noexcept { return cols_; }
  const T& operator()(std::int64_t i, std::int64_t j) const noexcept {
    return data_[i * row_stride_ + j * col_stride_];
  }

 private:
  const T* data_ = nullptr;
  std::int64_t rows_ = 0;
  std::int64_t cols_ = 0;
  std::int64_t row_stride_ = 1;
  std::int64_t col_stride_ = 0;
};

}  // namespace vorozo
