/*
 * Tests whether a point lies inside a closed vector, inside a zone with holes, or on a polyline.
 * Small tables fix the rules for bounds, open vectors and repeated vertices. A larger test writes
 * polygons and points to a file, lets a shapely script judge them, and reads the answers back in
 * the same order, so the writing and reading loops must stay in step. Polygons are tried in both
 * directions, because the answer must not depend on the sense of the ring.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"
#include "support/test_support.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::make_vector;
using test::Pt;

TEST(PointInPolygon, InsideAClosedVectorBoundsIncluded) {
  struct Case {
    const char* what;
    std::vector<Pt> polygon;
    bool closed;
    Pt point;
    bool inside;
  };
  const std::vector<Pt> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // At height 1 the outline only touches the tip (2,1): both edges there rise to height 2. A
  // horizontal line through the tip therefore meets the outline without crossing it, and a method
  // that counts crossings must not let the tip flip the answer for the lobes on either side.
  const std::vector<Pt> peak = {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {2, 1}, {1, 2}, {0, 2}};
  const Case cases[] = {
      {"square, centre", square, true, {0.5, 0.5}, true},
      {"square, right of it", square, true, {1.5, 0.5}, false},
      {"square, above it", square, true, {0.5, 1.5}, false},
      {"square, left side", square, true, {0, 0.5}, true},
      {"square, right side", square, true, {1, 0.5}, true},
      {"square, bottom side", square, true, {0.5, 0}, true},
      {"square, top side", square, true, {0.5, 1}, true},
      {"square, corner", square, true, {0, 0}, true},
      {"square, left of a corner", square, true, {-0.5, 0}, false},
      {"open square", square, false, {0.5, 0.5}, false},
      {"peak, left lobe at the peak's height", peak, true, {0.5, 1}, true},
      {"peak, right lobe at the peak's height", peak, true, {3.5, 1}, true},
      {"peak, the tip itself", peak, true, {2, 1}, true},
      {"peak, in the notch", peak, true, {2, 1.5}, false},
      {"peak, below the tip", peak, true, {2, 0.5}, true},
      {"repeated vertices",
       {{0, 0}, {0, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 2}, {0, 2}, {0, 0}},
       true,
       {1, 1},
       true},
      {"repeated vertex at the point's height",
       {{0, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 2}, {0, 2}},
       true,
       {3, 1},
       false},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<Pt> points = c.polygon;
      if (reversed) std::reverse(points.begin(), points.end());
      // A new vector for each direction, so that no orientation stored by an earlier call is
      // carried over.
      auto v = make_vector(points, c.closed);
      EXPECT_EQ(VERTEX(c.point.x, c.point.y).isinside_vector_vertex(*v), c.inside)
          << c.what << (reversed ? ", reversed" : "");
    }
  }
  // The orientation is computed and kept.
  auto v = make_vector(square, true);
  // Zero before the call shows that the values below come from the inside test itself, which
  // changes the vector it is given.
  EXPECT_EQ(v->orientation, 0);
  VERTEX(0.5, 0.5).isinside_vector_vertex(*v);
  EXPECT_EQ(v->orientation, -1);
  EXPECT_EQ(v->area, 1.0);
}

// Points at heights within 1e-8 and 1e-12 of a vertex's, across the whole
// width of the polygon, against shapely: no point farther than the inside
// test's tolerance (1e-8) from the outline is misjudged.
TEST(PointInPolygon, PointsNearVertexHeightsAgreeWithShapely) {
  struct Polygon {
    std::vector<Pt> vertices;
    std::vector<Pt> points;
  };
  std::vector<Polygon> polygons;
  // A five-vertex polygon, then star-shaped ones of 5 to 12 vertices.
  polygons.push_back({{{0, 0}, {4, 0.5}, {5, 3}, {2, 4}, {-1, 2.5}}, {}});
  std::mt19937 random(20260101);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < 60; ++k) {
    Polygon p;
    // Gives 5 to 12 vertices. Odd k also moves the polygon far from the origin, where neighbouring
    // doubles are about 3e-11 apart: there an offset of 1e-12 rounds away and the point falls
    // exactly at the vertex height.
    const int n = 5 + k % 8;
    const double cx = k % 2 ? 150000.0 : 0.0, cy = k % 2 ? 170000.0 : 0.0;
    for (int i = 0; i < n; ++i) {
      // Each vertex strays by less than 0.8 of a step, so the angles keep increasing. With five
      // vertices the widest gap is below 1.8 * 72 = 129.6 degrees, under a half turn, so the
      // centre stays inside and the sides do not cross.
      const double a = 2.0 * std::numbers::pi * (i + 0.8 * unit(random)) / n;
      const double r = 1.0 + 9.0 * unit(random);
      p.vertices.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygons.push_back(p);
  }
  for (Polygon& p : polygons) {
    double lo = p.vertices[0].x, hi = lo;
    for (const Pt& v : p.vertices) {
      lo = std::min(lo, v.x);
      hi = std::max(hi, v.x);
    }
    for (const Pt& v : p.vertices) {
      for (const double dy : {-1e-8, -5e-9, -1e-12, 0.0, 1e-12, 5e-9, 1e-8}) {
        for (int s = 0; s <= 40; ++s) {
          // The 41 positions run from 0.5 left of the polygon to 0.5 right of it. The first
          // polygon spans -1 to 5, so its points go from -1.5 to 5.5 in steps of 0.175.
          p.points.push_back({lo - 0.5 + (hi - lo + 1.0) * s / 40.0, v.y + dy});
        }
      }
    }
  }
  const test::TempDir dir;
  std::string text;
  for (const Polygon& p : polygons) {
    // Both counts come first, then the vertices, then the points, one pair of coordinates to a
    // line.
    text += "polygon " + std::to_string(p.vertices.size()) + " " + std::to_string(p.points.size()) +
            "\n";
    for (const std::vector<Pt>* list : {&p.vertices, &p.points}) {
      for (const Pt& q : *list) {
        ftn::append_scientific(text, q.x, 25, 16);  // 17 digits: the exact double
        ftn::append_scientific(text, q.y, 25, 16);
        text += '\n';
      }
    }
  }
  test::write_file(dir / "points.in", text);
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/shapely_points_inside.py",
                  dir / "points.in", dir / "points.out"},
                 "python3-shapely");
  ftn::ListReader reader = ftn::ListReader::from_file(dir / "points.out");
  int judged = 0, misjudged = 0;
  for (const Polygon& p : polygons) {
    for (const bool reversed : {false, true}) {
      std::vector<Pt> vertices = p.vertices;
      if (reversed) std::reverse(vertices.begin(), vertices.end());
      auto polygon = make_vector(vertices, true);
      // Both directions are checked against the same answers, so each pass reads from a copy. The
      // reader itself moves on to the next polygon only after the reversed pass.
      ftn::ListReader answers = reader;
      for (const Pt& q : p.points) {
        std::int32_t inside = 0;
        double distance = 0.0;
        ASSERT_TRUE(answers.read(inside, distance));
        if (distance <= 1e-8) continue;  // within the tolerance: either answer
        ++judged;
        if (VERTEX(q.x, q.y).isinside_vector_vertex(*polygon) != (inside == 1)) {
          ++misjudged;
          ADD_FAILURE() << "(" << q.x << ", " << q.y << ") is " << distance << " from the outline"
                        << (reversed ? ", reversed" : "");
          // Ends the test at the eleventh misjudged point, to keep the output of a broad failure
          // short.
          if (misjudged > 10) return;
        }
      }
      if (reversed) reader = answers;
    }
  }
  // Guards against a run where nearly all points are skipped as too close. The polygons have 507
  // vertices, each with 7 * 41 = 287 points, so two directions give 291018 tests before skipping.
  EXPECT_GT(judged, 100000);
}

TEST(PointInPolygon, ZonesWithHolesAndIslands) {
  ZONE zone;
  zone.vectors.add_to_list_of_vector(make_vector({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true));
  zone.vectors.add_to_list_of_vector(make_vector({{2, 2}, {2, 8}, {8, 8}, {8, 2}}, true));
  zone.vectors.add_to_list_of_vector(make_vector({{4, 4}, {6, 4}, {6, 6}, {4, 6}}, true));
  zone.vectors.add_to_list_of_vector(make_vector({{20, 20}, {30, 20}, {30, 30}}));  // open
  struct Case {
    Pt point;
    bool inside;
  };
  // A point is inside when an odd number of closed rings hold it: (5,5) lies in three, (3,3) in
  // two. The point (2,5) is on the side of the hole, which counts as in the hole, so it is outside
  // the zone. The open vector around (25,22) adds nothing.
  const Case cases[] = {
      {{1, 1}, true}, {{3, 3}, false},  {{5, 5}, true},    {{7, 5}, false},
      {{9, 5}, true}, {{11, 5}, false}, {{25, 22}, false}, {{2, 5}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VERTEX(c.point.x, c.point.y).isinside_zone_vertex(zone), c.inside)
        << "(" << c.point.x << ", " << c.point.y << ")";
  }
  EXPECT_FALSE(VERTEX(1, 1).isinside_zone_vertex(ZONE{}));
}

// A segment owns its end but not its start, so a shared vertex belongs to the segment before it.
// The first vertex of an open vector has no such segment and is not on it. The allowed offset
// grows with length: 1e-10 passes on a segment of length 1, where the limit is 1e-8.
TEST(PointInPolygon, OnAPolyline) {
  struct Case {
    const char* what;
    Pt point;
    bool on;
  };
  // (0,0) -> (1,0) -> (1,1)
  const Case cases[] = {
      {"inside the first segment", {0.5, 0}, true},
      {"end of the first segment", {1, 0}, true},
      {"end of the last segment", {1, 1}, true},
      {"first vertex of the open vector", {0, 0}, false},
      {"behind the first segment's start", {-0.5, 0}, false},
      {"beyond the last segment's end", {1, 2}, false},
      {"mirrored across the x axis", {1, -0.5}, false},
      {"off the line", {0.5, 0.1}, false},
      {"slightly off, within length times 1e-8", {0.5, 1e-10}, true},
  };
  auto v = make_vector({{0, 0}, {1, 0}, {1, 1}});
  for (const Case& c : cases) {
    EXPECT_EQ(VERTEX(c.point.x, c.point.y).ison_vector_vertex(*v), c.on) << c.what;
  }
  EXPECT_EQ(v->first()->length, 1.0) << "lengths refreshed";
  // On a ring the first vertex ends the closing segment.
  auto ring = make_vector({{0, 0}, {1, 0}, {1, 1}}, true);
  // The closing segment runs from (1,1) back to (0,0), so it owns the first vertex and also holds
  // (0.5,0.5).
  EXPECT_TRUE(VERTEX(0, 0).ison_vector_vertex(*ring));
  EXPECT_TRUE(VERTEX(0.5, 0.5).ison_vector_vertex(*ring));
}

}  // namespace
}  // namespace vorozo
