// The unit hydrographs of every river cell of a sub-basin set
// (build_unit_hydrographs_sub_basin) on synthetic dendritic river networks
// of about 10^3, 10^4 and 5 10^4 river cells, beside two references in the
// same run.
//
// The network is the one of the local-outlet benchmark: on a square of
// side s, the cells with an odd i or an odd j are river cells joined by a
// random breadth-first spanning tree grown from an outlet in a corner; each
// other cell is a hillslope cell draining into a river neighbour. The
// library's local-outlet search makes the lists (outside the timing). Lags:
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
#include <deque>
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

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 25.0;
constexpr std::int32_t kStep = 600;

class QuietConsole final : public Console {
 public:
  void write(std::string_view) override {}
  void flush() override {}
};

// The library's steps.
class BenchSubBasin final : public SUB_BASIN {};

struct Network {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::unique_ptr<DRAINAGE_BASIN> grid;
  BenchSubBasin set;
  std::int64_t rivers = 0;
  std::int64_t hills = 0;
  std::int64_t upstream_entries = 0;
  // By table entry (from 0): class code, downstream entry (-1 none), area.
  std::vector<std::int32_t> code;
  std::vector<std::int32_t> down;
  std::vector<double> area;
  std::vector<std::int32_t> depth;
};

std::int32_t side_for(std::int32_t rivers) {
  std::int32_t s = 2;
  while (s * s - (s / 2) * (s / 2) < rivers) ++s;
  return s;
}

std::unique_ptr<Network> make_network(std::int32_t target) {
  auto net = std::make_unique<Network>();
  const std::int32_t s = side_for(target);
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->nx = s;
  grid->ny = s + 1;
  grid->dx = grid->dy = kCell;
  grid->simulation_stem = net->dir.file("net");
  grid->active_mask.allocate(grid->nx, grid->ny);
  grid->active_view_2d.associate(grid->active_mask);
  for (std::int32_t i = 1; i <= grid->nx; ++i)
    for (std::int32_t j = 1; j <= grid->ny; ++j) grid->active_mask(i, j) = 1;
  grid->allocate_nodes_mesh_2d();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  const auto at = [&grid](std::int32_t i, std::int32_t j) {
    return as_node_2d_fd_basin(grid->node_of_cell(i, j));
  };
  const auto n = static_cast<std::size_t>(grid->node_count);
  net->code.assign(n, 0);
  net->down.assign(n, -1);
  net->area.assign(n, 0.0);
  const auto entry = [](const NODE_2D_FD* p) {
    return static_cast<std::size_t>(p->position_number - 1);
  };
  // Network rows j = 2..s+1 hold local rows 1..s.
  const auto is_river = [s](std::int32_t i, std::int32_t jj) {
    return i >= 1 && i <= s && jj >= 1 && jj <= s && (i % 2 == 1 || jj % 2 == 1);
  };
  std::mt19937 random(2026);
  std::vector<std::int32_t> depth(n, -1);
  std::vector<std::size_t> bfs;
  std::deque<std::pair<std::int32_t, std::int32_t>> queue{{1, 1}};
  const std::size_t outlet = entry(at(1, 2));
  depth[outlet] = 0;
  net->down[outlet] = static_cast<std::int32_t>(entry(at(1, 1)));
  net->code[entry(at(1, 1))] = 10;
  std::array<std::pair<std::int32_t, std::int32_t>, 4> steps{{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};
  while (!queue.empty()) {
    const auto [i, jj] = queue.front();
    queue.pop_front();
    const std::size_t c = entry(at(i, jj + 1));
    bfs.push_back(c);
    net->code[c] = 2;
    std::shuffle(steps.begin(), steps.end(), random);
    for (const auto& [di, dj] : steps) {
      if (!is_river(i + di, jj + dj)) continue;
      const std::size_t u = entry(at(i + di, jj + dj + 1));
      if (depth[u] >= 0) continue;
      depth[u] = depth[c] + 1;
      net->down[u] = static_cast<std::int32_t>(c);
      queue.emplace_back(i + di, jj + dj);
    }
  }
  for (const std::size_t c : bfs) {
    if (c != outlet) ++net->code[static_cast<std::size_t>(net->down[c])];
    net->upstream_entries += depth[c];
  }
  net->rivers = static_cast<std::int64_t>(bfs.size());
  for (std::int32_t i = 2; i <= s; i += 2) {
    for (std::int32_t jj = 2; jj <= s; jj += 2) {
      const std::size_t c = entry(at(i, jj + 1));
      std::array<std::pair<std::int32_t, std::int32_t>, 4> to{
          {{i + 1, jj}, {i - 1, jj}, {i, jj + 1}, {i, jj - 1}}};
      std::shuffle(to.begin(), to.end(), random);
      const auto r = *std::find_if(to.begin(), to.end(),
                                   [&](const auto& t) { return is_river(t.first, t.second); });
      net->code[c] = 1;
      net->down[c] = static_cast<std::int32_t>(entry(at(r.first, r.second + 1)));
      net->area[c] = 1.0;
      net->area[static_cast<std::size_t>(net->down[c])] += 1.0;
      ++net->hills;
    }
  }
  for (auto k = bfs.rbegin(); k != bfs.rend(); ++k) {
    net->area[*k] += 1.0;
    if (*k != outlet) net->area[static_cast<std::size_t>(net->down[*k])] += net->area[*k];
  }
  const double cell_km2 = kCell * kCell / 1e6;
  for (double& a : net->area) a *= cell_km2;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    NODE_2D_FD_BASIN* p = grid->basin_node(k);
    p->integer_values()[0] = net->code[static_cast<std::size_t>(k - 1)];
    p->real_values()[4] = net->area[static_cast<std::size_t>(k - 1)];
    grid->node_order.push_back(k);
  }
  net->set.drainage_basin = grid.get();
  net->set.fill_node_lists_sub_basin();
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    const std::int32_t d = net->down[static_cast<std::size_t>(k - 1)];
    grid->basin_node(k)->downstream = d < 0 ? nullptr : grid->basin_node(d + 1);
  }
  net->set.outlet_node = grid->basin_node(static_cast<std::int32_t>(outlet) + 1);
  net->depth = std::move(depth);
  net->grid = std::move(grid);
  return net;
}

class StandInConverter {
 public:
  StandInConverter() {
    const std::string program = dir_.file("gdal_translate");
    write_text_file(program, "#!/bin/sh\nfor last; do :; done\n: > \"$last\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    saved_ = path == nullptr ? "" : path;
    ::setenv("PATH", (dir_.path() + ":" + saved_).c_str(), 1);
  }
  ~StandInConverter() { ::setenv("PATH", saved_.c_str(), 1); }
  StandInConverter(const StandInConverter&) = delete;
  StandInConverter& operator=(const StandInConverter&) = delete;

 private:
  TemporaryDirectory dir_{"vorozo-bench-"};
  std::string saved_;
};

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
    p.real_values()[6] = p.downstream->real_values()[6] + extra(random);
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
