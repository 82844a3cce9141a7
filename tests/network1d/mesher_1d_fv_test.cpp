// The mesher: cell and border numbers on hand-worked skeletons, the
// geometry, the reaches and junctions, what it refuses; random networks
// for numbers used once and junction signs; the initial discharges on the
// hand-worked reaches and on random trees against their subtree sums.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/support/network_support.hpp"

namespace vorozo {
namespace {

using test::error_text;

using test::Xyz;

// A mesh whose skeleton starts with the given number of empty zones. Tests add polylines to it,
// run the mesher, then look up cells and borders by the numbers the mesher gave them.
struct Skeleton {
  test::TestMesh1DFV mesh;
  explicit Skeleton(int zones) {
    // The mesh's creators make cell and border records when this is set. With it false they run
    // but leave the entries unmade, which the mesher reports as an error.
    mesh.make_records = true;
    for (int z = 0; z < zones; ++z) mesh.skeleton.add_new_zone_zones();
  }
  VECTOR& add(std::int32_t zone, const std::vector<Xyz>& points) {
    return test::add_reach(mesh.skeleton, zone, points);
  }
  // Numbers are 1-based. The checked at() makes a number outside the mesh throw, so a wrong
  // expectation does not read past the array.
  NODE_1D_FV& cell(std::int32_t k) { return *mesh.nodes.at(static_cast<std::size_t>(k - 1)); }
  BORDER_FV_1D& border(std::int32_t k) { return *mesh.borders.at(static_cast<std::size_t>(k - 1)); }
};

// The cell number of each segment, from the first vertex to the last. The chain has one entry per
// vertex and the last one starts no segment, so the walk takes nb_segments() entries: five
// vertices give four numbers. The numbers mean something once the mesher has run.
std::vector<std::int32_t> alt_indices(const VECTOR& v) {
  std::vector<std::int32_t> out;
  const SEGMENT_PTR* s = v.first();
  for (std::int32_t k = 0; k < v.nb_segments(); ++k, s = s->next) out.push_back(s->alt_index);
  return out;
}

// The segments' own places along the polyline, kept in index, as opposed to the cell numbers in
// alt_index.
std::vector<std::int32_t> positions(const VECTOR& v) {
  std::vector<std::int32_t> out;
  const SEGMENT_PTR* s = v.first();
  for (std::int32_t k = 0; k < v.nb_segments(); ++k, s = s->next) out.push_back(s->index);
  return out;
}

// The border number of each vertex, in storage order. This walk goes one entry further than the
// two above, to include the last vertex.
std::vector<std::int32_t> vertex_ids(const VECTOR& v) {
  std::vector<std::int32_t> out;
  const SEGMENT_PTR* s = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, s = s->next) out.push_back(s->vertex->id);
  return out;
}

// ---- Hand-worked skeletons -----------------------------------------------------------

TEST(Mesher, OnePolylineOfFourSegments) {
  Skeleton s(1);
  const VECTOR& v = s.add(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  s.mesh.mesher_1d_fv();
  const MESH_1D_FV& m = s.mesh;
  // Each segment becomes a cell and each vertex a border. The reach sets two of each aside for its
  // ends, which leaves 4 - 2 = 2 inner cells and 5 - 2 = 3 inner borders.
  EXPECT_EQ(m.number_of_reaches, 1);
  EXPECT_EQ(m.number_of_nodes, 4);
  EXPECT_EQ(m.number_of_nodes_allocated, 4);
  EXPECT_EQ(m.number_of_inner_nodes, 2);
  EXPECT_EQ(m.number_of_borders, 5);
  EXPECT_EQ(m.number_of_inner_borders, 3);
  EXPECT_EQ(m.number_of_end_borders, 2);
  EXPECT_EQ(m.number_of_junctions, 0);
  EXPECT_TRUE(m.junctions.empty());
  // The cells are created before the borders, which refer to cells on both sides.
  EXPECT_EQ(s.mesh.calls, (std::vector<std::string>{"create nodes", "create borders"}));
  // Inner cells 1, 2 along the reach; its first cell 4, its last 3.
  EXPECT_EQ(alt_indices(v), (std::vector<std::int32_t>{4, 1, 2, 3}));
  EXPECT_EQ(positions(v), (std::vector<std::int32_t>{1, 2, 3, 4}));
  // Borders follow the same scheme as cells: inner ones count up from 1 along the reach, and the
  // end ones take the highest numbers, the first vertex 5 and the last vertex 4.
  EXPECT_EQ(vertex_ids(v), (std::vector<std::int32_t>{5, 1, 2, 3, 4}));
  EXPECT_EQ(v.index, 1);  // its reach

  // Cells sit at the middle of their segment. index_i, index_j and index_k lead back to the
  // skeleton: zone, polyline in the zone, segment in the polyline.
  const struct {
    std::int32_t cell, segment;
    double x;
  } cells[] = {{4, 1, 0.5}, {1, 2, 1.5}, {2, 3, 2.5}, {3, 4, 3.5}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.cell);
    const NODE_1D_FV& node = s.cell(c.cell);
    EXPECT_EQ(node.position_number, c.cell);
    EXPECT_EQ(node.index_i, 1);
    EXPECT_EQ(node.index_j, 1);
    EXPECT_EQ(node.index_k, c.segment);
    EXPECT_DOUBLE_EQ(node.position.x, c.x);
    EXPECT_DOUBLE_EQ(node.length, 1.0);
  }
  // An end border has the same cell on both sides, so code may follow either pointer without a
  // null check. Its distance is then half a cell, 0.5, where an inner border has half of each
  // neighbour, 0.5 + 0.5 = 1.
  const struct {
    std::int32_t border, upstream, downstream;
    double x, distance;
  } borders[] = {{5, 4, 4, 0.0, 0.5},
                 {1, 4, 1, 1.0, 1.0},
                 {2, 1, 2, 2.0, 1.0},
                 {3, 2, 3, 3.0, 1.0},
                 {4, 3, 3, 4.0, 0.5}};
  for (const auto& b : borders) {
    SCOPED_TRACE(b.border);
    const BORDER_FV_1D& face = s.border(b.border);
    EXPECT_EQ(face.upstream_node, &s.cell(b.upstream));
    EXPECT_EQ(face.downstream_node, &s.cell(b.downstream));
    EXPECT_DOUBLE_EQ(face.position.x, b.x);
    EXPECT_DOUBLE_EQ(face.node_distance, b.distance);
    EXPECT_EQ(face.kind, b.border <= 3 ? kBorderOrdinary : kBorderWithCondition);
  }
  EXPECT_EQ(s.cell(4).upstream_border, &s.border(5));
  EXPECT_EQ(s.cell(3).downstream_border, &s.border(4));

  // The reach record repeats the ends and the inner run of the numbering, so a loop over its inner
  // cells can go from first_inner_number for inner_count cells. A free end has a null junction.
  const REACH_1D_FV& r = m.reaches.at(0);
  EXPECT_EQ(r.mesh, &m);
  EXPECT_EQ(r.first_node, &s.cell(4));
  EXPECT_EQ(r.last_node, &s.cell(3));
  EXPECT_EQ(r.first_inner_number, 1);
  EXPECT_EQ(r.first_inner_node, &s.cell(1));
  EXPECT_EQ(r.inner_count, 2);
  EXPECT_EQ(r.upstream_junction, nullptr);
  EXPECT_EQ(r.downstream_junction, nullptr);
}

TEST(Mesher, TwoPolylinesMeetingOfTwoSegmentsEach) {
  // A runs from the lowest free end (the root) to the meeting point, B on
  // from there: reach A first (cells 4 and 3), then B (2 and 1); no inner
  // cell; borders: A's vertices 6, 1, 5, B's 4, 2, 3.
  Skeleton s(2);
  const VECTOR& a = s.add(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  const VECTOR& b = s.add(2, {{2, 0, 0}, {3, 0, 1}, {4, 0, 2}});
  s.mesh.mesher_1d_fv();
  const MESH_1D_FV& m = s.mesh;
  EXPECT_EQ(m.number_of_nodes, 4);
  EXPECT_EQ(m.number_of_inner_nodes, 0);
  EXPECT_EQ(m.number_of_borders, 6);
  EXPECT_EQ(m.number_of_inner_borders, 2);
  // End cells are numbered down from the total in reach order: of 4 cells, reach A takes 4 and 3,
  // then reach B takes 2 and 1. The end borders do the same from 6, and the inner borders 1 and 2
  // count up.
  EXPECT_EQ(alt_indices(a), (std::vector<std::int32_t>{4, 3}));
  EXPECT_EQ(alt_indices(b), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(vertex_ids(a), (std::vector<std::int32_t>{6, 1, 5}));
  EXPECT_EQ(vertex_ids(b), (std::vector<std::int32_t>{4, 2, 3}));
  EXPECT_EQ(a.index, 1);
  EXPECT_EQ(b.index, 2);

  // A reach of two segments: its two cells share the border between them.
  EXPECT_EQ(s.border(1).upstream_node, &s.cell(4));
  EXPECT_EQ(s.border(1).downstream_node, &s.cell(3));
  // B climbs; its cells are 1 long all the same.
  EXPECT_DOUBLE_EQ(s.border(2).node_distance, 1.0);
  // With no inner cell these two fields hold the cell after the first one, which is the reach's
  // last cell, 3. They do not show that an inner cell exists; inner_count, here 0, does.
  EXPECT_EQ(m.reaches[0].first_inner_number, 3);
  EXPECT_EQ(m.reaches[0].first_inner_node, &s.cell(3));
  EXPECT_EQ(m.reaches[0].inner_count, 0);

  ASSERT_EQ(m.number_of_junctions, 1);
  const JUNCTION_1D_FV& j = m.junctions.at(0);
  EXPECT_EQ(j.identity, 1);
  EXPECT_EQ(j.mesh, &m);
  ASSERT_EQ(j.number_of_connections, 2);
  // Keyed by border, so the check does not depend on the order in which the junction lists its
  // connections. Reach A ends here with border 5, hence +1; reach B starts here with border 4,
  // hence -1.
  std::map<const BORDER_FV_1D*, double> signs;
  for (std::size_t k = 0; k < 2; ++k) signs[j.connections[k]] = j.coefficients[k];
  EXPECT_EQ(signs,
            (std::map<const BORDER_FV_1D*, double>{{&s.border(5), 1.0}, {&s.border(4), -1.0}}));
  EXPECT_EQ(m.reaches[0].downstream_junction, &j);
  EXPECT_EQ(m.reaches[0].upstream_junction, nullptr);
  EXPECT_EQ(m.reaches[1].upstream_junction, &j);
  EXPECT_EQ(m.reaches[1].downstream_junction, nullptr);
  EXPECT_NE(m.reaches[1].upstream_tree_node, nullptr);
}

TEST(Mesher, CellLengthsAreHorizontal) {
  Skeleton s(1);
  // In plan each segment is a 3-4-5 triangle, so its length is 5. Counting the rise of 10 as well
  // would give about 11.18.
  s.add(1, {{0, 0, 0}, {3, 4, 10}, {6, 8, 20}});
  s.mesh.mesher_1d_fv();
  const NODE_1D_FV& first = s.cell(2);  // the reach's first cell
  EXPECT_DOUBLE_EQ(first.length, 5.0);
  EXPECT_DOUBLE_EQ(first.position.x, 1.5);
  EXPECT_DOUBLE_EQ(first.position.y, 2.0);
  EXPECT_DOUBLE_EQ(first.position.z, 5.0);
  // The first unknown starts at the height of the cell's center: halfway between 0 and 10 is 5 for
  // the first cell, and halfway between 10 and 20 is 15 for the second.
  EXPECT_DOUBLE_EQ(first.unknowns()[0].previous_value, 5.0);
  EXPECT_DOUBLE_EQ(s.cell(1).unknowns()[0].previous_value, 15.0);
  EXPECT_DOUBLE_EQ(s.border(1).node_distance, 5.0);
  EXPECT_DOUBLE_EQ(s.border(1).position.z, 10.0);
}

TEST(Mesher, EmptySkeleton) {
  // No zone at all and zones without polylines must end the same way: every count zero and no
  // error.
  for (const int zones : {0, 2}) {
    Skeleton s(zones);
    s.mesh.mesher_1d_fv();
    EXPECT_EQ(s.mesh.number_of_reaches, 0);
    EXPECT_EQ(s.mesh.number_of_nodes, 0);
    EXPECT_EQ(s.mesh.number_of_borders, 0);
    EXPECT_EQ(s.mesh.number_of_junctions, 0);
    EXPECT_TRUE(s.mesh.reaches.empty());
    EXPECT_TRUE(s.mesh.junctions.empty());
    EXPECT_TRUE(s.mesh.nodes.empty());
  }
}

TEST(Mesher, RefusesWhatItCannotNumber) {
  const struct {
    const char* name;
    std::vector<std::vector<Xyz>> polylines;
    const char* message;
  } cases[] = {
      {"one segment",
       {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}},
       "zone 2, polyline 1 has 1 segment"},
      {"vertical segment",
       {{{0, 0, 0}, {1, 0, 0}, {1, 0, 5}, {2, 0, 5}}},
       "zone 1, polyline 1, segment 2 has zero horizontal length"},
      {"repeated vertex",
       {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
       "zone 1, polyline 1, segment 1 has zero horizontal length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One zone per polyline, so the zone number in the expected message tells which polyline was
    // refused. In the first case the short one comes second, hence zone 2.
    Skeleton s(static_cast<int>(c.polylines.size()));
    for (std::size_t p = 0; p < c.polylines.size(); ++p) {
      s.add(static_cast<std::int32_t>(p + 1), c.polylines[p]);
    }
    // The second run, in the streamed part, is evaluated just when the expectation fails, to show
    // the text that came instead.
    EXPECT_NE(error_text([&] { s.mesh.mesher_1d_fv(); }).find(c.message), std::string::npos)
        << error_text([&] { s.mesh.mesher_1d_fv(); });
    // The refusal has to come before the creators are called, so a bad skeleton leaves no
    // half-made mesh behind.
    EXPECT_TRUE(s.mesh.calls.empty());  // nothing made
  }
  // Two reaches holding one vertex object: one number would be lost.
  Skeleton shared(2);
  VECTOR& a = shared.add(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  VECTOR& b = shared.add(2, {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  // The border number is stored in the vertex object, so both reaches would write their end number
  // into the same id.
  b.first()->vertex = a.last()->vertex;
  EXPECT_NE(error_text([&] { shared.mesh.mesher_1d_fv(); }).find("shares a vertex object"),
            std::string::npos);
  EXPECT_TRUE(shared.mesh.calls.empty());
  // Reach B gets a vertex object of its own again at the same coordinates. Reaches that meet share
  // a point, not an object.
  b.first()->vertex = std::make_shared<VERTEX>(2.0, 0.0, 0.0);

  Skeleton twice(1);
  twice.add(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  twice.mesh.mesher_1d_fv();
  // A mesh that already has its cells is not numbered over: it must be released first.
  EXPECT_THROW(twice.mesh.mesher_1d_fv(), ArgumentError);
  twice.mesh.deallocate_mesh_1d_fv();
  twice.mesh.mesher_1d_fv();  // made anew after a release
  EXPECT_EQ(twice.mesh.number_of_nodes, 2);
}

TEST(Mesher, CreatorsThatLeaveEntriesUnmade) {
  Skeleton s(1);
  s.mesh.make_records = false;
  s.add(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
  // The mesher checks what the creators delivered and names the first gap, here cell 1.
  EXPECT_NE(error_text([&] { s.mesh.mesher_1d_fv(); }).find("left cell 1 unmade"),
            std::string::npos);
}

// ---- Random networks ---------------------------------------------------------------------

// A tree of polylines: polyline 0 starts at the lowest point (the root);
// each further one starts at the last vertex of an earlier one, so that
// its subtree flows through it, and some are stored reversed. Zones are
// random; a second tree lies far away.
struct RandomNetwork {
  Skeleton s;
  std::vector<VECTOR*> polylines;
  // The index of the polyline this one starts from. It is smaller than the polyline's own index,
  // which the subtree sums below depend on.
  std::vector<int> parent;     // -1 for a root
  std::vector<bool> reversed;  // stored last vertex first
  std::vector<int> zone_of;

  RandomNetwork(std::mt19937& random, int count, int zones) : s(zones) {
    // At least two segments, and steps of at least 0.5 in plan, keep the network clear of what the
    // mesher refuses: reaches of one segment and segments without horizontal length.
    std::uniform_int_distribution<int> segments(2, 5);
    std::uniform_int_distribution<int> zone(1, zones);
    std::uniform_real_distribution<double> step(0.5, 2.0);
    std::bernoulli_distribution flip(0.4);
    std::vector<Xyz> ends;
    // From four polylines on, the later half forms a second tree: with count 5, polylines 0 to 2
    // and 3 to 4. Otherwise the value equals count, an index the loop does not reach.
    const int second_tree = count > 3 ? (count + 1) / 2 : count;
    for (int p = 0; p < count; ++p) {
      const bool new_tree = p == 0 || p == second_tree;
      const int tree_start = p < second_tree ? 0 : second_tree;
      // The parent is drawn from the same tree. The distribution is built just when this is not a
      // tree's first polyline, so its range from tree_start to p - 1 holds at least one index.
      const int chosen =
          new_tree ? -1 : std::uniform_int_distribution<int>(tree_start, p - 1)(random);
      const Xyz start =
          new_tree ? Xyz{p == 0 ? 0.0 : 1e4, 0.0, -100.0} : ends[static_cast<std::size_t>(chosen)];
      std::vector<Xyz> points{start};
      const int n = segments(random);
      const double angle = std::uniform_real_distribution<double>(0.0, 6.283)(random);
      for (int k = 1; k <= n; ++k) {
        const Xyz& last = points.back();
        const double d = step(random);
        // Heights climb at each step: from -100 the next point is at 0 + 1 = 1, then 2, 3 and so
        // on. The start at -100 therefore stays the lowest point of its tree and becomes its root.
        points.push_back({last[0] + d * std::cos(angle + 0.1 * k),
                          last[1] + d * std::sin(angle + 0.1 * k), std::max(0.0, last[2]) + 1.0});
      }
      // Taken before the possible reversal: later polylines must attach to the end away from the
      // root, whichever way this one is stored.
      ends.push_back(points.back());
      const bool flipped = flip(random);
      if (flipped) std::reverse(points.begin(), points.end());
      const int z = zone(random);
      polylines.push_back(&s.add(z, points));
      parent.push_back(new_tree ? -1 : chosen);
      reversed.push_back(flipped);
      zone_of.push_back(z);
    }
  }
};

TEST(Mesher, RandomNetworksNumberEverythingOnce) {
  // A fixed seed gives the same networks on each run of a build, so the trial number in a failure
  // is enough to find the case again.
  std::mt19937 random(73);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int count = std::uniform_int_distribution<int>(1, 14)(random);
    RandomNetwork net(random, count, 3);
    net.s.mesh.mesher_1d_fv();
    const MESH_1D_FV& m = net.s.mesh;
    std::int32_t segments = 0;
    std::int32_t vertices = 0;
    for (const VECTOR* v : net.polylines) {
      segments += v->nb_segments();
      vertices += v->nb_vertices();
    }
    ASSERT_EQ(m.number_of_nodes, segments);
    ASSERT_EQ(m.number_of_borders, vertices);
    ASSERT_EQ(m.number_of_reaches, count);
    // Two cells of each reach are end cells. As reaches have two segments or more, this is zero at
    // the least.
    const std::int32_t inner_cells = segments - 2 * count;
    const std::int32_t inner_borders = vertices - 2 * count;
    // One entry more than needed, so the 1-based numbers index it directly; entry 0 stays unused
    // and the checks below start at 1.
    std::vector<int> cell_uses(static_cast<std::size_t>(segments) + 1, 0);
    std::vector<int> border_uses(static_cast<std::size_t>(vertices) + 1, 0);
    // Exact doubles work as keys because ends that meet start from copies of the same coordinates,
    // with nothing recomputed.
    std::map<std::pair<double, double>, int> ends_at;  // reach ends meeting at a point
    for (std::size_t p = 0; p < net.polylines.size(); ++p) {
      const VECTOR& v = *net.polylines[p];
      const std::vector<std::int32_t> cells = alt_indices(v);
      const std::vector<std::int32_t> ids = vertex_ids(v);
      for (std::size_t k = 0; k < cells.size(); ++k) {
        ASSERT_GE(cells[k], 1);
        ASSERT_LE(cells[k], segments);
        ++cell_uses[static_cast<std::size_t>(cells[k])];
        const bool end = k == 0 || k + 1 == cells.size();
        // The number alone tells the sort of cell: above the inner count it is an end cell,
        // otherwise an inner one.
        EXPECT_EQ(cells[k] > inner_cells, end) << "cell " << cells[k];
        // Inner cells must be consecutive along a reach. The check starts at k = 2 because k = 1
        // is the first inner cell and follows an end cell: in 4, 1, 2, 3 it compares the 2 with
        // the 1.
        if (k >= 2 && k + 1 < cells.size()) {
          EXPECT_EQ(cells[k], cells[k - 1] + 1);
        }
        const NODE_1D_FV& cell = net.s.cell(cells[k]);
        EXPECT_EQ(cell.index_i, net.zone_of[p]);
        EXPECT_EQ(cell.index_k, static_cast<std::int32_t>(k + 1));
        EXPECT_EQ(m.skeleton.zones(cell.index_i)->vectors(cell.index_j).get(), &v);
      }
      for (std::size_t k = 0; k < ids.size(); ++k) {
        ASSERT_GE(ids[k], 1);
        ASSERT_LE(ids[k], vertices);
        ++border_uses[static_cast<std::size_t>(ids[k])];
        const bool end = k == 0 || k + 1 == ids.size();
        EXPECT_EQ(ids[k] > inner_borders, end) << "border " << ids[k];
      }
      // Both ends of each polyline are entered under their plan position. A count of 1 is a free
      // end; a higher one needs a junction with that many connections.
      for (const SEGMENT_PTR* e : {v.first(), v.last()}) ++ends_at[{e->vertex->x, e->vertex->y}];
    }
    for (std::size_t k = 1; k < cell_uses.size(); ++k) EXPECT_EQ(cell_uses[k], 1) << "cell " << k;
    for (std::size_t k = 1; k < border_uses.size(); ++k)
      EXPECT_EQ(border_uses[k], 1) << "border " << k;

    // One junction per point where ends meet, each connection its reach's
    // end border with +1 where the reach ends, -1 where it starts.
    std::int32_t meeting_points = 0;
    for (const auto& [at, n] : ends_at) meeting_points += n > 1 ? 1 : 0;
    EXPECT_EQ(m.number_of_junctions, meeting_points);
    std::set<std::int32_t> identities;
    for (const JUNCTION_1D_FV& j : m.junctions) {
      identities.insert(j.identity);
      const BORDER_FV_1D& first = *j.connections.at(0);
      EXPECT_EQ(j.number_of_connections, ends_at.at({first.position.x, first.position.y}));
      for (std::int32_t k = 0; k < j.number_of_connections; ++k) {
        const BORDER_FV_1D& b = *j.connections[static_cast<std::size_t>(k)];
        EXPECT_EQ(b.position.x, first.position.x);
        EXPECT_EQ(b.position.y, first.position.y);
        // For an end border either side gives the reach's own cell, and that cell's indices lead
        // to the polyline the connection belongs to.
        const NODE_1D_FV& cell = *b.upstream_node;
        const VECTOR& v = *m.skeleton.zones(cell.index_i)->vectors(cell.index_j);
        const bool starts = v.first()->vertex->id == b.position_number;
        const bool ends = v.last()->vertex->id == b.position_number;
        // The border must be exactly one end of that polyline, otherwise the sign expected below
        // would be undefined.
        ASSERT_TRUE(starts != ends);
        EXPECT_EQ(j.coefficients[static_cast<std::size_t>(k)], starts ? -1.0 : 1.0);
      }
    }
    EXPECT_EQ(static_cast<std::int32_t>(identities.size()), m.number_of_junctions);
    // Identity (q - 1) T + i for node q of tree i of T.
    std::size_t next = 0;
    const std::int32_t trees = m.skeleton.nb_trees();
    // Junctions are stored tree after tree while identities interleave the trees. With two trees
    // of two nodes each, the storage order has identities 1, 3, 2, 4: node 2 of tree 1 gets (2 -
    // 1) x 2 + 1 = 3.
    for (std::int32_t t = 1; t <= trees; ++t) {
      for (std::int32_t q = 1; q <= m.skeleton.tree(t).nodes.count(); ++q) {
        EXPECT_EQ(m.junctions.at(next++).identity, (q - 1) * trees + t);
      }
    }
  }
}

// ---- Initial discharges ----------------------------------------------------------------------

void set_sources(NODE_1D_FV& cell, double s1, double s3) {
  cell.source()[0] = s1;
  cell.source()[2] = s3;
}

// The discharge, the third unknown, of each cell from the first vertex to the last. It also checks
// that the previous, next and estimated values agree, since the initialisation must set them
// alike.
std::vector<double> discharges_along(Skeleton& s, const VECTOR& v) {
  std::vector<double> out;
  for (const std::int32_t k : alt_indices(v)) {
    const UNKNOWNS_NODE& q = s.cell(k).unknowns()[2];
    EXPECT_EQ(q.previous_value, q.next_value);
    EXPECT_EQ(q.previous_value, q.estimation);
    out.push_back(q.previous_value);
  }
  return out;
}

TEST(InitialDischarges, OneReachEitherWay) {
  // Three cells of length 10 with sources summing to 0.1: key -1 (the root
  // at the last vertex) walks from the first cell, key +1 from the last.
  const struct {
    const char* name;
    double first_z, last_z;
    std::int32_t key;
    // Each cell adds 0.1 x 10 = 1. Discharge counts positive from first to last vertex, so flow
    // towards a root at the first vertex is negative: walking from the last cell gives -1, -2, -3,
    // which reads -3, -2, -1 in storage order.
    std::vector<double> want;
  } cases[] = {{"key -1", 1.0, 0.0, -1, {1.0, 2.0, 3.0}},
               {"key +1", 0.0, 1.0, 1, {-3.0, -2.0, -1.0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Skeleton s(1);
    const VECTOR& v = s.add(1, {{0, 0, c.first_z}, {10, 0, 0.5}, {20, 0, 0.5}, {30, 0, c.last_z}});
    s.mesh.mesher_1d_fv();
    // The expected values hold for this root side alone, so the test stops here if the skeleton
    // put the root elsewhere.
    ASSERT_EQ(s.mesh.skeleton.tree(1).root_key, c.key);
    for (NODE_1D_FV* cell : s.mesh.nodes) set_sources(*cell, 0.04, 0.06);
    s.mesh.initialise_discharges_1d_fv(true, 1);
    const std::vector<double> got = discharges_along(s, v);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-12);
  }
}

TEST(InitialDischarges, TwoReachesFeedingAThird) {
  // Reaches 2 and 3 end where reach 1 starts; reach 1 ends at the root.
  Skeleton s(3);
  const VECTOR& main = s.add(1, {{0, 0, 1}, {5, 0, 0.5}, {10, 0, 0}});
  const VECTOR& left = s.add(2, {{-5, 5, 2}, {-2, 2, 2}, {0, 0, 1}});
  const VECTOR& right = s.add(3, {{-5, -5, 2}, {-2, -2, 2}, {0, 0, 1}});
  s.mesh.mesher_1d_fv();
  // These are the last cells of reaches 2 and 3, the ones next to the junction, where reach 1
  // looks for its inflow.
  s.cell(alt_indices(left).back()).unknowns()[2].previous_value = 4.0;
  s.cell(alt_indices(right).back()).unknowns()[2].previous_value = 6.0;
  // Level by level from the root: reach 1 reads 4 and 6 before the level
  // of reaches 2 and 3 is set.
  s.mesh.initialise_discharges_1d_fv(false, 1);
  EXPECT_EQ(discharges_along(s, main), (std::vector<double>{10.0, 10.0}));
  // Nothing flows into the upper reaches and no source was set, so their 4 and 6 are replaced by
  // 0. With false, one call passes on what the neighbours held before it; with true, as in the
  // random trees below, one call carries whole subtrees.
  EXPECT_EQ(discharges_along(s, left), (std::vector<double>{0.0, 0.0}));

  // mode 0 changes nothing.
  s.cell(alt_indices(left).back()).unknowns()[2].previous_value = 4.0;
  s.mesh.initialise_discharges_1d_fv(true, 0);
  EXPECT_EQ(s.cell(alt_indices(left).back()).unknowns()[2].previous_value, 4.0);
  EXPECT_EQ(discharges_along(s, main), (std::vector<double>{10.0, 10.0}));
}

TEST(InitialDischarges, RandomTreesCarryTheirSubtrees) {
  std::mt19937 random(115);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    const int count = std::uniform_int_distribution<int>(1, 12)(random);
    RandomNetwork net(random, count, 2);
    net.s.mesh.mesher_1d_fv();
    // Sources can be negative, so some reaches carry flow away from the root and the signs are
    // tested both ways.
    std::uniform_real_distribution<double> source(-0.5, 1.0);
    std::vector<double> own(static_cast<std::size_t>(count), 0.0);
    for (int p = 0; p < count; ++p) {
      for (const std::int32_t k : alt_indices(*net.polylines[static_cast<std::size_t>(p)])) {
        NODE_1D_FV& cell = net.s.cell(k);
        set_sources(cell, source(random), source(random));
        own[static_cast<std::size_t>(p)] += (cell.source()[0] + cell.source()[2]) * cell.length;
      }
    }
    // What each reach carries towards its root: its own inflow and that of
    // every reach upstream of it.
    std::vector<double> carried = own;
    // Going backwards works because a parent has a smaller index than its children: when p is
    // added to its parent, its own sum is complete. In a chain 0, 1, 2, reach 2 goes into 1, and
    // then 1, with 2 included, goes into 0.
    for (int p = count - 1; p >= 0; --p) {
      if (net.parent[static_cast<std::size_t>(p)] >= 0) {
        carried[static_cast<std::size_t>(net.parent[static_cast<std::size_t>(p)])] +=
            carried[static_cast<std::size_t>(p)];
      }
    }
    net.s.mesh.initialise_discharges_1d_fv(true, 1);
    for (int p = 0; p < count; ++p) {
      const std::vector<double> q =
          discharges_along(net.s, *net.polylines[static_cast<std::size_t>(p)]);
      // The root side is the first vertex unless the polyline is reversed;
      // discharge is positive from first to last vertex.
      const double towards_root = net.reversed[static_cast<std::size_t>(p)] ? q.back() : -q.front();
      // The two sides add the same terms in a different order, so they agree to rounding and not
      // exactly.
      EXPECT_NEAR(towards_root, carried[static_cast<std::size_t>(p)], 1e-9) << "polyline " << p;
    }
  }
}

TEST(InitialDischarges, BrokenChainsAndJunctionStorage) {
  Skeleton s(1);
  s.add(1, {{0, 0, 1}, {1, 0, 0.5}, {2, 0, 0.5}, {3, 0, 0}});
  s.mesh.mesher_1d_fv();
  // A cell whose downstream border no longer leads on: the walk stops.
  s.cell(1).downstream_border = nullptr;
  // The walk goes from the first cell, 3, to the inner cell 1, and has to reach the last cell, 2.
  // With the link cut it must report an error, not leave the rest of the reach unset.
  EXPECT_NE(error_text([&] {
              s.mesh.initialise_discharges_1d_fv(true, 1);
            }).find("do not lead from one end to the other"),
            std::string::npos);

  JUNCTION_1D_FV j;
  // A negative number counts as none. The same junction is used throughout, so going from 3 to 0
  // also shows that old entries do not remain.
  for (const std::int32_t n : {3, 0, -2}) {
    j.allocate_junction_1d_fv(n);
    EXPECT_EQ(j.connections.size(), static_cast<std::size_t>(std::max(n, 0)));
    EXPECT_EQ(j.coefficients.size(), j.connections.size());
  }
  // Setting the junction also sizes its arrays, here from empty to two. The connections start as
  // null and have to be filled in before the junction is used.
  j.set_junction_1d_fv(2, 7, &s.mesh);
  EXPECT_EQ(j.number_of_connections, 2);
  EXPECT_EQ(j.identity, 7);
  EXPECT_EQ(j.connections, (std::vector<BORDER_FV_1D*>{nullptr, nullptr}));
}

}  // namespace
}  // namespace vorozo
