// The fill of a real array of 2000 x 2000 cells from a zone set of 1000
// polygons (20 to 60 vertices, a few cells to a few hundred wide), with the
// centre measure alone and with both measures, combined by mode 1. The
// reference is one pass adding another array of the same size into it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <random>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace {

using namespace vorozo;

std::unique_ptr<ZONES> thousand_polygons() {
  std::mt19937 random(1000);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto zones = std::make_unique<ZONES>();
  for (int z = 0; z < 250; ++z) {
    auto zone = std::make_shared<ZONE>();
    for (int p = 0; p < 4; ++p) {
      const double cx = 50.0 + 1900.0 * u(random);
      const double cy = 50.0 + 1900.0 * u(random);
      const double r = 3.0 + 150.0 * u(random) * u(random);
      const int n = 20 + static_cast<int>(40 * u(random));
      auto polygon = std::make_shared<VECTOR>();
      for (int k = 0; k < n; ++k) {
        const double angle = 2.0 * std::numbers::pi * (k + 0.5 * u(random)) / n;
        const double d = r * (0.7 + 0.3 * u(random));
        polygon->add_vertex_xyz_vector(cx + d * std::cos(angle), cy + d * std::sin(angle));
      }
      polygon->close_vector();
      zone->vectors.add_to_list_of_vector(polygon);
    }
    zones->zones.add_to_list_of_zone(zone);
  }
  return zones;
}

void BM_FillFromZones(benchmark::State& state) {
  const bool exact = state.range(0) != 0;
  const HEADER_QUOR_GENERIC h = bench::square(2000);
  QUOR_REAL_2D a;
  a.init_real_2d(h);
  const auto zones = thousand_polygons();
  for (auto _ : state) {
    a.fill_from_zones_real_2d(*zones, 0.0, 0.0, std::nullopt, true, exact, 1);
    benchmark::DoNotOptimize(a.values.data());
  }
  state.counters["polygons/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                    benchmark::Counter::kIsRate);
}
void BM_WholeArrayPass(benchmark::State& state) {
  const HEADER_QUOR_GENERIC h = bench::square(2000);
  QUOR_REAL_2D a;
  QUOR_REAL_2D b;
  a.init_real_2d(h);
  b.init_real_2d(h);
  std::fill(b.values.begin(), b.values.end(), 0.5F);
  for (auto _ : state) {
    float* t = a.values.data();
    const float* s = b.values.data();
    for (std::size_t k = 0; k < a.values.size(); ++k) t[k] += s[k];
    benchmark::DoNotOptimize(a.values.data());
  }
}
BENCHMARK(BM_WholeArrayPass)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FillFromZones)->ArgName("exact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
