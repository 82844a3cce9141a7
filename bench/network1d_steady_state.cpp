// The steady-state driver on one straight reach of 1000 or 5000 cells of
// 10 m (slope 0.005, the inflow of 6 m3/s from an infiltration zone on the
// first cell, an outlet depth of 1 m above the normal depth of about
// 0.74 m: a backwater curve), from rest at 1 m, with the adaptive window
// rule (the fixed-minimum rule's final pass over every cell has no step
// cap, which the plain iteration does not meet in minutes at these sizes).
//
// Each iteration runs, each on a network set up afresh: the accelerator on
// and off on 1 thread, then both on t threads. Counters: pseudo steps,
// windows and exit status of each variant, their seconds,
// accel_on_to_off_ratio (seconds with the accelerator over seconds
// without, 1 thread), and t_to_1_thread_ratio (accelerated run on t
// threads over the same on 1). A run short of a steady state says why in
// the label. The reported time is the accelerated run on t threads.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "core/process.hpp"
#include "core/text_file.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d_straight_reach.hpp"
#include "parameters/param_set.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

// Counts the windows the driver lays (the restore lays one more).
struct CountingNetwork : NETWORK_1D_FV_PW {
  std::int64_t lists = 0;
  void update_computed_lists_1d_fv() override {
    if (step_mode == StepMode::steady_relaxation) ++lists;
    NETWORK_1D_FV_PW::update_computed_lists_1d_fv();
  }
};

struct River {
  TemporaryDirectory dir{"vorozo-bench-"};
  CountingNetwork net;

  explicit River(std::int32_t n) {
    const double dx = 10.0;
    bench::write_straight_reach(dir, n, dx, 0.005, 0.0);
    write_text_file(dir.file("in.cl"), "2\n1 1 1 99 0.0\n1 1 -1 1 1.0\n");
    write_text_file(dir.file("zone.txt"), "2\n0 6.0\n1e9 6.0\n");
    write_text_file(dir.file("in.infil"), "1\n'" + dir.file("zone.txt") + "'\n");
    write_text_file(dir.file("in.inf"), "1\n1 1 1 1\n");
    net.set_simul_names(dir.path(), "in");
    net.model_kind = 1;
    net.init_simul();
    net.verbose = false;
    net.loop_flags.extra_work = false;
    net.loop_flags.time_counter = false;
  }
};

struct Outcome {
  double seconds = 0.0;
  std::int64_t steps = 0;
  std::int64_t windows = 0;
  std::int32_t status = -1;
};

Outcome steady(std::int32_t cells, bool accelerate, int threads) {
  River river(cells);
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("downstream_bc");
  set.add_double_param_group(1.0, "value", "");
  set.add_group("infil_1");
  set.add_double_param_group(6.0, "Q", "");
  set.add_group("precision");
  set.add_double_param_group(1e-8, "prec final", "");
  set.add_group("optim_methods");
  set.add_integer_param_group(accelerate ? 1 : 0, "accelerator", "");
  omp_set_num_threads(threads);
  Outcome o;
  const auto start = Clock::now();
  river.net.iterate_till_converged(set, &o.status);
  o.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  o.steps = river.net.iteration;
  o.windows = river.net.lists - 1;
  return o;
}

void BM_SteadyState(benchmark::State& state) {
  const auto cells = static_cast<std::int32_t>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const int saved = omp_get_max_threads();
  Outcome on1, off1, on_t, off_t;
  double s_on1 = 0.0, s_off1 = 0.0, s_on_t = 0.0, s_off_t = 0.0;
  for (auto _ : state) {
    on1 = steady(cells, true, 1);
    off1 = steady(cells, false, 1);
    on_t = steady(cells, true, threads);
    off_t = steady(cells, false, threads);
    s_on1 += on1.seconds;
    s_off1 += off1.seconds;
    s_on_t += on_t.seconds;
    s_off_t += off_t.seconds;
    state.SetIterationTime(on_t.seconds);
  }
  std::string why;
  for (const auto& [name, o] : {std::pair<const char*, const Outcome&>{"on", on1},
                                {"off", off1},
                                {"on_t", on_t},
                                {"off_t", off_t}}) {
    if (o.status == NETWORK_1D_FV_PW::kSteadyConverged) continue;
    why += std::string(why.empty() ? "" : "; ") + name + ": status " + std::to_string(o.status) +
           ", " + NETWORK_1D_FV_PW::steady_status_text(o.status);
  }
  if (!why.empty()) state.SetLabel(why);
  if (on1.status != 0 || on_t.status != 0) state.SkipWithError("no steady state accelerated");
  omp_set_num_threads(saved);
  const double n = static_cast<double>(state.iterations());
  state.counters["threads_t"] = threads;
  state.counters["pseudo_steps_on"] = static_cast<double>(on1.steps);
  state.counters["pseudo_steps_off"] = static_cast<double>(off1.steps);
  state.counters["windows_on"] = static_cast<double>(on1.windows);
  state.counters["windows_off"] = static_cast<double>(off1.windows);
  state.counters["status_on"] = on1.status;
  state.counters["status_off"] = off1.status;
  state.counters["seconds_on_1"] = s_on1 / n;
  state.counters["seconds_off_1"] = s_off1 / n;
  state.counters["seconds_on_t"] = s_on_t / n;
  state.counters["seconds_off_t"] = s_off_t / n;
  state.counters["accel_on_to_off_ratio"] = s_on1 / s_off1;
  state.counters["t_to_1_thread_ratio"] = s_on_t / s_on1;
}

void SteadyArguments(benchmark::internal::Benchmark* b) {
  // t = 4: the machine is shared.
  const int most = std::min(4, std::max(2, omp_get_num_procs()));
  for (const std::int64_t cells : {1000, 5000}) b->Args({cells, most});
}

BENCHMARK(BM_SteadyState)
    ->Apply(SteadyArguments)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
