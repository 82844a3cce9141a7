// A finite-difference grid set up for a simulation from a 4000 x 4000 ".nap"
// mask (header, values, mask, border codes, one linked node per active
// cell), next to reading the same file into an array alone: their ratio is
// what building the nodes costs over the read. All count active cells.
//
// BM_InitSimulPhases prints where a set-up's time goes (ms a set-up):
// log_params_ms (log file, parameters), mask_values_ms (the mask file's
// header and values), masks_ms (active cells, border codes and counts),
// numbers_table_ms (the cell-to-node table made), pool_ms (the records'
// block and the node table), nodes_ms (numbering and the records with their
// links), release_ms (the grid released), and the bound a record per cell
// sets: records_bound_ms, writing as many bytes as the records hold into
// fresh memory, and its ratio to the mask read (bound_to_read_ratio).
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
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

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The grid's own set-up, each step it passes through timed.
class PhasedGrid final : public vorozo::MESH_2D_FD {
 public:
  double masks_ms = 0.0;
  double table_ms = 0.0;
  double pool_ms = 0.0;

  void nodes_from_array_mesh_2d(const vorozo::QUOR_ARRAY& array) override {
    const Clock::time_point start = Clock::now();
    MESH_2D_FD::nodes_from_array_mesh_2d(array);
    masks_ms += ms_since(start);
  }
  void node_numbers_from_mask_mesh_2d(const vorozo::QUOR_ARRAY& mask) override {
    const Clock::time_point start = Clock::now();
    MESH_2D_FD::node_numbers_from_mask_mesh_2d(mask);
    table_ms += ms_since(start);
  }

 protected:
  void make_grid_nodes_mesh_2d_fd(std::int32_t n) override {
    const Clock::time_point start = Clock::now();
    MESH_2D_FD::make_grid_nodes_mesh_2d_fd(n);
    pool_ms += ms_since(start);
  }
};

void BM_InitSimulPhases(benchmark::State& state) {
  const MaskFile& file = mask_file();
  double log_params = 0.0, mask_values = 0.0, masks = 0.0, table = 0.0, pool = 0.0, nodes = 0.0,
         release = 0.0;
  for (auto _ : state) {
    auto grid = std::make_unique<PhasedGrid>();
    grid->set_simul_names(file.dir.path(), "sim");
    Clock::time_point start = Clock::now();
    grid->open_log_file_mesh();
    grid->impose_model_parameters();
    grid->read_parameters_mesh_2d();
    log_params += ms_since(start);
    start = Clock::now();
    grid->read_mask_mesh_2d(std::string(grid->simulation_stem) + ".nap");
    mask_values += ms_since(start) - grid->masks_ms - grid->table_ms;
    start = Clock::now();
    grid->create_nodes_mesh_2d_fd();
    nodes += ms_since(start) - grid->pool_ms;
    masks += grid->masks_ms;
    table += grid->table_ms;
    pool += grid->pool_ms;
    benchmark::DoNotOptimize(grid->nodes.data());
    start = Clock::now();
    grid.reset();
    release += ms_since(start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["log_params_ms"] = log_params / runs;
  state.counters["mask_values_ms"] = mask_values / runs;
  state.counters["masks_ms"] = masks / runs;
  state.counters["numbers_table_ms"] = table / runs;
  state.counters["pool_ms"] = pool / runs;
  state.counters["nodes_ms"] = nodes / runs;
  state.counters["release_ms"] = release / runs;

  // The bound: the records' bytes written once into fresh memory, as the
  // grid's block takes it (mapped, huge pages advised), and the mask read
  // beside it in the same run.
  const std::size_t bytes = static_cast<std::size_t>(file.active) * sizeof(vorozo::NODE_2D_FD);
  double bound = 1e300;
  double read = 1e300;
  for (int round = 0; round < 3; ++round) {
    Clock::time_point start = Clock::now();
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("no memory for the bound");
      return;
    }
    madvise(p, bytes, MADV_HUGEPAGE);
    auto* words = static_cast<std::uint64_t*>(p);
    for (std::size_t w = 0; w < bytes / sizeof(std::uint64_t); ++w) words[w] = w;
    benchmark::DoNotOptimize(words);
    benchmark::ClobberMemory();
    munmap(p, bytes);
    bound = std::min(bound, ms_since(start));
    start = Clock::now();
    vorozo::QUOR_REAL_2D a;
    a.read_file_array(file.dir.file("sim.nap"));
    benchmark::DoNotOptimize(a.values.data());
    read = std::min(read, ms_since(start));
  }
  state.counters["records_bound_ms"] = bound;
  state.counters["record_bytes"] = static_cast<double>(sizeof(vorozo::NODE_2D_FD));
  state.counters["bound_to_read_ratio"] = bound / read;
  state.SetItemsProcessed(state.iterations() * file.active);
}
BENCHMARK(BM_InitSimulPhases)->Unit(benchmark::kMillisecond);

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
