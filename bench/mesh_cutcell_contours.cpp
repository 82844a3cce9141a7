// 10^4 building outlines on 2000 x 2000 cells: the cut-border count and the
// length pass, as crossings of grid lines per second, next to the grid cut
// alone (cut_by_grid_vector) on the same lines around each outline, and on
// the whole grid's lines for a hundred outlines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/grid_header.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/support/masked_mesh.hpp"

namespace {

using vorozo::HEADER_QUOR_GENERIC;
using vorozo::VECTOR;
using vorozo::ZONE;
using vorozo::ZONES;

constexpr int kCells = 2000;
constexpr int kBuildings = 10000;

struct City {
  std::vector<std::shared_ptr<VECTOR>> clockwise;
  std::vector<std::shared_ptr<VECTOR>> counter_clockwise;
  std::vector<std::string> mask;  // active cells around the buildings only
  std::int64_t crossings = 0;     // one pass over every outline
};

// The grid whose cell centres are the mesh's cell corners, over lines
// around [x0, x1] x [y0, y1] (unit cells at the origin).
HEADER_QUOR_GENERIC lines_around(double x0, double y0, double x1, double y1) {
  HEADER_QUOR_GENERIC h;
  const auto lo = [](double a) { return std::clamp(std::floor(a), 1.0, kCells + 1.0); };
  const auto hi = [](double b) { return std::clamp(std::floor(b) + 3.0, 1.0, kCells + 1.0); };
  h.dx = h.dy = 1.0;
  h.origx = lo(x0) - 1.5;
  h.origy = lo(y0) - 1.5;
  h.nbx = static_cast<std::int32_t>(hi(x1) - lo(x0)) + 1;
  h.nby = static_cast<std::int32_t>(hi(y1) - lo(y0)) + 1;
  return h;
}

HEADER_QUOR_GENERIC lines_around(const VECTOR& v) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const vorozo::SEGMENT_PTR* node = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, node = node->next) {
    x0 = std::min(x0, node->vertex->x);
    x1 = std::max(x1, node->vertex->x);
    y0 = std::min(y0, node->vertex->y);
    y1 = std::max(y1, node->vertex->y);
  }
  return lines_around(x0, y0, x1, y1);
}

std::int64_t cut(VECTOR& v, const HEADER_QUOR_GENERIC& h) {
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  auto c = v.cut_by_grid_vector(h, rows, columns);
  benchmark::DoNotOptimize(c.get());
  std::int64_t n = 0;
  for (const auto* lines : {&rows, &columns}) {
    for (const VECTOR& line : *lines) n += line.nb_vertices();
  }
  return n;
}

// Buildings of 6 to 12 corners, 2 to 8 cells across, anywhere off the frame.
const City& city() {
  static const City made = [] {
    City c;
    std::mt19937 random(77);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    c.mask.assign(kCells, std::string(kCells, '.'));
    for (int b = 0; b < kBuildings; ++b) {
      const double r = 1.0 + 3.0 * u(random);
      const double cx = 3.0 + r + u(random) * (kCells - 6.0 - 2 * r);
      const double cy = 3.0 + r + u(random) * (kCells - 6.0 - 2 * r);
      const int n = 6 + static_cast<int>(u(random) * 7);
      std::vector<std::pair<double, double>> corners;
      for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * (k + 0.8 * u(random)) / n;
        const double q = r * (0.6 + 0.4 * u(random));
        corners.emplace_back(cx + q * std::cos(a), cy + q * std::sin(a));
      }
      auto ccw = std::make_shared<VECTOR>();
      auto cw = std::make_shared<VECTOR>();
      for (const auto& [x, y] : corners) ccw->add_vertex_xyz_vector(x, y);
      for (auto p = corners.rbegin(); p != corners.rend(); ++p)
        cw->add_vertex_xyz_vector(p->first, p->second);
      ccw->close_vector();
      cw->close_vector();
      // The cells around the building hold nodes.
      for (int j = static_cast<int>(cy - r) - 1; j <= static_cast<int>(cy + r) + 2; ++j) {
        for (int i = static_cast<int>(cx - r) - 1; i <= static_cast<int>(cx + r) + 2; ++i) {
          c.mask[static_cast<std::size_t>(kCells - j)][static_cast<std::size_t>(i - 1)] = '#';
        }
      }
      c.crossings += cut(*cw, lines_around(*cw));
      c.clockwise.push_back(std::move(cw));
      c.counter_clockwise.push_back(std::move(ccw));
    }
    return c;
  }();
  return made;
}

std::unique_ptr<ZONES> zones(const std::vector<std::shared_ptr<VECTOR>>& polylines) {
  auto set = std::make_unique<ZONES>();
  auto zone = std::make_shared<ZONE>();
  for (const auto& p : polylines) zone->vectors.add(p);
  set->zones.add(zone);
  return set;
}

void rate(benchmark::State& state, std::int64_t crossings_per_iteration) {
  state.counters["crossings/s"] = benchmark::Counter(
      static_cast<double>(crossings_per_iteration) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_CutAroundEachOutline(benchmark::State& state) {
  const City& c = city();
  for (auto _ : state) {
    for (const auto& v : c.clockwise) cut(*v, lines_around(*v));
  }
  rate(state, c.crossings);
}

void BM_CutOnTheWholeGrid(benchmark::State& state) {
  const City& c = city();
  HEADER_QUOR_GENERIC whole = lines_around(0.0, 0.0, kCells + 10.0, kCells + 10.0);
  std::int64_t n = 0;
  for (auto _ : state) {
    n = 0;
    for (int k = 0; k < 100; ++k) n += cut(*c.clockwise[static_cast<std::size_t>(k)], whole);
  }
  rate(state, n);
}

void BM_CountPass(benchmark::State& state) {
  const City& c = city();
  vorozo::test::TestMesh2DFV mesh;
  mesh.nx = mesh.ny = kCells;
  mesh.dx = mesh.dy = 1.0;
  mesh.init_node_numbers();
  for (int j = 2; j < kCells; ++j) {
    for (int i = 2; i < kCells; ++i) {
      mesh.node_numbers.set_node_at_ij_nodes_mb_2d(i, j, (j - 2) * (kCells - 2) + i - 1);
    }
  }
  const auto set = zones(c.clockwise);
  for (auto _ : state) {
    mesh.nb_cut_borders = 0;
    mesh.evaluate_nbr_cutcell_borders_from_zones(*set);
  }
  state.counters["cut borders"] = mesh.nb_cut_borders;
  rate(state, c.crossings);
}

void BM_LengthPass(benchmark::State& state) {
  const City& c = city();
  vorozo::test::MaskedMesh m(c.mask);
  m.mesh.count_borders_2d_fv();
  m.mesh.create_border_objects_2d_fv();
  m.mesh.create_borders_2d_fv();
  m.mesh.multiple_borders.init_list_of_multiple_borders();  // as the mesher sets it up
  state.counters["nodes"] = static_cast<double>(m.mesh.all_nodes.size());
  // Clockwise then counter-clockwise: the lengths come back, so every
  // iteration does the same work. The first pass, which also wraps each
  // border it meets into a multiple border, is timed apart.
  bool clockwise = true;
  if (state.range(0) == 0) {
    for (const auto* pass : {&c.clockwise, &c.counter_clockwise}) {
      for (const auto& v : *pass) m.mesh.update_length_borders_cutcell_from_vector(*v);
    }
  }
  for (auto _ : state) {
    for (const auto& v : clockwise ? c.clockwise : c.counter_clockwise) {
      m.mesh.update_length_borders_cutcell_from_vector(*v);
    }
    clockwise = !clockwise;
  }
  state.counters["multiple borders"] = m.mesh.multiple_borders.count;
  rate(state, c.crossings);
}

BENCHMARK(BM_CutAroundEachOutline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutOnTheWholeGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountPass)->Unit(benchmark::kMillisecond);
// Argument 1: the first pass included; 0: passes over wrapped borders only.
BENCHMARK(BM_LengthPass)->Unit(benchmark::kMillisecond)->Arg(1)->Iterations(1);
BENCHMARK(BM_LengthPass)->Unit(benchmark::kMillisecond)->Arg(0)->Iterations(6);

}  // namespace
