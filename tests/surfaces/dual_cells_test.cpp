// Dual cells of triangulated surfaces: the triangle operations they use,
// the cells of small cases worked by hand (corner walks, a crossing at a
// corner, fans of one and two triangles), and the cells of scipy's
// Delaunay triangulations against its Voronoi regions (compared by
// shapely).

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid_header.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "surfaces/triangulated_surface.hpp"

#include "support/test_support.hpp"
#include "surfaces_support.hpp"

namespace vorozo {
namespace {

struct Corners {
  std::shared_ptr<VERTEX> a = std::make_shared<VERTEX>(0.0, 0.0, 5.0);
  std::shared_ptr<VERTEX> b = std::make_shared<VERTEX>(4.0, 0.0, 1.0);
  std::shared_ptr<VERTEX> c = std::make_shared<VERTEX>(0.0, 4.0, 2.0);
  std::shared_ptr<VERTEX> d = std::make_shared<VERTEX>(4.0, 4.0, 2.0);
  std::shared_ptr<VERTEX> e = std::make_shared<VERTEX>(9.0, 9.0, 2.0);
};

TEST(DualCellTriangles, CircumcentreAreaAndEdges) {
  Corners k;
  const TRIANGLE t(k.a, k.b, k.c, false);
  const auto centre = t.get_circumcentre_triangle();
  ASSERT_TRUE(centre.has_value());
  EXPECT_EQ(centre->x, 2.0);
  EXPECT_EQ(centre->y, 2.0);
  EXPECT_EQ(centre->z, 0.0);
  EXPECT_EQ(centre->dimension, 2);
  const auto collinear = std::make_shared<VERTEX>(8.0, 0.0, 0.0);
  EXPECT_FALSE(TRIANGLE(k.a, k.b, collinear, false).get_circumcentre_triangle().has_value());

  EXPECT_EQ(t.area_triangle(), 8.0);
  EXPECT_EQ(t.area_triangle(false), 8.0);
  const TRIANGLE clockwise(k.a, k.c, k.b, false);
  EXPECT_EQ(clockwise.area_triangle(), 8.0);
  EXPECT_EQ(clockwise.area_triangle(true), 8.0);
  EXPECT_EQ(clockwise.area_triangle(false), -8.0);

  EXPECT_TRUE(t.is_oriented_edge_triangle(k.c.get(), k.a.get()));
  EXPECT_TRUE(t.is_oriented_edge_triangle(k.a.get(), k.b.get()));
  EXPECT_FALSE(t.is_oriented_edge_triangle(k.b.get(), k.a.get()));
  EXPECT_FALSE(t.is_oriented_edge_triangle(nullptr, k.a.get()));
  // By identity, never by position.
  const auto twin_of_a = std::make_shared<VERTEX>(0.0, 0.0, 5.0);
  EXPECT_FALSE(t.is_oriented_edge_triangle(twin_of_a.get(), k.b.get()));
}

TEST(DualCellTriangles, CommonVerticesFillFromBothEnds) {
  Corners k;
  const TRIANGLE t(k.a, k.b, k.c, false);
  struct Case {
    TRIANGLE other;
    std::int32_t shared;
    const VERTEX* first;
    const VERTEX* second;
    const VERTEX* third;
    bool neighbour;
  };
  const auto e2 = std::make_shared<VERTEX>(7.0, 7.0, 0.0);
  const auto e3 = std::make_shared<VERTEX>(8.0, 7.0, 0.0);
  Case cases[] = {
      {TRIANGLE(k.b, k.d, k.c, false), 2, k.b.get(), k.c.get(), k.a.get(), true},
      {TRIANGLE(k.e, e2, e3, false), 0, k.c.get(), k.b.get(), k.a.get(), false},
      {TRIANGLE(k.a, k.e, e2, false), 1, k.a.get(), k.c.get(), k.b.get(), false},
      {TRIANGLE(k.c, k.b, k.a, false), 3, k.a.get(), k.b.get(), k.c.get(), false},
  };
  for (const Case& c : cases) {
    VERTEX* first = nullptr;
    VERTEX* second = nullptr;
    VERTEX* third = nullptr;
    EXPECT_EQ(t.get_common_vertices_triangle(c.other, first, second, third), c.shared);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(third, c.third);
    EXPECT_EQ(t.is_neighbour_triangle(c.other), c.neighbour);
  }
  EXPECT_FALSE(t.is_neighbour_triangle(t));
}

using Cell = std::vector<std::array<double, 2>>;

Cell points_of(const VECTOR& v) {
  Cell out;
  const SEGMENT_PTR* node = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, node = node->next) {
    out.push_back({node->vertex->x, node->vertex->y});
    EXPECT_EQ(node->vertex->dimension, 2);
  }
  EXPECT_TRUE(v.closed());
  return out;
}

std::vector<Cell> cells_of(const ZONE& zone) {
  std::vector<Cell> out;
  for (const auto& v : zone.vectors) out.push_back(points_of(*v));
  return out;
}

// The rectangle from (x0, y0) to (x1, y1), given with a translation.
HEADER_QUOR_GENERIC box(double x0, double y0, double x1, double y1) {
  HEADER_QUOR_GENERIC h;
  h.translx = 1000.0;
  h.transly = -500.0;
  h.origx = x0 - h.translx;
  h.origy = y0 - h.transly;
  h.dx = h.dy = 0.5;
  h.nbx = static_cast<std::int32_t>((x1 - x0) / h.dx);
  h.nby = static_cast<std::int32_t>((y1 - y0) / h.dy);
  return h;
}

// Equal to within rounding of the crossings.
void expect_cells(const std::vector<Cell>& got, const std::vector<Cell>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_EQ(got[k].size(), expected[k].size()) << "cell " << k + 1;
    for (std::size_t j = 0; j < got[k].size(); ++j) {
      EXPECT_NEAR(got[k][j][0], expected[k][j][0], 1e-12) << "cell " << k + 1 << ", point " << j;
      EXPECT_NEAR(got[k][j][1], expected[k][j][1], 1e-12) << "cell " << k + 1 << ", point " << j;
    }
  }
}

// A surface of the points (z 0) and triangles (1-based), numbered.
void make_surface(SURFACE& s, const std::vector<std::array<double, 2>>& points,
                  const std::vector<std::array<std::int32_t, 3>>& triangles) {
  for (const auto& [x, y] : points) test::add_vertices(s, {{x, y, 0.0}});
  for (const auto& [a, b, c] : triangles) {
    s.triangles.add_triangle_dynamic_list_of_triangles(s.vertices(a), s.vertices(b), s.vertices(c));
  }
  s.vertices.number_list_of_vertex();
}

TEST(DualCells, SmallCasesWorkedByHand) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> points;
    std::vector<std::array<std::int32_t, 3>> triangles;
    HEADER_QUOR_GENERIC header;
    std::vector<Cell> cells;
  };
  const std::vector<Case> cases = {
      {"one triangle",
       {{0, 0}, {4, 0}, {0, 4}},
       {{1, 2, 3}},
       box(-10, -10, 20, 10),
       {{{2, 2}, {-10, 2}, {-10, -10}, {2, -10}},
        {{2, 2}, {2, -10}, {20, -10}, {20, 10}, {10, 10}},
        {{2, 2}, {10, 10}, {-10, 10}, {-10, 2}}}},
      // The ray of the long edge leaves through corner 3, which counts on
      // side 3: the walk from side 1 ends there.
      {"a crossing at corner 3",
       {{0, 0}, {4, 0}, {0, 4}},
       {{1, 2, 3}},
       box(-10, -10, 10, 10),
       {{{2, 2}, {-10, 2}, {-10, -10}, {2, -10}},
        {{2, 2}, {2, -10}, {10, -10}, {10, 10}, {10, 10}},
        {{2, 2}, {10, 10}, {-10, 10}, {-10, 2}}}},
      // A ray through corner 1 counts on side 1: a walk from side 3 takes
      // corners 4 and 1, one from side 1 to side 2 corner 2.
      {"a crossing at corner 1",
       {{0, 4}, {4, 0}, {4, 4}},
       {{1, 2, 3}},
       box(-10, -10, 10, 10),
       {{{2, 2}, {2, 10}, {-10, 10}, {-10, -10}, {-10, -10}},
        {{2, 2}, {-10, -10}, {10, -10}, {10, 2}},
        {{2, 2}, {10, 2}, {10, 10}, {2, 10}}}},
      // Clockwise corners turn the rays inward: the walks go the long way
      // round, from side 2 to side 1 by corners 3, 4 and 1.
      {"a clockwise triangle",
       {{0, 0}, {0, 4}, {4, 0}},
       {{1, 2, 3}},
       box(-10, -8, 20, 10),
       {{{2, 2}, {2, 10}, {-10, 10}, {-10, -8}, {20, -8}, {20, 2}},
        {{2, 2}, {20, 2}, {20, 10}, {-10, 10}, {-10, -8}, {-8, -8}},
        {{2, 2}, {-8, -8}, {20, -8}, {20, 10}, {2, 10}}}},
      // Both circumcentres at the centre: the diagonal's ends (fans of two)
      // hold it twice, the other corners (fans of one) start at it.
      {"a rectangle of two triangles",
       {{0, 0}, {4, 0}, {4, 2}, {0, 2}},
       {{1, 2, 3}, {1, 3, 4}},
       box(-10, -10, 20, 10),
       {{{2, 1}, {2, 1}, {-10, 1}, {-10, -10}, {2, -10}},
        {{2, 1}, {2, -10}, {20, -10}, {20, 1}},
        {{2, 1}, {2, 1}, {20, 1}, {20, 10}, {2, 10}},
        {{2, 1}, {2, 10}, {-10, 10}, {-10, 1}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SURFACE s;
    make_surface(s, c.points, c.triangles);
    ZONE zone;
    s.create_voronoi_surface(c.header, &zone);
    expect_cells(cells_of(zone), c.cells);
    EXPECT_EQ(zone.name, "Vorono\xC3\xA9 Diagram");
  }
}

TEST(DualCells, AZoneSetGetsOneNamedZonePerCell) {
  SURFACE s;
  make_surface(s, {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, {{1, 2, 3}, {1, 3, 4}});
  ZONES zones;
  zones.zones.add_to_list_of_zone(std::make_shared<ZONE>());
  ZONE zone;
  s.create_voronoi_surface(box(-10, -10, 20, 10), &zone, &zones);
  ASSERT_EQ(zones.zones.count(), 5);
  EXPECT_EQ(zones.zones(1)->name, "zone");
  for (std::int32_t k = 2; k <= 5; ++k) {
    EXPECT_EQ(zones.zones(k)->name, std::string(dual_cell_zone_name));
    EXPECT_EQ(zones.zones(k)->vectors.count(), 1);
  }
  EXPECT_EQ(zone.vectors.count(), 0);  // only renamed
  EXPECT_EQ(zone.name, std::string(dual_cell_zone_name));
  EXPECT_THROW(s.create_voronoi_surface(box(-10, -10, 20, 10)), ArgumentError);
}

TEST(DualCells, AnInteriorVertexGetsItsCircumcentresWhateverItsElevation) {
  // A vertex at the origin in a ring of six at different distances: its
  // circumcentres lie at different distances too, so that the angles in
  // space from an elevated vertex would not follow the plan angles.
  const std::vector<std::array<double, 2>> ring = {{10, 0},  {6, 9},    {-3, 12},
                                                   {-11, 1}, {-5, -10}, {7, -8}};
  std::vector<std::array<double, 2>> points = {{0, 0}};
  points.insert(points.end(), ring.begin(), ring.end());
  std::vector<std::array<std::int32_t, 3>> triangles;
  for (std::int32_t k = 0; k < 6; ++k) triangles.push_back({1, 2 + k, 2 + (k + 1) % 6});
  SURFACE flat;
  make_surface(flat, points, triangles);
  Cell expected;
  for (std::int32_t t = 1; t <= 6; ++t) {
    const auto c = flat.triangles(t).get_circumcentre_triangle();
    expected.push_back({c->x, c->y});
  }
  ZONE zone;
  flat.create_voronoi_surface(box(-100, -100, 100, 100), &zone);
  EXPECT_EQ(cells_of(zone).front(), expected);

  SURFACE raised;
  make_surface(raised, points, triangles);
  raised.vertices(1)->z = 400.0;
  ZONE zone_raised;
  raised.create_voronoi_surface(box(-100, -100, 100, 100), &zone_raised);
  EXPECT_EQ(cells_of(zone_raised), cells_of(zone));
}

TEST(DualCells, ABorderVertexOfThreeTrianglesIsClosedByTwoRays) {
  // The middle of the bottom row of two squares, each cut along a
  // different diagonal: two of its three circumcentres coincide, and the
  // gap of its fan lies on the border.
  SURFACE s;
  make_surface(s, {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}},
               {{1, 2, 5}, {1, 5, 4}, {2, 3, 6}, {2, 6, 5}});
  ZONE zone;
  s.create_voronoi_surface(box(-10, -10, 20, 10), &zone);
  ASSERT_EQ(zone.vectors.count(), 6);
  expect_cells({cells_of(zone)[1]}, {{{3, 1}, {3, 1}, {1, 1}, {1, -10}, {3, -10}}});
}

TEST(DualCells, ASurfaceReadAgainGetsTheCellsOfItsNewTriangles) {
  test::TempDir dir;
  const std::string first = dir / "first.txt";
  const std::string second = dir / "second.txt";
  test::write_file(first, "4\n0 0 0\n4 0 0\n4 2 0\n0 2 0\n2\n1 2 3\n1 3 4\n");
  test::write_file(second, "4\n0 0 0\n4 0 0\n4 2 0\n0 2 0\n2\n1 2 4\n2 3 4\n");
  SURFACE s;
  s.file_name = first;
  s.read_surface();
  s.vertices.number_list_of_vertex();
  ZONE before;
  s.create_voronoi_surface(box(-10, -10, 20, 10), &before);
  s.file_name = second;
  s.read_surface();
  s.vertices.number_list_of_vertex();
  ZONE after;
  s.create_voronoi_surface(box(-10, -10, 20, 10), &after);
  // Vertex 1 now has one triangle, vertex 2 two.
  ASSERT_EQ(after.vectors.count(), 4);
  EXPECT_EQ(cells_of(before)[0].size(), 5u);
  expect_cells({cells_of(after)[0]}, {{{2, 1}, {-10, 1}, {-10, -10}, {2, -10}}});
  EXPECT_EQ(cells_of(after)[1].size(), 5u);
}

void write_cells(const ZONE& zone, const std::string& path) {
  std::string text;
  std::int32_t k = 0;
  for (const auto& v : zone.vectors) {
    ++k;
    text += ftn::list_record(k, v->nb_vertices()) + "\n";
    for (const auto& [x, y] : points_of(*v)) text += ftn::list_record(x, y) + "\n";
  }
  write_text_file(path, text);
}

TEST(DualCells, DelaunayCellsAreScipysVoronoiRegions) {
  test::TempDir dir;
  const std::string script = std::string(VOROZO_TEST_DATA) + "/delaunay_cells.py";
  for (const char* seed : {"1", "2", "3"}) {
    SCOPED_TRACE(seed);
    std::vector<std::vector<Cell>> cells;
    for (const char* elevations : {"0", "1"}) {
      const std::string surface = dir / (std::string("surface") + elevations + ".txt");
      test::run_tool({test::python, script, "make", "300", seed, surface, elevations},
                     "python3-scipy");
      SURFACE s;
      s.file_name = surface;
      s.read_surface();
      s.vertices.number_list_of_vertex();
      ZONE zone;
      s.create_voronoi_surface(box(-5, -5, 105, 85), &zone);
      ASSERT_EQ(zone.vectors.count(), 300);
      cells.push_back(cells_of(zone));
      write_cells(zone, dir / "cells.txt");
      const ProgramResult r = test::run_tool(
          {test::python, script, "check", surface, dir / "cells.txt", "-5", "-5", "105", "85"},
          "python3-shapely");
      EXPECT_GT(std::stoi(r.output), 150) << r.output;
    }
    EXPECT_EQ(cells[0], cells[1]);  // elevations change nothing
  }
}

}  // namespace
}  // namespace vorozo
