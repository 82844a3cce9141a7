// The drainage grid at scale: the synthetic terrain of the terrain
// benchmark (a fractal relief of 10 m cells with pits, bowls and flat
// patches, its outer ring no-data), 4000 x 4000 cells, corrected by the
// terrain correction, with its ".nap" mask; every figure in one run beside
// its reference.
//
// - BM_ReadInputs: the reference, the mask and the elevation grid read
//   into arrays alone.
// - BM_DrainageSetUp: from the two files to the downstream links: mask
//   read, mesher, value storage, elevations, diagonals, downstream links
//   (8 directions). first_ and best_to_read_ratio are its time over the
//   read's, for the first of two set-ups (memory the process never had)
//   and the better one, best_cpu_to_read_ratio the same in processor time
//   of this thread (the wall clock of a shared machine counts the others'
//   work too), best_s and read_s the two times;
//   bytes_per_node the peak resident memory above what the process held
//   before, per node; node_record_bytes and value_bytes what one node's
//   record and values take; the *_cpu_s counters where the last set-up's
//   time went.
// - BM_NodeOrder: the node order (quicksort of the elevations).
// - BM_FluxCall/river (threshold one cell area, every cell a river cell)
//   and BM_FluxCall/default (175 km²): the drained areas, their sweeps and
//   passes; the ratios are one pass's time over the read's, and the call's
//   over a plain D8 accumulation over the same receivers and order
//   (call_to_d8_ratio), for the better of two calls in river mode;
//   gather_cpu_s is the gather of the sweep order from the nodes
//   (flux_steps_drainage_basin) that a call above one cell makes (a
//   river-mode call reads the links alone), work_bytes_per_node the peak
//   memory of a river-mode call above the grid's, per node.
// - BM_FluxSweep: the sweep that moves the water in river mode, next to a
//   plain D8 accumulation over contiguous arrays (receivers and the same
//   order) in the same iteration: sweep_to_d8_ratio. The published anchor
//   of such an accumulation is about 38 M cells/s per core.
// - BM_GrassWatershed: GRASS's `r.watershed -s` on the same corrected
//   surface (double precision) where GRASS is installed: its time beside
//   the set-up's, the node order's and the river-mode flux call's
//   (setup_and_flux_to_watershed_ratio), the cells whose drained areas are
//   equal (and within 5 %), and the drained area of the largest outlet in
//   both (ours, GRASS's at that cell, GRASS's largest).
//
// VOROZO_BENCH_SIDE sets another side for a quick look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/terrain_correction.hpp"
#include "hydrology_synthetic_terrain.hpp"

namespace {

using namespace vorozo;
using bench::QuietConsole;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 10.0;

std::int32_t side() {
  static const std::int32_t s = [] {
    const char* text = std::getenv("VOROZO_BENCH_SIDE");
    return text != nullptr ? std::max(3, std::atoi(text)) : 4000;
  }();
  return s;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of this thread, its page faults included: on a machine
// shared with others the wall clock also counts their work.
double cpu_now() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Took {
  double wall = 1e30;
  double cpu = 1e30;
};

// The better wall and processor times of calls of work.
template <class Work>
void time_call(Took& best, Work&& work) {
  const double cpu = cpu_now();
  const Clock::time_point start = Clock::now();
  work();
  best.wall = std::min(best.wall, seconds_since(start));
  best.cpu = std::min(best.cpu, cpu_now() - cpu);
}

struct Inputs {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::string stem;
  std::int64_t active = 0;
};

// The corrected synthetic terrain in metres (0 outside), cells i fastest.
const std::vector<double>& corrected_metres() {
  static const std::vector<double> z = [] {
    const bench::SyntheticTerrain t = bench::synthetic_terrain(side());
    TOPOGRAPHIC_CORRECTION c;
    c.topo_int.init_integer8_2d(bench::square(t.n));
    c.topo_int.allocate_data_integer8_2d();
    c.topo_int.allocate_mask_array();
    // The drainage grid's default units: 6 decimals of the metre.
    for (std::size_t k = 0; k < t.cm.size(); ++k) c.topo_int.values[k] = t.cm[k] * 10000;
    std::copy(t.outside.begin(), t.outside.end(), c.topo_int.mask->data());
    c.topo_max = t.top * 10000;
    c.stencil_size = 9;
    // The loop of single scans, as the method is written, for a look at
    // the drainage of its terrain.
    c.settle_each_call = std::getenv("VOROZO_BENCH_SCAN_LOOP") == nullptr;
    std::int32_t type = 0;
    {
      QuietConsole quiet;
      ScopedConsole use(quiet);
      c.iterate_corrections_topo_correction(type, nullptr, false);
    }
    std::vector<double> m(t.cm.size());
    for (std::size_t k = 0; k < m.size(); ++k) {
      m[k] = t.outside[k] != 0 ? 0.0 : static_cast<double>(c.topo_int.values[k]) / 1e6;
    }
    return m;
  }();
  return z;
}

const Inputs& inputs() {
  static const Inputs made = [] {
    Inputs f;
    f.stem = f.dir.file("basin");
    const std::int32_t n = side();
    HEADER_QUOR_GENERIC h;
    h.nbx = h.nby = n;
    h.dx = h.dy = kCell;
    QUOR_REAL_2D mask;
    mask.init_real_2d(h);
    QUOR_DOUBLE_2D z;
    z.init_array(h);
    const std::vector<double>& metres = corrected_metres();
    for (std::int32_t j = 1; j <= n; ++j) {
      for (std::int32_t i = 1; i <= n; ++i) {
        const bool inside = i > 1 && j > 1 && i < n && j < n;
        mask.value(i, j) = inside ? 1.0F : 0.0F;
        f.active += inside ? 1 : 0;
        z.value(i, j) = metres[static_cast<std::size_t>(j - 1) * n + (i - 1)];
      }
    }
    mask.write_file_array(f.stem + ".nap");
    z.write_file_array(f.stem + "corr.b");
    return f;
  }();
  return made;
}

void read_inputs() {
  QUOR_REAL_2D mask;
  mask.read_file_array(inputs().stem + ".nap");
  QUOR_DOUBLE_2D z;
  z.read_file_array(inputs().stem + "corr.b");
  benchmark::DoNotOptimize(mask.values.data());
  benchmark::DoNotOptimize(z.values.data());
}

// The read of the inputs, the best of three: the reference of the ratios.
const Took& read_time() {
  static const Took best = [] {
    Took t;
    for (int k = 0; k < 3; ++k) time_call(t, read_inputs);
    return t;
  }();
  return best;
}

// The better set-up and river-mode flux call, for the comparison with GRASS.
Took& setup_best() {
  static Took t;
  return t;
}
Took& river_best() {
  static Took t;
  return t;
}
Took& order_best() {
  static Took t;
  return t;
}
Took& limitation_time() {
  static Took t;
  return t;
}

// Where the last set-up's time went (processor time of this thread): the
// mask and the mesher, the values and elevations, the diagonals, the links.
struct SetUpStages {
  double mesher = 0.0;
  double values = 0.0;
  double diagonals = 0.0;
  double links = 0.0;
};
SetUpStages& stages() {
  static SetUpStages s;
  return s;
}

std::unique_ptr<DRAINAGE_BASIN> set_up() {
  const Inputs& in = inputs();
  SetUpStages& took = stages();
  double at = cpu_now();
  const auto lap = [&at](double& stage) {
    const double now = cpu_now();
    stage = now - at;
    at = now;
  };
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->set_simul_names(in.dir.path(), "basin");
  grid->read_mask_mesh_2d(in.stem + ".nap");
  grid->mesher_drainage_basin();
  lap(took.mesher);
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  {
    QUOR_DOUBLE_2D z;
    z.read_file_array(in.stem + "corr.b");
    grid->values_from_array_mesh_2d_fd(z, 1);
  }
  lap(took.values);
  grid->find_neighbours_drainage_basin();
  lap(took.diagonals);
  grid->link_downstream_drainage_basin(8);
  lap(took.links);
  return grid;
}

void BM_ReadInputs(benchmark::State& state) {
  inputs();
  for (auto _ : state) read_inputs();
  state.SetItemsProcessed(state.iterations() * inputs().active);
}
BENCHMARK(BM_ReadInputs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DrainageSetUp(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  const Took& reference = read_time();
  Took first;
  Took best;
  double bytes = 0.0;
  for (auto _ : state) {
    const double baseline = bench::reset_peak();
    std::unique_ptr<DRAINAGE_BASIN> grid;
    Took took;
    time_call(took, [&grid] { grid = set_up(); });
    state.SetIterationTime(took.wall);
    if (first.wall == 1e30) first = took;
    best.wall = std::min(best.wall, took.wall);
    best.cpu = std::min(best.cpu, took.cpu);
    bytes = (bench::peak_bytes() - baseline) / static_cast<double>(grid->node_count);
    benchmark::DoNotOptimize(grid->nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * inputs().active);
  setup_best() = best;
  state.counters["first_to_read_ratio"] = first.wall / reference.wall;
  state.counters["best_to_read_ratio"] = best.wall / reference.wall;
  state.counters["best_cpu_to_read_ratio"] = best.cpu / reference.cpu;
  state.counters["best_s"] = best.wall;
  state.counters["read_s"] = reference.wall;
  state.counters["bytes_per_node"] = bytes;
  state.counters["mesher_cpu_s"] = stages().mesher;
  state.counters["values_cpu_s"] = stages().values;
  state.counters["diagonals_cpu_s"] = stages().diagonals;
  state.counters["links_cpu_s"] = stages().links;
  state.counters["node_record_bytes"] = sizeof(NODE_2D_FD_BASIN);
  // The downstream link, kept by the grid.
  state.counters["link_bytes"] = sizeof(std::int32_t);
  state.counters["value_bytes"] = 10 * sizeof(double) + 4 * sizeof(std::int32_t);
}
BENCHMARK(BM_DrainageSetUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// One grid set up, limited and ordered, for what follows.
DRAINAGE_BASIN& prepared() {
  static const std::unique_ptr<DRAINAGE_BASIN> grid = [] {
    QuietConsole quiet;
    ScopedConsole use(quiet);
    std::unique_ptr<DRAINAGE_BASIN> g = set_up();
    time_call(limitation_time(), [&g] { g->limit_local_exchanges_drainage_basin(); });
    g->sort_nodes_drainage_basin();
    return g;
  }();
  return *grid;
}

void BM_NodeOrder(benchmark::State& state) {
  DRAINAGE_BASIN& grid = prepared();
  for (auto _ : state) {
    time_call(order_best(), [&grid] { grid.sort_nodes_drainage_basin(); });
    benchmark::DoNotOptimize(grid.node_order.data());
  }
  state.SetItemsProcessed(state.iterations() * grid.node_count);
}
BENCHMARK(BM_NodeOrder)->Unit(benchmark::kMillisecond)->Iterations(2);

// A plain D8 accumulation over the receivers and order of the flux, the
// better of three: the reference of the flux call.
const Took& d8_time() {
  static const Took best = [] {
    DRAINAGE_BASIN& grid = prepared();
    const ValueArray<FluxStep> made = grid.flux_steps_drainage_basin();
    const std::span<const FluxStep> steps = made.dense();
    const std::size_t n = steps.size();
    std::vector<std::int32_t> receiver(n, -1);
    std::vector<std::int32_t> order(n);
    for (std::size_t k = 0; k < n; ++k) {
      order[k] = steps[k].node;
      receiver[static_cast<std::size_t>(steps[k].node)] = steps[k].down;
    }
    std::vector<double> accumulated(n);
    Took t;
    for (int k = 0; k < 3; ++k) {
      time_call(t, [&] {
        std::fill(accumulated.begin(), accumulated.end(), 1.0);
        for (const std::int32_t p : order) {
          const std::int32_t r = receiver[static_cast<std::size_t>(p)];
          if (r >= 0)
            accumulated[static_cast<std::size_t>(r)] += accumulated[static_cast<std::size_t>(p)];
        }
        benchmark::DoNotOptimize(accumulated.data());
      });
    }
    return t;
  }();
  return best;
}

void BM_FluxCall(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  DRAINAGE_BASIN& grid = prepared();
  const double a = kCell * kCell / 1000000.0;
  const double threshold = state.range(0) == 0 ? a : 175.0;
  const Took& reference = read_time();
  FluxReport report;
  Took first;
  Took best;
  for (auto _ : state) {
    Took took;
    time_call(took, [&] { report = grid.route_water_drainage_basin(threshold); });
    state.SetIterationTime(took.wall);
    if (first.wall == 1e30) first = took;
    best.wall = std::min(best.wall, took.wall);
    best.cpu = std::min(best.cpu, took.cpu);
  }
  const double passes = report.passes;
  if (state.range(0) == 0) river_best() = best;
  // Where a call's time goes: the gather of its sweep order alone.
  Took gather;
  for (int k = 0; k < 2; ++k) {
    time_call(gather, [&grid] {
      const ValueArray<FluxStep> steps = grid.flux_steps_drainage_basin();
      benchmark::DoNotOptimize(steps.dense().data());
    });
  }
  state.counters["gather_cpu_s"] = gather.cpu;
  if (state.range(0) == 0) {
    // The work arrays of a call above what the grid holds, per node.
    const double baseline = bench::reset_peak();
    {
      QuietConsole quiet;
      ScopedConsole use(quiet);
      grid.route_water_drainage_basin(threshold);
    }
    state.counters["work_bytes_per_node"] = (bench::peak_bytes() - baseline) / grid.node_count;
  }
  state.counters["call_cpu_s"] = best.cpu;
  const Took& d8 = d8_time();
  state.counters["call_to_d8_ratio"] = best.wall / d8.wall;
  state.counters["call_cpu_to_d8_ratio"] = best.cpu / d8.cpu;
  state.SetLabel(state.range(0) == 0 ? "river" : "default 175 km2");
  state.counters["passes"] = passes;
  state.counters["sweeps"] = report.sweeps;
  state.counters["pass_cells_per_s"] = grid.node_count / (best.wall / passes);
  state.counters["first_pass_to_read_ratio"] = first.wall / passes / reference.wall;
  state.counters["best_pass_to_read_ratio"] = best.wall / passes / reference.wall;
  state.counters["best_pass_cpu_to_read_ratio"] = best.cpu / passes / reference.cpu;
  state.counters["in_transit"] = report.water_in_transit;
}
BENCHMARK(BM_FluxCall)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_FluxCall)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_FluxSweep(benchmark::State& state) {
  DRAINAGE_BASIN& grid = prepared();
  const ValueArray<FluxStep> made = grid.flux_steps_drainage_basin();
  const std::span<const FluxStep> steps = made.dense();
  const std::size_t n = steps.size();
  std::vector<FluxAmounts> amounts(n);
  const std::vector<double> previous(n, 1.0);
  // The plain accumulation: receivers by node, the same order.
  std::vector<std::int32_t> receiver(n, -1);
  std::vector<std::int32_t> order(n);
  std::vector<double> accumulated(n);
  for (std::size_t k = 0; k < n; ++k) {
    order[k] = steps[k].node;
    receiver[static_cast<std::size_t>(steps[k].node)] = steps[k].down;
  }
  double sweep_time = 0.0;
  double d8_time = 0.0;
  for (auto _ : state) {
    std::fill(amounts.begin(), amounts.end(), FluxAmounts{1.0, 1.0});
    Clock::time_point start = Clock::now();
    sweep_flux(steps, amounts, previous, 0.5);
    const double s = seconds_since(start);
    benchmark::DoNotOptimize(amounts.data());

    std::fill(accumulated.begin(), accumulated.end(), 1.0);
    start = Clock::now();
    for (const std::int32_t p : order) {
      const std::int32_t r = receiver[static_cast<std::size_t>(p)];
      if (r >= 0)
        accumulated[static_cast<std::size_t>(r)] += accumulated[static_cast<std::size_t>(p)];
    }
    const double d = seconds_since(start);
    benchmark::DoNotOptimize(accumulated.data());
    state.SetIterationTime(s);
    sweep_time += s;
    d8_time += d;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
  state.counters["sweep_to_d8_ratio"] = sweep_time / d8_time;
  state.counters["d8_cells_per_s"] = static_cast<double>(n) * state.iterations() / d8_time;
}
BENCHMARK(BM_FluxSweep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_GrassWatershed(benchmark::State& state) {
  const TemporaryDirectory dir("vorozo-grass-");
  std::optional<bench::GrassSession> grass = bench::GrassSession::open(dir.path());
  if (!grass) {
    state.SkipWithError("GRASS (grass-core) is not installed");
    for (auto _ : state) {
    }
    return;
  }
  const std::int32_t n = side();
  std::vector<double> metres = corrected_metres();
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      if (i == 0 || j == 0 || i == n - 1 || j == n - 1) {
        metres[static_cast<std::size_t>(j) * n + i] = bench::kNoData;
      }
    }
  }
  const std::string raw = dir.file("corrected");
  bench::write_envi64(raw, n, metres, kCell);
  grass->run({"r.in.gdal", "-o", "input=" + raw + ".bin", "output=dem"});
  grass->run({"g.region", "raster=dem"});
  double seconds = 0.0;
  for (auto _ : state) {
    seconds = grass->run(
        {"r.watershed", "-s", "--overwrite", "elevation=dem", "accumulation=accumulation"});
    state.SetIterationTime(std::max(seconds, 1e-9));
  }
  const std::string out = dir.file("accumulation");
  // Counts of cells up to 2^24 are exact in single precision: the size
  // check of the export is overridden.
  grass->run({"r.out.gdal", "-f", "--overwrite", "input=accumulation", "output=" + out + ".flt",
              "format=EHdr", "type=Float32"});
  const std::vector<double> theirs = bench::read_ehdr32(out, n);
  // Ours in river mode: every cell passes its water down its link.
  DRAINAGE_BASIN& grid = prepared();
  {
    QuietConsole quiet;
    ScopedConsole use(quiet);
    grid.route_water_drainage_basin(kCell * kCell / 1e6);
  }
  const double a = kCell * kCell / 1e6;
  std::int64_t equal = 0;
  std::int64_t within = 0;
  double largest = 0.0;
  double theirs_there = 0.0;
  double theirs_largest = 0.0;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const NODE_2D_FD_BASIN& p = *grid.basin_node(k);
    const double mine = p.real_values()[4] / a;
    const double other = std::fabs(theirs[static_cast<std::size_t>(p.index_j - 1) * n +
                                          static_cast<std::size_t>(p.index_i - 1)]);
    equal += std::fabs(mine - other) < 0.5 ? 1 : 0;
    within += std::fabs(mine - other) <= 0.05 * mine ? 1 : 0;
    theirs_largest = std::max(theirs_largest, other);
    if (mine > largest) {
      largest = mine;
      theirs_there = other;
    }
  }
  const double nodes = grid.node_count;
  state.counters["watershed_s"] = seconds;
  state.counters["grass_start_s"] = grass->idle();
  // The set-up to the links, the node order and the flux call (which
  // limits nothing: the limitation is part of neither, and takes one pass).
  if (setup_best().wall < 1e30 && river_best().wall < 1e30 && order_best().wall < 1e30) {
    state.counters["setup_and_flux_to_watershed_ratio"] =
        (setup_best().wall + order_best().wall + river_best().wall) / seconds;
    state.counters["setup_and_flux_s"] = setup_best().wall + order_best().wall + river_best().wall;
    state.counters["setup_and_flux_cpu_s"] = setup_best().cpu + order_best().cpu + river_best().cpu;
  }
  state.counters["cells_equal_percent"] = 100.0 * static_cast<double>(equal) / nodes;
  state.counters["cells_within_5_percent"] = 100.0 * static_cast<double>(within) / nodes;
  state.counters["largest_outlet_cells"] = largest;
  state.counters["largest_outlet_cells_grass"] = theirs_there;
  state.counters["largest_grass_cells"] = theirs_largest;
}
BENCHMARK(BM_GrassWatershed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
