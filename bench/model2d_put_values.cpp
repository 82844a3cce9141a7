// What the filter aggregation costs when a fine terrain is put on the
// cells: a 5000 x 5000 grid of 1 m onto 1000 x 1000 cells of 5 m (a kind-20
// model on a mask with a one-cell inactive ring), the mean of the fine cells
// under each cell.
//
// Counters: fine_cells_per_second of put_values_2d_fv, beside
// block_mean_cells_per_second, a plain loop taking the mean of each 5 x 5
// block of the same array into a 1000 x 1000 array in the same iteration
// (no selection, no work copy, no weights), and their ratio
// put_to_block_mean_ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCells = 1000;
constexpr std::int32_t kRatio = 5;
constexpr std::int32_t kFine = kCells * kRatio;

// The reference: the mean of every kRatio x kRatio block.
void block_mean(const QUOR_REAL_2D& fine, std::vector<float>& coarse) {
  const float* v = fine.values.data();
  const auto nbx = static_cast<std::size_t>(fine.nbx);
  for (std::int32_t J = 0; J < kCells; ++J) {
    for (std::int32_t I = 0; I < kCells; ++I) {
      double sum = 0.0;
      for (std::int32_t b = 0; b < kRatio; ++b) {
        const float* row = v + static_cast<std::size_t>(J * kRatio + b) * nbx +
                           static_cast<std::size_t>(I * kRatio);
        for (std::int32_t a = 0; a < kRatio; ++a) sum += row[a];
      }
      coarse[static_cast<std::size_t>(J) * kCells + static_cast<std::size_t>(I)] =
          static_cast<float>(sum / (kRatio * kRatio));
    }
  }
}

void BM_FilterMeanOfAFineGrid(benchmark::State& state) {
  const auto mask = test::ring_mask(kCells + 2, kCells + 2, kRatio, kRatio);
  MODEL_2D_FV model;
  test::build_model_2d_fv(model, *mask);
  model.aggregation_method = 3;  // filter
  model.aggregation_filter = 1;  // mean

  // The fine grid covers the active cells, which start one cell in.
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = kFine;
  h.dx = h.dy = 1.0;
  h.origx = h.origy = kRatio;
  QUOR_REAL_2D fine;
  fine.init_real_2d(h);
  fine.allocate_data_real_2d();
  std::uint32_t x = 12345;
  for (float& z : fine.values) {
    x = x * 1664525U + 1013904223U;
    z = static_cast<float>(x >> 8) * 1e-5F;
  }
  std::vector<float> coarse(static_cast<std::size_t>(kCells) * kCells);

  double put_seconds = 0.0;
  double block_seconds = 0.0;
  for (auto _ : state) {
    auto start = Clock::now();
    model.put_values_2d_fv(fine, 1, 1);
    put_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    block_mean(fine, coarse);
    benchmark::DoNotOptimize(coarse.data());
    benchmark::ClobberMemory();
    block_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double cells = static_cast<double>(kFine) * kFine * static_cast<double>(state.iterations());
  state.counters["fine_cells_per_second"] = cells / put_seconds;
  state.counters["block_mean_cells_per_second"] = cells / block_seconds;
  state.counters["put_to_block_mean_ratio"] = block_seconds / put_seconds;
  // Both put the same numbers: a cell's mean, to rounding.
  const NODE_2D_FV& first = *model.all_nodes.front();
  state.counters["first_cell_difference"] =
      first.unknowns()[0].previous_value -
      coarse[static_cast<std::size_t>(first.index_j - 2) * kCells +
             static_cast<std::size_t>(first.index_i - 2)];
}
BENCHMARK(BM_FilterMeanOfAFineGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
