// Building and numbering the trees of a river network of n reaches, ends
// per second, against sorting the ends' x with std::sort in the same run.
// Both should grow as n log n.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "geometry/tree_zones.hpp"

namespace {

using vorozo::TREE_ZONES;
using vorozo::VECTOR;

// A random tree of reaches grown from an outlet: each new reach runs from
// a new point down to a point already in the network.
std::unique_ptr<TREE_ZONES> river_network(std::int64_t n) {
  std::mt19937 random(42);
  std::uniform_real_distribution<double> step(-100.0, 100.0);
  std::vector<std::pair<double, double>> points{{0.0, 0.0}};
  std::vector<double> z{0.0};
  auto set = std::make_unique<TREE_ZONES>();
  vorozo::ZONE& zone = set->add_new_zone_zones();
  zone.vectors.set_step(static_cast<std::int32_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::size_t down =
        std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(random);
    const auto [x, y] = points[down];
    const std::pair<double, double> up{x + step(random), y + step(random)};
    VECTOR& reach = zone.add_new_vector_zone();
    reach.add_vertex_xyz_vector(up.first, up.second, z[down] + 1.0);
    reach.add_vertex_xyz_vector((x + up.first) / 2, (y + up.second) / 2, z[down] + 0.5);
    reach.add_vertex_xyz_vector(x, y, z[down]);
    points.push_back(up);
    z.push_back(z[down] + 1.0);
  }
  return set;
}

void BM_BuildAndNumberTrees(benchmark::State& state) {
  auto set = river_network(state.range(0));
  for (auto _ : state) {
    set->create_trees_tree_zones();
    set->number_nodes_tree_zones(1000000000, 2000000000);
    benchmark::DoNotOptimize(set->tree(1).root_key);
    set->reset_trees_tree_zones();
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_SortEndsReference(benchmark::State& state) {
  auto set = river_network(state.range(0));
  std::vector<double> ends;
  for (const auto& v : set->zones(1)->vectors) {
    ends.push_back(v->first()->vertex->x);
    ends.push_back(v->last()->vertex->x);
  }
  std::vector<double> work;
  for (auto _ : state) {
    work = ends;
    std::sort(work.begin(), work.end());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * state.range(0));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_BuildAndNumberTrees)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_SortEndsReference)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity(benchmark::oNLogN);
