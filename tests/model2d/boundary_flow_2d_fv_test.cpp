// Rivers in and out through the weak conditions: walls carry no mass, an
// imposed inflow adds exactly its volume, a free outflow books what
// leaves, a channel reaches Manning's normal depth and a subcritical flow
// over a bump its Bernoulli profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/process.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/boundary_2d_fv.hpp"
#include "model2d/support/scheme_support.hpp"
#include "parameters/tabular_values.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::SchemeRun;

// The left outer border of the rectangle's row j.
BORDER_FV_2D* left_edge(SchemeRun& run, std::int32_t j) {
  return run.cell(1, j).left_border();
}

// Kind and values on every left (right) outer border, as a ".cl" gives
// them: global cell (2, j + 1) orientation 1 is the left edge of row j.
void left_condition(SchemeRun& run, std::int8_t kind, double value) {
  for (std::int32_t j = 1; j <= run.ny; ++j)
    run.model.impose_weak_condition_2d_fv(2, j + 1, 1, kind, value);
}
void right_condition(SchemeRun& run, std::int8_t kind, double value) {
  for (std::int32_t j = 1; j <= run.ny; ++j) {
    run.model.impose_weak_condition_2d_fv(run.nx + 2, j + 1, 1, kind, value);
  }
}

TEST(BoundaryFlow2DFV, AWallCarriesNoMassAtAll) {
  // A tilted lake sloshing in a closed box, with a Froude condition on a
  // border the step must ignore (kind 7 acts as a wall).
  SchemeRun run(12, 6, 1.0, 1.0);
  run.set_all([](double x, double y, double& z, double& h) {
    z = 0.05 * y;
    h = 1.0 + 0.1 * x;
  });
  TemporaryDirectory dir("vorozo-walls-");
  run.model.verbose = false;
  run.model.logs[0].open_log_file(dir.file("run"), 0);
  run.model.impose_weak_condition_2d_fv(2, 3, 1, 7, 1.0);
  run.model.impose_weak_condition_2d_fv(2, 4, 1, 7, 1.0);
  run.model.impose_weak_condition_2d_fv(3, 2, 2, 61, 1.0);
  run.start();
  run.model.logs[0].close_log_file();
  const std::string log = test::read_file(dir.file("run.log"));
  for (const char* kind : {"kind 7 ", "kind 61 "}) {
    const auto first = log.find(kind);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(kind, first + 1), std::string::npos) << log;
  }
  const double v0 = run.volume();
  for (int k = 0; k < 50; ++k) {
    run.step();
    for (BORDER_FV_2D* b : run.model.borders) {
      if (b->left_node() != b->right_node()) continue;
      EXPECT_EQ(b->fluxes()[0], 0.0);
      EXPECT_EQ(b->fluxes()[5], 0.0);
    }
  }
  EXPECT_NEAR(run.volume(), v0, 1e-12 * v0);
  EXPECT_EQ(run.model.booked_boundary_volume, 0.0);
}

TEST(BoundaryFlow2DFV, AnInflowChangedEveryStepAddsExactlyItsVolume) {
  SchemeRun run(10, 4, 1.0, 0.5);
  run.set_all([](double, double, double& z, double& h) {
    z = 0.0;
    h = 0.3;
  });
  left_condition(run, 3, 0.0);
  run.start();
  const double v0 = run.volume();
  double added = 0.0;
  for (int k = 0; k < 200; ++k) {
    const double q = 0.05 + 0.04 * std::sin(0.1 * k);
    for (std::int32_t j = 1; j <= run.ny; ++j) left_edge(run, j)->bc_values()[1] = q;
    run.step();
    added += q * run.ny * run.dy * run.model.dt;
  }
  EXPECT_NEAR(run.volume() - v0, added, 1e-12 * added);
  EXPECT_NEAR(run.model.booked_boundary_volume, added, 1e-12 * added);
}

TEST(BoundaryFlow2DFV, AHydrographFromZeroIntoADryBasin) {
  // 0 to 0.2 m2/s over 100 s on the left edge of a dry flat basin: the
  // first step cannot span the run, and what came in is the integral.
  SchemeRun run(10, 3, 1.0, 1.0);
  run.set_friction(0.03);
  left_condition(run, 3, 0.0);
  for (std::int32_t j = 1; j <= run.ny; ++j) {
    left_edge(run, j)->extras().bc_series = test::series_of({{0.0, 0.0}, {100.0, 0.2}});
  }
  run.start();
  run.model.end_time = 50.0;
  run.step();
  EXPECT_LT(run.model.dt, 50.0);
  EXPECT_GT(run.model.dt, 0.0);
  run.run_to(50.0);
  EXPECT_GT(run.model.iteration, 2);
  // Heun's stages take the series at t and at t + dt: the trapezoid of a
  // linear series is its integral.
  const double added = 0.5 * 0.2 * 50.0 * 50.0 / 100.0 * run.ny * run.dy;
  EXPECT_NEAR(run.volume(), added, 1e-12 * added);
  EXPECT_NEAR(run.model.booked_boundary_volume, added, 1e-12 * added);
}

// A breach onto a dry plain of 5 m cells, Manning 0.05: two bottom borders
// let in 0 to 1 m2/s over the first hour. The steps, and when the gauges
// 25 m and 50 m up the axis first hold 1 cm, for a run to `until`.
struct Breach {
  std::vector<double> steps;
  double arrival[2] = {-1.0, -1.0};
};

Breach breach_onto_a_dry_plain(double until) {
  SchemeRun run(16, 24, 5.0, 5.0);
  run.set_friction(0.05);
  for (const std::int32_t i : {8, 9}) {
    run.model.impose_weak_condition_2d_fv(i + 1, 2, 2, 3, 0.0);
    run.cell(i, 1).down_border()->extras().bc_series =
        test::series_of({{0.0, 0.0}, {3600.0, 1.0}, {1e5, 1.0}});
  }
  run.start();
  run.model.end_time = until;
  Breach b;
  const NODE_2D_FV* gauges[2] = {&run.cell(8, 6), &run.cell(8, 11)};
  while (until - run.model.current_time > 1e-9) {
    run.step();
    b.steps.push_back(run.model.dt);
    for (int g = 0; g < 2; ++g) {
      if (b.arrival[g] < 0.0 && gauges[g]->unknowns()[1].previous_value > 0.01) {
        b.arrival[g] = run.model.current_time;
      }
    }
  }
  return b;
}

TEST(BoundaryFlow2DFV, AHydrographOntoADryPlainIsNotSteppedOverWhateverTheEndTime) {
  const Breach shorter = breach_onto_a_dry_plain(600.0);
  const Breach longer = breach_onto_a_dry_plain(1800.0);
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE("gauge " + std::to_string(g + 1));
    ASSERT_GT(shorter.arrival[g], 0.0);
    ASSERT_GT(longer.arrival[g], 0.0);
    EXPECT_NEAR(shorter.arrival[g], longer.arrival[g], 0.005 * longer.arrival[g]);
  }
  // The flood's own step once it runs: when it reaches the first gauge.
  for (const Breach* b : {&shorter, &longer}) {
    double t = 0.0;
    double running = 0.0;
    for (const double step : b->steps) {
      t += step;
      if (t >= b->arrival[0]) {
        running = step;
        break;
      }
    }
    ASSERT_GT(running, 0.0);
    const double longest = *std::max_element(b->steps.begin() + 1, b->steps.end());
    EXPECT_LE(longest, 10.0 * running);
  }
}

TEST(BoundaryFlow2DFV, AConditionFollowsItsSeriesAtTThenAtTPlusDt) {
  for (const std::int32_t stages : {1, 2}) {
    SCOPED_TRACE(stages);
    test::SchemeSettings s;
    s.stages = stages;
    SchemeRun run(4, 1, 1.0, 1.0, s);
    run.set_all([](double, double, double& z, double& h) {
      z = 0.0;
      h = 1.0;
    });
    left_condition(run, 1, 0.0);
    BORDER_FV_2D& b = *left_edge(run, 1);
    b.extras().bc_series = test::series_of({{0.0, 1.0}, {10.0, 2.0}});
    run.start();
    run.model.current_time = 2.0;
    run.model.end_time = 100.0;
    run.model.compute_dt();
    run.model.iterate_onlyone_step_2d_fv();
    const double t = stages == 1 ? 2.0 : 2.0 + run.model.dt;
    EXPECT_DOUBLE_EQ(b.bc_values()[0], 1.0 + t / 10.0);
  }
}

TEST(BoundaryFlow2DFV, AWaveLeavesThroughAFreeOutflow) {
  // A mound of water on a flat channel; its right end open.
  SchemeRun run(60, 1, 0.5, 0.5);
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.0;
    h = 0.5 + 0.4 * std::exp(-(x - 15.0) * (x - 15.0) / 4.0);
  });
  right_condition(run, 5, 0.0);
  run.start();
  const double v0 = run.volume();
  run.run_to(20.0);
  const double out = v0 - run.volume();
  EXPECT_GT(out, 0.05 * v0);
  EXPECT_NEAR(-run.model.booked_boundary_volume, out, 1e-12 * v0);
}

TEST(BoundaryFlow2DFV, ManningNormalDepthInASlopingChannel) {
  if (test::sanitized_build) GTEST_SKIP() << "a steady state: release build only";
  const double q = 1.0;
  const double n = 0.03;
  const double slope = 1e-3;
  const double normal = std::pow(q * n / std::sqrt(slope), 0.6);
  SchemeRun run(100, 1, 2.0, 2.0);
  run.set_friction(n);
  const double length = run.nx * run.dx;
  run.set_all([&](double x, double, double& z, double& h) {
    z = slope * (length - x);
    h = 1.1 * normal;
  });
  left_condition(run, 3, q);
  right_condition(run, 5, 0.0);
  run.start();
  run.run_to(3000.0);
  for (std::int32_t i = run.nx / 4 + 1; i <= 3 * run.nx / 4; ++i) {
    EXPECT_NEAR(run.h(i, 1), normal, 0.01 * normal) << i;
    EXPECT_NEAR(run.qx(i, 1), q, 0.01 * q) << i;
  }
}

TEST(BoundaryFlow2DFV, SubcriticalFlowOverABump) {
  if (test::sanitized_build) GTEST_SKIP() << "a steady state: release build only";
  const double q = 4.42;
  const double g = 9.81;
  SchemeRun run(100, 1, 0.25, 0.25);
  const auto bed = [](double x) {
    return x > 8.0 && x < 12.0 ? 0.2 - 0.05 * (x - 10.0) * (x - 10.0) : 0.0;
  };
  run.set_all([&](double x, double, double& z, double& h) {
    z = bed(x);
    h = 2.0 - z;
  });
  for (std::int32_t i = 1; i <= run.nx; ++i) run.cell(i, 1).unknowns()[2].previous_value = q;
  left_condition(run, 3, q);
  right_condition(run, 1, 2.0);
  run.start();
  run.run_to(200.0);
  // The energy head of the outlet, and the subcritical root in each cell.
  const double head = q * q / (2.0 * g * 4.0) + 2.0;
  for (std::int32_t i = 1; i <= run.nx; ++i) {
    const double z = bed(run.x(i));
    double lo = std::cbrt(q * q / g);
    double hi = head - z;
    for (int k = 0; k < 200; ++k) {
      const double mid = 0.5 * (lo + hi);
      (q * q / (2.0 * g * mid * mid) + mid + z > head ? hi : lo) = mid;
    }
    const double exact = 0.5 * (lo + hi);
    EXPECT_NEAR(run.h(i, 1), exact, 0.01 * exact) << i;
    EXPECT_NEAR(run.qx(i, 1), q, 0.005 * q) << i;
  }
}

TEST(BoundaryFlow2DFV, GhostStatesByKind) {
  using scheme2d::CellState;
  using scheme2d::WeakCondition;
  const CellState inner{1.0, 2.0, 1.0, 0.5};  // z, h, qx, qy
  // Kind 5: the inner state; kind 1 at the inner depth and kind 2 at its
  // level: the same depth and the inner outward speed.
  for (const bool a : {true, false}) {
    const CellState free = scheme2d::ghost_state(inner, {5}, 1, a);
    EXPECT_EQ(free.h, inner.h);
    EXPECT_EQ(free.qx, inner.qx);
    const CellState depth = scheme2d::ghost_state(inner, {1, 2.0}, 1, a);
    const CellState level = scheme2d::ghost_state(inner, {2, 3.0}, 1, a);
    EXPECT_EQ(depth.h, 2.0);
    EXPECT_EQ(level.h, 2.0);
    EXPECT_NEAR(depth.qx, inner.qx, 1e-12);
    // Kind 3: the imposed discharge and the outgoing invariant kept.
    const CellState flow = scheme2d::ghost_state(inner, {3, 0.0, -0.7, 0.2}, 1, a);
    EXPECT_NEAR(flow.qx, -0.7, 1e-12);
    EXPECT_NEAR(flow.qy, 0.2, 1e-12);
    const double out = a ? 1.0 : -1.0;
    const double r_inner = out * inner.qx / inner.h + 2.0 * std::sqrt(9.81 * inner.h);
    const double r_ghost = out * flow.qx / flow.h + 2.0 * std::sqrt(9.81 * flow.h);
    EXPECT_NEAR(r_ghost, r_inner, 1e-9);
  }
  // Kind 4 with Froude 1: a critical ghost.
  const CellState froude = scheme2d::ghost_state(inner, {4, 1.0}, 1, true);
  EXPECT_NEAR(froude.qx / froude.h, std::sqrt(9.81 * froude.h), 1e-12);
  // The flux of kind 3 carries exactly its discharge times the length.
  double f[6] = {};
  scheme2d::boundary_flux(inner, inner, {3, 0.0, 0.37, 0.0}, 2, false, 4,
                          scheme2d::Hydrostatic::kLimitedBed, 1.5, f);
  EXPECT_EQ(f[0], 0.37 * 1.5);
  EXPECT_EQ(f[5], f[0]);
}

TEST(BoundaryFlow2DFV, TheObjectSweepsGiveTheArrayPassesStatesBitForBit) {
  // Every kind with a ghost on one box: an inflow following its series on
  // the left, a depth on the right, a free outflow below, a level above,
  // a Froude number on one of the top borders.
  const auto run_with = [](bool objects) {
    SchemeRun run(8, 5, 1.0, 0.5);
    run.set_friction(0.02);
    run.set_all([](double x, double y, double& z, double& h) {
      z = 0.02 * x + 0.01 * y;
      h = 0.6 - z + 0.05 * std::sin(x);
    });
    left_condition(run, 3, 0.0);
    for (std::int32_t j = 1; j <= run.ny; ++j) {
      left_edge(run, j)->extras().bc_series = test::series_of({{0.0, 0.1}, {5.0, 0.3}});
    }
    for (std::int32_t j = 1; j <= run.ny; ++j) {
      run.model.impose_weak_condition_2d_fv(run.nx + 2, j + 1, 1, 1, 0.45);
    }
    for (std::int32_t i = 1; i <= run.nx; ++i) {
      run.model.impose_weak_condition_2d_fv(i + 1, 2, 2, 5, 0.0);
      run.model.impose_weak_condition_2d_fv(i + 1, run.ny + 2, 2, i == 4 ? 4 : 2,
                                            i == 4 ? 0.5 : 0.62);
    }
    run.model.object_sweeps = objects;
    run.start();
    run.steps(60);
    return std::make_pair(run.state(), run.model.booked_boundary_volume);
  };
  const auto arrays = run_with(false);
  const auto objects = run_with(true);
  EXPECT_TRUE(test::same_bits(arrays.first, objects.first));
  EXPECT_EQ(arrays.second, objects.second);
  EXPECT_NE(arrays.second, 0.0);
}

}  // namespace
}  // namespace vorozo
