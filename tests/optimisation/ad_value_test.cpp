// The FUNC value itself: the derivative order, seeding and its stops, the
// packed positions, extraction, assignment and comparisons.
#include "optimisation/ad_value.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "optimisation/ad_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::DerivativeOrder;
using test::same;
using test::same_func;

using test::kNaN;

TEST(AdOrder, SeedingUnderEachOrder) {
  // The order at load is 0: every test puts it back there.
  EXPECT_EQ(derivative_order(), 0);
  // The argument and the resulting order are listed apart because a setting outside 0 to 2, such
  // as 3 or -1, results in order 0.
  struct Case {
    int set;  // argument of set_derivative_order
    int order;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.set);
    // The guard ends with the iteration, so the next case starts again from the order at load.
    DerivativeOrder order(c.set);
    EXPECT_EQ(derivative_order(), c.order);
    // Starting from a FUNC with all parts set shows whether seeding clears old derivatives as well
    // as writing the new ones.
    FUNC f = test::filled(9.0);
    indep_scalar(3, f, 2.5);
    FUNC expected(2.5);
    // Variables count from 1 and the array from 0, so variable 3 has its unit derivative in d[2].
    // Second derivatives stay zero even at order 2.
    if (c.order >= 1) expected.d[2] = 1.0;
    EXPECT_TRUE(same_func(f, expected));
  }
}

TEST(AdSeeding, OutOfRangeVariablesStopWithTheirLine) {
  DerivativeOrder order(2);
  // The console is declared before the guard that installs it, so it is destroyed after the guard.
  RecordingConsole console;
  ScopedConsole scoped(console);
  for (const std::int32_t i : {0, 11, -1}) {
    FUNC f = test::filled(1.0);
    EXPECT_THROW(indep_scalar(i, f, 1.0), ArgumentError) << i;
    EXPECT_TRUE(same_func(f, FUNC())) << "reset before the stop";
  }
  // One line for each of the three refused variables: a stop writes to the console as well as
  // throwing.
  EXPECT_EQ(console.transcript(),
            "error in auto_deriv: indep_scalar\nerror in auto_deriv: indep_scalar\n"
            "error in auto_deriv: indep_scalar\n");

  // Emptied so that the next transcript holds the indep_vector lines alone.
  console.clear();
  // Twelve values are enough for both 9 and 11 outputs, so those refusals can come from the number
  // of outputs alone.
  std::vector<double> values(12);
  for (int i = 0; i < 12; ++i) values[i] = 10.0 * (i + 1);
  for (const std::size_t n : {9u, 11u}) {
    std::vector<FUNC> fs(n, test::filled(1.0));
    // A try block instead of EXPECT_THROW, since the text of the exception is checked too. Unlike
    // the console line, it has no line break at the end.
    try {
      indep_vector(fs, values);
      ADD_FAILURE() << n << " elements accepted";
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), "error in auto_deriv: indep_vector");
    }
    for (const FUNC& f : fs) EXPECT_TRUE(same_func(f, FUNC())) << "every element reset";
  }
  // Ten outputs but fewer than ten values to read.
  std::vector<FUNC> ten(10);
  // Here the output has the right length and the values are one short. This call accounts for the
  // third line of the transcript below.
  EXPECT_THROW(indep_vector(ten, std::span<const double>(values).first(9)), ArgumentError);
  EXPECT_EQ(console.transcript(),
            "error in auto_deriv: indep_vector\nerror in auto_deriv: indep_vector\n"
            "error in auto_deriv: indep_vector\n");

  // Ten elements: element i is variable i; only the first ten values are read.
  indep_vector(ten, values);
  for (int i = 0; i < 10; ++i) {
    FUNC expected(10.0 * (i + 1));
    expected.d[i] = 1.0;
    EXPECT_TRUE(same_func(ten[i], expected)) << i;
  }
}

TEST(AdPacking, IndexRowAndColumnTables) {
  struct Case {
    std::int32_t i, j, k;
  };
  // The upper triangle is numbered row by row: row 1 takes 1 to 10, row 2 starts at 11 with (2, 2)
  // and ends at 19, row 3 starts at 20. The rows listed have i <= j.
  for (const Case c :
       {Case{1, 1, 1}, Case{1, 2, 2}, Case{1, 10, 10}, Case{2, 2, 11}, Case{2, 10, 19},
        Case{3, 3, 20}, Case{4, 4, 28}, Case{9, 10, 54}, Case{10, 10, 55}}) {
    EXPECT_EQ(packed_index(c.i, c.j), c.k) << c.i << "," << c.j;
    EXPECT_EQ(packed_row(c.k), c.i);
    EXPECT_EQ(packed_col(c.k), c.j);
  }
  // The tables are the inverse of the index, row by row.
  std::int32_t k = 0;
  // Starting j at i walks the triangle in storage order, so counting k upwards shows that the
  // numbering has no gaps or repeats. The ten rows make 10 * 11 / 2 = 55 entries.
  for (std::int32_t i = 1; i <= 10; ++i) {
    for (std::int32_t j = i; j <= 10; ++j) {
      ++k;
      EXPECT_EQ(packed_index(i, j), k);
      EXPECT_EQ(packed_row(k), i);
      EXPECT_EQ(packed_col(k), j);
    }
  }
  EXPECT_EQ(k, 55);

  DerivativeOrder order(2);
  FUNC a = test::filled(0.0);
  FUNC b = test::filled(100.0);
  // The outer product is one-sided, the row taken from a and the column from b. Entry 2 is 1 * 102
  // = 102, while the mirrored product would be 2 * 101 = 202.
  const std::array<double, 55> outer = packed_outer_product(a, b);
  for (std::int32_t p = 1; p <= 55; ++p) {
    EXPECT_EQ(outer[p - 1], a.d[packed_row(p) - 1] * b.d[packed_col(p) - 1]) << p;
  }
}

// A FUNC whose h(k) is k and d(i) is 100 i, so every extracted entry shows
// where it came from.
FUNC numbered() {
  // The ranges do not overlap: -7 for the value, 100 to 1000 for d and 1 to 55 for h.
  FUNC f(-7.0);
  for (int i = 0; i < 10; ++i) f.d[i] = 100.0 * (i + 1);
  for (int k = 0; k < 55; ++k) f.h[k] = k + 1;
  return f;
}

TEST(AdExtraction, GradientAndHessianForms) {
  DerivativeOrder order(2);
  const FUNC f = numbered();
  double value = 0;
  // -1 occurs nowhere in numbered(), so an entry still at -1 has not been written.
  std::vector<double> gradient(10, -1.0);
  std::vector<double> hessian(55, -1.0);

  // Zero counts of selected variables and pairs ask for the full gradient and the full triangle.
  extract_derivatives(f, value, gradient, hessian, 0, 0);
  EXPECT_EQ(value, -7.0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gradient[i], 100.0 * (i + 1));
  for (int k = 0; k < 55; ++k) EXPECT_EQ(hessian[k], k + 1);

  // n = 4, no pairs: the leading 4 x 4 triangle, row by row.
  std::fill(hessian.begin(), hessian.end(), -1.0);
  extract_derivatives(f, value, std::nullopt, hessian, 0, 0, 4);
  // The block is written without gaps, not at the positions of the full triangle. Row 2
  // contributes 11, 12, 13 and row 3 20, 21, because their entries start at the diagonal.
  const std::vector<double> block = {1, 2, 3, 4, 11, 12, 13, 20, 21, 28};
  EXPECT_EQ(std::vector<double>(hessian.begin(), hessian.begin() + 10), block);
  EXPECT_EQ(hessian[10], -1.0) << "nothing past n(n+1)/2";

  // Pairs, the mirror of a pair read as the pair; a selection list.
  const std::vector<VariablePair> pairs = {{1, 1}, {2, 5}, {5, 2}, {10, 10}};
  // A selection may be in any order and may repeat a variable. Output i is the derivative for
  // sel[i], hence 700, 100, 700 below.
  const std::vector<std::int32_t> sel = {7, 1, 7};
  std::vector<double> g3(3), h4(4);
  extract_derivatives(f, value, g3, h4, 3, 4, 10, pairs, sel);
  EXPECT_EQ(g3, (std::vector<double>{700, 100, 700}));
  EXPECT_EQ(h4, (std::vector<double>{1, 14, 14, 55}));
  // Pairs without n: the whole triangle, the list unused.
  std::fill(hessian.begin(), hessian.end(), -1.0);
  // If the four pairs were used, the last entry would still be -1. The 55 there shows that the
  // whole triangle was written.
  extract_derivatives(f, value, std::nullopt, hessian, 0, 4, std::nullopt, pairs);
  EXPECT_EQ(hessian[54], 55.0);
}

TEST(AdExtraction, SwitchedOffOutputsAreLeftUntouched) {
  // numbered() writes the parts directly, so f has derivatives whatever the order, and the order
  // at the time of extraction decides what is handed out.
  const FUNC f = numbered();
  for (const int o : {0, 1}) {
    DerivativeOrder order(o);
    double value = 0;
    std::vector<double> gradient(10, -1.0), hessian(55, -1.0);
    extract_derivatives(f, value, gradient, hessian, 0, 0);
    EXPECT_EQ(value, -7.0) << "the value is always written";
    EXPECT_EQ(gradient[0], o == 1 ? 100.0 : -1.0);
    EXPECT_EQ(hessian[0], -1.0);
  }
}

TEST(AdExtraction, ArgumentsOutsideTheArraysAreRefused) {
  DerivativeOrder order(2);
  const FUNC f = numbered();
  // The number in each name is the length, chosen to lie just below or exactly at a limit.
  std::vector<double> g9(9), g10(10), h9(9), h10(10), h54(54), h55(55);
  const std::vector<std::int32_t> sel_ok = {1, 2}, sel_bad = {1, 11}, sel_zero = {0};
  const std::vector<VariablePair> pair_bad = {{0, 3}}, pair_high = {{3, 11}},
                                  two = {{1, 2}, {2, 3}};
  // The call receives the value by reference so that the loop below can see whether a refused
  // extraction had already written it.
  struct Case {
    const char* what;
    std::function<void(double&)> call;
  };
  const std::vector<Case> cases = {
      {"gradient of 9 without a list", [&](double& v) { extract_derivatives(f, v, g9, {}, 0, 0); }},
      {"selected variable 11",
       [&](double& v) { extract_derivatives(f, v, g10, {}, 2, 0, {}, {}, sel_bad); }},
      {"selected variable 0",
       [&](double& v) { extract_derivatives(f, v, g10, {}, 1, 0, {}, {}, sel_zero); }},
      {"nsel beyond the list",
       [&](double& v) { extract_derivatives(f, v, g10, {}, 3, 0, {}, {}, sel_ok); }},
      {"nsel beyond the gradient",
       [&](double& v) {
         // Both selected variables are valid and nsel matches the list, so the gradient of length
         // 1 is the one thing left to refuse.
         extract_derivatives(f, v, std::span<double>(g10).first(1), {}, 2, 0, {}, {}, sel_ok);
       }},
      {"Hessian of 54 without n", [&](double& v) { extract_derivatives(f, v, {}, h54, 0, 0); }},
      {"n = 11", [&](double& v) { extract_derivatives(f, v, {}, h55, 0, 0, 11); }},
      {"n = 4 into 9", [&](double& v) { extract_derivatives(f, v, {}, h9, 0, 0, 4); }},
      {"pair with 0", [&](double& v) { extract_derivatives(f, v, {}, h10, 0, 1, 4, pair_bad); }},
      {"pair with 11", [&](double& v) { extract_derivatives(f, v, {}, h10, 0, 1, 4, pair_high); }},
      {"npairs beyond the list",
       [&](double& v) { extract_derivatives(f, v, {}, h10, 0, 3, 4, two); }},
      {"npairs beyond the Hessian",
       [&](double& v) {
         // The same idea for the Hessian: two valid pairs, but room for one entry.
         extract_derivatives(f, v, {}, std::span<double>(h10).first(1), 0, 2, 4, two);
       }},
  };
  for (const Case& c : cases) {
    // Arguments must be checked before the first output is written, otherwise 123 would be
    // replaced by -7.
    double value = 123.0;
    EXPECT_THROW(c.call(value), ArgumentError) << c.what;
    EXPECT_EQ(value, 123.0) << c.what << ": nothing written";
  }
  // Within bounds, the same shapes pass: n = 4 fills exactly ten.
  double value = 0;
  EXPECT_NO_THROW(extract_derivatives(f, value, g10, h10, 0, 0, 4));
  // n = 0 is accepted as a triangle without entries.
  EXPECT_NO_THROW(extract_derivatives(f, value, {}, h10, 0, 0, 0));
}

TEST(AdAssignment, AssignmentFollowsTheOrderAndScalarsKeepDerivatives) {
  const FUNC b = test::filled(5.0);
  for (const int o : {0, 1, 2}) {
    DerivativeOrder order(o);
    // The target starts with d[9] = 7 and the source has d[9] = 15. At order 0 neither may remain:
    // assignment clears the switched-off parts rather than leaving them.
    FUNC a = test::filled(-3.0);
    assign_func_func(a, b);
    EXPECT_EQ(a.value, 5.0);
    EXPECT_EQ(a.d[9], o >= 1 ? b.d[9] : 0.0);
    EXPECT_EQ(a.h[54], o == 2 ? b.h[54] : 0.0);
    EXPECT_TRUE(test::switched_off_zero(a, o));
  }
  const FUNC kept = test::filled(-3.0);
  FUNC a = kept;
  assign_func_real8(a, 1.5);
  EXPECT_EQ(a.value, 1.5);
  assign_func_real4(a, 0.1f);
  EXPECT_EQ(a.value, static_cast<double>(0.1f));
  // The smallest int is written as a difference because 2147483648 does not fit an int before the
  // minus sign is applied.
  assign_func_int(a, -2147483647 - 1);
  EXPECT_EQ(a.value, -2147483648.0);
  // With the value put back, same_func compares what matters here, the derivatives.
  a.value = kept.value;
  EXPECT_TRUE(same_func(a, kept)) << "derivatives left as they were";
}

TEST(AdComparison, ValuesOnlyAndNaN) {
  // a has derivatives and b is a plain 2, so equality below shows that the derivatives take no
  // part in comparisons.
  FUNC a = test::filled(2.0);
  FUNC b(2.0);
  EXPECT_FALSE(lt_func_func(a, b));
  EXPECT_TRUE(eq_func_func(a, b));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);

  // Each relation on (1, 2), (2, 2), (3, 2) and with NaN, in every operand mix.
  struct Case {
    double left, right;
    bool lt, le, gt, ge, eq, ne;
  };
  // With NaN on either side, != holds and the other five relations fail. So ge cannot be computed
  // as the negation of lt.
  const Case cases[] = {{1, 2, true, true, false, false, false, true},
                        {2, 2, false, true, false, true, true, false},
                        {3, 2, false, false, true, true, false, true},
                        {kNaN, 2, false, false, false, false, false, true},
                        {2, kNaN, false, false, false, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " ? " << c.right);
    const FUNC l(c.left), r(c.right);
    const auto check = [&](bool lt, bool le, bool gt, bool ge, bool eq, bool ne) {
      EXPECT_EQ(lt, c.lt);
      EXPECT_EQ(le, c.le);
      EXPECT_EQ(gt, c.gt);
      EXPECT_EQ(ge, c.ge);
      EXPECT_EQ(eq, c.eq);
      EXPECT_EQ(ne, c.ne);
    };
    check(l<r, l <= r, l> r, l >= r, l == r, l != r);
    check(l<c.right, l <= c.right, l> c.right, l >= c.right, l == c.right, l != c.right);
    check(c.left<r, c.left <= r, c.left> r, c.left >= r, c.left == r, c.left != r);
    // Converting NaN to an integer is undefined, so the float and integer forms are skipped for
    // it. The values 1, 2 and 3 are exact in both types.
    if (!std::isnan(c.right)) {
      const float f = static_cast<float>(c.right);
      const std::int32_t i = static_cast<std::int32_t>(c.right);
      check(l<f, l <= f, l> f, l >= f, l == f, l != f);
      check(l<i, l <= i, l> i, l >= i, l == i, l != i);
    }
    if (!std::isnan(c.left)) {
      const float f = static_cast<float>(c.left);
      const std::int32_t i = static_cast<std::int32_t>(c.left);
      check(f<r, f <= r, f> r, f >= r, f == r, f != r);
      check(i<r, i <= r, i> r, i >= r, i == r, i != r);
    }
  }
  // The scalar converts exactly: 0.1f is not 0.1.
  EXPECT_FALSE(FUNC(0.1) == 0.1f);
  EXPECT_TRUE(FUNC(static_cast<double>(0.1f)) == 0.1f);
  // This integer is exact in double but would become 2147483648 in float.
  EXPECT_TRUE(FUNC(2147483647.0) == 2147483647);
}

TEST(AdValue, IsZeroBelowTheSmallestNormal) {
  struct Case {
    double v;
    bool zero;
  };
  // The limit is strict and applies to the magnitude: 1e-310 of either sign counts as zero, while
  // the smallest normal double, 2.2250738585072014e-308, does not. NaN is not zero.
  for (const Case c : {Case{0.0, true}, Case{-0.0, true}, Case{1e-310, true}, Case{-1e-310, true},
                       Case{2.2250738585072014e-308, false}, Case{2.3e-308, false},
                       Case{-1.0, false}, Case{kNaN, false}}) {
    EXPECT_EQ(is_zero_func(FUNC(c.v)), c.zero) << c.v;
  }
}

}  // namespace
}  // namespace vorozo
