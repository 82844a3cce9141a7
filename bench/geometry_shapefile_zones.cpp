// Zones to and from shapefiles, 10^5 polygons of 100 vertices, in records
// per second; and the cell polygons of a 500 x 500 netCDF grid, in cells
// per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/dynamic_lists.hpp"
#include "core/process.hpp"
#include "geometry/netcdf/netcdf_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace {

constexpr int zone_count = 100'000;
constexpr int vertices = 100;

// The directory is made on the first call and shared by every later one, so a file name used twice
// means the same file.
std::string temp_name(const char* stem) {
  static const vorozo::TemporaryDirectory dir("vorozo-bench-zones-");
  return dir.file(stem);
}

const vorozo::ZONES& polygons() {
  static vorozo::ZONES set;
  // The initialiser of a static runs once, so the set is filled and its files written on the first
  // call only, whichever benchmark makes it.
  static const bool made = [] {
    for (int z = 0; z < zone_count; ++z) {
      vorozo::VECTOR& v = set.add_new_zone_zones("z" + std::to_string(z)).add_new_vector_zone();
      for (int k = 0; k < vertices; ++k) {
        const double a = 2.0 * 3.141592653589793 * k / vertices;
        // Circles of radius 40 stand 1000 apart in rows of 300, so none touch: z = 301 is centred
        // on (1000, 1000).
        v.add_vertex_xyz_vector(1000.0 * (z % 300) + 40.0 * std::cos(a),
                                1000.0 * (z / 300) + 40.0 * std::sin(a));
      }
      v.close_vector();
    }
    set.export_shapefile_zones(temp_name("polygons"));
    return true;
  }();
  (void)made;
  return set;
}

void BM_ExportZones(benchmark::State& state) {
  const vorozo::ZONES& set = polygons();
  // A stem of its own keeps the export from overwriting the files that BM_ImportZones reads.
  const std::string stem = temp_name("export");
  for (auto _ : state) set.export_shapefile_zones(stem);
  state.SetItemsProcessed(state.iterations() * zone_count);
}
BENCHMARK(BM_ExportZones)->Unit(benchmark::kMillisecond);

void BM_ImportZones(benchmark::State& state) {
  // Called for its side effect: the files must exist before the first import, and making them
  // stays out of the timing.
  polygons();
  for (auto _ : state) {
    vorozo::ZONES set;
    set.import_shapefile_zones(temp_name("polygons"));
    benchmark::DoNotOptimize(set.zones.count());
  }
  state.SetItemsProcessed(state.iterations() * zone_count);
}
BENCHMARK(BM_ImportZones)->Unit(benchmark::kMillisecond);

void BM_NetcdfCells500x500(benchmark::State& state) {
  const std::string cdl = temp_name("grid.cdl");
  const std::string nc = temp_name("grid.nc");
  {
    // The grid is written as CDL text, which ncgen turns into the binary file, so that program
    // must be available. The axes run from 4.0 to 5.996 and from 50.0 to 51.497.
    std::string text =
        "netcdf g {\ndimensions:\n x = 500 ;\n y = 500 ;\nvariables:\n double lon(x) ;\n double "
        "lat(y) ;\ndata:\n lon = ";
    for (int i = 0; i < 500; ++i) text += (i ? ", " : "") + std::to_string(4.0 + i * 0.004);
    text += " ;\n lat = ";
    for (int j = 0; j < 500; ++j) text += (j ? ", " : "") + std::to_string(50.0 + j * 0.003);
    text += " ;\n}\n";
    vorozo::write_binary_file(cdl, text);
    vorozo::run_program({"ncgen", "-o", nc, cdl});
  }
  vorozo::RecordingConsole quiet;  // the inspection's trace
  const vorozo::ScopedConsole use(quiet);
  for (auto _ : state) {
    // Emptied each round, so that the trace does not pile up over the iterations.
    quiet.clear();
    vorozo::ZONES set;
    vorozo::DYNAMIC_LIST_OF_INTEGER cells;
    set.import_netcdf_cells_zones(nc, cells);
    benchmark::DoNotOptimize(cells.count());
  }
  // One item is one cell, 250,000 an iteration.
  state.SetItemsProcessed(state.iterations() * 500 * 500);
}
BENCHMARK(BM_NetcdfCells500x500)->Unit(benchmark::kMillisecond);

}  // namespace
