// The terrain correction at scale: a synthetic 4000 x 4000 terrain in
// integer centimetres (a tilted smooth relief whose waves close basins of
// every size, a little noise, and wide flat shelves), every figure in one
// run beside its reference.
//
// - BM_PriorityFlood: the reference, a plain Priority-Flood (a heap of the
//   edge cells, each cell raised to the level it is reached at, 8
//   neighbours) over the same contiguous array. Published anchor: about
//   2.5 M cells/s per core.
// - BM_FillCall: one depression-filling call (no breach, stencil 9) on the
//   raw terrain; fill_to_flood_ratio and cpu_fill_to_flood_ratio are its
//   wall-clock and processor times over the flood's, run in the same
//   iteration; pits is the call's count.
// - BM_FlatCorrection: one flat-zone correction on the terrain the fills
//   leave (fills repeated until their count repeats, outside the timing):
//   its time, the raising sweeps it ran, and cells/s beside the fill's.
// - BM_CorrectionLoop: the whole loop from the raw terrain, with the fill
//   calls, series and flat sweeps it needed.
//
// cells_per_s is in processor time of the process (Google Benchmark's rate):
// the wall clock of a shared machine counts the others' work too.
//
// VOROZO_BENCH_SIDE sets another side for a quick look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/console.hpp"
#include "hydrology/terrain_correction.hpp"
#include "hydrology_synthetic_terrain.hpp"

namespace {

using namespace vorozo;
using bench::thread_seconds;
using Clock = std::chrono::steady_clock;

std::int32_t side() {
  static const std::int32_t s = [] {
    const char* text = std::getenv("VOROZO_BENCH_SIDE");
    return text != nullptr ? std::max(5, std::atoi(text)) : 4000;
  }();
  return s;
}

struct RawTerrain {
  std::int32_t n = 0;
  std::vector<std::int64_t> z;
  std::vector<std::uint8_t> outside;
  std::int64_t top = 0;
};

// The synthetic terrain in the drainage grid's default units (6 decimals
// of the metre, the centimetres it holds times 10^4).
const RawTerrain& raw_terrain() {
  static const RawTerrain t = [] {
    const bench::SyntheticTerrain s = bench::synthetic_terrain(side());
    RawTerrain r;
    r.n = s.n;
    r.outside = s.outside;
    r.z.resize(s.cm.size());
    for (std::size_t c = 0; c < s.cm.size(); ++c) r.z[c] = s.cm[c] * 10000;
    r.top = s.top * 10000;
    return r;
  }();
  return t;
}

TerrainView view_of(std::vector<std::int64_t>& z, const RawTerrain& r) {
  TerrainView v;
  v.nbx = r.n;
  v.nby = r.n;
  v.z = z.data();
  v.outside = r.outside.data();
  return v;
}

// The reference: cells leave the heap lowest first; a cell reached from a
// lower level than its own keeps its own, otherwise it takes that level.
void priority_flood(std::vector<std::int64_t>& z, std::int32_t n,
                    std::vector<std::uint8_t>& closed) {
  using Entry = std::pair<std::int64_t, std::uint32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  std::fill(closed.begin(), closed.end(), 0);
  const auto at = [n](std::int32_t i, std::int32_t j) {
    return static_cast<std::uint32_t>(j) * static_cast<std::uint32_t>(n) +
           static_cast<std::uint32_t>(i);
  };
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (i == 0 || j == 0 || i == n - 1 || j == n - 1) {
        closed[at(i, j)] = 1;
        open.emplace(z[at(i, j)], at(i, j));
      }
    }
  }
  while (!open.empty()) {
    const auto [level, c] = open.top();
    open.pop();
    const auto ci = static_cast<std::int32_t>(c % static_cast<std::uint32_t>(n));
    const auto cj = static_cast<std::int32_t>(c / static_cast<std::uint32_t>(n));
    for (std::int32_t s = 1; s < 9; ++s) {
      const std::int32_t i = ci + stencil_di[s];
      const std::int32_t j = cj + stencil_dj[s];
      if (i < 0 || j < 0 || i >= n || j >= n || closed[at(i, j)] != 0) continue;
      closed[at(i, j)] = 1;
      std::int64_t& zn = z[at(i, j)];
      zn = std::max(zn, level);
      open.emplace(zn, at(i, j));
    }
  }
}

double cells() {
  return static_cast<double>(side()) * static_cast<double>(side());
}

void BM_PriorityFlood(benchmark::State& state) {
  const RawTerrain& r = raw_terrain();
  std::vector<std::int64_t> z;
  std::vector<std::uint8_t> closed(r.z.size());
  for (auto _ : state) {
    state.PauseTiming();
    z = r.z;
    state.ResumeTiming();
    priority_flood(z, r.n, closed);
    benchmark::DoNotOptimize(z.data());
  }
  state.counters["cells_per_s"] = benchmark::Counter(
      cells() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FillCall(benchmark::State& state) {
  const RawTerrain& r = raw_terrain();
  std::vector<std::int64_t> z;
  std::vector<std::uint8_t> closed(r.z.size());
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  double fill_wall = 0.0, fill_cpu = 0.0, flood_wall = 0.0, flood_cpu = 0.0;
  std::int32_t pits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    z = r.z;
    quiet.clear();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    const double c0 = thread_seconds();
    pits = fill_depressions(view_of(z, r), r.top, 0, 9, CorrectionOutput{false});
    fill_cpu += thread_seconds() - c0;
    fill_wall += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    z = r.z;
    const auto t1 = Clock::now();
    const double c1 = thread_seconds();
    priority_flood(z, r.n, closed);
    flood_cpu += thread_seconds() - c1;
    flood_wall += std::chrono::duration<double>(Clock::now() - t1).count();
    state.ResumeTiming();
  }
  state.counters["cells_per_s"] = benchmark::Counter(
      cells() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["pits"] = pits;
  state.counters["fill_to_flood_ratio"] = fill_wall / flood_wall;
  state.counters["cpu_fill_to_flood_ratio"] = fill_cpu / flood_cpu;
}

void BM_FlatCorrection(benchmark::State& state) {
  const RawTerrain& r = raw_terrain();
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  std::vector<std::int64_t> filled = r.z;
  for (std::int32_t before = -1, count = 0;; before = count) {
    count = fill_depressions(view_of(filled, r), r.top, 0, 9, CorrectionOutput{false});
    quiet.clear();
    if (count == before) break;
  }
  std::vector<std::int64_t> z;
  std::int32_t sweeps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    z = filled;
    quiet.clear();
    state.ResumeTiming();
    std::int64_t top = r.top;
    sweeps = correct_flat_zones(view_of(z, r), top, 9, CorrectionOutput{false});
  }
  state.counters["cells_per_s"] = benchmark::Counter(
      cells() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["sweeps"] = sweeps;
}

void BM_CorrectionLoop(benchmark::State& state) {
  const RawTerrain& r = raw_terrain();
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  CorrectionLoopReport report;
  for (auto _ : state) {
    state.PauseTiming();
    TOPOGRAPHIC_CORRECTION c;
    c.topo_int.init_integer8_2d(bench::square(r.n));
    c.topo_int.allocate_data_integer8_2d();
    c.topo_int.allocate_mask_array();
    std::copy(r.z.begin(), r.z.end(), c.topo_int.values.data());
    std::copy(r.outside.begin(), r.outside.end(), c.topo_int.mask->data());
    c.topo_max = r.top;
    c.stencil_size = 9;
    std::int32_t type = 0;
    quiet.clear();
    state.ResumeTiming();
    c.iterate_corrections_topo_correction(type, nullptr, false);
    report = c.last_loop;
  }
  state.counters["cells_per_s"] = benchmark::Counter(
      cells() * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["fill_calls"] = report.fill_calls;
  state.counters["series"] = report.series;
  state.counters["flat_sweeps"] = report.flat_sweeps;
  state.counters["capped"] = report.capped ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_PriorityFlood)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FillCall)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlatCorrection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CorrectionLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
