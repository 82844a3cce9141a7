// Piecewise, rounding, remainder and number-model functions of FUNC: the
// edge tables, the active piece at the kinks, central differences away from
// them, the number model against Python's math module bit for bit, and the
// raised floating-point conditions.
#include "optimisation/ad_nonsmooth.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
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
constexpr std::int32_t kLowest = -2147483647 - 1;

// A FUNC of value v with d(1) = 1, d(2) = 2, h(1) = 3: enough to see which
// derivatives a result carries.
FUNC marked(double v) {
  FUNC f(v);
  f.d[0] = 1.0;
  f.d[1] = 2.0;
  f.h[0] = 3.0;
  return f;
}

FUNC negated(const FUNC& f) {
  FUNC r = f;
  r.value = -f.value;
  for (double& d : r.d) d = -d;
  for (double& h : r.h) h = -h;
  return r;
}

TEST(AdPiecewise, SignsAtTheirKinks) {
  DerivativeOrder order(2);
  const FUNC a = marked(-2.0);
  struct Case {
    const char* name;
    FUNC result;
    FUNC expected;
  };
  const FUNC b = marked(5.0);
  const std::vector<Case> cases = {
      {"abs(-2)", abs(a), negated(a)},
      {"abs(2)", abs(marked(2.0)), marked(2.0)},
      // -0 and NaN are not below 0: returned as they are, sign included.
      {"abs(-0)", abs(marked(-0.0)), marked(-0.0)},
      {"abs(NaN)", abs(marked(kNaN)), marked(kNaN)},
      {"sign(-2, 5)", sign(a, b), negated(a)},
      {"sign(-2, -5)", sign(a, marked(-5.0)), a},
      {"sign(-2, -0)", sign(a, marked(-0.0)), negated(a)},
      {"sign(-2, NaN)", sign(a, kNaN), negated(a)},
      {"sign(-2, -0.0 real)", sign(a, -0.0), negated(a)},
      {"sign(2, -1.0 real)", sign(marked(2.0), -1.0), negated(marked(2.0))},
      // At the kink of the difference: 0 with no derivatives, not a - b.
      {"dim(5, 5)", dim(b, marked(5.0)), FUNC()},
      {"dim(5, NaN)", dim(b, marked(kNaN)), FUNC()},
      {"dim(5, -2)", dim(b, a), b - a},
  };
  for (const Case& c : cases) EXPECT_TRUE(same_func(c.result, c.expected)) << c.name;

  // The real form clears the sign bit of a: -0 comes back as +0 or -0.
  EXPECT_TRUE(same(sign(-0.0, marked(1.0)), 0.0));
  EXPECT_TRUE(same(sign(-0.0, marked(-1.0)), -0.0));
  EXPECT_TRUE(same(sign(-3.0, marked(-0.0)), 3.0));
  EXPECT_TRUE(same(sign(3.0, marked(-2.0)), -3.0));
}

TEST(AdPiecewise, RemaindersAndTheirQuotient) {
  DerivativeOrder order(2);
  struct Case {
    double a, b;
    double mod, modulo;
    double n_mod, n_modulo;  // the quotients the derivatives use
  };
  const Case cases[] = {
      {-7, 3, -1, 2, -2, -3},
      {7, 3, 1, 1, 2, 2},
      {7, -3, 1, -2, -2, -3},
      {-7, -3, -1, -1, 2, 2},
      {6, 3, 0, 0, 2, 2},  // an exact multiple: the piece of n = 2
      {5.5, 2, 1.5, 1.5, 2, 2},
      // (a - r) / b is -2.9999999999999996 and -38.99999999999999: the
      // quotient is rounded, not truncated, to the piece the value is on.
      {5.275492379532281, -1.4695858455634698, 0.8667348428418715, -0.6028510027215983, -3, -4},
      {-9.491082780130784, 0.24847483676097948, -0.04903898321356337, 0.19943585354741522, -38,
       -39},
  };
  const FUNC da = marked(0.0), db = [] {
    FUNC f;
    f.d[0] = 10.0;
    f.d[2] = 1.0;
    f.h[4] = 7.0;
    return f;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " by " << c.b);
    FUNC a = da, b = db;
    a.value = c.a;
    b.value = c.b;
    const FUNC m = mod(a, b);
    const FUNC mo = modulo(a, b);
    EXPECT_TRUE(same(m.value, c.mod));
    EXPECT_TRUE(same(mo.value, c.modulo));
    for (int i = 0; i < kAdVariables; ++i) {
      EXPECT_EQ(m.d[i], a.d[i] - c.n_mod * b.d[i]);
      EXPECT_EQ(mo.d[i], a.d[i] - c.n_modulo * b.d[i]);
    }
    for (int k = 0; k < kAdPairs; ++k) {
      EXPECT_EQ(m.h[k], a.h[k] - c.n_mod * b.h[k]);
      EXPECT_EQ(mo.h[k], a.h[k] - c.n_modulo * b.h[k]);
    }
    // A real divisor keeps a's derivatives; a real dividend gives a real.
    FUNC by_real = a;
    by_real.value = c.mod;
    EXPECT_TRUE(same_func(mod(a, c.b), by_real));
    by_real.value = c.modulo;
    EXPECT_TRUE(same_func(modulo(a, c.b), by_real));
    EXPECT_TRUE(same(mod(c.a, b), c.mod));
    EXPECT_TRUE(same(modulo(c.a, b), c.modulo));
  }
  // A zero divisor: NaN, and the quotient of NaN is the lowest integer.
  FUNC a = da;
  a.value = 1.0;
  const FUNC z = mod(a, db);
  EXPECT_TRUE(std::isnan(z.value));
  EXPECT_EQ(z.d[0], a.d[0] - static_cast<double>(kLowest) * db.d[0]);
  EXPECT_TRUE(std::isnan(modulo(a, db).value));
}

TEST(AdPiecewise, RoundingAndConversions) {
  struct Case {
    double v;
    double aint, anint;
    std::int32_t ceiling, floor, int_part, nint;
  };
  const Case cases[] = {
      {2.5, 2.0, 3.0, 3, 2, 2, 3},
      {-2.5, -2.0, -3.0, -2, -3, -2, -3},
      {-2.7, -2.0, -3.0, -2, -3, -2, -3},
      {-0.5, -0.0, -1.0, 0, -1, 0, -1},
      {2147483647.0, 2147483647.0, 2147483647.0, 2147483647, 2147483647, 2147483647, 2147483647},
      {-2147483648.5, -2147483648.0, -2147483649.0, kLowest, kLowest, kLowest, kLowest},
      {2147483647.5, 2147483647.0, 2147483648.0, kLowest, 2147483647, 2147483647, kLowest},
      {1e10, 1e10, 1e10, kLowest, kLowest, kLowest, kLowest},
      {-1e10, -1e10, -1e10, kLowest, kLowest, kLowest, kLowest},
      {kNaN, kNaN, kNaN, kLowest, kLowest, kLowest, kLowest},
      {kInf, kInf, kInf, kLowest, kLowest, kLowest, kLowest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    const FUNC x = marked(c.v);
    EXPECT_TRUE(same(aint(x), c.aint));
    EXPECT_TRUE(same(anint(x), c.anint));
    EXPECT_EQ(ceiling(x), c.ceiling);
    EXPECT_EQ(floor(x), c.floor);
    EXPECT_EQ(int_func(x), c.int_part);
    EXPECT_EQ(nint(x), c.nint);
  }
}

TEST(AdPiecewise, NumberModelAndInquiries) {
  DerivativeOrder order(2);
  const FUNC eight = marked(8.0);
  EXPECT_EQ(exponent(eight), 4);
  EXPECT_EQ(fraction(eight), 0.5);
  EXPECT_EQ(set_exponent(eight, 1), 1.0);
  EXPECT_EQ(rrspacing(eight), 4503599627370496.0);
  const FUNC one = marked(1.0);
  EXPECT_EQ(spacing(one), std::ldexp(1.0, -52));
  EXPECT_EQ(rrspacing(one), std::ldexp(1.0, 52));
  // Zero: exponent 0, fraction 0, spacing the smallest normal number.
  const FUNC zero = marked(0.0);
  EXPECT_EQ(exponent(zero), 0);
  EXPECT_EQ(fraction(zero), 0.0);
  EXPECT_EQ(set_exponent(zero, 5), 0.0);
  EXPECT_EQ(spacing(zero), 2.2250738585072014e-308);
  EXPECT_EQ(spacing(marked(5e-324)), 2.2250738585072014e-308);
  EXPECT_EQ(fraction(marked(-0.75)), -0.75);
  EXPECT_EQ(exponent(marked(5e-324)), -1073);

  // scale: the value and every computed derivative times 2^i, exactly.
  FUNC x = test::filled(0.3);
  const FUNC s = scale(x, 3);
  for (int i = 0; i < kAdVariables; ++i) EXPECT_EQ(s.d[i], 8.0 * x.d[i]);
  for (int k = 0; k < kAdPairs; ++k) EXPECT_EQ(s.h[k], 8.0 * x.h[k]);
  EXPECT_EQ(s.value, 2.4);
  EXPECT_EQ(scale(marked(1.0), 1024).value, kInf);

  // nearest: the next double toward the sign of s, derivatives unchanged.
  const FUNC up = nearest(one, 2.0), down = nearest(one, marked(-3.0));
  EXPECT_EQ(up.value, 1.0000000000000002);
  EXPECT_EQ(down.value, 0.9999999999999999);
  for (const FUNC& r : {up, down, nearest(one, -1.0f), nearest(one, 0.5f)}) {
    for (int i = 0; i < kAdVariables; ++i) EXPECT_EQ(r.d[i], one.d[i]);
    EXPECT_EQ(r.h[0], 3.0);
  }
  EXPECT_EQ(nearest(one, -1.0f).value, 0.9999999999999999);
  EXPECT_EQ(nearest(1.0, marked(-1.0)), 0.9999999999999999);
  EXPECT_EQ(nearest(1.0f, marked(1.0)), 1.00000012f);
  // s's value is converted to float first: -1e-50 becomes -0, still downward.
  EXPECT_EQ(nearest(1.0f, marked(-1e-50)), 0.99999994f);

  const FUNC any = marked(kNaN);
  EXPECT_EQ(digits(any), 53);
  EXPECT_EQ(epsilon(any), 2.220446049250313e-16);
  EXPECT_EQ(huge(any), 1.7976931348623157e308);
  EXPECT_EQ(kind(any), 8);
  EXPECT_EQ(maxexponent(any), 1024);
  EXPECT_EQ(minexponent(any), -1021);
  EXPECT_EQ(precision(any), 15);
  EXPECT_EQ(radix(any), 2);
  EXPECT_EQ(range(any), 307);
  EXPECT_EQ(tiny(any), 2.2250738585072014e-308);
}

// The FUNC results carry no switched-off part, and agree with central
// differences away from their kinks.
TEST(AdPiecewise, CentralDifferencesAwayFromKinks) {
  using F = const std::vector<FUNC>&;
  // Arguments of three variables that stay away from the kinks at the
  // points below: a and b of either sign, a / b far from a whole number.
  const auto a = [](F x) { return x[0] * x[1] + sin(x[2]); };
  const auto b = [](F x) { return x[1] - 0.3 * x[0] * x[0] + 0.2 * x[2]; };
  const std::vector<std::pair<const char*, test::Function>> functions = {
      {"abs", [&](F x) { return abs(a(x)); }},
      {"sign", [&](F x) { return sign(a(x), b(x)); }},
      {"sign real", [&](F x) { return sign(a(x), -0.5); }},
      {"dim", [&](F x) { return dim(a(x), b(x)); }},
      {"dim reversed", [&](F x) { return dim(b(x), a(x)); }},
      {"mod", [&](F x) { return mod(3.0 * a(x), b(x)); }},
      {"mod real", [&](F x) { return mod(3.0 * a(x), 0.7); }},
      {"modulo", [&](F x) { return modulo(3.0 * a(x), b(x)); }},
      {"modulo real", [&](F x) { return modulo(3.0 * a(x), -0.7); }},
      {"scale", [&](F x) { return scale(a(x) * b(x), -3); }},
      {"nearest", [&](F x) { return nearest(a(x) * b(x), b(x)); }},
  };
  const std::vector<std::vector<double>> points = {
      {0.8, 1.3, -0.4}, {-1.1, 0.9, 0.6}, {0.5, -1.7, 1.2}, {-0.9, -1.2, -0.7}};
  for (const auto& [name, f] : functions) {
    for (const std::vector<double>& p : points) {
      SCOPED_TRACE(testing::Message() << name << " at " << p[0] << ", " << p[1] << ", " << p[2]);
      EXPECT_TRUE(test::matches_differences(f, p));
      EXPECT_TRUE(test::lower_orders_agree(f, p));
    }
  }
}

// ---- The number model against Python ---------------------------------------------

constexpr const char* kMathOracle = R"PY(
import math, sys

def ldexp(m, i):
    try:
        return math.ldexp(m, i)
    except OverflowError:
        return math.copysign(math.inf, m)

bad = 0
for line in open(sys.argv[1]):
    f = line.split()
    x, s = float.fromhex(f[0]), float.fromhex(f[1])
    i = int(f[2])
    ours = f[3:]
    m, e = math.frexp(x)
    want = [str(e), m.hex(), ldexp(m, i).hex(), ldexp(x, i).hex(),
            math.nextafter(x, math.copysign(math.inf, s)).hex()]
    if s != 0:
        want.append(math.fmod(x, s).hex())
    else:
        want.append("skip")
    fl, ce = math.floor(x), math.ceil(x)
    want.append(str(fl) if -2**31 <= fl < 2**31 else str(-2**31))
    want.append(str(ce) if -2**31 <= ce < 2**31 else str(-2**31))
    for k, (o, w) in enumerate(zip(ours, want)):
        if w == "skip":
            continue
        if w.startswith("0x") or w.startswith("-0x") or w in ("inf", "-inf", "nan"):
            same = float.fromhex(o) == float.fromhex(w) and (
                math.copysign(1, float.fromhex(o)) == math.copysign(1, float.fromhex(w)))
        else:
            same = o == w
        if not same:
            bad += 1
            if bad < 20:
                print("MISS", line.strip(), "item", k, "ours", o, "python", w)
print(bad, "differences")
sys.exit(1 if bad else 0)
)PY";

std::string hex(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%a", v);
  return buffer;
}

TEST(AdPiecewise, NumberModelAgreesWithPythonBitForBit) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing";
  std::mt19937_64 rng(20);
  std::uniform_int_distribution<std::uint64_t> any_bits;
  std::uniform_int_distribution<int> shift(-1100, 1100);
  std::uniform_real_distribution<double> ordinary(-1e3, 1e3);
  std::string data;
  for (int n = 0; n < 4000; ++n) {
    double x, s;
    // Random bit patterns (subnormals and all exponents), ordinary values,
    // and subnormals on purpose; finite ones only.
    switch (n % 3) {
      case 0: {
        const std::uint64_t u = any_bits(rng);
        std::memcpy(&x, &u, sizeof x);
        const std::uint64_t w = any_bits(rng);
        std::memcpy(&s, &w, sizeof s);
        break;
      }
      case 1:
        x = ordinary(rng);
        s = ordinary(rng) / 7.0;
        break;
      default:
        x = std::ldexp(ordinary(rng), -1060);
        s = std::ldexp(ordinary(rng), -1070);
    }
    if (!std::isfinite(x) || !std::isfinite(s)) continue;
    const std::int32_t i = shift(rng);
    const FUNC fx(x);
    data += hex(x) + " " + hex(s) + " " + std::to_string(i) + " " + std::to_string(exponent(fx)) +
            " " + hex(fraction(fx)) + " " + hex(set_exponent(fx, i)) + " " +
            hex(scale(fx, i).value) + " " + hex(nearest(fx, s).value) + " " +
            hex(mod(fx, s).value) + " " + std::to_string(floor(fx)) + " " +
            std::to_string(ceiling(fx)) + "\n";
  }
  test::TempDir dir;
  test::write_file(dir / "oracle.py", kMathOracle);
  test::write_file(dir / "cases.txt", data);
  const std::vector<std::string> command = {test::python, dir / "oracle.py", dir / "cases.txt"};
  const ProgramResult r = test::tool_result(command, "python3");
  std::cout << r.output;
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

TEST(AdPiecewise, RaisedConditions) {
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(raise_float_error(3, false), 0.0f);
  EXPECT_EQ(raise_float_error(1, true), 0.0f);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), 0);
  EXPECT_TRUE(std::isnan(raise_float_error(3, true)));
  EXPECT_NE(std::fetestexcept(FE_INVALID), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(raise_float_error(2, true), 0.0f);
  EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0);
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace vorozo
