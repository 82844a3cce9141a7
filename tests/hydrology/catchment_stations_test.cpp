// The catchment's stations placed on its cells and handed to the local
// outlets, the outlet's Froude number and depth against numpy, and the
// calibration settings, hourly steps, run order and present values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/log_file.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/support/sub_basin_support.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A 12 x 3 grid of 10 m cells (centres at 5, 15, ...). The river runs east
// along j = 2 from (1, 2) to (10, 2), whose downstream (11, 2) is a border
// cell; rows j = 1 and j = 3 are hillslope cells for i <= 10, each draining
// into the river cell beside it.
struct StationCatchment {
  // Members are destroyed in reverse order, so set, which keeps a raw pointer to the grid, goes
  // before the grid it points to.
  test::TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid = test::drainage_grid(12, 3, 10, 10, test::all_cells);
  test::RecordingSubBasin set;
  STATIONS stations;

  // Indices are 1-based: i runs 1 to 12 and j 1 to 3. The pointer belongs to the grid.
  NODE_2D_FD_BASIN* at(int i, int j) const { return &test::node_at(*grid, i, j); }

  // The order matters: class codes and node_order are written first, because
  // fill_node_lists_sub_basin builds the node lists from those codes, and the set needs its grid
  // pointer before that call. The downstream links come last.
  StationCatchment() {
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 12; ++i) {
        NODE_2D_FD_BASIN* p = at(i, j);
        std::int32_t code = 0;
        double area = 0;
        if (i <= 10 && j == 2) {
          code = i == 1 ? 2 : 3;
          // The area grows downstream so that it differs at each river cell: 18 at (6, 2), 30 at
          // (10, 2). Column 12 and the two corner cells of column 11 match no branch and keep code
          // 0 and area 0.
          area = 3.0 * i;
        } else if (i <= 10) {
          code = 1;
          area = 0.5;
        } else if (i == 11 && j == 2) {
          code = 10;
        }
        p->integer_values()[0] = code;
        p->real_values()[4] = area;
        grid->node_order.push_back(p->position_number);
      }
    }
    grid->simulation_stem = dir / "sim";
    set.drainage_basin = grid.get();
    set.fill_node_lists_sub_basin();
    for (int i = 1; i <= 10; ++i) {
      // For i = 10 this links the last river cell to the border cell (11, 2), which gets no
      // downstream of its own here.
      at(i, 2)->set_downstream(at(i + 1, 2));
      at(i, 1)->set_downstream(at(i, 2));
      at(i, 3)->set_downstream(at(i, 2));
    }
    stations.directory = "/data/stations";
  }

  // Appends one station and keeps the two parallel vectors and count in step. The number is the
  // 1-based position in the whole set, so a group that renumbers its entries can be told from one
  // that copies the number. Takes effect at the next place().
  void add(std::int32_t code, double x, double y, bool selected = true) {
    LIST_OF_STATIONS entry;
    entry.station = test::make_station(code);
    entry.station.name = "station " + std::to_string(code);
    entry.station.number = static_cast<std::int32_t>(stations.stations.size()) + 1;
    entry.station.x = x;
    entry.station.y = y;
    entry.node = -1;  // the set's own entry is not what the groups get
    stations.stations.push_back(entry);
    stations.selected.push_back(selected);
    stations.count = static_cast<std::int32_t>(stations.stations.size());
  }
  // The qualified name calls SUB_BASIN's own implementation without virtual dispatch, so an
  // override in the recording class cannot stand in for the code under test. The other tests here
  // call it the same way.
  void place() { set.SUB_BASIN::setup_stations_sub_basin(stations); }
};

// (code, number in its group, node cell) of every entry of a group.
using Entry = std::tuple<std::int32_t, std::int32_t, std::pair<int, int>>;
// Turns a group into comparable tuples. A node number outside 1..node_count, such as the -1 that
// add() writes, becomes cell (0, 0) instead of being looked up, so an unplaced entry shows as a
// plain mismatch.
std::vector<Entry> entries(const STATIONS& group, const DRAINAGE_BASIN& grid) {
  std::vector<Entry> out;
  for (const LIST_OF_STATIONS& e : group.stations) {
    const NODE_2D_FD* p = e.node >= 1 && e.node <= grid.node_count ? grid.node(e.node) : nullptr;
    out.emplace_back(e.station.code, e.station.number,
                     p == nullptr ? std::pair{0, 0} : std::pair{p->index_i, p->index_j});
  }
  return out;
}

TEST(CatchmentStations, PlacedByKindWithinTheirRadii) {
  StationCatchment c;
  // Centres lie at 10 i - 5, so x = 55, y = 15 is the centre of (6, 2) itself.
  c.add(102, 55, 15);        // kind 1 on river cell (6, 2)
  // The centre of (10, 2) is at x = 95, and 195 - 95 = 100 m = 10 dx. Together with the next
  // station, 0.01 m further out, this pins the limit as inclusive.
  c.add(292, 195, 15);       // kind 1, exactly 10 dx from (10, 2)
  c.add(392, 195.01, 15);    // kind 1, just past 10 dx: left out
  c.add(15, 25, 5);          // kind 2 on hillslope cell (3, 1)
  c.add(115, 25, 7);         // kind 2 on the same cell: its position wins
  // 115 - 95 = 20 m = 2 dx on the same row, the inclusive limit for kind 2; the next station steps
  // just past it.
  c.add(215, 115, 5);        // kind 2, exactly 2 dx from (10, 1)
  c.add(315, 115.01, 5);     // kind 2, just past 2 dx: left out
  // The centre of (4, 3) is 15 m away and that of (4, 2) is 25 m away, so a search over more than
  // the river cells would pick the wrong one.
  c.add(11, 35, 40);         // kind 3: the river cell (4, 2), not the nearer (4, 3)
  c.add(41, 75, 15, false);  // kind 3, not selected
  c.add(5, 55, 15);          // no kind
  c.add(102, 55, 1000);      // kind 1 with no river cell near

  // Groups holding stations from before are rebuilt.
  c.set.stations_kind1.count = 4;
  // These leftovers differ from what a rebuilt group holds: four entries instead of two, an hourly
  // count of 7, cleared selected flags and a non-empty five_minute. A setup that only appended or
  // resized would fail the checks below.
  c.set.stations_kind1.stations.resize(4);
  c.set.stations_kind1.hourly.resize(4);
  c.set.stations_kind1.hourly[0].count = 7;
  c.set.stations_kind1.selected.assign(4, false);
  c.set.stations_kind1.five_minute.resize(4);
  c.place();

  EXPECT_THAT(entries(c.set.stations_kind1, *c.grid),
              ElementsAre(Entry{102, 1, {6, 2}}, Entry{292, 2, {10, 2}}));
  // Numbers restart at 1 in each group: station 15 was fourth in the whole set and is first here.
  // Stations 15 and 115 both stay listed although they share a node.
  EXPECT_THAT(entries(c.set.stations_kind2, *c.grid),
              ElementsAre(Entry{15, 1, {3, 1}}, Entry{115, 2, {3, 1}}, Entry{215, 3, {10, 1}}));
  EXPECT_THAT(entries(c.set.stations_kind3, *c.grid), ElementsAre(Entry{11, 1, {4, 2}}));
  // What each group must satisfy after placing: count equals the number of entries, there is one
  // empty hourly record per station, the selected flags are set, and no five-minute series is
  // left.
  for (const STATIONS* g : {&c.set.stations_kind1, &c.set.stations_kind2, &c.set.stations_kind3}) {
    EXPECT_EQ(g->directory, "/data/stations");
    EXPECT_EQ(g->count, static_cast<std::int32_t>(g->stations.size()));
    ASSERT_EQ(g->hourly.size(), g->stations.size());
    EXPECT_EQ(g->selected, std::vector<bool>(g->stations.size(), true));
    EXPECT_TRUE(g->five_minute.empty());
    for (const HOURLY_VALUES& h : g->hourly) {
      EXPECT_EQ(h.count, 0);
      EXPECT_TRUE(h.values.empty());
    }
  }
  // The entries are copies: names and coordinates come along.
  EXPECT_EQ(c.set.stations_kind2.stations[2].station.name, "station 215");
  EXPECT_EQ(c.set.stations_kind2.stations[2].station.x, 115);

  // Collects the three flag and index pairs of a node, kind 1 first. An index is the station's
  // 1-based number within its group, and 0 goes with a cleared flag.
  const auto marks = [&](int i, int j) {
    const SUB_BASIN_NODE_STATE& s = c.at(i, j)->sub_basin_state();
    return std::vector<std::int32_t>{s.is_discharge_station, s.discharge_station_index,
                                     s.is_station_kind2,     s.station_kind2_index,
                                     s.is_station_kind3,     s.station_kind3_index};
  };
  EXPECT_THAT(marks(6, 2), ElementsAre(1, 1, 0, 0, 0, 0));
  EXPECT_THAT(marks(10, 2), ElementsAre(1, 2, 0, 0, 0, 0));
  // A node has room for one index per kind, so the later of the two stations sharing this cell,
  // number 2, is the one kept.
  EXPECT_THAT(marks(3, 1), ElementsAre(0, 0, 1, 2, 0, 0));
  EXPECT_THAT(marks(10, 1), ElementsAre(0, 0, 1, 3, 0, 0));
  EXPECT_THAT(marks(4, 2), ElementsAre(0, 0, 0, 0, 1, 1));
  EXPECT_THAT(marks(4, 3), ElementsAre(0, 0, 0, 0, 0, 0));

  // Placed again with one station: no node keeps an earlier mark.
  c.stations.selected.assign(c.stations.selected.size(), false);
  // Entry 3 counts from 0, so this is station 15, the fourth one added.
  c.stations.selected[3] = true;
  c.place();
  EXPECT_EQ(c.set.stations_kind1.count, 0);
  EXPECT_TRUE(c.set.stations_kind1.stations.empty());
  EXPECT_THAT(entries(c.set.stations_kind2, *c.grid), ElementsAre(Entry{15, 1, {3, 1}}));
  EXPECT_THAT(marks(6, 2), ElementsAre(0, 0, 0, 0, 0, 0));
  EXPECT_THAT(marks(10, 1), ElementsAre(0, 0, 0, 0, 0, 0));
  EXPECT_THAT(marks(4, 2), ElementsAre(0, 0, 0, 0, 0, 0));
  // The index drops from 2 to 1: station 115 is no longer selected, so the shared cell now refers
  // to station 15, the only entry left in its group.
  EXPECT_THAT(marks(3, 1), ElementsAre(0, 0, 1, 1, 0, 0));
}

TEST(CatchmentStations, TheLocalOutletsLinkThePlacedStations) {
  StationCatchment c;
  c.add(292, 95, 15);  // the outlet cell (10, 2): discharge station 1
  c.add(102, 55, 12);  // (6, 2): discharge station 2, upstream of it
  // Placing has to come first, since it writes the station marks and groups that the outlet search
  // works from.
  c.place();
  {
    RecordingConsole quiet;
    ScopedConsole use(quiet);
    c.set.SUB_BASIN::find_local_outlets_sub_basin();
  }
  EXPECT_EQ(c.at(6, 2)->sub_basin_state().downstream_station, c.at(10, 2));
  // The two directions carry different codes, so swapping row and column would be caught. Both
  // indices are the stations' 1-based numbers in the group, where 1 is the downstream one.
  EXPECT_EQ(c.set.station_dependencies.code(2, 1), 2);
  EXPECT_EQ(c.set.station_dependencies.code(1, 2), 1);
  EXPECT_EQ(c.set.get_outlet_node_sub_basin(2, 0), c.at(6, 2));
}

// The outlet's Froude number and depth: numpy's interpolation on the
// square roots of the slopes, and h = (Q / (F sqrt(9.81) 0.8 sqrt(a)))^(2/3).
TEST(CatchmentStations, OutletFroudeNumberAndDepthMatchNumpy) {
  // One cell serves all the cases; its slope and area are overwritten before each call.
  auto grid = test::drainage_grid(1, 1, 10, 10, test::all_cells);
  NODE_2D_FD_BASIN& outlet = test::node_at(*grid, 1, 1);
  struct Case {
    const char* name;
    double slope, area, slope_min, slope_max;
    std::optional<double> fr_min, fr_max, q;
    double expected_froude;  // NaN: numpy's
  };
  // NaN marks a case without a hand-computed value. It has to be tested with isnan, because NaN
  // compares unequal even to itself.
  const double numpy = std::nan("");
  const std::vector<Case> cases{
      {"defaults, slope at the smallest", 0.01, 25, 0.01, 0.09, {}, {}, {}, 0.1},
      {"defaults, slope at the largest", 0.09, 25, 0.01, 0.09, {}, {}, {}, 2.0},
      {"defaults, slope between", 0.04, 3.5, 0.01, 0.09, {}, {}, {}, numpy},
      {"given bounds and discharge", 0.02, 120, 0.001, 0.3, 0.3, 1.2, 35.0, numpy},
  };
  std::ostringstream script;
  // 17 significant digits let a double survive the trip through text unchanged, so numpy starts
  // from the same inputs as the C++ code.
  script.precision(17);
  script << "import numpy as np\n";
  for (const Case& k : cases) {
    const double f1 = k.fr_min.value_or(0.1), f2 = k.fr_max.value_or(2.0);
    const double q = k.q.value_or(100.0);
    // For slope 0.04 between 0.01 and 0.09 the fraction is (0.2 - 0.1) / (0.3 - 0.1) = 0.5, so F =
    // 0.1 + 1.9 * 0.5 = 1.05. With Q = 100 and a = 3.5 the depth is then about 7.45. Each case
    // prints one line, and the loop below reads the lines in the same order.
    script << "F = " << f1 << " + (" << f2 << " - " << f1 << ") * (np.sqrt(" << k.slope
           << ") - np.sqrt(" << k.slope_min << ")) / (np.sqrt(" << k.slope_max << ") - np.sqrt("
           << k.slope_min << "))\n"
           << "h = (" << q << " / (F * np.sqrt(9.81) * 0.8 * np.sqrt(" << k.area
           << "))) ** (2.0 / 3.0)\n"
           << "print(repr(float(F)), repr(float(h)))\n";
  }
  const ProgramResult r = test::run_tool({test::python, "-c", script.str()}, "python3-numpy");
  std::istringstream out(r.output);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double f = 0, h = 0;
    // Stops the test if the script printed too little, rather than comparing against zeros.
    ASSERT_TRUE(out >> f >> h);
    test::RecordingSubBasin set;
    set.outlet_node = &outlet;
    outlet.real_values()[1] = k.slope;
    outlet.real_values()[4] = k.area;
    set.river_slope_min = k.slope_min;
    set.river_slope_max = k.slope_max;
    set.SUB_BASIN::set_celerity_parameters_sub_basin(k.fr_min, k.fr_max, {}, {}, k.q);
    if (!std::isnan(k.expected_froude)) {
      EXPECT_NEAR(set.outlet_froude, k.expected_froude, 1e-15);
    }
    EXPECT_NEAR(set.outlet_froude, f, 1e-14 * f);
    EXPECT_NEAR(set.downstream_depth, h, 1e-13 * h);
    EXPECT_EQ(set.river_froude_min, k.fr_min.value_or(0.1));
    EXPECT_EQ(set.river_froude_max, k.fr_max.value_or(2.0));
    // The two empty arguments in the middle are the basin bounds, which fall back to 0.5 and 5
    // independently of the river bounds.
    EXPECT_EQ(set.basin_froude_min, 0.5);
    EXPECT_EQ(set.basin_froude_max, 5.0);
    EXPECT_EQ(set.reference_discharge, k.q.value_or(100.0));
  }
}

TEST(CatchmentStations, CelerityParametersWithoutASlopeRangeOrAnOutlet) {
  auto grid = test::drainage_grid(1, 1, 10, 10, test::all_cells);
  NODE_2D_FD_BASIN& outlet = test::node_at(*grid, 1, 1);
  outlet.real_values()[1] = 0.05;
  outlet.real_values()[4] = 8.0;

  // Equal slope bounds: the lower river bound, one line, a finite depth.
  test::RecordingSubBasin set;
  set.outlet_node = &outlet;
  // Equal bounds make the interpolation's denominator zero, so the Froude number has to come from
  // the lower bound, whatever the cell's own slope of 0.05.
  set.river_slope_min = set.river_slope_max = 0.02;
  set.log_file = &grid->logs[0];
  set.echo_log = true;
  {
    RecordingConsole console;
    ScopedConsole use(console);
    set.SUB_BASIN::set_celerity_parameters_sub_basin(0.25, 3.0, 0.7, 6.0, 40.0);
    EXPECT_EQ(console.transcript(),
              " Pentes de riviere min et max egales: Froude a l exutoire au minimum\n");
  }
  EXPECT_EQ(set.outlet_froude, 0.25);
  // The same depth formula with the area moved inside the square: (x / sqrt(a))^(2/3) = cbrt(x^2 /
  // a), here about 7.99.
  EXPECT_DOUBLE_EQ(set.downstream_depth,
                   std::cbrt(std::pow(40.0 / (0.25 * std::sqrt(9.81) * 0.8), 2.0) / 8.0));
  EXPECT_EQ(set.basin_froude_min, 0.7);
  EXPECT_EQ(set.basin_froude_max, 6.0);

  // No outlet: the bad-argument error, nothing stored.
  test::RecordingSubBasin none;
  none.river_slope_max = 1.0;
  EXPECT_THROW(none.SUB_BASIN::set_celerity_parameters_sub_basin({}, {}, {}, {}, {}),
               ArgumentError);
  // Had the defaults been stored before the outlet was checked, these would read 2 and 100.
  EXPECT_EQ(none.river_froude_max, 0.0);
  EXPECT_EQ(none.reference_discharge, 0.0);
}

TEST(CalibrationRun, ParametersAreStoredAndLogged) {
  struct Case {
    const char* name;
    std::int32_t type;
    double coefficient;
    // Empty and 0 are different inputs: only a missing step becomes 600, while a given 0 is stored
    // as it is.
    std::optional<std::int32_t> step;
    std::int8_t method;
    std::int32_t option;
    std::int32_t stored_step;
    // Integers are right-aligned in 12 columns and reals in 14 with four decimals, so -1.25e3
    // prints as -1250.0000. The method and the option are stored but appear in neither output.
    const char* console;
    std::vector<std::string> file;
  };
  const std::vector<Case> cases{
      {"no time step: 600",
       2,
       0.5,
       {},
       1,
       3,
       600,
       " regularization type           2\n"
       " regularization coefficient        0.5000\n"
       " timestep         600\n",
       {" fichier_log", "regularization type\t           2\t",
        "regularization coefficient\t\t        0.5000", "timestep\t         600\t"}},
      {"whatever it is given",
       -7,
       -1.25e3,
       0,
       9,
       -1,
       0,
       " regularization type          -7\n"
       " regularization coefficient    -1250.0000\n"
       " timestep           0\n",
       {" fichier_log", "regularization type\t          -7\t",
        "regularization coefficient\t\t    -1250.0000", "timestep\t           0\t"}},
      {"a step of 7200 s",
       0,
       0.0,
       7200,
       2,
       0,
       7200,
       " regularization type           0\n"
       " regularization coefficient        0.0000\n"
       " timestep        7200\n",
       {" fichier_log", "regularization type\t           0\t",
        "regularization coefficient\t\t        0.0000", "timestep\t        7200\t"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TempDir dir;
    LOG_FILE log;
    log.open_log_file(dir / "run", LOG_FILE::kText);
    test::RecordingSubBasin set;
    set.log_file = &log;
    set.echo_log = true;
    // Both flags start true so that the call's clearing of them can be seen.
    set.plot_calibration = true;
    set.interactive_lag_times = true;
    RecordingConsole console;
    {
      ScopedConsole use(console);
      set.SUB_BASIN::set_calibration_parameters_sub_basin(k.type, k.coefficient, k.step, k.method,
                                                          k.option);
    }
    // Closed before the file is read back, so that buffered lines have reached it.
    log.close_log_file();
    EXPECT_EQ(set.regularization_type, k.type);
    EXPECT_EQ(set.regularization_coefficient, k.coefficient);
    EXPECT_EQ(set.calibration_time_step, k.stored_step);
    EXPECT_EQ(set.celerity_method, k.method);
    EXPECT_EQ(set.calibration_option, k.option);
    EXPECT_FALSE(set.plot_calibration);
    EXPECT_FALSE(set.interactive_lag_times);
    EXPECT_EQ(console.transcript(), k.console);
    // The file, after its opening line: text, tab, integer value, tab,
    // real value.
    std::istringstream lines(test::read_file(dir / "run.log"));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    EXPECT_THAT(got, ElementsAreArray(k.file));
  }
}

TEST(CalibrationRun, HourlySteps) {
  struct Case {
    const char* name;
    std::int64_t length;  // useful_rain_max, s
    std::int32_t step;
    std::int32_t hours, steps;
  };
  // Hours are the length rounded up to whole hours. The step counts follow (hours - 1) * (3600 /
  // step) + 1 with integer division: a day at 600 s gives 23 * 6 + 1 = 139, a 700 s step gives 1 *
  // 5 + 1 = 6, and a 7200 s step gives 23 * 0 + 1 = 1. A zero length is accepted and yields -5.
  const std::vector<Case> cases{
      {"a day", 86400, 600, 24, 139},
      {"a second more", 86401, 600, 25, 145},
      {"a step of 7200 s", 86400, 7200, 24, 1},
      {"a step of 3600 s", 86400, 3600, 24, 24},
      {"a step that does not divide the hour", 7200, 700, 2, 6},
      {"one second", 1, 600, 1, 1},
      {"nothing", 0, 600, 0, -5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::RecordingSubBasin set;
    set.calibration_date = test::date_at(2023, 7, 9, 14, 37, 12);
    set.useful_rain_max = k.length;
    set.calibration_time_step = k.step;
    set.SUB_BASIN::set_hourly_steps_sub_basin();
    // The date is cut back to the full hour, 14:37:12 to 14:00:00, in the seconds count and in the
    // calendar fields alike.
    EXPECT_EQ(set.calibration_date.seconds, test::seconds_at(2023, 7, 9, 14));
    EXPECT_EQ(set.calibration_date.hour, 14);
    EXPECT_EQ(set.calibration_date.minute, 0);
    EXPECT_EQ(set.calibration_date.second, 0);
    EXPECT_EQ(set.calibration_hours, k.hours);
    EXPECT_EQ(set.calibration_steps, k.steps);
  }

  // Refused, with nothing changed: a step the count would divide by, and
  // counts past 32 bits.
  for (const auto& [length, step] : std::vector<std::pair<std::int64_t, std::int32_t>>{
           {86400, 0}, {86400, -600}, {std::int64_t{1} << 50, 3600}, {3600000000, 1}}) {
    // The two long lengths overflow different counts: 2^50 s is about 3.1e11 hours, while
    // 3600000000 s is only a million hours but gives about 3.6e9 one-second steps, past
    // 2147483647.
    SCOPED_TRACE(std::to_string(length) + " s, step " + std::to_string(step));
    test::RecordingSubBasin set;
    set.calibration_date = test::date_at(2023, 7, 9, 14, 37, 12);
    set.useful_rain_max = length;
    set.calibration_time_step = step;
    EXPECT_THROW(set.SUB_BASIN::set_hourly_steps_sub_basin(), ArgumentError);
    // The minute still being 37 shows that the checks run before the date is cut to the hour.
    EXPECT_EQ(set.calibration_date.minute, 37);
    EXPECT_EQ(set.calibration_hours, 0);
    EXPECT_EQ(set.calibration_steps, 0);
  }
}

TEST(CalibrationRun, RunsItsStepsInOrderOnTheHour) {
  test::RecordingSubBasin set;
  set.calibration_time_step = 600;
  set.useful_rain_max = 86400;
  set.SUB_BASIN::run_rain_calibration_sub_basin(test::date_at(2023, 7, 9, 14, 37, 12));
  EXPECT_THAT(set.calls, ElementsAre("read_measured_series", "prepare_series", "rain_calibration"));
  const std::int64_t hour = test::seconds_at(2023, 7, 9, 14);
  // Each step records the date and step count it sees. The full hour and 139 at the first one
  // prove that the hourly steps were set before any series was read.
  EXPECT_THAT(set.calibration_dates_seen, ElementsAre(hour, hour, hour));
  EXPECT_THAT(set.calibration_steps_seen, ElementsAre(139, 139, 139));

  // A failing step ends the run there.
  test::RecordingSubBasin failing;
  failing.calibration_time_step = 600;
  failing.failing_step = "prepare_series";
  EXPECT_THROW(failing.SUB_BASIN::run_rain_calibration_sub_basin(test::date_at(2023, 7, 9)), Error);
  // The failing step is itself recorded before it throws; rain_calibration is never reached.
  EXPECT_THAT(failing.calls, ElementsAre("read_measured_series", "prepare_series"));

  // Without a time step nothing is read.
  test::RecordingSubBasin unset;
  EXPECT_THROW(unset.SUB_BASIN::run_rain_calibration_sub_basin(test::date_at(2023, 7, 9)),
               ArgumentError);
  EXPECT_TRUE(unset.calls.empty());
}

TEST(CalibrationRun, PresentValuesRunBackFromTheObservationEnd) {
  const DATE_TIME end = test::date_at(2023, 7, 9, 14);
  // A series of n values at 600 s whose last value stands at last_at.
  const auto series = [](std::int64_t last_at, std::vector<double> values) {
    DISCRETE_VARIABLE v;
    v.step = 600;
    // Counts back from the last value: six values at 600 s start 3000 s before last_at. The size
    // is read here and for count before the vector is moved from.
    v.start.seconds = last_at - 600 * (static_cast<std::int64_t>(values.size()) - 1);
    v.start.from_seconds_date_time();
    v.count = static_cast<std::int32_t>(values.size());
    v.values = std::move(values);
    return v;
  };
  const double m = missing_dated_value;
  struct Case {
    const char* name;
    DISCRETE_VARIABLE measured;
    std::int32_t steps;
    std::int32_t expected;
  };
  // The result is the number of steps less the missing ones, walking back from the observation
  // end. In the fourth case the series starts exactly at that end, so one value counts and the
  // five earlier steps, before its start, do not: 6 - 5 = 1. A negative step count comes back
  // unchanged.
  const std::vector<Case> cases{
      {"no value missing", series(end.seconds, {1, 2, 3, 4, 5, 6}), 6, 6},
      {"every value missing", series(end.seconds, {m, m, m, m, m, m}), 6, 0},
      {"two gaps", series(end.seconds, {1, m, 3, 4, m, 6}), 6, 4},
      {"the window ends at the observation end", series(end.seconds + 5 * 600, {1, 2, 3, 4, 5, 6}),
       6, 1},
      {"a shorter series", series(end.seconds, {1, 2, 3}), 6, 3},
      {"no steps", series(end.seconds, {1}), 0, 0},
      {"negative steps", series(end.seconds, {1}), -4, -4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::RecordingSubBasin set;
    set.calibration_time_step = 600;
    set.calibration_steps = k.steps;
    set.observation_end_date = end;
    // A one-value series in first place, so that using the 1-based number 2 as a 0-based index, or
    // reading the first series, gives a wrong result in most cases.
    set.measured_series.push_back(series(end.seconds, {7}));
    set.measured_series.push_back(k.measured);
    EXPECT_EQ(set.SUB_BASIN::check_missing_data_sub_basin(2), k.expected);
  }
  test::RecordingSubBasin set;
  set.calibration_steps = 3;
  set.calibration_time_step = 600;
  set.measured_series.resize(1);
  // With one series only number 1 is valid; 0, 2 and -1 lie on either side of that range.
  for (const std::int32_t k : {0, 2, -1})
    EXPECT_THROW(set.SUB_BASIN::check_missing_data_sub_basin(k), ArgumentError) << k;
}

}  // namespace
}  // namespace vorozo
