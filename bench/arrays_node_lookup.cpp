// 10^6 node look-ups by position in the cell-to-node table of a 1000 x 1000
// grid made of one block and of 50 blocks (tiles of 100 x 200 cells),
// beside a direct look-up in one 2-D array of the same numbers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/grid.hpp"

namespace {

using vorozo::HEADER_QUOR_ARRAY;
using vorozo::HEADER_QUOR_GENERIC;
using vorozo::QUOR_NODES_MB_2D;

constexpr int side = 1000;
constexpr int lookups = 1000000;
constexpr double x0 = 150000.0;
constexpr double y0 = 170000.0;

HEADER_QUOR_GENERIC header(int nbx, int nby, double ox, double oy) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = 1.0;
  h.dy = 1.0;
  h.origx = ox;
  h.origy = oy;
  return h;
}

// Tiles of side / tiles_x by side / tiles_y cells; one tile is the grid.
std::unique_ptr<QUOR_NODES_MB_2D> table(int tiles_x, int tiles_y) {
  HEADER_QUOR_ARRAY h;
  static_cast<HEADER_QUOR_GENERIC&>(h) = header(side, side, x0, y0);
  const int w = side / tiles_x;
  const int t = side / tiles_y;
  for (int b = 0; b < tiles_x * tiles_y; ++b)
    h.block_headers.push_back(header(w, t, (b % tiles_x) * w, (b / tiles_x) * t));
  h.nbblocks = static_cast<std::int32_t>(h.block_headers.size());
  vorozo::QUOR_INTEGER_MB_2D grid;
  grid.init_integer_mb_2d(h);
  auto nodes = std::make_unique<QUOR_NODES_MB_2D>();
  nodes->setup_from_array_nodes_mb_2d(grid);
  for (int j = 1; j <= side; ++j)
    for (int i = 1; i <= side; ++i) nodes->set_node_at_ij_nodes_mb_2d(i, j, i + side * (j - 1));
  return nodes;
}

std::vector<double> points() {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> u(0.0, side);
  std::vector<double> xy(2 * lookups);
  for (std::size_t k = 0; k < xy.size(); k += 2) {
    xy[k] = x0 + u(random);
    xy[k + 1] = y0 + u(random);
  }
  return xy;
}

void BM_NodeLookUp(benchmark::State& state) {
  const int tiles = static_cast<int>(state.range(0));
  const auto table_of = tiles == 1 ? table(1, 1) : table(10, tiles / 10);
  const QUOR_NODES_MB_2D& nodes = *table_of;
  const std::vector<double> xy = points();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < xy.size(); k += 2)
      sum += nodes.node_at_xy_nodes_mb_2d(xy[k], xy[k + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
  state.counters["blocks"] = nodes.nb_blocks;
}

// The references' own cell of a point, as the table finds it: none outside.
inline bool cell_of(double x, double y, int& i, int& j) {
  if (x < x0 || x > x0 + side || y < y0 || y > y0 + side) return false;
  i = std::clamp(vorozo::cell_index(x, x0, 1.0), 1, side);
  j = std::clamp(vorozo::cell_index(y, y0, 1.0), 1, side);
  return true;
}

void BM_DirectIndexReference(benchmark::State& state) {
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(side) * side);
  for (std::size_t c = 0; c < numbers.size(); ++c) numbers[c] = static_cast<std::int32_t>(c + 1);
  const std::vector<double> xy = points();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < xy.size(); k += 2) {
      int i = 0;
      int j = 0;
      if (!cell_of(xy[k], xy[k + 1], i, j)) continue;
      sum += numbers[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * side];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}

// The same direct look-up into 50 tiles of their own, as the 50 blocks hold
// their numbers: what the memory of separate small buffers costs by itself.
void BM_DirectTilesReference(benchmark::State& state) {
  constexpr int w = side / 10;
  constexpr int t = side / 5;
  std::vector<std::vector<std::int32_t>> tiles(50, std::vector<std::int32_t>(w * t));
  for (int j = 1; j <= side; ++j)
    for (int i = 1; i <= side; ++i)
      tiles[static_cast<std::size_t>((i - 1) / w + 10 * ((j - 1) / t))]
           [static_cast<std::size_t>((i - 1) % w + w * ((j - 1) % t))] = i + side * (j - 1);
  const std::vector<double> xy = points();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < xy.size(); k += 2) {
      int i = 0;
      int j = 0;
      if (!cell_of(xy[k], xy[k + 1], i, j)) continue;
      sum += tiles[static_cast<std::size_t>((i - 1) / w + 10 * ((j - 1) / t))]
                  [static_cast<std::size_t>((i - 1) % w + w * ((j - 1) % t))];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * lookups);
}

BENCHMARK(BM_NodeLookUp)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectIndexReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTilesReference)->Unit(benchmark::kMillisecond);

}  // namespace
