// One rain for every discharge station at once against numpy, which
// rebuilds the stacked system from the stations' hydrographs and series:
// the row layout, stations without values, the smoothed and the plain
// least-squares solutions, the driver's order and its figure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>

#include "calibration_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

// mode "observe": each station's H @ rain plus a wiggle of its own, all
// stations one after the other, and the stacked H's condition number on
// standard output; mode "solve": the stacked system (station S's rows
// first, station 1's last, each block by date) solved by the type.
constexpr const char* kStackedOracle = R"PY(
import json, sys
import numpy as np
c = json.loads(sys.argv[1])
N = c['N']
def conv(u, a):
    H = np.zeros((N, N))
    for col in range(N):
        for j in range(min(len(u), N - col)):
            H[col + j, col] = u[j] * a * (1 / 3.6)
    return H
Hs = [conv(s['u'], s['area']) for s in c['stations']]
if c['mode'] == 'observe':
    rain, k = np.array(c['rain']), np.arange(N)
    q = np.concatenate([H @ rain + c['noise'] * np.sin(1.7 * k + i) for i, H in enumerate(Hs)])
    q.astype('<f8').tofile(sys.argv[2])
    print(np.linalg.cond(np.vstack(Hs)))
    sys.exit(0)
blocks, qs = [], []
for s, H in reversed(list(zip(c['stations'], Hs))):
    p = np.array(s['present'], dtype=bool)
    blocks.append(H[p])
    qs.append(np.array(s['q'])[p])
H, q = np.vstack(blocks), np.concatenate(qs)
if c['type'] == 0:
    x = np.linalg.solve(H, q) if H.shape[0] == N else np.linalg.lstsq(H, q, rcond=None)[0]
else:
    D1 = np.diff(np.eye(N), axis=0)
    x = np.linalg.solve(H.T @ H + c['lambda'] * D1.T @ D1, H.T @ q)
x.astype('<f8').tofile(sys.argv[2])
)PY";

// A set that records the row counter each station's rows start and end
// at, and, when asked, the driver's steps instead of running them.
class StackingSubBasin : public SUB_BASIN {
 public:
  // Each entry holds the row counter before and after one station's rows were written, so the
  // difference is the number of rows that station took; equal values mean it added none.
  std::vector<std::array<std::int32_t, 3>> rows_taken;  // station, counter in, out
  bool record_driver = false;
  std::vector<std::string> steps;

  // The counter comes in by reference and the base class moves it, so its value is saved before
  // the call. The base class still fills h and q, and the calibration under test runs unchanged.
  void setup_response_sub_basin(std::int32_t i, std::span<double> h, std::span<double> q,
                                std::int32_t& row) override {
    const std::int32_t in = row;
    SUB_BASIN::setup_response_sub_basin(i, h, q, row);
    rows_taken.push_back({i, in, row});
  }
  // The step count is recorded as it stands at the time of the call, which shows what the driver
  // had set by then. Without record_driver the real calibration runs, as the numerical tests need.
  void calibrate_rain_all_sub_basin() override {
    if (!record_driver) return SUB_BASIN::calibrate_rain_all_sub_basin();
    steps.push_back("calibrate_rain_all N=" + std::to_string(calibration_steps));
  }
  void convolve_all_sub_basin(std::int32_t i) override {
    if (!record_driver) return SUB_BASIN::convolve_all_sub_basin(i);
    steps.push_back("convolve_all " + std::to_string(i));
  }
  void write_results_sub_basin() override {
    if (!record_driver) return SUB_BASIN::write_results_sub_basin();
    steps.push_back("write_results");
  }
};

// Station k takes entry k - 1 here and in kAreas, so a Stacked can have three stations at most.
// The lengths differ, so a mix-up between stations changes the result.
const std::vector<std::vector<double>> kShapes{{6, 3, 1.5, 0.75, 0.3}, {2, 5, 3, 1}, {4, 2, 1}};
const std::vector<double> kAreas{2.0, 3.5, 1.25};

// Discharge stations on nodes 1 … S of a row of cells, independent of each
// other, each with its own hydrograph, observed over n hourly steps that
// end at 12:00.
struct Stacked {
  // The set keeps a plain pointer to this grid. The grid is declared first and so destroyed last,
  // which keeps the pointer valid for the set's whole life.
  std::unique_ptr<DRAINAGE_BASIN> grid = test::drainage_grid(6, 1, 25, 25, test::all_cells);
  StackingSubBasin set;
  std::int32_t n;
  std::vector<std::vector<double>> u;  // the response ordinates
  // The complete observations, filled by observe(). Gaps are marked only in the set's measured
  // series, never here.
  std::vector<std::vector<double>> q;  // by station, by column
  const DATE_TIME end = test::date_at(2023, 6, 1, 12);

  Stacked(std::int32_t steps, int stations) : n(steps) {
    set.drainage_basin = grid.get();
    set.calibration_steps = n;
    set.calibration_time_step = 3600;
    set.calibration_date = end;
    set.observation_end_date = end;
    set.measured_series.resize(static_cast<std::size_t>(stations));
    set.station_dependencies.init_dependency_array(stations);
    // 7.0 is a marker: a refused calibration has to leave it in place, and a calibration without
    // any row has to overwrite it with zeros.
    set.calibrated_rain.values.assign(static_cast<std::size_t>(n), 7.0);
    for (int k = 1; k <= stations; ++k) {
      LIST_OF_STATIONS entry;
      entry.station = test::make_station(100 + k);
      entry.node = k;
      set.stations_kind1.stations.push_back(entry);
      // The station flag, its index and both hydrographs are set before the node is initialised
      // below, and the response ordinates are read back only after that. numpy thus works from the
      // ordinates the node really holds, not from kShapes.
      SUB_BASIN_NODE_STATE& s = grid->basin_node(k)->sub_basin_state();
      s.is_discharge_station = true;
      s.discharge_station_index = k;
      s.own_sub_basin_hydrograph = test::hydrograph(kShapes[k - 1], kAreas[k - 1]);
      s.upstream_hydrograph = test::hydrograph(kShapes[k - 1], kAreas[k - 1]);
      grid->basin_node(k)->integer_values()[1] = 0;
      grid->basin_node(k)->init_unit_hydrograph_node_2d_fd_basin(end, set.measured_series);
      u.push_back(test::ordinates_of(s.response_hydrograph.get()));
    }
    set.stations_kind1.count = stations;
  }

  // With series, q goes out complete and the gaps go out as 0 in "present", so the missing value
  // itself never enters numpy's arithmetic. That form needs observe() to have run, since it reads
  // q and the series' values.
  std::string stations_json(bool with_series) const {
    std::ostringstream json;
    json << "[";
    for (std::size_t k = 0; k < u.size(); ++k) {
      json << (k ? "," : "") << "{\"u\":" << test::json_list(u[k])
           << ",\"area\":" << test::json_number(kAreas[k]);
      if (with_series) {
        const std::vector<double>& v = set.measured_series[k].values;
        json << ",\"q\":" << test::json_list(q[k]) << ",\"present\":[";
        for (std::size_t c = 0; c < v.size(); ++c)
          json << (c ? "," : "") << (v[c] != missing_dated_value ? 1 : 0);
        json << "]";
      }
      json << "}";
    }
    return json.str() + "]";
  }

  // numpy's observations of the rain at every station, missing at the
  // columns listed for each.
  void observe(const std::vector<double>& rain, double noise,
               std::vector<std::vector<int>> missing = {}) {
    // The Python script writes its doubles into this folder, which has to last until they are read
    // back.
    test::TempDir dir("vorozo-rain-all-");
    const std::string json = "{\"mode\":\"observe\",\"N\":" + std::to_string(n) +
                             ",\"stations\":" + stations_json(false) +
                             ",\"rain\":" + test::json_list(rain) +
                             ",\"noise\":" + test::json_number(noise) + "}";
    const ProgramResult r =
        test::run_tool({test::python, "-c", kStackedOracle, json, dir / "q"}, "python3-numpy");
    std::printf("condition number of the stacked H (N = %d): %s", n, r.output.c_str());
    const std::vector<double> all = test::read_doubles(dir / "q");
    q.clear();
    for (std::size_t k = 0; k < u.size(); ++k) {
      // The file holds the stations one after the other, n values each: with n = 20, station 2 (k
      // = 1) takes values 20 to 39.
      q.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(k * n),
                     all.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
      DISCRETE_VARIABLE& v = set.measured_series[k];
      v.step = 3600;
      v.start = end;
      // The first value lies n - 1 steps before the last, not n: 20 hourly values ending at 12:00
      // on 1 June start at 17:00 on 31 May.
      v.start.add_steps_date_time(-(n - 1), 3600);
      v.values = q[k];
      // The list may be shorter than the number of stations; those beyond its end stay complete.
      // Columns count from 1, hence c - 1 below.
      if (k < missing.size())
        for (const int c : missing[k])
          v.values[static_cast<std::size_t>(c - 1)] = missing_dated_value;
      v.count = n;
      v.end = end;
    }
  }
  // Takes type and coefficient from the set, so call it after run(). It solves type 0 plainly and
  // treats every other type as first-difference smoothing, so it is a reference for types 0 and 1
  // only.
  std::vector<double> oracle() const {
    test::TempDir dir("vorozo-rain-all-");
    const std::string json =
        "{\"mode\":\"solve\",\"N\":" + std::to_string(n) + ",\"stations\":" + stations_json(true) +
        ",\"type\":" + std::to_string(set.regularization_type) +
        ",\"lambda\":" + test::json_number(set.regularization_coefficient) + "}";
    test::run_tool({test::python, "-c", kStackedOracle, json, dir / "x"}, "python3-numpy");
    return test::read_doubles(dir / "x");
  }
  std::vector<double> run(std::int32_t type, double coefficient) {
    set.regularization_type = type;
    set.regularization_coefficient = coefficient;
    // Rows recorded by an earlier run would otherwise stay in front of this one's.
    set.rows_taken.clear();
    set.calibrate_rain_all_sub_basin();
    return set.calibrated_rain.values;
  }
};

std::vector<double> storm(std::int32_t n) {
  std::vector<double> rain(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < rain.size(); ++k) {
    // A flat first third, then a jump to a wave between 2 and 6. With n = 30, steps 0 to 9 are 1.0
    // and step 10 is 4 + 2 sin(2), about 5.82, so the smoothing has a real edge to act on.
    rain[k] = k < rain.size() / 3 ? 1.0 : 4.0 + 2.0 * std::sin(0.2 * static_cast<double>(k));
  }
  return rain;
}

TEST(RainCalibrationAll, RowsStackFromTheLastRowUp) {
  RecordingConsole console;
  ScopedConsole use(console);
  // Two complete stations: P = 2N, station 1 in rows N + 1 … 2N.
  {
    Stacked s(20, 2);
    s.observe(storm(20), 0.0);
    s.run(1, 0.01);
    EXPECT_THAT(s.set.rows_taken, ElementsAre(std::array<std::int32_t, 3>{1, 40, 20},
                                              std::array<std::int32_t, 3>{2, 20, 0}));
  }
  // A station without any value adds no row; the next takes the counter on.
  {
    Stacked s(20, 3);
    // Every column number from 1 to 20, which leaves the station it is given to without a value.
    std::vector<int> all(20);
    for (int c = 1; c <= 20; ++c) all[c - 1] = c;
    s.observe(storm(20), 0.0, {{}, all, {4, 5}});
    s.run(1, 0.01);
    // P = 20 + 0 + 18 = 38. Station 1 takes the counter from 38 to 18, station 2 leaves it there,
    // and station 3's 18 rows bring it to 0.
    EXPECT_THAT(s.set.rows_taken, ElementsAre(std::array<std::int32_t, 3>{1, 38, 18},
                                              std::array<std::int32_t, 3>{2, 18, 18},
                                              std::array<std::int32_t, 3>{3, 18, 0}));
    // Reordering whole rows would not change this solution, so the counters above check the order,
    // while this checks that each row of H still stands beside its own discharge.
    EXPECT_LE(test::largest_difference(s.set.calibrated_rain.values, s.oracle()), 1e-10);
  }
  // No row at all: zeros whatever the type.
  for (const std::int32_t type : {0, 1, 2, 3, 4, 7}) {
    // The list includes 7, which none of the other tests use, to show that an empty system gives
    // zeros before the type matters.
    SCOPED_TRACE(type);
    Stacked s(8, 2);
    std::vector<int> all(8);
    for (int c = 1; c <= 8; ++c) all[c - 1] = c;
    s.observe(storm(8), 0.0, {all, all});
    EXPECT_EQ(s.run(type, 0.1), std::vector<double>(8, 0.0));
  }
}

TEST(RainCalibrationAll, SolutionsEqualNumpy) {
  RecordingConsole console;
  ScopedConsole use(console);
  struct Case {
    const char* name;
    int stations;
    std::int32_t type;
    double coefficient;
    std::vector<std::vector<int>> missing;
    double noise;
  };
  // With 30 steps the systems have 60, 85, 60, 87, 27 and 30 rows. numpy solves the last one
  // directly and uses lstsq for the other type 0 cases, which gives the minimum-norm rain for the
  // 27 rows. The noise makes the stations contradict each other, so that the tall systems have no
  // exact solution.
  for (const Case& c : {
           Case{"type 1, two stations", 2, 1, 0.05, {}, 0.2},
           Case{"type 1, three stations with gaps", 3, 1, 1e-4, {{3, 9}, {}, {1, 2, 30}}, 0.1},
           Case{"type 0, more rows than steps", 2, 0, 0.0, {}, 0.2},
           Case{"type 0, three stations with gaps", 3, 0, 0.0, {{5}, {7, 8}, {}}, 0.05},
           Case{"type 0, fewer rows than steps", 1, 0, 0.0, {{2, 11, 12}}, 0.0},
           Case{"type 0, one complete station", 1, 0, 0.0, {}, 0.0},
       }) {
    SCOPED_TRACE(c.name);
    Stacked s(30, c.stations);
    s.observe(storm(30), c.noise, c.missing);
    const std::vector<double> x = s.run(c.type, c.coefficient);
    EXPECT_LE(test::largest_difference(x, s.oracle()), 1e-10);
    // Without noise and with a station complete, the plain solve gives the
    // storm back.
    if (c.type == 0 && c.noise == 0.0 && c.missing.empty()) {
      EXPECT_LE(test::largest_difference(x, storm(30)), 1e-10);
    }
  }
  // No case may report a failed solve or anything else on the console; the condition numbers go
  // out through std::printf instead.
  EXPECT_EQ(console.transcript(), "");
}

TEST(RainCalibrationAll, RefusesOrdersBelowThePenaltysAndShortRain) {
  for (const auto& [type, steps] :
       std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {3, 1}, {2, 3}, {4, 3}}) {
    SCOPED_TRACE(type);
    Stacked s(steps, 1);
    s.set.regularization_type = type;
    // No observation has been made here, so the refusal rests on the step count alone. The 7.0s
    // checked next show that it comes before the rain is touched.
    EXPECT_THROW(s.set.calibrate_rain_all_sub_basin(), ArgumentError);
    EXPECT_EQ(s.set.calibrated_rain.values, std::vector<double>(steps, 7.0));
  }
  Stacked s(6, 1);
  // Five rain values for six steps.
  s.set.calibrated_rain.values.resize(5);
  EXPECT_THROW(s.set.calibrate_rain_all_sub_basin(), ArgumentError);
  Stacked t(6, 2);
  // One series for two stations.
  t.set.measured_series.resize(1);
  EXPECT_THROW(t.set.calibrate_rain_all_sub_basin(), ArgumentError);
}

TEST(RainCalibrationAll, DriverSetsTheWindowThenCalibratesConvolvesAndWrites) {
  test::TempDir dir;
  LOG_FILE log;
  log.open_log_file(dir / "run", LOG_FILE::kText);
  Stacked s(13, 3);
  s.set.log_file = &log;
  s.set.calibration_time_step = 600;
  // A date the driver has to replace with the calibration date; if it kept this one, the window
  // would end in 2000.
  s.set.observation_end_date = test::date_at(2000, 1, 1);
  s.set.record_driver = true;
  s.set.rain_calibration_sub_basin();
  // Closed before the file is read below, so that the whole text has been written.
  log.close_log_file();
  EXPECT_THAT(s.set.steps, ElementsAre("calibrate_rain_all N=13", "convolve_all 1",
                                       "convolve_all 2", "convolve_all 3", "write_results"));
  EXPECT_EQ(s.set.observation_end_date.seconds, s.end.seconds);
  // 13 steps of 600 s are 7800 s, or 2 h 10 min, so the rain starts at 09:50. The hour and minute
  // are checked too, since they are fields apart from the seconds.
  EXPECT_EQ(s.set.rain_start_date.seconds, s.end.seconds - 13 * 600);
  EXPECT_EQ(s.set.rain_start_date.hour, 9);
  EXPECT_EQ(s.set.rain_start_date.minute, 50);
  EXPECT_NE(test::read_file(dir / "run.log").find("Calage de la pluie"), std::string::npos);
}

// ---- The figure ---------------------------------------------------------------

class RainAllFigure : public test::InWorkingFolder {};

// One curve as gnuplot reads it from "-": a line of step number and value for each step, counted
// from 1, then "e" to end the data.
std::string rain_all_block(const std::vector<double>& y) {
  std::string s;
  for (std::size_t k = 0; k < y.size(); ++k) {
    s += ftn::list_record(static_cast<double>(k + 1), y[k]) + "\n";
  }
  return s + "e\n";
}

TEST_F(RainAllFigure, DrawsTheFirstNRowsOnTheStepsAndRunsInGnuplot) {
  {
    // Lives only in this inner block, because the real gnuplot is run after it.
    test::StandInGnuplot gnuplot;
    Stacked s(10, 2);
    s.observe(storm(10), 0.1);
    s.set.plot_calibration = true;
    const std::vector<double> x = s.run(1, 0.01);
    // The figure's program is started without waiting; this call waits for it.
    gnuplot.arguments();
    // Rows 1 … N are station 2's, in date order; the fit is H x on them.
    const std::vector<double>& q2 = s.q[1];
    // Each row sums the ordinates times the rain of the same and earlier steps: row 3 takes u[0]
    // x[3] up to u[3] x[0]. The area and 1 / 3.6 are the factors numpy puts into H.
    std::vector<double> fit(10, 0.0);
    for (std::size_t r = 0; r < 10; ++r)
      for (std::size_t j = 0; j <= r && j < s.u[1].size(); ++j)
        fit[r] += s.u[1][j] * kAreas[1] * (1 / 3.6) * x[r - j];
    const std::string expected =
        "reset\nset term wxt font \"Arial,10\" size 1024,768\nset style data linespoints\n"
        "set title \"fit for all\"\n"
        "plot \"-\" title \"membre droite avant resolution\"  axes x1y1 \\\n"
        ", \"-\" title \"membre droite apres resolution\"  axes x1y1 \\\n"
        ", \"-\" title \"pluie\" axes x1y2\n";
    const std::string text = script("gnuplot_1.plt");
    ASSERT_EQ(text.substr(0, expected.size()), expected);
    // The blocks: q, the fit (to rounding) and the rain.
    std::istringstream in(text.substr(expected.size()));
    // Starts with one open block, and each "e" opens another, so three curves leave four blocks,
    // the last one empty.
    std::vector<std::vector<double>> blocks(1);
    for (std::string line; std::getline(in, line);) {
      if (line == "e") {
        blocks.emplace_back();
        continue;
      }
      double a = 0, b = 0;
      std::istringstream(line) >> a >> b;
      blocks.back().push_back(b);
      // The value is already stored, so the block's size is this line's step number, counted from
      // 1.
      EXPECT_EQ(a, static_cast<double>(blocks.back().size()));
    }
    ASSERT_EQ(blocks.size(), 4U);  // three and the empty rest
    EXPECT_LE(test::largest_difference(blocks[0], q2), 1e-12);
    EXPECT_LE(test::largest_difference(blocks[1], fit), 1e-9);
    EXPECT_LE(test::largest_difference(blocks[2], x), 1e-12);
    EXPECT_NE(text.find(rain_all_block(x)), std::string::npos);
  }
  if (!test::missing_tool("gnuplot", "gnuplot-nox").empty()) GTEST_SKIP() << "no gnuplot";
  std::string text = script("gnuplot_1.plt");
  const std::string window = "set term wxt font \"Arial,10\" size 1024,768\n";
  ASSERT_NE(text.find(window), std::string::npos);
  // This line would override the png terminal given with -e and ask for a window.
  text.erase(text.find(window), window.size());
  test::write_file(dir_ / "drawn.plt", text);
  const ProgramResult r =
      run_program({"gnuplot", "-e", "set terminal png; set output 'drawn.png'", "drawn.plt"});
  EXPECT_EQ(r.exit_status, 0) << r.output;
  ASSERT_TRUE(exists("drawn.png"));
  // A PNG file starts with one non-text byte followed by these three letters.
  EXPECT_EQ(script("drawn.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace vorozo
