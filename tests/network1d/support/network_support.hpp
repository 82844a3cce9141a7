// Test-only cells, borders and mesh of the 1-D finite-volume model: the
// operations the network supplies do nothing (or record their call), but
// for the section links, which are made as the network's cell makes them;
// and a reach of rectangular cells built the way the network's creators
// build one, in the mesh's storage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/border_fv_1d.hpp"
#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_fv.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo::test {

// The message of the library error the call throws; "" when none.
inline std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Not final: tests derive cells that count what happens to them.
class TestNode1D : public NODE_1D_FV {
 public:
  std::int32_t reset_node_1d_pw() override { return 0; }
  double celerity_node_1d_pw() override { return 0.0; }
  void dispatch_friction_node_1d_pw(std::int8_t) override {}
  void dispatch_rhs_node_1d_pw(std::int8_t) override {}
  void dispatch_update_node_1d_pw(std::int8_t) override {}
  void accumulate_rk_stage_node_1d_pw() override {}
  void check_wet_node_1d_pw() override {}
  bool check_dry_node_1d_pw() override { return false; }
  bool test_dry_node_1d_pw() override { return true; }
  bool is_negative_node_1d_pw(std::int32_t) override { return false; }
  bool is_dry_node_1d_pw(std::int8_t) override { return false; }
  void zero_unknowns_node_1d_pw(std::int8_t) override {}
  void zero_new_area_node_1d_pw() override {}
  bool check_positivity_node_1d_pw(double&, bool) override { return false; }
  void limit_froude_node_1d_pw(std::int8_t) override {}
  void velocity_node_1d_pw(std::int8_t, double&, double&) override {}
  void scale_unknown_node_1d_pw(std::int8_t, double) override {}
  double solve_depth_node_1d_pw() override { return 0.0; }
  double solve_froude_depth_node_1d_pw() override { return 0.0; }
  // With a table: links 1, 2, 3 at its results of columns 2, 1, 3;
  // otherwise at reals of the cell set to 0. Link 4 at a real of the cell,
  // set to 1.
  void link_section_values_node_1d_pw() override {
    const std::span<double*> s = section_values();
    if (section_table != nullptr) {
      section_table->results.resize(
          static_cast<std::size_t>(std::max(section_table->nb_columns, 4)));
      s[0] = &section_table->results[1];
      s[1] = &section_table->results[0];
      s[2] = &section_table->results[2];
    } else {
      for (std::int32_t k = 1; k <= 3; ++k) {
        s[static_cast<std::size_t>(k - 1)] = own_section_value(k);
        *s[static_cast<std::size_t>(k - 1)] = 0.0;
      }
    }
    if (s[3] == nullptr) s[3] = own_section_value(4);
    *s[3] = 1.0;
  }
};

class TestBorder1D final : public BORDER_FV_1D {
 public:
  std::vector<std::string> calls;  // the network operations called
  void dispatch_border_fv(std::int32_t, std::int8_t) override { calls.emplace_back("dispatch"); }
  void dispatch_fluxes_border_fv(std::int32_t) override { calls.emplace_back("fluxes"); }
  void forward_selector_border_fv(std::int32_t, double, double) override {}
  void register_border_in_lists_border_fv() override {}
  bool update_mobile_structure_border_fv() override { return false; }
  void convert_mobile_structure_border_fv(std::int8_t) override {}
  void copy_state_to_linked_border_fv() override {}
  void allocate_tabular_relation_border_fv() override {}
  void copy_border_1d_pw(BORDER_FV_1D&) override {}
  bool compare_levels_border_1d_pw(const NODE_1D_FV&, const NODE_1D_FV&) override { return false; }
  void set_states_border_1d_pw() override {}
  void mass_flux_border_1d_pw() override {}
  void momentum_flux_border_1d_pw() override {}
  void solve_border_state_1d_pw(double) override {}
  bool limit_flux_border_1d_pw(double, double) override { return false; }
  // From 0 on, each geometry put moves the depth by +-0.5 in turn: levels
  // that never settle.
  std::int32_t wobble = -1;
  void put_geometry_border_fv_1d(std::optional<double> area,
                                 std::optional<double> depth = std::nullopt) override {
    BORDER_FV_1D::put_geometry_border_fv_1d(area, depth);
    if (wobble >= 0) extra_unknowns()[1].center_value += (wobble++ % 2 == 0) ? 0.5 : -0.5;
  }
};

class TestMesh1DFV final : public MESH_1D_FV {
 public:
  std::vector<std::string> calls;  // the network operations called
  void init_simul() override {}
  void impose_model_parameters() override {}
  void run_simul() override {}
  void reset_simul() override {}
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
  void after_boundary_conditions_hook_1d_fv() override { calls.emplace_back("after bc"); }
  void after_computed_lists_hook_1d_fv() override { calls.emplace_back("after lists"); }
  // With make_records, the creators make the cells and borders in the
  // mesh's storage as the network's do (see create_network_records).
  bool make_records = false;
  void create_nodes_1d_fv() override;
  void create_borders_1d_fv() override;
  void read_data_1d_fv() override {}
  void find_computed_nodes_and_borders_1d_fv() override {}
  void update_computed_lists_1d_fv() override {}
  void check_numbering_1d_fv(std::int32_t) override {}
  void init_from_scenario_1d_fv(const NETWORK_1D_DESCRIPTION&) override {}
};

// Cells 1..number_of_nodes_allocated as the network makes them (sections
// attached, unknowns, sources and right-hand sides allocated, section
// values linked, width 1); borders
// 1..number_of_borders of the mesh's inner and end kinds, prepared, with
// four value records.
inline void create_network_cells(MESH_1D_FV& mesh) {
  const std::int32_t n = mesh.number_of_nodes_allocated;
  mesh.start_nodes_1d_fv(n);
  if (n > 0) mesh.make_nodes_1d_fv<TestNode1D>(1, n);
  for (NODE_1D_FV* cell : mesh.nodes) {
    cell->attach_section_node_1d_fv(mesh.number_of_section_values, mesh.section_table_option,
                                    mesh.section_table_columns);
    cell->allocate_unknowns_node_fv();
    cell->allocate_sources_node_fv();
    cell->link_section_values_node_1d_pw();
  }
}

inline void create_network_borders(MESH_1D_FV& mesh) {
  const std::int32_t n = mesh.number_of_borders;
  mesh.start_borders_1d_fv(n);
  if (n > 0) mesh.make_borders_1d_fv<TestBorder1D>(1, n);
  for (std::int32_t k = 1; k <= n; ++k) {
    BORDER_FV_1D& border = *mesh.borders[static_cast<std::size_t>(k - 1)];
    border.kind = k <= mesh.number_of_inner_borders ? mesh.inner_border_kind : mesh.end_border_kind;
    border.prepare_border_fv_1d(mesh, k);
    border.allocate_value_records_border_fv(4);
  }
}

inline void TestMesh1DFV::create_nodes_1d_fv() {
  calls.emplace_back("create nodes");
  if (make_records) create_network_cells(*this);
}

inline void TestMesh1DFV::create_borders_1d_fv() {
  calls.emplace_back("create borders");
  if (make_records) create_network_borders(*this);
}

// Each border's width record (value record 4) linked to its upstream
// cell's width, as the network does once the borders know their cells.
inline void link_border_widths(MESH_1D_FV& mesh) {
  for (BORDER_FV_1D* border : mesh.borders) {
    if (border->upstream_node != nullptr) {
      border->extra_unknowns()[3].left_value = border->upstream_node->section_values()[3];
    }
  }
}

// n cells made as the network's creator makes them: sections attached with
// the mesh's settings, unknowns allocated, section values linked. Cell k is
// at segment k of vector 1 of zone 1.
inline void make_cells(MESH_1D_FV& mesh, std::int32_t n) {
  mesh.start_nodes_1d_fv(n);
  mesh.make_nodes_1d_fv<TestNode1D>(1, n);
  for (std::int32_t k = 1; k <= n; ++k) {
    NODE_1D_FV& cell = *mesh.nodes[static_cast<std::size_t>(k - 1)];
    cell.index_i = 1;
    cell.index_j = 1;
    cell.index_k = k;
    cell.attach_section_node_1d_fv(mesh.number_of_section_values, mesh.section_table_option,
                                   mesh.section_table_columns);
    cell.allocate_unknowns_node_fv();
    cell.link_section_values_node_1d_pw();
  }
}

// One reach of n cells of width `width`, with n - 1 inner borders of kind 1
// (numbers 1 to n - 1, border k between cells k and k + 1) and two end
// borders of kind 6 (n upstream of cell 1, n + 1 downstream of cell n),
// prepared and linked.
inline void make_reach(MESH_1D_FV& mesh, std::int32_t n, double width) {
  make_cells(mesh, n);
  for (NODE_1D_FV* cell : mesh.nodes) *cell->section_values()[3] = width;
  mesh.start_borders_1d_fv(n + 1);
  if (n > 1) mesh.make_borders_1d_fv<TestBorder1D>(1, n - 1);
  mesh.make_borders_1d_fv<TestBorder1D>(n, 2);
  for (std::int32_t k = 1; k <= n + 1; ++k) {
    BORDER_FV_1D& border = *mesh.borders[static_cast<std::size_t>(k - 1)];
    border.kind = k < n ? mesh.inner_border_kind : mesh.end_border_kind;
    border.prepare_border_fv_1d(mesh, k);
  }
  const auto cell = [&](std::int32_t k) { return mesh.nodes[static_cast<std::size_t>(k - 1)]; };
  for (std::int32_t k = 1; k < n; ++k) {
    mesh.borders[static_cast<std::size_t>(k - 1)]->link_nodes_border_fv_1d(cell(k), cell(k + 1));
  }
  mesh.borders[static_cast<std::size_t>(n - 1)]->link_nodes_border_fv_1d(nullptr, cell(1));
  mesh.borders[static_cast<std::size_t>(n)]->link_nodes_border_fv_1d(cell(n), nullptr);
}

}  // namespace vorozo::test
