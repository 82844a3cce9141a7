// Extrema and reductions of FUNC values: ties, mixed kinds and NaN in max
// and min, positions with and without a mask, empty arrays, sum and product
// with masks and dim, the refusals, and product against central
// differences and its closed forms.
#include "optimisation/ad_reductions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "optimisation/ad_test_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::DerivativeOrder;
using test::same;
using test::same_func;

using test::kInf;
using test::kNaN;

// Value v, and derivatives that tell the elements apart: d(1) = tag.
FUNC tagged(double v, double tag) {
  // filled derives the d and h parts from the tag, so tag 10 gives d[0] = 11 and tag 20 gives d[0]
  // = 21. The value is overwritten afterwards, which lets two elements tie in value and still be
  // told apart by same_func.
  FUNC f = test::filled(tag);
  f.value = v;
  return f;
}

TEST(AdReductions, MaxAndMinSelectWithTheirDerivatives) {
  // Under a lower order the results would lose second derivatives, and the comparison with a, b
  // and n as built would fail.
  DerivativeOrder order(2);
  const FUNC a = tagged(2.0, 10), b = tagged(2.0, 20), n = tagged(kNaN, 30);
  struct Case {
    const char* name;
    FUNC result;
    FUNC expected;
  };
  // Between two FUNCs a tie keeps the first argument and a NaN on either side yields the second,
  // as in "first if it compares, otherwise second". Against a real, a tie keeps the FUNC on
  // whichever side it stands, and where the real wins none of the FUNC's derivatives may survive.
  const std::vector<Case> cases = {
      {"max tie", max(a, b), a},
      {"min tie", min(a, b), a},
      {"max NaN first", max(n, a), a},
      {"max NaN second", max(a, n), n},
      {"min NaN first", min(n, a), a},
      {"min NaN second", min(a, n), n},
      {"max(x, 2.0) at 2", max(a, 2.0), a},
      {"max(2.0, x) at 2", max(2.0, a), a},
      {"max(x, 2.0f) at 2", max(a, 2.0f), a},
      {"max(2.0f, x) at 2", max(2.0f, a), a},
      {"max(x, 2.0) at 1", max(tagged(1.0, 10), 2.0), FUNC(2.0)},
      {"max(2.0, x) at 1", max(2.0, tagged(1.0, 10)), FUNC(2.0)},
      {"min(x, 2.0) at 2", min(a, 2.0), a},
      {"min(2.0, x) at 2", min(2.0, a), a},
      {"min(x, 2.0) at 3", min(tagged(3.0, 10), 2.0), FUNC(2.0)},
      {"min(2.0f, x) at 3", min(2.0f, tagged(3.0, 10)), FUNC(2.0)},
      // A NaN FUNC with a real: the real (the second argument) is taken.
      {"max(NaN, 2.0)", max(n, 2.0), FUNC(2.0)},
      {"min(2.0, NaN)", min(2.0, n), FUNC(2.0)},
      {"max(1, 4, 4)", max(tagged(1, 10), tagged(4, 20), tagged(4, 30)), tagged(4, 20)},
      {"min(4, 1, 1)", min(tagged(4, 10), tagged(1, 20), tagged(1, 30)), tagged(1, 20)},
      {"max(4, 4, 1)", max(tagged(4, 10), tagged(4, 20), tagged(1, 30)), tagged(4, 10)},
  };
  // same_func counts NaN as equal to NaN, which the rows expecting n rely on.
  for (const Case& c : cases) EXPECT_TRUE(same_func(c.result, c.expected)) << c.name;

  // Copied as the order asks.
  DerivativeOrder first(1);
  // At order 1 the result must have no second derivatives, so a itself, with h[0] = 9, would be
  // the wrong expectation. assign_func_func makes the copy that the order calls for.
  FUNC expected;
  assign_func_func(expected, a);
  EXPECT_TRUE(same_func(max(a, b), expected));
}

TEST(AdReductions, Positions) {
  const auto array = [](std::initializer_list<double> values) {
    std::vector<FUNC> v;
    for (const double x : values) v.emplace_back(x);
    return v;
  };
  // A missing mask and an empty one are different cases, hence the optional. Positions count from
  // 1, and 1 is also the answer when there is no candidate.
  struct Case {
    std::vector<FUNC> values;
    std::optional<std::vector<char>> mask;
    std::int32_t maxloc, minloc;
  };
  using Mask = std::vector<char>;
  // In {3, 7, 7, 1} the first 7 wins, at position 2. Masking that element out moves the maximum to
  // the second 7, at position 3, while the minimum stays at 4.
  const std::vector<Case> cases = {
      {array({3, 7, 7, 1}), std::nullopt, 2, 4},
      {array({3, 7, 7, 1}), Mask{1, 0, 1, 1}, 3, 4},
      {array({}), std::nullopt, 1, 1},
      {array({}), Mask{}, 1, 1},
      {array({1, 2}), Mask{0, 0}, 1, 1},
      // NaN is never a candidate without a mask, the first one with a mask.
      {array({kNaN, 1, 2}), std::nullopt, 3, 2},
      {array({kNaN, 1, 2}), Mask{1, 1, 1}, 1, 1},
      {array({kNaN, kNaN}), std::nullopt, 1, 1},
      {array({-kInf, -kInf}), std::nullopt, 1, 1},
      {array({kInf, kInf}), std::nullopt, 1, 1},
      {array({5, -kInf, 9}), Mask{0, 1, 0}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.values.size() << " values, mask " << c.mask.has_value());
    // Without a mask, passing dim = 1 must give the same position as leaving it out.
    if (!c.mask) {
      EXPECT_EQ(maxloc(c.values), c.maxloc);
      EXPECT_EQ(minloc(c.values), c.minloc);
      EXPECT_EQ(maxloc(c.values, 1), c.maxloc);
      EXPECT_EQ(minloc(c.values, 1), c.minloc);
      continue;
    }
    // vector<bool> packs its flags and has no bool pointer to offer, so they are copied into a
    // plain bool array for StridedVector.
    const std::vector<bool> flags(c.mask->begin(), c.mask->end());
    // The additional element keeps the array non-empty for the empty mask. It lies outside the
    // length given to m.
    std::unique_ptr<bool[]> storage(new bool[flags.size() + 1]);
    for (std::size_t i = 0; i < flags.size(); ++i) storage[i] = flags[i];
    const StridedVector<bool> m(storage.get(), static_cast<std::int64_t>(flags.size()));
    EXPECT_EQ(maxloc(c.values, m), c.maxloc);
    EXPECT_EQ(minloc(c.values, m), c.minloc);
    EXPECT_EQ(maxloc(c.values, 1, m), c.maxloc);
    EXPECT_EQ(minloc(c.values, 1, m), c.minloc);
  }
}

TEST(AdReductions, MaxvalAndMinvalSearchTheMaskedWay) {
  DerivativeOrder order(2);
  // The values are NaN, 1 and 2. The tags 1, 2 and 3 show which element was returned.
  const std::vector<FUNC> v = {tagged(kNaN, 1), tagged(1, 2), tagged(2, 3)};
  // maxloc without a mask passes over the NaN and finds the 2, yet maxval below returns the NaN
  // element. So maxval(v) cannot be replaced by v[maxloc(v) - 1].
  EXPECT_EQ(maxloc(v), 3);
  EXPECT_TRUE(same_func(maxval(v), v[0])) << "a NaN first element stays selected";
  EXPECT_TRUE(same_func(minval(v), v[0]));
  // With nothing selected the first element is returned, in line with position 1 from maxloc.
  const std::array<bool, 3> none = {false, false, false};
  const std::array<bool, 3> last_two = {false, true, true};
  EXPECT_TRUE(same_func(maxval(v, std::nullopt, StridedVector<bool>(none)), v[0]));
  EXPECT_TRUE(same_func(maxval(v, 1, StridedVector<bool>(last_two)), v[2]));
  EXPECT_TRUE(same_func(minval(v, 1, StridedVector<bool>(last_two)), v[1]));
  // The two 7s differ by tag, so returning w[2] instead of w[1] would show in the derivatives.
  const std::vector<FUNC> w = {tagged(3, 1), tagged(7, 2), tagged(7, 3), tagged(1, 4)};
  EXPECT_TRUE(same_func(maxval(w), w[1]));
  EXPECT_TRUE(same_func(minval(w, 1), w[3]));
  // The inner order holds until the end of the test, where it is undone before the outer one. At
  // order 0 the selected 7 comes back without its derivatives.
  DerivativeOrder none_on(0);
  EXPECT_TRUE(same_func(maxval(w), FUNC(7.0)));
}

TEST(AdReductions, Refusals) {
  const std::vector<FUNC> v(3, FUNC(1.0)), empty;
  const std::array<bool, 2> short_mask = {true, true};
  // Wrapping the calls in lambdas delays the exceptions until EXPECT_THROW runs them. The extrema
  // accept dim 1 but not 2, 0 or -1, and a mask of two flags does not fit three elements.
  const std::vector<std::function<void()>> calls = {
      [&] { maxval(empty); },
      [&] { minval(empty); },
      [&] { maxval(v, 2); },
      [&] { minval(v, 0); },
      [&] { maxloc(v, 2); },
      [&] { minloc(v, -1); },
      [&] { maxloc(v, 2, StridedVector<bool>(short_mask)); },
      [&] { maxloc(v, StridedVector<bool>(short_mask)); },
      [&] { minloc(v, StridedVector<bool>(short_mask)); },
      [&] { maxval(v, std::nullopt, StridedVector<bool>(short_mask)); },
      [&] { sum(v, std::nullopt, StridedVector<bool>(short_mask)); },
      [&] { product(v, 1, StridedVector<bool>(short_mask)); },
  };
  for (std::size_t c = 0; c < calls.size(); ++c) EXPECT_THROW(calls[c](), ArgumentError) << c;
}

TEST(AdReductions, SumAndProduct) {
  DerivativeOrder order(2);
  const std::vector<FUNC> empty;
  EXPECT_TRUE(same_func(sum(empty), FUNC()));
  EXPECT_TRUE(same_func(product(empty), FUNC(1.0)));

  const FUNC a = test::filled(1.5), b = test::filled(-2.0), c = test::filled(0.25);
  const std::vector<FUNC> abc = {a, b, c};
  // dim is ignored by both.
  for (const std::int32_t dim : {1, 2, 0, -7}) {
    // Even 0 and -7 pass here, whereas maxval and minval refuse a dim such as 2 or 0.
    EXPECT_TRUE(same_func(sum(abc, dim), sum(abc)));
    EXPECT_TRUE(same_func(product(abc, dim), product(abc)));
  }
  const FUNC s = sum(abc);
  // The expected sums start at 0.0 and add from left to right because same compares bits, and
  // rounding can depend on the order of addition. Here the value is -0.25 and d[3] is 5.5 + 2 +
  // 4.25 = 11.75.
  EXPECT_TRUE(same(s.value, 0.0 + 1.5 + -2.0 + 0.25));
  EXPECT_TRUE(same(s.d[3], 0.0 + a.d[3] + b.d[3] + c.d[3]));
  EXPECT_TRUE(same(s.h[50], 0.0 + a.h[50] + b.h[50] + c.h[50]));
  // A mask that selects nothing must give the same results as the empty array above.
  const std::array<bool, 3> none = {false, false, false};
  EXPECT_TRUE(same_func(sum(abc, std::nullopt, StridedVector<bool>(none)), FUNC()));
  EXPECT_TRUE(same_func(product(abc, std::nullopt, StridedVector<bool>(none)), FUNC(1.0)));

  // The masked product of a, c: b contributes nothing.
  const std::array<bool, 3> ends = {true, false, true};
  const FUNC p = product(abc, std::nullopt, StridedVector<bool>(ends));
  EXPECT_TRUE(same(p.value, 1.0 * a.value * c.value));
  // Product rule for two factors: for i = 0 it is 2.5 * 0.25 + 1.5 * 1.25 = 2.5. The comparison
  // allows a few units in the last place, since the product may round in a different order.
  for (int i = 0; i < kAdVariables; ++i) {
    EXPECT_DOUBLE_EQ(p.d[i], a.d[i] * c.value + a.value * c.d[i]);
  }
  for (std::int32_t k = 1; k <= kAdPairs; ++k) {
    // packed_row and packed_col count from 1, the d array from 0. For k = 2 the pair is (1, 2), so
    // i = 0, j = 1 and h is -0.125 - 2.625 + 5.625 + 4.375 = 7.25.
    const int i = packed_row(k) - 1, j = packed_col(k) - 1;
    EXPECT_DOUBLE_EQ(p.h[k - 1], a.h[k - 1] * c.value + a.value * c.h[k - 1] + a.d[i] * c.d[j] +
                                     c.d[i] * a.d[j]);
  }

  // A zero factor: exact derivatives without a division.
  FUNC x = test::filled(0.0), y = test::filled(3.0);
  // Dividing the whole product by x would give 0 / 0 here. The true d[0] is 1 * 3 = 3, as the
  // other term has the zero value of x as a factor.
  const FUNC xy = product(std::vector<FUNC>{x, y});
  EXPECT_EQ(xy.value, 0.0);
  for (int i = 0; i < kAdVariables; ++i) EXPECT_EQ(xy.d[i], x.d[i] * y.value);
  // Three factors, two of them zero: the gradient is 0, the Hessian the
  // cross terms of the zero factors times the third.
  const FUNC z = test::filled(0.0);
  // A gradient term differentiates one factor and so keeps at least one zero. A Hessian term may
  // differentiate both zero factors: at k = 1 it is (1 * 1 + 1 * 1) * 3 = 6.
  const FUNC xzy = product(std::vector<FUNC>{x, z, y});
  for (int i = 0; i < kAdVariables; ++i) EXPECT_EQ(xzy.d[i], 0.0);
  for (std::int32_t k = 1; k <= kAdPairs; ++k) {
    const int i = packed_row(k) - 1, j = packed_col(k) - 1;
    EXPECT_EQ(xzy.h[k - 1], (x.d[i] * z.d[j] + z.d[i] * x.d[j]) * y.value) << k;
  }
}

// product and sum of FUNC expressions of seeded variables against central
// differences; lower orders give the same bits with the rest zero.
TEST(AdReductions, ProductAndSumAgainstDifferences) {
  using F = const std::vector<FUNC>&;
  // The mask drops the second element, the sine plus 1.5.
  const std::array<bool, 5> mask = {true, false, true, true, true};
  const auto elements = [](F x) {
    return std::vector<FUNC>{x[0] * x[1], sin(x[2]) + 1.5, x[3] - x[0], exp(0.3 * x[4]),
                             x[1] * x[1] - x[2]};
  };
  // The order of the entries matters: the loop below takes the first four as the smooth functions,
  // so a new product or sum belongs before maxval and the count there must follow.
  const std::vector<std::pair<const char*, test::Function>> functions = {
      {"product", [&](F x) { return product(elements(x)); }},
      {"masked product",
       [&](F x) { return product(elements(x), std::nullopt, StridedVector<bool>(mask)); }},
      {"sum", [&](F x) { return sum(elements(x)); }},
      {"masked sum", [&](F x) { return sum(elements(x), 3, StridedVector<bool>(mask)); }},
      {"maxval", [&](F x) { return maxval(elements(x)); }},
      {"minval masked", [&](F x) { return minval(elements(x), 1, StridedVector<bool>(mask)); }},
      {"max of three", [&](F x) { return max(x[0] * x[1], sin(x[2]), 0.5 * x[3]); }},
      {"min with a real", [&](F x) { return min(x[0] * x[4], 0.25); }},
  };
  // The third point makes two factors 0; the selections have ties there,
  // so they are checked at the first two only.
  const std::vector<std::vector<double>> points = {
      {0.7, -1.2, 0.4, 1.9, -0.6}, {-1.3, 0.5, -0.9, 0.2, 1.1}, {0.0, 1.0, 0.0, 0.0, 0.0}};
  for (std::size_t n = 0; n < functions.size(); ++n) {
    const auto& [name, f] = functions[n];
    // At a tie the central difference mixes two branches while the FUNC follows one of them. At
    // the first two points the choices are clear: maxval takes element 2, about 1.89, and then
    // element 3, 1.5.
    for (std::size_t q = 0; q < (n < 4 ? points.size() : 2); ++q) {
      const std::vector<double>& p = points[q];
      SCOPED_TRACE(testing::Message() << name << " at point " << q + 1);
      // Both checks set the derivative orders they need themselves, so this test sets none.
      EXPECT_TRUE(test::matches_differences(f, p));
      EXPECT_TRUE(test::lower_orders_agree(f, p));
    }
  }
}

}  // namespace
}  // namespace vorozo
