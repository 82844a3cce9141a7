#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/zone.hpp"

#include "outline_support.hpp"

namespace vorozo {
namespace {

using test::twice_signed_area;
using test::Xy;
using test::xy_of;

std::shared_ptr<VECTOR> ring(const std::vector<Xy>& points, bool closed = true) {
  auto v = std::make_shared<VECTOR>();
  for (const Xy& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v->close_vector();
  return v;
}

// A square from (c, c) to (c + s, c + s), counter-clockwise or clockwise.
std::shared_ptr<VECTOR> square(double c, double s, bool ccw = true, const std::string& name = "") {
  std::vector<Xy> p{{c, c}, {c + s, c}, {c + s, c + s}, {c, c + s}};
  if (!ccw) p = {{c, c}, {c, c + s}, {c + s, c + s}, {c + s, c}};
  auto v = ring(p);
  v->name = name;
  return v;
}

// -1 counter-clockwise, 1 clockwise, 0 flat, from the vertices as they stand.
int sense(const VECTOR& v) {
  const double s = twice_signed_area(xy_of(v));
  return s > 0.0 ? -1 : s < 0.0 ? 1 : 0;
}

struct Zone {
  ZONE zone;
  explicit Zone(const std::vector<std::shared_ptr<VECTOR>>& vectors) {
    for (const auto& v : vectors) {
      v->parent_zone = &zone;
      zone.vectors.add_to_list_of_vector(v);
      v->index = zone.vectors.count();
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& v : zone.vectors) out.push_back(v->name);
    return out;
  }
  std::vector<int> senses() const {
    std::vector<int> out;
    for (const auto& v : zone.vectors) out.push_back(sense(*v));
    return out;
  }
};

using ::testing::ElementsAre;

TEST(OrientPolygons, NestingDecidesTheSense) {
  struct Case {
    std::string name;
    std::vector<std::shared_ptr<VECTOR>> vectors;
    bool flag;
    std::vector<std::string> order;
    std::vector<int> senses;
  };
  const std::vector<Case> cases{
      {"a clockwise square alone", {square(0, 1, false, "a")}, false, {"a"}, {-1}},
      {"a square with a square inside",
       {square(0, 10, true, "outer"), square(2, 2, true, "inner")},
       false,
       {"outer", "inner"},
       {-1, 1}},
      {"the same with the flag",
       {square(0, 10, true, "outer"), square(2, 2, true, "inner")},
       true,
       {"outer", "inner"},
       {1, -1}},
      {"three nested squares",
       {square(0, 10, false, "a"), square(1, 8, false, "b"), square(2, 6, false, "c")},
       false,
       {"a", "b", "c"},
       {-1, 1, -1}},
      {"two separate squares change places",
       {square(0, 1, true, "first"), square(5, 1, true, "second")},
       false,
       {"second", "first"},
       {-1, -1}},
      {"a hole listed before its outline",
       {square(2, 2, true, "hole"), square(0, 10, true, "outer")},
       false,
       {"outer", "hole"},
       {-1, 1}},
      {"an open polyline around a polygon",
       {ring({{-5, -5}, {-5, 20}, {20, 20}, {20, -5}}, false), square(0, 1, true, "inside")},
       false,
       {"inside", "vector"},
       {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& v : c.vectors) {
      if (v->name.empty()) v->name = "vector";
    }
    Zone z(c.vectors);
    z.zone.orient_polygons_zone(c.flag);
    EXPECT_EQ(z.names(), c.order);
    EXPECT_EQ(z.senses(), c.senses);
    for (std::int32_t i = 1; i <= z.zone.vectors.count(); ++i) {
      EXPECT_EQ(z.zone.vectors(i)->index, i);
      if (z.zone.vectors(i)->closed()) {
        EXPECT_EQ(z.zone.vectors(i)->orientation, z.senses()[i - 1]);
      }
    }
  }
}

TEST(OrientPolygons, FlatLoneAndEmptyVectors) {
  // Zero area keeps its order; a lone polyline keeps its index.
  auto flat = ring({{0, 0}, {2, 0}, {1, 0}});
  auto alone = square(0, 1, false);
  Zone one({alone});
  alone->index = 7;
  one.zone.orient_polygons_zone();
  EXPECT_EQ(alone->index, 7);
  EXPECT_EQ(sense(*alone), -1);
  Zone zero({flat});
  zero.zone.orient_polygons_zone(true);
  EXPECT_THAT(xy_of(*flat), ElementsAre(Xy{0, 0}, Xy{2, 0}, Xy{1, 0}));
  EXPECT_EQ(flat->orientation, 0);

  // Without vertices: left alone. A single vertex inside a square: no test
  // point, stays in place, contains nothing.
  auto empty = std::make_shared<VECTOR>();
  auto point = ring({{3, 3}}, false);
  point->name = "point";
  auto outer = square(0, 10, false, "outer");
  auto inner = square(1, 1, true, "inner");
  empty->name = "empty";
  Zone mixed({empty, point, inner, outer});
  mixed.zone.orient_polygons_zone();
  EXPECT_EQ(empty->area, -9999.0);
  EXPECT_EQ(mixed.names(), (std::vector<std::string>{"outer", "point", "inner", "empty"}));
  EXPECT_EQ(sense(*outer), -1);
  EXPECT_EQ(sense(*inner), 1);
}

TEST(OrientPolygons, ZonesAreTreatedApart) {
  ZONES set;
  ZONE& a = set.add_new_zone_zones();
  ZONE& b = set.add_new_zone_zones();
  auto outer = square(0, 10, true);
  auto inner = square(2, 2, true);
  a.vectors.add_to_list_of_vector(outer);
  b.vectors.add_to_list_of_vector(inner);
  set.orient_polygons_zones();
  EXPECT_EQ(sense(*outer), -1);
  EXPECT_EQ(sense(*inner), -1);
  set.orient_polygons_zones(true);
  EXPECT_EQ(sense(*outer), 1);
  EXPECT_EQ(sense(*inner), 1);
}

}  // namespace
}  // namespace vorozo
