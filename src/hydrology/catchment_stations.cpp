// The catchment's stations on its drainage nodes, the outlet's Froude
// number and depth, and the settings and steps of a rain-calibration run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

// Where a station of a kind is placed: the list searched (0 river cells,
// 1 hillslope cells) and the search radius in cells.
struct StationPlacement {
  std::int8_t list;
  double radius_cells;
};

// Kinds 1 and 3 go on river cells, kind 2 on hillslope cells. Another kind gives nullopt, which
// makes the setup skip the station, so that kind - 1 stays within 0 to 2 wherever it indexes an
// array.
std::optional<StationPlacement> placement_of_kind(std::int32_t kind) {
  switch (kind) {
    case 1:
    case 3:
      return StationPlacement{0, 10.0};
    case 2:
      return StationPlacement{1, 2.0};
    default:
      return std::nullopt;
  }
}

// Index 0 means no station, since positions within a group count from 1.
void clear_station_marks(SUB_BASIN_NODE_STATE& s) {
  s.is_discharge_station = false;
  s.is_station_kind2 = false;
  s.is_station_kind3 = false;
  s.discharge_station_index = 0;
  s.station_kind2_index = 0;
  s.station_kind3_index = 0;
}

}  // namespace

// Splits the selected stations into the three groups by kind and links each to its nearest node
// both ways: the group entry keeps the node's position number, the node state keeps the entry's
// position. The groups are emptied before the entries are copied from the argument, so it must not
// be one of the set's own three groups.
void SUB_BASIN::setup_stations_sub_basin(const STATIONS& stations) {
  STATIONS* groups[3] = {&stations_kind1, &stations_kind2, &stations_kind3};
  for (STATIONS* g : groups) g->directory = stations.directory;

  // A mark left by an earlier placement would make a node a station of a
  // position the rebuilt group may no longer hold.
  for (DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&river_nodes, &basin_nodes}) {
    for (NODE_2D_FD_BASIN* p : list->in_use()) {
      // A node without a sub-basin state has no marks to clear.
      if (p != nullptr && p->find_sub_basin_state() != nullptr)
        clear_station_marks(p->sub_basin_state());
    }
  }

  // One search a station: the second pass of the placement would find the
  // same nodes.
  struct Found {
    // Position in the input from 0, unlike the positions within a group.
    std::size_t station;
    std::int32_t kind;
    NODE_2D_FD_BASIN* node;
  };
  std::vector<Found> found;
  std::int32_t counts[3] = {0, 0, 0};
  // A negative count reads as 0, and a count larger than the array is cut to it: count 5 with 3
  // entries reads 3.
  const std::size_t n =
      std::min(stations.stations.size(), static_cast<std::size_t>(std::max(stations.count, 0)));
  for (std::size_t i = 0; i < n; ++i) {
    // A station past the end of the selection flags counts as not selected.
    if (i >= stations.selected.size() || !stations.selected[i]) continue;
    const STATION& station = stations.stations[i].station;
    const std::int32_t kind = station_kind_from_code(station);
    const std::optional<StationPlacement> where = placement_of_kind(kind);
    if (!where) continue;
    // The radius is turned from cells into a length: with cells of 50, a kind 1 station searches
    // within 10 x 50 = 500.
    NODE_2D_FD_BASIN* node = find_nearest_outlet_sub_basin(
        VERTEX(station.x, station.y), false, where->radius_cells * cell_dx, where->list);
    // A station with no node in reach is left out, so a group can hold fewer stations than were
    // selected.
    if (node == nullptr) continue;
    found.push_back({i, kind, node});
    ++counts[kind - 1];
  }

  for (int k = 0; k < 3; ++k) {
    STATIONS& g = *groups[k];
    g.count = counts[k];
    // Cleared before the resize, so that each entry starts from its default value and keeps
    // nothing of an earlier setup.
    g.stations.clear();
    g.hourly.clear();
    g.five_minute.clear();
    g.stations.resize(static_cast<std::size_t>(counts[k]));
    g.hourly.resize(static_cast<std::size_t>(counts[k]));
    // Every station of a group was placed because it was selected.
    g.selected.assign(static_cast<std::size_t>(counts[k]), true);
  }

  std::int32_t next[3] = {0, 0, 0};
  for (const Found& f : found) {
    // Positions follow the input order within each kind: placed stations of kinds 1, 3, 1 get
    // positions 1, 1 and 2.
    const std::int32_t p = ++next[f.kind - 1];
    LIST_OF_STATIONS& entry = groups[f.kind - 1]->stations[static_cast<std::size_t>(p - 1)];
    entry.station = stations.stations[f.station].station;
    // The copied station's own number gives way to its position in the group, the value the node's
    // index also holds.
    entry.station.number = p;
    entry.node = f.node->position_number;
    SUB_BASIN_NODE_STATE& s = f.node->sub_basin_state();
    if (f.kind == 1) {
      s.is_discharge_station = true;
      // When two stations of a kind fall on the same node, both entries point to it and the node
      // keeps the position of the later one.
      s.discharge_station_index = p;
    } else if (f.kind == 2) {
      s.is_station_kind2 = true;
      s.station_kind2_index = p;
    } else {
      s.is_station_kind3 = true;
      s.station_kind3_index = p;
    }
  }
}

// Needs the outlet node and the river slope bounds to be set beforehand. Both checks come before
// the first assignment, so a throw leaves the earlier parameters as they were.
void SUB_BASIN::set_celerity_parameters_sub_basin(std::optional<double> river_froude_min_,
                                                  std::optional<double> river_froude_max_,
                                                  std::optional<double> basin_froude_min_,
                                                  std::optional<double> basin_froude_max_,
                                                  std::optional<double> reference_discharge_) {
  static constexpr const char* op = "set_celerity_parameters_sub_basin";
  if (outlet_node == nullptr) throw ArgumentError(std::string(op) + ": the set has no outlet node");
  const std::span<const double> v = outlet_node->real_values();
  if (v.size() < 5)
    throw ArgumentError(std::string(op) + ": the outlet node has no slope and drained area");

  river_froude_min = river_froude_min_.value_or(0.1);
  river_froude_max = river_froude_max_.value_or(2.0);
  basin_froude_min = basin_froude_min_.value_or(0.5);
  basin_froude_max = basin_froude_max_.value_or(5.0);
  reference_discharge = reference_discharge_.value_or(100.0);

  const double slope = v[1];
  // From Q = F w h sqrt(g h) with w = 0.8 sqrt(area), h^(3/2) = Q / (F sqrt(g) w). Raising to 2/3
  // turns the square root of the area into its cube root, hence the separate division below.
  const double area = v[4];
  // Equal bounds would divide 0 by 0: the outlet then takes the lower bound.
  if (river_slope_max == river_slope_min) {
    outlet_froude = river_froude_min;
    log_line("Pentes de riviere min et max egales: Froude a l exutoire au minimum");
  } else {
    // Linear in the square root of the slope, 0 at the smallest river slope and 1 at the largest.
    // Slopes 0.01 to 0.09 with 0.04 at the outlet give (0.2 - 0.1) / (0.3 - 0.1) = 0.5, and the
    // default bounds then give 0.1 + 1.9 x 0.5 = 1.05. The weight is not clamped.
    const double weight = (std::sqrt(slope) - std::sqrt(river_slope_min)) /
                          (std::sqrt(river_slope_max) - std::sqrt(river_slope_min));
    outlet_froude = river_froude_min + (river_froude_max - river_froude_min) * weight;
  }
  // sqrt(9.81) and the width coefficient 0.8: the outlet's river is
  // 0.8 sqrt(area) wide, h the depth at that Froude number for Q.
  downstream_depth =
      std::pow(reference_discharge / outlet_froude / 3.132091952673165 / 0.8, 2.0 / 3.0) /
      std::pow(area, 1.0 / 3.0);
}

void SUB_BASIN::set_calibration_parameters_sub_basin(std::int32_t regularization_type_,
                                                     double regularization_coefficient_,
                                                     std::optional<std::int32_t> time_step,
                                                     std::int8_t celerity_method_,
                                                     std::int32_t calibration_option_) {
  regularization_type = regularization_type_;
  regularization_coefficient = regularization_coefficient_;
  celerity_method = celerity_method_;
  calibration_option = calibration_option_;
  plot_calibration = false;
  interactive_lag_times = false;
  // In seconds, 600 by default. The value is stored unchecked here; set_hourly_steps_sub_basin
  // refuses one that is not positive.
  calibration_time_step = time_step.value_or(600);
  if (log_file != nullptr) {
    log_file->write_to_file("regularization type", regularization_type, {}, 0, echo_log);
    log_file->write_to_file("regularization coefficient", {}, regularization_coefficient, 0,
                            echo_log);
    log_file->write_to_file("timestep", calibration_time_step, {}, 0, echo_log);
  }
}

// Turns the useful rain duration into whole hours, rounded up, and into a step count that includes
// both ends. With 7000 s and a 600 s step: 2 hours, then (2 - 1) x 6 + 1 = 7 steps.
void SUB_BASIN::set_hourly_steps_sub_basin() {
  static constexpr const char* op = "set_hourly_steps_sub_basin";
  // The step count divides by it.
  if (calibration_time_step <= 0) {
    throw ArgumentError(std::string(op) + ": calibration time step " +
                        std::to_string(calibration_time_step) + " s is not positive");
  }
  const double hours = std::ceil(static_cast<double>(useful_rain_max) / 3600.0);
  constexpr double int32_max = std::numeric_limits<std::int32_t>::max();
  constexpr double int32_min = std::numeric_limits<std::int32_t>::min();
  const double steps = (hours - 1.0) * static_cast<double>(3600 / calibration_time_step) + 1.0;
  // Tested as doubles, because converting an out-of-range double to a 32-bit integer is undefined.
  // It also comes before the first member is written, so a refusal changes nothing.
  if (!(hours <= int32_max && hours >= int32_min && steps <= int32_max && steps >= int32_min)) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(useful_rain_max) +
                        " s give more hours or calibration steps than 32 bits hold");
  }
  // The start is brought down to the full hour; the seconds conversion has to follow, to work from
  // the changed fields.
  calibration_date.minute = 0;
  calibration_date.second = 0;
  calibration_date.to_seconds_date_time();
  calibration_hours = static_cast<std::int32_t>(hours);
  // The product is formed in 64 bits and narrowed once its range is known to fit.
  calibration_steps = static_cast<std::int32_t>(
      (std::int64_t{calibration_hours} - 1) * (3600 / calibration_time_step) + 1);
}

void SUB_BASIN::run_rain_calibration_sub_basin(const DATE_TIME& start) {
  // Must come first: the next call rounds this date down to the hour. That call also throws on
  // unusable steps before the series are read.
  calibration_date.assign_date_time(start);
  set_hourly_steps_sub_basin();
  read_measured_series_sub_basin();
  prepare_series_sub_basin();
  rain_calibration_sub_basin();
}

// Returns how many steps do have data, not how many are missing: 7 steps with 2 gaps give 5.
// Series are numbered from 1.
std::int32_t SUB_BASIN::check_missing_data_sub_basin(std::int32_t k) const {
  if (k < 1 || static_cast<std::size_t>(k) > measured_series.size()) {
    throw ArgumentError("check_missing_data_sub_basin: no measured series " + std::to_string(k) +
                        " (the set holds " + std::to_string(measured_series.size()) + ")");
  }
  const DISCRETE_VARIABLE& series = measured_series[static_cast<std::size_t>(k - 1)];
  // Set by set_hourly_steps_sub_basin, which therefore has to run first.
  const std::int32_t n = calibration_steps;
  DATE_TIME d;
  d.assign_date_time(observation_end_date);
  std::int32_t missing = 0;
  for (std::int32_t t = 0; t < n; ++t) {
    if (series.is_missing_at_date_discrete_variable(d)) ++missing;
    // Moves back after the test, so the end date itself is the first one checked: 7 steps of 600 s
    // reach back 3600 s.
    d.add_steps_date_time(-1, calibration_time_step);
  }
  return n - missing;
}

}  // namespace vorozo
