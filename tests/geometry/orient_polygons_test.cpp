/*
 * Checks that orienting a zone turns its rings by nesting depth: by default a ring inside an even
 * number of others runs counter-clockwise and the rest clockwise, and the flag swaps the two.
 * Orienting also reorders and renumbers the list, so the tests compare names, senses and indices
 * position by position. Small squares with known answers come first; then a random set is oriented
 * both by the zone and by a plain pairwise count, and the two must agree. Vectors are changed in
 * place through shared pointers, so the random test builds separate rings for each run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "geometry/zone.hpp"

#include "outline_support.hpp"

namespace vorozo {
namespace {

using test::twice_signed_area;
using test::Xy;
using test::xy_of;

// The points go in as given, which fixes the starting sense. With closed false the result stays an
// open polyline, which encloses nothing in these tests.
std::shared_ptr<VECTOR> ring(const std::vector<Xy>& points, bool closed = true) {
  auto v = std::make_shared<VECTOR>();
  for (const Xy& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v->close_vector();
  return v;
}

// A square from (c, c) to (c + s, c + s), counter-clockwise or clockwise.
std::shared_ptr<VECTOR> square(double c, double s, bool ccw = true, const std::string& name = "") {
  std::vector<Xy> p{{c, c}, {c + s, c}, {c + s, c + s}, {c, c + s}};
  // Same start corner, other way round: square(0, 1, false) runs (0,0), (0,1), (1,1), (1,0), so
  // its first edge is the left side, not the bottom.
  if (!ccw) p = {{c, c}, {c, c + s}, {c + s, c + s}, {c + s, c}};
  auto v = ring(p);
  v->name = name;
  return v;
}

// -1 counter-clockwise, 1 clockwise, 0 flat, from the vertices as they stand.
int sense(const VECTOR& v) {
  // The sum closes back to the first vertex, so an open polyline gets a sense too. For square(0,
  // 1) it is 2, which gives -1.
  const double s = twice_signed_area(xy_of(v));
  return s > 0.0 ? -1 : s < 0.0 ? 1 : 0;
}

// Shares its vectors with the test, which can inspect its own pointers afterwards. Each vector
// stores the address of the zone member, so a Zone must stay where it was built: the vectors of a
// copy would still point to the first one.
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
  // Orienting changes the vectors even though the table is const, since only the pointers are
  // const; each case therefore has vectors of its own.
  struct Case {
    std::string name;
    std::vector<std::shared_ptr<VECTOR>> vectors;
    bool flag;
    std::vector<std::string> order;
    std::vector<int> senses;
  };
  // A vector inside no other moves to the front when its turn comes: first is already at 1, then
  // second swaps with it, which gives second, first. The open polyline is itself reversed but does
  // not count as a container, so the square within it has depth 0 and comes first.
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
      // The stored orientation is compared for closed vectors only; senses() has already covered
      // the open one. List positions start at 1 and senses() at 0, hence i - 1.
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
  // An index that numbering would not give shows that a lone vector is not renumbered, though it
  // is still reversed.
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
  // Only outer lies in no other ring, so it trades places with the vector at 1, and empty ends up
  // last. The first edge of inner has its middle at (2,1), inside outer, so inner has depth 1 and
  // turns clockwise.
  Zone mixed({empty, point, inner, outer});
  mixed.zone.orient_polygons_zone();
  EXPECT_EQ(empty->area, -9999.0);
  EXPECT_EQ(mixed.names(), (std::vector<std::string>{"outer", "point", "inner", "empty"}));
  EXPECT_EQ(sense(*outer), -1);
  EXPECT_EQ(sense(*inner), 1);
}

// The nesting test tried on every pair, renumbering at each step: what
// the orientation must agree with, however it finds the candidate rings.
void orient_by_every_pair(ZONE& zone, bool clockwise_outside) {
  const std::int32_t n = zone.vectors.count();
  for (std::int32_t i = 1; i <= n; ++i) {
    if (zone.vectors(i) == nullptr || zone.vectors(i)->nb_vertices() == 0) continue;
    VECTOR& v = *zone.vectors(i);
    v.compute_area_vector();
    std::int32_t count = 0;
    // The test point needs a first edge, hence two vertices, and nesting needs a second vector.
    const bool nests = n >= 2 && v.nb_vertices() >= 2;
    if (nests) {
      const VERTEX& a = *v.first()->vertex;
      const VERTEX& b = *v.first()->next->vertex;
      // The middle of the first edge stands for the whole ring. For square(2, 2) it is (3,2),
      // which lies inside square(0, 10) and adds one to the count.
      VERTEX middle((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
      middle.dimension = a.dimension;
      for (std::int32_t j = 1; j <= n; ++j) {
        VECTOR* other = zone.vectors(j).get();
        // The ring itself is left out because the point lies on its outline, and the inside test
        // includes the bounds.
        if (j != i && other != nullptr && other->nb_vertices() >= 2 &&
            middle.isinside_vector_vertex(*other))
          ++count;
      }
    }
    if (n >= 2) {
      // Earlier swaps have moved vectors, so the numbers are refreshed before v.index is read. A
      // swap with position 1 brings a vector already visited to position i, so the loop still
      // meets each one once. The reference v names the vector, not its slot, and stays valid.
      zone.vectors.number_list_of_vector();
      if (nests && count == 0 && v.index > 1) zone.swap_vectors_zone(v.index, 1, false);
    }
    // Depth 0 without the flag compares true with false and gives -1, counter-clockwise; depth 1
    // gives 1. An orientation of 0 has no sense to correct, so such a vector is not reversed.
    const std::int8_t wanted = (count % 2 == 0) == clockwise_outside ? 1 : -1;
    if (v.orientation != 0 && v.orientation != wanted) v.reverse_vector();
  }
}

TEST(OrientPolygons, AgreesWithEveryPairTried) {
  // Squares nested several deep, side by side, sharing edges and corners,
  // overlapping; a ring far away; open, one-vertex, flat and empty ones.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> corner(0, 60), size(1, 30), sense_of(0, 1);
  struct Made {
    std::vector<Xy> points;
    bool closed = true;
  };
  // Plain points are kept rather than vectors, so that every run can start from rings in their
  // first state.
  std::vector<Made> made;
  for (int k = 0; k < 400; ++k) {
    // Whole-number corners from 0 to 60 and sides from 1 to 30 make shared edges and corners
    // likely, and doubles hold them exactly.
    const double x = corner(random), y = corner(random), s = size(random);
    std::vector<Xy> p{{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
    if (sense_of(random) == 1) std::reverse(p.begin(), p.end());
    made.push_back({p});
  }
  made.push_back({{{1e6, 1e6}, {1e6 + 1, 1e6}, {1e6, 1e6 + 1}}});
  made.push_back({{{5, 5}, {40, 5}, {40, 40}}, false});
  made.push_back({{{7, 7}}, false});
  made.push_back({{{0, 0}, {3, 0}, {1, 0}}});
  made.push_back({{}, false});
  for (const bool clockwise_outside : {false, true}) {
    std::vector<std::shared_ptr<VECTOR>> fast_rings, slow_rings;
    for (std::size_t k = 0; k < made.size(); ++k) {
      for (auto* rings : {&fast_rings, &slow_rings}) {
        rings->push_back(ring(made[k].points, made[k].closed));
        // The number in the name identifies the ring, so comparing names compares the final order.
        rings->back()->name = std::to_string(k);
      }
    }
    Zone fast(fast_rings), slow(slow_rings);
    fast.zone.orient_polygons_zone(clockwise_outside);
    orient_by_every_pair(slow.zone, clockwise_outside);
    EXPECT_EQ(fast.names(), slow.names());
    EXPECT_EQ(fast.senses(), slow.senses());
    for (std::int32_t i = 1; i <= fast.zone.vectors.count(); ++i) {
      EXPECT_EQ(fast.zone.vectors(i)->index, slow.zone.vectors(i)->index) << i;
      EXPECT_EQ(fast.zone.vectors(i)->orientation, slow.zone.vectors(i)->orientation) << i;
    }
  }
}

TEST(OrientPolygons, ZonesAreTreatedApart) {
  ZONES set;
  // The reference a is still used after b is added, so the set must keep its zones in place as it
  // grows.
  ZONE& a = set.add_new_zone_zones();
  ZONE& b = set.add_new_zone_zones();
  auto outer = square(0, 10, true);
  auto inner = square(2, 2, true);
  a.vectors.add_to_list_of_vector(outer);
  b.vectors.add_to_list_of_vector(inner);
  set.orient_polygons_zones();
  // Taken together, inner would have depth 1 and turn clockwise; alone in its zone it has depth 0,
  // like outer.
  EXPECT_EQ(sense(*outer), -1);
  EXPECT_EQ(sense(*inner), -1);
  set.orient_polygons_zones(true);
  EXPECT_EQ(sense(*outer), 1);
  EXPECT_EQ(sense(*inner), 1);
}

}  // namespace
}  // namespace vorozo
