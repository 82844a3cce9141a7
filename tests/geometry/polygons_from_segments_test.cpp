#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

#include "outline_support.hpp"

namespace vorozo {
namespace {

using test::Cell;
using test::patch_edges;
using test::Segment;
using test::SegmentEnds;
using test::twice_signed_area;
using test::Xy;
using test::xy_of;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Vertex by vertex within 1e-5 (ends grouped within a tolerance keep
// coordinates of either row).
bool near(const std::vector<Xy>& a, const std::vector<Xy>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::fabs(a[k][0] - b[k][0]) > 1e-5 || std::fabs(a[k][1] - b[k][1]) > 1e-5) return false;
  }
  return true;
}

// The same ring read from any vertex, in the same sense.
bool same_ring(std::vector<Xy> ring, const std::vector<Xy>& expected) {
  for (std::size_t shift = 0; shift < ring.size(); ++shift) {
    if (near(ring, expected)) return true;
    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
  }
  return false;
}

const std::vector<Segment> unit_square{{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}};
const std::vector<Xy> square_ccw{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

struct Outcome {
  std::vector<Xy> vertices;
  bool closed;
};

std::vector<Outcome> outcomes(const ZONE& zone) {
  std::vector<Outcome> out;
  for (const auto& v : zone.vectors) out.push_back({xy_of(*v), v->closed()});
  return out;
}

TEST(PolygonsFromSegments, EdgeCases) {
  struct Case {
    std::string name;
    std::vector<Segment> segments;
    bool polylines;
    double tolerance;
    // Each result's vertices (rings compared from any vertex) and closure.
    std::vector<Outcome> expected;
  };
  const double t = 1e-6;
  const std::vector<Case> cases{
      {"no rows", {}, false, 1e-8, {}},
      {"one segment: its first row's point", {{2, 3, 4, 5}}, false, 1e-8, {{{{2, 3}}, false}}},
      {"unit square in its turning sense", unit_square, false, 1e-8, {{square_ccw, true}}},
      {"two squares sharing a corner",
       {{0, 0, 1, 0},
        {1, 0, 1, 1},
        {1, 1, 0, 1},
        {0, 1, 0, 0},
        {1, 1, 2, 1},
        {2, 1, 2, 2},
        {2, 2, 1, 2},
        {1, 2, 1, 1}},
       false,
       1e-8,
       {{square_ccw, true}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}, true}}},
      {"three segments meeting at a point, polyline mode",
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}},
       false,
       1e-8,
       {{{{1, 0}, {0, 0}}, false}, {{{0, 1}, {0, 0}}, false}, {{{-1, 0}, {0, 0}}, false}}},
      {"a closed square with the flag: open, first vertex repeated",
       unit_square,
       true,
       1e-8,
       {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false}}},
      {"ends within the tolerance are one point",
       {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0.5 * t, -0.5 * t}},
       false,
       t,
       {{square_ccw, true}}},
      {"ends beyond the tolerance stay apart",
       {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 2 * t, -2 * t}},
       false,
       t,
       {{{{2 * t, -2 * t}, {0, 1}, {1, 1}, {1, 0}, {0, 0}}, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZONE zone;
    SegmentEnds ends(c.segments);
    ends.into(zone, c.tolerance, c.polylines);
    const std::vector<Outcome> got = outcomes(zone);
    ASSERT_EQ(got.size(), c.expected.size());
    // Results in any order; the walk of each in the expected sense.
    for (const Outcome& e : c.expected) {
      const bool found = std::any_of(got.begin(), got.end(), [&e](const Outcome& g) {
        if (g.closed != e.closed) return false;
        if (!g.closed) {
          std::vector<Xy> reversed(g.vertices.rbegin(), g.vertices.rend());
          if (near(g.vertices, e.vertices) || near(reversed, e.vertices)) return true;
          // A walk back to its start: the same ring, from any vertex.
          const auto core = [](const std::vector<Xy>& v) {
            return std::vector<Xy>(v.begin(), v.end() - 1);
          };
          return g.vertices.size() == e.vertices.size() && g.vertices.size() > 2 &&
                 near({g.vertices.front()}, {g.vertices.back()}) &&
                 near({e.vertices.front()}, {e.vertices.back()}) &&
                 (same_ring(core(g.vertices), core(e.vertices)) ||
                  same_ring(core(reversed), core(e.vertices)));
        }
        return same_ring(g.vertices, e.vertices);
      });
      EXPECT_TRUE(found) << "missing result starting at (" << e.vertices[0][0] << ", "
                         << e.vertices[0][1] << ")";
    }
    for (const auto& v : zone.vectors) {
      EXPECT_EQ(v->parent_zone, &zone);
      EXPECT_EQ(zone.vectors(v->index).get(), v.get());
    }
  }
}

// Loose ends walk from the end towards the meeting point; the closed square
// under the flag runs in its segments' sense.
TEST(PolygonsFromSegments, PolylineWalksFollowTheirStart) {
  ZONE zone;
  SegmentEnds({{1, 0, 0, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}}).into(zone);
  for (const auto& v : zone.vectors) {
    ASSERT_EQ(v->nb_vertices(), 2);
    EXPECT_THAT(xy_of(*v)[1], ElementsAre(0, 0));
  }
  ZONE flagged;
  SegmentEnds(unit_square).into(flagged, 1e-8, true);
  ASSERT_EQ(flagged.vectors.count(), 1);
  EXPECT_GT(twice_signed_area(xy_of(*flagged.vectors(1))), 0.0);
}

// With one segment against the others, the ring runs the way of the segment
// its walk started from: the sense of the others, or that one segment's.
TEST(PolygonsFromSegments, ARingRunsTheWayOfItsFirstSegment) {
  for (int reversed = 0; reversed < 4; ++reversed) {
    SCOPED_TRACE("segment " + std::to_string(reversed + 1) + " reversed");
    std::vector<Segment> segments = unit_square;
    Segment& s = segments[reversed];
    std::swap(s.x1, s.x2);
    std::swap(s.y1, s.y2);
    ZONE zone;
    SegmentEnds(segments).into(zone);
    ASSERT_EQ(zone.vectors.count(), 1);
    const VECTOR& ring = *zone.vectors(1);
    ASSERT_TRUE(ring.closed());
    const std::vector<Xy> xy = xy_of(ring);
    ASSERT_EQ(xy.size(), 4u);
    // The segments the ring runs along in their own direction.
    int along = 0;
    bool reversed_along = false;
    for (std::size_t k = 0; k < 4; ++k) {
      const Xy& a = xy[k];
      const Xy& b = xy[(k + 1) % 4];
      for (std::size_t g = 0; g < 4; ++g) {
        const Segment& e = segments[g];
        if (e.x1 == a[0] && e.y1 == a[1] && e.x2 == b[0] && e.y2 == b[1]) {
          ++along;
          if (static_cast<int>(g) == reversed) reversed_along = true;
        }
      }
    }
    if (reversed_along) {
      EXPECT_EQ(along, 1);
      EXPECT_LT(twice_signed_area(xy), 0.0);
    } else {
      EXPECT_EQ(along, 3);
      EXPECT_GT(twice_signed_area(xy), 0.0);
    }
  }
}

TEST(PolygonsFromSegments, InputBreakingTheSegmentRuleIsRefused) {
  struct Case {
    std::string name;
    std::vector<std::int32_t> segment;
    std::vector<std::int32_t> end;
  };
  const std::vector<Case> cases{
      {"segment 2 missing", {1, 1, 3, 3}, {1, 2, 1, 2}},
      {"end 1 twice", {1, 1, 2, 2}, {1, 1, 1, 2}},
      {"end 3", {1, 1, 2, 2}, {1, 2, 1, 3}},
      {"segment 0", {0, 0, 1, 1}, {1, 2, 1, 2}},
      {"a lone end", {1, 1, 2}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t n = static_cast<std::int32_t>(c.segment.size());
    std::vector<double> coordinates(2 * n, 0.0);
    for (std::int32_t k = 0; k < n; ++k) coordinates[k] = k;
    std::vector<std::int32_t> labels = c.segment;
    labels.insert(labels.end(), c.end.begin(), c.end.end());
    ZONE zone;
    EXPECT_THROW(zone.polygons_from_segments_zone(coordinates, labels, n, 1e-8), ArgumentError);
    EXPECT_EQ(zone.vectors.count(), 0);
  }
  ZONE zone;
  std::vector<double> coordinates(4, 0.0);
  std::vector<std::int32_t> labels{1, 1, 1, 2};
  EXPECT_THROW(zone.polygons_from_segments_zone(coordinates, labels, 3, 1e-8), ArgumentError);
  EXPECT_THROW(zone.polygons_from_segments_zone(coordinates, labels, -1, 1e-8), ArgumentError);
  EXPECT_EQ(zone.vectors.count(), 0);
}

// ---- Joining open chains ------------------------------------------------------

TEST(AngleOfTurn, RightAnglesSignsAndDegenerateDirections) {
  const VERTEX apex(0.0, 0.0), east(1.0, 0.0), north(0.0, 1.0), south(0.0, -1.0);
  EXPECT_EQ(angle_of_turn(apex, east, east), 0.0);
  EXPECT_DOUBLE_EQ(angle_of_turn(apex, east, north), 90.0);
  EXPECT_DOUBLE_EQ(angle_of_turn(apex, east, south), 90.0);
  EXPECT_DOUBLE_EQ(angle_of_turn(apex, east, south, true), -90.0);
  EXPECT_DOUBLE_EQ(angle_of_turn(apex, east, north, true), 90.0);
  EXPECT_DOUBLE_EQ(angle_of_turn(apex, east, VERTEX(-2.0, 0.0), true), 180.0);
  EXPECT_EQ(angle_of_turn(apex, apex, north), 0.0);  // no direction
  EXPECT_EQ(angle_of_turn(apex, north, apex, true), 0.0);
  // A cosine a rounding step past 1 still has its angle.
  const VERTEX p(0.1, 0.3), q(0.3, 0.9);
  EXPECT_FALSE(std::isnan(angle_of_turn(apex, p, q)));
  EXPECT_NEAR(angle_of_turn(apex, p, q), 0.0, 1e-6);
}

std::shared_ptr<VECTOR> chain(const std::vector<Xy>& points) {
  auto v = std::make_shared<VECTOR>();
  for (const Xy& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  return v;
}

std::vector<Outcome> join(const std::vector<std::vector<Xy>>& chains) {
  ZONE zone;
  DYNAMIC_LIST_OF_VECTOR list;
  for (const auto& c : chains) list.add_to_list_of_vector(chain(c));
  zone.join_open_chains_zone(list);
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(list.has_storage());
  return outcomes(zone);
}

TEST(JoinOpenChains, TwoChainsCloseIntoOnePolygon) {
  // A (processed first, the longer) ends where B starts, B ends where A
  // starts: A takes B's inner vertex and closes.
  const std::vector<Outcome> got =
      join({{{0, 0}, {1, -1}, {2, -1}, {3, 0}}, {{3, 0}, {1.5, 2}, {0, 0}}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].closed);
  EXPECT_THAT(got[0].vertices, ElementsAre(Xy{0, 0}, Xy{1, -1}, Xy{2, -1}, Xy{3, 0}, Xy{1.5, 2}));
}

TEST(JoinOpenChains, TheSharpestLeftTurnIsTaken) {
  // V runs east into O; three chains leave O: straight on, to the left and
  // to the right.
  const std::vector<Outcome> got = join(
      {{{-3, 0}, {-2, 0}, {-1, 0}, {0, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {0, 1}}, {{0, 0}, {0, -1}}});
  const auto v = std::find_if(got.begin(), got.end(), [](const Outcome& o) {
    return o.vertices.front() == Xy{-3, 0};
  });
  ASSERT_NE(v, got.end());
  EXPECT_THAT(v->vertices, ElementsAre(Xy{-3, 0}, Xy{-2, 0}, Xy{-1, 0}, Xy{0, 0}, Xy{0, 1}));
  EXPECT_FALSE(v->closed);
}

TEST(JoinOpenChains, AChainMeetingBothEndsWinsOverTheAngle) {
  // From C, W1 turns sharply left but W2 leads back to V's start.
  const std::vector<Outcome> got =
      join({{{0, 0}, {2, 0}, {2, 2}, {4, 2}}, {{4, 2}, {3, 4}}, {{4, 2}, {4, 0}, {0, 0}}});
  ASSERT_EQ(got.size(), 2u);
  const auto ring = std::find_if(got.begin(), got.end(), [](const Outcome& o) { return o.closed; });
  ASSERT_NE(ring, got.end());
  EXPECT_THAT(ring->vertices, ElementsAre(Xy{0, 0}, Xy{2, 0}, Xy{2, 2}, Xy{4, 2}, Xy{4, 0}));
  EXPECT_THAT(
      std::find_if(got.begin(), got.end(), [](const Outcome& o) { return !o.closed; })->vertices,
      ElementsAre(Xy{4, 2}, Xy{3, 4}));
}

TEST(JoinOpenChains, ALoneChainReachesTheZoneOpenAfterTheJoins) {
  // Three chains join into one, one at a visit; the fourth meets nothing.
  const std::vector<Outcome> got =
      join({{{0, 0}, {1, 0}, {2, 0}}, {{2, 0}, {3, 0}}, {{10, 10}, {11, 11}}, {{3, 0}, {4, 0}}});
  std::vector<std::vector<Xy>> open;
  for (const Outcome& o : got) {
    EXPECT_FALSE(o.closed);
    open.push_back(o.vertices);
  }
  EXPECT_THAT(open,
              UnorderedElementsAre(ElementsAre(Xy{0, 0}, Xy{1, 0}, Xy{2, 0}, Xy{3, 0}, Xy{4, 0}),
                                   ElementsAre(Xy{10, 10}, Xy{11, 11})));
}

TEST(JoinOpenChains, EntriesThatAreNotOpenChainsAreRefused) {
  ZONE zone;
  DYNAMIC_LIST_OF_VECTOR list;
  list.add_to_list_of_vector(chain({{0, 0}, {1, 0}}));
  auto ring = chain({{0, 0}, {1, 0}, {1, 1}});
  ring->close_vector();
  list.add_to_list_of_vector(ring);
  EXPECT_THROW(zone.join_open_chains_zone(list), ArgumentError);
  EXPECT_EQ(zone.vectors.count(), 0);
}

// A hole that meets the outside at two corners: the rings never overlap,
// whatever the walks made of them.
TEST(PolygonsFromSegments, AHoleTouchingTheOutsideAtTwoCorners) {
  const std::vector<Cell> cells{{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 3}};
  for (const bool clockwise_outside : {false, true}) {
    SCOPED_TRACE(clockwise_outside ? "clockwise outside" : "counter-clockwise outside");
    ZONE zone;
    SegmentEnds(patch_edges(cells)).into(zone);
    zone.orient_polygons_zone(clockwise_outside);
    ASSERT_EQ(zone.vectors.count(), 2);
    double total = 0.0;
    std::vector<std::size_t> sizes;
    for (const auto& v : zone.vectors) {
      ASSERT_TRUE(v->closed());
      total += twice_signed_area(xy_of(*v));
      sizes.push_back(xy_of(*v).size());
    }
    // Six cells by nesting parity, outside turning the asked way.
    EXPECT_DOUBLE_EQ(total, clockwise_outside ? -12.0 : 12.0);
    // An outline of 12 vertices with a hole of 4, or two L-shapes of 8.
    EXPECT_THAT(sizes,
                ::testing::AnyOf(UnorderedElementsAre(12u, 4u), UnorderedElementsAre(8u, 8u)));
  }
}

}  // namespace
}  // namespace vorozo
