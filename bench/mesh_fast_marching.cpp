// march_fmm from one point on square grids of unit cells, in nodes per
// second, next to scikit-fmm's first-order distance on the same grid in the
// same run (one fresh Python process per size, best of three calls). The
// counters give both rates, their ratio (scikit-fmm's processor time over
// ours) and the memory each side grows by (ours also per node, beside the
// size of one node, and the growth of our peak over the march).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/process.hpp"
#include "mesh/fast_marching/fast_marching.hpp"

namespace vorozo {
namespace {

// Resident memory of this process now, in MB.
double resident_mb() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Peak resident memory of this process so far, in MB.
double peak_mb() {
  double kb = 0.0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "VmHWM: %lf", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb / 1024.0;
}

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

void BM_MarchFromPoint(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  const Reference reference = scikit_fmm(side);
  const double before = resident_mb();
  auto s = std::make_unique<FAST_MARCHING>();
  {
    QUOR_REAL_2D codes;
    HEADER_QUOR_GENERIC h;
    h.nbx = h.nby = side;
    h.dx = h.dy = 1.0;
    codes.init_real_2d(h);
    for (float& v : codes.values) v = 1.0f;
    s->create_fmm_nodes(codes);
  }
  s->create_links();
  const double c = (side - 1) / 2 + 0.5;
  const std::vector<double> point = {c, c};
  double best = 1e300;
  for (auto _ : state) {
    const double t0 = cpu_seconds();
    s->seed_fmm_from_points(point);
    s->march_fmm();
    benchmark::DoNotOptimize(s->node(1).T());
    best = std::min(best, cpu_seconds() - t0);
  }
  const double nodes = static_cast<double>(side) * side;
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(nodes));
  const double grown = resident_mb() - before;
  state.counters["solver_MB"] = grown;
  // The march's working copy is freed when it ends: the peak shows it.
  state.counters["peak_growth_MB"] = peak_mb() - before;
  state.counters["solver_bytes_per_node"] = grown * 1048576.0 / nodes;
  state.counters["node_bytes"] = static_cast<double>(sizeof(FMM_NODE));
  state.counters["scikit_fmm_MB"] = reference.memory_mb;
  if (reference.seconds > 0.0) {
    state.counters["scikit_fmm_nodes_per_s"] = nodes / reference.seconds;
    state.counters["speed_ratio"] = reference.seconds / best;
  }
}
BENCHMARK(BM_MarchFromPoint)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorozo
