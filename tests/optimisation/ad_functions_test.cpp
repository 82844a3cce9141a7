// The elementary functions where their bits are pinned, and at the edge
// points where the true derivatives are infinite or undefined: there the
// results are the formulas' own infinities, NaN and finite values.
#include "optimisation/ad_functions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "optimisation/ad_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::DerivativeOrder;
using test::same;
using test::same_func;
using test::variable;

using test::kInf;
using test::kNaN;

TEST(AdFunctions, PinnedBits) {
  DerivativeOrder order(2);
  const FUNC x = variable(1, 0.5);
  const FUNC r = sqrt(x);
  EXPECT_TRUE(same(r.value, 0.7071067811865476));
  EXPECT_TRUE(same(r.d[0], 0.7071067811865475));
  EXPECT_TRUE(same(r.h[0], -0.7071067811865474));
  const FUNC e = exp(x);
  EXPECT_TRUE(same(e.value, 1.6487212707001282));
  EXPECT_TRUE(same(e.d[0], 1.6487212707001282));
  EXPECT_TRUE(same(e.h[0], 1.6487212707001282));

  const FUNC l = log10(variable(1, 1000.0));
  EXPECT_TRUE(same(l.value, 2.9999999999999996));
  EXPECT_TRUE(same(l.d[0], 0.43429448190325176 * (1.0 / 1000.0)));

  // atan2 on the axes: the value is in its quadrant, the derivatives those
  // of atan(y / x), NaN where 1 / x is infinite.
  {
    const FUNC t = atan2(variable(1, 1.0), variable(2, 0.0));
    EXPECT_TRUE(same(t.value, 1.5707963267948966));
    for (const double d : t.d) EXPECT_TRUE(std::isnan(d));
  }
  {
    const FUNC y = variable(1, 0.0);
    const FUNC t = atan2(y, -1.0);
    EXPECT_TRUE(same(t.value, 3.141592653589793));
    EXPECT_TRUE(same(t.d[0], -1.0));
    const FUNC yx = atan2(y, variable(2, -1.0));
    EXPECT_TRUE(same(yx.d[0], -1.0));
    EXPECT_EQ(yx.d[1], 0.0);  // -y / (x^2 + y^2) at y = 0
  }
}

// At order 0 the functions compute values only, and at order 1 no second
// derivatives, whatever their argument carries.
TEST(AdFunctions, SwitchedOffPartsAreZero) {
  const FUNC x = test::filled(0.25);
  const std::vector<std::pair<const char*, std::function<FUNC()>>> cases = {
      {"acos", [&] { return acos(x); }},
      {"asin", [&] { return asin(x); }},
      {"atan", [&] { return atan(x); }},
      {"cos", [&] { return cos(x); }},
      {"cosh", [&] { return cosh(x); }},
      {"exp", [&] { return exp(x); }},
      {"log", [&] { return log(x); }},
      {"log10", [&] { return log10(x); }},
      {"sin", [&] { return sin(x); }},
      {"sinh", [&] { return sinh(x); }},
      {"sqrt", [&] { return sqrt(x); }},
      {"tan", [&] { return tan(x); }},
      {"tanh", [&] { return tanh(x); }},
      {"atan2", [&] { return atan2(x, x * 2.0); }},
      {"atan2 real", [&] { return atan2(0.5, x); }}};
  for (const auto& [name, op] : cases) {
    SCOPED_TRACE(name);
    FUNC full;
    {
      DerivativeOrder order(2);
      full = op();
    }
    for (const int o : {0, 1}) {
      DerivativeOrder order(o);
      const FUNC r = op();
      EXPECT_TRUE(same(r.value, full.value));
      EXPECT_TRUE(test::switched_off_zero(r, o));
      for (int i = 0; o == 1 && i < kAdVariables; ++i) EXPECT_TRUE(same(r.d[i], full.d[i]));
    }
  }
}

// Edge points, on u = x1 - x2 at x2 = 0: u.d is (1, -1, 0, ...), so each
// row shows what a derivative factor does to a positive, a negative and a
// zero inner derivative.
TEST(AdFunctions, EdgePointsGiveTheFormulasResults) {
  DerivativeOrder order(2);
  struct Case {
    const char* name;
    std::function<FUNC(const FUNC&)> f;
    double v;
    double value;
    double d1, d2, d_rest;  // for u.d = 1, -1 and 0
    bool h_finite;          // else every h is inf or NaN
  };
  const double s_pi = 1.2246467991473532e-16;   // sin of the double nearest pi
  const double c_half = 6.123233995736766e-17;  // cos of the double nearest pi/2
  const std::vector<Case> cases = {
      {"sqrt(0)", [](const FUNC& u) { return sqrt(u); }, 0.0, 0.0, kInf, -kInf, kNaN, false},
      {"sqrt(-1)", [](const FUNC& u) { return sqrt(u); }, -1.0, kNaN, kNaN, kNaN, kNaN, false},
      {"log(0)", [](const FUNC& u) { return log(u); }, 0.0, -kInf, kInf, -kInf, kNaN, false},
      {"acos(1)", [](const FUNC& u) { return acos(u); }, 1.0, 0.0, -kInf, kInf, kNaN, false},
      {"acos(-1)", [](const FUNC& u) { return acos(u); }, -1.0, 3.141592653589793, -1.0 / s_pi,
       1.0 / s_pi, -0.0, true},
      {"asin(1)", [](const FUNC& u) { return asin(u); }, 1.0, 1.5707963267948966, 1.0 / c_half,
       -1.0 / c_half, 0.0, true},
      {"asin(-1)", [](const FUNC& u) { return asin(u); }, -1.0, -1.5707963267948966, 1.0 / c_half,
       -1.0 / c_half, 0.0, true},
      {"acos(1.5)", [](const FUNC& u) { return acos(u); }, 1.5, kNaN, kNaN, kNaN, kNaN, false},
      {"asin(-1.5)", [](const FUNC& u) { return asin(u); }, -1.5, kNaN, kNaN, kNaN, kNaN, false},
      {"exp(710)", [](const FUNC& u) { return exp(u); }, 710.0, kInf, kInf, -kInf, kNaN, false},
      {"log10(0)", [](const FUNC& u) { return log10(u); }, 0.0, -kInf, kInf, -kInf, kNaN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FUNC u = variable(1, c.v) - variable(2, 0.0);
    ASSERT_TRUE(same(u.value, c.v));
    const FUNC r = c.f(u);
    EXPECT_TRUE(same(r.value, c.value)) << test::bits(r.value);
    EXPECT_TRUE(same(r.d[0], c.d1)) << test::bits(r.d[0]);
    EXPECT_TRUE(same(r.d[1], c.d2)) << test::bits(r.d[1]);
    for (int i = 2; i < kAdVariables; ++i) EXPECT_TRUE(same(r.d[i], c.d_rest)) << i + 1;
    for (int k = 0; k < kAdPairs; ++k) {
      if (c.h_finite) {
        EXPECT_TRUE(std::isfinite(r.h[k])) << k + 1;
      } else {
        EXPECT_FALSE(std::isfinite(r.h[k])) << k + 1;
      }
    }
  }
  // The pinned angles' sine and cosine are the ones the factors divide by.
  EXPECT_EQ(std::sin(3.141592653589793), s_pi);
  EXPECT_EQ(std::cos(1.5707963267948966), c_half);
}

}  // namespace
}  // namespace vorozo
