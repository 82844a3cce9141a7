// Column-table lookups as the models make them: 10^6 lookups per iteration,
// slowly advancing (a time series read at the current time) or jumping at
// random, on tables of 10^3 and 10^5 rows with a constant or irregular step.
// The reference in the same run is a binary search (std::upper_bound) with
// the same interpolation over the same columns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "parameters/tabular_values.hpp"

namespace {

using vorozo::TABULAR_VALUES;

constexpr std::size_t kLookups = 1000000;
constexpr std::int32_t kColumns = 3;

// Travels as an integer benchmark argument and is cast back in the benchmarks, so the values must
// match those given in lookup_arguments.
enum Pattern : int { kSlow = 0, kRandom = 1 };

// Fills a table whose first column increases strictly from 0. Rows and columns are 1-based.
TABULAR_VALUES make_table(std::int32_t rows, bool constant) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  TABULAR_VALUES t;
  t.allocate_tabular_values(rows, kColumns);
  double x = 0.0;
  for (std::int32_t i = 1; i <= rows; ++i) {
    t.values(i, 1) = x;
    for (std::int32_t j = 2; j <= kColumns; ++j) t.values(i, j) = unit(random);
    // Irregular steps lie between 0.2 and 1.8 with mean 1, so both kinds of table span about the
    // same width. The positive minimum keeps neighbouring abscissae distinct, which the
    // reference's division relies on.
    x += constant ? 1.0 : 0.2 + 1.6 * unit(random);
  }
  // Done after the column is filled and before make_abscissae reads the table's abscissa range.
  t.select_column_tabular_values(1, true);
  return t;
}

std::vector<double> make_abscissae(const TABULAR_VALUES& t, Pattern pattern) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double lo = t.abscissa_min;
  const double width = t.abscissa_max - t.abscissa_min;
  std::vector<double> xs(kLookups);
  // Slow: about 0.3 rows a lookup, starting over at the first row.
  const double advance = 0.3 * width / t.nb_rows;
  // Each slow step is the advance times 0.5 to 1.5. On 1000 rows with step 1 the width is 999 and
  // the advance about 0.3, so one sweep takes some 3300 lookups and the series sweeps the table
  // about 300 times.
  double x = lo;
  for (double& v : xs) {
    if (pattern == kSlow) {
      v = x;
      x += advance * (0.5 + unit(random));
      // Wrapping here keeps each stored abscissa below the table's maximum.
      if (x >= t.abscissa_max) x = lo;
    } else {
      // The factor just under 1 keeps random abscissae off the upper end too.
      v = lo + width * unit(random) * 0.999999;
    }
  }
  return xs;
}

void set_label(benchmark::State& state, bool constant, Pattern pattern) {
  state.SetLabel(std::string(constant ? "constant step" : "irregular step") + ", " +
                 (pattern == kSlow ? "slow advance" : "random jumps"));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kLookups));
}

// Arguments: rows, constant step (0/1), pattern.
void BM_TabularLookup(benchmark::State& state) {
  const auto rows = static_cast<std::int32_t>(state.range(0));
  const bool constant = state.range(1) != 0;
  const auto pattern = static_cast<Pattern>(state.range(2));
  // Not const, unlike in the reference: a lookup leaves its interpolated row in the table's own
  // results, read on the next line. The 0-based entries 1 and 2 are columns 2 and 3.
  TABULAR_VALUES t = make_table(rows, constant);
  const std::vector<double> xs = make_abscissae(t, pattern);
  for (auto _ : state) {
    double sum = 0.0;
    for (const double x : xs) {
      t.interpolate_tabular_values(x);
      sum += t.results[1] + t.results[2];
    }
    benchmark::DoNotOptimize(sum);
  }
  set_label(state, constant, pattern);
}

void BM_BinarySearchReference(benchmark::State& state) {
  const auto rows = static_cast<std::int32_t>(state.range(0));
  const bool constant = state.range(1) != 0;
  const auto pattern = static_cast<Pattern>(state.range(2));
  const TABULAR_VALUES t = make_table(rows, constant);
  const std::vector<double> xs = make_abscissae(t, pattern);
  const double* q = t.values.column(1);
  const double* a = t.values.column(2);
  const double* b = t.values.column(3);
  double results[kColumns];
  for (auto _ : state) {
    double sum = 0.0;
    for (const double x : xs) {
      // The first row above x closes the interval. The clamp keeps both hi and hi - 1 inside the
      // table and needs at least two rows. On the constant table x = 2.5 gives hi = 3, lo = 2 and
      // w = 0.5.
      const std::ptrdiff_t hi =
          std::clamp<std::ptrdiff_t>(std::upper_bound(q, q + rows, x) - q, 1, rows - 1);
      const std::ptrdiff_t lo = hi - 1;
      const double w = (x - q[lo]) / (q[hi] - q[lo]);
      results[0] = (1.0 - w) * q[lo] + w * q[hi];
      results[1] = (1.0 - w) * a[lo] + w * a[hi];
      results[2] = (1.0 - w) * b[lo] + w * b[hi];
      sum += results[1] + results[2];
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(results);
  }
  set_label(state, constant, pattern);
}

// Registers eight cases, two row counts by two step kinds by two patterns, in the order in which
// the benchmarks read range(0) to range(2). Sharing it gives each lookup case a reference with the
// same arguments.
void lookup_arguments(benchmark::internal::Benchmark* b) {
  for (const std::int64_t rows : {1000, 100000}) {
    for (const std::int64_t constant : {1, 0}) {
      for (const std::int64_t pattern : {kSlow, kRandom}) b->Args({rows, constant, pattern});
    }
  }
  b->ArgNames({"rows", "constant", "pattern"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_TabularLookup)->Apply(lookup_arguments);
BENCHMARK(BM_BinarySearchReference)->Apply(lookup_arguments);

}  // namespace
