// Cell polygons from netCDF latitude and longitude grids made by ncgen:
// order of cells and corners, centres against PROJ's cct, the corner rule on
// grids regular in Lambert 72, and the grids refused.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.hpp"
#include "core/dynamic_lists.hpp"
#include "core/error.hpp"
#include "core/lambert72.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/lambert72_cct.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

struct XY {
  double x, y;
};

std::vector<XY> corners_of(const ZONE& zone) {
  std::vector<XY> out;
  const VECTOR& v = *zone.vectors(1);
  const SEGMENT_PTR* node = v.first();
  for (int k = 0; k < v.nb_vertices(); ++k, node = node->next)
    out.push_back({node->vertex->x, node->vertex->y});
  return out;
}

std::string list(const std::vector<double>& values) {
  std::ostringstream out;
  out.precision(17);
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
  return out.str();
}

class NetcdfCells : public ::testing::Test {
 protected:
  // A file from CDL text.
  std::string make(const std::string& cdl) {
    const std::string text = dir / "grid.cdl";
    test::write_file(text, cdl);
    test::run_tool({"ncgen", "-o", dir / "grid.nc", text}, "netcdf-bin");
    return dir / "grid.nc";
  }
  // 1-D axes, as floats.
  std::string axes(const std::vector<double>& lon, const std::vector<double>& lat,
                   const char* lon_name = "lon", const char* lat_name = "lat") {
    return make("netcdf g {\ndimensions:\n x = " + std::to_string(lon.size()) +
                " ;\n y = " + std::to_string(lat.size()) + " ;\nvariables:\n float " + lon_name +
                "(x) ;\n float " + lat_name + "(y) ;\ndata:\n " + lon_name + " = " + list(lon) +
                " ;\n " + lat_name + " = " + list(lat) + " ;\n}\n");
  }
  // 2-D fields of nx x ny (x fastest), as doubles.
  std::string fields(int nx, int ny, const std::vector<double>& lon,
                     const std::vector<double>& lat) {
    return make("netcdf g {\ndimensions:\n y = " + std::to_string(ny) +
                " ;\n x = " + std::to_string(nx) +
                " ;\nvariables:\n double longitude(y, x) ;\n double latitude(y, x) ;\ndata:\n "
                "longitude = " +
                list(lon) + " ;\n latitude = " + list(lat) + " ;\n}\n");
  }

  TempDir dir;
  RecordingConsole console_;
  ScopedConsole use_{console_};
};

TEST_F(NetcdfCells, AxesGiveCellsInRowOrderWithCentresAsPROJ) {
  // Multiples of 1/64 degree: exact in 32-bit reals.
  const std::vector<double> lon = {4.25, 4.265625, 4.28125};
  const std::vector<double> lat = {50.5, 50.515625};
  ZONES set;
  set.add_new_zone_zones("before");
  DYNAMIC_LIST_OF_INTEGER cells;
  cells.append_list_integer(99);
  set.import_netcdf_cells_zones(axes(lon, lat), cells);
  test::expect_seed("geometry_netcdf_cells_fuzz", "three by two axes",
                    test::read_file(dir / "grid.nc"));
  ASSERT_EQ(set.zones.count(), 7);
  EXPECT_EQ(cells.row_length(), 3);
  ASSERT_EQ(cells.count(), 6);
  for (int p = 1; p <= 6; ++p) {
    EXPECT_EQ(cells.values()[static_cast<std::size_t>(p - 1)], p);
    EXPECT_EQ(set.zones(p + 1)->name, "zone_" + std::to_string(p));
    EXPECT_TRUE(set.zones(p + 1)->vectors(1)->closed());
    EXPECT_EQ(set.zones(p + 1)->vectors(1)->nb_vertices(), 4);
  }

  std::vector<test::Point> centres;
  for (const double b : lat)
    for (const double a : lon) centres.push_back({a, b});
  const std::vector<test::Point> proj = test::run_cct(centres, true);
  ASSERT_EQ(proj.size(), 6u);
  const auto c = [&](int i, int j) { return proj[static_cast<std::size_t>((j - 1) * 3 + i - 1)]; };
  // The interior corners of cell (2, 1) are the means of the four centres
  // around them; its corners run (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1).
  const std::vector<XY> k = corners_of(*set.zones(1 + 2));
  for (const auto& [corner, i] : {std::pair{3, 1}, std::pair{2, 2}}) {  // K(2, 2) and K(3, 2)
    const double x = (c(i, 1).a + c(i + 1, 1).a + c(i, 2).a + c(i + 1, 2).a) / 4;
    const double y = (c(i, 1).b + c(i + 1, 1).b + c(i, 2).b + c(i + 1, 2).b) / 4;
    EXPECT_NEAR(k[static_cast<std::size_t>(corner)].x, x, 0.01);
    EXPECT_NEAR(k[static_cast<std::size_t>(corner)].y, y, 0.01);
  }
  EXPECT_LT(k[0].x, k[1].x);
  EXPECT_LT(k[1].y, k[2].y);
}

TEST_F(NetcdfCells, BorderCornersLieHalfACellBeyondRegularCentres) {
  // Centres regular in Lambert 72, given through their geographic
  // coordinates; 2 cells in one direction, 3 and 4 in the other.
  for (const auto& [nx, ny] : {std::pair{2, 3}, std::pair{4, 2}, std::pair{3, 3}}) {
    SCOPED_TRACE(std::to_string(nx) + " x " + std::to_string(ny));
    const double x0 = 150000.0, y0 = 160000.0, dx = 1000.0, dy = 750.0;
    std::vector<double> lon, lat;
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        double a = 0.0, b = 0.0;
        lambert72_to_wgs84(x0 + i * dx, y0 + j * dy, a, b);
        lon.push_back(a);
        lat.push_back(b);
      }
    }
    ZONES set;
    DYNAMIC_LIST_OF_INTEGER cells;
    set.import_netcdf_cells_zones(fields(nx, ny, lon, lat), cells);
    ASSERT_EQ(set.zones.count(), nx * ny);
    const std::vector<XY> first = corners_of(*set.zones(1));
    EXPECT_NEAR(first[0].x, x0 - dx / 2, 0.5);
    EXPECT_NEAR(first[0].y, y0 - dy / 2, 0.5);
    EXPECT_NEAR(first[2].x, x0 + dx / 2, 0.5);
    const std::vector<XY> last = corners_of(*set.zones(nx * ny));
    EXPECT_NEAR(last[2].x, x0 + (nx - 0.5) * dx, 0.5);
    EXPECT_NEAR(last[2].y, y0 + (ny - 0.5) * dy, 0.5);
    EXPECT_NEAR(last[3].x, x0 + (nx - 1.5) * dx, 0.5);
  }
}

TEST_F(NetcdfCells, GridsThatCannotBeOutlinedAreRefused) {
  struct Case {
    const char* what;
    std::string cdl;
  };
  const std::vector<Case> cases = {
      {"one longitude",
       "netcdf g {\ndimensions:\n x = 1 ;\n y = 2 ;\nvariables:\n float lon(x) ;\n float lat(y) "
       ";\ndata:\n lon = 4 ;\n lat = 50, 51 ;\n}\n"},
      {"no latitude",
       "netcdf g {\ndimensions:\n x = 2 ;\nvariables:\n float lon(x) ;\n float Lat(x) ;\ndata:\n "
       "lon = 4, 5 ;\n Lat = 50, 51 ;\n}\n"},
      {"no longitude",
       "netcdf g {\ndimensions:\n x = 2 ;\nvariables:\n float longitudes(x) ;\n float lat(x) "
       ";\ndata:\n longitudes = 4, 5 ;\n lat = 50, 51 ;\n}\n"},
      {"three dimensions",
       "netcdf g {\ndimensions:\n x = 2 ;\nvariables:\n float lon(x, x, x) ;\n float lat(x) "
       ";\ndata:\n lon = 1, 2, 3, 4, 5, 6, 7, 8 ;\n lat = 50, 51 ;\n}\n"},
      {"unequal shapes",
       "netcdf g {\ndimensions:\n x = 2 ;\n y = 3 ;\nvariables:\n float lon(x, y) ;\n float lat(y, "
       "x) ;\ndata:\n lon = 1, 2, 3, 4, 5, 6 ;\n lat = 1, 2, 3, 4, 5, 6 ;\n}\n"},
      {"2-D latitudes with 1-D longitudes",
       "netcdf g {\ndimensions:\n x = 2 ;\nvariables:\n float lon(x) ;\n float lat(x, x) "
       ";\ndata:\n lon = 4, 5 ;\n lat = 50, 51, 52, 53 ;\n}\n"},
      // Coordinates that are not finite numbers place no corner.
      {"a NaN latitude",
       "netcdf g {\ndimensions:\n x = 2 ;\nvariables:\n float lon(x) ;\n float lat(x) "
       ";\ndata:\n lon = 4, 5 ;\n lat = 50, NaNf ;\n}\n"},
      {"an infinite longitude in a field",
       "netcdf g {\ndimensions:\n y = 2 ;\n x = 2 ;\nvariables:\n float longitude(y, x) ;\n "
       "float latitude(y, x) ;\ndata:\n longitude = 4, 5, -Infinityf, 5 ;\n latitude = 50, 50, "
       "51, 51 ;\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = make(c.cdl);
    test::expect_seed("geometry_netcdf_cells_fuzz", c.what, test::read_file(file));
    ZONES set;
    DYNAMIC_LIST_OF_INTEGER cells;
    try {
      set.import_netcdf_cells_zones(file, cells);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), file);
      if (std::string_view(c.what).find("NaN") != std::string_view::npos ||
          std::string_view(c.what).find("infinite") != std::string_view::npos) {
        EXPECT_NE(std::string(e.what()).find("is not a finite number"), std::string::npos)
            << e.what();
      }
    }
    EXPECT_EQ(set.zones.count(), 0);
  }
}

// A classic file announcing 3 longitudes and 10754 latitudes in 148 bytes:
// the library gives the missing values as fills, and a grid of 32262 cells
// would be made of them. Refused, naming the file.
TEST_F(NetcdfCells, CoordinatesBeyondTheFileAreRefused) {
  const std::string bytes(
      "\x43\x44\x46\x01\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x02\x00\x00\x00\x01\x78\x00\x00"
      "\x00"
      "\x00\x00\x00\x03\x00\x00\x00\x01\x79\x00\x00\x00\x00\x00\x2a\x02\x00\x00\x00\x00\x00\x00\x00"
      "\x00"
      "\x00\x00\x00\x0b\x00\x00\x00\x02\x00\x00\x00\x03\x6c\x6f\x6e\x00\x00\x00\x00\x01\x00\x00\x00"
      "\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x05\x00\x00\x00\x0c\x00\x00\x00\x80\x00\x00\x00"
      "\x03"
      "\x6c\x61\x74\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x05"
      "\x00\x00\x00\x08\x00\x00\x00\x8c\x40\x88\x00\x00\x40\x88\x80\x00\x40\x89\x00\x00\x42\x4a\x00"
      "\x00"
      "\x42\x4a\x10\x00",
      148);
  test::expect_seed("geometry_netcdf_cells_fuzz", "latitudes beyond the file", bytes);
  const std::string file = dir / "short.nc";
  test::write_file(file, bytes);
  ZONES set;
  DYNAMIC_LIST_OF_INTEGER cells;
  try {
    set.import_netcdf_cells_zones(file, cells);
    ADD_FAILURE() << "no error";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), file);
    EXPECT_NE(std::string(e.what()).find("bytes of the file hold"), std::string::npos) << e.what();
  }
  EXPECT_EQ(set.zones.count(), 0);
}

// Axes of nx and ny values (of `type`), and with `data` a field on the grid
// they span, every value at its fill.
std::string grid_cdl(int nx, int ny, const char* type, bool data) {
  std::string cdl = "netcdf g {\ndimensions:\n x = " + std::to_string(nx) +
                    " ;\n y = " + std::to_string(ny) + " ;\nvariables:\n " + type + " lon(x) ;\n " +
                    type + " lat(y) ;\n";
  if (data) cdl += " byte rain(y, x) ;\n";
  cdl += "data:\n lon = ";
  for (int i = 0; i < nx; ++i) cdl += (i ? ", " : "") + std::to_string(4 + (i % 100) / 100.0);
  cdl += " ;\n lat = ";
  for (int j = 0; j < ny; ++j) cdl += (j ? ", " : "") + std::to_string(50 + (j % 100) / 100.0);
  return cdl + " ;\n}\n";
}

// A grid has no more cells than the values of the file's largest variable,
// the field laid on it, which the file's bytes must hold (small grids of
// axes alone pass): axes alone do not make a grid of a billion zones, and
// the cell count, taken in 64 bits, cannot wrap.
TEST_F(NetcdfCells, GridsTheFileCannotHoldAreRefused) {
  struct Case {
    const char* what;
    int nx, ny;
    const char* type;
    bool data;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"axes of 10000 by 10000 values", 10000, 10000, "float", false, true},
      {"axes of 50000 by 50000 bytes", 50000, 50000, "byte", false, true},
      {"axes of 300 by 300 values", 300, 300, "float", false, true},
      {"axes of 300 by 300 values and a field", 300, 300, "float", true, false},
      {"axes of 200 by 300 values", 200, 300, "double", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = make(grid_cdl(c.nx, c.ny, c.type, c.data));
    if (!c.refused) {
      ZONES set;
      DYNAMIC_LIST_OF_INTEGER cells;
      set.import_netcdf_cells_zones(file, cells);
      EXPECT_EQ(set.zones.count(), c.nx * c.ny);
      continue;
    }
    // Small files seed the target; larger ones would slow every run of it.
    const std::string bytes = test::read_file(file);
    if (bytes.size() <= 16384) test::expect_seed("geometry_netcdf_cells_fuzz", c.what, bytes);
    EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
      ZONES set;
      DYNAMIC_LIST_OF_INTEGER cells;
      set.import_netcdf_cells_zones(file, cells);
    });
    if (::testing::Test::HasFailure()) continue;  // not unbounded
    ZONES set;
    DYNAMIC_LIST_OF_INTEGER cells;
    try {
      set.import_netcdf_cells_zones(file, cells);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), file);
      EXPECT_NE(std::string(e.what()).find("cells"), std::string::npos) << e.what();
    }
  }
}

// The largest grid axes alone may give: its 65536 zones go into storage
// grown once for them all, not once a zone (which took minutes).
TEST_F(NetcdfCells, LargestGridOfAxesAloneGrowsItsZoneListOnce) {
  const std::string file = make(grid_cdl(256, 256, "float", false));
  test::expect_seed("geometry_netcdf_cells_fuzz", "axes of 256 by 256 values",
                    test::read_file(file));
  ZONES set;
  DYNAMIC_LIST_OF_INTEGER cells;
  set.import_netcdf_cells_zones(file, cells);
  ASSERT_EQ(set.zones.count(), 65536);
  EXPECT_EQ(cells.count(), 65536);
  EXPECT_EQ(set.zones.step(), 65536);
  EXPECT_EQ(set.zones.capacity(), 65536);
  EXPECT_EQ(set.zones(65536)->name, "zone_65536");
  EXPECT_EQ(set.zones(65536)->vectors(1)->nb_vertices(), 4);
}

}  // namespace
}  // namespace vorozo
