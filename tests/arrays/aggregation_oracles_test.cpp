// Outside oracles of the aggregation and the resampling: numpy sums for the
// level tables and the block means, gdalwarp's average for the windowed mean
// and the block average.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "arrays/resampling.hpp"
#include "arrays_support.hpp"
#include "parameters/tabular_values.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::read_file;
using test::run_tool;
using test::TempDir;
using test::values_of;
using test::write_file;

// Writes each random case to a temporary directory as raw bytes, lets an outside program compute
// the same quantity, and compares its output with the library's in memory. The masked terrains
// come from generators with fixed seeds, so the order of the draws is part of each case. The level
// tables gather their cases into one argument list for the script named here, while the resampling
// tests run their tools once per cell size. Where the outside program stores rows top first, they
// are turned over before comparing.
const std::string oracle =
    std::string(VOROZO_SOURCE_DIR) + "/tests/data/arrays/aggregation_oracle.py";

// nx x ny cells of size 1 from the origin, values on a 0.1 grid (at least
// 0.1 apart when distinct), about one cell in five unselected.
void random_terrain(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny, std::mt19937& rng) {
  a.init_real_2d(test::grid_header({.nbx = nx, .nby = ny, .dx = 1, .dy = 1}));
  std::uniform_int_distribution<int> level(-300, 300);
  std::uniform_int_distribution<int> pick(0, 4);
  a.init_mask_array();
  for (std::int32_t j = 1; j <= ny; ++j) {
    for (std::int32_t i = 1; i <= nx; ++i) {
      // The product is formed in double and then narrowed, so equal levels give bit-identical
      // floats and the terrain, from -30 to 30, can hold true duplicates.
      a.value(i, j) = static_cast<float>(level(rng) * 0.1);
      a.mask->at(i, j) = pick(rng) == 0 ? mask_clear : mask_selected;
    }
  }
}

// Reads column j, counted from 1, of the rows 1 to nb_rows.
std::vector<double> column(const TABULAR_VALUES& t, std::int32_t j) {
  std::vector<double> c;
  for (std::int32_t i = 1; i <= t.nb_rows; ++i) c.push_back(t.values(i, j));
  return c;
}

TEST(AggregationOracles, LevelTablesEqualNumpySums) {
  TempDir dir;
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> edge(0.0, 1.0);
  // Every case first, then one run of the oracle over them all.
  std::vector<std::string> args = {test::python, oracle};
  // Holds one result per case in the order in which the cases enter args; the comparison below
  // pairs the two by position alone.
  std::vector<std::vector<double>> got;
  for (int round = 0; round < 12; ++round) {
    QUOR_REAL_2D a;
    // Widths run through 3 to 7 and heights through 2 to 4. As 5 and 3 share no factor, the twelve
    // rounds have twelve different shapes.
    const std::int32_t nx = 3 + round % 5;
    const std::int32_t ny = 2 + round % 3;
    random_terrain(a, nx, ny, rng);
    // Columns cut at both ends, at sixty-fourths that pass to the oracle as
    // text exactly; every row whole.
    const double x0 = std::round(edge(rng) * 57.0) / 64.0;
    // Each cut is at most 57/64 of a cell, so the narrowest target, at nx = 3, is still 3 - 2 *
    // 0.890625 = 1.21875 wide. A sixty-fourth is 0.015625, which the six decimals of
    // std::to_string hold in full.
    const double x1 = nx - std::round(edge(rng) * 57.0) / 64.0;
    const std::string stem = dir / std::to_string(round);
    write_file(stem + "values.raw", bytes_of(std::vector<float>(a.values.begin(), a.values.end())));
    write_file(stem + "mask.raw", bytes_of(std::vector<std::uint8_t>(
                                      a.mask->data(), a.mask->data() + a.mask->size())));
    // The file names carry round and code, because all files must still exist when the single run
    // of the script reads them.
    for (const std::int32_t code : {7, 8, 9}) {
      FILTER_HEADER m;
      m.operator_code = code;
      TABULAR_VALUES t;
      a.aggregate_values_real_2d(
          test::grid_header({.nbx = 1, .nby = 1, .dx = x1 - x0, .dy = 1.0 * ny, .origx = x0}), &m,
          nullptr, &t, std::uint8_t{3});
      // A table of one row would leave almost nothing to compare, so the round stops here.
      ASSERT_GE(t.nb_rows, 2) << round << ", " << code;
      const std::string c = stem + "_" + std::to_string(code);
      write_file(c + "levels.raw", bytes_of(column(t, 1)));
      // Nine arguments go in per case, the output path last. The index arithmetic after the run
      // depends on this count and order.
      args.insert(args.end(), {stem + "values.raw", stem + "mask.raw", std::to_string(nx),
                               std::to_string(ny), std::to_string(x0), std::to_string(x1),
                               c + "levels.raw", std::to_string(code), c + "out.raw"});
      got.push_back(column(t, 2));
    }
  }
  run_tool(args, "python3-numpy");
  for (std::size_t n = 0; n < got.size(); ++n) {
    // Three codes per round make n = 16 round 5, method 8.
    SCOPED_TRACE("round " + std::to_string(n / 3) + ", method " + std::to_string(7 + n % 3));
    // Two entries, the interpreter and the script, precede the groups of nine, so the output path
    // of case 1 is args[2 + 9 + 8], that is args[19].
    const std::vector<double> expected = values_of<double>(read_file(args[2 + 9 * n + 8]));
    ASSERT_EQ(got[n].size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // The added 1 keeps a tolerance of 1e-9 where the expected value is 0, as a purely relative
      // one would demand equality there.
      EXPECT_NEAR(got[n][k], expected[k], 1e-9 * (1.0 + std::fabs(expected[k]))) << "level " << k;
    }
  }
}

// The receiver's values bottom row first, next to GDAL's (top row first).
std::vector<float> flipped(const std::vector<float>& top_first, std::int32_t nx, std::int32_t ny) {
  std::vector<float> v(top_first.size());
  for (std::int32_t j = 0; j < ny; ++j) {
    // Row j comes from row ny - 1 - j: with three rows, rows 0, 1, 2 are taken from 2, 1, 0.
    std::copy_n(top_first.begin() + static_cast<std::ptrdiff_t>(ny - 1 - j) * nx, nx,
                v.begin() + static_cast<std::ptrdiff_t>(j) * nx);
  }
  return v;
}

TEST(AggregationOracles, ResamplingAgreesWithGdalwarpAverage) {
  TempDir dir;
  std::mt19937 rng(17);
  QUOR_REAL_2D source;
  random_terrain(source, 24, 18, rng);
  // The terrain is built at the origin and moved here; the same corner must be given to the
  // receiver and to gdalwarp's extent below.
  source.origx = 150000.0;
  source.origy = 160000.0;
  // Unselected cells are GDAL's no-data cells.
  QUOR_REAL_2D written;
  written.init_real_2d(source.get_header_array(0));
  for (std::int32_t j = 1; j <= 18; ++j)
    for (std::int32_t i = 1; i <= 24; ++i)
      written.value(i, j) = source.mask->selected(i, j) ? source.value(i, j) : -9999.0F;
  written.write_file_array(dir / "src.flt");

  // The ratios 2 and 3 are whole and 1.5 and 2.5 are not, so target cells cut through source cells
  // as well. At 2.5 the casts give 9 x 7 cells, which leave a strip of the source uncovered on the
  // right and at the top.
  for (const double d : {1.5, 2.0, 2.5, 3.0}) {
    SCOPED_TRACE("cell size " + std::to_string(d));
    QUOR_REAL_2D r;
    r.init_real_2d(test::grid_header({.nbx = static_cast<std::int32_t>(24 / d),
                                      .nby = static_cast<std::int32_t>(18 / d),
                                      .dx = d,
                                      .dy = d,
                                      .origx = 150000.0,
                                      .origy = 160000.0}));
    // A target cell without any selected source cell is expected to keep this filler, which equals
    // the no-data value asked of gdalwarp.
    std::fill(r.values.begin(), r.values.end(), -9999.0F);
    r.rebin_array_real_2d(source);

    const std::string e = std::to_string(d);
    // The extent is computed from the receiver's own cell counts so that both grids coincide: at
    // 2.5 the upper corner is (150022.5, 160017.5). Equal source and target systems leave only the
    // averaging to do.
    run_tool({"gdalwarp",
              "-q",
              "-overwrite",
              "-s_srs",
              "EPSG:31370",
              "-t_srs",
              "EPSG:31370",
              "-srcnodata",
              "-9999",
              "-dstnodata",
              "-9999",
              "-r",
              "average",
              "-tr",
              e,
              e,
              "-te",
              "150000",
              "160000",
              std::to_string(150000.0 + r.nbx * d),
              std::to_string(160000.0 + r.nby * d),
              "-of",
              "GTiff",
              dir / "src.flt",
              dir / "out.tif"},
             "gdal-bin");
    // ENVI keeps the cells in a file of bare numbers with its header beside it, so the bytes can
    // be read straight as floats.
    run_tool(
        {"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", dir / "out.tif", dir / "out.raw"},
        "gdal-bin");
    const std::vector<float> gdal =
        flipped(values_of<float>(read_file(dir / "out.raw")), r.nbx, r.nby);
    ASSERT_EQ(gdal.size(), r.cell_count());
    for (std::size_t k = 0; k < gdal.size(); ++k) {
      if (gdal[k] == -9999.0F) {
        EXPECT_EQ(r.values[k], -9999.0F) << "cell " << k;
      } else {
        EXPECT_NEAR(r.values[k], gdal[k], 1e-5 * (1.0 + std::fabs(gdal[k]))) << "cell " << k;
      }
    }
  }
}

TEST(AggregationOracles, BlockMeansEqualNumpy) {
  TempDir dir;
  std::mt19937 rng(5);
  QUOR_REAL_2D source;
  random_terrain(source, 12, 8, rng);
  write_file(dir / "values.raw",
             bytes_of(std::vector<float>(source.values.begin(), source.values.end())));
  write_file(dir / "mask.raw",
             bytes_of(std::vector<std::uint8_t>(source.mask->data(),
                                                source.mask->data() + source.mask->size())));
  // Both ratios divide 12 and 8, giving 6 x 4 and 3 x 2 blocks, as the reshape in the script
  // requires.
  for (const std::int32_t k : {2, 4}) {
    QUOR_REAL_2D r;
    r.init_real_2d(test::grid_header({.nbx = 12 / k, .nby = 8 / k, .dx = 1.0 * k, .dy = 1.0 * k}));
    // The script writes the same -1 for a block without selected cells.
    std::fill(r.values.begin(), r.values.end(), -1.0F);
    r.rebin_array_real_2d(source);
    // Splitting each axis into block and position within the block lets one sum over axes 1 and 3
    // add up every k x k block. The selection is bit 0 of a mask byte. np.maximum(n, 1) avoids a
    // division by zero in blocks that np.where then replaces.
    run_tool({test::python, "-c",
              "import sys, numpy as np\n"
              "k = int(sys.argv[3])\n"
              "v = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64).reshape(8, 12)\n"
              "s = (np.fromfile(sys.argv[2], dtype=np.uint8).reshape(8, 12) & 1) == 1\n"
              "blocks = lambda a: a.reshape(8 // k, k, 12 // k, k).sum(axis=(1, 3))\n"
              "n = blocks(s.astype(np.float64))\n"
              "m = np.where(n > 0, blocks(np.where(s, v, 0.0)) / np.maximum(n, 1), -1.0)\n"
              "m.astype('<f4').tofile(sys.argv[4])\n",
              dir / "values.raw", dir / "mask.raw", std::to_string(k), dir / "means.raw"},
             "python3-numpy");
    const std::vector<float> expected = values_of<float>(read_file(dir / "means.raw"));
    ASSERT_EQ(expected.size(), r.cell_count());
    for (std::size_t c = 0; c < expected.size(); ++c) {
      // The script sums in double and narrows once at the end, so a few units in the last place
      // are allowed.
      EXPECT_FLOAT_EQ(r.values[c], expected[c]) << "ratio " << k << ", cell " << c;
    }
  }
}

}  // namespace
}  // namespace vorozo
