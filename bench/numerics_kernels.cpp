// Barycentric coordinates of kind 3 on one ring of 10^3 to 10^6 vertices,
// on one thread and on the whole team (vertices per second); kind 2 on rings
// of a few dozen vertices (its products leave the range of doubles beyond);
// 10^6 Colebrook-White solutions next to 10^6 plain log10 calls.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "numerics/circular_conduit.hpp"
#include "numerics/interpolation.hpp"

namespace {

// The ring is the ellipse with semi-axes 1 and 0.7, stored as n abscissae followed by n ordinates:
// for n = 4, vertex 1 has x in coordinates[1] and y in coordinates[5].
struct Ring {
  std::vector<double> coordinates;
  std::vector<std::int32_t> starts;
  std::vector<double> weights;
  explicit Ring(std::int32_t n) : coordinates(2 * static_cast<std::size_t>(n)), weights(n) {
    for (std::int32_t i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * i / n;
      coordinates[static_cast<std::size_t>(i)] = std::cos(a);
      coordinates[static_cast<std::size_t>(n + i)] = 0.7 * std::sin(a);
    }
    // Offsets are 1-based with a closing entry, so the single ring runs from vertex 1 to starts[1]
    // - 1 = n.
    starts = {1, n + 1};
  }
};

// A thread count of 0 stands for one thread per processor. The ring is built before the timed
// loop, so its sines and cosines are not measured.
void weigh(benchmark::State& state, int kind, int threads) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  Ring ring(n);
  // The OpenMP thread setting outlives this function, so it is put back after the loop; otherwise
  // the next benchmark would inherit it.
  const int saved = omp_get_max_threads();
  omp_set_num_threads(threads > 0 ? threads : omp_get_num_procs());
  for (auto _ : state) {
    // The point lies inside the ellipse: 0.1^2 + (0.2 / 0.7)^2 is about 0.09, well below 1.
    vorozo::barycentric_coordinates({0.1, 0.2}, ring.coordinates, ring.weights, n, 1, ring.starts,
                                    kind);
    benchmark::DoNotOptimize(ring.weights.data());
  }
  omp_set_num_threads(saved);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_MeanValueOneThread(benchmark::State& state) {
  weigh(state, 3, 1);
}
void BM_MeanValueAllThreads(benchmark::State& state) {
  weigh(state, 3, 0);
}
void BM_ProductOneThread(benchmark::State& state) {
  weigh(state, 2, 1);
}
BENCHMARK(BM_MeanValueOneThread)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_MeanValueAllThreads)->RangeMultiplier(10)->Range(1000, 1000000);
BENCHMARK(BM_ProductOneThread)->Arg(12)->Arg(48);

constexpr int kCalls = 1000000;

// The generator restarts from the same seed at each call, so both benchmarks below sum over
// identical pairs.
std::vector<std::pair<double, double>> friction_inputs() {
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> kd(0.0, 0.05), exponent(3.3, 8.0);
  std::vector<std::pair<double, double>> v(kCalls);
  // The exponent is uniform, not the value itself, which spreads the second member evenly over the
  // decades from about 2000 to 10^8.
  for (auto& p : v) p = {kd(random), std::pow(10.0, exponent(random))};
  return v;
}

void BM_ReferenceLog10(benchmark::State& state) {
  const auto inputs = friction_inputs();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [kd, re] : inputs) sum += std::log10(kd / 3.7 + 2.51 / re);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ReferenceLog10)->Unit(benchmark::kMillisecond);

void BM_Colebrook(benchmark::State& state) {
  const auto inputs = friction_inputs();
  for (auto _ : state) {
    double sum = 0;
    for (const auto& [kd, re] : inputs) sum += vorozo::friction_factor_colebrook(kd, re);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_Colebrook)->Unit(benchmark::kMillisecond);

}  // namespace
