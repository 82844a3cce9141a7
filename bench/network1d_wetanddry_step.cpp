// The wet-and-dry step against the plain step on the same wet network: one
// reach of 10^4 or 10^5 wet cells carrying a discharge, read from a model
// directory into a wet-and-dry network, two Runge-Kutta stages, on 1 or t
// threads. Each iteration times a few plain steps (the base class's step
// called on the same object) and as many wet-and-dry steps, alternately,
// with the same dt; no cell dries, so both do the same work but for the
// split passes and the cut test. Counters: plain_steps_per_second,
// wetanddry_steps_per_second and wetanddry_to_plain_ratio (the wet-and-dry
// time over the plain time).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "core/process.hpp"
#include "core/text_file.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d_straight_reach.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

struct River {
  TemporaryDirectory dir{"vorozo-bench-"};
  NETWORK_1D_FV_PW_WETANDDRY net;

  explicit River(std::int32_t n) {
    bench::set_up_straight_reach(net, dir, n);
    net.rk_stages = 2;
    net.rk_coefficients = {0.3, 0.7};
    net.compute_dt();
  }
};

template <bool kWetAndDry>
double steps_seconds(River& r, int steps) {
  const auto start = Clock::now();
  for (int k = 0; k < steps; ++k) {
    if constexpr (kWetAndDry) {
      r.net.iterate_onlyone_step_1d_fv();
    } else {
      r.net.NETWORK_1D_FV_PW::iterate_onlyone_step_1d_fv();
    }
  }
  benchmark::DoNotOptimize(r.net.node_values.unknowns.dense().data());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WetAndDryStep(benchmark::State& state) {
  const auto cells = static_cast<std::int32_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const int steps = cells >= 100000 ? 3 : 20;
  auto river = std::make_unique<River>(cells);
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads);
  double plain = 0.0;
  double wet = 0.0;
  for (auto _ : state) {
    plain += steps_seconds<false>(*river, steps);
    const double s = steps_seconds<true>(*river, steps);
    wet += s;
    state.SetIterationTime(s);
    if (river->net.negative_cells != 0) state.SkipWithError("a cell was cut");
  }
  omp_set_num_threads(saved);
  const double total = static_cast<double>(state.iterations()) * steps;
  state.counters["threads_t"] = threads;
  state.counters["plain_steps_per_second"] = total / plain;
  state.counters["wetanddry_steps_per_second"] = total / wet;
  state.counters["wetanddry_to_plain_ratio"] = wet / plain;
}

void Arguments(benchmark::internal::Benchmark* b) {
  const int most = std::min(4, std::max(1, omp_get_num_procs()));
  for (const std::int64_t cells : {10000, 100000}) {
    b->Args({cells, 1});
    if (most > 1) b->Args({cells, most});
  }
}

BENCHMARK(BM_WetAndDryStep)->Apply(Arguments)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
