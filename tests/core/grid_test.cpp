/*
 * Checks the scalar grid arithmetic: rounding and truncation to 32-bit integers, the ways to turn
 * a coordinate into a 1-based cell index, the cell centre, the four cells around a point, zero
 * crossings between two values and rounding to a step. The index results follow from the rounding
 * rules checked first, since cell_index agrees with rounding (x - x0) / d + 0.5 to the nearest
 * integer, halves away from zero, apart from a small tolerance at the origin. Values too large for
 * an index saturate at the int32 limits.
 */
#include "core/grid.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace vorozo {
namespace {

using test::kNaN;

TEST(Nint, RoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    double w;
    std::int32_t expected;
  };
  // In C++ a cast to int of NaN or of a value out of range is undefined, so the last rows pin down
  // results that a plain cast does not give. The lowest value is written as -2147483647 - 1
  // because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {0.49999999999999994, 0},  // w + 0.5 would round up to 1
      {-0.49999999999999994, 0},
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {2.5, 3},
      {-2.5, -3},
      {2.4999999999, 2},
      {1.4999999999999998, 1},
      {-1.4999999999999998, -1},
      {2.5000000000000004, 3},
      {1073741824.5, 1073741825},
      {1073741824.49999976, 1073741824},  // one step below the half
      {-1.0, -1},
      {2147483646.5, 2147483647},
      {2147483647.0, 2147483647},
      {1e12, 2147483647},
      {-2147483648.0, -2147483647 - 1},
      {-1e300, -2147483647 - 1},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {kNaN, -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(nint(c.w), c.expected) << "w = " << c.w;
  // Against the C library's rounding on values crowding the halves.
  std::mt19937_64 random(3);
  for (int n = 0; n < 200000; ++n) {
    // The halves run from -999999.5 to 999999.5. nextafter then steps to the adjacent double on
    // one side, the closest a value can come to a half without being one.
    const double half =
        static_cast<double>(static_cast<std::int64_t>(random() % 2000000) - 1000000) + 0.5;
    const double w = std::nextafter(half, (random() & 1) ? 1e300 : -1e300);
    ASSERT_EQ(nint(w), std::lround(w)) << w;
    ASSERT_EQ(nint(half), std::lround(half)) << half;
  }
  // Truncation goes toward zero: -2.7 gives -2, where rounding to nearest would give -3.
  EXPECT_EQ(int_trunc(-2.7), -2);
  EXPECT_EQ(int_trunc(2.7), 2);
  EXPECT_EQ(int_trunc(1e20), 2147483647);
}

struct IndexCase {
  // x0 is the lower edge of cell 1, not its centre, and d is the cell size.
  double x, x0, d;
  std::int32_t index;
};

TEST(CellIndex, TableOfCases) {
  // Below the origin an edge goes to the lower cell: x = 90 with origin 100 and step 10 gives -1 +
  // 0.5 = -0.5, which rounds to -1, while 99 gives 0.4 and so 0. In the last rows, 5e-9 is five
  // steps of 1e-9 from the origin but within the tolerance, hence cell 1; 2e-8 is outside it and
  // gives 2 + 0.5, rounded to 3.
  const IndexCase cases[] = {
      // unit grid at the origin
      {0.0, 0.0, 1.0, 1},
      {0.999, 0.0, 1.0, 1},
      {1.0, 0.0, 1.0, 2},  // an edge belongs to the cell above
      {5e-9, 0.0, 1.0, 1},
      {-5e-9, 0.0, 1.0, 1},  // within the tolerance of the origin
      {-2e-8, 0.0, 1.0, 0},  // outside it: 0.49999998 rounds to 0
      {-0.3, 0.0, 1.0, 0},
      {-0.5, 0.0, 1.0, 0},
      {-0.7, 0.0, 1.0, 0},
      {-1.0, 0.0, 1.0, -1},  // -0.5 rounds away from zero
      {-1.2, 0.0, 1.0, -1},
      {-2.0, 0.0, 1.0, -2},  // -1.5 likewise
      {9.5, 0.0, 1.0, 10},
      {10.0, 0.0, 1.0, 11},  // above the count of a 10-cell grid
      // origin 100, step 10
      {100.0, 100.0, 10.0, 1},
      {105.0, 100.0, 10.0, 1},
      {109.999999, 100.0, 10.0, 1},
      {110.0, 100.0, 10.0, 2},
      {100.0 - 5e-9, 100.0, 10.0, 1},
      {99.0, 100.0, 10.0, 0},
      {90.0, 100.0, 10.0, -1},
      // the tolerance is absolute, whatever the step
      {5e-9, 0.0, 1e-9, 1},
      {2e-8, 0.0, 1e-8, 3},
  };
  for (const IndexCase& c : cases) {
    EXPECT_EQ(cell_index(c.x, c.x0, c.d), c.index) << "x = " << c.x << " x0 = " << c.x0;
    EXPECT_EQ(cell_index_as_real(c.x, c.x0, c.d), c.index) << "x = " << c.x;
  }
}

TEST(CellIndex, OutOfRangeAndUndefinedCoordinates) {
  EXPECT_EQ(cell_index(1e300, 0.0, 1.0), 2147483647);
  EXPECT_EQ(cell_index(-1e300, 0.0, 1.0), -2147483647 - 1);
  EXPECT_EQ(cell_index(kNaN, 0.0, 1.0), -2147483647 - 1);  // never a valid cell
  // As a double the index is not capped, so a distance of 1e12 cells is still counted exactly.
  EXPECT_EQ(cell_index_as_real(1e12, 0.0, 1.0), 1e12 + 1.0);
}

TEST(CellCentre, InvertsCellIndex) {
  EXPECT_DOUBLE_EQ(cell_centre(1, 0.0, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(cell_centre(0, 0.0, 1.0), -0.5);
  EXPECT_DOUBLE_EQ(cell_centre(-1, 0.0, 1.0), -1.5);
  EXPECT_DOUBLE_EQ(cell_centre(1, 100.0, 10.0), 105.0);
  EXPECT_DOUBLE_EQ(cell_centre(3, 152000.0, 2.5), 152006.25);
  // A centre is half a step from either edge, so the rounding error of a step like 0.1 cannot push
  // it into a neighbouring cell. The range includes zero and negative indices.
  for (std::int32_t i = -50; i <= 5000; i += 7) {
    EXPECT_EQ(cell_index(cell_centre(i, 152000.25, 0.1), 152000.25, 0.1), i);
  }
}

TEST(CellIndexFloor, TruncatesWithoutTolerance) {
  // The rule is the quotient cut toward zero, plus 1: 125 from origin 100 by 10 gives 2 + 1 = 3,
  // and -1.5 gives -1 + 1 = 0. For -1.5 cell_index would return -1, so the two are not
  // interchangeable left of the origin.
  const IndexCase cases[] = {
      {-0.5, 0.0, 1.0, 1},  // up to one step left of the origin gives 1
      {-0.999, 0.0, 1.0, 1}, {-1.0, 0.0, 1.0, 0},     {-1.5, 0.0, 1.0, 0},
      {0.0, 0.0, 1.0, 1},    {1.0, 0.0, 1.0, 2},      {2.7, 0.0, 1.0, 3},
      {-5e-9, 0.0, 1.0, 1},  {125.0, 100.0, 10.0, 3}, {1e300, 0.0, 1.0, 2147483647},
  };
  for (const IndexCase& c : cases) {
    EXPECT_EQ(cell_index_floor(c.x, c.x0, c.d), c.index) << "x = " << c.x;
  }
}

TEST(LowerCentreIndex, CellWhoseCentreIsAtOrBelow) {
  // On the unit grid the centres are at 0.5, 1.5 and so on. 1.2 lies between the first two and
  // gives 1; 0.4 is below the first and gives 0.
  const IndexCase cases[] = {
      {1.2, 0.0, 1.0, 1},        {0.7, 0.0, 1.0, 1},
      {0.4, 0.0, 1.0, 0},        {1.5, 0.0, 1.0, 2},
      {0.5, 0.0, 1.0, 1},        {0.5 - 5e-9, 0.0, 1.0, 1},  // within tolerance
      {0.5 - 2e-8, 0.0, 1.0, 0}, {-0.2, 0.0, 1.0, 0},
      {-0.6, 0.0, 1.0, -1},      {-1e300, 0.0, 1.0, -2147483647 - 1},
  };
  for (const IndexCase& c : cases) {
    EXPECT_EQ(lower_centre_index(c.x, c.x0, c.d), c.index) << "x = " << c.x;
  }
}

TEST(BilinearPatch, FourCellsCounterClockwiseFromLowerLeft) {
  // y = 0.4 lies below the first centre, so the lower row is 0, outside the grid. The patch is not
  // clamped, and the caller must check its indices.
  const BilinearPatch p = bilinear_patch_indices(1.2, 0.4, 0.0, 0.0, 1.0, 1.0);
  EXPECT_EQ(p.i, (std::array<std::int32_t, 4>{1, 2, 2, 1}));
  EXPECT_EQ(p.j, (std::array<std::int32_t, 4>{0, 0, 1, 1}));

  // In x the centres are 2.5, 7.5, 12.5 past the origin, and 12 falls between cells 2 and 3. In y
  // they are 5, 15, 25, 35, and 31 falls between 3 and 4.
  const BilinearPatch q = bilinear_patch_indices(1012.0, 2031.0, 1000.0, 2000.0, 5.0, 10.0);
  EXPECT_EQ(q.i, (std::array<std::int32_t, 4>{2, 3, 3, 2}));
  EXPECT_EQ(q.j, (std::array<std::int32_t, 4>{3, 3, 4, 4}));
}

TEST(ZeroCrossing, DistanceAndPosition) {
  // The crossing lies at d * v1 / (v1 - v2) from the first point: 1 * 2 / 4 = 0.5, added to 10.
  EXPECT_DOUBLE_EQ(zero_crossing_position(10.0, 2.0, -2.0, 1.0), 10.5);
  // Equal values have no slope, and the result is a plain 0.0, not a place near 10. A true
  // crossing at coordinate 0 looks the same, so the caller must compare the values first.
  EXPECT_EQ(zero_crossing_position(10.0, 3.0, 3.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(zero_crossing_distance(2.0, -2.0, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(zero_crossing_distance(-1.0, 3.0, 2.0), 0.5);
  EXPECT_DOUBLE_EQ(zero_crossing_position(4.0, -1.0, 3.0, 2.0), 4.5);
}

TEST(RoundToStep, TableOfCases) {
  struct Case {
    double v, s, expected;
  };
  // The quotient is rounded with halves away from zero: 7.25 / 0.5 = 14.5 becomes 15 and gives
  // 7.5, and -7.25 mirrors it.
  const Case cases[] = {
      {7.4, 0.5, 7.5}, {7.2, 0.5, 7.0},   {-7.25, 0.5, -7.5}, {7.25, 0.5, 7.5},
      {0.0, 0.5, 0.0}, {12.0, 5.0, 10.0}, {13.0, 5.0, 15.0},  {-12.6, 5.0, -15.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(round_to_step(c.v, c.s), c.expected) << c.v << " by " << c.s;
  }
}

}  // namespace
}  // namespace vorozo
