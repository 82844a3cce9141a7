// Mosaics: level counts and the index file, level grids and names, no-data
// blocks, the settings kept between calls, levels against numpy block means,
// and levels made in bands equal byte for byte to those made whole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/mosaic.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

// Calls z once per cell with 1-based column i and row j, row by row with i running fastest. That
// order matters to callers whose z draws from a random generator or a captured state: the same
// seed gives the same cells only while the loops stay in this order. A grid without columns or
// rows never calls z.
template <class F>
void write_source(const std::string& path, const HEADER_QUOR_GENERIC& grid, F z) {
  QUOR_REAL_2D a;
  a.init_real_2d(grid);
  for (std::int32_t j = 1; j <= grid.nby; ++j) {
    for (std::int32_t i = 1; i <= grid.nbx; ++i) a.value(i, j) = z(i, j);
  }
  a.write_file_array(path);
}

// getline drops each line end and yields nothing after a final one, so the vector's size is the
// number of lines written, the heading included. Trailing blanks survive, which the padded index
// lines depend on.
std::vector<std::string> lines_of(const std::string& path) {
  std::istringstream in(test::read_file(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Follows one run from the derived count to the index lines and then to the first and last level
// files, so a change in the count, the names or the grids shows up here.
TEST(Mosaics, DerivedLevelCountAndIndexFile) {
  TempDir dir;
  const std::string src = dir / "dem.bin";
  write_source(src, test::unit_grid(1000, 800),
               [](std::int32_t i, std::int32_t j) { return static_cast<float>(i % 7 + j % 5); });
  QUOR_REAL_2D a;
  write_mosaic_real_2d(a, {.nb_levels = 0, .factor = 2, .file_name = src, .memory_limit_mb = 500});
  // A count of 0 asks for a derived one, taken from the smaller side: ceil(ln 800 / ln 2) - 2 =
  // ceil(9.64) - 2 = 8. The result is read back from the settings that outlive the call.
  EXPECT_EQ(mosaic_settings().nb_levels, 8);

  const std::vector<std::string> index = lines_of(src + ".mosaic");
  ASSERT_EQ(index.size(), 9U);
  EXPECT_EQ(index[0], "cumulative_step\tlocal_step\tDx\tDy\tFilename");
  std::string name = "dem";
  // The name grows by one suffix per level, and the index gives it without its directory. With
  // source cells of size 1 and factor 2 throughout, the cumulative step and the cell size are both
  // 2 to the power k, while the local step stays 2.
  for (std::size_t k = 1; k <= 8; ++k) {
    name += "_m_s2";
    const double d = std::pow(2.0, static_cast<double>(k));
    std::string expected = ftn::format_integer(static_cast<std::int64_t>(d), 12) + "\t" +
                           ftn::format_integer(2, 12) + "\t" + ftn::format_fixed(d, 15, 5) + "\t" +
                           ftn::format_fixed(d, 15, 5) + "\t" + name + ".bin";
    // The file name field is 255 characters wide, padded with blanks; the 4 stands for ".bin". For
    // "dem_m_s2.bin", 12 characters long, 243 blanks follow.
    expected.resize(expected.size() + 255 - (name.size() + 4), ' ');
    EXPECT_EQ(index[k], expected) << k;
  }
  const auto first = test::read_whole<QUOR_REAL_2D>(dir / "dem_m_s2.bin");
  EXPECT_EQ(first->nbx, 500);
  EXPECT_EQ(first->nby, 400);
  EXPECT_EQ(first->dx, 2.0);
  // The loop has left name with all eight suffixes. Halving with the remainder dropped takes 1000
  // columns through 500, 250, 125, 62, 31, 15 and 7 to 3, and 800 rows end at 3 as well.
  const auto last = test::read_whole<QUOR_REAL_2D>(dir / (name + ".bin"));
  EXPECT_EQ(last->nbx, 3);
  EXPECT_EQ(last->nby, 3);
  EXPECT_EQ(last->dy, 256.0);
}

TEST(Mosaics, LevelGridDropsIncompleteBlocksAndNamesChain) {
  TempDir dir;
  const std::string src = dir / "g.flt";
  HEADER_QUOR_GENERIC grid =
      test::grid_header({.nbx = 7, .nby = 5, .dx = 0.5, .dy = 0.5, .origx = 10.0, .origy = -4.0});
  write_source(src, grid,
               [](std::int32_t i, std::int32_t j) { return static_cast<float>(i * 10 + j); });
  QUOR_REAL_2D level;
  // Seven columns and five rows hold 3 x 2 complete blocks of factor 2, so column 7 and row 5
  // contribute to no cell. Blocks are counted from cell (1, 1), which is why the origin stays put
  // while the cell size doubles.
  const std::string n1 = write_mosaic_level_real_2d(level, src, 2, 500);
  EXPECT_EQ(n1, dir / "g_m_s2.bin");
  EXPECT_TRUE(test::exists(n1 + ".txt"));
  EXPECT_EQ(level.filename, n1);
  EXPECT_EQ(level.nbx, 3);
  EXPECT_EQ(level.nby, 2);
  EXPECT_EQ(level.dx, 1.0);
  EXPECT_EQ(level.dy, 1.0);
  EXPECT_EQ(level.origx, 10.0);
  EXPECT_EQ(level.origy, -4.0);
  const auto l1 = test::read_whole<QUOR_REAL_2D>(n1);
  // Block (1, 1) holds cells (1..2, 1..2): 11, 21, 12, 22.
  EXPECT_EQ(l1->value(1, 1), 16.5F);
  // Block (3, 2) holds columns 5 and 6 of rows 3 and 4: 53, 63, 54 and 64, whose mean is 58.5.
  EXPECT_EQ(l1->value(3, 2), 58.5F);
  // The level just written serves as the next source, so its name gains a second suffix. Its 3 x 2
  // cells hold a single complete block.
  const std::string n2 = write_mosaic_level_real_2d(level, n1, 2, 500);
  EXPECT_EQ(n2, dir / "g_m_s2_m_s2.bin");
  EXPECT_EQ(test::read_whole<QUOR_REAL_2D>(n2)->nbx, 1);
  EXPECT_EQ(test::read_whole<QUOR_REAL_2D>(n2)->nby, 1);
}

TEST(Mosaics, IndexNumbersTooWideAreWrittenInFull) {
  TempDir dir;
  const std::string src = dir / "wide.bin";
  write_source(src, test::grid_header({.nbx = 4, .nby = 4, .dx = 1e10, .dy = 0.5}),
               [](std::int32_t, std::int32_t) { return 1.0F; });
  QUOR_REAL_2D a;
  write_mosaic_real_2d(a,
                       {.nb_levels = 1, .factors = std::vector<std::int32_t>{2}, .file_name = src});
  const std::vector<std::string> index = lines_of(src + ".mosaic");
  ASSERT_EQ(index.size(), 2U);
  // The doubled Dx needs 17 characters where the field has 15, and it is expected whole, shifting
  // what follows by two. The 59 characters compared are 12 + 1 + 12 + 1 + 17 + 1 + 15, up to the
  // end of Dy.
  EXPECT_EQ(index[1].substr(0, 59), ftn::format_integer(2, 12) + "\t" + ftn::format_integer(2, 12) +
                                        "\t20000000000.00000\t" + ftn::format_fixed(1.0, 15, 5));
}

TEST(Mosaics, NodataBlocks) {
  TempDir dir;
  const std::string src = dir / "nd.bin";
  // Two 2 x 2 blocks side by side: 1, 2, -9999, -9999 and four -9999.
  const std::vector<float> cells = {1, 2, -9999, -9999, -9999, -9999, -9999, -9999};
  write_source(src, test::unit_grid(4, 2), [&](std::int32_t i, std::int32_t j) {
    return cells[static_cast<std::size_t>((j - 1) * 4 + i - 1)];
  });
  struct Case {
    std::optional<float> nodata;
    float left, right;
  };
  // With a no-data value, the left block averages its two real cells to 1.5 and the right block,
  // having none, gives the no-data value itself. Without one, -9999 is an ordinary number: the
  // left mean is -19995 / 4 = -4998.75.
  for (const Case& c :
       {Case{-9999.0F, 1.5F, -9999.0F},
        Case{std::nullopt, static_cast<float>((1.0F + 2.0F - 9999.0F - 9999.0F) / 4.0),
             -9999.0F}}) {
    QUOR_REAL_2D level;
    const auto l =
        test::read_whole<QUOR_REAL_2D>(write_mosaic_level_real_2d(level, src, 2, 500, c.nodata));
    EXPECT_EQ(l->value(1, 1), c.left);
    EXPECT_EQ(l->value(2, 1), c.right);
  }
}

// The steps build on each other through the settings shared by all calls, so their order must be
// kept: each omitted option takes what an earlier call stored.
TEST(Mosaics, SettingsKeptBetweenCallsAndRefusedArguments) {
  TempDir dir;
  const std::string src = dir / "s.bin";
  write_source(src, test::unit_grid(100, 90),
               [](std::int32_t i, std::int32_t) { return float(i); });
  QUOR_REAL_2D a;
  // ceil(ln 90 / ln 3) - 2 = 3 levels of factor 3.
  write_mosaic_real_2d(a, {.nb_levels = 0, .factor = 3, .file_name = src, .memory_limit_mb = 500});
  EXPECT_EQ(mosaic_settings().nb_levels, 3);
  // The second call keeps factor 3 and the stored count.
  QUOR_REAL_2D b;
  write_mosaic_real_2d(b, {.file_name = src});
  EXPECT_EQ(mosaic_settings().factor, 3);
  // Three levels plus the heading.
  EXPECT_EQ(lines_of(src + ".mosaic").size(), 4U);
  EXPECT_TRUE(test::exists(dir / "s_m_s3_m_s3_m_s3.bin"));

  // A list of 3 factors under a derived count of 5 (factor 2) gives 3 levels.
  write_mosaic_real_2d(b, {.nb_levels = 0,
                           .factor = 2,
                           .factors = std::vector<std::int32_t>{2, 3, 2},
                           .file_name = src});
  EXPECT_EQ(mosaic_settings().nb_levels, 3);
  const std::vector<std::string> index = lines_of(src + ".mosaic");
  ASSERT_EQ(index.size(), 4U);
  // The cumulative step is the product of the factors so far, 2 * 3 * 2 = 12, beside the last
  // local factor 2. The 25 characters are two fields of 12 and the tab between them.
  EXPECT_EQ(index[3].substr(0, 25),
            ftn::format_integer(12, 12) + "\t" + ftn::format_integer(2, 12));
  EXPECT_TRUE(test::exists(dir / "s_m_s2_m_s3_m_s2.bin"));

  // Held by value, so the refused calls below cannot alter what they are compared with.
  const MosaicSettings before = mosaic_settings();
  // Factor 1 is refused together with a derived count, where the formula would divide by ln 1 = 0.
  // The others are a zero factor, a negative entry in the list and a memory limit of 0.
  const std::vector<MosaicOptions> refused = {
      {.nb_levels = 0, .factor = 1, .file_name = src},
      {.factor = 0, .file_name = src},
      {.factors = std::vector<std::int32_t>{2, -1}, .file_name = src},
      {.file_name = src, .memory_limit_mb = 0},
  };
  for (const MosaicOptions& o : refused) EXPECT_THROW(write_mosaic_real_2d(b, o), ArgumentError);
  EXPECT_THROW(write_mosaic_level_real_2d(b, src, 0, 500), ArgumentError);
  // The factor is still the 2 stored by the last accepted call, although two of the refused ones
  // carried 1 and 0.
  EXPECT_EQ(mosaic_settings().factor, before.factor);

  // An empty source derives no level: the index holds its first line only.
  const std::string empty = dir / "e.bin";
  write_source(empty, test::unit_grid(0, 4), [](std::int32_t, std::int32_t) { return 0.0F; });
  write_mosaic_real_2d(b, {.nb_levels = 0, .factor = 2, .file_name = empty});
  EXPECT_EQ(lines_of(empty + ".mosaic").size(), 1U);
  EXPECT_EQ(mosaic_settings().nb_levels, 0);
}

// Every level against the numpy block means of the level before it.
constexpr const char* kBlockMeans = R"PY(
import sys
import numpy as np
args = sys.argv[1:]
for k in range(0, len(args), 6):
    fine, fnx, fny, coarse, cnx, f = args[k:k + 6]
    fnx, fny, cnx, f = int(fnx), int(fny), int(cnx), int(f)
    z = np.fromfile(fine, dtype="<f4").reshape(fny, fnx)
    c = np.fromfile(coarse, dtype="<f4")
    cny = c.size // cnx
    ref = z[:cny * f, :cnx * f].astype(np.float64).reshape(cny, f, cnx, f).mean(axis=(1, 3))
    if not np.allclose(c.reshape(cny, cnx), ref.astype(np.float32), rtol=4e-6, atol=1e-5):
        sys.exit("level %s differs from numpy by %g" % (coarse, np.abs(c.reshape(cny, cnx) - ref).max()))
)PY";

// Mixed factors on sides they do not all divide: 250 x 170 becomes 125 x 85, then 41 x 28, then 10
// x 7, so the reference has to trim incomplete blocks too.
TEST(Mosaics, LevelsAreNumpyBlockMeans) {
  TempDir dir;
  const std::string src = dir / "r.bin";
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100.0F, 300.0F);
  write_source(src, test::unit_grid(250, 170), [&](std::int32_t, std::int32_t) { return u(rng); });
  QUOR_REAL_2D a;
  write_mosaic_real_2d(a, {.nb_levels = 3,
                           .factors = std::vector<std::int32_t>{2, 3, 4},
                           .file_name = src,
                           .memory_limit_mb = 500});
  // Everything after the script text reaches it as sys.argv[1:], which it reads in groups of six.
  std::vector<std::string> args = {test::python, "-c", kBlockMeans};
  std::string fine = src;
  std::int32_t fnx = 250;
  std::int32_t fny = 170;
  std::string name = dir / "r";
  for (std::int32_t f : {2, 3, 4}) {
    name += "_m_s" + std::to_string(f);
    const auto level = test::read_whole<QUOR_REAL_2D>(name + ".bin");
    EXPECT_EQ(level->nbx, fnx / f);
    EXPECT_EQ(level->nby, fny / f);
    // The order must match the script's unpacking: fine file, its columns and rows, coarse file,
    // its columns, factor. The coarse row count is not passed; the script derives it from the
    // file's size.
    for (const std::string& s : {fine, std::to_string(fnx), std::to_string(fny), name + ".bin",
                                 std::to_string(level->nbx), std::to_string(f)}) {
      args.push_back(s);
    }
    // The next level is checked against this one as stored, not against the source, so rounding
    // does not add up from level to level.
    fine = name + ".bin";
    fnx = level->nbx;
    fny = level->nby;
  }
  test::run_tool(args, "python3-numpy");
}

TEST(Mosaics, BandsGiveTheWholeResult) {
  TempDir dir;
  // 1000 x 800 cells: 3 MB, so a limit of 1 MB makes three bands.
  const HEADER_QUOR_GENERIC grid = test::grid_header(
      {.nbx = 1000, .nby = 800, .dx = 0.1, .dy = 0.1, .origx = 153421.7, .origy = 167003.3});
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(0.0F, 50.0F);
  std::bernoulli_distribution hole(0.2);
  const std::string src = dir / "big.bin";
  write_source(src, grid, [&](std::int32_t, std::int32_t) { return hole(rng) ? -99.0F : u(rng); });
  struct Case {
    std::int32_t f;
    std::optional<float> nodata;
  };
  // Factor 2 has no no-data value, so its -99 cells are averaged like any others. Factors 3 and 7
  // leave columns and rows over, giving 333 x 266 and 142 x 114 cells.
  for (const Case& c : {Case{2, std::nullopt}, Case{3, -99.0F}, Case{7, -99.0F}}) {
    SCOPED_TRACE(c.f);
    QUOR_REAL_2D level;
    const std::string name = write_mosaic_level_real_2d(level, src, c.f, 500, c.nodata);
    const std::string whole = test::read_file(name);
    ASSERT_EQ(whole.size(), 4U * static_cast<std::size_t>(1000 / c.f) * (800 / c.f));
    // Both runs write to the same name. Removing the first result ensures that the comparison
    // below reads what the banded run wrote.
    std::filesystem::remove(name);
    write_mosaic_level_real_2d(level, src, c.f, 1, c.nodata);
    EXPECT_TRUE(test::read_file(name) == whole);
  }
}

TEST(Mosaics, TextSourceAboveTheLimitIsRefused) {
  TempDir dir;
  QUOR_REAL_2D a;
  a.init_real_2d(test::unit_grid(800, 700));
  a.write_file_array(dir / "t.asc");
  QUOR_REAL_2D level;
  // The 800 x 700 cells take 2.24 million bytes as 4-byte reals, above the limit of 1 MB. A binary
  // source of that kind is read in bands, but a text source gives an error.
  EXPECT_THROW(write_mosaic_level_real_2d(level, dir / "t.asc", 2, 1), Error);
  // Within the limit a text source is read whole.
  EXPECT_EQ(
      test::read_whole<QUOR_REAL_2D>(write_mosaic_level_real_2d(level, dir / "t.asc", 2, 500))->nbx,
      400);
}

}  // namespace
}  // namespace vorozo
