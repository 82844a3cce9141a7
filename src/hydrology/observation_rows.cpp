// The observation rows of the rain calibration: for every date at which a
// discharge station has a value, a row of unit-hydrograph ordinates and the
// discharge it must explain.
#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

// rain in mm/h over km² to m³/s
constexpr double kDischargeFactor = 1.0 / 3.6;

const DISCRETE_VARIABLE& measured_series_at(const SUB_BASIN& set, std::int32_t k, const char* op) {
  if (k < 1 || static_cast<std::size_t>(k) > set.measured_series.size()) {
    throw ArgumentError(std::string(op) + ": discharge station " + std::to_string(k) +
                        " has no measured series (" + std::to_string(set.measured_series.size()) +
                        " held)");
  }
  return set.measured_series[static_cast<std::size_t>(k - 1)];
}

NODE_2D_FD_BASIN& station_node(const SUB_BASIN& set, std::int32_t k, const char* op) {
  NODE_2D_FD_BASIN* node = set.get_outlet_node_sub_basin(k, 0);
  if (node == nullptr) {
    throw ArgumentError(std::string(op) + ": discharge station " + std::to_string(k) +
                        " has no drainage node");
  }
  return *node;
}

std::int32_t lag_steps(const NODE_2D_FD_BASIN& node, const char* op) {
  const std::span<const std::int32_t> v = node.integer_values();
  if (v.size() < 2) throw ArgumentError(std::string(op) + ": a station node without its lag");
  return v[1];
}

// D(t) for t = 1 … N, D(1) the end date.
std::vector<DATE_TIME> observation_dates(const SUB_BASIN& set, std::int32_t n) {
  std::vector<DATE_TIME> dates(static_cast<std::size_t>(std::max(n, 0)));
  DATE_TIME d = set.observation_end_date;
  for (DATE_TIME& date : dates) {
    date = d;
    d.add_steps_date_time(-1, set.calibration_time_step);
  }
  return dates;
}

// The row of a hydrograph in column c (from 1) of row `row` of h (m rows).
void write_row(std::span<double> h, std::size_t m, std::int32_t row, std::int32_t c,
               const UNIT_HYDROGRAPH* uh) {
  if (uh == nullptr || uh->nb_ordinates < 1) return;
  const double area = uh->area_of_influence;
  const std::int32_t n = std::min(uh->nb_ordinates, c);
  const std::size_t base = static_cast<std::size_t>(row - 1);
  // Ordinate j (from 1) weights the rain of column c - j + 1.
  for (std::int32_t j = 1; j <= n; ++j) {
    h[base + static_cast<std::size_t>(c - j) * m] =
        uh->ordinates[static_cast<std::size_t>(j - 1)] * area * kDischargeFactor;
  }
}

std::int32_t steps_of(const SUB_BASIN& set, const char* op) {
  if (set.calibration_steps < 0) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(set.calibration_steps) +
                        " calibration steps");
  }
  return set.calibration_steps;
}

}  // namespace

void SUB_BASIN::setup_response_sub_basin(std::int32_t i, std::span<double> h, std::span<double> q,
                                         std::int32_t& row) {
  static constexpr const char* op = "setup_response_sub_basin";
  const std::int32_t n = steps_of(*this, op);
  const DISCRETE_VARIABLE& measured = measured_series_at(*this, i, op);
  NODE_2D_FD_BASIN& node = station_node(*this, i, op);
  const std::size_t m = q.size();
  if (h.size() != m * static_cast<std::size_t>(n)) {
    throw ArgumentError(std::string(op) + ": a matrix of " + std::to_string(h.size()) +
                        " values for " + std::to_string(m) + " rows of " + std::to_string(n));
  }
  const std::vector<DATE_TIME> dates = observation_dates(*this, n);
  std::int32_t present = 0;
  for (const DATE_TIME& d : dates) present += !measured.is_missing_at_date_discrete_variable(d);
  if (row > static_cast<std::int64_t>(m) || row - present < 0) {
    throw ArgumentError(std::string(op) + ": row " + std::to_string(row) + " leaves no room for " +
                        std::to_string(present) + " rows of station " + std::to_string(i) + " in " +
                        std::to_string(m));
  }
  // Each row takes the response of its own date: an upstream station's
  // measured discharge, lagged to that date, is what the row subtracts, and
  // a gap upstream at that date puts the upstream part into the row. One
  // response for every date would subtract the end date's upstream
  // discharge from every row.
  for (std::int32_t t = 1; t <= n; ++t) {
    const DATE_TIME& d = dates[static_cast<std::size_t>(t - 1)];
    if (measured.is_missing_at_date_discrete_variable(d)) continue;
    node.init_unit_hydrograph_node_2d_fd_basin(d, measured_series);
    const UNIT_HYDROGRAPH& r = *node.sub_basin_state().response_hydrograph;
    write_row(h, m, row, n - t + 1, &r);
    q[static_cast<std::size_t>(row - 1)] =
        measured.value_at_date_discrete_variable(d) - r.base_discharge;
    --row;
  }
  // The node keeps the response of the end date, which the convolution reads.
  node.init_unit_hydrograph_node_2d_fd_basin(observation_end_date, measured_series);
}

OBSERVATION_ROWS SUB_BASIN::setup_calibration_series_sub_basin(std::int32_t i) const {
  static constexpr const char* op = "setup_calibration_series_sub_basin";
  const std::int32_t n = steps_of(*this, op);
  const DISCRETE_VARIABLE& measured = measured_series_at(*this, i, op);
  const NODE_2D_FD_BASIN& node = station_node(*this, i, op);
  const std::int32_t lag = lag_steps(node, op);
  const SUB_BASIN_NODE_STATE* state = node.find_sub_basin_state();
  const UNIT_HYDROGRAPH* own = state == nullptr ? nullptr : state->own_sub_basin_hydrograph.get();
  const UNIT_HYDROGRAPH* whole = state == nullptr ? nullptr : state->upstream_hydrograph.get();

  const std::vector<DATE_TIME> dates = observation_dates(*this, n);
  const auto count = static_cast<std::size_t>(n);
  std::vector<bool> missing(count);
  std::int32_t p = 0;
  for (std::size_t t = 0; t < count; ++t) {
    missing[t] = measured.is_missing_at_date_discrete_variable(dates[t]);
    p += !missing[t];
  }

  // The stations directly upstream (code 1), with their shifts in steps.
  struct Upstream {
    const DISCRETE_VARIABLE* series;
    std::int32_t shift;
  };
  std::vector<Upstream> upstream;
  if (i <= station_dependencies.size()) {
    std::vector<std::int32_t> items;
    std::vector<std::int8_t> codes;
    station_dependencies.get_dependencies(i, items, codes);
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (codes[k] != 1) continue;
      upstream.push_back({&measured_series_at(*this, items[k], op),
                          lag_steps(station_node(*this, items[k], op), op) - lag});
    }
  }

  OBSERVATION_ROWS rows;
  rows.rows = p;
  rows.columns = n;
  rows.h.assign(static_cast<std::size_t>(p) * count, 0.0);
  rows.q.assign(static_cast<std::size_t>(p), 0.0);
  std::int32_t row = p;
  for (std::size_t t = 0; t < count; ++t) {
    if (missing[t]) continue;
    const double value = measured.value_at_date_discrete_variable(dates[t]);
    double local = value;
    bool gap = false;
    for (const Upstream& u : upstream) {
      DATE_TIME d = dates[t];
      d.add_steps_date_time(-u.shift, calibration_time_step);
      if (u.series->is_missing_at_date_discrete_variable(d)) {
        gap = true;
        break;
      }
      local -= u.series->value_at_date_discrete_variable(d);
    }
    write_row(rows.h, static_cast<std::size_t>(p), row, n - static_cast<std::int32_t>(t),
              gap ? whole : own);
    rows.q[static_cast<std::size_t>(row - 1)] = gap ? value : local;
    --row;
  }
  return rows;
}

}  // namespace vorozo
