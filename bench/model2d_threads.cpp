// The 2-D model's default team against one thread (and, on free cores,
// against other team sizes), in the same run: a wet grid of 10^4, 10^5 and
// 10^6 cells (a level with a hump over a wavy bed, Manning friction, Heun's
// two stages, linear reconstruction), stepped on, busy (a spinning process
// on every core of the set, started and stopped here) and idle.
//
// Counters (busy_cores.hpp): default_to_one_thread (at most 1.5 busy),
// default_to_best (at most 1.15 idle), the seconds of each team size.
// Run it on a set of cores, e.g. taskset -c 8-11, with OMP_NUM_THREADS
// unset.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "busy_cores.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d_wet_grid.hpp"

namespace {

using namespace vorozo;
using bench::wet_grid;
using Clock = std::chrono::steady_clock;

void BM_Model2DTeams(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const bool busy = state.range(1) != 0;
  const double cells = static_cast<double>(side) * side;
  // About 0.4 s of one thread's work on a free core.
  const int steps = std::max(3, static_cast<int>(4e6 / cells));
  auto model = wet_grid(side);
  bench::time_teams(state, busy, [&](int threads) {
    model->step_threads = threads;
    const auto start = Clock::now();
    for (int k = 0; k < steps; ++k) {
      model->compute_dt();
      model->iterate_onlyone_step_2d_fv();
      model->current_time += model->dt;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  });
  state.counters["cells"] = cells;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_Model2DTeams)
    ->ArgNames({"side", "busy"})
    ->ArgsProduct({{100, 316, 1000}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
