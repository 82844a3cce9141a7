// The whole chain on the example's catchment: from its terrain and station
// files to the calibrated rain, the discharges along the reaches and every
// product written on the way, run twice to the same bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "../../examples/hydrology/catchment.hpp"
#include "calibration_support.hpp"
#include "core/console.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

// The condition number of the stacked rows numpy computes from them.
double condition_number(const OBSERVATION_ROWS& rows) {
  test::TempDir dir("vorozo-chain-");
  test::write_doubles(dir / "h", rows.h);
  const std::string script =
      "import sys, numpy as np\n"
      "h = np.fromfile(sys.argv[1], dtype='<f8').reshape((int(sys.argv[3]), int(sys.argv[2]))).T\n"
      "print(repr(float(np.linalg.cond(h))))\n";
  const ProgramResult r = test::run_tool({test::python, "-c", script, dir / "h",
                                          std::to_string(rows.rows), std::to_string(rows.columns)},
                                         "python3-numpy");
  return std::stod(r.output);
}

// The stacked rows of the run, as the calibration built them.
OBSERVATION_ROWS stacked_rows(SUB_BASIN& set) {
  std::int64_t p = 0;
  for (std::int32_t i = 1; i <= set.stations_kind1.count; ++i)
    p += set.check_missing_data_sub_basin(i);
  OBSERVATION_ROWS rows;
  rows.rows = static_cast<std::int32_t>(p);
  rows.columns = set.calibration_steps;
  rows.h.assign(static_cast<std::size_t>(p * rows.columns), 0.0);
  rows.q.assign(static_cast<std::size_t>(p), 0.0);
  std::int32_t row = rows.rows;
  for (std::int32_t i = 1; i <= set.stations_kind1.count; ++i)
    set.setup_response_sub_basin(i, rows.h, rows.q, row);
  return rows;
}

double largest_relative(const std::vector<double>& got, const std::vector<double>& want) {
  double d = 0.0;
  for (std::size_t k = 0; k < want.size(); ++k)
    d = std::max(d, std::fabs(got[k] - want[k]) / std::fabs(want[k]));
  return d;
}

// The discharge that H x gives at each row, against q: the largest
// difference relative to the largest observation.
double reproduction_error(const OBSERVATION_ROWS& rows, const std::vector<double>& x) {
  double worst = 0.0, scale = 0.0;
  for (std::int32_t r = 0; r < rows.rows; ++r) {
    double y = 0.0;
    for (std::int32_t c = 0; c < rows.columns; ++c)
      y += rows.h[static_cast<std::size_t>(r + c * rows.rows)] * x[static_cast<std::size_t>(c)];
    worst = std::max(worst, std::fabs(y - rows.q[static_cast<std::size_t>(r)]));
    scale = std::max(scale, std::fabs(rows.q[static_cast<std::size_t>(r)]));
  }
  return worst / scale;
}

class CatchmentChain : public ::testing::Test {
 protected:
  test::TempDir dir_{"vorozo-catchment-"};
  RecordingConsole console_;
  ScopedConsole use_{console_};
};

TEST_F(CatchmentChain, OneCompleteStationRecoversTheStormByPlainLeastSquares) {
  example::Settings settings;
  settings.stations = 1;
  settings.regularization_type = 0;
  const example::Run run = example::run_catchment(dir_ / "one", settings);
  SUB_BASIN& set = *run.set;
  ASSERT_EQ(set.stations_kind1.count, 1);
  const OBSERVATION_ROWS rows = stacked_rows(set);
  ASSERT_EQ(rows.rows, set.calibration_steps);
  ASSERT_GE(rows.columns, 4);
  std::printf("N = %d, condition number of H: %g\n", rows.columns, condition_number(rows));
  EXPECT_LE(largest_relative(run.recovered(), run.storm), 1e-5);
  // The rows hold the station file's float32 values; the calibrated rain
  // gives them back, and the convolution at the station's node gives the
  // value at the date.
  EXPECT_EQ(rows.q, run.observed[0]);
  EXPECT_LE(reproduction_error(rows, run.recovered()), 1e-12);
  const double at_date =
      set.get_outlet_node_sub_basin(1, 0)->find_sub_basin_state()->convolved_discharge;
  EXPECT_NEAR(at_date, run.observed[0].back(), 1e-12 * run.observed[0].back());
}

TEST_F(CatchmentChain, BothStationsRecoverTheStormBySmoothing) {
  example::Settings settings;
  const example::Run run = example::run_catchment(dir_ / "two", settings);
  SUB_BASIN& set = *run.set;
  ASSERT_EQ(set.stations_kind1.count, 2);
  const OBSERVATION_ROWS rows = stacked_rows(set);
  // Every hour of both stations.
  ASSERT_EQ(rows.rows, 2 * rows.columns);
  // The downstream station's rows (the top N, the latest date highest)
  // subtract the upstream station's discharge at each row's own date (the
  // river lag between them is under a step here), not the end date's.
  ASSERT_EQ(set.get_outlet_node_sub_basin(2, 0)->integer_values()[1],
            set.get_outlet_node_sub_basin(1, 0)->integer_values()[1]);
  for (std::int32_t k = 0; k < rows.columns; ++k) {
    const auto t = static_cast<std::size_t>(rows.columns - 1 - k);
    EXPECT_EQ(rows.q[static_cast<std::size_t>(rows.rows - 1 - k)],
              run.observed[0][t] - run.observed[1][t])
        << "row of the date " << k << " steps before the end";
  }
  std::printf("N = %d, P = %d, condition number of H: %g\n", rows.columns, rows.rows,
              condition_number(rows));
  // The files measure the chain as the rows compose it, so the storm comes
  // back as from one station (what is left: the weak smoothing's bias and
  // the files' float32), far inside 5 % a step.
  const double error = largest_relative(run.recovered(), run.storm);
  std::printf("largest relative error of the rain: %g\n", error);
  EXPECT_LE(error, 1e-5);
  const double misfit = reproduction_error(rows, run.recovered());
  std::printf("largest misfit of the rows, relative to the largest discharge: %g\n", misfit);
  EXPECT_LE(misfit, 1e-6);
  // Convolved at the stations: within 2 % of what they measured.
  for (std::int32_t g = 1; g <= 2; ++g) {
    const double q =
        set.get_outlet_node_sub_basin(g, 0)->find_sub_basin_state()->convolved_discharge;
    EXPECT_NEAR(q, run.observed[g - 1].back(), 0.02 * run.observed[g - 1].back()) << g;
  }
}

// Station files made from each station's whole upstream hydrograph. Its
// time-area histogram is exactly the downstream part's plus the upstream
// station's (the river lag between them is under a step), but each
// histogram is smoothed and normalised on its own, so the whole spreads the
// rain up to a few percent of an ordinate otherwise than its parts: the
// rows, made of the parts, cannot match these files exactly. Within 10 %.
TEST_F(CatchmentChain, WholeBasinFilesDifferFromThePartsOnlyByTheirSmoothing) {
  example::Settings settings;
  settings.station_files = example::StationFiles::whole_basin;
  const example::Run run = example::run_catchment(dir_ / "whole", settings);
  SUB_BASIN& set = *run.set;
  ASSERT_EQ(set.stations_kind1.count, 2);
  const SUB_BASIN_NODE_STATE& down = *set.get_outlet_node_sub_basin(1, 0)->find_sub_basin_state();
  const SUB_BASIN_NODE_STATE& up = *set.get_outlet_node_sub_basin(2, 0)->find_sub_basin_state();
  const std::vector<std::int32_t>& whole = down.upstream_hydrograph->area_counts;
  const std::vector<std::int32_t>& own = down.own_sub_basin_hydrograph->area_counts;
  const std::vector<std::int32_t>& above = up.upstream_hydrograph->area_counts;
  ASSERT_GE(whole.size(), 3u);
  for (std::size_t j = 0; j < whole.size(); ++j) {
    const std::int32_t parts = (j < own.size() ? own[j] : 0) + (j < above.size() ? above[j] : 0);
    EXPECT_EQ(whole[j], parts) << "step " << j + 1;
  }
  EXPECT_DOUBLE_EQ(
      down.upstream_hydrograph->area_of_influence,
      down.own_sub_basin_hydrograph->area_of_influence + up.upstream_hydrograph->area_of_influence);
  // Yet the ordinates, in m3/s per mm/h, differ.
  double largest = 0.0, apart = 0.0;
  for (std::int32_t j = 0; j < down.upstream_hydrograph->nb_ordinates; ++j) {
    const auto at = [j](const UNIT_HYDROGRAPH& u) {
      return j < u.nb_ordinates ? u.ordinates[static_cast<std::size_t>(j)] * u.area_of_influence
                                : 0.0;
    };
    const double w = at(*down.upstream_hydrograph);
    largest = std::max(largest, w);
    apart = std::max(
        apart, std::fabs(w - at(*down.own_sub_basin_hydrograph) - at(*up.upstream_hydrograph)));
  }
  std::printf("whole against parts: %g of the largest ordinate\n", apart / largest);
  EXPECT_GT(apart, 0.01 * largest);
  const double error = largest_relative(run.recovered(), run.storm);
  std::printf("largest relative error of the rain: %g\n", error);
  EXPECT_LE(error, 0.1);
  EXPECT_LE(reproduction_error(stacked_rows(set), run.recovered()), 0.02);
}

// Every file of a folder by its name, logs left out.
std::map<std::string, std::string> products(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const std::string ext = e.path().extension().string();
    if (ext == ".log" || ext == ".xml") continue;
    std::string bytes = test::read_file(e.path().string());
    // A station file's header holds the clock's times.
    if (ext == ".bin") bytes.erase(0, std::min<std::size_t>(bytes.size(), 640));
    files[name] = std::move(bytes);
  }
  return files;
}

TEST_F(CatchmentChain, WritesEveryProductAndTheSameOnASecondRun) {
  example::Settings settings;
  settings.figures = true;
  for (const char* folder : {"first", "second"}) {
    // Each script is drawn once below, by the real gnuplot.
    test::StandInGnuplot gnuplot;
    example::run_catchment(dir_ / folder, settings);
    gnuplot.arguments();
  }
  const std::map<std::string, std::string> first = products(dir_ / "first");
  const std::map<std::string, std::string> second = products(dir_ / "second");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : first) names.push_back(name);
  std::printf("products:");
  for (const std::string& n : names) std::printf(" %s", n.c_str());
  std::printf("\n");
  for (const char* expected :
       {"catchment.nap", "catchmentcorr.b", "catchment.sub", "catchment.sub.tif",
        "catchment_encode.sub", "catchment.reachs", "catchment.reachs.tif",
        "catchment.sub_char_river.txt", "catchment.sub_char_bv.txt", "catchment.slope",
        "catchment.avrg_caract", "catchment.ctime", "catchment_ctime.map",
        "catchment_Q_20210305070000", "1002.bin", "2002.bin", "gnuplot_1.plt", "gnuplot_2.plt"}) {
    EXPECT_TRUE(first.count(expected)) << expected;
  }
  EXPECT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    const auto other = second.find(name);
    ASSERT_NE(other, second.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs between the runs";
  }
  // The two scripts draw in gnuplot with a png terminal.
  if (!test::missing_tool("gnuplot", "gnuplot-nox").empty()) GTEST_SKIP() << "no gnuplot";
  for (const char* script : {"gnuplot_1.plt", "gnuplot_2.plt"}) {
    SCOPED_TRACE(script);
    std::string text = first.at(script);
    const std::string window = "set term wxt font \"Arial,10\" size 1024,768\n";
    ASSERT_NE(text.find(window), std::string::npos);
    text.erase(text.find(window), window.size());
    test::write_file(dir_ / "drawn.plt", text);
    const ProgramResult r =
        run_program({"gnuplot", "-e", "set terminal png; set output '" + (dir_ / "drawn.png") + "'",
                     dir_ / "drawn.plt"});
    EXPECT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(test::read_file(dir_ / "drawn.png").substr(1, 3), "PNG");
    std::filesystem::remove(dir_ / "drawn.png");
  }
}

}  // namespace
}  // namespace vorozo
