// The fill of an array from a finer one and the aggregation over target
// rectangles. Fill: a 4000 x 4000 source onto 1000 x 1000 cells (ratio 4)
// and onto cells 2.5 times the source's, in ns per source cell, against one
// plain pass summing the source (the reference). Aggregation: 10^5 targets
// of 10 x 10 cells on a 5000 x 5000 terrain with methods 1, 7 and 8,
// against the plain sum of the same windows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "parameters/tabular_values.hpp"

namespace {

using namespace vorozo;

// side x side cells of size 1, a rough terrain on a 0.01 grid.
const QUOR_REAL_2D& terrain(std::int32_t side) {
  static QUOR_REAL_2D* a = nullptr;
  if (a != nullptr && a->nbx == side) return *a;
  delete a;
  a = new QUOR_REAL_2D;
  a->init_real_2d(bench::square(side));
  std::mt19937 random(3);
  std::uniform_int_distribution<int> step(-30, 30);
  for (std::int32_t j = 1; j <= side; ++j)
    for (std::int32_t i = 1; i <= side; ++i)
      a->value(i, j) = static_cast<float>((i + 2 * j) % 997 + step(random) * 0.01);
  return *a;
}

void BM_SourcePass(benchmark::State& state) {
  const QUOR_REAL_2D& s = terrain(4000);
  for (auto _ : state) {
    double sum = 0.0;
    for (const float v : s.values.span()) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns/source cell"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * s.cell_count() * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourcePass)->Unit(benchmark::kMillisecond);

// range(0): target cell size in tenths of the source's.
void BM_FillFromArray(benchmark::State& state) {
  QUOR_REAL_2D s;
  s.init_real_2d(bench::square(4000));
  const QUOR_REAL_2D& t0 = terrain(4000);
  std::copy(t0.values.begin(), t0.values.end(), s.values.begin());
  const double d = static_cast<double>(state.range(0)) / 10.0;
  HEADER_QUOR_GENERIC h = bench::square(static_cast<std::int32_t>(4000 / d));
  h.dx = h.dy = d;
  QUOR_REAL_2D t;
  t.init_real_2d(h);
  FILTER_HEADER mean;
  mean.operator_code = aggregate_mean;
  for (auto _ : state) {
    t.fill_array_from_array_real_2D(s, &mean);
    benchmark::DoNotOptimize(t.values.data());
  }
  state.counters["ns/source cell"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * s.cell_count() * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FillFromArray)->ArgName("ratio_x10")->Arg(40)->Arg(25)->Unit(benchmark::kMillisecond);

constexpr int kTargets = 100000;
constexpr double kSide = 10.0;

std::vector<HEADER_QUOR_GENERIC> targets() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> corner(0.0, 5000.0 - kSide);
  std::vector<HEADER_QUOR_GENERIC> out(kTargets);
  for (HEADER_QUOR_GENERIC& t : out) {
    t.origx = corner(random);
    t.origy = corner(random);
    t.dx = t.dy = kSide;
  }
  return out;
}

void BM_WindowSums(benchmark::State& state) {
  const QUOR_REAL_2D& a = terrain(5000);
  const auto rects = targets();
  for (auto _ : state) {
    double total = 0.0;
    for (const HEADER_QUOR_GENERIC& t : rects) {
      const auto i1 = static_cast<std::int32_t>(t.origx) + 1;
      const auto j1 = static_cast<std::int32_t>(t.origy) + 1;
      for (std::int32_t j = j1; j <= j1 + 10; ++j)
        for (std::int32_t i = i1; i <= i1 + 10; ++i) total += a.value(i, j);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["ns/target"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTargets * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WindowSums)->Unit(benchmark::kMillisecond);

void BM_Aggregate(benchmark::State& state) {
  const QUOR_REAL_2D& a = terrain(5000);
  const auto rects = targets();
  FILTER_HEADER m;
  m.operator_code = static_cast<std::int32_t>(state.range(0));
  TABULAR_VALUES table;
  TABULAR_VALUES* wanted = m.operator_code == aggregate_mean ? nullptr : &table;
  for (auto _ : state) {
    float r = 0.0F;
    for (const HEADER_QUOR_GENERIC& t : rects) {
      a.aggregate_values_real_2d(t, &m, &r, wanted, std::uint8_t{3});
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["ns/target"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kTargets * 1e-9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Aggregate)->ArgName("method")->Arg(1)->Arg(7)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
