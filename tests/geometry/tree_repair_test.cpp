// Repair of reach ends: reaches cut where the free end of a tree lies on
// them, and free ends moved onto near ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "geometry/tree_zones.hpp"

#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;

// A reach of 2-D vertices that still carry z.
VECTOR& flat_reach(TREE_ZONES& set, std::int32_t z, const std::vector<Xyz>& points,
                   bool with_values = false) {
  VECTOR& v =
      with_values ? test::add_reach_with_values(set, z, points) : test::add_reach(set, z, points);
  for (SEGMENT_PTR* node = v.first(); node != nullptr; node = node->next) {
    node->vertex->dimension = 2;
  }
  return v;
}

std::vector<std::array<double, 2>> repaired_xy(const VECTOR& v) {
  std::vector<std::array<double, 2>> xy;
  v.get_xy_vector(xy);
  return xy;
}

std::multiset<std::size_t> node_sizes(const TREE_ZONES& set) {
  std::multiset<std::size_t> sizes;
  for (std::int32_t t = 1; t <= set.nb_trees(); ++t) {
    for (const auto& node : set.tree(t).nodes.slots()) sizes.insert(node->keys.size());
  }
  return sizes;
}

TEST(CutReaches, AFreeEndInTheMiddleOfAReachCutsIt) {
  for (const bool with_values : {false, true}) {
    SCOPED_TRACE(with_values);
    auto set = test::tree_set(2);
    VECTOR& main = flat_reach(*set, 1, {{0, 0, 0}, {10, 0, 7}}, with_values);
    VECTOR& tributary = with_values ? test::add_reach_with_values(*set, 2, {{5, 5, 3}, {5, 0, 2}})
                                    : test::add_reach(*set, 2, {{5, 5, 3}, {5, 0, 2}});
    const std::shared_ptr<VERTEX> v2 = main.last()->vertex;
    set->cut_reaches_at_tree_ends_tree_zones(with_values);
    EXPECT_EQ(set->nb_trees(), 2);  // the trees from before the cut stay

    const ZONE& zone = *set->zones(1);
    const VECTOR* piece = nullptr;
    if (with_values) {
      ASSERT_EQ(zone.vectors_with_values.count(), 2);
      piece = zone.vectors_with_values(2)->vector.get();
      EXPECT_EQ(zone.vectors_with_values(2)->nb_groups(), zone.vectors_with_values(1)->nb_groups());
    } else {
      ASSERT_EQ(zone.vectors.count(), 2);
      piece = zone.vectors(2).get();
    }
    EXPECT_EQ(repaired_xy(main), (std::vector<std::array<double, 2>>{{0, 0}, {5, 0}}));
    EXPECT_EQ(repaired_xy(*piece), (std::vector<std::array<double, 2>>{{5, 0}, {10, 0}}));
    // The reach's end vertex moved, z kept; the new reach has x and y only.
    EXPECT_EQ(main.last()->vertex, v2);
    EXPECT_EQ(v2->z, 7.0);
    EXPECT_EQ(piece->first()->vertex->dimension, 2);
    EXPECT_TRUE(piece->used);
    EXPECT_EQ(piece->parent_zone, &zone);
    // Plain: the free end became 2-D; with values it is left alone.
    EXPECT_EQ(tributary.last()->vertex->dimension, with_values ? 3 : 2);

    set->reset_trees_tree_zones();
    set->create_trees_tree_zones();
    ASSERT_EQ(set->nb_trees(), 1);
    EXPECT_EQ(node_sizes(*set), (std::multiset<std::size_t>{3}));
  }
}

TEST(CutReaches, WhereNothingIsCut) {
  struct Case {
    const char* what;
    Xyz end;           // of the tributary, coming from (x, 5)
    bool used = true;  // the main reach's flag
    int dimension;     // of the free end afterwards
  };
  const Case cases[] = {
      {"within 1e-8 after an inner vertex", {4 + 5e-9, 0, 2}, true, 2},
      {"within 1e-8 before an inner vertex", {4 - 5e-9, 0, 2}, true, 2},
      {"on an unused reach", {7, 0, 2}, false, 3},
      {"behind the reach's start", {-3, 0, 2}, true, 3},
      {"beside the reach", {7, 1e-3, 2}, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = test::tree_set(2);
    VECTOR& main = flat_reach(*set, 1, {{0, 0, 0}, {4, 0, 1}, {10, 0, 1}});
    main.used = c.used;
    // Its free end is its start, which lies on no segment of its own.
    VECTOR& tributary = test::add_reach(*set, 2, {c.end, {c.end[0], 5, 3}});
    set->cut_reaches_at_tree_ends_tree_zones(false);
    EXPECT_EQ(set->zones(1)->vectors.count(), 1);
    EXPECT_EQ(main.nb_vertices(), 3);
    EXPECT_EQ(main.last()->vertex->x, 10.0);
    EXPECT_EQ(tributary.first()->vertex->dimension, c.dimension);
  }
}

TEST(CutReaches, AReachOfSeveralSegmentsIsCutOnTheSegmentThePointLiesOn) {
  auto set = test::tree_set(2);
  VECTOR& main = flat_reach(*set, 1, {{0, 0, 0}, {4, 0, 1}, {10, 0, 2}, {10, 10, 3}});
  const std::shared_ptr<VERTEX> third = main.first()->next->next->vertex;
  test::add_reach(*set, 2, {{7, 5, 3}, {7, 0, 2}});
  // A second tributary lies on the part that the first one's cut makes.
  test::add_reach(*set, 2, {{15, 6, 5}, {10, 6, 4}});
  set->cut_reaches_at_tree_ends_tree_zones(false);
  const auto& list = set->zones(1)->vectors;
  ASSERT_EQ(list.count(), 3);
  EXPECT_EQ(repaired_xy(main), (std::vector<std::array<double, 2>>{{0, 0}, {4, 0}, {7, 0}}));
  EXPECT_EQ(main.last()->vertex, third);
  EXPECT_EQ(third->z, 2.0);
  EXPECT_EQ(repaired_xy(*list(2)), (std::vector<std::array<double, 2>>{{7, 0}, {10, 0}, {10, 6}}));
  EXPECT_EQ(repaired_xy(*list(3)), (std::vector<std::array<double, 2>>{{10, 6}, {10, 10}}));
  set->reset_trees_tree_zones();
  set->create_trees_tree_zones();
  EXPECT_EQ(set->nb_trees(), 1);
  EXPECT_EQ(node_sizes(*set), (std::multiset<std::size_t>{3, 3}));
}

TEST(ConnectTrees, FreeEndsWithinTheToleranceMeet) {
  struct Case {
    double gap;
    bool meet;
  };
  for (const Case c : {Case{1.0, false}, Case{0.9, true}}) {
    SCOPED_TRACE(c.gap);
    auto set = test::tree_set(2);
    VECTOR& a = flat_reach(*set, 1, {{0, 0, 0}, {10, 0, 1}});
    VECTOR& b = flat_reach(*set, 2, {{10 + c.gap, 0, 2}, {20, 0, 3}});
    set->connect_trees_tree_zones(1.0, false);
    const VERTEX& end = *a.last()->vertex;
    const VERTEX& start = *b.first()->vertex;
    if (c.meet) {
      EXPECT_EQ(set->nb_trees(), 1);
      EXPECT_EQ(end.x, start.x);
      EXPECT_TRUE(end.x == 10.0 || end.x == 10.9);
      // Only x and y move.
      EXPECT_EQ(end.z, 1.0);
      EXPECT_EQ(start.z, 2.0);
    } else {
      EXPECT_EQ(set->nb_trees(), 2);
      EXPECT_EQ(end.x, 10.0);
      EXPECT_EQ(start.x, 11.0);
    }
  }
}

TEST(ConnectTrees, WithValuesAFreeEndFallsBackOnPolylineEnds) {
  // The free end (10, 0) has no free end within the tolerance: the two
  // reaches starting at (10.5, 0) meet at a node there.
  struct Case {
    const char* what;
    bool with_values;
    bool unused_nearer;  // an unused polyline with values ends at (10.2, 0)
    double x;            // of the free end afterwards
  };
  const Case cases[] = {
      {"plain: no fallback", false, false, 10.0},
      {"the nearest polyline end", true, false, 10.5},
      {"used or not", true, true, 10.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = test::tree_set(2);
    VECTOR& a = flat_reach(*set, 1, {{0, 0, 0}, {10, 0, 1}}, c.with_values);
    flat_reach(*set, 2, {{10.5, 0, 2}, {10.5, 10, 3}}, c.with_values);
    flat_reach(*set, 2, {{10.5, 0, 2}, {20, 0, 3}}, c.with_values);
    if (c.unused_nearer) flat_reach(*set, 2, {{10.2, 0, 2}, {10.2, -30, 3}}, true).used = false;
    set->connect_trees_tree_zones(1.0, c.with_values);
    EXPECT_EQ(a.last()->vertex->x, c.x);
    EXPECT_EQ(a.last()->vertex->z, 1.0);
    if (c.x == 10.5) {
      ASSERT_EQ(set->nb_trees(), 1);
      EXPECT_EQ(node_sizes(*set), (std::multiset<std::size_t>{3}));
    }
  }
}

TEST(ConnectTrees, AReachShorterThanTheToleranceMayCloseOnItself) {
  auto set = test::tree_set(1);
  VECTOR& a = flat_reach(*set, 1, {{0, 0, 0}, {0.5, 0, 1}});
  set->connect_trees_tree_zones(1.0, false);
  EXPECT_EQ(a.first()->vertex->x, a.last()->vertex->x);
}

}  // namespace
}  // namespace vorozo
