// Lookups: linear, cross-section, step with ramp and quadratic, with their
// statuses and current rows, the slope, and linear lookups against numpy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "parameters/tabular_values.hpp"
#include "support/test_support.hpp"
#include "tabular_values_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::table_of;
using test::TempDir;
using test::write_file;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

// The table of the linear examples: rows (0, 10), (1, 20), (3, 60).
TABULAR_VALUES three_rows() {
  return table_of({{0.0, 10.0}, {1.0, 20.0}, {3.0, 60.0}});
}

TEST(LinearLookup, SearchesFromThePreviousRow) {
  TABULAR_VALUES t = three_rows();
  t.interpolate_tabular_values(1.5);
  EXPECT_THAT(t.results, ElementsAre(1.5, 30.0));
  EXPECT_EQ(t.current_row, 2);
  EXPECT_EQ(t.status, kTabularInside);
  EXPECT_EQ(t.last_abscissa, 1.5);
  t.interpolate_tabular_values(0.5);
  EXPECT_THAT(t.results, ElementsAre(0.5, 15.0));
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.status, kTabularInside);

  // On a row's abscissa the interval depends on the way the search came.
  TABULAR_VALUES u = three_rows();
  u.interpolate_tabular_values(1.0);  // from the start: rows 1 and 2, t = 1
  EXPECT_THAT(u.results, ElementsAre(1.0, 20.0));
  EXPECT_EQ(u.current_row, 1);
  u.interpolate_tabular_values(4.0);
  u.interpolate_tabular_values(1.0);  // down from row 3: rows 2 and 3, t = 0
  EXPECT_THAT(u.results, ElementsAre(1.0, 20.0));
  EXPECT_EQ(u.current_row, 2);
}

TEST(LinearLookup, ExtrapolatesOrHoldsOutsideAndLeavesTheStatus) {
  TABULAR_VALUES t = three_rows();
  t.status = 7;
  t.interpolate_tabular_values(4.0);
  EXPECT_THAT(t.results, ElementsAre(4.0, 80.0));
  EXPECT_EQ(t.current_row, 3);
  EXPECT_EQ(t.status, 7);
  t.interpolate_tabular_values(-1.0);  // row 3 to row 1: a jump
  EXPECT_THAT(t.results, ElementsAre(-1.0, 0.0));
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.status, kTabularJump);
  t.status = 7;
  t.interpolate_tabular_values(-0.5);
  EXPECT_EQ(t.status, 7);
  t.interpolate_tabular_values(4.0, false, true);
  EXPECT_THAT(t.results, ElementsAre(4.0, 60.0));
  EXPECT_EQ(t.status, kTabularJump);
  t.interpolate_tabular_values(-2.0, true, false);
  EXPECT_THAT(t.results, ElementsAre(-2.0, 10.0));

  // Refused: nothing but the status and the abscissa asked for changes.
  t.extrapolate = false;
  t.interpolate_tabular_values(1.5);
  t.status = 7;
  t.interpolate_tabular_values(4.0);
  EXPECT_EQ(t.status, kTabularRefused);
  EXPECT_THAT(t.results, ElementsAre(1.5, 30.0));
  EXPECT_EQ(t.current_row, 2);
  EXPECT_EQ(t.last_abscissa, 4.0);
}

TEST(LinearLookup, ConstantStepGoesStraightToTheRow) {
  TABULAR_VALUES t = table_of({{0.0, 10.0}, {1.0, 20.0}, {2.0, 40.0}, {3.0, 30.0}});
  t.check_constant_step_tabular();
  ASSERT_TRUE(t.constant_step);
  t.interpolate_tabular_values(2.25);
  EXPECT_THAT(t.results, ElementsAre(2.25, 37.5));
  EXPECT_EQ(t.current_row, 3);
  // Up to one step left of the first abscissa is inside (row 1, t = -0.5).
  t.status = 7;
  t.interpolate_tabular_values(-0.5);
  EXPECT_THAT(t.results, ElementsAre(-0.5, 5.0));
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.status, kTabularJump);
  t.interpolate_tabular_values(0.5);
  EXPECT_EQ(t.status, kTabularInside);
  // The last abscissa counts as above: exactly the last row, or refused.
  t.interpolate_tabular_values(3.0);
  EXPECT_THAT(t.results, ElementsAre(3.0, 30.0));
  EXPECT_EQ(t.current_row, 4);
  t.interpolate_tabular_values(-1.5);
  EXPECT_THAT(t.results, ElementsAre(-1.5, -5.0));
  t.extrapolate = false;
  t.interpolate_tabular_values(3.0);
  EXPECT_EQ(t.status, kTabularRefused);
  EXPECT_EQ(t.current_row, 1);
}

TEST(LinearLookup, MovesOfMoreThanOneRowAreFlagged) {
  for (const bool constant : {false, true}) {
    SCOPED_TRACE(constant);
    TABULAR_VALUES t = table_of({{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}});
    if (constant) t.check_constant_step_tabular();
    EXPECT_EQ(t.constant_step, constant);
    t.interpolate_tabular_values(0.5);  // row 1
    EXPECT_EQ(t.status, kTabularInside);
    t.interpolate_tabular_values(3.5);  // row 4
    EXPECT_EQ(t.status, kTabularJump);
    t.interpolate_tabular_values(1.5);  // row 2
    EXPECT_EQ(t.status, kTabularJump);
    t.interpolate_tabular_values(2.5);  // row 3
    EXPECT_EQ(t.status, kTabularInside);
    EXPECT_EQ(t.current_row, 3);
    EXPECT_THAT(t.results, ElementsAre(2.5, 6.5));
  }
}

TEST(LinearLookup, DisabledTablesDoNothing) {
  TABULAR_VALUES t = three_rows();
  t.interpolate_tabular_values(1.5);
  t.enabled = false;
  t.interpolate_tabular_values(0.5);
  t.interpolate_tabular_values_alt(0.5);
  t.interpolate_tabular_values_shifted(0.5);
  t.interpolate_quadratic_tabular_values(0.5);
  EXPECT_THAT(t.results, ElementsAre(1.5, 30.0));
  EXPECT_EQ(t.current_row, 2);
  EXPECT_EQ(t.last_abscissa, 1.5);
}

// Reads that ran past the rows, and walks that never ended, in the lookups
// of one-row tables, stale current rows and unsorted abscissae.
TEST(LinearLookup, StaysWithinTheRows) {
  TABULAR_VALUES one = table_of({{2.0, 7.0}});
  one.interpolate_tabular_values(2.0);
  EXPECT_THAT(one.results, ElementsAre(2.0, 7.0));
  EXPECT_EQ(one.status, kTabularInside);
  EXPECT_EQ(one.current_row, 1);
  one.interpolate_tabular_values(2.5);
  EXPECT_EQ(one.status, kTabularRefused);
  EXPECT_EQ(one.slope_at_current_row(2), 0.0);

  // A current row beyond the rows, as a re-read or a resize leaves it.
  TABULAR_VALUES t = three_rows();
  t.current_row = 50;
  t.interpolate_tabular_values(0.5);
  EXPECT_THAT(t.results, ElementsAre(0.5, 15.0));
  EXPECT_EQ(t.current_row, 1);
  t.current_row = 50;
  t.interpolate_tabular_values(2.0);
  EXPECT_THAT(t.results, ElementsAre(2.0, 40.0));
  EXPECT_EQ(t.current_row, 2);
  EXPECT_EQ(t.slope_at_current_row(2), 20.0);
  t.current_row = 9;
  EXPECT_EQ(t.slope_at_current_row(2), 20.0);  // taken as the last row

  // Unsorted abscissae: the walks stop at rows 1 and n.
  TABULAR_VALUES down = table_of({{5.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {3.0, 4.0}});
  down.abscissa_min = 0.5;
  down.current_row = 3;
  down.interpolate_tabular_values(0.7);
  EXPECT_EQ(down.current_row, 1);
  TABULAR_VALUES up = table_of({{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}, {1.5, 4.0}});
  up.abscissa_max = 3.0;
  up.current_row = 2;
  up.interpolate_tabular_values(2.5);
  EXPECT_EQ(up.current_row, 3);
  up.current_row = 4;
  up.interpolate_tabular_values(2.9);
  EXPECT_EQ(up.current_row, 3);
}

TEST(LinearLookup, RepeatedAbscissaeGiveTheFirstRowNotANan) {
  TABULAR_VALUES t = table_of({{0.0, 1.0}, {0.0, 2.0}, {1.0, 3.0}, {1.0, 5.0}, {2.0, 6.0}});
  t.interpolate_tabular_values(0.0);
  EXPECT_THAT(t.results, ElementsAre(0.0, 1.0));
  t.interpolate_tabular_values(1.5);
  EXPECT_THAT(t.results, ElementsAre(1.5, 5.5));
  t.interpolate_tabular_values(1.0);  // down from row 4: rows 3 and 4
  EXPECT_THAT(t.results, ElementsAre(1.0, 3.0));
  EXPECT_EQ(t.current_row, 3);
}

// Outside the range a lookup extrapolates along the nearest interval of
// some extent: a repeated end row (cross sections are written with them)
// gives no division by zero, and a table of one abscissa holds its end row.
TEST(LinearLookup, RepeatedEndRowsExtrapolateAlongTheNextInterval) {
  TABULAR_VALUES t = table_of({{0.0, 1.0}, {0.0, 1.0}, {1.0, 3.0}, {2.0, 4.0}, {2.0, 4.0}});
  t.interpolate_tabular_values(3.0);
  EXPECT_THAT(t.results, ElementsAre(3.0, 5.0));
  t.interpolate_tabular_values(-1.0);
  EXPECT_THAT(t.results, ElementsAre(-1.0, -1.0));
  TABULAR_VALUES flat = table_of({{1.0, 2.0}, {1.0, 2.0}});
  flat.interpolate_tabular_values(5.0);
  EXPECT_THAT(flat.results, ElementsAre(5.0, 2.0));
  flat.interpolate_tabular_values(-5.0);
  EXPECT_THAT(flat.results, ElementsAre(-5.0, 2.0));
}

TEST(CrossSectionLookup, RepeatedRowsAndAClosedTopStayFinite) {
  // A repeated row, then a top closed at width 0.
  TABULAR_VALUES t = table_of(
      {{0.0, 0.0, 2.0, 2.0}, {1.0, 2.0, 4.0, 2.0}, {1.0, 2.0, 4.0, 3.0}, {2.0, 4.5, 6.0, 0.0}});
  t.select_column_tabular_values(2);
  for (const double a : {2.0, 3.0, 9.0}) {
    t.interpolate_tabular_values_alt(a);
    for (const double r : t.results) EXPECT_TRUE(std::isfinite(r)) << "area " << a;
  }
  // Above a closed top the section stays full.
  EXPECT_THAT(t.results, ElementsAre(2.0, 9.0, 6.0, 0.0));
}

// The interval of a walk of one row at a time from the previous row: the
// search must find the same one (the current row is seen by callers), also
// on repeated abscissae and on the abscissae of rows.
std::int32_t walk_one_row_at_a_time(const std::vector<double>& q, std::int32_t p, double x) {
  const auto n = static_cast<std::int32_t>(q.size());
  auto at = [&](std::int32_t i) { return q[static_cast<std::size_t>(i - 1)]; };
  std::int32_t lo = 1;
  std::int32_t hi = n;
  if (p > n) p = n;
  if (p >= 1 && x > at(p)) {
    lo = p;
    hi = p + 1;
    while (x > at(hi)) {
      lo = hi;
      hi = hi + 1;
    }
  } else if (p >= 1) {
    lo = std::max(p - 1, 1);
    hi = lo + 1;
    while (lo > 1 && at(lo) > x) {
      hi = lo;
      lo = lo - 1;
    }
  }
  while (hi - lo != 1) {
    if (at(lo + 1) >= x) {
      hi = lo + 1;
    } else {
      lo = lo + 1;
    }
  }
  return lo;
}

TEST(LinearLookup, FindsTheIntervalOfARowByRowWalk) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 40; ++k) {
    const std::int32_t n = 2 + static_cast<std::int32_t>(unit(random) * (k < 20 ? 12 : 300));
    std::vector<double> q(static_cast<std::size_t>(n));
    double x = 0.0;
    for (double& v : q) {
      v = x;
      if (unit(random) > 0.2) x += std::floor(1.0 + 3.0 * unit(random));  // some repeats
    }
    if (q.back() == q.front()) q.back() += 1.0;
    TABULAR_VALUES t;
    t.allocate_tabular_values(n, 2);
    for (std::int32_t i = 1; i <= n; ++i) {
      t.values(i, 1) = q[static_cast<std::size_t>(i - 1)];
      t.values(i, 2) = i;
    }
    t.select_column_tabular_values(1, false);
    std::int32_t previous = -1;
    for (int l = 0; l < 400; ++l) {
      const double u = unit(random);
      double at = q.front() + (q.back() - q.front()) * unit(random);
      if (u < 0.4) at = q[static_cast<std::size_t>(unit(random) * n)];  // on a row
      if (u > 0.8 && previous > 0) {  // close to the previous lookup
        at = std::clamp(t.last_abscissa + (unit(random) - 0.5) * 4.0, q.front(), q.back());
      }
      const std::int32_t expected = walk_one_row_at_a_time(q, previous, at);
      t.interpolate_tabular_values(at);
      ASSERT_EQ(t.current_row, expected) << "table " << k << ", lookup " << l << " at " << at;
      ASSERT_FALSE(std::isnan(t.result(2)));
      previous = t.current_row;
    }
  }
}

// Depth, wetted area, wetted perimeter, top width.
TABULAR_VALUES section() {
  return table_of({{0.0, 0.0, 1.0, 1.0}, {1.0, 1.5, 3.5, 2.0}});
}

// A section whose depths are evenly spaced and whose areas are not: after a
// constant-step check on the depths, choosing the areas without a check
// must not look them up by the depths' step.
TEST(CrossSectionLookup, AnotherColumnChosenUncheckedIsSearched) {
  TABULAR_VALUES t = table_of(
      {{0.0, 0.0, 2.0, 2.0}, {0.5, 1.25, 3.5, 3.0}, {1.0, 3.0, 5.0, 4.0}, {1.5, 5.25, 6.5, 5.0}});
  t.select_column_tabular_values(1, true);
  ASSERT_TRUE(t.constant_step);
  t.select_column_tabular_values(2, false);
  EXPECT_FALSE(t.constant_step);
  t.interpolate_tabular_values_alt(3.0);
  EXPECT_THAT(t.results, ElementsAre(1.0, 3.0, 5.0, 4.0));
  // Width 4 + 2 d above depth 1: 4 d + d^2 = 1.125 more area.
  const double d = (std::sqrt(20.5) - 4.0) / 2.0;
  t.interpolate_tabular_values_alt(4.125);
  EXPECT_THAT(t.results,
              ElementsAre(DoubleNear(1.0 + d, 1e-12), DoubleNear(4.125, 1e-12),
                          DoubleNear(5.0 + 3.0 * d, 1e-12), DoubleNear(4.0 + 2.0 * d, 1e-12)));
  // The same column again keeps its mark.
  t.select_column_tabular_values(1, true);
  t.select_column_tabular_values(1, false);
  EXPECT_TRUE(t.constant_step);
}

TEST(CrossSectionLookup, ByAreaSolvesForTheDepth) {
  TABULAR_VALUES t = section();
  t.select_column_tabular_values(2);
  t.interpolate_tabular_values_alt(1.5);
  EXPECT_THAT(t.results, ElementsAre(1.0, 1.5, 3.5, 2.0));
  t.interpolate_tabular_values_alt(0.625);  // t = 0.5
  EXPECT_THAT(t.results, ElementsAre(0.5, 0.625, 2.25, 1.5));
  EXPECT_EQ(t.status, kTabularInside);
  EXPECT_EQ(t.current_row, 1);
  // Above: vertical walls from the last row.
  t.interpolate_tabular_values_alt(3.5);  // 2 more area over a width of 2
  EXPECT_THAT(t.results, ElementsAre(2.0, 3.5, 5.5, 2.0));
  EXPECT_EQ(t.current_row, 2);
  t.interpolate_tabular_values_alt(3.5, false, true);
  EXPECT_THAT(t.results, ElementsAre(1.0, 3.5, 3.5, 2.0));

  // Equal widths: the area is linear in depth.
  TABULAR_VALUES box = table_of({{0.0, 0.0, 2.0, 2.0}, {1.0, 2.0, 4.0, 2.0}});
  box.select_column_tabular_values(2);
  box.interpolate_tabular_values_alt(0.5);
  EXPECT_THAT(box.results, ElementsAre(0.25, 0.5, 2.5, 2.0));
}

TEST(CrossSectionLookup, ByDepthGrowsTheAreaWithTheMeanWidth) {
  TABULAR_VALUES t = section();
  t.interpolate_tabular_values_alt(0.5);
  EXPECT_THAT(t.results, ElementsAre(0.5, 0.625, 2.25, 1.5));
  t.interpolate_tabular_values_alt(3.0);
  EXPECT_THAT(t.results, ElementsAre(3.0, 5.5, 7.5, 2.0));
  t.interpolate_tabular_values_alt(-1.0);  // below: the linear rule
  EXPECT_THAT(t.results, ElementsAre(-1.0, -1.5, -1.5, 0.0));
  t.extrapolate = false;
  t.interpolate_tabular_values_alt(3.0);
  EXPECT_EQ(t.status, kTabularRefused);
  EXPECT_THAT(t.results, ElementsAre(-1.0, -1.5, -1.5, 0.0));

  // Other abscissa columns compute nothing inside or above.
  TABULAR_VALUES u = section();
  u.select_column_tabular_values(3);
  u.results.assign(4, 9.0);
  u.interpolate_tabular_values_alt(2.0);
  u.interpolate_tabular_values_alt(5.0);
  EXPECT_THAT(u.results, ElementsAre(9.0, 9.0, 9.0, 9.0));
  EXPECT_EQ(u.current_row, 2);

  TABULAR_VALUES narrow = table_of({{0.0, 0.0}, {1.0, 1.0}});
  EXPECT_THROW(narrow.interpolate_tabular_values_alt(0.5), ArgumentError);
}

// Rows (0, 5), (10, 7), (20, 9) on a constant step of 10.
TABULAR_VALUES steps(bool constant) {
  TABULAR_VALUES t = table_of({{0.0, 5.0}, {10.0, 7.0}, {20.0, 9.0}});
  if (constant) t.check_constant_step_tabular();
  return t;
}

TEST(StepLookup, HoldsRowsAndBlendsOverTheRamp) {
  for (const bool constant : {true, false}) {
    SCOPED_TRACE(constant);
    TABULAR_VALUES t = steps(constant);
    ASSERT_EQ(t.constant_step, constant);
    struct Case {
      double x, shift;
      std::optional<double> ramp;
      double on_step, irregular;
    };
    // On the last abscissa the constant step is above the range (the last
    // row); the search finds the interval that ends there (its mid value).
    const Case cases[] = {
        {4.0, 0.0, std::nullopt, 5.0, 5.0},  {9.0, 0.0, 2.0, 5.5, 5.5},
        {10.0, 0.0, 2.0, 6.0, 6.0},          {11.0, 0.0, 2.0, 6.5, 6.5},
        {15.0, 0.0, 2.0, 7.0, 7.0},          {4.0, 1.0, std::nullopt, 7.0, 7.0},
        {20.0, 0.0, std::nullopt, 9.0, 7.0}, {20.0, 0.0, 2.0, 9.0, 8.0},
        {25.0, 0.0, 2.0, 9.0, 9.0},          {-1.0, 0.0, 2.0, 5.0, 5.0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x);
      t.interpolate_tabular_values_shifted(c.x, c.shift, c.ramp);
      EXPECT_THAT(t.results, ElementsAre(c.x, constant ? c.on_step : c.irregular));
    }
  }
  TABULAR_VALUES t = steps(true);
  t.interpolate_tabular_values_shifted(4.0);
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.status, kTabularInside);
  t.interpolate_tabular_values_shifted(4.0, 1.0);
  EXPECT_EQ(t.current_row, 2);
  t.interpolate_tabular_values_shifted(20.0);
  EXPECT_EQ(t.current_row, 3);
  t.extrapolate = false;
  t.interpolate_tabular_values_shifted(20.0);
  EXPECT_EQ(t.status, kTabularRefused);
  t.interpolate_tabular_values_shifted(-5.0, 0.0, 2.0);
  EXPECT_EQ(t.status, kTabularRefused);
}

TEST(StepLookup, ShiftsPastTheLastRowHoldIt) {
  TABULAR_VALUES t = steps(true);
  t.interpolate_tabular_values_shifted(15.0, 2.0);  // 35: past row 3
  EXPECT_THAT(t.results, ElementsAre(15.0, 9.0));
  EXPECT_EQ(t.current_row, 3);
  t.interpolate_tabular_values_shifted(19.0, 3.5, 2.0);
  EXPECT_THAT(t.results, ElementsAre(19.0, 9.0));
  // The last row blends only towards the row before it.
  t.interpolate_tabular_values_shifted(10.5, 1.0, 2.0);  // 20.5, u = 0.375
  EXPECT_THAT(t.results, ElementsAre(10.5, 8.25));
  t.interpolate_tabular_values_shifted(-12.0, -1.0);  // -22: below
  EXPECT_THAT(t.results, ElementsAre(-12.0, 5.0));

  // Without a constant step the shift moves at most to row n - 1, and the
  // ramp keeps x's place in the interval it moves to.
  TABULAR_VALUES u = table_of({{0.0, 5.0}, {10.0, 7.0}, {30.0, 9.0}, {40.0, 11.0}});
  u.interpolate_tabular_values_shifted(9.0, 1.0, 2.0);  // 28 in (10, 30)
  EXPECT_THAT(u.results, ElementsAre(9.0, 7.0));
  u.interpolate_tabular_values_shifted(9.5, 1.0, 2.0);  // 29: u = 0.25
  EXPECT_THAT(u.results, ElementsAre(9.5, 7.5));
  u.interpolate_tabular_values_shifted(35.0, 1.0);
  EXPECT_THAT(u.results, ElementsAre(35.0, 9.0));
  EXPECT_EQ(u.current_row, 3);
}

// Five rows off one parabola per piece: (1,2,3) is x^2, (3,4,5) is not.
TABULAR_VALUES pieces() {
  return table_of({{0.0, 0.0}, {1.0, 1.0}, {2.0, 4.0}, {3.0, 10.0}, {4.0, 20.0}});
}

TEST(QuadraticLookup, ReadsConsecutivePieces) {
  TABULAR_VALUES t = pieces();
  t.status = 7;
  t.interpolate_quadratic_tabular_values(1.5);  // rows 1, 2, 3
  EXPECT_THAT(t.results, Pointwise(DoubleNear(1e-12), {1.5, 2.25}));
  EXPECT_EQ(t.current_row, 2);
  t.interpolate_quadratic_tabular_values(2.5);  // rows 3, 4, 5 (not 2, 3, 4: 6.625)
  EXPECT_THAT(t.results, Pointwise(DoubleNear(1e-12), {2.5, 6.5}));
  EXPECT_EQ(t.current_row, 3);
  t.interpolate_quadratic_tabular_values(3.0);
  EXPECT_THAT(t.results, ElementsAre(3.0, 10.0));
  t.interpolate_quadratic_tabular_values(-1.0);
  EXPECT_THAT(t.results, ElementsAre(-1.0, 0.0));
  EXPECT_EQ(t.current_row, 1);
  t.interpolate_quadratic_tabular_values(5.0);  // the last piece, extended
  EXPECT_THAT(t.results, Pointwise(DoubleNear(1e-12), {5.0, 34.0}));
  EXPECT_EQ(t.current_row, 1);
  EXPECT_EQ(t.status, 7);
  EXPECT_EQ(t.last_abscissa, 0.0);
}

TEST(QuadraticLookup, ShortTablesUseTheRowsTheyHave) {
  // An even row count: the last interval takes the last three rows.
  TABULAR_VALUES even = table_of({{0.0, 0.0}, {1.0, 1.0}, {2.0, 4.0}, {3.0, 10.0}});
  even.interpolate_quadratic_tabular_values(2.5);
  EXPECT_THAT(even.results, Pointwise(DoubleNear(1e-12), {2.5, 6.625}));
  EXPECT_EQ(even.current_row, 3);

  TABULAR_VALUES two = table_of({{0.0, 0.0}, {1.0, 2.0}});
  two.interpolate_quadratic_tabular_values(0.25);
  EXPECT_THAT(two.results, ElementsAre(0.25, 0.5));
  two.interpolate_quadratic_tabular_values(3.0);
  EXPECT_THAT(two.results, ElementsAre(3.0, 6.0));

  TABULAR_VALUES one = table_of({{1.0, 8.0}});
  one.interpolate_quadratic_tabular_values(1.0);
  EXPECT_THAT(one.results, ElementsAre(1.0, 8.0));
  one.interpolate_quadratic_tabular_values(4.0);
  EXPECT_THAT(one.results, ElementsAre(1.0, 8.0));
}

TEST(Slope, FollowsTheLastInterval) {
  TABULAR_VALUES t = three_rows();
  EXPECT_EQ(t.slope_at_current_row(2), 0.0);  // no lookup yet
  t.interpolate_tabular_values(0.5);
  EXPECT_EQ(t.slope_at_current_row(2), 10.0);
  t.interpolate_tabular_values(7.0);  // row 3: the last interval
  EXPECT_EQ(t.current_row, 3);
  EXPECT_EQ(t.slope_at_current_row(2), 20.0);
  EXPECT_EQ(t.slope_at_current_row(1), 1.0);
}

// ---- against numpy.interp ----------------------------------------------------

std::string number(double v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

// Every table: its rows (abscissa, two columns), then abscissae to look up.
struct Case {
  TABULAR_VALUES table;
  std::vector<double> xs;
};

TEST(LinearLookup, MatchesNumpyInterpInsideTheRange) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Case> cases;
  for (int k = 0; k < 12; ++k) {
    const bool constant = k % 3 == 0;
    const std::int32_t n = 3 + static_cast<std::int32_t>(unit(random) * (k < 6 ? 8 : 400));
    TABULAR_VALUES t;
    t.allocate_tabular_values(n, 3);
    double x = -50.0 * unit(random);
    for (std::int32_t i = 1; i <= n; ++i) {
      t.values(i, 1) = x;
      t.values(i, 2) = 100.0 * (unit(random) - 0.5);
      t.values(i, 3) = std::exp(3.0 * unit(random));
      x += constant ? 0.25 : 0.01 + unit(random) * (k % 2 == 0 ? 1.0 : 30.0);
    }
    t.select_column_tabular_values(1, true);
    ASSERT_EQ(t.constant_step, constant);
    std::vector<double> xs;
    const double lo = t.abscissa_min;
    const double hi = t.abscissa_max;
    for (int q = 0; q < 300; ++q) xs.push_back(lo + (hi - lo) * unit(random));  // jumps
    double walk = lo;
    while (walk < hi) {  // slow advance, then back
      xs.push_back(walk);
      walk += (hi - lo) * 0.013 * unit(random);
    }
    for (int q = 1; q < 40; ++q) xs.push_back(hi - (hi - lo) * 0.02 * q);
    for (std::int32_t i = 1; i < n; i += 3) xs.push_back(t.values(i, 1));  // on rows
    if (!constant) xs.push_back(hi);  // on a constant step the last row is outside
    cases.push_back({std::move(t), std::move(xs)});
  }

  TempDir folder;
  std::ostringstream in;
  for (const Case& c : cases) {
    in << c.table.nb_rows << ' ' << c.xs.size() << '\n';
    for (std::int32_t i = 1; i <= c.table.nb_rows; ++i) {
      in << number(c.table.values(i, 1)) << ' ' << number(c.table.values(i, 2)) << ' '
         << number(c.table.values(i, 3)) << '\n';
    }
    for (const double x : c.xs) in << number(x) << '\n';
  }
  write_file(folder.file("in.txt"), in.str());
  const char* script = R"(
import sys
import numpy as np
words = open(sys.argv[1]).read().split()
pos = 0
out = []
while pos < len(words):
    n, m = int(words[pos]), int(words[pos + 1]); pos += 2
    rows = np.array(words[pos:pos + 3 * n], dtype=float).reshape(n, 3); pos += 3 * n
    xs = np.array(words[pos:pos + m], dtype=float); pos += m
    for j in range(3):
        out.extend(repr(float(v)) for v in np.interp(xs, rows[:, 0], rows[:, j]))
open(sys.argv[2], "w").write("\n".join(out) + "\n")
)";
  const ProgramResult numpy = test::tool_result(
      {test::python, "-c", script, folder.file("in.txt"), folder.file("out.txt")}, "python3-numpy");
  ASSERT_EQ(numpy.exit_status, 0) << test::python
                                  << " with numpy is needed for this test (exit status "
                                  << numpy.exit_status << "):\n"
                                  << numpy.output;
  std::istringstream expected(read_file(folder.file("out.txt")));

  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("table " + std::to_string(k));
    Case& c = cases[k];
    std::vector<std::vector<double>> ours(3);
    for (const double x : c.xs) {
      c.table.interpolate_tabular_values(x);
      ASSERT_NE(c.table.status, kTabularRefused);
      ASSERT_GE(c.table.current_row, 1);
      ASSERT_LE(c.table.current_row, c.table.nb_rows - 1);
      for (std::int32_t j = 1; j <= 3; ++j) ours[j - 1].push_back(c.table.result(j));
    }
    for (int j = 0; j < 3; ++j) {
      for (std::size_t q = 0; q < c.xs.size(); ++q) {
        double v = 0.0;
        ASSERT_TRUE(expected >> v);
        const double scale = std::max(1.0, std::fabs(v));
        ASSERT_NEAR(ours[j][q], v, 1e-11 * scale) << "column " << j + 1 << " at " << c.xs[q];
      }
    }
  }
}

}  // namespace
}  // namespace vorozo
