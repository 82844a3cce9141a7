// Elevations of 10^5 triangles imposed on a grid of 2000 x 2000 cells (a
// regular triangulation of a tilted plane covering the grid), reported as
// cells per second, beside the reference of the same plane written
// straight into every cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "arrays/array_kinds.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kCells = 2000;
constexpr std::int32_t kSquaresX = 250;  // 250 x 200 squares, two triangles each
constexpr std::int32_t kSquaresY = 200;
constexpr double kSize = 100.0;  // the grid's extent in both directions

double plane(double x, double y) {
  return 3.0 + 0.01 * x - 0.02 * y;
}

void make_grid(QUOR_REAL_2D& grid) {
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = kCells;
  h.dx = h.dy = kSize / kCells;
  grid.init_real_2d(h);
}

std::unique_ptr<SURFACE> make_surface() {
  auto s = std::make_unique<SURFACE>();
  s->vertices.set_step((kSquaresX + 1) * (kSquaresY + 1));
  for (std::int32_t j = 0; j <= kSquaresY; ++j) {
    for (std::int32_t i = 0; i <= kSquaresX; ++i) {
      const double x = kSize * i / kSquaresX;
      const double y = kSize * j / kSquaresY;
      s->vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(x, y, plane(x, y)));
    }
  }
  s->triangles.init_dynamic_list_of_triangles(2 * kSquaresX * kSquaresY);
  const auto at = [&](std::int32_t i, std::int32_t j) {
    return s->vertices(j * (kSquaresX + 1) + i + 1);
  };
  for (std::int32_t j = 0; j < kSquaresY; ++j) {
    for (std::int32_t i = 0; i < kSquaresX; ++i) {
      s->triangles.add_triangle_dynamic_list_of_triangles(at(i, j), at(i + 1, j), at(i + 1, j + 1));
      s->triangles.add_triangle_dynamic_list_of_triangles(at(i, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  return s;
}

void BM_InterpolateTriangles(benchmark::State& state) {
  const auto surface = make_surface();
  QUOR_REAL_2D grid;
  make_grid(grid);
  for (auto _ : state) {
    surface->interpolate_on_array_surface(grid);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kCells} * kCells);
  state.counters["triangles"] = surface->triangles.count();
}
BENCHMARK(BM_InterpolateTriangles)->Unit(benchmark::kMillisecond);

// Reference: the plane evaluated at every cell centre.
void BM_PlaneIntoEveryCell(benchmark::State& state) {
  QUOR_REAL_2D grid;
  make_grid(grid);
  for (auto _ : state) {
    for (std::int32_t j = 1; j <= kCells; ++j) {
      const double y = (j - 0.5) * grid.dy;
      for (std::int32_t i = 1; i <= kCells; ++i) {
        grid.value(i, j) = static_cast<float>(plane((i - 0.5) * grid.dx, y));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kCells} * kCells);
}
BENCHMARK(BM_PlaneIntoEveryCell)->Unit(benchmark::kMillisecond);

}  // namespace
