// The solving part of the rain calibration, shared by the calibration of
// one gauged sub-basin and that of all discharge stations at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hydrology/observation_rows.hpp"

namespace vorozo {

class SUB_BASIN;

struct RAIN_CALIBRATION_SOLUTION {
  std::vector<double> x;                    // the rain retained, N values
  std::vector<double> fit;                  // with the figure: the fit's curve
  std::vector<std::vector<double>> trials;  // type 3: the trial rains
};

// The method of the set's regularization_type on the rows. banded: the rows
// are one station's square convolution band, whose normal matrix the band
// products give; otherwise Hᵀ H is summed over every row. A failed solve
// writes one line through log and yields no solution. The caller checks
// the orders and the pass cap (check_rain_calibration_settings).
RAIN_CALIBRATION_SOLUTION solve_rain_calibration(const SUB_BASIN& set, const OBSERVATION_ROWS& rows,
                                                 bool banded, bool with_figure,
                                                 std::function<void(const std::string&)> log);

// The set's calibration steps against its regularization_type's least
// order, its rain series against them, and type 2's pass cap: each an
// ArgumentError prefixed by op.
void check_rain_calibration_settings(const SUB_BASIN& set, const char* op);

}  // namespace vorozo
