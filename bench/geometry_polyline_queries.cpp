// The inside test of 10^5 points against a polygon of 10^3 vertices, next to
// a plain even-odd loop over the same coordinates in arrays; and nearest
// segment queries through the sort grid, next to a search of every segment.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/intersections.hpp"
#include "geometry/sort_grid.hpp"
#include "geometry/zone.hpp"

namespace {

using vorozo::SEGMENT_PTR;
using vorozo::VECTOR;
using vorozo::VERTEX;

// Both inside tests count their items with this constant, so their rates per point compare
// directly.
constexpr int kPoints = 100000;

// Parallel arrays: x[i] and y[i] form point i, so both must always grow together.
struct Points {
  std::vector<double> x, y;
};

// A star-shaped polygon of n vertices around (150500, 170500).
Points star(int n) {
  // The fixed seed gives both inside benchmarks the same polygon for the same n.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Points p;
  for (int i = 0; i < n; ++i) {
    // Angles rise steadily and the radius stays between 250 and 500, so the outline never crosses
    // itself. With n = 1000, i = 250 gives pi / 2, a vertex straight above the centre.
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = 500.0 * (0.5 + 0.5 * u(random));
    p.x.push_back(150500.0 + r * std::cos(a));
    p.y.push_back(170500.0 + r * std::sin(a));
  }
  return p;
}

// The points fill the square from (150000, 170000) to (151000, 171000), which just encloses the
// largest star, so queries fall both inside and outside it.
Points random_points(int n) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(0.0, 1000.0);
  Points p;
  for (int i = 0; i < n; ++i) {
    p.x.push_back(150000.0 + u(random));
    p.y.push_back(170000.0 + u(random));
  }
  return p;
}

void BM_InsideVector(benchmark::State& state) {
  const Points polygon = star(static_cast<int>(state.range(0)));
  auto v = std::make_unique<VECTOR>();
  for (std::size_t i = 0; i < polygon.x.size(); ++i) {
    v->add_vertex_xyz_vector(polygon.x[i], polygon.y[i]);
  }
  // star() does not repeat its first point, so the ring has to be closed here.
  v->close_vector();
  const Points p = random_points(kPoints);
  for (auto _ : state) {
    int inside = 0;
    // The VERTEX is built within the loop, so its construction is part of the measured time.
    for (int i = 0; i < kPoints; ++i) inside += VERTEX(p.x[i], p.y[i]).isinside_vector_vertex(*v);
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// Reference: the textbook even-odd test on contiguous arrays.
void BM_InsideArrayReference(benchmark::State& state) {
  const Points polygon = star(static_cast<int>(state.range(0)));
  const std::size_t n = polygon.x.size();
  const Points p = random_points(kPoints);
  for (auto _ : state) {
    int inside = 0;
    for (int k = 0; k < kPoints; ++k) {
      bool odd = false;
      // j trails i by one and starts at the last vertex, so the closing edge is tested first
      // without a modulo.
      for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        // An end exactly at the point's height counts as not above, so a line passing through a
        // vertex is not counted twice. The test also guarantees different y values before the
        // division. For an edge from (0, 0) to (4, 4) and the point (1, 2), the crossing lies at x
        // = 2 and 1 < 2 flips odd.
        if ((polygon.y[i] > p.y[k]) != (polygon.y[j] > p.y[k]) &&
            p.x[k] < (polygon.x[j] - polygon.x[i]) * (p.y[k] - polygon.y[i]) /
                             (polygon.y[j] - polygon.y[i]) +
                         polygon.x[i]) {
          odd = !odd;
        }
      }
      inside += odd;
    }
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// 50 polylines of 200 random-walk vertices in a 1000 by 1000 box.
std::unique_ptr<vorozo::ZONES> network() {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto zones = std::make_unique<vorozo::ZONES>();
  vorozo::ZONE& zone = zones->add_new_zone_zones();
  for (int k = 0; k < 50; ++k) {
    VECTOR& v = zone.add_new_vector_zone();
    double x = 1000.0 * u(random), y = 1000.0 * u(random);
    for (int i = 0; i < 200; ++i) {
      v.add_vertex_xyz_vector(x, y);
      // A step lies within 5 of zero, and adding 1000 keeps the argument positive, so fmod wraps
      // into the box: 2 - 4 becomes 998. Such a wrap leaves a segment almost as long as the box.
      x = std::fmod(x + 10.0 * (u(random) - 0.5) + 1000.0, 1000.0);
      y = std::fmod(y + 10.0 * (u(random) - 0.5) + 1000.0, 1000.0);
    }
  }
  return zones;
}

void BM_NearestSortGrid(benchmark::State& state) {
  auto zones = network();
  // Built before the loop, so only the queries are timed.
  zones->create_sort_grid_zones(nullptr, 20.0);
  const Points p = random_points(1000);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      // The network lies in 0 to 1000, so the offsets of random_points() are taken off again.
      benchmark::DoNotOptimize(zones->sort_grid->find_nearest_sort_grid(
          p.x[i] - 150000.0, p.y[i] - 170000.0, static_cast<std::int32_t>(state.range(0))));
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

// Reference: every segment of the set for every query.
void BM_NearestBruteForce(benchmark::State& state) {
  auto zones = network();
  const Points p = random_points(1000);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const VERTEX point(p.x[i] - 150000.0, p.y[i] - 170000.0);
      const SEGMENT_PTR* nearest = nullptr;
      double best = 1e100;
      // Zones count from 1, and network() makes a single one.
      for (const auto& v : zones->zones(1)->vectors) {
        const SEGMENT_PTR* node = v->first();
        // The segment count ends the walk, not a null link.
        for (int k = 0; k < v->nb_segments(); ++k, node = node->next) {
          bool inside = false;
          const double d = vorozo::project_on_segment(point, *node, &inside);
          // A segment counts only if inside was set, and the strict comparison keeps the first of
          // equal distances. If none qualifies, nearest stays null.
          if (inside && d < best) {
            best = d;
            nearest = node;
          }
        }
      }
      benchmark::DoNotOptimize(nearest);
    }
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_InsideVector)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsideArrayReference)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestSortGrid)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestBruteForce)->Unit(benchmark::kMicrosecond);
