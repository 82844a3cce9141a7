// The shallow-water scheme against what it must keep and what it must
// reach: a lake at rest stays at rest, a closed box keeps its volume, the
// dam breaks of Stoker and Ritter converge to their exact solutions, the
// passes over the arrays give the operations' states bit for bit whatever
// the threads, and the cells' limiter is the general limiter's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "model2d/scheme_2d_fv.hpp"
#include "model2d/support/scheme_support.hpp"
#include "numerics/slope_limiter.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::SchemeRun;
using test::SchemeSettings;

// A bed with a bump island, a rough patch and an emerged block, under a
// still level of 1 m above base (cells above it dry).
void lake_bed(double base, double x, double y, double& z, double& h) {
  const double bump = 1.3 * std::exp(-((x - 30.0) * (x - 30.0) + (y - 20.0) * (y - 20.0)) / 40.0);
  const double rough = 0.2 * std::sin(1.7 * x) * std::cos(2.3 * y) + 0.05 * std::sin(5.1 * x * y);
  const double block = x > 55.0 && x < 65.0 && y > 10.0 && y < 18.0 ? 2.0 : 0.0;
  z = base + bump + rough + block;
  h = std::max(0.0, (base + 1.0) - z);
}

TEST(Scheme2DFV, LakeAtRestStaysAtRestWetAndDry) {
  struct Case {
    std::int8_t choice;
    scheme2d::Hydrostatic variant;
    std::int8_t reconstruction;
    double base;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {4, scheme2d::Hydrostatic::kLimitedBed, 2, 0.0, 1e-12},
      {1, scheme2d::Hydrostatic::kLimitedBed, 2, 0.0, 1e-12},
      {4, scheme2d::Hydrostatic::kHighestBed, 2, 0.0, 1e-12},
      {1, scheme2d::Hydrostatic::kHighestBed, 2, 0.0, 1e-12},
      {4, scheme2d::Hydrostatic::kLimitedBed, 1, 0.0, 1e-12},
      {1, scheme2d::Hydrostatic::kHighestBed, 1, 0.0, 1e-12},
      {4, scheme2d::Hydrostatic::kLimitedBed, 2, 1000.0, 1e-12},
      {1, scheme2d::Hydrostatic::kHighestBed, 2, 1000.0, 1e-12},
      {4, scheme2d::Hydrostatic::kHighestBed, 1, 1000.0, 1e-12},
  };
  for (const Case& c : cases) {
    SchemeSettings s;
    s.choice = c.choice;
    s.reconstruction = c.reconstruction;
    SchemeRun run(80, 40, 1.0, 1.0, s);
    run.model.hydrostatic = c.variant;
    run.set_all([&](double x, double y, double& z, double& h) { lake_bed(c.base, x, y, z, h); });
    run.set_friction(0.03);
    run.start();
    std::vector<bool> dry;
    for (std::int32_t j = 1; j <= 40; ++j)
      for (std::int32_t i = 1; i <= 80; ++i) dry.push_back(run.h(i, j) == 0.0);
    run.steps(test::sanitized_build ? 50 : 1000);
    double worst_level = 0.0;
    double worst_q = 0.0;
    bool dry_stayed = true;
    std::size_t k = 0;
    for (std::int32_t j = 1; j <= 40; ++j) {
      for (std::int32_t i = 1; i <= 80; ++i, ++k) {
        if (dry[k]) {
          dry_stayed = dry_stayed && !run.cell(i, j).wet;
          continue;
        }
        worst_level = std::max(worst_level, std::abs(run.z(i, j) + run.h(i, j) - (c.base + 1.0)));
        worst_q = std::max({worst_q, std::abs(run.qx(i, j)), std::abs(run.qy(i, j))});
      }
    }
    const std::string name = "choice " + std::to_string(c.choice) + ", variant " +
                             std::to_string(static_cast<int>(c.variant)) + ", reconstruction " +
                             std::to_string(c.reconstruction) + ", base " + std::to_string(c.base);
    std::printf("lake at rest, %s: |eta - eta0| %.3g, |q| %.3g\n", name.c_str(), worst_level,
                worst_q);
    EXPECT_LE(worst_level, c.tolerance) << name;
    EXPECT_LE(worst_q, c.tolerance) << name;
    EXPECT_TRUE(dry_stayed) << name;
  }
}

// A 1000 m channel three cells wide, the dam at 500 m, run to 40 s; the
// relative L1 error of the depth along the middle row.
double dam_break_error(double h_left, double h_right, double size, const SchemeSettings& s,
                       double* front = nullptr) {
  const auto n = static_cast<std::int32_t>(std::lround(1000.0 / size));
  SchemeRun run(n, 3, size, size, s);
  run.set_all([&](double x, double, double& z, double& h) {
    z = 0.0;
    h = x < 500.0 ? h_left : h_right;
  });
  run.start();
  run.run_to(40.0);
  const test::DamBreak exact(h_left, h_right);
  double error = 0.0;
  double norm = 0.0;
  double reach = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    const double h = run.h(i, 2);
    const double want = exact.depth(run.x(i) - 500.0, 40.0);
    error += std::abs(h - want);
    norm += std::abs(want);
    EXPECT_GE(h, 0.0);
    if (h > 1e-3) reach = run.x(i);
  }
  if (front != nullptr) *front = reach;
  return error / norm;
}

TEST(Scheme2DFV, DamBreaksConvergeToTheirExactSolutions) {
  if (test::sanitized_build) GTEST_SKIP() << "a refinement study: release build only";
  struct Case {
    const char* name;
    double h_left;
    double h_right;
    std::int8_t choice;
    std::int8_t reconstruction;
    double froude;
    double bounds[3];
    double order;
  };
  const std::vector<Case> cases = {
      {"Stoker, central-upwind", 10.0, 1.0, 4, 2, 20.0, {4.9e-3, 2.6e-3, 1.25e-3}, 0.8},
      {"Stoker, central", 10.0, 1.0, 1, 2, 20.0, {5.6e-3, 2.9e-3, 1.45e-3}, 0.8},
      {"Stoker, constant", 10.0, 1.0, 4, 1, 20.0, {2.3e-2, 1.3e-2, 7.5e-3}, 0.7},
      {"Ritter, central-upwind", 1.0, 0.0, 4, 2, 1e6, {4.3e-3, 2.2e-3, 1.1e-3}, 0.8},
      {"Ritter, central", 1.0, 0.0, 1, 2, 1e6, {5.8e-3, 2.9e-3, 1.5e-3}, 0.8},
  };
  const double sizes[3] = {4.0, 2.0, 1.0};
  for (const Case& c : cases) {
    SchemeSettings s;
    s.choice = c.choice;
    s.reconstruction = c.reconstruction;
    s.froude = c.froude;
    double errors[3];
    double fronts[3];
    for (int k = 0; k < 3; ++k) {
      errors[k] = dam_break_error(c.h_left, c.h_right, sizes[k], s, &fronts[k]);
      EXPECT_LE(errors[k], c.bounds[k]) << c.name << ", dx " << sizes[k];
    }
    const double order = std::log2(errors[0] / errors[2]) / 2.0;
    std::printf("%s: L1 %.3g %.3g %.3g, order %.2f, front %.1f %.1f %.1f\n", c.name, errors[0],
                errors[1], errors[2], order, fronts[0], fronts[1], fronts[2]);
    EXPECT_GE(order, c.order) << c.name;
    if (c.h_right == 0.0) {
      EXPECT_NEAR(fronts[2], 738.7, 12.0) << c.name;
      // The exact front of depths above 1 mm.
      EXPECT_LT(std::abs(fronts[1] - 738.7), std::abs(fronts[0] - 738.7)) << c.name;
      EXPECT_LT(std::abs(fronts[2] - 738.7), std::abs(fronts[1] - 738.7)) << c.name;
    }
  }
}

// The faces' speeds against the cells' ones: the effective Courant number
// of a run stays near the chosen one (within 12.4 % in these runs, the
// reconstructed sides being a little deeper or faster than their cells),
// and the end of a run writes it to the log.
TEST(Scheme2DFV, TheFacesSeeTheChosenCourantNumber) {
  struct Case {
    const char* name;
    double h_left;
    double h_right;
    std::int8_t choice;
    double courant;
  };
  const std::vector<Case> cases = {
      {"Stoker, central-upwind", 10.0, 1.0, 4, 0.25},
      {"Stoker, central", 10.0, 1.0, 1, 0.25},
      {"Ritter, central-upwind", 1.0, 0.0, 4, 0.25},
      {"Ritter, central-upwind, 0.1", 1.0, 0.0, 4, 0.1},
      {"Ritter, central", 1.0, 0.0, 1, 0.45},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SchemeSettings s;
    s.choice = c.choice;
    s.courant = c.courant;
    s.froude = 1e6;
    SchemeRun run(250, 3, 4.0, 4.0, s);
    run.set_all([&](double x, double, double& z, double& h) {
      z = 0.0;
      h = x < 500.0 ? c.h_left : c.h_right;
    });
    run.start();
    run.run_to(40.0);
    const double effective = run.model.effective_courant_number;
    std::printf("%s, Cr %.2f: effective %.4f\n", c.name, c.courant, effective);
    EXPECT_GE(effective, 0.9 * c.courant) << c.name;
    EXPECT_LE(effective, 1.2 * c.courant) << c.name;
    run.model.logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
    run.model.write_effective_courant_2d_fv();
    run.model.logs[0].close_log_file();
    const std::string log = test::read_file(dir.file("run.log"));
    EXPECT_NE(log.find("Effective Courant number"), std::string::npos) << log;
  }
}

// Ritter's dam break (1 m against a dry bed, no friction) on a 120 m
// channel three cells wide, the dam at 40 m, at 10 s: how far the front
// (the last cell centre deeper than 1 mm) is behind the exact one (where
// the exact depth falls to 1 mm).
double ritter_front_lag(double size, double froude) {
  SchemeSettings s;
  s.froude = froude;
  const auto n = static_cast<std::int32_t>(std::lround(120.0 / size));
  SchemeRun run(n, 3, size, size, s);
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.0;
    h = x < 40.0 ? 1.0 : 0.0;
  });
  run.start();
  run.run_to(10.0);
  double front = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (run.h(i, 2) > 1e-3) front = run.x(i);
  }
  const double g = scheme2d::kGravity;
  const double exact = 40.0 + 10.0 * (2.0 * std::sqrt(g) - 3.0 * std::sqrt(g * 1e-3));
  return exact - front;
}

TEST(Scheme2DFV, TheDefaultFroudeCapLetsARitterFrontRunAtItsSpeed) {
  const double sizes[3] = {0.5, 0.25, 0.125};
  double lags[3];
  for (int k = 0; k < 3; ++k) {
    lags[k] = ritter_front_lag(sizes[k], 20.0);
    std::printf("Ritter front at 10 s, %.3f m cells, cap 20: %.3f m behind\n", sizes[k], lags[k]);
    // The front's thin film is no runaway: the cap leaves it alone.
    EXPECT_EQ(lags[k], ritter_front_lag(sizes[k], 1e6)) << "cells " << sizes[k];
  }
  for (int k = 1; k < 3; ++k) EXPECT_LE(lags[k], 0.5 * lags[k - 1]) << "cells " << sizes[k];
  EXPECT_LT(lags[2], 0.5);
}

// Where the cap does not act, it changes nothing: a wet dam break and a
// tilted lake sloshing over a bump give the uncapped states bit for bit.
TEST(Scheme2DFV, WhereTheFroudeCapDoesNotActTheStatesAreTheUncappedOnes) {
  const auto run_with = [](double froude, bool stoker) {
    SchemeSettings s;
    s.froude = froude;
    SchemeRun run(60, 4, 1.0, 1.0, s);
    run.set_all([&](double x, double y, double& z, double& h) {
      z = stoker ? 0.0 : 0.4 * std::exp(-(x - 30.0) * (x - 30.0) / 20.0) + 0.01 * y;
      h = stoker ? (x < 30.0 ? 4.0 : 1.0) : std::max(0.0, 1.0 + 0.01 * x - z);
    });
    run.set_friction(0.02);
    run.start();
    run.steps(200);
    return run.state();
  };
  for (const bool stoker : {true, false}) {
    SCOPED_TRACE(stoker ? "wet dam break" : "tilted lake");
    EXPECT_TRUE(test::same_bits(run_with(20.0, stoker), run_with(1e6, stoker)));
  }
}

// Thacker's planar surface rotating in a paraboloid (a = 1 m, h0 = 0.1 m,
// eta = 0.5, a 4 m square): after one period the state it started from.
// The relative L1 error of the depth at n cells a side.
double thacker_error(std::int32_t n) {
  const double a = 1.0;
  const double h0 = 0.1;
  const double eta = 0.5;
  const double omega = std::sqrt(2.0 * scheme2d::kGravity * h0) / a;
  const double size = 4.0 / n;
  SchemeRun run(n, n, size, size);
  const auto bed = [&](double x, double y) {
    const double r2 = (x - 2.0) * (x - 2.0) + (y - 2.0) * (y - 2.0);
    return -h0 * (1.0 - r2 / (a * a));
  };
  const auto depth = [&](double x, double y) {
    return std::max(0.0, eta * h0 / (a * a) * (2.0 * (x - 2.0) - eta) - bed(x, y));
  };
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      const double h = depth(run.x(i), run.y(j));
      run.set(i, j, bed(run.x(i), run.y(j)), h, 0.0, h * eta * omega);
    }
  }
  run.start();
  run.run_to(2.0 * M_PI / omega);
  double error = 0.0;
  double norm = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) {
    for (std::int32_t i = 1; i <= n; ++i) {
      const double want = depth(run.x(i), run.y(j));
      EXPECT_GE(run.h(i, j), 0.0);
      error += std::abs(run.h(i, j) - want);
      norm += want;
    }
  }
  return error / norm;
}

TEST(Scheme2DFV, ThackersPlanarSurfaceConverges) {
  if (test::sanitized_build) GTEST_SKIP() << "a refinement study: release build only";
  const std::int32_t cells[3] = {50, 100, 200};
  const double bounds[3] = {5.3e-2, 2e-2, 7.8e-3};
  double errors[3];
  for (int k = 0; k < 3; ++k) {
    errors[k] = thacker_error(cells[k]);
    EXPECT_LE(errors[k], bounds[k]) << cells[k] << " cells a side";
  }
  const double first = std::log2(errors[0] / errors[1]);
  const double second = std::log2(errors[1] / errors[2]);
  const double overall = std::log2(errors[0] / errors[2]) / 2.0;
  std::printf("Thacker: L1 %.3g %.3g %.3g, orders %.2f %.2f, overall %.2f\n", errors[0], errors[1],
              errors[2], first, second, overall);
  EXPECT_GE(overall, 1.0);
  EXPECT_GE(first, 0.8);
  EXPECT_GE(second, 0.8);
}

// A smooth wave over a smooth bump in a 100 m channel one cell wide, at
// 5 s: the depth of n cells against the mean of a 3200-cell run over each.
std::vector<double> smooth_wave(std::int32_t n) {
  const double size = 100.0 / n;
  SchemeRun run(n, 1, size, size);
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.5 * std::exp(-((x - 50.0) / 10.0) * ((x - 50.0) / 10.0));
    h = 2.0 + 0.1 * std::exp(-((x - 30.0) / 5.0) * ((x - 30.0) / 5.0)) - z;
  });
  run.start();
  run.run_to(5.0);
  std::vector<double> h;
  for (std::int32_t i = 1; i <= n; ++i) h.push_back(run.h(i, 1));
  return h;
}

TEST(Scheme2DFV, ASmoothWaveConvergesAtSecondOrder) {
  if (test::sanitized_build) GTEST_SKIP() << "a refinement study: release build only";
  const std::vector<double> fine = smooth_wave(3200);
  const std::int32_t cells[3] = {100, 200, 400};
  double errors[3];
  for (int k = 0; k < 3; ++k) {
    const std::vector<double> h = smooth_wave(cells[k]);
    const std::size_t per = fine.size() / h.size();
    double error = 0.0;
    for (std::size_t i = 0; i < h.size(); ++i) {
      double mean = 0.0;
      for (std::size_t f = i * per; f < (i + 1) * per; ++f) mean += fine[f];
      error += std::abs(h[i] - mean / static_cast<double>(per));
    }
    errors[k] = error / static_cast<double>(h.size());
  }
  const double first = std::log2(errors[0] / errors[1]);
  const double second = std::log2(errors[1] / errors[2]);
  std::printf("smooth wave: L1 %.3g %.3g %.3g, orders %.2f %.2f\n", errors[0], errors[1], errors[2],
              first, second);
  EXPECT_GE(first, 1.6);
  EXPECT_GE(second, 1.6);
}

// A round dam over a wavy, tilted bed in a closed box.
void round_dam(SchemeRun& run, double base) {
  run.set_all([&](double x, double y, double& z, double& h) {
    z = base + 0.01 * x + 0.3 * std::sin(0.2 * x) * std::cos(0.15 * y);
    const double r = std::hypot(x - 50.0, y - 50.0);
    const double level = base + (r < 20.0 ? 2.5 : 1.0);
    h = std::max(0.0, level - z);
  });
}

TEST(Scheme2DFV, AClosedBoxKeepsItsVolume) {
  for (const double base : {0.0, 1000.0}) {
    SchemeRun run(100, 100, 1.0, 1.0);
    round_dam(run, base);
    run.start();
    const double before = run.volume();
    run.steps(test::sanitized_build ? 100 : 1000);
    const double change = std::abs(run.volume() - before - run.booked()) / before;
    std::printf("closed box, base %.0f: relative volume change %.3g\n", base, change);
    EXPECT_LE(change, 1e-13) << "base " << base;
    for (NODE_2D_FV* node : run.model.all_nodes) ASSERT_GE(node->unknowns()[1].previous_value, 0.0);
  }
}

// A mesh wet and dry, with friction, moving: the step through the node and
// border operations and the step over the arrays.
void wet_and_dry(SchemeRun& run) {
  run.set_all([](double x, double y, double& z, double& h) {
    z = 0.05 * x + 0.2 * std::sin(0.7 * y);
    h = x < 9.0 ? std::max(0.0, 1.5 - z) : (y > 6.0 ? 0.1 : 0.0);
  });
  run.set_friction(0.025);
}

TEST(Scheme2DFV, OperationsAndArrayPassesGiveTheSameBits) {
  for (const std::int8_t reconstruction : {1, 2}) {
    for (const std::int8_t choice : {1, 4}) {
      SchemeSettings s;
      s.reconstruction = reconstruction;
      s.choice = choice;
      s.tolerance = 0.5;
      SchemeRun by_arrays(20, 10, 1.0, 1.0, s);
      SchemeRun by_objects(20, 10, 1.0, 1.0, s);
      by_objects.model.object_sweeps = true;
      for (SchemeRun* run : {&by_arrays, &by_objects}) {
        wet_and_dry(*run);
        run->start();
        run->steps(50);
      }
      EXPECT_TRUE(test::same_bits(by_arrays.state(), by_objects.state()))
          << "reconstruction " << int{reconstruction} << ", choice " << int{choice};
      EXPECT_EQ(by_arrays.model.current_time, by_objects.model.current_time);
      EXPECT_EQ(by_arrays.model.effective_courant_number,
                by_objects.model.effective_courant_number);
      const std::vector<double> fa(by_arrays.model.border_fluxes().begin(),
                                   by_arrays.model.border_fluxes().end());
      const std::vector<double> fo(by_objects.model.border_fluxes().begin(),
                                   by_objects.model.border_fluxes().end());
      EXPECT_TRUE(test::same_bits(fa, fo));
    }
  }
}

// Where the outflow limiter acts (strong sinks in wet cells), the fluxes
// each border holds after a step are the limited ones, as the node and
// border operations leave them, whatever the threads.
TEST(Scheme2DFV, LimitedFluxesAfterAStepAreTheOperations) {
  const auto run = [](SchemeRun& r) {
    wet_and_dry(r);
    r.start();
    for (NODE_2D_FV* node : r.model.all_nodes) {
      if (node->index_i % 3 == 0 && node->unknowns()[1].previous_value > 0.0) {
        node->source()[0] = -20.0;
      }
    }
    r.steps(3);
    return std::vector<double>(r.model.border_fluxes().begin(), r.model.border_fluxes().end());
  };
  SchemeRun by_objects(20, 10, 1.0, 1.0);
  by_objects.model.object_sweeps = true;
  const std::vector<double> want = run(by_objects);
  const std::size_t nf = static_cast<std::size_t>(by_objects.model.border_values.fluxes.width());
  // Some border's mass flux is limited below its raw value (entry 6).
  std::size_t limited = 0;
  for (std::size_t k = 0; k + nf <= want.size(); k += nf) {
    limited += want[k] != want[k + 5] ? 1 : 0;
  }
  ASSERT_GT(limited, 0U);
  for (const std::int32_t threads : {1, 3}) {
    SchemeRun by_arrays(20, 10, 1.0, 1.0);
    by_arrays.model.step_threads = threads;
    const std::vector<double> got = run(by_arrays);
    EXPECT_TRUE(test::same_bits(by_arrays.state(), by_objects.state())) << threads << " threads";
    EXPECT_TRUE(test::same_bits(got, want)) << threads << " threads";
  }
}

TEST(Scheme2DFV, ThreadsDoNotChangeABit) {
  std::vector<double> first;
  double first_courant = 0.0;
  for (const std::int32_t threads : {1, 2, 3, 8}) {
    SchemeRun run(90, 60, 1.0, 1.0);
    round_dam(run, 0.0);
    run.set_friction(0.02);
    run.model.step_threads = threads;
    run.start();
    run.steps(test::sanitized_build ? 40 : 200);
    if (first.empty()) {
      first = run.state();
      first_courant = run.model.effective_courant_number;
      continue;
    }
    EXPECT_TRUE(test::same_bits(first, run.state())) << threads << " threads";
    EXPECT_EQ(first_courant, run.model.effective_courant_number) << threads << " threads";
  }
}

// The cells' limiter 1 works the limited slope out without dividing: it
// must be the general limiter's slope to rounding, pick the central
// gradient where that one does, and leave zeros, non-finite values and
// a zero difference to the general rules.
TEST(Scheme2DFV, TheCellsLimiterIsTheGeneralOneToRounding) {
  const auto general = [](double a, double c, double b, double size, double central) {
    const double limited = limited_slope_inline(1, a, c, b, size, size, 0.0);
    return std::abs(limited) < std::abs(central) ? limited : central;
  };
  const auto cells = [](double a, double c, double b, double size, double central) {
    return scheme2d::limited_slope(1, 0.0, a, c, b, size, 1.0 / size, central);
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double a, c, b, size, central;
  };
  const Case exact[] = {
      {1.0, 1.0, 1.0, 5.0, 0.3},      // flat: 0
      {1.0, 2.0, 1.0, 5.0, 0.3},      // an extremum: 0
      {2.0, 1.0, 3.0, 5.0, -0.3},     // an extremum below: 0
      {0.0, 1.0, 2.0, 5.0, 0.2},      // linear: the central gradient
      {0.0, 1e-300, 1e-300, 5.0, 1},  // a difference too small to divide
      {nan, 1.0, 2.0, 5.0, 0.1},     {1.0, nan, 2.0, 5.0, 0.1},
      {0.0, 1.0, inf, 5.0, 0.1},     {-inf, 1.0, 2.0, 5.0, 0.1},
  };
  for (const Case& k : exact) {
    const double want = general(k.a, k.c, k.b, k.size, k.central);
    const double got = cells(k.a, k.c, k.b, k.size, k.central);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << k.a << " " << k.c << " " << k.b;
    } else {
      EXPECT_EQ(got, want) << k.a << " " << k.c << " " << k.b;
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << k.a << " " << k.c << " " << k.b;
    }
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  std::uniform_real_distribution<double> scale(-12.0, 3.0);
  for (int i = 0; i < 200000; ++i) {
    const double m = std::pow(10.0, scale(random));
    const double a = m * value(random);
    const double c = m * value(random);
    const double b = m * value(random);
    const double size = i % 2 == 0 ? 5.0 : 0.37;
    // A central gradient from the same values, as the cells have it.
    const double central = (b - a) / (2.0 * size) * (i % 3 == 0 ? 0.5 : 1.0);
    const double want = general(a, c, b, size, central);
    const double got = cells(a, c, b, size, central);
    ASSERT_NEAR(got, want, 8.0 * std::numeric_limits<double>::epsilon() * std::abs(want))
        << a << " " << c << " " << b << " " << size;
    ASSERT_EQ(got == 0.0, want == 0.0) << a << " " << c << " " << b << " " << size;
  }
}

// The cells' limiter 1 on two lanes (a cell's level and depth, or its two
// discharges) is the scalar limited_slope lane by lane, bit for bit: signed
// zeros, NaNs, infinities, vanishing differences and cell sizes included,
// each lane whatever the other holds.
TEST(Scheme2DFV, TheCellsLimiterOnTwoLanesIsItsScalarForm) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double a, c, b, central;
  };
  std::vector<Case> cases = {
      {1.0, 1.0, 1.0, 0.3},    {1.0, 2.0, 1.0, 0.3},          {2.0, 1.0, 3.0, -0.3},
      {0.0, 1.0, 2.0, 0.2},    {0.0, 1e-300, 1e-300, 1},      {nan, 1.0, 2.0, 0.1},
      {1.0, nan, 2.0, 0.1},    {1.0, 2.0, nan, 0.1},          {0.0, 1.0, inf, 0.1},
      {-inf, 1.0, 2.0, 0.1},   {1.0, 1.5, 2.0, nan},          {0.0, -0.0, 0.0, -0.0},
      {-0.0, 0.0, -0.0, 0.0},  {0.0, 0.0, 1.0, -0.0},         {1.0, 0.0, 0.0, 0.0},
      {-1.0, -0.5, 0.0, -0.0}, {0.0, tiny, 2 * tiny, 1},      {3.0, 2.0, 1.0, -0.5},
      {3.0, 2.5, 1.0, -2.0},   {1.0, 2.0, 3.0, 1e300},        {-1e308, 0.0, 1e308, 1.0},
      {1.0, 3.0, 2.0, 0.5},    {2.0, 1.0 + 1e-16, 1.0, -0.5},
  };
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> value(-3.0, 3.0);
  std::uniform_real_distribution<double> scale(-12.0, 3.0);
  for (int i = 0; i < 4000; ++i) {
    const double m = std::pow(10.0, scale(random));
    const double a = m * value(random);
    const double c = i % 7 == 0 ? a : m * value(random);
    const double b = m * value(random);
    cases.push_back({a, c, b, (b - a) / 2.0 * (i % 3 == 0 ? 0.5 : 1.0)});
  }
  const auto same = [](double x, double y) {
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) ||
           (std::isnan(x) && std::isnan(y));
  };
  for (const double size : {1.0, 5.0, 0.37, 0.0, -1.0}) {
    const double per_size = 1.0 / size;
    for (const double tolerance : {0.0, 0.5}) {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& p = cases[i];
        const Case& q = cases[(i * 7 + 3) % cases.size()];
        const scheme2d::Pair got = scheme2d::limited_slope_one(
            scheme2d::Pair{p.a, q.a}, scheme2d::Pair{p.c, q.c}, scheme2d::Pair{p.b, q.b}, size,
            per_size, scheme2d::Pair{p.central, q.central}, tolerance);
        const double want_p =
            scheme2d::limited_slope(1, tolerance, p.a, p.c, p.b, size, per_size, p.central);
        const double want_q =
            scheme2d::limited_slope(1, tolerance, q.a, q.c, q.b, size, per_size, q.central);
        ASSERT_TRUE(same(got[0], want_p))
            << p.a << " " << p.c << " " << p.b << " " << p.central << " size " << size;
        ASSERT_TRUE(same(got[1], want_q))
            << q.a << " " << q.c << " " << q.b << " " << q.central << " size " << size;
      }
    }
  }
}

// The face kernel on two faces at once is the one-face kernel face by face,
// bit for bit: wet, dry and thin sides, faces whose speeds do not spread,
// non-finite values, both flux choices, both hydrostatic variants, both
// orientations, each face whatever the other holds.
TEST(Scheme2DFV, TheFaceKernelOnTwoFacesIsItsOneFaceForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<scheme2d::FaceInputs> faces = {
      {{0.0, 1.0, 0.5, -0.2}, {0.1, 0.8, 0.4, 0.1}, 0.5, -0.2, 0.5, 0.125, 1.0},
      {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, 0.0, 0.0, 0.0, 0.0, 1.0},
      {{0.0, 1e-12, 1e-13, 0.0}, {0.5, 0.0, 0.0, 0.0}, 0.1, 0.0, 0.0, 0.0, 2.0},
      {{1.0, 0.0, 0.0, 0.0}, {0.0, 2.0, -1.0, 0.3}, 0.0, 0.0, -0.5, 0.15, 0.5},
      {{0.0, 1.0, -0.0, 0.0}, {0.0, 1.0, 0.0, -0.0}, -0.0, 0.0, 0.0, -0.0, 1.0},
      {{0.0, 2.0, 3.0, 1.0}, {-0.5, 1.5, 2.0, 0.0}, 1.5, 0.5, 1.3, 0.0, 0.7},
      {{0.0, nan, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, 0.0, 0.0, 0.0, 0.0, 1.0},
      {{0.0, 1.0, inf, 0.0}, {0.0, 1.0, 0.0, 0.0}, inf, 0.0, 0.0, 0.0, 1.0},
      {{0.0, 1.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0}, 1.0, 0.0, 1.0, 0.0, 0.0},
  };
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int i = 0; i < 300; ++i) {
    scheme2d::FaceInputs f;
    const double thin = i % 5 == 0 ? 1e-6 : 1.0;
    f.left = {value(random), thin * (1.0 + value(random)), value(random), value(random)};
    f.right = {value(random), std::max(0.0, thin * value(random) + 0.3), value(random),
               value(random)};
    f.un_a = value(random);
    f.ut_a = value(random);
    f.un_b = value(random);
    f.ut_b = value(random);
    f.length = 1.0 + value(random);
    faces.push_back(f);
  }
  const auto same = [](const double* x, const double* y) {
    for (int e = 0; e < 6; ++e) {
      if (std::bit_cast<std::uint64_t>(x[e]) != std::bit_cast<std::uint64_t>(y[e]) &&
          !(std::isnan(x[e]) && std::isnan(y[e])))
        return false;
    }
    return true;
  };
  for (const std::uint8_t orientation : {1, 2}) {
    for (const std::int8_t choice : {1, 4}) {
      for (const auto variant :
           {scheme2d::Hydrostatic::kLimitedBed, scheme2d::Hydrostatic::kHighestBed}) {
        for (std::size_t i = 0; i < faces.size(); ++i) {
          scheme2d::FaceInputs p = faces[i];
          scheme2d::FaceInputs q = faces[(i * 5 + 2) % faces.size()];
          double got_p[6] = {};
          double got_q[6] = {};
          double want_p[6] = {};
          double want_q[6] = {};
          p.out = got_p;
          q.out = got_q;
          double speed[2] = {};
          scheme2d::face_flux_of_velocities_two(p, q, orientation, choice, variant, speed);
          const double speed_p =
              scheme2d::face_flux_of_velocities(p.left, p.right, p.un_a, p.ut_a, p.un_b, p.ut_b,
                                                orientation, choice, variant, p.length, want_p);
          const double speed_q =
              scheme2d::face_flux_of_velocities(q.left, q.right, q.un_a, q.ut_a, q.un_b, q.ut_b,
                                                orientation, choice, variant, q.length, want_q);
          ASSERT_TRUE(same(got_p, want_p)) << "face " << i << ", orientation " << int{orientation};
          ASSERT_TRUE(same(got_q, want_q)) << "face " << i << ", orientation " << int{orientation};
          const double s[2] = {speed_p, speed_q};
          for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(std::bit_cast<std::uint64_t>(speed[k]) ==
                            std::bit_cast<std::uint64_t>(s[k]) ||
                        (std::isnan(speed[k]) && std::isnan(s[k])))
                << "face " << i;
          }
        }
      }
    }
  }
}

// A cell's outflow factor on two cells at once is the one-cell factor cell
// by cell, bit for bit: nothing leaving, everything leaving, sinks, empty
// cells and non-finite fluxes, each cell whatever the other holds.
TEST(Scheme2DFV, TheOutflowFactorOnTwoCellsIsItsOneCellForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Cell {
    double m[4];
    double area, source, content;
  };
  std::vector<Cell> cells = {
      {{0.0, 0.0, 0.0, 0.0}, 1.0, 0.0, 1.0},      {{1.0, -1.0, 1.0, -1.0}, 1.0, 0.0, 1.0},
      {{-1.0, 1.0, -1.0, 1.0}, 1.0, 0.0, 0.5},    {{-1.0, 1.0, -1.0, 1.0}, 1.0, 0.0, 0.0},
      {{0.0, 0.0, 0.0, 0.0}, 2.0, -3.0, 0.1},     {{-0.0, 0.0, -0.0, 0.0}, 1.0, -0.0, 1.0},
      {{nan, 0.5, 0.0, 0.0}, 1.0, 0.0, 1.0},      {{0.0, inf, 0.0, 0.0}, 1.0, 0.0, 1.0},
      {{1e-300, 0.0, 0.0, 0.0}, 1.0, 0.0, 1e300}, {{-2.0, 0.0, 0.0, 3.0}, 0.5, 1.0, -1.0},
  };
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int i = 0; i < 400; ++i) {
    cells.push_back({{value(random), value(random), value(random), value(random)},
                     1.0 + value(random),
                     i % 4 == 0 ? value(random) : 0.0,
                     0.2 * (1.0 + value(random))});
  }
  for (const double dt : {0.1, 1.0, 0.0}) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const Cell& p = cells[i];
      const Cell& q = cells[(i * 3 + 1) % cells.size()];
      using scheme2d::Pair;
      const Pair got = scheme2d::outflow_factor_of(
          Pair{p.m[0], q.m[0]}, Pair{p.m[1], q.m[1]}, Pair{p.m[2], q.m[2]}, Pair{p.m[3], q.m[3]},
          scheme2d::NoFurtherFaces{}, Pair{p.area, q.area}, Pair{p.source, q.source},
          Pair{p.content, q.content}, dt);
      const Cell* both[2] = {&p, &q};
      for (int k = 0; k < 2; ++k) {
        const Cell& c = *both[k];
        const double f[4][6] = {{0, 0, 0, 0, 0, c.m[0]},
                                {0, 0, 0, 0, 0, c.m[1]},
                                {0, 0, 0, 0, 0, c.m[2]},
                                {0, 0, 0, 0, 0, c.m[3]}};
        const double want = scheme2d::outflow_factor(
            f[0], f[1], f[2], f[3], scheme2d::NoFurtherFaces{}, c.area, c.source, c.content, dt);
        ASSERT_TRUE(std::bit_cast<std::uint64_t>(got[k]) == std::bit_cast<std::uint64_t>(want) ||
                    (std::isnan(got[k]) && std::isnan(want)))
            << "cell " << i << " lane " << k << " dt " << dt;
      }
    }
  }
}

}  // namespace

}  // namespace vorozo
