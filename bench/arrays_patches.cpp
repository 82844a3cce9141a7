// Patches over whole terrains, in cells per second (and ns per cell) next to
// a reference in the same run: a plain pass that counts the cells passing
// the same test. On 5000 x 5000 cells: wet areas by code 6 with eight
// neighbours, integer zone classes by code 13, steepest-descent
// catchments by code 8. Shrinking a patch of 10^6 cells, and the outlines
// of a large patch with holes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "geometry/zone.hpp"

namespace vorozo {
namespace {

using bench::square;

constexpr std::int32_t side = 5000;

// A smooth rolling terrain with noise: water (0) in its hollows, so the
// wet areas, zones and catchments are many and of every size.
QUOR_REAL_2D& terrain() {
  static QUOR_REAL_2D a;
  static const bool made = [] {
    a.init_real_2d(square(side));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(0.0F, 0.05F);
    for (std::int32_t j = 1; j <= side; ++j) {
      for (std::int32_t i = 1; i <= side; ++i) {
        a.value(i, j) =
            std::sin(static_cast<float>(i) * 0.013F) * std::cos(static_cast<float>(j) * 0.011F) +
            0.3F * std::sin(static_cast<float>(i + 2 * j) * 0.07F) + noise(random);
      }
    }
    return true;
  }();
  (void)made;
  return a;
}

// Items per second, and the time per cell (shown with its SI prefix: "n"
// for nanoseconds).
void per_cell(benchmark::State& state, std::int64_t cells) {
  state.SetItemsProcessed(state.iterations() * cells);
  state.counters["time_per_cell"] =
      benchmark::Counter(static_cast<double>(state.iterations() * cells),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: one pass counting the cells above 0.
void BM_CountPassingCells(benchmark::State& state) {
  const QUOR_REAL_2D& a = terrain();
  for (auto _ : state) {
    std::int64_t n = 0;
    for (const float v : a.values) n += v > 0.0F ? 1 : 0;
    benchmark::DoNotOptimize(n);
  }
  per_cell(state, std::int64_t{side} * side);
}
BENCHMARK(BM_CountPassingCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wet areas: the cells above 0, with eight neighbours.
void BM_PatchesWetAreas(benchmark::State& state) {
  QUOR_REAL_2D& a = terrain();
  FILTER_HEADER f;
  f.init_filter_8();
  f.operator_code = 1;
  f.real_threshold = 0.0F;
  for (auto _ : state) {
    a.patches_by_condition_real_2d(f, false);
    benchmark::DoNotOptimize(a.patches.get());
  }
  state.counters["patches"] = a.patch_count();
  per_cell(state, std::int64_t{side} * side);
}
BENCHMARK(BM_PatchesWetAreas)->Unit(benchmark::kMillisecond)->UseRealTime();

// Steepest-descent catchments with eight neighbours.
void BM_PatchesCatchments(benchmark::State& state) {
  QUOR_REAL_2D& a = terrain();
  FILTER_HEADER f;
  f.init_filter_8();
  f.operator_code = 8;
  for (auto _ : state) {
    a.patches_by_condition_real_2d(f, false);
    benchmark::DoNotOptimize(a.patches.get());
  }
  state.counters["patches"] = a.patch_count();
  per_cell(state, std::int64_t{side} * side);
}
BENCHMARK(BM_PatchesCatchments)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zone map of 40 zones in bands, 0 outside them: one cell list per zone.
void BM_PatchesIntegerZones(benchmark::State& state) {
  QUOR_INTEGER_2D zones;
  zones.init_integer_2d(square(side));
  const QUOR_REAL_2D& t = terrain();
  for (std::size_t k = 0; k < zones.values.size(); ++k) {
    const float v = t.values[k];
    zones.values[k] = v > 0.0F ? 1 + static_cast<std::int32_t>(v * 30.0F) % 40 : 0;
  }
  FILTER_HEADER f;
  f.operator_code = 13;
  f.int_threshold = 1;
  f.class_integer = 1;
  for (auto _ : state) {
    zones.patches_by_condition_integer_2d(f, false);
    benchmark::DoNotOptimize(zones.patches.get());
  }
  state.counters["patches"] = zones.patch_count();
  per_cell(state, std::int64_t{side} * side);
}
BENCHMARK(BM_PatchesIntegerZones)->Unit(benchmark::kMillisecond)->UseRealTime();

// A disc of about 10^6 cells on 1400 x 1400, with a one-cell hole every 50
// cells along both axes (about 400 holes: the orientation of nested
// outlines tests every pair of rings).
void large_patch(QUOR_REAL_2D& a) {
  a.init_real_2d(square(1400));
  a.init_patches_array();
  bool first = true;
  for (std::int32_t j = 1; j <= 1400; ++j) {
    for (std::int32_t i = 1; i <= 1400; ++i) {
      const double r = std::hypot(i - 700.5, j - 700.5);
      if (r > 564.0 || (i % 50 == 0 && j % 50 == 0)) continue;
      if (first) {
        a.add_patch_array(i, j, 1 << 20);
        first = false;
      } else {
        a.add_cell_to_patch_array(i, j);
      }
    }
  }
}

// One pass of shrinking; the patch is copied back outside the timing.
void BM_ShrinkLargePatch(benchmark::State& state) {
  QUOR_REAL_2D a;
  large_patch(a);
  const DYNAMIC_LIST_OF_INTEGER whole = a.patch(1);
  for (auto _ : state) {
    state.PauseTiming();
    a.patch(1).copy_list_integer(whole);
    state.ResumeTiming();
    a.shrink_patch_array(1, static_cast<std::int32_t>(state.range(0)));
    benchmark::DoNotOptimize(a.patch(1).count());
  }
  state.counters["cells"] = whole.count();
  per_cell(state, whole.count());
}
BENCHMARK(BM_ShrinkLargePatch)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OutlinesOfLargePatch(benchmark::State& state) {
  QUOR_REAL_2D a;
  large_patch(a);
  std::int32_t rings = 0;
  for (auto _ : state) {
    const std::unique_ptr<ZONES> z = a.patches_to_zones_array();
    rings = z->zones(1)->vectors.count();
    benchmark::DoNotOptimize(rings);
  }
  state.counters["rings"] = rings;
  per_cell(state, a.patch(1).count());
}
BENCHMARK(BM_OutlinesOfLargePatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorozo
