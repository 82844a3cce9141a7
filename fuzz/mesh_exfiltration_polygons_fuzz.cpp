// seeds: fuzz/seeds/mesh_exfiltration_polygons_fuzz
// Exfiltration zones linked to a small mesh through polygons: the first
// byte says which file the rest is (even: the zone file, beside the
// polygons of tests/data/mesh/exfiltration; odd: a vector file whose zone
// z holds zone z's polygons, beside a zone file of two zones). Every zone
// holds as many addresses of each kind and weights as cells, each weight a
// covered share of its cell (0 to 1) and the zone's area the sum of the
// covered areas; a step on dry cells must not fault.
#include <cmath>

#include "geometry/zone.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "mesh_small_mesh.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  static const std::string zone_file = [] {
    return fuzz::file_with(read_binary_file(std::string(VOROZO_SOURCE_DIR) +
                                            "/tests/data/mesh/exfiltration/two_zones.txt"),
                           "valid_zones.txt");
  }();
  // Zone 1 over the upper rows' left half, zone 2 a triangle on the right.
  static const std::string polygons = [] {
    return fuzz::file_with(read_binary_file(std::string(VOROZO_SOURCE_DIR) +
                                            "/tests/data/mesh/exfiltration/polygons.vec"),
                           "valid_polygons.vec");
  }();
  const bool fuzzed_polygons = (data[0] & 1) != 0;
  const std::string input =
      fuzz::file_with(fuzz::bytes(data + 1, size - 1), fuzzed_polygons ? "input.vec" : "input.txt");
  test::TestMesh2DFV mesh;
  fuzz::fill_small_mesh(mesh);
  fuzz::accept_errors([&] {
    ZONES zone_set;
    zone_set.read_zones(fuzzed_polygons ? input : polygons);
    EXFILTRATION_ZONES holder;
    holder.read_exfiltration_zones_from_polygons(fuzzed_polygons ? zone_file : input, zone_set,
                                                 mesh);
    fuzz::check(holder.zones.size() == static_cast<std::size_t>(holder.number_of_zones),
                "a zone count other than the zones held");
    for (EXFILTRATION_ZONE& zone : holder.zones) {
      const auto n = static_cast<std::size_t>(zone.nb_cells);
      fuzz::check(zone.cells.size() == n && zone.depths.size() == n && zone.bottoms.size() == n &&
                      zone.weights.size() == n,
                  "cell lists of other lengths than the cells");
      double covered = 0.0;
      for (const double w : zone.weights) {
        fuzz::check(w >= 0.0 && w <= 1.0 + 1e-6, "a weight that is no share of its cell");
        covered += w * 4.0;
      }
      fuzz::check(std::fabs(covered - zone.zone_area) <= 1e-4 * (1.0 + zone.zone_area),
                  "a zone area other than its cells' covered areas");
    }
    holder.update_exfiltration_values();
    holder.apply_exfiltration_to_cells();
  });
  mesh.logs[0].close_log_file();
  return 0;
}
