// The step's sweeps by their effects, strong conditions, the zones'
// sources and the time step, on small meshes: each volume the run adds or
// takes is booked, and the budget closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "model2d/scheme_work_2d_fv.hpp"
#include "model2d/support/run_support.hpp"
#include "model2d/support/scheme_support.hpp"

namespace vorozo {
namespace {

using test::SchemeRun;
using test::SchemeSettings;

// One infiltration zone of weight 1 on every cell, its value a series (m/s).
void rain_on_all(SchemeRun& run, const std::vector<std::pair<double, double>>& rows) {
  // Cells are addressed one higher than their place in the rectangle in both directions, because a
  // ring of one cell surrounds it: cell (1, 1) is at (2, 2).
  auto zones = std::make_unique<INFILTRATION_ZONES>();
  zones->mesh = &run.model;
  zones->allocate_infiltration_zones(1);
  INFILTRATION_ZONE& zone = zones->zones[0];
  zone.file_name = "rain";
  zone.per_area = false;
  // The zone gets as many slots as the model has nodes, while the loops below fill nx times ny of
  // them, with i running fastest. The two counts have to agree, otherwise slots stay unset or are
  // written past the end.
  zone.allocate_infiltration_zone_cells(static_cast<std::int32_t>(run.model.all_nodes.size()));
  std::size_t c = 0;
  for (std::int32_t j = 1; j <= run.ny; ++j) {
    for (std::int32_t i = 1; i <= run.nx; ++i, ++c) {
      CellAddress at;
      at.i = i + 1;
      at.j = j + 1;
      zone.cells[c] = run.model.get_pointer_to_unknown(1, at);
      zone.weights[c] = 1.0;
    }
  }
  run.model.infiltration_zones = std::move(zones);
  // The series goes in through the model, which finds the zone by the file name given above, so
  // the zones have to be moved into the model first.
  run.model.set_infiltration_zone_series("rain", *test::series_of(rows));
}

// An exfiltration zone taking rate (m/s) from cell (i, j) while it is wet.
void drain_cell(SchemeRun& run, std::int32_t i, std::int32_t j, double rate) {
  auto zones = std::make_unique<EXFILTRATION_ZONES>();
  zones->zones.resize(1);
  zones->number_of_zones = 1;
  EXFILTRATION_ZONE& zone = zones->zones[0];
  zone.mesh = &run.model;
  zone.number = 1;
  zone.kind = EXFILTRATION_ZONE::kQuadratic;
  zone.nb_coefficients = 3;
  // Of the three coefficients just the last is nonzero, so the outflow does not vary with the
  // water in the cell. The rate is multiplied by the cell's area to make it a discharge: 0.05 m/s
  // on a 2 by 2 cell gives 0.2 m3/s.
  zone.coefficients = {0.0, 0.0, rate * run.model.cell_measure};
  zone.allocate_exfiltration_zone_cells(1);
  CellAddress at;
  at.i = i + 1;
  at.j = j + 1;
  zone.link_exfiltration_zone_cell(0, at, 1.0);
  run.model.exfiltration_zones = std::move(zones);
}

// Kinds 1 and 11 take the value as a depth. Kinds 2 and 21 take it as a surface level and subtract
// the bed, so 105 over a bed at 100 holds a depth of 5. The other kinds listed leave the node
// alone.
TEST(Step2DFV, StrongConditionsByKind) {
  struct Case {
    std::uint8_t kind;
    double value;
    std::size_t unknown;  // the one written (from 0), or 9: none
    double want;
  };
  // The node's bed is 100.
  const std::vector<Case> cases = {
      {1, 2.5, 1, 2.5},    {11, 0.75, 1, 0.75}, {2, 105.0, 1, 5.0},
      {21, 101.5, 1, 1.5}, {3, 7.0, 9, 0.0},    {4, 7.0, 9, 0.0},
      {5, 7.0, 9, 0.0},    {7, 7.0, 9, 0.0},    {0, 7.0, 9, 0.0},
  };
  for (const Case& c : cases) {
    SchemeRun run(3, 3, 1.0, 1.0);
    run.set_all([](double, double, double& z, double& h) {
      z = 100.0;
      h = 1.0;
    });
    run.start();
    NODE_2D_FV& node = run.cell(2, 2);
    node.type_of_strong_bc = c.kind;
    node.extras().strong_bc_value = c.value;
    const std::vector<double> before = run.state();
    // The condition is called here outside a step, so the stage that the sweep would have set is
    // given by hand.
    run.model.current_stage = 1;
    impose_strong_condition_node_2d_fv(node);
    const std::span<UNKNOWNS_NODE> u = node.unknowns();
    if (c.unknown == 9) {
      EXPECT_TRUE(test::same_bits(before, run.state())) << "kind " << int{c.kind};
      continue;
    }
    EXPECT_EQ(u[c.unknown].estimation, c.want) << "kind " << int{c.kind};
    EXPECT_EQ(u[c.unknown].next_value, c.want) << "kind " << int{c.kind};
    EXPECT_EQ(u[c.unknown].previous_value, 1.0) << "kind " << int{c.kind};
    // The volume booked is the whole new depth on a 1 by 1 cell, 2.5 for the first case, and not
    // the rise of 1.5 above the old depth. It follows next_value, which is still 0 at this point,
    // rather than the level at the start of the step.
    EXPECT_EQ(run.model.booked_strong_volume, c.want) << "kind " << int{c.kind};
  }
}

TEST(Step2DFV, AStrongSeriesIsReadAtTInStageOneAndAtTPlusDtLater) {
  SchemeRun run(3, 3, 1.0, 1.0);
  run.set_all([](double, double, double& z, double& h) {
    z = 0.0;
    h = 1.0;
  });
  run.start();
  NODE_2D_FV& node = run.cell(2, 2);
  node.type_of_strong_bc = 1;
  node.extras().strong_bc_series = test::series_of({{0, 1}, {100, 3}});
  node.extras().strong_bc_follows_series = true;
  run.model.current_time = 10.0;
  run.model.dt = 5.0;
  run.model.current_stage = 1;
  impose_strong_condition_node_2d_fv(node);
  EXPECT_DOUBLE_EQ(node.unknowns()[1].estimation, 1.2);
  run.model.current_stage = 2;
  impose_strong_condition_node_2d_fv(node);
  EXPECT_DOUBLE_EQ(node.unknowns()[1].estimation, 1.3);
}

TEST(Step2DFV, ADepthHeldAtOneEndOfAClosedChannelIsBooked) {
  for (const bool twice : {false, true}) {
    SchemeRun run(40, 1, 1.0, 1.0);
    // Bed and depth add up to 1 everywhere, so the channel is at rest until the first cell is held
    // at 1.4. That cell then feeds the others, which is why the booked volume has to come out
    // positive.
    run.set_all([](double x, double, double& z, double& h) {
      z = 0.01 * x;
      h = 1.0 - z;
    });
    run.start();
    NODE_2D_FV& node = run.cell(1, 1);
    node.type_of_strong_bc = 1;
    node.extras().strong_bc_value = 1.4;
    run.model.strong_condition_nodes.add_node_to_list_2d_fv(&node);
    // A node listed twice has its condition imposed twice in a stage. The second pass must find
    // the depth already in place and book nothing more, or the budget below would be out by the
    // repeated volume.
    if (twice) run.model.strong_condition_nodes.add_node_to_list_2d_fv(&node);
    const double before = run.volume();
    run.steps(100);
    // Equality is exact because the condition overwrites the depth: what the fluxes did to this
    // cell must leave no trace in it.
    EXPECT_EQ(run.h(1, 1), 1.4);
    EXPECT_GT(run.model.booked_strong_volume, 0.0);
    const double change = std::abs(run.volume() - before - run.booked()) / run.volume();
    EXPECT_LE(change, 1e-12) << (twice ? "listed twice" : "listed once");
  }
}

TEST(Step2DFV, InfiltrationAndExfiltrationBothFeedACellInEveryStage) {
  SchemeRun run(6, 4, 2.0, 2.0);
  // Cell centres lie at x = 1, 3, 5 and so on, so the first three columns start 0.02 deep and the
  // rest 0.001. Water runs from the left onto the drained cell, whose centre is at x = 9.
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.0;
    h = x < 6.0 ? 0.02 : 0.001;
  });
  rain_on_all(run, {{0.0, 1e-4}, {1e4, 2e-4}});
  // Far more than the cell holds: the outflow limiter keeps it from below 0.
  drain_cell(run, 5, 2, 0.05);
  run.start();
  // The end is put far away so that it does not cut the 200 steps short.
  run.model.end_time = 1e9;
  const double before = run.volume();
  bool drained = false;
  for (int k = 0; k < 200; ++k) {
    // The depth is read before the step because the drain is switched by the depth at the start of
    // the step, not by what the stages leave.
    const double h0 = run.h(5, 2);
    run.step();
    const double rain = *run.model.infiltration_zones->zones[0].value_t_dt;
    const double drain = run.model.exfiltration_zones->zones[0].value;
    // The last stage's source: the rain at t + dt less the drain while the
    // cell held water at the start of the step.
    EXPECT_EQ(run.cell(5, 2).source()[0], rain - (h0 > 0.0 ? drain : 0.0)) << "step " << k;
    EXPECT_EQ(run.cell(1, 1).source()[0], rain) << "step " << k;
    EXPECT_GE(run.h(5, 2), 0.0);
    // This records that at least one step had both water and an active drain. Without it the test
    // could pass on a cell that stayed dry, and the drain term would go unchecked.
    drained = drained || (h0 > 0.0 && drain > 0.0);
  }
  EXPECT_TRUE(drained);
  const double change = std::abs(run.volume() - before - run.booked()) / run.volume();
  std::printf("rain and drain: booked %.6g, relative budget error %.3g\n", run.booked(), change);
  EXPECT_LE(change, 1e-12);
}

TEST(Step2DFV, ADryBasinUnderRainStoresWhatFell) {
  SchemeRun run(10, 10, 10.0, 10.0);
  run.set_all([](double, double, double& z, double& h) {
    z = 0.0;
    h = 0.0;
  });
  const double rate = 1e-3 / 3600.0;
  rain_on_all(run, {{0.0, rate}, {1e6, rate}});
  run.start();
  run.model.end_time = 3600.0;
  run.model.compute_dt();
  // The cells are dry, so no wave limits the step; it is the time the rain needs to build up the
  // wetting depth. With a depth of 1e-5 and rain of 1 mm per hour that is 36 s, so the hour takes
  // more than one step.
  EXPECT_DOUBLE_EQ(run.model.dt, scheme2d::kWetDepth / rate);
  run.run_to(3600.0);
  EXPECT_GT(run.model.iteration, 1);
  // The basin has 100 cells of 100 m2, so 1 mm of rain over 1e4 m2 makes 10 m3. The stored volume
  // and the booked source volume are both held to it, so a loss in either one shows.
  const double want = rate * 1e4 * 3600.0;
  EXPECT_NEAR(run.volume(), want, 1e-12 * want);
  EXPECT_NEAR(run.model.booked_source_volume, want, 1e-12 * want);
}

// With no water to set a wave speed, the step comes from what is still to happen: the end of the
// run, an output, the rain to come or a depth about to be imposed. The smallest of these limits
// wins.
TEST(Step2DFV, TheTimeStepWithNothingMoving) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> rain;  // none when empty
    std::int32_t write_type;
    double strong_depth;  // 0: none
    double want;
  };
  const double g = scheme2d::kGravity;
  // The clock stands at 100. The end at 600 leaves 500, and write type 2 stops at last_write_time,
  // 130 - 100 = 30, which type 1 ignores. Rain counts by its highest rate up to the end, even
  // between two zeros: 1e-5 / 4e-6 = 2.5 s. A strong depth of 0.5 counts as a wave over the
  // shorter cell side, 0.25 x 2 / sqrt(g x 0.5), about 0.23 s.
  const std::vector<Case> cases = {
      {"no forcing", {}, 1, 0.0, 500.0},
      {"no forcing, outputs by time", {}, 2, 0.0, 30.0},
      {"constant rain", {{0, 2e-6}, {1e4, 2e-6}}, 1, 0.0, 1e-5 / 2e-6},
      {"rain rising from 0", {{100, 0}, {600, 5e-6}}, 1, 0.0, 1e-5 / 5e-6},
      {"rain between two zeros", {{100, 0}, {300, 4e-6}, {600, 0}}, 1, 0.0, 1e-5 / 4e-6},
      {"a strong depth on a dry cell", {}, 1, 0.5, 0.25 * 2.0 / std::sqrt(g * 0.5)},
  };
  for (const Case& c : cases) {
    SchemeRun run(4, 3, 2.0, 3.0);
    if (!c.rain.empty()) rain_on_all(run, c.rain);
    run.start();
    if (c.strong_depth > 0.0) {
      NODE_2D_FV& node = run.cell(2, 2);
      node.type_of_strong_bc = 1;
      node.extras().strong_bc_value = c.strong_depth;
      // The time step finds strong depths through this list, so setting the kind and value on the
      // node is not enough. The cell itself is dry and would give no limit.
      run.model.strong_condition_nodes.add_node_to_list_2d_fv(&node);
    }
    run.model.current_time = 100.0;
    run.model.end_time = 600.0;
    run.model.write_type = c.write_type;
    run.model.last_write_time = 130.0;
    run.model.compute_dt();
    EXPECT_DOUBLE_EQ(run.model.dt, c.want) << c.name;
  }
}

TEST(Step2DFV, ARoundTimeCuttingTheStepToZeroIsRefused) {
  SchemeRun run(4, 3, 1.0, 1.0);
  run.set_all([](double, double, double& z, double& h) {
    z = 0.0;
    h = 1.0;
  });
  run.start();
  run.model.end_time = 100.0;
  run.model.round_time = 1.0;  // the stable step is about 0.08 s
  // The step is cut down to a multiple of round_time, and 0.08 cut to multiples of 1 is 0. A zero
  // step would leave the clock standing for ever, so it has to be an error.
  EXPECT_THROW(run.model.compute_dt(), Error);
  run.model.round_time = 0.05;
  run.model.compute_dt();
  // With multiples of 0.05 the same 0.08 is cut down to 0.05, so the rounding goes downwards and
  // keeps the step stable.
  EXPECT_DOUBLE_EQ(run.model.dt, 0.05);
}

// A box set up from files with a tilted surface, so that every cell moves
// from the first step; cell `locked` (i, j) out of the computation.
std::unique_ptr<MODEL_2D_FV> tilted_box(const test::RunFolder2D& folder,
                                        std::pair<std::int32_t, std::int32_t> locked) {
  std::unique_ptr<MODEL_2D_FV> m = folder.set_up();
  // node_at_ij_2d_fv counts nodes from 1, hence the 1 taken off to index all_nodes.
  m->all_nodes[static_cast<std::size_t>(m->node_at_ij_2d_fv(locked.first + 1, locked.second + 1) -
                                        1)]
      ->locked = true;
  // The lock has to be set before the lists are filled, since they decide which cells are
  // computed, and the first step is initialised from the filled lists.
  m->fill_lists_2d_fv();
  m->initialise_firststep_mesh_gen();
  m->end_time = 1e30;
  return m;
}

void step_model(MODEL_2D_FV& m) {
  // The order matters: the step uses the dt just computed and reads current_time as the time at
  // its start, so the clock is moved on last.
  m.compute_dt();
  m.iterate_onlyone_step_2d_fv();
  m.current_time += m.dt;
}

TEST(Step2DFV, ALockedCellMovedWithEqualCountsIsStepped) {
  test::RunFolder2D folder(8, 4, 1.0, 1.0);
  folder.options({});
  folder.mask();
  folder.array(".top", [](std::int32_t, std::int32_t) { return 0.0F; });
  folder.array(".hbin", [](std::int32_t i, std::int32_t j) {
    return static_cast<float>(1.0 + 0.05 * i + 0.02 * j);
  });
  const std::pair<std::int32_t, std::int32_t> first{3, 2};
  const std::pair<std::int32_t, std::int32_t> then{6, 3};
  // One step with the first cell locked, then the lock moved: the same
  // counts of cells and borders.
  std::unique_ptr<MODEL_2D_FV> moved = tilted_box(folder, first);
  // This step makes the model prepare its work for the first locked cell, so that something is
  // there to go stale when the lock moves.
  step_model(*moved);
  const auto node = [](MODEL_2D_FV& m, std::pair<std::int32_t, std::int32_t> at) -> NODE_2D_FV& {
    return *m.all_nodes[static_cast<std::size_t>(m.node_at_ij_2d_fv(at.first + 1, at.second + 1) -
                                                 1)];
  };
  const std::int32_t computed = moved->computed_nodes.count;
  node(*moved, first).locked = false;
  node(*moved, then).locked = true;
  moved->fill_lists_2d_fv();
  // Equal counts are the point of the test: a check that compares nothing but counts would take
  // the old preparation as still valid, keep the first cell still and step the one now locked.
  ASSERT_EQ(moved->computed_nodes.count, computed);
  // The same state in a model set up with the second cell locked.
  std::unique_ptr<MODEL_2D_FV> fresh = tilted_box(folder, then);
  const std::span<UNKNOWNS_NODE> from = moved->node_unknowns();
  const std::span<UNKNOWNS_NODE> to = fresh->node_unknowns();
  ASSERT_EQ(from.size(), to.size());
  // Both models now start from the same water and the same clock and differ just in their history.
  // The sizes are checked first because the copy would otherwise run past the end of the shorter
  // one.
  std::copy(from.begin(), from.end(), to.begin());
  fresh->current_time = moved->current_time;
  // These depths are taken after the lock has moved and before the three steps. The cell set free
  // must leave its value, and the cell now locked must keep its own to the bit.
  const double unlocked = node(*moved, first).unknowns()[1].previous_value;
  const double held = node(*moved, then).unknowns()[1].previous_value;
  for (int k = 0; k < 3; ++k) {
    step_model(*moved);
    step_model(*fresh);
  }
  EXPECT_NE(node(*moved, first).unknowns()[1].previous_value, unlocked);
  EXPECT_EQ(node(*moved, then).unknowns()[1].previous_value, held);
  EXPECT_EQ(moved->dt, fresh->dt);
  EXPECT_TRUE(test::same_bits(test::run_state(*moved), test::run_state(*fresh)));
}

TEST(Step2DFV, AnInitialStateOutOfRangeIsRefusedNamingTheCell) {
  // NaN is listed beside the negative and the infinite depth because it compares false with
  // everything, so a check written as depth < 0 would let it through.
  for (const double bad :
       {-0.1, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SchemeRun run(3, 2, 1.0, 1.0);
    run.set(2, 1, 0.0, bad);
    try {
      run.start();
      ADD_FAILURE() << "depth " << bad << " accepted";
    } catch (const Error& e) {
      // The message gives the mesh address, one higher each way than the rectangle's, so cell (2,
      // 1) is reported as (3, 2).
      EXPECT_NE(std::string(e.what()).find("(3, 2)"), std::string::npos) << e.what();
    }
  }
}

TEST(Step2DFV, SettingsTheSchemeDoesNotServeAreRefused) {
  struct Case {
    const char* name;
    void (*spoil)(MODEL_2D_FV&);
  };
  const std::vector<Case> cases = {
      {"friction law 0", [](MODEL_2D_FV& m) { m.friction_law = 0; }},
      {"flux choice 2", [](MODEL_2D_FV& m) { m.choice_method = 2; }},
      {"reconstruction 3", [](MODEL_2D_FV& m) { m.reconstruction = 3; }},
      {"turbulence", [](MODEL_2D_FV& m) { m.turbulence_model = 1; }},
      {"drag law", [](MODEL_2D_FV& m) { m.drag_law = 1; }},
      {"model kind 21", [](MODEL_2D_FV& m) { m.model_kind = 21; }},
      {"border flux code", [](MODEL_2D_FV& m) { m.border_flux_code = 5; }},
  };
  for (const Case& c : cases) {
    SchemeRun run(3, 2, 1.0, 1.0);
    // The run starts with valid settings and one of them is spoilt afterwards, so the refusal has
    // to come from the step itself, and it can be put down to that single setting.
    run.start();
    c.spoil(run.model);
    run.model.dt = 0.01;
    EXPECT_THROW(run.model.iterate_onlyone_step_2d_fv(), Error) << c.name;
  }
}

// A small moving state for the sweeps' effects.
void sloshing(SchemeRun& run) {
  // The depth stays between 0.8 and 1.2, so no cell dries out, while the bed slope of 0.1 and the
  // uneven surface give nonzero fluxes and bed terms.
  run.set_all([](double x, double y, double& z, double& h) {
    z = 0.1 * x;
    h = 1.0 + 0.2 * std::sin(x) * std::cos(y);
  });
}

TEST(Step2DFV, NoStagesRunOnlyTheEndOfStep) {
  SchemeRun run(4, 3, 1.0, 1.0);
  sloshing(run);
  run.start();
  run.model.rk_stages = 0;
  run.model.dt = 0.01;
  NODE_2D_FV& node = run.cell(2, 2);
  // With no stages to fill next_value, it is filled by hand. The end of the step then has to copy
  // it to previous_value and estimation and set it back to 0 for the next step.
  node.unknowns()[1].next_value = 0.7;
  node.unknowns()[2].next_value = 0.1;
  run.model.iterate_onlyone_step_2d_fv();
  EXPECT_EQ(node.unknowns()[1].previous_value, 0.7);
  EXPECT_EQ(node.unknowns()[1].estimation, 0.7);
  EXPECT_EQ(node.unknowns()[1].next_value, 0.0);
  EXPECT_EQ(node.unknowns()[2].previous_value, 0.1);
  // This cell was given no next_value, so it ends with a depth of 0 although it held water. The
  // end of the step copies whatever is there and does not fall back on the old level.
  EXPECT_EQ(run.cell(1, 1).unknowns()[1].previous_value, 0.0);
}

TEST(Step2DFV, BorderDerivativesUntouchedWithoutDerivativesOrWithAllBordersTrailing) {
  for (const bool trailing : {false, true}) {
    SchemeRun run(4, 3, 1.0, 1.0);
    sloshing(run);
    run.start();
    if (trailing) {
      // Two settings switch the derivatives off: counting all borders as trailing, or a derivative
      // count of 0. Either way the sweep must skip the store.
      run.model.trailing_border_count = run.model.counted_borders.count;
    } else {
      run.model.border_derivative_count = 0;
    }
    for (BORDER_FV_2D* b : run.model.borders) {
      // 42 is a marker the computation would not produce by chance, so finding it unchanged after
      // the step shows that nothing was written, not even a 0.
      for (double& d : b->derivative_values()) d = 42.0;
    }
    run.steps(1);
    for (BORDER_FV_2D* b : run.model.borders) {
      for (const double d : b->derivative_values()) EXPECT_EQ(d, 42.0);
    }
  }
}

// The borders' derivatives and the cells' right-hand sides are stored
// unless the run, dumping no state, clears keep_border_derivatives and
// keep_right_hand_sides: stored, they are those the node and border
// operations leave (of the start of the last stage, of the last stage), as
// a dump prints them; cleared, the step writes none. The states are the
// same bits either way.
TEST(Step2DFV, BorderDerivativesAreStoredOnlyWhereTheStateIsDumped) {
  for (const std::int32_t threads : {1, 3}) {
    SchemeRun by_objects(12, 9, 1.0, 1.0);
    SchemeRun kept(12, 9, 1.0, 1.0);
    SchemeRun bare(12, 9, 1.0, 1.0);
    // This run goes through the node and border operations one object at a time and serves as the
    // reference for the two others.
    by_objects.model.object_sweeps = true;
    EXPECT_TRUE(kept.model.keep_border_derivatives) << "kept by default";
    EXPECT_TRUE(kept.model.keep_right_hand_sides) << "kept by default";
    bare.model.keep_border_derivatives = false;
    bare.model.keep_right_hand_sides = false;
    for (SchemeRun* run : {&by_objects, &kept, &bare}) {
      run->model.step_threads = threads;
      sloshing(*run);
      run->start();
    }
    // The markers are put in after start, so that anything the start itself stores cannot be taken
    // for a write by the steps.
    for (BORDER_FV_2D* b : bare.model.borders) {
      for (double& d : b->derivative_values()) d = 42.0;
    }
    for (double& r : bare.model.node_rhs()) r = 42.0;
    for (SchemeRun* run : {&by_objects, &kept, &bare}) run->steps(6);
    const auto derivatives = [](SchemeRun& run) {
      const std::span<const double> d = run.model.border_values.derivatives.dense();
      return std::vector<double>(d.begin(), d.end());
    };
    const auto right_hand_sides = [](SchemeRun& run) {
      const std::span<const double> r = run.model.node_rhs();
      return std::vector<double>(r.begin(), r.end());
    };
    EXPECT_TRUE(test::same_bits(kept.state(), by_objects.state())) << threads << " threads";
    EXPECT_TRUE(test::same_bits(bare.state(), by_objects.state())) << threads << " threads";
    const std::vector<double> want = derivatives(by_objects);
    ASSERT_FALSE(want.empty());
    // Some reference values have to be nonzero, otherwise two arrays of zeros would match and the
    // comparison below would show nothing.
    EXPECT_TRUE(std::any_of(want.begin(), want.end(), [](double d) { return d != 0.0; }));
    EXPECT_TRUE(test::same_bits(derivatives(kept), want)) << threads << " threads";
    for (const double d : derivatives(bare)) ASSERT_EQ(d, 42.0) << threads << " threads";
    const std::vector<double> want_rhs = right_hand_sides(by_objects);
    EXPECT_TRUE(std::any_of(want_rhs.begin(), want_rhs.end(), [](double r) { return r != 0.0; }));
    EXPECT_TRUE(test::same_bits(right_hand_sides(kept), want_rhs)) << threads << " threads";
    for (const double r : right_hand_sides(bare)) ASSERT_EQ(r, 42.0) << threads << " threads";
  }
}

// A cell's look is worked out again where the thread's table is too short
// to hold the row above until its chunk comes: the same bits as a table
// that holds it, whatever the threads.
TEST(Step2DFV, LooksWorkedOutAgainInAShortTableGiveTheSameBits) {
  for (const std::int32_t threads : {1, 3}) {
    SchemeRun held(300, 5, 1.0, 1.0);
    SchemeRun short_table(300, 5, 1.0, 1.0);
    for (SchemeRun* run : {&held, &short_table}) {
      run->model.step_threads = threads;
      sloshing(*run);
      run->start();
    }
    // The reference table must be long enough for a row of 300 cells and two chunks. If it were
    // not, both runs would work looks out again and the test would compare a path with itself.
    ASSERT_GT(held.model.prepared_work().look_slots, 300U + 2 * kRowsPerChunk);
    SchemeWork2D& w = short_table.model.prepared_work();
    // The fewest slots that hold a chunk and the one after it.
    w.look_slots = 2 * kRowsPerChunk;
    // Slots and tags are emptied along with the new size, so that no look kept from the longer
    // table can be found under the shorter one.
    w.looks.clear();
    w.look_tags.clear();
    held.steps(5);
    short_table.steps(5);
    EXPECT_TRUE(test::same_bits(short_table.state(), held.state())) << threads << " threads";
    // The fluxes are compared as well as the states, because differences in two fluxes of one cell
    // could cancel in its balance.
    const std::vector<double> fh(held.model.border_fluxes().begin(),
                                 held.model.border_fluxes().end());
    const std::vector<double> fs(short_table.model.border_fluxes().begin(),
                                 short_table.model.border_fluxes().end());
    EXPECT_TRUE(test::same_bits(fs, fh)) << threads << " threads";
  }
}

TEST(Step2DFV, NodesBeyondTheSourceCountGetNoBedTerm) {
  SchemeRun run(4, 3, 1.0, 1.0);
  sloshing(run);
  run.start();
  // The count cuts the list of computed nodes after the first one. That node keeps its bed term,
  // nonzero on a sloping bed, and both momentum sources of the others have to be exactly 0.
  run.model.source_node_count = 1;
  run.steps(1);
  const std::span<NODE_2D_FV* const> nodes = run.model.computed_nodes.in_use();
  EXPECT_NE(nodes[0]->source()[1], 0.0);
  for (std::size_t k = 1; k < nodes.size(); ++k) {
    EXPECT_EQ(nodes[k]->source()[1], 0.0);
    EXPECT_EQ(nodes[k]->source()[2], 0.0);
  }
}

TEST(Step2DFV, AveragedBordersSumTheStagesFluxesOrStates) {
  SchemeRun run(4, 3, 1.0, 1.0);
  sloshing(run);
  BORDER_FV_2D* chosen[5] = {};
  std::size_t k = 0;
  for (BORDER_FV_2D* b : run.model.borders) {
    if (border_role(*b) == BorderRole::kFace && k < 5) {
      chosen[k] = b;
      // Five face borders get the averaging codes 1 to 5. Below, code 1 is checked for summed
      // states, code 2 for summed fluxes and code 3 for both, while the scalar sums of codes 4 and
      // 5 stay at 0.
      run.model.average_borders.add_border_to_average_list_2d_fv(b,
                                                                 static_cast<std::uint8_t>(k + 1));
      ++k;
    }
  }
  // The test stops here if fewer faces were found, as the checks below would follow null pointers.
  ASSERT_EQ(k, 5U);
  run.start();
  // A step with one stage of weight 1: the sums are that stage's values.
  run.model.rk_stages = 1;
  run.model.rk_coefficients = {1.0};
  run.steps(1);
  EXPECT_EQ(chosen[1]->flux_sums()[0], chosen[1]->fluxes()[0]);
  EXPECT_NE(chosen[1]->flux_sums()[0], 0.0);
  EXPECT_EQ(chosen[2]->flux_sums()[1], chosen[2]->fluxes()[1]);
  EXPECT_EQ(chosen[0]->value_sums()[1], chosen[0]->unknowns()[1].center_value);
  // Depths here are at least 0.8, so this rules out a match between two zeros.
  EXPECT_GT(chosen[0]->value_sums()[1], 0.5);
  EXPECT_EQ(chosen[2]->value_sums()[1], chosen[2]->unknowns()[1].center_value);
  for (BORDER_FV_2D* b : {chosen[3], chosen[4]}) {
    if (b->scalar_sum_1() != nullptr) {
      EXPECT_EQ(*b->scalar_sum_1(), 0.0);
    }
  }
}

TEST(Step2DFV, ALinearFieldIsRebuiltExactly) {
  for (const std::int8_t limiter : {0, 1, 3}) {
    SchemeSettings s;
    s.limiter = limiter;
    SchemeRun run(5, 5, 2.0, 3.0);
    run.set_all([](double x, double y, double& z, double& h) {
      z = 0.5 + 0.01 * x - 0.02 * y;
      h = 2.0 + 0.03 * x + 0.04 * y;
    });
    run.start();
    run.model.current_stage = 1;
    // The slopes are made from the borders' derivatives, so these have to be computed for the
    // current level first. The middle cell is used because it has neighbours on all four sides.
    for (BORDER_FV_2D* b : run.model.borders) compute_border_derivatives_2d_fv(*b);
    NODE_2D_FV& node = run.cell(3, 3);
    limited_slopes_node_2d_fv(node, limiter, 0.0);
    const SchemeWork2D& w = *run.model.scheme_work();
    const auto r = static_cast<std::size_t>(node.store_row());
    EXPECT_NEAR(w.object_slopes[r].x.h, 0.03, 1e-14) << "limiter " << int{limiter};
    EXPECT_NEAR(w.object_slopes[r].y.h, 0.04, 1e-14) << "limiter " << int{limiter};
    // eta is the surface, bed plus depth, so its slopes are the sums of theirs: 0.01 + 0.03 = 0.04
    // in x and -0.02 + 0.04 = 0.02 in y. On a linear field the differences on both sides agree, so
    // each limiter must return them unchanged.
    EXPECT_NEAR(w.object_slopes[r].x.eta, 0.04, 1e-14) << "limiter " << int{limiter};
    EXPECT_NEAR(w.object_slopes[r].y.eta, 0.02, 1e-14) << "limiter " << int{limiter};
  }
}

TEST(Step2DFV, ManningFrictionDecaysAUniformFlow) {
  // The time step shrinks with the cell size, so the error should halve each time the cells do,
  // and the bounds halve with it.
  const double bounds[3] = {2.9e-3, 1.4e-3, 7e-4};
  const double sizes[3] = {10.0, 5.0, 2.5};
  for (int k = 0; k < 3; ++k) {
    // The channel is 2000 m long at each cell size. Waves from its ends travel at about 2 +
    // sqrt(g) = 5.1 m/s, some 510 m in 100 s, so they do not reach the middle where the discharge
    // is read.
    const auto n = static_cast<std::int32_t>(std::lround(2000.0 / sizes[k]));
    SchemeRun run(n, 3, sizes[k], sizes[k]);
    for (std::int32_t j = 1; j <= 3; ++j)
      for (std::int32_t i = 1; i <= n; ++i) run.set(i, j, 0.0, 1.0, 2.0, 0.0);
    run.set_friction(0.03);
    run.start();
    run.run_to(100.0);
    // At a depth of 1 the friction law reduces to dq/dt = -g n^2 q^2, whose solution is q0 / (1 +
    // g n^2 q0 t). With q0 = 2, n = 0.03 and t = 100 that is 2 / 2.77, about 0.72.
    const double want = 2.0 / (1.0 + scheme2d::kGravity * 0.03 * 0.03 * 2.0 * 100.0);
    const double got = run.qx(n / 2, 2);
    std::printf("Manning decay, dx %.1f: q %.6f, exact %.6f, relative error %.3g\n", sizes[k], got,
                want, std::abs(got - want) / want);
    EXPECT_LE(std::abs(got - want) / want, bounds[k]) << "dx " << sizes[k];
  }
}

TEST(Step2DFV, SideStateFixesOfABorder) {
  struct Case {
    const char* name;
    bool turbulence;  // the turbulence fix, else the dry fix
    std::int8_t side;
    std::vector<double> state;  // the side's unknowns 1 to 6
    std::vector<double> want;
  };
  // The dry fix acts at a depth of 0 or below: it sets the depth and the unknowns after it to 0
  // and keeps the bed. The turbulence fix treats unknowns 5 and 6 as a pair, so one of them at 0
  // or below clears both: -4 and 5 become 0 and 0.
  const std::vector<Case> cases = {
      {"dry, depth 0", false, 1, {3, 0, 1, 2, 4, 5}, {3, 0, 0, 0, 0, 0}},
      {"dry, depth below 0", false, 2, {3, -1e-9, 1, 2, 4, 5}, {3, 0, 0, 0, 0, 0}},
      {"dry, depth above 0", false, 1, {3, 1e-9, 1, 2, 4, 5}, {3, 1e-9, 1, 2, 4, 5}},
      {"dry, side 3", false, 3, {3, 0, 1, 2, 4, 5}, {3, 0, 1, 2, 4, 5}},
      {"turbulence, unknown 5 below 0", true, 1, {3, 1, 1, 2, -4, 5}, {3, 1, 1, 2, 0, 0}},
      {"turbulence, unknown 5 at 0", true, 2, {3, 1, 1, 2, 0, -5}, {3, 1, 1, 2, 0, 0}},
      {"turbulence, both positive", true, 1, {3, 1, 1, 2, 4, 5}, {3, 1, 1, 2, 4, 5}},
  };
  for (const Case& c : cases) {
    MODEL_2D_FV model;
    model.reconstruction = 2;
    const auto mask = test::ring_mask(4, 3, 1.0, 1.0);
    test::build_model_2d_fv(model, *mask, 202);
    BORDER_FV_2D& border = *model.borders[0];
    const std::span<UNKNOWNS_BORDER> u = border.unknowns();
    ASSERT_EQ(u.size(), 6U);
    const auto side_of = [&](std::size_t k) -> double& {
      // Side 3 is neither side of a border. The helper reads the first side for it, so that case
      // shows that the first side is left as it was.
      return c.side == 2 ? *border.side_value(k, false) : *border.side_value(k, true);
    };
    for (std::size_t k = 0; k < 6; ++k) side_of(k) = c.state[k];
    if (c.turbulence) {
      fix_turbulence_state_border_2d_fv(border, c.side);
    } else {
      fix_dry_state_border_2d_fv(border, c.side);
    }
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(side_of(k), c.want[k]) << c.name << ", " << k + 1;
  }
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// Sides rebuilt one at a time, from the current level or from the start
// level with its own slopes: a linear field is met exactly at the face,
// only the listed unknowns of the asked side are written, and the dry fix
// runs only when asked.
TEST(Step2DFV, SidesRebuiltFromEitherLevelOneSideAtATime) {
  SchemeSettings s;
  s.limiter = 1;
  SchemeRun run(5, 5, 2.0, 3.0, s);
  run.set_all([](double x, double y, double& z, double& h) {
    z = 0.5 + 0.01 * x - 0.02 * y;
    h = 2.0 + 0.03 * x + 0.04 * y;
  });
  run.start();
  // The current level another linear field: depth 1 + 0.05 x.
  for (std::int32_t j = 1; j <= 5; ++j) {
    for (std::int32_t i = 1; i <= 5; ++i) {
      // Just the current level is changed. The start level keeps the field set above, so the two
      // levels give different depths at the face and a routine reading the wrong one is caught.
      run.cell(i, j).unknowns()[1].estimation = 1.0 + 0.05 * run.x(i);
    }
  }
  MODEL_2D_FV& model = run.model;
  model.current_stage = 1;
  NODE_2D_FV& node = run.cell(3, 3);
  BORDER_FV_2D& face = *node.right_border();  // at x = 6
  const std::span<UNKNOWNS_BORDER> u = face.unknowns();
  // Both sides are filled with -7 before each call, a value no rebuilt side has here, so a side or
  // unknown that was not asked for still shows it afterwards.
  const auto clear = [&]() {
    for (std::size_t k = 0; k < u.size(); ++k)
      *face.side_value(k, true) = *face.side_value(k, false) = -7.0;
  };
  const double y = run.y(3);

  // Slopes are needed in all cells and not just the middle one, since the second side of the face
  // is rebuilt from the neighbour's slopes.
  for (NODE_2D_FV* n : model.computed_nodes.in_use()) {
    limited_slopes_previous_node_2d_fv(*n, model.limiter, 0.0);
  }
  clear();
  // Unknowns are listed counting from 1, so 2 is the depth, found at index 1. At x = 6 and y = 7.5
  // the start level gives 2 + 0.18 + 0.3 = 2.48 on both sides.
  const std::int32_t depth_only[] = {2};
  reconstruct_sides_previous_border_2d_fv(face, depth_only, true, false);
  EXPECT_NEAR(*face.side_value(1, true), 2.0 + 0.03 * 6.0 + 0.04 * y, 1e-14);
  EXPECT_NEAR(*face.side_value(1, false), 2.0 + 0.03 * 6.0 + 0.04 * y, 1e-14);
  EXPECT_EQ(*face.side_value(0, true), -7.0);  // not listed
  EXPECT_EQ(*face.side_value(2, false), -7.0);

  // For the current level the borders' derivatives have to be refreshed first, since the slopes
  // are taken from them. The slopes of the start level above needed no such pass.
  for (BORDER_FV_2D* b : model.borders) compute_border_derivatives_2d_fv(*b);
  for (NODE_2D_FV* n : model.computed_nodes.in_use()) {
    limited_slopes_node_2d_fv(*n, model.limiter, 0.0);
  }
  clear();
  reconstruct_first_side_border_2d_fv(face, true, false);
  EXPECT_NEAR(*face.side_value(1, true), 1.0 + 0.05 * 6.0, 1e-14);
  EXPECT_NEAR(*face.side_value(0, true), 0.5 + 0.01 * 6.0 - 0.02 * y, 1e-14);
  EXPECT_EQ(*face.side_value(1, false), -7.0);
  clear();
  reconstruct_second_side_border_2d_fv(face, true, false);
  EXPECT_NEAR(*face.side_value(1, false), 1.0 + 0.05 * 6.0, 1e-14);
  EXPECT_EQ(*face.side_value(1, true), -7.0);

  // A slope steep enough to empty the side: kept below 0 without the fix.
  SchemeWork2D& w = *model.scheme_work();
  const auto r = static_cast<std::size_t>(node.store_row());
  // The cell's depth is 1.25 at its centre and the face is 1 away, so a slope of -10 gives -8.75.
  // The surface gets the same slope, so it is the depth that falls and not the bed that rises.
  // With the fix, depth and discharge become 0.
  w.slopes_of_object(r).x.h = -10.0;
  w.slopes_of_object(r).x.eta = -10.0;
  for (const bool fix : {false, true}) {
    clear();
    reconstruct_first_side_border_2d_fv(face, fix, false);
    if (fix) {
      EXPECT_EQ(*face.side_value(1, true), 0.0);
      EXPECT_EQ(*face.side_value(2, true), 0.0);
    } else {
      EXPECT_LT(*face.side_value(1, true), 0.0);
    }
  }
}

// Slopes by the slope kind the settings give: the scheme's (kind 1), the
// tracer's limited (model kind 4: 4), the turbulence pair's unlimited
// means (turbulence model 2: 2), into the node's own slope arrays.
TEST(Step2DFV, SlopesFromBordersByTheSlopeKind) {
  struct Case {
    const char* name;
    std::int32_t model_kind;
    std::int8_t turbulence;
    std::int32_t slope_kind;
    double slope_5;  // of the middle cell in x
  };
  const std::vector<Case> cases = {
      {"tracer, limited", 4, 0, 4, 0.4},
      {"turbulence pair, means", 202, 2, 2, 1.1},
  };
  for (const Case& c : cases) {
    MODEL_2D_FV model;
    model.reconstruction = 2;
    const auto mask = test::ring_mask(5, 3, 1.0, 1.0);
    test::build_model_2d_fv(model, *mask, c.model_kind);
    model.turbulence_model = c.turbulence;
    model.fill_lists_2d_fv();
    ASSERT_EQ(slope_kind_2d_fv(model), c.slope_kind) << c.name;
    // The limiter's slope (2 x 0.2 / 1.1 of (3.2 - 1) / 1) is below the
    // central one, 1.1.
    const double tracer[3] = {1.0, 3.0, 3.2};
    std::vector<NODE_2D_FV*> cells;
    for (NODE_2D_FV* n : model.computed_nodes.in_use()) cells.push_back(n);
    ASSERT_EQ(cells.size(), 3U);
    // The cells are sorted by column so that the one in the middle is known whatever order the
    // list has.
    std::sort(cells.begin(), cells.end(),
              [](const NODE_2D_FV* a, const NODE_2D_FV* b) { return a->index_i < b->index_i; });
    for (std::size_t k = 0; k < 3; ++k) {
      // This call gives the node its own slope arrays and returns the slope kind. It has to come
      // before the slopes are computed, which are written into these arrays.
      EXPECT_EQ(setup_derivatives_node_2d_fv(*cells[k]), c.slope_kind);
      ASSERT_EQ(cells[k]->derivative_values_x().size(),
                static_cast<std::size_t>(model.unknown_count + model.extra_unknown_count));
      cells[k]->unknowns()[4].estimation = tracer[k];
      if (c.slope_kind == 2) cells[k]->unknowns()[5].estimation = 2.0 * tracer[k];
    }
    NODE_2D_FV& middle = *cells[1];
    for (BORDER_FV_2D* b : model.borders) {
      const std::span<double> d = b->derivative_values();
      for (double& v : d) v = 0.0;
    }
    // The derivatives are set by hand to the differences of the tracer values over a cell of size
    // 1. Limited, the slope is held to twice the smaller one, 0.4; unlimited, it is their mean, (2
    // + 0.2) / 2 = 1.1.
    middle.left_border()->derivative_values()[4] = 2.0;
    middle.right_border()->derivative_values()[4] = 0.2;
    if (c.slope_kind == 2) {
      middle.left_border()->derivative_values()[5] = 4.0;
      // This is not the difference between the cells' values, which would be 0.4. The expected
      // slope of 3 is the mean of 4 and 2, so it shows that the means are taken from the borders
      // and not from the neighbouring cells, which would give 2.2.
      middle.right_border()->derivative_values()[5] = 2.0;
    }
    slopes_from_borders_node_2d_fv(middle, 1, 0.0);
    EXPECT_NEAR(middle.derivative_values_x()[4], c.slope_5, 1e-14) << c.name;
    EXPECT_EQ(middle.derivative_values_y()[4], 0.0) << c.name;
    if (c.slope_kind == 2) {
      EXPECT_EQ(middle.derivative_values_x()[5], 3.0) << c.name;
    }
  }
  // Kind 1: the scheme's slopes, which rebuild a linear field.
  SchemeRun run(3, 3, 1.0, 1.0);
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.0;
    h = 1.0 + 0.1 * x;
  });
  run.start();
  run.model.current_stage = 1;
  for (BORDER_FV_2D* b : run.model.borders) compute_border_derivatives_2d_fv(*b);
  slopes_from_borders_node_2d_fv(run.cell(2, 2), 1, 0.0);
  EXPECT_NEAR(run.model.scheme_work()
                  ->object_slopes[static_cast<std::size_t>(run.cell(2, 2).store_row())]
                  .x.h,
              0.1, 1e-14);
}

// The node operations outside the step, as a table of their cases.
TEST(Step2DFV, DischargeDepthTurbulenceFloorAndGridCopy) {
  SchemeRun run(3, 2, 1.0, 1.0);
  NODE_2D_FV& node = run.cell(2, 1);
  const std::span<UNKNOWNS_NODE> u = node.unknowns();
  u[1] = {1.0, 2.0, 3.0};  // level 1, 2, 3
  u[2] = {3.0, 6.0, 0.0};
  u[3] = {4.0, 8.0, 0.0};
  struct Level {
    std::int8_t code;
    double q;
    double h;
  };
  // Codes 3, 1 and 2 pick the first, second and third value of each unknown. The discharge is the
  // length of the vector, so 3 and 4 give 5, and 6 and 8 give 10. For codes 0 and 4 the discharge
  // comes back as 0 and the depth is still the -1 it went in with.
  for (const Level& c : std::vector<Level>{
           {3, 5.0, 1.0}, {1, 10.0, 2.0}, {2, 0.0, 3.0}, {0, 0.0, -1.0}, {4, 0.0, -1.0}}) {
    double q = -1.0;
    double h = -1.0;
    discharge_and_depth_node_2d_fv(node, c.code, q, h);
    EXPECT_EQ(q, c.q) << "code " << int{c.code};
    EXPECT_EQ(h, c.h) << "code " << int{c.code};
  }

  // Under limiter 7 both turbulence unknowns are replaced by 1e-10, even from 0.5 and 0.25. Under
  // limiter 1 the initial values are kept.
  for (const std::int8_t limiter : {7, 1}) {
    MODEL_2D_FV model;
    model.reconstruction = 2;
    const auto mask = test::ring_mask(4, 3, 1.0, 1.0);
    test::build_model_2d_fv(model, *mask, 202);
    model.limiter = limiter;
    NODE_2D_FV& n = *model.all_nodes[0];
    n.unknowns()[4].previous_value = 0.5;
    n.unknowns()[5].previous_value = 0.25;
    init_turbulence_node_2d_fv(n);
    EXPECT_EQ(n.unknowns()[4].previous_value, limiter == 7 ? 1e-10 : 0.5);
    EXPECT_EQ(n.unknowns()[5].previous_value, limiter == 7 ? 1e-10 : 0.25);
  }

  for (std::int32_t j = 1; j <= 2; ++j) {
    for (std::int32_t i = 1; i <= 3; ++i) {
      run.set(i, j, 0.0, 0.1 * i + j);
      run.cell(i, j).auxiliary_values()[0] = 0.03 * i;
    }
  }
  QUOR_REAL_2D grid;
  // The grid covers the ring as well as the cells, so a rectangle of 3 by 2 needs 5 by 4, and cell
  // (3, 2) is found at (4, 3).
  grid.nbx = 5;
  grid.nby = 4;
  grid.allocate_data_real_2d();
  nodes_to_array_2d_fv(run.model, grid, 2);
  EXPECT_EQ(grid.value(3, 2), static_cast<float>(0.2 + 1.0));  // cell (2, 1) of the rectangle
  EXPECT_EQ(grid.value(4, 3), static_cast<float>(0.3 + 2.0));
  // Positive codes choose an unknown and negative ones an auxiliary value, so -1 reads the first
  // of these: 0.03 x 3 = 0.09 in the third column. Codes outside both ranges are refused, as 5 and
  // -9 show.
  nodes_to_array_2d_fv(run.model, grid, -1);
  EXPECT_EQ(grid.value(4, 3), static_cast<float>(0.09));
  EXPECT_THROW(nodes_to_array_2d_fv(run.model, grid, 5), ArgumentError);
  EXPECT_THROW(nodes_to_array_2d_fv(run.model, grid, -9), ArgumentError);
  QUOR_REAL_2D small;
  // A grid of 2 by 2 cannot take the model's 5 by 4 addresses, so it has to be refused, although
  // the code asked for is a valid one.
  small.nbx = 2;
  small.nby = 2;
  small.allocate_data_real_2d();
  EXPECT_THROW(nodes_to_array_2d_fv(run.model, small, 2), ArgumentError);
}

}  // namespace
}  // namespace vorozo
