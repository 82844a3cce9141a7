// Slopes of an array file: planes with known derivatives, the selection
// rules at no-data cells and edges, and random surfaces against
// numpy.gradient in single precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/slope.hpp"
#include "arrays_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// Writes an nbx x nby surface z(i, j) (1-based) with the cell sizes given.
template <class F>
std::string write_surface(const TempDir& dir, const std::string& name, std::int32_t nbx,
                          std::int32_t nby, double dx, double dy, F z) {
  QUOR_REAL_2D a;
  a.init_real_2d(test::grid_header({.nbx = nbx, .nby = nby, .dx = dx, .dy = dy}));
  for (std::int32_t j = 1; j <= nby; ++j) {
    // The surface function is called row by row with i running fastest, which fixes the order in
    // which a random surface draws its numbers.
    for (std::int32_t i = 1; i <= nbx; ++i) a.value(i, j) = z(i, j);
  }
  const std::string path = dir / name;
  a.write_file_array(path);
  return path;
}

// Runs the slope calculation from file to file and returns the result as read back from the
// output, so the written file is tested too. After the call the array still carries the extents of
// the input, which the output must share.
std::vector<float> slopes_of(const std::string& in, const std::string& out, std::int32_t mode,
                             std::optional<float> nodata = std::nullopt) {
  QUOR_REAL_2D a;
  slope_to_file_real_2d(a, in, mode, nodata, out);
  QUOR_REAL_2D s;
  read_file_whole_array(s, out);
  EXPECT_EQ(s.nbx, a.nbx);
  EXPECT_EQ(s.nby, a.nby);
  EXPECT_EQ(s.type_code, type_code_real_2d);
  return {s.values.begin(), s.values.end()};
}

// For z = 2i with unit cells the x slope is 2 and the y slope 0, so mode 3 gives sqrt(1 + 4 + 0).
// Modes 0 and 4 lie outside 1 to 3 and give zeros. One-sided and central differences agree on a
// plane, so edge cells are held to the same exact value.
TEST(Slopes, PlaneGivesItsDerivativesInEveryMode) {
  TempDir dir;
  const std::string in = write_surface(dir, "plane.bin", 6, 4, 1.0, 1.0,
                                       [](std::int32_t i, std::int32_t) { return 2.0F * i; });
  struct Case {
    std::int32_t mode;
    float expected;
  };
  for (const Case& c :
       {Case{1, 2.0F}, Case{2, 0.0F}, Case{3, std::sqrt(5.0F)}, Case{0, 0.0F}, Case{4, 0.0F}}) {
    SCOPED_TRACE(c.mode);
    for (float s : slopes_of(in, dir / "slope.bin", c.mode)) EXPECT_EQ(s, c.expected);
  }
}

TEST(Slopes, NodataNeighboursAndNarrowGrids) {
  TempDir dir;
  // One row: 0 1 3 -9 10 -9 5 (x = 1 .. 7), -9 no data.
  const std::vector<float> row = {0, 1, 3, -9, 10, -9, 5};
  const std::string in =
      write_surface(dir, "row.bin", 7, 1, 1.0, 1.0,
                    [&](std::int32_t i, std::int32_t) { return row[static_cast<size_t>(i - 1)]; });
  // Column 1 forward, 2 central, 3 backward (right neighbour no data),
  // 4 unselected, 5 isolated, 6 unselected, 7 needs column 6: nothing.
  EXPECT_EQ(slopes_of(in, dir / "s1.bin", 1, -9.0F), (std::vector<float>{1, 1.5F, 2, 0, 0, 0, 0}));
  // Mode 3 starts from 1, not 0: the no-data column 4 and the isolated column 5 both give sqrt(1 +
  // 0 + 0) = 1, while column 3 with its slope of 2 gives sqrt(5).
  const std::vector<float> area = slopes_of(in, dir / "s3.bin", 3, -9.0F);
  EXPECT_EQ(area[3], 1.0F);
  EXPECT_EQ(area[4], 1.0F);
  EXPECT_EQ(area[2], std::sqrt(5.0F));

  // One column wide: no x part, the y part alone.
  const std::string column = write_surface(dir, "column.bin", 1, 5, 1.0, 0.5,
                                           [](std::int32_t, std::int32_t j) { return 3.0F * j; });
  for (float s : slopes_of(column, dir / "c1.bin", 1)) EXPECT_EQ(s, 0.0F);
  // z rises by 3 per row of height 0.5, so the slope is 3 / 0.5 = 6 at the ends and (2 * 3) / (2 *
  // 0.5) = 6 between them.
  for (float s : slopes_of(column, dir / "c2.bin", 2)) EXPECT_EQ(s, 6.0F);
}

// Without an output path the array is left holding the surface as read, with the mask that leaves
// out the no-data column 2. That column keeps its -1 instead of a slope.
TEST(Slopes, NoOutputFileKeepsTheInputAndItsSelection) {
  TempDir dir;
  const std::string in =
      write_surface(dir, "z.bin", 3, 2, 1.0, 1.0,
                    [](std::int32_t i, std::int32_t) { return i == 2 ? -1.0F : 1.0F; });
  QUOR_REAL_2D a;
  slope_to_file_real_2d(a, in, 3, -1.0F);
  ASSERT_TRUE(a.mask);
  EXPECT_EQ(test::picture(*a.mask), "#.#\n#.#\n");
  EXPECT_EQ(a.value(2, 1), -1.0F);
}

// numpy.gradient: central differences inside, one-sided at the edges, in
// float32; spacings of powers of two keep the divisions exact either way.
constexpr const char* kGradient = R"PY(
import sys
import numpy as np
nbx, nby, dx, dy = int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
z = np.fromfile(sys.argv[1], dtype="<f4").reshape(nby, nbx)
gy, gx = np.gradient(z, np.float32(dy), np.float32(dx))
out = np.concatenate([np.abs(gx).ravel(), np.abs(gy).ravel(),
                      np.sqrt(np.float32(1) + gx * gx + gy * gy).ravel()]).astype("<f4")
out.tofile(sys.argv[6])
)PY";

TEST(Slopes, RandomSurfacesMatchNumpyGradient) {
  TempDir dir;
  // The fixed seed makes each run draw the same surfaces.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-50.0F, 50.0F);
  struct Case {
    std::int32_t nbx, nby;
    double dx, dy;
  };
  // The grid two columns wide has no inner column, so its x slopes are all one-sided. Two is also
  // the smallest extent numpy.gradient accepts with its default edge handling.
  for (const Case& c : {Case{37, 23, 1.0, 1.0}, Case{64, 5, 0.5, 2.0}, Case{2, 9, 4.0, 0.25}}) {
    SCOPED_TRACE(c.nbx);
    const std::string in = write_surface(dir, "r.bin", c.nbx, c.nby, c.dx, c.dy,
                                         [&](std::int32_t, std::int32_t) { return u(rng); });
    const std::string expected = dir / "numpy.bin";
    test::run_tool({test::python, "-c", kGradient, in, std::to_string(c.nbx), std::to_string(c.nby),
                    std::to_string(c.dx), std::to_string(c.dy), expected},
                   "python3-numpy");
    const auto ref = test::values_of<float>(test::read_file(expected));
    const std::size_t n = static_cast<std::size_t>(c.nbx) * static_cast<std::size_t>(c.nby);
    // The reference holds three blocks of n values, one for each mode; the size is asserted before
    // the loops index into it.
    ASSERT_EQ(ref.size(), 3 * n);
    for (std::int32_t mode = 1; mode <= 3; ++mode) {
      const std::vector<float> s = slopes_of(in, dir / "s.bin", mode);
      for (std::size_t k = 0; k < n; ++k) {
        // Mode 1 reads the first block, mode 2 the second. For 37 x 23 cells n is 851, so mode 3
        // starts at index 1702.
        const float r = ref[static_cast<std::size_t>(mode - 1) * n + k];
        // The tolerance is relative above 1 and absolute below it, so slopes near zero are not
        // held to an impossibly small margin. The reference is never negative, which lets max work
        // without an absolute value.
        ASSERT_NEAR(s[k], r, 4 * std::numeric_limits<float>::epsilon() * std::max(1.0F, r))
            << "mode " << mode << " cell " << k;
      }
    }
  }
}

}  // namespace
}  // namespace vorozo
