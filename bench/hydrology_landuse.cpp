// The land-use step of a sub-basin set on a drainage grid of side x side
// cells of 25 m, every cell a hillslope cell, four classes, beside a
// reference in the same run.
//
// - BM_LanduseVector/side: a polygon shapefile of 10^4 clockwise squares
//   (100 x 100, each 74 % of its block's side, so that every edge cuts
//   cells), written once by the library's shapefile writer, fields 8 and 10
//   holding the code. The reference computes the same per-class areas as
//   plain per-cell overlaps of each square with the cells it covers, capped
//   at the cell's area, in one flat array per class.
// - BM_LanduseArray/side: a 5 m code map (".flt" with its ".hdr", 5 side x
//   5 side cells of random codes) under the 25 m cells; the cache is removed
//   before each run so that every run crops. The reference reads the same
//   map with the library's reader and adds each map cell's 25 m² to its
//   class in one flat array per class.
//
// Both run once per size (a 10^6-cell run takes tens of seconds here); the
// ".tif" copies go to a stand-in converter that writes an empty file, so
// the external tool's start does not hide the step's own work. Counters:
// seconds and reference_seconds, ratio (their quotient), cells_per_second
// of the step, read_seconds (the inputs read alone: the shapefile import,
// or the map read), peak_mb and reference_peak_mb above what was held
// before each; reference_write_seconds: the same number of grid writes (the
// class grids, the limited-area and principal grids or the cropped map) by
// the same writer, and ratio_with_writes = seconds / (reference_seconds +
// reference_write_seconds), the step against reference and writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "bench_support.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"
#include "geometry/shapefile/shapefile.hpp"
#include "geometry/zone.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace {

using namespace vorozo;
using bench::QuietConsole;
using bench::StandInConverter;
using Clock = std::chrono::steady_clock;

constexpr double kCell = 25.0;
constexpr int kClasses = 4;
constexpr int kSquaresPerSide = 100;
constexpr const char* kMapping = "4 4\n101 1\n102 2\n103 3\n104 4\n";

class LanduseBenchSubBasin final : public SUB_BASIN {
 public:
  void setup_stations_sub_basin(const STATIONS&) override {}
  void set_celerity_parameters_sub_basin(std::optional<double>, std::optional<double>,
                                         std::optional<double>, std::optional<double>,
                                         std::optional<double>) override {}
  void compute_lag_times_and_sort_sub_basin(bool, std::int32_t) override {}
  void build_unit_hydrographs_sub_basin() override {}
};

struct Catchment {
  TemporaryDirectory dir{"vorozo-bench-landuse-"};
  std::unique_ptr<DRAINAGE_BASIN> grid;
  LanduseBenchSubBasin set;
};

std::unique_ptr<Catchment> make_catchment(std::int32_t side) {
  auto c = std::make_unique<Catchment>();
  auto grid = std::make_unique<DRAINAGE_BASIN>();
  grid->nx = grid->ny = side;
  grid->dx = grid->dy = kCell;
  grid->simulation_stem = c->dir.file("sim");
  grid->input_directory = c->dir.path();
  grid->active_mask.allocate(side, side);
  grid->active_view_2d.associate(grid->active_mask);
  for (std::int32_t i = 1; i <= side; ++i)
    for (std::int32_t j = 1; j <= side; ++j) grid->active_mask(i, j) = 1;
  grid->allocate_nodes_mesh_2d();
  grid->create_nodes_mesh_2d_fd();
  grid->for_all_nodes_mesh_2d_fd(10, 4);
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    grid->basin_node(k)->integer_values()[0] = 1;
    grid->node_order.push_back(k);
  }
  c->set.drainage_basin = grid.get();
  c->set.output_stem = c->dir.file("out");
  c->set.fill_node_lists_sub_basin();
  c->grid = std::move(grid);
  write_text_file(c->dir.file("Landuse_index_transform.txt"), kMapping);
  return c;
}

std::int32_t code_of_square(std::int32_t s) {
  return 101 + (s * 7 + s / kSquaresPerSide) % kClasses;
}

struct Square {
  double x0, y0, x1, y1;
};

Square square(std::int32_t side, std::int32_t s) {
  const double block = side * kCell / kSquaresPerSide;
  const double x = (s % kSquaresPerSide) * block + 0.13 * block;
  const double y = (s / kSquaresPerSide) * block + 0.13 * block;
  return {x, y, x + 0.74 * block, y + 0.74 * block};
}

void write_squares(const std::string& stem, std::int32_t side) {
  SHAPEFILE set;
  const std::int32_t count = kSquaresPerSide * kSquaresPerSide;
  set.main.init_records_shapefile();
  set.main.header.shape_type = shapefile::kPolygon;
  set.main.header.x_max = set.main.header.y_max = side * kCell;
  std::vector<std::int32_t> widths(10, 1);
  widths[7] = widths[9] = 3;
  std::vector<std::string> names;
  for (int f = 1; f <= 10; ++f) names.push_back("F" + std::to_string(f));
  set.dbf.set_date_dbf();
  set.dbf.init_character_table(widths, names, {}, count);
  for (std::int32_t s = 0; s < count; ++s) {
    const Square q = square(side, s);
    auto p = std::make_unique<WSPOLYGON>();
    p->nb_parts = 1;
    p->parts = {0};
    p->points = {{q.x0, q.y0}, {q.x0, q.y1}, {q.x1, q.y1}, {q.x1, q.y0}, {q.x0, q.y0}};
    p->nb_points = static_cast<std::int32_t>(p->points.size());
    p->box = {q.x0, q.y0, q.x1, q.y1};
    set.main.shapes.push_back(std::move(p));
    std::vector<std::string> row(10, "0");
    row[7] = row[9] = std::to_string(code_of_square(s));
    set.dbf.add_record_from_strings(row);
  }
  set.index_records();
  set.write_shapefile(stem);
}

// Per class, per cell (row j = 1 first), the squares' overlaps.
void reference_vector(std::int32_t side, std::vector<std::vector<double>>& areas) {
  const auto n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  for (auto& a : areas) a.assign(n, 0.0);
  for (std::int32_t s = 0; s < kSquaresPerSide * kSquaresPerSide; ++s) {
    const Square q = square(side, s);
    std::vector<double>& a = areas[static_cast<std::size_t>(code_of_square(s) - 101)];
    const auto i0 = static_cast<std::int32_t>(q.x0 / kCell);
    const auto i1 = std::min(side - 1, static_cast<std::int32_t>(q.x1 / kCell));
    const auto j0 = static_cast<std::int32_t>(q.y0 / kCell);
    const auto j1 = std::min(side - 1, static_cast<std::int32_t>(q.y1 / kCell));
    for (std::int32_t j = j0; j <= j1; ++j) {
      const double h = std::min(q.y1, (j + 1) * kCell) - std::max(q.y0, j * kCell);
      for (std::int32_t i = i0; i <= i1; ++i) {
        const double w = std::min(q.x1, (i + 1) * kCell) - std::max(q.x0, i * kCell);
        double& cell = a[static_cast<std::size_t>(j) * static_cast<std::size_t>(side) +
                         static_cast<std::size_t>(i)];
        cell = std::min(cell + w * h, kCell * kCell);
      }
    }
  }
}

template <class Work>
double seconds_of(Work&& work) {
  const Clock::time_point start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The step's grid writes done by the same writer on plain data: one grid
// per class and `extra` more of the drainage grid's size, then `also`
// (the cropped map in array mode) when given.
double write_seconds(const Catchment& c, int extra, QUOR_REAL_2D* also) {
  return seconds_of([&] {
    QUOR_REAL_2D t;
    t.init_real_2d(c.grid->get_header_mesh());
    for (int k = 1; k <= kClasses + extra; ++k)
      t.write_file_array(c.dir.file("reference" + std::to_string(k)));
    if (also != nullptr) also->write_file_array(c.dir.file("reference_map"));
  });
}

// Largest difference between the step's areas and the reference's.
double largest_difference(const DRAINAGE_BASIN& grid,
                          const std::vector<std::vector<double>>& areas) {
  double worst = 0.0;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const NODE_2D_FD_BASIN& p = *grid.basin_node(k);
    const std::span<const double> own = p.landuse_areas();
    const auto cell = static_cast<std::size_t>(p.index_j - 1) * static_cast<std::size_t>(grid.nx) +
                      static_cast<std::size_t>(p.index_i - 1);
    for (std::size_t c = 0; c < areas.size(); ++c)
      worst = std::max(worst, std::abs(own[c] - areas[c][cell]));
  }
  return worst;
}

void report(benchmark::State& state, std::int32_t side, double lib, double plain, double read,
            double writes, double peak, double plain_peak, double difference) {
  state.SetIterationTime(lib);
  const double cells = static_cast<double>(side) * side;
  state.counters["cells"] = cells;
  state.counters["seconds"] = lib;
  state.counters["reference_seconds"] = plain;
  state.counters["ratio"] = lib / plain;
  state.counters["cells_per_second"] = cells / lib;
  state.counters["reference_cells_per_second"] = cells / plain;
  state.counters["read_seconds"] = read;
  state.counters["reference_write_seconds"] = writes;
  state.counters["ratio_with_writes"] = lib / (plain + writes);
  state.counters["reference_peak_mb"] = plain_peak / 1e6;
  state.counters["peak_mb"] = peak / 1e6;
  state.counters["largest_area_difference"] = difference;
}

void BM_LanduseVector(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  StandInConverter stand_in;
  const auto side = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<Catchment> c = make_catchment(side);
    const std::string stem = c->dir.file("Occup_sol");
    write_squares(stem, side);
    const double read = seconds_of([&] {
      ZONES z;
      z.import_shapefile_values_zones(stem, true);
    });
    const double baseline = bench::reset_peak();
    const double lib = seconds_of([&] { c->set.SUB_BASIN::treat_landuse_sub_basin(); });
    const double peak = bench::peak_bytes() - baseline;
    std::vector<std::vector<double>> areas(kClasses);
    const double plain_baseline = bench::reset_peak();
    const double plain = seconds_of([&] { reference_vector(side, areas); });
    const double plain_peak = bench::peak_bytes() - plain_baseline;
    const double writes = write_seconds(*c, 2, nullptr);
    report(state, side, lib, plain, read, writes, peak, plain_peak,
           largest_difference(*c->grid, areas));
  }
}
BENCHMARK(BM_LanduseVector)
    ->Arg(250)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// A 5 m map of random codes under the grid, top row first.
void write_map(const std::string& stem, std::int32_t side) {
  const std::int32_t m = 5 * side;
  std::vector<float> codes(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  std::mt19937 random(91);
  std::uniform_int_distribution<int> code(101, 100 + kClasses);
  for (float& v : codes) v = static_cast<float>(code(random));
  BinaryFile out(stem + ".flt", BinaryFile::Mode::create);
  out.write_bytes(codes.data(), codes.size() * sizeof(float));
  out.close();
  write_text_file(stem + ".hdr", "ncols " + std::to_string(m) + "\nnrows " + std::to_string(m) +
                                     "\nxllcorner 0\nyllcorner 0\ncellsize 5\n"
                                     "nodata_value -9999\nbyteorder LSBFIRST\n");
}

void reference_array(const std::string& map, std::int32_t side,
                     std::vector<std::vector<double>>& areas) {
  QUOR_REAL_2D l;
  l.read_file_array(map + ".flt");
  const auto n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  for (auto& a : areas) a.assign(n, 0.0);
  const std::int32_t m = 5 * side;
  const float* v = &l.value(1, 1);
  for (std::int32_t j = 0; j < m; ++j) {
    const std::size_t row = static_cast<std::size_t>(j / 5) * static_cast<std::size_t>(side);
    for (std::int32_t i = 0; i < m; ++i) {
      const auto k = static_cast<int>(v[static_cast<std::size_t>(j) * static_cast<std::size_t>(m) +
                                        static_cast<std::size_t>(i)]) -
                     101;
      if (k >= 0 && k < kClasses)
        areas[static_cast<std::size_t>(k)][row + static_cast<std::size_t>(i / 5)] += 25.0;
    }
  }
}

void BM_LanduseArray(benchmark::State& state) {
  QuietConsole quiet;
  ScopedConsole use(quiet);
  StandInConverter stand_in;
  const auto side = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<Catchment> c = make_catchment(side);
    const std::string map = c->dir.file("Occup_sol");
    write_map(map, side);
    const double read = seconds_of([&] {
      QUOR_REAL_2D l;
      l.read_file_array(map + ".flt");
    });
    const double baseline = bench::reset_peak();
    const double lib = seconds_of([&] { c->set.SUB_BASIN::treat_landuse_sub_basin(); });
    const double peak = bench::peak_bytes() - baseline;
    std::vector<std::vector<double>> areas(kClasses);
    const double plain_baseline = bench::reset_peak();
    const double plain = seconds_of([&] { reference_array(map, side, areas); });
    const double plain_peak = bench::peak_bytes() - plain_baseline;
    QUOR_REAL_2D cropped;
    cropped.read_file_array(map + ".flt");
    const double writes = write_seconds(*c, 0, &cropped);
    report(state, side, lib, plain, read, writes, peak, plain_peak,
           largest_difference(*c->grid, areas));
  }
}
BENCHMARK(BM_LanduseArray)
    ->Arg(250)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
