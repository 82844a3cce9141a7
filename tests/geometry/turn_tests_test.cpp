/*
 * Checks the turn predicates of SEGMENT_PTR, the search along a chain, and the crossing of a
 * segment with a line parallel to an axis, on chains small enough to work out by hand. Tests build
 * a chain with make_vector, pick nodes by an index counted from zero and compare the answers
 * exactly, without rounding slack. Whole outlines go through line_crossings, which settles the
 * orientation, asks the crossing function about one segment after another and sorts what it
 * gathers. The later tests take single segments, where an end lying on the line makes the answer
 * depend on what follows it in the chain.
 */
#include "geometry/turn_tests.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/console.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::make_vector;
using test::node_at;
using test::Pt;
using ::testing::ElementsAreArray;

TEST(TurnTests, TurnCodesAgainstTheSense) {
  struct Case {
    const char* what;
    Pt p0, p1, p2;
    double tolerance;
    int code;  // 1 clockwise, -1 counter-clockwise, 0 straight
  };
  // The code is the sign of the cross product of the two steps, turned round. A left turn has
  // steps (1,0) and (0,1), product 1, code -1. In the case where both products are dropped, the
  // steps are (0.05,1) and (0.05,0.05), so the products are 0.0025 and 0.05. Both are below the
  // tolerance of 0.1, and the turn counts as straight although their plain difference is -0.0475.
  const Case cases[] = {
      {"left turn", {0, 0}, {1, 0}, {1, 1}, 0, -1},
      {"right turn", {0, 0}, {1, 0}, {1, -1}, 0, 1},
      {"collinear", {0, 0}, {0, 1}, {0, 2}, 0, 0},
      {"turning back", {0, 0}, {1, 0}, {0, 0}, 0, 0},
      {"one product dropped", {0, 0}, {1, 0.05}, {1.05, 1}, 0.1, -1},
      {"both products dropped", {0, 0}, {0.05, 1}, {0.1, 1.05}, 0.1, 0},
      {"slight turn kept without tolerance", {0, 0}, {1, 0}, {2, 1e-9}, 0, -1},
      {"slight turn dropped within it", {0, 0}, {1, 0}, {2, 1e-9}, 1e-8, 0},
  };
  for (const Case& c : cases) {
    auto v = make_vector({c.p0, c.p1, c.p2});
    SEGMENT_PTR& s = *v->first();
    for (const std::int8_t sense : {std::int8_t{1}, std::int8_t{-1}}) {
      // The two expectations are not opposites: a straight chain satisfies both, for either sense.
      // With code -1 and sense 1, same is false and other is true; with code 0 both are true.
      const bool same = c.code == 0 || c.code == sense;
      const bool other = c.code == 0 || c.code != sense;
      EXPECT_EQ(s.same_rotation(sense, c.tolerance), same) << c.what << ", sense " << int{sense};
      EXPECT_EQ(s.add_point_for_rebroussement(sense, c.tolerance), other) << c.what;
      // The variants for a segment next to an inclusion take the third point as an argument.
      // Handing them the chain's own third vertex means that they must agree with the plain
      // variants in every case.
      const VERTEX& v2 = *node_at(*v, 2)->vertex;
      EXPECT_EQ(s.same_rotation_for_seg_next_to_inclusion(sense, v2, c.tolerance), same) << c.what;
      EXPECT_EQ(s.add_point_for_rebroussement_for_seg_next_to_inclusion(sense, c.tolerance, v2),
                other)
          << c.what;
    }
  }
}

TEST(TurnTests, WithoutTwoFollowingNodesATestWritesItsMessageAndFails) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  auto v = make_vector({{0, 0}, {1, 0}, {1, 1}});
  // A valid vertex given as third point does not replace the missing node: the variants that
  // receive it must fail and write their message as well.
  const VERTEX far(5, 5);
  // Node 1 has one node after it and node 2 has none, so both ways of running out of chain are
  // covered. The recorder is cleared on each pass, which leaves exactly four messages in the order
  // of the calls.
  for (SEGMENT_PTR* s : {node_at(*v, 1), node_at(*v, 2)}) {
    recorder.clear();
    EXPECT_FALSE(s->same_rotation(-1));
    EXPECT_FALSE(s->same_rotation_for_seg_next_to_inclusion(-1, far));
    EXPECT_FALSE(s->add_point_for_rebroussement(-1, 0));
    EXPECT_FALSE(s->add_point_for_rebroussement_for_seg_next_to_inclusion(-1, 0, far));
    EXPECT_EQ(recorder.transcript(),
              "vertex_and_vectors - same_rotation - pas de segment suivant -> résultat aleatoire "
              "a attendre\n"
              "vertex_and_vectors - same_rotation_for_seg_next_to_inclusion - pas de segment "
              "suivant -> résultat aleatoire a attendre\n"
              "vertex_and_vectors - add_point_for_rebroussement - pas de segment suivant -> "
              "résultat aleatoire a attendre\n"
              "vertex_and_vectors - add_point_for_rebroussement_for_seg_next_to_inclusion - pas "
              "de segment suivant -> résultat aleatoire a attendre\n");
  }
}

TEST(TurnTests, NotReachedWalksForwardFromTheSegmentAfterStart) {
  auto open = make_vector({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  auto ring = make_vector({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  auto elsewhere = make_vector({{0, 0}, {1, 0}});
  const auto n = [](const std::unique_ptr<VECTOR>& v, int k) { return node_at(*v, k); };
  struct Case {
    const char* what;
    const SEGMENT_PTR* self;
    const SEGMENT_PTR* start;
    const SEGMENT_PTR* target;
    bool result;
  };
  // The answer is true when the walk meets this node before the target. In the ring with start 2,
  // the walk visits 3 and then 0: node 0 is found before target 1, but for node 1 the target 0
  // comes first. Nodes of the other vector are never met, so those cases show that the walk stops
  // at the end of an open chain and after one round of a ring.
  const Case cases[] = {
      {"this before target", n(open, 2), n(open, 0), n(open, 3), true},
      {"target before this", n(open, 4), n(open, 0), n(open, 3), false},
      {"start itself is not examined", n(open, 0), n(open, 0), n(open, 3), false},
      {"the chain ends first", elsewhere->first(), n(open, 1), elsewhere->last(), false},
      {"ring: round past its first node", n(ring, 1), n(ring, 2), n(ring, 0), false},
      {"ring: this after wrapping", n(ring, 0), n(ring, 2), n(ring, 1), true},
      {"ring: back at start", elsewhere->first(), n(ring, 2), elsewhere->last(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.self->not_reached_segment(*c.start, *c.target), c.result) << c.what;
  }
}

// The crossings with the line of every segment of a closed vector, as the
// inside test and the grid cutting take them: along-line coordinates,
// sorted.
std::vector<double> line_crossings(VECTOR& v, double c, int direction) {
  // The orientation goes into every crossing call below, so it has to be known before the loop
  // starts.
  if (v.orientation == 0) v.compute_area_vector();
  std::vector<double> out;
  SEGMENT_PTR* node = v.first();
  // The loop counts segments because a closed vector has no null next pointer to stop at.
  for (int i = 0; i < v.nb_segments(); ++i, node = node->next) {
    // Repeated vertices leave segments of no length, which have no direction of their own and are
    // passed over here.
    if (negligible_segment(*node, 1e-8)) continue;
    VERTEX first, second;
    int count = 0;
    if (intersect_axis_line_segment(*node, c, first, second, count, direction, v.orientation,
                                    1e-8)) {
      // Direction 1 is the line y = c and direction 2 is x = c. The fixed coordinate must be c
      // itself, not a value computed close to it.
      EXPECT_EQ(direction == 1 ? first.y : first.x, c) << "exactly on the line";
      out.push_back(direction == 1 ? first.x : first.y);
      // The second vertex is read only when the count says that it was filled.
      if (count == 2) out.push_back(direction == 1 ? second.x : second.y);
    } else {
      EXPECT_EQ(count, 0);
    }
  }
  // Points arrive in outline order, which depends on the starting vertex and the orientation;
  // sorting makes them comparable with the ascending lists in the table.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TurnTests, VerticesOnALineCountOnceWherePassedAndTwiceWhereTouched) {
  struct Case {
    const char* what;
    std::vector<Pt> polygon;
    double c;
    int direction;
    std::vector<double> crossings;
  };
  const std::vector<Pt> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The vertex (2,1) points down into the shape with both neighbours above it, so the line y = 1
  // touches it without passing through.
  const std::vector<Pt> peak = {{0, 0}, {4, 0}, {4, 2}, {3, 2}, {2, 1}, {1, 2}, {0, 2}};
  // Reversing the vertices flips the orientation while the shape stays the same, so the crossings
  // must not change.
  std::vector<Pt> peak_clockwise(peak.rbegin(), peak.rend());
  // Sorted crossings pair up into the stretches inside the polygon, which is why a touched vertex
  // must count twice. At y = 1 the peak gives 0, 2, 2, 4, the stretches 0 to 2 and 2 to 4; a
  // single 2 would leave an odd number and spoil the pairing. A vertex that the outline passes
  // through, such as (2,1) with neighbours at y = 0 and y = 2, counts once.
  const Case cases[] = {
      {"square, middle row", square, 0.5, 1, {0, 1}},
      {"square, bottom side", square, 0, 1, {0, 1}},
      {"square, top side", square, 1, 1, {0, 1}},
      {"square, middle column", square, 0.5, 2, {0, 1}},
      {"square, left side", square, 0, 2, {0, 1}},
      {"square, right side", square, 1, 2, {0, 1}},
      {"square, outside", square, 1.5, 1, {}},
      {"peak touched", peak, 1, 1, {0, 2, 2, 4}},
      {"peak touched, clockwise", peak_clockwise, 1, 1, {0, 2, 2, 4}},
      {"peak passed through its sides", peak, 1.5, 1, {0, 1.5, 2.5, 4}},
      {"vertex passed", {{0, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}, 1, 1, {0, 2}},
      {"repeated vertex passed", {{0, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 2}, {0, 2}}, 1, 1, {0, 2}},
      {"vertex three times",
       {{0, 0}, {2, 0}, {2, 1}, {2, 1}, {2, 1}, {2, 2}, {0, 2}},
       1,
       1,
       {0, 2}},
      {"repeated peak", {{0, 0}, {4, 0}, {4, 2}, {2, 1}, {2, 1}, {0, 2}}, 1, 1, {0, 2, 2, 4}},
      {"repeated corner on the line", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 1, {0, 1}},
      // The notch's floor lies on the line: both its ends are touched.
      {"notch floor on the line",
       {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
       1,
       1,
       {0, 1, 1, 2, 2, 3}},
      {"notch down to the line",
       {{0, 0}, {3, 0}, {3, 2}, {2, 2}, {2, 1}, {1, 1}, {1, 2}, {0, 2}},
       2,
       1,
       {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    auto v = make_vector(c.polygon, true);
    EXPECT_THAT(line_crossings(*v, c.c, c.direction), ElementsAreArray(c.crossings)) << c.what;
  }
}

TEST(TurnTests, AxisCrossingOfSingleSegments) {
  auto v = make_vector({{0, 0}, {2, 2}, {4, 2}});
  SEGMENT_PTR& s = *v->first();
  // The starting values differ from every expected result, so a stale value cannot pass for a
  // computed one.
  VERTEX first(9, 9), second(9, 9);
  int count = 7;
  // A direction other than 1 or 2 is refused, and the count is still reset from 7 to 0.
  EXPECT_FALSE(intersect_axis_line_segment(s, 1, first, second, count, 3));
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(intersect_axis_line_segment(s, 1, first, second, count, 1));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first.x, 1);
  EXPECT_EQ(first.y, 1);
  EXPECT_EQ(first.dimension, 2);
  ASSERT_TRUE(intersect_axis_line_segment(s, 0.5, first, second, count, 2));
  EXPECT_EQ(first.x, 0.5);
  EXPECT_EQ(first.y, 0.5);
  EXPECT_FALSE(intersect_axis_line_segment(s, 3, first, second, count, 1)) << "beyond the end";
  EXPECT_FALSE(intersect_axis_line_segment(*node_at(*v, 1), 2.5, first, second, count, 1))
      << "parallel";
  // Within the tolerance of the line, a start is on it.
  ASSERT_TRUE(intersect_axis_line_segment(s, 1e-9, first, second, count, 1, std::nullopt, 1e-8));
  // The start (0,0) supplies x unchanged, where interpolating along the diagonal would give 1e-9,
  // while y takes the line's own value.
  EXPECT_EQ(first.x, 0);
  EXPECT_EQ(first.y, 1e-9);
}

// An end on the line followed by a link: the outline goes on past the
// inclusion, after the link that comes back, or after the partner.
TEST(TurnTests, EndOnTheLineLooksPastTheInclusion) {
  // (1,1) -> (2,0) on y = 0, then a link into an inclusion, the link back,
  // and the outline going on upwards: the chain touches the line.
  auto chain = make_vector({{1, 1}, {2, 0}, {5, 5}, {5, 6}, {6, 6}, {7, 7}});
  // Clearing edge on a node turns the segment that leaves it into a link: here (2,0) to (5,5)
  // going out and (5,6) to (6,6) coming back. The outline resumes from (6,6) to (7,7).
  node_at(*chain, 1)->edge = false;
  node_at(*chain, 3)->edge = false;
  VERTEX first, second;
  int count = 0;
  SEGMENT_PTR& s = *chain->first();
  ASSERT_TRUE(intersect_axis_line_segment(s, 0, first, second, count, 1, std::int8_t{1}, 1e-8));
  EXPECT_EQ(first.x, 2);

  // The partner's ring goes on downwards: the chain passes through, and the
  // segment after records the point.
  auto ring = make_vector({{0, 0}, {2, 0}, {3, -1}});
  // The partner segment ends at (2,0) and the one after it descends to y = -1, while this segment
  // came from y = 1. The sides differ, so nothing is recorded here and the point is not counted
  // twice.
  EXPECT_FALSE(intersect_axis_line_segment(s, 0, first, second, count, 1, std::int8_t{1}, 1e-8,
                                           ring->first(), true));
  // Without a returning link the chain has no continuation: recorded.
  auto dangling = make_vector({{1, 1}, {2, 0}, {2, -1}, {3, -1}});
  node_at(*dangling, 1)->edge = false;
  EXPECT_TRUE(intersect_axis_line_segment(*dangling->first(), 0, first, second, count, 1,
                                          std::int8_t{1}, 1e-8));
  // The same chain without the link passes through the line.
  node_at(*dangling, 1)->edge = true;
  EXPECT_FALSE(intersect_axis_line_segment(*dangling->first(), 0, first, second, count, 1,
                                           std::int8_t{1}, 1e-8));
}

TEST(TurnTests, LineSideOfASegment) {
  struct Case {
    const char* what;
    Pt n, m;
    double before;
    int k;
    std::int8_t reference;
    bool result;
    double before_out, after_out;
  };
  // P = (0, 0); the segment runs from N to M; the line is x = 2 (k = 1) or
  // y = 2 (k = 0).
  const Case cases[] = {
      {"crossing", {1, 0}, {3, 0}, -1, 1, -1, true, -1, 1},
      {"staying on one side", {1, 0}, {1.5, 0}, -1, 1, -1, false, -1, -0.5},
      {"end on the line, turn with the reference", {1, 0}, {2, 1}, -1, 1, -1, false, -1, 0},
      {"end on the line, turn against it", {1, 0}, {2, 1}, -1, 1, 1, true, -1, 0},
      {"start on the line within the tolerance", {1, 0}, {3, 0}, 1e-9, 1, -1, false, 0, 1},
      {"zero-length segment", {1, 0}, {1, 0}, -1, 1, -1, true, -1, -1},
      {"horizontal line, crossing", {0, 1}, {0, 3}, -1, 0, 1, true, -1, 1},
  };
  for (const Case& c : cases) {
    auto v = make_vector({{0, 0}, c.n, c.m});
    SEGMENT_PTR& p = *v->first();
    double before = 99, after = 99;
    EXPECT_EQ(p.line_side_segment(p, c.before, 2, 2, c.k, before, after, 1e-8, c.reference),
              c.result)
        << c.what;
    EXPECT_EQ(before, c.before_out) << c.what;
    EXPECT_EQ(after, c.after_out) << c.what;
    // The length held by the node at N must be the distance from N to M, including 0 for the
    // zero-length case.
    EXPECT_EQ(node_at(*v, 1)->length, std::hypot(c.m.x - c.n.x, c.m.y - c.n.y)) << c.what;
  }
  // With two vertices there is no segment after the first, so the call must fail before touching
  // its outputs, and the 99s remain.
  auto shortv = make_vector({{0, 0}, {1, 0}});
  double before = 99, after = 99;
  EXPECT_FALSE(
      shortv->first()->line_side_segment(*shortv->first(), -1, 2, 2, 1, before, after, 1e-8, -1));
  EXPECT_EQ(before, 99) << "nothing written without the segment after";
  EXPECT_EQ(after, 99);
}

}  // namespace
}  // namespace vorozo
