// Two-dimensional arrays as the statistics and figures take them: stored
// column after column, so element (i, j) (0-based row i, column j) sits at
// i + j * rows, as the gridded arrays of the library lay out their cells.
// Logical arrays are bytes read on their lowest bit, so both 1 and the
// gridded arrays' 0xFF mean true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/column_matrix.hpp"
#include "core/error.hpp"

namespace vorozo {

inline bool logical_true(std::uint8_t byte) noexcept {
  return (byte & 1u) != 0;
}

// A read-only view of rows x cols values owned by the caller.
template <class T>
struct MatrixView {
  std::span<const T> values;
  std::size_t rows = 0;
  std::size_t cols = 0;

  MatrixView() = default;
  // Throws ArgumentError when values does not hold rows * cols elements.
  MatrixView(std::span<const T> v, std::size_t r, std::size_t c) : values(v), rows(r), cols(c) {
    if (c != 0 && r > values.size() / c) throw_size_mismatch();
    if (values.size() != r * c) throw_size_mismatch();
  }

  const T& operator()(std::size_t i, std::size_t j) const noexcept { return values[i + j * rows]; }
  bool same_shape(std::size_t r, std::size_t c) const noexcept { return rows == r && cols == c; }

 private:
  [[noreturn]] void throw_size_mismatch() const {
    throw ArgumentError("a " + std::to_string(rows) + " x " + std::to_string(cols) +
                        " array needs as many values, not " + std::to_string(values.size()));
  }
};

// An owned rows x cols array of reals.
struct Matrix : ColumnMatrix<double> {
  MatrixView<double> view() const { return {values, rows, cols}; }
};

}  // namespace vorozo
