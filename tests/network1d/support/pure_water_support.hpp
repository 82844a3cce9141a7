// A test-only pure-water network (its set-up, creators, readers and list
// operations do nothing: the tests lay cells, borders and lists by hand)
// and a reach of pure-water cells and
// borders made in its storage as the network's creators make them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"

namespace vorozo::test {

template <class Base>
class TestNetworkOf final : public Base {
 public:
  using Base::Base;
  void init_simul() override {}
  void impose_model_parameters() override {}
  void run_simul() override {}
  void reset_simul() override {}
  void create_nodes_1d_fv() override {}
  void create_borders_1d_fv() override {}
  void read_data_1d_fv() override {}
  void find_computed_nodes_and_borders_1d_fv() override {}
  void update_computed_lists_1d_fv() override {}
};
using TestNetwork = TestNetworkOf<NETWORK_1D_FV_PW>;
using TestWetAndDryNetwork = TestNetworkOf<NETWORK_1D_FV_PW_WETANDDRY>;

// One reach of n cells (Cell, a pure-water cell class) of width `width`
// and length 1: border k (1..n-1, inner, kind 1) between cells k and k + 1,
// border n the upstream end and n + 1 the downstream end (outer, kind 6);
// every border prepared, linked, with its four value records linked to
// its cells' sections and its fluxes made.
template <class Cell = NODE_1D_PURE_WATER, class Inner = BORDER_1D_PURE_WATER>
void make_pure_water_reach(MESH_1D_FV& mesh, std::int32_t n, double width) {
  mesh.number_of_nodes = n;
  mesh.start_nodes_1d_fv(n);
  mesh.make_nodes_1d_fv<Cell>(1, n);
  for (std::int32_t k = 1; k <= n; ++k) {
    NODE_1D_FV& cell = *mesh.nodes[static_cast<std::size_t>(k - 1)];
    cell.index_i = 1;
    cell.index_j = 1;
    cell.index_k = k;
    cell.length = 1.0;
    cell.attach_section_node_1d_fv(mesh.number_of_section_values, mesh.section_table_option,
                                   mesh.section_table_columns);
    cell.allocate_unknowns_node_fv();
    cell.allocate_sources_node_fv();
    cell.link_section_values_node_1d_pw();
    *cell.section_values()[3] = width;
  }
  mesh.number_of_borders = n + 1;
  mesh.start_borders_1d_fv(n + 1);
  if (n > 1) mesh.make_borders_1d_fv<Inner>(1, n - 1);
  mesh.make_borders_1d_fv<BORDER_1D_OUTER_BC_PURE_WATER>(n, 2);
  const auto cell = [&](std::int32_t k) { return mesh.nodes[static_cast<std::size_t>(k - 1)]; };
  for (std::int32_t k = 1; k <= n + 1; ++k) {
    BORDER_FV_1D& border = *mesh.borders[static_cast<std::size_t>(k - 1)];
    border.kind = k < n ? mesh.inner_border_kind : mesh.end_border_kind;
    border.prepare_border_fv_1d(mesh, k);
    if (k < n) {
      border.link_nodes_border_fv_1d(cell(k), cell(k + 1));
    } else if (k == n) {
      border.link_nodes_border_fv_1d(nullptr, cell(1));
    } else {
      border.link_nodes_border_fv_1d(cell(n), nullptr);
    }
    border.allocate_value_records_border_fv(4);
    border.allocate_tabular_relation_border_fv();
    border.allocate_flux_values_border_fv_1d();
  }
}

// Bed z, area a and discharge q at every level of the cell, with its
// sections for them.
inline void set_cell(NODE_1D_FV& cell, double z, double a, double q) {
  const std::span<UNKNOWNS_NODE> u = cell.unknowns();
  u[0] = {z, z, z};
  u[1] = {a, a, a};
  u[2] = {q, q, q};
  cell.compute_section_node_1d_fv(kLevelCurrent);
}

template <class T = NODE_1D_PURE_WATER>
T& cell_of(MESH_1D_FV& mesh, std::int32_t k) {
  return dynamic_cast<T&>(*mesh.nodes[static_cast<std::size_t>(k - 1)]);
}
template <class T = BORDER_1D_PURE_WATER>
T& border_of(MESH_1D_FV& mesh, std::int32_t k) {
  return dynamic_cast<T&>(*mesh.borders[static_cast<std::size_t>(k - 1)]);
}

}  // namespace vorozo::test
