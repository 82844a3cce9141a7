// The time-step evaluation of the 1-D mesh (compute_dt: each computed cell
// works out its celerity u + sqrt(g h), then the minimum of C L / c) over
// 10^5 pure-water cells, on one thread and on every processor.
//
// Each iteration times, over the same cells: the evaluation on 1 thread, on
// N threads, and a plain loop taking the minimum of C L / c over contiguous
// copies of the lengths and celerities (the least the minimum itself
// costs). Counters: cells_per_second_1 and cells_per_second_N, n_to_1_speedup
// (1-thread time over N-thread time), and one_thread_to_plain_ratio and
// n_threads_to_plain_ratio (each evaluation's time over the plain loop's).
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "network1d/mesh_1d_fv.hpp"
#include "network1d/node_1d_pure_water.hpp"
// The stand-in network of the tests, with pure-water cells.
#include "network1d/support/pure_water_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCells = 100000;

struct Network {
  test::TestNetwork net;
  std::vector<double> length;
  std::vector<double> celerity;

  Network() {
    net.courant_number = 0.5;
    net.end_time = 1e12;
    test::make_pure_water_reach(net, kCells, 2.0);
    for (std::int32_t k = 1; k <= kCells; ++k) {
      NODE_1D_FV& c = *net.nodes[static_cast<std::size_t>(k - 1)];
      c.length = 1.0 + 0.01 * (k % 50);
      const double area = 0.5 + 0.03 * (k % 97);
      test::set_cell(c, 0.0, area, 0.1 * (k % 11));
      net.computed_nodes.add_node_to_list_1d_fv(&c);
      length.push_back(c.length);
      celerity.push_back(c.celerity_node_1d_pw());
    }
    net.number_of_cfl_nodes = kCells;
  }
};

double plain_seconds(const Network& n, double& out) {
  const auto start = Clock::now();
  double m = 99999.0;
  const double courant = n.net.courant_number;
  for (std::size_t k = 0; k < n.length.size(); ++k) {
    m = std::min(m, courant * n.length[k] / n.celerity[k]);
  }
  benchmark::DoNotOptimize(m);
  out = m;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double evaluation_seconds(Network& n, int threads) {
  omp_set_num_threads(threads);
  const auto start = Clock::now();
  n.net.compute_dt();
  benchmark::DoNotOptimize(n.net.dt);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_EvaluateDt(benchmark::State& state) {
  auto n = std::make_unique<Network>();
  const int saved = omp_get_max_threads();
  const int many = std::max(1, omp_get_num_procs());
  double one = 0.0;
  double all = 0.0;
  double plain = 0.0;
  for (auto _ : state) {
    double reference = 0.0;
    plain += plain_seconds(*n, reference);
    one += evaluation_seconds(*n, 1);
    const double s = evaluation_seconds(*n, many);
    all += s;
    state.SetIterationTime(s);
    if (n->net.dt != reference) state.SkipWithError("the evaluation and the plain loop differ");
  }
  omp_set_num_threads(saved);
  const double cells = static_cast<double>(state.iterations()) * kCells;
  state.SetItemsProcessed(state.iterations() * kCells);
  state.counters["threads_N"] = many;
  state.counters["cells_per_second_1"] = cells / one;
  state.counters["cells_per_second_N"] = cells / all;
  state.counters["plain_cells_per_second"] = cells / plain;
  state.counters["n_to_1_speedup"] = one / all;
  state.counters["one_thread_to_plain_ratio"] = one / plain;
  state.counters["n_threads_to_plain_ratio"] = all / plain;
}

BENCHMARK(BM_EvaluateDt)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
