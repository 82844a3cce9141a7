// A column-major two-dimensional array of plain values that knows whether it
// has been allocated. Element (i, j) is 1-based, i fastest. The sparse
// expansions size a new array from the matrix but keep the shape of one the
// caller already allocated, so "not allocated" and "0 by 0" differ.
//
// Storage is kept when the array is emptied with forget(), so that an owner
// reading step after step of the same grid neither allocates nor touches
// fresh pages again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>

namespace vorozo {

template <class T>
class DenseArray {
  static_assert(std::is_trivially_copyable_v<T>, "plain values only");

 public:
  DenseArray() = default;
  DenseArray(std::int32_t rows, std::int32_t cols) { allocate(rows, cols); }
  DenseArray(DenseArray&&) noexcept = default;
  DenseArray& operator=(DenseArray&&) noexcept = default;
  DenseArray(const DenseArray& other) { *this = other; }
  DenseArray& operator=(const DenseArray& other) {
    if (this != &other) {
      if (!other.allocated_) {
        forget();
      } else {
        allocate_for_overwrite(other.rows_, other.cols_);
        std::copy_n(other.data_.get(), size_, data_.get());
      }
    }
    return *this;
  }

  bool allocated() const noexcept { return allocated_; }
  std::int32_t rows() const noexcept { return rows_; }
  std::int32_t cols() const noexcept { return cols_; }
  std::size_t size() const noexcept { return size_; }

  // rows x cols elements, every one 0. Negative sizes count as 0.
  void allocate(std::int32_t rows, std::int32_t cols) {
    allocate_for_overwrite(rows, cols);
    std::fill_n(data_.get(), size_, T{});
  }

  // rows x cols elements whose content the caller overwrites entirely before
  // reading any: storage already held is reused as it is.
  // A failed allocation leaves the array not allocated.
  void allocate_for_overwrite(std::int32_t rows, std::int32_t cols) {
    const std::int32_t r = std::max<std::int32_t>(rows, 0);
    const std::int32_t c = std::max<std::int32_t>(cols, 0);
    const std::size_t n = static_cast<std::size_t>(r) * static_cast<std::size_t>(c);
    if (n > capacity_) {
      // The old storage goes first, so that both are never held at once.
      release();
      data_ = std::make_unique_for_overwrite<T[]>(n);
      capacity_ = n;
    }
    rows_ = r;
    cols_ = c;
    size_ = n;
    allocated_ = true;
  }

  // Not allocated any more; the storage is freed.
  void release() noexcept {
    data_.reset();
    capacity_ = 0;
    forget();
  }

  // Not allocated any more, as after release(), but the storage stays for
  // the next allocation.
  void forget() noexcept {
    rows_ = cols_ = 0;
    size_ = 0;
    allocated_ = false;
  }

  T& operator()(std::int32_t i, std::int32_t j) noexcept { return data_[offset(i, j)]; }
  const T& operator()(std::int32_t i, std::int32_t j) const noexcept { return data_[offset(i, j)]; }

  T* data() noexcept { return data_.get(); }
  const T* data() const noexcept { return data_.get(); }
  std::span<T> values() noexcept { return {data_.get(), size_}; }
  std::span<const T> values() const noexcept { return {data_.get(), size_}; }

 private:
  std::size_t offset(std::int32_t i, std::int32_t j) const noexcept {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(rows_);
  }

  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
  std::int32_t rows_ = 0;
  std::int32_t cols_ = 0;
  bool allocated_ = false;
};

}  // namespace vorozo
