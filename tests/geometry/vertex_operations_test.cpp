/*
 * Checks the arithmetic on vertices and the edits that relink the nodes of a polyline. The
 * arithmetic runs mostly from tables of cases, and outputs of intersections are preloaded with -7
 * so that a write on failure shows up. The chain tests build a vector, pick nodes by zero-based
 * index with node_at, edit the links, then compare the x values in order through xs and pass the
 * chain to expect_chain. The last test links nodes of two vectors as twins, which changes the node
 * that duplicate removal keeps.
 */
#include "geometry/vertex_operations.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::expect_chain;
using test::make_vector;
using test::node_at;
using test::xs;
using ::testing::ElementsAre;

TEST(VertexOperations, EqualVerticesIsExactOverTheFirstDimension) {
  struct Case {
    const char* what;
    VERTEX a, b;
    bool want;
  };
  // Where b has more dimensions than a, the extra coordinate is not compared. Doubles just above 2
  // are about 4.4e-16 apart, so 2.0 + 1e-15 really is another number and the exact comparison sees
  // it.
  const Case cases[] = {
      {"2-D ignores z", VERTEX(1, 2), VERTEX(1, 2, 99), true},
      {"3-D sees z", VERTEX(1, 2, 3), VERTEX(1, 2, 99), false},
      {"1-D ignores y", VERTEX(1), VERTEX(1, 5), true},
      {"no tolerance", VERTEX(1.0, 2.0), VERTEX(1.0, 2.0 + 1e-15), false},
      {"x differs", VERTEX(1, 2), VERTEX(1.5, 2), false},
  };
  for (const auto& c : cases) EXPECT_EQ(equal_vertices(c.a, c.b), c.want) << c.what;
}

TEST(VertexOperations, DistancesInAGivenOrOwnDimension) {
  const VERTEX a(0, 0, 0);
  const VERTEX b(3, 4, 12);
  // The full distance is sqrt(9 + 16 + 144) = 13. Limiting the dimension to 2 drops z and gives 5,
  // and limiting it to 1 leaves the x difference of 3.
  EXPECT_DOUBLE_EQ(distance_between_vertices(a, b), 13.0);
  EXPECT_DOUBLE_EQ(distance_between_vertices(a, b, 2), 5.0);
  EXPECT_DOUBLE_EQ(distance_between_vertices(a, b, 1), 3.0);
  // The dimension comes from the 2-D first vertex here, so the 12 in z does not count.
  EXPECT_DOUBLE_EQ(distance_from_vertex(VERTEX(0, 0), b), 5.0);
}

TEST(VertexOperations, DistanceToTheLineOfASegment) {
  struct Case {
    const char* what;
    test::Pt s0, s1;
    VERTEX p;
    double distance;
    double fx, fy;
  };
  // The segment stands for its whole line, so a foot outside it is accepted: in the second row the
  // foot has x = 0 while the segment runs from 2 to 3. In the oblique row (2, 0) projects onto y =
  // x at (1, 1), sqrt(2) away.
  const Case cases[] = {
      {"horizontal, over it", {-1, 0}, {1, 0}, VERTEX(0, 5), 5.0, 0.0, 0.0},
      {"horizontal, beyond its end", {2, 0}, {3, 0}, VERTEX(0, 5), 5.0, 0.0, 0.0},
      {"vertical", {2, 0}, {2, 1}, VERTEX(-1, 7), 3.0, 2.0, 7.0},
      {"oblique", {0, 0}, {1, 1}, VERTEX(2, 0), std::sqrt(2.0), 1.0, 1.0},
  };
  for (const auto& c : cases) {
    auto v = make_vector({c.s0, c.s1});
    VERTEX foot;
    EXPECT_NEAR(distance_to_segment_line(c.p, *v->first(), &foot), c.distance, 1e-15) << c.what;
    EXPECT_NEAR(foot.x, c.fx, 1e-15) << c.what;
    EXPECT_NEAR(foot.y, c.fy, 1e-15) << c.what;
    // The foot is a 3-D vertex with z = 0 even for 2-D input, and its count is 0 because no node
    // holds it.
    EXPECT_EQ(foot.z, 0.0);
    EXPECT_EQ(foot.dimension, 3);
    EXPECT_EQ(foot.use_count, 0);
  }
}

TEST(VertexOperations, IntersectionOfLines) {
  VERTEX out(-7, -7);
  // The arguments are two points followed by two directions. The line through (0, 0) along (1, 0)
  // meets the one through (1, -1) along (0, 1) at (1, 0); read as pairs of points, the lines would
  // be parallel.
  ASSERT_TRUE(intersect_lines_2d(VERTEX(0, 0), VERTEX(1, -1), VERTEX(1, 0), VERTEX(0, 1), out));
  EXPECT_EQ(out.x, 1.0);
  EXPECT_EQ(out.y, 0.0);
  EXPECT_EQ(out.dimension, 2);

  // The directions (1, 1) and (-2, -2) are multiples of each other, so there is no single crossing
  // and the output keeps its value.
  VERTEX untouched(-7, -7);
  EXPECT_FALSE(
      intersect_lines_2d(VERTEX(0, 0), VERTEX(0, 1), VERTEX(1, 1), VERTEX(-2, -2), untouched));
  EXPECT_EQ(untouched.x, -7.0);

  auto s = make_vector({{0, 0}, {1, 1}});
  auto t = make_vector({{4, 0}, {3, 1}});
  // The lines y = x and x + y = 4 cross at (2, 2).
  ASSERT_TRUE(intersect_segment_lines(*s->first(), *t->first(), out));  // beyond both segments
  EXPECT_DOUBLE_EQ(out.x, 2.0);
  EXPECT_DOUBLE_EQ(out.y, 2.0);
}

TEST(VertexOperations, LineWithSegmentExcludesTheSegmentStart) {
  auto s = make_vector({{0, 0}, {1, 0}});  // the line y = 0
  struct Case {
    const char* what;
    test::Pt t0, t1;
    bool want;
  };
  // T counts without its start but with its end, so a crossing at the vertex shared by two
  // consecutive segments is reported once. The first segment is extended to a line, which is why x
  // = 5 is accepted although it ends at 1.
  const Case cases[] = {
      {"across", {5, -1}, {5, 1}, true},    {"at T's start", {5, 0}, {5, 1}, false},
      {"at T's end", {5, 1}, {5, 0}, true}, {"short of it", {5, 2}, {5, 1}, false},
      {"parallel", {0, 1}, {1, 1}, false},
  };
  for (const auto& c : cases) {
    auto t = make_vector({c.t0, c.t1});
    VERTEX out(-7, -7);
    EXPECT_EQ(intersect_line_with_segment(*s->first(), *t->first(), out), c.want) << c.what;
    if (c.want) {
      EXPECT_DOUBLE_EQ(out.x, 5.0) << c.what;
      EXPECT_DOUBLE_EQ(out.y, 0.0) << c.what;
    } else {
      EXPECT_EQ(out.x, -7.0) << c.what;
    }
  }
}

TEST(VertexOperations, MovingNodesWithinAChain) {
  auto v = make_vector({{1, 0}, {2, 0}, {3, 0}, {4, 0}});
  SEGMENT_PTR* a = node_at(*v, 0);
  SEGMENT_PTR* b = node_at(*v, 1);
  SEGMENT_PTR* c = node_at(*v, 2);
  // The first argument is the node that moves and the second stays as its anchor. Just the two
  // inner nodes are moved in this test, so the ends of the chain remain 1 and 4.
  move_after_segment(*b, *c);  // 1 3 2 4
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->previous, a);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next->vertex->x, 4.0);
  EXPECT_EQ(b->next->previous, b);
  move_after_segment(*b, *a);   // back to 1 2 3 4
  move_before_segment(*c, *b);  // 1 3 2 4
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->previous, c);
  // A node given as its own anchor must leave the links alone; unlinking it first would lose the
  // place to put it back.
  move_before_segment(*c, *c);  // nothing
  move_before_segment(*b, *c);  // 1 2 3 4
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 3, 4));
  expect_chain(*v);
}

TEST(VertexOperations, AppendVertexFromCoordinates) {
  VECTOR v;
  // The id is set before appending, since the new nodes are expected to carry it as vector_id.
  v.id = 12;
  append_vertex_to_vector(v, 3.0);
  append_vertex_to_vector(v, 4.0, 5.0);
  expect_chain(v);
  const VERTEX& first = *v.first()->vertex;
  EXPECT_EQ(first.dimension, 1);
  EXPECT_EQ(first.y, 0.0);
  EXPECT_EQ(first.use_count, 1);
  const VERTEX& second = *v.last()->vertex;
  EXPECT_EQ(second.dimension, 2);
  EXPECT_EQ(second.y, 5.0);
  EXPECT_EQ(v.last()->vector_id, 12);
  EXPECT_TRUE(v.last()->edge);
}

TEST(VertexOperations, InsertBeforeSharesTheVertex) {
  auto v = make_vector({{2, 0}, {3, 0}});
  auto shared = std::make_shared<VERTEX>(1.0, 0.0);
  SEGMENT_PTR* n = v->insert_vertex_before_vector(shared, v->first());
  EXPECT_EQ(v->first(), n);
  EXPECT_EQ(n->vertex.get(), shared.get());
  // This is the vertex's own count of the nodes holding it, not that of the shared pointer: the
  // local variable shared does not add to it.
  EXPECT_EQ(shared->use_count, 1);
  EXPECT_EQ(n->vector_id, 0);
  v->insert_vertex_before_vector(shared, v->last());  // the same vertex twice
  EXPECT_EQ(shared->use_count, 2);
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 1, 3));
  expect_chain(*v);
}

TEST(VertexOperations, ClosingTwiceOnlySetsTheFlag) {
  auto v = make_vector({{0, 0}, {1, 0}, {0, 1}});
  v->close_vector();
  EXPECT_EQ(v->nb_segments(), 3);
  EXPECT_EQ(v->nb_vertices(), 3);
  // In a ring last() returns the first node, so the third node has to be reached through
  // first()->previous.
  EXPECT_EQ(v->last(), v->first());
  v->close_vector();
  EXPECT_EQ(v->nb_segments(), 3);
  expect_chain(*v);
}

TEST(VertexOperations, RemoveDuplicatesOverAChain) {
  struct Case {
    const char* what;
    std::vector<test::Pt> points;
    bool closed;
    double tolerance;
    std::vector<double> want_x;
  };
  // The earlier node of a pair survives. In the five-point ring the second (1, 0) goes, and the
  // final (0, 0) merges with the first across the closing segment; the two remaining x values of 1
  // belong to (1, 0) and (1, 1). A ring that collapses to one node stays closed.
  const std::vector<Case> cases = {
      {"A A B", {{0, 0}, {0, 0}, {1, 0}}, false, 0.0, {0, 1}},
      {"negative tolerance is 0", {{0, 0}, {0, 0}, {0.5, 0}, {1, 0}}, false, -1.0, {0, 0.5, 1}},
      {"runs collapse to their first",
       {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}},
       false,
       0.0,
       {0, 1}},
      {"within the tolerance", {{0, 0}, {0.05, 0}, {1, 0}}, false, 0.1, {0, 1}},
      {"nothing to do", {{0, 0}, {1, 0}, {2, 0}}, false, 0.0, {0, 1, 2}},
      {"last pair", {{0, 0}, {1, 0}, {1, 0}}, false, 0.0, {0, 1}},
      {"a whole ring, its closing pair too",
       {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}},
       true,
       0.0,
       {0, 1, 1}},
      {"a ring of one point", {{2, 2}, {2, 2}, {2, 2}}, true, 0.0, {2}},
  };
  for (const auto& c : cases) {
    auto v = make_vector(c.points, c.closed);
    // Null for both ends means the whole chain.
    v->remove_duplicates_part_vector(nullptr, nullptr, c.tolerance);
    EXPECT_EQ(xs(*v), c.want_x) << c.what;
    expect_chain(*v);
    EXPECT_EQ(v->closed(), c.closed) << c.what;
  }
}

TEST(VertexOperations, RemoveDuplicatesBetweenTwoNodes) {
  auto v = make_vector({{0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}});
  // Indices 2 to 4 cover x = 1, 1, 2, so one 1 goes. The pairs of 0 and 2 stay because each is not
  // wholly inside the range.
  v->remove_duplicates_part_vector(node_at(*v, 2), node_at(*v, 4));
  EXPECT_THAT(xs(*v), ElementsAre(0, 0, 1, 2, 2));
  // Here the end node is itself the later duplicate, so a caller must not count on the node it
  // passed as the end still being in the chain.
  v->remove_duplicates_part_vector(node_at(*v, 0), node_at(*v, 1));  // the end goes
  EXPECT_THAT(xs(*v), ElementsAre(0, 1, 2, 2));
  expect_chain(*v);
}

TEST(VertexOperations, RemoveDuplicatesKeepsTheNodeThatHasATwin) {
  // A line vector whose nodes designate the outline's nodes, as the grid
  // cutting leaves them.
  auto outline = make_vector({{0, 0}, {1, 0}, {1, 0}, {2, 0}});
  auto line = make_vector({{1, 0}, {1, 0}});
  SEGMENT_PTR* p = node_at(*outline, 1);
  SEGMENT_PTR* q = node_at(*outline, 2);

  // Only the later node has a twin: the earlier goes.
  q->set_twin(line->first());
  // The link is set in both directions. Removing q, the usual choice as the later node, would
  // leave the line's node designating one that is no longer in the outline.
  line->first()->set_twin(q);
  outline->remove_duplicates_part_vector();
  EXPECT_EQ(outline->nb_vertices(), 3);
  EXPECT_EQ(node_at(*outline, 1), q);
  EXPECT_EQ(line->first()->twin(), q);

  // Both designate the same node: both stay.
  auto pair = make_vector({{0, 0}, {1, 0}, {1, 0}});
  // Equal coordinates are not enough for removal when both nodes have a twin, so a chain may still
  // hold duplicates after the call.
  node_at(*pair, 1)->set_twin(line->last());
  node_at(*pair, 2)->set_twin(line->last());
  pair->remove_duplicates_part_vector();
  EXPECT_EQ(pair->nb_vertices(), 3);
  (void)p;
}

}  // namespace
}  // namespace vorozo
