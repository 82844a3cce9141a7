// Zone queries: boxes, nearest vertices and duplicate polylines.
#include "geometry/zone_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/error.hpp"
#include "geometry/zone.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;

// The -7 defaults match no box in these tests, so a call that leaves its outputs alone can be told
// from one that writes them.
struct Box {
  double x_min = -7, x_max = -7, y_min = -7, y_max = -7;
  bool operator==(const Box&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as Box; otherwise a failed comparison would not print the box in this form.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "[" << b.x_min << ", " << b.x_max << "] x [" << b.y_min << ", " << b.y_max << "]";
}

// Wraps a polyline so that tests can fill the list with values, which is separate from a zone's
// plain list. The wrapped polyline remains reachable through the item's vector member.
std::shared_ptr<VECTOR_WITH_VALUES> carried(std::shared_ptr<VECTOR> v) {
  auto item = std::make_shared<VECTOR_WITH_VALUES>();
  item->init_vector_with_values(std::move(v), true);
  return item;
}

TEST(ZoneQueries, BoxesOfPolylinesZonesAndSets) {
  Box b;
  find_minmax_vector(*polyline({{0, 5}, {2, -1}, {1, 3}}), b.x_min, b.x_max, b.y_min, b.y_max);
  EXPECT_EQ(b, (Box{0, 2, -1, 5}));
  find_minmax_vector(*polyline({{0, 5}, {2, -1}, {1, 3}}, true), b.x_min, b.x_max, b.y_min,
                     b.y_max);
  EXPECT_EQ(b, (Box{0, 2, -1, 5}));
  // An empty polyline does write its outputs, as an inverted box with minimum above maximum.
  // Merging that with a real box by minimum and maximum leaves the real one, whereas an empty zone
  // writes nothing, as the end of this test shows.
  find_minmax_vector(VECTOR(), b.x_min, b.x_max, b.y_min, b.y_max);
  EXPECT_EQ(b, (Box{1e300, -1e300, 1e300, -1e300}));

  ZONES set;
  ZONE& first = set.add_new_zone_zones();
  first.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0.5}}));
  first.vectors.add_to_list_of_vector(polyline({{0.5, 1}}));
  ZONE& second = set.add_new_zone_zones();
  second.vectors.add_to_list_of_vector(polyline({{5, -2}, {6, 3}}));
  // This polyline lies far outside the plain ones, so including it in the wrong search would move
  // the minimum to -10.
  second.vectors_with_values.add_to_list_of_vector_with_values(
      carried(polyline({{-10, -10}, {-9, -9}})));
  Box zone;
  first.find_minmax_zone(zone.x_min, zone.x_max, zone.y_min, zone.y_max);
  EXPECT_EQ(zone, (Box{0, 1, 0, 1}));
  set.find_minmax_zones(b.x_min, b.x_max, b.y_min, b.y_max);
  EXPECT_EQ(b, (Box{0, 6, -2, 3}));  // the used flags play no part
  // With values: the first zone has none and boxes as nothing.
  set.find_minmax_zones(b.x_min, b.x_max, b.y_min, b.y_max, true);
  EXPECT_EQ(b, (Box{-10, -9, -10, -9}));

  // Nothing to box leaves the outputs as they were.
  Box untouched;
  ZONE empty;
  empty.find_minmax_zone(untouched.x_min, untouched.x_max, untouched.y_min, untouched.y_max);
  ZONES none;
  none.find_minmax_zones(untouched.x_min, untouched.x_max, untouched.y_min, untouched.y_max);
  EXPECT_EQ(untouched, Box{});
}

TEST(ZoneQueries, NearestVertexOfAPolyline) {
  auto line = polyline({{1, 100}, {3, 0}});
  double d = 0.0;
  // Without a y the distance is taken along x alone, so x = 1 and x = 3 are both 1 away from 2 and
  // the 100 in y does not count.
  auto v = find_nearest_vertex_vector(*line, 2.0, std::nullopt, nullptr, nullptr, &d);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->y, 100.0);  // equally near: the first in walk order
  EXPECT_EQ(d, 1.0);
  v = find_nearest_vertex_vector(*line, 2.0, 0.0, nullptr, nullptr, &d);
  EXPECT_EQ(v->y, 0.0);
  EXPECT_EQ(d, 1.0);
  find_nearest_vertex_vector(*line, 2.0, 1.0, nullptr, nullptr, &d);
  EXPECT_DOUBLE_EQ(d, std::sqrt(2.0));
  // v still comes from the search at (2, 0), since the call just above drops its result. Comparing
  // pointers shows that no copy is made, so changing the returned vertex would change the
  // polyline.
  EXPECT_EQ(v, line->last()->vertex);  // the vertex itself, shared

  // A ring is searched once round, like an open polyline.
  auto square = polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(find_nearest_vertex_vector(*square, 9, 9)->x, 10.0);
  square->close_vector();
  v = find_nearest_vertex_vector(*square, 9, 9);
  EXPECT_EQ(v->x, 10.0);
  EXPECT_EQ(v->y, 10.0);
  // Bounds: from the second node to the third, both included.
  const SEGMENT_PTR* second = square->first()->next;
  // The corner (0, 10) is just 1 away from (0, 9) but lies outside the bounds, so (10, 10) wins
  // over (10, 0).
  v = find_nearest_vertex_vector(*square, 0, 9, second, second->next);
  EXPECT_EQ(v->x, 10.0);
  EXPECT_EQ(v->y, 10.0);
  // Equal bounds mean that one node, not a full turn of the ring.
  v = find_nearest_vertex_vector(*square, 0, 0, second, second);
  EXPECT_EQ(v->x, 10.0);
  EXPECT_EQ(v->y, 0.0);
  // An end that is not met: one turn from the start.
  auto other = polyline({{0, 0}});
  // The end node belongs to another polyline, so the walk cannot stop on it and has to end after
  // one turn. It still gets as far as (0, 10), which comes two nodes after the start.
  v = find_nearest_vertex_vector(*square, 0, 11, second, other->first());
  EXPECT_EQ(v->y, 10.0);
  EXPECT_EQ(v->x, 0.0);

  d = 0.0;
  EXPECT_EQ(find_nearest_vertex_vector(VECTOR(), 1, 1, nullptr, nullptr, &d), nullptr);
  EXPECT_EQ(d, 1e100);
}

TEST(ZoneQueries, NearestVertexOfASet) {
  ZONES none;
  EXPECT_EQ(none.find_nearest_vertex_zones(0, 0), nullptr);
  ZONES set;
  ZONE& both = set.add_new_zone_zones();
  // The plain polyline at (50, 50) hides the nearer one with values at (1, 1), which leaves (20,
  // 20) from the next zone as the answer.
  both.vectors.add_to_list_of_vector(polyline({{50, 50}}));
  both.vectors_with_values.add_to_list_of_vector_with_values(carried(polyline({{1, 1}})));
  ZONE& values_only = set.add_new_zone_zones();
  values_only.vectors_with_values.add_to_list_of_vector_with_values(carried(polyline({{20, 20}})));
  // The zone holding both kinds is searched through its plain polylines.
  auto v = set.find_nearest_vertex_zones(0, 0);
  EXPECT_EQ(v->x, 20.0);
  set.add_new_zone_zones().vectors.add_to_list_of_vector(polyline({{-2, 100}, {2, -100}}));
  v = set.find_nearest_vertex_zones(0);  // x alone: the first of the equally near
  EXPECT_EQ(v->y, 100.0);
  ZONES empty_lines;
  empty_lines.add_new_zone_zones().add_new_vector_zone();
  EXPECT_EQ(empty_lines.find_nearest_vertex_zones(0, 0), nullptr);
}

TEST(ZoneQueries, EqualVerticesWithAndWithoutTolerance) {
  const VERTEX a(1.0, 2.0, 3.0);
  EXPECT_TRUE(equal_vertices_tolerance(a, VERTEX(1.0, 2.0, 3.0)));
  EXPECT_FALSE(equal_vertices_tolerance(a, VERTEX(1.0 + 1e-12, 2.0, 3.0)));
  // The tolerance accepts 1e-9 in all three coordinates at once and refuses 2e-8 in one; without
  // the flag even 1e-12 makes the vertices differ.
  EXPECT_TRUE(equal_vertices_tolerance(a, VERTEX(1.0 + 1e-9, 2.0 - 1e-9, 3.0 + 1e-9), true));
  EXPECT_FALSE(equal_vertices_tolerance(a, VERTEX(1.0, 2.0, 3.0 + 2e-8), true));
  // The left vertex's dimension chooses the coordinates.
  EXPECT_TRUE(equal_vertices_tolerance(VERTEX(1.0), VERTEX(1.0, 50.0, 9.0)));
  EXPECT_TRUE(equal_vertices_tolerance(VERTEX(1.0, 2.0), VERTEX(1.0, 2.0, 9.0)));
  EXPECT_FALSE(equal_vertices_tolerance(VERTEX(1.0, 2.0, 5.0), VERTEX(1.0, 2.0)));
}

// used flags of the plain polylines of every zone, in order.
std::vector<bool> used_flags(const ZONES& set, bool with_values = false) {
  std::vector<bool> out;
  for (const auto& zone : set.zones) {
    if (with_values) {
      for (const auto& item : zone->vectors_with_values) out.push_back(item->vector->used);
    } else {
      for (const auto& v : zone->vectors) out.push_back(v->used);
    }
  }
  return out;
}

TEST(ZoneQueries, DuplicatesKeepTheLastOfEachGroup) {
  ZONES set;
  ZONE& zone = set.add_new_zone_zones();
  zone.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0}}));
  zone.vectors.add_to_list_of_vector(polyline({{1, 0}, {0, 0}}));
  zone.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0.5}}));
  // The result is true when the polyline has no match and may stay in use. The first has a twin in
  // the second, drawn backwards, and gives false; the third differs by 0.5 in y and gives true.
  EXPECT_FALSE(set.is_duplicate_vector_zones(1, 1, false));
  EXPECT_TRUE(set.is_duplicate_vector_zones(1, 3, false));
  // Polylines are settled in order, and one already switched off no longer counts as a match. The
  // first goes because the second equals it; the second then finds no used twin and stays.
  set.unselect_duplicates_zones(false);
  EXPECT_EQ(used_flags(set), (std::vector<bool>{false, true, true}));

  struct Case {
    const char* what;
    std::vector<std::shared_ptr<VECTOR>> lines;
    std::vector<bool> used;
  };
  const auto unused = [](std::shared_ptr<VECTOR> v) {
    v->used = false;
    return v;
  };
  // The first segment alone decides, in either direction, so lines that part after it still match,
  // while a single vertex has no segment and matches nothing.
  for (Case& c : std::vector<Case>{
           {"1e-9 apart",
            {polyline({{0, 0}, {1, 0}}), polyline({{1e-9, 0}, {1, 1e-9}})},
            {false, true}},
           {"2e-8 apart",
            {polyline({{0, 0}, {1, 0}}), polyline({{2e-8, 0}, {1, 0}})},
            {true, true}},
           {"longer lines sharing the first segment reversed",
            {polyline({{0, 0}, {1, 0}, {5, 5}}), polyline({{1, 0}, {0, 0}, {-3, 2}})},
            {false, true}},
           // In zone and list order: the first, the third, then the second.
           {"three of a kind",
            {polyline({{0, 0}, {1, 1}}), polyline({{0, 0}, {1, 1}}), polyline({{1, 1}, {0, 0}})},
            {false, true, false}},
           {"an unused one is neither changed nor compared",
            {polyline({{0, 0}, {1, 1}}), unused(polyline({{0, 0}, {1, 1}}))},
            {true, false}},
           {"one vertex", {polyline({{0, 0}}), polyline({{0, 0}})}, {true, true}},
           {"a ring shares its first segment",
            {polyline({{0, 0}, {1, 1}, {2, 0}}, true), polyline({{1, 1}, {0, 0}})},
            {false, true}},
       }) {
    SCOPED_TRACE(c.what);
    ZONES s;
    // Spread over two zones: the search crosses zones.
    ZONE& a = s.add_new_zone_zones();
    ZONE& b = s.add_new_zone_zones();
    // Even positions go to the first zone and odd ones to the second, so three lines are visited
    // as first, third, second, and the second is the one kept.
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      (i % 2 == 0 ? a : b).vectors.add_to_list_of_vector(c.lines[i]);
    }
    s.unselect_duplicates_zones(false);
    std::vector<bool> got;
    // The zones share these polylines, so the flags can be read back here in the order of the case
    // rather than of the zones.
    for (const auto& line : c.lines) got.push_back(line->used);
    EXPECT_EQ(got, c.used);
  }

  // The polylines with values, through the polylines they carry.
  ZONES values;
  ZONE& z = values.add_new_zone_zones();
  z.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0}}));
  z.vectors.add_to_list_of_vector(polyline({{0, 0}, {1, 0}}));
  z.vectors_with_values.add_to_list_of_vector_with_values(carried(polyline({{0, 0}, {1, 0}})));
  z.vectors_with_values.add_to_list_of_vector_with_values(carried(polyline({{1, 0}, {0, 0}})));
  values.unselect_duplicates_zones(true);
  EXPECT_EQ(used_flags(values, true), (std::vector<bool>{false, true}));
  EXPECT_EQ(used_flags(values), (std::vector<bool>{true, true}));
  // Zones and polylines are numbered from 1. There is no zone 2 here, and the list with values
  // holds two items, so 3 is past its end.
  EXPECT_THROW(values.is_duplicate_vector_zones(2, 1, false), ArgumentError);
  EXPECT_THROW(values.is_duplicate_vector_zones(1, 3, true), ArgumentError);
}

// The indexed search gives what asking is_duplicate_vector_zones for each
// polyline in order gives, on sets crowded with near and exact matches.
TEST(ZoneQueries, UnselectDuplicatesMatchesThePlainSearch) {
  // A fixed seed makes a failing round come back on the next run.
  std::mt19937 random(20240517);
  // The gaps between these offsets range from a few 1e-9, through values close to the limit, to
  // 1e-3. Near matches do not chain: A may match B and B match C without A matching C, so the
  // order of the search affects the result.
  const double offsets[] = {0.0, 4e-9, -6e-9, 1.2e-8, -2.5e-8, 1e-3};
  for (int round = 0; round < 30; ++round) {
    ZONES indexed;
    ZONES plain;
    for (int z = 0; z < 3; ++z) {
      ZONE& zi = indexed.add_new_zone_zones();
      ZONE& zp = plain.add_new_zone_zones();
      const int n = 20 + static_cast<int>(random() % 30);
      for (int k = 0; k < n; ++k) {
        auto coordinate = [&] {
          // Three base values make collisions frequent. Odd rounds scale them by 1e6, where
          // neighbouring doubles are about 1e-10 apart, so the offsets survive but get rounded.
          return static_cast<double>(random() % 3) * (round % 2 == 0 ? 1.0 : 1e6) +
                 offsets[random() % 6];
        };
        const int dimension = 1 + static_cast<int>(random() % 3);
        const int vertices = random() % 10 == 0 ? 1 : 2 + static_cast<int>(random() % 2);
        auto vi = std::make_shared<VECTOR>();
        auto vp = std::make_shared<VECTOR>();
        for (int j = 0; j < vertices; ++j) {
          const double x = coordinate(), y = coordinate(), w = coordinate();
          // Both sets need polylines of their own because each search writes the used flags;
          // sharing them would let the first search decide the second.
          for (VECTOR* v : {vi.get(), vp.get()}) {
            if (dimension == 1) {
              v->add_vertex_xyz_vector(x);
            } else if (dimension == 2) {
              v->add_vertex_xyz_vector(x, y);
            } else {
              v->add_vertex_xyz_vector(x, y, w);
            }
          }
        }
        vi->used = vp->used = random() % 8 != 0;
        zi.vectors.add_to_list_of_vector(vi);
        zp.vectors.add_to_list_of_vector(vp);
      }
    }
    indexed.unselect_duplicates_zones(false);
    for (int z = 1; z <= plain.zones.count(); ++z) {
      for (int k = 1; k <= plain.zones(z)->vectors.count(); ++k) {
        VECTOR& v = *plain.zones(z)->vectors(k);
        // Writing the answer back at once matters: later polylines must no longer see this one if
        // it was switched off. The test on used keeps a polyline that started unused from being
        // switched on.
        if (v.used) v.used = plain.is_duplicate_vector_zones(z, k, false);
      }
    }
    ASSERT_EQ(used_flags(indexed), used_flags(plain)) << "round " << round;
  }
}

}  // namespace
}  // namespace vorozo
