// The 2-D finite-volume record: model parameters out and back, and a mesh
// of many cells and borders built and released (run under the sanitizers
// too, where a leak or a dangling reference shows).
#include <gtest/gtest.h>

#include <memory>

#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

// Only the stage count varies. All three coefficients are filled whatever it is, so a caller can
// tell which ones the mesh took, and a count of 4 exceeds what the record can hold.
MODEL_PARAMETERS_FV sample_record(std::int32_t stages) {
  MODEL_PARAMETERS_FV r;
  r.max_iterations = 250;
  r.write_type = 2;
  r.rk_model = stages;
  r.reconstruction = 2;
  r.limiter = 127;
  r.max_time = 3600.5;
  r.write_frequency = 60.0;
  r.rk_coefficients = {0.3, 0.5, 0.2};
  r.courant_number = 0.25;
  r.max_froude = 20.0;
  r.local_time_stepping = true;
  return r;
}

// Compares field by field, so a failure names the field; a field added to the record needs a line
// here too. The doubles are compared exactly, which suits values that are only copied.
void expect_same(const MODEL_PARAMETERS_FV& a, const MODEL_PARAMETERS_FV& b) {
  EXPECT_EQ(a.max_iterations, b.max_iterations);
  EXPECT_EQ(a.write_type, b.write_type);
  EXPECT_EQ(a.rk_model, b.rk_model);
  EXPECT_EQ(a.reconstruction, b.reconstruction);
  EXPECT_EQ(a.limiter, b.limiter);
  EXPECT_EQ(a.max_time, b.max_time);
  EXPECT_EQ(a.write_frequency, b.write_frequency);
  EXPECT_EQ(a.rk_coefficients, b.rk_coefficients);
  EXPECT_EQ(a.courant_number, b.courant_number);
  EXPECT_EQ(a.max_froude, b.max_froude);
  EXPECT_EQ(a.local_time_stepping, b.local_time_stepping);
}

TEST(Mesh2DFV, ModelParametersGoOutAndBackUnchanged) {
  // Runs from no stage at all to three, the number of places in the record.
  for (std::int32_t stages : {0, 1, 2, 3}) {
    SCOPED_TRACE("stages " + std::to_string(stages));
    test::TestMesh2DFV mesh;
    const MODEL_PARAMETERS_FV given = sample_record(stages);
    mesh.set_model_parameters_2d_fv(given);
    EXPECT_EQ(mesh.rk_coefficients.size(), static_cast<std::size_t>(stages));
    EXPECT_EQ(mesh.end_time, 3600.5);
    EXPECT_EQ(mesh.maximum_froude, 20.0);
    // Places beyond the stages keep the record's own values.
    MODEL_PARAMETERS_FV out;
    // The -1 marks places that the mesh must leave alone. With two stages the result is 0.3, 0.5,
    // -1.
    out.rk_coefficients = {-1.0, -1.0, -1.0};
    mesh.get_model_parameters_2d_fv(out);
    for (std::int32_t k = 0; k < 3; ++k)
      EXPECT_EQ(out.rk_coefficients[static_cast<std::size_t>(k)],
                k < stages ? given.rk_coefficients[static_cast<std::size_t>(k)] : -1.0);
    // get then set changes nothing.
    MODEL_PARAMETERS_FV first;
    // This record starts from its defaults, without the -1 marks, so it can be handed back to the
    // mesh as it stands.
    mesh.get_model_parameters_2d_fv(first);
    mesh.set_model_parameters_2d_fv(first);
    MODEL_PARAMETERS_FV second;
    mesh.get_model_parameters_2d_fv(second);
    expect_same(first, second);
  }
  // Too many stages for the record: refused, the mesh unchanged.
  test::TestMesh2DFV mesh;
  mesh.set_model_parameters_2d_fv(sample_record(2));
  MODEL_PARAMETERS_FV bad = sample_record(4);
  // A value other than the stored 250 would reveal a partial write. The stage count has to be
  // checked before any field is assigned, or the refused record would leave its 1 behind.
  bad.max_iterations = 1;
  EXPECT_THROW(mesh.set_model_parameters_2d_fv(bad), ArgumentError);
  EXPECT_EQ(mesh.max_iterations, 250);
  EXPECT_EQ(mesh.rk_coefficients.size(), 2u);
  // A mesh holding fewer coefficients than its stages gives what it has.
  mesh.rk_stages = 3;
  MODEL_PARAMETERS_FV out;
  mesh.get_model_parameters_2d_fv(out);
  // Three stages are announced but two coefficients are held, so the copy stops at the shorter
  // length and the third place reads 0.
  EXPECT_EQ(out.rk_coefficients, (std::array<double, 3>{0.3, 0.5, 0.0}));
}

TEST(Mesh2DFV, SizesReachNodesAndBordersThroughTheRootMesh) {
  test::TestMesh2DFV mesh;
  mesh.unknown_count = 3;
  mesh.border_flux_count = 5;
  // The sizes are asked for through a reference to the base class, so the answer must come from
  // the actual mesh. A mesh that is not finite-volume answers 0 for the unknowns.
  const MESH_GEN& root = mesh;
  EXPECT_EQ(root.fv_model_sizes().unknown_count, 3);
  EXPECT_EQ(root.fv_model_sizes().border_flux_count, 5);
  test::TestMesh2D grid;
  EXPECT_EQ(static_cast<const MESH_GEN&>(grid).fv_model_sizes().unknown_count, 0);
}

// 10^5 cells and 2 x 10^5 borders, linked as a strip, listed, averaged and
// released with the mesh.
TEST(Mesh2DFV, ManyNodesAndBordersAreBuiltAndReleased) {
  constexpr int n = 100000;
  auto mesh = std::make_unique<test::TestMesh2DFV>();
  // The sizes are set before the nodes and borders are created, because the nodes are made with
  // their unknowns already in place.
  mesh->unknown_count = 4;
  mesh->node_value_count = 3;
  mesh->node_array_size_a = 3;
  mesh->node_array_size_b = 6;
  mesh->border_flux_count = 6;
  mesh->compute_shields = true;
  mesh->reconstruction = 2;
  init_dynamic_list_of_nodes_2d_fv(mesh->computed_nodes);
  init_dynamic_list_of_borders_2d_fv(mesh->counted_borders);
  DYNAMIC_LIST_OF_AVERAGE_BORDERS_2D_FV averaged;
  // This list belongs to the test and holds plain pointers to the mesh's borders, so it must not
  // be read once the mesh is released.
  averaged.init_list_of_borders_2d_fv(1000);
  // The mesh makes its nodes and borders in its pools, the nodes with their
  // unknowns.
  mesh->active_cell_count = n;
  mesh->create_nodes_2d_fv();
  for (NODE_2D_FV* node : mesh->all_nodes) {
    node->allocate_sources_node_2d_fv();
    node->extras().strong_bc_series = std::make_unique<TABULAR_VALUES>();
    init_dynamic_list_of_nodes_2d_fv_step(node->upstream_nodes(), 4);
    mesh->computed_nodes.add_node_to_counted_list_2d_fv(node);
  }
  mesh->border_count = 2 * n;
  mesh->create_border_objects_2d_fv();
  for (int k = 0; k < 2 * n; ++k) {
    BORDER_FV_2D* border = mesh->borders[static_cast<std::size_t>(k)];
    border->mesh = mesh.get();
    // Two successive borders share a node through k / 2: borders 0 and 1 go to the first node,
    // 199998 and 199999 to the last.
    border->set_left_node(mesh->all_nodes[static_cast<std::size_t>(k / 2)]);
    border->size_unknowns(FV_BORDER_STORE::kUnknowns, 4);
    // The border points straight into the node's unknowns, so that storage must not move while the
    // border is in use.
    border->unknowns()[0].left_value = &border->left_node()->unknowns()[0].estimation;
    border->allocate_tabular_relations_border_fv(1, 1);
    border->derivatives.init_derivatives_border(4);
    mesh->counted_borders.add_border_to_counted_list_2d_fv(border);
    if (k % 10 == 0) averaged.add_border_to_average_list_2d_fv(border, kAverageFluxesAndValues);
    // Both borders of a pair are set on the same side, the second after the first, so the first
    // node ends with border 1 on its right.
    mesh->all_nodes[static_cast<std::size_t>(k / 2)]->set_side_border(kSideRight, border);
  }
  mesh->node_count = n;
  mesh->border_count = 2 * n;
  EXPECT_EQ(mesh->computed_nodes.count, n);
  EXPECT_EQ(mesh->counted_borders.count, 2 * n);
  // The capacity is above the 200000 borders held, as the list grows in blocks and not one entry
  // at a time.
  EXPECT_EQ(mesh->counted_borders.capacity, 300000);
  // Every tenth border was added, so 200000 / 10 = 20000 are averaged.
  EXPECT_EQ(averaged.count, 2 * n / 10);
  for (BORDER_FV_2D* border : averaged.in_use()) {
    // Each averaged border takes one step of weight 0.5 for its fluxes and one for its values,
    // which exercises the storage made when it joined the list.
    border->integrate_fluxes_border_fv(0.5);
    border->integrate_values_border_fv(0.5);
  }
  EXPECT_EQ(mesh->all_nodes.back()->additional_values()[0], 2.65);
  // Releasing the mesh here, with the averaging list still in scope, makes that list's later
  // destruction run after its borders are gone; it must not touch them.
  mesh.reset();
}

}  // namespace
}  // namespace vorozo
