// x y z points onto a grid: the grid a file suggests, the four ways of
// combining the points of a cell (by hand and against a numpy gridding of
// the same points), and the lines that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "core/error.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

TEST(HeaderFromXyzFile, GridsOfFiles) {
  struct Case {
    const char* name;
    std::string text;
    double dx, dy, origx, origy;
    std::int32_t nbx, nby;
  };
  const std::vector<Case> cases{
      {"lattice of step 2 from (10, 20)", "10 20 1\n12 20 2\n14 24 3\n10 22 4\n", 2, 2, 9, 19, 3,
       3},
      {"one shared x", "5 1 0\n5 2 0\n5 4 0\n", 1e30, 1, 5 - 5e29, 0.5, 1, 4},
      {"a single point", "7 8 9\n", 1e30, 1e30, 7 - 5e29, 8 - 5e29, 1, 1},
      {"an empty file", "", 1e30, 1e30, -5e29, -5e29, 1, 1},
      {"blank lines, and empty ones at the end", "\n1 1 0\n  \n3 1,0\n\n\n", 2, 1e30, 0, 1 - 5e29,
       2, 1},
      {"spacings of 1e-8 or less ignored", "0 0 0\n1e-8 5e-9 0\n0.5 0.25 0\n", 0.5, 0.25, -0.25,
       -0.125, 2, 2},
      // Spacings from the first point, not between neighbours.
      {"an irregular first point", "0.3 0 0\n1 0 0\n2 0 0\n", 0.7, 1e30, -0.05, -5e29, 3, 1},
      {"commas, a fourth number, CR LF", "1,2,3,99\r\n2, 2, 3\r\n", 1, 1e30, 0.5, 2 - 5e29, 2, 1},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "points.xyz";
    test::write_file(path, c.text);
    QUOR_REAL_2D a;
    const HEADER_QUOR_ARRAY h = a.header_from_xyz_file("  '" + path + "'  ");
    EXPECT_DOUBLE_EQ(h.dx, c.dx);
    EXPECT_DOUBLE_EQ(h.dy, c.dy);
    EXPECT_DOUBLE_EQ(h.origx, c.origx);
    EXPECT_DOUBLE_EQ(h.origy, c.origy);
    EXPECT_EQ(h.nbx, c.nbx);
    EXPECT_EQ(h.nby, c.nby);
    EXPECT_EQ(h.nbz, 0);
    EXPECT_EQ(h.translx, 0.0);
    EXPECT_EQ(h.nbblocks, 0);
    EXPECT_EQ(a.nbx, 0);  // the array is not touched
  }
}

// A grid derived from its points has at most a hundred cells per point: a
// spacing far below the points' extent is refused, naming the file and the
// spacing, before any cell is made.
TEST(HeaderFromXyzFile, GridsFarEmptierThanTheirPointsAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // n points on a line, one step apart, and one more `gap` steps further.
  const auto line = [](int n, int gap) {
    std::string text;
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 1\n";
    return text + std::to_string(n - 1 + gap) + " 0 1\n";
  };
  const std::vector<Case> cases{
      {"two points 2e-8 apart and a third 20 away", "0 0 1\n2e-8 0 2\n20 20 3\n", true},
      {"spacings 2e-8 in x and y", "0 0 1\n2e-8 2e-8 2\n20 20 3\n", true},
      {"a hundred cells per point", line(2, 298), false},
      {"just over a hundred cells per point", line(2, 299), true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "points.xyz";
    test::write_file(path, c.text);
    test::expect_seed("arrays_xyz_fuzz", c.name, c.text);
    EXPECT_READ_WITHIN(test::kMalformedReadBytes, {
      QUOR_REAL_2D a;
      a.import_xyz_real_2d(path, xyz_average);
    });
    QUOR_REAL_2D a;  // the header alone takes no memory
    try {
      const HEADER_QUOR_ARRAY h = a.header_from_xyz_file(path);
      EXPECT_FALSE(c.refused) << h.nbx << " x " << h.nby;
    } catch (const FileContentError& e) {
      EXPECT_TRUE(c.refused) << e.what();
      EXPECT_EQ(e.file(), path);
      EXPECT_NE(std::string(e.what()).find("spacing"), std::string::npos) << e.what();
    }
  }
}

TEST(ImportXyz, ArrayWithoutGridTakesTheFilesAndEachLatticePointItsCell) {
  test::TempDir dir;
  const std::string path = dir / "points.xyz";
  test::write_file(path, "10 20 1\n12 20 2\n14 24 3\n10 22 4\n");
  QUOR_REAL_2D a;
  a.import_xyz_real_2d(path);
  ASSERT_EQ(a.nbx, 3);
  ASSERT_EQ(a.nby, 3);
  EXPECT_EQ(a.type_code, type_code_real_2d);
  EXPECT_EQ(a.values.size(), 9u);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{1, 2, 0, 4, 0, 0, 0, 0, 3}));
}

// Cells (1..3, 1) and (1..3, 2) of a unit grid. Row 1: x = 0 is the lower
// edge (cell 1), x = 1 the boundary of cells 1 and 2 (cell 2), x = 3 the
// upper edge (outside); cell 3 holds exactly -99999. Row 2: cell 1 holds
// 99999 and above.
constexpr const char* kMarkerPoints =
    "0 0.5 5\n1 0.5 7\n1 0.5 -2\n2.5 0.5 -99999\n3 0.5 9\n"
    "0.5 1.5 99999\n0.5 1.5 150000\n";

TEST(ImportXyz, OperatorsMarkersAndBoundaries) {
  struct Case {
    const char* name;
    std::int32_t code;
    float start;
    std::vector<float> expected;
  };
  const std::vector<Case> cases{
      {"last value", xyz_last_value, 0, {5, -2, -99999, 150000, 0, 0}},
      {"last value keeps cells without points", xyz_last_value, 1, {5, -2, -99999, 150000, 1, 1}},
      {"maximum", xyz_maximum, 1, {5, 7, 0, 150000, 0, 0}},
      {"minimum", xyz_minimum, 1, {5, -2, -99999, 0, 0, 0}},
      {"average", xyz_average, 0, {5, 2.5f, -99999, 124999.5f, 0, 0}},
      {"average adds the starting value", xyz_average, 1, {6, 3, -99998, 125000, 1, 1}},
      {"another code", 2, 1, {1, 1, 1, 1, 1, 1}},
  };
  test::TempDir dir;
  const std::string path = dir / "points.xyz";
  test::write_file(path, kMarkerPoints);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QUOR_REAL_2D a;
    a.init_real_2d(test::unit_grid(3, 2));
    for (float& v : a.values) v = c.start;
    a.import_xyz_real_2d(path, c.code);
    EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()), c.expected);
  }
}

// The same gridding in numpy: cell = floor((x - origin) / size) + 1 (the
// points sit on quarter steps, so that rule and the library's rounding
// agree exactly, boundaries included), then np.maximum.at, np.minimum.at and
// np.add.at. z values are quarters, so sums are exact in both.
constexpr const char* kNumpyGridding = R"(
import sys, numpy as np
d = sys.argv[1]
rng = np.random.default_rng(int(sys.argv[2]))
n = 3000
x = 100 + rng.integers(-2, 19, n) * 0.5
y = 200 + rng.integers(-2, 15, n) * 0.25
z = rng.integers(-200, 201, n) * 0.25
s = rng.permutation(n)[:80]
z[s[:20]] = -99999.0; z[s[20:40]] = -150000.0; z[s[40:60]] = 99999.0; z[s[60:]] = 150000.0
with open(d + '/points.xyz', 'w') as f:
    for a, b, c in zip(x, y, z):
        f.write(repr(float(a)) + ' ' + repr(float(b)) + ' ' + repr(float(c)) + '\n')
nx, ny = 8, 6
i = np.floor((x - 100.0) / 1.0).astype(int)
j = np.floor((y - 200.0) / 0.5).astype(int)
ok = (i >= 0) & (i < nx) & (j >= 0) & (j < ny)
i, j, z = i[ok], j[ok], z[ok]
for start in (0.0, 3.0):
    last = np.full((ny, nx), start, np.float32)
    for a, b, c in zip(i, j, z):
        last[b, a] = np.float32(c)
    mx = np.full((ny, nx), -99999.0)
    np.maximum.at(mx, (j, i), z)
    mx = mx.astype(np.float32)
    mx[mx == np.float32(-99999)] = 0
    mn = np.full((ny, nx), 99999.0)
    np.minimum.at(mn, (j, i), z)
    mn = mn.astype(np.float32)
    mn[mn == np.float32(99999)] = 0
    total = np.full((ny, nx), start)
    np.add.at(total, (j, i), z)
    count = np.zeros((ny, nx))
    np.add.at(count, (j, i), 1)
    avg = np.where(count > 0, total.astype(np.float32) / np.maximum(count, 1).astype(np.float32),
                   np.float32(start)).astype(np.float32)
    for code, v in ((20, last), (4, mx), (3, mn), (1, avg)):
        v.astype('<f4').tofile('%s/expected_%d_%d.f32' % (d, code, int(start)))
)";

TEST(ImportXyz, OperatorsMatchNumpyGridding) {
  test::TempDir dir;
  test::run_tool({test::python, "-c", kNumpyGridding, dir.path(), "38"}, "python3-numpy");
  const std::string points = dir / "points.xyz";
  ASSERT_TRUE(test::exists(points));
  HEADER_QUOR_GENERIC grid = test::unit_grid(8, 6);
  grid.dy = 0.5;
  grid.translx = 100;
  grid.transly = 200;
  for (const float start : {0.0f, 3.0f}) {
    for (const std::int32_t code : {xyz_last_value, xyz_maximum, xyz_minimum, xyz_average}) {
      SCOPED_TRACE("operator " + std::to_string(code) + ", start " + std::to_string(start));
      QUOR_REAL_2D a;
      a.init_real_2d(grid);
      for (float& v : a.values) v = start;
      a.import_xyz_real_2d(points, code);
      const std::string expected = test::read_file(
          dir / ("expected_" + std::to_string(code) + "_" + std::to_string(int(start)) + ".f32"));
      EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
                test::values_of<float>(expected));
    }
  }
}

TEST(ImportXyz, MalformedFilesAreRefusedWithFileAndLine) {
  struct Case {
    const char* name;
    std::string text;
    long line;
  };
  const std::vector<Case> cases{
      {"two numbers", "1 2\n3 4 5\n", 1},
      {"text where a number stands", "1 2 3\n1 2 x\n", 2},
      {"two numbers after a blank line", "1 2 3\n\n4 5\n6 7 8\n", 3},
      {"two numbers on the last line", "1 2 3\n4 5", 2},
      {"a null value", "1 2 3\n1,,3\n", 2},
      {"a slash", "1 2 /\n", 1},
      {"a quoted number", "1 '2' 3\n", 1},
      {"a header line", "x y z\n1 2 3\n", 1},
      {"x not a finite number", "1 2 3\nnan 1 2\n", 2},
      {"y not a finite number", "1 -inf 3\n", 1},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "bad.xyz";
    test::write_file(path, c.text);
    for (const bool header : {true, false}) {
      QUOR_REAL_2D a;
      try {
        if (header) {
          (void)a.header_from_xyz_file(path);
        } else {
          a.init_real_2d(test::unit_grid(2, 2));
          a.import_xyz_real_2d(path, xyz_average);
        }
        ADD_FAILURE() << "no error";
      } catch (const FileContentError& e) {
        EXPECT_EQ(e.file(), path);
        EXPECT_EQ(e.line(), c.line) << e.what();
      }
    }
  }
  QUOR_REAL_2D a;
  EXPECT_THROW(a.import_xyz_real_2d(dir / "missing.xyz"), IoError);
  // A grid of more cells than a count holds.
  test::write_file(dir / "wide.xyz", "0 0 0\n1e-7 0 0\n1e9 0 0\n");
  EXPECT_THROW((void)a.header_from_xyz_file(dir / "wide.xyz"), FileContentError);
}

}  // namespace
}  // namespace vorozo
