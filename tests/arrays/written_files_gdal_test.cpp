// GDAL as the oracle of the grids written here: its values at random cells
// (gdallocationinfo) equal ours, and a written GeoTIFF carries EPSG 31370
// and the array's no-data value (gdalinfo, gdalsrsinfo). A stand-in
// gdal_translate on PATH shows what is kept when the conversion fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/real_data_files.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::run_tool;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

constexpr std::int32_t nx = 23;
constexpr std::int32_t ny = 17;

// Lambert 72 coordinates; values with at most four decimals, so that the
// ASCII grid holds them exactly.
void make_grid(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = h.dy = 5.0;
  h.origx = 152000.0;
  h.origy = 161000.0;
  a.init_real_2d(h);
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> tenths(-5000, 250000);
  for (float& v : a.values) v = static_cast<float>(tenths(random)) / 16.0f;
}

struct Cell {
  std::int32_t i;
  std::int32_t j;
};

// Two opposite corners, then random cells.
std::vector<Cell> cells_to_check() {
  std::vector<Cell> cells = {{1, 1}, {nx, ny}};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int32_t> column(1, nx);
  std::uniform_int_distribution<std::int32_t> row(1, ny);
  for (int n = 0; n < 4; ++n) cells.push_back({column(random), row(random)});
  return cells;
}

// GDAL's value of cell (i, j): pixel i - 1, line from the top, or from the
// bottom for a file whose first line is our bottom row.
float gdal_value(const std::string& file, Cell c, bool bottom_first) {
  const std::int32_t line = bottom_first ? c.j - 1 : ny - c.j;
  const ProgramResult r = run_tool(
      {"gdallocationinfo", "-valonly", file, std::to_string(c.i - 1), std::to_string(line)},
      "gdal-bin");
  if (!r.succeeded()) return -1e30f;
  return static_cast<float>(std::stod(r.output));
}

// Each cell asked of its own gdallocationinfo, all at once: the tool's
// start-up is most of its time.
void expect_gdal_reads(const std::string& file, const QUOR_REAL_2D& ours,
                       bool bottom_first = false) {
  const std::vector<Cell> cells = cells_to_check();
  std::vector<std::future<float>> asked;
  for (const Cell c : cells) {
    asked.push_back(std::async(std::launch::async, gdal_value, file, c, bottom_first));
  }
  for (std::size_t n = 0; n < cells.size(); ++n) {
    const Cell c = cells[n];
    EXPECT_EQ(asked[n].get(), ours.value(c.i, c.j))
        << file << " cell (" << c.i << ", " << c.j << ")";
  }
}

nlohmann::json gdal_info(const std::string& file) {
  const ProgramResult r = run_tool({"gdalinfo", "-json", file}, "gdal-bin");
  return r.succeeded() ? nlohmann::json::parse(r.output) : nlohmann::json::object();
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WrittenFiles, GdalReadsOurValuesInEveryWrittenForm) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a);

  a.write_file_array(dir / "f.flt");
  expect_gdal_reads(dir / "f.flt", a);

  a.write_file_array(dir / "a.asc");
  expect_gdal_reads(dir / "a.asc", a);

  // The raw stream, described to GDAL by an ENVI header: its first line is
  // our bottom row.
  a.write_file_array(dir / "r.bin");
  write_file(dir / "r.hdr", "ENVI\nsamples = " + std::to_string(nx) +
                                "\nlines = " + std::to_string(ny) +
                                "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\n"
                                "data type = 4\ninterleave = bsq\nbyte order = 0\n");
  expect_gdal_reads(dir / "r.bin", a, true);

  a.write_file_array(dir / "t.tif");
  expect_gdal_reads(dir / "t.tif", a);

  // And ours read back equal.
  for (const char* name : {"f.flt", "a.asc", "t.tif"}) {
    QUOR_REAL_2D b;
    b.read_file_array(dir / name);
    EXPECT_EQ(std::vector<float>(b.values.begin(), b.values.end()),
              std::vector<float>(a.values.begin(), a.values.end()))
        << name;
  }
}

TEST(GeoTiff, CarriesLambert72AndTheNoDataValueAndOnlyTheTiffIsLeft) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a);
  a.nodata = -9999.5f;
  // Files of the GeoTIFF's own stem belong to someone else.
  write_file(dir / "dem.flt", "not ours");
  write_file(dir / "dem.hdr", "not ours either");
  write_file(dir / "dem.prj", "nor this");
  a.write_file_array(dir / "dem.tif");
  EXPECT_EQ(read_file(dir / "dem.flt"), "not ours");
  EXPECT_EQ(read_file(dir / "dem.hdr"), "not ours either");
  EXPECT_EQ(read_file(dir / "dem.prj"), "nor this");
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"dem.flt", "dem.hdr", "dem.prj", "dem.tif"}));

  const ProgramResult srs = run_tool({"gdalsrsinfo", "-o", "epsg", dir / "dem.tif"}, "gdal-bin");
  EXPECT_THAT(srs.output, HasSubstr("EPSG:31370"));

  const nlohmann::json info = gdal_info(dir / "dem.tif");
  ASSERT_TRUE(info.contains("bands"));
  EXPECT_EQ(info["bands"][0]["noDataValue"].get<double>(), -9999.5);
  EXPECT_EQ(info["bands"][0]["type"], "Float32");
  EXPECT_EQ(info["metadata"]["IMAGE_STRUCTURE"]["COMPRESSION"], "LZW");
  EXPECT_EQ(info["geoTransform"][0].get<double>(), 152000.0);
  EXPECT_EQ(info["geoTransform"][1].get<double>(), 5.0);
  EXPECT_EQ(info["geoTransform"][3].get<double>(), 161000.0 + ny * 5.0);
}

TEST(GeoTiff, DefaultNoDataIsZeroWorldCornersTakeTheTranslationAndAnOldTiffIsReplaced) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a);
  a.set_translation_array(2000.0, 1000.0);  // origin 150000, 160000 locally
  write_file(dir / "w.tif", "an older file");
  a.write_file_array(dir / "w.tif", MaskFile::none, std::nullopt, std::nullopt, true);
  nlohmann::json info = gdal_info(dir / "w.tif");
  ASSERT_TRUE(info.contains("bands"));
  EXPECT_EQ(info["bands"][0]["noDataValue"].get<double>(), 0.0);
  EXPECT_EQ(info["geoTransform"][0].get<double>(), 152000.0);

  a.write_file_array(dir / "l.tif");  // local corners
  info = gdal_info(dir / "l.tif");
  EXPECT_EQ(info["geoTransform"][0].get<double>(), 150000.0);
  EXPECT_EQ(info["geoTransform"][3].get<double>(), 160000.0 + ny * 5.0);
}

TEST(GeoTiff, AWindowOfAGeoTiffIsReadThroughItsFloatGrid) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a);
  a.write_file_array(dir / "g.tif");
  HEADER_QUOR_ARRAY w;
  w.nbx = 4;
  w.nby = 3;
  w.dx = w.dy = 5.0;
  w.origx = 152000.0 + 10 * 5.0;  // cells 11..14 by 6..8
  w.origy = 161000.0 + 5 * 5.0;
  QUOR_REAL_2D b;
  b.read_file_array(dir / "g.tif", &w);
  for (std::int32_t j = 1; j <= 3; ++j)
    for (std::int32_t i = 1; i <= 4; ++i) EXPECT_EQ(b.value(i, j), a.value(i + 10, j + 5));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"g.tif"}));
}

// ---- A stand-in for gdal_translate --------------------------------------------------------

// The one name in folder that starts with prefix and ends with suffix.
std::string kept_file(const std::string& folder, const std::string& prefix,
                      const std::string& suffix) {
  std::string found;
  for (const std::string& n : names_in(folder)) {
    if (n.rfind(prefix, 0) == 0 && n.size() > suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0) {
      EXPECT_TRUE(found.empty()) << "two files " << found << " and " << n;
      found = folder + "/" + n;
    }
  }
  return found;
}

TEST(GeoTiff, WhenTheToolFailsTheFloatGridHeaderAndProjectionAreKept) {
  TempDir dir;
  TempDir tools;
  write_file(tools / "gdal_translate", "#!/bin/sh\necho 'ERROR 4: made to fail' >&2\nexit 4\n");
  ::chmod((tools / "gdal_translate").c_str(), 0755);

  QUOR_REAL_2D a;
  make_grid(a);
  write_file(dir / "x.tif", "kept as it was");
  {
    test::ProgramPath path(tools.path(), true);
    try {
      a.write_file_array(dir / "x.tif");
      FAIL() << "no error";
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr("x.tif"));
      EXPECT_THAT(e.what(), HasSubstr("exit status 4"));
      EXPECT_THAT(e.what(), HasSubstr("made to fail"));
      EXPECT_THAT(e.what(), HasSubstr("kept"));
    }
  }
  EXPECT_EQ(read_file(dir / "x.tif"), "kept as it was");
  const std::string flt = kept_file(dir.path(), "x_tmp", ".flt");
  ASSERT_FALSE(flt.empty());
  const std::string stem = flt.substr(0, flt.size() - 3);
  EXPECT_EQ(names_in(dir.path()).size(), 4u);  // x.tif and the three kept

  // The projection file, line by line as the format has it.
  EXPECT_EQ(read_file(stem + "prj"),
            "Projection    LAMBERT\n"
            "Spheroid      INT1909\n"
            "Units         METERS\n"
            "Zunits        NO\n"
            "Xshift        0.0\n"
            "Yshift        0.0\n"
            "Parameters\n"
            "  49 50  0.00204 /* 1st standard parallel\n"
            "  51 10  0.0024 /* 2nd standard parallel\n"
            "   4 22  2.952 /* central meridian\n"
            "  90  0  0.0 /* latitude of projection's origin\n"
            "150000.01256 /* false easting (meters)\n"
            "5400088.4378 /* false northing (meters)\n");
  EXPECT_EQ(read_file(stem + "hdr"),
            "ncols          23\n"
            "nrows          17\n"
            "xllcorner   152000.00000\n"
            "yllcorner   161000.00000\n"
            "cellsize        5.00000\n"
            "nodata_value        -999\n"
            "byteorder LSBFIRST\n"
            "nbits          32\n"
            "pixeltype float\n");
  // The kept float grid holds the values: GDAL reads it with its header.
  expect_gdal_reads(flt, a);
}

TEST(GeoTiff, AMissingToolOrOneThatWritesNothingIsAnErrorToo) {
  TempDir dir;
  TempDir tools;
  QUOR_REAL_2D a;
  make_grid(a);
  {
    test::ProgramPath path(tools.path(), true);
    try {
      a.write_file_array(dir / "m.tif");
      FAIL() << "no error";
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr("gdal_translate, which was not found"));
      EXPECT_THAT(e.what(), HasSubstr("kept"));
    }
  }
  EXPECT_FALSE(kept_file(dir.path(), "m_tmp", ".prj").empty());
  EXPECT_FALSE(test::exists(dir / "m.tif"));

  write_file(tools / "gdal_translate", "#!/bin/sh\nexit 0\n");
  ::chmod((tools / "gdal_translate").c_str(), 0755);
  {
    test::ProgramPath path(tools.path(), true);
    EXPECT_THROW(a.write_file_array(dir / "n.tif"), IoError);
  }
  EXPECT_FALSE(test::exists(dir / "n.tif"));
  EXPECT_FALSE(kept_file(dir.path(), "n_tmp", ".flt").empty());
}

}  // namespace
}  // namespace vorozo
