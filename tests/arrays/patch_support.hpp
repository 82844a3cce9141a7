// Helpers of the patch tests: arrays filled from a function of (i, j), and
// patches read back as cells.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/codes.hpp"

namespace vorozo::test {

using CellIJ = std::pair<std::int32_t, std::int32_t>;

// An nx x ny array of unit cells holding f(i, j).
template <class Array, class F>
void fill_array(Array& a, std::int32_t nx, std::int32_t ny, F&& f) {
  a.init_array(unit_grid(nx, ny));
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      a.value(i, j) = static_cast<typename Array::value_type>(f(i, j));
    }
  }
}

// The cells of a patch, in list order, decoded with its row length.
inline std::vector<CellIJ> cells_of(const DYNAMIC_LIST_OF_INTEGER& patch) {
  std::vector<CellIJ> out;
  for (const std::int32_t k : patch.values()) {
    std::int32_t i = 0;
    std::int32_t j = 0;
    index_to_ij(k, patch.row_length(), i, j);
    out.emplace_back(i, j);
  }
  return out;
}

// Every patch of a, each as its cells.
inline std::vector<std::vector<CellIJ>> all_patches(const QUOR_ARRAY& a) {
  std::vector<std::vector<CellIJ>> out;
  for (std::int32_t p = 1; p <= a.patch_count(); ++p) out.push_back(cells_of(a.patch(p)));
  return out;
}

inline FILTER_HEADER condition(std::int32_t code, int neighbours = 4) {
  FILTER_HEADER f;
  if (neighbours == 4) f.init_filter_4();
  if (neighbours == 8) f.init_filter_8();
  f.operator_code = code;
  return f;
}

}  // namespace vorozo::test
