// The series a calibration run works on: every station's hourly values
// over the run's window, gap-filled, the discharge stations' resampled to
// the calibration step, and the rain series laid out as zeros.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

// Runs of missing hours no longer than this are interpolated.
constexpr std::int32_t kLargestFilledGap = 2;

void read_group(STATIONS& group, std::int64_t first, std::int64_t end, LOG_FILE* log) {
  const auto n = static_cast<std::size_t>(std::max(group.count, 0));
  // A group filled by hand may hold fewer series than stations.
  if (group.hourly.size() < n) group.hourly.resize(n);
  for (std::size_t i = 0; i < n && i < group.stations.size(); ++i) {
    HOURLY_VALUES& series = group.hourly[i];
    series.init_hourly_values(group.directory, static_cast<std::int32_t>(i + 1),
                              group.stations[i].station, first, end);
    series.owner = &group;
    series.log = log;
    series.read_station_file_hourly_values();
    // Filled hours count as present: the resampling goes by the status.
    series.fill_gaps_hourly_values(kLargestFilledGap, status_interpolated);
  }
}

}  // namespace

void SUB_BASIN::read_measured_series_sub_basin() {
  const std::int32_t dt = calibration_time_step;
  if (dt <= 0 || (dt < 3600 && 3600 % dt != 0)) {
    throw ArgumentError("read_measured_series_sub_basin: a calibration time step of " +
                        std::to_string(dt) +
                        " s does not divide the hour, so the series would not line up with it");
  }
  DATE_TIME first;
  first.assign_date_time(calibration_date);
  first.add_seconds_date_time(-std::int64_t{7200} * calibration_hours);
  const std::int64_t end = calibration_date.seconds + 3600;

  for (STATIONS* group : {&stations_kind1, &stations_kind3, &stations_kind2})
    read_group(*group, first.seconds, end, log_file);

  measured_series.clear();
  const auto n = static_cast<std::size_t>(std::max(stations_kind1.count, 0));
  measured_series.resize(n);
  for (std::size_t i = 0; i < n && i < stations_kind1.hourly.size(); ++i)
    measured_series[i] = stations_kind1.hourly[i].to_discrete_variable_hourly_values(dt);
}

void SUB_BASIN::prepare_series_sub_basin() {
  const std::int32_t n = calibration_steps;
  DATE_TIME first;
  first.assign_date_time(calibration_date);
  first.add_steps_date_time(-n, calibration_time_step);
  calibrated_rain.start = first;
  calibrated_rain.end.assign_date_time(calibration_date);
  calibrated_rain.step = calibration_time_step;
  calibrated_rain.count = n;
  calibrated_rain.values.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0);
}

}  // namespace vorozo
