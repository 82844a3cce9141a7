// The observation equations H x ≈ q of the rain calibration: one row per
// observation (a discharge station at a date), one column per calibration
// step, column k being rain value k.
//
// Dates run back from the observation end date one calibration step
// apart: date t (from 1) belongs to column N - t + 1, and a station's rows
// run from its latest date (the highest row) down to its earliest. The row
// of an observation in column c with a hydrograph of ordinates u(1) … u(n)
// and area α holds H(row, k) = u(c - k + 1) α / 3.6 for
// k = max(1, c - n + 1) … c, and nothing else: a hydrograph longer than c
// enters with its first c ordinates. A date outside a measured series is
// missing.
#pragma once

#include <cstdint>
#include <vector>

namespace vorozo {

// P rows of N columns, column order, with their right-hand side.
struct OBSERVATION_ROWS {
  std::int32_t rows = 0;     // P
  std::int32_t columns = 0;  // N
  std::vector<double> h;     // P x N
  std::vector<double> q;     // P

  double& at(std::int32_t row, std::int32_t column) {
    return h[static_cast<std::size_t>(row - 1) +
             static_cast<std::size_t>(column - 1) * static_cast<std::size_t>(rows)];
  }
};

}  // namespace vorozo
