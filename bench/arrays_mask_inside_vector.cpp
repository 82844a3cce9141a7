// The selection inside a polygon of 10^4 vertices on 5000 x 5000 cells:
// cells per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "arrays/array_kinds.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"

namespace {

using vorozo::HEADER_QUOR_GENERIC;
using vorozo::QUOR_REAL_2D;
using vorozo::VECTOR;

// The vertices are made before the loop, so only the masking is timed. The fixed seed gives the
// same polygon in every run.
void BM_MaskInsideVector(benchmark::State& state) {
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = 5000;
  h.dx = h.dy = 1.0;
  QUOR_REAL_2D a;
  a.init_real_2d(h);
  std::mt19937 random(28);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto polygon = std::make_unique<VECTOR>();
  for (int i = 0; i < 10000; ++i) {
    const double angle = 2.0 * std::numbers::pi * i / 10000.0;
    // The angle grows at each step, so the jitter on the radius cannot make the outline cross
    // itself. With radii from 2200 to 2220, x and y stay between about 280 and 4721.
    const double r = 2200.0 + 20.0 * u(random);
    polygon->add_vertex_xyz_vector(2500.123 + r * std::cos(angle), 2500.321 + r * std::sin(angle));
  }
  polygon->close_vector();
  for (auto _ : state) {
    a.mask_inside_vector_array(*polygon);
    benchmark::DoNotOptimize(a.mask->data());
  }
  // The rate counts the whole grid, 25 million cells per iteration, not just those inside the
  // polygon.
  state.counters["cells/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * h.nbx * h.nby, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MaskInsideVector)->Unit(benchmark::kMillisecond);

}  // namespace
