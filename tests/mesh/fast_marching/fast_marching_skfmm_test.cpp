// The march against scikit-fmm's first-order distance, in the same test:
// a circle seeded by a fine polygon, errors against the exact distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fast_marching/fast_marching.hpp"
#include "mesh/support/fmm_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

struct CircleErrors {
  double outside = 0.0;  // largest |error| outside the circle
  double near = 0.0;     // largest within three cells of it
  double largest = 0.0;
  double mean = 0.0;
};

// nx by ny nodes spanning [-1, 1]^2 at their cell centres; errors in units
// of the x spacing.
CircleErrors march_circle(std::int32_t nx, std::int32_t ny, std::int32_t order) {
  const double dx = 2.0 / (nx - 1);
  const double dy = 2.0 / (ny - 1);
  FAST_MARCHING s;
  s.create_fmm_nodes(*test::code_array(
      nx, ny, dx, dy, [](auto, auto) { return 1.f; }, -1.0 - dx / 2, -1.0 - dy / 2));
  s.create_links();
  s.update_order = order;
  ZONES zones;
  auto zone = std::make_shared<ZONE>();
  auto circle = std::make_shared<VECTOR>();
  const int n = 4096;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * k / n;
    circle->add_vertex_vector(std::make_shared<VERTEX>(0.5 * std::cos(a), 0.5 * std::sin(a)));
  }
  circle->close_vector();
  zone->vectors.add(circle);
  zones.zones.add(zone);
  s.seed_fmm_from_vectors(zones);
  s.march_fmm();
  CircleErrors e;
  for (std::int32_t k = 1; k <= s.node_count; ++k) {
    const FMM_NODE& node = s.node(k);
    const double r = std::hypot(node.position.x, node.position.y);
    const double exact = std::abs(r - 0.5);
    const double err = std::abs(node.T() - exact) / dx;
    e.largest = std::max(e.largest, err);
    e.mean += err;
    if (r > 0.5) e.outside = std::max(e.outside, err);
    if (exact <= 3.0 * std::max(dx, dy)) e.near = std::max(e.near, err);
  }
  e.mean /= s.node_count;
  return e;
}

// scikit-fmm's largest and mean errors on the same nodes.
std::pair<double, double> skfmm_circle(std::int32_t nx, std::int32_t ny, std::int32_t order) {
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/skfmm_circle.py",
                      std::to_string(nx), std::to_string(ny), std::to_string(order)},
                     "python3-scikit-fmm");
  std::istringstream in(r.output);
  double largest = -1.0, mean = -1.0;
  in >> largest >> mean;
  EXPECT_GE(largest, 0.0) << "scikit-fmm gave no errors: " << r.output;
  return {largest, mean};
}

TEST(FmmOracle, CircleAgainstScikitFmm) {
  struct Case {
    std::int32_t nx, ny;
    bool bounds;  // the absolute bounds, measured on square cells
  };
  for (const Case c : {Case{501, 501, true}, Case{501, 251, false}}) {
    const CircleErrors ours = march_circle(c.nx, c.ny, 1);
    const auto [largest, mean] = skfmm_circle(c.nx, c.ny, 1);
    std::printf(
        "circle %d x %d, first order: ours %.3f largest, %.4f mean, %.3f outside, %.3f "
        "near; scikit-fmm %.3f largest, %.4f mean (units of dx)\n",
        c.nx, c.ny, ours.largest, ours.mean, ours.outside, ours.near, largest, mean);
    EXPECT_LE(ours.largest, 1.1 * largest) << c.nx << " x " << c.ny;
    EXPECT_LE(ours.mean, 1.1 * mean) << c.nx << " x " << c.ny;
    if (c.bounds) {
      EXPECT_LE(ours.outside, 0.45);
      EXPECT_LE(ours.near, 0.2);
    }
    const CircleErrors second = march_circle(c.nx, c.ny, 2);
    const auto [largest2, mean2] = skfmm_circle(c.nx, c.ny, 2);
    std::printf(
        "circle %d x %d, second order: ours %.3f largest, %.4f mean; scikit-fmm %.3f "
        "largest, %.4f mean\n",
        c.nx, c.ny, second.largest, second.mean, largest2, mean2);
  }
}

struct PointErrors {
  double largest = 0.0;
  double mean = 0.0;
};

// The march from the centre of nx by ny nodes spanning [-1, 1]^2 (nx and
// ny odd: the centre is a node); errors in units of the x spacing.
PointErrors march_point(std::int32_t nx, std::int32_t ny, std::int32_t order) {
  const double dx = 2.0 / (nx - 1);
  const double dy = 2.0 / (ny - 1);
  FAST_MARCHING s;
  s.create_fmm_nodes(*test::code_array(
      nx, ny, dx, dy, [](auto, auto) { return 1.f; }, -1.0 - dx / 2, -1.0 - dy / 2));
  s.create_links();
  s.update_order = order;
  const std::vector<double> centre{0.0, 0.0};
  s.seed_fmm_from_points(centre);
  s.march_fmm();
  PointErrors e;
  for (std::int32_t k = 1; k <= s.node_count; ++k) {
    const FMM_NODE& node = s.node(k);
    const double err = std::abs(std::abs(node.T()) - std::hypot(node.position.x, node.position.y));
    e.largest = std::max(e.largest, err / dx);
    e.mean += err / dx;
  }
  e.mean /= s.node_count;
  return e;
}

std::pair<double, double> skfmm_errors(const char* script, std::int32_t nx, std::int32_t ny,
                                       std::int32_t order) {
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/" + script,
                      std::to_string(nx), std::to_string(ny), std::to_string(order)},
                     "python3-scikit-fmm");
  std::istringstream in(r.output);
  double largest = -1.0, mean = -1.0;
  in >> largest >> mean;
  EXPECT_GE(largest, 0.0) << "scikit-fmm gave no errors: " << r.output;
  return {largest, mean};
}

// Second order is second order from the first distances on: within 1.3
// times scikit-fmm's errors on the circle and from a point, where the
// first order gives about four times as much.
TEST(FmmOracle, SecondOrderAgainstScikitFmm) {
  for (const auto [nx, ny] : {std::pair{501, 501}, std::pair{501, 251}}) {
    const CircleErrors circle = march_circle(nx, ny, 2);
    const auto [circle_largest, circle_mean] = skfmm_errors("skfmm_circle.py", nx, ny, 2);
    std::printf(
        "circle %d x %d, second order: ours %.3f largest, %.4f mean; scikit-fmm %.3f "
        "largest, %.4f mean\n",
        nx, ny, circle.largest, circle.mean, circle_largest, circle_mean);
    EXPECT_LE(circle.largest, 1.3 * circle_largest) << nx << " x " << ny;
    EXPECT_LE(circle.mean, 1.3 * circle_mean) << nx << " x " << ny;
    const PointErrors point = march_point(nx, ny, 2);
    const auto [point_largest, point_mean] = skfmm_errors("skfmm_point.py", nx, ny, 2);
    const PointErrors first = march_point(nx, ny, 1);
    std::printf(
        "point %d x %d, second order: ours %.3f largest, %.4f mean (first order %.3f, "
        "%.4f); scikit-fmm %.3f largest, %.4f mean\n",
        nx, ny, point.largest, point.mean, first.largest, first.mean, point_largest, point_mean);
    EXPECT_LE(point.largest, 1.3 * point_largest) << nx << " x " << ny;
    EXPECT_LE(point.mean, 1.3 * point_mean) << nx << " x " << ny;
  }
}

}  // namespace
}  // namespace vorozo
