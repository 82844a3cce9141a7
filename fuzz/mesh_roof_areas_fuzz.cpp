// seeds: tests/data/mesh/cutcell.vec tests/data/geometry/zones_2d.vec fuzz/seeds/mesh_roof_areas_fuzz
// Roof areas shared out from the buildings of "cutcell.vec", the input, to
// the nodes under their outlines' vertices on a small mesh: every share is
// not negative, finite while the buildings' areas fit in a 4-byte real, and
// together they are at most those areas.
#include <cmath>
#include <limits>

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
    // Shares add up to at most the buildings' areas: while those fit in a
    // 4-byte real, so does every node's roof area.
    const bool held = areas <= std::numeric_limits<float>::max();
    double shared = 0.0;
    for (const auto& node : mesh.all_nodes) {
      fuzz::check(node->roof_area() >= 0.0F && (!held || std::isfinite(node->roof_area())),
                  "a roof area that is not a finite, positive number");
      shared += node->roof_area();
    }
    fuzz::check(!std::isfinite(areas) || shared <= areas * (1.0 + 1e-5) + 1e-30,
                "more roof shared out than the buildings cover");
  });
  mesh.logs[0].close_log_file();
  return 0;
}
