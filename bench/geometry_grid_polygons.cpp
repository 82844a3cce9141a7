// A polygon of 10^4 vertices with a hole on a grid: cutting by the grid
// lines and listing the cells inside on 2000 x 2000 cells, and the cells as
// runs of columns on 10000 x 10000 cells (as a list they would be some 10^8
// vertices). Rates: crossings and cells per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "core/grid_header.hpp"
#include "core/integer_sets.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/vector.hpp"

namespace {

using vorozo::DYNAMIC_LIST_OF_VERTEX;
using vorozo::DYNAMIC_SET_OF_INTEGERS;
using vorozo::HEADER_QUOR_GENERIC;
using vorozo::SEGMENT_PTR;
using vorozo::VECTOR;
using vorozo::VERTEX;

HEADER_QUOR_GENERIC grid(std::int32_t n) {
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = n;
  h.dx = h.dy = 1.0;
  return h;
}

// Shell of 9000 vertices and a hole of 1000 traced into one chain, centred
// on the grid and reaching 45 % of its width.
std::unique_ptr<VECTOR> polygon(double size) {
  std::mt19937 random(21);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double c = size / 2.0 + 0.123;
  auto ring = [&](int n, double r_min, double r_max, bool clockwise, VECTOR& v) {
    for (int i = 0; i < n; ++i) {
      const double a = 2.0 * std::numbers::pi * (clockwise ? n - i : i) / n;
      const double r = size * (r_min + (r_max - r_min) * u(random));
      v.add_vertex_xyz_vector(c + r * std::cos(a), c + r * std::sin(a));
    }
  };
  auto v = std::make_unique<VECTOR>();
  ring(9000, 0.445, 0.45, false, *v);
  v->add_vertex_xyz_vector(v->first()->vertex->x, v->first()->vertex->y);
  v->last()->edge = false;
  SEGMENT_PTR* const before_hole = v->last();
  ring(1000, 0.195, 0.2, true, *v);
  const VERTEX& hole_start = *before_hole->next->vertex;
  v->add_vertex_xyz_vector(hole_start.x, hole_start.y);
  v->last()->edge = false;
  v->close_vector();
  return v;
}

// The polygon on n x n unit cells: pass(grid, polygon) runs once an
// iteration and what it counts is reported as a rate.
template <class Pass>
void report_rate(benchmark::State& state, std::int32_t n, const char* counter, Pass&& pass) {
  const HEADER_QUOR_GENERIC h = grid(n);
  const std::unique_ptr<VECTOR> v = polygon(n);
  std::int64_t count = 0;
  for (auto _ : state) count += pass(h, *v);
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
}

void BM_CutByGrid(benchmark::State& state) {
  report_rate(state, 2000, "crossings/s", [](const HEADER_QUOR_GENERIC& h, VECTOR& v) {
    std::vector<VECTOR> rows;
    std::vector<VECTOR> columns;
    auto cut = v.cut_by_grid_vector(h, rows, columns);
    benchmark::DoNotOptimize(cut.get());
    return cut->nb_vertices();
  });
}
BENCHMARK(BM_CutByGrid)->Unit(benchmark::kMillisecond);

void BM_CellsInside(benchmark::State& state) {
  report_rate(state, 2000, "cells/s", [](const HEADER_QUOR_GENERIC& h, VECTOR& v) {
    DYNAMIC_LIST_OF_VERTEX list;
    v.cells_inside_vector(h, list);
    benchmark::DoNotOptimize(list.count());
    return list.count();
  });
}
BENCHMARK(BM_CellsInside)->Unit(benchmark::kMillisecond);

void BM_CellRunsInside(benchmark::State& state) {
  report_rate(state, 10000, "cells/s", [](const HEADER_QUOR_GENERIC& h, VECTOR& v) {
    DYNAMIC_SET_OF_INTEGERS set;
    v.cell_runs_inside_vector(h, set);
    std::int64_t cells = 0;
    for (std::int32_t k = 1; k <= set.count(); ++k) {
      const auto runs = set.member(k).values();
      for (std::size_t r = 0; r + 1 < runs.size(); r += 2) {
        if (runs[r + 1] >= runs[r]) cells += runs[r + 1] - runs[r] + 1;
      }
    }
    return cells;
  });
}
BENCHMARK(BM_CellRunsInside)->Unit(benchmark::kMillisecond);

}  // namespace
