// Mosaic levels of an 8000 x 8000 real grid (256 MB), made whole and in
// bands, in source megabytes per second, next to a plain read of the same
// file; and slopes of a 5000 x 5000 grid in cells per second next to a bare
// central-difference pass over the same values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/mosaic.hpp"
#include "arrays/slope.hpp"
#include "bench_support.hpp"
#include "core/binary_file.hpp"
#include "core/process.hpp"

namespace vorozo {
namespace {

constexpr std::int32_t mosaic_side = 8000;
// About 244.1, in units of 1048576 bytes.
constexpr double mosaic_mb = 4.0 * mosaic_side * mosaic_side / 1048576.0;

// The directory must stay declared before the name, whose initializer calls it: members are
// initialized in declaration order.
struct Source {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::string name = dir.file("dem.bin");
  Source() {
    QUOR_REAL_2D a;
    a.init_real_2d(bench::square(mosaic_side));
    for (std::size_t k = 0; k < a.values.size(); ++k) {
      // Quarter steps from 0 to 2047.5, all exact in a float.
      a.values[k] = static_cast<float>(k % 8191) * 0.25F;
    }
    a.write_file_array(name);
  }
};

// The file is written on the first call and shared by the later benchmarks, so each takes the name
// before its loop.
Source& source() {
  static Source s;
  return s;
}

// Counts 256,000,000 source bytes per iteration, whatever the size of the level made from them.
void set_megabytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * mosaic_mb * 1048576.0));
}

void BM_PlainReadOfTheSource(benchmark::State& state) {
  std::vector<float> values(static_cast<std::size_t>(mosaic_side) * mosaic_side);
  const std::string& name = source().name;  // made before the timing starts
  for (auto _ : state) {
    // Opened inside the loop, so the time to open the file counts as well.
    BinaryFile f(name, BinaryFile::Mode::read);
    f.read_array_at<float>(0, values);
    benchmark::DoNotOptimize(values.data());
  }
  set_megabytes(state);
}
// Wall time, because CPU time would leave out the waits on the disk.
BENCHMARK(BM_PlainReadOfTheSource)->Unit(benchmark::kMillisecond)->UseRealTime();

// range(0): the memory limit in MB (above the source's 244: whole).
void BM_MosaicLevel(benchmark::State& state) {
  const auto limit = static_cast<std::int32_t>(state.range(0));
  const std::string& name = source().name;
  for (auto _ : state) {
    QUOR_REAL_2D level;
    benchmark::DoNotOptimize(write_mosaic_level_real_2d(level, name, 2, limit, -99.0F));
  }
  set_megabytes(state);
}
BENCHMARK(BM_MosaicLevel)->Arg(500)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::int32_t slope_side = 5000;

// The vector z comes first because the sizes of the other two are taken from it.
struct Surface {
  std::vector<float> z;
  std::vector<std::uint8_t> selected;
  std::vector<float> s;
  Surface()
      : z(static_cast<std::size_t>(slope_side) * slope_side),
        selected(z.size(), 0xFF),
        s(z.size()) {
    for (std::size_t k = 0; k < z.size(); ++k) {
      // Column k % 5000 drives the sine and row k / 5000 a gentle rise: k = 5003 is column 3, row
      // 1, so z = 30 sin(0.03) + 0.02, about 0.92.
      z[k] = std::sin(static_cast<float>(k % slope_side) * 0.01F) * 30.0F +
             static_cast<float>(k / slope_side) * 0.02F;
      if (k % 97 == 0) selected[k] = 0;
    }
  }
};

Surface& surface() {
  static Surface s;
  return s;
}

void set_cells(benchmark::State& state) {
  // The cast comes before the product, which is therefore made in 64 bits.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(slope_side) * slope_side);
}

void BM_BareCentralDifferences(benchmark::State& state) {
  Surface& g = surface();
  const std::size_t n = slope_side;
  for (auto _ : state) {
    // The border is left out so that all four neighbours exist: the first cell, k = 5001, reads
    // 5000, 5002, 1 and 10001. The rate still counts the full 25 million cells.
    for (std::size_t j = 1; j + 1 < n; ++j) {
      for (std::size_t i = 1; i + 1 < n; ++i) {
        const std::size_t k = j * n + i;
        // The factor 0.5 is one over twice a cell size of 1.
        const float gx = (g.z[k + 1] - g.z[k - 1]) * 0.5F;
        const float gy = (g.z[k + n] - g.z[k - n]) * 0.5F;
        g.s[k] = std::sqrt(1.0F + gx * gx + gy * gy);
      }
    }
    benchmark::DoNotOptimize(g.s.data());
  }
  set_cells(state);
}
BENCHMARK(BM_BareCentralDifferences)->Unit(benchmark::kMillisecond)->UseRealTime();

// Writes into the same output buffer as the bare pass, but also takes the selection, which that
// pass ignores.
void BM_SlopeValues(benchmark::State& state) {
  Surface& g = surface();
  for (auto _ : state) {
    slope_values(g.z.data(), g.selected.data(), slope_side, slope_side, 1.0F, 1.0F, slope_area,
                 g.s.data());
    benchmark::DoNotOptimize(g.s.data());
  }
  set_cells(state);
}
BENCHMARK(BM_SlopeValues)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorozo
