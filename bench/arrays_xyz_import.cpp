// x y z import of 10^7 points (a 1000 x 1000 grid, ten points a cell on
// average, every operator), against the reference: reading the same points
// with the list reader alone. Points per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/fortran_format.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"

namespace {

using namespace vorozo;

// Measures how fast ten million random x y z lines become a real array, and how much of that is
// bare reading. Both benchmarks get the path from points_file, which writes the text on its first
// call, before the timing loop, and reuses it afterwards. Both report through count_points, so
// their rates compare directly.
constexpr std::int64_t kPoints = 10'000'000;

// dir comes before path because the lambda writes into that folder; as statics, both last until
// the program exits.
const std::string& points_file() {
  static const TemporaryDirectory dir("vorozo-bench-xyz-");
  static const std::string path = [] {
    const std::string p = dir.file("points.xyz");
    TextFileWriter out(p);
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> xy(0.0, 1000.0);
    std::uniform_real_distribution<double> z(-50.0, 250.0);
    for (std::int64_t k = 0; k < kPoints; ++k) {
      // Each field is wider than its number, so blanks part them: 1000.0000 takes 9 of 12 columns.
      ftn::append_fixed(out.buffer(), xy(random), 12, 4);
      ftn::append_fixed(out.buffer(), xy(random), 12, 4);
      ftn::append_fixed(out.buffer(), z(random), 10, 3);
      out.buffer() += '\n';
      // A line is 12 + 12 + 10 + 1 = 35 bytes, so without flushing the buffer would grow to 350
      // MB.
      out.flush_if_large();
    }
    out.close();
    return p;
  }();
  return path;
}

void count_points(benchmark::State& state) {
  state.counters["points/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPoints,
                                                  benchmark::Counter::kIsRate);
}

void BM_ReadPointsReference(benchmark::State& state) {
  const std::string& path = points_file();
  for (auto _ : state) {
    // Reading uses up the stream, so each iteration opens a new reader.
    ftn::ListReader reader = ftn::ListReader::stream_from_file(path);
    double x = 0, y = 0, z = 0, sum = 0;
    while (reader.read(x, y, z)) sum += z;
    benchmark::DoNotOptimize(sum);
  }
  count_points(state);
}
BENCHMARK(BM_ReadPointsReference)->Unit(benchmark::kMillisecond);

void BM_ImportXyz(benchmark::State& state) {
  const std::string& path = points_file();
  const auto code = static_cast<std::int32_t>(state.range(0));
  QUOR_REAL_2D a;
  a.init_real_2d(bench::square(1000));
  for (auto _ : state) {
    a.import_xyz_real_2d(path, code);
    benchmark::DoNotOptimize(a.values.data());
  }
  count_points(state);
}
BENCHMARK(BM_ImportXyz)
    ->ArgName("operator")
    ->Arg(xyz_last_value)
    ->Arg(xyz_average)
    ->Arg(xyz_maximum)
    ->Unit(benchmark::kMillisecond);

}  // namespace
