// The wet-and-dry network's step: Ritter's dam break onto a dry bed, a
// reach emptied and filled again, the chain of redone cells, controlled
// borders, and the slots it shares with the plain network.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/stack.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "network1d/pid_controller.hpp"
#include "network1d/variable_infiltration_zone_1d.hpp"
#include "support/network_run_support.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::wet_and_dry_test {
namespace {

using run_support::area;
using run_support::discharge;
using run_support::kG;
using run_support::Line;
using run_support::reach;
using WetModel = run_support::ModelOf<NETWORK_1D_FV_PW_WETANDDRY>;

// A zone that exchanges nothing and, after every stage, records the
// smallest stage area and accumulated area over the cells.
class StageProbe final : public VARIABLE_INFILTRATION_ZONE_1D {
 public:
  double smallest_stage = std::numeric_limits<double>::infinity();
  double smallest_sum = std::numeric_limits<double>::infinity();
  std::int32_t stages_seen = 0;
  explicit StageProbe(MESH_1D_FV& mesh) : VARIABLE_INFILTRATION_ZONE_1D(mesh, 1, {}, 0, {}, 1.0) {}
  void apply_variable_infiltration_zone_1d() override {}
  void push_value_variable_infiltration_zone_1d() override {
    ++stages_seen;
    for (const NODE_1D_FV* cell : zone_mesh->nodes) {
      smallest_stage = std::min(smallest_stage, cell->unknowns()[1].estimation);
      smallest_sum = std::min(smallest_sum, cell->unknowns()[1].next_value);
    }
  }
};

// ---- Dam break onto a dry bed ----------------------------------------------------

constexpr double kLength = 1000.0;
constexpr double kDam = 500.0;
constexpr double kH0 = 1.0;
constexpr double kWidth = 2.0;
constexpr double kEnd = 40.0;

double ritter_depth(double x, double t) {
  const double c0 = std::sqrt(kG * kH0);
  const double xi = (x - kDam) / t;
  if (xi <= -c0) return kH0;
  if (xi >= 2.0 * c0) return 0.0;
  const double r = 2.0 * c0 - xi;
  return r * r / (9.0 * kG);
}

struct DamBreak {
  double l1 = 0.0;
  double front = 0.0;
  double volume_change = 0.0;
  double volume_bound = 0.0;
  double smallest_stage = 0.0;
  double smallest_sum = 0.0;
  std::int32_t negative_cells = 0;
};

template <class Model>
DamBreak dam_break(std::int32_t cells) {
  const double dx = kLength / cells;
  Model m({reach(cells, dx, [](double) { return 0.0; })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return kWidth; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.0; });
  m.per_segment("in.hini",
                [&](std::size_t, std::size_t s) { return (s + 0.5) * dx < kDam ? kH0 : 0.0; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
  m.set_up();
  m.stages(2);
  m.net.end_time = kEnd;
  auto probe = std::make_unique<StageProbe>(m.net);
  StageProbe& seen = *probe;
  m.net.variable_infiltration_zones.push_back(std::move(probe));
  const double before = m.volume();
  DamBreak r;
  std::int32_t steps = 0;
  while (m.net.current_time < kEnd - 1e-9 && steps < 100000) {
    m.step();
    ++steps;
    if constexpr (std::is_same_v<Model, WetModel>) r.negative_cells += m.net.negative_cells;
  }
  EXPECT_NEAR(m.net.current_time, kEnd, 1e-9);
  for (std::int32_t s = 0; s < cells; ++s) {
    const NODE_1D_FV& cell = m.cell(0, static_cast<std::size_t>(s));
    const double h = area(cell) / kWidth;
    r.l1 += std::abs(h - ritter_depth((s + 0.5) * dx, kEnd)) * dx;
    if (h > 1e-3) r.front = std::max(r.front, (s + 1.0) * dx);
  }
  r.volume_change = m.volume() - before;
  r.volume_bound = 1e-10 * dx * cells * steps;
  r.smallest_stage = seen.smallest_stage;
  r.smallest_sum = seen.smallest_sum;
  EXPECT_EQ(seen.stages_seen, 2 * steps);
  run_support::expect_lists_agree(m.net);
  return r;
}

// Ritter's solution, refined twice: the error falls, no stage leaves a
// negative area and the volume moves by no more than the dry areas zeroed.
TEST(WetAndDryStep, DryBedDamBreakFollowsRitter) {
  const double exact_front = kDam + 2.0 * std::sqrt(kG * kH0) * kEnd;
  double previous = std::numeric_limits<double>::infinity();
  for (const std::int32_t cells : {100, 200, 400}) {
    SCOPED_TRACE(std::to_string(cells) + " cells");
    const DamBreak r = dam_break<WetModel>(cells);
    std::cout << "[ dam break ] " << cells << " cells: L1 error " << r.l1 << " m2, wet front at "
              << r.front << " m, Ritter's " << exact_front << " m, volume change "
              << r.volume_change << " m3 (bound " << r.volume_bound << "), negative cells cut "
              << r.negative_cells << "\n";
    EXPECT_LT(r.l1, previous);
    previous = r.l1;
    EXPECT_GE(r.smallest_stage, 0.0);
    EXPECT_GE(r.smallest_sum, 0.0);
    EXPECT_LE(std::abs(r.volume_change), r.volume_bound);
    // The thin tip is not resolved, but the front is on its way.
    EXPECT_GT(r.front, kDam + 0.5 * (exact_front - kDam));
    EXPECT_LT(r.front, exact_front + 2.0 * kLength / cells);
  }
  EXPECT_LT(previous, 0.02 * kH0 * kLength);
}

// ---- A reach emptied by a withdrawal and filled again ------------------------------

struct Withdrawal {
  std::vector<double> state;  // every cell's start area and discharge, and the time
  double imbalance = 0.0;     // volume change less what crossed the ends and the zone
  double bound = 0.0;         // the dry areas zeroed could account for this much
  std::int32_t most_dry = 0;
  std::int32_t most_sweeps = 0;
  std::int32_t cuts = 0;
  double deficit = 0.0;
  bool refilled = false;
};

double sum_of(const STACK& ring) {
  return ring.count() > 0 ? ring.sum_stack() : 0.0;
}

// 60 cells on a slope carry 0.5 m3/s; cells 21 to 40 lose their whole
// depth every step for 300 steps, then the zone stops and the reach fills
// from upstream.
template <class Model>
Withdrawal withdrawal(int threads, std::size_t parallel_items) {
  constexpr std::int32_t kCells = 60;
  constexpr double kDx = 10.0;
  omp_set_num_threads(threads);
  Model m({reach(kCells, kDx, [](double x) { return 1.0 - 0.001 * x; })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.3; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.5; });
  m.write("in.cl", "2\n1 1 1 3 0.5\n1 1 -1 5 0.0\n");
  m.set_up();
  m.stages(2);
  if constexpr (std::is_same_v<Model, WetModel>) m.net.parallel_items = parallel_items;
  std::vector<NODE_1D_FV*> zone_cells;
  for (std::size_t s = 20; s < 40; ++s) zone_cells.push_back(&m.cell(0, s));
  VARIABLE_INFILTRATION_ZONE_1D& zone =
      m.net.add_variable_infiltration_zone_1d(3, {1.0}, zone_cells);
  BORDER_FV_1D& in = m.end_border(0, true);
  BORDER_FV_1D& out = m.end_border(0, false);
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&in, 4);
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&out, 4);
  const double before = m.volume();
  Withdrawal r;
  std::int32_t steps = 0;
  for (; steps < 2000; ++steps) {
    if (steps == 300) zone.law_parameters[0] = 0.0;
    m.step();
    r.most_dry = std::max(r.most_dry, kCells - m.net.number_of_computed_nodes());
    if constexpr (std::is_same_v<Model, WetModel>) {
      r.most_sweeps = std::max(r.most_sweeps, m.net.recompute_sweeps);
      r.cuts += m.net.negative_cells;
      r.deficit += m.net.deficit_volume;
    }
    if (steps > 300 && m.net.number_of_computed_nodes() == kCells) {
      r.refilled = true;
      break;
    }
  }
  const double crossed = *in.scalar_sum_1() - *out.scalar_sum_1() + sum_of(zone.exchange_series);
  r.imbalance = m.volume() - before - crossed;
  r.bound = 1e-10 * kDx * kCells * (steps + 1);
  for (std::size_t s = 0; s < kCells; ++s) {
    r.state.push_back(area(m.cell(0, s)));
    r.state.push_back(discharge(m.cell(0, s)));
  }
  r.state.push_back(m.net.current_time);
  run_support::expect_lists_agree(m.net);
  return r;
}

// Cells emptied by the zone and by what flows out of them, in chains that
// the redo resolves, then filled again: on 1 and 4 threads bit for bit
// the same. What the reach holds changes by what crossed its ends and the
// zone, and by the deficits the step reports: the zone takes a cell's
// whole depth of a stage, sometimes more than a later stage leaves it.
TEST(WetAndDryStep, AReachEmptiedAndFilledAgainIsTheSameOnAnyThreads) {
  const int saved = omp_get_max_threads();
  const Withdrawal one = withdrawal<WetModel>(1, 1);
  const Withdrawal many = withdrawal<WetModel>(4, 1);
  omp_set_num_threads(saved);
  std::cout << "[ withdrawal ] most cells dry " << one.most_dry << ", cuts " << one.cuts
            << ", most sweeps of the redo " << one.most_sweeps << ", imbalance " << one.imbalance
            << " m3, deficits " << one.deficit << " m3\n";
  EXPECT_GE(one.most_dry, 10);
  EXPECT_TRUE(one.refilled);
  EXPECT_GT(one.cuts, 0);
  EXPECT_GE(one.most_sweeps, 2);  // a chain: redone cells emptied in turn
  EXPECT_LE(std::abs(one.imbalance - one.deficit), one.bound);
  ASSERT_EQ(one.state.size(), many.state.size());
  for (std::size_t k = 0; k < one.state.size(); ++k) {
    ASSERT_EQ(one.state[k], many.state[k]) << "value " << k;
  }
  EXPECT_EQ(one.cuts, many.cuts);
  EXPECT_EQ(one.most_sweeps, many.most_sweeps);
  EXPECT_EQ(one.deficit, many.deficit);
}

// A pump at the outlet of a reach at rest takes more than the last cells
// hold once the water runs thin: the cuts keep every drop. The plain step,
// which zeroes a negative area, makes water instead.
template <class Model>
std::array<double, 4> drain() {
  constexpr std::int32_t kCells = 30;
  constexpr double kDx = 5.0;
  Model m({reach(kCells, kDx, [](double x) { return 1.0 - 0.001 * x; })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 1.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.02; });
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.3; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 3 0.3\n");
  m.set_up();
  m.stages(2);
  auto probe = std::make_unique<StageProbe>(m.net);
  StageProbe& seen = *probe;
  m.net.variable_infiltration_zones.push_back(std::move(probe));
  BORDER_FV_1D& out = m.end_border(0, false);
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&out, 4);
  const double before = m.volume();
  double cuts = 0.0;
  std::int32_t steps = 0;
  for (; steps < 400; ++steps) {
    m.step();
    if constexpr (std::is_same_v<Model, WetModel>) cuts += m.net.negative_cells;
  }
  const double imbalance = m.volume() - before + *out.scalar_sum_1();
  return {imbalance, 1e-10 * kDx * kCells * steps, cuts, std::min(seen.smallest_stage, 0.0)};
}

TEST(WetAndDryStep, AReachDrainingKeepsItsWater) {
  const auto [imbalance, bound, cuts, smallest] = drain<WetModel>();
  const double plain = drain<run_support::Model>()[0];
  std::cout << "[ drain ] imbalance " << imbalance << " m3 after " << cuts << " cuts (bound "
            << bound << "); plain step " << plain << " m3\n";
  EXPECT_GT(cuts, 0.0);
  EXPECT_LE(std::abs(imbalance), bound);
  EXPECT_EQ(smallest, 0.0);
  EXPECT_GT(std::abs(plain), 100.0 * bound);
}

// ---- The redo of pass D on a reach laid by hand --------------------------------------

// n cells of 1/64 m2 carry 1 m3/s over 1 m each; a step of 1/8 s takes 8/64
// m2 out of every cell. The cell at the closed end empties; its cut
// starves its neighbour, which empties in turn, and so on until the
// eighth cell, which the seven cut borders leave exactly empty. Every
// number is a binary fraction, so the results are exact.
TEST(WetAndDryStep, TheRedoResolvesAChainOfEmptyingCells) {
  constexpr std::int32_t kCells = 12;
  constexpr double kA = 1.0 / 64.0;
  for (const bool downstream : {true, false}) {
    SCOPED_TRACE(downstream ? "flowing downstream" : "flowing upstream");
    test::TestWetAndDryNetwork net;
    test::make_pure_water_reach(net, kCells, 1.0);
    net.dt = 0.125;
    net.rk_stages = 1;
    net.rk_coefficients = {1.0};
    net.init_lists_mesh_1d_fv();
    const double q = downstream ? 1.0 : -1.0;
    for (std::int32_t k = 1; k <= kCells; ++k) {
      test::set_cell(test::cell_of(net, k), 0.0, kA, q);
      test::cell_of(net, k).reset_accumulators_node_fv();
      net.computed_nodes.add_node_to_counted_list_1d_fv(net.nodes[static_cast<std::size_t>(k - 1)]);
    }
    for (BORDER_FV_1D* b : net.borders) net.computed_borders.add_border_to_counted_list_1d_fv(b);
    net.number_of_cfl_nodes = kCells;
    net.number_of_rhs_nodes = kCells;
    // The closed end behind the flow, the open one ahead of it.
    test::border_of(net, kCells).bc_type = downstream ? kConditionImpervious : kConditionJunction;
    test::border_of(net, kCells + 1).bc_type =
        downstream ? kConditionJunction : kConditionImpervious;
    // Cell j and the border it drains into, counted from the closed end.
    const auto cell = [&](std::int32_t j) -> NODE_1D_FV& {
      return test::cell_of(net, downstream ? j : kCells + 1 - j);
    };
    const auto border_after = [&](std::int32_t j) -> BORDER_FV_1D& {
      return test::border_of(net, downstream ? j : kCells - j);
    };
    net.iterate_onlyone_step_1d_fv();
    EXPECT_EQ(net.negative_cells, 7);
    EXPECT_EQ(net.recompute_sweeps, 7);
    EXPECT_EQ(net.recompute_length, 7);
    EXPECT_EQ(net.recompute_last_cell, cell(8).position_number);
    for (std::int32_t j = 1; j <= kCells; ++j) {
      EXPECT_EQ(area(cell(j)), j <= 8 ? 0.0 : kA) << "cell " << j << " from the closed end";
    }
    for (std::int32_t j = 1; j <= 7; ++j) {
      EXPECT_EQ(border_after(j).unknowns()[2].center_value, q * j / 8.0) << "border " << j;
    }
    EXPECT_EQ(border_after(8).unknowns()[2].center_value, q);
  }
}

// ---- Controlled borders ------------------------------------------------------------

// A reach whose outlet is held by a water-level controller: before the
// stages the outlet's bc value 1 moves by the controller's output times
// dt; with the network's controllers gone it stays.
TEST(WetAndDryStep, ControlledBordersMoveBeforeTheStages) {
  for (const bool controlled : {true, false}) {
    SCOPED_TRACE(controlled ? "with controllers" : "without");
    WetModel m({reach(10, 10.0, [](double x) { return 1.0 - 0.001 * x; })});
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.5; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.2; });
    m.write("level.pid", "2\n1.3\n0.5\n0.25\n0.0\n.false.\n");
    m.write("in.PIDs", "1\n4 '" + (m.dir / "level.pid") + "'\n");
    m.write("in.cl", "2\n1 1 1 3 0.2\n1 1 -1 8 4\n");
    m.set_up();
    m.stages(2);
    BORDER_FV_1D& outlet = m.end_border(0, false);
    ASSERT_EQ(outlet.bc_type, kConditionControlled);
    ASSERT_TRUE(outlet.pid_controller() != nullptr);
    if (!controlled) m.net.number_of_pid_controllers = 0;
    for (int step = 0; step < 3; ++step) {
      m.net.compute_dt();
      // What the border's controller answers, from a copy with its own time.
      PID_CONTROLLER copy = *outlet.pid_controller();
      copy.previous_time = std::make_shared<double>(*outlet.pid_controller()->previous_time);
      const double x = outlet.bc_values()[0];
      const double u = copy.compute_pid_controller(x, m.net.current_time);
      ASSERT_NE(u, 0.0);
      m.net.advance_one_time_step();
      EXPECT_EQ(outlet.bc_values()[0], controlled ? x + u * m.net.dt : x) << "step " << step;
    }
  }
}

// ---- What the wet-and-dry network shares with the plain one -----------------------

// Set up from one directory, the two networks hold the same lists and
// cells; on a wet reach without sources their steps agree bit for bit, so
// the benchmark compares like with like. The list set-up of the
// wet-and-dry network also empties its redo list.
TEST(WetAndDryStep, AWetNetworkStepsAsThePlainOne) {
  const auto make = [](auto& m) {
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.hini", [](std::size_t, std::size_t s) { return 0.5 + 0.01 * s; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 1.0; });
    m.write("in.cl", "2\n1 1 1 3 1.0\n1 1 -1 1 0.6\n");
    m.set_up();
    m.stages(3);
  };
  const Line line = reach(40, 5.0, [](double x) { return 2.0 - 0.002 * x; });
  run_support::Model plain({line});
  WetModel wet({line});
  make(plain);
  make(wet);
  ASSERT_EQ(plain.net.number_of_computed_nodes(), wet.net.number_of_computed_nodes());
  ASSERT_EQ(plain.net.number_of_computed_borders(), wet.net.number_of_computed_borders());
  for (int step = 0; step < 50; ++step) {
    plain.step();
    wet.step();
  }
  EXPECT_EQ(plain.net.current_time, wet.net.current_time);
  for (std::size_t s = 0; s < 40; ++s) {
    ASSERT_EQ(area(plain.cell(0, s)), area(wet.cell(0, s))) << "cell " << s;
    ASSERT_EQ(discharge(plain.cell(0, s)), discharge(wet.cell(0, s))) << "cell " << s;
  }
  EXPECT_EQ(wet.net.negative_cells, 0);
  // Inherited slots answer alike: initial conditions written, the cells'
  // implicit coefficients, the convergence histories.
  plain.net.write_initial_conditions_1d_fv();
  wet.net.write_initial_conditions_1d_fv();
  for (const char* extension : {".aini", ".hini", ".zini", ".qini"}) {
    EXPECT_EQ(test::read_file(wet.net.output_stem + extension),
              test::read_file(plain.net.output_stem + extension))
        << extension;
  }
  std::vector<double> a(40);
  std::vector<double> b(40);
  plain.net.node_implicit_coefficients_1d_fv_pw(a, 2.0, 0.5);
  wet.net.node_implicit_coefficients_1d_fv_pw(b, 2.0, 0.5);
  EXPECT_EQ(a, b);
  EXPECT_EQ(plain.net.get_convergence_histories_1d_fv_pw().values,
            wet.net.get_convergence_histories_1d_fv_pw().values);

  MESH_1D_FV& as_mesh = wet.net;
  wet.net.recompute_nodes.add_node_to_list_1d_fv(&wet.cell(0, 0));
  as_mesh.init_lists_mesh_1d_fv();
  EXPECT_TRUE(wet.net.recompute_nodes.in_use().empty());
  EXPECT_TRUE(wet.net.computed_nodes.in_use().empty());
}

}  // namespace
}  // namespace vorozo::wet_and_dry_test
