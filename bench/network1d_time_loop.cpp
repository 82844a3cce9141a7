// The time loop of the pure-water network read from a model directory: one
// reach of 10^4 or 10^5 wet cells carrying a discharge, stepped with one to
// three Runge-Kutta stages on 1 to N threads (each step: the time step from
// the celerities, the stages over borders, junctions and cells, the list
// update).
//
// Each iteration times, on the same network: a few steps on 1 thread, the
// same number on t threads, and a plain pass that reads and writes the
// same per-cell arrays (a copy of the cells' unknowns, laid out as the
// network holds them) as often: per stage an upwind area and discharge
// update from the neighbours and the weighted sum, then the shift of
// levels. Counters: cell_updates_per_second_1 and _t (cells x stages x
// steps per second), t_to_1_speedup (1-thread time over t-thread time),
// and one_thread_to_plain_ratio and t_threads_to_plain_ratio (each run's
// time over the plain pass's). The counters border_record_bytes and
// cell_record_bytes give the largest border and cell class of the network.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "network1d_straight_reach.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

struct River {
  TemporaryDirectory dir{"vorozo-bench-"};
  NETWORK_1D_FV_PW net;
  std::vector<UNKNOWNS_NODE> plain;  // the cells' unknowns, copied
  std::int32_t cells;

  River(std::int32_t n, std::int32_t stages) : cells(n) {
    bench::set_up_straight_reach(net, dir, n);
    net.rk_stages = stages;
    if (stages == 1) net.rk_coefficients = {1.0};
    if (stages == 2) net.rk_coefficients = {0.3, 0.7};
    if (stages == 3) net.rk_coefficients = {-0.432, 0.82, 0.612};
    const std::span<UNKNOWNS_NODE> u = net.node_values.unknowns.dense();
    plain.assign(u.begin(), u.end());
  }
};

double steps_seconds(River& r, int threads, int steps) {
  omp_set_num_threads(threads);
  const auto start = Clock::now();
  for (int k = 0; k < steps; ++k) {
    r.net.compute_dt();
    r.net.advance_one_time_step();
  }
  benchmark::DoNotOptimize(r.net.current_time);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Per stage and cell: area and discharge from the upstream neighbour's
// current values (a continuity and a momentum-like update), then the
// weighted sum; after the stages the sum becomes the start.
double plain_seconds(River& r, int steps) {
  const auto n = static_cast<std::size_t>(r.cells);
  UNKNOWNS_NODE* u = r.plain.data();
  const std::vector<double>& w = r.net.rk_coefficients;
  const double k = 0.01;
  const auto start = Clock::now();
  for (int step = 0; step < steps; ++step) {
    for (const double weight : w) {
      for (std::size_t c = 1; c < n; ++c) {
        UNKNOWNS_NODE* here = u + 3 * c;
        const UNKNOWNS_NODE* up = here - 3;
        here[1].estimation = here[1].previous_value - k * (here[2].estimation - up[2].estimation);
        here[2].estimation = here[2].previous_value - k * (here[1].estimation - up[1].estimation);
        here[1].next_value += weight * here[1].estimation;
        here[2].next_value += weight * here[2].estimation;
      }
    }
    for (std::size_t c = 0; c < n; ++c) {
      UNKNOWNS_NODE* here = u + 3 * c;
      for (int v = 1; v <= 2; ++v) {
        here[v].previous_value = here[v].next_value;
        here[v].estimation = here[v].next_value;
        here[v].next_value = 0.0;
      }
    }
  }
  benchmark::DoNotOptimize(u);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TimeLoop(benchmark::State& state) {
  const auto cells = static_cast<std::int32_t>(state.range(0));
  const auto stages = static_cast<std::int32_t>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const int steps = cells >= 100000 ? 3 : 20;
  auto river = std::make_unique<River>(cells, stages);
  const int saved = omp_get_max_threads();
  double one = 0.0;
  double many = 0.0;
  double plain = 0.0;
  for (auto _ : state) {
    plain += plain_seconds(*river, steps);
    one += steps_seconds(*river, 1, steps);
    const double s = steps_seconds(*river, threads, steps);
    many += s;
    state.SetIterationTime(s);
    if (river->net.number_of_computed_nodes() != cells) state.SkipWithError("cells left the list");
  }
  omp_set_num_threads(saved);
  const double updates = static_cast<double>(state.iterations()) * cells * stages * steps;
  state.SetItemsProcessed(static_cast<std::int64_t>(updates));
  state.counters["threads_t"] = threads;
  state.counters["cell_updates_per_second_1"] = updates / one;
  state.counters["cell_updates_per_second_t"] = updates / many;
  state.counters["plain_updates_per_second"] = updates / plain;
  state.counters["t_to_1_speedup"] = one / many;
  state.counters["one_thread_to_plain_ratio"] = one / plain;
  state.counters["t_threads_to_plain_ratio"] = many / plain;
  state.counters["border_record_bytes"] = static_cast<double>(std::max(
      {sizeof(BORDER_FV_1D), sizeof(BORDER_1D_PURE_WATER),
       sizeof(BORDER_1D_IMPERVIOUS_INNER_BC_PURE_WATER), sizeof(BORDER_1D_FREE_BC_PURE_WATER),
       sizeof(BORDER_1D_COMPLEX_BC_PURE_WATER), sizeof(BORDER_1D_OUTER_BC_PURE_WATER)}));
  state.counters["cell_record_bytes"] =
      static_cast<double>(std::max(sizeof(NODE_1D_FV), sizeof(NODE_1D_PURE_WATER)));
}

void TimeLoopArguments(benchmark::internal::Benchmark* b) {
  const int most = std::max(1, omp_get_num_procs());
  for (const std::int64_t cells : {10000, 100000}) {
    for (const std::int64_t stages : {1, 2, 3}) {
      for (int t = 1; t <= most; ++t) b->Args({cells, stages, t});
    }
  }
}

BENCHMARK(BM_TimeLoop)->Apply(TimeLoopArguments)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
