// A front ordering and a region fill over 3000 x 3000 cells (every cell but
// a scatter of holes has a node), in nodes per second, next to a plain
// breadth-first walk over the same links with a byte per node as the
// reference in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/cell_region_2d.hpp"
#include "mesh/mesh_2d_fd.hpp"

namespace vorozo {
namespace {

class BenchGrid final : public MESH_2D_FD {
 public:
  void init_simul() override {}
};

constexpr std::int32_t kSide = 3000;

BenchGrid& grid() {
  static std::unique_ptr<BenchGrid> g = [] {
    auto b = std::make_unique<BenchGrid>();
    b->nx = b->ny = kSide;
    b->dx = b->dy = 1.0;
    b->origin.init_vertex(0.0, 0.0);
    b->active_mask.allocate(kSide, kSide);
    b->active_view_2d.associate(b->active_mask);
    for (std::int32_t i = 1; i <= kSide; ++i)
      for (std::int32_t j = 1; j <= kSide; ++j)
        b->active_mask(i, j) = (i * 7 + j * 13) % 29 == 0 ? 0 : 1;
    b->allocate_nodes_mesh_2d();
    b->create_nodes_mesh_2d_fd();
    b->list_grid_nodes_mesh_2d_fd();
    return b;
  }();
  return *g;
}

NODE_2D_FD& seed(const BenchGrid& g) {
  return *g.node(g.node_at_ij(kSide / 2, kSide / 2 + 1));
}

// Breadth first over the links, positions kept in a byte per node.
std::int64_t plain_walk(const BenchGrid& g, std::vector<std::uint8_t>& seen,
                        std::vector<const NODE_2D_FD*>& queue) {
  seen.assign(g.nodes.size() + 1, 0);
  queue.clear();
  queue.push_back(&seed(g));
  seen[static_cast<std::size_t>(g.node_at_ij(seed(g).index_i, seed(g).index_j))] = 1;
  for (std::size_t p = 0; p < queue.size(); ++p) {
    for (const NODE_2D_FD* q : queue[p]->neighbours) {
      if (q == nullptr) continue;
      auto& s = seen[static_cast<std::size_t>(g.node_at_ij(q->index_i, q->index_j))];
      if (s == 0) {
        s = 1;
        queue.push_back(q);
      }
    }
  }
  return static_cast<std::int64_t>(queue.size());
}

template <class Walk>
void measure(benchmark::State& state, Walk walk) {
  BenchGrid& g = grid();
  std::vector<std::uint8_t> seen;
  std::vector<const NODE_2D_FD*> queue;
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
