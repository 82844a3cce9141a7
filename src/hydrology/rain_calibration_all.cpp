// One rain series for the whole catchment, fitted to every discharge
// station at once: the stations' observation rows stacked into one system
// whose blocks share the rain's columns, solved as for one station, then
// convolved at the stations and written.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "hydrology/rain_calibration_methods.hpp"
#include "hydrology/sub_basin.hpp"
#include "statistics/gnuplot_figure.hpp"

namespace vorozo {

void SUB_BASIN::rain_calibration_sub_basin() {
  if (log_file != nullptr) log_file->write_to_file("Calage de la pluie", {}, {}, 0, echo_log);
  observation_end_date.assign_date_time(calibration_date);
  rain_start_date.assign_date_time(calibration_date);
  rain_start_date.add_steps_date_time(-calibration_steps, calibration_time_step);
  calibrate_rain_all_sub_basin();
  for (std::int32_t i = 1; i <= stations_kind1.count; ++i) convolve_all_sub_basin(i);
  write_results_sub_basin();
}

void SUB_BASIN::calibrate_rain_all_sub_basin() {
  static constexpr const char* op = "calibrate_rain_all_sub_basin";
  check_rain_calibration_settings(*this, op);
  const std::int32_t n = calibration_steps;
  const std::int32_t type = regularization_type;
  const std::int32_t stations = std::max(stations_kind1.count, 0);
  if (static_cast<std::size_t>(stations) > measured_series.size()) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(stations) +
                        " discharge stations but " + std::to_string(measured_series.size()) +
                        " measured series");
  }

  // Row counts first, so that H is allocated once and whole.
  std::int64_t p = 0;
  for (std::int32_t i = 1; i <= stations; ++i) p += check_missing_data_sub_basin(i);
  if (p > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(p) + " observation rows");
  }
  OBSERVATION_ROWS rows;
  rows.rows = static_cast<std::int32_t>(p);
  rows.columns = n;
  rows.h.assign(static_cast<std::size_t>(p) * static_cast<std::size_t>(n), 0.0);
  rows.q.assign(static_cast<std::size_t>(p), 0.0);
  std::int32_t row = rows.rows;
  for (std::int32_t i = 1; i <= stations; ++i) setup_response_sub_basin(i, rows.h, rows.q, row);

  const RAIN_CALIBRATION_SOLUTION solution = solve_rain_calibration(
      *this, rows, false, plot_calibration, [this](const std::string& line) { log_line(line); });

  if (plot_calibration) {
    GPF figure;
    figure.set_numbered_filename_gpf();
    figure.set_persist_gpf("on");
    figure.set_options_gpf("set title \"fit for all\"");
    const std::size_t curve_count = type == 3 ? 12 : 3;
    std::vector<GPF_VECTOR> curves(curve_count);
    curves[0].line_spec = "title \"membre droite avant resolution\"  axes x1y1";
    curves[1].line_spec = "title \"membre droite apres resolution\"  axes x1y1";
    for (std::size_t c = 2; c < curve_count; ++c) curves[c].line_spec = "title \"pluie\" axes x1y2";
    // Every curve stands on the abscissae 1 … N; the observations and
    // their fit draw as many of their first values as there are.
    const auto steps = static_cast<std::size_t>(n);
    const auto abscissae = [](std::size_t count) {
      std::vector<double> a(count);
      for (std::size_t k = 0; k < count; ++k) a[k] = static_cast<double>(k + 1);
      return a;
    };
    const auto first = [](const std::vector<double>& v, std::size_t count) {
      std::vector<double> f(count, 0.0);
      std::copy(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(count, v.size())),
                f.begin());
      return f;
    };
    const std::size_t shown = std::min(static_cast<std::size_t>(p), steps);
    curves[0].x = abscissae(shown);
    curves[0].y = first(rows.q, shown);
    curves[1].x = abscissae(shown);
    curves[1].y = first(solution.fit, shown);
    for (std::size_t c = 2; c < curve_count; ++c) curves[c].x = abscissae(steps);
    curves[2].y = first(solution.x, steps);
    // Type 3: the trial rains of the weights 1e-5 … 1e3.
    for (std::size_t c = 3; c < curve_count; ++c) {
      const std::size_t d = c - 2;
      curves[c].y = d < solution.trials.size() ? first(solution.trials[d], steps)
                                               : std::vector<double>(steps, 0.0);
    }
    figure.plot_curves_gpf(curves);
  }

  std::copy(solution.x.begin(), solution.x.end(), calibrated_rain.values.begin());
}

}  // namespace vorozo
