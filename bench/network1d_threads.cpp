// The 1-D network's default team against one thread (and, on free cores,
// against other team sizes), in the same run: one reach of 10^4, 10^5 and
// 10^6 wet cells carrying a discharge, Heun's two stages, stepped on, busy
// (a spinning process on every core of the set, started and stopped here)
// and idle.
//
// Counters (busy_cores.hpp): default_to_one_thread (at most 1.5 busy),
// default_to_best (at most 1.15 idle), the seconds of each team size.
// Run it on a set of cores, e.g. taskset -c 8-11, with OMP_NUM_THREADS
// unset.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "bench_support.hpp"
#include "busy_cores.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d_straight_reach.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

struct River {
  TemporaryDirectory dir{"vorozo-bench-"};
  NETWORK_1D_FV_PW net;

  explicit River(std::int32_t n) {
    bench::set_up_straight_reach(net, dir, n);
    net.rk_stages = 2;
    net.rk_coefficients = {0.3, 0.7};
  }
};

void BM_Network1DTeams(benchmark::State& state) {
  const auto cells = static_cast<std::int32_t>(state.range(0));
  const bool busy = state.range(1) != 0;
  // About 0.4 s of one thread's work on a free core.
  const int steps = std::max(3, static_cast<int>(1e6 / cells));
  auto river = std::make_unique<River>(cells);
  // The runtime's own count: what the library sees when nobody set one.
  const int unset = omp_get_max_threads();
  bench::time_teams(state, busy, [&](int threads) {
    omp_set_num_threads(threads > 0 ? threads : unset);
    const auto start = Clock::now();
    for (int k = 0; k < steps; ++k) {
      river->net.compute_dt();
      river->net.advance_one_time_step();
    }
    benchmark::DoNotOptimize(river->net.current_time);
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
  omp_set_num_threads(unset);
  if (river->net.number_of_computed_nodes() != cells) state.SkipWithError("cells left the list");
  state.counters["cells"] = cells;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_Network1DTeams)
    ->ArgNames({"cells", "busy"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
