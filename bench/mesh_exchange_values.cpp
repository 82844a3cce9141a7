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
#include "mesh/fv2d/mesh_2d_fv.hpp"
// The stand-in of the 2-D model, shared with the tests.
#include "mesh/support/mesh_support.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kNx = 400;
constexpr std::int32_t kNy = 250;
constexpr std::int32_t kPoints = kNx * kNy;
constexpr std::int32_t kValues = 4;

// Every cell of a kNx x kNy grid a node with kValues unknowns, every cell
// centre registered for the unknowns; returns the list number.
std::int32_t register_cells(test::TestMesh2DFV& mesh) {
  mesh.nx = kNx;
  mesh.ny = kNy;
  mesh.dx = 0.1;
  mesh.dy = 0.3;
  mesh.origin.x = 254321.7;
  mesh.origin.y = 131234.9;
  mesh.unknown_count = kValues;
  mesh.active_cell_count = mesh.node_count = kPoints;
  mesh.create_nodes_2d_fv();
  mesh.init_node_numbers();
  EXCHANGE_LIST_OF_VERTEX points;
  points.allocate_exchange_list_of_vertex(kPoints);
  std::int32_t k = 0;
  for (std::int32_t i = 1; i <= kNx; ++i) {
    for (std::int32_t j = 1; j <= kNy; ++j) {
      mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i, j, ++k);
      points.point(k).init_vertex(cell_centre(i, mesh.origin.x, mesh.dx),
                                  cell_centre(j, mesh.origin.y, mesh.dy));
    }
  }
  ExchangeHandle handle;
  mesh.add_exchange_list(6, EXCHANGE_LIST::kServedByNodes, points, handle);
  return handle.list_number;
}

struct Fixture {
  test::TestMesh2DFV mesh;
  std::int32_t list = 0;
  std::vector<double> values;
  Fixture() : list(register_cells(mesh)), values(static_cast<std::size_t>(kPoints) * kValues) {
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

// What the layout bounds an exchange to: the same values moved between the
// caller's columns and the previous level of every node's unknowns, node
// after node in the store's rows, with no list, no check and no look-up.
void BM_NodeRowsBoundPut(benchmark::State& state) {
  Fixture& f = fixture();
  const std::span<UNKNOWNS_NODE> rows = f.mesh.node_values.unknowns.dense();
  for (auto _ : state) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPoints); ++i) {
      UNKNOWNS_NODE* u = rows.data() + i * kValues;
      for (std::size_t j = 0; j < static_cast<std::size_t>(kValues); ++j) {
        u[j].previous_value = f.values[j * kPoints + i];
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kValues);
}

void BM_NodeRowsBoundGet(benchmark::State& state) {
  Fixture& f = fixture();
  const std::span<UNKNOWNS_NODE> rows = f.mesh.node_values.unknowns.dense();
  std::vector<double> out(f.values.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(kPoints); ++i) {
      const UNKNOWNS_NODE* u = rows.data() + i * kValues;
      for (std::size_t j = 0; j < static_cast<std::size_t>(kValues); ++j) {
        out[j * kPoints + i] = u[j].previous_value;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints * kValues);
}

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_NodeRowsBoundPut);
BENCHMARK(BM_NodeRowsBoundGet);
BENCHMARK(BM_PutExchangeValues);
BENCHMARK(BM_GetExchangeValues);

}  // namespace
