// The whole treatment of a drawn river network into branches (working copy
// of one polyline per segment, duplicates set aside, ends cut and
// connected, branches walked), segments per second, against the copy and
// one tree building of the same network in the same run: the treatment
// builds the trees three times besides its searches, so a ratio of a few
// says that no search grows faster than the sorts.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "geometry/tree_zones.hpp"

namespace {

using vorozo::TREE_ZONES;
using vorozo::VECTOR;

// A river grown from an outlet: polylines of four segments, each starting
// at a point already drawn and heading away from the outlet, some
// tributaries starting 0.05 off their point so that the connection moves
// them; n segments in all.
std::unique_ptr<TREE_ZONES> drawn_network(std::int64_t n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> turn(-0.6, 0.6);
  std::vector<std::pair<double, double>> points{{0.0, 0.0}};
  auto set = std::make_unique<TREE_ZONES>();
  vorozo::ZONE& zone = set->add_new_zone_zones();
  zone.vectors.set_step(static_cast<std::int32_t>(n / 4 + 1));
  for (std::int64_t made = 0; made < n; made += 4) {
    const std::size_t from =
        std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(random);
    auto [x, y] = points[from];
    VECTOR& polyline = zone.add_new_vector_zone();
    polyline.add_vertex_xyz_vector(x + (made % 40 == 0 ? 0.05 : 0.0), y);
    double heading = std::atan2(y, x) + turn(random);
    for (int k = 0; k < 4; ++k) {
      heading += turn(random);
      x += 20.0 * std::cos(heading);
      y += 20.0 * std::sin(heading);
      polyline.add_vertex_xyz_vector(x, y);
      points.emplace_back(x, y);
    }
  }
  return set;
}

constexpr std::int64_t segments = 20000;

void BM_ProcessTrees(benchmark::State& state) {
  const auto set = drawn_network(state.range(0));
  for (auto _ : state) {
    auto result = set->process_trees_tree_zones(0.1);
    benchmark::DoNotOptimize(result->zones.count());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CopyAndBuildTreesReference(benchmark::State& state) {
  const auto set = drawn_network(state.range(0));
  for (auto _ : state) {
    auto copy = set->copy_to_tree_zones();
    copy->create_trees_tree_zones();
    benchmark::DoNotOptimize(copy->nb_trees());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ProcessTrees)->Arg(segments)->Arg(segments / 10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAndBuildTreesReference)
    ->Arg(segments)
    ->Arg(segments / 10)
    ->Unit(benchmark::kMillisecond);
