// Chains of shared node vertices for crossing lines, with the extension
// beyond each chain's end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "core/error.hpp"
#include "geometry/zone.hpp"

namespace vorozo {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

using P = std::pair<double, double>;

// The first zone's lines, the nodes, and what meets at each node.
struct Input {
  ZONES set;
  DYNAMIC_LIST_OF_VERTEX nodes;
  std::vector<DYNAMIC_LIST_OF_INTEGER> lines;
  std::vector<DYNAMIC_LIST_OF_DOUBLE> positions;

  Input() { set.add_new_zone_zones(); }

  VECTOR& line(std::vector<P> points) {
    VECTOR& v = set.zones(1)->add_new_vector_zone();
    for (const auto& [x, y] : points) v.add_vertex_xyz_vector(x, y);
    return v;
  }
  // A node: its vertex (3-D when z is given) and (line, position) pairs.
  std::shared_ptr<VERTEX> node(double x, double y, std::vector<std::pair<int, double>> meets,
                               std::optional<double> z = std::nullopt) {
    auto v = std::make_shared<VERTEX>();
    v->init_vertex(x, y, z);
    nodes.add_to_list_of_vertex(v);
    auto& ids = lines.emplace_back();
    auto& at = positions.emplace_back();
    ids.init_list_integer();
    at.init_list_double();
    for (const auto& [w, d] : meets) {
      ids.append_list_integer(w);
      at.append_list_double(d);
    }
    return v;
  }
  void run(double last_length) {
    set.chain_segments_zones(nodes, lines, positions, nodes.count(), last_length);
  }
  std::vector<P> points(int j) const {
    std::vector<P> out;
    const VECTOR& v = *set.zones(1)->vectors(j);
    const SEGMENT_PTR* node = v.first();
    for (int i = 0; i < v.nb_vertices(); ++i, node = node->next) {
      out.emplace_back(node->vertex->x, node->vertex->y);
    }
    return out;
  }
  const SEGMENT_PTR* node_of(int j, int k) const {
    const SEGMENT_PTR* node = set.zones(1)->vectors(j)->first();
    for (int i = 0; i < k; ++i) node = node->next;
    return node;
  }
};

MATCHER(NearPoint, "") {
  const P& a = std::get<0>(arg);
  const P& b = std::get<1>(arg);
  return std::fabs(a.first - b.first) < 1e-12 && std::fabs(a.second - b.second) < 1e-12;
}

TEST(ChainSegments, TwoLinesCrossingAtARoot) {
  Input in;
  in.line({{0, 0}, {10, 0}});
  VECTOR& upward = in.line({{5, -5}, {5, 5}});
  const std::weak_ptr<VERTEX> replaced = upward.last()->vertex;
  auto crossing = in.node(5, 0, {{1, 5}, {2, 5}});
  in.run(8.0);
  // Line 1 goes on along the mean of both directions; line 2, extended
  // after it, along its own.
  EXPECT_THAT(in.points(1), Pointwise(NearPoint(), std::vector<P>{{0, 0}, {5, 0}, {6.5, 1.5}}));
  EXPECT_THAT(in.points(2), Pointwise(NearPoint(), std::vector<P>{{5, -5}, {5, 0}, {5, 3}}));
  EXPECT_EQ(in.node_of(1, 1)->vertex, crossing);
  EXPECT_EQ(in.node_of(2, 1)->vertex, crossing);
  EXPECT_EQ(crossing->use_count, 2);
  EXPECT_TRUE(replaced.expired());  // its last holder let it go
}

// A main line crossed by three short ones at increasing positions: the
// nodes chain 1 -> 2 -> 3.
void chained(Input& in, bool main_line_twice_at_node_2) {
  in.line({{0, 0}, {30, 0}});
  in.line({{10, -1}, {10, 4}});
  in.line({{20, -2}, {20, 3}});
  in.line({{25, -3}, {25, 2}});
  in.node(10, 0, {{1, 10}, {2, 1}}, 7.0);
  if (main_line_twice_at_node_2) {
    in.node(20, 0, {{1, 5}, {3, 2}, {1, 20}}, 7.0);  // the last occurrence counts
  } else {
    in.node(20, 0, {{1, 20}, {3, 2}}, 7.0);
  }
  in.node(25, 0, {{1, 25}, {4, 3}}, 7.0);
  in.run(10.0);
}

TEST(ChainSegments, LinesRunThroughTheirNodeAndItsAncestors) {
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice);
    Input in;
    chained(in, twice);
    const P beyond{27.5, 2.5};
    EXPECT_THAT(in.points(1),
                Pointwise(NearPoint(), std::vector<P>{{0, 0}, {10, 0}, {20, 0}, {25, 0}, beyond}));
    EXPECT_THAT(
        in.points(2),
        Pointwise(NearPoint(), std::vector<P>{{10, -1}, {10, 0}, {20, 0}, {25, 0}, beyond}));
    EXPECT_THAT(in.points(3),
                Pointwise(NearPoint(), std::vector<P>{{20, -2}, {20, 0}, {25, 0}, beyond}));
    // Still two vertices when its turn comes: it counts itself.
    EXPECT_THAT(in.points(4),
                Pointwise(NearPoint(), std::vector<P>{{25, -3}, {25, 0}, {28.5, 3.5}}));
    EXPECT_EQ(in.nodes(1)->use_count, 2);
    EXPECT_EQ(in.nodes(2)->use_count, 3);
    EXPECT_EQ(in.nodes(3)->use_count, 4);
    EXPECT_EQ(in.node_of(2, 3)->vertex, in.nodes(3));
    // Tangent starts are marked 2-D; the root's vertex never starts one.
    EXPECT_EQ(in.nodes(2)->dimension, 2);
    EXPECT_EQ(in.nodes(3)->dimension, 3);
  }
}

TEST(ChainSegments, TheLastTwoStretchesMeasureTheGivenLength) {
  struct Case {
    double h;
    P appended;
  };
  for (const Case& c : {Case{8, {8, 0}}, Case{5, {5, 0}}, Case{2, {2, 0}}}) {
    Input in;
    in.line({{0, 0}, {10, 0}});
    in.node(5, 0, {{1, 5}});
    in.run(c.h);
    EXPECT_THAT(in.points(1), Pointwise(NearPoint(), std::vector<P>{{0, 0}, {5, 0}, c.appended}))
        << c.h;
  }
}

TEST(ChainSegments, EndsMatchStrictlyWithinTheTolerance) {
  Input in;
  in.line({{-10, 0}, {10, 0}});
  in.line({{0, -4}, {0.99e-8, 0}});   // ends at the node: counts
  in.line({{0, 5}, {1e-8, 0}});       // 1e-8 away: does not
  in.line({{3, 3}, {4, 4}, {0, 0}});  // three vertices: does not
  in.node(0, 0, {{1, 10}});
  in.run(12.0);
  const std::vector<P> line1 = in.points(1);
  ASSERT_EQ(line1.size(), 3u);
  EXPECT_NEAR(line1[2].first, 1.0, 1e-8);
  EXPECT_NEAR(line1[2].second, 1.0, 1e-8);
  // Lines that no node lists stay as they were.
  EXPECT_THAT(in.points(2), ElementsAre(P{0, -4}, P{0.99e-8, 0}));
  EXPECT_THAT(in.points(3), ElementsAre(P{0, 5}, P{1e-8, 0}));
  EXPECT_EQ(in.points(4).size(), 3u);
}

TEST(ChainSegments, ALineEndingAtNoNodeOrWithNoStretchEndingThereIsNotExtended) {
  Input in;
  in.line({{0, 0}, {4, 0}});
  in.line({{0, 0}, {5, 0}, {10, 0}});  // its last vertex stays (10, 0)
  in.node(4, 0, {{1, 4}, {2, 4}});
  in.node(10, 0, {});  // at line 2's end, with no child and no line ending there
  in.run(6.0);
  EXPECT_THAT(in.points(1), ElementsAre(P{0, 0}, P{4, 0}, P{6, 0}));
  EXPECT_THAT(in.points(2), ElementsAre(P{0, 0}, P{4, 0}, P{10, 0}));
  // A line of zero length at its node: its tangent is (0, 0) but counts,
  // so the point added is the end again.
  Input still;
  still.line({{3, 3}, {3, 3}});
  still.node(3, 3, {{1, 0}});
  still.run(6.0);
  EXPECT_THAT(still.points(1), ElementsAre(P{3, 3}, P{3, 3}, P{3, 3}));
}

// Every line's chain past its first vertex visits distinct nodes, and
// the extension adds one vertex at most.
void expect_chains_without_repeats(const Input& in) {
  for (std::int32_t j = 1; j <= in.set.zones(1)->vectors.count(); ++j) {
    const VECTOR& line = *in.set.zones(1)->vectors(j);
    std::set<const VERTEX*> seen;
    const SEGMENT_PTR* node = line.first()->next;
    for (int i = 1; i < line.nb_vertices(); ++i, node = node->next) {
      bool is_node = false;
      for (const auto& v : in.nodes) is_node = is_node || v.get() == node->vertex.get();
      if (is_node) {
        EXPECT_TRUE(seen.insert(node->vertex.get()).second) << "line " << j;
      }
    }
    EXPECT_LE(line.nb_vertices(), in.nodes.count() + 2) << "line " << j;
  }
}

TEST(ChainSegments, LinksThatWouldCloseACycleAreRefused) {
  // Taken in order, these nodes would make a node the parent of its own
  // ancestor.
  Input in;
  for (int j = 0; j < 3; ++j) in.line({{0, double(j)}, {1, double(j)}});
  in.node(0, 5, {{2, 6}, {2, 8}});
  in.node(1, 5, {{3, 9}, {3, 5}, {2, 4}});
  in.node(2, 5, {{2, 5}, {2, 4}});
  in.node(3, 5, {{1, 3}, {1, 9}});
  in.run(3.0);
  expect_chains_without_repeats(in);

  std::mt19937 random(11);
  for (int trial = 0; trial < 3000; ++trial) {
    Input r;
    const int lines = 2 + static_cast<int>(random() % 4);
    const int nodes = 2 + static_cast<int>(random() % 5);
    for (int j = 0; j < lines; ++j) r.line({{0, double(j)}, {1, double(j)}});
    for (int k = 0; k < nodes; ++k) {
      std::vector<std::pair<int, double>> meets;
      for (int t = 1 + static_cast<int>(random() % 3); t > 0; --t) {
        meets.emplace_back(1 + static_cast<int>(random() % lines), double(random() % 10));
      }
      r.node(k, 5, meets);
    }
    r.run(3.0);
    expect_chains_without_repeats(r);
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "trial " << trial;
      break;
    }
  }
}

TEST(ChainSegments, BadInputIsRefusedBeforeAnyChange) {
  struct Case {
    const char* what;
    int line_number;
    int lists;  // how many lists are passed
    int n;
  };
  const Case cases[] = {
      {"a line number past the zone", 3, 1, 1}, {"line number 0", 0, 1, 1},
      {"a line of one vertex", 2, 1, 1},        {"more nodes than vertices", 1, 1, 2},
      {"fewer lists than nodes", 1, 0, 1},      {"a negative count", 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Input in;
    in.line({{0, 0}, {4, 0}});
    in.line({{9, 9}});
    in.node(2, 0, {{c.line_number, 2}});
    in.lines.resize(static_cast<std::size_t>(c.lists));
    in.positions.resize(static_cast<std::size_t>(c.lists));
    EXPECT_THROW(in.set.chain_segments_zones(in.nodes, in.lines, in.positions, c.n, 1.0),
                 ArgumentError);
    EXPECT_THAT(in.points(1), ElementsAre(P{0, 0}, P{4, 0}));
  }
  Input uneven;
  uneven.line({{0, 0}, {4, 0}});
  uneven.node(2, 0, {{1, 2}});
  uneven.positions[0].append_list_double(3.0);
  EXPECT_THROW(uneven.run(1.0), ArgumentError);
}

}  // namespace
}  // namespace vorozo
