// What setting up a 2-D simulation from its files costs: a 2000 x 2000 mask
// with a one-cell inactive ring, its bed and its depth as 4-byte arrays on
// the same grid, and the default options; the set-up reads them, builds
// the mesh (nodes, borders, the ".mnap" written), puts the inputs on the
// cells and fills the lists.
//
// Counters: cells_per_second of the set-up, beside read_cells_per_second,
// reading the same three arrays alone (header and values) in the same
// iteration, and their ratio set_up_to_read_ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/process.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 2000;

// The folder's files: mask, a sloping bed, a depth on its lower half, the
// default options.
void write_folder(const TemporaryDirectory& dir) {
  QUOR_REAL_2D a;
  a.init_real_2d(bench::square(kSide));
  const auto write = [&](const char* extension, auto value) {
    for (std::int32_t j = 1; j <= kSide; ++j)
      for (std::int32_t i = 1; i <= kSide; ++i) a.value(i, j) = value(i, j);
    a.write_file_array(dir.file(std::string("sim") + extension));
  };
  write(".nap", [](std::int32_t i, std::int32_t j) {
    return i > 1 && j > 1 && i < kSide && j < kSide ? 1.0F : 0.0F;
  });
  write(".top", [](std::int32_t i, std::int32_t j) { return 0.001F * static_cast<float>(i + j); });
  write(".hbin", [](std::int32_t, std::int32_t j) { return j < kSide / 2 ? 0.5F : 0.0F; });
  MODEL_2D_FV options;
  options.simulation_stem = dir.file("options");
  options.default_parameters_2d_fv();
  std::filesystem::rename(dir.file("options.param.default"), dir.file("sim.param"));
}

double read_arrays_seconds(const TemporaryDirectory& dir) {
  const auto start = Clock::now();
  for (const char* extension : {".nap", ".top", ".hbin"}) {
    QUOR_REAL_2D a;
    a.read_file_array(dir.file(std::string("sim") + extension));
    benchmark::DoNotOptimize(a.values.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SetUpFromFiles(benchmark::State& state) {
  const TemporaryDirectory dir("vorozo-bench-");
  write_folder(dir);
  double set_up_seconds = 0.0;
  double read_seconds = 0.0;
  double cells = 0.0;
  for (auto _ : state) {
    read_seconds += read_arrays_seconds(dir);
    auto model = std::make_unique<MODEL_2D_FV>();
    model->model_kind = 20;
    model->set_simul_names(dir.path(), "sim");
    const auto start = Clock::now();
    model->init_simul();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    set_up_seconds += seconds;
    cells = model->computed_nodes.count;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["cells"] = cells;
  state.counters["cells_per_second"] = cells * iterations / set_up_seconds;
  state.counters["read_cells_per_second"] = cells * iterations / read_seconds;
  state.counters["set_up_to_read_ratio"] = set_up_seconds / read_seconds;
}
BENCHMARK(BM_SetUpFromFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
