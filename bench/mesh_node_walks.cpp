// A front ordering and a region fill over 3000 x 3000 cells (every cell but
// a scatter of holes has a node), in nodes per second, next to a plain
// breadth-first walk over the active mask (cell offsets, a byte per cell) as
// the reference in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/cell_region_2d.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

#include "mesh/support/fd_grid_support.hpp"

namespace vorozo {
namespace {

using BenchGrid = test::TestMesh2DFD;

constexpr std::int32_t kSide = 3000;

BenchGrid& grid() {
  static const std::unique_ptr<BenchGrid> g = test::built_grid(
      kSide, kSide, 1.0, 1.0, 0.0, 0.0, [](int i, int j) { return (i * 7 + j * 13) % 29 != 0; });
  return *g;
}

NODE_2D_FD& seed(const BenchGrid& g) {
  return *g.node(g.node_at_ij(kSide / 2, kSide / 2 + 1));
}

// Breadth first over the active mask itself: cell offsets in a queue, a
// byte per cell, neighbours by index arithmetic; no node is touched.
std::int64_t plain_walk(const BenchGrid& g, std::vector<std::uint8_t>& seen,
                        std::vector<std::int32_t>& queue) {
  const std::int32_t nx = g.nx, ny = g.ny;
  seen.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0);
  const std::int8_t* active = g.active_mask.data();
  const NODE_2D_FD& s = seed(g);
  queue.clear();
  queue.push_back((s.index_j - 1) * nx + s.index_i - 1);
  seen[static_cast<std::size_t>(queue.front())] = 1;
  const auto visit = [&](std::int32_t c) {
    if (active[c] > 0 && seen[static_cast<std::size_t>(c)] == 0) {
      seen[static_cast<std::size_t>(c)] = 1;
      queue.push_back(c);
    }
  };
  for (std::size_t p = 0; p < queue.size(); ++p) {
    const std::int32_t c = queue[p];
    const std::int32_t i = c % nx, j = c / nx;
    if (i > 0) visit(c - 1);
    if (i + 1 < nx) visit(c + 1);
    if (j + 1 < ny) visit(c + nx);
    if (j > 0) visit(c - nx);
  }
  return static_cast<std::int64_t>(queue.size());
}

template <class Walk>
void measure(benchmark::State& state, Walk walk) {
  BenchGrid& g = grid();
  std::vector<std::uint8_t> seen;
  std::vector<std::int32_t> queue;
  double walk_seconds = 0.0, reference_seconds = 0.0;
  std::int64_t nodes = 0, reference_nodes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    nodes += walk(g);
    const auto t1 = std::chrono::steady_clock::now();
    reference_nodes += plain_walk(g, seen, queue);
    const auto t2 = std::chrono::steady_clock::now();
    walk_seconds += std::chrono::duration<double>(t1 - t0).count();
    reference_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["Mnodes_per_s"] = 1e-6 * static_cast<double>(nodes) / walk_seconds;
  state.counters["reference_Mnodes_per_s"] =
      1e-6 * static_cast<double>(reference_nodes) / reference_seconds;
  state.counters["ratio"] = (static_cast<double>(nodes) / walk_seconds) /
                            (static_cast<double>(reference_nodes) / reference_seconds);
}

void BM_FrontOrdering(benchmark::State& state) {
  measure(state, [](BenchGrid& g) { return g.order_nodes_from_seed_mesh_2d_fd(seed(g)); });
}
BENCHMARK(BM_FrontOrdering)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegionFill(benchmark::State& state) {
  measure(state, [](BenchGrid& g) {
    CELL_REGION_2D region;
    NODE_2D_FD& s = seed(g);
    region.init_cell_region_at_cell_2d(s.index_i, s.index_j, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, 500);
    region.add_neighbours_cell_region_2d(s);
    region.count_cells_cell_region_2d();
    return static_cast<std::int64_t>(region.nb_cells);
  });
}
BENCHMARK(BM_RegionFill)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vorozo
