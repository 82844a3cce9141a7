// The terrain correction at scale: the synthetic terrain of
// hydrology_synthetic_terrain.hpp (a fractal relief of 10 m cells with
// pits, bowls and flat patches, rounded to the centimetre, its outer ring
// no-data), 4000 x 4000 cells in the drainage grid's default units (10^-6
// m), every figure in one run beside its reference.
//
// - BM_PriorityFlood: the reference, a plain Priority-Flood (a heap of the
//   edge cells, each cell raised to the level it is reached at, 8
//   neighbours) over the same contiguous array. Published anchor: about
//   2.5 M cells/s per core.
// - BM_FillCall: one depression-filling scan (no breach, stencil 9) on the
//   raw terrain; fill_to_flood_ratio and cpu_fill_to_flood_ratio are its
//   wall-clock and processor times over the flood's, run in the same
//   iteration; pits is the call's count.
// - BM_FlatCorrection: one flat-zone correction as the method is written,
//   on the terrain the scans leave (repeated until their count repeats,
//   outside the timing): its time and the raising sweeps it ran.
// - BM_CorrectionLoop: the whole loop from the raw terrain with its
//   settling calls: loop_s, loop_cpu_s, the fill calls, series and flat
//   passes, the cells an exact fill raises (fill_raises_percent), the
//   cells the loop leaves at the exact fill's level and how far flats rose.
// - BM_GrassFillDir: GRASS's r.fill.dir on the same cells in metres, where
//   GRASS is installed: its time (less a session's start), the loop's over
//   it (loop_to_fill_dir_ratio), the cells it leaves at the exact fill and
//   below it, and those within 1 mm and 1 cm of the loop's terrain.
// - BM_ScanLoop (with VOROZO_BENCH_SCAN_LOOP set; long): the loop of single
//   scans, as the method is written, with the same figures and the cells
//   where the two loops' terrains are equal or within 1 mm.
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
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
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

// The loop from the raw terrain, settling calls or single scans.
struct LoopRun {
  std::vector<std::int64_t> z;
  CorrectionLoopReport report;
  double wall = 0.0;
  double cpu = 0.0;
};

LoopRun run_loop(bool settle) {
  const RawTerrain& r = raw_terrain();
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  TOPOGRAPHIC_CORRECTION c;
  c.topo_int.init_integer8_2d(bench::square(r.n));
  c.topo_int.allocate_data_integer8_2d();
  c.topo_int.allocate_mask_array();
  std::copy(r.z.begin(), r.z.end(), c.topo_int.values.data());
  std::copy(r.outside.begin(), r.outside.end(), c.topo_int.mask->data());
  c.topo_max = r.top;
  c.stencil_size = 9;
  c.settle_each_call = settle;
  std::int32_t type = 0;
  LoopRun run;
  const auto t0 = Clock::now();
  const double c0 = thread_seconds();
  c.iterate_corrections_topo_correction(type, nullptr, false);
  run.cpu = thread_seconds() - c0;
  run.wall = std::chrono::duration<double>(Clock::now() - t0).count();
  run.report = c.last_loop;
  run.z.assign(c.topo_int.values.data(), c.topo_int.values.data() + r.z.size());
  return run;
}

const LoopRun& settled_loop() {
  static const LoopRun run = run_loop(true);
  return run;
}

// The exact fill of the raw terrain (the plain flood), in its units.
const std::vector<std::int64_t>& flooded() {
  static const std::vector<std::int64_t> z = [] {
    const RawTerrain& r = raw_terrain();
    std::vector<std::int64_t> f = r.z;
    std::vector<std::uint8_t> closed(f.size());
    priority_flood(f, r.n, closed);
    return f;
  }();
  return z;
}

void report_loop(benchmark::State& state, const LoopRun& run) {
  const RawTerrain& r = raw_terrain();
  std::int64_t raised = 0;
  for (std::size_t c = 0; c < r.z.size(); ++c) raised += flooded()[c] != r.z[c] ? 1 : 0;
  state.counters["loop_s"] = run.wall;
  state.counters["loop_cpu_s"] = run.cpu;
  state.counters["fill_calls"] = run.report.fill_calls;
  state.counters["series"] = run.report.series;
  state.counters["flat_sweeps"] = run.report.flat_sweeps;
  state.counters["capped"] = run.report.capped ? 1 : 0;
  state.counters["fill_raises_percent"] = 100.0 * static_cast<double>(raised) / cells();
}

// Against the exact fill: cells at its level, and how far the others rose.
void report_against_fill(benchmark::State& state, const std::vector<std::int64_t>& z,
                         const char* prefix) {
  const RawTerrain& r = raw_terrain();
  std::int64_t equal = 0;
  std::int64_t highest = 0;
  for (std::size_t c = 0; c < z.size(); ++c) {
    if (r.outside[c] != 0) continue;
    const std::int64_t d = z[c] - flooded()[c];
    equal += d == 0 ? 1 : 0;
    highest = std::max(highest, std::abs(d));
  }
  const std::string p(prefix);
  state.counters[p + "_cells_at_fill_percent"] = 100.0 * static_cast<double>(equal) / cells();
  state.counters[p + "_max_above_fill_mm"] = static_cast<double>(highest) * 1e-3;
}

void BM_CorrectionLoop(benchmark::State& state) {
  for (auto _ : state) {
    const LoopRun& run = settled_loop();
    state.SetIterationTime(run.wall);
  }
  report_loop(state, settled_loop());
  report_against_fill(state, settled_loop().z, "loop");
}

// The loop of single scans (as the method is written), with the same
// figures and its agreement with the settling loop. Long: only with
// VOROZO_BENCH_SCAN_LOOP set.
void BM_ScanLoop(benchmark::State& state) {
  if (std::getenv("VOROZO_BENCH_SCAN_LOOP") == nullptr) {
    state.SkipWithError("set VOROZO_BENCH_SCAN_LOOP to run the loop of single scans");
    for (auto _ : state) {
    }
    return;
  }
  LoopRun run;
  for (auto _ : state) {
    run = run_loop(false);
    state.SetIterationTime(run.wall);
  }
  report_loop(state, run);
  report_against_fill(state, run.z, "scan");
  const RawTerrain& r = raw_terrain();
  const std::vector<std::int64_t>& settled = settled_loop().z;
  std::int64_t equal = 0;
  std::int64_t within_mm = 0;
  for (std::size_t c = 0; c < settled.size(); ++c) {
    if (r.outside[c] != 0) continue;
    const std::int64_t d = std::abs(settled[c] - run.z[c]);
    equal += d == 0 ? 1 : 0;
    within_mm += d <= 1000 ? 1 : 0;
  }
  state.counters["settled_equal_percent"] = 100.0 * static_cast<double>(equal) / cells();
  state.counters["settled_within_1mm_percent"] = 100.0 * static_cast<double>(within_mm) / cells();
  state.counters["settled_to_scan_ratio"] = settled_loop().wall / run.wall;
  state.counters["settled_to_scan_cpu_ratio"] = settled_loop().cpu / run.cpu;
}

// GRASS's r.fill.dir on the same cells in metres, in the same run: its
// time beside the settling loop's, and how its filled surface agrees with
// the exact fill and with the loop's terrain.
void BM_GrassFillDir(benchmark::State& state) {
  const TemporaryDirectory dir("vorozo-grass-");
  std::optional<bench::GrassSession> grass = bench::GrassSession::open(dir.path());
  if (!grass) {
    state.SkipWithError("GRASS (grass-core) is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const RawTerrain& r = raw_terrain();
  std::vector<double> metres(r.z.size());
  for (std::size_t c = 0; c < r.z.size(); ++c) {
    metres[c] = r.outside[c] != 0 ? bench::kNoData : static_cast<double>(r.z[c]) * 1e-6;
  }
  const std::string raw = dir.file("raw");
  bench::write_ehdr(raw, r.n, metres, 10.0);
  grass->run({"r.in.gdal", "-o", "input=" + raw + ".flt", "output=dem"});
  grass->run({"g.region", "raster=dem"});
  double seconds = 0.0;
  for (auto _ : state) {
    seconds = grass->run(
        {"r.fill.dir", "--overwrite", "input=dem", "output=filled", "direction=direction"});
    state.SetIterationTime(std::max(seconds, 1e-9));
  }
  const std::string out = dir.file("filled");
  grass->run({"r.out.gdal", "--overwrite", "input=filled", "output=" + out + ".flt", "format=EHdr",
              "type=Float32"});
  const std::vector<double> filled = bench::read_ehdr32(out, r.n);
  const LoopRun& loop = settled_loop();
  std::int64_t at_fill = 0;
  std::int64_t below_fill = 0;
  std::int64_t loop_within_mm = 0;
  std::int64_t loop_within_cm = 0;
  for (std::size_t c = 0; c < filled.size(); ++c) {
    if (r.outside[c] != 0) continue;
    // GRASS keeps single precision: a level agrees within 0.1 mm.
    const double level = static_cast<double>(flooded()[c]) * 1e-6;
    at_fill += std::fabs(filled[c] - level) < 1e-4 ? 1 : 0;
    below_fill += filled[c] < level - 1e-4 ? 1 : 0;
    const double d = std::fabs(filled[c] - static_cast<double>(loop.z[c]) * 1e-6);
    loop_within_mm += d <= 1e-3 ? 1 : 0;
    loop_within_cm += d <= 1e-2 ? 1 : 0;
  }
  state.counters["fill_dir_s"] = seconds;
  state.counters["grass_start_s"] = grass->idle();
  state.counters["loop_to_fill_dir_ratio"] = loop.wall / seconds;
  state.counters["fill_dir_at_exact_fill_percent"] = 100.0 * static_cast<double>(at_fill) / cells();
  state.counters["fill_dir_below_exact_fill_percent"] =
      100.0 * static_cast<double>(below_fill) / cells();
  state.counters["fill_dir_within_1mm_of_loop_percent"] =
      100.0 * static_cast<double>(loop_within_mm) / cells();
  state.counters["fill_dir_within_1cm_of_loop_percent"] =
      100.0 * static_cast<double>(loop_within_cm) / cells();
}

}  // namespace

BENCHMARK(BM_PriorityFlood)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FillCall)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlatCorrection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CorrectionLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_GrassFillDir)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ScanLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
