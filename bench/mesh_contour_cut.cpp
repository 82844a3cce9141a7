// cut_grid_by_contour_mesh_2d_fd on 2000 x 2000 cells: a closed contour of
// 10^4 vertices moving over 10 positions, each cut taking away the boundary
// nodes of the last one. Reported in milliseconds per cut, next to the
// geometric cut of the same contour alone (cut_by_grid_vector, which the
// grid cut runs first) as the reference in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geometry/vector.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {
namespace {

class BenchGrid final : public MESH_2D_FD {
 public:
  void init_simul() override {}
};

constexpr std::int32_t kSide = 2000;
constexpr int kVertices = 10000;
constexpr int kPositions = 10;
constexpr double kRadius = 700.0;
constexpr double kWobble = 40.0;
constexpr double kStep = 23.7;  // cells the contour moves between positions

double centre_x(int position) {
  return 600.0 + kWobble + kRadius + position * kStep;
}
constexpr double kCentreY = kSide / 2.0 + 0.3;

std::unique_ptr<VECTOR> contour(int position) {
  auto v = std::make_unique<VECTOR>();
  for (int k = 0; k < kVertices; ++k) {
    const double a = 2.0 * std::numbers::pi * k / kVertices;
    const double r = kRadius + kWobble * std::sin(7.0 * a + 0.5 * position);
    v->add_vertex_xyz_vector(centre_x(position) + r * std::cos(a), kCentreY + r * std::sin(a));
  }
  v->close_vector();
  return v;
}

// Nodes in every cell some position can make active.
std::unique_ptr<BenchGrid> grid() {
  auto g = std::make_unique<BenchGrid>();
  g->nx = g->ny = kSide;
  g->dx = g->dy = 1.0;
  g->origin.init_vertex(0.0, 0.0);
  g->active_mask.allocate(kSide, kSide);
  g->active_view_2d.associate(g->active_mask);
  const double reach = kRadius + kWobble + 2.0;
  for (std::int32_t i = 1; i <= kSide; ++i) {
    for (std::int32_t j = 1; j <= kSide; ++j) {
      const double x = i - 0.5, y = j - 0.5;
      const double along = std::clamp(x, centre_x(0), centre_x(kPositions - 1));
      g->active_mask(i, j) = std::hypot(x - along, y - kCentreY) <= reach ? 1 : 0;
    }
  }
  g->allocate_nodes_mesh_2d();
  g->create_nodes_mesh_2d_fd();
  g->list_grid_nodes_mesh_2d_fd();
  return g;
}

void BM_CutGridByContour(benchmark::State& state) {
  auto g = grid();
  std::vector<std::unique_ptr<VECTOR>> contours;
  for (int p = 0; p < kPositions; ++p) contours.push_back(contour(p));
  std::unique_ptr<VECTOR> cut = g->cut_grid_by_contour_mesh_2d_fd(*contours[0]);
  std::vector<VECTOR> rows, columns;
  const HEADER_QUOR_ARRAY header = g->get_header_mesh();
  double grid_seconds = 0.0, reference_seconds = 0.0;
  std::int64_t cuts = 0;
  int position = 1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<VECTOR> alone = contours[position]->cut_by_grid_vector(header, rows, columns);
    benchmark::DoNotOptimize(alone.get());
    const auto t1 = std::chrono::steady_clock::now();
    cut = g->cut_grid_by_contour_mesh_2d_fd(*contours[position]);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(g->nb_all_nodes);
    reference_seconds += std::chrono::duration<double>(t1 - t0).count();
    grid_seconds += std::chrono::duration<double>(t2 - t1).count();
    ++cuts;
    position = (position + 1) % kPositions;
  }
  state.counters["ms_per_cut"] = 1e3 * grid_seconds / static_cast<double>(cuts);
  state.counters["reference_ms"] = 1e3 * reference_seconds / static_cast<double>(cuts);
  state.counters["ratio"] = grid_seconds / reference_seconds;
  state.counters["grid_nodes"] = g->nb_grid_nodes;
  state.counters["boundary_nodes"] = g->cut_crossing_count;
}
BENCHMARK(BM_CutGridByContour)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace vorozo
