// What a 2-D model of kind 20 costs to build and to hold at scale: a
// 2000 x 2000 mask with a one-cell inactive ring, built as the model's
// set-up builds a grid without cut cells (the imposed counts, the grid, the
// nodes numbered, the borders counted, made and assembled, the lists made
// and filled).
//
// Counters: bytes_per_cell, the growth of the peak resident memory over the
// build per active cell, beside held_bytes_per_cell, what the mesh's record
// pools and value arrays hold; cells_per_second of the build, beside
// bare_cells_per_second, allocating the same total bytes and touching each
// page of them once in the same iteration (what no storage can go below),
// and their ratio build_to_bare_ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "bench_support.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 2000;

template <class T>
double array_bytes(const ValueArray<T>& a) {
  return static_cast<double>(a.rows()) * a.width() * static_cast<double>(sizeof(T));
}

// The bytes of the node and border records and of their value arrays.
double held_bytes(const MODEL_2D_FV& m) {
  const FV_NODE_STORE& n = m.node_values;
  const FV_BORDER_STORE& b = m.border_values;
  double bytes = static_cast<double>(m.all_nodes.size()) * sizeof(NODE_2D_FV) +
                 static_cast<double>(m.borders.size()) * sizeof(BORDER_FV_2D);
  bytes += array_bytes(n.unknowns);
  for (const ValueArray<double>* a :
       {&n.rhs, &n.source, &n.auxiliary_values, &n.risk_values, &n.derivative_values_x,
        &n.derivative_values_y, &n.additional_values}) {
    bytes += array_bytes(*a);
  }
  bytes += array_bytes(b.unknowns) + array_bytes(b.extra_unknowns);
  for (const ValueArray<double>* a :
       {&b.fluxes, &b.flux_sums, &b.value_sums, &b.coefficients, &b.bc_values, &b.aux_values_3,
        &b.derivatives, &b.states, &b.bed_levels, &b.open_length, &b.scalar_sum_1,
        &b.scalar_sum_2}) {
    bytes += array_bytes(*a);
  }
  return bytes;
}

// The reference: bytes allocated and first touched, one write a page.
double bare_pass_seconds(double bytes) {
  constexpr std::size_t kPage = 4096;
  const auto n = static_cast<std::size_t>(bytes);
  const auto start = Clock::now();
  std::unique_ptr<unsigned char[]> memory(new unsigned char[n]);
  for (std::size_t at = 0; at < n; at += kPage) memory[at] = 1;
  benchmark::DoNotOptimize(memory.get());
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Kind20ModelBuild(benchmark::State& state) {
  const auto mask = test::ring_mask(kSide, kSide, 1.0, 1.0);
  double build_seconds = 0.0;
  double bare_seconds = 0.0;
  double bytes_per_cell = 0.0;
  double held = 0.0;
  double cells = 0.0;
  const auto one_build = [&] {
    auto model = std::make_unique<MODEL_2D_FV>();
    const double baseline = bench::reset_peak();
    const auto start = Clock::now();
    test::build_model_2d_fv(*model, *mask);
    model->fill_lists_2d_fv();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cells = model->computed_nodes.count;
    bytes_per_cell = (bench::peak_bytes() - baseline) / cells;
    held = held_bytes(*model);
    return seconds;
  };
  one_build();
  for (auto _ : state) {
    bench::reset_peak();
    bare_seconds += bare_pass_seconds(held);
    const double seconds = one_build();
    state.SetIterationTime(seconds);
    build_seconds += seconds;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["bytes_per_cell"] = bytes_per_cell;
  state.counters["held_bytes_per_cell"] = held / cells;
  state.counters["cells_per_second"] = cells * iterations / build_seconds;
  state.counters["bare_cells_per_second"] = cells * iterations / bare_seconds;
  state.counters["build_to_bare_ratio"] = build_seconds / bare_seconds;
  state.counters["sizeof_NODE_2D_FV"] = sizeof(NODE_2D_FV);
  state.counters["sizeof_BORDER_FV_2D"] = sizeof(BORDER_FV_2D);
}
BENCHMARK(BM_Kind20ModelBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
