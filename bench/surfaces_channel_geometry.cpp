// The channel-geometry set-up of a model directory and the bed lofted
// between sections, each against a reference of the same run:
// - the driver on a 10 km meandering skeleton resampled every metre, with
//   100 sections of 200 vertices (10000 node tables written), against
//   writing 10000 tables of one section alone;
// - the bed triangulation of 100 sections along a diagonal river onto
//   2000 x 2000 cells of 1 m, against one pass over the cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/process.hpp"
#include "surfaces/cross_sections.hpp"

#include "bench_support.hpp"

namespace {

using namespace vorozo;

constexpr int kSections = 100;
constexpr int kProfileVertices = 200;
constexpr double kLength = 10000.0;

// The skeleton's axis: along x with a meander of 30 m across.
double meander(double x) {
  // One wave every 2000 m, so five over kLength: x = 500 gives +30 and x = 1500 gives -30.
  return 30.0 * std::sin(2.0 * std::numbers::pi * x / 2000.0);
}

// A bed 8 to 12 m deep across 200 m, its width sampled by n vertices.
void add_profile(CROSS_SECTION& section, int k, int n) {
  // 37 and 100 share no factor, so 100 successive sections get 100 different depths, from 8.00 to
  // 11.96 m; k = 1 gives 9.48.
  const double depth = 8.0 + 4.0 * ((k * 37) % 100) / 100.0;
  for (int i = 0; i < n; ++i) {
    // Needs n of at least 2, or the division is by zero.
    const double t = static_cast<double>(i) / (n - 1);
    // Zero at both ends and the full depth at t = 0.5; at t = 0.25 it is already 0.9375 of the
    // depth, so the bed is flat with steep banks.
    const double bed = depth * (1.0 - std::pow(2.0 * t - 1.0, 4.0));
    section.add_vertex_xyz_vector(200.0 * t, 100.0 - bed + 0.1 * ((i * 13 + k) % 7));
  }
}

// The folder is declared first because both paths are built from it. It must also outlive the
// timed loops, which read from it or write into it.
struct DriverInput {
  TemporaryDirectory dir{"vorozo-bench-"};
  std::string skeleton = dir.path() + "/skeleton.vec";
  std::string sections = dir.path() + "/sections.sxy";

  DriverInput() {
    ZONES skeleton_set;
    VECTOR& axis = skeleton_set.add_new_zone_zones("reach").add_new_vector_zone("axis");
    // Steps of 50 are exact in floating point, so the last vertex falls on kLength: 201 vertices
    // in all.
    for (double x = 0.0; x <= kLength; x += 50.0) axis.add_vertex_xyz_vector(x, meander(x));
    skeleton_set.write_zones(skeleton);
    CROSS_SECTIONS set;
    ZONE& zone = set.add_new_zone_zones("all_cross_sections");
    for (int k = 0; k < kSections; ++k) {
      auto section = std::make_shared<CROSS_SECTION>();
      add_profile(*section, k, kProfileVertices);
      // Sections stand at 50, 150, up to 9950 m, each on a vertex of the axis, so bed_point lies
      // exactly on the skeleton.
      const double x = 50.0 + 100.0 * k;
      PROPERTIES_CROSS_SECTION& p = section->properties;
      // The trace runs 200 m from +y to -y, the same width as the profile, starting on the left of
      // a river that flows towards +x.
      p.trace_start = std::make_shared<VERTEX>(x, meander(x) + 100.0);
      p.trace_end = std::make_shared<VERTEX>(x, meander(x) - 100.0);
      p.bed_point = std::make_shared<VERTEX>(x, meander(x));
      p.trace.init_vector();
      p.trace.add_vertex_vector(p.trace_start);
      p.trace.add_vertex_vector(p.trace_end);
      p.left_bank = VERTEX(bank_not_set, bank_not_set);
      p.right_bank = VERTEX(bank_not_set, bank_not_set);
      // A plain pointer to a zone held by the local set; it is used only while that set is alive.
      section->parent_zone = &zone;
      zone.vectors.add_to_list_of_vector(section);
    }
    // The sections were put straight into the zone's list, so the count is set by hand before
    // writing.
    set.nb_sections_kept = kSections;
    set.write_cross_sections(sections);
  }
};

void BM_ChannelGeometryDriver(benchmark::State& state) {
  const DriverInput input;
  for (auto _ : state) {
    // A new set each time makes every iteration read both files again and start from the same
    // state.
    CROSS_SECTIONS set;
    // The closing 4, 0.1, 2.0 are also what the reference passes to compute_table_cross_section;
    // change them together or the two timings stop being comparable.
    set.compute_tabular_values_and_vecz(input.dir.path() + "/", "model", input.sections,
                                        input.skeleton, 1.0, 0.01, 4, 0.1, 2.0);
    benchmark::DoNotOptimize(set.nb_sections_kept);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ChannelGeometryDriver)->Unit(benchmark::kMillisecond);

void BM_ChannelGeometryReferenceTables(benchmark::State& state) {
  const DriverInput input;
  CROSS_SECTION section;
  add_profile(section, 1, kProfileVertices);
  // The table is computed once, before the loop, so the reference times only copying and writing.
  section.compute_table_cross_section(4, 0.1, 2.0);
  const std::string folder = input.dir.path() + "/";
  for (auto _ : state) {
    for (int n = 1; n <= 10000; ++n) {
      TABULAR_VALUES table;
      table.init_tabular_values();
      table.copy_tabular_values(section.table);
      // Names depend only on n, so later iterations write over the same 10000 files and the folder
      // does not grow.
      table.write_tabular_values(folder + "tv_1_1_" + std::to_string(n) + ".tv");
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ChannelGeometryReferenceTables)->Unit(benchmark::kMillisecond);

// A river from (100, 100) to (1900, 1900), 80 m between its banks; the
// traces across it are 100 m long with 50 vertices.
struct DiagonalRiver {
  ZONES traces_set;
  VECTOR left;
  VECTOR right;
  std::shared_ptr<VECTOR> axis = std::make_shared<VECTOR>();
  QUOR_REAL_2D array;

  DiagonalRiver() {
    const double u[2] = {std::numbers::sqrt2 / 2.0, std::numbers::sqrt2 / 2.0};
    const double n[2] = {-u[1], u[0]};  // to the left of the flow
    // Turns a distance along the river and an offset to its left into x and y: s = 0 with across =
    // 40 gives about (71.7, 128.3).
    const auto at = [&](double s, double across, double& x, double& y) {
      x = 100.0 + s * u[0] + across * n[0];
      y = 100.0 + s * u[1] + across * n[1];
    };
    const double length = 1800.0 * std::numbers::sqrt2;
    double x = 0.0;
    double y = 0.0;
    // The banks start 25 m before the axis. With a length of about 2545.6 m the last step is s =
    // 2550, so they also end past it and enclose every trace position.
    for (double s = -25.0; s <= length + 25.0; s += 25.0) {
      at(s, 40.0, x, y);
      left.add_vertex_xyz_vector(x, y);
      at(s, -40.0, x, y);
      right.add_vertex_xyz_vector(x, y);
    }
    at(0.0, 0.0, x, y);
    axis->add_vertex_xyz_vector(x, y);
    at(length, 0.0, x, y);
    axis->add_vertex_xyz_vector(x, y);
    ZONE& traces = traces_set.add_new_zone_zones();
    for (int k = 0; k < kSections; ++k) {
      // Traces run from 10 m after the start to 10 m before the end, about 25.5 m apart.
      const double s = 10.0 + (length - 20.0) * k / (kSections - 1);
      VECTOR& trace = traces.add_new_vector_zone();
      for (int i = 0; i < 50; ++i) {
        // From +50 on the left to -50 on the right, so each trace passes the bank lines at 40 by
        // 10 m.
        const double across = 50.0 - 100.0 * i / 49.0;
        at(s, across, x, y);
        // A V-shaped bed falling 1 m per km: 90 on the axis at s = 0, and 90 + 4 - 1 = 93 at s =
        // 1000 on a bank line.
        trace.add_vertex_xyz_vector(x, y, 90.0 + std::fabs(across) / 10.0 - s / 1000.0);
      }
    }
    array.init_real_2d(bench::square(2000));
  }
};

void BM_BedTriangulation(benchmark::State& state) {
  for (auto _ : state) {
    // The river is rebuilt untimed for each iteration, so the triangulation always meets a newly
    // initialised array.
    state.PauseTiming();
    auto river = std::make_unique<DiagonalRiver>();
    CROSS_SECTIONS set;
    state.ResumeTiming();
    set.triangulate_bed_cross_sections(*river->traces_set.zones(1), river->left, river->axis,
                                       river->right, river->array);
    benchmark::DoNotOptimize(river->array.values.data());
    state.PauseTiming();
    // Freed here while the clock is stopped; left to the end of the loop body, the release would
    // be timed.
    river.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BedTriangulation)->Unit(benchmark::kMillisecond);

void BM_BedTriangulationReferencePass(benchmark::State& state) {
  QUOR_REAL_2D array;
  array.init_real_2d(bench::square(2000));
  float value = 0.0f;
  for (auto _ : state) {
    // A different value each pass, so successive fills are not identical writes.
    value += 1.0f;
    std::fill(array.values.begin(), array.values.end(), value);
    benchmark::DoNotOptimize(array.values.data());
  }
}
BENCHMARK(BM_BedTriangulationReferencePass)->Unit(benchmark::kMillisecond);

}  // namespace
