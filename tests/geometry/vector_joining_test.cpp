// Joining vectors at a shared end, chaining them into a ring, removing
// coincident neighbours, copying a part, and the ties of reach ends to
// tree nodes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/tree_zones.hpp"
#include "geometry/vector.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::expect_chain;
using test::make_vector;
using test::Pt;
using test::xs;
using test::ys;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Pairs the coordinates in walk order, so that one expectation covers both the vertices and their
// order. xs and ys must give as many values as each other, since the loop is bounded by x alone.
std::vector<std::pair<double, double>> points(const VECTOR& v) {
  std::vector<std::pair<double, double>> out;
  const std::vector<double> x = xs(v), y = ys(v);
  for (std::size_t i = 0; i < x.size(); ++i) out.emplace_back(x[i], y[i]);
  return out;
}

using P = std::pair<double, double>;

// The receiver is the same two-vertex segment in each row and only the other vector varies, so a
// row shows which pair of ends met. When the other vector's first meets v's first, or its last
// meets v's last, its nodes have to be taken in the opposite order: (3,1), (2,0), (1,0) joins as
// (1,0), (2,0), (3,1).
TEST(JoinVector, MovesTheOtherNodesOntoTheSharedEnd) {
  struct Case {
    std::vector<Pt> other;
    std::vector<P> joined;
  };
  const Case cases[] = {
      {{{1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}},    // last = first
      {{{2, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}},    // last = last
      {{{0, 0}, {-1, 0}}, {{-1, 0}, {0, 0}, {1, 0}}},  // first = first
      {{{-1, 0}, {0, 0}}, {{-1, 0}, {0, 0}, {1, 0}}},  // first = last
      {{{-2, 0}, {-1, 0}, {0, 0}}, {{-2, 0}, {-1, 0}, {0, 0}, {1, 0}}},
      {{{1, 0}, {2, 0}, {3, 1}}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {{{3, 1}, {2, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {{{5, 5}, {6, 6}}, {{0, 0}, {1, 0}}},  // nothing shared
      {{{1, 0}}, {{0, 0}, {1, 0}}},          // one vertex: nothing to move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.joined));
    auto v = make_vector({{0, 0}, {1, 0}});
    auto w = make_vector(c.other);
    // Held before the join so that the vertex object itself, and not just its coordinates, can be
    // recognised afterwards.
    const std::shared_ptr<VERTEX> shared_end = v->last()->vertex;
    TREE_NODE node;
    // Both ends are tied to a node first, so the null pointers expected below can only come from
    // the join.
    w->start_tree_node = w->end_tree_node = &node;
    // The receiver starts with two vertices, so a longer result means that nodes were moved. The
    // last two rows stay at two: one shares no end, the other shares its only vertex and has
    // nothing further to give.
    const bool joins = c.joined.size() > 2;
    v->join_vector(*w);
    EXPECT_EQ(points(*v), c.joined);
    expect_chain(*v);
    expect_chain(*w);
    if (joins) {
      // What stays behind is the vertex at the shared end. It is not moved, because v already has
      // its own vertex there, and the emptied vector must no longer be tied to tree nodes.
      EXPECT_EQ(w->nb_vertices(), 1);
      EXPECT_EQ(w->nb_segments(), 0);
      EXPECT_EQ(w->start_tree_node, nullptr);
      EXPECT_EQ(w->end_tree_node, nullptr);
    }
    // Every vertex held by one node of one vector.
    for (const VECTOR* x : {v.get(), w.get()}) {
      // The walk is bounded by the vertex count, not by a null link. The count compared is the
      // vertex's own field, which the shared pointer held above does not raise: a moved vertex
      // must leave its old holder, so it stays at 1.
      const SEGMENT_PTR* n = x->first();
      for (int i = 0; i < x->nb_vertices(); ++i, n = n->next) EXPECT_EQ(n->vertex->use_count, 1);
    }
    // If nodes were appended, v ends on another vertex. If they were put in front, or none were
    // moved, v must still end on its original (1,0) object, not on an equal one from w.
    EXPECT_EQ(v->last()->vertex == shared_end, (c.joined.back() == P{1, 0}));
  }
  auto v = make_vector({{0, 0}, {1, 0}});
  // A ring has no free end, so it is refused as receiver and as argument alike, even though (1,0)
  // is common to both. Joining a vector to itself is refused too, and v keeps its two vertices
  // through the failed calls.
  auto ring = make_vector({{1, 0}, {2, 0}, {2, 1}}, true);
  EXPECT_THROW(v->join_vector(*ring), ArgumentError);
  EXPECT_THROW(ring->join_vector(*v), ArgumentError);
  EXPECT_THROW(v->join_vector(*v), ArgumentError);
  EXPECT_EQ(v->nb_vertices(), 2);
}

// The list order is a, b, c but the chain must run a, c, b: a ends at (1,0) where c starts, and c
// ends at (1,1) where b starts. Each contributes its vertices except the last, which the next one
// repeats, so three vectors of two vertices give a ring of three.
TEST(ConcatenateVectors, FollowsTheVectorThatStartsWhereTheLastEnded) {
  auto a = make_vector({{0, 0}, {1, 0}});
  auto b = make_vector({{1, 1}, {0, 0}});
  auto c = make_vector({{1, 0}, {1, 1}});
  // A mark on c's first node. It must turn up on the ring's second node, which shows that the
  // node's own data travels with the vertex.
  c->first()->vector_id = 33;
  VECTOR ring;
  std::vector<VECTOR*> parts{a.get(), b.get(), c.get()};
  ring.concatenate_vectors_vector(parts);
  EXPECT_TRUE(ring.closed());
  EXPECT_THAT(points(ring), ElementsAre(P{0, 0}, P{1, 0}, P{1, 1}));
  expect_chain(ring);
  EXPECT_EQ(ring.first()->vertex, a->first()->vertex);  // shared
  // The ring holds the same vertex object as a, so the count goes from 1 to 2, and a change to
  // that vertex is seen through both.
  EXPECT_EQ(a->first()->vertex->use_count, 2);
  EXPECT_EQ(ring.first()->next->vector_id, 33);

  // A gap stops the chaining; what was gathered is closed.
  auto d = make_vector({{5, 5}, {6, 5}});
  // Nothing starts at (1,0), where a ends, so d is not taken. The end of a is dropped as if a
  // successor would repeat it, which leaves (0,0) alone.
  VECTOR broken;
  std::vector<VECTOR*> gap{a.get(), d.get()};
  broken.concatenate_vectors_vector(gap);
  EXPECT_TRUE(broken.closed());
  EXPECT_THAT(points(broken), ElementsAre(P{0, 0}));

  // A vector that starts where it ends is taken again, at most once per entry.
  auto loop = make_vector({{0, 0}, {1, 0}, {0, 0}});
  // The list has two entries, so two rounds are made although d never fits: each round gives
  // (0,0), (1,0) without the repeated end, four vertices in all.
  VECTOR twice;
  std::vector<VECTOR*> self{loop.get(), d.get()};
  twice.concatenate_vectors_vector(self);
  EXPECT_THAT(points(twice), ElementsAre(P{0, 0}, P{1, 0}, P{0, 0}, P{1, 0}));

  // With no parts the result is still marked closed, though it holds no vertex. A null entry, even
  // after a valid one, and the receiver itself among the parts are errors.
  VECTOR empty;
  empty.concatenate_vectors_vector({});
  EXPECT_TRUE(empty.closed());
  EXPECT_EQ(empty.nb_vertices(), 0);
  std::vector<VECTOR*> with_null{a.get(), nullptr};
  EXPECT_THROW(empty.concatenate_vectors_vector(with_null), ArgumentError);
  std::vector<VECTOR*> with_self{&empty};
  EXPECT_THROW(empty.concatenate_vectors_vector(with_self), ArgumentError);
}

TEST(RemoveDuplicates, CoincidentNeighboursCollapseOntoTheEarlier) {
  struct Case {
    std::vector<Pt> in;
    double tolerance;
    std::vector<double> x;
  };
  // The gap of 0.05 falls within a tolerance of 0.1 and is removed, but survives tolerances of 0
  // and -1. A run of equal vertices shrinks to one, as with the three at x = 0, and a vector made
  // only of duplicates keeps one vertex.
  const Case cases[] = {
      {{{0, 0}, {0, 0}, {0, 0}, {1, 0}}, 0.0, {0, 1}},
      {{{0, 0}, {0.05, 0}, {1, 0}}, 0.1, {0, 1}},
      {{{0, 0}, {0.05, 0}, {1, 0}}, 0.0, {0, 0.05, 1}},
      {{{0, 0}, {0.05, 0}, {1, 0}}, -1.0, {0, 0.05, 1}},
      {{{0, 0}, {1, 0}, {1, 0}}, 0.0, {0, 1}},  // the last node goes
      {{{2, 0}, {2, 0}}, 0.0, {2}},
  };
  for (const Case& c : cases) {
    auto v = make_vector(c.in);
    v->remove_duplicates_vector(c.tolerance);
    EXPECT_EQ(xs(*v), c.x);
    expect_chain(*v);
  }
  auto ring = make_vector({{0, 0}, {0, 0}, {1, 0}}, true);
  ring->remove_duplicates_vector();
  EXPECT_EQ(ring->nb_vertices(), 3);  // a ring is left as it is

  auto a = make_vector({{0, 0}, {0, 0}, {1, 0}});
  auto b = make_vector({{5, 0}, {5, 0}});
  auto lone = make_vector({{7, 7}});
  // The second list mixes a vector to clean, one with a single vertex and a null entry. The null
  // must be passed over without an error and the single vertex must survive.
  std::vector<VECTOR*> first{a.get()}, second{b.get(), lone.get(), nullptr};
  VECTOR::remove_duplicates_vectors_vector(first, second);
  EXPECT_THAT(xs(*a), ElementsAre(0, 1));
  EXPECT_THAT(xs(*b), ElementsAre(5));
  EXPECT_EQ(lone->nb_vertices(), 1);
}

TEST(CopyPartToVector, FromOneVertexToTheNext) {
  auto ring = make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);  // a, b, c, d
  const VERTEX* a = test::node_at(*ring, 0)->vertex.get();
  const VERTEX* b = test::node_at(*ring, 1)->vertex.get();
  const VERTEX* c = test::node_at(*ring, 2)->vertex.get();
  const VERTEX* d = test::node_at(*ring, 3)->vertex.get();
  // A search that finds nothing is reported by a console message, not by an exception, so the
  // console is captured for as long as this scope lasts.
  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  struct Case {
    const VERTEX* from;
    const VERTEX* to;
    std::vector<P> copied;  // empty: "Nothing to copy!"
  };
  // The part includes both of its ends. In the first row the walk starts at c, passes d and the
  // ring's first vertex a, and stops at b, giving four vertices.
  const Case cases[] = {
      {c, b, {{1, 1}, {0, 1}, {0, 0}, {1, 0}}},  // round through a
      {b, d, {{1, 0}, {1, 1}, {0, 1}}},
      {b, b, {}},  // the search comes back to b
      {a, c, {}},  // a ring's first vertex is never matched
      {b, nullptr, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.copied.size());
    // The transcript accumulates, so it is emptied before each case; otherwise an earlier message
    // would fail a row that does copy.
    recorded.clear();
    VECTOR out;
    ring->copy_part_to_vector(k.from, k.to, out);
    EXPECT_EQ(points(out), k.copied);
    EXPECT_EQ(recorded.transcript(), k.copied.empty() ? "Nothing to copy!\n" : "");
    if (!k.copied.empty()) {
      EXPECT_EQ(out.first()->vertex->dimension, 3);
    }
  }
  // Open: the last vertex is never matched; sharing raises the use counts.
  auto open = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  const VERTEX* p = test::node_at(*open, 1)->vertex.get();
  const VERTEX* q = test::node_at(*open, 2)->vertex.get();
  const VERTEX* last = open->last()->vertex.get();
  VECTOR shared;
  // The last argument asks for sharing: the part then holds the very vertices of the source, so p
  // is found again by address and is counted twice.
  open->copy_part_to_vector(p, q, shared, true);
  EXPECT_THAT(points(shared), ElementsAre(P{1, 0}, P{2, 0}));
  EXPECT_EQ(shared.first()->vertex.get(), p);
  EXPECT_EQ(p->use_count, 2);
  recorded.clear();
  VECTOR none;
  open->copy_part_to_vector(p, last, none);
  EXPECT_EQ(none.nb_vertices(), 0);
  EXPECT_EQ(recorded.transcript(), "Nothing to copy!\n");
  // The source cannot also be the destination.
  EXPECT_THROW(open->copy_part_to_vector(p, q, *open), ArgumentError);
}

TEST(ReachEndNodes, SameEndsAndCopiedNodeData) {
  TREE_NODE n1, n2, n3;
  n1.index = 1;
  n2.index = 2;
  n3.index = 3;
  // The two reaches run in opposite directions between n1 and n2, and still count as having the
  // same ends. One node in common is not enough, and a missing end matches nothing, whichever
  // vector is asked.
  auto v = make_vector({{0, 0}, {1, 0}});
  auto w = make_vector({{1, 0}, {0, 0}});
  v->start_tree_node = &n1;
  v->end_tree_node = &n2;
  w->start_tree_node = &n2;
  w->end_tree_node = &n1;
  EXPECT_TRUE(v->same_ends_vector(*w));
  EXPECT_TRUE(w->same_ends_vector(*v));
  w->end_tree_node = &n3;
  EXPECT_FALSE(v->same_ends_vector(*w));
  w->end_tree_node = nullptr;
  EXPECT_FALSE(v->same_ends_vector(*w));
  EXPECT_FALSE(w->same_ends_vector(*v));

  // The old node takes the new one's data, seen by every vector holding it.
  n2.keys = {-1, 3};
  TREE_NODE target;
  target.keys = {7, -9, 11};
  target.index = 4;
  // The number picks the end: 2 is the end node, 1 the start node. v now points to target itself,
  // while w sees the change through the old node, whose index went from 2 to 4. n1, at v's other
  // end, is left alone.
  v->copy_end_node_data_vector(2, target);
  EXPECT_EQ(v->end_tree_node, &target);
  EXPECT_THAT(w->start_tree_node->keys, ElementsAre(7, -9, 11));
  EXPECT_EQ(w->start_tree_node->index, 4);
  EXPECT_EQ(n1.keys.size(), 0u);
  // No node at that end: it only designates the new one.
  auto free_end = make_vector({{0, 0}, {1, 0}});
  free_end->copy_end_node_data_vector(1, target);
  EXPECT_EQ(free_end->start_tree_node, &target);
  EXPECT_EQ(free_end->end_tree_node, nullptr);
  // With no old node to fill, the call only sets the pointer: target keeps its data and the other
  // end stays empty.
  EXPECT_EQ(target.index, 4);
}

}  // namespace
}  // namespace vorozo
