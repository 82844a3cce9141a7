// Tiling a 10000 x 10000 real array into blocks of 1000 x 1000 cells, next
// to the reference in the same run: a plain copy of its values into fresh
// storage, as the tiling makes fresh blocks.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"

namespace vorozo {
namespace {

constexpr std::int32_t side = 10000;

const QUOR_REAL_2D& source() {
  static QUOR_REAL_2D a;
  if (!a.values.allocated()) {
    a.init_real_2d(bench::square(side));
    for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = static_cast<float>(k % 9973);
  }
  return a;
}

void set_rate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(side) * side);
}

void BM_PlainCopy(benchmark::State& state) {
  const QUOR_REAL_2D& a = source();
  for (auto _ : state) {
    CellValues<float> copy;
    copy.allocate_uninitialised(a.values.size());
    std::copy(a.values.begin(), a.values.end(), copy.begin());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  set_rate(state);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_SplitIntoBlocks(benchmark::State& state) {
  const QUOR_REAL_2D& a = source();
  QUOR_REAL_MB_2D blocks;
  for (auto _ : state) {
    blocks.split_into_blocks_real_mb_2d(a, 1000, 1000);
    benchmark::DoNotOptimize(blocks.block(1)->values.data());
  }
  set_rate(state);
}
BENCHMARK(BM_SplitIntoBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorozo
