/*
 * Keeps the n x n codes in one flat vector, row after row, and picks the nonzero ones out of a
 * row. Both single access and row listing find their place through the same bounds check, so
 * init_dependency_array must run first: at size 0 no position passes.
 */
#include "core/dependency_array.hpp"

#include <string>

#include "core/error.hpp"

namespace vorozo {

// With size 4, (2, 3) gives 1 * 4 + 2 = 6. The factors are widened before multiplying, so the
// product is not formed in 32 bits.
std::size_t DEPENDENCY_ARRAY::index(std::int32_t i, std::int32_t j) const {
  if (i < 1 || i > size_ || j < 1 || j > size_) {
    throw ArgumentError("dependency array: (" + std::to_string(i) + ", " + std::to_string(j) +
                        ") is outside a matrix of size " + std::to_string(size_));
  }
  return static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(size_) +
         static_cast<std::size_t>(j - 1);
}

void DEPENDENCY_ARRAY::init_dependency_array(std::int32_t n) {
  if (n < 1) return;
  const auto n2 = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // The old codes go with the temporary; if its allocation throws, matrix and size stay as they
  // were.
  std::vector<std::int8_t>(n2, 0).swap(codes_);
  size_ = n;
}

void DEPENDENCY_ARRAY::set_dependency(std::int32_t i, std::int32_t j, std::int8_t code) {
  codes_[index(i, j)] = code;
}

std::int8_t DEPENDENCY_ARRAY::code(std::int32_t i, std::int32_t j) const {
  return codes_[index(i, j)];
}

void DEPENDENCY_ARRAY::get_dependencies(std::int32_t j, std::vector<std::int32_t>& items,
                                        std::vector<std::int8_t>& codes) const {
  // Checks j once; the loops then stay inside this row.
  const std::int8_t* row = codes_.data() + index(j, 1);
  std::size_t m = 0;
  for (std::int32_t k = 0; k < size_; ++k) m += row[k] != 0;
  // Sized exactly, as callers read the listing's length from the arrays.
  items.resize(m);
  codes.resize(m);
  std::size_t p = 0;
  for (std::int32_t k = 0; k < size_; ++k) {
    if (row[k] != 0) {
      items[p] = k + 1;
      codes[p] = row[k];
      ++p;
    }
  }
}

}  // namespace vorozo
