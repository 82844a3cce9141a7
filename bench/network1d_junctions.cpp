// Junction updates of the 1-D mesh: 10^4 junctions of three reaches (one
// ending there, two starting there, rectangular sections of widths 10, 20
// and 5), each update the mass balance then the level iteration. Before
// each timed pass the depths are set back apart (1.0, 1.3, 0.8), untimed.
//
// The reference, timed in the same run, is one small dense solve per
// junction: the 5 x 5 system of the level correction for three
// connections, [I, -C^T; C, 0], by Gaussian elimination with partial
// pivoting. Counters: junctions_per_second of the update,
// dense_solves_per_second of the reference and update_to_dense_ratio, the
// update's time over the reference's.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "network1d/junction_1d_fv.hpp"
#include "network1d/mesh_1d_fv.hpp"
// The stand-in cells of the network and the reach builder, shared with the
// tests.
#include "geometry/tree_support.hpp"
#include "network1d/support/network_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kJunctions = 10000;
constexpr double kWidths[] = {10.0, 20.0, 5.0};
constexpr double kDepths[] = {1.0, 1.3, 0.8};

struct Stars {
  test::TestMesh1DFV mesh;
  Stars() {
    mesh.make_records = true;
    for (std::int32_t z = 0; z < 3; ++z) mesh.skeleton.add_new_zone_zones();
    for (std::int32_t j = 0; j < kJunctions; ++j) {
      const double x = 100.0 * j;
      test::add_reach(mesh.skeleton, 1, {{x, 0, -1}, {x + 5, 0, 0}, {x + 10, 0, 0}});
      test::add_reach(mesh.skeleton, 2, {{x + 10, 0, 0}, {x + 15, 5, 1}, {x + 20, 10, 2}});
      test::add_reach(mesh.skeleton, 3, {{x + 10, 0, 0}, {x + 15, -5, 1}, {x + 20, -10, 2}});
    }
    mesh.mesher_1d_fv();
    for (NODE_1D_FV* cell : mesh.nodes) {
      *cell->section_values()[3] = kWidths[cell->index_i - 1];
    }
    test::link_border_widths(mesh);
  }
  void reset() {
    for (JUNCTION_1D_FV& j : mesh.junctions) {
      for (BORDER_FV_1D* b : j.connections) {
        const std::int32_t zone = b->upstream_node->index_i;
        b->put_geometry_border_fv_1d(std::nullopt, kDepths[zone - 1]);
        b->unknowns()[2].center_value = zone == 1 ? 4.0 : 1.5;
      }
    }
  }
};

// Solves the n x n system in place (row-major), partial pivoting.
void dense_solve(double* m, double* b, int n) {
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::abs(m[i * n + k]) > std::abs(m[p * n + k])) p = i;
    }
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
      std::swap(b[k], b[p]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = m[i * n + k] / m[k * n + k];
      for (int j = k; j < n; ++j) m[i * n + j] -= f * m[k * n + j];
      b[i] -= f * b[k];
    }
  }
  for (int k = n - 1; k >= 0; --k) {
    double s = b[k];
    for (int j = k + 1; j < n; ++j) s -= m[k * n + j] * b[j];
    b[k] = s / m[k * n + k];
  }
}

// One 5 x 5 level system per junction, from its connections' widths.
double dense_pass_seconds(const Stars& s) {
  const auto start = Clock::now();
  double sink = 0.0;
  for (const JUNCTION_1D_FV& j : s.mesh.junctions) {
    std::array<double, 3> a{};
    for (int k = 0; k < 3; ++k) a[k] = 1.0 / *j.connections[k]->extra_unknowns()[3].left_value;
    std::array<double, 25> m{};
    std::array<double, 5> b{0.0, 0.0, 0.0, 0.3, -0.5};
    for (int k = 0; k < 3; ++k) m[k * 5 + k] = 1.0;
    for (int r = 0; r < 2; ++r) {
      m[(3 + r) * 5 + r] = a[r];
      m[(3 + r) * 5 + r + 1] = -a[r + 1];
      m[r * 5 + 3 + r] = -a[r];
      m[(r + 1) * 5 + 3 + r] = a[r + 1];
    }
    dense_solve(m.data(), b.data(), 5);
    sink += b[0];
  }
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_JunctionUpdate(benchmark::State& state) {
  auto stars = std::make_unique<Stars>();
  double update_seconds = 0.0;
  double dense_seconds = 0.0;
  std::size_t warnings = 0;
  for (auto _ : state) {
    stars->reset();
    dense_seconds += dense_pass_seconds(*stars);
    const auto start = Clock::now();
    for (JUNCTION_1D_FV& j : stars->mesh.junctions) warnings += j.update_junction_1d_fv().size();
    benchmark::ClobberMemory();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    update_seconds += seconds;
  }
  const double updates = static_cast<double>(state.iterations()) * kJunctions;
  state.SetItemsProcessed(state.iterations() * kJunctions);
  state.counters["junctions_per_second"] = updates / update_seconds;
  state.counters["dense_solves_per_second"] = updates / dense_seconds;
  state.counters["update_to_dense_ratio"] = update_seconds / dense_seconds;
  state.counters["warnings"] = static_cast<double>(warnings);
}

BENCHMARK(BM_JunctionUpdate)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
