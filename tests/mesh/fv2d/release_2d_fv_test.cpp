// Meant to be run under AddressSanitizer and LeakSanitizer as well: a
// double free, a use after release or a leak fails there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/grids/mesh_1d_fd.hpp"
#include "mesh/grids/mesh_3d_fd.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "mesh/support/masked_mesh.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {
namespace {

// Five cells carry a node, three in one row and two in the next, which gives the node counts
// expected below.
const std::vector<std::string> kMask = {".....", ".###.", ".##..", "....."};

// Everything the mesh owns or lists, set up on the mask.
void build(test::TestMesh2DFV& mesh) {
  mesh.dx = mesh.dy = 1.0;
  mesh.unknown_count = 4;
  // The nodes must exist before the borders are counted, and the border objects before they are
  // linked to their nodes.
  test::fill_masked_mesh_2d_fv(mesh, kMask);
  mesh.count_borders_2d_fv();
  mesh.create_border_objects_2d_fv();
  mesh.create_borders_2d_fv();
  // Room for two entries is asked for but five nodes are added, so the list has to grow;
  // front_nodes is filled without any such call.
  mesh.computed_nodes.init_list_of_nodes_2d_fv(2);
  mesh.counted_borders.init_list_of_borders_2d_fv(2);
  for (NODE_2D_FV* node : mesh.all_nodes) {
    mesh.computed_nodes.add_node_to_list_2d_fv(node);
    mesh.front_nodes.add_node_to_list_2d_fv(node);
  }
  for (BORDER_FV_2D* border : mesh.borders) mesh.counted_borders.add_border_to_list_2d_fv(border);
  // The test expects exactly one entry in multiple_borders after this.
  mesh.wrap_border_2d_fv(*mesh.borders.front());
  mesh.global_convergence = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  // This node is now named by all_nodes, computed_nodes, front_nodes and here, so a release must
  // free it once and merely forget the other pointers.
  mesh.global_convergence->nodes = {mesh.all_nodes.front()};
  mesh.local_convergence = std::make_unique<CONVERGENCE_NODES_LOCAL_2D>();
}

// Holds after a first release and equally after a repeated one: lists empty, convergence objects
// gone, and the active view attached to nothing.
void expect_released(const test::TestMesh2DFV& mesh) {
  EXPECT_TRUE(mesh.all_nodes.empty());
  EXPECT_TRUE(mesh.borders.empty());
  EXPECT_TRUE(mesh.created_borders.empty());
  EXPECT_EQ(mesh.computed_nodes.count, 0);
  EXPECT_EQ(mesh.counted_borders.count, 0);
  EXPECT_EQ(mesh.multiple_borders.count, 0);
  EXPECT_EQ(mesh.front_nodes.count, 0);
  EXPECT_EQ(mesh.local_convergence, nullptr);
  EXPECT_EQ(mesh.global_convergence, nullptr);
  EXPECT_FALSE(mesh.active_view_2d.associated());
}

TEST(Release2DFV, MeshReleasedTwiceAndRebuilt) {
  test::TestMesh2DFV mesh;
  build(mesh);
  ASSERT_EQ(mesh.all_nodes.size(), 5u);
  ASSERT_EQ(mesh.multiple_borders.count, 1);
  mesh.release_mesh_2d_fv();
  expect_released(mesh);
  // The second release starts from empty lists and null pointers and must leave the same state.
  mesh.release_mesh_2d_fv();
  expect_released(mesh);
  // A released mesh has to be usable again: the same setup yields five nodes once more, with no
  // entries left over from the first build.
  build(mesh);
  EXPECT_EQ(mesh.all_nodes.size(), 5u);
  EXPECT_EQ(mesh.computed_nodes.count, 5);
  EXPECT_FALSE(mesh.borders.empty());
  // The list counts from 1 while all_nodes counts from 0, so entry 1 is the front node.
  EXPECT_EQ(mesh.computed_nodes(1), mesh.all_nodes.front());
}

TEST(Release2DFV, NodeTableWithEmptyHolders) {
  test::TestMesh2DFV mesh;
  mesh.active_cell_count = 2;
  mesh.create_nodes_2d_fv();
  // Two nodes were created for the two active cells, so the last two of the four places hold none;
  // the release must step over them as over the null removed node.
  mesh.all_nodes.resize(4);  // places never filled
  mesh.removed_nodes.push_back(nullptr);
  mesh.release_mesh_2d_fv();
  EXPECT_TRUE(mesh.all_nodes.empty());
  EXPECT_TRUE(mesh.removed_nodes.empty());
}

TEST(Release2DFV, NodeReleasedTwiceAndRebuilt) {
  test::MaskedMesh m({"...", ".#.", "..."});
  NODE_2D_FV& node = m.node(1);
  BORDER_FV_2D border;
  // Both this value and the border above live on the stack, so a node that freed what it refers to
  // would fail here.
  double shared = 3.0;
  NODE_2D_FV other;
  for (int round = 0; round < 2; ++round) {
    // The release at the end of the previous round cleared this pointer, so it is set again before
    // the node's values are allocated.
    node.mesh = &m.mesh;
    // In the second round the unknowns are empty after the release and are allocated anew; the
    // later check for four values covers both rounds.
    if (node.unknowns().empty()) node.allocate_unknowns_node_2d_fv();
    node.allocate_sources_node_2d_fv();
    // One border serves as all four sides, so the node's side pointers are duplicates of each
    // other.
    for (const std::int32_t s : {kSideLeft, kSideRight, kSideUpper, kSideLower})
      node.set_side_border(s, &border);
    test::set_values(node, FV_NODE_STORE::kDerivativeX, {1.0});
    test::set_values(node, FV_NODE_STORE::kDerivativeY, {2.0});
    test::set_values(node, FV_NODE_STORE::kRisk, {7.0});
    node.extras().strong_bc_series = std::make_unique<TABULAR_VALUES>();
    // The same address is listed twice; the release must drop both entries without touching the
    // value behind them.
    node.extras().value_references = {&shared, &shared};
    node.extras().link = &other;
    node.set_celerity(4.0);
    ASSERT_EQ(node.unknowns().size(), 4u);
    // On the second pass the node's mesh is already null, so the release cannot depend on reaching
    // the mesh through it.
    for (int twice = 0; twice < 2; ++twice) {
      node.release_node_2d_fv();
      EXPECT_EQ(node.mesh, nullptr);
      EXPECT_EQ(node.left_border(), nullptr);
      EXPECT_EQ(node.down_border(), nullptr);
      EXPECT_TRUE(node.unknowns().empty());
      EXPECT_TRUE(node.rhs().empty());
      EXPECT_TRUE(node.source().empty());
      EXPECT_TRUE(node.auxiliary_values().empty());
      EXPECT_TRUE(node.derivative_values_x().empty());
      EXPECT_TRUE(node.derivative_values_y().empty());
      EXPECT_TRUE(node.extras().value_references.empty());
      EXPECT_EQ(node.extras().strong_bc_series, nullptr);
      EXPECT_EQ(node.link(), nullptr);
      // What the node only refers to lives on; risk values and scalars stay.
      EXPECT_EQ(shared, 3.0);
      EXPECT_EQ(border.kind, 1);
      EXPECT_EQ(test::values(node.risk_values()), std::vector<double>{7.0});
      EXPECT_EQ(node.celerity(), 4.0);
    }
  }
}

TEST(Release2DFV, FiniteDifferenceGridsFreeTheirNodes) {
  for (int round = 0; round < 2; ++round) {
    auto grid = test::built_grid(4, 3, 1.0, 1.0, 0.0, 0.0, [](int i, int j) { return i + j > 3; });
    // Makes sure the reset below has nodes to free; the 1-D and 3-D grids that follow are
    // destroyed without having been filled.
    EXPECT_FALSE(grid->nodes.empty());
    grid.reset();
    auto one = std::make_unique<MESH_1D_FD>();
    one.reset();
    auto three = std::make_unique<MESH_3D_FD>();
    three.reset();
  }
}

}  // namespace
}  // namespace vorozo
