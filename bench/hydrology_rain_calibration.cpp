// The rain calibration of one gauged sub-basin at N = 300 steps and P = 300
// observations, beside references in the same run.
//
// - BM_RainCalibration/type (0 to 4): one whole calibration (rows handed
//   over ready, no figure), its wall time against one LU solve of order N
//   (LAPACK's dgesv on a copy of Hᵀ H + D1ᵀ D1), the smallest piece of work
//   every method does at least once. Counters: seconds, reference_seconds,
//   ratio (in solves), console_lines (type 4 writes two a weight, and one
//   more for a weight that uses all 50 passes), and the same three in
//   processor time of the thread (cpu_seconds, reference_cpu_seconds,
//   cpu_ratio), which a loaded machine does not inflate.
// - BM_BandedNormalMatrix/band: the banded Hᵀ H of a hydrograph of `band`
//   ordinates (interior zeros among them) against the full upper-triangle
//   product over all rows, a plain triple loop on the same column-ordered
//   array. Counters: seconds, reference_seconds, ratio, their processor-
//   time forms, and the largest difference between the two products.
//
// The hydrograph has its largest ordinate first (a well-conditioned H);
// the catchment is 500 km², the rain a step then a wave, the observations
// its discharge with a small wiggle.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_support.hpp"
#include "core/console.hpp"
#include "hydrology/dense_matrix.hpp"
#include "hydrology/sub_basin.hpp"

namespace {

using namespace vorozo;
using bench::CountingConsole;
using bench::thread_seconds;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSteps = 300;

// A set whose observation rows are given: the drainage grid is not needed.
class RainBenchSubBasin final : public SUB_BASIN {
 public:
  OBSERVATION_ROWS rows;
  OBSERVATION_ROWS setup_calibration_series_sub_basin(std::int32_t) const override { return rows; }
  void compute_lag_times_and_sort_sub_basin(bool, std::int32_t) override {}
  void build_unit_hydrographs_sub_basin() override {}
};

// Ordinates decreasing from the first, zero at every seventh past it.
std::vector<double> ordinates(std::size_t band) {
  std::vector<double> u(band);
  double sum = 0.0;
  for (std::size_t j = 0; j < band; ++j) {
    u[j] = j > 0 && j % 7 == 0 ? 0.0 : std::exp(-0.25 * static_cast<double>(j));
    sum += u[j];
  }
  for (double& v : u) v /= sum;
  return u;
}

std::vector<double> convolution(const std::vector<double>& u, std::size_t n, double scale) {
  std::vector<double> h(n * n, 0.0);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t j = 0; j < u.size() && c + j < n; ++j) h[(c + j) + c * n] = u[j] * scale;
  return h;
}

OBSERVATION_ROWS square_rows() {
  const auto n = static_cast<std::size_t>(kSteps);
  OBSERVATION_ROWS rows;
  rows.rows = rows.columns = kSteps;
  rows.h = convolution(ordinates(24), n, 500.0 / 3.6);
  rows.q.assign(n, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    const double rain = c < n / 3 ? 1.0 : 4.0 + 2.0 * std::sin(0.2 * static_cast<double>(c));
    for (std::size_t r = c; r < n; ++r) rows.q[r] += rows.h[r + c * n] * rain;
  }
  for (std::size_t r = 0; r < n; ++r) rows.q[r] += 2.0 * std::sin(1.7 * static_cast<double>(r));
  return rows;
}

// The upper triangle of Hᵀ H over all rows: the product without bands.
std::vector<double> full_upper_product(const std::vector<double>& h, std::size_t n) {
  std::vector<double> g(n * n, 0.0);
  for (std::size_t b = 0; b < n; ++b) {
    const double* cb = h.data() + b * n;
    for (std::size_t a = 0; a <= b; ++a) {
      const double* ca = h.data() + a * n;
      double sum = 0.0;
      for (std::size_t k = 0; k < n; ++k) sum += ca[k] * cb[k];
      g[a + b * n] = sum;
    }
  }
  return g;
}

// Wall and processor seconds of one LU solve of order N.
std::pair<double, double> one_solve_seconds(const OBSERVATION_ROWS& rows) {
  const std::vector<double> g = full_upper_product(rows.h, static_cast<std::size_t>(kSteps));
  std::vector<double> k = add_regularization_matrix(g, kSteps, 1.0, 2);
  std::vector<double> b(static_cast<std::size_t>(kSteps), 1.0);
  const auto start = Clock::now();
  const double cpu_start = thread_seconds();
  const std::int32_t info = lapack_dgesv(k, kSteps, kSteps, b);
  const double cpu = thread_seconds() - cpu_start;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  benchmark::DoNotOptimize(info);
  benchmark::DoNotOptimize(b.data());
  return {seconds, cpu};
}

void BM_RainCalibration(benchmark::State& state) {
  CountingConsole console;
  ScopedConsole use(console);
  RainBenchSubBasin set;
  set.rows = square_rows();
  set.calibration_steps = kSteps;
  set.calibrated_rain.values.assign(static_cast<std::size_t>(kSteps), 0.0);
  set.regularization_type = static_cast<std::int32_t>(state.range(0));
  set.regularization_coefficient = set.regularization_type == 2 ? 3000.0 : 0.1;
  LIST_OF_STATIONS station;
  set.stations_kind1.stations.push_back(station);
  set.stations_kind1.count = 1;
  double seconds = 0.0;
  double reference = 0.0;
  double cpu = 0.0;
  double reference_cpu = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpu_start = thread_seconds();
    set.calibrate_rain_one_sub_basin(1);
    cpu += thread_seconds() - cpu_start;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    const auto [wall, processor] = one_solve_seconds(set.rows);
    reference += wall;
    reference_cpu += processor;
    benchmark::DoNotOptimize(set.calibrated_rain.values.data());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds / runs;
  state.counters["reference_seconds"] = reference / runs;
  state.counters["ratio"] = seconds / reference;
  state.counters["console_lines"] = static_cast<double>(console.lines) / runs;
  state.counters["cpu_seconds"] = cpu / runs;
  state.counters["reference_cpu_seconds"] = reference_cpu / runs;
  state.counters["cpu_ratio"] = cpu / reference_cpu;
}
BENCHMARK(BM_RainCalibration)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BandedNormalMatrix(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(kSteps);
  const std::vector<double> h =
      convolution(ordinates(static_cast<std::size_t>(state.range(0))), n, 1.0);
  double seconds = 0.0;
  double reference = 0.0;
  double cpu = 0.0;
  double reference_cpu = 0.0;
  double difference = 0.0;
  for (auto _ : state) {
    auto start = Clock::now();
    double cpu_start = thread_seconds();
    const std::vector<double> banded = lower_transpose_times_self(h, kSteps);
    cpu += thread_seconds() - cpu_start;
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    cpu_start = thread_seconds();
    const std::vector<double> full = full_upper_product(h, n);
    reference_cpu += thread_seconds() - cpu_start;
    reference += std::chrono::duration<double>(Clock::now() - start).count();
    for (std::size_t e = 0; e < full.size(); ++e)
      difference = std::max(difference, std::fabs(full[e] - banded[e]));
    benchmark::DoNotOptimize(banded.data());
    benchmark::DoNotOptimize(full.data());
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["seconds"] = seconds / runs;
  state.counters["reference_seconds"] = reference / runs;
  state.counters["ratio"] = seconds / reference;
  state.counters["largest_difference"] = difference;
  state.counters["cpu_seconds"] = cpu / runs;
  state.counters["reference_cpu_seconds"] = reference_cpu / runs;
  state.counters["cpu_ratio"] = cpu / reference_cpu;
}
BENCHMARK(BM_BandedNormalMatrix)->Arg(8)->Arg(24)->Arg(72)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace
