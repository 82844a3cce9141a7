// The cut-cell mesher's steps without its readers, on n x n cells with an
// inactive frame and an obstacle grid of half the mesh's cell size (one
// obstacle cell in seven blocked): the numbering with the border count,
// the border objects and assembly, then the cut-border count and lengths
// on the grid by each of the four methods. The reference is the numbering
// with the border count alone. Cells per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/selection_mask.hpp"
#include "mesh/support/mesh_support.hpp"

namespace {

using namespace vorozo;

struct Setup {
  std::int32_t n;
  std::unique_ptr<QUOR_REAL_2D> areas = std::make_unique<QUOR_REAL_2D>();
  std::unique_ptr<QUOR_REAL_2D> obstacles = std::make_unique<QUOR_REAL_2D>();

  explicit Setup(std::int32_t cells) : n(cells) {
    HEADER_QUOR_ARRAY h;
    h.nbx = n;
    h.nby = n;
    h.dx = 1.0;
    h.dy = 1.0;
    areas->init_real_2d(h);
    h.nbx = 2 * n;
    h.nby = 2 * n;
    h.dx = 0.5;
    h.dy = 0.5;
    obstacles->init_real_2d(h);
    obstacles->init_mask_array();
    for (std::int32_t j = 1; j <= 2 * n; ++j) {
      for (std::int32_t i = 1; i <= 2 * n; ++i) {
        obstacles->mask->at(i, j) = (i * 3 + j * 5) % 7 == 0 ? mask_clear : mask_selected;
      }
    }
  }

  // A mesh on the grid, its frame inactive.
  std::unique_ptr<test::TestMesh2DFV> mesh() const {
    auto m = std::make_unique<test::TestMesh2DFV>();
    m->nx = n;
    m->ny = n;
    m->dx = 1.0;
    m->dy = 1.0;
    m->cell_measure = 1.0;
    m->unknown_count = 4;
    m->reconstruction = 1;
    m->active_mask.allocate(n, n);
    m->active_view_2d.associate(m->active_mask);
    for (std::int32_t j = 2; j < n; ++j) {
      for (std::int32_t i = 2; i < n; ++i) m->active_view_2d(i, j) = 1;
    }
    m->allocate_nodes_mesh_2d();
    // The list steps of the model's set-up.
    m->multiple_borders.init_list_of_multiple_borders();
    m->cut_cell_nodes.init_list_of_nodes_2d_fv();
    m->small_cut_cell_nodes.init_list_of_nodes_2d_fv();
    return m;
  }
};

const Setup& setup(std::int32_t n) {
  static std::unique_ptr<Setup> held;
  if (!held || held->n != n) held = std::make_unique<Setup>(n);
  return *held;
}

void BM_NumberingReference(benchmark::State& state) {
  const Setup& s = setup(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = s.mesh();
    state.ResumeTiming();
    mesh->mesher_2D_FV_nomnap(*s.areas);
    benchmark::DoNotOptimize(mesh->all_nodes.data());
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

void BM_MesherSteps(benchmark::State& state) {
  const Setup& s = setup(static_cast<std::int32_t>(state.range(0)));
  const auto method = static_cast<std::int32_t>(state.range(1));
  std::int64_t cut = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = s.mesh();
    mesh->cutcell_border_method = method;
    state.ResumeTiming();
    mesh->mesher_2D_FV_nomnap(*s.areas);
    mesh->create_border_objects_2d_fv();
    mesh->create_borders_2d_fv();
    mesh->evaluate_nbr_cutcell_borders_from_matrix(*s.obstacles);
    mesh->update_length_borders_cutcell_from_matrix(*s.obstacles);
    cut = mesh->nb_cut_borders;
    state.PauseTiming();
    mesh.reset();
    state.ResumeTiming();
  }
  state.counters["cut_borders"] = static_cast<double>(cut);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}

// The full size is 2000; run it with --benchmark_filter=/2000/ where
// memory allows (about 4 million nodes and 8 million borders).
BENCHMARK(BM_NumberingReference)->Arg(250)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesherSteps)->ArgsProduct({{250, 2000}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

}  // namespace
