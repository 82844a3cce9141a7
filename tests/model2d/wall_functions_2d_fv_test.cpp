// Wall values of k and epsilon by the logarithmic law, and the friction
// velocity for a fixed y+ and by Newton's method.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh/borders.hpp"
#include "model2d/support/scheme_support.hpp"
#include "model2d/wall_functions_2d_fv.hpp"

namespace vorozo {
namespace {

TEST(WallFunctions2DFV, FixedYPlusGivesTheReferenceDistance) {
  double y = 0.0;
  double u = -5.0;
  friction_velocity_fixed_yplus(y, 1.0, u);
  EXPECT_NEAR(u, 0.064348, 1e-6);
  EXPECT_NEAR(u, 0.41 / std::log(585.0), 1e-15);
  EXPECT_NEAR(y, 1.01013e-3, 1e-8);
  for (const double U : {0.0, -2.0}) {
    y = 0.5;
    u = 7.0;
    friction_velocity_fixed_yplus(y, U, u);
    EXPECT_EQ(y, 1.0);
    EXPECT_EQ(u, 7.0);
  }
}

TEST(WallFunctions2DFV, BorderValuesFromItsDepthAndTangentialSpeed) {
  test::SchemeRun run(3, 3, 1.0, 1.0);
  BORDER_FV_2D& b = *run.cell(2, 2).left_border();
  ASSERT_NE(b.tangent_unknown(), nullptr);
  ASSERT_FALSE(b.coefficients().empty());
  struct Case {
    double tangential;
    double coefficient;
    double h;
    double k;
    double e;
  };
  // k = h u*^2 / 0.3, e = h^2 u*^3 / (kappa y); zero at a speed of 1e-6.
  const Case cases[] = {
      {1.0, 1.0, 2.0, 0.027604, 2.57336},
      {-4.0, 4.0, 2.0, 0.027604, 2.57336},  // the speed is |tangential / coefficient|
      {1e-6, 1.0, 2.0, 0.0, 0.0},
      {-1.5e-6, 2.0, 2.0, 0.0, 0.0},
      {2.5e-7, 0.25, 3.0, 0.0, 0.0},  // 1e-6 exactly
      {0.0, 1.0, 2.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tangential);
    b.unknowns()[1].center_value = c.h;
    b.tangent_unknown()->center_value = c.tangential;
    b.coefficients()[0] = c.coefficient;
    double k = -1.0;
    double e = -1.0;
    wall_turbulence_values_border_2d_fv(b, k, e);
    EXPECT_NEAR(k, c.k, 1e-6);
    EXPECT_NEAR(e, c.e, 1e-5);
    if (c.k == 0.0) {
      EXPECT_EQ(k, 0.0);
      EXPECT_EQ(e, 0.0);
    }
  }
}

TEST(WallFunctions2DFV, LogLawByNewtonAndWhereItHasNoLogarithm) {
  const auto residual = [](double y, double U, double u) {
    return u - 0.41 * U / std::log(u * y / 1e-6);
  };
  // A solution of the law, from a start 1 below it: one step from the
  // solution itself, which it keeps.
  double u = 0.0;
  const double s = friction_velocity_log_law(0.01, 1.0, u);
  EXPECT_EQ(s, u);
  EXPECT_NEAR(residual(0.01, 1.0, s), 0.0, 1e-6);
  double again = s - 1.0;
  EXPECT_NEAR(friction_velocity_log_law(0.01, 1.0, again), s, 1e-9);
  // Other distances and speeds solve the law too.
  for (const double y : {0.01, 0.1, 2.0}) {
    for (const double U : {0.5, 1.0, 30.0}) {
      double start = 0.1;
      EXPECT_NEAR(residual(y, U, friction_velocity_log_law(y, U, start)), 0.0, 1e-6) << y << U;
    }
  }

  // No logarithm: U <= 0, or an iterate with u y / nu <= 1; the fixed-y+
  // value instead.
  const double reference = 0.41 / std::log(585.0);
  double none = 3.0;
  EXPECT_EQ(friction_velocity_log_law(0.01, 0.0, none), 0.0);
  EXPECT_EQ(friction_velocity_log_law(0.01, -1.0, none), 0.0);
  double tiny = 0.0;
  EXPECT_EQ(friction_velocity_log_law(1e-9, 1.0, tiny), reference);
  double nan_distance = 0.0;
  EXPECT_EQ(friction_velocity_log_law(std::numeric_limits<double>::quiet_NaN(), 2.0, nan_distance),
            2.0 * reference);
  // A speed whose steps never come within 1e-6 of each other: the
  // iteration stops after its 100 steps with a finite value.
  double huge = 0.0;
  const double capped = friction_velocity_log_law(1.0, 1e300, huge);
  EXPECT_TRUE(std::isfinite(capped));
  EXPECT_GT(capped, 1.0);
}

}  // namespace
}  // namespace vorozo
