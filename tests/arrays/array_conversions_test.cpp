/*
 * Pins the conversions between arrays of four-byte and eight-byte integers and of single and
 * double reals, and the mirroring of an array in place. Integers stand for fixed-point numbers:
 * towards a real they are divided by 10^exponent, and a real on its way to eight-byte integers is
 * first rounded at a number of decimals and then scaled up to the exponent. The receiver takes
 * over the grid of the source but keeps its own kind. Powers of ten are checked before the
 * receiver is touched, whereas a cell that does not fit is found only after the receiver has its
 * new grid.
 */
#include "arrays/array_conversions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::HasSubstr;

// The two cell sizes differ, and origins and translations are all distinct and not zero, so a
// member left out or swapped when the grid is copied shows up.
HEADER_QUOR_GENERIC conversion_grid(std::int32_t nx, std::int32_t ny) {
  return test::grid_header({.nbx = nx,
                            .nby = ny,
                            .dx = 2.0,
                            .dy = 3.0,
                            .origx = -10.5,
                            .origy = 7.25,
                            .translx = 150000.0,
                            .transly = 160000.0});
}

// A negative nx puts all of v in one row. Otherwise the row count is the size of v over nx, so v
// must consist of whole rows: six values with nx = 3 make 3 x 2 cells.
template <class Kind, class T>
void fill(Kind& a, const std::vector<T>& v, std::int32_t nx = -1) {
  a.init_array(conversion_grid(nx < 0 ? static_cast<std::int32_t>(v.size()) : nx,
                               nx < 0 ? 1 : static_cast<std::int32_t>(v.size()) / nx));
  std::copy(v.begin(), v.end(), a.values.begin());
}

template <class Kind>
auto values(const Kind& a) {
  return std::vector<typename Kind::value_type>(a.values.begin(), a.values.end());
}

// The receiver has the source's grid and its own kind's code and size.
void expect_on_grid_of(const QUOR_ARRAY& receiver, const QUOR_ARRAY& source, std::int32_t code,
                       std::int32_t size) {
  EXPECT_EQ(receiver.nbx, source.nbx);
  EXPECT_EQ(receiver.nby, source.nby);
  EXPECT_EQ(receiver.dx, source.dx);
  EXPECT_EQ(receiver.dy, source.dy);
  EXPECT_EQ(receiver.origx, source.origx);
  EXPECT_EQ(receiver.origy, source.origy);
  EXPECT_EQ(receiver.translx, source.translx);
  EXPECT_EQ(receiver.transly, source.transly);
  EXPECT_EQ(receiver.type_code, code);
  EXPECT_EQ(receiver.value_size, size);
  // The receiver has no blocks, even when the source is an array made of them.
  EXPECT_EQ(receiver.nb_blocks, 0);
}

TEST(Conversions, FixedPointExamples) {
  QUOR_INTEGER_2D i4;
  fill(i4, std::vector<std::int32_t>{12345, -7});
  QUOR_DOUBLE_2D d;
  d.copy_to_kind_double_2d(2, i4);
  EXPECT_EQ(values(d), (std::vector<double>{123.45, -0.07}));
  QUOR_REAL_2D r;
  r.copy_to_kind_real_2d(2, i4);
  // 123.45 has no exact single precision form; this is the nearest float, written out in double.
  EXPECT_EQ(static_cast<double>(r.values[0]), 123.44999694824219);
  EXPECT_EQ(r.values[1], -0.07f);

  // Halves away from zero at the decimals asked for.
  QUOR_DOUBLE_2D eighth;
  fill(eighth, std::vector<double>{0.125, -0.125, 1.23456, 2.5, -2.5});
  QUOR_INTEGER8_2D i8;
  // 0.125 becomes 12.5 and then 13, and its negative -13, so the rounding is symmetric about zero.
  // 1.23456 becomes 123.456 and then 123.
  i8.copy_to_kind_integer8_2d(2, 2, eighth);
  EXPECT_EQ(values(i8), (std::vector<std::int64_t>{13, -13, 123, 250, -250}));
  // Rounded at 10^-2, stored in units of 10^-3.
  i8.copy_to_kind_integer8_2d(2, 3, eighth);
  // The digits lost at the second decimal do not come back: 1.23456 gives 123 * 10 = 1230, where
  // rounding at the third decimal would give 1235.
  EXPECT_EQ(values(i8), (std::vector<std::int64_t>{130, -130, 1230, 2500, -2500}));
  i8.copy_to_kind_integer8_2d(0, 0, eighth);
  EXPECT_EQ(values(i8), (std::vector<std::int64_t>{0, 0, 1, 3, -3}));

  // In single precision 1.005 times 100 is exactly 100.5.
  QUOR_REAL_2D single;
  fill(single, std::vector<float>{1.005f, -1.005f});
  // The product has to be formed in single precision. Widened first, 1.005f is slightly below
  // 1.005, its product about 100.4999995, and the result would be 100.
  i8.copy_to_kind_integer8_2d(2, 2, single);
  EXPECT_EQ(values(i8), (std::vector<std::int64_t>{101, -101}));

  // An integer source uses the exponent only: any decimals will do.
  for (const std::int32_t decimals : {0, 3, -4, 42}) {
    i8.copy_to_kind_integer8_2d(decimals, 3, i4);
    EXPECT_EQ(values(i8), (std::vector<std::int64_t>{12345000, -7000}));
  }
}

TEST(Conversions, EveryKindIntoEveryOther) {
  // 3 x 2 cells of each kind, all on one grid.
  QUOR_INTEGER_2D i4;
  fill(i4, std::vector<std::int32_t>{1, -20, 300, 2000000000, -4, 0}, 3);
  QUOR_INTEGER8_2D i8;
  // 2^40 + 1 needs 41 significant bits: a double holds it exactly, while a float drops the 1.
  fill(i8, std::vector<std::int64_t>{1, -20, 300, (std::int64_t{1} << 40) + 1, -4, 0}, 3);
  QUOR_REAL_2D r4;
  // 16777217 is 2^24 + 1, the first whole number a float cannot hold. The literal is already
  // 16777216 when stored here, while the double array below keeps the 1 until it is narrowed.
  fill(r4, std::vector<float>{0.5f, -1.25f, 3.0f, 1e6f, -0.001f, 16777217.0f}, 3);
  QUOR_DOUBLE_2D r8;
  fill(r8, std::vector<double>{0.5, -1.25, 0.1, 1e6, -0.0015, 16777217.0}, 3);

  QUOR_REAL_2D to_r4;
  to_r4.copy_to_kind_real_2d(1, i4);
  expect_on_grid_of(to_r4, i4, 1, 4);
  EXPECT_EQ(values(to_r4), (std::vector<float>{0.1f, -2.0f, 30.0f, 2e8f, -0.4f, 0.0f}));
  to_r4.copy_to_kind_real_2d(0, i8);
  expect_on_grid_of(to_r4, i8, 1, 4);
  EXPECT_EQ(values(to_r4),
            (std::vector<float>{1.0f, -20.0f, 300.0f, static_cast<float>(std::int64_t{1} << 40),
                                -4.0f, 0.0f}));
  to_r4.copy_to_kind_real_2d(99, r8);  // the exponent is not used
  expect_on_grid_of(to_r4, r8, 1, 4);
  EXPECT_EQ(values(to_r4), (std::vector<float>{0.5f, -1.25f, 0.1f, 1e6f, -0.0015f, 16777216.0f}));

  QUOR_DOUBLE_2D to_r8;
  to_r8.copy_to_kind_double_2d(3, i4);
  expect_on_grid_of(to_r8, i4, 2, 8);
  EXPECT_EQ(values(to_r8), (std::vector<double>{0.001, -0.02, 0.3, 2000000.0, -0.004, 0.0}));
  to_r8.copy_to_kind_double_2d(1, i8);
  EXPECT_EQ(values(to_r8)[3], static_cast<double>((std::int64_t{1} << 40) + 1) / 10.0);
  to_r8.copy_to_kind_double_2d(-5, r4);  // widened exactly; exponent not used
  expect_on_grid_of(to_r8, r4, 2, 8);
  EXPECT_EQ(values(to_r8),
            (std::vector<double>{0.5, -1.25, 3.0, 1e6, static_cast<double>(-0.001f), 16777216.0}));

  QUOR_INTEGER8_2D to_i8;
  to_i8.copy_to_kind_integer8_2d(0, 9, i4);
  expect_on_grid_of(to_i8, i4, 8, 8);
  // The product 2 * 10^18 is far beyond four bytes, so the source value has to be widened before
  // it is multiplied.
  EXPECT_EQ(values(to_i8)[3], std::int64_t{2000000000} * 1000000000);
  to_i8.copy_to_kind_integer8_2d(3, 3, r4);
  expect_on_grid_of(to_i8, r4, 8, 8);
  EXPECT_EQ(values(to_i8),
            (std::vector<std::int64_t>{500, -1250, 3000, 1000000000, -1, 16777216000}));
  to_i8.copy_to_kind_integer8_2d(3, 4, r8);
  expect_on_grid_of(to_i8, r8, 8, 8);
  // Rounding at three decimals precedes the step to the fourth: -0.0015 becomes -1.5, then -2,
  // then -20.
  EXPECT_EQ(values(to_i8),
            (std::vector<std::int64_t>{5000, -12500, 1000, 10000000000, -20, 167772170000}));
}

// A kind derived from a listed kind is not that kind.
class DerivedInteger : public QUOR_INTEGER_2D {};

TEST(Conversions, SourcesOfOtherKindsLeaveZerosOnTheirGrid) {
  QUOR_REAL_2D same;
  fill(same, std::vector<float>{1, 2, 3});
  QUOR_REAL_2D r;
  fill(r, std::vector<float>{9, 9, 9, 9});
  // A source of the receiver's own kind is not copied: the receiver takes its grid, shrinking from
  // four cells to three, and is left with zeros.
  r.copy_to_kind_real_2d(2, same);
  expect_on_grid_of(r, same, 1, 4);
  EXPECT_EQ(values(r), (std::vector<float>{0, 0, 0}));

  DerivedInteger derived;
  fill(derived, std::vector<std::int32_t>{5, 6});
  QUOR_DOUBLE_2D d;
  d.copy_to_kind_double_2d(77, derived);  // not used, so not checked
  EXPECT_EQ(values(d), (std::vector<double>{0, 0}));

  QUOR_REAL_MB_2D blocks;
  HEADER_QUOR_ARRAY h;
  // Assigning through the base class sets only the generic grid part of h and leaves its other
  // members as constructed.
  static_cast<HEADER_QUOR_GENERIC&>(h) = conversion_grid(4, 5);
  blocks.init_real_mb_2d(h);
  QUOR_INTEGER8_2D i8;
  i8.copy_to_kind_integer8_2d(1, 1, blocks);
  expect_on_grid_of(i8, blocks, 8, 8);
  EXPECT_EQ(values(i8), std::vector<std::int64_t>(20, 0));

  // A source without values: the receiver keeps zeros on its grid.
  QUOR_INTEGER_2D bare;
  // This sets the sizes without allocating values, so the conversion has a 2 x 2 grid to take over
  // but nothing to read.
  bare.set_header_values_array(6, 2, 2, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  r.copy_to_kind_real_2d(0, bare);
  EXPECT_EQ(values(r), std::vector<float>(4, 0.0f));
}

TEST(Conversions, PowersOfTenOutsideZeroToNineAreRefusedAndTheReceiverKept) {
  QUOR_INTEGER_2D i4;
  fill(i4, std::vector<std::int32_t>{1, 2});
  QUOR_DOUBLE_2D r8;
  fill(r8, std::vector<double>{1.5, 2.5});
  QUOR_REAL_2D r4;
  fill(r4, std::vector<float>{1.5f, 2.5f});

  struct Case {
    const char* what;
    // The callbacks capture the source arrays by reference, which holds because the cases are used
    // only within this test.
    std::function<void(QUOR_INTEGER8_2D&, QUOR_REAL_2D&, QUOR_DOUBLE_2D&)> call;
    const char* says;
  };
  // A real source needs two powers, 10^decimals for the rounding and 10^(exponent - decimals) for
  // the step after it. With decimals 3 and exponent 2 the second would be 10^-1, so the message
  // names the difference.
  const std::vector<Case> cases = {
      {"real from integer, exponent 10",
       [&](auto&, auto& r, auto&) { r.copy_to_kind_real_2d(10, i4); }, "exponent 10"},
      {"double from integer, exponent -1",
       [&](auto&, auto&, auto& d) { d.copy_to_kind_double_2d(-1, i4); }, "exponent -1"},
      {"integer8 from integer, exponent 10",
       [&](auto& k, auto&, auto&) { k.copy_to_kind_integer8_2d(0, 10, i4); }, "exponent 10"},
      {"integer8 from double, decimals above exponent",
       [&](auto& k, auto&, auto&) { k.copy_to_kind_integer8_2d(3, 2, r8); },
       "exponent - decimals -1"},
      {"integer8 from real, decimals 10",
       [&](auto& k, auto&, auto&) { k.copy_to_kind_integer8_2d(10, 9, r4); }, "decimals 10"},
      {"integer8 from real, exponent 12",
       [&](auto& k, auto&, auto&) { k.copy_to_kind_integer8_2d(2, 12, r4); }, "exponent 12"},
  };
  for (const Case& c : cases) {
    QUOR_INTEGER8_2D k;
    fill(k, std::vector<std::int64_t>{7, 7, 7});
    QUOR_REAL_2D r;
    fill(r, std::vector<float>{7, 7, 7});
    QUOR_DOUBLE_2D d;
    fill(d, std::vector<double>{7, 7, 7});
    try {
      c.call(k, r, d);
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const ArgumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.what;
    }
    // Three cells of 7 must survive in each receiver, which shows that the refusal comes before
    // the grid is replaced as well as before values are written.
    EXPECT_EQ(values(k), std::vector<std::int64_t>(3, 7)) << c.what;
    EXPECT_EQ(values(r), std::vector<float>(3, 7.0f)) << c.what;
    EXPECT_EQ(values(d), std::vector<double>(3, 7.0)) << c.what;
  }
}

TEST(Conversions, RealsWithoutAnEightByteIntegerAreRefusedNamingTheCell) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    std::int32_t decimals;
    std::int32_t exponent;
  };
  // 9.3e9 itself fits, but times 10^9 it is 9.3e18, above the limit of about 9.22e18. -9.3e15
  // already passes the negative limit when multiplied by 10^3 for the rounding.
  const std::vector<Case> cases = {
      {nan, 0, 0},     {inf, 0, 0},   {-inf, 2, 2},
      {1e19, 0, 0},    {-1e19, 0, 0},  // beyond 2^63 once rounded
      {9.3e9, 0, 9},                   // the integer product overflows
      {-9.3e15, 3, 6},
  };
  for (const Case& c : cases) {
    for (const bool single : {false, true}) {
      QUOR_DOUBLE_2D r8;
      QUOR_REAL_2D r4;
      // The bad value is placed last in a 2 x 2 grid, so the message must name (2, 2) and three
      // good cells have been passed before it.
      fill(r8, std::vector<double>{1.0, 2.0, 3.0, c.value}, 2);
      fill(r4, std::vector<float>{1.0f, 2.0f, 3.0f, static_cast<float>(c.value)}, 2);
      QUOR_INTEGER8_2D k;
      try {
        if (single) {
          k.copy_to_kind_integer8_2d(c.decimals, c.exponent, r4);
        } else {
          k.copy_to_kind_integer8_2d(c.decimals, c.exponent, r8);
        }
        ADD_FAILURE() << "no error for " << c.value << (single ? " (single)" : "");
      } catch (const ArgumentError& e) {
        EXPECT_THAT(e.what(), HasSubstr("cell (2, 2)")) << c.value;
      }
      // Unlike a refused power of ten, this failure leaves the receiver on the source's grid, with
      // zeros even in the cells that could be converted.
      EXPECT_EQ(values(k), std::vector<std::int64_t>(4, 0)) << c.value;
      EXPECT_EQ(k.nbx, 2);
    }
  }
  // The largest whole numbers that fit.
  QUOR_DOUBLE_2D r8;
  // -2^63 is exact in double and is the smallest eight-byte integer, so the lower limit itself is
  // accepted.
  fill(r8, std::vector<double>{9.2e18, -9223372036854775808.0});
  QUOR_INTEGER8_2D k;
  k.copy_to_kind_integer8_2d(0, 0, r8);
  EXPECT_EQ(values(k), (std::vector<std::int64_t>{9200000000000000000,
                                                  std::numeric_limits<std::int64_t>::min()}));
}

TEST(Transform, RowsOrColumnsMirroredInPlace) {
  QUOR_REAL_2D a;
  // Three rows holding 1, 2, 3 from the bottom, two cells each.
  fill(a, std::vector<float>{1, 1, 2, 2, 3, 3}, 2);
  // Code 1 reverses the order of the rows and leaves each row as it is. The middle one of three
  // stays in place, and a second call restores the array.
  a.transform_values_real_2d(1);
  EXPECT_EQ(values(a), (std::vector<float>{3, 3, 2, 2, 1, 1}));
  a.transform_values_real_2d(1);
  EXPECT_EQ(values(a), (std::vector<float>{1, 1, 2, 2, 3, 3}));

  QUOR_REAL_2D c;
  fill(c, std::vector<float>{1, 2, 3, 10, 20, 30}, 3);
  // Code 2 reverses the cells within each row and keeps the order of the rows.
  c.transform_values_real_2d(2);
  EXPECT_EQ(values(c), (std::vector<float>{3, 2, 1, 30, 20, 10}));
  // Other codes change nothing and raise no error.
  for (const std::int32_t code : {0, 3, -1}) {
    c.transform_values_real_2d(code);
    EXPECT_EQ(values(c), (std::vector<float>{3, 2, 1, 30, 20, 10})) << code;
  }
  EXPECT_EQ(c.nbx, 3);
  // Mirroring moves values only; the grid keeps its origin.
  EXPECT_EQ(c.origx, -10.5);

  QUOR_REAL_2D bare;
  bare.set_header_values_array(1, 4, 4, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  // Without values the call does nothing, and in particular does not allocate any.
  bare.transform_values_real_2d(1);
  EXPECT_FALSE(bare.values.allocated());
}

TEST(Conversions, PowersOfTen) {
  // Evaluating this at compile time requires power_of_ten to stay constexpr. The two assertions
  // cover the ends of the range that the conversions accept.
  static_assert(power_of_ten(0) == 1);
  static_assert(power_of_ten(9) == 1000000000);
  EXPECT_EQ(power_of_ten(4), 10000);
}

}  // namespace
}  // namespace vorozo
