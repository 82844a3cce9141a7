// How much of each cell a polygon covers, on 1000 x 1000 cells: polygons of
// 10^2, 10^3 and 10^4 vertices, with the centre measure alone (the
// reference) and with both measures. Then the clipping of the cells holding
// a vertex, through the index of edges by rows and columns against the walk
// of every edge for every cell (the areas are the same bit for bit).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_coverage.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"

namespace {

using namespace vorozo;

std::vector<RingPoint> wavy_ring(int n) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<RingPoint> ring;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * std::numbers::pi * (i + 0.5 * u(random)) / n;
    const double r = 420.0 + 30.0 * std::sin(7.0 * angle) + u(random);
    ring.push_back({500.123 + r * std::cos(angle), 500.321 + r * std::sin(angle), true});
  }
  return ring;
}

void BM_CellCoverage(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool exact = state.range(1) != 0;
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = 1000;
  h.dx = h.dy = 1.0;
  QUOR_REAL_2D a;
  a.init_real_2d(h);
  VECTOR polygon;
  for (const RingPoint& p : wavy_ring(n)) polygon.add_vertex_xyz_vector(p.x, p.y);
  polygon.close_vector();
  for (auto _ : state) {
    a.cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, std::nullopt, true, exact);
    benchmark::DoNotOptimize(a.values.data());
  }
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * h.nbx * h.nby, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CellCoverage)
    ->ArgNames({"vertices", "exact"})
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The cells holding a vertex of a polygon of 10^4 vertices on unit cells.
struct Clipped {
  std::vector<RingPoint> ring = wavy_ring(static_cast<int>(1e4));
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  Clipped() {
    std::vector<bool> seen(1000 * 1000, false);
    for (const RingPoint& p : ring) {
      const auto i = static_cast<std::int32_t>(std::floor(p.x)) + 1;
      const auto j = static_cast<std::int32_t>(std::floor(p.y)) + 1;
      if (!seen[static_cast<std::size_t>((j - 1) * 1000 + i - 1)]) cells.emplace_back(i, j);
      seen[static_cast<std::size_t>((j - 1) * 1000 + i - 1)] = true;
    }
  }
};

void BM_ClipWalkingEveryEdge(benchmark::State& state) {
  const Clipped c;
  std::vector<std::int32_t> all(c.ring.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::int32_t>(k);
  for (auto _ : state) {
    double sum = 0.0;
    for (const auto& [i, j] : c.cells) {
      sum += doubled_area_in_square(c.ring, all, {i - 1.0, j - 1.0, 1.0, 1.0});
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cells"] = static_cast<double>(c.cells.size());
}
BENCHMARK(BM_ClipWalkingEveryEdge)->Unit(benchmark::kMillisecond);

void BM_ClipThroughTheEdgeIndex(benchmark::State& state) {
  const Clipped c;
  std::vector<bool> columns(1000, false);
  std::vector<bool> rows(1000, false);
  for (const auto& [i, j] : c.cells) {
    columns[static_cast<std::size_t>(i - 1)] = true;
    rows[static_cast<std::size_t>(j - 1)] = true;
  }
  std::vector<std::int32_t> edges;
  for (auto _ : state) {
    const RingEdgeIndex index(c.ring, 0.0, 0.0, 1.0, 1.0, 1000, 1000, columns, rows);
    double sum = 0.0;
    for (const auto& [i, j] : c.cells) {
      index.edges_of_cell(i, j, edges);
      sum += doubled_area_in_square(c.ring, edges, {i - 1.0, j - 1.0, 1.0, 1.0});
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["cells"] = static_cast<double>(c.cells.size());
}
BENCHMARK(BM_ClipThroughTheEdgeIndex)->Unit(benchmark::kMillisecond);

}  // namespace
