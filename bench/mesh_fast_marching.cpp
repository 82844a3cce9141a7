// The fast march from one point on square grids of unit cells, in nodes per
// second, next to scikit-fmm's first-order distance on the same grid in the
// same run (one fresh Python process per size, best of three calls, which
// count its set-up and its output). BM_SetUpMarchAndOutputs times what that
// call does: the solver built from a code array, seeded, marched and its
// arrival values put in an array; BM_MarchFromPoint the seeding and the
// march alone on a solver built once. The counters give both rates, their
// ratio (scikit-fmm's processor time over ours) and the memory each side
// grows by (ours per node, beside the size of one node). BM_SetUpSteps
// splits the first into its steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/process.hpp"
#include "mesh/fast_marching/fast_marching.hpp"

namespace vorozo {
namespace {

struct Reference {
  double seconds = 0.0;
  double memory_mb = 0.0;
};

// Processor time of this process: both sides are single-threaded, and the
// ratio then holds on a loaded machine.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Prints the best processor time of three first-order distances from the centre of a
// side x side grid of unit cells, and the growth of the peak memory in MB.
constexpr const char* scikit_fmm_script = R"(
import resource, sys, time
import numpy as np
import skfmm
side = int(sys.argv[1])
x = np.arange(side, dtype=np.float64) - (side - 1) // 2
phi = np.hypot(x[:, None], x[None, :]) - 0.5
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
best = float("inf")
for _ in range(3):
    t = time.process_time()
    d = skfmm.distance(phi, dx=1.0, order=1)
    best = min(best, time.process_time() - t)
    del d
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(f"{best:.6f} {(after - before) / 1024.0:.1f}")
)";

// scikit-fmm's best time and memory growth on a side x side grid; 0 s
// when it cannot run (the counters then say so).
Reference scikit_fmm(std::int32_t side) {
  static std::map<std::int32_t, Reference> done;
  if (auto it = done.find(side); it != done.end()) return it->second;
  Reference r;
  const ProgramResult p =
      run_program({"/usr/bin/python3", "-c", scikit_fmm_script, std::to_string(side)});
  std::istringstream in(p.output);
  if (!(p.succeeded() && in >> r.seconds >> r.memory_mb)) {
    std::fprintf(stderr, "scikit-fmm reference failed (python3-scikit-fmm):\n%s\n",
                 p.output.c_str());
    r = {};
  }
  return done[side] = r;
}

// A side x side code array of ones: every node computed.
void every_node_computed(QUOR_REAL_2D& codes, std::int32_t side) {
  codes.init_real_2d(bench::square(side));
  for (float& v : codes.values) v = 1.0f;
}

// The grid's centre, where both sides seed.
std::vector<double> centre_point(std::int32_t side) {
  const double c = (side - 1) / 2 + 0.5;
  return {c, c};
}

void set_reference_counters(benchmark::State& state, const Reference& reference, double nodes,
                            double best_seconds) {
  state.counters["node_bytes"] = static_cast<double>(sizeof(FMM_NODE));
  state.counters["scikit_fmm_MB"] = reference.memory_mb;
  if (reference.seconds > 0.0) {
    state.counters["scikit_fmm_nodes_per_s"] = nodes / reference.seconds;
    state.counters["speed_ratio"] = reference.seconds / best_seconds;
  }
}

void BM_SetUpMarchAndOutputs(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const Reference reference = scikit_fmm(side);
  const std::vector<double> point = centre_point(side);
  double best = 1e300;
  double peak_growth = 0.0;
  for (auto _ : state) {
    const double baseline = bench::reset_peak();
    const double t0 = cpu_seconds();
    {
      auto s = std::make_unique<FAST_MARCHING>();
      QUOR_REAL_2D codes;
      every_node_computed(codes, side);
      s->create_fmm_nodes(codes);
      s->create_links();
      s->seed_fmm_from_points(point);
      s->march_fmm();
      QUOR_REAL_2D times;
      times.init_real_2d(bench::square(side));
      s->put_fmm_times_in_array(times);
      benchmark::DoNotOptimize(times.values.data());
      best = std::min(best, cpu_seconds() - t0);
      peak_growth = bench::peak_bytes() - baseline;
    }
  }
  const double nodes = static_cast<double>(side) * side;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes));
  state.counters["peak_bytes_per_node"] = peak_growth / nodes;
  set_reference_counters(state, reference, nodes, best);
}
BENCHMARK(BM_SetUpMarchAndOutputs)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_MarchFromPoint(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const Reference reference = scikit_fmm(side);
  const double before = bench::reset_peak();
  auto s = std::make_unique<FAST_MARCHING>();
  {
    QUOR_REAL_2D codes;
    every_node_computed(codes, side);
    s->create_fmm_nodes(codes);
  }
  s->create_links();
  const std::vector<double> point = centre_point(side);
  double best = 1e300;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    s->seed_fmm_from_points(point);
    s->march_fmm();
    // No node asked for: that would make the solver's records.
    benchmark::ClobberMemory();
    best = std::min(best, cpu_seconds() - t0);
  }
  const double nodes = static_cast<double>(side) * side;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes));
  const double grown = bench::resident_bytes() - before;
  state.counters["solver_MB"] = grown / 1048576.0;
  // A working copy freed when the march ends shows in the peak only.
  state.counters["peak_growth_MB"] = (bench::peak_bytes() - before) / 1048576.0;
  state.counters["solver_bytes_per_node"] = grown / nodes;
  set_reference_counters(state, reference, nodes, best);
}
BENCHMARK(BM_MarchFromPoint)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Where BM_SetUpMarchAndOutputs spends its time: the processor seconds of
// each step of one run, the release of the solver included.
void BM_SetUpSteps(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const std::vector<double> point = centre_point(side);
  for (auto _ : state) {
    QUOR_REAL_2D codes;
    every_node_computed(codes, side);
    double t = cpu_seconds();
    const auto step = [&](const char* name) {
      const double now = cpu_seconds();
      state.counters[name] = now - t;
      t = now;
    };
    auto s = std::make_unique<FAST_MARCHING>();
    s->create_fmm_nodes(codes);
    step("create_s");
    s->create_links();
    step("links_s");
    s->seed_fmm_from_points(point);
    step("seed_s");
    s->march_fmm();
    step("march_s");
    QUOR_REAL_2D times;
    times.init_real_2d(bench::square(side));
    s->put_fmm_times_in_array(times);
    benchmark::DoNotOptimize(times.values.data());
    step("outputs_s");
    s.reset();
    step("release_s");
  }
}
BENCHMARK(BM_SetUpSteps)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vorozo
