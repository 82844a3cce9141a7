// The calibrated rain convolved at the river nodes, and the discharge file
// and figure along the reaches: discharges against a plain sum over the
// ordinates, the file byte for byte, the figure's texts, and the script
// drawn by gnuplot with a station name that tries to break out of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "calibration_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "statistics/gnuplot_support.hpp"

namespace vorozo {
namespace {

const std::vector<double> kOwn{5, 3, 2};
const std::vector<double> kOther{1, 4, 4, 1};

// Six river cells in a row: reach 1 holds cells 1 → 2 → 3, reach 2 cell 4
// alone, reach 3 cells 5 → 6. Discharge station 1 lies on cell 3 and has
// cells 1 and 2 in its own sub-basin; station 2 lies on cell 4, directly
// upstream of station 1 (its discharge enters cell 3's and cell 2's base).
// The rain: N = 7 steps of 600 s ending at 7:00 on 5 March 2021.
struct Reaches {
  test::TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid = test::drainage_grid(6, 1, 25, 25, test::all_cells);
  SUB_BASIN set;
  const DATE_TIME date = test::date_at(2021, 3, 5, 7);

  NODE_2D_FD_BASIN& node(int k) { return *grid->basin_node(k); }
  SUB_BASIN_NODE_STATE& state(int k) { return node(k).sub_basin_state(); }

  Reaches() {
    set.drainage_basin = grid.get();
    set.calibration_date = date;
    set.observation_end_date = date;
    set.calibration_time_step = 600;
    set.calibration_steps = 7;
    set.results_stem = (dir / "run");
    set.calibrated_rain.step = 600;
    set.calibrated_rain.start = date;
    set.calibrated_rain.start.add_steps_date_time(-7, 600);
    set.calibrated_rain.values = {1.0, 0.5, 2.0, 4.0, 3.0, 0.25, 1.5};
    set.calibrated_rain.count = 7;
    for (int k = 1; k <= 6; ++k) {
      node(k).integer_values()[1] = 0;
      state(k).river_distance = 100.0 * (7 - k);
      state(k).convolved_discharge = 9.5;  // what no convolution reaches keeps
      node(k).position.x = 1000.0 + 25.0 * k;
      node(k).position.y = 2000.0;
      state(k).upstream_hydrograph = test::hydrograph(kOther, 4.0);
      state(k).own_sub_basin_hydrograph = test::hydrograph(kOwn, 1.5);
    }
    const auto link = [&](int from, int to) { node(from).set_downstream(&node(to)); };
    link(1, 2);
    link(2, 3);
    link(3, 4);
    link(5, 6);
    const int positions[6] = {1, 2, 3, 4, 5, 6};
    for (int k = 1; k <= 6; ++k) state(k).reach_position = positions[k - 1];
    set.reaches = {
        {1, 3, &node(1), &node(3)}, {4, 4, &node(4), &node(4)}, {5, 6, &node(5), &node(6)}};
    set.nb_reaches = 3;

    for (int s = 1; s <= 2; ++s) {
      LIST_OF_STATIONS entry;
      entry.station = test::make_station(100 + s, s == 1 ? "La Gare   " : "Le Pont");
      entry.node = s == 1 ? 3 : 4;
      set.stations_kind1.stations.push_back(entry);
    }
    set.stations_kind1.count = 2;
    state(3).is_discharge_station = true;
    state(3).discharge_station_index = 1;
    state(4).is_discharge_station = true;
    state(4).discharge_station_index = 2;
    for (NODE_2D_FD_BASIN* up : {&node(3), &node(2)}) {
      up->sub_basin_state().upstream_stations = {&node(4)};
      up->sub_basin_state().nb_upstream_stations = 1;
    }
    state(3).own_sub_basin_river_nodes = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
    state(3).own_sub_basin_river_nodes->init_dynamic_list_of_nodes_2d_fd_basin();
    state(3).own_sub_basin_river_nodes->append_node_dynamic_list_of_nodes_2d_fd_basin(&node(1));
    state(3).own_sub_basin_river_nodes->append_node_dynamic_list_of_nodes_2d_fd_basin(&node(2));
    // Cell 2's own part has no area: its response is empty.
    state(2).own_sub_basin_hydrograph->area_of_influence = 0.0;

    // Station 1 measured at the date; station 2 at every step but the
    // date itself.
    set.measured_series.resize(2);
    for (int s = 0; s < 2; ++s) {
      DISCRETE_VARIABLE& v = set.measured_series[static_cast<std::size_t>(s)];
      v.step = 600;
      v.start = date;
      v.start.add_steps_date_time(-20, 600);
      v.values.assign(21, s == 0 ? 30.0 : 11.0);
      v.count = 21;
    }
    set.measured_series[1].values[20] = missing_dated_value;
    set.measured_series[1].values[19] = 11.0;
  }
  // The discharge of N rain values through ordinates u of area a.
  double convolved(const std::vector<double>& raw, double area) const {
    double sum = 0.0;
    for (const double r : raw) sum += r;
    const std::vector<double>& rain = set.calibrated_rain.values;
    double v = 0.0;
    for (std::size_t j = 0; j < raw.size() && j < rain.size(); ++j)
      v += raw[j] / sum * rain[rain.size() - 1 - j];
    return v * area / 3.6;
  }
};

TEST(CalibrationResults, ConvolutionAtTheStationAndItsOwnRiverNodes) {
  RecordingConsole console;
  ScopedConsole use(console);
  Reaches r;
  LOG_FILE log;
  log.open_log_file(r.dir / "run", LOG_FILE::kText);
  r.set.log_file = &log;
  // Station 2, upstream of cell 3, measured at the date (the lags are 0).
  r.set.measured_series[1].values[20] = 11.0;
  r.set.convolve_all_sub_basin(1);
  // Cell 3: its own part convolved, plus station 2's discharge.
  EXPECT_NEAR(r.state(3).convolved_discharge, r.convolved(kOwn, 1.5) + 11.0, 1e-12);
  // Cell 2: an empty response leaves the upstream discharge alone.
  EXPECT_EQ(r.state(2).response_hydrograph->nb_ordinates, 0);
  EXPECT_EQ(r.state(2).convolved_discharge, 11.0);
  // Cell 1: no station upstream, its own part alone.
  EXPECT_NEAR(r.state(1).convolved_discharge, r.convolved(kOwn, 1.5), 1e-12);
  // Unreached cells keep what they held.
  for (const int k : {4, 5, 6}) EXPECT_EQ(r.state(k).convolved_discharge, 9.5) << k;
  EXPECT_THAT(console.transcript(), ::testing::HasSubstr("Convolution du resultat"));

  // Without the upstream discharge, after the counts are recomputed.
  struct Case {
    std::int64_t useful_rain;
    std::int32_t hours, steps;
  };
  for (const Case& c : {Case{7200, 2, 7}, Case{7201, 3, 13}}) {
    SCOPED_TRACE(c.useful_rain);
    r.set.useful_rain_max = c.useful_rain;
    r.set.calibrated_rain.values.resize(static_cast<std::size_t>(c.steps), 0.0);
    r.set.convolve_one_sub_basin(1);
    EXPECT_EQ(r.set.calibration_hours, c.hours);
    EXPECT_EQ(r.set.calibration_steps, c.steps);
  }
  r.set.useful_rain_max = 7200;
  r.set.calibrated_rain.values.resize(7);
  r.set.convolve_one_sub_basin(1);
  EXPECT_NEAR(r.state(3).convolved_discharge, r.convolved(kOwn, 1.5), 1e-12);

  // A station index outside the group reaches nothing.
  r.state(4).convolved_discharge = 9.5;
  r.set.convolve_all_sub_basin(3);
  r.set.convolve_one_sub_basin(0);
  EXPECT_EQ(r.state(4).convolved_discharge, 9.5);
}

TEST(CalibrationResults, DischargeFileReachByReach) {
  test::TempDir cwd_dir;
  test::WorkingDirectory cwd(cwd_dir.path());
  Reaches r;
  r.node(1).position.x = 152345.5;
  r.node(1).position.y = 168754.25;
  r.state(1).convolved_discharge = 12.3456789;
  // Cell 6 ends the grid: reach 3 stops there.
  r.set.write_results_sub_basin();
  std::string expected = "  152345.500000\t  168754.250000\t      12.345679\n";
  for (const int k : {2, 3, 4, 5, 6}) {
    std::string line;
    ftn::append_fixed(line, 1000.0 + 25.0 * k, 15, 6);
    expected += line + "\t    2000.000000\t       9.500000\n";
  }
  EXPECT_EQ(test::read_file(r.dir / "run_Q_20210305070000"), expected);
  // Figures off: nothing else is written.
  EXPECT_TRUE(std::filesystem::is_empty(cwd_dir.path()));

  // A reach whose walk runs past its length stops at it; an existing file
  // is replaced.
  r.state(3).reach_position = 2;
  r.set.write_results_sub_basin();
  const std::string text = test::read_file(r.dir / "run_Q_20210305070000");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
  EXPECT_EQ(text.find("1075.000000"), std::string::npos);  // cell 3 left out
}

class ResultsFigure : public test::InWorkingFolder {};

TEST_F(ResultsFigure, ReachCurvesStationLabelsAndGnuplot) {
  const std::string tricky = "Gare \"A\" `touch hacked` ; set output 'x'";
  {
    test::StandInGnuplot gnuplot;
    Reaches r;
    r.set.plot_calibration = true;
    r.set.stations_kind1.stations[1].station.title_1 = tricky;
    r.set.write_results_sub_basin();
    gnuplot.arguments();
    const std::string text = script("gnuplot_1.plt");
    const auto has = [&](const std::string& line) {
      EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    };
    has("set title  \"D\xC3\xA9"
        "bits en date du 5-3-2021_7-0-0\"");
    has("set format x \"%.0f\"");
    has("set format y \"%.0f\"");
    // Station 1 measured at the date: its value, plain name; station 2
    // not: its node's discharge, behind "c ".
    has("set label \"La Gare\" at " + double_to_text(400.0) + "," + double_to_text(30.0 + 0.3) +
        " center");
    has("set label \"c Gare \\\"A\\\" \\140touch hacked\\140 \\073 set output 'x'\" at " +
        double_to_text(300.0) + "," + double_to_text(9.5 + 0.3) + " center");
    for (const int reach : {1, 2, 3})
      EXPECT_NE(text.find("title \"bras n\xC3\xA9 " + std::to_string(reach) + "\""),
                std::string::npos);
    EXPECT_NE(text.find("with points pointtype 5"), std::string::npos);
    // Reach 2 is one point; the stations' curve two.
    const std::size_t second = text.find("\ne\n");
    ASSERT_NE(second, std::string::npos);
    const std::size_t reach2 = text.find("\ne\n", second + 1);
    const std::string block2 = text.substr(second + 3, reach2 - second - 3);
    EXPECT_EQ(block2, ftn::list_record(300.0, 9.5));
    EXPECT_NE(
        text.find(ftn::list_record(400.0, 30.0) + "\n" + ftn::list_record(300.0, 9.5) + "\ne\n"),
        std::string::npos);
  }
  if (!test::missing_tool("gnuplot", "gnuplot-nox").empty()) GTEST_SKIP() << "no gnuplot";
  std::string text = script("gnuplot_1.plt");
  const std::string window = "set term wxt font \"Arial,10\" size 1024,768\n";
  ASSERT_NE(text.find(window), std::string::npos);
  text.erase(text.find(window), window.size());
  test::write_file(dir_ / "drawn.plt", text);
  const ProgramResult run =
      run_program({"gnuplot", "-e", "set terminal png; set output 'drawn.png'", "drawn.plt"});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  ASSERT_TRUE(exists("drawn.png"));
  EXPECT_EQ(script("drawn.png").substr(1, 3), "PNG");
  EXPECT_FALSE(exists("hacked"));
  EXPECT_FALSE(exists("x"));
}

TEST(CalibrationResults, LabelNamesAreCutBeforeEscaping) {
  test::TempDir cwd_dir;
  test::WorkingDirectory cwd(cwd_dir.path());
  RecordingConsole console;
  ScopedConsole use(console);
  test::StandInGnuplot gnuplot;
  Reaches r;
  r.set.plot_calibration = true;
  // 499 letters and a quote: the quote is the 500th character and stays,
  // escaped whole; what follows is cut.
  r.set.stations_kind1.stations[0].station.title_1 = std::string(499, 'a') + "\"tail";
  r.set.write_results_sub_basin();
  gnuplot.arguments();
  const std::string text = test::read_file(cwd_dir / "gnuplot_1.plt");
  EXPECT_NE(text.find("set label \"" + std::string(499, 'a') + "\\\"\" at "), std::string::npos);
  EXPECT_EQ(text.find("tail"), std::string::npos);
}

}  // namespace
}  // namespace vorozo
