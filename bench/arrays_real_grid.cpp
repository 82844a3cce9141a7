// Reading and writing a 4000 x 4000 real grid as a float grid (".flt") and as
// the raw stream, in cells per second, next to two references on the same
// file in the same run: a plain read of its bytes, and GDAL reading every
// value (gdalinfo -mm, which includes starting the program).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/process.hpp"

namespace vorozo {
namespace {

constexpr std::int32_t side = 4000;
constexpr double cells = static_cast<double>(side) * side;

struct Files {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::string flt = dir.file("grid.flt");
  std::string raw = dir.file("grid.bin");

  Files() {
    QUOR_REAL_2D a;
    fill(a);
    a.write_file_array(flt);
    a.write_file_array(raw);
  }
  static void fill(QUOR_REAL_2D& a) {
    HEADER_QUOR_GENERIC h;
    h.nbx = side;
    h.nby = side;
    h.dx = h.dy = 1.0;
    h.origx = 200000.0;
    h.origy = 100000.0;
    a.init_real_2d(h);
    for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = static_cast<float>(k % 9973);
  }
};

Files& files() {
  static Files f;
  return f;
}

void set_rate(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells));
}

void BM_ReadFloatGrid(benchmark::State& state) {
  const std::string& name = files().flt;
  for (auto _ : state) {
    QUOR_REAL_2D a;
    a.read_file_array(name);
    benchmark::DoNotOptimize(a.values.data());
  }
  set_rate(state);
}
BENCHMARK(BM_ReadFloatGrid)->Unit(benchmark::kMillisecond);

void BM_ReadRawStream(benchmark::State& state) {
  const std::string& name = files().raw;
  for (auto _ : state) {
    QUOR_REAL_2D a;
    a.read_file_array(name);
    benchmark::DoNotOptimize(a.values.data());
  }
  set_rate(state);
}
BENCHMARK(BM_ReadRawStream)->Unit(benchmark::kMillisecond);

void BM_WriteFloatGrid(benchmark::State& state) {
  QUOR_REAL_2D a;
  Files::fill(a);
  const std::string name = files().dir.file("written.flt");
  for (auto _ : state) a.write_file_array(name);
  set_rate(state);
}
BENCHMARK(BM_WriteFloatGrid)->Unit(benchmark::kMillisecond);

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our float-grid read timed against the references on the same file; the
// counters give each rate and the ratios reference / ours (above 1: ours is
// slower).
void BM_ReadFloatGridVersusReferences(benchmark::State& state) {
  const std::string& name = files().flt;
  const bool have_gdal = !find_program("gdalinfo").empty();
  double ours = 0.0;
  double plain = 0.0;
  double gdal = 0.0;
  std::vector<float> buffer(static_cast<std::size_t>(cells));
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      QUOR_REAL_2D a;
      a.read_file_array(name);
      benchmark::DoNotOptimize(a.values.data());
    }
    const double t = seconds_since(start);
    ours += t;
    state.SetIterationTime(t);

    start = std::chrono::steady_clock::now();
    {
      BinaryFile f(name, BinaryFile::Mode::read);
      f.read_bytes_at(0, buffer.data(), buffer.size() * sizeof(float));
      benchmark::DoNotOptimize(buffer.data());
    }
    plain += seconds_since(start);

    if (have_gdal) {
      start = std::chrono::steady_clock::now();
      const ProgramResult r = run_program({"gdalinfo", "-mm", "-nomd", "-norat", "-noct", name});
      gdal += seconds_since(start);
      if (!r.succeeded()) state.SkipWithError("gdalinfo failed");
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_cells_per_s"] = cells * n / ours;
  state.counters["plain_read_cells_per_s"] = cells * n / plain;
  state.counters["ours_over_plain_read_time"] = ours / plain;
  if (have_gdal) {
    state.counters["gdal_cells_per_s"] = cells * n / gdal;
    state.counters["ours_over_gdal_time"] = ours / gdal;
  } else {
    state.SkipWithError("gdalinfo not found: no GDAL reference (scripts/setup installs gdal-bin)");
  }
}
BENCHMARK(BM_ReadFloatGridVersusReferences)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace vorozo
