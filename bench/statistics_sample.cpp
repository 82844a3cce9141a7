// Moments and a 500-class histogram of 10^7 masked values (values per
// second), against a plain masked sum of the same values in the same run;
// cdfgam and cdfnor calls per second, against the library's erfc.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "statistics/cumulative_distributions.hpp"
#include "statistics/sample.hpp"

namespace {

// At 8 bytes a value and 1 byte a mask entry this is 90 MB of input, so memory traffic counts in
// the timings along with the arithmetic.
constexpr std::size_t kValues = 10000000;

// The fixed seed gives the same values and mask on every run with a given standard library. Values
// and mask draw in turn from one engine, so an extra draw anywhere in the loop changes everything
// after it.
struct Data {
  std::vector<double> values;
  std::vector<std::uint8_t> mask;
  Data() : values(kValues), mask(kValues) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> law(10.0, 3.0);
    for (std::size_t i = 0; i < kValues; ++i) {
      values[i] = law(random);
      // About one value in ten gets mask 0. The others get 0xFF, whose low bit is the one the
      // reference sum tests.
      mask[i] = (random() % 10 == 0) ? 0 : 0xFF;
    }
  }
};

// Built on the first call and kept until exit. Callers fetch it before their timed loop, so
// generation is not measured.
const Data& data() {
  static const Data d;
  return d;
}

void BM_ReferenceMaskedSum(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    double sum = 0.0;
    // A masked value adds 0.0 but is still visited, so the rate counts kValues items and not just
    // the unmasked ones.
    for (std::size_t i = 0; i < kValues; ++i) sum += (d.mask[i] & 1u) ? d.values[i] : 0.0;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_ReferenceMaskedSum)->Unit(benchmark::kMillisecond);

void BM_SampleMoments(benchmark::State& state) {
  const Data& d = data();
  vorozo::SAMPLE s;
  // Loading the sample stays outside the loop, so only the moments are timed.
  s.initsample_1D(d.values, std::span<const std::uint8_t>(d.mask), true);
  for (auto _ : state) {
    s.compute_sample_moments();
    benchmark::DoNotOptimize(s.moment4);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_SampleMoments)->Unit(benchmark::kMillisecond);

void BM_SampleHistogram500(benchmark::State& state) {
  const Data& d = data();
  vorozo::SAMPLE s;
  s.initsample_1D(d.values, std::span<const std::uint8_t>(d.mask), true);
  for (auto _ : state) {
    s.compute_sample_histogram(500);
    benchmark::DoNotOptimize(s.histogram.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}
BENCHMARK(BM_SampleHistogram500)->Unit(benchmark::kMillisecond);

// 1000 calls an iteration over shapes from 0.01 to 1000 and x/shape from
// 0.1 to 10.
void BM_CdfgamProbability(benchmark::State& state) {
  std::vector<double> shapes, xs;
  for (int i = 0; i < 1000; ++i) {
    // The exponent runs from -2 to 3: i % 37 = 0 gives 0.01, 18 gives about 3.16 and 36 gives
    // 1000.
    shapes.push_back(std::pow(10.0, -2 + 5.0 * (i % 37) / 36));
    // 37 and 23 share no factor, so the 1000 calls cover all 851 pairs of shape and ratio before
    // repeating.
    xs.push_back(shapes.back() * std::pow(10.0, -1 + 2.0 * (i % 23) / 22));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // Fresh variables for each call, so nothing written through them reaches the next one.
      double p = 0, q = 0, x = xs[i], a = shapes[i], scale = 1, bound = 0;
      std::int32_t status = 0;
      vorozo::cdfgam(1, p, q, x, a, scale, status, bound);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * shapes.size()));
}
BENCHMARK(BM_CdfgamProbability);

void BM_CdfgamQuantile(benchmark::State& state) {
  std::vector<double> shapes, ps;
  for (int i = 0; i < 1000; ++i) {
    shapes.push_back(std::pow(10.0, -2 + 5.0 * (i % 37) / 36));
    // Probabilities stay within 0.001 to 0.999, away from 0 and 1, where the quantile degenerates.
    ps.push_back(0.001 + 0.998 * (i % 101) / 100.0);
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      double p = ps[i], q = 1 - ps[i], x = 0, a = shapes[i], scale = 1, bound = 0;
      std::int32_t status = 0;
      vorozo::cdfgam(2, p, q, x, a, scale, status, bound);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * shapes.size()));
}
BENCHMARK(BM_CdfgamQuantile);

void BM_ReferenceErfc(benchmark::State& state) {
  for (auto _ : state) {
    // The same abscissae, -5 to 4.99, as BM_CdfnorProbability, so the two rates compare directly.
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(std::erfc(-5.0 + 0.01 * i));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_ReferenceErfc);

void BM_CdfnorProbability(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      double p = 0, q = 0, x = -5.0 + 0.01 * i, mean = 0, sd = 1, bound = 0;
      std::int32_t status = 0;
      vorozo::cdfnor(1, p, q, x, mean, sd, status, bound);
      benchmark::DoNotOptimize(p);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_CdfnorProbability);

void BM_CdfnorQuantile(benchmark::State& state) {
  for (auto _ : state) {
    // Starting at 1 avoids p = 0, whose quantile is infinite; that leaves 999 calls, the number
    // used in the item count.
    for (int i = 1; i < 1000; ++i) {
      double p = i / 1000.0, q = 1 - p, x = 0, mean = 0, sd = 1, bound = 0;
      std::int32_t status = 0;
      vorozo::cdfnor(2, p, q, x, mean, sd, status, bound);
      benchmark::DoNotOptimize(x);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 999));
}
BENCHMARK(BM_CdfnorQuantile);

}  // namespace
