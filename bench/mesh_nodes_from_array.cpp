// The mask of active cells of a 4000 x 4000 grid from a real array, next to
// a plain pass over the same floats (one byte out per value read): their
// ratio is what the byte rule, the border codes and the counts cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// The tests' concrete stand-in of the abstract grid.
#include "arrays/array_kinds.hpp"
#include "mesh/support/mesh_support.hpp"

namespace {

constexpr std::int32_t kSide = 4000;
constexpr std::int64_t kCells = static_cast<std::int64_t>(kSide) * kSide;

// A terrain-like mask: a wide active area with a ragged edge and holes.
const vorozo::QUOR_REAL_2D& mask_array() {
  static const auto array = [] {
    auto a = std::make_unique<vorozo::QUOR_REAL_2D>();
    vorozo::HEADER_QUOR_GENERIC h;
    h.nbx = h.nby = kSide;
    h.dx = h.dy = 1.0;
    a->init_array(h);
    a->allocate_data_array();
    std::mt19937 random(7);
    std::bernoulli_distribution hole(0.02);
    for (std::int32_t j = 1; j <= kSide; ++j) {
      const std::int32_t edge = kSide / 10 + static_cast<std::int32_t>(random() % 50);
      for (std::int32_t i = 1; i <= kSide; ++i) {
        a->value(i, j) = (i > edge && i < kSide - edge && !hole(random)) ? 1.0f : 0.0f;
      }
    }
    return a;
  }();
  return *array;
}

void BM_NodesFromArray(benchmark::State& state) {
  const vorozo::QUOR_REAL_2D& array = mask_array();
  vorozo::test::TestMesh2D grid;
  grid.set_geometry_mesh_2d(array);
  for (auto _ : state) {
    grid.interior_cell_count = 0;
    grid.nodes_from_array_mesh_2d(array);
    benchmark::DoNotOptimize(grid.active_cell_count);
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_NodesFromArray)->Unit(benchmark::kMillisecond);

// The reference: each float read once, one byte written for it.
void BM_PlainPassReference(benchmark::State& state) {
  const vorozo::QUOR_REAL_2D& array = mask_array();
  std::vector<std::int8_t> bytes(static_cast<std::size_t>(kCells));
  for (auto _ : state) {
    const float* v = array.values.data();
    for (std::size_t c = 0; c < bytes.size(); ++c) bytes[c] = v[c] != 0.0f;
    benchmark::DoNotOptimize(bytes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_PlainPassReference)->Unit(benchmark::kMillisecond);

}  // namespace
