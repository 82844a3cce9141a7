// The drainage grid's outputs: scratch files read back by numpy and by the
// grid, the scratch files a reader refuses, and the drained-area grid and
// its GeoTIFF as GDAL reads them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::drainage_grid;
using test::node_at;
using test::read_file;
using test::run_tool;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// A 3 x 1 grid named dir/basin, with shares, areas and codes that show
// their bits: a negative zero, a subnormal, a NaN.
std::unique_ptr<DRAINAGE_BASIN> three_nodes(const TempDir& dir) {
  auto grid = drainage_grid(3, 1, 100.0, 100.0, test::all_cells);
  grid->set_simul_names(dir.path(), "basin");
  // One row per node: x share, y share, drained area. -1/3 has no exact decimal form and 4.9e-324
  // is the smallest subnormal, so a detour through text or float would change their bits.
  const double values[3][3] = {{0.25, -0.0, 0.0125},
                               {-1.0 / 3.0, 4.9e-324, 17.5},
                               {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.03}};
  for (std::int32_t k = 1; k <= 3; ++k) {
    // The span counts from 0 while the value numbers used elsewhere in these tests count from 1:
    // v[2], v[3] and v[4] are the values 3, 4 and 5 that bits() is asked for.
    const std::span<double> v = grid->node(k)->real_values();
    v[2] = values[k - 1][0];
    v[3] = values[k - 1][1];
    v[4] = values[k - 1][2];
    // Gives 10, -7, 30. The negative code shows whether the sign survives the four-byte integers
    // on disk.
    grid->node(k)->integer_values()[0] = k == 2 ? -7 : 10 * k;
  }
  return grid;
}

// Value v (counted from 1) of the nodes as raw 64-bit patterns. Comparing doubles would not do
// here: NaN differs from itself, and -0.0 equals 0.0 although their bits differ.
std::vector<std::uint64_t> bits(const DRAINAGE_BASIN& grid, std::int32_t v) {
  std::vector<std::uint64_t> out;
  for (const double x : test::node_values(grid, v)) out.push_back(std::bit_cast<std::uint64_t>(x));
  return out;
}

// The first integer value of the nodes, in node order; nodes are numbered from 1, hence the
// inclusive upper bound.
std::vector<std::int32_t> codes(const DRAINAGE_BASIN& grid) {
  std::vector<std::int32_t> out;
  for (std::int32_t k = 1; k <= grid.node_count; ++k)
    out.push_back(grid.node(k)->integer_values()[0]);
  return out;
}

TEST(ScratchFiles, SizesBitsThroughNumpyAndReadBack) {
  TempDir dir;
  const auto grid = three_nodes(dir);
  grid->write_flux_scratch_drainage_basin();
  grid->write_convergence_scratch_drainage_basin();
  grid->write_basin_scratch_drainage_basin();
  // The files are bare values with no header or record marks: 3 nodes x 2 shares x 8 bytes = 48, 3
  // areas x 8 = 24, and 3 codes x 4 = 12.
  EXPECT_EQ(std::filesystem::file_size(dir / "basin.tmp_flux"), 48U);
  EXPECT_EQ(std::filesystem::file_size(dir / "basin.tmp_cnv"), 24U);
  EXPECT_EQ(std::filesystem::file_size(dir / "basin.tmp_bvt"), 12U);

  // numpy reads the files as the table says and prints every value's bits.
  const ProgramResult r =
      run_tool({test::python, "-c",
                "import sys, numpy as np\n"
                "f = np.fromfile(sys.argv[1], dtype='<f8')\n"
                "c = np.fromfile(sys.argv[2], dtype='<f8')\n"
                "b = np.fromfile(sys.argv[3], dtype='<i4')\n"
                "print(' '.join(str(int(x)) for x in f.view('<u8')))\n"
                "print(' '.join(str(int(x)) for x in c.view('<u8')))\n"
                "print(' '.join(str(int(x)) for x in b))\n",
                dir / "basin.tmp_flux", dir / "basin.tmp_cnv", dir / "basin.tmp_bvt"},
               "python3-numpy");
  // Writes the numbers the way the Python script prints a line. The first loop leaves out the
  // space before the first number; the second always puts one, so a must not be empty while b may
  // be.
  const auto joined = [](const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    std::string s;
    for (const auto x : a) s += (s.empty() ? "" : " ") + std::to_string(x);
    for (const auto x : b) s += " " + std::to_string(x);
    return s;
  };
  // The flux file holds the x shares of the whole grid and then the y shares, not pairs node by
  // node; value 3 therefore comes entirely before value 4.
  std::string expected = joined(bits(*grid, 3), bits(*grid, 4)) + "\n";
  expected += joined(bits(*grid, 5), {}) + "\n";
  expected += "10 -7 30\n";
  EXPECT_EQ(r.output, expected);

  // A second grid of the same shape and name finds the same files, and its nodes can only match
  // the first grid's through what the readers load.
  const auto fresh = drainage_grid(3, 1, 100.0, 100.0, test::all_cells);
  fresh->set_simul_names(dir.path(), "basin");
  RecordingConsole out;
  // Declared after the recorder it writes to, so it is destroyed first and never outlives it.
  ScopedConsole use(out);
  fresh->verbose = true;
  fresh->read_flux_scratch_drainage_basin();
  fresh->read_convergence_scratch_drainage_basin();
  fresh->read_basin_scratch_drainage_basin();
  // With verbose set, the flux and convergence readers each announce themselves; the basin reader
  // prints nothing.
  EXPECT_EQ(out.transcript(), " Read flux\n Read convergence\n");
  for (const std::int32_t v : {3, 4, 5}) EXPECT_EQ(bits(*fresh, v), bits(*grid, v)) << v;
  EXPECT_EQ(codes(*fresh), codes(*grid));
}

TEST(ScratchFiles, WritingReplacesALongerFileAndALongerFileReadsFromItsStart) {
  TempDir dir;
  const auto grid = three_nodes(dir);
  // 100 bytes are more than the 24 the grid writes. Had the writer overwritten in place without
  // truncating, the size would still be 100.
  write_file(dir / "basin.tmp_cnv", std::string(100, 'x'));
  grid->write_convergence_scratch_drainage_basin();
  EXPECT_EQ(std::filesystem::file_size(dir / "basin.tmp_cnv"), 24U);
  // The three areas now have 14 extra bytes behind them. The reader takes the 24 it needs and
  // ignores the rest, whereas a file that is too short is an error.
  write_file(dir / "basin.tmp_cnv", read_file(dir / "basin.tmp_cnv") + "trailing bytes");
  const auto fresh = drainage_grid(3, 1, 100.0, 100.0, test::all_cells);
  fresh->set_simul_names(dir.path(), "basin");
  fresh->read_convergence_scratch_drainage_basin();
  EXPECT_EQ(bits(*fresh, 5), bits(*grid, 5));
}

// Scratch files a reader refuses: the library's error naming the file, and
// the nodes left as they were.
struct BadScratch {
  // Becomes the last part of the test's name, so it has to be unique in the suite and made of
  // letters and digits.
  const char* name;
  const char* suffix;
  int bytes;  // -1: no file
  // A pointer to member lets one test body run whichever of the three readers the case names.
  void (DRAINAGE_BASIN::*read)();
};

class ScratchFileRefused : public testing::TestWithParam<BadScratch> {};

TEST_P(ScratchFileRefused, NamesTheFile) {
  const BadScratch& c = GetParam();
  TempDir dir;
  const auto grid = three_nodes(dir);
  const std::string path = dir / ("basin" + std::string(c.suffix));
  // The check keeps -1 from being cast to a huge unsigned length. The filler byte is not zero, so
  // that values taken from a bad file would differ from those three_nodes set.
  if (c.bytes >= 0) write_file(path, std::string(static_cast<std::size_t>(c.bytes), '\x01'));
  const std::vector<std::uint64_t> before = bits(*grid, 3);
  const std::vector<std::int32_t> codes_before = codes(*grid);
  // A try block instead of EXPECT_THROW, because the message has to be examined as well.
  // ADD_FAILURE is reached only when the reader returns normally, and the comparisons below still
  // run after it.
  try {
    ((*grid).*c.read)();
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(path));
  }
  // FluxOnlyXShares depends on this: its 24 bytes are a complete set of x shares, so a reader that
  // stored them before finding the y shares absent would have changed value 3.
  EXPECT_EQ(bits(*grid, 3), before);
  EXPECT_EQ(codes(*grid), codes_before);
}

// The "Short" cases stop one byte before the full size for three nodes: 47 of 48, 23 of 24 and 11
// of 12. This catches a reader that accepts a last value with a byte lacking.
INSTANTIATE_TEST_SUITE_P(
    Drainage, ScratchFileRefused,
    testing::Values(
        BadScratch{"FluxMissing", ".tmp_flux", -1,
                   &DRAINAGE_BASIN::read_flux_scratch_drainage_basin},
        BadScratch{"FluxShort", ".tmp_flux", 47, &DRAINAGE_BASIN::read_flux_scratch_drainage_basin},
        BadScratch{"FluxOnlyXShares", ".tmp_flux", 24,
                   &DRAINAGE_BASIN::read_flux_scratch_drainage_basin},
        BadScratch{"FluxEmpty", ".tmp_flux", 0, &DRAINAGE_BASIN::read_flux_scratch_drainage_basin},
        BadScratch{"ConvergenceMissing", ".tmp_cnv", -1,
                   &DRAINAGE_BASIN::read_convergence_scratch_drainage_basin},
        BadScratch{"ConvergenceShort", ".tmp_cnv", 23,
                   &DRAINAGE_BASIN::read_convergence_scratch_drainage_basin},
        BadScratch{"BasinMissing", ".tmp_bvt", -1,
                   &DRAINAGE_BASIN::read_basin_scratch_drainage_basin},
        BadScratch{"BasinShort", ".tmp_bvt", 11,
                   &DRAINAGE_BASIN::read_basin_scratch_drainage_basin}),
    [](const testing::TestParamInfo<BadScratch>& info) { return info.param.name; });

TEST(ScratchFiles, NoNodesWriteEmptyFilesAndReadNothing) {
  TempDir dir;
  // The predicate turns down each of the four cells, which leaves a grid that has cells but no
  // nodes.
  const auto grid = drainage_grid(2, 2, 1.0, 1.0, [](int, int) { return false; });
  grid->set_simul_names(dir.path(), "empty");
  EXPECT_EQ(grid->node_count, 0);
  grid->write_flux_scratch_drainage_basin();
  grid->write_convergence_scratch_drainage_basin();
  grid->write_basin_scratch_drainage_basin();
  for (const char* suffix : {".tmp_flux", ".tmp_cnv", ".tmp_bvt"}) {
    EXPECT_EQ(std::filesystem::file_size(dir / ("empty" + std::string(suffix))), 0U) << suffix;
  }
  // Zero bytes are enough here because no node needs any, while the same empty flux file is
  // refused for a grid of three nodes (FluxEmpty).
  grid->read_flux_scratch_drainage_basin();
  grid->read_convergence_scratch_drainage_basin();
  grid->read_basin_scratch_drainage_basin();
  // The flux of no nodes still writes its grid (zeros) and its files.
  std::filesystem::remove(dir / "empty.tmp_cnv");
  RecordingConsole out;
  ScopedConsole use(out);
  grid->limit_local_exchanges_drainage_basin();
  grid->sort_nodes_drainage_basin();
  EXPECT_TRUE(grid->node_order.empty());
  grid->compute_flux_drainage_basin(175.0);
  // The file was removed before the flux was computed, so finding it again shows that
  // compute_flux_drainage_basin wrote it.
  EXPECT_EQ(std::filesystem::file_size(dir / "empty.tmp_cnv"), 0U);
  QUOR_REAL_2D cnv;
  cnv.read_file_array(dir / "empty.cnv");
  EXPECT_EQ(std::vector<float>(cnv.values.begin(), cnv.values.end()), std::vector<float>(4, 0.0F));
  EXPECT_TRUE(std::filesystem::exists(dir / "empty.cnv.tif"));
}

// GDAL's band 1 of a raster, bottom row first, through a raw dump.
std::vector<float> gdal_values(const TempDir& dir, const std::string& file, int nx, int ny) {
  const std::string dump = dir / "dump.raw";
  run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1", file, dump},
           "gdal-bin");
  // When no dump was made, the empty string leads to an empty result, and the caller's comparison
  // fails instead of the read.
  const std::string bytes = std::filesystem::exists(dump) ? read_file(dump) : std::string();
  std::vector<float> top_first(bytes.size() / 4);
  std::memcpy(top_first.data(), bytes.data(), top_first.size() * 4);
  std::vector<float> out;
  // GDAL writes the top row first, so the rows are taken from the last to the first: for 7 x 6
  // cells, j = 6 starts at index 35. A dump of the wrong size skips the loop and returns nothing.
  for (int j = ny; j >= 1 && static_cast<int>(top_first.size()) == nx * ny; --j) {
    for (int i = 1; i <= nx; ++i)
      out.push_back(top_first[static_cast<std::size_t>((j - 1) * nx + i - 1)]);
  }
  return out;
}

TEST(DrainedAreaGrid, CnvAndItsTiffHoldTheAreasAsGdalReadsThem) {
  TempDir dir;
  // A frame of inactive cells and a hole: their cells hold 0.
  const auto grid = drainage_grid(
      7, 6, 25.0, 20.0, [](int i, int j) { return i > 1 && j > 1 && !(i == 4 && j == 3); }, 1000.0,
      2000.0);
  grid->set_simul_names(dir.path(), "basin");
  test::set_elevations(*grid, test::random_terrain(31));
  test::prepare_flux(*grid, 8);
  RecordingConsole out;
  ScopedConsole use(out);
  grid->compute_flux_drainage_basin(175.0);
  for (const char* name : {"basin.cnv", "basin.cnv.tif", "basin.tmp_flux", "basin.tmp_cnv"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  // Starts at 0 for the whole frame; the loop then fills only cells that have a node, which leaves
  // the border and the hole at 0.
  std::vector<float> expected(7 * 6, 0.0F);
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    const NODE_2D_FD& p = *grid->node(k);
    // Bottom row first, i running fastest: cell (2, 2) goes to index 1 * 7 + 1 = 8. The area is
    // narrowed to float because that is the precision the grid files are compared in.
    expected[static_cast<std::size_t>((p.index_j - 1) * 7 + p.index_i - 1)] =
        static_cast<float>(p.real_values()[4]);
  }
  EXPECT_EQ(gdal_values(dir, dir / "basin.cnv.tif", 7, 6), expected);
  // The array file: its raw values described to GDAL by an ENVI header.
  write_file(dir / "basin.cnv.hdr",
             "ENVI\nsamples = 7\nlines = 6\nbands = 1\nheader offset = 0\n"
             "file type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n");
  // GDAL picks up the header written beside the file, where data type 4 means 32-bit floats.
  std::vector<float> raw_rows = gdal_values(dir, dir / "basin.cnv", 7, 6);
  // The raw stream's first line is the bottom row: GDAL gives it first.
  std::vector<float> bottom_first;
  // gdal_values has already reversed the rows on the assumption that the top one comes first;
  // reversing them once more restores the order in the file.
  for (int j = 6; j >= 1; --j) {
    for (int i = 1; i <= 7; ++i)
      bottom_first.push_back(raw_rows[static_cast<std::size_t>((j - 1) * 7 + i - 1)]);
  }
  EXPECT_EQ(bottom_first, expected);
  // And our reader gives the grid's geometry back.
  QUOR_REAL_2D read;
  read.read_file_array(dir / "basin.cnv");
  // The two counts differ, as do the cell sizes, so exchanged axes would show up here.
  EXPECT_EQ(read.nbx, 7);
  EXPECT_EQ(read.nby, 6);
  EXPECT_EQ(read.dx, 25.0);
  EXPECT_EQ(read.origx, 1000.0);
  EXPECT_EQ(std::vector<float>(read.values.begin(), read.values.end()), expected);
}

TEST(DrainedAreaGrid, IntegerGridWithoutTiffAndValueIndexChecked) {
  TempDir dir;
  const auto grid = three_nodes(dir);
  // The trailing blanks are dropped from the suffix, giving "basin.sub", and 1 selects the first
  // integer value, the one three_nodes sets.
  grid->write_integer_grid_drainage_basin("sub  ", 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "basin.sub"));
  EXPECT_FALSE(std::filesystem::exists(dir / "basin.sub.tif"));
  QUOR_INTEGER_2D read;
  read.read_file_array(dir / "basin.sub");
  EXPECT_EQ(std::vector<std::int32_t>(read.values.begin(), read.values.end()),
            (std::vector<std::int32_t>{10, -7, 30}));
  QUOR_REAL_2D a;
  // Value numbers start at 1, so 0 is refused below for the integers, and 11 is refused here as
  // beyond the real values.
  EXPECT_THROW(grid->node_values_to_real_array_drainage_basin(11, a), ArgumentError);
  QUOR_INTEGER_2D b;
  EXPECT_THROW(grid->node_values_to_integer_array_drainage_basin(0, b), ArgumentError);
}

}  // namespace
}  // namespace vorozo
