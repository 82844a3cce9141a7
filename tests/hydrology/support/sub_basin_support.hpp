// A sub-basin set whose chain steps are stand-ins: each records its call,
// with its arguments, so that tests see what the chain runs and in which
// order. The set's own operations are those of SUB_BASIN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "hydrology/stations.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo::test {

class RecordingSubBasin : public SUB_BASIN {
 public:
  std::vector<std::string> calls;  // step names, in call order
  // What the land-use stand-in leaves in has_landuse.
  bool landuse_found = false;
  // A step of this name throws an Error once recorded: the chain ends there.
  std::string failing_step;
  // Arguments as the stand-ins received them.
  const STATIONS* stations_given = nullptr;
  std::vector<std::optional<double>> celerity_arguments;
  std::optional<bool> interactive_given;
  std::optional<std::int32_t> soil_type_given;

  void setup_stations_sub_basin(const STATIONS& stations) override {
    stations_given = &stations;
    record("setup_stations");
  }
  void find_local_outlets_sub_basin() override { record("find_local_outlets"); }
  void find_reaches_sub_basin() override { record("find_reaches"); }
  void evaluate_slopes_sub_basin() override { record("evaluate_slopes"); }
  void set_celerity_parameters_sub_basin(std::optional<double> river_froude_min,
                                         std::optional<double> river_froude_max,
                                         std::optional<double> basin_froude_min,
                                         std::optional<double> basin_froude_max,
                                         std::optional<double> reference_discharge) override {
    celerity_arguments = {river_froude_min, river_froude_max, basin_froude_min, basin_froude_max,
                          reference_discharge};
    record("set_celerity_parameters");
  }
  void write_characteristic_files_sub_basin() override { record("write_characteristic_files"); }
  void treat_landuse_sub_basin() override {
    has_landuse = landuse_found;
    record("treat_landuse");
  }
  void compute_runoff_coefficients_sub_basin() override { record("compute_runoff_coefficients"); }
  void write_slope_grid_sub_basin() override { record("write_slope_grid"); }
  void write_average_characteristics_sub_basin() override {
    record("write_average_characteristics");
  }
  void compute_lag_times_and_sort_sub_basin(bool interactive, std::int32_t soil_type) override {
    interactive_given = interactive;
    soil_type_given = soil_type;
    record("compute_lag_times_and_sort");
  }
  void build_unit_hydrographs_sub_basin() override { record("build_unit_hydrographs"); }

  // The calibration run's steps; the date and counts each one saw.
  std::vector<std::int64_t> calibration_dates_seen;
  std::vector<std::int32_t> calibration_steps_seen;
  void read_measured_series_sub_basin() override { record_calibration("read_measured_series"); }
  void prepare_series_sub_basin() override { record_calibration("prepare_series"); }
  void rain_calibration_sub_basin() override { record_calibration("rain_calibration"); }

 private:
  void record_calibration(std::string_view step) {
    calibration_dates_seen.push_back(calibration_date.seconds);
    calibration_steps_seen.push_back(calibration_steps);
    record(step);
  }
  void record(std::string_view step) {
    calls.emplace_back(step);
    if (step == failing_step) throw Error("stand-in step failed: " + std::string(step));
  }
};

}  // namespace vorozo::test
