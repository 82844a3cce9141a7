// The table that summarising an array's values over its patches returns:
// one row per patch, 64-bit reals stored column by column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorozo {

struct PatchTable {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<double> values;  // rows x columns, row index fastest

  PatchTable() = default;
  PatchTable(std::int32_t nrows, std::int32_t ncols, double fill = 0.0)
      : rows(nrows),
        columns(ncols),
        values(static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols), fill) {}

  // Row r (patch r) and column c, both from 1; no range check.
  double& operator()(std::int32_t r, std::int32_t c) noexcept {
    return values[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) +
                  static_cast<std::size_t>(r - 1)];
  }
  double operator()(std::int32_t r, std::int32_t c) const noexcept {
    return values[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows) +
                  static_cast<std::size_t>(r - 1)];
  }
};

}  // namespace vorozo
