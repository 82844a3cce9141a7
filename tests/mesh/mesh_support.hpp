// Concrete stand-ins of the abstract grids for the tests: every operation a
// kind must supply does nothing, and the time loop is the root's contract
// with a step that only counts itself.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "mesh/mesh_2d_fv.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo::test {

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
  // A fresh cell-to-node table of the mesh's grid.
  void init_node_numbers() { init_node_numbers_mesh_2d(node_numbers); }
};

}  // namespace vorozo::test
