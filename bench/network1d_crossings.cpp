// The crossings of the cross lines of one sinuous reach of 10^4 borders
// (the pair search with its box test, then the grouping into crossing
// points), beside one pass over the same pairs of lines that only tests
// their boxes, built from the same lines in each iteration.
//
// Counters: pairs_per_second of the search, plain_pairs_per_second of the
// box pass, crossings_to_boxes_ratio (the search's time over the pass's),
// candidates and crossing_points found.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "network1d/cross_lines_1d_fv.hpp"
#include "network1d/mesh_1d_fv.hpp"
// The stand-in cells of the network, shared with the tests.
#include "network1d/support/network_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kBorders = 10000;

struct Box {
  double x_min, x_max, y_min, y_max;
};

// A reach of kBorders vertices 1 m apart in x winding with amplitude 8 m
// over 40 m: lines of 10 m cross on the inside of every bend.
struct SinuousReach {
  test::TestMesh1DFV mesh;
  SinuousReach() {
    mesh.make_records = true;
    mesh.cross_line_length = 10.0;
    mesh.skeleton.add_new_zone_zones();
    auto v = std::make_shared<VECTOR>();
    for (std::int32_t k = 0; k < kBorders; ++k) {
      const double x = k;
      v->add_vertex_xyz_vector(x, 8.0 * std::sin(2.0 * std::numbers::pi * x / 40.0), 0.0);
    }
    ZONE& zone = *mesh.skeleton.zones(1);
    v->parent_zone = &zone;
    zone.vectors.add_to_list_of_vector(v);
    v->index = 1;
    mesh.mesher_1d_fv();
    mesh.check_boundary_conditions_1d_fv();
  }
};

void BM_CrossLineCrossings(benchmark::State& state) {
  SinuousReach reach;
  const ZONE& zone = *reach.mesh.right_cross_lines->zones(1);
  const std::int32_t n = zone.vectors.count();
  double search = 0.0;
  double boxes = 0.0;
  std::size_t candidates = 0;
  std::int32_t points = 0;
  std::int64_t overlaps = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    const CrossLineCandidates c = find_cross_line_candidates(zone);
    const CrossLineCrossings g = group_cross_line_candidates(c);
    auto t1 = Clock::now();
    candidates = c.size();
    points = g.count();
    benchmark::DoNotOptimize(points);
    search += std::chrono::duration<double>(t1 - t0).count();

    t0 = Clock::now();
    std::vector<Box> box(static_cast<std::size_t>(n));
    for (std::int32_t i = 1; i <= n; ++i) {
      const VECTOR& v = *zone.vectors(i);
      const VERTEX& a = *v.first()->vertex;
      const VERTEX& b = *v.last()->vertex;
      box[static_cast<std::size_t>(i - 1)] = {std::min(a.x, b.x), std::max(a.x, b.x),
                                              std::min(a.y, b.y), std::max(a.y, b.y)};
    }
    overlaps = 0;
    for (std::int32_t i = 0; i < n; ++i) {
      const Box& p = box[static_cast<std::size_t>(i)];
      for (std::int32_t j = i + 1; j < n; ++j) {
        const Box& q = box[static_cast<std::size_t>(j)];
        overlaps +=
            !(p.x_max < q.x_min || q.x_max < p.x_min || p.y_max < q.y_min || q.y_max < p.y_min);
      }
    }
    benchmark::DoNotOptimize(overlaps);
    t1 = Clock::now();
    boxes += std::chrono::duration<double>(t1 - t0).count();
  }
  const double pairs = 0.5 * n * (n - 1.0) * static_cast<double>(state.iterations());
  state.counters["pairs_per_second"] = pairs / search;
  state.counters["plain_pairs_per_second"] = pairs / boxes;
  state.counters["crossings_to_boxes_ratio"] = search / boxes;
  state.counters["candidates"] = static_cast<double>(candidates);
  state.counters["crossing_points"] = points;
  state.counters["box_overlaps"] = static_cast<double>(overlaps);
}
BENCHMARK(BM_CrossLineCrossings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
