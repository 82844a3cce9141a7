// Cells inside a polygon (against shapely's contains and gdal_rasterize),
// their runs, the completion of a clipped polygon along a rectangle, and
// tracing polylines along cell edges.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/integer_sets.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

#include "chain_support.hpp"
#include "grid_support.hpp"
#include "support/gdal_rasterize.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::grid;
using test::make_vector;
using test::Pt;

std::vector<Pt> centres(const DYNAMIC_LIST_OF_VERTEX& list) {
  std::vector<Pt> out;
  for (const auto& v : list) out.push_back({v->x, v->y});
  return out;
}

void expect_same(const std::vector<Pt>& got, const std::vector<Pt>& expected) {
  // A size mismatch returns from this helper before the loop could index past the shorter list.
  // Order counts: the same points in another sequence fail.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_DOUBLE_EQ(got[k].x, expected[k].x) << "point " << k + 1;
    EXPECT_DOUBLE_EQ(got[k].y, expected[k].y) << "point " << k + 1;
  }
}

TEST(CellsInside, Cases) {
  const HEADER_QUOR_GENERIC h = grid(4, 4);
  {
    SCOPED_TRACE("the square lists its four centres row by row");
    // Unit cells from the origin have their centres at 0.5, 1.5 and so on, so the square holds two
    // centres in each of rows 1 and 2.
    auto square = make_vector({{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}}, true);
    DYNAMIC_LIST_OF_VERTEX list;
    square->cells_inside_vector(h, list);
    expect_same(centres(list), {{0.5, 0.5}, {1.5, 0.5}, {0.5, 1.5}, {1.5, 1.5}});
    EXPECT_EQ(list.step(), 1024);
  }
  {
    SCOPED_TRACE("between two rows' centre lines: nothing");
    // The centre lines nearest to the band are y = 0.5 and y = 1.5, both outside 0.6 to 1.4.
    auto band = make_vector({{0.2, 0.6}, {3.8, 0.6}, {3.8, 1.4}, {0.2, 1.4}}, true);
    DYNAMIC_LIST_OF_VERTEX list;
    band->cells_inside_vector(h, list);
    EXPECT_EQ(list.count(), 0);
  }
  {
    SCOPED_TRACE("a crossing just short of a centre still takes its cell");
    // The left side passes 5e-9 to the right of the centre at 0.5, so that centre is strictly
    // outside; the tolerance on crossings has to be wider than this gap.
    auto square = make_vector({{0.5 + 5e-9, 0.2}, {1.8, 0.2}, {1.8, 0.8}, {0.5 + 5e-9, 0.8}}, true);
    DYNAMIC_LIST_OF_VERTEX list;
    square->cells_inside_vector(h, list);
    expect_same(centres(list), {{0.5, 0.5}, {1.5, 0.5}});
  }
  {
    SCOPED_TRACE("the byte mask, then the logical mask, select cells");
    auto square = make_vector({{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}}, true);
    // Masks run row by row from the lowest row, so cell (i, j) of this grid is entry (j - 1) * 4 +
    // i - 1. A byte of -1 selects its cell just as 1 does.
    std::vector<std::int8_t> bytes(16, 0);
    bytes[1] = 1;   // (2, 1)
    bytes[4] = -1;  // (1, 2)
    std::vector<std::int32_t> logicals(16, 0);
    logicals[0] = -1;  // (1, 1)
    // Entry 5 is cell (2, 2), whose centre is inside the square, so its absence from the logical
    // result is due to the value 2 alone.
    logicals[5] = 2;   // lowest bit clear
    DYNAMIC_LIST_OF_VERTEX list;
    square->cells_inside_vector(h, list, bytes, logicals);
    // With both masks given the byte mask decides: cell (1, 1), set only in the logical mask, is
    // not listed.
    expect_same(centres(list), {{1.5, 0.5}, {0.5, 1.5}});
    DYNAMIC_LIST_OF_VERTEX by_logical;
    // An empty byte mask counts as none, and the logical mask is used instead.
    square->cells_inside_vector(h, by_logical, {}, logicals);
    expect_same(centres(by_logical), {{0.5, 0.5}});
    std::vector<std::int8_t> short_mask(3, 1);
    EXPECT_THROW(square->cells_inside_vector(h, list, short_mask), ArgumentError);
  }
  {
    SCOPED_TRACE("a multi-block header leaves the list as it was");
    HEADER_QUOR_GENERIC blocks = h;
    blocks.nbblocks = 2;
    auto square = make_vector({{0.2, 0.2}, {1.8, 0.2}, {1.8, 1.8}, {0.2, 1.8}}, true);
    DYNAMIC_LIST_OF_VERTEX list;
    square->cells_inside_vector(blocks, list);
    EXPECT_EQ(list.count(), 0);
    // The list ends up with storage although no cell was added to it.
    EXPECT_TRUE(list.has_storage());
  }
}

TEST(CellsInside, Runs) {
  {
    SCOPED_TRACE("a thin spike holding no centre gives first > last");
    // At y = 1.5 the spike spans about x = 1.387 to 1.433. The first centre to the right of its
    // left side is in column 2, the last one to the left of its right side in column 1, so the run
    // is 2 to 1. Code that walks the runs must take such a pair as empty.
    auto spike = make_vector(
        {{0.2, 0.2}, {2.8, 0.2}, {2.8, 0.8}, {1.45, 0.8}, {1.4, 2.8}, {1.38, 0.8}, {0.2, 0.8}},
        true);
    DYNAMIC_SET_OF_INTEGERS set;
    spike->cell_runs_inside_vector(grid(3, 3), set);
    ASSERT_EQ(set.count(), 3);
    // Each member stands for one row and carries the row number as its length field; its values
    // are pairs of first and last column, counted from 1.
    EXPECT_EQ(set.member(1).row_length(), 1);
    EXPECT_EQ(set.member(2).row_length(), 2);
    const auto row1 = set.member(1).values();
    EXPECT_EQ(std::vector<std::int32_t>(row1.begin(), row1.end()),
              (std::vector<std::int32_t>{1, 3}));
    const auto row2 = set.member(2).values();
    ASSERT_EQ(row2.size(), 2u);
    EXPECT_GT(row2[0], row2[1]);
  }
  {
    SCOPED_TRACE("a byte mask admitting columns 2, 3 and 5 of [1, 6]");
    auto band = make_vector({{0.2, 0.2}, {5.8, 0.2}, {5.8, 0.8}, {0.2, 0.8}}, true);
    // The polygon alone would give the run 1 to 6. The mask splits it into 2 to 3 and 5 to 5; a
    // run of one cell repeats its column.
    std::vector<std::int8_t> bytes = {0, 1, 1, 0, 1, 0};
    DYNAMIC_SET_OF_INTEGERS set;
    band->cell_runs_inside_vector(grid(6, 1), set, bytes);
    ASSERT_EQ(set.count(), 1);
    const auto runs = set.member(1).values();
    EXPECT_EQ(std::vector<std::int32_t>(runs.begin(), runs.end()),
              (std::vector<std::int32_t>{2, 3, 5, 5}));
  }
}

// The shell's and holes' rings for the oracles, and the chain for us.
struct HoledPolygon {
  std::vector<Pt> shell;
  std::vector<std::vector<Pt>> holes;
};

std::string number(double v) {
  std::string s;
  ftn::append_scientific(s, v, 25, 16);
  return s;
}

test::Ring ring_of(const std::vector<Pt>& points) {
  test::Ring r;
  for (const Pt& p : points) r.push_back({p.x, p.y});
  return r;
}

TEST(CellsInside, AgreesWithShapelyAndGdalRasterize) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing";
  std::mt19937 random(4115);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto star = [&](Pt c, double r_min, double r_max, int n, bool clockwise) {
    std::vector<Pt> ring;
    for (int k = 0; k < n; ++k) {
      // The random part is below 0.8 of a step, so the angles keep increasing and the vertices go
      // round the centre in order, counter-clockwise unless reversed below.
      const double a = 2.0 * std::numbers::pi * (k + 0.8 * unit(random)) / n;
      const double r = r_min + (r_max - r_min) * unit(random);
      ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    if (clockwise) std::reverse(ring.begin(), ring.end());
    return ring;
  };
  const HEADER_QUOR_GENERIC h = grid(40, 30, 0.5, 0.5, 100.0, 200.0);
  std::vector<HoledPolygon> polygons;
  std::string requests;
  for (int k = 0; k < 12; ++k) {
    // A centre may lie at y = 209.5 and a radius reach 9, while the grid ends at y = 215, so a
    // shell can extend past the grid. Cells out there must not be listed, since the loop below
    // turns each listed centre into an index.
    const Pt c{110.0 + 2.0 * unit(random), 207.5 + 2.0 * unit(random)};
    HoledPolygon p;
    p.shell = star(c, 4.0, 9.0, 5 + static_cast<int>(unit(random) * 60), false);
    // Polygons 0, 3, 6 and 9 have no hole; the other eight have one, wound against the shell.
    if (k % 3 != 0)
      p.holes.push_back(star(c, 0.5, 3.5, 3 + static_cast<int>(unit(random) * 20), true));
    polygons.push_back(p);
    // One line per polygon: the grid, then the shell as a vertex count and its coordinates, then
    // the number of holes and each hole in the same form. The numbers repeat the grid h above and
    // must change with it.
    requests += "40 30 100 200 0.5 0.5 ";
    const auto ring = [&](const std::vector<Pt>& r) {
      requests += std::to_string(r.size());
      for (const Pt& q : r) requests += " " + number(q.x) + " " + number(q.y);
      requests += " ";
    };
    ring(p.shell);
    requests += std::to_string(p.holes.size()) + " ";
    for (const auto& hole : p.holes) ring(hole);
    requests += "\n";
  }
  test::TempDir dir;
  const std::string input = dir / "requests.in";
  const std::string output = dir / "answers.out";
  test::write_file(input, requests);
  const ProgramResult shapely = test::run_tool(
      {test::python, std::string(VOROZO_TEST_DATA) + "/shapely_cells_inside.py", input, output},
      "python3-shapely");
  ASSERT_EQ(shapely.exit_status, 0);
  std::vector<std::string> answers;
  {
    const std::string text = test::read_file(output);
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      answers.push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  ASSERT_EQ(answers.size(), polygons.size());
  std::size_t compared = 0;
  for (std::size_t k = 0; k < polygons.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "polygon " << k);
    // The shell and its holes become a single chain, while both oracles receive them as separate
    // rings.
    auto chain = test::chain_with_holes(polygons[k].shell, polygons[k].holes);
    DYNAMIC_LIST_OF_VERTEX list;
    chain->cells_inside_vector(h, list);
    std::string ours(static_cast<std::size_t>(h.nbx * h.nby), '0');
    for (const auto& v : list) {
      // Turns a centre back into its column, counted from 0: 100.25 gives 0.5 and so column 0.
      const int i = static_cast<int>(std::floor((v->x - h.origx) / h.dx));
      const int j = static_cast<int>(std::floor((v->y - h.origy) / h.dy));
      ours[static_cast<std::size_t>(j * h.nbx + i)] = '1';
    }
    std::vector<test::Ring> holes;
    for (const auto& hole : polygons[k].holes) holes.push_back(ring_of(hole));
    const auto burned = test::gdal_rasterized(dir, ring_of(polygons[k].shell), holes, h);
    ASSERT_EQ(burned.size(), ours.size());
    for (int j = 0; j < h.nby; ++j) {
      for (int i = 0; i < h.nbx; ++i) {
        const std::size_t cell = static_cast<std::size_t>(j * h.nbx + i);
        const char expected = answers[k][cell];
        // A cell answered with a question mark is left out of both comparisons, the one with GDAL
        // included.
        if (expected == '?') continue;
        ++compared;
        EXPECT_EQ(ours[cell], expected) << "cell (" << i + 1 << ", " << j + 1 << ") by shapely";
        const char gdal_cell = burned[cell] != 0 ? '1' : '0';
        EXPECT_EQ(ours[cell], gdal_cell) << "cell (" << i + 1 << ", " << j + 1 << ") by GDAL";
      }
    }
  }
  // The 12 polygons have 1200 cells each; more than 1000 per polygon on average must really be
  // compared, so that skipped cells cannot empty the test.
  EXPECT_GT(compared, 12u * 1000u);
}

TEST(FillArrayFromVector, CornersAlongTheRectangle) {
  auto rectangle = make_vector({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true);
  struct Case {
    const char* what;
    Pt end;
    Pt start;
    // Above zero the corners are taken counter-clockwise; -1 and 0 both mean clockwise.
    double sense;
    std::vector<Pt> appended;
  };
  // The corners are listed on the way from start to end. In the first case the walk leaves the top
  // at x = 0.5, passes (0, 1) and (0, 0), and meets the end on the bottom. A start on a corner
  // belongs to the side the walk is about to follow and is not itself appended.
  const std::vector<Case> cases = {
      {"top to bottom, counter-clockwise", {0.5, 0.0}, {0.5, 1.0}, 1.0, {{0, 1}, {0, 0}}},
      {"top to bottom, clockwise", {0.5, 0.0}, {0.5, 1.0}, -1.0, {{1, 1}, {1, 0}}},
      {"lower-left start counter-clockwise is on the bottom",
       {0.0, 0.5},
       {0.0, 0.0},
       1.0,
       {{1, 0}, {1, 1}, {0, 1}}},
      {"lower-left start clockwise is on the left",
       {0.5, 0.0},
       {0.0, 0.0},
       0.0,
       {{0, 1}, {1, 1}, {1, 0}}},
      {"one side, end behind the start: nothing", {0.2, 0.0}, {0.7, 0.0}, 1.0, {}},
      {"neither on a side: nothing", {0.5, 0.5}, {0.4, 0.4}, 1.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VECTOR polygon;
    polygon.fill_array_from_vector(VERTEX(c.end.x, c.end.y), VERTEX(c.start.x, c.start.y),
                                   *rectangle, c.sense);
    expect_same(test::points_of(polygon), c.appended);
  }
  RecordingConsole recorder;
  const ScopedConsole installed(recorder);
  VECTOR polygon;
  // Here the start is on the top side but the end is on none. The call reports this on the
  // console, asks for one answer and appends nothing.
  polygon.fill_array_from_vector(VERTEX(0.5, 0.5), VERTEX(0.5, 1.0), *rectangle, 1.0);
  EXPECT_EQ(polygon.nb_vertices(), 0);
  // Searching backwards from position 0 can only match there, so this tests how the transcript
  // begins.
  EXPECT_EQ(recorder.transcript().rfind("problem dans fill_array_from_vector\n", 0), 0u);
  EXPECT_EQ(recorder.answer_requests(), 1u);
  // After all these calls the rectangle's first vertex is still counted once, so none of them
  // keeps a hold on it.
  EXPECT_EQ(rectangle->first()->vertex->use_count, 1);
}

using Trace = std::vector<Pt>;

Trace trace_of(const VECTOR& v, const HEADER_QUOR_GENERIC& h,
               std::span<const std::int8_t> mask = {}) {
  // The points are copied out while the traced polyline, a temporary, is still alive.
  return test::points_of(*v.discretize_vector_on_grid(h, mask));
}

TEST(DiscretizeVectorOnGrid, Examples) {
  const HEADER_QUOR_GENERIC h = grid(5, 5);
  // The vertices of a trace are corners of cells, and consecutive ones are joined by one cell
  // edge, so a slanted segment becomes a staircase.
  expect_same(trace_of(*make_vector({{0.5, 0.5}, {3.5, 2.5}}), h),
              {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 2}});
  expect_same(trace_of(*make_vector({{3.5, 0.5}, {0.5, 2.5}}), h),
              {{4, 0}, {3, 0}, {3, 1}, {2, 1}, {2, 2}, {1, 2}, {0, 2}});
  expect_same(trace_of(*make_vector({{0.5, 0.5}, {3.5, 0.5}, {3.5, 2.5}}), h),
              {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {4, 2}, {4, 3}});
  // A segment that lies on a grid line stays on it, without stepping to either side.
  for (const Pt& p : trace_of(*make_vector({{1.0, 0.3}, {1.0, 3.7}}), h)) EXPECT_EQ(p.x, 1.0);
  for (const Pt& p : trace_of(*make_vector({{0.3, 2.0}, {3.7, 2.0}}), h)) EXPECT_EQ(p.y, 2.0);
  // A single vertex makes no segment, so there is nothing to trace.
  EXPECT_TRUE(trace_of(*make_vector({{0.5, 0.5}}), h).empty());
  // A zero-length segment is passed over.
  expect_same(trace_of(*make_vector({{0.5, 0.5}, {0.5, 0.5}, {3.5, 2.5}}), h),
              {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 2}});
}

TEST(DiscretizeVectorOnGrid, RandomPolylinesStepAlongCellEdges) {
  std::mt19937 random(4114);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const HEADER_QUOR_GENERIC h = grid(30, 20, 0.5, 0.25, 10.0, -3.0);
  for (int k = 0; k < 200; ++k) {
    auto v = std::make_unique<VECTOR>();
    const int n = 2 + static_cast<int>(unit(random) * 8);
    // The grid covers 10 to 25 in x and -3 to 2 in y, so every vertex drawn lies within it.
    for (int i = 0; i < n; ++i)
      v->add_vertex_xyz_vector(10.0 + 15.0 * unit(random), -3.0 + 5.0 * unit(random));
    if (k % 4 == 0) v->close_vector();
    const Trace t = trace_of(*v, h);
    ASSERT_GE(t.size(), 2u);
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Measured in cells from the origin, a corner has whole coordinates.
      const double gi = (t[i].x - 10.0) / 0.5;
      const double gj = (t[i].y + 3.0) / 0.25;
      EXPECT_NEAR(gi, std::round(gi), 1e-9) << "polyline " << k << " vertex " << i + 1;
      EXPECT_NEAR(gj, std::round(gj), 1e-9) << "polyline " << k << " vertex " << i + 1;
      if (i == 0) continue;
      const double ddx = std::fabs(t[i].x - t[i - 1].x);
      const double ddy = std::fabs(t[i].y - t[i - 1].y);
      // Each step is one edge, 0.5 across or 0.25 up or down. A diagonal, a repeated vertex or a
      // jump over two edges fails.
      EXPECT_TRUE((std::fabs(ddx - 0.5) < 1e-9 && ddy < 1e-9) ||
                  (std::fabs(ddy - 0.25) < 1e-9 && ddx < 1e-9))
          << "polyline " << k << " step " << i;
    }
  }
}

TEST(DiscretizeVectorOnGrid, MaskBorders) {
  const HEADER_QUOR_GENERIC h = grid(10, 10);
  // Active cells: columns 3 to 8, rows 3 to 7.
  std::vector<std::int8_t> mask(100, 0);
  for (int j = 3; j <= 7; ++j) {
    for (int i = 3; i <= 8; ++i) mask[static_cast<std::size_t>((j - 1) * 10 + i - 1)] = 1;
  }
  const auto active = [&](int i, int j) {
    // Cells outside the grid count as inactive, so the outer edge of an active cell at the rim is
    // a border too.
    return i >= 1 && i <= 10 && j >= 1 && j <= 10
               ? mask[static_cast<std::size_t>((j - 1) * 10 + i - 1)]
               : 0;
  };
  const auto expect_on_border = [&](const Trace& t) {
    for (std::size_t k = 1; k < t.size(); ++k) {
      const int i = static_cast<int>(std::min(t[k].x, t[k - 1].x));
      const int j = static_cast<int>(std::min(t[k].y, t[k - 1].y));
      // The lower left end of the edge gives i and j. A vertical edge has a cell to its left and
      // right, a horizontal one below and above. The edge from (8, 5) to (8, 6) lies between cell
      // (8, 6), active, and (9, 6), not active, which gives 1.
      const int sum = t[k].x == t[k - 1].x ? active(i, j + 1) + active(i + 1, j + 1)
                                           : active(i + 1, j) + active(i + 1, j + 1);
      EXPECT_EQ(sum, 1) << "edge " << k;
    }
  };
  {
    SCOPED_TRACE("a polyline leaving the region starts where a border is in reach");
    // The polyline begins well inside the active cells, whose right border is x = 8. The trace has
    // no vertex for that inner part and opens on the border.
    const Trace t = trace_of(*make_vector({{5.3, 5.2}, {11.5, 5.9}}), h, mask);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.front().x, 8.0);
    EXPECT_EQ(t.front().y, 5.0);
    expect_on_border(t);
  }
  {
    SCOPED_TRACE("a polyline around the region follows its border");
    // It starts in the active corner cell (3, 3), leaves the region into column 9 and climbs
    // beside it; the trace has to keep to the edges between active and inactive cells.
    const Trace t = trace_of(*make_vector({{2.4, 2.3}, {8.6, 2.4}, {8.7, 7.6}}), h, mask);
    ASSERT_GE(t.size(), 2u);
    expect_on_border(t);
  }
  {
    SCOPED_TRACE("along the outermost cells of a fully active grid");
    const std::vector<std::int8_t> all(100, 1);
    // With all cells active the only borders are the sides of the grid, and following them must
    // not lead outside.
    const Trace t = trace_of(*make_vector({{0.4, 0.3}, {9.6, 0.2}, {9.7, 9.6}}), h, all);
    for (const Pt& p : t) {
      EXPECT_GE(p.x, 0.0);
      EXPECT_LE(p.x, 10.0);
      EXPECT_GE(p.y, 0.0);
      EXPECT_LE(p.y, 10.0);
    }
  }
  RecordingConsole recorder;
  const ScopedConsole installed(recorder);
  {
    SCOPED_TRACE("a mask of -1 bytes never has a border");
    std::vector<std::int8_t> minus(mask);
    // By the count used above, one or two cells of -1 give -1 or -2 and never 1. The trace is then
    // empty with a message, not an exception. In cells_inside_vector a byte of -1 does select its
    // cell.
    for (auto& b : minus) b = static_cast<std::int8_t>(-b);
    EXPECT_TRUE(trace_of(*make_vector({{5.3, 5.2}, {11.5, 5.9}}), h, minus).empty());
    EXPECT_EQ(recorder.transcript(),
              "Aucun point du vecteur ne se situe sur une maille extreme du domaine\n");
  }
  {
    SCOPED_TRACE("no edge to step back along on the first step");
    // Drops the message of the block before, as the whole transcript is compared below.
    recorder.clear();
    const std::vector<std::int8_t> none(100, 0);
    // Unlike the mask of -1, this one ends in an exception, after the message has been written.
    EXPECT_THROW(trace_of(*make_vector({{0.5, 0.5}, {0.5, 3.5}}), h, none), Error);
    EXPECT_EQ(recorder.transcript(),
              "Le bord précédent n est ni horiz ni vert... (discretize_vector_on_grid)\n");
  }
  const std::vector<std::int8_t> short_mask(5, 1);
  // The grid has 100 cells and the mask 5 bytes.
  EXPECT_THROW(trace_of(*make_vector({{0.5, 0.5}, {3.5, 2.5}}), h, short_mask), ArgumentError);
}

TEST(DiscretizeZonesOnGrid, TracesEveryPolylineUnderItsName) {
  ZONES zones;
  zones.translation_x = 5.0;
  zones.translation_y = 7.0;
  ZONE& a = zones.add_new_zone_zones("a");
  // The first vertex goes in through the reference returned, the second through the zone's list,
  // which counts from 1.
  a.add_new_vector_zone("one").add_vertex_xyz_vector(0.5, 0.5);
  a.vectors(1)->add_vertex_xyz_vector(3.5, 2.5);
  a.add_new_vector_zone("two").add_vertex_xyz_vector(3.5, 0.5);
  a.vectors(2)->add_vertex_xyz_vector(0.5, 2.5);
  zones.add_new_zone_zones("empty");
  const auto traced = zones.discretize_zones_on_grid(grid(5, 5));
  EXPECT_EQ(traced->translation_x, 5.0);
  EXPECT_EQ(traced->translation_y, 7.0);
  ASSERT_EQ(traced->zones.count(), 2);
  EXPECT_EQ(traced->zones(1)->name, "a");
  EXPECT_EQ(traced->zones(2)->name, "empty");
  // The result is a new tree: its zones and polylines must point to their new parents, not to
  // those of the source.
  EXPECT_EQ(traced->zones(1)->parent, traced.get());
  ASSERT_EQ(traced->zones(1)->vectors.count(), 2);
  EXPECT_EQ(traced->zones(1)->vectors(2)->name, "two");
  EXPECT_EQ(traced->zones(1)->vectors(2)->parent_zone, traced->zones(1).get());
  // These are the corners of the first example above, so the translation is carried over to the
  // result but not applied to the points.
  expect_same(test::points_of(*traced->zones(1)->vectors(1)),
              {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 2}});
  // A zone without polylines is kept, so zones have the same numbers in the source and the result.
  EXPECT_EQ(traced->zones(2)->vectors.count(), 0);
}

}  // namespace
}  // namespace vorozo
