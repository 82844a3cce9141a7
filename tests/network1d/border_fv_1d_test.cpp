// The 1-D border: flow direction, the links of every kind, the two
// reconstructions, preparation and the arrays it makes, the scalar
// integrations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "network1d/support/network_support.hpp"

namespace vorozo {
namespace {

using test::TestBorder1D;

// Two cells a and b of a mesh, and borders made apart from the table.
struct TwoCells {
  test::TestMesh1DFV mesh;
  NODE_1D_FV* a = nullptr;
  NODE_1D_FV* b = nullptr;
  explicit TwoCells(std::int8_t reconstruction = 1) {
    mesh.reconstruction = reconstruction;
    test::make_cells(mesh, 2);
    a = mesh.nodes[0];
    b = mesh.nodes[1];
    mesh.start_borders_1d_fv(0);
  }
  BORDER_FV_1D& border(std::int8_t kind) {
    BORDER_FV_1D& made = mesh.add_border_1d_fv<TestBorder1D>();
    made.kind = kind;
    made.prepare_border_fv_1d(mesh, 7);
    return made;
  }
};

TEST(Border1D, FlowDirectionFromTheTwoSideDischarges) {
  TwoCells c;
  BORDER_FV_1D& border = c.border(kBorderOrdinary);
  double up = 0.0;
  double down = 0.0;
  border.unknowns()[2].left_value = &up;
  border.unknowns()[2].right_value = &down;
  const struct {
    double b, c;
    std::uint8_t code;
  } cases[] = {{2, 3, 1}, {-2, -3, 2}, {2, -2, 3}, {2, -3, 2},     {-2, 3, 4},
               {0, 0, 5}, {0, -1, 2},  {1, 0, 1},  {1e-200, 0, 5}, {0, -1e-200, 5}};
  for (const auto& k : cases) {
    up = k.b;
    down = k.c;
    border.flow_direction_border_fv();
    EXPECT_EQ(border.splitting_index, k.code) << k.b << ", " << k.c;
  }
  border.unknowns()[2].right_value = nullptr;
  EXPECT_THROW(border.flow_direction_border_fv(), ArgumentError);
}

TEST(Border1D, OrdinaryKindsLinkBothWaysAndReadTheCellsInPlace) {
  TwoCells c;
  BORDER_FV_1D& inner = c.border(kBorderOrdinary);
  inner.link_nodes_border_fv_1d(c.a, c.b);
  EXPECT_EQ(inner.upstream_node, c.a);
  EXPECT_EQ(inner.downstream_node, c.b);
  EXPECT_EQ(c.a->downstream_border, &inner);
  EXPECT_EQ(c.b->upstream_border, &inner);
  // Constant reconstruction: the sides are the cells' current values.
  c.a->unknowns()[2].estimation = 4.5;
  c.b->unknowns()[1].estimation = 2.5;
  EXPECT_EQ(*inner.unknowns()[2].left_value, 4.5);
  EXPECT_EQ(*inner.unknowns()[1].right_value, 2.5);

  // Reach ends: the one cell on both sides.
  BORDER_FV_1D& start = c.border(kBorderWithCondition);
  start.link_nodes_border_fv_1d(nullptr, c.a);
  EXPECT_EQ(start.upstream_node, c.a);
  EXPECT_EQ(start.downstream_node, c.a);
  EXPECT_EQ(c.a->upstream_border, &start);
  BORDER_FV_1D& end = c.border(kBorderWithCondition);
  end.link_nodes_border_fv_1d(c.b, nullptr);
  EXPECT_EQ(end.upstream_node, c.b);
  EXPECT_EQ(end.downstream_node, c.b);
  EXPECT_EQ(c.b->downstream_border, &end);
  EXPECT_EQ(end.unknowns()[0].left_value, end.unknowns()[0].right_value);
}

TEST(Border1D, PointedToWetSideAndActiveSideKinds) {
  // Kind 3: the cells point to it, it keeps no cell; its free side by the
  // cells' activity (unchanged when neither is active).
  const struct {
    bool a_active, b_active;
    std::uint8_t side;
  } sides[] = {{true, false, 1}, {true, true, 0}, {false, true, 2}, {false, false, 9}};
  for (const auto& k : sides) {
    TwoCells c;
    BORDER_FV_1D& border = c.border(kBorderPointedTo);
    border.inner_node = 9;
    c.a->counted = k.a_active;
    c.b->counted = k.b_active;
    border.link_nodes_border_fv_1d(c.a, c.b);
    EXPECT_EQ(border.inner_node, k.side);
    EXPECT_EQ(border.upstream_node, nullptr);
    EXPECT_EQ(c.a->downstream_border, &border);
    EXPECT_EQ(c.b->upstream_border, &border);
    EXPECT_EQ(border.unknowns()[0].left_value, nullptr);  // no reconstruction
  }
  // Kind 4: the wet cell alone, the upstream one first; no wet cell, no link.
  const struct {
    bool a_wet, b_wet;
    int cell;  // 0 none, 1 a, 2 b
  } wet[] = {{true, true, 1}, {false, true, 2}, {false, false, 0}};
  for (const auto& k : wet) {
    TwoCells c;
    BORDER_FV_1D& border = c.border(kBorderWetSide);
    c.a->wet = k.a_wet;
    c.b->wet = k.b_wet;
    border.link_nodes_border_fv_1d(c.a, c.b);
    NODE_1D_FV* want = k.cell == 1 ? c.a : k.cell == 2 ? c.b : nullptr;
    EXPECT_EQ(border.upstream_node, want);
    EXPECT_EQ(border.downstream_node, want);
    EXPECT_EQ(c.a->downstream_border, k.cell == 1 ? &border : nullptr);
    EXPECT_EQ(c.b->upstream_border, k.cell == 2 ? &border : nullptr);
    if (want != nullptr) {
      EXPECT_EQ(border.unknowns()[1].left_value, &want->unknowns()[1].estimation);
    }
  }
  // Kind 20: both cells point to it; it keeps the upstream cell while that
  // is active, the downstream one otherwise.
  for (const bool active : {true, false}) {
    TwoCells c;
    BORDER_FV_1D& border = c.border(kBorderActiveSide);
    c.a->counted = active;
    border.link_nodes_border_fv_1d(c.a, c.b);
    NODE_1D_FV* want = active ? c.a : c.b;
    EXPECT_EQ(border.upstream_node, want);
    EXPECT_EQ(border.downstream_node, want);
    EXPECT_EQ(c.a->downstream_border, &border);
    EXPECT_EQ(c.b->upstream_border, &border);
    EXPECT_EQ(border.unknowns()[2].right_value, &want->unknowns()[2].estimation);
  }
}

TEST(Border1D, CompositeAndSplitKindsHandTheCellsToTheirLinkedBorders) {
  TwoCells c;
  BORDER_FV_1D& composite = c.border(kBorderComposite);
  BORDER_FV_1D& first = c.border(kBorderOrdinary);
  BORDER_FV_1D& second = c.border(kBorderOrdinary);
  composite.linked_border_1 = &first;
  composite.linked_border_2 = &second;
  composite.link_nodes_border_fv_1d(c.a, c.b);
  for (const BORDER_FV_1D* linked : {&first, &second}) {
    EXPECT_EQ(linked->upstream_node, c.a);
    EXPECT_EQ(linked->downstream_node, c.b);
  }
  // The second was linked first, so the cells point to the first.
  EXPECT_EQ(c.a->downstream_border, &first);
  EXPECT_EQ(composite.upstream_node, nullptr);

  for (const std::int8_t kind : {kBorderSplit, kBorderSplitOther}) {
    TwoCells s;
    BORDER_FV_1D& split = s.border(kind);
    BORDER_FV_1D& upstream = s.border(kBorderOrdinary);
    BORDER_FV_1D& downstream = s.border(kBorderOrdinary);
    split.linked_border_1 = &upstream;
    split.linked_border_2 = &downstream;
    split.link_nodes_border_fv_1d(s.a, s.b);
    EXPECT_EQ(upstream.upstream_node, s.a);
    EXPECT_EQ(upstream.downstream_node, s.a);
    EXPECT_EQ(s.a->downstream_border, &upstream);
    EXPECT_EQ(downstream.upstream_node, s.b);
    EXPECT_EQ(s.b->upstream_border, &downstream);
  }
  // Another kind links nothing.
  TwoCells o;
  BORDER_FV_1D& other = o.border(2);
  other.link_nodes_border_fv_1d(o.a, o.b);
  EXPECT_EQ(other.upstream_node, nullptr);
  EXPECT_EQ(o.a->downstream_border, nullptr);
}

TEST(Border1D, LinearReconstructionKeepsSideValuesOfItsOwn) {
  TwoCells c(2);
  BORDER_FV_1D& border = c.border(kBorderOrdinary);
  double kept = 3.0;
  border.unknowns()[0].left_value = &kept;
  border.link_nodes_border_fv_1d(c.a, c.b);
  EXPECT_EQ(border.unknowns()[0].left_value, &kept);  // an existing link stays
  const double* right = border.unknowns()[2].right_value;
  ASSERT_NE(right, nullptr);
  EXPECT_NE(right, &c.b->unknowns()[2].estimation);
  c.b->unknowns()[2].estimation = 8.0;
  EXPECT_EQ(*right, 0.0);  // independent of the cell
  // The side values are the border's, two per unknown, and reconstructing
  // again moves nothing.
  std::vector<const double*> before;
  for (const UNKNOWNS_BORDER& u : border.unknowns())
    before.insert(before.end(), {u.left_value, u.right_value});
  border.reconstruct_border_fv_1d();
  std::size_t i = 0;
  for (const UNKNOWNS_BORDER& u : border.unknowns()) {
    EXPECT_EQ(u.left_value, before[i++]);
    EXPECT_EQ(u.right_value, before[i++]);
  }
  // Another option links nothing.
  TwoCells none(3);
  BORDER_FV_1D& idle = none.border(kBorderOrdinary);
  idle.link_nodes_border_fv_1d(none.a, none.b);
  EXPECT_EQ(idle.unknowns()[0].left_value, nullptr);
  // Constant reconstruction needs both cells with their unknowns.
  TwoCells lone;
  BORDER_FV_1D& border3 = lone.border(kBorderActiveSide);
  EXPECT_THROW(border3.link_nodes_border_fv_1d(nullptr, nullptr), ArgumentError);
}

TEST(Border1D, PreparationMakesTheArraysOfTheKind) {
  TwoCells c;
  c.mesh.unknown_count = 3;
  c.mesh.border_unknown_count = 2;
  c.mesh.border_extra_count = 3;
  c.mesh.number_of_bc_coefficients = 3;
  BORDER_FV_1D& ordinary = c.border(kBorderOrdinary);
  BORDER_FV_1D& condition = c.border(kBorderWithCondition);
  for (BORDER_FV_1D* border : {&ordinary, &condition}) {
    EXPECT_EQ(border->mesh, &c.mesh);
    EXPECT_EQ(border->position_number, 7);
    EXPECT_EQ(border->unknowns().size(), 3U);
    EXPECT_EQ(border->coefficients().size(), 2U);
    EXPECT_EQ(border->tabular_relations().size(), 4U);
    EXPECT_EQ(border->bc_coefficients().size(), 3U);
    EXPECT_FALSE(border->has_fluxes());
  }
  EXPECT_EQ(ordinary.bc_type, 0);
  EXPECT_FALSE(ordinary.holds(FV_BORDER_STORE::kBcValues));
  EXPECT_EQ(condition.bc_type, kConditionJunction);
  EXPECT_EQ(std::vector<double>(condition.bc_values().begin(), condition.bc_values().end()),
            std::vector<double>(3, 0.0));
  // Prepared once.
  EXPECT_THROW(ordinary.prepare_border_fv_1d(c.mesh, 8), ArgumentError);

  // The fluxes are made once: a second call keeps the first values.
  ordinary.allocate_flux_values_border_fv_1d();
  ASSERT_EQ(ordinary.fluxes().size(), 5U);
  ordinary.fluxes()[4] = 2.5;
  const double* at = ordinary.fluxes().data();
  ordinary.allocate_flux_values_border_fv_1d();
  EXPECT_EQ(ordinary.fluxes().data(), at);
  EXPECT_EQ(ordinary.fluxes()[4], 2.5);

  // The link clears the fields the lists and the geometry keep.
  ordinary.test_mark = 255;
  ordinary.average_index = 4;
  ordinary.which_average = 2;
  ordinary.width = 3.0;
  ordinary.node_distance = 5.0;
  ordinary.set_link_border_fv_1d(c.mesh, 9);
  EXPECT_EQ(ordinary.position_number, 9);
  EXPECT_EQ(ordinary.test_mark, 0);
  EXPECT_EQ(ordinary.average_index, 0);
  EXPECT_EQ(ordinary.which_average, 0);
  EXPECT_EQ(ordinary.width, 0.0);
  EXPECT_EQ(ordinary.node_distance, 0.0);

  // A border without a mesh makes nothing.
  TestBorder1D alone;
  EXPECT_THROW(alone.allocate_unknowns_border_fv_1d(), ArgumentError);
  EXPECT_TRUE(alone.bc_coefficients().empty());
}

TEST(Border1D, ScalarIntegrationsCountTheVolumeOverTheMeshTimeStep) {
  TwoCells c;
  c.mesh.dt = 2.0;
  BORDER_FV_1D& border = c.border(kBorderOrdinary);
  border.unknowns()[2].center_value = 1.5;
  EXPECT_EQ(border.scalar_sum_1(), nullptr);
  border.integrate_scalar_border_fv(0.5);  // made at 0 first
  ASSERT_NE(border.scalar_sum_1(), nullptr);
  EXPECT_EQ(*border.scalar_sum_1(), 1.5);
  EXPECT_EQ(border.scalar_sum_2(), nullptr);
  border.integrate_scalars_border_fv(0.5);
  EXPECT_EQ(*border.scalar_sum_1(), 3.0);
  EXPECT_EQ(*border.scalar_sum_2(), 1.5);
  TestBorder1D alone;
  EXPECT_THROW(alone.integrate_scalar_border_fv(1.0), ArgumentError);
}

}  // namespace
}  // namespace vorozo
