// The 2-D finite-volume mesh's exchange values: put and get of 4 values at
// each of 10^5 points served by nodes (the unknowns' previous level), next
// to a plain copy of the same column-major array. Items are values.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid.hpp"
#include "mesh/mesh_2d_fv.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kNx = 400;
constexpr std::int32_t kNy = 250;
constexpr std::int32_t kPoints = kNx * kNy;
constexpr std::int32_t kValues = 4;

// A mesh whose model operations do nothing: every cell a node.
class BenchMesh final : public MESH_2D_FV {
 public:
  void init_simul() override {}
  void impose_model_parameters() override {}
  void run_simul() override {}
  void reset_simul() override {}
  void update_from_parameters(DYNAMIC_LIST_OF_GROUP*, std::int32_t*) override {}
  double* get_pointer_to_unknown(std::int32_t, const CellAddress&) override { return nullptr; }
  INFILTRATION_ZONE* get_infiltration_zone(std::int32_t) override { return nullptr; }
  void write_parameters_mesh_2d() override {}
  void read_parameters_mesh_2d() override {}
  bool is_dry_node_2d_fv(NODE_2D_FV&, std::int8_t) override { return false; }
  std::array<bool, 4> choose_merge_neighbour_node_2d_fv(NODE_2D_FV&, std::int32_t,
                                                        std::int32_t) override {
    return {};
  }
  std::unique_ptr<QUOR_REAL_2D> read_topography_2d_fv() override { return nullptr; }
  std::unique_ptr<QUOR_REAL_2D> read_cutcells_2d_fv() override { return nullptr; }
  void read_cut_cell_conveyance_2d_fv() override {}
  void read_cut_cell_polygons_2d_fv() override {}
  void dispatch_node_2d_fv(NODE_2D_FV&, std::int8_t) override {}
  void late_operation_1_2d_fv() override {}
  void late_operation_2_2d_fv() override {}

  // Registers every cell centre for the unknowns; returns the list number.
  std::int32_t build() {
    nx = kNx;
    ny = kNy;
    dx = 0.1;
    dy = 0.3;
    origin.x = 254321.7;
    origin.y = 131234.9;
    unknown_count = kValues;
    active_cell_count = node_count = kPoints;
    create_nodes_2d_fv();
    init_node_numbers_mesh_2d(node_numbers);
    EXCHANGE_LIST_OF_VERTEX points;
    points.allocate_exchange_list_of_vertex(kPoints);
    std::int32_t k = 0;
    for (std::int32_t i = 1; i <= kNx; ++i) {
      for (std::int32_t j = 1; j <= kNy; ++j) {
        node_numbers.set_node_at_ij_nodes_mb_2d(i, j, ++k);
        points.point(k).init_vertex(cell_centre(i, origin.x, dx), cell_centre(j, origin.y, dy));
      }
    }
    ExchangeHandle handle;
    add_exchange_list(6, EXCHANGE_LIST::kServedByNodes, points, handle);
    return handle.list_number;
  }
};

struct Fixture {
  BenchMesh mesh;
  std::int32_t list = 0;
  std::vector<double> values;
  Fixture() : list(mesh.build()), values(static_cast<std::size_t>(kPoints) * kValues) {
    for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<double>(v);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_PutExchangeValues(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.mesh.put_exchange_values(f.values, kPoints, kValues, f.list);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kValues);
}

void BM_GetExchangeValues(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> out(f.values.size());
  for (auto _ : state) {
    f.mesh.get_exchange_values(out, kPoints, kValues, f.list);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kValues);
}

// Reference: a plain copy of the same array.
void BM_PlainCopy(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> out(f.values.size());
  for (auto _ : state) {
    std::copy(f.values.begin(), f.values.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kValues);
}

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_PutExchangeValues);
BENCHMARK(BM_GetExchangeValues);

}  // namespace
