// GDAL (gdalinfo, gdal_translate) and numpy as outside oracles of the array
// files: the grids GDAL writes read here as GDAL reads them, and the float
// grids written here read in GDAL as they were meant.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::read_file;
using test::run_tool;
using test::TempDir;
using test::values_of;

constexpr std::int32_t nx = 7;
constexpr std::int32_t ny = 5;

void make_grid(QUOR_REAL_2D& a) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nx;
  h.nby = ny;
  h.dx = h.dy = 2.5;
  h.origx = 1000.5;
  h.origy = 2000.25;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= ny; ++j)
    for (std::int32_t i = 1; i <= nx; ++i)
      a.value(i, j) = static_cast<float>(i) * 0.5f + static_cast<float>(j) * 100.0f - 3.0f;
  a.value(2, 3) = 0.1f;      // not a short binary fraction
  a.value(7, 1) = -9999.0f;  // GDAL's no-data value below
}

std::vector<float> cell_values(const QUOR_REAL_2D& a) {
  return {a.values.begin(), a.values.end()};
}

struct GdalGrid {
  std::int32_t width = 0;
  std::int32_t height = 0;
  double origin_x = 0.0;  // upper-left corner
  double origin_y = 0.0;
  double pixel_x = 0.0;
  double pixel_y = 0.0;  // negative for north-up grids
};

GdalGrid gdal_info(const std::string& file) {
  const ProgramResult r = run_tool({"gdalinfo", "-json", file}, "gdal-bin");
  GdalGrid g;
  if (!r.succeeded()) return g;
  const nlohmann::json info = nlohmann::json::parse(r.output);
  g.width = info["size"][0];
  g.height = info["size"][1];
  const auto& t = info["geoTransform"];
  g.origin_x = t[0];
  g.pixel_x = t[1];
  g.origin_y = t[3];
  g.pixel_y = t[5];
  return g;
}

// Band 1 of a raster as GDAL reads it, through numpy: GDAL dumps it as raw
// 4-byte reals (top row first), numpy turns it bottom row first.
std::vector<float> gdal_values(const TempDir& dir, const std::string& file, std::int32_t width,
                               std::int32_t height) {
  const std::string dump = dir / "gdal_dump.raw";
  const std::string bottom_first = dir / "gdal_dump_bottom_first.raw";
  run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1", file, dump},
           "gdal-bin");
  run_tool(
      {test::python, "-c",
       "import sys, numpy as np\n"
       "v = np.fromfile(sys.argv[1], dtype='<f4').reshape(int(sys.argv[2]), int(sys.argv[3]))\n"
       "np.ascontiguousarray(v[::-1]).tofile(sys.argv[4])\n",
       dump, std::to_string(height), std::to_string(width), bottom_first},
      "python3-numpy");
  return test::exists(bottom_first) ? values_of<float>(read_file(bottom_first))
                                    : std::vector<float>{};
}

void expect_same_grid(const QUOR_REAL_2D& a, const GdalGrid& g) {
  EXPECT_EQ(a.nbx, g.width);
  EXPECT_EQ(a.nby, g.height);
  EXPECT_DOUBLE_EQ(a.dx, g.pixel_x);
  EXPECT_DOUBLE_EQ(a.dy, -g.pixel_y);
  EXPECT_DOUBLE_EQ(a.origx, g.origin_x);
  EXPECT_DOUBLE_EQ(a.origy, g.origin_y + g.height * g.pixel_y);
}

// The source grid, written as dir/src.flt for GDAL to convert.
void write_source(const TempDir& dir, QUOR_REAL_2D& a) {
  make_grid(a);
  a.write_file_array(dir / "src.flt");
}

// dir/name read here: GDAL's grid and values, and those of the source a.
void expect_read_like_gdal(const TempDir& dir, const char* name, const QUOR_REAL_2D& a) {
  SCOPED_TRACE(name);
  QUOR_REAL_2D b;
  b.read_file_array(dir / name);
  expect_same_grid(b, gdal_info(dir / name));
  EXPECT_EQ(cell_values(b), gdal_values(dir, dir / name, nx, ny));
  EXPECT_EQ(cell_values(b), cell_values(a));
}

TEST(GdalOracle, GdalAndNumpyReadTheFloatGridsWeWrite) {
  TempDir dir;
  QUOR_REAL_2D a;
  make_grid(a);
  a.write_file_array(dir / "ours.flt");
  expect_same_grid(a, gdal_info(dir / "ours.flt"));
  EXPECT_EQ(gdal_values(dir, dir / "ours.flt", nx, ny), cell_values(a));

  // numpy on our bytes directly.
  run_tool({test::python, "-c",
            "import sys, numpy as np\n"
            "v = np.fromfile(sys.argv[1], dtype='<f4').reshape(5, 7)\n"
            "assert v[0, 0] == 497.5, v[0, 0]\n"  // cell (1, 5), the top left
            "np.ascontiguousarray(v[::-1]).tofile(sys.argv[2])\n",
            dir / "ours.flt", dir / "numpy.raw"},
           "python3-numpy");
  EXPECT_EQ(values_of<float>(read_file(dir / "numpy.raw")), cell_values(a));
}

// GDAL keeps the corners it is given, 1e400 (an infinity) among them: such
// a GeoTIFF places no cell and is refused, naming the file.
TEST(GdalOracle, GeoTiffsWithoutAFinitePlaceAreRefused) {
  TempDir dir;
  QUOR_REAL_2D a;
  write_source(dir, a);
  int k = 0;
  for (const char* x_left : {"1e400", "-1e400"}) {
    const std::string tif = dir / ("bad" + std::to_string(k++) + ".tif");
    run_tool({"gdal_translate", "-q", "-of", "GTiff", "-a_ullr", x_left, "120", "24", "100",
              dir / "src.flt", tif},
             "gdal-bin");
    QUOR_REAL_2D b;
    try {
      b.read_file_array(tif);
      ADD_FAILURE() << "no error for " << x_left;
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), tif);
      EXPECT_THAT(e.what(), ::testing::HasSubstr("is not a finite number"));
    }
  }
}

TEST(GdalOracle, GeoTiffsGdalWroteReadLikeGdalReadsThem) {
  TempDir dir;
  QUOR_REAL_2D a;
  write_source(dir, a);
  run_tool({"gdal_translate", "-q", "-of", "GTiff", "-a_nodata", "-9999", dir / "src.flt",
            dir / "g.tif"},
           "gdal-bin");
  std::filesystem::remove(dir / "src.flt");
  std::filesystem::remove(dir / "src.hdr");

  QUOR_REAL_2D b;
  b.read_file_array(dir / "g.tif");
  EXPECT_EQ(b.filename, dir / "g.tif");          // the GeoTIFF's own name
  EXPECT_EQ(b.data_file_name(), dir / "g.tif");  // the conversion is given up
  expect_same_grid(b, gdal_info(dir / "g.tif"));
  EXPECT_EQ(cell_values(b), gdal_values(dir, dir / "g.tif", nx, ny));
  EXPECT_EQ(cell_values(b), cell_values(a));
  // Nothing was left beside the GeoTIFF.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ::testing::Not(::testing::Contains(::testing::HasSubstr("_tmp"))));

  // A later header read opens it again.
  b.read_header_array();
  EXPECT_EQ(b.nbx, nx);
  b.read_data_real_2d();
  EXPECT_EQ(cell_values(b), cell_values(a));

  // Windows: inside, and over the upper-right corner (cells outside stay 0).
  for (const auto& [i0, j0] : {std::pair{2, 2}, std::pair{6, 4}}) {
    HEADER_QUOR_ARRAY window;
    window.nbx = 3;
    window.nby = 2;
    window.dx = window.dy = 2.5;
    window.origx = a.origx + (i0 - 1) * 2.5;
    window.origy = a.origy + (j0 - 1) * 2.5;
    QUOR_REAL_2D w;
    w.read_file_array(dir / "g.tif", &window);
    for (std::int32_t j = 1; j <= 2; ++j)
      for (std::int32_t i = 1; i <= 3; ++i) {
        const std::int32_t fi = i0 + i - 1;
        const std::int32_t fj = j0 + j - 1;
        EXPECT_EQ(w.value(i, j), fi <= nx && fj <= ny ? a.value(fi, fj) : 0.0f)
            << "window at " << i0 << ", " << j0 << ", cell " << i << ", " << j;
      }
  }
}

TEST(GdalOracle, GeoTiffWithTwoBandsAndOblongCells) {
  TempDir dir;
  QUOR_REAL_2D a;
  write_source(dir, a);
  // Two bands (the second a copy) and cells 2 wide and 4 high.
  run_tool({"gdal_translate", "-q", "-of", "GTiff", "-b", "1", "-b", "1", "-a_ullr", "10", "120",
            "24", "100", dir / "src.flt", dir / "two.tif"},
           "gdal-bin");
  QUOR_REAL_2D b;
  b.read_file_array(dir / "two.tif");
  expect_same_grid(b, gdal_info(dir / "two.tif"));
  EXPECT_EQ(b.dx, 2.0);
  EXPECT_EQ(b.dy, 4.0);
  EXPECT_EQ(b.origy, 100.0);
  EXPECT_EQ(cell_values(b), cell_values(a));
}

TEST(GdalOracle, AsciiAndFloatGridsGdalWroteReadLikeGdalReadsThem) {
  TempDir dir;
  QUOR_REAL_2D a;
  write_source(dir, a);
  run_tool({"gdal_translate", "-q", "-of", "AAIGrid", "-a_nodata", "-9999", dir / "src.flt",
            dir / "g.asc"},
           "gdal-bin");
  run_tool({"gdal_translate", "-q", "-of", "EHdr", dir / "src.flt", dir / "e.flt"}, "gdal-bin");

  for (const char* name : {"g.asc", "e.flt"}) expect_read_like_gdal(dir, name, a);
}

// As GDAL writes them for a user: an ASCII grid without its optional nodata
// line, and an ASCII grid and a GeoTIFF each beside an ESRI header of its
// stem that belongs to another grid.
TEST(GdalOracle, GridsAsGdalWritesThemBesideOtherFilesReadLikeGdalReadsThem) {
  TempDir dir;
  QUOR_REAL_2D a;
  write_source(dir, a);
  run_tool({"gdal_translate", "-q", "-of", "AAIGrid", "-a_nodata", "none", dir / "src.flt",
            dir / "plain.asc"},
           "gdal-bin");
  EXPECT_THAT(read_file(dir / "plain.asc"), ::testing::Not(::testing::HasSubstr("NODATA")));
  run_tool({"gdal_translate", "-q", "-of", "AAIGrid", dir / "src.flt", dir / "g.asc"}, "gdal-bin");
  run_tool({"gdal_translate", "-q", "-of", "GTiff", dir / "src.flt", dir / "t.tif"}, "gdal-bin");
  const std::string other =
      "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n"
      "nodata_value -999\nbyteorder LSBFIRST\n";
  test::write_file(dir / "g.hdr", other);
  test::write_file(dir / "t.hdr", other);

  for (const char* name : {"plain.asc", "g.asc", "t.tif"}) expect_read_like_gdal(dir, name, a);
}

TEST(GdalOracle, AFileThatIsNoGeoTiffIsTheLibrarysError) {
  TempDir dir;
  test::write_file(dir / "bad.tif", "not a tiff at all");
  QUOR_REAL_2D a;
  try {
    a.read_file_array(dir / "bad.tif");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("bad.tif"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("GDAL"));
  }
}

}  // namespace
}  // namespace vorozo
