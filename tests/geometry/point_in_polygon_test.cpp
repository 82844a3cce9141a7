#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"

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
      auto v = make_vector(points, c.closed);
      EXPECT_EQ(VERTEX(c.point.x, c.point.y).isinside_vector_vertex(*v), c.inside)
          << c.what << (reversed ? ", reversed" : "");
    }
  }
  // The orientation is computed and kept.
  auto v = make_vector(square, true);
  EXPECT_EQ(v->orientation, 0);
  VERTEX(0.5, 0.5).isinside_vector_vertex(*v);
  EXPECT_EQ(v->orientation, -1);
  EXPECT_EQ(v->area, 1.0);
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
  EXPECT_TRUE(VERTEX(0, 0).ison_vector_vertex(*ring));
  EXPECT_TRUE(VERTEX(0.5, 0.5).ison_vector_vertex(*ring));
}

}  // namespace
}  // namespace vorozo
