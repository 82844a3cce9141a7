// The model on the mesh's storage: a kind-20 model built from a mask holds
// its values in the mesh's arrays, sized by the counts it imposed; the
// addresses it hands out are those arrays' elements; its zone sets answer
// for it; creating its nodes again or releasing it lets go of what it held.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A kind-20 model on a 7 x 6 mask of 3 m x 2 m cells, its inner 5 x 4 active.
struct Kind20 {
  std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(7, 6, 3.0, 2.0);
  MODEL_2D_FV model;
  Kind20() {
    test::build_model_2d_fv(model, *mask);
    model.fill_lists_2d_fv();
  }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i, j) - 1)];
  }
  // Unknown k (from 0) of a node, as a step writes it through the mesh's
  // view over all nodes.
  UNKNOWNS_NODE& step_unknown(const NODE_2D_FV& n, std::size_t k) {
    return model.node_unknowns()[static_cast<std::size_t>(n.position_number - 1) * 4 + k];
  }
};

TEST(Model2DFV, Kind20SizesTheMeshArraysFromTheImposedCounts) {
  Kind20 k;
  const FV_NODE_STORE& nodes = k.model.node_values;
  const FV_BORDER_STORE& borders = k.model.border_values;
  const std::size_t n = 20;
  ASSERT_EQ(k.model.all_nodes.size(), n);
  // Per node: 4 unknowns of 3 levels, 3 values, the 4 of the 6 sources
  // that a step reads (a fifth, written only, apart), 3 right-hand sides;
  // per border 6 fluxes. Nothing for risk values without
  // risk mode.
  struct Width {
    const char* name;
    std::int32_t width;
    std::int32_t rows;
    std::int32_t want;
  };
  for (const Width& w :
       {Width{"unknowns", nodes.unknowns.width(), nodes.unknowns.rows(), 4},
        Width{"auxiliary", nodes.auxiliary_values.width(), nodes.auxiliary_values.rows(), 3},
        Width{"source", nodes.source.width(), nodes.source.rows(), 4},
        Width{"source apart", nodes.source_apart.width(), nodes.source_apart.rows(), 1},
        Width{"rhs", nodes.rhs.width(), nodes.rhs.rows(), 3},
        Width{"risk", nodes.risk_values.width(), nodes.risk_values.rows(), 0}}) {
    EXPECT_EQ(w.width, w.want) << w.name;
    EXPECT_EQ(w.rows, static_cast<std::int32_t>(n)) << w.name;
  }
  EXPECT_EQ(sizeof(UNKNOWNS_NODE), 3 * sizeof(double));
  EXPECT_EQ(k.model.node_unknowns().size(), 4 * n);
  EXPECT_EQ(k.model.node_sources().size(), 4 * n);
  EXPECT_EQ(k.model.node_rhs().size(), 3 * n);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(k.model.node_unknowns().data()) % 64, 0U);
  EXPECT_EQ(borders.fluxes.width(), 6);
  EXPECT_EQ(k.model.border_fluxes().size(), 6 * k.model.borders.size());
  for (std::size_t r = 0; r < n; ++r) {
    const NODE_2D_FV& node = *k.model.all_nodes[r];
    EXPECT_EQ(node.position_number, static_cast<std::int32_t>(r + 1));
    EXPECT_EQ(node.open_area, 6.0);
    EXPECT_EQ(node.unknowns().data(), &k.model.node_unknowns()[4 * r]);
    EXPECT_EQ(node.auxiliary_values().data(), &nodes.auxiliary_values.dense()[3 * r]);
  }
  for (const BORDER_FV_2D* border : k.model.counted_borders.in_use()) {
    const auto b = static_cast<std::size_t>(border->position_number - 1);
    EXPECT_EQ(border->fluxes().data(), &k.model.border_fluxes()[6 * b]);
  }
}

// Built with its constructor, a model holds what the parameter catalogue
// declares as defaults, so a kind imposed on it steps without a setting
// given by hand.
TEST(Model2DFV, DefaultConstructedHoldsTheCatalogueDefaultsAndSteps) {
  test::TempDir dir;
  MODEL_2D_FV catalogue;
  catalogue.simulation_stem = dir / "catalogue";
  catalogue.default_parameters_2d_fv();
  MODEL_2D_FV constructed;
  constructed.simulation_stem = dir / "constructed";
  DYNAMIC_LIST_OF_GROUP declared;
  constructed.parameters_catalogue_2d_fv(declared);
  EXPECT_EQ(test::read_file(dir / "constructed.param.default"),
            test::read_file(dir / "catalogue.param.default"));
  EXPECT_EQ(constructed.rk_coefficients, catalogue.rk_coefficients);
  EXPECT_EQ(constructed.variable_time_step, catalogue.variable_time_step);

  // A lake at rest over a flat bed stays at rest.
  MODEL_2D_FV m;
  const auto mask = test::ring_mask(6, 5, 1.0, 1.0);
  test::build_model_2d_fv(m, *mask);
  m.fill_lists_2d_fv();
  for (NODE_2D_FV* node : m.all_nodes) {
    node->unknowns()[1].previous_value = 1.0;
    node->auxiliary_values()[0] = 0.03;
  }
  m.initialise_firststep_mesh_gen();
  for (int step = 0; step < 3; ++step) {
    m.compute_dt();
    ASSERT_NO_THROW(m.iterate_onlyone_step_2d_fv());
    m.current_time += m.dt;
  }
  EXPECT_GT(m.current_time, 0.0);
  for (const NODE_2D_FV* node : m.all_nodes) {
    const std::span<UNKNOWNS_NODE> u = node->unknowns();
    EXPECT_EQ(u[1].previous_value, 1.0);
    EXPECT_EQ(u[2].previous_value, 0.0);
    EXPECT_EQ(u[3].previous_value, 0.0);
  }
}

TEST(Model2DFV, AddressesHandedOutReadWhatTheArraysGetLater) {
  Kind20 k;
  NODE_2D_FV& node = k.node(4, 3);
  // From the node record.
  double* depth = &node.unknowns()[1].previous_value;
  // From the model: start level of unknowns 2 and 1, and source term 1.
  CellAddress cell;
  cell.i = 4;
  cell.j = 3;
  double* start_depth = k.model.get_pointer_to_unknown(6, cell);
  double* bed = k.model.get_pointer_to_unknown(7, cell);
  double* source = k.model.get_pointer_to_unknown(1, cell);
  ASSERT_TRUE(start_depth != nullptr && bed != nullptr && source != nullptr);
  EXPECT_EQ(start_depth, depth);

  k.step_unknown(node, 1).previous_value = 1.25;
  k.step_unknown(node, 0).previous_value = -3.5;
  k.model.node_sources()[static_cast<std::size_t>(node.position_number - 1) * 4] = 0.75;
  EXPECT_EQ(*depth, 1.25);
  EXPECT_EQ(*start_depth, 1.25);
  EXPECT_EQ(*bed, -3.5);
  EXPECT_EQ(*source, 0.75);
  EXPECT_EQ(node.source().data(), source);
  // A cell of the ring has no node and gets no address.
  cell.i = 1;
  EXPECT_EQ(k.model.get_pointer_to_unknown(6, cell), nullptr);
}

// A cell's row holds the four source terms a step reads, the zones' second
// term apart; its state dump still prints the model's six in order (the
// sixth, never written, 0), after steps by the arrays and by the node
// operations alike.
TEST(Model2DFV, StateDumpPrintsEverySourceTermOfTheModel) {
  for (const bool by_objects : {false, true}) {
    SCOPED_TRACE(by_objects ? "object path" : "array path");
    Kind20 k;
    k.model.object_sweeps = by_objects;
    for (NODE_2D_FV* node : k.model.all_nodes) {
      node->unknowns()[1].previous_value = 1.0 + 0.1 * node->index_i;
      node->auxiliary_values()[0] = 0.03;
    }
    // Where a zone of selector 8 adds: apart from the rows the step reads.
    CellAddress cell;
    cell.i = 4;
    cell.j = 3;
    double* second = k.model.get_pointer_to_unknown(8, cell);
    ASSERT_NE(second, nullptr);
    const std::span<double> rows = k.model.node_sources();
    EXPECT_TRUE(second < rows.data() || second >= rows.data() + rows.size());
    *second = -0.625;
    k.model.initialise_firststep_mesh_gen();
    for (int step = 0; step < 2; ++step) {
      k.model.compute_dt();
      k.model.iterate_onlyone_step_2d_fv();
      k.model.current_time += k.model.dt;
    }
    const NODE_2D_FV& node = k.node(4, 3);
    const std::span<const double> s = node.source();
    ASSERT_EQ(s.size(), 4U);
    EXPECT_GT(s[kFrictionSource], 0.0);  // friction of a moving cell
    DYNAMIC_LIST_OF_GROUP params;
    node.add_state_to_params_node_fv(params, false);
    test::TempDir dir;
    params.write_param_file(dir / "state.param");
    const std::string text = test::read_file(dir / "state.param");
    const auto line = [](const std::string& key, double v) {
      char value[40];
      std::snprintf(value, sizeof value, "%.16E", v);
      return key + "\t" + value + "\t\n";
    };
    const std::string terms = line("source1", s[0]) + line("source2", s[1]) +
                              line("source3", s[2]) + line("source4", -0.625) +
                              line("source5", s[kFrictionSource]) + line("source6", 0.0) +
                              line("rhs1", node.rhs()[0]);
    EXPECT_NE(text.find(terms), std::string::npos) << text;
  }
}

TEST(Model2DFV, UpdateFromParametersReportsNothingToDo) {
  MODEL_2D_FV model;
  std::int32_t result = 7;
  model.update_from_parameters(nullptr, &result);
  EXPECT_EQ(result, 0);
  model.update_from_parameters(&model.parameters);  // no result asked
}

// A set of two zones named "north" and "south", their values applied as
// they are (the mesh keeps no cell area to share them by).
std::unique_ptr<INFILTRATION_ZONES> two_zones(MESH_GEN& mesh) {
  auto zones = std::make_unique<INFILTRATION_ZONES>();
  zones->mesh = &mesh;
  zones->allocate_infiltration_zones(2);
  zones->zones[0].file_name = "north";
  zones->zones[1].file_name = "south";
  for (INFILTRATION_ZONE& zone : zones->zones) zone.per_area = false;
  return zones;
}

TEST(Model2DFV, InfiltrationZonesAnswerThroughTheModel) {
  MODEL_2D_FV model;
  // Without a set: no zone, and links are dropped without harm.
  double rain = 2.0;
  TABULAR_VALUES series;
  series.allocate_tabular_values(2, 2);
  series.values(1, 1) = 0.0, series.values(2, 1) = 60.0;
  series.values(1, 2) = 1e-5, series.values(2, 2) = 3e-5;
  EXPECT_EQ(model.get_infiltration_zone(1), nullptr);
  model.link_infiltration_zone_value("north", rain);
  model.set_infiltration_zone_series("north", series);

  model.infiltration_zones = two_zones(model);
  struct Case {
    std::int32_t i;
    INFILTRATION_ZONE* want;
  };
  for (const Case& c :
       {Case{0, nullptr}, Case{1, &model.infiltration_zones->zones[0]},
        Case{2, &model.infiltration_zones->zones[1]}, Case{3, nullptr}, Case{-1, nullptr}}) {
    EXPECT_EQ(model.get_infiltration_zone(c.i), c.want) << "zone " << c.i;
  }

  model.link_infiltration_zone_value("south", rain);
  model.set_infiltration_zone_series("north", series);
  model.link_infiltration_zone_value("east", rain);  // no such zone: nothing
  const INFILTRATION_ZONE& north = model.infiltration_zones->zones[0];
  const INFILTRATION_ZONE& south = model.infiltration_zones->zones[1];
  EXPECT_EQ(south.kind, INFILTRATION_ZONE::kLinked);
  EXPECT_EQ(south.value_t, &rain);
  EXPECT_NE(north.kind, INFILTRATION_ZONE::kLinked);
  ASSERT_EQ(north.values.rows(), 2);
  EXPECT_EQ(north.values(2, 1), 60.0);
  EXPECT_EQ(north.values(2, 2), 3e-5);
}

TEST(Model2DFV, CreatingTheNodesAgainLetsGoOfWhatTheModelHeld) {
  Kind20 k;
  MODEL_2D_FV& m = k.model;
  m.strong_condition_nodes.add_node_to_list_2d_fv(&k.node(2, 2));
  m.average_borders.add_border_to_average_list_2d_fv(m.borders[0], kAverageFluxes);
  m.test_borders_a.add_border_to_list_2d_fv(m.borders[1]);
  m.border_list_a.add_border_to_list_2d_fv(m.borders[2]);
  m.infiltration_zones = two_zones(m);
  CellList cells(1, 4);
  cells(1, 1) = 3, cells(1, 2) = 3, cells(1, 4) = 1;
  m.infiltration_zones->zones[0].allocate_infiltration_zone_cells(1);
  m.infiltration_zones->zones[0].link_infiltration_zone_cells_from_list(cells, 1);
  ASSERT_NE(m.infiltration_zones->zones[0].cells[0], nullptr);

  m.create_nodes_2d_fv();

  EXPECT_EQ(m.strong_condition_nodes.count, 0);
  EXPECT_EQ(m.average_borders.count, 0);
  EXPECT_EQ(m.test_borders_a.count, 0);
  EXPECT_EQ(m.border_list_a.count, 0);
  ASSERT_NE(m.infiltration_zones, nullptr);
  EXPECT_EQ(m.infiltration_zones->zones[0].nb_cells, 0);
  EXPECT_TRUE(m.infiltration_zones->zones[0].cells.empty());
  EXPECT_EQ(m.infiltration_zones->zones[0].file_name, "north");
  // The new nodes are whole cells again, on arrays of the same widths.
  ASSERT_EQ(m.all_nodes.size(), 20U);
  for (const NODE_2D_FV* node : m.all_nodes) {
    EXPECT_EQ(node->open_area, 6.0);
    EXPECT_EQ(node->unknowns().size(), 4U);
  }
}

TEST(Model2DFV, ReleaseEmptiesTheModelAndItsMesh) {
  Kind20 k;
  MODEL_2D_FV& m = k.model;
  m.strong_condition_nodes.add_node_to_list_2d_fv(&k.node(3, 3));
  m.average_borders.add_border_to_average_list_2d_fv(m.borders[0], kAverageFluxesAndValues);
  m.infiltration_zones = two_zones(m);
  m.exfiltration_zones = std::make_unique<EXFILTRATION_ZONES>();

  for (int pass = 0; pass < 2; ++pass) {  // a second release changes nothing
    m.release_model_2d_fv();
    EXPECT_EQ(m.infiltration_zones, nullptr);
    EXPECT_EQ(m.exfiltration_zones, nullptr);
    EXPECT_TRUE(m.strong_condition_nodes.elements.empty());
    EXPECT_TRUE(m.average_borders.elements.empty());
    EXPECT_EQ(m.computed_nodes.count, 0);
    EXPECT_EQ(m.counted_borders.count, 0);
    EXPECT_TRUE(m.all_nodes.empty());
    EXPECT_TRUE(m.borders.empty());
    EXPECT_EQ(m.node_values.rows(), 0);
    EXPECT_EQ(m.border_values.rows(), 0);
    EXPECT_FALSE(m.active_view_2d.associated());
  }
}

TEST(Model2DFV, LargeMeshBuiltAndReleasedClean) {
  // Run under the sanitizers: every record and value freed once, no holder
  // left pointing into them.
  const auto mask = test::ring_mask(500, 500, 1.0, 1.0);
  auto model = std::make_unique<MODEL_2D_FV>();
  test::build_model_2d_fv(*model, *mask);
  model->fill_lists_2d_fv();
  EXPECT_EQ(model->computed_nodes.count, 498 * 498);
  EXPECT_EQ(model->counted_borders.count, 2 * 498 * 499);
  model->infiltration_zones = two_zones(*model);
  CellList cells(1, 4);
  cells(1, 1) = 250, cells(1, 2) = 250, cells(1, 4) = 2;
  model->infiltration_zones->zones[1].allocate_infiltration_zone_cells(1);
  model->infiltration_zones->zones[1].link_infiltration_zone_cells_from_list(cells, 1);
  model->release_model_2d_fv();
  EXPECT_EQ(model->node_values.rows(), 0);
  model.reset();
}

}  // namespace
}  // namespace vorozo
