/*
 * Checks the crossing, projection and distance functions on small shapes whose answers can be
 * worked out by hand. It starts with two single segments, goes on to a segment or plane against a
 * chain, then to two chains with insertion of the crossings, and ends with the nearest segment or
 * vertex to a point. Functions that take a segment receive its first node and reach the other end
 * through next. Where a distance along a chain is expected, update_positions_vector runs first,
 * because the result builds on the positions stored in the nodes. Outputs are often preset to
 * values no case can produce, so that a missing or unwanted write shows.
 */
#include "geometry/intersections.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/dynamic_lists.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vertex_operations.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::make_vector;
using test::node_at;
using test::Pt;

// Two nodes linked as one segment.
struct Segment {
  SEGMENT_PTR a;
  SEGMENT_PTR b;
  Segment(Pt p, Pt q)
      : a(std::make_shared<VERTEX>(p.x, p.y)), b(std::make_shared<VERTEX>(q.x, q.y)) {
    // The links hold the addresses of this object's own members, so a copied or moved Segment
    // would still point into the old one.
    a.next = &b;
    b.previous = &a;
  }
};

// A segment counts its end but not its start, so a line through a vertex shared by two consecutive
// segments is found once, on the earlier one. Overlapping collinear segments give no crossing.
TEST(Intersections, SegmentCrossingsExcludeTheStartsAndIncludeTheEnds) {
  struct Case {
    const char* what;
    Pt a, b, c, d;
    std::optional<Pt> crossing;
  };
  const Case cases[] = {
      {"through the middles", {0, 0}, {2, 0}, {1, -1}, {1, 1}, Pt{1, 0}},
      {"at the second's start", {0, 0}, {1, 0}, {1, 0}, {1, 1}, std::nullopt},
      {"at both ends", {0, 0}, {1, 0}, {1, 1}, {1, 0}, Pt{1, 0}},
      {"at the first's start", {1, 0}, {1, 1}, {0, 0}, {1, 0}, std::nullopt},
      {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, std::nullopt},
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, std::nullopt},
      {"lines cross beyond the second", {0, 0}, {2, 0}, {1, 1}, {1, 2}, std::nullopt},
      {"lines cross beyond the first", {0, 0}, {1, 0}, {3, -1}, {3, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    Segment s(c.a, c.b), t(c.c, c.d);
    // The value -7 occurs in no expected crossing, so finding it afterwards proves that nothing
    // was written.
    VERTEX out(-7, -7);
    const bool crossed = intersect_segments(s.a, t.a, out);
    // Must stop the test on a mismatch, since the optional is dereferenced below whenever a
    // crossing is reported.
    ASSERT_EQ(crossed, c.crossing.has_value()) << c.what;
    if (crossed) {
      EXPECT_DOUBLE_EQ(out.x, c.crossing->x) << c.what;
      EXPECT_DOUBLE_EQ(out.y, c.crossing->y) << c.what;
      EXPECT_EQ(out.dimension, 2);
      EXPECT_EQ(out.use_count, 0);
    } else {
      EXPECT_EQ(out.x, -7) << c.what << ": no point is written";
    }
  }
}

// The distance is to the infinite line, and the flag tells whether the foot falls on the segment,
// ends included. For (3, 1) and the segment from (0, 0) to (2, 0) the distance is 1 with the flag
// false, although the nearest end is farther away.
TEST(Intersections, ProjectionsAndDistancesToTheLines) {
  struct Case {
    Pt p;
    Pt a, b;
    double distance;
    bool inside;
  };
  const Case cases[] = {
      {{1, 1}, {0, 0}, {2, 0}, 1, true},
      {{3, 1}, {0, 0}, {2, 0}, 1, false},
      {{-1, 1}, {0, 0}, {2, 0}, 1, false},
      {{3, 1}, {0, 0}, {0, 2}, 3, true},
      {{2, 0}, {0, 0}, {2, 0}, 0, true},
      {{0, 0}, {0, 0}, {2, 0}, 0, true},
      {{0, 2}, {0, 0}, {2, 2}, std::sqrt(2.0), true},
  };
  for (const Case& c : cases) {
    Segment s(c.a, c.b);
    const VERTEX p(c.p.x, c.p.y);
    // Starts as the opposite of the expected value, so a function that leaves the flag alone
    // fails.
    bool inside = !c.inside;
    EXPECT_NEAR(project_on_segment(p, s.a, &inside), c.distance, 1e-15);
    EXPECT_EQ(inside, c.inside) << "(" << c.p.x << ", " << c.p.y << ")";
    EXPECT_NEAR(distance_to_segment_line(p, s.a), c.distance, 1e-15);
  }

  Segment s(Pt{0, 0}, Pt{1, 0}), t(Pt{0, 1}, Pt{1, 2});
  VERTEX out;
  // The smallest distance from an end of one segment to the line of the other. From (0, 0) to the
  // line y = x + 1 it is sqrt(0.5), although the foot (-0.5, 0.5) lies before t's start. The point
  // returned is the end (0, 0), not the foot.
  EXPECT_NEAR(distance_between_segments(s.a, t.a, out), std::sqrt(0.5), 1e-15);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(out.dimension, 2);
  Segment u(Pt{0, 0}, Pt{2, 0}), w(Pt{1, -1}, Pt{1, 1});
  // Segments that cross are at distance 0, and the point returned is the crossing (1, 0).
  EXPECT_EQ(distance_between_segments(u.a, w.a, out), 0.0);
  EXPECT_EQ(out.x, 1);
  // t's end (3, 0.5) is nearest to the line y = 0.
  Segment far(Pt{0, 0}, Pt{1, 0}), above(Pt{2, 3}, Pt{3, 0.5});
  EXPECT_DOUBLE_EQ(distance_between_segments(far.a, above.a, out), 0.5);
  EXPECT_EQ(out.x, 3);
  EXPECT_EQ(out.y, 0.5);
}

TEST(Intersections, SegmentAgainstAVector) {
  auto v = make_vector({{0, -1}, {0, 0}, {0, 1}});
  // Stores 0, 1 and 2 in the nodes, so a hit at the end of the first segment is reported at
  // position 1.
  v->update_positions_vector();
  Segment s(Pt{-1, 0}, Pt{1, 0});
  VERTEX out;
  double position = -1;
  ASSERT_TRUE(v->intersect_segment_vector(s.a, out, &position));
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(position, 1.0);
  // The call also leaves the start node of the crossed segment as the twin of the given segment's
  // node. The point (0, 0) is the second segment's start too, which does not count.
  EXPECT_EQ(s.a.twin(), v->first()) << "found on the first segment, at its end";

  // Only the first crossing in chain order, even when there are more.
  auto zigzag = make_vector({{0, 2}, {1, -2}, {2, 2}, {3, -2}});
  zigzag->update_positions_vector();
  Segment line(Pt{-1, 0}, Pt{4, 0});
  ASSERT_TRUE(zigzag->intersect_segment_vector(line.a, out, &position));
  EXPECT_DOUBLE_EQ(out.x, 0.5);
  // The first segment starts at position 0, so the result is the length from (0, 2) to (0.5, 0).
  EXPECT_DOUBLE_EQ(position, std::hypot(0.5, 2.0));

  VECTOR empty;
  EXPECT_FALSE(empty.intersect_segment_vector(line.a, out));
}

TEST(Intersections, TheTwoNearestCrossings) {
  auto square = make_vector({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, true);
  VERTEX nearer, farther;
  // The chain meets the right side before the left, yet the nearer point must be x = -1: the two
  // are ordered from the start of the given segment. Turning that segment round swaps them.
  Segment across(Pt{-3, 0}, Pt{3, 0});
  ASSERT_TRUE(square->intersect_segment_nearest_vector(across.a, nearer, farther));
  EXPECT_EQ(nearer.x, -1);
  EXPECT_EQ(farther.x, 1);
  Segment back(Pt{3, 0}, Pt{-3, 0});
  ASSERT_TRUE(square->intersect_segment_nearest_vector(back.a, nearer, farther));
  EXPECT_EQ(nearer.x, 1);
  EXPECT_EQ(farther.x, -1);

  nearer = farther = VERTEX(9, 9);
  // Ends inside the square, so it crosses the left side and no other.
  Segment half(Pt{-3, 0}, Pt{0, 0});
  EXPECT_FALSE(square->intersect_segment_nearest_vector(half.a, nearer, farther));
  EXPECT_EQ(nearer.x, 9) << "one crossing writes nothing";

  // A third crossing makes it false; the first two stay written.
  auto comb = make_vector({{0, 1}, {1, -1}, {2, 1}, {3, -1}});
  Segment line(Pt{-1, 0}, Pt{4, 0});
  EXPECT_FALSE(comb->intersect_segment_nearest_vector(line.a, nearer, farther));
  EXPECT_DOUBLE_EQ(nearer.x, 0.5);
  EXPECT_DOUBLE_EQ(farther.x, 1.5);
}

TEST(Intersections, EveryCrossingBetweenTwoVectorsWithInsertion) {
  auto v = make_vector({{0, 0}, {10, 0}});
  v->update_positions_vector();
  DYNAMIC_LIST_OF_VERTEX points;
  DYNAMIC_LIST_OF_DOUBLE positions;

  // One segment crossing this vector twice: one crossing (the first along
  // this chain).
  auto hook = make_vector({{0, -1}, {10, 1}});
  auto bent = make_vector({{0, 0}, {5, 0}, {5, 5}, {6, 5}, {6, -5}});
  bent->update_positions_vector();
  // The hook meets bent at (5, 0) and again at (6, 0.2). The first along bent is reported, at
  // position 5.
  EXPECT_TRUE(bent->intersections_vector(*hook, points, positions));
  ASSERT_EQ(points.count(), 1);
  // The list is read from 1 with parentheses, while values() is an array from 0.
  EXPECT_DOUBLE_EQ(points(1)->x, 5);
  EXPECT_DOUBLE_EQ(positions.values()[0], 5);

  auto other = make_vector({{2, 1}, {3, -1}, {7, 1}});
  // The last argument inserts the crossings into other, not into v: its three vertices become
  // five, with 2.5 and 5 each placed inside the segment it cuts.
  ASSERT_TRUE(v->intersections_vector(*other, points, positions, true));
  ASSERT_EQ(points.count(), 2);
  ASSERT_EQ(positions.count(), 2);
  EXPECT_DOUBLE_EQ(points(1)->x, 2.5);
  EXPECT_DOUBLE_EQ(points(2)->x, 5);
  EXPECT_DOUBLE_EQ(positions.values()[0], 2.5);
  EXPECT_DOUBLE_EQ(positions.values()[1], 5);
  ASSERT_EQ(other->nb_vertices(), 5);
  test::expect_chain(*other);
  EXPECT_THAT(test::xs(*other), ::testing::ElementsAre(2, 2.5, 3, 5, 7));
  EXPECT_EQ(node_at(*other, 1)->vertex, points(1)) << "the listed vertex itself";
  // One chain node uses the vertex, and being in the list does not add to the count.
  EXPECT_EQ(points(1)->use_count, 1);
  // An inserted node carries its position along v. Measured along other, the first would be about
  // 1.12 instead of 2.5.
  EXPECT_EQ(node_at(*other, 1)->position, 2.5);
  EXPECT_EQ(node_at(*other, 3)->position, 5);

  auto apart = make_vector({{0, 5}, {10, 5}});
  // The lists still hold the two crossings of the previous call, so a call that finds nothing must
  // clear them as well.
  EXPECT_FALSE(v->intersections_vector(*apart, points, positions));
  EXPECT_EQ(points.count(), 0) << "emptied first";
  EXPECT_EQ(positions.count(), 0);
}

TEST(Intersections, PlaneCrossing) {
  VECTOR v;
  v.add_vertex_xyz_vector(0, 0, 0);
  v.add_vertex_xyz_vector(0, 0, 10);
  v.add_vertex_xyz_vector(5, 0, 10);
  v.update_positions_vector();
  const VERTEX plane(0, 0, -5);  // z = 5
  VERTEX out;
  double position = -1;
  ASSERT_TRUE(v.intersect_plane_vector(plane, out, &position));
  EXPECT_EQ(out.z, 5);
  EXPECT_EQ(out.dimension, 3);
  // Halfway up the first segment, which rises from z = 0 to z = 10 and starts at position 0.
  EXPECT_EQ(position, 5);

  // A segment lying in the plane is skipped; the ends count.
  VECTOR flat;
  flat.add_vertex_xyz_vector(0, 0, 5);
  flat.add_vertex_xyz_vector(4, 0, 5);
  flat.add_vertex_xyz_vector(4, 0, 9);
  flat.update_positions_vector();
  ASSERT_TRUE(flat.intersect_plane_vector(plane, out, &position));
  // The first segment lies in the plane and gives no single point. The second touches it at its
  // start, which counts here, unlike in the segment crossings above.
  EXPECT_EQ(out.x, 4);
  EXPECT_EQ(position, 4) << "the second segment, at its start";

  // A ring that never meets the plane ends after one turn.
  VECTOR ring;
  ring.add_vertex_xyz_vector(0, 0, 0);
  ring.add_vertex_xyz_vector(1, 0, 1);
  ring.add_vertex_xyz_vector(0, 1, 2);
  // Once closed, the chain has no null next, so the search has to recognise its starting node to
  // stop.
  ring.close_vector();
  EXPECT_FALSE(ring.intersect_plane_vector(plane, out));
}

TEST(Intersections, NearestSegmentAndNearestVertex) {
  struct Case {
    const char* what;
    bool closed;
    double x;
    std::optional<double> y;
    // Mode 1 looks for the nearest segment that holds the foot of the point, mode 2 for the
    // nearest vertex. Mode 3 finds nothing.
    int mode;
    int node;  // -1: none
    double distance;
  };
  // Open: (0,0), (10,0), (10,10). Closed: the square with (0,10) added.
  const Case cases[] = {
      {"open, segment", false, 4, 1.0, 1, 0, 1},
      {"open, second segment", false, 11, 6.0, 1, 1, 1},
      {"open, foot beyond every segment", false, 12, -3.0, 1, -1, 1e100},
      {"open, vertex", false, 9, 1.0, 2, 1, std::sqrt(2.0)},
      {"open, vertex by x alone", false, 9.5, std::nullopt, 2, 1, 0.5},
      {"open, another mode", false, 9, 1.0, 3, -1, 1e100},
      {"closed, closing segment", true, -1, 5.0, 1, 3, 1},
      {"closed, third segment", true, 5, 9.0, 1, 2, 1},
      {"closed, last vertex", true, 1, 9.0, 2, 3, std::sqrt(2.0)},
      {"closed, vertex (10,10)", true, 9, 9.0, 2, 2, std::sqrt(2.0)},
  };
  for (const Case& c : cases) {
    auto v = c.closed ? make_vector({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true)
                      : make_vector({{0, 0}, {10, 0}, {10, 10}});
    double d = -1;
    // Null ends mean the whole chain is searched.
    SEGMENT_PTR* found = v->project_point_vector(c.x, c.y, nullptr, nullptr, &d, c.mode);
    EXPECT_EQ(found, c.node < 0 ? nullptr : node_at(*v, c.node)) << c.what;
    EXPECT_NEAR(d, c.distance, 1e-12) << c.what;
  }

  // The mode 2 example, and a tie that keeps the earlier segment.
  auto pair = make_vector({{0, 0}, {10, 0}});
  // The last node starts no segment of an open chain, but as a vertex it can be the answer: (10,
  // 0) is nearer to (9, 1) than (0, 0) is.
  EXPECT_EQ(pair->project_point_vector(9, 1.0, nullptr, nullptr, nullptr, 2), pair->last());
  auto vee = make_vector({{0, 0}, {2, 0}, {2, 2}});
  // The point (1, 1) is at distance 1 from both segments.
  EXPECT_EQ(vee->project_point_vector(1, 1.0), vee->first());
  // Given ends limit the walk.
  auto line = make_vector({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  double d = 0;
  // Nodes 0 to 2 bound the segments up to x = 20, and the foot at 25 lies beyond them.
  EXPECT_EQ(line->project_point_vector(25, 1.0, node_at(*line, 0), node_at(*line, 2), &d), nullptr);
  EXPECT_EQ(d, 1e100);
  // With no end given the walk runs on to the chain's last segment, where the foot at 25 falls.
  EXPECT_EQ(line->project_point_vector(25, 1.0, node_at(*line, 1), nullptr, &d), node_at(*line, 2));
}

}  // namespace
}  // namespace vorozo
