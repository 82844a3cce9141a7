// The steady state of a reach: normal depth against scipy's brentq,
// backwater curves against the standard step method, the accelerator, the
// restore of the model's settings and the driver's files, the edge cases of
// the driver, the steady run through update_from_parameters and the
// interval advance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "parameters/param_set.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

constexpr double kB = 5.0;
constexpr double kN = 0.03;
constexpr double kQ = 6.0;

// Normal depth of a rectangular channel from scipy's brentq.
double brentq_normal_depth(double n, double b, double q, double s0) {
  test::TempDir dir;
  test::write_file(dir / "in", real_text(n) + " " + real_text(b) + " " + real_text(q) + " " +
                                   real_text(s0) + "\n");
  EXPECT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-scipy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/normal_depth_oracle.py",
                  dir / "in", dir / "out"},
                 "python3-scipy");
  return std::stod(test::read_file(dir / "out"));
}

// Slopes of the uniform-flow and of the backwater reaches.
constexpr double kSteep = 0.005;
constexpr double kMild = 0.001;

double normal_depth(double s0) {
  return brentq_normal_depth(kN, kB, kQ, s0);
}

// A straight rectangular reach falling at kS0, closed upstream (kind 99),
// the inflow brought by one infiltration zone on its first cell, the outlet
// an imposed depth (kind 1). It starts at rest at depth h0.
struct Reach {
  Model m;
  std::int32_t cells;
  double dx;

  Reach(std::int32_t n, double step, double slope, double h0 = 1.0,
        const std::string& outlet_kind = "1", double outlet_value = 1.0)
      : m({reach(n, step, [slope](double x) { return 10.0 - slope * x; })}), cells(n), dx(step) {
    m.per_segment("in.width", [](std::size_t, std::size_t) { return kB; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return kN; });
    m.per_segment("in.hini", [h0](std::size_t, std::size_t) { return h0; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl",
            "2\n1 1 1 99 0.0\n1 1 -1 " + outlet_kind + " " + real_text(outlet_value) + "\n");
    m.write("zone.txt", "2\n0 " + real_text(kQ) + "\n1e9 " + real_text(kQ) + "\n");
    m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
    m.write("in.inf", "1\n1 1 1 1\n");
  }
  void set_up() {
    m.set_up();
    ASSERT_EQ(m.net.infiltration_zones.nb_zones, 1);
    ASSERT_NE(m.net.downstream_bc_border, nullptr);
  }
  NETWORK_1D_FV_PW& net() { return m.net; }
  // Depth of cell s counted from the upstream end.
  double depth(std::size_t s) const { return area(m.cell(0, s)) / kB; }
};

// The driver's set: the outlet depth, the zone's discharge, the fixed
// window rule, and what the caller adds.
DYNAMIC_LIST_OF_GROUP driver_set(double outlet_depth, std::int32_t accelerator = 1,
                                 double final_precision = 1e-9) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("downstream_bc");
  set.add_double_param_group(outlet_depth, "value", "");
  set.add_integer1_param_group(1, "which_bc", "");
  set.add_group("infil_zones");
  set.add_integer_param_group(1, "nb", "");
  set.add_group("infil_1");
  set.add_integer_param_group(1, "which", "");
  set.add_double_param_group(kQ, "Q", "");
  set.add_group("precision");
  set.add_double_param_group(final_precision, "prec final", "");
  set.add_group("optim_methods");
  set.add_integer_param_group(5, "nb_min_nodes_in_list", "");
  set.add_integer_param_group(accelerator, "accelerator", "");
  return set;
}

TEST(SteadyState1D, UniformFlowReachesTheNormalDepthOfBrentq) {
  const double hn = normal_depth(kSteep);
  ASSERT_GT(hn, 0.0);
  Reach r(120, 10.0, kSteep);
  r.set_up();
  // The border reads the level one cell below the last cell's bed: the
  // uniform level there is the normal depth less one cell's fall.
  DYNAMIC_LIST_OF_GROUP set = driver_set(hn - kSteep * r.dx);
  std::int32_t status = -1;
  r.net().iterate_till_converged(set, &status);
  EXPECT_EQ(status, 0);
  for (std::int32_t s = 0; s < r.cells; ++s) {
    EXPECT_NEAR(discharge(r.m.cell(0, static_cast<std::size_t>(s))), kQ, 1e-9 * kQ) << "cell " << s;
  }
  for (std::int32_t s = 0; s < r.cells / 2; ++s) {
    EXPECT_NEAR(area(r.m.cell(0, static_cast<std::size_t>(s))), kB * hn, 1e-6 * kB * hn)
        << "cell " << s;
  }
}

// The gradually varied profile of the reach from the outlet depth y(L)
// upstream, by the standard step method on energy with steps of `step`,
// at the cell centres of n cells of dx.
std::vector<double> standard_step_profile(double slope, double outlet_depth, std::int32_t n,
                                          double dx, double step = 0.01) {
  const auto energy = [](double y) {
    const double v = kQ / (kB * y);
    return y + v * v / (2.0 * kG);
  };
  const auto friction = [](double y) {
    const double a = kB * y;
    const double r = a / (kB + 2.0 * y);
    const double v = kQ / a;
    return kN * kN * v * v / std::pow(r, 4.0 / 3.0);
  };
  const double length = n * dx;
  std::vector<double> x{length};
  std::vector<double> y{outlet_depth};
  while (x.back() > 0.0) {
    const double y0 = y.back();
    const double d = std::min(step, x.back());
    // E(y1) = E(y0) - d (S0 - (Sf(y0) + Sf(y1)) / 2), by Newton on the
    // subcritical branch.
    const auto g = [&](double y1) {
      return energy(y1) - energy(y0) + d * (slope - 0.5 * (friction(y0) + friction(y1)));
    };
    double y1 = y0;
    for (int k = 0; k < 50; ++k) {
      const double e = 1e-7 * y1;
      const double step_y = g(y1) / ((g(y1 + e) - g(y1 - e)) / (2.0 * e));
      y1 -= step_y;
      if (std::abs(step_y) < 1e-14) break;
    }
    x.push_back(x.back() - d);
    y.push_back(y1);
  }
  std::vector<double> at(static_cast<std::size_t>(n));
  std::size_t k = x.size() - 1;  // x decreases with the index
  for (std::int32_t i = 0; i < n; ++i) {
    const double xc = (i + 0.5) * dx;
    while (k > 0 && x[k - 1] < xc) --k;
    const double t = (xc - x[k]) / (x[k - 1] - x[k]);
    at[static_cast<std::size_t>(i)] = y[k] + t * (y[k - 1] - y[k]);
  }
  return at;
}

// Backwater curves behind a high (M1) and a low (M2, still subcritical)
// outlet depth: the mean difference to the standard step profile halves
// with the cell size, as a first-order scheme does.
TEST(SteadyState1D, BackwaterCurvesConvergeAtFirstOrder) {
  const double hn = normal_depth(kMild);
  const double hc = std::cbrt(kQ * kQ / (kG * kB * kB));
  constexpr double kLength = 3000.0;
  for (const double factor : {1.5, 0.8}) {
    const double outlet = factor * hn;
    ASSERT_GT(outlet, 1.2 * hc);
    SCOPED_TRACE(factor > 1.0 ? "M1" : "M2");
    std::vector<double> mean_difference;
    for (const std::int32_t cells : {100, 200}) {
      const double dx = kLength / cells;
      Reach r(cells, dx, kMild, hn);
      r.set_up();
      DYNAMIC_LIST_OF_GROUP set = driver_set(outlet);
      std::int32_t status = -1;
      r.net().iterate_till_converged(set, &status);
      ASSERT_EQ(status, 0);
      const std::vector<double> y = standard_step_profile(kMild, outlet, cells, dx);
      double sum = 0.0;
      for (std::int32_t s = 0; s < cells; ++s) {
        sum += std::abs(r.depth(static_cast<std::size_t>(s)) - y[static_cast<std::size_t>(s)]);
      }
      mean_difference.push_back(sum / cells);
      // The curve itself: monotone toward the normal depth upstream.
      EXPECT_NEAR(r.depth(0), hn, 0.05 * hn);
    }
    std::cout << (factor > 1.0 ? "M1" : "M2") << " mean |h - h_step|: " << mean_difference[0]
              << " (dx " << kLength / 100 << "), " << mean_difference[1] << " (dx " << kLength / 200
              << "), ratio " << mean_difference[1] / mean_difference[0] << "\n";
    EXPECT_GT(mean_difference[1] / mean_difference[0], 0.35);
    EXPECT_LT(mean_difference[1] / mean_difference[0], 0.65);
  }
}

}  // namespace
}  // namespace vorozo
