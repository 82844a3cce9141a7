// The observation rows of the rain calibration against numpy, which builds
// them from the same ordinates and hourly values: a station alone, with
// missing dates, with a station upstream measured or not, with a
// hydrograph missing; and the rows of two stations stacked in one matrix.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "calibration_support.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology_support.hpp"
#include "support/sub_basin_support.hpp"

namespace vorozo {
namespace {

// numpy's rows: series mode (the station's own hydrograph less the
// upstream values, the whole basin's where one is missing) or response
// mode (each row the hydrograph of its date, the upstream values at that
// date as a base).
// Hour h of every series is value h; the end date is hour `end`.
constexpr const char* kRowsOracle = R"PY(
import json, sys
import numpy as np
c = json.loads(sys.argv[1])
N, end, st, ups = c['N'], c['end'], c['station'], c['upstream']
def val(series, hour):
    if hour < 0 or hour >= len(series) or series[hour] == -99999: return None
    return series[hour]
def toeplitz(u, a):
    h = np.zeros((N, N))
    for col in range(N):
        for j, x in enumerate(u):
            if col + j < N: h[col + j, col] = x * a * (1 / 3.6)
    return h
H, q = [], []
if c['mode'] == 'series':
    own, whole = toeplitz(st['own'], st['own_area']), toeplitz(st['whole'], st['whole_area'])
def response_at(hour):
    w = np.zeros(len(st['whole']))
    area, base = st['own_area'], 0.0
    if len(st['whole']) == 0:
        r = []
    elif len(st['own']) == 0:
        r, area = st['whole'], st['whole_area']
    else:
        n = min(len(w), len(st['own']))
        w[:n] += np.array(st['own'][:n]) * st['own_area']
        for u in ups:
            x = val(u['series'], hour - u['shift'])
            if x is None:
                area += u['area']
                n = max(0, min(len(w) - u['shift'], len(u['own'])))
                w[u['shift']:u['shift'] + n] += np.array(u['own'][:n]) * u['area']
            else:
                base += x
        r = w / w.sum()
        r = r[:np.nonzero(r)[0][-1] + 1]
    return toeplitz(list(r), area), base
for t in range(N, 0, -1):  # the earliest date takes the lowest row
    hour = end - (t - 1)
    v = val(st['series'], hour)
    if v is None: continue
    col = N - t
    if c['mode'] == 'series':
        upv = [val(u['series'], hour - u['shift']) for u in ups]
        if any(x is None for x in upv):
            H.append(whole[col]); q.append(v)
        else:
            for x in upv: v -= x
            H.append(own[col]); q.append(v)
    else:
        response, base = response_at(hour)
        H.append(response[col]); q.append(v - base)
H = np.array(H).reshape((len(q), N))
H.flatten(order='F').astype('<f8').tofile(sys.argv[2])
np.array(q, dtype='<f8').tofile(sys.argv[3])
)PY";

// numpy's H and q for station k.
std::pair<std::vector<double>, std::vector<double>> rows_oracle(test::GaugedRow& t, int k,
                                                                const char* mode) {
  const auto state = [&](int s) { return t.node(s).find_sub_basin_state(); };
  const auto area = [](const std::unique_ptr<UNIT_HYDROGRAPH>& uh) {
    return uh ? uh->area_of_influence : 0.0;
  };
  std::ostringstream json;
  const SUB_BASIN_NODE_STATE& s = *state(k);
  json << "{\"mode\":\"" << mode << "\",\"N\":" << t.set.calibration_steps
       << ",\"end\":" << test::GaugedRow::kEndHour << ",\"station\":{\"series\":"
       << test::json_list(t.set.measured_series[static_cast<std::size_t>(k - 1)].values)
       << ",\"own\":" << test::json_list(test::ordinates_of(s.own_sub_basin_hydrograph.get()))
       << ",\"own_area\":" << area(s.own_sub_basin_hydrograph)
       << ",\"whole\":" << test::json_list(test::ordinates_of(s.upstream_hydrograph.get()))
       << ",\"whole_area\":" << area(s.upstream_hydrograph) << "},\"upstream\":[";
  for (std::size_t u = 0; u < s.upstream_stations.size(); ++u) {
    const NODE_2D_FD_BASIN& up = *s.upstream_stations[u];
    const SUB_BASIN_NODE_STATE& us = *up.find_sub_basin_state();
    json << (u ? "," : "") << "{\"series\":"
         << test::json_list(
                t.set.measured_series[static_cast<std::size_t>(us.discharge_station_index - 1)]
                    .values)
         << ",\"shift\":" << up.integer_values()[1] - t.node(k).integer_values()[1]
         << ",\"own\":" << test::json_list(test::ordinates_of(us.own_sub_basin_hydrograph.get()))
         << ",\"area\":" << area(us.own_sub_basin_hydrograph) << "}";
  }
  json << "]}";
  test::TempDir dir("vorozo-rows-");
  test::run_tool({test::python, "-c", kRowsOracle, json.str(), dir / "h", dir / "q"},
                 "python3-numpy");
  return {test::read_doubles(dir / "h"), test::read_doubles(dir / "q")};
}

struct RowsCase {
  const char* name;
  std::int32_t steps;
  std::vector<double> own;    // raw ordinates; empty for none
  std::vector<double> whole;  // the whole basin's
  std::vector<int> missing;   // hours without a value at the station
  bool with_upstream;
  std::vector<int> upstream_missing;  // hours without a value upstream
  std::int32_t rows;                  // P
};

const std::vector<RowsCase>& rows_cases() {
  static const std::vector<RowsCase> cases{
      {"alone", 6, {5, 3, 2}, {4, 3, 2, 1}, {}, false, {}, 6},
      {"date t = 3 missing", 6, {5, 3, 2}, {4, 3, 2, 1}, {10}, false, {}, 5},
      {"hydrograph longer than c",
       6,
       {8, 7, 6, 5, 4, 3, 2, 1},
       {9, 8, 7, 6, 5, 4, 3, 2, 1},
       {},
       false,
       {},
       6},
      {"upstream measured", 6, {5, 3, 2}, {4, 3, 2, 1, 1}, {7}, true, {}, 5},
      // Upstream shifted by 2 steps: its hours 8 and 3 miss at dates 10
      // and 5, and hour 10 (the end date's) for the response.
      {"upstream missing", 8, {5, 3, 2}, {4, 3, 2, 1, 1, 1}, {}, true, {8, 3, 10}, 8},
      // 14 dates back from hour 12 reach hour -1, before both series
      // start: no row there, and the whole basin's where the upstream
      // station's shifted hour falls before its start.
      {"dates before the series", 14, {5, 3, 2}, {4, 3, 2, 1, 1}, {}, true, {}, 13},
      {"no own hydrograph", 5, {}, {4, 3, 2, 1}, {}, true, {10}, 5},
      {"no whole-basin hydrograph", 5, {5, 3, 2}, {}, {}, true, {10}, 5},
  };
  return cases;
}

void set_up(test::GaugedRow& t, const RowsCase& c) {
  t.series(1, 1.0, c.missing);
  t.lag(1, 1);
  SUB_BASIN_NODE_STATE& s = t.node(1).sub_basin_state();
  s.own_sub_basin_hydrograph = test::hydrograph(c.own, 2.5);
  s.upstream_hydrograph = test::hydrograph(c.whole, 7.0);
  if (c.with_upstream) {
    t.series(2, 0.25, c.upstream_missing);
    t.lag(2, 3);
    t.node(2).sub_basin_state().own_sub_basin_hydrograph = test::hydrograph({2, 1, 1}, 3.0);
    t.upstream(1, 2);
  }
}

void expect_same(const std::vector<double>& got, const std::vector<double>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k)
    EXPECT_NEAR(got[k], expected[k], 1e-15 * std::max(1.0, std::fabs(expected[k]))) << k;
}

TEST(ObservationRows, OneStationEqualsNumpy) {
  for (const RowsCase& c : rows_cases()) {
    SCOPED_TRACE(c.name);
    test::GaugedRow t(c.steps, 2);
    set_up(t, c);
    const OBSERVATION_ROWS rows = t.set.setup_calibration_series_sub_basin(1);
    EXPECT_EQ(rows.rows, c.rows);
    EXPECT_EQ(rows.columns, c.steps);
    const auto [h, q] = rows_oracle(t, 1, "series");
    expect_same(rows.h, h);
    expect_same(rows.q, q);
  }
}

TEST(ObservationRows, LayoutOfTheRows) {
  test::GaugedRow t(6, 1);
  set_up(t, rows_cases()[0]);
  OBSERVATION_ROWS rows = t.set.setup_calibration_series_sub_basin(1);
  // Lower triangular: ordinate j times α / 3.6 on subdiagonal j - 1.
  const std::vector<double> u =
      test::ordinates_of(t.node(1).sub_basin_state().own_sub_basin_hydrograph.get());
  for (std::int32_t r = 1; r <= 6; ++r) {
    for (std::int32_t k = 1; k <= 6; ++k) {
      const std::int32_t j = r - k + 1;
      const double expected = j >= 1 && j <= 3 ? u[static_cast<std::size_t>(j - 1)] * 2.5 / 3.6 : 0;
      EXPECT_NEAR(rows.at(r, k), expected, 1e-16) << r << ", " << k;
    }
  }
  // Date t = 3 (10:00) missing: 12:00 and 11:00 take rows 5 and 4, 09:00 …
  // 07:00 rows 3 … 1, each in the column of its date.
  test::GaugedRow g(6, 1);
  set_up(g, rows_cases()[1]);
  rows = g.set.setup_calibration_series_sub_basin(1);
  ASSERT_EQ(rows.rows, 5);
  const std::vector<std::int32_t> last_column{1, 2, 3, 5, 6};  // row r's diagonal
  const std::vector<double> value{8.125, 9.125, 10.125, 12.125, 13.125};
  for (std::int32_t r = 1; r <= 5; ++r) {
    const std::int32_t c = last_column[static_cast<std::size_t>(r - 1)];
    EXPECT_GT(rows.at(r, c), 0);
    if (c < 6) {
      EXPECT_EQ(rows.at(r, c + 1), 0);
    }
    EXPECT_EQ(rows.q[static_cast<std::size_t>(r - 1)], value[static_cast<std::size_t>(r - 1)]);
  }
}

TEST(ObservationRows, ResponseRowsOfTwoStationsEqualNumpy) {
  for (const RowsCase& c : rows_cases()) {
    if (!c.with_upstream) continue;
    SCOPED_TRACE(c.name);
    test::GaugedRow t(c.steps, 2);
    set_up(t, c);
    t.node(2).sub_basin_state().upstream_hydrograph = test::hydrograph({2, 1, 1}, 3.0);
    const std::int32_t p1 = t.set.check_missing_data_sub_basin(1);
    const std::int32_t p2 = t.set.check_missing_data_sub_basin(2);
    const auto total = static_cast<std::size_t>(p1 + p2);
    const auto n = static_cast<std::size_t>(c.steps);
    std::vector<double> h(total * n, 0.0);
    std::vector<double> q(total, 0.0);
    std::int32_t row = p1 + p2;
    t.set.setup_response_sub_basin(1, h, q, row);
    EXPECT_EQ(row, p2);
    t.set.setup_response_sub_basin(2, h, q, row);
    EXPECT_EQ(row, 0);
    // Station 2's rows below station 1's.
    const auto [h1, q1] = rows_oracle(t, 1, "response");
    const auto [h2, q2] = rows_oracle(t, 2, "response");
    std::vector<double> expected_h(total * n);
    const auto p2s = static_cast<std::size_t>(p2);
    for (std::size_t col = 0; col < n; ++col) {
      for (std::size_t r = 0; r < p2s; ++r) expected_h[r + col * total] = h2[r + col * p2s];
      for (std::size_t r = p2s; r < total; ++r)
        expected_h[r + col * total] = h1[(r - p2s) + col * (total - p2s)];
    }
    std::vector<double> expected_q = q2;
    expected_q.insert(expected_q.end(), q1.begin(), q1.end());
    expect_same(h, expected_h);
    expect_same(q, expected_q);
  }
}

TEST(ObservationRows, Refusals) {
  test::GaugedRow t(6, 1);
  set_up(t, rows_cases()[0]);
  std::vector<double> h(36), q(6);
  std::int32_t row = 5;  // room for 5 of 6 rows
  EXPECT_THROW(t.set.setup_response_sub_basin(1, h, q, row), ArgumentError);
  row = 6;
  std::vector<double> short_h(30);
  EXPECT_THROW(t.set.setup_response_sub_basin(1, short_h, q, row), ArgumentError);
  EXPECT_THROW(t.set.setup_calibration_series_sub_basin(2), ArgumentError);
  t.set.stations_kind1.stations[0].node = 0;  // no drainage node
  EXPECT_THROW(t.set.setup_calibration_series_sub_basin(1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
