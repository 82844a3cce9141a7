/*
 * Checks the measures of a polyline, and the operations that reorder or move it, on small chains
 * whose results can be worked out by hand. Lengths and positions are cached in the nodes, so a
 * test first has them computed, or writes them itself, and then reads them back by node index.
 * Sorting and the increasing test work on those cached positions and not on coordinates, which is
 * why a call that sets positions, or a direct write, comes before them. Where nodes are relinked,
 * the links are checked as well as the order of the coordinates.
 */
#include "geometry/vector_measures.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::expect_chain;
using test::make_vector;
using test::node_at;
using test::positions;
using test::xs;
using test::ys;
using ::testing::ElementsAre;

// Reads the cached lengths of the first n nodes without computing anything. A node caches the
// segment that leaves it, so an open chain of three vertices has only two lengths to ask for.
std::vector<double> lengths(const VECTOR& v, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) out.push_back(node_at(v, i)->length);
  return out;
}

TEST(VectorMeasures, PositionsAndLengthsAlongTheChain) {
  // The triangle (0,0), (3,0), (3,4): sides 3, 4 and the closing 5.
  auto open = make_vector({{0, 0}, {3, 0}, {3, 4}});
  open->update_positions_vector();
  EXPECT_THAT(positions(*open), ElementsAre(0, 3, 7));
  EXPECT_THAT(lengths(*open, 2), ElementsAre(3, 4));
  EXPECT_EQ(open->length_vector(), 7.0);
  // The node given as start becomes the zero of the measure, so the last node now gets 4 instead
  // of 7.
  open->update_positions_vector(node_at(*open, 1));
  EXPECT_EQ(node_at(*open, 1)->position, 0.0);
  EXPECT_EQ(node_at(*open, 2)->position, 4.0);
  // With a start alone the length runs to the end of the chain. On an open chain a start equal to
  // the end gives 0.
  EXPECT_EQ(open->length_vector(node_at(*open, 1)), 4.0);
  EXPECT_EQ(open->length_vector(node_at(*open, 0), node_at(*open, 1)), 3.0);
  EXPECT_EQ(open->length_vector(node_at(*open, 1), node_at(*open, 1)), 0.0);

  auto ring = make_vector({{0, 0}, {3, 0}, {3, 4}}, true);
  // A value no measurement could give, so that a write to this cache shows. Positions need only
  // the segments between nodes and leave it alone; the full length adds the closing side, 3 + 4 +
  // 5 = 12, and refreshes it.
  node_at(*ring, 2)->length = -1.0;  // the closing segment's cache
  ring->update_positions_vector();
  EXPECT_THAT(positions(*ring), ElementsAre(0, 3, 7));
  EXPECT_EQ(node_at(*ring, 2)->length, -1.0);  // left as it was
  EXPECT_EQ(ring->length_vector(), 12.0);
  EXPECT_EQ(node_at(*ring, 2)->length, 5.0);
  // A start inside the ring walks round to the ring's start.
  ring->update_positions_vector(node_at(*ring, 1));
  // From node 1 the walk gives 0, then 4 at node 2, then crosses the closing segment of 5 to reach
  // the ring's first node at 9. The length from node 1 stops at the same place.
  EXPECT_THAT(positions(*ring), ElementsAre(9, 0, 4));
  EXPECT_EQ(ring->length_vector(node_at(*ring, 1)), 9.0);

  auto one = make_vector({{2, 2}});
  // A preset value that must survive: with fewer than two vertices there is no segment to measure
  // and no position is written.
  one->first()->position = 5.0;
  one->update_positions_vector();
  EXPECT_EQ(one->first()->position, 5.0);
  EXPECT_EQ(one->length_vector(), 0.0);
  EXPECT_EQ(VECTOR().length_vector(), 0.0);
}

TEST(VectorMeasures, DimensionOptionsOfThePositions) {
  auto flat = make_vector({{0, 0}, {0, 5}, {2, 5}});
  // The third argument leaves z out and the fourth leaves out y as well. Here the first segment is
  // vertical, so its x-only length is 0; with y counted the positions would be 0, 5, 7.
  flat->update_positions_vector(nullptr, nullptr, false, true);  // x only
  EXPECT_THAT(positions(*flat), ElementsAre(0, 0, 2));
  flat->update_positions_vector(nullptr, nullptr, true, true);  // x only wins
  EXPECT_THAT(positions(*flat), ElementsAre(0, 0, 2));

  VECTOR high;
  high.add_vertex_xyz_vector(0, 0, 0);
  high.add_vertex_xyz_vector(3, 4, 12);
  high.update_positions_vector(nullptr, nullptr, true);
  // Without z the segment (3,4,12) measures 5, and that is what the node caches. The full length
  // asked for afterwards must be 13, so the cached 5 may not be reused.
  EXPECT_EQ(high.first()->length, 5.0);
  EXPECT_EQ(high.length_vector(nullptr, nullptr, true), 5.0);
  EXPECT_EQ(high.length_vector(), 13.0);
}

TEST(VectorMeasures, PositionsFromAPointOrFromXOrY) {
  auto v = make_vector({{0, 0}, {10, 5}, {20, 0}});
  const VERTEX point(10, 0);
  // Positions are straight distances to the point, not sums along the chain, so they may fall and
  // rise again: 10, 5, 10 is not an increasing sequence.
  v->set_positions_from_point_vector(nullptr, nullptr, &point);
  EXPECT_THAT(positions(*v), ElementsAre(10, 5, 10));
  EXPECT_FALSE(v->increasing_positions_vector(v->first(), v->last()));
  // Without a point the distances are taken from the first vertex. The last node gets 20, the
  // straight line, although the way through the middle vertex is longer.
  v->set_positions_from_point_vector();
  EXPECT_THAT(positions(*v), ElementsAre(0, std::hypot(10, 5), 20));
  VERTEX along(0);  // a 1-D point measures |dx|
  along.x = 15;
  // Only dx counts for a one-dimensional point, so the y of 5 at node 1 adds nothing: |10 - 15| =
  // 5 and |20 - 15| = 5. The first node lies before the start and keeps the 0 of the previous
  // call.
  v->set_positions_from_point_vector(node_at(*v, 1), nullptr, &along);
  EXPECT_THAT(positions(*v), ElementsAre(0, 5, 5));

  auto one = make_vector({{1, 1}});
  one->first()->position = 3.0;
  // A single vertex keeps its position even when a point is given.
  one->set_positions_from_point_vector(nullptr, nullptr, &point);
  EXPECT_EQ(one->first()->position, 3.0);

  // The argument selects the coordinate: 1 copies x into the positions, 2 copies y.
  v->set_positions_from_x_or_y_vector(1);
  EXPECT_THAT(positions(*v), ElementsAre(0, 10, 20));
  v->set_positions_from_x_or_y_vector(2);
  EXPECT_THAT(positions(*v), ElementsAre(0, 5, 0));
}

TEST(VectorMeasures, IncreasingPositions) {
  struct Case {
    const char* what;
    std::vector<double> positions;
    int start, end;
    bool want;
  };
  // The increase must be strict, and the range includes its end node but nothing beyond it: with
  // 1, 3, 2 the answer is true up to node 1 and false up to node 2. A range of one node has no
  // pair to compare, so it is true whatever its neighbours hold.
  const Case cases[] = {
      {"increasing", {1, 2, 3}, 0, 2, true},
      {"equal neighbours", {1, 2, 2}, 0, 2, false},
      {"decreasing at the end", {1, 3, 2}, 0, 2, false},
      {"only up to the end", {1, 3, 2}, 0, 1, true},
      {"a part of one node", {5, 1, 0}, 1, 1, true},
  };
  for (const auto& c : cases) {
    auto v = make_vector({{0, 0}, {1, 0}, {2, 0}});
    // Positions are written directly, so the outcome does not depend on the coordinates the chain
    // was built with.
    for (int i = 0; i < 3; ++i) node_at(*v, i)->position = c.positions[i];
    EXPECT_EQ(v->increasing_positions_vector(node_at(*v, c.start), node_at(*v, c.end)), c.want)
        << c.what;
  }
  auto v = make_vector({{0, 0}, {1, 0}, {2, 0}});
  v->set_positions_from_x_or_y_vector(1);
  EXPECT_TRUE(v->increasing_positions_vector(v->first(), nullptr));  // runs off the chain's end
}

TEST(VectorMeasures, SortByPositionRelinksTheWholeVector) {
  auto v = make_vector({{3, 0}, {1, 0}, {2, 0}});
  v->set_positions_from_x_or_y_vector(1);
  // Kept in variables because they are checked again after the sort: by then they must name the
  // ends of the sorted part, and the vector's own first and last must agree with them.
  SEGMENT_PTR* first = v->first();
  SEGMENT_PTR* last = v->last();
  v->sort_part_by_position_vector(first, last);
  EXPECT_THAT(xs(*v), ElementsAre(1, 2, 3));
  EXPECT_EQ(v->first()->vertex->x, 1.0);
  EXPECT_EQ(first, v->first());
  EXPECT_EQ(last, v->last());
  expect_chain(*v);
}

TEST(VectorMeasures, SortIsStableAndKeepsTheNodes) {
  // y tells nodes of equal keys apart.
  auto v = make_vector({{2, 1}, {1, 1}, {2, 2}, {1, 2}, {0, 1}, {2, 3}, {1, 3}});
  // The node addresses are collected before and after, then both lists are put in address order,
  // which drops the chain order and compares only which nodes are present.
  std::vector<const SEGMENT_PTR*> before;
  for (int i = 0; i < 7; ++i) before.push_back(node_at(*v, i));
  v->set_positions_from_x_or_y_vector(1);
  SEGMENT_PTR* first = v->first();
  SEGMENT_PTR* last = v->last();
  v->sort_part_by_position_vector(first, last);
  EXPECT_THAT(xs(*v), ElementsAre(0, 1, 1, 1, 2, 2, 2));
  // The three nodes with key 1 came in with y of 1, 2, 3 and leave in that order, as do the three
  // with key 2.
  EXPECT_THAT(ys(*v), ElementsAre(1, 1, 2, 3, 1, 2, 3));
  std::vector<const SEGMENT_PTR*> after;
  for (int i = 0; i < 7; ++i) after.push_back(node_at(*v, i));
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);  // relinked, never copied
  expect_chain(*v);
}

TEST(VectorMeasures, SortAPartInsideTheChain) {
  // Only nodes 2..6 (1-based) are sorted; the neighbours stay linked to the part.
  auto v = make_vector({{9, 0}, {5, 0}, {3, 0}, {4, 0}, {1, 0}, {2, 0}, {0, 0}});
  v->set_positions_from_x_or_y_vector(1);
  // Indices 1 and 5 bound the keys 5, 3, 4, 1, 2. The 9 before them and the 0 after them stay
  // where they are, although a full sort would move both.
  SEGMENT_PTR* first = node_at(*v, 1);
  SEGMENT_PTR* last = node_at(*v, 5);
  v->sort_part_by_position_vector(first, last);
  EXPECT_THAT(xs(*v), ElementsAre(9, 1, 2, 3, 4, 5, 0));
  EXPECT_EQ(first->vertex->x, 1.0);
  EXPECT_EQ(last->vertex->x, 5.0);
  expect_chain(*v);

  // A part that ends the chain: the vector's last follows.
  auto w = make_vector({{0, 0}, {3, 0}, {2, 0}});
  w->set_positions_from_x_or_y_vector(1);
  SEGMENT_PTR* f = node_at(*w, 1);
  SEGMENT_PTR* l = w->last();
  w->sort_part_by_position_vector(f, l);
  EXPECT_THAT(xs(*w), ElementsAre(0, 2, 3));
  EXPECT_EQ(w->last()->vertex->x, 3.0);
  expect_chain(*w);

  // Round a ring from its first node: the ring starts at the smallest key.
  auto ring = make_vector({{3, 0}, {1, 0}, {4, 0}, {2, 0}}, true);
  ring->set_positions_from_x_or_y_vector(1);
  // The part runs from the ring's first node to the one before it, so the whole ring is sorted.
  // The ring's first must move to the node with key 1, or a walk would begin in the middle of the
  // order.
  f = ring->first();
  l = node_at(*ring, 3);
  ring->sort_part_by_position_vector(f, l);
  EXPECT_THAT(xs(*ring), ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(f, ring->first());
  expect_chain(*ring);
}

TEST(VectorMeasures, SortMatchesAStableSortOnRandomKeys) {
  // A fixed seed makes the runs repeatable with a given standard library.
  std::mt19937 random(12345);
  for (int n : {1, 2, 3, 4, 5, 8, 13, 64, 257}) {
    // The key range is kept narrower than the node count at the larger sizes, which forces ties:
    // 257 nodes share the 87 keys from 0 to 86. Stability can only be tested on ties.
    std::uniform_int_distribution<int> key(0, n / 3 + 1);
    std::vector<test::Pt> points;
    // y is the input index and so differs for each node. Comparing y alone after the sort
    // therefore fixes the exact order, ties included.
    for (int i = 0; i < n; ++i) points.push_back({static_cast<double>(key(random)), double(i)});
    auto v = make_vector(points);
    v->set_positions_from_x_or_y_vector(1);
    SEGMENT_PTR* first = v->first();
    SEGMENT_PTR* last = v->last();
    v->sort_part_by_position_vector(first, last);
    std::stable_sort(points.begin(), points.end(),
                     [](const test::Pt& a, const test::Pt& b) { return a.x < b.x; });
    std::vector<double> want;
    for (const auto& p : points) want.push_back(p.y);
    EXPECT_EQ(ys(*v), want) << n << " nodes";
    expect_chain(*v);
    EXPECT_EQ(first, v->first());
    EXPECT_EQ(last, v->last());
  }
}

TEST(VectorMeasures, SwappingNodes) {
  struct Case {
    const char* what;
    int a, b;
    std::vector<double> want;
  };
  // Adjacent nodes are tried in both argument orders because each is then a neighbour that the
  // other's links name. Nodes 0 and 4 of this ring of five also touch, through the closing link.
  const Case cases[] = {
      {"apart", 1, 3, {0, 3, 2, 1, 4}},
      {"adjacent", 1, 2, {0, 2, 1, 3, 4}},
      {"adjacent, given backwards", 2, 1, {0, 2, 1, 3, 4}},
      {"ends apart", 0, 4, {4, 1, 2, 3, 0}},
  };
  for (const auto& c : cases) {
    auto v = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, true);
    SEGMENT_PTR* a = node_at(*v, c.a);
    SEGMENT_PTR* b = node_at(*v, c.b);
    // The swap is given only the two nodes and cannot update a vector's first pointer. That is
    // left to the caller.
    swap_segments(*a, *b);
    // The vector's first is the caller's: read the ring from the node now
    // standing first.
    std::vector<double> got;
    const SEGMENT_PTR* start = c.a == 0 ? b : v->first();
    const SEGMENT_PTR* n = start;
    // Five steps must come back to the start, and each link forward is checked against the link
    // back, so a swap that repaired only one direction fails.
    for (int i = 0; i < 5; ++i, n = n->next) {
      got.push_back(n->vertex->x);
      EXPECT_EQ(n->next->previous, n) << c.what;
    }
    EXPECT_EQ(n, start) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
}

struct AreaCase {
  const char* what;
  std::vector<test::Pt> points;
  double area;
  int orientation;
};

TEST(VectorMeasures, AreaAndOrientation) {
  const double ox = 150000.0, oy = 170000.0;
  // Areas are never negative; the direction is carried by the orientation, -1 for
  // counter-clockwise, 1 for clockwise and 0 when the area cancels. The sliver has a base of 2000
  // and a height of 0.001, so its area is 2000 * 0.001 / 2 = 1.
  const std::vector<AreaCase> cases = {
      {"counter-clockwise square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1.0, -1},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 1.0, 1},
      {"collinear", {{0, 0}, {1, 1}, {2, 2}}, 0.0, 0},
      {"far from the origin", {{ox, oy}, {ox + 1, oy}, {ox + 1, oy + 1}, {ox, oy + 1}}, 1.0, -1},
      {"thin sliver far away", {{ox, oy}, {ox + 1000, oy + 0.001}, {ox + 2000, oy}}, 1.0, 1},
      {"L shape", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3.0, -1},
      {"a bow tie cancels", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, 0.0, 0},
      {"one vertex", {{3, 4}}, 0.0, 0},
  };
  for (const auto& c : cases) {
    // An open polyline is measured as if it were closed, so both forms must give the same area and
    // orientation.
    for (const bool closed : {false, true}) {
      auto v = make_vector(c.points, closed);
      // The value a vector carries until its area is computed.
      EXPECT_EQ(v->area, -9999.0);
      v->compute_area_vector();
      // Centring keeps the sliver's 1e-3 height at 1.7e5 to ~1e-8: without
      // it the products of such coordinates lose several more digits.
      EXPECT_NEAR(v->area, c.area, 1e-7 * std::max(1.0, c.area)) << c.what;
      EXPECT_EQ(v->orientation, c.orientation) << c.what;
    }
  }
  VECTOR empty;
  empty.compute_area_vector();
  EXPECT_EQ(empty.area, 0.0);
}

TEST(VectorMeasures, CentroidOfTheNodesButTheLast) {
  auto square = make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  VERTEX c = square->centroid_vector();
  // The last node (0,1) is left out, so the mean is over (0,0), (1,0) and (1,1): x is 2/3 and y is
  // 1/3, not the square's middle.
  EXPECT_DOUBLE_EQ(c.x, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(c.y, 1.0 / 3.0);
  EXPECT_EQ(c.z, 0.0);
  EXPECT_EQ(c.dimension, 2);
  // The result is returned by value and no vector holds it.
  EXPECT_EQ(c.use_count, 0);

  auto line = make_vector({{0, 0}, {2, 0}, {4, 0}});
  c = line->centroid_vector();
  EXPECT_EQ((XYZ{c.x, c.y, c.z}), (XYZ{1, 0, 0}));

  VECTOR high;
  high.add_vertex_xyz_vector(0, 0, 2);
  high.add_vertex_xyz_vector(2, 2, 4);
  // A vertex given by x alone has dimension 1. Being last it adds nothing to the mean, whose z is
  // (2 + 4) / 2 = 3, yet the result takes its dimension.
  high.add_vertex_xyz_vector(9);
  c = high.centroid_vector();
  EXPECT_EQ((XYZ{c.x, c.y, c.z}), (XYZ{1, 1, 3}));
  EXPECT_EQ(c.dimension, 1);  // the vertex where the walk stopped

  // Leaving out the last node of a single vertex leaves nothing to average, so the result is NaN
  // and not an error. Callers have to test for it.
  EXPECT_TRUE(std::isnan(make_vector({{1, 1}})->centroid_vector().x));
  EXPECT_TRUE(std::isnan(make_vector({{1, 1}}, true)->centroid_vector().x));
  EXPECT_TRUE(std::isnan(VECTOR().centroid_vector().x));
}

TEST(VectorMeasures, Reversal) {
  auto open = make_vector({{1, 0}, {2, 0}, {3, 0}});
  open->orientation = 1;
  // An open vector swaps its ends, but its orientation is not touched.
  open->reverse_vector();
  EXPECT_THAT(xs(*open), ElementsAre(3, 2, 1));
  EXPECT_EQ(open->first()->vertex->x, 3.0);
  EXPECT_EQ(open->orientation, 1);
  expect_chain(*open);

  auto ring = make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);  // a b c d
  ring->compute_area_vector();
  ring->update_positions_vector();
  SEGMENT_PTR* a = ring->first();
  EXPECT_EQ(ring->orientation, -1);
  // A ring keeps its first node and only the direction of travel changes, so the orientation
  // changes sign; computing the area afresh below confirms it. An orientation of 0 stays 0.
  ring->reverse_vector();
  EXPECT_EQ(ring->first(), a);
  EXPECT_THAT(xs(*ring), ElementsAre(0, 0, 1, 1));  // a d c b
  EXPECT_THAT(ys(*ring), ElementsAre(0, 1, 1, 0));
  EXPECT_EQ(ring->orientation, 1);
  // The positions 0, 1, 2, 3 belonged to a, b, c, d and stay with those nodes, so walking a, d, c,
  // b reads 0, 3, 2, 1. They must be updated before anything relies on them.
  EXPECT_THAT(positions(*ring), ElementsAre(0, 3, 2, 1));  // caches not refreshed
  expect_chain(*ring);
  ring->compute_area_vector();
  EXPECT_EQ(ring->orientation, 1);
  ring->orientation = 0;
  ring->reverse_vector();
  EXPECT_EQ(ring->orientation, 0);
}

TEST(VectorMeasures, TranslationMovesAVertexOncePerHoldingNode) {
  auto v = make_vector({{0, 0}, {1, 0}});
  v->add_vertex_vector(v->first()->vertex);  // the first vertex held twice
  v->translate_vector(10, 20);
  // The shared vertex is moved once for the first node and once for the last: x is 0 + 2 * 10 = 20
  // and y is 2 * 20 = 40. The middle vertex moves once, to 11.
  EXPECT_THAT(xs(*v), ElementsAre(20, 11, 20));
  EXPECT_THAT(ys(*v), ElementsAre(40, 20, 40));
  EXPECT_EQ(v->first()->vertex->z, 0.0);
  v->translate_vector(0, 0, 5);
  EXPECT_EQ(node_at(*v, 1)->vertex->z, 5.0);  // z is written whatever the dimension

  auto ring = make_vector({{0, 0}, {1, 0}, {0, 1}}, true);
  ring->translate_vector(-1, -1);
  // The walk round a ring must stop after one turn; a second visit to the first node would leave
  // its x at -2.
  EXPECT_THAT(xs(*ring), ElementsAre(-1, 0, -1));
}

}  // namespace
}  // namespace vorozo
