// seeds: tests/data/geometry/netcdf/seeds/*.nc fuzz/seeds/geometry_netcdf_cells_fuzz
// netCDF latitude and longitude grids made into one zone a cell: a grid
// read has a zone and a cell number for each of its cells, each zone one
// closed polygon of four corners.
#include "core/console.hpp"
#include "core/dynamic_lists.hpp"
#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  static RecordingConsole quiet;
  const ScopedConsole use(quiet);
  quiet.clear();
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "grid.nc");
  fuzz::accept_errors([&] {
    ZONES set;
    DYNAMIC_LIST_OF_INTEGER cells;
    set.import_netcdf_cells_zones(path, cells);
    fuzz::check(set.zones.count() >= 4, "a grid of fewer than 2 x 2 cells");
    fuzz::check(cells.count() == set.zones.count(), "a cell number missing for a zone");
    for (const auto& zone : set.zones) {
      fuzz::check(zone && zone->vectors.count() == 1, "a cell's zone without its polygon");
      const VECTOR& polygon = *zone->vectors(1);
      fuzz::check(polygon.closed() && polygon.nb_vertices() == 4,
                  "a cell's polygon that is not four corners, closed");
    }
  });
  return 0;
}
