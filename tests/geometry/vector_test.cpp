/*
 * Exercises the chain of nodes behind a vector: building, closing, inserting, removing, merging,
 * copying, numbering and searching. A vector owns its nodes, and the nodes share ownership of
 * vertices, which may sit in several nodes or vectors at once. A vertex's use_count counts the
 * nodes in chains that hold it, not the shared pointers, so the tests follow the count and the
 * lifetime separately. In a closed chain last() is first() and there are as many segments as
 * vertices; an open one that is not empty has one segment fewer. expect_chain is called after
 * edits to check the chain as a whole.
 */
#include "geometry/vector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "core/error.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::expect_chain;
using test::make_vector;
using test::node_at;
using test::xs;
using ::testing::ElementsAre;

TEST(Vector, NewVectorsAndTheDefaultState) {
  VECTOR v;
  EXPECT_EQ(v.name, "vector");
  EXPECT_TRUE(v.used);
  EXPECT_EQ(v.area, -9999.0);
  EXPECT_EQ(v.orientation, 0);
  EXPECT_EQ(v.line.width, 1);
  EXPECT_EQ(v.legend.text, "...");
  EXPECT_EQ(v.legend.legend_int, 5);
  EXPECT_EQ(v.legend.font, "arial");
  EXPECT_EQ(v.legend.font_size, 10);
  EXPECT_EQ(v.tree_mark, -9999);
  expect_chain(v);

  VECTOR bare(VECTOR::declared_values);
  EXPECT_EQ(bare.name, "vector");
  EXPECT_FALSE(bare.used);
  EXPECT_EQ(bare.area, 0.0);
  EXPECT_EQ(bare.line.width, 0);
  EXPECT_EQ(bare.legend.text, "...");
  EXPECT_EQ(bare.legend.font_size, 0);

  bare.name = "kept";
  bare.index = 4;
  bare.id = 9;
  bare.add_vertex_xyz_vector(1, 1);
  // init_vector brings the bare vector to the default state but leaves name and index, while id
  // goes back to 0.
  bare.init_vector();
  EXPECT_EQ(bare.name, "kept");
  EXPECT_EQ(bare.index, 4);
  EXPECT_EQ(bare.id, 0);
  EXPECT_TRUE(bare.used);
  EXPECT_EQ(bare.area, -9999.0);
  EXPECT_EQ(bare.line.width, 1);
  EXPECT_EQ(bare.legend.font_size, 10);
  EXPECT_EQ(bare.nb_vertices(), 0);  // the chain it held is released
  expect_chain(bare);
}

TEST(Vector, BuildingVertexByVertex) {
  VECTOR v;
  v.id = 3;
  v.add_vertex_xyz_vector(1.0);
  EXPECT_EQ(v.nb_vertices(), 1);
  EXPECT_EQ(v.nb_segments(), 0);
  EXPECT_FALSE(v.closed());
  EXPECT_EQ(v.first()->position, 0.0);
  EXPECT_EQ(v.cursor(), v.last());
  v.add_vertex_xyz_vector(2.0, 3.0);
  EXPECT_EQ(v.nb_vertices(), 2);
  EXPECT_EQ(v.nb_segments(), 1);
  // The dimension follows the highest coordinate given, not how many: x and z without y make a 3-D
  // vertex with y = 0.
  v.add_vertex_xyz_vector(4.0, std::nullopt, 6.0);
  v.add_vertex_xyz_vector(7.0, 8.0, 9.0);
  expect_chain(v);

  struct Want {
    double y, z;
    int dimension;
  };
  const Want want[] = {{0, 0, 1}, {3, 0, 2}, {0, 6, 3}, {8, 9, 3}};
  const SEGMENT_PTR* node = v.first();
  for (const Want& w : want) {
    EXPECT_EQ(node->vertex->y, w.y);
    EXPECT_EQ(node->vertex->z, w.z);
    EXPECT_EQ(node->vertex->dimension, w.dimension);
    EXPECT_EQ(node->vertex->use_count, 1);
    EXPECT_EQ(node->vertex->id, 0);
    EXPECT_EQ(node->vector_id, 3);
    EXPECT_TRUE(node->edge);
    EXPECT_FALSE(node->removed);
    node = node->next;
  }
  EXPECT_EQ(v.cursor(), v.last());
}

// The vertices a vector makes share blocks of memory, but each still lives
// exactly as long as its holders, also past the vector and in other threads.
TEST(Vector, MadeVerticesLiveAsLongAsTheirHolders) {
  constexpr int n = 10000;
  auto line = std::make_unique<VECTOR>();
  for (int i = 0; i < n; ++i) line->add_vertex_xyz_vector(i, -i, 0.5 * i);
  std::vector<std::shared_ptr<VERTEX>> kept;
  std::vector<std::weak_ptr<VERTEX>> watched;
  SEGMENT_PTR* node = line->first();
  for (int i = 0; i < n; ++i, node = node->next) {
    // The two samples cannot share a vertex: multiples of 997 below 10000 go from 0 to 9970, and
    // none leaves 1 when divided by 1000. So nothing holds the watched ones once the line is gone.
    if (i % 997 == 0) kept.push_back(node->vertex);
    if (i % 1000 == 1) watched.push_back(node->vertex);
  }
  VECTOR other;
  other.add_vertex_vector(kept.back());
  // kept holds the vertex as well, but only nodes count here: one in line and one in other.
  EXPECT_EQ(kept.back()->use_count, 2);
  line.reset();
  for (const auto& w : watched) EXPECT_TRUE(w.expired());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const double i = 997.0 * static_cast<double>(k);
    EXPECT_EQ(kept[k]->get_xyz_vertex(), (XYZ{i, -i, 0.5 * i}));
  }
  EXPECT_EQ(other.first()->vertex, kept.back());
  // Let go from another thread while this one makes vertices of its own.
  std::thread drop([held = std::move(kept)]() mutable { held.clear(); });
  // Built while the other thread lets go, so both may work on vertex memory at once. The held
  // pointers were moved into that thread, and kept is not used again.
  VECTOR more;
  for (int i = 0; i < n; ++i) more.add_vertex_xyz_vector(i, i);
  drop.join();
  EXPECT_EQ(more.last()->vertex->x, n - 1);
  EXPECT_EQ(other.first()->vertex->use_count, 1);
}

TEST(Vector, ClosingMakesARingWithoutRepeatingAVertex) {
  auto v = make_vector({{0, 0}, {3, 0}, {3, 4}});
  // Closing adds a segment from the third node back to the first but no vertex, so the coordinates
  // still list three points.
  v->close_vector();
  expect_chain(*v);
  EXPECT_EQ(v->nb_segments(), 3);
  EXPECT_EQ(v->last(), v->first());
  std::vector<std::array<double, 2>> xy;
  v->get_xy_vector(xy);
  EXPECT_THAT(xy, ElementsAre(std::array<double, 2>{0, 0}, std::array<double, 2>{3, 0},
                              std::array<double, 2>{3, 4}));

  auto single = make_vector({{5, 5}}, true);  // a ring of one node
  expect_chain(*single);
  EXPECT_EQ(single->nb_segments(), 1);

  VECTOR empty;
  empty.close_vector();
  // An empty chain can carry the closed flag with no node behind it, so closed() alone does not
  // promise a first node.
  EXPECT_TRUE(empty.closed());
  EXPECT_EQ(empty.first(), nullptr);
}

TEST(Vector, AppendAndPrependOnOpenAndClosedChains) {
  auto v = make_vector({{2, 0}, {3, 0}});
  v->prepend_segment_vector(std::make_unique<SEGMENT_PTR>(std::make_shared<VERTEX>(1.0, 0.0)));
  EXPECT_EQ(v->cursor(), v->first());
  v->append_segment_vector(std::make_unique<SEGMENT_PTR>(std::make_shared<VERTEX>(4.0, 0.0)));
  EXPECT_EQ(v->cursor(), v->last());
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 3, 4));
  expect_chain(*v);

  // Into a ring, a node goes between the ring's last node and its first.
  v->close_vector();
  // In a ring last() is first(), so appending has to reach the node that precedes the first; the
  // first node stays the same. Prepending fills the same gap but makes the new node the first.
  v->append_segment_vector(std::make_unique<SEGMENT_PTR>(std::make_shared<VERTEX>(5.0, 0.0)));
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 3, 4, 5));
  v->prepend_segment_vector(std::make_unique<SEGMENT_PTR>(std::make_shared<VERTEX>(0.0, 0.0)));
  EXPECT_THAT(xs(*v), ElementsAre(0, 1, 2, 3, 4, 5));
  EXPECT_TRUE(v->closed());
  expect_chain(*v);

  VECTOR empty;
  empty.prepend_segment_vector(std::make_unique<SEGMENT_PTR>(std::make_shared<VERTEX>(7.0)));
  EXPECT_EQ(empty.nb_vertices(), 1);
  EXPECT_EQ(empty.nb_segments(), 0);
  expect_chain(empty);
}

TEST(Vector, InsertingAfterANode) {
  auto v = make_vector({{1, 0}, {3, 0}});
  v->id = 5;
  auto shared = std::make_shared<VERTEX>(2.0, 0.0);
  SEGMENT_PTR* m = v->insert_vertex_after_vector(shared, v->first());
  EXPECT_EQ(shared->use_count, 1);
  // Unlike adding at the end, inserting leaves vector_id at 0 although the vector's id is 5.
  EXPECT_EQ(m->vector_id, 0);
  EXPECT_EQ(m->alt_index, 0);
  EXPECT_TRUE(m->edge);
  SEGMENT_PTR* end = v->insert_vertex_after_vector(std::make_shared<VERTEX>(4.0, 0.0), v->last());
  EXPECT_EQ(v->last(), end);
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 3, 4));
  expect_chain(*v);

  // After the first node of a ring: the ring keeps its first node as last.
  v->close_vector();
  // This node is also what last() returns, yet the insertion must not be treated as one at the end
  // of an open chain, or last would move off the first node. The vertex now has two nodes in one
  // vector, hence a count of 2.
  v->insert_vertex_after_vector(shared, v->first());
  EXPECT_EQ(shared->use_count, 2);
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 2, 3, 4));
  expect_chain(*v);
  // Before the first node of a ring: the new node starts the ring.
  v->insert_vertex_before_vector(std::make_shared<VERTEX>(0.0, 0.0), v->first());
  EXPECT_THAT(xs(*v), ElementsAre(0, 1, 2, 2, 3, 4));
  expect_chain(*v);
  EXPECT_THROW(v->insert_vertex_after_vector(shared, nullptr), Error);
}

TEST(Vector, RemovingASegmentNode) {
  struct Case {
    const char* what;
    std::vector<test::Pt> points;
    bool closed;
    int remove;
    std::vector<double> want_x;
    int want_segments;
    bool want_closed;
  };
  // A ring stays closed down to one node, whose single segment leads back to itself; removing that
  // node leaves an empty chain that is open again.
  const std::vector<Case> cases = {
      {"the only node", {{1, 0}}, false, 0, {}, 0, false},
      {"first of three", {{1, 0}, {2, 0}, {3, 0}}, false, 0, {2, 3}, 1, false},
      {"middle of three", {{1, 0}, {2, 0}, {3, 0}}, false, 1, {1, 3}, 1, false},
      {"last of three", {{1, 0}, {2, 0}, {3, 0}}, false, 2, {1, 2}, 1, false},
      {"a 2-node ring", {{1, 0}, {2, 0}}, true, 1, {1}, 1, true},
      {"the first of a ring", {{1, 0}, {2, 0}, {3, 0}}, true, 0, {2, 3}, 2, true},
      {"a 1-node ring", {{1, 0}}, true, 0, {}, 0, false},
  };
  for (const auto& c : cases) {
    for (const bool free : {true, false}) {
      auto v = make_vector(c.points, c.closed);
      SEGMENT_PTR* node = node_at(*v, c.remove);
      const std::weak_ptr<VERTEX> vertex = node->vertex;
      SEGMENT_PTR* const next = node->next;
      // The pointer is passed by reference: freeing sets it to null, keeping leaves it on the
      // unlinked node.
      v->remove_segment_vector(node, free);
      EXPECT_EQ(xs(*v), c.want_x) << c.what << " free " << free;
      EXPECT_EQ(v->nb_segments(), c.want_segments) << c.what;
      EXPECT_EQ(v->closed(), c.want_closed) << c.what;
      expect_chain(*v);
      if (free) {
        EXPECT_EQ(node, nullptr) << c.what;
        EXPECT_TRUE(vertex.expired()) << c.what;
      } else {
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->removed) << c.what;
        EXPECT_EQ(node->next, next) << c.what;  // a walker steps on from it
        // The kept node still owns the vertex, so lock() succeeds, but it has left the chain and
        // no longer counts.
        EXPECT_EQ(vertex.lock()->use_count, 0) << c.what;
      }
    }
  }
}

TEST(Vector, KeptNodesCanBeFreedLater) {
  auto v = make_vector({{1, 0}, {2, 0}, {3, 0}});
  SEGMENT_PTR* kept = node_at(*v, 1);
  v->remove_segment_vector(kept, false);
  // A second pointer to the same node, so that kept is still there for the freeing call. Neither
  // later call may lower the number of vertices again: it stays at 2.
  SEGMENT_PTR* again = kept;
  v->remove_segment_vector(again, false);  // already out: nothing more
  EXPECT_EQ(v->nb_vertices(), 2);
  v->remove_segment_vector(kept, true);
  EXPECT_EQ(kept, nullptr);
  EXPECT_EQ(v->nb_vertices(), 2);
  expect_chain(*v);
}

TEST(Vector, SharedVerticesLiveWhileANodeHoldsThem) {
  auto a = make_vector({{0, 0}, {1, 0}});
  auto b = std::make_unique<VECTOR>();
  b->add_vertex_xyz_vector(5, 5);
  b->add_vertex_vector(a->last()->vertex);
  const std::weak_ptr<VERTEX> shared = a->last()->vertex;
  EXPECT_EQ(shared.lock()->use_count, 2);

  a->reset_vector();
  expect_chain(*a);
  ASSERT_FALSE(shared.expired());
  EXPECT_EQ(shared.lock()->use_count, 1);
  b->reset_vector();
  EXPECT_TRUE(shared.expired());

  // Destroying a vector releases its hold too.
  auto c = make_vector({{0, 0}, {1, 0}});
  auto d = std::make_unique<VECTOR>();
  d->add_vertex_vector(c->first()->vertex);
  const std::weak_ptr<VERTEX> w = c->first()->vertex;
  c.reset();
  EXPECT_EQ(w.lock()->use_count, 1);
  d.reset();
  EXPECT_TRUE(w.expired());

  // A vertex a caller keeps outlives the nodes, with a count of 0.
  auto mine = std::make_shared<VERTEX>(1.0, 2.0);
  {
    VECTOR e;
    e.add_vertex_vector(mine);
    // The same vertex twice in one vector counts twice. After the block mine alone holds it: the
    // count is 0 and the vertex still exists.
    e.add_vertex_vector(mine);
    EXPECT_EQ(mine->use_count, 2);
  }
  EXPECT_EQ(mine->use_count, 0);
}

TEST(Vector, CopySharesTheVerticesAndKeepsTheRing) {
  auto source = make_vector({{0, 0}, {1, 0}, {1, 1}}, true);
  source->name = "ring";
  source->id = 7;
  source->index = 2;
  source->area = 0.5;
  source->orientation = -1;
  source->used = false;
  source->line.width = 3;
  source->legend.text = "label";
  node_at(*source, 1)->vector_id = 11;

  VECTOR copy;
  copy.add_vertex_xyz_vector(9, 9);  // replaced
  // The copy gets nodes of its own on the same vertices, so each count becomes 2; vector_id comes
  // along with each node, and the vertex held before is dropped.
  copy.copy_vector(*source);
  expect_chain(copy);
  EXPECT_TRUE(copy.closed());
  EXPECT_EQ(copy.nb_segments(), 3);
  EXPECT_EQ(copy.name, "ring");
  EXPECT_EQ(copy.id, 7);
  EXPECT_EQ(copy.index, 2);
  EXPECT_EQ(copy.area, 0.5);
  EXPECT_EQ(copy.orientation, -1);
  EXPECT_FALSE(copy.used);
  EXPECT_EQ(copy.line.width, 3);
  EXPECT_EQ(copy.legend.text, "label");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(node_at(copy, i)->vertex.get(), node_at(*source, i)->vertex.get());
    EXPECT_EQ(node_at(copy, i)->vertex->use_count, 2);
  }
  EXPECT_EQ(node_at(copy, 1)->vector_id, 11);
  // Emptying the target first would destroy the source here, so copying onto itself has to be
  // noticed.
  copy.copy_vector(copy);  // onto itself: nothing
  EXPECT_EQ(copy.nb_vertices(), 3);
}

TEST(Vector, UseCountsGoBeyondAByte) {
  auto source = make_vector({{0, 0}, {1, 0}}, true);
  const std::weak_ptr<VERTEX> shared = source->first()->vertex;
  std::vector<std::unique_ptr<VECTOR>> copies;
  // 300 copies and the source make 301 holders; a byte would wrap at 256 and show 45, and the
  // vertex could then seem free while still in use.
  for (int i = 0; i < 300; ++i) {
    copies.push_back(std::make_unique<VECTOR>());
    copies.back()->copy_vector(*source);
  }
  EXPECT_EQ(shared.lock()->use_count, 301);
  copies.clear();
  EXPECT_EQ(shared.lock()->use_count, 1);
  source.reset();
  EXPECT_TRUE(shared.expired());
}

TEST(Vector, CopyPropertiesLeavesTheChainAndItsClosedFlag) {
  auto ring = make_vector({{0, 0}, {1, 0}, {1, 1}}, true);
  ring->id = 4;
  ring->used = false;
  ring->orientation = 1;
  ring->area = 0.5;
  ring->line.width = 6;
  ring->legend.font = "courier";
  ring->name = "source";
  VECTOR open;
  open.add_vertex_xyz_vector(0, 0);
  open.add_vertex_xyz_vector(1, 0);
  // Copies id, used, orientation, line and legend. Name, area, nodes and the closed flag of the
  // target stay.
  open.copy_properties_vector(*ring);
  EXPECT_FALSE(open.closed());
  EXPECT_EQ(open.nb_segments(), 1);
  EXPECT_EQ(open.area, -9999.0);
  EXPECT_EQ(open.name, "vector");
  EXPECT_EQ(open.id, 4);
  EXPECT_FALSE(open.used);
  EXPECT_EQ(open.orientation, 1);
  EXPECT_EQ(open.line.width, 6);
  EXPECT_EQ(open.legend.font, "courier");
}

TEST(Vector, NumberingSegments) {
  struct Case {
    const char* what;
    bool closed;
    bool leave_out;
    std::vector<int> want;
    int next;
  };
  // An open chain of four nodes has three segments, so the last node gets 0; with the last segment
  // left out as well, numbering ends at 6 and 7 is returned as the next free number.
  const Case cases[] = {
      {"open", false, false, {5, 6, 7, 0}, 8},
      {"open, last left out", false, true, {5, 6, 0, 0}, 7},
      {"ring", true, false, {5, 6, 7, 8}, 9},
      {"ring ignores the flag", true, true, {5, 6, 7, 8}, 9},
  };
  for (const auto& c : cases) {
    auto v = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}}, c.closed);
    EXPECT_EQ(v->number_segments_vector(5, c.leave_out), c.next) << c.what;
    std::vector<int> got;
    for (int i = 0; i < 4; ++i) got.push_back(node_at(*v, i)->index);
    EXPECT_EQ(got, c.want) << c.what;
  }
  VECTOR one;
  one.add_vertex_xyz_vector(0, 0);
  EXPECT_EQ(one.number_segments_vector(1, true), 1);
  EXPECT_EQ(VECTOR().number_segments_vector(), 1);
}

TEST(Vector, NumberingEndsApart) {
  auto v = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  std::int32_t inner = 10;
  std::int32_t end = 100;
  // Both counters are read and written. The first and last segments take 100 and 99 from the
  // falling one, those between take 10 and 11 from the rising one, and the next free numbers, 12
  // and 98, are left in them.
  v->number_ends_apart_vector(inner, end);
  std::vector<int> index, alt;
  for (int i = 0; i < 5; ++i) {
    index.push_back(node_at(*v, i)->index);
    alt.push_back(node_at(*v, i)->alt_index);
  }
  EXPECT_THAT(index, ElementsAre(100, 10, 11, 99, 0));
  EXPECT_EQ(alt, index);
  EXPECT_EQ(inner, 12);
  EXPECT_EQ(end, 98);

  auto two = make_vector({{0, 0}, {1, 0}});
  inner = 1, end = 50;
  // With a single segment the second end number goes to the last node, which got 0 in the longer
  // chain above, and inner is not touched.
  two->number_ends_apart_vector(inner, end);
  EXPECT_EQ(two->first()->index, 50);
  EXPECT_EQ(two->last()->index, 49);
  EXPECT_EQ(inner, 1);

  auto ring = make_vector({{0, 0}}, true);
  inner = 1, end = 50;
  ring->number_ends_apart_vector(inner, end);
  EXPECT_EQ(ring->first()->index, 50);
  EXPECT_EQ(end, 49);
}

TEST(Vector, GotoIndexStartsFromTheNearestKnownNode) {
  auto v = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}});
  SEGMENT_PTR* tail = v->last();
  ASSERT_EQ(v->cursor(), tail);
  v->remove_segment_vector(tail, true);  // clears the cursor that designated it
  EXPECT_EQ(v->cursor(), nullptr);
  // Numbers appear twice: the node found tells where the walk started.
  const int numbers[] = {0, 5, 3, 5, 9, 7};
  // The first node has 0 and the last 7, so 5 is 5 away from one and 2 from the other; the walk
  // back meets node 3 before node 1, which has 5 as well.
  for (int i = 0; i < 6; ++i) node_at(*v, i)->index = numbers[i];
  // No cursor, 5 nearer the last node: backwards from the last.
  EXPECT_EQ(v->goto_index_vector(5), node_at(*v, 3));
  EXPECT_EQ(v->cursor(), node_at(*v, 3));
  // Nearest the cursor, and below it: backwards from the cursor.
  EXPECT_EQ(v->goto_index_vector(3), node_at(*v, 2));
  EXPECT_EQ(v->goto_index_vector(0), v->first());
  // A number that is not found gives null and leaves the cursor where the last success put it.
  EXPECT_EQ(v->goto_index_vector(77), nullptr);
  EXPECT_EQ(v->cursor(), v->first());
}

TEST(Vector, DirectionBetweenTheEnds) {
  struct Case {
    const char* what;
    std::unique_ptr<VECTOR> v;
    XYZ want;
  };
  auto spatial = std::make_unique<VECTOR>();
  spatial->add_vertex_xyz_vector(0, 0, 0);
  spatial->add_vertex_xyz_vector(2, 3, 6);
  auto one_d = std::make_unique<VECTOR>();
  one_d->add_vertex_xyz_vector(0);
  one_d->add_vertex_xyz_vector(4);
  std::vector<Case> cases;
  // Only the ends count: from (1, 1) to (4, 5) is (3, 4), divided by its length 5. The 1-D vector
  // and the ring give zero.
  cases.push_back({"planar", make_vector({{1, 1}, {9, 9}, {4, 5}}), {0.6, 0.8, 0}});
  cases.push_back({"spatial", std::move(spatial), {2.0 / 7, 3.0 / 7, 6.0 / 7}});
  cases.push_back({"1-D", std::move(one_d), {0, 0, 0}});
  cases.push_back({"ring", make_vector({{1, 1}, {9, 9}, {4, 5}}, true), {0, 0, 0}});
  for (const auto& c : cases) {
    const XYZ got = c.v->direction_between_vertices();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-15) << c.what;
  }
}

TEST(Vector, SegmentLengthNormalAndMiddle) {
  VECTOR v;
  v.add_vertex_xyz_vector(0, 0, 0);
  v.add_vertex_xyz_vector(3, -4, 12);
  SEGMENT_PTR& s = *v.first();
  // The argument limits how many coordinates enter: (3, -4, 12) gives 13 in full, 5 in the plane
  // and 3 along x. The result is also stored in length.
  EXPECT_DOUBLE_EQ(s.compute_length_segment(), 13.0);
  EXPECT_DOUBLE_EQ(s.compute_length_segment(2), 5.0);
  EXPECT_DOUBLE_EQ(s.length, 5.0);
  EXPECT_DOUBLE_EQ(s.compute_length_segment(1), 3.0);
  EXPECT_EQ(s.normal_segment(), (std::array<double, 2>{0, 0}));  // 3-D: none
  // The length was last measured as 3, so the 13 here shows that asking for the normal measures
  // the segment anew, even when it yields none.
  EXPECT_DOUBLE_EQ(s.length, 13.0);

  auto flat = make_vector({{1, 1}, {4, 5}});
  // The segment (3, 4) turned to the right of its direction is (4, -3), divided by 5.
  EXPECT_EQ(flat->first()->normal_segment(), (std::array<double, 2>{0.8, -0.6}));
  const VERTEX m = flat->first()->middle_segment();
  EXPECT_EQ((XYZ{m.x, m.y, m.z}), (XYZ{2.5, 3, 0}));
  EXPECT_EQ(m.dimension, 3);
  const VERTEX alone = flat->last()->middle_segment();
  EXPECT_EQ((XYZ{alone.x, alone.y, alone.z}), (XYZ{4, 5, 0}));

  auto still = make_vector({{1, 1}, {1, 1}});
  // Length 0 gives a zero normal and not a division by it.
  EXPECT_EQ(still->first()->normal_segment(), (std::array<double, 2>{0, 0}));
}

TEST(Vector, RelativePositionsOfAPart) {
  auto v = make_vector({{0, 0}, {3, 0}, {3, 4}, {0, 4}});
  std::vector<double> p, c;
  v->get_xy_part_vector(p, c);
  // Sides of 3, 4 and 3 add up to 10. The coordinates come as all x, then all y.
  EXPECT_THAT(p, ElementsAre(0.0, 0.3, 0.7, 1.0));
  EXPECT_THAT(c, ElementsAre(0, 3, 3, 0, 0, 0, 4, 4));
  EXPECT_EQ(node_at(*v, 1)->position, 0.3);  // written back

  v->get_xy_part_vector(p, c, node_at(*v, 1), node_at(*v, 2));
  EXPECT_THAT(p, ElementsAre(0.0, 1.0));
  EXPECT_THAT(c, ElementsAre(3, 3, 0, 4));

  auto ring = make_vector({{0, 0}, {3, 0}, {3, 4}}, true);
  ring->get_xy_part_vector(p, c);
  EXPECT_EQ(p.size(), 1U);  // start and end are the same node
  auto still = make_vector({{2, 2}, {2, 2}});
  still->get_xy_part_vector(p, c);
  // A total of 0 gives positions of 0, not 0 / 0.
  EXPECT_THAT(p, ElementsAre(0.0, 0.0));
}

TEST(Vector, ATwinNeverOutlivesTheNodeItDesignates) {
  auto cut = make_vector({{0, 0}, {1, 0}, {2, 0}});
  auto row = make_vector({{1, 0}, {1, 0}});
  SEGMENT_PTR* target = node_at(*cut, 1);
  row->first()->set_twin(target);
  row->last()->set_twin(target);
  target->set_twin(row->first());
  EXPECT_EQ(row->first()->twin(), target);

  // Unlinked but kept: the twins still see it, marked removed.
  SEGMENT_PTR* kept = target;
  cut->remove_segment_vector(kept, false);
  EXPECT_TRUE(row->first()->twin()->removed);
  // Freed: every twin that designated it is cleared.
  cut->remove_segment_vector(kept, true);
  // Both nodes that designated it must have been reached; target itself dangles now and is not
  // read again.
  EXPECT_EQ(row->first()->twin(), nullptr);
  EXPECT_EQ(row->last()->twin(), nullptr);

  // A designating node that goes first leaves no trace on its target.
  SEGMENT_PTR* other = node_at(*cut, 0);
  row->first()->set_twin(other);
  row.reset();
  // The target must have forgotten the destroyed node by now; setting its twin or freeing it could
  // otherwise touch memory that is gone.
  other->set_twin(nullptr);
  SEGMENT_PTR* gone = other;
  cut->remove_segment_vector(gone, true);
  cut.reset();
}

TEST(Vector, MergingANodeIntoAnother) {
  // Outline nodes 0 1 2 3 where 1 and 2 coincide; the line vector holds
  // the crossings, each node the twin of the other.
  auto make = [] {
    struct Set {
      std::unique_ptr<VECTOR> cut, line;
    } s{make_vector({{0, 0}, {1, 0}, {1, 0}, {2, 0}}), std::make_unique<VECTOR>()};
    s.line->add_vertex_vector(node_at(*s.cut, 1)->vertex);
    s.line->add_vertex_vector(node_at(*s.cut, 2)->vertex);
    for (int i = 0; i < 2; ++i) {
      node_at(*s.cut, i + 1)->set_twin(node_at(*s.line, i));
      node_at(*s.line, i)->set_twin(node_at(*s.cut, i + 1));
    }
    return s;
  };
  for (const bool free : {false, true}) {
    auto s = make();
    SEGMENT_PTR* a = node_at(*s.cut, 2);
    SEGMENT_PTR* b = node_at(*s.cut, 1);
    SEGMENT_PTR* const after_b = node_at(*s.cut, 3);
    const std::weak_ptr<VERTEX> dropped = a->vertex;
    // Each merged vertex starts with two nodes, one in cut and one in line. After the merge b's
    // vertex is held by b and both line nodes, 3 in all, or 4 when the dropped node is kept and
    // switched to it too.
    s.cut->remove_part_vector(a, b, free);
    EXPECT_THAT(xs(*s.cut), ElementsAre(0, 1, 2)) << "free " << free;
    expect_chain(*s.cut);
    // The dropped node's partner now shares the kept vertex and designates b.
    SEGMENT_PTR* partner = node_at(*s.line, 1);
    EXPECT_EQ(partner->twin(), b);
    EXPECT_EQ(partner->vertex, b->vertex);
    EXPECT_TRUE(dropped.expired());
    if (free) {
      EXPECT_EQ(a, after_b);  // the reference moved on to b's next
      EXPECT_EQ(b->vertex->use_count, 3);
    } else {
      // Kept: holds b's vertex, steps on as from b, designates b's twin.
      EXPECT_EQ(a->vertex, b->vertex);
      EXPECT_EQ(a->next, after_b);
      EXPECT_EQ(a->twin(), node_at(*s.line, 0));
      EXPECT_EQ(b->vertex->use_count, 4);
    }
  }

  // Merging the first node moves first; a ring keeps its last on its first.
  auto ring = make_vector({{0, 0}, {0, 0}, {1, 0}, {0, 1}}, true);
  SEGMENT_PTR* a = ring->first();
  SEGMENT_PTR* b = node_at(*ring, 1);
  ring->remove_part_vector(a, b, true);
  EXPECT_EQ(ring->first(), b);
  expect_chain(*ring);
  EXPECT_EQ(ring->nb_vertices(), 3);
  SEGMENT_PTR* same = b;
  ring->remove_part_vector(same, b, true);  // a node into itself: nothing
  EXPECT_EQ(ring->nb_vertices(), 3);
}

TEST(Vector, TakingANodeHandsItOver) {
  auto from = make_vector({{1, 0}, {2, 0}, {3, 0}});
  auto to = make_vector({{0, 0}});
  std::unique_ptr<SEGMENT_PTR> node = from->take_segment_vector(node_at(*from, 1));
  // Unlike a removal that keeps the node, taking passes on ownership: the node comes cut from the
  // chain, and its vertex still counts it.
  EXPECT_EQ(node->next, nullptr);
  EXPECT_EQ(node->vertex->use_count, 1);
  to->append_segment_vector(std::move(node));
  EXPECT_THAT(xs(*from), ElementsAre(1, 3));
  EXPECT_THAT(xs(*to), ElementsAre(0, 2));
  expect_chain(*from);
  expect_chain(*to);
}

}  // namespace
}  // namespace vorozo
