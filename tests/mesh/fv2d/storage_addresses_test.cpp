// The 2-D finite-volume mesh's values live in arrays over all its nodes and
// borders, which a model's step writes directly. Every address that leaves
// the mesh must read what the step writes there later; creating the nodes
// again lets go of what held the old ones (run under AddressSanitizer too).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/grids/mesh_3d_fd.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {
namespace {

const std::vector<std::string> kAddressMask = {"......", ".####.", ".###..", ".####.", "......"};

// A mesh set up as a model sets it up: four unknowns and two source terms
// per node, two condition values per border, the nodes and borders counted.
struct ModelMesh {
  test::TestMesh2DFV mesh;

  explicit ModelMesh(std::int8_t reconstruction = 1) {
    mesh.dx = mesh.dy = 1.0;
    mesh.cell_measure = 1.0;
    mesh.unknown_count = 4;
    mesh.node_array_size_a = 2;
    mesh.node_array_size_b = 2;
    mesh.border_extra_count = 2;
    mesh.border_flux_count = 3;
    mesh.reconstruction = reconstruction;
    build();
  }
  void build() {
    test::fill_masked_mesh_2d_fv(mesh, kAddressMask);
    mesh.count_borders_2d_fv();
    mesh.create_border_objects_2d_fv();
    mesh.create_borders_2d_fv();
    mesh.computed_nodes.init_list_of_nodes_2d_fv();
    mesh.counted_borders.init_list_of_borders_2d_fv();
    for (NODE_2D_FV* node : mesh.all_nodes) {
      node->allocate_sources_node_2d_fv();
      mesh.computed_nodes.add_node_to_list_2d_fv(node);
    }
    for (BORDER_FV_2D* border : mesh.borders) {
      border->allocate_aux_values_2_border_fv_2d();
      mesh.counted_borders.add_border_to_list_2d_fv(border);
    }
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *mesh.all_nodes[static_cast<std::size_t>(mesh.node_at_ij_2d_fv(i, j) - 1)];
  }
  // What a model's step writes: unknown k (from 0) of a node, and source
  // term k, through the arrays over all nodes.
  UNKNOWNS_NODE& step_unknown(const NODE_2D_FV& n, std::size_t k) {
    return mesh.node_values.unknowns.dense()[static_cast<std::size_t>(n.store_row()) * 4 + k];
  }
  double& step_source(const NODE_2D_FV& n, std::size_t k) {
    return mesh.node_values.source.dense()[static_cast<std::size_t>(n.store_row()) * 2 + k];
  }
};

TEST(StorageAddresses, TheWholeMeshArraysAreTheNodesAndBordersValues) {
  ModelMesh m;
  const auto n = static_cast<std::size_t>(m.mesh.active_cell_count);
  ASSERT_EQ(m.mesh.all_nodes.size(), n);
  ASSERT_EQ(m.mesh.node_unknowns().size(), 4 * n);
  ASSERT_EQ(m.mesh.node_rhs().size(), 2 * n);
  ASSERT_EQ(m.mesh.node_sources().size(), 2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    // Node k + 1 of the table is row k: its values side by side.
    const NODE_2D_FV& node = *m.mesh.all_nodes[k];
    EXPECT_EQ(node.unknowns().data(), &m.mesh.node_unknowns()[4 * k]);
    EXPECT_EQ(node.rhs().data(), &m.mesh.node_rhs()[2 * k]);
    EXPECT_EQ(node.source().data(), &m.mesh.node_sources()[2 * k]);
  }
  EXPECT_TRUE(m.mesh.border_beds().empty());  // the borders hold no bed of their own
  const std::span<double> fluxes = m.mesh.border_fluxes();
  ASSERT_EQ(fluxes.size(), 3 * m.mesh.borders.size());
  for (std::size_t b = 0; b < m.mesh.borders.size(); ++b) {
    EXPECT_EQ(m.mesh.borders[b]->fluxes().data(), &fluxes[3 * b]);
  }
}

TEST(StorageAddresses, BorderStatesReadTheLevelsTheStepWrites) {
  // Constant reconstruction: a border's sides are its cells' current levels.
  ModelMesh m;
  NODE_2D_FV& left = m.node(2, 3);
  BORDER_FV_2D& border = *left.right_border();
  ASSERT_EQ(border.left_node(), &left);
  for (std::size_t k = 0; k < 4; ++k) {
    m.step_unknown(left, k).estimation = 10.0 + static_cast<double>(k);
    m.step_unknown(*border.right_node(), k).estimation = -1.0 - static_cast<double>(k);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(*border.side_value(k, true), 10.0 + static_cast<double>(k));
    EXPECT_EQ(*border.side_value(k, false), -1.0 - static_cast<double>(k));
  }
  // Linear reconstruction: a border of kind 1 holds its own side states.
  ModelMesh linear(2);
  BORDER_FV_2D& own = *linear.node(2, 3).right_border();
  const std::span<double> states = linear.mesh.border_values.states.dense();
  ASSERT_EQ(states.size(), 8 * linear.mesh.borders.size());
  const std::size_t row = 8 * static_cast<std::size_t>(own.position_number - 1);
  for (std::size_t k = 0; k < 4; ++k) {
    states[row + 2 * k] = 1.5 * static_cast<double>(k);
    states[row + 2 * k + 1] = -2.5 * static_cast<double>(k);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(*own.side_value(k, true), 1.5 * static_cast<double>(k));
    EXPECT_EQ(*own.side_value(k, false), -2.5 * static_cast<double>(k));
  }
}

TEST(StorageAddresses, ZoneCellsAndHandedOutAddressesReadWhatTheStepWrites) {
  ModelMesh m;
  INFILTRATION_ZONES zones;
  zones.mesh = &m.mesh;
  zones.allocate_infiltration_zones(1);
  INFILTRATION_ZONE& zone = zones.zones[0];
  zone.allocate_infiltration_zone_cells(2);
  CellList list(2, 4);
  list(1, 1) = 2, list(1, 2) = 2, list(1, 4) = 1;
  list(2, 1) = 4, list(2, 2) = 3, list(2, 4) = 1;
  zone.link_infiltration_zone_cells_from_list(list, 1);
  CellAddress cell;
  cell.i = 3;
  cell.j = 4;
  double* depth = m.mesh.get_pointer_to_unknown(6, cell);  // unknown 2, start of the step
  ASSERT_NE(depth, nullptr);
  m.step_source(m.node(2, 2), 0) = 0.25;
  m.step_source(m.node(4, 3), 0) = 0.5;
  m.step_unknown(m.node(3, 4), 1).previous_value = 7.0;
  EXPECT_EQ(*zone.cells[0], 0.25);
  EXPECT_EQ(*zone.cells[1], 0.5);
  EXPECT_EQ(*depth, 7.0);
  // And the other way: what the holders write, the step reads.
  *zone.cells[1] = 3.0;
  EXPECT_EQ(m.step_source(m.node(4, 3), 0), 3.0);
}

TEST(StorageAddresses, ExchangeListsTradeTheValuesTheStepReadsAndWrites) {
  ModelMesh m;
  EXCHANGE_LIST_OF_VERTEX points;
  points.allocate_exchange_list_of_vertex(2);
  points.point(1).init_vertex(1.5, 1.5);  // cell (2, 2)
  points.point(2).init_vertex(4.5, 2.5);  // cell (5, 3): no node
  ExchangeHandle h;
  m.mesh.add_exchange_list(6, EXCHANGE_LIST::kServedByNodes, points, h);
  m.step_unknown(m.node(2, 2), 0).previous_value = 4.0;
  m.step_unknown(m.node(2, 2), 1).previous_value = 5.0;
  std::vector<double> out(4, -1.0);
  m.mesh.get_exchange_values(out, 2, 2, h.list_number);
  EXPECT_EQ(out, (std::vector<double>{4.0, 0.0, 5.0, 0.0}));
  m.mesh.put_exchange_values(std::vector<double>{8.0, 9.0, 10.0, 11.0}, 2, 2, h.list_number);
  EXPECT_EQ(m.step_unknown(m.node(2, 2), 0).previous_value, 8.0);
  EXPECT_EQ(m.step_unknown(m.node(2, 2), 1).previous_value, 10.0);
}

// A 3-D grid of one column of two cells at (2, 3), two values per node.
std::unique_ptr<MESH_3D_FD> column_grid() {
  auto a = std::make_unique<QUOR_REAL_3D>();
  HEADER_QUOR_GENERIC h;
  h.nbx = 3;
  h.nby = 4;
  h.nbz = 2;
  h.dx = h.dy = h.dz = 1.0;
  a->init_real_3d(h);
  a->value(2, 3, 1) = 1.0f;
  a->value(2, 3, 2) = 1.0f;
  auto g = std::make_unique<MESH_3D_FD>();
  g->set_geometry_mesh_3d(*a);
  g->nodes_from_array_mesh_3d(*a);
  g->create_nodes_mesh_3d_fd();
  g->allocate_node_values_mesh_3d_fd(2);
  return g;
}

TEST(StorageAddresses, ValueReferencesReadWhatTheOtherMeshWrites) {
  ModelMesh m;
  auto g = column_grid();
  // A finite-volume node refers to the 3-D grid's top value of the column,
  // the address the grid hands out.
  CellAddress column;  // at the cell's centre
  column.x = 1.5;
  column.y = 2.5;
  double* top = g->get_pointer_to_unknown(2, column);
  ASSERT_NE(top, nullptr);
  NODE_2D_FV& node = m.node(3, 3);
  node.extras().value_references.push_back(top);
  // The grid writes its values, sized again at the same width first (in
  // place: handed-out addresses hold).
  g->allocate_node_values_mesh_3d_fd(2);
  QUOR_REAL_2D plane;
  HEADER_QUOR_GENERIC h;
  h.nbx = 3;
  h.nby = 4;
  h.dx = h.dy = 1.0;
  plane.init_real_2d(h);
  plane.value(2, 3) = 7.5f;
  g->values_from_array_mesh_3d_fd(plane, 2, 3);
  EXPECT_EQ(*node.find_extras()->value_references[0], 7.5);
  EXPECT_EQ(node.find_extras()->value_references[0],
            &g->node(g->node_at_ijk(2, 3, 2))->real_values()[1]);

  // The other way: a grid node's value reference into the finite-volume
  // mesh's unknowns, written by the grid and read by the step.
  CellAddress cell;
  cell.i = 2;
  cell.j = 2;
  double* depth = m.mesh.get_pointer_to_unknown(6, cell);
  ASSERT_NE(depth, nullptr);
  for (NODE_3D_FD* p : g->nodes) p->set_value_ref(depth);
  plane.value(2, 3) = 1.25f;
  g->values_from_array_mesh_3d_fd(plane, 1, 1);
  EXPECT_EQ(m.step_unknown(m.node(2, 2), 1).previous_value, 1.25);
}

TEST(StorageAddresses, CreatingTheNodesAgainLetsGoOfWhatHeldTheOldOnes) {
  ModelMesh m;
  EXCHANGE_LIST_OF_VERTEX points;
  points.allocate_exchange_list_of_vertex(1);
  points.point(1).init_vertex(2.5, 2.5);  // cell (3, 3)
  ExchangeHandle h;
  m.mesh.add_exchange_list(6, EXCHANGE_LIST::kServedByNodes, points, h);
  m.mesh.front_nodes.init_list_of_nodes_2d_fv();
  m.mesh.front_nodes.add_node_to_list_2d_fv(&m.node(3, 3));
  m.mesh.global_convergence = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  m.mesh.global_convergence->nodes = {&m.node(3, 3)};
  const std::int32_t cells = m.mesh.active_cell_count;

  m.mesh.create_nodes_2d_fv();
  // What named the old nodes or their values is emptied; the borders, which
  // linked them, are gone.
  EXPECT_EQ(m.mesh.computed_nodes.count, 0);
  EXPECT_EQ(m.mesh.front_nodes.count, 0);
  EXPECT_EQ(m.mesh.counted_borders.count, 0);
  EXPECT_TRUE(m.mesh.borders.empty());
  EXPECT_EQ(m.mesh.global_convergence, nullptr);
  ASSERT_EQ(m.mesh.all_nodes.size(), static_cast<std::size_t>(cells));
  for (const NODE_2D_FV* node : m.mesh.all_nodes) {
    EXPECT_EQ(node->left_border(), nullptr);
    EXPECT_EQ(node->unknowns().size(), 4u);
  }
  // The exchange list serves the new node of its number.
  test::fill_masked_mesh_2d_fv(m.mesh, kAddressMask);  // numbers and places, as before
  const std::int32_t served = m.mesh.exchange_lists->list(h.list_number).indices[0];
  NODE_2D_FV& fresh = *m.mesh.all_nodes[static_cast<std::size_t>(served - 1)];
  m.step_unknown(fresh, 0).previous_value = 6.0;
  std::vector<double> out(1, 0.0);
  m.mesh.get_exchange_values(out, 1, 1, h.list_number);
  EXPECT_EQ(out[0], 6.0);
  // Borders built again link the new nodes.
  m.mesh.count_borders_2d_fv();
  m.mesh.create_border_objects_2d_fv();
  m.mesh.create_borders_2d_fv();
  EXPECT_EQ(m.node(3, 3).right_border()->left_node(), &m.node(3, 3));
  EXPECT_EQ(m.node(3, 3).right_border()->side_value(0, true),
            &m.step_unknown(m.node(3, 3), 0).estimation);
}

}  // namespace
}  // namespace vorozo
