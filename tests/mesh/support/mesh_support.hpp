// Concrete stand-ins of the abstract grids for the tests: every operation a
// kind must supply does nothing, and the time loop is the root's contract
// with a step that only counts itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo::test {

// The values a record's array views, to compare with a vector.
template <class T>
std::vector<std::remove_const_t<T>> values(std::span<T> viewed) {
  return {viewed.begin(), viewed.end()};
}

// A node's or border's array (which) made afresh with exactly these values.
template <class Record, class Which>
std::span<double> set_values(Record& record, Which which, std::initializer_list<double> values) {
  const std::span<double> made =
      record.size_values(which, static_cast<std::int32_t>(values.size()));
  std::copy(values.begin(), values.end(), made.begin());
  return made;
}
inline std::span<UNKNOWNS_NODE> set_unknowns(NODE_FV& node,
                                             std::initializer_list<UNKNOWNS_NODE> values) {
  const std::span<UNKNOWNS_NODE> made =
      node.size_unknowns(static_cast<std::int32_t>(values.size()));
  std::copy(values.begin(), values.end(), made.begin());
  return made;
}
// A finite-difference node's real (integer) values made afresh with
// exactly these; none leave the array as it is.
inline std::span<double> set_reals(NODE_FD& node, const std::vector<double>& values) {
  node.size_values(static_cast<std::int32_t>(values.size()), 0, false);
  std::copy(values.begin(), values.end(), node.real_values().begin());
  return node.real_values();
}
inline std::span<std::int32_t> set_integers(NODE_FD& node,
                                            const std::vector<std::int32_t>& values) {
  node.size_values(0, static_cast<std::int32_t>(values.size()), false);
  std::copy(values.begin(), values.end(), node.integer_values().begin());
  return node.integer_values();
}
inline std::span<UNKNOWNS_BORDER> set_unknowns(
    BORDER_FV& border, std::initializer_list<UNKNOWNS_BORDER> values,
    FV_BORDER_STORE::Array which = FV_BORDER_STORE::kUnknowns) {
  const std::span<UNKNOWNS_BORDER> made =
      border.size_unknowns(which, static_cast<std::int32_t>(values.size()));
  std::copy(values.begin(), values.end(), made.begin());
  return made;
}

template <class Base>
class Concrete : public Base {
 public:
  void init_simul() override {}
  void impose_model_parameters() override {}
  void run_simul() override {}
  void reset_simul() override {}
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP*, std::int32_t*) override {}
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(std::int32_t,
                                                                    const EXCHANGE_ZONE*) override {
    return std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  }
  void add_exchange_list(std::int32_t, std::int32_t, const EXCHANGE_LIST_OF_VERTEX&,
                         ExchangeHandle&) override {}
  void get_exchange_values(std::span<double>, std::int32_t, std::int32_t, std::int32_t) override {}
  void put_exchange_values(std::span<const double>, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
};

class TestMesh1D final : public Concrete<MESH_1D> {};

template <class Base>
class Concrete2D : public Concrete<Base> {
 public:
  void write_parameters_mesh_2d() override {}
  void read_parameters_mesh_2d() override {}
};

class TestMesh2D final : public Concrete2D<MESH_2D> {};
class TestMesh3D final : public Concrete2D<MESH_3D> {};

// The 2-D finite-volume record with the model's operations left empty: dry
// when the test says so, no merge, no readers.
class TestMesh2DFV final : public Concrete2D<MESH_2D_FV> {
 public:
  bool dry = false;
  bool is_dry_node_2d_fv(NODE_2D_FV&, std::int8_t) override { return dry; }
  std::array<bool, 4> choose_merge_neighbour_node_2d_fv(NODE_2D_FV&, std::int32_t,
                                                        std::int32_t) override {
    return {};
  }
  std::unique_ptr<QUOR_REAL_2D> read_topography_2d_fv() override { return nullptr; }
  std::unique_ptr<QUOR_REAL_2D> read_cutcells_2d_fv() override { return nullptr; }
  void read_cut_cell_conveyance_2d_fv() override {}
  void read_cut_cell_polygons_2d_fv() override {}
  void complete_cutcell_borders_2d_fv() override {}
  // A fresh cell-to-node table of the mesh's grid.
  void init_node_numbers() { init_node_numbers_mesh_2d(node_numbers); }
  // The model's operations: what the test hands in, and a record of the
  // late operations called.
  std::function<void(NODE_2D_FV&, std::int8_t)> on_dispatch;
  std::vector<int> late_calls;
  void dispatch_node_2d_fv(NODE_2D_FV& node, std::int8_t code) override {
    if (on_dispatch) on_dispatch(node, code);
  }
  void late_operation_1_2d_fv() override { late_calls.push_back(1); }
  void late_operation_2_2d_fv() override { late_calls.push_back(2); }
  double* get_pointer_to_unknown(std::int32_t which, const CellAddress& cell) override {
    return MESH_2D_FV::get_pointer_to_unknown(which, cell);
  }
  // The mesh's own exchanges, not the stand-ins' empty ones.
  std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> get_exchange_coordinates(
      std::int32_t selector, const EXCHANGE_ZONE* zone) override {
    return MESH_2D_FV::get_exchange_coordinates(selector, zone);
  }
  void add_exchange_list(std::int32_t quantity, std::int32_t side,
                         const EXCHANGE_LIST_OF_VERTEX& points, ExchangeHandle& handle) override {
    MESH_2D_FV::add_exchange_list(quantity, side, points, handle);
  }
  void get_exchange_values(std::span<double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override {
    MESH_2D_FV::get_exchange_values(values, n, m, k);
  }
  void put_exchange_values(std::span<const double> values, std::int32_t n, std::int32_t m,
                           std::int32_t k) override {
    MESH_2D_FV::put_exchange_values(values, n, m, k);
  }
};

// The masks, nodes and cell-to-node table of a mesh whose origin and cell
// sizes are set, on a mask given row by row from the top ('#' active). The
// nodes are made and numbered as the mesher does: inner cells first, then
// edge cells, each group from the highest i down and within it from the
// highest j down; each at its cell's centre.
inline void fill_masked_mesh_2d_fv(TestMesh2DFV& mesh, const std::vector<std::string>& rows) {
  mesh.ny = static_cast<std::int32_t>(rows.size());
  mesh.nx = static_cast<std::int32_t>(rows.front().size());
  mesh.active_mask.allocate(mesh.nx, mesh.ny);
  mesh.active_view_2d.associate(mesh.active_mask);
  for (std::int32_t j = 1; j <= mesh.ny; ++j) {
    for (std::int32_t i = 1; i <= mesh.nx; ++i) {
      const char c = rows[static_cast<std::size_t>(mesh.ny - j)][static_cast<std::size_t>(i - 1)];
      mesh.active_view_2d(i, j) = c == '#' ? 1 : 0;
    }
  }
  mesh.allocate_nodes_mesh_2d();
  mesh.create_nodes_2d_fv();
  mesh.init_node_numbers();
  std::int32_t k = 0;
  for (const bool inner : {true, false}) {
    for (std::int32_t i = mesh.nx; i >= 1; --i) {
      for (std::int32_t j = mesh.ny; j >= 1; --j) {
        if (mesh.active_view_2d(i, j) == 0 || (mesh.border_view_2d(i, j) == 0) != inner) continue;
        NODE_2D_FV& node = *mesh.all_nodes[static_cast<std::size_t>(k)];
        node.index_i = i;
        node.index_j = j;
        node.set_position(
            {cell_centre(i, mesh.origin.x, mesh.dx), cell_centre(j, mesh.origin.y, mesh.dy)});
        mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i, j, ++k);
      }
    }
  }
}

// A 2 x 2 mesh of unit cells, three of them with a node of two unknowns
// and one source term: what the zone readers' fuzz targets link cells to.
inline void fill_small_source_mesh_2d_fv(TestMesh2DFV& mesh) {
  mesh.dx = mesh.dy = 1.0;
  mesh.cell_measure = 1.0;
  mesh.unknown_count = 2;
  mesh.node_array_size_b = 1;
  fill_masked_mesh_2d_fv(mesh, {"##", ".#"});
}

}  // namespace vorozo::test
