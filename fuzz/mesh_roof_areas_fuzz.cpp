// seeds: tests/data/mesh/cutcell.vec tests/data/geometry/zones_2d.vec fuzz/seeds/mesh_roof_areas_fuzz
// Roof areas shared out from the buildings of "cutcell.vec", the input, to
// the nodes under their outlines' vertices on a small mesh: every share is
// finite and not negative, and together they are at most the buildings'
// areas.
#include <cmath>

#include "core/console.hpp"
#include "geometry/zone.hpp"
#include "mesh_small_mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "cutcell.vec");
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  test::TestMesh2DFV mesh;
  fuzz::fill_small_mesh(mesh);
  fuzz::accept_errors([&] {
    mesh.distribute_gutter_infiltration_2D_FV();
    ZONES buildings;
    buildings.read_zones(path);
    double areas = 0.0;
    for (const auto& zone : buildings.zones) {
      for (std::int32_t p = 2; p <= zone->vectors.count(); ++p) {
        VECTOR& b = *zone->vectors(p);
        if (!b.closed() || !b.used) continue;
        b.compute_area_vector();
        areas += b.area;
      }
    }
    double shared = 0.0;
    for (const auto& node : mesh.all_nodes) {
      fuzz::check(std::isfinite(node->roof_area) && node->roof_area >= 0.0F,
                  "a roof area that is not a finite, positive number");
      shared += node->roof_area;
    }
    fuzz::check(!std::isfinite(areas) || shared <= areas * (1.0 + 1e-5) + 1e-30,
                "more roof shared out than the buildings cover");
  });
  mesh.logs[0].close_log_file();
  return 0;
}
