// What a step of the 2-D shallow-water scheme costs: a 1000 x 1000 wet
// grid (a level with a round hump over a wavy bed, Manning friction), Heun's
// two stages, linear reconstruction, 100 steps.
//
// Counters: ns_per_cell_update of the step run on one thread, beside
// bare_ns_per_cell_update, a stream over arrays as large as the step's that
// reads and writes as many bytes per cell update as the step's passes do
// (bytes_per_cell_update), and their ratio step_to_bare_ratio; the same
// steps on every core from the same state (identical_states 1 when every
// level of every unknown equals the serial run's bit for bit), with
// cell_updates_per_second at 1, 2, 4 and 8 threads and the speed-up of all
// cores over one; dt_ns_per_cell, the time step alone.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d_wet_grid.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 1000;
constexpr std::int32_t kSteps = 100;

double run_steps(MODEL_2D_FV& model, std::int32_t threads, double& dt_seconds) {
  model.step_threads = threads;
  double seconds = 0.0;
  for (std::int32_t k = 0; k < kSteps; ++k) {
    const auto t0 = Clock::now();
    model.compute_dt();
    const auto t1 = Clock::now();
    model.iterate_onlyone_step_2d_fv();
    const auto t2 = Clock::now();
    model.current_time += model.dt;
    dt_seconds += std::chrono::duration<double>(t1 - t0).count();
    seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  return seconds;
}

// Bytes a stage's passes read and write per cell (a cell has two borders;
// the cells' looks stay in each thread's table): cells and fluxes
// (unknowns 96, border links 57, values 24 in, sources 32 and fluxes 96
// out), factors (unknowns 96, sources 32, fluxes 96, area 8 in, factor 8
// out), limiting (fluxes 96, factors 8 in, fluxes 96 out), update
// (unknowns 96, sources 32, fluxes 96, factor 8 in, unknowns 96 out; the
// right-hand sides, read only by state dumps, are not stored).
constexpr double kBytesPerStage =
    (96 + 57 + 24 + 32 + 96) + (96 + 32 + 96 + 8 + 8) + (96 + 8 + 96) + (96 + 32 + 96 + 8 + 96);
// A step: two stages, and the end (unknowns 96 in and out, the wet flag).
constexpr double kBytesPerCellUpdate = kBytesPerStage + (96 + 96 + 1) / 2.0;

// The reference: a stream over two arrays of the step's size per cell
// update, reading half the bytes and writing the other half.
double bare_seconds(std::size_t cells, std::int32_t updates) {
  const std::size_t n =
      static_cast<std::size_t>(kBytesPerCellUpdate / 2.0 / sizeof(double)) * cells;
  std::vector<double> in(n, 1.0);
  std::vector<double> out(n, 0.0);
  const auto t0 = Clock::now();
  for (std::int32_t k = 0; k < updates; ++k) {
    const double a = 1.0 + 1e-9 * k;
    for (std::size_t i = 0; i < n; ++i) out[i] = a * in[i] + out[i] * 1e-3;
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::vector<double> levels(const MODEL_2D_FV& m) {
  std::vector<double> s;
  for (const UNKNOWNS_NODE& u : m.node_unknowns()) {
    s.push_back(u.next_value);
    s.push_back(u.previous_value);
    s.push_back(u.estimation);
  }
  return s;
}

void BM_Scheme2DStep(benchmark::State& state) {
  for (auto _ : state) {
    const double cells = static_cast<double>(kSide) * kSide;
    const double updates = cells * kSteps * 2.0;
    auto serial = bench::wet_grid(kSide);
    double dt_seconds = 0.0;
    const double one = run_steps(*serial, 1, dt_seconds);
    const double bare = bare_seconds(static_cast<std::size_t>(cells), kSteps * 2);
    state.counters["bytes_per_cell_update"] = kBytesPerCellUpdate;
    state.counters["ns_per_cell_update"] = 1e9 * one / updates;
    state.counters["bare_ns_per_cell_update"] = 1e9 * bare / updates;
    state.counters["step_to_bare_ratio"] = one / bare;
    state.counters["dt_ns_per_cell"] = 1e9 * dt_seconds / (cells * kSteps);
    const std::vector<double> reference = levels(*serial);
    serial.reset();

    const int all = omp_get_num_procs();
    auto parallel = bench::wet_grid(kSide);
    double ignored = 0.0;
    const double many = run_steps(*parallel, all, ignored);
    const std::vector<double> got = levels(*parallel);
    state.counters["identical_states"] =
        got.size() == reference.size() &&
                std::memcmp(got.data(), reference.data(), got.size() * sizeof(double)) == 0
            ? 1.0
            : 0.0;
    state.counters["speed_up_all_cores"] = one / many;
    parallel.reset();
    for (const int threads : {1, 2, 4, 8}) {
      auto model = bench::wet_grid(kSide);
      const double seconds = run_steps(*model, threads, ignored);
      state.counters["cell_updates_per_second_" + std::to_string(threads)] = updates / seconds;
    }
  }
}
BENCHMARK(BM_Scheme2DStep)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
