// The rain of one gauged sub-basin against numpy: observations made by
// convolving a known rain with the station's hydrograph, then each method
// recomputed in numpy (plain and minimum-norm least squares, smoothing,
// the chosen weight, the reweighted passes). Failed solves, other types and
// no observation store zeros; the figure script is checked byte for byte
// and run by gnuplot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "calibration_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

// mode "observe": H @ rain (plus a fixed wiggle), and H's condition number
// on standard output; mode "solve": the method on the columns present, and
// what it chose as JSON on standard output.
constexpr const char* kCalibrationOracle = R"PY(
import json, sys
import numpy as np
c = json.loads(sys.argv[1])
N, u, a = c['N'], c['u'], c['area']
H = np.zeros((N, N))
for col in range(N):
    for j in range(min(len(u), N - col)):
        H[col + j, col] = u[j] * a * (1 / 3.6)
if c['mode'] == 'observe':
    k = np.arange(N)
    q = H @ np.array(c['rain']) + c['noise'] * np.sin(1.7 * k) * np.cos(0.3 * k)
    q.astype('<f8').tofile(sys.argv[2])
    print(np.linalg.cond(H))
    sys.exit(0)
present = np.array(c['present'], dtype=bool)
H = H[present]
q = np.array(c['q'])[present]
P, lam, t = len(q), c['lambda'], c['type']
D1 = np.diff(np.eye(N), axis=0)
D2 = np.diff(np.eye(N), n=2, axis=0)
G, r = H.T @ H, H.T @ q
info = {}
def irls(x, mu, limit, tol):
    for j in range(1, limit + 1):
        previous = x
        w = 1 / np.abs(x[1:] - x[:-1] + 1e-8)
        x = np.linalg.solve(G + mu * D1.T @ np.diag(w) @ D1, r)
        change = np.sqrt(np.sum((previous - x) ** 2))
        if change <= tol: break
    return x, j, change
if t == 0:
    x = np.linalg.solve(H, q) if P == N else np.linalg.lstsq(H, q, rcond=None)[0]
elif t == 1:
    x = np.linalg.solve(G + lam * D1.T @ D1, r)
elif t == 3:
    lams = [10.0 ** (d - 6) for d in range(10)]
    T = [np.linalg.solve(G + l * D1.T @ D1, r) for l in lams]
    f = [1 / np.sqrt(np.sum((q - H @ x) ** 2)) for x in T]
    s = [(f[d] - f[d - 1]) / (lams[d] - lams[d - 1]) for d in range(1, 9)]
    chosen = 9
    for d in range(8, 0, -1):
        if abs(s[d - 1]) < 1e-3: chosen = d
    x = T[chosen]
    info = {'chosen': chosen, 'clearance': min(abs(abs(v) - 1e-3) / 1e-3 for v in s)}
else:
    x0 = np.linalg.solve(G + lam * D2.T @ D2, r)
    if t == 2:
        x, passes, change = irls(x0, lam, c['cap'], 1e-3)
        info = {'passes': passes, 'change': change}
    else:
        info = {'passes': []}
        for k in range(10):
            x, passes, change = irls(x0, 10.0 ** (k - 6), 50, 1e-5)
            info['passes'].append(passes)
x.astype('<f8').tofile(sys.argv[2])
print(json.dumps(info))
)PY";

std::string calibration_json(const char* mode, std::int32_t n, const std::vector<double>& u,
                             double area) {
  std::ostringstream json;
  json << "{\"mode\":\"" << mode << "\",\"N\":" << n << ",\"u\":" << test::json_list(u)
       << ",\"area\":" << test::json_number(area);
  return json.str();
}

// A gauged sub-basin of one station whose hydrograph has its largest
// ordinate first, observed over n steps.
struct Calibrated {
  test::GaugedRow t;
  double area;
  std::vector<double> u;
  std::vector<double> q;  // by column: the observation of column c at c - 1

  Calibrated(std::int32_t n, std::vector<double> raw, double km2 = 2.0) : t(n, 1), area(km2) {
    t.lag(1, 0);
    t.node(1).sub_basin_state().own_sub_basin_hydrograph = test::hydrograph(std::move(raw), area);
    u = test::ordinates_of(t.node(1).sub_basin_state().own_sub_basin_hydrograph.get());
    t.set.calibrated_rain.values.assign(static_cast<std::size_t>(n), 7.0);
  }
  std::int32_t n() const { return t.set.calibration_steps; }

  // numpy's observations of the rain; its condition number printed.
  void observe(const std::vector<double>& rain, double noise, std::vector<int> missing = {}) {
    test::TempDir dir("vorozo-rain-");
    const std::string json = calibration_json("observe", n(), u, area) +
                             ",\"rain\":" + test::json_list(rain) +
                             ",\"noise\":" + test::json_number(noise) + "}";
    const ProgramResult r =
        test::run_tool({test::python, "-c", kCalibrationOracle, json, dir / "q"}, "python3-numpy");
    std::printf("condition number of H (N = %d): %s", n(), r.output.c_str());
    q = test::read_doubles(dir / "q");
    // Column c's date is n - c steps before the end: the series starts at
    // column 1's date.
    DISCRETE_VARIABLE& v = t.set.measured_series[0];
    v.step = 3600;
    v.start = t.set.observation_end_date;
    v.start.add_steps_date_time(-(n() - 1), 3600);
    v.values = q;
    for (const int c : missing) v.values[static_cast<std::size_t>(c - 1)] = missing_dated_value;
    v.count = n();
    v.end = t.set.observation_end_date;
  }
  std::vector<bool> present() const {
    std::vector<bool> p;
    for (const double v : t.set.measured_series[0].values) p.push_back(v != missing_dated_value);
    return p;
  }

  // numpy's rain for the set's type and coefficient; its choices in info.
  std::vector<double> oracle(std::string* info = nullptr) {
    test::TempDir dir("vorozo-rain-");
    std::string flags = "[";
    for (const bool b : present())
      flags += std::string(flags.size() > 1 ? "," : "") + (b ? "1" : "0");
    const std::string json = calibration_json("solve", n(), u, area) +
                             ",\"q\":" + test::json_list(q) + ",\"present\":" + flags + "]" +
                             ",\"type\":" + std::to_string(t.set.regularization_type) +
                             ",\"lambda\":" + test::json_number(t.set.regularization_coefficient) +
                             ",\"cap\":" + std::to_string(t.set.smoothing_pass_cap) + "}";
    const ProgramResult r =
        test::run_tool({test::python, "-c", kCalibrationOracle, json, dir / "x"}, "python3-numpy");
    if (info != nullptr) *info = r.output;
    return test::read_doubles(dir / "x");
  }
  std::vector<double> run(std::int32_t type, double coefficient) {
    t.set.regularization_type = type;
    t.set.regularization_coefficient = coefficient;
    t.set.calibrate_rain_one_sub_basin(1);
    return t.set.calibrated_rain.values;
  }
};

const std::vector<double> kFirstHighest{6, 3, 1.5, 0.75, 0.3};

std::vector<double> known_rain(std::int32_t n) {
  std::vector<double> rain(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < rain.size(); ++k) {
    rain[k] = k < rain.size() / 3 ? 1.0 : 4.0 + 2.0 * std::sin(0.2 * static_cast<double>(k));
  }
  return rain;
}

TEST(RainCalibration, LeastSquaresAndSmoothingEqualNumpy) {
  RecordingConsole console;
  ScopedConsole use(console);
  struct Case {
    const char* name;
    std::int32_t type;
    double coefficient;
    std::vector<int> missing;  // columns without an observation
  };
  for (const Case& c :
       {Case{"type 0, square", 0, 0.0, {}}, Case{"type 0, fewer observations", 0, 0.0, {3, 17, 40}},
        Case{"type 1", 1, 0.01, {}}, Case{"type 1, fewer observations", 1, 0.5, {8}}}) {
    SCOPED_TRACE(c.name);
    Calibrated k(50, kFirstHighest);
    const std::vector<double> rain = known_rain(50);
    k.observe(rain, 0.0, c.missing);
    const std::vector<double> x = k.run(c.type, c.coefficient);
    EXPECT_LE(test::largest_difference(x, k.oracle()), 1e-10);
    // The square system gives the rain back.
    if (c.type == 0 && c.missing.empty()) {
      EXPECT_LE(test::largest_difference(x, rain), 1e-10);
    }
  }
  EXPECT_EQ(console.transcript(), "");
}

TEST(RainCalibration, ChosenWeightEqualsNumpy) {
  RecordingConsole console;
  ScopedConsole use(console);
  struct Case {
    double noise;
    int chosen;  // the trial numpy keeps: weight 10^(chosen - 6)
  };
  // Slopes that stay well clear of the threshold (by 5 % of it at least):
  // one case keeps the largest weight, one the weight 100 from its slope.
  for (const Case& c : {Case{0.05, 9}, Case{2.0, 8}}) {
    SCOPED_TRACE(testing::Message() << "noise " << c.noise);
    Calibrated k(40, kFirstHighest);
    k.observe(known_rain(40), c.noise);
    const std::vector<double> x = k.run(3, 0.0);
    std::string info;
    const std::vector<double> expected = k.oracle(&info);
    std::printf("type 3 with noise %g: %s", c.noise, info.c_str());
    const auto number_after = [&info](const char* key) {
      const std::size_t at = info.find(key);
      return at == std::string::npos ? -1.0 : std::stod(info.substr(at + std::strlen(key)));
    };
    EXPECT_EQ(number_after("\"chosen\": "), c.chosen);
    EXPECT_GT(number_after("\"clearance\": "), 0.05);
    EXPECT_LE(test::largest_difference(x, expected), 1e-10);
  }
}

constexpr double kManyPasses = 3000.0;

double largest_of(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(RainCalibration, ReweightedPassesEqualNumpy) {
  RecordingConsole console;
  ScopedConsole use(console);
  // A catchment of 500 km²: the data outweigh the largest smoothing weight
  // (1e3), so the rain does not flatten, its weights stay moderate and the
  // passes do not amplify rounding.
  // Type 2 with a weight that takes it through some passes.
  for (const std::int32_t type : {2, 4}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    Calibrated k(30, kFirstHighest, 500.0);
    k.observe(known_rain(30), 5.0);
    console.clear();
    const std::vector<double> x = k.run(type, type == 2 ? kManyPasses : 0.1);
    std::string info;
    // 1e-8 of the largest rain: each pass's weights amplify rounding.
    EXPECT_LE(test::largest_difference(x, k.oracle(&info)), 1e-8 * largest_of(x));
    std::printf("type %d: %s", type, info.c_str());
    if (type == 4) {
      // Ten weights, exponents -6 to 3, each with its last change.
      const std::string& said = console.transcript();
      std::size_t at = 0;
      for (int e = -6; e <= 3; ++e) {
        at = said.find(ftn::list_record("optimisation pour lambda ", e) + "\n", at);
        ASSERT_NE(at, std::string::npos) << e;
        ++at;
      }
    }
  }

  // Fewer observations: Hᵀ H summed whole instead of by bands.
  {
    Calibrated k(30, kFirstHighest, 500.0);
    k.observe(known_rain(30), 5.0, {4, 11, 12});
    const std::vector<double> x = k.run(2, kManyPasses);
    EXPECT_LE(test::largest_difference(x, k.oracle()), 1e-8 * largest_of(x));
  }

  // A cap below the passes needed stops there, says so, and keeps that pass.
  Calibrated k(30, kFirstHighest, 500.0);
  k.observe(known_rain(30), 5.0);
  k.t.set.smoothing_pass_cap = 2;
  console.clear();
  const std::vector<double> x = k.run(2, kManyPasses);
  EXPECT_LE(test::largest_difference(x, k.oracle()), 1e-8 * largest_of(x));
  EXPECT_THAT(console.transcript(), ::testing::HasSubstr("smoothing stopped after"));
  EXPECT_THAT(console.transcript(), ::testing::HasSubstr(" 2 passes"));
}

TEST(RainCalibration, WhatStoresZeros) {
  RecordingConsole console;
  ScopedConsole use(console);
  test::TempDir dir("vorozo-rain-log-");
  const std::vector<double> zeros(12, 0.0);
  // A first ordinate of 0 leaves H, and Hᵀ H without a weight, singular.
  for (const std::int32_t type : {0, 1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << "singular, type " << type);
    Calibrated k(12, {0, 1, 1});
    LOG_FILE log;
    log.open_log_file(dir / ("run" + std::to_string(type)), LOG_FILE::kText);
    k.t.set.log_file = &log;
    k.t.set.echo_log = true;
    k.observe(known_rain(12), 0.0);
    console.clear();
    EXPECT_THAT(k.run(type, 0.0), ::testing::ElementsAreArray(zeros));
    EXPECT_THAT(console.transcript(), ::testing::HasSubstr("INFO"));
    k.t.set.log_file = nullptr;
  }
  {
    // A catchment of no area: H = 0, and every trial's K = λ D1ᵀ D1 is
    // singular in exact arithmetic. LU meets an exact zero pivot for most
    // weights (a weight whose reciprocal rounds may slip through, solved
    // with a finite misfit whose slopes to its failed neighbours are NaN);
    // the fallback 1e3 fails, so zeros are stored.
    SCOPED_TRACE("type 3, singular trials");
    Calibrated k(12, kFirstHighest, 0.0);
    LOG_FILE log;
    log.open_log_file(dir / "run3", LOG_FILE::kText);
    k.t.set.log_file = &log;
    k.t.set.echo_log = true;
    k.observe(known_rain(12), 1.0);
    console.clear();
    EXPECT_THAT(k.run(3, 0.0), ::testing::ElementsAreArray(zeros));
    EXPECT_THAT(console.transcript(),
                ::testing::HasSubstr(ftn::list_record("rain calibration type", 3, " weight", 1000.0,
                                                      " DGESV INFO", 12, " no solution")));
    k.t.set.log_file = nullptr;
  }
  for (const std::int32_t type : {5, -1, 0, 1, 2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    Calibrated k(12, kFirstHighest);
    k.observe(known_rain(12), 0.0);
    if (type >= 0 && type <= 4) {
      // No observation at all.
      for (double& v : k.t.set.measured_series[0].values) v = missing_dated_value;
    }
    EXPECT_THAT(k.run(type, 0.1), ::testing::ElementsAreArray(zeros));
  }
}

TEST(RainCalibration, Refusals) {
  struct Case {
    std::int32_t type;
    std::int32_t n;
  };
  for (const Case c : {Case{1, 1}, Case{3, 1}, Case{2, 3}, Case{4, 3}}) {
    Calibrated k(c.n, kFirstHighest);
    k.observe(known_rain(c.n), 0.0);
    EXPECT_THROW(k.run(c.type, 0.1), ArgumentError) << c.type;
    EXPECT_THAT(k.t.set.calibrated_rain.values, ::testing::Each(7.0));
  }
  Calibrated k(6, kFirstHighest);
  k.observe(known_rain(6), 0.0);
  k.t.set.calibrated_rain.values.resize(5);
  EXPECT_THROW(k.run(1, 0.1), ArgumentError);
  k.t.set.calibrated_rain.values.resize(6);
  EXPECT_THROW(k.t.set.calibrate_rain_one_sub_basin(2), ArgumentError);
}

// ---- The figure ---------------------------------------------------------------

class RainFigure : public test::InWorkingFolder {};

std::string data_block(const std::vector<double>& y) {
  std::string s;
  for (std::size_t k = 0; k < y.size(); ++k) {
    s += ftn::list_record(static_cast<double>(k + 1), y[k]) + "\n";
  }
  return s + "e\n";
}

std::string script_head(const std::string& title, int rain_curves) {
  std::string s =
      "reset\nset term wxt font \"Arial,10\" size 1024,768\nset style data linespoints\n"
      "set title \"" +
      title +
      "\"\n"
      "plot \"-\" title \"membre droite avant resolution\"  axes x1y1 \\\n"
      ", \"-\" title \"membre droite apres resolution\"  axes x1y1 \\\n";
  for (int c = 1; c <= rain_curves; ++c) {
    s += std::string(", \"-\" title \"pluie\" axes x1y2") + (c < rain_curves ? " \\\n" : "\n");
  }
  return s;
}

TEST_F(RainFigure, ScriptOfTypeOne) {
  test::StandInGnuplot gnuplot;
  Calibrated k(6, kFirstHighest);
  k.observe(known_rain(6), 0.0, {2});
  k.t.set.plot_calibration = true;
  k.t.set.stations_kind1.stations[0].station.title_1 = "La Gare   ";
  const std::vector<double> x = k.run(1, 0.1);
  // The fit H x from the rows, summed by increasing column.
  const OBSERVATION_ROWS rows = k.t.set.setup_calibration_series_sub_basin(1);
  ASSERT_EQ(rows.rows, 5);
  std::vector<double> fit(5, 0.0);
  for (std::int32_t c = 1; c <= 6; ++c) {
    for (std::int32_t r = 1; r <= 5; ++r) {
      fit[static_cast<std::size_t>(r - 1)] +=
          rows.h[static_cast<std::size_t>((r - 1) + (c - 1) * 5)] *
          x[static_cast<std::size_t>(c - 1)];
    }
  }
  const std::vector<double> rain_shown(x.begin(), x.begin() + 5);
  EXPECT_EQ(script("gnuplot_1.plt"), script_head("La Gare", 1) + data_block(rows.q) +
                                         data_block(fit) + data_block(rain_shown));
  EXPECT_THAT(gnuplot.arguments(), ::testing::ElementsAre("-persist", "gnuplot_1.plt"));

  // The next figure takes the next number; another type draws zeros.
  gnuplot.forget();
  k.run(5, 0.1);
  EXPECT_THAT(gnuplot.arguments(), ::testing::ElementsAre("-persist", "gnuplot_2.plt"));
  const std::vector<double> zeros(5, 0.0);
  EXPECT_EQ(script("gnuplot_2.plt"),
            script_head("La Gare", 1) + data_block(rows.q) + data_block(zeros) + data_block(zeros));
}

TEST_F(RainFigure, ScriptOfTypeThreeKeepsTheNameAString) {
  test::StandInGnuplot gnuplot;
  // No discharge: every trial's rain and fit is 0, so the twelve curves
  // are known exactly.
  Calibrated k(4, kFirstHighest);
  k.observe(std::vector<double>(4, 0.0), 0.0);
  k.t.set.plot_calibration = true;
  k.t.set.stations_kind1.stations[0].station.title_1 = "Gare \"A\" `touch hacked` ; set output  ";
  k.run(3, 0.0);
  const std::vector<double> zero(4, 0.0);
  std::string expected = script_head("Gare \\\"A\\\" \\140touch hacked\\140 \\073 set output", 10);
  expected += data_block(k.q);
  for (int c = 2; c <= 12; ++c) expected += data_block(zero);
  EXPECT_EQ(script("gnuplot_1.plt"), expected);
  gnuplot.arguments();  // started without waiting: wait for it here
}

// gnuplot itself: the script of a calibration with that name, its window
// terminal line (which gnuplot-nox lacks) left out, drawn with the png
// terminal given by -e.
TEST_F(RainFigure, GnuplotDrawsTheScript) {
  if (!test::missing_tool("gnuplot", "gnuplot-nox").empty()) GTEST_SKIP() << "no gnuplot";
  {
    test::StandInGnuplot gnuplot;
    Calibrated k(12, kFirstHighest);
    k.observe(known_rain(12), 0.1, {5});
    k.t.set.plot_calibration = true;
    k.t.set.stations_kind1.stations[0].station.title_1 = "Gare \"A\" `touch hacked` ; set output";
    k.run(3, 0.0);
    gnuplot.arguments();
  }
  std::string text = script("gnuplot_1.plt");
  const std::string window = "set term wxt font \"Arial,10\" size 1024,768\n";
  ASSERT_NE(text.find(window), std::string::npos);
  text.erase(text.find(window), window.size());
  test::write_file(dir_ / "drawn.plt", text);
  const ProgramResult r =
      run_program({"gnuplot", "-e", "set terminal png; set output 'drawn.png'", "drawn.plt"});
  EXPECT_EQ(r.exit_status, 0) << r.output;
  ASSERT_TRUE(exists("drawn.png"));
  EXPECT_EQ(script("drawn.png").substr(1, 3), "PNG");
  EXPECT_FALSE(exists("hacked"));
}

}  // namespace
}  // namespace vorozo
