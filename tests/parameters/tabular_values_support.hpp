// Helpers shared by the column-table tests: tables built from rows.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "parameters/tabular_values.hpp"

namespace vorozo::test {

// A table of the given rows with column 1 as abscissa and the range of its
// first and last values; the step is not checked.
inline TABULAR_VALUES table_of(std::initializer_list<std::initializer_list<double>> rows) {
  TABULAR_VALUES t;
  const auto n = static_cast<std::int32_t>(rows.size());
  const auto m = static_cast<std::int32_t>(rows.begin()->size());
  t.allocate_tabular_values(n, m);
  std::int32_t i = 1;
  for (const auto& row : rows) {
    std::int32_t j = 1;
    for (const double v : row) t.values(i, j++) = v;
    ++i;
  }
  t.select_column_tabular_values(1, false);
  return t;
}

}  // namespace vorozo::test
