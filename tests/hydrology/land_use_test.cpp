// Land use of a drainage grid: the mapping file and its malformed forms;
// the array mode against a numpy computation of exact overlaps of the
// cropped window's cells, its cache and its special-class stop; the vector
// mode against shapely's areas of multi-ring records written with pyshp,
// the split of their rings, capping, principal classes; and the choice
// between the modes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "catchment_fixture.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "hydrology/land_use.hpp"
#include "support/fuzz_seeds.hpp"

namespace vorozo {
namespace {

TEST(LanduseMapping, ReadsEntriesInFileOrder) {
  test::TempDir dir;
  test::write_file(dir / "m.txt", "4, 6 trailing words\n11 1\n12,6\n\n13\n 2 ignored\n11 3\n");
  const LANDUSE_MAPPING m = read_landuse_mapping(dir / "m.txt");
  EXPECT_EQ(m.nb_classes, 6);
  EXPECT_EQ(m.entries, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                           {11, 1}, {12, 6}, {13, 2}, {11, 3}}));
  EXPECT_EQ(read_landuse_mapping(dir / "m.txt").entries,
            (test::write_file(dir / "again.txt", format_landuse_mapping(m)),
             read_landuse_mapping(dir / "again.txt").entries));
}

TEST(LanduseMapping, MalformedFilesNameTheFileAndLine) {
  struct Case {
    const char* name;
    const char* text;
    long line;
    const char* says;
  };
  const std::vector<Case> cases{
      {"empty file", "", 1, "empty"},
      {"short count", "3 2\n10 1\n20 2\n", 4, "announces 3 entries and holds 2"},
      {"non-numeric code", "2 2\n10 1\nx20 2\n", 3, ""},
      {"non-numeric count", "two 2\n", 1, ""},
      {"real code", "1 2\n1.5 1\n", 2, ""},
      {"class above C", "2 3\n10 1\n20 4\n", 3, "outside 1..3"},
      {"class 0", "1 3\n10 0\n", 2, "outside 1..3"},
      {"negative class count", "1 -1\n10 1\n", 2, "outside 1..-1"},
      {"negative count", "-2 3\n", 1, "negative"},
      {"huge count", "2000000000 3\n1 1\n", 1, "too short"},
      {"code past 32 bits", "1 3\n4294967296 1\n", 2, ""},
      // Classes above the six ordinary ones that no entry names only give
      // grids of zeros, one file and one area a node each.
      {"huge class count", "0 2000000000\n", 1, "announces 2000000000 classes"},
      {"class count past the ordinary ones", "0 7\n", 1, "announces 7 classes"},
      {"class count past the classes named", "2 9\n10 1\n20 8\n", 1, "largest class named 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::expect_seed("hydrology_landuse_mapping", c.name, c.text);
    test::TempDir dir;
    const std::string file = dir / "Landuse_index_transform.txt";
    test::write_file(file, c.text);
    try {
      read_landuse_mapping(file);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), file);
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
    }
  }
  EXPECT_THROW(read_landuse_mapping("/nonexistent/Landuse_index_transform.txt"), IoError);
}

TEST(LanduseMapping, ClassCountsUpToTheOrdinaryClassesOrTheLargestNamed) {
  const std::vector<std::pair<const char*, std::int32_t>> cases{
      {"0 0\n", 0}, {"0 6\n", 6}, {"1 6\n10 2\n", 6}, {"2 9\n10 1\n20 9\n", 9}, {"0 -1\n", -1}};
  for (const auto& [text, classes] : cases) {
    SCOPED_TRACE(text);
    test::TempDir dir;
    test::write_file(dir / "m.txt", text);
    EXPECT_EQ(read_landuse_mapping(dir / "m.txt").nb_classes, classes);
  }
}

// A drainage grid of nx x ny cells of 25 m from (1000, 2000), every cell a
// hillslope cell, its inputs and products in the test's folder.
struct LanduseCase {
  test::HandMadeCatchment c;
  std::string transcript;  // of the last run
  LanduseCase(int nx, int ny, double x0 = 1000, double y0 = 2000)
      : c(
            nx, ny, 25, 25, [](int, int) { return 1; }, [](int, int) { return 0.1; }, x0, y0) {
    c.grid->input_directory = c.dir.path();
  }
  void mapping(const std::string& text) const {
    test::write_file(c.dir / "Landuse_index_transform.txt", text);
  }
  std::string out(const std::string& suffix) const { return c.dir / ("out" + suffix); }
  bool exists(const std::string& suffix) const { return std::filesystem::exists(out(suffix)); }
  // Runs the step, its console kept.
  void run() {
    RecordingConsole console;
    ScopedConsole use(console);
    try {
      c.set.SUB_BASIN::treat_landuse_sub_basin();
    } catch (...) {
      transcript = console.transcript();
      throw;
    }
    transcript = console.transcript();
  }
  std::vector<double> areas_of_class(int k) const {
    std::vector<double> v;
    for (int j = 1; j <= c.grid->ny; ++j) {
      for (int i = 1; i <= c.grid->nx; ++i)
        v.push_back(c.areas(i, j)[static_cast<std::size_t>(k - 1)]);
    }
    return v;
  }
};

std::vector<std::vector<double>> landuse_rows(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    rows.emplace_back();
    for (double v = 0; l >> v;) rows.back().push_back(v);
  }
  return rows;
}

// Writes a float grid of codes (rows from the top, as the format has them)
// with its ESRI header, then prints, for each class 1..C, the area of the
// class under each drainage cell (row j = 1 first): the window laid from
// the drainage origin at the map's cell size takes the map cell holding
// its origin and the cells after it; cells beyond the map hold 0; values
// are translated by their code's first entry; areas are the exact overlaps
// of the window's cells of that class with the drainage cells.
constexpr const char* kArrayOracle = R"PY(
import json, sys, numpy as np
p = json.loads(sys.argv[1])
m = np.array(p['codes'], dtype='<f4')          # top row first
m.tofile(p['map'] + '.flt')
mny, mnx = m.shape
with open(p['map'] + '.hdr', 'w') as h:
    h.write('ncols %d\nnrows %d\nxllcorner %r\nyllcorner %r\ncellsize %r\nnodata_value -9999\nbyteorder LSBFIRST\n'
            % (mnx, mny, p['mx0'], p['my0'], p['mdx']))
bottom = m[::-1]                               # row j = 1 first
d = p['mdx']; x0, y0, nx, ny, dx = p['x0'], p['y0'], p['nx'], p['ny'], p['dx']
wnx = int(np.floor(nx * dx / d + 0.5)); wny = int(np.floor(ny * dx / d + 0.5))
i0 = int(np.floor((x0 - p['mx0']) / d)) + 1; j0 = int(np.floor((y0 - p['my0']) / d)) + 1
w = np.zeros((wny, wnx), np.float32)
for b in range(wny):
    for a in range(wnx):
        i, j = i0 + a, j0 + b
        if 1 <= i <= mnx and 1 <= j <= mny:
            w[b, a] = bottom[j - 1, i - 1]
first = {}
for code, k in p['entries']:
    first.setdefault(float(np.float32(code)), float(k))
w = np.array([[first.get(float(v), float(v)) for v in row] for row in w], np.float32)
def overlaps(n, size, wn):
    o = np.zeros((n, wn))
    for c in range(n):
        for a in range(wn):
            lo = max(c * size, a * d); hi = min((c + 1) * size, (a + 1) * d)
            o[c, a] = max(hi - lo, 0.0)
    return o
ox, oy = overlaps(nx, dx, wnx), overlaps(ny, dx, wny)
for k in range(1, p['classes'] + 1):
    a = oy @ (w == k).astype(float) @ ox.T
    print(' '.join(repr(float(v)) for v in a.ravel()))
)PY";

struct ArrayMap {
  const char* name;
  double mx0, my0, mdx;
  std::vector<std::vector<float>> codes;  // top row first
};

std::string array_json(const LanduseCase& lc, const ArrayMap& map, const std::string& entries,
                       int classes) {
  std::ostringstream j;
  j.precision(17);
  j << "{\"map\": \"" << lc.c.dir / "Occup_sol"
    << "\", \"mx0\": " << map.mx0 << ", \"my0\": " << map.my0 << ", \"mdx\": " << map.mdx
    << ", \"x0\": 1000, \"y0\": 2000"
    << ", \"nx\": " << lc.c.grid->nx << ", \"ny\": " << lc.c.grid->ny
    << ", \"dx\": 25, \"classes\": " << classes << ", \"entries\": " << entries << ", \"codes\": [";
  for (std::size_t r = 0; r < map.codes.size(); ++r) {
    j << (r ? ", [" : "[");
    for (std::size_t i = 0; i < map.codes[r].size(); ++i) j << (i ? ", " : "") << map.codes[r][i];
    j << "]";
  }
  j << "]}";
  return j.str();
}

TEST(LanduseArrays, ClassAreasEqualExactOverlapsOfTheCroppedWindow) {
  // Mapping: codes 11 and 13 to class 1 (class 1 filled once, at entry 1),
  // 12 to 2, 11 again to 3 (the first entry decides), 14 to 4.
  const std::string entries = "[[11, 1], [12, 2], [13, 1], [11, 3], [14, 4]]";
  const char* mapping = "5 4\n11 1\n12 2\n13 1\n11 3\n14 4\n";
  // Codes with 99 (no entry), -9999 (the no-data value) and 2 (a class
  // number as it stands, counting for class 2).
  const std::vector<float> row{11, 12, 13, 14, 99, -9999, 2, 11, 12, 14, 13, 11};
  std::vector<std::vector<float>> map10;
  for (int r = 0; r < 9; ++r) {
    std::vector<float> shifted;
    for (std::size_t i = 0; i < row.size(); ++i) shifted.push_back(row[(i + r * 5) % row.size()]);
    map10.push_back(shifted);
  }
  std::vector<std::vector<float>> map5;
  for (int r = 0; r < 20; ++r) {
    std::vector<float> line;
    for (int i = 0; i < 25; ++i)
      line.push_back(row[static_cast<std::size_t>((i * 7 + r * 3) % 12)]);
    map5.push_back(line);
  }
  const std::vector<ArrayMap> maps{
      // 10 m cells from (993, 1973): the window's origin falls inside a
      // map cell; the map ends before the drainage grid's east and north
      // edges, so window cells there hold 0.
      {"10 m cells, shifted, ending inside", 993.0, 1973.0, 10.0, map10},
      // 5 m cells under 25 m cells, aligned, from beyond the grid's origin.
      {"5 m cells, aligned", 995.0, 2000.0, 5.0, map5},
  };
  for (const ArrayMap& map : maps) {
    SCOPED_TRACE(map.name);
    LanduseCase lc(5, 4);
    lc.mapping(mapping);
    const ProgramResult r = test::run_tool(
        {test::python, "-c", kArrayOracle, array_json(lc, map, entries, 4)}, "python3-numpy");
    const std::vector<std::vector<double>> want = landuse_rows(r.output);
    ASSERT_EQ(want.size(), 4U);
    lc.run();
    EXPECT_TRUE(lc.c.set.has_landuse);
    for (int k = 1; k <= 4; ++k) {
      const std::vector<double> got = lc.areas_of_class(k);
      ASSERT_EQ(got.size(), want[static_cast<std::size_t>(k - 1)].size());
      for (std::size_t n = 0; n < got.size(); ++n)
        EXPECT_NEAR(got[n], want[static_cast<std::size_t>(k - 1)][n], 1e-3)
            << "class " << k << " cell " << n;
      // The per-class grid holds the same areas, with its header.
      const std::vector<float> grid = lc.c.read_back(lc.out(".landuse" + std::to_string(k)));
      ASSERT_EQ(grid.size(), got.size());
      for (std::size_t n = 0; n < got.size(); ++n)
        EXPECT_FLOAT_EQ(grid[n], static_cast<float>(got[n]));
      EXPECT_TRUE(lc.exists(".landuse" + std::to_string(k) + ".txt"));
    }
    // Class 3 only comes from code 11's second entry: it stays empty.
    for (const double a : lc.areas_of_class(3)) EXPECT_EQ(a, 0.0);
    EXPECT_EQ(lc.transcript,
              " Treating landuse\n"
              "    reading mapping...\n"
              "    from array...\n"
              "    cropping\n"
              "    filling array\n"
              "    type:            1\n"
              "    type:            2\n"
              "    type:            3\n"
              "    type:            4\n"
              "    type:            5\n"
              "    writing the occupation of each landuse\n"
              "    writing cropped values\n");
    EXPECT_TRUE(lc.exists(".landuse_cropped"));
    EXPECT_TRUE(lc.exists(".landuse_cropped.txt"));
    EXPECT_TRUE(lc.exists(".landuse_cropped.tif"));
  }
}

TEST(LanduseArrays, TheCacheIsReadAgainAndAVectorRunDeletesIt) {
  LanduseCase lc(3, 2);
  lc.mapping("2 2\n7 1\n8 2\n");
  // A 25 m map equal to the grid: codes 7 and 8.
  const ArrayMap map{"", 1000, 2000, 25, {{8, 7, 7}, {7, 8, 7}}};
  test::run_tool({test::python, "-c", kArrayOracle, array_json(lc, map, "[[7, 1], [8, 2]]", 2)},
                 "python3-numpy");
  test::write_file(lc.out(".principal_landuse_cropped"), "stale");
  test::write_file(lc.out(".principal_landuse_cropped.tif"), "stale");
  lc.run();
  EXPECT_FALSE(lc.exists(".principal_landuse_cropped"));
  EXPECT_FALSE(lc.exists(".principal_landuse_cropped.tif"));
  EXPECT_EQ(lc.areas_of_class(1), (std::vector<double>{625, 0, 625, 0, 625, 625}));
  // The cache holds classes, row j = 1 first.
  EXPECT_EQ(lc.c.read_back(lc.out(".landuse_cropped"), 3, 2),
            (std::vector<float>{1, 2, 1, 2, 1, 1}));
  // A second run reads the cache even though the mapping changed: no crop,
  // no translation (the cache's 1 and 2 are classes already).
  lc.mapping("2 2\n7 2\n8 1\n");
  lc.run();
  EXPECT_THAT(lc.transcript, ::testing::HasSubstr("    reading cropped values\n"));
  EXPECT_THAT(lc.transcript, ::testing::Not(::testing::HasSubstr("cropping")));
  EXPECT_EQ(lc.areas_of_class(1), (std::vector<double>{625, 0, 625, 0, 625, 625}));

  // A vector run deletes the cache; the next array run crops again.
  std::filesystem::rename(lc.c.dir / "Occup_sol.flt", lc.c.dir / "kept.flt");
  test::run_tool(
      {test::python, "-c",
       "import shapefile, sys\n"
       "w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON)\n"
       "for n in range(10): w.field('F%d' % (n + 1), 'C', 12)\n"
       "w.poly([[(1000, 2000), (1000, 2050), (1025, 2050), (1025, 2000), (1000, 2000)]])\n"
       "w.record(*['0'] * 7 + ['8', '0', '8'])\n"
       "w.close()\n",
       lc.c.dir / "Occup_sol"},
      "python3-pyshp");
  lc.run();
  EXPECT_FALSE(lc.exists(".landuse_cropped"));
  EXPECT_FALSE(lc.exists(".landuse_cropped.txt"));
  EXPECT_FALSE(lc.exists(".landuse_cropped.tif"));
  EXPECT_TRUE(lc.exists(".principal_landuse_cropped"));
  std::filesystem::rename(lc.c.dir / "kept.flt", lc.c.dir / "Occup_sol.flt");
  // Both maps present: the array mode runs, and crops anew.
  lc.run();
  EXPECT_THAT(lc.transcript, ::testing::HasSubstr("    cropping\n"));
  EXPECT_THAT(lc.transcript, ::testing::Not(::testing::HasSubstr("vectors")));
  EXPECT_EQ(lc.areas_of_class(1), (std::vector<double>{0, 625, 0, 625, 0, 0}));
}

TEST(LanduseArrays, ASpecialClassStopsTheRunAfterTheGrids) {
  LanduseCase lc(3, 2);
  // Class 7 covers cells; class 9 is mapped but covers none.
  lc.mapping("3 9\n7 1\n8 7\n5 9\n");
  const ArrayMap map{"", 1000, 2000, 25, {{8, 7, 7}, {7, 7, 7}}};
  test::run_tool({test::python, "-c", kArrayOracle, array_json(lc, map, "[]", 0)}, "python3-numpy");
  try {
    lc.run();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("above 6"));
  }
  EXPECT_THAT(lc.transcript,
              ::testing::EndsWith("    writing the occupation of each landuse\n"
                                  " Warning special data to treat individually are present!\n"));
  for (int k = 1; k <= 9; ++k) EXPECT_TRUE(lc.exists(".landuse" + std::to_string(k))) << k;
  EXPECT_EQ(lc.c.read_back(lc.out(".landuse7")), (std::vector<float>{0, 0, 0, 625, 0, 0}));
  EXPECT_FALSE(lc.exists(".landuse_cropped"));
  // Without class 7 in any cell it never stops.
  lc.mapping("3 9\n7 1\n8 2\n5 9\n");
  lc.run();
  EXPECT_TRUE(lc.exists(".landuse_cropped"));
}

TEST(LanduseInputs, WithoutAMappingOrAMap) {
  {
    // No mapping, a map present: the step ends after its message.
    LanduseCase lc(2, 2);
    const ArrayMap map{"", 1000, 2000, 25, {{1, 1}, {1, 1}}};
    test::run_tool({test::python, "-c", kArrayOracle, array_json(lc, map, "[]", 0)},
                   "python3-numpy");
    lc.run();
    EXPECT_EQ(lc.transcript, " Treating landuse\n File Landuse_index_transform.txt not found\n");
    EXPECT_FALSE(lc.c.set.has_landuse);
    EXPECT_EQ(lc.c.at(1, 1).find_sub_basin_state(), nullptr);
    EXPECT_FALSE(lc.exists(".landuse_cropped"));
    EXPECT_FALSE(lc.exists(".landuse1"));
  }
  {
    // A mapping but no map: C zero areas in every node.
    LanduseCase lc(2, 2);
    lc.mapping("1 3\n5 2\n");
    lc.c.grid->size_landuse_areas(5);
    lc.c.set_areas(2, 2, {1, 2, 3, 4, 5});
    lc.run();
    EXPECT_EQ(lc.transcript,
              " Treating landuse\n    reading mapping...\n No Land use file found\n");
    EXPECT_TRUE(lc.c.set.has_landuse);
    EXPECT_THAT(lc.c.areas(2, 2), ::testing::ElementsAre(0.0, 0.0, 0.0));
    EXPECT_FALSE(lc.exists(".landuse1"));
  }
  {
    // Neither: both messages, nothing made.
    LanduseCase lc(2, 2);
    lc.run();
    EXPECT_EQ(lc.transcript,
              " Treating landuse\n File Landuse_index_transform.txt not found\n"
              " No Land use file found\n");
  }
}

// Writes the records with pyshp (10 text fields unless told), then prints
// what the vector mode must give: for each class 1..C the area under each
// cell (row j = 1 first) of the class's records, each record's geometry
// intersected with the cell by shapely and summed, capped at the cell area,
// then scaled where the classes sum past it; the limited-area grid; the
// principal class; and each record's own area. A record's geometry: each
// clockwise ring with the counter-clockwise rings whose first vertex off it
// lies inside it (the smallest such ring taking them), the others alone.
constexpr const char* kVectorOracle = R"PY(
import json, sys, numpy as np, shapefile
from shapely.geometry import LinearRing, Point, Polygon, box
p = json.loads(sys.argv[1])
w = shapefile.Writer(p['stem'], shapeType=shapefile.POLYGON)
for n in range(p['fields']):
    w.field('F%d' % (n + 1), 'C', 12)
for r in p['records']:
    w.poly(r['rings'])
    w.record(*r['values'][:p['fields']])
w.close()
first = {}
for code, k in p['entries']:
    first.setdefault(code, k)
def record_class(v):
    try:
        if int(v[9]) in first: return first[int(v[9])]
        return first.get(int(v[7]), int(v[7]))
    except ValueError:
        return 0
def geometry(rings):
    if len(rings) == 1: return [Polygon(rings[0])]
    outer = [r for r in rings if not LinearRing(r).is_ccw]
    holes = {i: [] for i in range(len(outer))}
    lone = []
    for h in (r for r in rings if LinearRing(r).is_ccw):
        best = None
        for i, o in enumerate(outer):
            po = Polygon(o)
            off = [Point(v) for v in h if not po.exterior.intersects(Point(v))]
            if off and po.contains(off[0]) and (best is None or po.area < Polygon(outer[best]).area):
                best = i
        (holes[best] if best is not None else lone).append(h)
    return [Polygon(o, holes[i]) for i, o in enumerate(outer)] + [Polygon(h) for h in lone]
nx, ny, d, x0, y0, C = p['nx'], p['ny'], p['dx'], p['x0'], p['y0'], p['classes']
A = d * d
filled = set(k for _, k in p['entries'])
areas = np.zeros((C, ny, nx))
shapes = [(record_class(r['values']), geometry(r['rings'])) for r in p['records']]
for j in range(ny):
    for i in range(nx):
        cell = box(x0 + i * d, y0 + j * d, x0 + (i + 1) * d, y0 + (j + 1) * d)
        for k in range(1, C + 1):
            if k in filled:
                s = sum(g.intersection(cell).area for c, parts in shapes if c == k for g in parts)
                areas[k - 1, j, i] = min(s, A)
limited = np.zeros((ny, nx), np.float32)
principal = np.ones((ny, nx), np.float32)
for j in range(ny):
    for i in range(nx):
        s = areas[:, j, i].sum()
        if s > A:
            areas[:, j, i] *= A / s
            limited[j, i] = np.float32(np.float32(s / A) * np.float32(100))
        most = -np.inf
        for k in range(C):
            if areas[k, j, i] > most:
                most = areas[k, j, i]; principal[j, i] = k + 1
for k in range(C):
    print(' '.join(repr(float(v)) for v in areas[k].ravel()))
print(' '.join(repr(float(v)) for v in limited.ravel()))
print(' '.join(repr(float(v)) for v in principal.ravel()))
print(' '.join(repr(sum(g.area for g in parts)) for _, parts in shapes))
)PY";

using LanduseRing = std::vector<std::pair<double, double>>;

// Squares from (x0, y0) to (x1, y1), either way round.
LanduseRing clockwise_square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}
LanduseRing counter_clockwise_square(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

struct ShapeRecord {
  const char* name;
  std::vector<LanduseRing> rings;
  std::string field8;
  std::string field10;
};

struct VectorRun {
  std::vector<std::vector<double>> classes;  // [k - 1][cell]
  std::vector<double> limited;
  std::vector<double> principal;
  std::vector<double> record_areas;
};

VectorRun write_records(const LanduseCase& lc, const std::vector<ShapeRecord>& records,
                        const std::string& entries, int classes, int fields = 10) {
  std::ostringstream j;
  j.precision(17);
  j << "{\"stem\": \"" << lc.c.dir / "Occup_sol"
    << "\", \"fields\": " << fields << ", \"nx\": " << lc.c.grid->nx
    << ", \"ny\": " << lc.c.grid->ny
    << ", \"dx\": 25, \"x0\": 1000, \"y0\": 2000, \"classes\": " << classes
    << ", \"entries\": " << entries << ", \"records\": [";
  for (std::size_t r = 0; r < records.size(); ++r) {
    j << (r ? ", " : "") << "{\"rings\": [";
    for (std::size_t g = 0; g < records[r].rings.size(); ++g) {
      j << (g ? ", [" : "[");
      for (std::size_t v = 0; v < records[r].rings[g].size(); ++v)
        j << (v ? ", [" : "[") << records[r].rings[g][v].first << ", "
          << records[r].rings[g][v].second << "]";
      j << "]";
    }
    j << "], \"values\": [\"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"" << records[r].field8
      << "\", \"9\", \"" << records[r].field10 << "\"]}";
  }
  j << "]}";
  const ProgramResult r = test::run_tool({test::python, "-c", kVectorOracle, j.str()},
                                         "python3-pyshp and python3-shapely");
  const std::vector<std::vector<double>> rows = landuse_rows(r.output);
  VectorRun out;
  if (rows.size() != static_cast<std::size_t>(classes) + 3) {
    ADD_FAILURE() << r.output;
    return out;
  }
  out.classes.assign(rows.begin(), rows.begin() + classes);
  out.limited = rows[static_cast<std::size_t>(classes)];
  out.principal = rows[static_cast<std::size_t>(classes) + 1];
  out.record_areas = rows[static_cast<std::size_t>(classes) + 2];
  return out;
}

void expect_vector_products(LanduseCase& lc, const VectorRun& want, int classes) {
  for (int k = 1; k <= classes; ++k) {
    const std::vector<double> got = lc.areas_of_class(k);
    ASSERT_EQ(got.size(), want.classes[static_cast<std::size_t>(k - 1)].size());
    for (std::size_t n = 0; n < got.size(); ++n)
      EXPECT_NEAR(got[n], want.classes[static_cast<std::size_t>(k - 1)][n], 2e-3)
          << "class " << k << " cell " << n;
    const std::vector<float> grid = lc.c.read_back(lc.out(".landuse" + std::to_string(k)));
    ASSERT_EQ(grid.size(), got.size());
    for (std::size_t n = 0; n < got.size(); ++n)
      EXPECT_FLOAT_EQ(grid[n], static_cast<float>(got[n]));
  }
  const std::vector<float> limited = lc.c.read_back(lc.out(".landuse_limited_area"));
  ASSERT_EQ(limited.size(), want.limited.size());
  for (std::size_t n = 0; n < limited.size(); ++n)
    EXPECT_NEAR(limited[n], want.limited[n], 1e-3) << "cell " << n;
  const std::vector<float> principal = lc.c.read_back(lc.out(".principal_landuse_cropped"));
  EXPECT_EQ(std::vector<double>(principal.begin(), principal.end()), want.principal);
  EXPECT_EQ(lc.c.read_tif(lc.out(".principal_landuse_cropped.tif")), principal);
  EXPECT_EQ(lc.c.read_tif(lc.out(".landuse_limited_area.tif")), limited);
}

TEST(LanduseVectors, EveryIslandOfARecordCounts) {
  // One class a record (codes 101..108 in field 10), the records apart.
  const std::vector<ShapeRecord> records{
      {"two islands",
       {clockwise_square(1010, 2010, 1060, 2040), clockwise_square(1080, 2060, 1090, 2095)},
       "0",
       "101"},
      {"an outer ring with a hole",
       {clockwise_square(1110, 2010, 1190, 2090), counter_clockwise_square(1130, 2030, 1170, 2070)},
       "0",
       "102"},
      {"an island inside that hole",
       {clockwise_square(1210, 2010, 1295, 2095), counter_clockwise_square(1220, 2020, 1285, 2085),
        clockwise_square(1235, 2035, 1270, 2070)},
       "0",
       "103"},
      {"a hole inside the island",
       {clockwise_square(1010, 2110, 1095, 2195), counter_clockwise_square(1020, 2120, 1085, 2185),
        clockwise_square(1030, 2130, 1075, 2175), counter_clockwise_square(1040, 2140, 1065, 2165)},
       "0",
       "104"},
      {"a counter-clockwise ring outside the outer ring",
       {clockwise_square(1110, 2110, 1150, 2150), counter_clockwise_square(1170, 2160, 1195, 2190)},
       "0",
       "105"},
      {"a lone counter-clockwise ring",
       {counter_clockwise_square(1210, 2110, 1260, 2160)},
       "0",
       "106"},
      {"field 10 unmapped, field 8 mapped",
       {clockwise_square(1265, 2165, 1295, 2195)},
       "201",
       "555"},
      {"neither mapped: field 8 is the class",
       {clockwise_square(1110, 2160, 1150, 2195)},
       "8",
       "999"},
  };
  const std::string entries =
      "[[101, 1], [102, 2], [103, 3], [104, 4], [105, 5], [106, 6], [201, 7], [300, 8]]";
  LanduseCase lc(12, 8);
  lc.mapping("8 8\n101 1\n102 2\n103 3\n104 4\n105 5\n106 6\n201 7\n300 8\n");
  const VectorRun want = write_records(lc, records, entries, 8);
  ASSERT_EQ(want.record_areas.size(), records.size());
  test::write_file(lc.out(".landuse_cropped"), "a cache");
  lc.run();
  EXPECT_TRUE(lc.c.set.has_landuse);
  expect_vector_products(lc, want, 8);
  // Each record's total is its MultiPolygon's area.
  for (std::size_t r = 0; r < records.size(); ++r) {
    double total = 0;
    for (const double a : lc.areas_of_class(static_cast<int>(r + 1))) total += a;
    EXPECT_NEAR(total, want.record_areas[r], 1e-2) << records[r].name;
  }
  EXPECT_FALSE(lc.exists(".landuse_cropped"));
  EXPECT_EQ(lc.transcript,
            " Treating landuse\n    reading mapping...\n    from vectors\n"
            "    reading shapefile...\n    filling array\n"
            "    type:            1\n    type:            2\n    type:            3\n"
            "    type:            4\n    type:            5\n    type:            6\n"
            "    type:            7\n    type:            8\n"
            "    writing area limitations\n    finding main value for each node\n"
            "    writing the occupation of each landuse\n"
            "    writing cropped principal values\n");
}

TEST(LanduseVectors, CappingLimitedAreasAndPrincipalClasses) {
  // 4 cells in a row: cell 1 twice under class 1; cell 2 under class 1 and
  // half under class 2 (1.5 A); cell 3 half each (exactly A, a tie);
  // cell 4 a quarter under class 2.
  const std::vector<ShapeRecord> records{
      {"", {clockwise_square(1000, 2000, 1050, 2025)}, "0", "1"},
      {"", {clockwise_square(1000, 2000, 1025, 2025)}, "0", "1"},
      {"", {clockwise_square(1050, 2000, 1062.5, 2025)}, "0", "1"},
      {"", {clockwise_square(1025, 2000, 1037.5, 2025)}, "0", "2"},
      {"", {clockwise_square(1062.5, 2000, 1075, 2025)}, "0", "2"},
      {"", {clockwise_square(1075, 2000, 1081.25, 2025)}, "0", "2"},
  };
  LanduseCase lc(4, 1);
  lc.mapping("2 2\n1 1\n2 2\n");
  const VectorRun want = write_records(lc, records, "[[1, 1], [2, 2]]", 2);
  lc.run();
  expect_vector_products(lc, want, 2);
  const std::vector<double> first{625, 625 * 2.0 / 3.0, 312.5, 0};
  for (std::size_t n = 0; n < first.size(); ++n)
    EXPECT_NEAR(lc.areas_of_class(1)[n], first[n], 1e-9) << "cell " << n;
  EXPECT_NEAR(lc.areas_of_class(2)[1], 625 / 3.0, 1e-9);
  EXPECT_EQ(want.limited, (std::vector<double>{0, 150, 0, 0}));
  EXPECT_EQ(want.principal, (std::vector<double>{1, 1, 1, 2}));

  // No entries: nothing filled, B 0 and P 1 everywhere; C = 0: no class grid.
  for (const auto& [text, classes] :
       std::vector<std::pair<std::string, int>>{{"0 3\n", 3}, {"0 0\n", 0}}) {
    SCOPED_TRACE(text);
    LanduseCase empty(4, 1);
    empty.mapping(text);
    write_records(empty, records, "[]", classes);
    empty.run();
    EXPECT_EQ(empty.c.read_back(empty.out(".principal_landuse_cropped")),
              (std::vector<float>(4, 1.0F)));
    EXPECT_EQ(empty.c.read_back(empty.out(".landuse_limited_area")), (std::vector<float>(4, 0.0F)));
    for (int k = 1; k <= classes; ++k)
      EXPECT_EQ(empty.c.read_back(empty.out(".landuse" + std::to_string(k))),
                (std::vector<float>(4, 0.0F)));
    EXPECT_FALSE(empty.exists(".landuse" + std::to_string(classes + 1)));
  }
}

TEST(LanduseVectors, MalformedTablesNameTheTable) {
  const std::vector<ShapeRecord> one{{"", {clockwise_square(1000, 2000, 1020, 2020)}, "0", "1"}};
  {
    LanduseCase lc(2, 2);
    lc.mapping("1 1\n1 1\n");
    write_records(lc, one, "[[1, 1]]", 1, 9);
    try {
      lc.run();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), lc.c.dir / "Occup_sol.dbf");
      EXPECT_THAT(e.what(), ::testing::HasSubstr("9 fields"));
    }
  }
  for (const auto& [field8, field10] :
       std::vector<std::pair<std::string, std::string>>{{"0", "x1"}, {"y", "77"}}) {
    SCOPED_TRACE(field8 + " " + field10);
    LanduseCase lc(2, 2);
    lc.mapping("1 1\n1 1\n");
    write_records(lc, {one[0], {"", one[0].rings, field8, field10}}, "[[1, 1]]", 1);
    try {
      lc.run();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), lc.c.dir / "Occup_sol.dbf");
      EXPECT_EQ(e.line(), 2);
    }
  }
}
}  // namespace
}  // namespace vorozo
