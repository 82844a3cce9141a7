// Shapefile polygons to a logical grid: shapefiles written by pyshp, the
// grid sized from them or given, and the cells against gdal_rasterize for
// records of several outer rings, holes and islands in holes.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/shapefile_grid.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/gdal_rasterize.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;

using Ring = std::vector<std::array<double, 2>>;
using Record = std::vector<Ring>;  // rings as pyshp writes them

// A polygon shapefile of the records (one text field "NAME") at stem.
void write_shapefile(const std::string& stem, const std::vector<Record>& records) {
  std::string script =
      "import shapefile, sys\n"
      "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)\n"
      "w.field('NAME', 'C', size=10)\n";
  // Each record becomes one w.poly call holding all its rings, followed by its own attribute row,
  // because a shapefile pairs every shape with one row.
  for (std::size_t r = 0; r < records.size(); ++r) {
    script += "w.poly([";
    for (const Ring& ring : records[r]) {
      script += "[";
      // The loop runs one step past the last vertex and the modulo wraps to the first, so the ring
      // is written closed: the four corners of a box give five points. A ring needs at least one
      // vertex, since the index is taken modulo its size.
      for (std::size_t k = 0; k <= ring.size(); ++k) {
        const auto& p = ring[k % ring.size()];
        script += "[" + test::exact_number(p[0]) + "," + test::exact_number(p[1]) + "],";
      }
      script += "],";
    }
    script += "])\nw.record('r" + std::to_string(r + 1) + "')\n";
  }
  // Closing the writer completes the file headers, which must be done before the grid code reads
  // the files.
  script += "w.close()\n";
  test::run_tool({test::python, "-c", script, stem}, "python3-pyshp");
}

// With y pointing up, the clockwise order goes up the left side first and marks an outer ring; the
// other order marks a hole. Only the four corners are returned, as write_shapefile repeats the
// first one.
Ring box(double x0, double y0, double x1, double y1, bool clockwise) {
  if (clockwise) return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The expected sizes fit a margin of three cells around the joint extent of both records, rounded
// up to whole cells. For x from 0 to 10 that is 10 + 6 = 16 columns, for 10.2 it is 16.2 and so
// 17, and for y from 0 to 4 it is 10 rows. The origin is 0 - 3 = -3.
TEST(ShapefileGrid, SizedFromThePolygons) {
  TempDir dir;
  struct Case {
    double x_max;
    std::int32_t nbx;
  };
  for (const Case& c : {Case{10.0, 16}, Case{10.2, 17}}) {
    SCOPED_TRACE(c.x_max);
    const std::string stem = dir / "land";
    write_shapefile(stem, {{box(0, 0, 4, 4, true)}, {box(6, 1, c.x_max, 4, true)}});
    HEADER_QUOR_GENERIC header;
    header.dx = 1.0;
    header.dy = 1.0;
    header.nby = 99;  // replaced
    QUOR_LOGICAL4_2D a;
    // The trailing blanks must not become part of the file name: the result is read back below
    // from the bare stem.
    ASSERT_TRUE(rasterize_shapefile_logical4_2d(a, stem + "   ", header));
    EXPECT_EQ(header.nbx, c.nbx);
    EXPECT_EQ(header.nby, 10);
    EXPECT_EQ(header.origx, -3.0);
    EXPECT_EQ(header.origy, -3.0);
    const auto written = test::read_whole<QUOR_LOGICAL4_2D>(stem);
    EXPECT_EQ(written->nbx, c.nbx);
    EXPECT_EQ(written->nby, 10);
    EXPECT_EQ(written->type_code, type_code_logical4_2d);
    // Cell (4, 4) has its centre at (0.5, 0.5); (8, 4) lies between the two.
    EXPECT_TRUE(written->is_true(4, 4));
    EXPECT_FALSE(written->is_true(8, 4));
    // The centre is at (6.5, 1.5), inside the second box, which starts at y = 1; row 4 with its
    // centre at 0.5 would miss it.
    EXPECT_TRUE(written->is_true(10, 5));
    EXPECT_FALSE(written->is_true(1, 1));
  }
}

TEST(ShapefileGrid, GivenGridAndGridsMissingThePolygons) {
  TempDir dir;
  const std::string stem = dir / "land";
  write_shapefile(stem, {{box(0, 0, 10, 4, true)}});
  // A grid of 4 x 3 cells of 2 at (6, 2): the polygon covers its lower part.
  HEADER_QUOR_GENERIC header =
      test::grid_header({.nbx = 4, .nby = 3, .dx = 2.0, .dy = 2.0, .origx = 6.0, .origy = 2.0});
  QUOR_LOGICAL4_2D a;
  // With attach_attributes false the reader with values is used.
  ASSERT_TRUE(rasterize_shapefile_logical4_2d(a, stem, header, false));
  EXPECT_EQ(header.nbx, 4);
  EXPECT_EQ(header.origx, 6.0);
  const auto written = test::read_whole<QUOR_LOGICAL4_2D>(stem);
  std::string cells;
  // Rows are numbered upwards from the origin, so the top row is printed first. The centres lie at
  // x = 7, 9, 11, 13 and y = 3, 5, 7; only 7 and 9 in the row at 3 fall within the polygon, which
  // ends at (10, 4).
  for (std::int32_t j = 3; j >= 1; --j) {
    for (std::int32_t i = 1; i <= 4; ++i) cells += written->is_true(i, j) ? '#' : '.';
    cells += '\n';
  }
  EXPECT_EQ(cells, "....\n....\n##..\n");

  struct Case {
    const char* what;
    double origx, origy;
    std::int32_t nbx;
  };
  for (const Case& c :
       {Case{"right", 10.5, 0.0, 3}, Case{"above", 0.0, 4.5, 3}, Case{"left", -30.0, 0.0, 3}}) {
    SCOPED_TRACE(c.what);
    // The call above wrote its grid to this same path, so the file has to go first, or the check
    // that nothing was written would fail on the leftover. The polygon's own files have extensions
    // and stay.
    std::filesystem::remove(stem);
    HEADER_QUOR_GENERIC h = test::grid_header(
        {.nbx = c.nbx, .nby = 3, .dx = 1.0, .dy = 1.0, .origx = c.origx, .origy = c.origy});
    QUOR_LOGICAL4_2D b;
    EXPECT_FALSE(rasterize_shapefile_logical4_2d(b, stem, h));
    EXPECT_FALSE(test::exists(stem));
    EXPECT_EQ(b.nbx, 0);
  }
  // Touching counts as meeting.
  HEADER_QUOR_GENERIC touching =
      test::grid_header({.nbx = 2, .nby = 2, .dx = 1.0, .dy = 1.0, .origx = 10.0});
  // The left edge of the grid lies exactly on the right edge of the polygon, x = 10. Only the
  // return value is checked, not whether a cell is selected.
  EXPECT_TRUE(rasterize_shapefile_logical4_2d(a, stem, touching));
}

TEST(ShapefileGrid, RefusedInputs) {
  TempDir dir;
  const std::string stem = dir / "land";
  write_shapefile(stem, {{box(0, 0, 10, 4, true)}});
  // The other cell size stays valid, so the exception can only be due to dx.
  for (double d : {0.0, -1.0}) {
    HEADER_QUOR_GENERIC header;
    header.dx = d;
    header.dy = 1.0;
    QUOR_LOGICAL4_2D a;
    EXPECT_THROW(rasterize_shapefile_logical4_2d(a, stem, header), ArgumentError);
  }
  HEADER_QUOR_GENERIC header = test::unit_grid(3, 3);
  QUOR_LOGICAL4_2D a;
  EXPECT_THROW(rasterize_shapefile_logical4_2d(a, dir / "missing", header), Error);
}

// Compares every cell with gdal_rasterize, on a grid sized by the call and on a given one whose
// cells are not square.
TEST(ShapefileGrid, CellsEqualGdalRasterize) {
  TempDir dir;
  const std::string stem = dir / "landuse";
  // Outer rings clockwise, holes counter-clockwise, islands clockwise;
  // coordinates off the cell centres of the grid below.
  const Record multipolygon = {
      box(0.13, 0.21, 9.87, 9.71, true),     // outer ring
      box(2.07, 2.33, 7.61, 7.43, false),    // its hole
      box(3.91, 3.77, 5.93, 5.83, true),     // an island in the hole
      box(12.11, 1.17, 17.89, 5.87, true),   // a second outer ring
      box(14.03, 2.29, 15.97, 3.81, false),  // its hole
  };
  const Record triangle = {{{20.31, 0.4}, {22.7, 9.6}, {28.9, 0.2}}};
  // This box crosses the top of the first record between y = 8.2 and 9.71. Cells there must stay
  // selected: counting ring crossings over all records together would cancel them out.
  const Record overlapping = {box(3.3, 8.2, 14.7, 13.9, true)};
  write_shapefile(stem, {multipolygon, triangle, overlapping});
  for (const HEADER_QUOR_GENERIC& grid :
       {test::grid_header({.nbx = 0, .dx = 0.5, .dy = 0.5}),
        test::grid_header(
            {.nbx = 41, .nby = 23, .dx = 0.75, .dy = 0.625, .origx = -1.0, .origy = -0.5})}) {
    // A copy is passed because the call fills in the size and origin in place; gdal_rasterize then
    // gets that completed header, so both work on the same grid.
    HEADER_QUOR_GENERIC header = grid;
    QUOR_LOGICAL4_2D a;
    ASSERT_TRUE(rasterize_shapefile_logical4_2d(a, stem, header));
    const std::vector<std::uint8_t> expected =
        test::gdal_rasterized_file(dir, stem + ".shp", header);
    ASSERT_EQ(expected.size(), a.cell_count());
    std::string diff;
    std::size_t inside = 0;
    for (std::int32_t j = 1; j <= header.nby; ++j) {
      for (std::int32_t i = 1; i <= header.nbx; ++i) {
        // The expected cells are stored row by row from the bottom: with 41 columns, cell (2, 3)
        // is at index 2 * 41 + 1 = 83.
        const bool e = expected[static_cast<std::size_t>((j - 1) * header.nbx + i - 1)];
        inside += e;
        if (a.is_true(i, j) != e) diff += " (" + std::to_string(i) + "," + std::to_string(j) + ")";
      }
    }
    EXPECT_EQ(diff, "") << "cells that differ from gdal_rasterize";
    // Two empty grids would also agree, so at least one cell has to be inside.
    EXPECT_GT(inside, 0U);
    EXPECT_TRUE(test::read_whole<QUOR_LOGICAL4_2D>(stem)->values.size() == a.values.size());
  }
}

}  // namespace
}  // namespace vorozo
