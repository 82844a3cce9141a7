// What the calibration tests share: doubles passed to and from numpy as
// raw little-endian float64 files, so that no value is rounded on the way.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology_support.hpp"
#include "support/sub_basin_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

inline void write_doubles(const std::string& path, const std::vector<double>& values) {
  std::string bytes(values.size() * sizeof(double), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  write_file(path, bytes);
}

inline std::vector<double> read_doubles(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<double> values(bytes.size() / sizeof(double));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// A JSON number that reads back as the same double.
inline std::string json_number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// A JSON list of the values, each with the digits that give it back.
inline std::string json_list(const std::vector<double>& v) {
  std::string s = "[";
  char b[32];
  for (std::size_t k = 0; k < v.size(); ++k) {
    std::snprintf(b, sizeof b, "%.17g", v[k]);
    s += (k ? "," : "") + std::string(b);
  }
  return s + "]";
}

// The largest |a - b| over two arrays of one length; infinity when the
// lengths differ.
inline double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// Column order, from the rows as written.
inline std::vector<double> by_columns(const std::vector<std::vector<double>>& rows) {
  const std::size_t m = rows.size();
  const std::size_t n = m == 0 ? 0 : rows[0].size();
  std::vector<double> a(m * n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) a[i + j * m] = rows[i][j];
  return a;
}

// The n x n lower-triangular convolution matrix of the ordinates.
inline std::vector<double> convolution_matrix(const std::vector<double>& u, std::size_t n) {
  std::vector<double> a(n * n, 0.0);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t j = 0; j < u.size() && c + j < n; ++j) a[(c + j) + c * n] = u[j];
  return a;
}

// A hydrograph with its ordinates normalised, as the unit hydrographs give
// them; null for none.
inline std::unique_ptr<UNIT_HYDROGRAPH> hydrograph(std::vector<double> raw, double area) {
  if (raw.empty()) return nullptr;
  auto uh = std::make_unique<UNIT_HYDROGRAPH>();
  uh->init_unit_hydrograph(raw);
  uh->area_of_influence = area;
  uh->time_step = 3600;
  uh->uh_type = 4;
  return uh;
}

inline std::vector<double> ordinates_of(const UNIT_HYDROGRAPH* uh) {
  if (uh == nullptr) return {};
  return {uh->ordinates.begin(), uh->ordinates.begin() + uh->nb_ordinates};
}

// Discharge stations on a row of drainage cells, station k on node k, with
// hourly series from 00:00 and the calibration ending at 12:00.
struct GaugedRow {
  std::unique_ptr<DRAINAGE_BASIN> grid = drainage_grid(6, 1, 25, 25, all_cells);
  RecordingSubBasin set;
  static constexpr int kEndHour = 12;

  explicit GaugedRow(std::int32_t steps, int stations) {
    set.drainage_basin = grid.get();
    set.calibration_steps = steps;
    set.calibration_time_step = 3600;
    set.observation_end_date = date_at(2023, 6, 1, kEndHour);
    set.measured_series.resize(static_cast<std::size_t>(stations));
    set.station_dependencies.init_dependency_array(stations);
    for (int k = 1; k <= stations; ++k) {
      LIST_OF_STATIONS entry;
      entry.station = make_station(100 + k);
      entry.node = k;
      set.stations_kind1.stations.push_back(entry);
      node(k).sub_basin_state().is_discharge_station = true;
      node(k).sub_basin_state().discharge_station_index = k;
    }
    set.stations_kind1.count = stations;
  }
  NODE_2D_FD_BASIN& node(int k) { return *grid->basin_node(k); }
  // Hour h holds scale (h + 1) + offset, missing at the hours listed.
  void series(int k, double scale, std::vector<int> missing = {}) {
    DISCRETE_VARIABLE& v = set.measured_series[static_cast<std::size_t>(k - 1)];
    v.step = 3600;
    v.start = date_at(2023, 6, 1, 0);
    v.values.assign(24, 0.0);
    for (int h = 0; h < 24; ++h) v.values[static_cast<std::size_t>(h)] = scale * (h + 1) + 0.125;
    for (const int h : missing) v.values[static_cast<std::size_t>(h)] = missing_dated_value;
    v.count = 24;
    v.end = v.start;
    v.end.add_steps_date_time(23, 3600);
  }
  void lag(int k, std::int32_t steps) { node(k).integer_values()[1] = steps; }
  // Station `up` directly upstream of station k.
  void upstream(int k, int up) {
    set.station_dependencies.set_dependency(k, up, 1);
    set.station_dependencies.set_dependency(up, k, 2);
    SUB_BASIN_NODE_STATE& s = node(k).sub_basin_state();
    s.upstream_stations.push_back(&node(up));
    s.nb_upstream_stations = static_cast<std::int32_t>(s.upstream_stations.size());
  }
};

}  // namespace vorozo::test
