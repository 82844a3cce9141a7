// Zones of influence shared out on the topography, then the cells' section
// tables from it, for a network of 10^3 cells over a 2000 x 2000 grid file
// of 1 m cells; beside a plain read of the grid windows under the same
// polygons (one read_file_array of each polygon's box), in the same run.
//
// Counters: zones_to_reads_ratio and tabulation_to_reads_ratio, the time
// of each step over the reads'; cells_per_second of each; the reads'
// windows_per_second; cells_with_tables and console_bytes (the messages
// written) as a check of the work done.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "network1d/network_1d_fv_pw.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kSide = 2000;
constexpr std::int32_t kCells = 1000;

// A valley along x: ground rising away from a winding thalweg.
std::string write_valley(const std::string& dir) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = kSide;
  h.dx = h.dy = 1.0;
  a.init_real_2d(h);
  for (std::int32_t j = 1; j <= kSide; ++j) {
    for (std::int32_t i = 1; i <= kSide; ++i) {
      const double x = i - 0.5;
      const double axis = 1000.0 + 30.0 * std::sin(2.0 * std::numbers::pi * x / 400.0);
      a.value(i, j) = static_cast<float>(100.0 - 0.01 * x + 0.2 * std::abs(j - 0.5 - axis));
    }
  }
  const std::string path = dir + "/valley.bin";
  a.write_file_array(path);
  return path;
}

struct Valley {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::string file;
  NETWORK_1D_FV_PW net;
  Valley() {
    file = write_valley(dir.path());
    net.model_kind = 1;
    net.impose_model_parameters();
    net.skeleton.add_new_zone_zones();
    auto v = std::make_shared<VECTOR>();
    for (std::int32_t k = 0; k <= kCells; ++k) {
      const double x = 100.0 + 1.8 * k;
      v->add_vertex_xyz_vector(x, 1000.0 + 30.0 * std::sin(2.0 * std::numbers::pi * x / 400.0),
                               0.0);
    }
    ZONE& zone = *net.skeleton.zones(1);
    v->parent_zone = &zone;
    zone.vectors.add_to_list_of_vector(v);
    v->index = 1;
    net.init_lists_mesh_1d_fv();
    net.mesher_1d_fv();
    net.cross_line_length = 25.0;
    net.topography_files = {file};
    net.number_of_topography_files = 1;
  }
  void polygons() {
    net.check_boundary_conditions_1d_fv();
    net.find_cross_line_crossings_1d_fv();
    net.build_zones_of_influence_1d_fv();
  }
};

void BM_ZonesAndTabulation(benchmark::State& state) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  Valley v;
  double zones = 0.0;
  double tables = 0.0;
  double reads = 0.0;
  std::int32_t windows = 0;
  std::int32_t tabulated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    v.polygons();
    state.ResumeTiming();
    auto t0 = Clock::now();
    v.net.update_zones_of_influence_1d_fv(1, v.net.topography_files);
    auto t1 = Clock::now();
    v.net.interpolate_tabrel_from_topo_array_1D_FV_pw();
    auto t2 = Clock::now();
    zones += std::chrono::duration<double>(t1 - t0).count();
    tables += std::chrono::duration<double>(t2 - t1).count();
    tabulated = 0;
    for (const NODE_1D_FV* cell : v.net.nodes) tabulated += cell->section_table != nullptr;

    // The reference: each polygon's box read from the file as a window.
    QUOR_REAL_2D whole;
    whole.filename = v.file;
    whole.read_header_array();
    t0 = Clock::now();
    const ZONE& polygons = *v.net.zones_of_influence->zones(1);
    windows = polygons.vectors.count();
    for (std::int32_t p = 1; p <= windows; ++p) {
      double x_min = 1e300, y_min = 1e300, x_max = -1e300, y_max = -1e300;
      const VECTOR& polygon = *polygons.vectors(p);
      const SEGMENT_PTR* s = polygon.first();
      for (std::int32_t k = 0; k < polygon.nb_vertices(); ++k, s = s->next) {
        x_min = std::min(x_min, s->vertex->x);
        y_min = std::min(y_min, s->vertex->y);
        x_max = std::max(x_max, s->vertex->x);
        y_max = std::max(y_max, s->vertex->y);
      }
      std::int32_t i1, j1, i2, j2;
      whole.get_ij_from_xy_array(x_min, y_min, i1, j1);
      whole.get_ij_from_xy_array(x_max, y_max, i2, j2);
      HEADER_QUOR_ARRAY w = whole.get_header_array();
      w.origx = (std::max(i1, 1) - 1) * whole.dx;
      w.origy = (std::max(j1, 1) - 1) * whole.dy;
      w.nbx = std::min(i2, kSide) - std::max(i1, 1) + 1;
      w.nby = std::min(j2, kSide) - std::max(j1, 1) + 1;
      QUOR_REAL_2D window;
      window.read_file_array(v.file, &w);
      benchmark::DoNotOptimize(window.values.data());
    }
    t1 = Clock::now();
    reads += std::chrono::duration<double>(t1 - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["zones_to_reads_ratio"] = zones / reads;
  state.counters["tabulation_to_reads_ratio"] = tables / reads;
  state.counters["zones_cells_per_second"] = kCells * n / zones;
  state.counters["tabulation_cells_per_second"] = kCells * n / tables;
  state.counters["windows_per_second"] = windows * n / reads;
  state.counters["polygons"] = windows;
  state.counters["cells_with_tables"] = tabulated;
  state.counters["console_bytes"] = static_cast<double>(quiet.transcript().size());
}
BENCHMARK(BM_ZonesAndTabulation)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
