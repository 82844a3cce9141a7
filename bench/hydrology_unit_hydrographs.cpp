// The unit hydrographs of every river cell of a sub-basin set
// (build_unit_hydrographs_sub_basin) on synthetic dendritic river networks
// of about 10^3, 10^4 and 5 10^4 river cells, beside two references in the
// same run.
//
// The network is the dendritic catchment of hydrology_dendritic_network.hpp.
// The library's local-outlet search makes the lists (outside the timing). Lags:
// 25 / 0.65 s a river cell from the outlet, a hillslope cell its river
// cell's lag plus 0 to 3000 s at random; the step is 600 s. So the local
// histograms hold 1 to 6 steps, and the upstream ones up to the river's
// depth in steps; every river cell sums the local histograms of all river
// cells above it, about n s / 2 pairs.
//
// Counters:
// - seconds: build_unit_hydrographs_sub_basin (list areas, upstream areas,
//   list and local histograms, the upstream and own-sub-basin sums, the
//   ".ctime" table and the "_ctime.map" grid), the better of three calls;
// - local_seconds: the reference, one pass over the river cells making the
//   list areas and the list and local histograms only (the library's own
//   per-cell functions, the cost every river cell has in any case);
//   ratio = seconds / local_seconds;
// - flat_sums_seconds: the upstream sums alone on contiguous arrays (lag
//   steps, local histograms and upstream lists as 4-byte indices, one
//   reused buffer), the floor of the combination's O(pairs x steps) adds;
// - peak_mb, local_peak_mb: peak resident memory above what the process
//   held before the first call;
// - river_cells, upstream_entries (pairs), histogram_adds (the counts the
//   sums add: the sum over pairs of the upper cell's local length).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/sub_basin_hydrographs.hpp"
#include "hydrology_dendritic_network.hpp"

namespace {

using namespace vorozo;
using bench::QuietConsole;
using bench::StandInConverter;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 25.0;
constexpr std::int32_t kStep = 600;

// The library's steps.
class BenchSubBasin final : public SUB_BASIN {};

using Network = bench::DendriticCatchment<BenchSubBasin>;

std::unique_ptr<Network> make_network(std::int32_t target) {
  auto net = std::make_unique<Network>();
  bench::build_dendritic_network(target, kCell, net->set, *net);
  return net;
}

template <class Work>
double seconds_of(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
  double best = 1e30;
  double peak = 0.0;
};

template <class Work>
Figures measure(Work&& work) {
  Figures f;
  const double baseline = bench::reset_peak();
  f.best = seconds_of(work);
  f.peak = bench::peak_bytes() - baseline;
  for (int k = 0; k < 2; ++k) f.best = std::min(f.best, seconds_of(work));
  return f;
}

// The lists by the library's search, then the lags.
void prepare(Network& net) {
  net.set.cell_dx = net.set.cell_dy = kCell;
  net.set.calibration_time_step = kStep;
  net.set.output_stem = net.dir.file("net");
  net.set.SUB_BASIN::find_local_outlets_sub_basin();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> extra(0.0, 3000.0);
  DRAINAGE_BASIN& grid = *net.grid;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const auto c = static_cast<std::size_t>(k - 1);
    if (net.code[c] >= 2 && net.code[c] < 10)
      grid.basin_node(k)->real_values()[6] = net.depth[c] * kCell / 0.65;
  }
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const auto c = static_cast<std::size_t>(k - 1);
    if (net.code[c] != 1) continue;
    NODE_2D_FD_BASIN& p = *grid.basin_node(k);
    p.real_values()[6] = p.downstream()->real_values()[6] + extra(random);
  }
}

void local_histograms(const Network& net) {
  for (NODE_2D_FD_BASIN* r : net.set.river_nodes.in_use()) {
    r->compute_list_areas_node_2d_fd_basin();
    compute_unit_hydrograph_node_2d_fd_basin(*r, kStep);
  }
}

// The upstream sums on flat arrays, gathered from the set once the local
// histograms exist.
struct FlatSums {
  std::vector<std::int32_t> steps, local_start, local_counts, up_start, up_cells, buffer;
  std::int64_t adds = 0;
  std::int64_t checksum = 0;

  explicit FlatSums(const SUB_BASIN& set) {
    const std::span<NODE_2D_FD_BASIN* const> rivers = set.river_nodes.in_use();
    std::vector<std::int32_t> index(static_cast<std::size_t>(set.drainage_basin->node_count) + 1,
                                    -1);
    for (std::size_t r = 0; r < rivers.size(); ++r)
      index[static_cast<std::size_t>(rivers[r]->position_number)] = static_cast<std::int32_t>(r);
    local_start.push_back(0);
    up_start.push_back(0);
    for (const NODE_2D_FD_BASIN* r : rivers) {
      const SUB_BASIN_NODE_STATE& s = *r->find_sub_basin_state();
      steps.push_back(r->integer_values()[1]);
      const UNIT_HYDROGRAPH& u = *s.local_hydrograph;
      local_counts.insert(local_counts.end(), u.area_counts.begin(),
                          u.area_counts.begin() + u.nb_ordinates);
      local_start.push_back(static_cast<std::int32_t>(local_counts.size()));
      for (const NODE_2D_FD_BASIN* m : s.upstream_river_nodes->in_use()) {
        up_cells.push_back(index[static_cast<std::size_t>(m->position_number)]);
        adds += m->find_sub_basin_state()->local_hydrograph->nb_ordinates;
      }
      up_start.push_back(static_cast<std::int32_t>(up_cells.size()));
    }
  }

  void run() {
    checksum = 0;
    for (std::size_t r = 0; r + 1 < up_start.size(); ++r) {
      const std::int32_t a = steps[r];
      std::int32_t c = local_start[r + 1] - local_start[r];
      for (std::int32_t k = up_start[r]; k < up_start[r + 1]; ++k) {
        const auto m = static_cast<std::size_t>(up_cells[static_cast<std::size_t>(k)]);
        c = std::max(c, steps[m] - a + local_start[m + 1] - local_start[m]);
      }
      buffer.assign(static_cast<std::size_t>(c), 0);
      std::copy(local_counts.begin() + local_start[r], local_counts.begin() + local_start[r + 1],
                buffer.begin());
      for (std::int32_t k = up_start[r]; k < up_start[r + 1]; ++k) {
        const auto m = static_cast<std::size_t>(up_cells[static_cast<std::size_t>(k)]);
        std::int32_t* to = buffer.data() + (steps[m] - a);
        for (std::int32_t j = local_start[m]; j < local_start[m + 1]; ++j)
          *to++ += local_counts[static_cast<std::size_t>(j)];
      }
      checksum += static_cast<std::int64_t>(buffer.size());
      for (std::size_t j = 0; j < buffer.size(); ++j)
        checksum += static_cast<std::int64_t>(j + 1) * buffer[j];
    }
  }
};

void BM_UnitHydrographs(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  StandInConverter stand_in;  // the search's ".tif" copies, outside the timing
  for (auto _ : state) {
    std::unique_ptr<Network> net = make_network(static_cast<std::int32_t>(state.range(0)));
    prepare(*net);
    const Figures local = measure([&net] { local_histograms(*net); });
    const Figures lib = measure([&net] { net->set.SUB_BASIN::build_unit_hydrographs_sub_basin(); });
    FlatSums flat(net->set);
    double flat_best = 1e30;
    for (int k = 0; k < 3; ++k)
      flat_best = std::min(flat_best, seconds_of([&flat] { flat.run(); }));
    // The flat sums and the library's upstream histograms agree.
    std::int64_t checksum = 0;
    for (const NODE_2D_FD_BASIN* r : net->set.river_nodes.in_use()) {
      const std::vector<std::int32_t>& h =
          r->find_sub_basin_state()->upstream_hydrograph->area_counts;
      checksum += static_cast<std::int64_t>(h.size());
      for (std::size_t j = 0; j < h.size(); ++j)
        checksum += static_cast<std::int64_t>(j + 1) * h[j];
    }
    if (checksum != flat.checksum) state.SkipWithError("the flat sums differ from the library's");
    state.SetIterationTime(lib.best);
    state.counters["river_cells"] = static_cast<double>(net->rivers);
    state.counters["upstream_entries"] = static_cast<double>(net->upstream_entries);
    state.counters["histogram_adds"] = static_cast<double>(flat.adds);
    state.counters["seconds"] = lib.best;
    state.counters["local_seconds"] = local.best;
    state.counters["ratio"] = lib.best / local.best;
    state.counters["flat_sums_seconds"] = flat_best;
    state.counters["peak_mb"] = lib.peak / 1e6;
    state.counters["local_peak_mb"] = local.peak / 1e6;
  }
}
BENCHMARK(BM_UnitHydrographs)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
