// Cross lines at the borders, their crossings on a bend, and the zones of
// influence of the cells with their file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/codes.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "geometry/tree_support.hpp"
#include "network1d/cross_lines_1d_fv.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Xyz;

struct CrossMesh {
  test::TestMesh1DFV mesh;
  explicit CrossMesh(const std::vector<std::vector<Xyz>>& reaches, double length) {
    mesh.make_records = true;
    mesh.cross_line_length = length;
    mesh.skeleton.add_new_zone_zones();
    for (const auto& r : reaches) test::add_reach(mesh.skeleton, 1, r);
    mesh.mesher_1d_fv();
  }
  BORDER_FV_1D& border_at(const VECTOR& polyline, std::int32_t vertex) {
    const SEGMENT_PTR* s = polyline.first();
    for (std::int32_t k = 1; k < vertex; ++k) s = s->next;
    return *mesh.borders.at(static_cast<std::size_t>(s->vertex->id - 1));
  }
  const VECTOR& polyline(std::int32_t v) { return *mesh.skeleton.zones(1)->vectors(v); }
};

std::vector<std::array<double, 2>> xy_of(const VECTOR& v) {
  std::vector<std::array<double, 2>> out;
  v.get_xy_vector(out);
  return out;
}

const VECTOR& line_of(const ZONES& set, std::int32_t zone, std::int32_t j) {
  return *set.zones(zone)->vectors(j);
}

// ---- Cross lines -------------------------------------------------------------------

TEST(CrossLines, StraightReachGetsALinePerBorderOnEachSide) {
  CrossMesh m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}, 5.0);
  m.mesh.check_boundary_conditions_1d_fv();
  const ZONES& right = *m.mesh.right_cross_lines;
  const ZONES& left = *m.mesh.left_cross_lines;
  ASSERT_EQ(right.zones.count(), 1);
  ASSERT_EQ(right.zones(1)->vectors.count(), 4);
  ASSERT_EQ(left.zones(1)->vectors.count(), 4);
  for (std::int32_t j = 1; j <= 4; ++j) {
    const double x = 10.0 * (j - 1);
    EXPECT_EQ(xy_of(line_of(right, 1, j)),
              (std::vector<std::array<double, 2>>{{x, 0.0}, {x, -5.0}}));
    EXPECT_EQ(xy_of(line_of(left, 1, j)), (std::vector<std::array<double, 2>>{{x, 0.0}, {x, 5.0}}));
    EXPECT_EQ(m.border_at(m.polyline(1), j).cross_line_index, j);
  }
}

// Two reaches meeting at (20, 0): the junction ends get no line and no
// warning; the lines of reach i are zone i, border j of it (j - 1) R + i.
TEST(CrossLines, JunctionEndsAndTheIndicesOfTwoReaches) {
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  CrossMesh m({{{0, 0, 5}, {10, 0, 4}, {20, 0, 3}}, {{20, 0, 3}, {30, 0, 2}, {40, 0, 1}}}, 5.0);
  m.mesh.verbose = true;
  m.mesh.check_boundary_conditions_1d_fv();
  EXPECT_EQ(screen.transcript().find("ATTENTION"), std::string::npos);
  ASSERT_EQ(m.mesh.number_of_reaches, 2);
  ASSERT_EQ(m.mesh.right_cross_lines->zones.count(), 2);
  for (std::int32_t v = 1; v <= 2; ++v) {
    const VECTOR& p = m.polyline(v);
    const std::int32_t i = p.index;  // its reach
    const ZONE& zone = *m.mesh.right_cross_lines->zones(i);
    ASSERT_EQ(zone.vectors.count(), 2) << "reach " << i;
    // The junction vertex is the last of polyline 1 and the first of 2.
    const std::int32_t junction_vertex = v == 1 ? 3 : 1;
    EXPECT_EQ(m.border_at(p, junction_vertex).cross_line_index, -9999);
    std::int32_t j = 0;
    for (std::int32_t k = 1; k <= 3; ++k) {
      if (k == junction_vertex) continue;
      ++j;
      EXPECT_EQ(m.border_at(p, k).cross_line_index, (j - 1) * 2 + i);
      EXPECT_EQ(xy_of(*zone.vectors(j)).front()[0], m.border_at(p, k).position.x);
    }
  }
}

// A free end whose border carries no condition: the warning once, no line,
// and the other lines of the reach shift down by one.
TEST(CrossLines, FreeEndWithoutConditionIsReportedAndSkipped) {
  RecordingConsole screen;
  ScopedConsole scoped(screen);
  CrossMesh m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}, 5.0);
  m.mesh.verbose = true;
  m.border_at(m.polyline(1), 1).kind = kBorderOrdinary;
  m.mesh.check_boundary_conditions_1d_fv();
  // The log echoes its lines after a blank.
  EXPECT_EQ(screen.transcript(), " ATTENTION: un bord upstream n est pas CL\n");
  EXPECT_EQ(m.mesh.right_cross_lines->zones(1)->vectors.count(), 3);
  EXPECT_EQ(m.border_at(m.polyline(1), 1).cross_line_index, -9999);
  for (std::int32_t k = 2; k <= 4; ++k) {
    EXPECT_EQ(m.border_at(m.polyline(1), k).cross_line_index, k - 1);
    EXPECT_EQ(xy_of(line_of(*m.mesh.left_cross_lines, 1, k - 1)).back()[0], 10.0 * (k - 1));
  }
  // A second run rebuilds the sets: the counts do not add up.
  m.border_at(m.polyline(1), 1).kind = kBorderWithCondition;
  m.mesh.check_boundary_conditions_1d_fv();
  EXPECT_EQ(m.mesh.right_cross_lines->zones.count(), 1);
  EXPECT_EQ(m.mesh.right_cross_lines->zones(1)->vectors.count(), 4);
  EXPECT_EQ(m.border_at(m.polyline(1), 1).cross_line_index, 1);
}

// ---- Crossings ---------------------------------------------------------------------

struct CrossZone {
  ZONE zone;
  explicit CrossZone(const std::vector<std::array<double, 4>>& lines) {
    zone.vectors.reset_list_of_vector();
    for (const auto& l : lines) {
      VECTOR& v = zone.add_new_vector_zone();
      v.add_vertex_xyz_vector(l[0], l[1]);
      v.add_vertex_xyz_vector(l[2], l[3]);
    }
  }
};

std::vector<std::int32_t> crossing_ints(const DYNAMIC_LIST_OF_INTEGER& l) {
  return {l.values().begin(), l.values().end()};
}

TEST(CrossLineCrossings, OneBendThreeAndFourLinesThroughOnePoint) {
  {  // Lines 3 and 4 cross once.
    CrossZone z({{0, 0, 0, -5}, {10, 0, 10, -5}, {20, 0, 26, -5}, {25, 0, 19, -5}});
    const CrossLineCandidates c = find_cross_line_candidates(z.zone);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.line_a[0], 3);
    EXPECT_EQ(c.line_b[0], 4);
    const double along = std::hypot(2.5, 2.5 * 5.0 / 6.0);
    EXPECT_NEAR(c.position_a[0], along, 1e-12);
    EXPECT_NEAR(c.position_b[0], along, 1e-12);
    const CrossLineCrossings g = group_cross_line_candidates(c);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.points(1).get(), c.points[0].get());  // the candidate's own point
    EXPECT_NEAR(g.points(1)->x, 22.5, 1e-12);
    EXPECT_EQ(crossing_ints(g.lines[0]), (std::vector<std::int32_t>{3, 4}));
  }
  {  // Three lines through (0, -3), then a fourth.
    std::vector<std::array<double, 4>> lines{{-4, 0, 4, -6}, {4, 0, -4, -6}, {0, 0, 0, -6}};
    CrossZone three(lines);
    const CrossLineCrossings g3 =
        group_cross_line_candidates(find_cross_line_candidates(three.zone));
    ASSERT_EQ(g3.count(), 1);
    EXPECT_EQ(crossing_ints(g3.lines[0]), (std::vector<std::int32_t>{1, 2, 1, 3, 2, 3}));
    const std::vector<double> expected{5, 5, 5, 3, 5, 3};
    ASSERT_EQ(g3.positions[0].count(), 6);
    for (std::int32_t k = 1; k <= 6; ++k) EXPECT_NEAR(g3.positions[0](k), expected[k - 1], 1e-12);
    lines.push_back({-5, -3, 5, -3});
    CrossZone four(lines);
    const CrossLineCrossings g4 =
        group_cross_line_candidates(find_cross_line_candidates(four.zone));
    ASSERT_EQ(g4.count(), 1);
    EXPECT_EQ(g4.lines[0].count(), 12);
  }
  {  // Parallel lines and fewer than two lines: nothing.
    CrossZone straight({{0, 0, 0, -5}, {10, 0, 10, -5}});
    EXPECT_EQ(find_cross_line_candidates(straight.zone).size(), 0u);
    CrossZone one({{0, 0, 0, -5}});
    EXPECT_EQ(group_cross_line_candidates(find_cross_line_candidates(one.zone)).count(), 0);
  }
}

CrossLineCandidates candidates_at(const std::vector<std::array<double, 2>>& points) {
  CrossLineCandidates c;
  std::int32_t k = 0;
  for (const auto& p : points) {
    ++k;
    c.points.push_back(std::make_shared<VERTEX>(p[0], p[1]));
    c.position_a.push_back(k);
    c.position_b.push_back(-k);
    c.line_a.push_back(k);
    c.line_b.push_back(k + 10);
  }
  return c;
}

// The grouping is a box test with 1e-8, and not transitive: a, b, c, d
// where only a-d, b-c and b-d coincide give {a} and {b, c, d}.
TEST(CrossLineCrossings, GroupingByBoxes) {
  struct Case {
    const char* what;
    std::vector<std::array<double, 2>> points;
    std::vector<std::vector<std::int32_t>> lines;
  };
  const std::vector<Case> cases{
      {"1e-9 apart", {{1.0, 2.0}, {1.0 + 1e-9, 2.0 + 1e-9}}, {{1, 11, 2, 12}}},
      {"1e-7 apart", {{1.0, 2.0}, {1.0 + 1e-7, 2.0 + 1e-7}}, {{1, 11}, {2, 12}}},
      {"a b c d",
       {{0.0, 0.0}, {1.8e-8, 0.0}, {2.7e-8, 0.0}, {0.9e-8, 0.0}},
       {{1, 11}, {2, 12, 3, 13, 4, 14}}},
      {"apart then together", {{5, 5}, {0, 0}, {5, 5}}, {{1, 11, 3, 13}, {2, 12}}},
  };
  for (const Case& c : cases) {
    const CrossLineCandidates in = candidates_at(c.points);
    const CrossLineCrossings g = group_cross_line_candidates(in);
    ASSERT_EQ(g.count(), static_cast<std::int32_t>(c.lines.size())) << c.what;
    for (std::size_t p = 0; p < c.lines.size(); ++p) {
      EXPECT_EQ(crossing_ints(g.lines[p]), c.lines[p]) << c.what << ", point " << p + 1;
      // Positions follow the lines pair by pair.
      for (std::int32_t k = 1; k <= g.lines[p].count(); k += 2) {
        EXPECT_EQ(g.positions[p](k), g.lines[p](k)) << c.what;
        EXPECT_EQ(g.positions[p](k + 1), -g.lines[p](k)) << c.what;
      }
    }
  }
}

// The searches skip pairs (boxes apart, points apart in x): on random
// lines and clustered points they give what asking every pair gives.
TEST(CrossLineCrossings, FastSearchesMatchEveryPair) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0.0, 20.0);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::array<double, 4>> lines;
    for (int k = 0; k < 60; ++k) lines.push_back({u(random), u(random), u(random), u(random)});
    CrossZone z(lines);
    const CrossLineCandidates fast = find_cross_line_candidates(z.zone);
    std::vector<std::array<double, 4>> every;
    DYNAMIC_LIST_OF_VERTEX points;
    DYNAMIC_LIST_OF_DOUBLE positions;
    for (std::int32_t i = 1; i <= 60; ++i) {
      for (std::int32_t j = i + 1; j <= 60; ++j) {
        if (z.zone.vectors(i)->intersections_vector(*z.zone.vectors(j), points, positions)) {
          every.push_back({double(i), double(j), points(1)->x, positions(1)});
        }
      }
    }
    ASSERT_EQ(fast.size(), every.size());
    for (std::size_t k = 0; k < every.size(); ++k) {
      EXPECT_EQ(fast.line_a[k], every[k][0]);
      EXPECT_EQ(fast.line_b[k], every[k][1]);
      EXPECT_EQ(fast.points[k]->x, every[k][2]);
      EXPECT_EQ(fast.position_a[k], every[k][3]);
    }
  }
  // Points on a lattice 1e-8 apart with repeats: the groups of the pair
  // loop, number for number.
  std::uniform_int_distribution<int> cell(0, 6);
  for (int round = 0; round < 50; ++round) {
    std::vector<std::array<double, 2>> at;
    for (int k = 0; k < 40; ++k)
      at.push_back({1.0 + cell(random) * 0.7e-8, 2.0 + cell(random) * 0.7e-8});
    const CrossLineCandidates in = candidates_at(at);
    const auto c = static_cast<std::int32_t>(at.size());
    std::vector<std::int32_t> g(static_cast<std::size_t>(c) + 1, 0);
    std::int32_t t = 1;
    for (std::int32_t k = 1; k < c; ++k) {
      for (std::int32_t l = k + 1; l <= c; ++l) {
        if (!in.points[k - 1]->same_position_vertex(*in.points[l - 1], 1e-8)) continue;
        if (g[k] == 0 && g[l] == 0) {
          g[k] = g[l] = t++;
        } else {
          g[k] = g[l] = std::max(g[k], g[l]);
        }
      }
    }
    std::vector<std::vector<std::int32_t>> expected;
    std::int32_t opened = 0;
    for (std::int32_t q = 1; q <= c; ++q) {
      const std::int32_t e = g[q];
      if (e == 0) {
        expected.push_back({q, q + 10});
      } else if (e > 0) {
        if (e > opened) {
          expected.push_back({q, q + 10});
          opened = e;
        }
        g[q] = -1;
        for (std::int32_t r = 1; r <= c; ++r) {
          if (g[r] != e) continue;
          expected.back().push_back(r);
          expected.back().push_back(r + 10);
          g[r] = -1;
        }
      }
    }
    const CrossLineCrossings got = group_cross_line_candidates(in);
    ASSERT_EQ(got.count(), static_cast<std::int32_t>(expected.size())) << "round " << round;
    for (std::size_t p = 0; p < expected.size(); ++p) {
      EXPECT_EQ(crossing_ints(got.lines[p]), expected[p]) << "round " << round;
    }
  }
}

// A reach turning right: on its right-hand side the lines of borders 2, 3
// and 4 meet at (10, -10), and the lines are reworked through that point;
// the left-hand side does not cross; another reach is never looked at.
TEST(CrossLineCrossings, BendOfTheFirstReachIsReworked) {
  CrossMesh m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, -10, 0}, {20, -20, 0}},
               {{100, 0, 9}, {110, 0, 9}, {120, 0, 9}, {120, -10, 9}, {120, -20, 9}}},
              15.0);
  ASSERT_EQ(m.polyline(1).index, 1);  // the lower tree comes first
  m.mesh.check_boundary_conditions_1d_fv();
  const ZONE& right = *m.mesh.right_cross_lines->zones(1);
  const CrossLineCrossings g = group_cross_line_candidates(find_cross_line_candidates(right));
  ASSERT_EQ(g.count(), 1);
  EXPECT_EQ(crossing_ints(g.lines[0]), (std::vector<std::int32_t>{2, 3, 2, 4, 3, 4}));
  EXPECT_NEAR(g.points(1)->x, 10.0, 1e-9);
  EXPECT_NEAR(g.points(1)->y, -10.0, 1e-9);

  const ZONES& first_reach_set = *m.mesh.right_cross_lines;
  const std::int32_t other = 2;
  m.mesh.find_cross_line_crossings_1d_fv();
  const auto passes_node = [](const VECTOR& v) {
    for (const auto& p : xy_of(v)) {
      if (std::abs(p[0] - 10.0) < 1e-9 && std::abs(p[1] + 10.0) < 1e-9) return true;
    }
    return false;
  };
  for (std::int32_t j = 2; j <= 4; ++j) EXPECT_TRUE(passes_node(line_of(first_reach_set, 1, j)));
  for (std::int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(line_of(*m.mesh.left_cross_lines, 1, j).nb_vertices(), 2);
    EXPECT_EQ(line_of(first_reach_set, other, j).nb_vertices(), 2);
  }
  // The polygons take every vertex of the reworked lines, shared.
  m.mesh.build_zones_of_influence_1d_fv();
  for (NODE_1D_FV* cell : m.mesh.nodes) {
    const std::int32_t u = cell->upstream_border->cross_line_index;
    const std::int32_t d = cell->downstream_border->cross_line_index;
    std::int32_t i = 0;
    std::int32_t j = 0;
    index_to_ij(u, 2, i, j);
    std::int32_t expected = line_of(first_reach_set, i, j).nb_vertices() +
                            line_of(*m.mesh.left_cross_lines, i, j).nb_vertices() - 1;
    const VERTEX* far_right_u = line_of(first_reach_set, i, j).last()->vertex.get();
    index_to_ij(d, 2, i, j);
    expected += line_of(first_reach_set, i, j).nb_vertices() +
                line_of(*m.mesh.left_cross_lines, i, j).nb_vertices() - 1;
    const VECTOR& ring = *m.mesh.zones_of_influence->zones(1)->vectors(cell->influence_index);
    EXPECT_TRUE(ring.closed());
    EXPECT_EQ(ring.nb_vertices(), expected);
    EXPECT_EQ(ring.first()->vertex.get(), far_right_u);
  }
}

// ---- Zones of influence ------------------------------------------------------------

TEST(ZonesOfInfluence, SixVertexRingsNodesWithoutPolygonAndTheEmptyCase) {
  CrossMesh m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}}}, 5.0);
  m.mesh.check_boundary_conditions_1d_fv();
  m.mesh.build_zones_of_influence_1d_fv();
  const ZONES& set = *m.mesh.zones_of_influence;
  ASSERT_EQ(set.zones.count(), 1);
  EXPECT_EQ(set.zones(1)->name, "zone");
  ASSERT_EQ(set.zones(1)->vectors.count(), 3);
  for (std::int32_t k = 1; k <= 3; ++k) {
    const NODE_1D_FV& cell = *m.mesh.nodes[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(cell.influence_index, k);
    const double x0 = cell.upstream_border->position.x;
    const double x1 = cell.downstream_border->position.x;
    EXPECT_EQ(xy_of(*set.zones(1)->vectors(k)),
              (std::vector<std::array<double, 2>>{
                  {x0, -5}, {x0, 0}, {x0, 5}, {x1, 5}, {x1, 0}, {x1, -5}}));
  }
  // Without the upstream end's line, the first cell of the reach (cell 3,
  // an end cell) has no polygon and the others keep theirs in order.
  m.border_at(m.polyline(1), 1).kind = kBorderOrdinary;
  m.mesh.check_boundary_conditions_1d_fv();
  m.mesh.build_zones_of_influence_1d_fv();
  EXPECT_EQ(m.mesh.zones_of_influence->zones(1)->vectors.count(), 2);
  EXPECT_EQ(m.mesh.nodes[2]->influence_index, -9999);
  EXPECT_EQ(m.mesh.nodes[0]->influence_index, 1);
  EXPECT_EQ(m.mesh.nodes[1]->influence_index, 2);
  // No border with a line: one empty zone.
  for (BORDER_FV_1D* b : m.mesh.borders) b->cross_line_index = -9999;
  m.mesh.build_zones_of_influence_1d_fv();
  ASSERT_EQ(m.mesh.zones_of_influence->zones.count(), 1);
  EXPECT_EQ(m.mesh.zones_of_influence->zones(1)->vectors.count(), 0);
  for (NODE_1D_FV* cell : m.mesh.nodes) EXPECT_EQ(cell->influence_index, -9999);
}

// The whole sequence on a network whose skeleton is in memory: the file
// lies beside the inputs (not under a separate output directory) and the
// vector reader gives the polygons back.
TEST(ZonesOfInfluence, SequenceWritesTheFileBesideTheInputs) {
  test::TempDir dir;
  NETWORK_1D_FV_PW net;
  net.model_kind = 1;
  net.set_simul_names(dir.path(), "river", dir.path() + "/out", "run");
  net.cross_line_length = 5.0;
  net.skeleton.add_new_zone_zones();
  test::add_reach(net.skeleton, 1, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
  net.prepare_zones_of_influence_1d_fv();
  ZONES back;
  back.read_zones(dir / "river_zoneof_influence.vec");
  ASSERT_EQ(back.zones.count(), 1);
  ASSERT_EQ(back.zones(1)->vectors.count(), 3);
  for (std::int32_t k = 1; k <= 3; ++k) {
    const VECTOR& v = *back.zones(1)->vectors(k);
    EXPECT_TRUE(v.closed());
    EXPECT_EQ(xy_of(v), xy_of(*net.zones_of_influence->zones(1)->vectors(k)));
  }
  // A set without polygons writes one zone with none.
  for (BORDER_FV_1D* b : net.borders) b->cross_line_index = -9999;
  net.build_zones_of_influence_1d_fv();
  net.zones_of_influence->write_zones(dir / "empty.vec");
  ZONES empty;
  empty.read_zones(dir / "empty.vec");
  ASSERT_EQ(empty.zones.count(), 1);
  EXPECT_EQ(empty.zones(1)->vectors.count(), 0);
}

TEST(ZonesOfInfluence, RefusedBeforeTheCrossLines) {
  CrossMesh m({{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}}, 5.0);
  EXPECT_THROW(m.mesh.build_zones_of_influence_1d_fv(), ArgumentError);
  EXPECT_THROW(m.mesh.find_cross_line_crossings_1d_fv(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
