// Powers: the special cases of FUNC ^ real, the zero-base square, the forms
// without special cases, and the integer and float members.
#include "optimisation/ad_power.hpp"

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

using test::kNaN;

// x seeded as variable 1, plus a second variable in it so that the cross
// terms show: x = x1 + x2 * x3 at x2 = 0, x3 = 1 has d = (1, 1, 0) and
// h(2,3) = 1.
FUNC base(double v) {
  return variable(1, v) + variable(2, 0.0) * variable(3, 1.0);
}

TEST(AdPower, SpecialCasesOfARealExponent) {
  DerivativeOrder order(2);
  struct Case {
    const char* name;
    double b;
    double p;
    double value;
    bool zero_derivatives;
  };
  const std::vector<Case> cases = {
      {"x^0", 2.0, 0.0, 1.0, true},         {"0^0", 0.0, 0.0, 1.0, true},
      {"NaN^0", kNaN, 0.0, 1.0, true},      {"0^3", 0.0, 3.0, 0.0, true},
      {"-0^3", -0.0, 3.0, 0.0, true},       {"0^0.5", 0.0, 0.5, 0.0, true},
      {"0^-1", 0.0, -1.0, 0.0, true},       {"0^NaN", 0.0, kNaN, 0.0, true},
      {"2^NaN", 2.0, kNaN, kNaN, false},    {"NaN^2", kNaN, 2.0, kNaN, false},
      {"(-2)^2.5", -2.0, 2.5, kNaN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FUNC r = pow(base(c.b), c.p);
    EXPECT_TRUE(same(r.value, c.value)) << test::bits(r.value);
    if (c.zero_derivatives) {
      EXPECT_TRUE(same_func(r, FUNC(c.value)));
    } else {
      EXPECT_TRUE(std::isnan(r.d[0]));
    }
  }
  // p = 1 is the base as the order asks.
  const FUNC x = test::filled(0.7);
  EXPECT_TRUE(same_func(pow(x, 1.0), x));
  EXPECT_TRUE(same_func(pow(x, 1), x));
  {
    DerivativeOrder first(1);
    FUNC expected;
    assign_func_func(expected, x);
    EXPECT_TRUE(same_func(pow(x, 1.0), expected));
  }
}

TEST(AdPower, PowerRuleValues) {
  DerivativeOrder order(2);
  const FUNC x3 = variable(1, 3.0);
  const FUNC sq = pow(x3, 2.0);
  FUNC expected(9.0);
  expected.d[0] = 6.0;
  expected.h[0] = 2.0;
  EXPECT_TRUE(same_func(sq, expected));

  const FUNC root = pow(base(4.0), 0.5);
  EXPECT_EQ(root.value, 2.0);
  EXPECT_EQ(root.d[0], 0.25);
  EXPECT_EQ(root.d[1], 0.25);

  const FUNC cube = pow(base(-2.0), 3.0);
  EXPECT_EQ(cube.value, -8.0);
  EXPECT_EQ(cube.d[0], 12.0);
  EXPECT_EQ(cube.h[0], -12.0);
  EXPECT_TRUE(same_func(pow(base(-2.0), 3), cube));
  // The same power with a FUNC exponent goes through log(-2): NaN.
  EXPECT_TRUE(std::isnan(pow(base(-2.0), FUNC(3.0)).value));

  // A real base 1 to any FUNC power: 1 with zero derivatives.
  EXPECT_TRUE(same_func(pow(1.0, base(5.3)), FUNC(1.0)));
  // A zero real base: value 0, derivatives log(0) * 0 * d, NaN.
  const FUNC zero_base = pow(0.0, base(2.0));
  EXPECT_EQ(zero_base.value, 0.0);
  EXPECT_TRUE(std::isnan(zero_base.d[0]));
  // A zero FUNC base to a FUNC power: exp(2 * -inf) = 0 with NaN derivatives.
  const FUNC both = pow(base(0.0), FUNC(2.0));
  EXPECT_EQ(both.value, 0.0);
  EXPECT_TRUE(std::isnan(both.d[0]));
}

TEST(AdPower, ZeroBaseSquareKeepsItsCurvature) {
  DerivativeOrder order(2);
  // x1 + x2 x3 and x1 - x2 x3 at x1 = -0: a zero of either sign.
  for (const FUNC& x : {base(0.0), variable(1, -0.0) - variable(2, 0.0) * variable(3, 1.0)}) {
    for (const FUNC& r : {pow(x, 2.0), pow(x, 2), pow(x, 2.0f)}) {
      EXPECT_EQ(r.value, 0.0);
      for (const double d : r.d) EXPECT_EQ(d, 0.0);
      // 2 d(I) d(J): x.d = (1, 1, 0), x.h(2,3) = 1 does not enter (x = 0).
      for (std::int32_t k = 1; k <= kAdPairs; ++k) {
        const int i = packed_row(k), j = packed_col(k);
        EXPECT_EQ(r.h[k - 1], 2.0 * (x.d[i - 1] * x.d[j - 1])) << i << "," << j;
      }
      EXPECT_EQ(r.h[0], 2.0);
    }
  }
  // The central difference of d agrees: d(x) = 2x on either side of 0.
  const double step = 1e-3;
  const double dd = (pow(base(step), 2.0).d[0] - pow(base(-step), 2.0).d[0]) / (2 * step);
  EXPECT_NEAR(dd, 2.0, 1e-12);
  // Lower orders: nothing but the value.
  for (const int o : {0, 1}) {
    DerivativeOrder lower(o);
    EXPECT_TRUE(same_func(pow(base(0.0), 2.0), FUNC()));
  }
}

// Integer and float operands give exactly the double member's result; lower
// orders give the same value and first derivatives with the rest zero.
TEST(AdPower, ConvertedOperandsAndOrders) {
  const FUNC x = test::filled(1.7);
  const FUNC e = test::filled(0.3);
  struct Case {
    const char* name;
    std::function<FUNC()> member;
    std::function<FUNC()> real8;
  };
  const std::vector<Case> cases = {
      {"func^int", [&] { return pow(x, 3); }, [&] { return pow_func_real(x, 3.0); }},
      {"func^int min", [&] { return pow(x, -2147483647 - 1); },
       [&] { return pow_func_real(x, -2147483648.0); }},
      {"func^real4", [&] { return pow(x, 0.1f); },
       [&] { return pow_func_real(x, static_cast<double>(0.1f)); }},
      {"int^func", [&] { return pow(3, e); }, [&] { return pow_real_func(3.0, e); }},
      {"real4^func", [&] { return pow(0.1f, e); },
       [&] { return pow_real_func(static_cast<double>(0.1f), e); }},
      {"func^func", [&] { return pow(x, e); }, [&] { return exp(log(x) * e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FUNC full;
    {
      DerivativeOrder order(2);
      full = c.member();
      EXPECT_TRUE(same_func(full, c.real8()));
    }
    for (const int o : {0, 1}) {
      DerivativeOrder order(o);
      const FUNC r = c.member();
      EXPECT_TRUE(same(r.value, full.value));
      EXPECT_TRUE(test::switched_off_zero(r, o));
      for (int i = 0; o == 1 && i < kAdVariables; ++i) EXPECT_TRUE(same(r.d[i], full.d[i]));
    }
  }
}

}  // namespace
}  // namespace vorozo
