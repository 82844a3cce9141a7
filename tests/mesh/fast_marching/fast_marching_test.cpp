/*
 * Checks a fast-marching distance solver from its single-node update rules up to whole marches and
 * output files. The usual sequence is create_fmm_nodes, create_links, a seeding call, then
 * march_fmm; tensor fields and the update order that a seeding reads must be set before it. Seeds
 * go into a narrow band, a heap ordered by |T|, from which the march accepts nodes and updates
 * their neighbours. Results are compared with hand-worked values, exact distances, a second march
 * driven node by node, and, for a written file, NumPy.
 */
#include "mesh/fast_marching/fast_marching.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/support/fmm_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::code_array;
using test::full_solver;
using test::node_at;

// A zone set of one polyline from (x0, y0) to (x1, y1).
std::unique_ptr<ZONES> segment_zones(double x0, double y0, double x1, double y1) {
  // The nesting is zone set, zone, polyline, vertices. The polyline stays open; callers let its
  // ends stick out of the grid so that it cuts every row or column it should.
  auto zones = std::make_unique<ZONES>();
  auto zone = std::make_shared<ZONE>();
  auto line = std::make_shared<VECTOR>();
  line->add_vertex_vector(std::make_shared<VERTEX>(x0, y0));
  line->add_vertex_vector(std::make_shared<VERTEX>(x1, y1));
  zone->vectors.add(line);
  zones->zones.add(zone);
  return zones;
}

// ---- Local rules --------------------------------------------------------------------

// The centre node of a 3 x 3 grid, every neighbour far unless accepted here.
struct Centre {
  // The solver owns the nodes and p points into it, so p is usable only as long as s lives.
  std::unique_ptr<FAST_MARCHING> s;
  FMM_NODE* p;
  explicit Centre(double dx = 1.0, double dy = 1.0) : s(full_solver(3, 3, dx, dy)) {
    // Open means not yet accepted. Every node is set so by hand, so that a test decides alone
    // which neighbours may take part in an update.
    for (std::int32_t k = 1; k <= s->node_count; ++k) s->node(k).open = true;
    p = &node_at(*s, 2, 2);
  }
  // A neighbour counts only with both a value and open = false; setting T alone would leave it out
  // of the update.
  void accept(std::int32_t i, std::int32_t j, double t) {
    node_at(*s, i, j).T() = t;
    node_at(*s, i, j).open = false;
  }
};

// The rules solve for T from the smaller accepted neighbour on each axis, with unit speed. On a 3
// x 3 grid the centre has no second neighbour in any direction, so the second-order rule has to
// fall back to the first-order result; the two expected columns are therefore equal.
TEST(FmmNode, IsotropicUpdatesTable) {
  struct Case {
    const char* what;
    double dx, dy;
    std::vector<std::array<double, 3>> accepted;  // i, j, T
    bool positive;
    double first, second;
  };
  // Two zero neighbours on unit cells give 2 T^2 = 1, so T = 0.7071.
  const double r = std::sqrt(2.0) / 2.0;
  const std::vector<Case> cases = {
      {"one neighbour of 2", 1, 1, {{1, 2, 2.0}}, true, 3.0, 3.0},
      {"two zeros", 1, 1, {{1, 2, 0.0}, {2, 1, 0.0}}, true, r, r},
      {"one neighbour, negative side", 1, 1, {{1, 2, 2.0}}, false, -3.0, -3.0},
      {"two zeros, negative side", 1, 1, {{1, 2, 0.0}, {2, 1, 0.0}}, false, -r, -r},
      {"upwind takes the smaller of W and E", 1, 1, {{1, 2, 4.0}, {3, 2, 2.0}}, true, 3.0, 3.0},
      // Rectangular cells: each axis by its own spacing.
      {"along y with dy = 2", 1, 2, {{2, 1, 0.0}}, true, 2.0, 2.0},
      {"along x with dy = 2", 1, 2, {{1, 2, 0.0}}, true, 1.0, 1.0},
      {"no accepted neighbour", 1, 1, {}, true, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Centre g(c.dx, c.dy);
    for (const auto& a : c.accepted) {
      g.accept(static_cast<int>(a[0]), static_cast<int>(a[1]), a[2]);
    }
    // The sign is applied after solving with magnitudes: a neighbour of 2 gives 3 on the positive
    // side and -3 on the negative one.
    g.p->positive = c.positive;
    EXPECT_NEAR(g.p->update_first_order_fmm_node(true, c.dx, c.dy), c.first, 1e-12) << c.what;
    EXPECT_NEAR(g.p->update_second_order_fmm_node(c.dx, c.dy), c.second, 1e-12) << c.what;
  }
}

TEST(FmmNode, SecondOrderUsesTheFurtherNeighbour) {
  // Exact for a linear field: T = x with values 1 and 2 at W and W's W.
  auto s = full_solver(4, 1);
  for (std::int32_t k = 1; k <= s->node_count; ++k) s->node(k).open = true;
  node_at(*s, 1, 1).T() = 1.0;
  node_at(*s, 1, 1).open = false;
  node_at(*s, 2, 1).T() = 2.0;
  node_at(*s, 2, 1).open = false;
  // The one-sided second-order difference reads (3T - 4 * 2 + 1) / 2 = 1, hence T = 3.
  EXPECT_NEAR(node_at(*s, 3, 1).update_second_order_fmm_node(1.0, 1.0), 3.0, 1e-12);
  // A further neighbour of larger value is not used: first order.
  node_at(*s, 1, 1).T() = 5.0;
  // Using the 5 would give (3T - 8 + 5) / 2 = 1 and T = 5/3. The first-order step from 2 gives 3,
  // which is how the two are told apart.
  EXPECT_NEAR(node_at(*s, 3, 1).update_second_order_fmm_node(1.0, 1.0), 3.0, 1e-12);
}

TEST(FmmNode, BandKeepsTheSmallerMagnitude) {
  auto s = full_solver(3, 1);
  // The seed gets T = 0, so its update offers the middle node a magnitude of 1 in both calls
  // below.
  s->seed_fmm_from_node(node_at(*s, 1, 1));
  FMM_NODE& middle = node_at(*s, 2, 1);
  middle.positive = false;
  middle.T() = -0.5;
  // The mark says that the node is in the band, so it has to be set together with the push.
  // Otherwise the update would treat the node as new.
  middle.marked = true;
  s->push_band_fmm(&middle, 1);
  node_at(*s, 1, 1).update_neighbours_fmm_node(1.0, 1.0, true, 1);
  EXPECT_DOUBLE_EQ(middle.T(), -0.5);
  // T is raised in place without a resift. That keeps the heap in order here because the node sits
  // below the seed, whose key is 0.
  middle.T() = -7.0;
  node_at(*s, 1, 1).update_neighbours_fmm_node(1.0, 1.0, true, 1);
  EXPECT_DOUBLE_EQ(middle.T(), -1.0);
}

TEST(FmmNode, AnisotropicRules) {
  auto s = full_solver<FAST_MARCHING_ANISO>(3, 3);
  for (std::int32_t k = 1; k <= s->node_count; ++k) s->node(k).open = true;
  // The cast holds because the anisotropic solver makes nodes of this type.
  auto& p = static_cast<FMM_NODE_ANISO&>(node_at(*s, 2, 2));
  FMM_NODE& x = node_at(*s, 1, 2);  // W of P: from X to P is (1, 0)
  FMM_NODE& y = node_at(*s, 2, 3);  // N of P: from Y to P is (0, -1)
  x.T() = 0.0;
  y.T() = 0.0;
  EXPECT_NEAR(p.triangle_value_aniso(x, y, 1.0, 0.0, 0.0, -1.0), std::sqrt(0.5), 1e-12);
  x.T() = 0.5;
  // With 0.5 and 0 at the two corners, (T - 0.5)^2 + T^2 = 1 gives T = (1 + sqrt(7)) / 4 =
  // 0.91144.
  EXPECT_NEAR(p.triangle_value_aniso(x, y, 1.0, 0.0, 0.0, -1.0), 0.9114, 1e-4);

  // M11 = 4, M22 = 1: 0.5 from W by both rules; V2 with M11 = 0 has none.
  x.T() = 0.0;
  x.open = false;
  p.tensor = {4.0, 0.0, 0.0, 1.0};
  // Along x the front covers sqrt(M11) = 2 lengths per unit of time, so one cell of 1 takes 0.5.
  EXPECT_NEAR(p.update_fmm_node_aniso(1.0, 1.0, &x, 1, 1.0, 0.0), 0.5, 1e-12);
  auto v2 = full_solver<FAST_MARCHING_ANISO_V2>(3, 3);
  for (std::int32_t k = 1; k <= v2->node_count; ++k) v2->node(k).open = true;
  auto& q = static_cast<FMM_NODE_ANISO_V2&>(node_at(*v2, 2, 2));
  FMM_NODE& w = node_at(*v2, 1, 2);
  w.T() = 0.0;
  w.open = false;
  q.tensor = {4.0, 0.0, 0.0, 1.0};
  EXPECT_NEAR(q.update_fmm_node_aniso_v2(1.0, 1.0, &w, 1, 1.0, 0.0), 0.5, 1e-12);
  q.tensor = {0.0, 0.0, 0.0, 1.0};
  // With M11 = 0 nothing moves along x, and the answer is the no-value constant, not a zero or an
  // infinite time.
  EXPECT_EQ(q.update_fmm_node_aniso_v2(1.0, 1.0, &w, 1, 1.0, 0.0), fmm_no_value);
  w.update_neighbours_fmm_node(1.0, 1.0, true, 1);
  // A candidate without a value must not put the node into the band; it would be accepted later
  // with no time of its own.
  EXPECT_FALSE(q.marked);
  EXPECT_EQ(q.T(), fmm_no_value);
}

TEST(FmmNode, CrossingsSpeedsAndTensors) {
  auto s = full_solver(3, 3, 1.0, 2.0);
  // Level = x + y / 2 around 1.75: crossings inside the first cell each way.
  for (std::int32_t k = 1; k <= s->node_count; ++k) {
    FMM_NODE& n = s->node(k);
    // The level is the sum of the coordinates: 0.5 + 1 = 1.5 at node (1, 1), 2.5 at its east and
    // 3.5 at its north neighbour.
    n.level() = n.position.x + n.position.y;
  }
  s->find_level_crossings_fmm(1.75);
  FMM_NODE& a = node_at(*s, 1, 1);  // level 1.5 at (0.5, 1)
  EXPECT_NEAR(a.east_crossing(), 0.25, 1e-12);
  // A crossing is stored as a length, not as a fraction of the cell: 0.25 of a spacing of 2, where
  // a fraction would read 0.125.
  EXPECT_NEAR(a.north_crossing(), 0.25, 1e-12);
  // The last node of a row has no east neighbour, so no crossing can lie on that side.
  EXPECT_EQ(node_at(*s, 3, 3).east_crossing(), fmm_no_crossing);
  s->find_level_crossings_fmm(a.level());  // through the node itself
  // A level that passes exactly through a node counts as a crossing at distance 0.
  EXPECT_EQ(a.east_crossing(), 0.0);
  EXPECT_EQ(a.north_crossing(), 0.0);

  // Crossings on the x axis only: the smaller candidate.
  auto line = full_solver(5, 1);
  node_at(*line, 2, 1).east_crossing() = 0.3;
  node_at(*line, 3, 1).distance_from_crossings_fmm_node();
  // The crossing belongs to the node west of it. Node 3 therefore has to look at its west
  // neighbour and finds 1 - 0.3 = 0.7, while node 2 reads its own 0.3.
  EXPECT_NEAR(node_at(*line, 3, 1).T(), 0.7, 1e-12);
  node_at(*line, 2, 1).distance_from_crossings_fmm_node();
  EXPECT_NEAR(node_at(*line, 2, 1).T(), 0.3, 1e-12);
  node_at(*line, 5, 1).distance_from_crossings_fmm_node();
  // Neither node 5 nor its west neighbour holds a crossing, so the value stays unset.
  EXPECT_EQ(node_at(*line, 5, 1).T(), fmm_no_value);

  // Speeds: flat level, mode 3 gives p / 0.001; no mode gives 1.
  auto flat = full_solver(3, 3);
  flat->set_speeds_fmm(2.0, 3);
  EXPECT_NEAR(node_at(*flat, 2, 2).F(), 2000.0, 1e-9);
  // The call without a mode overwrites the 2000 left by the one before.
  flat->set_speeds_fmm(2.0);
  EXPECT_EQ(node_at(*flat, 2, 2).F(), 1.0);

  // Tensors from velocities.
  FAST_MARCHING_ANISO an;
  // The three cells hold the velocities (0, 0), (3, 0) and (3, 4): still water, flow along x, and
  // slanted flow.
  const auto U = code_array(3, 1, 1, 1, [](auto i, auto) { return i == 1 ? 0.f : 3.f; });
  const auto V = code_array(3, 1, 1, 1, [](auto i, auto) { return i == 3 ? 4.f : 0.f; });
  const auto H = code_array(3, 1, 1, 1, [](auto, auto) { return 1.f; });
  an.tensor_fields_from_velocity_fmm(*U, *V);
  EXPECT_EQ(an.tensor_11.value(1, 1), 1.0f);  // still water without depth
  EXPECT_EQ(an.tensor_22.value(1, 1), 1.0f);
  EXPECT_EQ(an.tensor_11.value(2, 1), 9.0f);  // along x
  EXPECT_EQ(an.tensor_22.value(2, 1), 0.0f);
  an.tensor_fields_from_velocity_fmm(*U, *V, H.get());
  // c2 is 9.81 times the depth of 1, s2 the squared speed 9 + 16, and ratio is v / u. The tensor
  // has s2 along the flow and c2 across it. For (3, 4) this gives M11 = 9 + 9.81 * 16 / 25 =
  // 15.278, M22 = 19.532 and M12 = 15.19 * 0.48 = 7.291; M11 + M22 is again s2 + c2 = 34.81.
  const double c2 = 9.81, s2 = 25.0, ratio = 4.0 / 3.0;
  EXPECT_FLOAT_EQ(an.tensor_11.value(1, 1), static_cast<float>(c2));
  EXPECT_FLOAT_EQ(an.tensor_11.value(3, 1), static_cast<float>(9.0 + c2 * 16.0 / s2));
  EXPECT_FLOAT_EQ(an.tensor_22.value(3, 1), static_cast<float>(16.0 + c2 * 9.0 / s2));
  EXPECT_FLOAT_EQ(an.tensor_12.value(3, 1),
                  static_cast<float>((s2 - c2) * ratio / (ratio * ratio + 1.0)));

  // A tensor read below 1e-10 on the diagonal is the identity.
  auto tiny = std::make_unique<FAST_MARCHING_ANISO>();
  const auto ones = code_array(2, 1, 1, 1, [](auto, auto) { return 1.f; });
  const auto small = code_array(2, 1, 1, 1, [](auto, auto) { return 1e-12f; });
  // The fields are handed over before the nodes exist, and the nodes read their tensors from them
  // while being built.
  tiny->set_tensor_fields_fmm(*small, *small);
  tiny->create_fmm_nodes(*ones);
  tiny->create_links();
  const auto& t = static_cast<FMM_NODE_ANISO&>(tiny->node(1)).tensor;
  EXPECT_EQ(t, (std::array<double, 4>{1.0, 0.0, 0.0, 1.0}));
}

// ---- Node lists and building ------------------------------------------------------

TEST(FmmLists, GrowthAndUnlink) {
  DYNAMIC_LIST_OF_FMM_NODE list;
  list.init_list_of_fmm_node();
  // Sized once and never resized: the list stores the addresses of these nodes, and a reallocation
  // would leave them dangling.
  std::vector<FMM_NODE> nodes(1001);
  list.append_fmm_node(&nodes[0]);
  EXPECT_EQ(list.count, 1);
  // The first append reserves 1000 places, the 1001st another 1000.
  EXPECT_EQ(list.capacity, 1000);
  for (std::size_t k = 1; k < nodes.size(); ++k) list.append_fmm_node(&nodes[k]);
  EXPECT_EQ(list.capacity, 2000);
  for (std::int32_t k = 1; k <= 1001; ++k) ASSERT_EQ(list(k), &nodes[static_cast<size_t>(k - 1)]);
  DYNAMIC_LIST_OF_FMM_NODE big;
  big.init_list_of_fmm_node();
  big.extend_list_of_fmm_node(1500);
  // A request larger than 1000 is granted as asked: 1500 places, and the count goes to 1500 with
  // it.
  EXPECT_EQ(big.capacity, 1500);
  FAST_MARCHING s;
  big.add_new_fmm_nodes(0, s, fmm_node_kind);
  EXPECT_EQ(big.count, 1500);
  // A node kind the list does not know is refused.
  EXPECT_THROW(big.add_new_fmm_nodes(1, s, 7), ArgumentError);

  auto g = full_solver(3, 2);
  FMM_NODE& mid = node_at(*g, 2, 1);
  // Unlinking works from both ends: each neighbour loses its pointer to the node and the node
  // loses all four of its own. Links between other nodes, such as (1, 1) to (1, 2), stay.
  DYNAMIC_LIST_OF_FMM_NODE::unlink_fmm_node(mid);
  EXPECT_EQ(node_at(*g, 1, 1).E(), nullptr);
  EXPECT_EQ(node_at(*g, 3, 1).W(), nullptr);
  EXPECT_EQ(node_at(*g, 2, 2).S(), nullptr);
  EXPECT_EQ(node_at(*g, 1, 1).N(), &node_at(*g, 1, 2));
  EXPECT_EQ(mid.neighbours(), (std::array<NODE_2D_FD*, 4>{}));
}

TEST(FmmSolver, CodesListsNumbersAndLinks) {
  // Columns of 3 cells: codes 1, 3, -2, 0 and reals that truncate.
  const std::vector<float> codes = {1, 3, -2, 0, 2.9f, -0.5f, 1, 0, 1};
  FAST_MARCHING s;
  s.create_fmm_nodes(*code_array(3, 3, 1, 1, [&](auto i, auto j) {
    // The vector is read column by column: column 1 is 1, 3, -2, column 2 is 0, 2.9, -0.5, and
    // column 3 is 1, 0, 1.
    return codes[static_cast<std::size_t>((i - 1) * 3 + (j - 1))];
  }));
  s.create_links();
  EXPECT_EQ(s.code_min(), -2);
  EXPECT_EQ(s.code_max(), 3);
  // Codes lose their fraction towards zero, so 2.9 is a node of code 2 and -0.5 becomes 0, which
  // means no node. With the two true zeros, three of the nine cells drop out.
  EXPECT_EQ(s.node_count, 6);
  // List 1 holds every node and not just those of code 1, of which there are three.
  EXPECT_EQ(s.node_list(1).count, 6);
  EXPECT_EQ(s.node_list(3).count, 1);
  EXPECT_EQ(s.node_list(2).count, 1);  // 2.9
  EXPECT_EQ(s.node_list(-2).count, 1);
  EXPECT_EQ(s.node_list(0).count, 0);
  // The sign of the code decides the side: negative codes give nodes whose times are negative.
  EXPECT_FALSE(s.node_list(-2)(1)->positive);
  EXPECT_TRUE(s.node_list(3)(1)->positive);
  // Column by column: (1,1), (1,2), (1,3), (2,2), (3,1), (3,3).
  const std::vector<std::array<int, 2>> cells = {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 1}, {3, 3}};
  for (std::size_t k = 0; k < cells.size(); ++k) {
    EXPECT_EQ(s.node_at_ij(cells[k][0], cells[k][1]), static_cast<int>(k + 1));
    EXPECT_EQ(s.node(static_cast<int>(k + 1)).position.x, cells[k][0] - 0.5);
  }
  EXPECT_EQ(s.node_at_ij(2, 1), 0);  // -0.5: no node
  EXPECT_EQ(node_at(s, 1, 2).E(), &node_at(s, 2, 2));
  EXPECT_EQ(node_at(s, 2, 2).W(), &node_at(s, 1, 2));
  EXPECT_EQ(node_at(s, 1, 1).E(), nullptr);  // (2,1) has no node
  EXPECT_EQ(node_at(s, 3, 1).W(), nullptr);

  // Codes all 2: list 1 still exists and holds everything.
  FAST_MARCHING twos;
  twos.create_fmm_nodes(*code_array(2, 2, 1, 1, [](auto, auto) { return 2.f; }));
  twos.create_links();
  // The lower bound is 1 although the smallest code is 2, because list 1 has to exist as the list
  // of all nodes.
  EXPECT_EQ(twos.code_min(), 1);
  EXPECT_EQ(twos.node_list(1).count, 4);
  EXPECT_EQ(twos.node_list(2).count, 4);
}

// The solver is the grid: any array kind gives its codes, and the grid's
// numbers, crossing lines, life cycle and node services act on its nodes.
TEST(FmmSolver, IsTheFiniteDifferenceGrid) {
  // Integer codes give what the reals they truncate to give.
  const std::vector<std::int32_t> codes = {1, 3, -2, 0, 2, 0, 1, 0, 1};
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = 3;
  h.dx = h.dy = 1.0;
  QUOR_INTEGER_2D integers;
  integers.init_integer_2d(h);
  for (std::size_t c = 0; c < codes.size(); ++c) {
    // c / 3 is the column and c % 3 the row: element 5 goes to cell (2, 3).
    integers.value(static_cast<int>(c / 3) + 1, static_cast<int>(c % 3) + 1) = codes[c];
  }
  FAST_MARCHING from_integers;
  from_integers.create_fmm_nodes(integers);
  from_integers.create_links();
  EXPECT_EQ(from_integers.node_count, 6);
  EXPECT_EQ(from_integers.code_min(), -2);
  EXPECT_EQ(from_integers.node_list(2).count, 1);
  EXPECT_EQ(from_integers.node_at_ij(2, 2), 4);
  EXPECT_EQ(from_integers.node_at_ij(2, 1), 0);

  // A multi-block array: a 2 x 2 block at cells (3..4, 2..3) of 6 x 5.
  HEADER_QUOR_ARRAY mb;
  mb.nbx = 6;
  mb.nby = 5;
  mb.dx = mb.dy = 2.0;
  mb.nbblocks = 1;
  HEADER_QUOR_GENERIC block;
  block.nbx = block.nby = 2;
  block.dx = block.dy = 2.0;
  // 4.1 / 2 = 2.05 is taken as an offset of two cells, so the block starts at column 3. Positions
  // follow the grid and not the block: the node's x is 2.5 * 2 = 5.0, not 5.1.
  block.origx = 4.1;
  block.origy = 2.0;
  mb.block_headers = {block};
  QUOR_REAL_MB_2D blocks;
  blocks.init_array(mb);
  for (float& v : blocks.block(1)->values) v = 1.0f;
  FAST_MARCHING from_blocks;
  from_blocks.create_fmm_nodes(blocks);
  from_blocks.create_links();
  EXPECT_EQ(from_blocks.node_count, 4);
  EXPECT_EQ(from_blocks.node_at_ij(3, 2), 1);
  EXPECT_EQ(from_blocks.node_at_ij(4, 3), 4);
  // Numbers run up each column first, so node 2 lies north of node 1 and node 3 east of it.
  EXPECT_EQ(from_blocks.node(1).E(), &from_blocks.node(3));
  EXPECT_EQ(from_blocks.node(1).N(), &from_blocks.node(2));
  EXPECT_EQ(from_blocks.node(1).position.x, 5.0);
  from_blocks.seed_fmm_from_points(std::vector<double>{5.0, 3.0});
  from_blocks.march_fmm();
  // A point seed starts at -0.001, and the isotropic rule works with its magnitude: 0.001 + 2.
  // Under a tensor the signed value is carried on instead, as the diagonal tensor test shows.
  EXPECT_NEAR(from_blocks.node(3).T(), 2.0 + 0.001, 1e-12);  // one cell of 2 from -0.001

  // The life cycle: init_simul changes nothing, run_simul marches.
  auto s = full_solver(5, 5);
  // Calls go through the base class, so they reach the solver only by virtual dispatch.
  MESH_GEN& grid = *s;
  EXPECT_EQ(grid.get_header_mesh().nbx, 5);
  grid.init_simul();
  for (std::int32_t k = 1; k <= s->node_count; ++k) EXPECT_EQ(s->node(k).T(), fmm_no_value);
  s->seed_fmm_from_node(node_at(*s, 3, 3));
  grid.run_simul();
  // A node seed starts at exactly 0, unlike a point seed, so two cells away the time is exactly 2.
  EXPECT_EQ(node_at(*s, 1, 3).T(), 2.0);

  // A polyline's crossings are the grid's row and column lines.
  VECTOR line;
  line.add_vertex_vector(std::make_shared<VERTEX>(2.3, -1.0));
  line.add_vertex_vector(std::make_shared<VERTEX>(2.3, 6.0));
  s->mark_vector_crossings_fmm(line);
  ASSERT_EQ(s->row_crossings.size(), 5u);
  ASSERT_EQ(s->column_crossings.size(), 5u);
  for (std::int32_t j = 1; j <= 5; ++j) {
    EXPECT_EQ(s->row_crossings[static_cast<std::size_t>(j - 1)].nb_vertices(), 1) << j;
    // The line at x = 2.3 passes 0.8 beyond the centre of column 2, at 1.5, and the crossing is
    // stored on that node.
    EXPECT_NEAR(node_at(*s, 2, j).east_crossing(), 0.8, 1e-12) << j;
  }

  // Value sizing and the value services on the nodes' own values.
  FMM_NODE& p = node_at(*s, 4, 2);
  p.T() = 3.0;
  // The third argument asks to keep the values. The next call leaves it out and T is zeroed.
  p.allocate_values_node_2d_fd(5, std::nullopt, true);
  EXPECT_EQ(p.T(), 3.0);
  p.allocate_values_node_2d_fd(6);
  EXPECT_EQ(p.nb_values(), 6);
  EXPECT_EQ(p.T(), 0.0);
  // A size of 7 is refused, as is 5 combined with a second argument of 3.
  EXPECT_THROW(p.allocate_values_node_2d_fd(7), ArgumentError);
  EXPECT_THROW(p.allocate_values_node_2d_fd(5, 3), ArgumentError);
  auto levels = code_array(5, 5, 1, 1, [](auto i, auto) { return static_cast<float>(i); });
  s->values_from_array_mesh_2d_fd(*levels, 3);
  // Index 3 is the level, and the array holds the column number, which is 4 at p.
  EXPECT_EQ(p.level(), 4.0);
  s->find_level_crossings_fmm(2.5);
  EXPECT_EQ(node_at(*s, 2, 4).east_crossing(), 0.5);
  // p has six values by now, but the other nodes still have five, so index 6 is not valid for the
  // whole grid.
  EXPECT_THROW(s->values_from_array_mesh_2d_fd(*levels, 6), ArgumentError);  // five values
  EXPECT_THROW(
      s->values_from_array_mesh_2d_fd(*code_array(4, 5, 1, 1, [](auto, auto) { return 0.f; }), 3),
      ArgumentError);
  s->for_all_nodes_mesh_2d_fd(6, 2);
  EXPECT_EQ(node_at(*s, 1, 1).nb_values(), 6);
  EXPECT_EQ(node_at(*s, 1, 1).level(), 0.0);
  // The grid's value arrays are the march's values, rows of the grid's
  // store: its operations read and write T, F and the others.
  ASSERT_EQ(p.real_values().size(), 6u);
  // Compared by address: both names must refer to the same memory, so that a write through the
  // grid's services is seen by the march.
  EXPECT_EQ(&p.checked_value(1, "test"), &p.T());
  EXPECT_EQ(&p.checked_value(3, "test"), &p.level());
  EXPECT_EQ(p.store(), &s->node_values);
}

// Building again releases the nodes, their values and every list that
// named them (under AddressSanitizer: nothing left reads them).
TEST(FmmSolver, BuildingAgainReleasesTheOldNodes) {
  auto s = full_solver(6, 5);
  s->seed_fmm_from_node(node_at(*s, 2, 2));
  s->march_fmm();
  const auto zones = segment_zones(2.2, -1.0, 2.2, 6.0);
  s->seed_fmm_from_vectors(*zones);  // crossing positions kept by the solver
  // The band still points at old nodes here, which is what makes the rebuild below a real test of
  // clearing it.
  EXPECT_GT(s->narrow_band(1).count, 0);

  s->create_fmm_nodes(*code_array(3, 4, 1, 1, [](auto i, auto) { return i == 2 ? 2.f : 1.f; }));
  s->create_links();
  EXPECT_EQ(s->node_count, 12);
  EXPECT_EQ(s->narrow_band(1).count, 0);
  EXPECT_EQ(s->node_list(2).count, 4);
  // The store is sized anew to 12 rows; the 30 of the earlier grid do not stay in front of them.
  EXPECT_EQ(s->node_values.rows(), 12);
  for (std::int32_t k = 1; k <= s->node_count; ++k) {
    EXPECT_EQ(s->node(k).T(), fmm_no_value);
    EXPECT_EQ(s->node(k).solver_word(), 0.0);
    EXPECT_EQ(s->node_list(1)(k), &s->node(k));
  }
  s->march_and_sort_fmm();
  // This march seeds from code 2, here the middle column, so column 3 lies one cell away.
  EXPECT_EQ(node_at(*s, 3, 4).T(), 1.0);
}

// The grid's walks inherited by the solver: its nodes lie outside the
// grid's node table, and the march's band flag is their visit mark.
TEST(FmmSolver, GridWalksOnTheSolversNodes) {
  auto s = full_solver(4, 3);
  // A second ordering from the far corner numbers every node again.
  EXPECT_EQ(s->order_nodes_from_seed_mesh_2d_fd(node_at(*s, 1, 1)), 12);
  EXPECT_EQ(s->order_nodes_from_seed_skip_kind2_mesh_2d_fd(node_at(*s, 4, 3)), 12);
  // The seed ends with the highest number and the far corner with 1, so the order found by the
  // walk is numbered backwards.
  EXPECT_EQ(node_at(*s, 4, 3).order_number, 12);
  EXPECT_EQ(node_at(*s, 1, 1).order_number, 1);
  EXPECT_EQ(s->ordering_queue.count, 12);

  // After a march every mark is clear, so a radius collection takes the
  // reached nodes, and leaves them clear again.
  for (const bool from_vectors : {false, true}) {
    if (from_vectors) {
      const auto zones = segment_zones(2.2, -1.0, 2.2, 4.0);
      // The vertical line at x = 2.2 cuts all three rows, so crossings seed nodes in each of them.
      s->seed_fmm_from_vectors(*zones);
    } else {
      s->seed_fmm_from_node(node_at(*s, 1, 1));
    }
    s->march_fmm();
    for (std::int32_t k = 1; k <= s->node_count; ++k) {
      EXPECT_FALSE(s->node(k).marked) << from_vectors << " node " << k;
      EXPECT_NE(s->node(k).T(), fmm_no_value) << from_vectors << " node " << k;
    }
    DYNAMIC_LIST_OF_NODES_2D_FD around;
    node_at(*s, 2, 2).collect_nodes_within_radius_node_2d_fd(around, 1.0);
    // The node itself and its four neighbours at exactly 1.0: the radius includes its edge. A mark
    // left behind by the march would make the walk skip a node.
    EXPECT_EQ(around.count, 5) << from_vectors;
  }
}

// ---- Narrow band ---------------------------------------------------------------------

struct Heap {
  // A solver of one cell serves just as the owner of a band. The nodes are made outside it and
  // held through unique_ptr, because the band keeps raw pointers that must stay valid while the
  // vector grows, and also after a node has been popped.
  FAST_MARCHING s;
  std::vector<std::unique_ptr<FMM_NODE>> nodes;
  Heap() {
    s.create_fmm_nodes(*code_array(1, 1, 1, 1, [](auto, auto) { return 1.f; }));
  }
  FMM_NODE* push(double t) {
    nodes.push_back(std::make_unique<FMM_NODE>());
    nodes.back()->init_fmm_node(&s);
    // Set before the push, which places the node by its T.
    nodes.back()->T() = t;
    s.push_band_fmm(nodes.back().get(), 1);
    return nodes.back().get();
  }
  FMM_NODE* at(int k) { return s.narrow_band(1)(k); }
  int count() { return s.narrow_band(1).count; }
};

TEST(FmmBand, OrderAndTies) {
  Heap h;
  for (double t : {5.0, 3.0, -4.0, 1.0}) h.push(t);
  std::vector<double> out;
  while (h.count() > 0) {
    out.push_back(h.at(1)->T());
    h.s.pop_band_fmm(1);
  }
  // The key is the magnitude, so -4 comes out between 3 and 5 with its sign kept.
  EXPECT_EQ(out, (std::vector<double>{1.0, 3.0, -4.0, 5.0}));

  Heap ties;
  FMM_NODE* first = ties.push(2.0);
  FMM_NODE* second = ties.push(-2.0);
  // On equal magnitude the node pushed first stays on top. These tie rules matter beyond the band:
  // they fix the order in which equal nodes are accepted.
  EXPECT_EQ(ties.at(1), first);
  ties.s.pop_band_fmm(1);
  EXPECT_EQ(ties.at(1), second);
  ties.s.pop_band_fmm(1);
  EXPECT_EQ(ties.count(), 0);

  // Keys 1, 2, 2, 5: a pop prefers the right child on equal keys.
  Heap k;
  k.push(1);
  FMM_NODE* a = k.push(2);
  FMM_NODE* b = k.push(2);
  FMM_NODE* five = k.push(5);
  // The pop moves the last entry, 5, to the root. Both children have key 2 and the right one
  // rises, so b is first and 5 sinks into slot 3.
  k.s.pop_band_fmm(1);
  EXPECT_EQ(k.at(1), b);
  EXPECT_EQ(k.at(2), a);
  EXPECT_EQ(k.at(3), five);
  // The same keys below a root raised to 5: resift prefers the left child.
  Heap r;
  FMM_NODE* root = r.push(1);
  FMM_NODE* left = r.push(2);
  r.push(2);
  r.push(5);
  root->T() = 5.0;
  // The same choice between equal children goes the other way here. Popping and resifting are
  // separate rules and must not be merged without keeping this difference.
  r.s.resift_band_fmm(1, 1);
  EXPECT_EQ(r.at(1), left);
  // 1, 4, 4: the two left are not exchanged on equal keys.
  Heap e;
  e.push(1);
  FMM_NODE* p2 = e.push(4);
  FMM_NODE* p3 = e.push(4);
  e.s.pop_band_fmm(1);
  // The last entry moves to the root and stays there, since its child of equal key is not smaller.
  EXPECT_EQ(e.at(1), p3);
  EXPECT_EQ(e.at(2), p2);
}

TEST(FmmBand, PositionsFollowRandomOperations) {
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  Heap h;
  std::vector<FMM_NODE*> live;
  double last = 0.0;
  for (int step = 0; step < 5000; ++step) {
    const int op = static_cast<int>(rng() % 3);
    // Pushes are forced below three entries, so a pop or a key change always finds something to
    // act on.
    if (op == 0 || h.count() < 3) {
      live.push_back(h.push(value(rng)));
    } else if (op == 1) {
      FMM_NODE* top = h.at(1);
      h.s.pop_band_fmm(1);
      // The node leaves the list of live nodes, but its memory stays with the Heap.
      live.erase(std::find(live.begin(), live.end(), top));
    } else {
      FMM_NODE* n = live[rng() % live.size()];
      n->T() = value(rng);
      // ints(1) is the node's own slot in the band. A changed key can be repaired only from there,
      // so each move inside the heap has to update it.
      h.s.resift_band_fmm(n->ints(1), 1);
    }
    for (FMM_NODE* n : live) ASSERT_EQ(h.at(n->ints(1)), n) << "step " << step;
    // The heap rule: the parent of slot c is c / 2 and must not have the larger magnitude.
    for (int c = 2; c <= h.count(); ++c) {
      ASSERT_LE(std::abs(h.at(c / 2)->T()), std::abs(h.at(c)->T())) << "step " << step;
    }
  }
  // Draining gives non-decreasing keys.
  while (h.count() > 0) {
    EXPECT_GE(std::abs(h.at(1)->T()), last);
    last = std::abs(h.at(1)->T());
    h.s.pop_band_fmm(1);
  }
}

// ---- Seeding, march and calling sequences ----------------------------------------

TEST(FmmSolver, PointsSequenceFillsTheResult) {
  // Two regions split by a column of zero cells; the seed reaches only one.
  FAST_MARCHING s;
  s.create_fmm_nodes(*code_array(7, 5, 1, 1, [](auto i, auto) { return i == 4 ? 0.f : 1.f; }));
  s.create_links();
  // The first point lies in cell (2, 3). The second is outside the grid and is passed over without
  // an error.
  const std::vector<double> points = {1.5, 2.5, -3.0, 1.0};
  s.seed_fmm_from_points(points);
  s.march_fmm();
  // Filled with 7 so that a cell the output does not write would show up.
  auto result = code_array(7, 5, 1, 1, [](auto, auto) { return 7.f; });
  s.put_fmm_times_in_array(*result);
  EXPECT_EQ(result->value(2, 3), -0.001f);
  for (auto [i, j] : std::vector<std::array<int, 2>>{{1, 3}, {3, 3}, {2, 2}, {2, 4}}) {
    EXPECT_NEAR(result->value(i, j), 1.001f, 1e-6);
  }
  for (std::int32_t j = 1; j <= 5; ++j) {
    // Three outcomes are told apart in the array: 0 where there is no node, -99999 where the march
    // did not arrive, and a time elsewhere.
    EXPECT_EQ(result->value(4, j), 0.0f);
    EXPECT_EQ(result->value(6, j), -99999.0f);
    EXPECT_GT(result->value(1, j), -0.01f);
  }
  // Speed factors out by index; an index beyond the values is refused.
  s.put_fmm_times_in_array(*result, 2);
  // Index 2 is the speed, 1 by default. Index 6 fails because these nodes hold five values.
  EXPECT_EQ(result->value(1, 1), 1.0f);
  EXPECT_THROW(s.put_fmm_times_in_array(*result, 6), ArgumentError);
  auto small = code_array(3, 3, 1, 1, [](auto, auto) { return 0.f; });
  EXPECT_THROW(s.put_fmm_times_in_array(*small), ArgumentError);
  // Coordinates come in x, y pairs, so an odd number of them is refused.
  EXPECT_THROW(s.seed_fmm_from_points(std::vector<double>{1.0}), ArgumentError);

  // A point outside: nothing seeded, nothing reached.
  s.seed_fmm_from_points(std::vector<double>{50.0, 50.0});
  EXPECT_EQ(s.narrow_band(1).count, 0);
  s.march_fmm();
  // Seeding first wipes the times of the earlier march, even when it then finds no seed.
  for (std::int32_t k = 1; k <= s.node_count; ++k) EXPECT_EQ(s.node(k).T(), fmm_no_value);
  // Two points in one cell push the node twice.
  s.seed_fmm_from_points(std::vector<double>{1.2, 1.2, 1.7, 1.7});
  // There is no check for duplicates, so the march has to cope with meeting the same node twice.
  EXPECT_EQ(s.narrow_band(1).count, 2);
}

TEST(FmmSolver, PolylineSequenceFillsTheResult) {
  // The same split grid seeded by a polyline in the left part only.
  FAST_MARCHING s;
  s.create_fmm_nodes(*code_array(7, 5, 1, 1, [](auto i, auto) { return i == 4 ? 0.f : 1.f; }));
  s.create_links();
  const auto zones = segment_zones(1.7, -1.0, 1.7, 6.0);
  s.seed_fmm_from_vectors(*zones);
  s.march_fmm();
  auto result = code_array(7, 5, 1, 1, [](auto, auto) { return 7.f; });
  s.put_fmm_times_in_array(*result);
  for (std::int32_t j = 1; j <= 5; ++j) {
    for (std::int32_t i = 1; i <= 3; ++i) {
      // Column centres 0.5, 1.5 and 2.5 give 1.2, 0.2 and 0.8 from the line at 1.7.
      EXPECT_NEAR(result->value(i, j), std::abs(i - 0.5 - 1.7), 1e-6) << i << " " << j;
    }
    EXPECT_EQ(result->value(4, j), 0.0f) << j;
    for (std::int32_t i = 5; i <= 7; ++i) EXPECT_EQ(result->value(i, j), -99999.0f) << i;
  }
}

TEST(FmmSolver, CodeSeedsKnownValuesAndSorting) {
  // Codes 2 on column 1, 1 elsewhere; six values with carried values.
  FAST_MARCHING s;
  // The last argument gives each node a sixth value, the carried one.
  s.create_fmm_nodes(*code_array(5, 2, 1, 1, [](auto i, auto) { return i == 1 ? 2.f : 1.f; }),
                     true);
  s.create_links();
  const auto carried = code_array(5, 2, 1, 1, [](auto, auto j) { return 10.f * j; });
  s.seed_fmm_from_code(2, carried.get());
  s.march_fmm();
  for (std::int32_t i = 1; i <= 5; ++i) {
    EXPECT_NEAR(node_at(s, i, 1).T(), i - 1.0, 1e-12);
    // Both rows reach a column at the same time, so neither feeds the other and each keeps the
    // value of its own seed: 10 in row 1, 20 in row 2.
    EXPECT_NEAR(node_at(s, i, 1).carried(), 10.0, 1e-12) << i;
  }
  EXPECT_NEAR(node_at(s, 5, 2).carried(), 20.0, 1e-12);
  // Carried values need six values; a code outside the bounds seeds nothing.
  FAST_MARCHING five;
  five.create_fmm_nodes(*code_array(2, 2, 1, 1, [](auto, auto) { return 1.f; }));
  five.create_links();
  EXPECT_THROW(five.seed_fmm_from_code(1, carried.get()), ArgumentError);
  five.seed_fmm_from_code(9);
  EXPECT_EQ(five.narrow_band(1).count, 0);

  // Known values: reached nodes are seeds, the others are not.
  node_at(s, 5, 2).T() = fmm_no_value;
  s.seed_fmm_from_known_values();
  // Ten nodes less the one just cleared.
  EXPECT_EQ(s.narrow_band(1).count, 9);
  EXPECT_TRUE(node_at(s, 5, 2).open);

  // Sorting by T keeps numbers and node numbers; normalising divides by the
  // largest |T|.
  s.march_and_sort_fmm();
  for (std::int32_t k = 2; k <= s.node_count; ++k) {
    EXPECT_LE(s.node_list(1)(k - 1)->T(), s.node_list(1)(k)->T());
  }
  // Sorting reorders list 1 only; a node's number and the lookup by cell stay as they were.
  EXPECT_EQ(node_at(s, 3, 2).position_number, s.node_at_ij(3, 2));
  s.normalise_fmm_times();
  // The largest time is 4, at column 5, so column 3 goes from 2 to 0.5.
  EXPECT_NEAR(node_at(s, 5, 1).T(), 1.0, 1e-12);
  EXPECT_NEAR(node_at(s, 3, 1).T(), 0.5, 1e-12);
  node_at(s, 5, 1).T() = fmm_no_value;
  s.normalise_fmm_times();
  // Unreached nodes are not exempt: their -99999 becomes the largest magnitude and shrinks the
  // real times to almost nothing.
  EXPECT_NEAR(node_at(s, 5, 1).T(), -1.0, 1e-12);
  EXPECT_NEAR(node_at(s, 3, 1).T(), 0.5 / 99999.0, 1e-15);

  // Without code 2 cells, nothing is reached.
  FAST_MARCHING none;
  none.create_fmm_nodes(*code_array(3, 1, 1, 1, [](auto i, auto) { return i == 1 ? 0.f : 3.f; }));
  none.create_links();
  none.march_and_sort_fmm();
  for (std::int32_t k = 1; k <= none.node_count; ++k) EXPECT_EQ(none.node(k).T(), fmm_no_value);

  // An added node takes the next number and leaves node_count.
  auto extra = std::make_unique<FMM_NODE>();
  extra->init_fmm_node(&none);
  none.add_fmm_node(std::move(extra));
  EXPECT_EQ(none.node_list(1)(3)->position_number, 3);
  // The solver takes over the node and puts it third in list 1, but node_count keeps the number of
  // nodes built from cells.
  EXPECT_EQ(none.node_count, 2);
}

// The march of the nodes themselves: the band's first node accepted, its
// neighbours updated by their own rules.
void march_by_nodes(FAST_MARCHING& s) {
  // Asking for the band makes the solver create its node records, so this march runs on them and
  // not on cells.
  DYNAMIC_LIST_OF_FMM_NODE& band = s.narrow_band(1);
  while (band.count > 0) {
    // Taken before the pop, which puts another node into slot 1. The node is closed before its
    // neighbours are updated, because they use accepted neighbours only.
    FMM_NODE* n = band(1);
    n->open = false;
    n->marked = false;
    s.pop_band_fmm(1);
    n->update_neighbours_fmm_node(s.dx, s.dy, s.upwind, s.update_order);
  }
}

TEST(FmmSolver, MarchLeavesWhatTheNodesOwnMarchLeaves) {
  // Codes: a hole (0), a block of -1 (negative values) and seeds (2).
  auto codes = [](std::int32_t i, std::int32_t j) {
    if (i >= 20 && i <= 23 && j >= 10 && j <= 30) return 0.f;
    if (i >= 35 && j <= 12) return -1.f;
    if (i == 8 && j >= 30 && j <= 33) return 2.f;
    return 1.f;
  };
  auto seed_line = [](FAST_MARCHING& s, double x0, double y0, double x1, double y1) {
    // The zone set is a temporary and is gone after this call, so the marches that follow cannot
    // depend on it.
    s.seed_fmm_from_vectors(*segment_zones(x0, y0, x1, y1));
  };
  struct Case {
    const char* what;
    double dx, dy;
    std::int32_t order;
    bool upwind;
    std::function<void(FAST_MARCHING&)> seed;
  };
  const std::vector<Case> cases = {
      {"two points", 1.0, 1.0, 1, true,
       [](FAST_MARCHING& s) {
         s.seed_fmm_from_points(std::vector<double>{3.2, 4.9, 40.5, 40.5});
       }},
      {"one point twice", 1.0, 1.0, 1, true,
       [](FAST_MARCHING& s) {
         // Both points fall into cell (4, 5), which puts the node into the band twice.
         s.seed_fmm_from_points(std::vector<double>{3.2, 4.9, 3.3, 4.8});
       }},
      {"codes, second order", 1.0, 1.0, 2, true, [](FAST_MARCHING& s) { s.seed_fmm_from_code(2); }},
      {"two points, second order from their distances", 1.0, 1.0, 2, true,
       [](FAST_MARCHING& s) {
         // Set inside the seeding because point seeding reads it; the common assignment further
         // down comes too late for that.
         s.update_order = 2;
         s.seed_fmm_from_points(std::vector<double>{3.2, 4.9, 4.5, 6.5});
       }},
      {"codes, not upwind, dx != dy", 1.0, 2.5, 1, false,
       [](FAST_MARCHING& s) { s.seed_fmm_from_code(2); }},
      {"slanted polyline", 1.0, 1.0, 1, true,
       [&](FAST_MARCHING& s) { seed_line(s, 2.3, -1.0, 30.7, 51.0); }},
      {"polyline, second order, dx != dy", 0.7, 1.3, 2, true,
       [&](FAST_MARCHING& s) { seed_line(s, -1.0, 20.2, 40.0, 30.9); }},
      {"known values, varying speeds", 1.0, 1.0, 1, true,
       [](FAST_MARCHING& s) {
         for (std::int32_t k = 1; k <= s.node_count; ++k) {
           FMM_NODE& n = s.node(k);
           n.F() = 1.0 + 0.5 * std::sin(0.3 * n.index_i) * std::cos(0.2 * n.index_j);
           // A disc of 21 nodes around (30, 5) gets times that rise with the row; all others are
           // unset. The speeds vary between 0.5 and 1.5, so an error in the handling of F would
           // show.
           n.T() = (n.index_i - 30) * (n.index_i - 30) + (n.index_j - 5) * (n.index_j - 5) < 6
                       ? 0.1 * n.index_j
                       : fmm_no_value;
         }
         s.seed_fmm_from_known_values();
       }},
  };
  // Comparing bits is stricter than ==: it separates 0 from -0 and accepts no rounding, so both
  // marches must do the same arithmetic in the same order.
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<FAST_MARCHING, 2> s;
    for (FAST_MARCHING& one : s) {
      one.create_fmm_nodes(*code_array(41, 52, c.dx, c.dy, codes));
      one.create_links();
      c.seed(one);
      one.update_order = c.order;
      one.upwind = c.upwind;
    }
    // Without a seed both marches would do nothing and agree trivially; the count of reached nodes
    // below guards against the same.
    ASSERT_GT(s[0].narrow_band(1).count, 0);
    s[0].march_fmm();
    march_by_nodes(s[1]);
    std::int32_t reached = 0;
    for (std::int32_t k = 1; k <= s[0].node_count; ++k) {
      const FMM_NODE& a = s[0].node(k);
      const FMM_NODE& b = s[1].node(k);
      ASSERT_EQ(bits(a.T()), bits(b.T())) << k << ": " << a.T() << " " << b.T();
      ASSERT_EQ(a.open, b.open) << k;
      ASSERT_EQ(a.marked, b.marked) << k;
      // Slots are compared even for nodes that have left the band, so the heap moves themselves
      // must have been the same.
      ASSERT_EQ(a.ints(1), b.ints(1)) << k;
      reached += a.T() != fmm_no_value ? 1 : 0;
    }
    EXPECT_GT(reached, s[0].node_count / 2);
    const DYNAMIC_LIST_OF_FMM_NODE& a = s[0].narrow_band(1);
    const DYNAMIC_LIST_OF_FMM_NODE& b = s[1].narrow_band(1);
    EXPECT_EQ(a.count, b.count);
    ASSERT_EQ(a.capacity, b.capacity);
    // Runs over the capacity, not the count: the entries left behind beyond the end are part of
    // the comparison, with 0 standing for an empty slot.
    for (std::int32_t k = 1; k <= a.capacity; ++k) {
      ASSERT_EQ(a(k) != nullptr ? a(k)->position_number : 0,
                b(k) != nullptr ? b(k)->position_number : 0)
          << k;
    }
  }
}

// A plain solver runs on its cells until a node is asked for: its outputs,
// and the records it makes then, are those of a solver that made its
// records first and marched them node by node, over masks with holes,
// negative codes, a single column and a full grid, from points, codes and
// second-order seeds, through seedings again and a march continued on the
// records.
TEST(FmmSolver, CellsGiveWhatTheRecordsGive) {
  std::mt19937 random(114);
  std::vector<float> scattered(30 * 23);
  for (float& v : scattered) {
    // Of 16 equally likely values four give a hole, one a negative code, one a seed and ten plain
    // cells. Raw engine output is used, so the mask does not depend on a library's distributions.
    const auto r = random() % 16;
    v = r < 4 ? 0.f : r == 4 ? -1.f : r == 5 ? 2.f : 1.f;
  }
  struct Mask {
    const char* what;
    std::int32_t nx, ny;
    double dx, dy;
    std::function<float(std::int32_t, std::int32_t)> code;
  };
  const std::vector<Mask> masks = {
      {"hole, negative block, seed cells", 41, 52, 1.0, 1.0,
       [](std::int32_t i, std::int32_t j) {
         if (i >= 20 && i <= 23 && j >= 10 && j <= 30) return 0.f;
         if (i >= 35 && j <= 12) return -1.f;
         if (i == 8 && j >= 30 && j <= 33) return 2.f;
         return 1.f;
       }},
      {"scattered codes, dx != dy", 30, 23, 0.7, 1.3,
       [&](std::int32_t i, std::int32_t j) { return scattered[(j - 1) * 30 + (i - 1)]; }},
      {"one column", 1, 9, 1.0, 2.0, [](auto, std::int32_t j) { return j == 5 ? 2.f : 1.f; }},
      {"full", 17, 17, 1.0, 1.0, [](auto, auto) { return 1.f; }},
  };
  struct Seeding {
    const char* what;
    std::int32_t order;
    bool upwind;
    std::function<void(FAST_MARCHING&)> seed;
  };
  const std::vector<Seeding> seedings = {
      {"points", 1, true,
       [](FAST_MARCHING& s) {
         s.seed_fmm_from_points(std::vector<double>{3.2, 4.9, 40.5, 40.5, -2.0, 1.0});
       }},
      {"one point twice", 1, true,
       [](FAST_MARCHING& s) {
         s.seed_fmm_from_points(std::vector<double>{0.6, 4.9, 0.7, 4.8});
       }},
      {"code 2, not upwind", 1, false, [](FAST_MARCHING& s) { s.seed_fmm_from_code(2); }},
      {"code -1, second order", 2, true, [](FAST_MARCHING& s) { s.seed_fmm_from_code(-1); }},
      {"code 1", 1, true, [](FAST_MARCHING& s) { s.seed_fmm_from_code(1); }},
      {"points, second order from their distances", 2, true,
       [](FAST_MARCHING& s) {
         s.seed_fmm_from_points(std::vector<double>{0.9, 3.7, 4.5, 6.5, 4.6, 6.2});
       }},
  };
  auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  auto same_records = [&](FAST_MARCHING& a, FAST_MARCHING& b) {
    ASSERT_EQ(a.node_count, b.node_count);
    for (std::int32_t k = 1; k <= a.node_count; ++k) {
      // Asking for a node makes the solver create its records, so a solver still running on cells
      // changes state here.
      const FMM_NODE& p = a.node(k);
      const FMM_NODE& q = b.node(k);
      ASSERT_EQ(bits(p.T()), bits(q.T())) << k << ": " << p.T() << " " << q.T();
      ASSERT_EQ(p.open, q.open) << k;
      ASSERT_EQ(p.marked, q.marked) << k;
      ASSERT_EQ(p.positive, q.positive) << k;
      ASSERT_EQ(p.ints(1), q.ints(1)) << k;
      ASSERT_EQ(p.index_i, q.index_i) << k;
      ASSERT_EQ(p.index_j, q.index_j) << k;
      // The list of all nodes must name them in the order of their numbers, besides each pair
      // being equal.
      ASSERT_EQ(a.node_list(1)(k), &p) << k;
    }
    const DYNAMIC_LIST_OF_FMM_NODE& p = a.narrow_band(1);
    const DYNAMIC_LIST_OF_FMM_NODE& q = b.narrow_band(1);
    ASSERT_EQ(p.count, q.count);
    ASSERT_EQ(p.capacity, q.capacity);
    for (std::int32_t k = 1; k <= p.capacity; ++k) {
      ASSERT_EQ(p(k) != nullptr ? p(k)->position_number : 0,
                q(k) != nullptr ? q(k)->position_number : 0)
          << k;
    }
    for (std::int32_t c = a.code_min(); c <= a.code_max(); ++c) {
      ASSERT_EQ(a.node_list(c).count, b.node_list(c).count) << c;
    }
  };
  for (const Mask& m : masks) {
    for (const Seeding& seeding : seedings) {
      SCOPED_TRACE(std::string(m.what) + ", " + seeding.what);
      const auto codes = code_array(m.nx, m.ny, m.dx, m.dy, m.code);
      // On cells; on records from the start, marched node by node; on
      // records made after the first seeding.
      std::array<FAST_MARCHING, 3> s;
      for (FAST_MARCHING& one : s) {
        one.create_fmm_nodes(*codes);
        one.create_links();
      }
      auto& [cells, records, midway] = s;
      // Called for its effect, not its result: it makes the records before any seeding.
      records.narrow_band(1);
      ASSERT_FALSE(cells.has_node_records());
      ASSERT_TRUE(records.has_node_records());
      const auto round = [&](const std::function<void(FAST_MARCHING&)>& seed) {
        for (FAST_MARCHING& one : s) {
          // Order and upwind flag are set before the seeding, since second-order point seeding
          // depends on them.
          one.update_order = seeding.order;
          one.upwind = seeding.upwind;
          seed(one);
        }
        // In the first round this turns the third solver's seeded cells into records just before
        // its march, so seeds, band and flags must all carry over. In later rounds the records are
        // already there.
        midway.narrow_band(1);
        cells.march_fmm();
        midway.march_fmm();
        march_by_nodes(records);
      };
      round(seeding.seed);
      for (std::int32_t k = 1; k <= 5; ++k) {
        std::array<std::unique_ptr<QUOR_REAL_2D>, 2> out;
        for (std::size_t o = 0; o < 2; ++o) {
          out[o] = code_array(m.nx, m.ny, 1, 1, [](auto, auto) { return 7.f; });
          (o == 0 ? cells : records).put_fmm_times_in_array(*out[o], k);
        }
        for (std::size_t c = 0; c < out[0]->values.size(); ++c) {
          // The outputs must agree to the last bit for each of the five values, and holes and
          // unreached cells are compared too.
          ASSERT_EQ(std::bit_cast<std::uint32_t>(out[0]->values[c]),
                    std::bit_cast<std::uint32_t>(out[1]->values[c]))
              << "value " << k << ", cell " << c;
        }
      }
      // Seeded again on the cells, from another point.
      round([](FAST_MARCHING& one) { one.seed_fmm_from_points(std::vector<double>{0.5, 0.5}); });
      // Checked before the comparison below, which would create the records itself. Two marches
      // and five outputs have thus run without them.
      ASSERT_FALSE(cells.has_node_records());
      same_records(cells, records);
      same_records(midway, records);
      // And on from the records.
      round([](FAST_MARCHING& one) {
        one.seed_fmm_from_vectors(*segment_zones(0.2, 0.3, 9.0, 7.9));
      });
      same_records(cells, records);
      same_records(midway, records);
    }
  }
  // Records asked for between the building steps: the nodes of
  // create_fmm_nodes, then those of create_links.
  const auto codes =
      code_array(4, 3, 1, 1, [](std::int32_t i, auto) { return i == 2 ? -1.f : 1.f; });
  FAST_MARCHING early;
  early.create_fmm_nodes(*codes);
  auto zero = code_array(4, 3, 1, 1, [](auto, auto) { return 7.f; });
  early.put_fmm_times_in_array(*zero);
  // Before create_links no cell is tied to a node yet, so the output is 0 everywhere, although
  // twelve nodes are counted.
  for (float v : zero->values) EXPECT_EQ(v, 0.0f);
  ASSERT_EQ(early.node_count, 12);
  EXPECT_EQ(early.node(12).T(), fmm_no_value);
  // The cell indices stay 0 until create_links fills them in.
  EXPECT_EQ(early.node(12).index_i, 0);
  early.create_links();
  EXPECT_EQ(node_at(early, 2, 3).positive, false);
  EXPECT_EQ(node_at(early, 2, 3).E(), &node_at(early, 3, 3));
}

// The exact Euclidean distance to (px, py) against a march from the point,
// first order.
struct PointError {
  // The relative error is taken only from five cells outwards, because near the seed the fixed
  // offset and the coarse front weigh too heavily against a small distance.
  double worst_relative_far = 0.0;  // over d >= 5 cells
  double worst_cells = 0.0;         // |error| in units of the larger cell
  double worst_axis = 0.0;          // along the axes, against k h + 0.001
};

PointError point_march(std::int32_t n, double dx, double dy) {
  auto s = full_solver(n, n, dx, dy);
  // n is odd in each call, so the point is the centre of a node: for n = 41, c = 21 and px = 20.5
  // cells.
  const std::int32_t c = (n + 1) / 2;
  const double px = (c - 0.5) * dx;
  const double py = (c - 0.5) * dy;
  s->seed_fmm_from_points(std::vector<double>{px, py});
  s->march_fmm();
  PointError e;
  const double h = std::max(dx, dy);
  for (std::int32_t k = 1; k <= s->node_count; ++k) {
    const FMM_NODE& node = s->node(k);
    const double d = std::hypot(node.position.x - px, node.position.y - py);
    // The seed itself has distance 0 and holds the starting value, so it says nothing about the
    // march.
    if (d == 0.0) continue;
    const double err = std::abs(node.T() - d);
    // Along the axes the steps add up exactly, so the sole error left is the 0.001 with which the
    // seed starts.
    if (node.index_i == c || node.index_j == c)
      e.worst_axis = std::max(e.worst_axis, std::abs(err - 0.001));
    e.worst_cells = std::max(e.worst_cells, err / h);
    if (d >= 5.0 * h) e.worst_relative_far = std::max(e.worst_relative_far, err / d);
  }
  return e;
}

TEST(FmmOracle, PointSeedAgainstEuclideanDistance) {
  for (std::int32_t n : {41, 81, 161}) {
    const PointError e = point_march(n, 1.0, 1.0);
    EXPECT_LT(e.worst_axis, 1e-9) << n;
    // Away from the axes the first-order front lags behind the true circle; the bounds hold the
    // relative error to 11 % and the absolute one to 1.6 cells.
    EXPECT_LE(e.worst_relative_far, 0.11) << n;
    EXPECT_LE(e.worst_cells, 1.6) << n;
    std::printf("point seed %d^2: %.4f relative (d >= 5 cells), %.3f cells\n", n,
                e.worst_relative_far, e.worst_cells);
  }
  // Rectangular cells: within 10 % and 1.1 of the larger cell.
  const PointError r = point_march(81, 1.0, 2.0);
  EXPECT_LT(r.worst_axis, 1e-9);
  EXPECT_LE(r.worst_relative_far, 0.10);
  EXPECT_LE(r.worst_cells, 1.1);
  std::printf("point seed 81^2, dx = 1, dy = 2: %.4f relative, %.3f cells\n", r.worst_relative_far,
              r.worst_cells);
}

TEST(FmmOracle, StraightPolylineGivesThePerpendicularDistance) {
  // A polyline along x at y = 7.3 across a 20 x 16 grid, and one along y.
  for (bool along_x : {true, false}) {
    auto s = full_solver(20, 16, 1.0, 1.0);
    ZONES zones;
    auto zone = std::make_shared<ZONE>();
    auto line = std::make_shared<VECTOR>();
    if (along_x) {
      line->add_vertex_vector(std::make_shared<VERTEX>(-1.0, 7.3));
      line->add_vertex_vector(std::make_shared<VERTEX>(21.0, 7.3));
    } else {
      line->add_vertex_vector(std::make_shared<VERTEX>(9.6, -1.0));
      line->add_vertex_vector(std::make_shared<VERTEX>(9.6, 17.0));
    }
    zone->vectors.add(line);
    auto unused = std::make_shared<VECTOR>();
    unused->add_vertex_vector(std::make_shared<VERTEX>(2.0, -1.0));
    unused->add_vertex_vector(std::make_shared<VERTEX>(2.0, 17.0));
    // An unused polyline must not seed. If it did, nodes near x = 2 would get much shorter times
    // than their distance to the other line.
    unused->used = false;
    zone->vectors.add(unused);
    zones.zones.add(zone);
    s->seed_fmm_from_vectors(zones);
    s->march_fmm();
    auto result = code_array(20, 16, 1, 1, [](auto, auto) { return 5.f; });
    s->put_fmm_times_in_array(*result);
    for (std::int32_t k = 1; k <= s->node_count; ++k) {
      const FMM_NODE& n = s->node(k);
      const double d = along_x ? std::abs(n.position.y - 7.3) : std::abs(n.position.x - 9.6);
      // Distances to a straight front are exact for the first-order rule: rows 7 and 8, centred at
      // 6.5 and 7.5, get 0.8 and 0.2 from y = 7.3.
      ASSERT_NEAR(n.T(), d, 1e-9) << n.index_i << " " << n.index_j;
      ASSERT_EQ(result->value(n.index_i, n.index_j), static_cast<float>(n.T()));
    }
  }
}

TEST(FmmOracle, CrossingsOfAPolylineGoToTheCellBefore) {
  auto s = full_solver(6, 3);
  VECTOR line;
  line.add_vertex_vector(std::make_shared<VERTEX>(3.7, 0.0));
  line.add_vertex_vector(std::make_shared<VERTEX>(3.2, 3.0));
  s->mark_vector_crossings_fmm(line);
  // Row 1 (y = 0.5) at x = 3.7 - 0.5/6 * 0.5 ... computed from the line.
  for (std::int32_t j = 1; j <= 3; ++j) {
    const double x = 3.7 - 0.5 * (j - 0.5) / 3.0;
    // Picks the last cell whose centre is not beyond x. Row 1 meets the line at 3.617, past the
    // centre 3.5 of cell 4, so the crossing is 0.117 on cell 4. Row 2 meets it at 3.45, short of
    // that centre, so it is 0.95 on cell 3.
    const std::int32_t i = x - std::floor(x) >= 0.5 ? static_cast<int>(std::floor(x)) + 1
                                                    : static_cast<int>(std::floor(x));
    EXPECT_NEAR(node_at(*s, i, j).east_crossing(), x - (i - 0.5), 1e-12) << j;
  }
}

// An empty anisotropic solver of either tensor rule.
std::unique_ptr<FAST_MARCHING_ANISO> aniso_solver(bool v2) {
  // The V2 solver derives from the plain one, so the tests can run either rule through the same
  // pointer.
  if (v2) return std::make_unique<FAST_MARCHING_ANISO_V2>();
  return std::make_unique<FAST_MARCHING_ANISO>();
}

TEST(FmmOracle, DiagonalTensorScalesTheAxes) {
  for (bool v2 : {false, true}) {
    const auto s = aniso_solver(v2);
    const auto codes = code_array(21, 21, 1, 1, [](auto, auto) { return 1.f; });
    const auto m11 = code_array(21, 21, 1, 1, [](auto, auto) { return 4.f; });
    const auto m22 = code_array(21, 21, 1, 1, [](auto, auto) { return 0.25f; });
    // Given before the nodes are created, since they take their tensors while being built.
    s->set_tensor_fields_fmm(*m11, *m22);
    s->create_fmm_nodes(*codes);
    s->create_links();
    s->seed_fmm_from_node(node_at(*s, 11, 11));
    s->march_fmm();
    for (std::int32_t k = -10; k <= 10; ++k) {
      // The front covers sqrt(4) = 2 cells per unit of time along x and sqrt(0.25) = 0.5 along y,
      // so ten cells take 5 and 20.
      EXPECT_NEAR(node_at(*s, 11 + k, 11).T(), std::abs(k) / 2.0, 1e-9) << v2 << " x " << k;
      EXPECT_NEAR(node_at(*s, 11, 11 + k).T(), std::abs(k) * 2.0, 1e-9) << v2 << " y " << k;
    }
    s->seed_fmm_from_points(std::vector<double>{10.5, 10.5});
    s->march_fmm();
    // Three cells at half a unit each, added to the signed start of -0.001: 1.499.
    EXPECT_NEAR(node_at(*s, 14, 11).T(), -0.001 + 1.5, 1e-9);
  }
}

TEST(FmmOracle, FlowAlongXIsFollowedOnlyAlongX) {
  // u = 2, v = 0 without depth: M11 = 4, M22 = 0, so the front moves
  // along x at 1/sqrt(M11) per cell and never across.
  for (bool v2 : {false, true}) {
    const auto s = aniso_solver(v2);
    const auto u = code_array(9, 5, 1, 1, [](auto, auto) { return 2.f; });
    const auto v = code_array(9, 5, 1, 1, [](auto, auto) { return 0.f; });
    s->tensor_fields_from_velocity_fmm(*u, *v);
    s->create_fmm_nodes(*code_array(9, 5, 1, 1, [](auto, auto) { return 1.f; }));
    s->create_links();
    s->seed_fmm_from_node(node_at(*s, 5, 3));
    s->march_fmm();
    for (std::int32_t i = 1; i <= 9; ++i) {
      for (std::int32_t j = 1; j <= 5; ++j) {
        // Row 3 fills at half a unit per cell. The other rows can only be entered across the flow,
        // where M22 = 0 gives no candidate, so they stay without a value.
        const double expected = j == 3 ? std::abs(i - 5) / 2.0 : fmm_no_value;
        EXPECT_NEAR(node_at(*s, i, j).T(), expected, 1e-12) << v2 << " " << i << " " << j;
      }
    }
  }
}

// ---- Files -------------------------------------------------------------------------

TEST(FmmFiles, IsoLineCases) {
  // A 2 x 2 grid gives one square; level values set per case.
  struct Case {
    const char* what;
    // The corners sit at 0.5 and 1.5 in both directions. The line cuts a side where the
    // differences at its two ends have opposite signs, at the zero of their linear interpolation:
    // with 2 at P and -1 at N that is 2/3 of the way, y = 1.16667. In the two saddles with q other
    // than 0, the sign of q chooses which of the four ends are joined.
    std::array<double, 4> d;  // P, E, NE, N minus the level
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"all above", {1, 1, 1, 1}, ""},
      {"all below", {-1, -1, -1, -1}, ""},
      {"case 1", {1, -1, -1, -1}, "   0.50000   1.00000   1.00000   0.50000\n"},
      {"saddle q > 0",
       {2, -1, 2, -1},
       "   0.50000   1.16667   1.16667   0.50000\n   1.50000   0.83333   0.83333   1.50000\n"},
      {"saddle q < 0",
       {1, -2, 1, -2},
       "   0.50000   0.83333   1.16667   1.50000\n   1.50000   1.16667   0.83333   0.50000\n"},
      {"saddle q = 0",
       {1, -1, 1, -1},
       "   0.50000   1.00000   0.50000   0.50000\n   1.50000   1.00000   0.50000   0.50000\n"
       "   1.00000   0.50000   0.50000   0.50000\n   1.00000   1.50000   0.50000   0.50000\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    auto s = full_solver(2, 2);
    node_at(*s, 1, 1).level() = c.d[0];
    node_at(*s, 2, 1).level() = c.d[1];
    node_at(*s, 2, 2).level() = c.d[2];
    node_at(*s, 1, 2).level() = c.d[3];
    // The trailing blanks must be cut before .iso is added. The same file is rewritten for each
    // case and then holds that case's records alone.
    s->write_iso_fmm(0.0, dir.file("case") + "   ");
    EXPECT_EQ(test::read_file(dir.file("case.iso")), c.bytes) << c.what;
  }
  // Coordinates beyond the field: asterisks; 9999.99999 and -999.99999 fit.
  for (auto [x0, text] : std::vector<std::pair<double, std::string>>{{9999.49999, "9999.99999"},
                                                                     {10000.0, "**********"},
                                                                     {-1000.49999, "-999.99999"},
                                                                     {-1000.6, "**********"}}) {
    auto s = std::make_unique<FAST_MARCHING>();
    s->create_fmm_nodes(*code_array(
        2, 2, 1, 1, [](auto, auto) { return 1.f; }, x0, 0.0));
    s->create_links();
    node_at(*s, 1, 1).level() = 1;
    for (auto [i, j] : std::vector<std::array<int, 2>>{{2, 1}, {2, 2}, {1, 2}}) {
      node_at(*s, i, j).level() = -1;
    }
    // Without a file name the output takes its name from this stem.
    s->simulation_stem = dir.file("stem");
    s->write_iso_fmm(0.0);
    EXPECT_EQ(test::read_file(dir.file("stem.iso")).substr(0, 10), text) << x0;
  }
  auto s = full_solver(2, 2);
  EXPECT_THROW(s->write_iso_fmm(0.0, dir.file("missing/dir/x")), IoError);
}

TEST(FmmFiles, IsoLineEndsLieOnTheZeroOfTheirSide) {
  // Every case of the square: each end written lies on a side whose
  // corner differences change sign, where their linear interpolation is 0.
  test::TempDir dir;
  for (int s = 0; s < 16; ++s) {
    std::array<double, 4> d{};  // P, E, NE, N
    // Bit k puts corner k above or below the level. The sizes differ from corner to corner, so no
    // zero falls on the middle of a side, where two swapped corners would go unnoticed.
    for (int k = 0; k < 4; ++k) d[k] = (s >> k) & 1 ? 0.3 * (k + 1) : -0.25 * (k + 1);
    auto g = full_solver(2, 2);
    node_at(*g, 1, 1).level() = d[0];
    node_at(*g, 2, 1).level() = d[1];
    node_at(*g, 2, 2).level() = d[2];
    node_at(*g, 1, 2).level() = d[3];
    g->write_iso_fmm(0.0, dir.file("sq"));
    const std::string text = test::read_file(dir.file("sq.iso"));
    // A record is four fields of ten characters and a line break.
    const std::size_t records = text.size() / 41;
    ASSERT_EQ(text.size(), records * 41) << s;
    // Patterns 0 and 15 have all corners on one side and give no line. Patterns 5 and 10 have
    // opposite corners alike and cut all four sides, hence two records; every other pattern cuts
    // two sides.
    EXPECT_EQ(records, s == 0 || s == 15 ? 0u : (s == 5 || s == 10 ? 2u : 1u)) << s;
    // Sides: the two corner differences and the coordinate along the side.
    auto on_zero = [&](double x, double y) {
      auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
      // An end on the west side is measured from P to N, one on the east side from E to NE, and so
      // on. The tolerance of 1e-4 covers coordinates that were rounded to five decimals in the
      // file.
      if (std::abs(x - 0.5) < 1e-9) return std::abs(lerp(d[0], d[3], y - 0.5)) < 1e-4;
      if (std::abs(x - 1.5) < 1e-9) return std::abs(lerp(d[1], d[2], y - 0.5)) < 1e-4;
      if (std::abs(y - 0.5) < 1e-9) return std::abs(lerp(d[0], d[1], x - 0.5)) < 1e-4;
      if (std::abs(y - 1.5) < 1e-9) return std::abs(lerp(d[3], d[2], x - 0.5)) < 1e-4;
      return false;
    };
    for (std::size_t r = 0; r < records; ++r) {
      std::array<double, 4> v{};
      for (int f = 0; f < 4; ++f) v[f] = std::stod(text.substr(r * 41 + f * 10, 10));
      EXPECT_TRUE(on_zero(v[0], v[1])) << s << " record " << r;
      EXPECT_TRUE(on_zero(v[2], v[3])) << s << " record " << r;
    }
  }
}

TEST(FmmFiles, TimesReadBackWithNumpy) {
  FAST_MARCHING s;
  s.create_fmm_nodes(*code_array(
      6, 4, 2.0, 1.0, [](auto i, auto j) { return i == 3 && j == 2 ? 0.f : 1.f; }, 10.0, 20.0));
  s.create_links();
  // The point is the centre of cell (1, 1), so the first number in the file is the starting value
  // -0.001.
  s.seed_fmm_from_points(std::vector<double>{11.0, 20.5});
  s.march_fmm();
  test::TempDir dir;
  const std::string name = dir.file("times.bin");
  s.write_fmm_times(name);
  QUOR_REAL_2D back;
  back.read_file_array(name);
  ASSERT_EQ(back.nbx, 6);
  ASSERT_EQ(back.nby, 4);
  EXPECT_EQ(back.dx, 2.0);
  EXPECT_EQ(back.origx, 10.0);
  std::string expected;
  for (std::int32_t j = 1; j <= 4; ++j) {
    for (std::int32_t i = 1; i <= 6; ++i) {
      const std::int32_t n = s.node_at_ij(i, j);
      // Cells without a node are written as 0. The text has six decimals, which is why the script
      // compares with a tolerance.
      expected += std::to_string(n == 0 ? 0.0f : static_cast<float>(s.node(n).T())) + " ";
    }
  }
  // NumPy reads the file as bare little-endian 4-byte reals; the reshape fails unless there are
  // exactly 24. Rows come first, so v[1, 2] is cell (3, 2), the hole.
  const std::string script =
      "import numpy as np, sys\n"
      "v = np.fromfile(sys.argv[1], dtype='<f4').reshape(4, 6)\n"
      "e = np.array(sys.argv[2].split(), dtype=np.float32).reshape(4, 6)\n"
      "assert np.allclose(v, e, rtol=1e-6, atol=1e-6), (v, e)\n"
      "assert v[1, 2] == 0 and abs(v[0, 0] + 0.001) < 1e-7\n";
  const ProgramResult r =
      test::run_tool({test::python, "-c", script, name, expected}, "python3-numpy");
  // A failed assertion in the script ends it with a nonzero status, and its output is shown as the
  // message.
  EXPECT_EQ(r.exit_status, 0) << r.output;
}

}  // namespace
}  // namespace vorozo
