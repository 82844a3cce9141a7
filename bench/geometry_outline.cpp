// The outline of a 2000 x 2000 patch of cells with 1000 (and 27,000)
// one-cell holes, as the gridded arrays make it: the cell edges between the
// patch and the outside chained into rings (segments per second), then the
// rings oriented by nesting.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/zone.hpp"

namespace {

using vorozo::ZONE;

constexpr int side = 2000;

// Rows as the arrays hand them over: per edge its two ends, x then y, and
// segment number then end number.
struct Edges {
  std::vector<double> coordinates;
  std::vector<std::int32_t> labels;
  std::int32_t n = 0;
};

Edges patch_edges(int holes) {
  // Cell (i, j), 1-based, covers [i - 1, i] x [j - 1, j]; a margin of one
  // cell stays outside.
  const int width = side + 2;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(width) * width, 0);
  const auto at = [width](int i, int j) { return static_cast<std::size_t>(j) * width + i; };
  for (int j = 1; j <= side; ++j) {
    for (int i = 1; i <= side; ++i) in[at(i, j)] = 1;
  }
  // Holes on a regular lattice well inside the patch.
  const int per_row = static_cast<int>(std::ceil(std::sqrt(holes)));
  const int spacing = std::min(60, (side - 40) / per_row);
  for (int h = 0; h < holes; ++h) {
    in[at(30 + spacing * (h % per_row), 30 + spacing * (h / per_row))] = 0;
  }
  std::vector<double> x, y;
  const auto edge = [&](double x1, double y1, double x2, double y2) {
    x.push_back(x1);
    y.push_back(y1);
    x.push_back(x2);
    y.push_back(y2);
  };
  for (int j = 1; j <= side; ++j) {
    for (int i = 1; i <= side; ++i) {
      if (!in[at(i, j)]) continue;
      const double l = i - 1, r = i, b = j - 1, t = j;
      if (!in[at(i - 1, j)]) edge(l, t, l, b);
      if (!in[at(i + 1, j)]) edge(r, b, r, t);
      if (!in[at(i, j - 1)]) edge(l, b, r, b);
      if (!in[at(i, j + 1)]) edge(r, t, l, t);
    }
  }
  Edges e;
  e.n = static_cast<std::int32_t>(x.size());
  e.coordinates = x;
  e.coordinates.insert(e.coordinates.end(), y.begin(), y.end());
  e.labels.resize(2 * x.size());
  for (std::int32_t k = 0; k < e.n; ++k) {
    e.labels[k] = k / 2 + 1;
    e.labels[e.n + k] = k % 2 + 1;
  }
  return e;
}

void BM_TraceOutline(benchmark::State& state) {
  const Edges edges = patch_edges(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The call reorders its arrays: every run starts from the arrays' order.
    state.PauseTiming();
    std::vector<double> coordinates = edges.coordinates;
    std::vector<std::int32_t> labels = edges.labels;
    ZONE zone;
    state.ResumeTiming();
    zone.polygons_from_segments_zone(coordinates, labels, edges.n, 1e-8);
    benchmark::DoNotOptimize(zone.vectors.count());
    state.PauseTiming();
    zone.deallocate_zone();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (edges.n / 2));
  state.counters["segments"] = edges.n / 2;
}

void BM_OrientOutline(benchmark::State& state) {
  Edges edges = patch_edges(static_cast<int>(state.range(0)));
  ZONE zone;
  zone.polygons_from_segments_zone(edges.coordinates, edges.labels, edges.n, 1e-8);
  for (auto _ : state) zone.orient_polygons_zone();
  state.counters["rings"] = zone.vectors.count();
}

BENCHMARK(BM_TraceOutline)->Arg(1000)->Arg(27000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrientOutline)->Arg(1000)->Arg(27000)->Unit(benchmark::kMillisecond);

}  // namespace
