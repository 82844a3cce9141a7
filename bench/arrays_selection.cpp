// Selections over whole terrains. Masks by condition on 5000 x 5000 cells,
// in bytes of values per second next to a plain copy of the same values in
// the same run; one growing pass of a selection on 4000 x 4000 cells, in
// cells per second next to a plain copy of its mask.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"

namespace vorozo {
namespace {

using bench::square;

constexpr std::int32_t terrain_side = 5000;

// A terrain with a no-data value on one cell in ten.
QUOR_REAL_2D& terrain() {
  static QUOR_REAL_2D a;
  static const bool made = [] {
    a.init_real_2d(square(terrain_side));
    std::mt19937 random(5);
    std::uniform_real_distribution<float> height(0.0F, 300.0F);
    for (float& v : a.values) v = height(random) < 30.0F ? -99999.0F : height(random);
    return true;
  }();
  (void)made;
  return a;
}

void set_value_bytes(benchmark::State& state, std::size_t cells, std::size_t size) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(cells * size));
}

void BM_CopyValues(benchmark::State& state) {
  const QUOR_REAL_2D& a = terrain();
  std::vector<float> copy(a.values.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), a.values.data(), a.values.size() * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  set_value_bytes(state, a.values.size(), sizeof(float));
}
BENCHMARK(BM_CopyValues)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selecting the cells that hold data (code 6 against the no-data value),
// replacing; then narrowing to the cells above 100.
void BM_MaskByConditionReal(benchmark::State& state) {
  QUOR_REAL_2D& a = terrain();
  const bool intersect = state.range(0) != 0;
  FILTER_HEADER f;
  f.operator_code = intersect ? 1 : 6;
  f.real_threshold = intersect ? 100.0F : -99999.0F;
  a.init_mask_array();
  a.mask->fill(mask_selected);
  for (auto _ : state) {
    a.mask_by_condition_real_2d(f, intersect);
    benchmark::DoNotOptimize(a.mask->data());
  }
  a.mask_by_condition_real_2d(f, false);
  set_value_bytes(state, a.values.size(), sizeof(float));
}
BENCHMARK(BM_MaskByConditionReal)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MaskByConditionDouble(benchmark::State& state) {
  QUOR_DOUBLE_2D a;
  a.init_double_2d(square(terrain_side));
  const QUOR_REAL_2D& t = terrain();
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = t.values[k];
  FILTER_HEADER f;
  f.operator_code = 6;
  f.double_threshold = -99999.0;
  for (auto _ : state) {
    a.mask_by_condition_double_2d(f);
    benchmark::DoNotOptimize(a.mask->data());
  }
  set_value_bytes(state, a.values.size(), sizeof(double));
}
BENCHMARK(BM_MaskByConditionDouble)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Growing ------------------------------------------------------------------------

constexpr std::int32_t growth_side = 4000;

// Blobs: a selection with long edges, as no-data holes in a terrain give.
QUOR_REAL_2D& selection() {
  static QUOR_REAL_2D a;
  static const bool made = [] {
    a.init_real_2d(square(growth_side));
    a.init_mask_array();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    for (std::int32_t j = 1; j <= growth_side; ++j) {
      for (std::int32_t i = 1; i <= growth_side; ++i) {
        const bool inside = ((i / 37 + j / 53) % 3 == 0) || unit(random) < 0.05F;
        a.mask->at(i, j) = inside ? mask_selected : mask_clear;
        a.value(i, j) = static_cast<float>(i % 100 + j % 7);
      }
    }
    return true;
  }();
  (void)made;
  return a;
}

void BM_CopyMask(benchmark::State& state) {
  const QUOR_REAL_2D& a = selection();
  std::vector<std::uint8_t> copy(a.mask->size());
  for (auto _ : state) {
    std::memcpy(copy.data(), a.mask->data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(copy.size()));
}
BENCHMARK(BM_CopyMask)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass of the 8-neighbour stencil, without values (fill mode 0) and
// with the mean of the selected neighbours (fill mode 1).
void BM_GrowOnePass(benchmark::State& state) {
  QUOR_REAL_2D& a = selection();
  const std::vector<std::uint8_t> start(a.mask->data(), a.mask->data() + a.mask->size());
  const std::vector<float> values(a.values.begin(), a.values.end());
  FILTER_HEADER f;
  f.init_filter_8();
  f.int_threshold = 1;
  f.fill_mode = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.mask->data(), start.data(), start.size());
    std::memcpy(a.values.data(), values.data(), values.size() * sizeof(float));
    state.ResumeTiming();
    a.grow_or_shrink_mask_real_2d(f);
    benchmark::DoNotOptimize(a.mask->data());
  }
  std::memcpy(a.mask->data(), start.data(), start.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(start.size()));
}
BENCHMARK(BM_GrowOnePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorozo
