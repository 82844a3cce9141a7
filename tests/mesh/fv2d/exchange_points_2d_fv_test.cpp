// Exchanges of the 2-D finite-volume mesh: the candidate points by selector
// and zone, the node or border serving each registered point (on assembled
// meshes with cell sizes 0.1 and 0.3 far from the origin, every point at its
// element's centre), and values put and read back (numpy gives the
// column-major layout).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "mesh/fv2d/fv_grid_utilities.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr double kX0 = 254321.7;
constexpr double kY0 = 131234.9;
constexpr double kDx = 0.1;
constexpr double kDy = 0.3;

// An assembled mesh far from the origin: 4 unknowns, 3 auxiliary values and
// the Shields values per node, 2 condition values per border.
struct ExchangeMesh {
  test::TestMesh2DFV mesh;

  explicit ExchangeMesh(const std::vector<std::string>& rows) {
    mesh.origin.x = kX0;
    mesh.origin.y = kY0;
    mesh.dx = kDx;
    mesh.dy = kDy;
    mesh.unknown_count = 4;
    mesh.node_value_count = 3;
    mesh.border_extra_count = 2;
    mesh.compute_shields = true;
    mesh.reconstruction = 1;
    test::fill_masked_mesh_2d_fv(mesh, rows);
    mesh.count_borders_2d_fv();
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
    for (auto& b : mesh.borders) b->allocate_aux_values_2_border_fv_2d();
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
  }
  static double x(double i) { return kX0 + i * kDx; }  // i in cells from the origin
  static double y(double j) { return kY0 + j * kDy; }
};

EXCHANGE_LIST_OF_VERTEX points_of(const std::vector<std::pair<double, double>>& xy) {
  EXCHANGE_LIST_OF_VERTEX list;
  list.allocate_exchange_list_of_vertex(static_cast<std::int32_t>(xy.size()));
  for (std::size_t k = 0; k < xy.size(); ++k) {
    list.point(static_cast<std::int32_t>(k + 1)).init_vertex(xy[k].first, xy[k].second);
  }
  return list;
}

std::vector<std::pair<double, double>> xy_of(const EXCHANGE_LIST_OF_VERTEX& list) {
  std::vector<std::pair<double, double>> out;
  for (std::int32_t k = 1; k <= list.count; ++k) out.emplace_back(list.point(k).x, list.point(k).y);
  return out;
}

const std::vector<std::string> kSquare = {".....", ".###.", ".#.#.", ".###.", "....."};

// ---- Candidate points -------------------------------------------------------------------

TEST(ExchangePoints2DFV, OnlySelectorMinusTwoGivesBorderPoints) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  // Conditions on the 5th, 9th and 20th border (a negative byte is none).
  for (int k : {5, 9, 20}) mesh.borders[static_cast<std::size_t>(k - 1)]->bc_type = 3;
  mesh.borders[11]->bc_type = 200;
  struct Case {
    std::int32_t declared;
    std::vector<int> listed;  // borders at positions 1, 2, ...; 0: a zero point
  };
  for (const Case& c : {Case{3, {5, 9, 20}}, Case{5, {5, 9, 20, 0, 0}}, Case{2, {5, 9}},
                        Case{0, {}}, Case{-1, {}}}) {
    SCOPED_TRACE(c.declared);
    mesh.boundary_condition_count = c.declared;
    const auto list = mesh.get_exchange_coordinates(-2);
    ASSERT_EQ(list->count, static_cast<std::int32_t>(c.listed.size()));
    ASSERT_EQ(list->capacity(), list->count);
    for (std::int32_t k = 1; k <= list->count; ++k) {
      const int b = c.listed[static_cast<std::size_t>(k - 1)];
      const VERTEX& p = list->point(k);
      if (b == 0) {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
      } else {
        EXPECT_EQ(p.x, mesh.borders[static_cast<std::size_t>(b - 1)]->position().x);
        EXPECT_EQ(p.y, mesh.borders[static_cast<std::size_t>(b - 1)]->position().y);
      }
    }
  }
  for (const std::int32_t selector : {-1, 0, 2, -3}) {
    SCOPED_TRACE(selector);
    const auto list = mesh.get_exchange_coordinates(selector);
    ASSERT_EQ(list->count, mesh.node_count);
    for (std::int32_t k = 1; k <= mesh.node_count; ++k) {
      EXPECT_EQ(list->point(k).x, mesh.all_nodes[static_cast<std::size_t>(k - 1)]->position().x);
      EXPECT_EQ(list->point(k).y, mesh.all_nodes[static_cast<std::size_t>(k - 1)]->position().y);
    }
  }
}

TEST(ExchangePoints2DFV, ZonePolylineGivesTracedSegmentMidpointsOrInsideCells) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  // Along the grid line y = 2 dy from x = 1 dx to 4 dx: three cell edges.
  EXCHANGE_ZONE line;
  line.polyline = std::make_unique<VECTOR>();
  line.polyline->add_vertex_xyz_vector(ExchangeMesh::x(1), ExchangeMesh::y(2));
  line.polyline->add_vertex_xyz_vector(ExchangeMesh::x(4), ExchangeMesh::y(2));
  const auto borders = mesh.get_exchange_coordinates(-2, &line);
  const auto got = xy_of(*borders);
  ASSERT_EQ(got.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(got[static_cast<std::size_t>(k)].first, ExchangeMesh::x(1.5 + k), 1e-9);
    EXPECT_NEAR(got[static_cast<std::size_t>(k)].second, ExchangeMesh::y(2), 1e-9);
  }

  // A polygon over cells (2..4, 2..3): the active ones, row by row, with the
  // hole at (3, 3) left out by the active mask.
  EXCHANGE_ZONE box;
  box.polyline = std::make_unique<VECTOR>();
  for (const auto& [i, j] :
       std::vector<std::pair<double, double>>{{1.2, 1.2}, {3.8, 1.2}, {3.8, 2.8}, {1.2, 2.8}}) {
    box.polyline->add_vertex_xyz_vector(ExchangeMesh::x(i), ExchangeMesh::y(j));
  }
  box.polyline->close_vector();
  const auto cells = xy_of(*mesh.get_exchange_coordinates(-1, &box));
  const std::vector<std::pair<int, int>> expected = {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {4, 3}};
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t k = 0; k < cells.size(); ++k) {
    EXPECT_NEAR(cells[k].first, ExchangeMesh::x(expected[k].first - 0.5), 1e-9);
    EXPECT_NEAR(cells[k].second, ExchangeMesh::y(expected[k].second - 0.5), 1e-9);
  }
  // Selector -2 without the zone's polyline, and a zone with neither member.
  QUOR_INTEGER_2D mask;
  EXCHANGE_ZONE only_mask;
  only_mask.mask = &mask;
  EXPECT_EQ(mesh.get_exchange_coordinates(-2, &only_mask)->count, 0);
  EXCHANGE_ZONE empty;
  EXPECT_EQ(mesh.get_exchange_coordinates(-2, &empty)->count, 0);
  EXPECT_EQ(mesh.get_exchange_coordinates(-1, &empty)->count, 0);
}

TEST(ExchangePoints2DFV, MaskCellsOutsideTheGridOrWithoutNodeGiveNoPoint) {
  ExchangeMesh f(kSquare);
  // The mask's cells are the mesh's shifted by one column to the left.
  QUOR_INTEGER_2D mask;
  mask.nbx = 4;
  mask.nby = 3;
  mask.origx = kX0 - kDx;
  mask.origy = kY0;
  mask.dx = kDx;
  mask.dy = kDy;
  mask.allocate_data_integer_2d();
  mask.value(1, 2) = 7;   // mesh cell (0, 2): outside the grid
  mask.value(3, 2) = 1;   // (2, 2): a node
  mask.value(4, 3) = 2;   // (3, 3): the inactive hole
  mask.value(2, 1) = 1;   // (1, 1): the inactive frame
  mask.value(4, 2) = 5;   // (3, 2): a node
  mask.value(3, 3) = -4;  // not positive
  EXCHANGE_ZONE zone;
  zone.mask = &mask;
  const auto list = f.mesh.get_exchange_coordinates(0, &zone);
  EXPECT_EQ(list->capacity(), 5);
  const auto got = xy_of(*list);
  // In i then j order, at the mask's own cell centres.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].first, ExchangeMesh::x(1.5), 1e-9);
  EXPECT_NEAR(got[0].second, ExchangeMesh::y(1.5), 1e-9);
  EXPECT_NEAR(got[1].first, ExchangeMesh::x(2.5), 1e-9);
  EXPECT_EQ(list->point(1).dimension, 2);
}

// ---- Serving elements --------------------------------------------------------------------

// Random masks with an inactive frame: every node centre is served by its
// node and every border midpoint by its border. With dx = 0.1 far from the
// origin, most centres leave a remainder a rounding below dx.
TEST(ExchangeLists2DFV, EveryPointIsServedByTheElementAtIt) {
  std::mt19937 random(97);
  std::uniform_int_distribution<int> size(3, 12);
  std::bernoulli_distribution on(0.65);
  for (int n = 0; n < 30; ++n) {
    const int nx = size(random);
    const int ny = size(random);
    std::vector<std::string> rows(static_cast<std::size_t>(ny), std::string(nx, '.'));
    for (int j = 2; j < ny; ++j) {
      for (int i = 2; i < nx; ++i)
        rows[static_cast<std::size_t>(j - 1)][i - 1] = on(random) ? '#' : '.';
    }
    ExchangeMesh f(rows);
    MESH_2D_FV& mesh = f.mesh;
    EXCHANGE_LIST_OF_VERTEX centres;
    centres.allocate_exchange_list_of_vertex(static_cast<std::int32_t>(mesh.all_nodes.size()));
    for (std::size_t k = 0; k < mesh.all_nodes.size(); ++k) {
      centres.point(static_cast<std::int32_t>(k + 1))
          .copy_vertex(mesh.all_nodes[k]->position().vertex());
    }
    EXCHANGE_LIST_OF_VERTEX midpoints;
    midpoints.allocate_exchange_list_of_vertex(static_cast<std::int32_t>(mesh.borders.size()));
    for (std::size_t k = 0; k < mesh.borders.size(); ++k) {
      midpoints.point(static_cast<std::int32_t>(k + 1))
          .copy_vertex(mesh.borders[k]->position().vertex());
    }
    ExchangeHandle by_nodes;
    ExchangeHandle by_borders;
    mesh.add_exchange_list(6, -1, centres, by_nodes);
    mesh.add_exchange_list(7, -2, midpoints, by_borders);
    const EXCHANGE_LIST& nodes = mesh.exchange_lists->list(by_nodes.list_number);
    for (std::int32_t k = 1; k <= centres.count; ++k) {
      const std::int32_t e = nodes.indices[static_cast<std::size_t>(k - 1)];
      ASSERT_GE(e, 1);
      const MeshPoint at = mesh.all_nodes[static_cast<std::size_t>(e - 1)]->position();
      EXPECT_EQ(at.x, centres.point(k).x);
      EXPECT_EQ(at.y, centres.point(k).y);
    }
    const EXCHANGE_LIST& borders = mesh.exchange_lists->list(by_borders.list_number);
    for (std::int32_t k = 1; k <= midpoints.count; ++k) {
      const std::int32_t e = borders.indices[static_cast<std::size_t>(k - 1)];
      ASSERT_GE(e, 1) << "border " << k << " of mask " << n;
      const MeshPoint at = mesh.borders[static_cast<std::size_t>(e - 1)]->position();
      EXPECT_EQ(at.x, midpoints.point(k).x) << "border " << k << " of mask " << n;
      EXPECT_EQ(at.y, midpoints.point(k).y) << "border " << k << " of mask " << n;
    }
  }
}

// The two edge rules, with the side references of the two cells made
// different: the first cell's border wins; without its node the second
// cell's; without either, index 0.
TEST(ExchangeLists2DFV, EdgeRulesPreferTheLeftAndTheLowerCell) {
  struct Case {
    bool vertical;
    bool first_node;  // the left (lower) cell keeps its node
    bool second_node;
    int expected;  // 1: the first cell's border, 2: the second's, 0: none
  };
  for (const Case& c :
       {Case{true, true, true, 1}, Case{true, false, true, 2}, Case{true, true, false, 1},
        Case{true, false, false, 0}, Case{false, true, true, 1}, Case{false, false, true, 2},
        Case{false, true, false, 1}, Case{false, false, false, 0}}) {
    SCOPED_TRACE(std::to_string(c.vertical) + std::to_string(c.first_node) +
                 std::to_string(c.second_node));
    ExchangeMesh f({"....", ".##.", ".##.", "...."});
    MESH_2D_FV& mesh = f.mesh;
    const std::int32_t i2 = c.vertical ? 3 : 2;
    const std::int32_t j2 = c.vertical ? 2 : 3;
    NODE_2D_FV& first = f.node(2, 2);
    NODE_2D_FV& second = f.node(i2, j2);
    // The second cell's side now names another border of the table.
    const std::int32_t second_code = c.vertical ? kSideLeft : kSideLower;
    BORDER_FV_2D* first_side = c.vertical ? first.right_border() : first.up_border();
    ASSERT_EQ(first_side, second.side_border(second_code));
    second.set_side_border(second_code, second.right_border());
    BORDER_FV_2D* second_side = second.side_border(second_code);
    if (!c.first_node) mesh.node_numbers.set_node_at_ij_nodes_mb_2d(2, 2, 0);
    if (!c.second_node) mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i2, j2, 0);
    const double px = c.vertical ? ExchangeMesh::x(2) : ExchangeMesh::x(1.5);
    const double py = c.vertical ? ExchangeMesh::y(1.5) : ExchangeMesh::y(2);
    ExchangeHandle h;
    mesh.add_exchange_list(7, -2, points_of({{px, py}}), h);
    const std::int32_t got = mesh.exchange_lists->list(h.list_number).indices[0];
    const std::int32_t want = c.expected == 1   ? first_side->position_number
                              : c.expected == 2 ? second_side->position_number
                                                : 0;
    EXPECT_EQ(got, want);
  }
}

// A removal renumbers the cell-to-node table but not the nodes' own number
// fields: a list registered afterwards still reaches the node at each point.
TEST(ExchangeLists2DFV, ListsRegisteredAfterARemovalFollowTheTable) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  remove_node_mesh_2d_fv(mesh, 1);
  std::vector<std::pair<double, double>> centres;
  for (const auto& node : mesh.all_nodes)
    centres.emplace_back(node->position().x, node->position().y);
  const auto points = points_of(centres);
  ExchangeHandle h;
  mesh.add_exchange_list(6, -1, points, h);
  const std::int32_t n = points.count;
  std::vector<double> in(static_cast<std::size_t>(n) * 4);
  for (std::size_t v = 0; v < in.size(); ++v) in[v] = static_cast<double>(v + 1);
  mesh.put_exchange_values(in, n, 4, h.list_number);
  for (std::int32_t k = 1; k <= n; ++k) {
    const NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(mesh.exchange_lists->list(h.list_number).indices[static_cast<std::size_t>(k - 1)], k);
    EXPECT_EQ(node.unknowns()[0].previous_value, static_cast<double>(k)) << k;
  }
}

TEST(ExchangeLists2DFV, RegistrationNumbersListsAndValuesPerPoint) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  struct Case {
    std::int32_t quantity, side, per_point;
    bool indexed;
  };
  const std::vector<Case> cases = {
      {5, -1, 3, true},  {8, -1, 3, true},  {10, -1, 4, true}, {11, -1, 4, true},
      {12, -1, 4, true}, {14, -1, 4, true}, {13, -1, 1, true}, {6, -1, 4, true},
      {7, -1, 4, true},  {9, -1, 4, true},  {1, -1, 4, true},  {40, -1, 4, true},
      {7, -2, 2, true},  {5, -2, 0, false}, {7, 0, 0, false},  {7, -3, 0, false},
  };
  const auto points = points_of(
      {{ExchangeMesh::x(1.5), ExchangeMesh::y(1.5)}, {ExchangeMesh::x(2.5), ExchangeMesh::y(1.5)}});
  std::int32_t number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.quantity) + " " + std::to_string(c.side));
    ExchangeHandle h{42, -1, -1};
    mesh.add_exchange_list(c.quantity, c.side, points, h);
    EXPECT_EQ(h.caller_value, 42);
    EXPECT_EQ(h.list_number, ++number);
    EXPECT_EQ(h.values_per_point, c.per_point);
    const EXCHANGE_LIST& list = mesh.exchange_lists->list(number);
    EXPECT_EQ(list.quantity_code, c.quantity);
    EXPECT_EQ(list.side_code, c.side);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.indices.size(), c.indexed ? 2u : 0u);
  }
  EXPECT_EQ(mesh.exchange_lists->list(1).indices[0], mesh.node_at_ij_2d_fv(2, 2));
}

// ---- Values ---------------------------------------------------------------------------------

// numpy's n x m normal matrix: its rows, and its column-major ravel.
struct NumpyMatrix {
  std::vector<std::vector<double>> rows;
  std::vector<double> fortran;
};

NumpyMatrix numpy_matrix(int n, int m, int seed) {
  constexpr const char* kScript = R"PY(
import sys
import numpy as np
n, m, seed = (int(v) for v in sys.argv[1:4])
a = np.random.default_rng(seed).normal(size=(n, m))
for row in a:
    print(" ".join("%.17g" % v for v in row))
print(" ".join("%.17g" % v for v in a.ravel(order="F")))
)PY";
  const ProgramResult r = test::run_tool(
      {test::python, "-c", kScript, std::to_string(n), std::to_string(m), std::to_string(seed)},
      "python3-numpy");
  std::istringstream in(r.output);
  NumpyMatrix out;
  out.rows.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(m)));
  for (auto& row : out.rows) {
    for (double& v : row) in >> v;
  }
  out.fortran.resize(static_cast<std::size_t>(n * m));
  for (double& v : out.fortran) in >> v;
  return out;
}

TEST(ExchangeValues2DFV, PutThenGetGivesNumpysColumnMajorArrayBack) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  // Node points in reverse table order, and in an order whose values lie
  // unevenly apart (every other node, then the rest); border points in
  // table order.
  std::vector<std::pair<double, double>> centres;
  for (auto it = mesh.all_nodes.rbegin(); it != mesh.all_nodes.rend(); ++it) {
    centres.emplace_back((*it)->position().x, (*it)->position().y);
  }
  std::vector<std::pair<double, double>> uneven;
  for (std::size_t start : {0, 1}) {
    for (std::size_t k = start; k < mesh.all_nodes.size(); k += 2) {
      uneven.emplace_back(mesh.all_nodes[k]->position().x, mesh.all_nodes[k]->position().y);
    }
  }
  std::vector<std::pair<double, double>> midpoints;
  for (const auto& b : mesh.borders) midpoints.emplace_back(b->position().x, b->position().y);
  struct Case {
    std::int32_t quantity, side;
    bool uneven = false;
  };
  int seed = 1;
  for (const Case& c : {Case{6, -1}, Case{5, -1}, Case{10, -1}, Case{13, -1}, Case{7, -2},
                        Case{6, -1, true}, Case{5, -1, true}}) {
    SCOPED_TRACE(c.quantity);
    SCOPED_TRACE(c.uneven ? "uneven" : "even");
    const auto points = points_of(c.side == -1 ? (c.uneven ? uneven : centres) : midpoints);
    ExchangeHandle h;
    mesh.add_exchange_list(c.quantity, c.side, points, h);
    // Code 13 writes the unknowns: take them all.
    const std::int32_t m = c.quantity == 13 ? mesh.unknown_count : h.values_per_point;
    const std::int32_t n = points.count;
    const NumpyMatrix a = numpy_matrix(n, m, seed++);
    // Both ways of moving the values: as a stream over evenly spaced rows,
    // and row by row.
    EXPECT_EQ(mesh.exchange_lists->list(h.list_number).target_step != 0, !c.uneven);
    mesh.put_exchange_values(a.fortran, n, m, h.list_number);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t e = mesh.exchange_lists->list(h.list_number).indices[i - 1];
      for (std::int32_t j = 1; j <= m; ++j) {
        const double want =
            a.rows[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
        double got = 0.0;
        if (c.side == -2) {
          got = mesh.borders[static_cast<std::size_t>(e - 1)]->bc_values()[j - 1];
        } else {
          NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(e - 1)];
          got = c.quantity == 5 ? node.auxiliary_values()[j - 1]
                : c.quantity == 10
                    ? node.additional_values()[j - 1]
                    : node.unknowns()[static_cast<std::size_t>(j - 1)].previous_value;
        }
        ASSERT_EQ(got, want) << "row " << i << " column " << j;
      }
    }
    if (c.quantity == 13) continue;  // reads another thing (below)
    std::vector<double> back(static_cast<std::size_t>(n * m), -1.0);
    mesh.get_exchange_values(back, n, m, h.list_number);
    EXPECT_EQ(back, a.fortran);
  }
}

TEST(ExchangeValues2DFV, QuantityThirteenReadsOneColumnFromTheRelation) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  mesh.relation_table = std::make_unique<TABULAR_VALUES>();
  mesh.relation_table->allocate_tabular_values(2, 2);
  mesh.relation_table->values(1, 1) = -1.0;
  mesh.relation_table->values(2, 1) = 1.0;
  mesh.relation_table->values(1, 2) = 10.0;
  mesh.relation_table->values(2, 2) = 30.0;
  // A node outside the computation gives 0 and one without unknowns a zero
  // row; the others column 2 of the table at abscissa 0.
  NODE_2D_FV& counted = f.node(2, 2);
  counted.counted = true;
  NODE_2D_FV& bare = f.node(3, 2);
  bare.size_unknowns(0);
  const auto points = points_of({{ExchangeMesh::x(1.5), ExchangeMesh::y(1.5)},
                                 {ExchangeMesh::x(2.5), ExchangeMesh::y(1.5)},
                                 {ExchangeMesh::x(3.5), ExchangeMesh::y(1.5)}});
  ExchangeHandle h;
  mesh.add_exchange_list(13, -1, points, h);
  std::vector<double> v(9, 5.0);
  mesh.get_exchange_values(v, 3, 3, h.list_number);
  EXPECT_EQ(v, (std::vector<double>{20.0, 0.0, 0.0, 5.0, 0.0, 5.0, 5.0, 0.0, 5.0}));
  mesh.relation_table.reset();
  EXPECT_THROW(mesh.get_exchange_values(v, 3, 1, h.list_number), ArgumentError);
}

TEST(ExchangeValues2DFV, UnservedRowsReadZerosAndTakeNoWrite) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  // A point on the inactive hole, one outside the grid, one at node (2, 2).
  const auto points = points_of({{ExchangeMesh::x(2.5), ExchangeMesh::y(2.5)},
                                 {ExchangeMesh::x(-3), ExchangeMesh::y(1.5)},
                                 {ExchangeMesh::x(1.5), ExchangeMesh::y(1.5)}});
  ExchangeHandle h;
  mesh.add_exchange_list(6, -1, points, h);
  EXPECT_EQ(mesh.exchange_lists->list(1).indices,
            (std::vector<std::int32_t>{0, 0, mesh.node_at_ij_2d_fv(2, 2)}));
  const std::vector<double> in = {1, 2, 3, 4, 5, 6};
  mesh.put_exchange_values(in, 3, 2, 1);
  std::vector<double> out(6, 9.0);
  mesh.get_exchange_values(out, 3, 2, 1);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 3, 0, 0, 6}));
  // A border without condition values reads zeros and keeps none.
  BORDER_FV_2D& b = *f.node(2, 2).left_border();
  b.size_values(FV_BORDER_STORE::kBcValues, 0);
  ExchangeHandle hb;
  mesh.add_exchange_list(7, -2, points_of({{b.position().x, b.position().y}}), hb);
  mesh.put_exchange_values(std::vector<double>{7, 8}, 1, 2, hb.list_number);
  EXPECT_TRUE(b.bc_values().empty());
  std::vector<double> row(2, 9.0);
  mesh.get_exchange_values(row, 1, 2, hb.list_number);
  EXPECT_EQ(row, (std::vector<double>{0, 0}));
  // Side -2 with another quantity trades nothing, whatever the sizes.
  ExchangeHandle none;
  mesh.add_exchange_list(3, -2, points, none);
  std::vector<double> kept(2, 9.0);
  mesh.get_exchange_values(kept, 50, 50, none.list_number);
  mesh.put_exchange_values(kept, 50, 50, none.list_number);
  EXPECT_EQ(kept, (std::vector<double>{9, 9}));
}

TEST(ExchangeValues2DFV, BadArgumentsAreRefusedBeforeAnyChange) {
  ExchangeMesh f(kSquare);
  MESH_2D_FV& mesh = f.mesh;
  std::vector<double> values(64, 1.0);
  EXPECT_THROW(mesh.get_exchange_values(values, 1, 1, 1), ArgumentError);  // no list yet
  const auto points = points_of(
      {{ExchangeMesh::x(1.5), ExchangeMesh::y(1.5)}, {ExchangeMesh::x(2.5), ExchangeMesh::y(1.5)}});
  ExchangeHandle h;
  mesh.add_exchange_list(6, -1, points, h);   // 4 unknowns
  mesh.add_exchange_list(5, -1, points, h);   // 3 auxiliary values
  mesh.add_exchange_list(10, -1, points, h);  // 4 Shields values
  mesh.add_exchange_list(7, -2, points, h);   // 2 border values
  mesh.add_exchange_list(13, -1, points, h);  // reads 1, writes the 4 unknowns
  struct Case {
    const char* what;
    std::int32_t n, m, k;
    std::size_t size;
    bool reading;
  };
  for (const Case& c :
       {Case{"list 0", 1, 1, 0, 64, true}, Case{"list 6", 1, 1, 6, 64, false},
        Case{"n above the points", 3, 1, 1, 64, true}, Case{"negative n", -1, 1, 1, 64, false},
        Case{"m above the unknowns", 2, 5, 1, 64, false},
        Case{"m above the auxiliary values", 2, 4, 2, 64, true},
        Case{"m above the Shields values", 2, 5, 3, 64, false},
        Case{"m above the border values", 1, 3, 4, 64, true},
        Case{"code 13 writes the unknowns", 2, 5, 5, 64, false},
        Case{"array too short", 2, 4, 1, 7, false}}) {
    SCOPED_TRACE(c.what);
    std::vector<double> v(c.size, 1.0);
    if (c.reading) {
      EXPECT_THROW(mesh.get_exchange_values(v, c.n, c.m, c.k), ArgumentError);
      EXPECT_EQ(v, std::vector<double>(c.size, 1.0));
    } else {
      EXPECT_THROW(mesh.put_exchange_values(v, c.n, c.m, c.k), ArgumentError);
    }
  }
  EXPECT_EQ(f.node(2, 2).unknowns()[0].previous_value, 0.0);
  // Code 13 reads one value: any m is fine, only column 1 changes.
  mesh.relation_table = std::make_unique<TABULAR_VALUES>();
  std::vector<double> wide(2 * 9, 4.0);
  mesh.get_exchange_values(wide, 2, 9, 5);
  EXPECT_EQ(wide[0], 0.0);
  EXPECT_EQ(wide[2], 4.0);
}

}  // namespace
}  // namespace vorozo
