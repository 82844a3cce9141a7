// A finite-difference grid set up for a simulation from a 4000 x 4000 ".nap"
// mask (header, values, mask, border codes, one linked node per active
// cell), next to reading the same file into an array alone: their ratio is
// what building the nodes costs over the read. All three count active cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/process.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace {

constexpr std::int32_t kSide = 4000;

struct MaskFile {
  vorozo::TemporaryDirectory dir{"vorozo-bench-"};
  std::int64_t active = 0;
};

// A terrain-like mask written once: a wide active area with a ragged edge
// and holes.
const MaskFile& mask_file() {
  static const MaskFile file = [] {
    MaskFile f;
    vorozo::QUOR_REAL_2D a;
    a.init_array(vorozo::bench::square(kSide));
    std::mt19937 random(7);
    std::bernoulli_distribution hole(0.02);
    for (std::int32_t j = 1; j <= kSide; ++j) {
      const std::int32_t edge = kSide / 10 + static_cast<std::int32_t>(random() % 50);
      for (std::int32_t i = 1; i <= kSide; ++i) {
        const bool on = i > edge && i < kSide - edge && !hole(random);
        a.value(i, j) = on ? 1.0F : 0.0F;
        f.active += on ? 1 : 0;
      }
    }
    a.write_file_array(f.dir.file("sim.nap"));
    return f;
  }();
  return file;
}

void BM_InitSimulMesh2DFD(benchmark::State& state) {
  const MaskFile& file = mask_file();
  for (auto _ : state) {
    vorozo::MESH_2D_FD grid;
    grid.set_simul_names(file.dir.path(), "sim");
    grid.init_simul();
    benchmark::DoNotOptimize(grid.nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * file.active);
}
BENCHMARK(BM_InitSimulMesh2DFD)->Unit(benchmark::kMillisecond);

// The reference: the same file read into a real array.
void BM_ReadMaskFileReference(benchmark::State& state) {
  const MaskFile& file = mask_file();
  for (auto _ : state) {
    vorozo::QUOR_REAL_2D a;
    a.read_file_array(file.dir.file("sim.nap"));
    benchmark::DoNotOptimize(a.values.data());
  }
  state.SetItemsProcessed(state.iterations() * file.active);
}
BENCHMARK(BM_ReadMaskFileReference)->Unit(benchmark::kMillisecond);

// The second reference: as many default nodes allocated and released, one
// object each as the grid holds them, which bounds what the set-up can
// reach where first touches of fresh memory are dear.
void BM_AllocateNodesReference(benchmark::State& state) {
  const MaskFile& file = mask_file();
  for (auto _ : state) {
    std::vector<std::unique_ptr<vorozo::NODE_2D_FD>> nodes(static_cast<std::size_t>(file.active));
    for (auto& node : nodes) node = std::make_unique<vorozo::NODE_2D_FD>();
    benchmark::DoNotOptimize(nodes.data());
  }
  state.SetItemsProcessed(state.iterations() * file.active);
}
BENCHMARK(BM_AllocateNodesReference)->Unit(benchmark::kMillisecond);

}  // namespace
