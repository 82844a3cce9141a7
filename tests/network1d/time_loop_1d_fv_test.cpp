// The run of a 1-D model on pure-water reaches built in memory: when the
// loop writes and stops, the Courant time step, what a step keeps (still
// water, the volume of a closed reach), the counters, and the results set
// read back by numpy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/process.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "network1d/support/network_support.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr double kG = 9.81;

// A pure-water cell whose celerity the test may impose, or make fail.
class SetCelerityCell final : public NODE_1D_PURE_WATER {
 public:
  std::optional<double> given;
  bool fail = false;
  double celerity_node_1d_pw() override {
    if (fail) throw ArgumentError("celerity of a broken cell");
    if (!given) return NODE_1D_PURE_WATER::celerity_node_1d_pw();
    celerity = *given;
    return celerity;
  }
};

// The set-up pieces do nothing; the list update records what it sees; each
// result step is kept as the floats the set holds.
class RunNetwork final : public NETWORK_1D_FV_PW {
 public:
  struct Seen {
    std::int32_t iteration;
    double time;
    std::int64_t work;
  };
  std::vector<Seen> list_updates;
  struct Written {
    std::int32_t iteration;
    double time;
    std::vector<float> area, depth, discharge, source;
  };
  std::vector<Written> written;
  std::int32_t first_states = 0;

  void init_simul() override {}
  void impose_model_parameters() override {}
  void reset_simul() override {}
  void create_nodes_1d_fv() override {}
  void create_borders_1d_fv() override {}
  void read_data_1d_fv() override {}
  void find_computed_nodes_and_borders_1d_fv() override {}

  // Counted; the cells' accumulators cleared here too (as the set-up's
  // first state clears them), so that these tests hold on their own.
  void init_first_state() override {
    ++first_states;
    NETWORK_1D_FV_PW::init_first_state();
    for (NODE_1D_FV* c : nodes) c->reset_accumulators_node_fv();
  }
  void update_computed_lists_1d_fv() override {
    list_updates.push_back({iteration, current_time, work_count});
  }
  void write_results_step_1d_fv() override {
    NETWORK_1D_FV_PW::write_results_step_1d_fv();
    Written w{iteration, current_time, {}, {}, {}, {}};
    for (std::int32_t k = 1; k <= number_of_nodes; ++k) {
      const NODE_1D_FV& c = *nodes[static_cast<std::size_t>(k - 1)];
      w.area.push_back(static_cast<float>(c.unknowns()[1].previous_value));
      w.depth.push_back(static_cast<float>(*c.section_values()[1]));
      w.discharge.push_back(static_cast<float>(c.unknowns()[2].previous_value));
      w.source.push_back(static_cast<float>(c.source()[0] * c.length));
    }
    written.push_back(std::move(w));
  }
  std::vector<double> written_times() const {
    std::vector<double> t;
    for (const Written& w : written) t.push_back(w.time);
    return t;
  }
};

// A reach of n cells of width 2 and length 1, every cell computed and
// bounding the step, both ends closed, at rest at level 2 over a bed
// falling by 0.1 a cell; results under a temporary directory, no timers.
struct RunReach {
  test::TempDir dir;
  RunNetwork net;
  explicit RunReach(std::int32_t n = 4) {
    net.output_directory = dir.path();
    net.output_stem = dir / "run";
    net.loop_flags.time_counter = false;
    net.rk_stages = 2;
    net.rk_coefficients = {0.5, 0.5};
    net.courant_number = 0.5;
    net.write_type = 1;
    net.write_frequency = 1.0;
    net.max_iterations = 1000;
    net.end_time = 1e9;
    net.friction_law = kFrictionManning;
    test::make_pure_water_reach<SetCelerityCell>(net, n, 2.0);
    for (std::int32_t k = 1; k <= n; ++k) {
      NODE_1D_FV& c = cell(k);
      const double bed = -0.1 * k;
      test::set_cell(c, bed, 2.0 * (2.0 - bed), 0.0);
      c.auxiliary_values()[0] = 0.03;
      net.computed_nodes.add_node_to_list_1d_fv(&c);
    }
    for (BORDER_FV_1D* b : net.borders) net.computed_borders.add_border_to_list_1d_fv(b);
    net.number_of_cfl_nodes = net.number_of_rhs_nodes = n;
    end(true).bc_type = kConditionImpervious;
    end(false).bc_type = kConditionImpervious;
  }
  SetCelerityCell& cell(std::int32_t k) { return test::cell_of<SetCelerityCell>(net, k); }
  BORDER_FV_1D& end(bool upstream) {
    return *net.borders[static_cast<std::size_t>(net.number_of_nodes - (upstream ? 1 : 0))];
  }
  // Every cell's celerity imposed: dt = courant x 1 / c.
  void impose_step(double step) {
    net.courant_number = 1.0;
    for (std::int32_t k = 1; k <= net.number_of_nodes; ++k) cell(k).given = 1.0 / step;
  }
  double volume() {
    double v = 0.0;
    for (std::int32_t k = 1; k <= net.number_of_nodes; ++k) {
      v += cell(k).unknowns()[1].previous_value * cell(k).length;
    }
    return v;
  }
};

// When the loop writes, where it stops, and the final step: each row runs
// prepare_time_loop then time_loop on still water with a fixed step.
TEST(TimeLoop1D, WritesWhenDueAndStopsWhereAsked) {
  struct Row {
    const char* name;
    std::int32_t write_type;
    double frequency;
    double step;
    double end_time;
    std::int32_t max_iterations;
    bool final_state;
    const char* keys;
    std::vector<double> writes;  // the times of the result steps, in order
    std::int32_t iterations;
    double time;
  };
  const std::vector<Row> table = {
      // The next write time moves on by 10 from 0, not from the write.
      {"time mode, every 10 s, steps of 4 s",
       2,
       10.0,
       4.0,
       40.0,
       100,
       false,
       "",
       {0, 12, 20, 32},
       10,
       40.0},
      {"the same with the final state",
       2,
       10.0,
       4.0,
       40.0,
       100,
       true,
       "",
       {0, 12, 20, 32, 40},
       10,
       40.0},
      {"iteration mode, every 3", 1, 3.0, 1.0, 10.0, 100, false, "", {0, 3, 6, 9}, 10, 10.0},
      {"iteration mode, 3.9 counts as 3", 1, 3.9, 1.0, 7.0, 100, false, "", {0, 3, 6}, 7, 7.0},
      {"iteration mode, below 1 is every iteration",
       1,
       0.5,
       1.0,
       3.0,
       100,
       false,
       "",
       {0, 1, 2},
       3,
       3.0},
      // 4 + 4 + 2: the last step lands on the end time and the loop ends
      // on the time test, not on the iteration limit.
      {"a last step cut to the end time", 1, 100.0, 4.0, 10.0, 100, true, "", {0, 10}, 3, 10.0},
      {"no iteration allowed", 1, 1.0, 4.0, 10.0, 0, true, "", {0}, 0, 0.0},
      {"no iteration allowed, no final state", 1, 1.0, 4.0, 10.0, 0, false, "", {}, 0, 0.0},
      {"the end time at the start", 2, 1.0, 4.0, 0.0, 100, true, "", {0}, 0, 0.0},
      {"the iteration limit", 1, 2.0, 1.0, 100.0, 5, true, "", {0, 2, 4, 5}, 5, 5.0},
      {"X ends the loop after its step", 1, 1.0, 4.0, 40.0, 100, true, "X", {0, 4}, 1, 4.0},
      {"x too, after the keys before it", 1, 1.0, 4.0, 40.0, 100, false, "wcx", {0, 4, 8}, 3, 12.0},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    RecordingConsole screen;
    screen.add_keys(row.keys);
    ScopedConsole scope(screen);
    RunReach r;
    r.impose_step(row.step);
    r.net.write_type = row.write_type;
    r.net.write_frequency = row.frequency;
    r.net.end_time = row.end_time;
    r.net.max_iterations = row.max_iterations;
    r.net.loop_flags.extra_work_after = row.final_state;
    r.net.run_simul();
    EXPECT_EQ(r.net.written_times(), row.writes);
    EXPECT_EQ(r.net.iteration, row.iterations);
    EXPECT_DOUBLE_EQ(r.net.current_time, row.time);
    EXPECT_EQ(r.net.results_1d.step_count, static_cast<std::int32_t>(row.writes.size()));
    EXPECT_EQ(screen.transcript().find("end of time loop") != std::string::npos,
              std::string(row.keys).find_first_of("Xx") != std::string::npos);
    EXPECT_EQ(screen.keys_left(), 0u);
  }
}

// Results are not written when disabled, and a run that starts later
// neither makes the results set anew nor prepares the first state.
TEST(TimeLoop1D, ResultsOffAndARunStartingLater) {
  RunReach r;
  r.impose_step(1.0);
  r.net.end_time = 3.0;
  r.net.loop_flags.extra_work = false;
  r.net.run_simul();
  EXPECT_TRUE(r.net.written.empty());
  EXPECT_FALSE(std::filesystem::exists(r.dir / "network1.RB"));
  EXPECT_EQ(r.net.iteration, 3);
  EXPECT_EQ(r.net.first_states, 1);

  // From t = 3: the set is not created, so writing into it is refused.
  r.net.loop_flags.extra_work = true;
  r.net.end_time = 5.0;
  r.net.prepare_time_loop();
  EXPECT_EQ(r.net.iteration, 0);
  EXPECT_EQ(r.net.first_states, 1);
  EXPECT_FALSE(std::filesystem::exists(r.dir / "network1.RB"));
  EXPECT_THROW(r.net.time_loop(), ArgumentError);
}

// The Courant step over the leading computed cells, with the cut to a
// multiple of round_time and to the end time.
TEST(TimeLoop1D, TimeStepFromTheCourantCondition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    std::vector<double> celerity;
    std::vector<double> length;
    std::int32_t cfl_cells;
    double courant, round, now, end;
    double want_dt, want_max_celerity;
  };
  // dt before each evaluation is 7, max_celerity 9.
  const std::vector<Row> table = {
      {"smallest of C L / c", {2, 4, 1}, {1, 1, 3}, 3, 0.5, 0, 0, 100, 0.125, 4},
      {"only the leading cells", {2, 4, 1}, {1, 1, 3}, 1, 0.5, 0, 0, 100, 0.25, 2},
      {"a count past the list", {2, 4, 1}, {1, 1, 3}, 10, 0.5, 0, 0, 100, 0.125, 4},
      {"still, upstream and NaN celerities bound nothing",
       {0, -3, nan, 2},
       {1, 1, 1, 1},
       4,
       0.5,
       0,
       0,
       100,
       0.25,
       2},
      {"no candidate keeps the step", {0, 0}, {1, 1}, 2, 0.5, 0, 0, 100, 7, 9},
      {"no cell keeps the step", {2}, {1}, 0, 0.5, 0, 0, 100, 7, 9},
      {"a candidate above 99999 keeps the step", {1e-6}, {1}, 1, 1.0, 0, 0, 1e9, 7, 9},
      {"round 0.5, Courant 1.3", {1}, {1.3}, 1, 1.0, 0.5, 0, 100, 1.0, 1},
      {"round 0.5, Courant 0.4", {1}, {0.4}, 1, 1.0, 0.5, 0, 100, 0.0, 1},
      {"cut to the end time", {1}, {4}, 1, 1.0, 0, 8, 10, 2.0, 1},
      {"round, then the end time", {1}, {4.7}, 1, 1.0, 2.0, 97, 100, 3.0, 1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    RunReach r(static_cast<std::int32_t>(row.celerity.size()));
    for (std::size_t k = 0; k < row.celerity.size(); ++k) {
      r.cell(static_cast<std::int32_t>(k + 1)).given = row.celerity[k];
      r.cell(static_cast<std::int32_t>(k + 1)).length = row.length[k];
    }
    r.net.number_of_cfl_nodes = row.cfl_cells;
    r.net.courant_number = row.courant;
    r.net.round_time = row.round;
    r.net.current_time = row.now;
    r.net.end_time = row.end;
    r.net.dt = 7.0;
    r.net.max_celerity = 9.0;
    r.net.compute_dt();
    EXPECT_DOUBLE_EQ(r.net.dt, row.want_dt);
    EXPECT_DOUBLE_EQ(r.net.max_celerity, row.want_max_celerity);
    EXPECT_EQ(r.net.previous_dt, 7.0);
  }
}

// Enough cells for the parallel loop: the same minimum as a plain loop, and
// a cell that fails makes the evaluation fail, with dt untouched.
TEST(TimeLoop1D, TimeStepOverManyCellsAndAFailingCell) {
  const std::int32_t n = 20000;
  RunReach r(n);
  double want = 1e300;
  double fastest = 0.0;
  for (std::int32_t k = 1; k <= n; ++k) {
    const double c = 1.0 + static_cast<double>((k * 7919) % n) / 100.0;
    const double length = 1.0 + static_cast<double>(k % 13) / 10.0;
    r.cell(k).given = c;
    r.cell(k).length = length;
    want = std::min(want, 0.5 * length / c);
    fastest = std::max(fastest, c);
  }
  r.net.compute_dt();
  EXPECT_EQ(r.net.dt, want);
  EXPECT_EQ(r.net.max_celerity, fastest);

  r.cell(n - 7).fail = true;
  r.net.dt = 3.0;
  EXPECT_THROW(r.net.compute_dt(), ArgumentError);
  EXPECT_EQ(r.net.dt, 3.0);
}

// The real celerity u + sqrt(g h) (no imposed value) on a moving state.
TEST(TimeLoop1D, TimeStepOfPureWaterCells) {
  RunReach r(3);
  const double area[] = {4.0, 1.0, 2.5};
  const double discharge[] = {2.0, -0.5, 6.0};
  const double length[] = {1.0, 0.7, 2.0};
  double want = 1e300;
  for (std::int32_t k = 1; k <= 3; ++k) {
    test::set_cell(r.cell(k), 0.0, area[k - 1], discharge[k - 1]);
    r.cell(k).length = length[k - 1];
    const double h = area[k - 1] / 2.0;
    const double c = discharge[k - 1] / area[k - 1] + std::sqrt(kG * h);
    want = std::min(want, 0.5 * length[k - 1] / c);
  }
  r.net.compute_dt();
  EXPECT_NEAR(r.net.dt, want, 1e-15);
}

// A step of still water changes nothing, over a sloping bed; water released
// in a closed reach moves, and the reach keeps its volume.
TEST(TimeLoop1D, StillWaterStaysAndAClosedReachKeepsItsVolume) {
  {
    RunReach r(6);
    r.net.end_time = 1e9;
    r.net.max_iterations = 25;
    r.net.loop_flags.extra_work = false;
    r.net.run_simul();
    EXPECT_EQ(r.net.iteration, 25);
    EXPECT_GT(r.net.current_time, 0.0);
    for (std::int32_t k = 1; k <= 6; ++k) {
      const double bed = -0.1 * k;
      EXPECT_NEAR(r.cell(k).unknowns()[1].previous_value, 2.0 * (2.0 - bed), 1e-12) << k;
      EXPECT_NEAR(r.cell(k).unknowns()[2].previous_value, 0.0, 1e-12) << k;
    }
  }
  for (const std::int32_t stages : {1, 2}) {
    SCOPED_TRACE(stages);
    RunReach r(8);
    r.net.rk_stages = stages;
    r.net.rk_coefficients = stages == 1 ? std::vector<double>{1.0} : std::vector<double>{0.5, 0.5};
    for (std::int32_t k = 1; k <= 8; ++k) {
      test::set_cell(r.cell(k), 0.0, k <= 4 ? 6.0 : 2.0, 0.0);
    }
    const double before = r.volume();
    r.net.max_iterations = 40;
    r.net.loop_flags.extra_work = false;
    r.net.run_simul();
    EXPECT_EQ(r.net.iteration, 40);
    EXPECT_NEAR(r.volume(), before, 1e-12 * before);
    // The water moved: the dam has spread.
    EXPECT_GT(r.cell(5).unknowns()[1].previous_value, 2.1);
    EXPECT_LT(r.cell(4).unknowns()[1].previous_value, 5.9);
  }
}

// The list update sees the advanced clock; work grows by computed cells x
// stages with the timers on, and the ".count" file gets its two lines.
TEST(TimeLoop1D, ListUpdateAfterTheAdvanceWorkAndCountFile) {
  RecordingConsole screen;
  ScopedConsole scope(screen);
  RunReach r(5);
  r.impose_step(0.5);
  r.net.rk_stages = 3;
  r.net.rk_coefficients = {1.0 / 6.0, 1.0 / 6.0, 2.0 / 3.0};
  r.net.end_time = 2.0;
  r.net.write_type = 1;
  r.net.write_frequency = 2.0;
  r.net.loop_flags.time_counter = true;
  r.net.verbose = true;  // the speed reports go to the console
  // Two of the five cells taken out of the list: the work follows the list.
  r.net.computed_nodes.count = 3;
  r.net.number_of_cfl_nodes = r.net.number_of_rhs_nodes = 3;
  r.net.run_simul();
  ASSERT_EQ(r.net.list_updates.size(), 4u);
  for (std::size_t s = 0; s < 4; ++s) {
    EXPECT_EQ(r.net.list_updates[s].iteration, static_cast<std::int32_t>(s + 1));
    EXPECT_DOUBLE_EQ(r.net.list_updates[s].time, 0.5 * static_cast<double>(s + 1));
    // Counted after the update.
    EXPECT_EQ(r.net.list_updates[s].work, static_cast<std::int64_t>(9 * s));
  }
  EXPECT_EQ(r.net.work_count, 4 * 3 * 3);
  // The ".count" file is the timers' one-line status: the run's closing
  // line last.
  const std::string count = test::read_file(r.dir / "run.count");
  EXPECT_EQ(count.substr(0, 6), "   -1\t") << count;
  EXPECT_EQ(std::count(count.begin(), count.end(), '\n'), 1) << count;
  // A speed report at each write (iterations 0 and 2; the loop ends before
  // writing at 4).
  std::size_t reports = 0;
  for (std::size_t p = screen.transcript().find("size [nodes]"); p != std::string::npos;
       p = screen.transcript().find("size [nodes]", p + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u);
  EXPECT_NE(screen.transcript().find("size [nodes] :            3\n"), std::string::npos)
      << screen.transcript();

  // Without the timers nothing is counted.
  RunReach quiet(5);
  quiet.impose_step(0.5);
  quiet.net.end_time = 1.0;
  quiet.net.run_simul();
  EXPECT_EQ(quiet.net.work_count, 0);
  EXPECT_FALSE(std::filesystem::exists(quiet.dir / "run.count"));
}

// One pass for a driver: its own dt, a write when due, the list update,
// no time step evaluated and no key read.
TEST(TimeLoop1D, AdvanceOneStepKeepsTheCallersStep) {
  RecordingConsole screen;
  screen.add_keys("X");
  ScopedConsole scope(screen);
  RunReach r(4);
  r.impose_step(4.0);  // would give 4 if evaluated
  r.net.prepare_time_loop();
  r.net.dt = 0.25;
  r.net.loop_flags.time_counter = true;
  r.net.advance_one_time_step();
  r.net.advance_one_time_step();
  EXPECT_EQ(r.net.dt, 0.25);
  EXPECT_EQ(r.net.iteration, 2);
  EXPECT_DOUBLE_EQ(r.net.current_time, 0.5);
  EXPECT_EQ(r.net.written_times(), (std::vector<double>{0.0, 0.25}));
  ASSERT_EQ(r.net.list_updates.size(), 2u);
  EXPECT_EQ(r.net.list_updates[1].time, 0.5);
  EXPECT_EQ(r.net.work_count, 2 * 4 * 2);
  EXPECT_EQ(screen.keys_left(), 1u);
}

// The steady stop and its measure.
TEST(TimeLoop1D, SteadyStopAndItsMeasure) {
  {
    // Still water: each step measures no change. A threshold above the
    // start measure 1 stops the loop at once, one above 0 after the first
    // step, 0 never; with the stop off nothing is measured.
    struct Case {
      std::int32_t criterion;
      double threshold;
      std::int32_t iterations;
    };
    for (const Case c : {Case{1, 2.0, 0}, Case{1, 0.5, 1}, Case{1, 0.0, 3}, Case{0, 0.5, 3}}) {
      SCOPED_TRACE("criterion " + std::to_string(c.criterion) + ", threshold " +
                   std::to_string(c.threshold));
      RunReach r;
      r.impose_step(1.0);
      r.net.end_time = 3.0;
      r.net.stop_criterion = c.criterion;
      r.net.stop_tolerance = c.threshold;
      r.net.loop_flags.extra_work = false;
      r.net.run_simul();
      EXPECT_EQ(r.net.iteration, c.iterations);
      if (c.criterion == 0 || c.iterations == 0) {
        EXPECT_EQ(r.net.measured_change, 1.0);
      } else {
        EXPECT_LT(r.net.measured_change, 1e-10);  // the round-off of a still lake
      }
    }
  }
  RunReach r(2);
  r.net.dt = 0.5;
  for (std::int32_t k = 1; k <= 2; ++k) {
    UNKNOWNS_NODE& u = r.cell(k).unknowns()[1];
    u.previous_value = 3.0;
    u.next_value = k == 1 ? 3.3 : 2.9;
  }
  EXPECT_NEAR(r.net.mean_over_nodes_1d_fv(2), (0.3 + 0.1) / 2.0 / 0.5, 1e-15);
  EXPECT_THROW(r.net.mean_over_nodes_1d_fv(4), ArgumentError);
  EXPECT_THROW(r.net.mean_over_nodes_1d_fv(0), ArgumentError);
  r.net.dt = 0.0;
  EXPECT_EQ(r.net.mean_over_nodes_1d_fv(2), std::numeric_limits<double>::infinity());
  r.net.dt = 0.5;
  r.net.computed_nodes.count = 0;
  EXPECT_EQ(r.net.mean_over_nodes_1d_fv(2), std::numeric_limits<double>::infinity());
  r.net.computed_nodes.count = 2;
}

// Two stages weighted 0.5 each: over one step of still water the averaged
// border holds its (unchanged) fluxes once, cleared at the loop's start.
TEST(TimeLoop1D, AveragedBordersTakeEachStagesWeight) {
  RunReach r(3);
  for (std::int32_t k = 1; k <= 3; ++k) test::set_cell(r.cell(k), 0.0, 4.0, 0.0);  // flat
  r.impose_step(1.0);
  r.net.end_time = 1.0;
  r.net.loop_flags.extra_work = false;
  BORDER_FV_1D& inner = *r.net.borders[1];
  r.net.averaged_borders.add_border_to_average_list_1d_fv(&inner, kAverageFluxes);
  r.net.run_simul();
  for (std::size_t f = 0; f < inner.fluxes().size(); ++f) {
    EXPECT_NEAR(inner.flux_sums()[f], inner.fluxes()[f],
                1e-12 * (1.0 + std::abs(inner.fluxes()[f])))
        << f;
  }
  r.net.rk_coefficients = {0.25, 0.25};
  r.net.end_time = 2.0;
  r.net.time_loop();  // continues from t = 1, the sums cleared first
  EXPECT_EQ(r.net.iteration, 2);
  EXPECT_NEAR(inner.flux_sums()[2], 0.5 * inner.fluxes()[2], 1e-12 * inner.fluxes()[2]);
}

// The bed file and every step of the results set, read by numpy, hold the
// floats the run wrote.
TEST(TimeLoop1D, ResultsSetReadByNumpy) {
  RunReach r(5);
  for (std::int32_t k = 1; k <= 5; ++k) {
    test::set_cell(r.cell(k), -0.1 * k, k <= 2 ? 6.0 : 2.5, 0.0);
    r.cell(k).source()[0] = 0.01 * k;
  }
  r.net.write_type = 2;
  r.net.write_frequency = 0.05;
  r.net.max_iterations = 12;
  r.net.loop_flags.extra_work_after = true;
  r.net.run_simul();
  ASSERT_GE(r.net.written.size(), 3u);
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/results_oracle.py",
                  r.dir / "network1", r.dir / "numpy.txt"},
                 "python3-numpy");
  std::istringstream in(test::read_file(r.dir / "numpy.txt"));
  std::string word;
  std::int32_t cells = 0;
  std::size_t steps = 0;
  ASSERT_TRUE(in >> word >> cells >> word >> steps);
  EXPECT_EQ(cells, 5);
  ASSERT_EQ(steps, r.net.written.size());
  const auto next_floats = [&in](const char* label) {
    std::string name;
    EXPECT_TRUE(in >> name);
    EXPECT_EQ(name, label);
    std::vector<float> v;
    for (int k = 0; k < 5; ++k) {
      double x = 0.0;
      EXPECT_TRUE(in >> x);
      v.push_back(static_cast<float>(x));
    }
    return v;
  };
  std::vector<float> bed;
  for (std::int32_t k = 1; k <= 5; ++k) bed.push_back(static_cast<float>(-0.1 * k));
  EXPECT_EQ(next_floats("bed"), bed);
  for (std::size_t s = 0; s < steps; ++s) {
    SCOPED_TRACE(s);
    const RunNetwork::Written& w = r.net.written[s];
    std::int32_t number = 0;
    double time = 0.0;
    ASSERT_TRUE(in >> word >> number >> time);
    EXPECT_EQ(number, w.iteration);
    EXPECT_EQ(static_cast<float>(time), static_cast<float>(w.time));
    EXPECT_EQ(next_floats(".RA"), w.area);
    EXPECT_EQ(next_floats(".RH"), w.depth);
    EXPECT_EQ(next_floats(".RQ"), w.discharge);
    EXPECT_EQ(next_floats(".RS"), w.source);
  }
  // The water moved between the first and last steps.
  EXPECT_NE(r.net.written.front().area, r.net.written.back().area);
}

// A border that logs its state and flux updates into its mesh's log, with
// the discharge it holds when its fluxes are formed.
class LoggingBorder final : public BORDER_FV_1D {
 public:
  std::vector<std::string>* log = nullptr;
  double discharge_at_fluxes = -1.0;
  void dispatch_border_fv(std::int32_t selector, std::int8_t flag) override {
    log->push_back("state " + std::to_string(position_number) + " " + std::to_string(selector) +
                   " " + std::to_string(flag));
  }
  void dispatch_fluxes_border_fv(std::int32_t selector) override {
    log->push_back("flux " + std::to_string(position_number) + " " + std::to_string(selector));
    discharge_at_fluxes = unknowns()[2].center_value;
  }
  void forward_selector_border_fv(std::int32_t, double, double) override {}
  void register_border_in_lists_border_fv() override {}
  bool update_mobile_structure_border_fv() override { return false; }
  void convert_mobile_structure_border_fv(std::int8_t) override {}
  void copy_state_to_linked_border_fv() override {}
  void allocate_tabular_relation_border_fv() override {}
  void copy_border_1d_pw(BORDER_FV_1D&) override {}
  bool compare_levels_border_1d_pw(const NODE_1D_FV&, const NODE_1D_FV&) override { return false; }
  void set_states_border_1d_pw() override {}
  void mass_flux_border_1d_pw() override {}
  void momentum_flux_border_1d_pw() override {}
  void solve_border_state_1d_pw(double) override {}
  bool limit_flux_border_1d_pw(double, double) override { return false; }
};

// Cells of the stand-in class, borders that log; the rest does nothing.
class LoggingMesh final : public MESH_1D_FV {
 public:
  std::vector<std::string> log;
  void init_simul() override {}
  void impose_model_parameters() override {}
  void reset_simul() override {}
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
  void after_boundary_conditions_hook_1d_fv() override {}
  void after_computed_lists_hook_1d_fv() override {}
  void create_nodes_1d_fv() override { test::create_network_cells(*this); }
  void create_borders_1d_fv() override {
    start_borders_1d_fv(number_of_borders);
    make_borders_1d_fv<LoggingBorder>(1, number_of_borders);
    for (std::int32_t k = 1; k <= number_of_borders; ++k) {
      auto& b = static_cast<LoggingBorder&>(*borders[static_cast<std::size_t>(k - 1)]);
      b.kind = k <= number_of_inner_borders ? inner_border_kind : end_border_kind;
      b.prepare_border_fv_1d(*this, k);
      b.allocate_value_records_border_fv(4);
      b.log = &log;
    }
  }
  void read_data_1d_fv() override {}
  void find_computed_nodes_and_borders_1d_fv() override {}
  void init_from_scenario_1d_fv(const NETWORK_1D_DESCRIPTION&) override {}
  void update_computed_lists_1d_fv() override {}
  void check_numbering_1d_fv(std::int32_t) override {}
};

// Two reaches meeting, 10 arriving and 6 leaving: within each stage every
// border state comes first, then the junction balances the discharges,
// and the fluxes are formed from the balanced 8.
TEST(TimeLoop1D, TheJunctionsComeBetweenStatesAndFluxes) {
  LoggingMesh mesh;
  mesh.skeleton.add_new_zone_zones();
  mesh.skeleton.add_new_zone_zones();
  test::add_reach(mesh.skeleton, 1, {{0, 0, -1}, {5, 0, 0}, {10, 0, 0}});
  test::add_reach(mesh.skeleton, 2, {{10, 0, 0}, {15, 0, 1}, {20, 0, 2}});
  mesh.mesher_1d_fv();
  for (NODE_1D_FV* cell : mesh.nodes) {
    *cell->section_values()[3] = 10.0;
    mesh.computed_nodes.add_node_to_list_1d_fv(cell);
  }
  mesh.number_of_rhs_nodes = mesh.number_of_cfl_nodes = mesh.number_of_nodes;
  test::link_border_widths(mesh);
  ASSERT_EQ(mesh.number_of_junctions, 1);
  JUNCTION_1D_FV& junction = mesh.junctions.at(0);
  ASSERT_EQ(junction.connections.size(), 2u);
  for (BORDER_FV_1D* b : junction.connections) {
    b->unknowns()[0].center_value = 0.0;
    b->put_geometry_border_fv_1d(std::nullopt, 1.0);
    b->unknowns()[2].center_value = b->upstream_node->index_i == 1 ? 10.0 : 6.0;
  }
  mesh.rk_stages = 2;
  mesh.rk_coefficients = {0.5, 0.5};
  mesh.dt = 0.1;
  mesh.scheme_code(kBorderUpdateSelector) = 6;
  mesh.border_update_flag = 9;  // handed on as it is
  mesh.iterate_onlyone_step_1d_fv();
  const auto n = static_cast<std::size_t>(mesh.number_of_borders);
  ASSERT_EQ(mesh.log.size(), 4 * n);
  for (std::size_t stage = 0; stage < 2; ++stage) {
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(mesh.log[2 * n * stage + k], "state " + std::to_string(k + 1) + " 6 9");
      EXPECT_EQ(mesh.log[2 * n * stage + n + k], "flux " + std::to_string(k + 1) + " 6");
    }
  }
  for (BORDER_FV_1D* b : junction.connections) {
    EXPECT_EQ(static_cast<LoggingBorder*>(b)->discharge_at_fluxes, 8.0);
  }
}

std::string real_text(double v) {
  return ftn::format_scientific(v, 24, 16);
}
std::string int_text(std::int32_t v, int width = 6) {
  return ftn::format_integer(v, width);
}

// The model-state file after a short run, read by a gfortran program: the
// counts, the weights, every computed cell as it stands, and every
// computed border with its fluxes, nothing left over.
TEST(TimeLoop1D, ModelStateAfterARunReadByGfortran) {
  const std::string missing = test::missing_tool("gfortran", "gfortran");
  ASSERT_TRUE(missing.empty()) << missing;
  RunReach r(3);
  test::set_cell(r.cell(1), -0.1, 5.0, 0.0);
  r.net.max_iterations = 3;
  r.net.loop_flags.extra_work = false;
  r.net.run_simul();
  r.net.computed_nodes.count = 2;  // the state holds the listed cells only
  {
    BinaryFile file(r.dir / "state", BinaryFile::Mode::create);
    r.net.write_model_parameters_1d_fv(file);
    file.close();
  }
  const ProgramResult built =
      run_program({"gfortran", "-O0", "-o", r.dir / "reader",
                   std::string(VOROZO_TEST_DATA) + "/model_state_reader.f90"});
  ASSERT_TRUE(built.succeeded()) << built.output;
  const ProgramResult ran = run_program({r.dir / "reader", r.dir / "state", r.dir / "dump"});
  ASSERT_EQ(ran.exit_status, 0) << ran.output;
  const std::string dump = test::read_file(r.dir / "dump");

  const MESH_1D_FV& m = r.net;
  const auto i4 = [](std::int32_t v) { return int_text(v, 4); };
  std::string want = "counts" + i4(m.border_unknown_count) + i4(m.node_value_count) +
                     i4(m.model_count_a) + "\ncounts" + i4(m.border_flux_count) +
                     i4(m.border_extra_count) + i4(m.number_of_tabular_relations) +
                     i4(m.number_of_section_values) + "\ncounts" + i4(m.node_array_size_a) +
                     i4(m.tabular_relation_option) + i4(m.unknown_count) + "\n";
  want += "weights" + int_text(2) + "\n weight" + real_text(0.5) + "\n weight" + real_text(0.5) +
          "\ncells" + int_text(2) + "\n";
  for (std::int32_t k = 1; k <= 2; ++k) {
    const NODE_1D_FV& c = r.cell(k);
    want += "cell" + int_text(c.index_i) + int_text(c.index_j) + "\n number index active" +
            int_text(c.position_number) + int_text(c.list_index) + (c.counted ? " T" : " F") +
            "\n celerity wet" + real_text(c.celerity) + (c.wet ? " T" : " F") + "\n";
    for (const UNKNOWNS_NODE& u : c.unknowns()) {
      want += " unknown" + real_text(u.estimation) + real_text(u.next_value) +
              real_text(u.previous_value) + "\n";
    }
    for (const double v : c.auxiliary_values()) want += " value" + real_text(v) + "\n";
    want +=
        " section values" + int_text(static_cast<std::int32_t>(c.section_values().size())) + "\n";
  }
  ASSERT_EQ(dump.substr(0, want.size()), want);
  // The borders: as many as listed, each with its fluxes after the run.
  std::string borders = dump.substr(want.size());
  EXPECT_EQ(borders.substr(0, 13), "borders" + int_text(m.number_of_computed_borders()));
  std::size_t at = 0;
  for (std::int32_t p = 1; p <= m.number_of_computed_borders(); ++p) {
    const BORDER_FV_1D& b = *m.computed_borders(p);
    at = borders.find("border" + int_text(b.computed_position) + "\n", at);
    ASSERT_NE(at, std::string::npos) << p;
    for (const double f : b.fluxes()) {
      at = borders.find(" flux" + real_text(f) + "\n", at);
      ASSERT_NE(at, std::string::npos) << p;
    }
  }
  EXPECT_EQ(dump.find("records left over"), std::string::npos);
  EXPECT_NE(r.cell(1).unknowns()[2].previous_value, 0.0);  // the water moved
}

}  // namespace
}  // namespace vorozo
