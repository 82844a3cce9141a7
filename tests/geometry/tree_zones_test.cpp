// Trees of reaches: vector-end keys and their lookups, building the trees,
// their counts and numbering, resets, the copy of a zone set into a tree
// zone set and the sorted reach ends.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/error.hpp"
#include "geometry/tree_zones.hpp"

#include "tree_support.hpp"

namespace vorozo {
namespace {

using test::add_reach;
using test::add_reach_with_values;
using test::tree_set;
using test::values;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Checks TREE_ZONES on small networks whose keys, trees and levels can be worked out on paper. A
// reach end is one signed integer: (position - 1) * W + zone, plus the zone count for a polyline
// with values, negative at the last vertex, where W is twice the zone count. Zones are filled
// first, since creating the trees fixes W and writes junction nodes and marks into the reaches
// themselves. A set that has trees must be reset before they are created again; the reset takes
// nodes and marks back but keeps W.
std::multiset<std::int32_t> keys_of(const TREE_NODE* node) {
  if (node == nullptr) return {};
  return {node->keys.begin(), node->keys.end()};
}

// ---- keys -------------------------------------------------------------------

TEST(TreeKeys, EncodeAndDecode) {
  struct Case {
    int zones;
    VECTOR_END end;
    std::int32_t key;
  };
  // With three zones W is 6, so zone 2 at position 4 gives 3 * 6 + 2 = 20, and 3 * 6 + 2 + 3 = 23
  // with values. Key 12 is the last column of its row, where 12 % 6 is 0; counted from 11 instead,
  // 11 / 6 = 1 gives position 2 and 11 % 6 = 5 gives zone 3 with values.
  const Case cases[] = {
      {1, {1, 1, true, false}, 1},
      {1, {1, 1, false, false}, -1},
      {1, {1, 3, true, false}, 5},
      {1, {1, 1, true, true}, 2},
      {1, {1, 3, false, true}, -6},
      {3, {2, 4, true, false}, 20},
      {3, {2, 4, false, false}, -20},
      {3, {2, 4, false, true}, -23},
      {3, {3, 2, true, true}, 12},
      {3, {3, 1, false, true}, -6},
      {3, {1, 1, true, false}, 1},
      {3, {3, 1, true, false}, 3},
      {1, {1, 1 << 30, true, false}, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto set = tree_set(c.zones);
    set->create_trees_tree_zones();  // no reach: no tree, but the key width
    ASSERT_EQ(set->key_width(), 2 * c.zones);
    EXPECT_EQ(set->key_of_end_tree_zones(c.end), c.key);
    const VECTOR_END d = set->decode_key_tree_zones(c.key);
    EXPECT_EQ(d.zone, c.end.zone);
    EXPECT_EQ(d.vector, c.end.vector);
    EXPECT_EQ(d.at_start, c.end.at_start);
    EXPECT_EQ(d.with_values, c.end.with_values);
  }
}

TEST(TreeKeys, KeysThatDoNotResolveAreRefused) {
  auto unbuilt = tree_set(2);
  add_reach(*unbuilt, 1, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_THROW(unbuilt->decode_key_tree_zones(1), ArgumentError);  // width 0
  EXPECT_THROW(unbuilt->vector_of_key_tree_zones(1), ArgumentError);
  EXPECT_THROW(unbuilt->key_of_end_tree_zones({1, 1, true, false}), ArgumentError);

  auto set = tree_set(1);
  add_reach(*set, 1, {{0, 0, 0}, {1, 0, 0}});
  add_reach(*set, 1, {{5, 0, 0}, {6, 0, 0}});
  set->create_trees_tree_zones();
  EXPECT_EQ(&set->vector_of_key_tree_zones(-3), set->zones(1)->vectors(2).get());
  // W is 2 and the zone has two plain reaches, so the keys in use are 1 and 3 with either sign.
  // Here 5 asks for position 3, and the even keys 2 and -4 ask for positions 1 and 2 among
  // polylines with values, of which there are none.
  for (const std::int32_t key : {0, 5, -5, 2, -4}) {  // key 0, position 3, no values
    SCOPED_TRACE(key);
    EXPECT_THROW(set->vector_of_key_tree_zones(key), ArgumentError);
    EXPECT_THROW(set->end_vertex_of_key_tree_zones(key), ArgumentError);
    EXPECT_THROW(set->end_segment_of_key_tree_zones(key), ArgumentError);
    EXPECT_THROW(set->end_tree_node_of_key_tree_zones(key), ArgumentError);
  }
  EXPECT_THROW(set->key_of_end_tree_zones({2, 1, true, false}), ArgumentError);
  EXPECT_THROW(set->key_of_end_tree_zones({1, 0, true, false}), ArgumentError);
  // In a set of one zone, position 2^30 gives 2147483647, the largest 32-bit value. The next
  // position would give 2147483649, so it must be refused before the key wraps.
  EXPECT_THROW(set->key_of_end_tree_zones({1, (1 << 30) + 1, true, false}), ArgumentError);
  set->reset_trees_tree_zones();
  set->deallocate_zones();  // every key is stale now
  EXPECT_THROW(set->vector_of_key_tree_zones(1), ArgumentError);
}

TEST(TreeKeys, AnUnusedOrEmptyPolylineKeepsItsPositionInTheKeys) {
  auto set = tree_set(3);
  add_reach(*set, 2, {{0, 0, 0}, {1, 0, 0}}).used = false;
  VECTOR& second = add_reach(*set, 2, {{3, 0, 1}, {4, 0, -1}});
  set->zones(1)->vectors.add_to_list_of_vector(std::make_shared<VECTOR>());  // no vertex
  VECTOR& after_empty = add_reach(*set, 1, {{3, 5, 0}, {4, 5, 9}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 2);
  // The entries that take no part still count as position 1, so both reaches sit in the second
  // row, with W = 6. The tree whose lower end is at z -1 comes before the one at z 0, although its
  // zone comes later.
  EXPECT_EQ(set->tree(1).root_key, -(6 + 2));  // W + z, at its lower end
  EXPECT_EQ(set->tree(2).root_key, 6 + 1);
  EXPECT_EQ(&set->vector_of_key_tree_zones(8), &second);
  EXPECT_EQ(&set->vector_of_key_tree_zones(7), &after_empty);
  EXPECT_EQ(set->zones(2)->vectors(1)->tree_mark, -9999);
}

TEST(TreeKeys, EndLookups) {
  auto set = tree_set(1);
  VECTOR& a = add_reach(*set, 1, {{0, 0, 5}, {1, 0, 4}});
  VECTOR& b = add_reach(*set, 1, {{1, 0, 4}, {2, 0, 3}, {3, 0, 2}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 1);
  // Both ends of a two-vertex reach give its one segment.
  EXPECT_EQ(set->end_segment_of_key_tree_zones(1), a.first());
  EXPECT_EQ(set->end_segment_of_key_tree_zones(-1), a.first());
  EXPECT_EQ(set->end_segment_of_key_tree_zones(3), b.first());
  // An open reach has a list node per vertex, but the last node starts no segment. The segment at
  // the far end therefore belongs to the node before it, here the second of three. Passing true
  // asks for the end opposite to the one the key names.
  EXPECT_EQ(set->end_segment_of_key_tree_zones(-3), b.first()->next);
  EXPECT_EQ(set->end_segment_of_key_tree_zones(3, true), b.first()->next);
  EXPECT_EQ(set->end_segment_of_key_tree_zones(-3, true), b.first());
  EXPECT_EQ(set->end_vertex_of_key_tree_zones(1), a.first()->vertex);
  EXPECT_EQ(set->end_vertex_of_key_tree_zones(-1), a.last()->vertex);
  EXPECT_EQ(set->end_vertex_of_key_tree_zones(-1, true), a.first()->vertex);
  EXPECT_EQ(set->end_vertex_of_key_tree_zones(3, true), b.last()->vertex);
  // Free ends have no node; the junction is reached from either reach.
  TREE_NODE* junction = set->end_tree_node_of_key_tree_zones(-1);
  ASSERT_NE(junction, nullptr);
  EXPECT_EQ(keys_of(junction), (std::multiset<std::int32_t>{-1, 3}));
  EXPECT_EQ(set->end_tree_node_of_key_tree_zones(1), nullptr);
  EXPECT_EQ(set->end_tree_node_of_key_tree_zones(1, true), junction);
  EXPECT_EQ(set->end_tree_node_of_key_tree_zones(3), junction);
  EXPECT_EQ(set->end_tree_node_of_key_tree_zones(-3), nullptr);
  EXPECT_EQ(&set->vector_of_key_b_tree_zones(-3), &b);
}

// A straight chain of `count` reaches along y = row, falling towards x0.
void add_chain(TREE_ZONES& set, double x0, double row, int count, double z0) {
  // Each reach starts at the very point where the previous one ends, so count reaches give count -
  // 1 junctions. The different z0 of several chains in one set decide the order of their trees.
  for (int i = 0; i < count; ++i) {
    add_reach(set, 1, {{x0 + i, row, z0 + i}, {x0 + i + 1, row, z0 + i + 1}});
  }
}

TEST(TreeKeys, NodeIndicesRunOverTheTrees) {
  auto set = tree_set(1);
  add_chain(*set, 0, 0, 4, 0.0);    // tree 1: 3 junctions
  add_chain(*set, 0, 10, 2, 10.0);  // tree 2: 1 junction
  add_chain(*set, 0, 20, 3, 20.0);  // tree 3: 2 junctions
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 3);
  ASSERT_EQ(set->tree(1).nodes.count(), 3);
  ASSERT_EQ(set->tree(2).nodes.count(), 1);
  ASSERT_EQ(set->tree(3).nodes.count(), 2);
  struct Case {
    std::int32_t index, tree, node;
  };
  // Indices take one node from each tree in turn: index = (node - 1) * trees + tree. With 3 trees,
  // index 6 is (2 - 1) * 3 + 3, node 2 of tree 3. A tree with fewer nodes leaves gaps, so 5 has no
  // node although 6 and 7 do.
  for (const Case c :
       {Case{1, 1, 1}, Case{2, 2, 1}, Case{3, 3, 1}, Case{4, 1, 2}, Case{6, 3, 2}, Case{7, 1, 3}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(&set->tree_node_of_index_tree_zones(c.index), &set->tree(c.tree).nodes(c.node));
    EXPECT_EQ(set->tree(c.tree).nodes(c.node).index, c.node);
  }
  for (const std::int32_t bad : {0, -3, 5, 8, 9, 10}) {  // 5: node 2 of tree 2
    EXPECT_THROW(set->tree_node_of_index_tree_zones(bad), ArgumentError) << bad;
  }
  set->reset_trees_tree_zones();
  EXPECT_THROW(set->tree_node_of_index_tree_zones(1), ArgumentError);
}

TEST(TreeNodes, ListGrowsByItsStep) {
  DYNAMIC_LIST_OF_TREE_NODES list;
  list.init_list_of_tree_nodes();
  EXPECT_EQ(list.capacity(), 0);
  std::vector<std::int32_t> capacities;
  for (int i = 0; i < 6; ++i) {
    TREE_NODE* node = list.add_to_list_of_tree_nodes(std::make_unique<TREE_NODE>());
    EXPECT_EQ(node->index, i + 1);
    EXPECT_EQ(&list(i + 1), node);
    capacities.push_back(list.capacity());
  }
  // Room is made in steps of five: the first entry takes the capacity from 0 to 5, and the sixth
  // finds the list full and takes it to 10.
  EXPECT_THAT(capacities, ElementsAre(5, 5, 5, 5, 5, 10));
  list.grow_list_of_tree_nodes(7);
  // Growing raises both numbers by 7, the count from 6 to 13 and the capacity from 10 to 17. The
  // new positions count as entries but hold no node, so reading one has to throw.
  EXPECT_EQ(list.count(), 13);
  EXPECT_EQ(list.capacity(), 17);
  EXPECT_THROW(list(13), ArgumentError);  // grown, never filled
  EXPECT_THROW(list(14), ArgumentError);
  EXPECT_THROW(list.grow_list_of_tree_nodes(-1), ArgumentError);
}

// ---- building -----------------------------------------------------------------

TEST(TreeBuilding, NoUsedReachGivesNoTree) {
  auto set = tree_set(1);
  add_reach(*set, 1, {{0, 0, 0}, {1, 0, 0}}).used = false;
  add_reach(*set, 1, {{1, 0, 0}, {2, 0, 0}}).used = false;
  set->create_trees_tree_zones();
  EXPECT_EQ(set->nb_trees(), 0);
  EXPECT_EQ(set->key_width(), 2);
  set->create_trees_tree_zones();  // still nothing to reset
}

TEST(TreeBuilding, OneReachIsRootedAtItsLowerEndTheLastOnATie) {
  struct Case {
    double z_first, z_last;
    std::int32_t root;
  };
  // The z of the two end vertices are compared. With 5 and 1 the last vertex is lower, so the root
  // key is -1; with 1 and 5 it is 1; with 3 and 3 the tie goes to the last vertex.
  for (const Case c : {Case{5, 1, -1}, Case{1, 5, 1}, Case{3, 3, -1}}) {
    SCOPED_TRACE(c.z_first);
    auto set = tree_set(1);
    VECTOR& r = add_reach(*set, 1, {{0, 0, c.z_first}, {1, 1, 9}, {2, 0, c.z_last}});
    add_reach(*set, 1, {{0, 0, 0}, {2, 0, 0}}).used = false;  // touches it, takes no part
    set->create_trees_tree_zones();
    ASSERT_EQ(set->nb_trees(), 1);
    const TREE_VECTORS& t = set->tree(1);
    EXPECT_EQ(t.root_key, c.root);
    EXPECT_THAT(values(t.reaches), ElementsAre(c.root));
    EXPECT_THAT(values(t.leaves), ElementsAre(-c.root));
    EXPECT_EQ(t.nodes.count(), 0);
    EXPECT_EQ(t.nb_levels, 1);
    EXPECT_THAT(t.level_keys, ElementsAre(c.root));
    EXPECT_EQ(t.parent, set.get());
    EXPECT_EQ(r.tree_mark, 1);
    EXPECT_EQ(r.start_tree_node, nullptr);
    EXPECT_EQ(set->zones(1)->vectors(2)->tree_mark, -9999);
  }
}

TEST(TreeBuilding, TwoReachesMeetingAtOnePoint) {
  auto set = tree_set(1);
  VECTOR& a = add_reach(*set, 1, {{0, 0, 5}, {1, 0, 3}});
  VECTOR& b = add_reach(*set, 1, {{1, 0, 3}, {2, 0, 1}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 1);
  const TREE_VECTORS& t = set->tree(1);
  EXPECT_EQ(t.root_key, -3);
  // The keys in the reach list name the end of a reach that is nearer the root: -3 is the outlet
  // itself and -1 the end of the first reach at the junction. A leaf key names the free end on the
  // far side.
  EXPECT_THAT(values(t.reaches), ElementsAre(-3, -1));
  EXPECT_THAT(values(t.leaves), ElementsAre(1));
  ASSERT_EQ(t.nodes.count(), 1);
  EXPECT_THAT(t.nodes(1).keys, UnorderedElementsAre(-1, 3));
  EXPECT_EQ(a.end_tree_node, &t.nodes(1));
  EXPECT_EQ(b.start_tree_node, &t.nodes(1));
  EXPECT_EQ(a.start_tree_node, nullptr);
  EXPECT_EQ(b.end_tree_node, nullptr);
  EXPECT_FALSE(t.has_loop);
  EXPECT_EQ(b.tree_mark, 1);
  EXPECT_EQ(a.tree_mark, 2);
  EXPECT_EQ(t.nb_levels, 2);
  // There is one entry more than there are levels. Level k covers the keys from entry k up to just
  // before entry k + 1, counted from 1, so level 2 holds the second key alone.
  EXPECT_THAT(t.level_starts, ElementsAre(1, 2, 3));
  EXPECT_THAT(t.level_keys, ElementsAre(-3, -1));
}

TEST(TreeBuilding, SeparateReachesAreTreesInTheOrderOfTheirLowerEnds) {
  auto set = tree_set(2);
  add_reach(*set, 1, {{0, 0, 7}, {1, 0, 8}});
  add_reach_with_values(*set, 1, {{5, 0, 9}, {6, 0, 2}});
  add_reach(*set, 2, {{10, 0, 5}, {11, 0, 6}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 3);
  EXPECT_EQ(set->tree(1).root_key, -3);  // with values: column 1 + 2
  EXPECT_EQ(set->tree(2).root_key, 2);
  EXPECT_EQ(set->tree(3).root_key, 1);
  EXPECT_THAT(values(set->tree(1).leaves), ElementsAre(3));
}

TEST(TreeBuilding, OnlyClosedLoopsGiveNoTree) {
  auto set = tree_set(1);
  add_reach(*set, 1, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}});
  add_reach(*set, 1, {{2, 0, 0}, {1, -1, 0}, {0, 0, 0}});
  auto ring = test::reach({{5, 5, 0}, {6, 5, 0}, {6, 6, 0}});
  ring->close_vector();
  set->zones(1)->vectors.add_to_list_of_vector(ring);
  set->create_trees_tree_zones();
  // A root has to be a free end. The two open reaches meet at both (0, 0) and (2, 0), and the
  // closed ring has no end, so nothing can start a tree. Links and marks must then look as they
  // did before the call.
  EXPECT_EQ(set->nb_trees(), 0);
  for (const auto& v : set->zones(1)->vectors) {
    EXPECT_EQ(v->start_tree_node, nullptr);
    EXPECT_EQ(v->end_tree_node, nullptr);
    EXPECT_EQ(v->tree_mark, -9999);
  }
}

TEST(TreeBuilding, ALoopInTheLastTree) {
  auto set = tree_set(1);
  VECTOR& r = add_reach(*set, 1, {{0, 0, 1}, {1, 0, 2}});
  VECTOR& p = add_reach(*set, 1, {{1, 0, 2}, {2, 1, 3}, {3, 0, 3}});
  VECTOR& q = add_reach(*set, 1, {{1, 0, 2}, {2, -1, 3}, {3, 0, 3}});
  add_reach(*set, 1, {{10, 0, 0}, {11, 0, 0.5}});  // a lower tree on its own
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 2);
  EXPECT_EQ(set->tree(1).root_key, 7);
  const TREE_VECTORS& t = set->tree(2);
  EXPECT_EQ(t.root_key, 1);
  EXPECT_TRUE(t.has_loop);
  // One of the two branches stands for the loop. Both are still listed once as reaches, and as
  // their far ends meet at (3, 0), no free end is left to be a leaf.
  EXPECT_THAT(values(t.loop_reaches), ElementsAre(3));
  const std::vector<std::int32_t> reaches = values(t.reaches);
  EXPECT_THAT(reaches, UnorderedElementsAre(1, 3, 5));
  EXPECT_EQ(reaches.front(), 1);
  EXPECT_TRUE(t.leaves.values().empty());
  ASSERT_EQ(t.nodes.count(), 2);
  EXPECT_EQ(keys_of(&t.nodes(1)), (std::multiset<std::int32_t>{-1, 3, 5}));
  EXPECT_EQ(keys_of(&t.nodes(2)), (std::multiset<std::int32_t>{-3, -5}));
  EXPECT_EQ(p.end_tree_node, &t.nodes(2));
  EXPECT_EQ(q.end_tree_node, &t.nodes(2));
  EXPECT_EQ(q.start_tree_node, &t.nodes(1));
  EXPECT_EQ(r.tree_mark, 1);
  EXPECT_EQ(p.tree_mark, 2);
  EXPECT_EQ(q.tree_mark, 2);
  EXPECT_EQ(t.nb_levels, 2);
}

TEST(TreeBuilding, EndsJoinWithinTheToleranceOfTheFirstMember) {
  // x-group opened at 0: 0.6e-8 joins it, 1.2e-8 does not, though it lies
  // 0.6e-8 from the second.
  auto set = tree_set(1);
  VECTOR& a = add_reach(*set, 1, {{-1, 0, 0}, {0, 0, 1}});
  VECTOR& b = add_reach(*set, 1, {{0.6e-8, 0, 1}, {1, 0.5, 2}});
  VECTOR& c = add_reach(*set, 1, {{1.2e-8, 0, 1}, {1, -0.5, 3}});
  VECTOR& d = add_reach(*set, 1, {{5, 0, 1}, {6, 0.9e-8, 3}});
  VECTOR& e = add_reach(*set, 1, {{6, -0.9e-8, 4}, {7, 0, 6}});  // 1.8e-8 apart in y
  set->create_trees_tree_zones();
  EXPECT_NE(a.end_tree_node, nullptr);
  EXPECT_EQ(a.end_tree_node, b.start_tree_node);
  EXPECT_EQ(c.start_tree_node, nullptr);
  EXPECT_EQ(d.end_tree_node, nullptr);
  EXPECT_EQ(e.start_tree_node, nullptr);
  // The first two reaches make one tree and the other three one each. Groups must not chain from
  // member to member, and a matching x is not enough when y differs by more than 1e-8.
  EXPECT_EQ(set->nb_trees(), 4);
}

// What a built set shows of its trees, to compare two builds.
struct Shape {
  std::vector<std::vector<std::int32_t>> reaches, leaves, loops, levels;
  std::vector<std::int32_t> roots, marks;
  std::vector<std::multiset<std::int32_t>> nodes;
  bool operator==(const Shape&) const = default;
};

Shape shape(const TREE_ZONES& set) {
  Shape s;
  for (std::int32_t t = 1; t <= set.nb_trees(); ++t) {
    const TREE_VECTORS& tree = set.tree(t);
    s.reaches.push_back(values(tree.reaches));
    s.leaves.push_back(values(tree.leaves));
    s.loops.push_back(values(tree.loop_reaches));
    s.levels.push_back(tree.level_keys);
    s.roots.push_back(tree.root_key);
    for (std::int32_t k = 1; k <= tree.nodes.count(); ++k)
      s.nodes.push_back(keys_of(&tree.nodes(k)));
  }
  for (const auto& v : set.zones(1)->vectors) s.marks.push_back(v->tree_mark);
  return s;
}

TEST(TreeBuilding, ResetReleasesTheNodesAndARebuildGivesTheSameTrees) {
  auto set = tree_set(1);
  add_chain(*set, 0, 0, 3, 0.0);
  add_reach(*set, 1, {{1, 0, 1}, {1, 5, 9}});               // a tributary
  add_reach(*set, 1, {{2, 0, 2}, {2.5, 1, 3}, {2, 0, 2}});  // a loop on one node
  const Shape first = [&] {
    set->create_trees_tree_zones();
    return shape(*set);
  }();
  EXPECT_THROW(set->create_trees_tree_zones(), Error);
  EXPECT_EQ(shape(*set), first);  // the refused call changed nothing
  set->reset_trees_tree_zones();
  EXPECT_EQ(set->nb_trees(), 0);
  EXPECT_EQ(set->key_width(), 2);
  for (const auto& v : set->zones(1)->vectors) {
    EXPECT_EQ(v->start_tree_node, nullptr);
    EXPECT_EQ(v->end_tree_node, nullptr);
    EXPECT_EQ(v->tree_mark, -9999);
  }
  set->create_trees_tree_zones();
  EXPECT_EQ(shape(*set), first);
  ASSERT_EQ(first.loops.size(), 1u);
  EXPECT_EQ(first.loops[0].size(), 1u);
}

TEST(TreeBuilding, ReleasedNodesLeaveNoLinkBehind) {
  auto set = tree_set(1);
  add_chain(*set, 0, 0, 3, 0.0);
  set->create_trees_tree_zones();
  ZONES keeper;
  keeper.assign_zones(*set);
  const std::shared_ptr<VECTOR> middle = set->zones(1)->vectors(2);
  ASSERT_NE(middle->start_tree_node, nullptr);
  // The nodes go with the set, but this reach lives on through keeper and middle. Its node
  // pointers would dangle if the release did not clear them.
  set.reset();
  EXPECT_EQ(middle->start_tree_node, nullptr);
  EXPECT_EQ(middle->end_tree_node, nullptr);

  // A reach taken out of the set after building loses its links too.
  auto again = tree_set(1);
  add_chain(*again, 0, 0, 3, 0.0);
  again->create_trees_tree_zones();
  const std::shared_ptr<VECTOR> taken = again->zones(1)->vectors(2);
  again->zones(1)->deallocate_zone();
  ASSERT_NE(taken->end_tree_node, nullptr);
  // The zone no longer lists this reach, so the reset cannot find it by walking the zones. It
  // still has to clear the links, because the nodes they point to are about to be released.
  again->reset_trees_tree_zones();
  EXPECT_EQ(taken->start_tree_node, nullptr);
  EXPECT_EQ(taken->end_tree_node, nullptr);
}

// ---- counts and numbering -------------------------------------------------------

TEST(TreeNumbering, CountsPerTree) {
  auto set = tree_set(1);
  add_reach(*set, 1, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}});
  add_reach(*set, 1, {{2, 0, 2}, {3, 0, 3}, {4, 0, 4}, {5, 0, 5}, {6, 0, 6}});
  add_reach(*set, 1, {{0, 9, 7}, {1, 9, 8}, {2, 9, 9}, {3, 9, 9}});
  set->create_trees_tree_zones();
  using Row = std::array<std::int32_t, 3>;
  // A row holds reaches, segments and vertices. Tree 1 has 2 + 4 = 6 segments and 3 + 5 = 8
  // vertices, because the vertex at the junction is counted in both reaches.
  EXPECT_THAT(set->tree_counts_tree_zones(), ElementsAre(Row{2, 6, 8}, Row{1, 3, 4}));
  EXPECT_TRUE(tree_set(1)->tree_counts_tree_zones().empty());
}

std::vector<std::int32_t> segment_numbers(const VECTOR& v) {
  std::vector<std::int32_t> out;
  const SEGMENT_PTR* node = v.first();
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->index);
  return out;
}

std::vector<std::int32_t> vertex_numbers(const VECTOR& v) {
  std::vector<std::int32_t> out;
  const SEGMENT_PTR* node = v.first();
  // The walk is bounded by the vertex count and not by a null link, so it visits the vertices of a
  // closed polyline once and stops.
  for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) out.push_back(node->vertex->id);
  return out;
}

TEST(TreeNumbering, EndsCountDownAndInnerOnesUpAcrossReaches) {
  auto set = tree_set(1);
  VECTOR& first = add_reach(*set, 1, {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {3, 0, 2}});
  VECTOR& second = add_reach(*set, 1, {{0, 5, 3}, {1, 5, 4}, {2, 5, 5}});
  VECTOR& third = add_reach(*set, 1, {{0, 9, 6}, {1, 9, 7}});
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 3);
  set->number_nodes_tree_zones(100, 200);
  // End numbers run down from 100 for segments and 200 for vertices, inner ones up from 1, and the
  // counters carry on from reach to reach. This reach takes 100 and 99 for its outer segments and
  // 1 for the one between; the next goes on with 98. The 0 belongs to the last node, which starts
  // no segment.
  EXPECT_THAT(segment_numbers(first), ElementsAre(100, 1, 99, 0));
  EXPECT_THAT(vertex_numbers(first), ElementsAre(200, 1, 2, 199));
  EXPECT_THAT(segment_numbers(second), ElementsAre(98, 97, 0));
  EXPECT_THAT(vertex_numbers(second), ElementsAre(198, 3, 197));
  // One segment: two end numbers, no inner one.
  EXPECT_THAT(segment_numbers(third), ElementsAre(96, 95));
  EXPECT_THAT(vertex_numbers(third), ElementsAre(196, 195));
}

TEST(TreeNumbering, VerticesOfTheSegments) {
  auto open = test::reach({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  open->last()->vertex->id = -7;
  // Numbers go to the start vertex of each segment, and the return value is the next free number.
  // An open polyline of 4 vertices has 3 segments, so its last vertex keeps -7; a closed one has
  // as many segments as vertices, so the last is numbered too.
  EXPECT_EQ(open->number_vertices_vector(), 4);
  EXPECT_THAT(vertex_numbers(*open), ElementsAre(1, 2, 3, -7));
  EXPECT_EQ(open->number_vertices_vector(10), 13);
  EXPECT_THAT(vertex_numbers(*open), ElementsAre(10, 11, 12, -7));
  auto ring = test::reach({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  ring->close_vector();
  EXPECT_EQ(ring->number_vertices_vector(5), 8);
  EXPECT_THAT(vertex_numbers(*ring), ElementsAre(5, 6, 7));
  std::int32_t inner = 1, end = 50;
  ring->number_vertex_ends_apart_vector(inner, end);
  EXPECT_THAT(vertex_numbers(*ring), ElementsAre(50, 1, 2));  // the first once
  EXPECT_EQ(end, 49);
  EXPECT_EQ(inner, 3);
}

// ---- copy into a tree zone set ---------------------------------------------------

TEST(TreeZonesCopy, OneTwoVertexPolylinePerSegmentOfEachUsedPolyline) {
  ZONES source;
  source.translation_x = 100;
  source.translation_y = 200;
  source.is_3d = true;
  ZONE& a = source.add_new_zone_zones("river");
  VECTOR& open = a.add_new_vector_zone();
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}) {
    open.add_vertex_xyz_vector(x, y, 7.0);
  }
  open.line.width = 4;
  VECTOR& unused = a.add_new_vector_zone();
  unused.add_vertex_xyz_vector(0, 5);
  unused.add_vertex_xyz_vector(1, 5);
  unused.used = false;
  ZONE& b = source.add_new_zone_zones("lake");
  VECTOR& ring = b.add_new_vector_zone();
  for (const auto& [x, y] : std::vector<std::array<double, 2>>{{0, 0}, {4, 0}, {4, 3}}) {
    ring.add_vertex_xyz_vector(x, y);
  }
  ring.close_vector();
  b.index = 9;

  const std::unique_ptr<TREE_ZONES> copy = source.copy_to_tree_zones();
  // The shift and the 3-D flag of the source are not carried over, while zone names, zone indices
  // and the line width are.
  EXPECT_EQ(copy->translation_x, 0.0);
  EXPECT_EQ(copy->translation_y, 0.0);
  EXPECT_FALSE(copy->is_3d);
  EXPECT_EQ(copy->nb_trees(), 0);
  EXPECT_EQ(copy->key_width(), 0);
  ASSERT_EQ(copy->zones.count(), 2);
  EXPECT_EQ(copy->zones(1)->name, "river");
  EXPECT_EQ(copy->zones(1)->index, 1);
  EXPECT_EQ(copy->zones(2)->name, "lake");
  EXPECT_EQ(copy->zones(2)->index, 9);
  using Piece = std::array<double, 4>;
  const auto pieces = [](const ZONE& zone) {
    std::vector<Piece> out;
    for (const auto& v : zone.vectors) {
      EXPECT_EQ(v->nb_vertices(), 2);
      EXPECT_EQ(v->first()->vertex->dimension, 2);
      EXPECT_EQ(v->parent_zone, &zone);
      out.push_back({v->first()->vertex->x, v->first()->vertex->y, v->last()->vertex->x,
                     v->last()->vertex->y});
    }
    return out;
  };
  EXPECT_THAT(pieces(*copy->zones(1)),
              ElementsAre(Piece{0, 0, 1, 0}, Piece{1, 0, 2, 1}, Piece{2, 1, 3, 1}));
  // Three vertices give three pieces here, because the closing segment from (4, 3) back to (0, 0)
  // is copied too. The open polyline gives one piece fewer than it has vertices.
  EXPECT_THAT(pieces(*copy->zones(2)),
              ElementsAre(Piece{0, 0, 4, 0}, Piece{4, 0, 4, 3}, Piece{4, 3, 0, 0}));
  EXPECT_EQ(copy->zones(1)->vectors(2)->line.width, 4);
  EXPECT_EQ(copy->zones(1)->parent, copy.get());
  // The copy builds its own trees; the source is untouched.
  copy->create_trees_tree_zones();
  // The river's first point (0, 0) is also a corner of the ring, so (3, 1) is the one free end in
  // the whole copy, and one free end gives one root.
  EXPECT_EQ(copy->nb_trees(), 1);  // the ring's pieces close a loop: no tree
  EXPECT_EQ(open.end_tree_node, nullptr);
}

// ---- sorted reach ends -------------------------------------------------------------

TEST(TreeReachEnds, SortedByXThenYWithinEqualX) {
  auto set = tree_set(4);
  add_reach_with_values(*set, 1, {{2, 5, 0.5}, {1, 0, 1}});
  add_reach_with_values(*set, 2, {{1, 0, 1}, {1, 3, 2}});
  add_reach_with_values(*set, 3, {{1, 0, 1}, {0, 4, 2}});
  add_reach_with_values(*set, 4, {{1, 3, 2}, {1, -2, 3}}).used = false;
  add_reach(*set, 4, {{9, 9, 0}, {10, 9, 1}});  // plain: its key names no zone
  set->create_trees_tree_zones();
  ASSERT_EQ(set->nb_trees(), 2);
  const TREE_ZONES::REACH_ENDS ends = set->sort_reaches_tree_zones();
  ASSERT_EQ(ends.x.size(), 6u);
  EXPECT_THAT(ends.x, ElementsAre(0, 1, 1, 1, 1, 2));
  EXPECT_THAT(ends.y, ElementsAre(4, 0, 0, 0, 3, 5));
  // Three ends lie at (1, 0) and no order among them is promised, so they are matched as a group.
  // The sign tells the end, negative for the last vertex: -1 is where the reach in zone 1 ends.
  EXPECT_THAT(std::vector<std::int32_t>(ends.zone.begin() + 1, ends.zone.begin() + 4),
              UnorderedElementsAre(-1, 2, 3));
  EXPECT_EQ(ends.zone[0], -3);
  EXPECT_EQ(ends.zone[4], -2);
  EXPECT_EQ(ends.zone[5], 1);
  // The plain reach starts at z 0 and makes tree 1, so the joined reaches with values, whose
  // lowest end is at 0.5, are tree 2 throughout.
  EXPECT_THAT(ends.tree, ElementsAre(2, 2, 2, 2, 2, 2));
  EXPECT_EQ(set->tree(1).root_key, 4);  // the plain reach, alone and lowest
}

}  // namespace
}  // namespace vorozo
