// Pictures and palettes of terrains. The PPM of 4000 x 4000 cells, in cells
// per second next to writing the same number of bytes in the same run; the
// palette update of 5000 x 5000 cells with display steps (one cell in s x s,
// as a paint of the whole terrain on about 5000 / s pixels asks), next to
// gathering the same cells.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/process.hpp"

namespace vorozo {
namespace {

using bench::QuietConsole;
using bench::square;

// A terrain with the null value 0 on one cell in ten.
void make_terrain(QUOR_REAL_2D& a, std::int32_t side) {
  a.init_real_2d(square(side));
  std::mt19937 random(37);
  std::uniform_real_distribution<float> height(0.0F, 300.0F);
  for (float& v : a.values) v = height(random) < 30.0F ? 0.0F : height(random);
}

constexpr std::int32_t picture_side = 4000;
constexpr std::int32_t palette_side = 5000;

const TemporaryDirectory& folder() {
  static const TemporaryDirectory dir("vorozo-bench-");
  return dir;
}

void BM_WriteSameBytes(benchmark::State& state) {
  const std::size_t cells = std::size_t{picture_side} * picture_side;
  const std::string bytes(3 * cells + 16, '\x7f');
  const std::string path = folder().file("bytes.bin");
  for (auto _ : state) write_binary_file(path, bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells));
}
BENCHMARK(BM_WriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePpm(benchmark::State& state) {
  QuietConsole silent;
  ScopedConsole scope(silent);
  QUOR_REAL_2D a;
  make_terrain(a, picture_side);
  const std::string name = folder().file("terrain");
  for (auto _ : state) a.write_ppm_real_2d(name);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(a.values.size()));
}
BENCHMARK(BM_WritePpm)->Unit(benchmark::kMillisecond)->UseRealTime();

QUOR_REAL_2D& palette_terrain() {
  static QUOR_REAL_2D a;
  static const bool made = [] {
    make_terrain(a, palette_side);
    return true;
  }();
  (void)made;
  return a;
}

void BM_GatherSampledCells(benchmark::State& state) {
  const QUOR_REAL_2D& a = palette_terrain();
  const auto s = static_cast<std::int32_t>(state.range(0));
  std::vector<float> gathered;
  const std::size_t per_side = (palette_side + s - 1) / s;
  gathered.reserve(per_side * per_side);
  for (auto _ : state) {
    gathered.clear();
    for (std::int32_t j = 1; j <= palette_side; j += s) {
      for (std::int32_t i = 1; i <= palette_side; i += s) gathered.push_back(a.value(i, j));
    }
    benchmark::DoNotOptimize(gathered.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(gathered.size()));
}
BENCHMARK(BM_GatherSampledCells)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatePaletteWithSteps(benchmark::State& state) {
  QuietConsole silent;
  ScopedConsole scope(silent);
  QUOR_REAL_2D& a = palette_terrain();
  a.view_step_x = a.view_step_y = static_cast<std::int32_t>(state.range(0));
  a.update_palette_real_2d(0.0F);  // the mask, once
  for (auto _ : state) a.update_palette_real_2d(0.0F, std::nullopt, false, true);
  const std::int64_t per_side = (palette_side + state.range(0) - 1) / state.range(0);
  state.SetItemsProcessed(state.iterations() * per_side * per_side);
}
BENCHMARK(BM_UpdatePaletteWithSteps)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorozo
