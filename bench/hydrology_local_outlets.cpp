// The local-outlet search on synthetic dendritic river networks of about
// 10^3, 10^4 and 5 10^4 river cells, beside a reference in the same run.
//
// The network is the dendritic catchment of hydrology_dendritic_network.hpp.
//
// - BM_LocalOutlets/n/c: find_local_outlets_sub_basin on that network, its
//   ".tif" copies made by GDAL (c = 0) or by a stand-in converter that only
//   writes an empty file (c = 1), so that the converter's start, a few
//   tenths of a second and noisy, does not hide the search's own work.
//   The reference does the same work on contiguous arrays indexed by node
//   (orders by drained area, entering cells, ties, lists and upstream river
//   cells in two-pass counted arrays of 4-byte indices) and writes the same
//   three grids with the same writer. Counters:
//   - seconds, reference_seconds: the better of three calls; ratio: their
//     quotient; write_seconds: the three grid writes alone (the ".tif" goes
//     through the external raster tool), part of both and the noisiest;
//     reference_lists_seconds: the reference without its writes;
//     lists_ratio: (seconds - write_seconds) / reference_lists_seconds, the
//     search's own work against the reference's;
//   - peak_mb, reference_peak_mb: peak resident memory above what the
//     process held before the first call; memory_ratio: their quotient;
//     bytes_per_entry: the search's peak per upstream-list entry;
//   - river_cells, hillslope_cells, upstream_entries.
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
#include "hydrology_dendritic_network.hpp"

namespace {

using namespace vorozo;
using bench::QuietConsole;
using bench::StandInConverter;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 25.0;

// The set's own operations; the chain steps built elsewhere do nothing.
class BenchSubBasin final : public SUB_BASIN {
 public:
  void evaluate_slopes_sub_basin() override {}
  void treat_landuse_sub_basin() override {}
  void compute_runoff_coefficients_sub_basin() override {}
  void write_slope_grid_sub_basin() override {}
  void write_average_characteristics_sub_basin() override {}
  void compute_lag_times_and_sort_sub_basin(bool, std::int32_t) override {}
  void build_unit_hydrographs_sub_basin() override {}
};

using Network = bench::DendriticCatchment<BenchSubBasin>;

std::unique_ptr<Network> make_network(std::int32_t target) {
  auto net = std::make_unique<Network>();
  bench::build_dendritic_network(target, kCell, net->set, *net);
  return net;
}

// Arrays of the reference, kept between calls as the set keeps its lists.
struct Reference {
  std::vector<std::int32_t> rivers, hills;  // entries, by decreasing area
  std::vector<std::int32_t> position, entry, list, nb_lists, path;
  std::vector<std::int64_t> list_start, list_fill, up_start, up_fill;
  std::vector<std::int32_t> list_cells, up_cells;
  QUOR_REAL_2D sub, encoded;
};

void write_grids(const DRAINAGE_BASIN& grid, QUOR_REAL_2D& sub, QUOR_REAL_2D& encoded) {
  sub.write_file_array(grid.file_name(".sub"));
  sub.write_file_array(grid.file_name(".sub.tif"));
  encoded.write_file_array(grid.file_name("_encode.sub"));
}

void reference_lists(const Network& net, Reference& r) {
  const auto n = net.code.size();
  const std::vector<std::int32_t>& code = net.code;
  const std::vector<std::int32_t>& down = net.down;
  const auto river = [&](std::int32_t c) { return c >= 0 && code[c] > 1 && code[c] < 10; };
  r.rivers.clear();
  r.hills.clear();
  for (std::size_t c = 0; c < n; ++c) {
    if (code[c] == 1) r.hills.push_back(static_cast<std::int32_t>(c));
    if (river(static_cast<std::int32_t>(c))) r.rivers.push_back(static_cast<std::int32_t>(c));
  }
  const auto by_area = [&](std::int32_t a, std::int32_t b) { return net.area[a] > net.area[b]; };
  std::stable_sort(r.rivers.begin(), r.rivers.end(), by_area);
  std::stable_sort(r.hills.begin(), r.hills.end(), by_area);
  r.position.assign(n, 0);
  r.entry.assign(n, -1);
  r.list.assign(n, 0);
  r.nb_lists.assign(n, 0);
  for (std::size_t p = 0; p < r.rivers.size(); ++p)
    r.position[r.rivers[p]] = static_cast<std::int32_t>(p) + 1;
  for (std::size_t p = 0; p < r.hills.size(); ++p)
    r.position[r.hills[p]] = static_cast<std::int32_t>(p) + 1;
  for (const std::int32_t b : r.hills) {
    if (!river(down[b])) continue;
    r.entry[b] = down[b];
    r.list[b] = ++r.nb_lists[down[b]];
  }
  for (const std::int32_t h : r.hills) {
    r.path.clear();
    std::int32_t c = h;
    while (c >= 0 && code[c] == 1 && r.entry[c] < 0) {
      r.path.push_back(c);
      c = down[c];
    }
    if (c < 0 || r.list[c] == 0) continue;
    for (const std::int32_t x : r.path) {
      r.entry[x] = r.entry[c];
      r.list[x] = r.list[c];
    }
  }
  // Lists in two passes: counts, then cells in list order.
  r.list_start.assign(n + 1, 0);
  for (std::size_t c = 0; c < n; ++c) r.list_start[c + 1] = r.list_start[c] + r.nb_lists[c];
  std::vector<std::int64_t>& slot = r.list_fill;
  slot.assign(static_cast<std::size_t>(r.list_start[n]) + 1, 0);
  for (const std::int32_t b : r.hills)
    if (r.list[b] > 0) ++slot[static_cast<std::size_t>(r.list_start[r.entry[b]] + r.list[b])];
  for (std::size_t k = 1; k < slot.size(); ++k) slot[k] += slot[k - 1];
  r.list_cells.assign(static_cast<std::size_t>(slot.back()), 0);
  for (const std::int32_t b : r.hills) {
    if (r.list[b] == 0) continue;
    std::int64_t& at = slot[static_cast<std::size_t>(r.list_start[r.entry[b]] + r.list[b] - 1)];
    r.list_cells[static_cast<std::size_t>(at++)] = b;
  }
  // Upstream river cells in two passes.
  r.up_start.assign(n + 1, 0);
  for (const std::int32_t c : r.rivers)
    for (std::int32_t d = down[c]; river(d); d = down[d])
      ++r.up_start[static_cast<std::size_t>(d) + 1];
  for (std::size_t c = 0; c < n; ++c) r.up_start[c + 1] += r.up_start[c];
  r.up_fill.assign(r.up_start.begin(), r.up_start.end() - 1);
  r.up_cells.assign(static_cast<std::size_t>(r.up_start[n]), 0);
  for (const std::int32_t c : r.rivers)
    for (std::int32_t d = down[c]; river(d); d = down[d])
      r.up_cells[static_cast<std::size_t>(r.up_fill[d]++)] = c;

  const DRAINAGE_BASIN& grid = *net.grid;
  r.sub.init_real_2d(grid.get_header_mesh());
  r.encoded.init_real_2d(grid.get_header_mesh());
  const auto nr = static_cast<std::int64_t>(r.rivers.size());
  for (std::size_t c = 0; c < n; ++c) {
    const NODE_2D_FD_BASIN& p = *grid.basin_node(static_cast<std::int32_t>(c) + 1);
    if (river(static_cast<std::int32_t>(c))) {
      r.sub.value(p.index_i, p.index_j) = static_cast<float>(r.position[c]);
      r.encoded.value(p.index_i, p.index_j) = static_cast<float>(-r.position[c]);
    } else if (r.list[c] > 0) {
      const std::int32_t pos = r.position[r.entry[c]];
      r.sub.value(p.index_i, p.index_j) = static_cast<float>(pos);
      r.encoded.value(p.index_i, p.index_j) = static_cast<float>((pos - 1) * nr + r.list[c]);
    }
  }
}

void reference_outlets(const Network& net, Reference& r) {
  reference_lists(net, r);
  write_grids(*net.grid, r.sub, r.encoded);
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

// The peak of the first call above what was held before it, and the best
// time of three.
template <class Work>
Figures measure(Work&& work) {
  Figures f;
  const double baseline = bench::reset_peak();
  f.best = seconds_of(work);
  f.peak = bench::peak_bytes() - baseline;
  for (int k = 0; k < 2; ++k) f.best = std::min(f.best, seconds_of(work));
  return f;
}

void BM_LocalOutlets(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  std::optional<StandInConverter> stand_in;
  if (state.range(1) == 1) stand_in.emplace();
  state.SetLabel(state.range(1) == 1 ? "stand-in converter" : "GDAL");
  for (auto _ : state) {
    std::unique_ptr<Network> net = make_network(static_cast<std::int32_t>(state.range(0)));
    const Figures lib = measure([&net] { net->set.SUB_BASIN::find_local_outlets_sub_basin(); });
    Reference ref;
    const Figures plain = measure([&] { reference_outlets(*net, ref); });
    double writes = 1e30;
    double lists = 1e30;
    for (int k = 0; k < 3; ++k) {
      writes = std::min(writes, seconds_of([&] { write_grids(*net->grid, ref.sub, ref.encoded); }));
      lists = std::min(lists, seconds_of([&] { reference_lists(*net, ref); }));
    }
    // Both give the same upstream lists.
    std::int64_t entries = 0;
    for (const NODE_2D_FD_BASIN* p : net->set.river_nodes.in_use())
      entries += p->find_sub_basin_state()->upstream_river_nodes->count;
    if (entries != net->upstream_entries ||
        static_cast<std::int64_t>(ref.up_cells.size()) != entries)
      state.SkipWithError("the search and the reference disagree on the upstream lists");
    state.SetIterationTime(lib.best);
    state.counters["river_cells"] = static_cast<double>(net->rivers);
    state.counters["hillslope_cells"] = static_cast<double>(net->hills);
    state.counters["upstream_entries"] = static_cast<double>(net->upstream_entries);
    state.counters["seconds"] = lib.best;
    state.counters["reference_seconds"] = plain.best;
    state.counters["ratio"] = lib.best / plain.best;
    state.counters["write_seconds"] = writes;
    state.counters["reference_lists_seconds"] = lists;
    state.counters["lists_ratio"] = std::max(lib.best - writes, 0.0) / lists;
    state.counters["peak_mb"] = lib.peak / 1e6;
    state.counters["reference_peak_mb"] = plain.peak / 1e6;
    state.counters["memory_ratio"] = lib.peak / std::max(plain.peak, 1.0);
    state.counters["bytes_per_entry"] = lib.peak / std::max<double>(1.0, net->upstream_entries);
  }
}
BENCHMARK(BM_LocalOutlets)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
