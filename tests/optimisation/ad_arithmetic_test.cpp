// + - * / on FUNC: the product and quotient rules, the pinned bits of the
// reciprocal forms, zero divisors, and which operations keep or clear the
// derivatives that the order switches off.
#include "optimisation/ad_arithmetic.hpp"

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

TEST(AdArithmetic, ProductRuleOnSeededVariables) {
  DerivativeOrder order(2);
  const FUNC a = variable(1, 3.0);
  const FUNC b = variable(2, 7.0);
  FUNC expected(21.0);
  expected.d[0] = 7.0;
  expected.d[1] = 3.0;
  expected.h[packed_index(1, 2) - 1] = 1.0;
  EXPECT_TRUE(same_func(a * b, expected));
  EXPECT_TRUE(same_func(b * a, expected));

  FUNC square(9.0);
  square.d[0] = 6.0;
  square.h[0] = 2.0;
  EXPECT_TRUE(same_func(a * a, square));

  // The quotient a / b = a * (1 / b): d(2) = -a / b^2, h(2,2) = 2 a / b^3.
  const FUNC q = a / b;
  EXPECT_DOUBLE_EQ(q.d[0], 1.0 / 7.0);
  EXPECT_DOUBLE_EQ(q.d[1], -3.0 / 49.0);
  EXPECT_DOUBLE_EQ(q.h[packed_index(1, 2) - 1], -1.0 / 49.0);
  EXPECT_DOUBLE_EQ(q.h[packed_index(2, 2) - 1], 6.0 / 343.0);
  EXPECT_EQ(q.h[0], 0.0);
}

TEST(AdArithmetic, ReciprocalFormsPinTheirBits) {
  DerivativeOrder order(2);
  const FUNC three = variable(1, 3.0);
  const FUNC five = variable(2, 5.0);
  // A FUNC dividend is multiplied by the reciprocal of the divisor.
  EXPECT_TRUE(same((three / five).value, 0.6000000000000001));
  EXPECT_TRUE(same((three / 5.0).value, 0.6000000000000001));
  EXPECT_TRUE(same((three / 5.0f).value, 0.6000000000000001));
  EXPECT_TRUE(same((three / 5).value, 0.6000000000000001));
  // A scalar dividend is truly divided.
  EXPECT_TRUE(same((3.0 / five).value, 0.6));
  EXPECT_TRUE(same((3.0f / five).value, 0.6));
  EXPECT_TRUE(same((3 / five).value, 0.6));
}

TEST(AdArithmetic, DivisionByZero) {
  DerivativeOrder order(2);
  // A FUNC by the real +-0: every computed part times +-inf.
  FUNC a(2.0);
  a.d[0] = 1.0;
  a.d[1] = -1.0;
  a.h[0] = 3.0;
  for (const double zero : {0.0, -0.0}) {
    const double inf = std::copysign(kInf, zero);
    const FUNC r = a / zero;
    EXPECT_TRUE(same(r.value, inf * 2.0));
    EXPECT_TRUE(same(r.d[0], inf));
    EXPECT_TRUE(same(r.d[1], -inf));
    EXPECT_TRUE(std::isnan(r.d[2]));
    EXPECT_TRUE(same(r.h[0], inf));
    EXPECT_TRUE(std::isnan(r.h[1]));
  }
  {
    DerivativeOrder first(1);
    const FUNC r = a / 0.0;
    EXPECT_TRUE(std::isnan(r.d[2]));
    EXPECT_TRUE(test::switched_off_zero(r, 1)) << "switched-off parts stay 0";
  }
  // The real 1 by a FUNC at +-0: value +-inf, d(i) = -inf * b.d(i) with the
  // sign of the zero.
  for (const double zero : {0.0, -0.0}) {
    const double inf = std::copysign(kInf, zero);
    FUNC b(zero);
    b.d[0] = 1.0;
    b.d[1] = -2.0;
    const FUNC r = 1.0 / b;
    EXPECT_TRUE(same(r.value, inf));
    EXPECT_TRUE(same(r.d[0], -kInf));
    EXPECT_TRUE(same(r.d[1], kInf));
    EXPECT_TRUE(std::isnan(r.d[2]));
    EXPECT_TRUE(std::isnan(r.h[0]));
  }
}

// Which operations keep derivatives that the order switches off: the copy
// and the shifts copy their FUNC operand whole, everything else rebuilds.
TEST(AdArithmetic, SwitchedOffPartsKeptByCopiesAndShiftsOnly) {
  const FUNC a = test::filled(4.0);
  const FUNC b = test::filled(-3.0);
  struct Case {
    const char* name;
    std::function<FUNC()> op;
    bool keeps;  // the FUNC operand's 65 derivatives pass whole
  };
  const std::vector<Case> cases = {
      {"+a", [&] { return +a; }, true},
      {"a + 2.0", [&] { return a + 2.0; }, true},
      {"a + 2.0f", [&] { return a + 2.0f; }, true},
      {"a + 2", [&] { return a + 2; }, true},
      {"2.0 + a", [&] { return 2.0 + a; }, true},
      {"2.0f + a", [&] { return 2.0f + a; }, true},
      {"2 + a", [&] { return 2 + a; }, true},
      {"a - 2.0", [&] { return a - 2.0; }, true},
      {"a - 2.0f", [&] { return a - 2.0f; }, true},
      {"a - 2", [&] { return a - 2; }, true},
      {"-a", [&] { return -a; }, false},
      {"2.0 - a", [&] { return 2.0 - a; }, false},
      {"2.0f - a", [&] { return 2.0f - a; }, false},
      {"2 - a", [&] { return 2 - a; }, false},
      {"a + b", [&] { return a + b; }, false},
      {"a - b", [&] { return a - b; }, false},
      {"a * b", [&] { return a * b; }, false},
      {"a * 2.0", [&] { return a * 2.0; }, false},
      {"2 * a", [&] { return 2 * a; }, false},
      {"a / b", [&] { return a / b; }, false},
      {"a / 2.0", [&] { return a / 2.0; }, false},
      {"2.0 / a", [&] { return 2.0 / a; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FUNC at2;
    {
      DerivativeOrder order(2);
      at2 = c.op();
    }
    for (const int o : {0, 1}) {
      DerivativeOrder order(o);
      const FUNC r = c.op();
      EXPECT_TRUE(same(r.value, at2.value)) << "order " << o;
      if (c.keeps) {
        EXPECT_TRUE(same_func(r, at2)) << "order " << o;
      } else {
        EXPECT_TRUE(test::switched_off_zero(r, o)) << "order " << o;
        if (o == 1) {
          for (int i = 0; i < kAdVariables; ++i) EXPECT_TRUE(same(r.d[i], at2.d[i]));
        }
      }
    }
  }
}

TEST(AdArithmetic, MixedFormsAgreeWithTheirDoubleMemberInEitherOrder) {
  DerivativeOrder order(2);
  FUNC a = test::filled(0.3);
  const double s = 2.5;
  EXPECT_TRUE(same_func(s + a, a + s));
  EXPECT_TRUE(same_func(s * a, a * s));
  EXPECT_TRUE(same_func(2.5f * a, a * s));
  EXPECT_TRUE(same_func(2.5f - a, s - a));
  EXPECT_TRUE(same_func(a / 0.1f, a / static_cast<double>(0.1f)));
  EXPECT_TRUE(same_func(7 / a, 7.0 / a));
  EXPECT_TRUE(same_func(a - 7, a - 7.0));
  // The subtrahend converts before it is subtracted: no integer overflow.
  EXPECT_TRUE(same((FUNC(1.0) - (-2147483647 - 1)).value, 2147483649.0));
  // s - a is the negation then the shift.
  const FUNC r = 1.0 - a;
  EXPECT_TRUE(same(r.value, 1.0 + (-0.3)));
  EXPECT_TRUE(same(r.d[4], -a.d[4]));
  EXPECT_TRUE(same(r.h[40], -a.h[40]));
}

TEST(AdArithmetic, CompoundFormsAreTheOperators) {
  DerivativeOrder order(2);
  const FUNC x = variable(1, 1.5);
  const FUNC y = variable(2, -0.5);
  FUNC s = 0.0;
  s += x;
  s *= y;
  s -= 2.0;
  s /= x;
  EXPECT_TRUE(same_func(s, ((FUNC(0.0) + x) * y - 2.0) / x));
}

}  // namespace
}  // namespace vorozo
