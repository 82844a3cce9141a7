// Cell rules in the loops that call them, and the Lambert 72 projection.
// The plain truncation stands as the reference for cell_index: the cost of
// the tolerance and of rounding halves away from zero is their ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/grid.hpp"
#include "core/lambert72.hpp"

namespace {

// Times single calls of the cell rules and of the projection, each over a fixed set of inputs
// prepared before the timing loop. The cell cases share an origin of 150000 and a cell size of
// 2.5, so the coordinates drawn fall in cells 1 to 4000. Every loop adds its results into a sum
// handed to DoNotOptimize, without which the compiler could drop the calls. Items are inputs, so
// the rates read as inputs per second.
constexpr std::size_t kCalls = 4096;

std::vector<double> coordinates() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> x(150000.0, 160000.0);
  std::vector<double> v(kCalls);
  for (double& e : v) e = x(random);
  return v;
}

void BM_CellIndex(benchmark::State& state) {
  const std::vector<double> xs = coordinates();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const double x : xs) sum += vorozo::cell_index(x, 150000.0, 2.5);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_CellIndex);

void BM_CellIndexTruncationReference(benchmark::State& state) {
  const std::vector<double> xs = coordinates();
  for (auto _ : state) {
    std::int64_t sum = 0;
    // Coordinates never lie below the origin, so the cast rounds down: 150003.0 gives 3.0 / 2.5 =
    // 1.2, cut to 1, plus 1 is cell 2.
    for (const double x : xs) sum += static_cast<std::int32_t>((x - 150000.0) / 2.5) + 1;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_CellIndexTruncationReference);

void BM_CellCentre(benchmark::State& state) {
  std::vector<std::int32_t> is(kCalls);
  // Scatters the indices over 1 to 4000 instead of counting up: k = 1 gives 3920, k = 2 gives
  // 3839. 7919 shares no factor with 4000, so the first 4000 indices are all different.
  for (std::size_t k = 0; k < kCalls; ++k) is[k] = static_cast<std::int32_t>((k * 7919) % 4000 + 1);
  for (auto _ : state) {
    double sum = 0.0;
    for (const std::int32_t i : is) sum += vorozo::cell_centre(i, 150000.0, 2.5);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_CellCentre);

// Index of a point, then back to its cell's centre: the usual pair in a
// resampling loop.
void BM_CellIndexThenCentre(benchmark::State& state) {
  const std::vector<double> xs = coordinates();
  for (auto _ : state) {
    double sum = 0.0;
    for (const double x : xs)
      sum += vorozo::cell_centre(vorozo::cell_index(x, 150000.0, 2.5), 150000.0, 2.5);
    benchmark::DoNotOptimize(sum);
  }
  // One item is a pair of calls, so compare this rate with the two single cases taken together.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCalls));
}
BENCHMARK(BM_CellIndexThenCentre);

// Parallel lists: entry k of both makes one point, in whichever system the benchmark needs.
struct Points {
  std::vector<double> a, b;
};

// A regular 32 x 32 grid, 1024 points, from 20000 to 291250 in a and to 237000 in b.
Points lambert_points() {
  Points p;
  for (int i = 0; i < 32; ++i) {
    for (int j = 0; j < 32; ++j) {
      p.a.push_back(20000.0 + i * 8750.0);
      p.b.push_back(20000.0 + j * 7000.0);
    }
  }
  return p;
}

void BM_Lambert72ToWgs84(benchmark::State& state) {
  const Points p = lambert_points();
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t k = 0; k < p.a.size(); ++k) {
      double lon = 0.0, lat = 0.0;
      vorozo::lambert72_to_wgs84(p.a[k], p.b[k], lon, lat);
      sum += lon + lat;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.a.size()));
}
BENCHMARK(BM_Lambert72ToWgs84);

void BM_Wgs84ToLambert72(benchmark::State& state) {
  Points p = lambert_points();
  for (std::size_t k = 0; k < p.a.size(); ++k) {
    // Overwrites each projected point with its longitude and latitude, untimed, so the loop below
    // gets inputs that map back into the same area. Outputs alias inputs here, so the conversion
    // must have read both before it writes either.
    vorozo::lambert72_to_wgs84(p.a[k], p.b[k], p.a[k], p.b[k]);
  }
  for (auto _ : state) {
    double sum = 0.0;
    for (std::size_t k = 0; k < p.a.size(); ++k) {
      double x = 0.0, y = 0.0;
      vorozo::wgs84_to_lambert72(p.a[k], p.b[k], x, y);
      sum += x + y;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * p.a.size()));
}
BENCHMARK(BM_Wgs84ToLambert72);

}  // namespace
