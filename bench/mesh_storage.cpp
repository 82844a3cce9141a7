// What a 2-D finite-volume mesh costs to build and to hold at scale: a
// 2000 x 2000 grid with a one-cell inactive frame (BM_PlainMeshBuild), and
// the cut-cell mesher's cells inside a circle on that grid with the
// circle's cut borders (BM_CutCellMeshBuild), each built through the test
// mesh with three unknowns and a model's usual sizes: masks, nodes and
// their numbers, borders, the counted lists and every value.
//
// Counters: bytes_per_cell, the peak resident memory above what the
// process held before the build, per active cell; build_to_bare_ratio, the
// build's time over a bare pass in the same iteration that allocates and
// writes the same value bytes (what no storage can go below); and the size
// of every node and border record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fast_marching/fmm_node.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 2000;

// Three unknowns (bed, depth, one discharge as a model of kind 1 holds
// them) and the sizes such a model gives its cells and borders.
void set_model_sizes(test::TestMesh2DFV& mesh) {
  mesh.unknown_count = 3;
  mesh.node_value_count = 1;
  mesh.node_array_size_a = 3;
  mesh.node_array_size_b = 3;
  mesh.border_unknown_count = 3;
  mesh.border_flux_count = 3;
  mesh.reconstruction = 1;
}

// The bytes of values a node and a border hold with those sizes.
constexpr std::size_t kNodeValueBytes = 3 * sizeof(UNKNOWNS_NODE) + (1 + 3 + 3) * sizeof(double);
constexpr std::size_t kBorderValueBytes = 3 * sizeof(UNKNOWNS_BORDER) + (3 + 3) * sizeof(double);

// The grid's masks from active(i, j), its border codes and node numbers.
template <class Active>
void set_masks(test::TestMesh2DFV& mesh, Active active) {
  mesh.nx = mesh.ny = kSide;
  mesh.dx = mesh.dy = 1.0;
  mesh.cell_measure = 1.0;
  mesh.active_mask.allocate(kSide, kSide);
  mesh.active_view_2d.associate(mesh.active_mask);
  for (std::int32_t j = 1; j <= kSide; ++j) {
    for (std::int32_t i = 1; i <= kSide; ++i) mesh.active_view_2d(i, j) = active(i, j) ? 1 : 0;
  }
  mesh.allocate_nodes_mesh_2d();
  mesh.init_node_numbers();
}

// Nodes, borders (cut_borders then sets their open lengths), the counted
// lists and the terms of every node, as a model's set-up leaves them.
template <class CutBorders>
void build_mesh(test::TestMesh2DFV& mesh, const QUOR_REAL_2D& open_areas, CutBorders cut_borders) {
  mesh.cut_cell_nodes.init_list_of_nodes_2d_fv();
  mesh.small_cut_cell_nodes.init_list_of_nodes_2d_fv();
  mesh.multiple_borders.init_list_of_multiple_borders();
  mesh.mesher_2D_FV_nomnap(open_areas);
  mesh.create_border_objects_2d_fv();
  mesh.create_borders_2d_fv();
  cut_borders();
  mesh.computed_nodes.init_list_of_nodes_2d_fv();
  for (std::int32_t k = 1; k <= mesh.active_cell_count; ++k) {
    NODE_2D_FV* node = mesh.node_2d_fv(k, "build_mesh");
    node->allocate_sources_node_2d_fv();
    mesh.computed_nodes.add_node_to_list_2d_fv(node);
  }
  mesh.counted_borders.init_list_of_borders_2d_fv();
  for (BORDER_FV_2D* border : mesh.borders) mesh.counted_borders.add_border_to_list_2d_fv(border);
}

// The reference: the same value bytes allocated and written, no mesh.
double bare_pass_seconds(std::int64_t nodes, std::int64_t borders) {
  const auto start = Clock::now();
  for (const std::size_t bytes : {static_cast<std::size_t>(nodes) * kNodeValueBytes,
                                  static_cast<std::size_t>(borders) * kBorderValueBytes}) {
    const std::size_t n = bytes / sizeof(double);
    std::unique_ptr<double[]> values(new double[n]);
    std::fill_n(values.get(), n, 0.0);
    benchmark::DoNotOptimize(values.get());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report_sizes(benchmark::State& state) {
  state.counters["sizeof_NODE_2D_FV"] = sizeof(NODE_2D_FV);
  state.counters["sizeof_BORDER_FV_2D"] = sizeof(BORDER_FV_2D);
  state.counters["sizeof_MULTIPLE_BORDER_2D_FV"] = sizeof(MULTIPLE_BORDER_2D_FV);
  state.counters["sizeof_NODE_2D_FD"] = sizeof(NODE_2D_FD);
  state.counters["sizeof_NODE_3D_FD"] = sizeof(NODE_3D_FD);
  state.counters["sizeof_FMM_NODE"] = sizeof(FMM_NODE);
}

// One build per iteration, timed by hand, after a bare pass of the value
// bytes the same build held the iteration before (the first iteration
// builds twice): both start from memory handed back to the system.
template <class Build>
void measure_builds(benchmark::State& state, Build build) {
  double build_seconds = 0.0;
  double bare_seconds = 0.0;
  double bytes_per_cell = 0.0;
  double cells = 0.0;
  std::int64_t nodes = 0;
  std::int64_t borders = 0;
  const auto one_build = [&] {
    auto mesh = std::make_unique<test::TestMesh2DFV>();
    const double baseline = bench::reset_peak();
    const auto start = Clock::now();
    build(*mesh);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cells = mesh->active_cell_count;
    bytes_per_cell = (bench::peak_bytes() - baseline) / cells;
    nodes = mesh->active_cell_count;
    borders = mesh->counted_borders.count;
    return seconds;
  };
  one_build();
  for (auto _ : state) {
    bench::reset_peak();
    bare_seconds += bare_pass_seconds(nodes, borders);
    const double seconds = one_build();
    state.SetIterationTime(seconds);
    build_seconds += seconds;
  }
  state.counters["bytes_per_cell"] = bytes_per_cell;
  state.counters["build_to_bare_ratio"] = build_seconds / bare_seconds;
  state.counters["bare_seconds"] = bare_seconds / static_cast<double>(state.iterations());
  state.counters["cells_per_second"] =
      cells * static_cast<double>(state.iterations()) / build_seconds;
  report_sizes(state);
}

void BM_PlainMeshBuild(benchmark::State& state) {
  const QUOR_REAL_2D no_areas;  // read only for cut cells
  measure_builds(state, [&](test::TestMesh2DFV& mesh) {
    set_model_sizes(mesh);
    set_masks(mesh, [](std::int32_t i, std::int32_t j) {
      return i > 1 && j > 1 && i < kSide && j < kSide;
    });
    build_mesh(mesh, no_areas, [] {});
  });
}
BENCHMARK(BM_PlainMeshBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The circle nearly filling the grid, as a fine polygon, in a zone set.
struct Circle {
  std::shared_ptr<VECTOR> polygon = std::make_shared<VECTOR>();
  ZONES zones;
  QUOR_REAL_2D areas;  // open area of each cell

  Circle() {
    const double c = kSide / 2.0;
    const double r = 0.45 * kSide;
    constexpr int kVertices = 20000;
    for (int k = 0; k < kVertices; ++k) {
      const double a = 2 * std::numbers::pi * k / kVertices;
      polygon->add_vertex_xyz_vector(c + r * std::cos(a), c + r * std::sin(a));
    }
    polygon->close_vector();
    auto zone = std::make_shared<ZONE>();
    zone->vectors.add(polygon);
    zones.zones.add(zone);
    areas.init_real_2d(bench::square(kSide));
    areas.cell_fractions_inside_vector_real_2d(*polygon, 0.0, 0.0, std::nullopt, true, true);
  }
};

void BM_CutCellMeshBuild(benchmark::State& state) {
  static const Circle circle;
  measure_builds(state, [&](test::TestMesh2DFV& mesh) {
    set_model_sizes(mesh);
    mesh.set_cutcell_methods_mesh_2d(0, 1);
    set_masks(mesh,
              [&](std::int32_t i, std::int32_t j) { return circle.areas.value(i, j) > 0.0F; });
    build_mesh(mesh, circle.areas,
               [&] { mesh.update_length_borders_cutcell_from_zones(circle.zones); });
  });
}
BENCHMARK(BM_CutCellMeshBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
