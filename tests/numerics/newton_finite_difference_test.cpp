// The stop rule of the forward-difference Newton: where f is evaluated, and
// each of the three ends with the x it leaves.
#include "numerics/newton_finite_difference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vorozo {
namespace {

double no_floor(double /*x*/, double next) {
  return next;
}

TEST(NewtonFiniteDifference, EvaluatesAtXThenXPlusStepAndConverges) {
  std::vector<double> points;
  const auto square = [&](double x) {
    points.push_back(x);
    return x * x;
  };
  const NewtonResult r = newton_finite_difference(
      1.0, 2.0, {1e-12, 50, NewtonGuard::kCorrection}, square, [](double x) { return 1e-7 * x; },
      no_floor);
  EXPECT_EQ(r.end, NewtonEnd::kConverged);
  EXPECT_NEAR(r.x, std::sqrt(2.0), 1e-12);
  // The residual of the last pass's start, before its move.
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(r.residual, 2.0 - points[points.size() - 2] * points[points.size() - 2]);
  ASSERT_EQ(points.size(), 2u * static_cast<std::size_t>(r.passes));
  // Each pass at its iterate and then one step above it.
  EXPECT_EQ(points[0], 1.0);
  for (std::size_t i = 0; i < points.size(); i += 2) {
    EXPECT_EQ(points[i + 1], points[i] + 1e-7 * points[i]);
  }
}

// Cases where a pass cannot follow the slope, or the passes run out.
TEST(NewtonFiniteDifference, EndsWithoutMovingOrAfterTheLastPass) {
  struct Case {
    const char* what;
    double (*f)(double);
    double target;
    NewtonStops stops;
    double (*keep)(double, double);
    NewtonEnd end;
    int passes;
    double x;
    double residual;  // at the start of the last pass
  };
  const Case cases[] = {
      {"flat: no slope under either guard",
       [](double) { return 3.0; },
       1.0,
       {1e-9, 10, NewtonGuard::kCorrection},
       no_floor,
       NewtonEnd::kNoSlope,
       1,
       5.0,
       -2.0},
      {"flat, slope guard",
       [](double) { return 3.0; },
       1.0,
       {1e-9, 10, NewtonGuard::kSlope},
       no_floor,
       NewtonEnd::kNoSlope,
       1,
       5.0,
       -2.0},
      // A finite slope with a correction that overflows: only the correction
      // guard stops; the slope guard takes the floor's clamp and goes on.
      {"overflowing correction, correction guard",
       [](double x) { return 1e-300 * x; },
       1e10,
       {1e-9, 3, NewtonGuard::kCorrection},
       no_floor,
       NewtonEnd::kNoSlope,
       1,
       5.0,
       1e10},
      {"overflowing correction, slope guard",
       [](double x) { return 1e-300 * x; },
       1e10,
       {1e-9, 3, NewtonGuard::kSlope},
       [](double, double next) { return std::min(next, 7.0); },
       NewtonEnd::kPassesSpent,
       3,
       7.0,
       1e10},
      {"not a number: no slope under either guard",
       [](double) { return std::numeric_limits<double>::quiet_NaN(); },
       0.0,
       {1e-9, 4, NewtonGuard::kSlope},
       no_floor,
       NewtonEnd::kNoSlope,
       1,
       5.0,
       std::numeric_limits<double>::quiet_NaN()},
      // A root below the floor: the floor holds and the passes run out.
      {"root below the floor",
       [](double x) { return x; },
       -4.0,
       {1e-9, 6, NewtonGuard::kCorrection},
       [](double, double next) { return std::max(next, 2.0); },
       NewtonEnd::kPassesSpent,
       6,
       2.0,
       -6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NewtonResult r = newton_finite_difference(
        5.0, c.target, c.stops, c.f, [](double) { return 0.5; }, c.keep);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.passes, c.passes);
    EXPECT_EQ(r.x, c.x);
    if (std::isnan(c.residual)) {
      EXPECT_TRUE(std::isnan(r.residual)) << r.residual;
    } else {
      EXPECT_EQ(r.residual, c.residual);
    }
  }
}

}  // namespace
}  // namespace vorozo
