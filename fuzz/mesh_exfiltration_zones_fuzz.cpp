// seeds: tests/data/mesh/exfiltration/*.txt fuzz/seeds/mesh_exfiltration_zones_fuzz
// Exfiltration zone files, linked to a small mesh through a fixed zone
// array: every zone holds the coefficients its count says, at least those
// of its law, and as many addresses of each kind as cells; only the
// library's errors may leave.
#include "fuzz_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/exfiltration_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  // Zones 1 to 3 over a 2 x 2 grid, one cell of none, at the mesh's origin.
  static const std::string array = [] {
    QUOR_INTEGER_2D a;
    HEADER_QUOR_GENERIC h;
    h.nbx = 2;
    h.nby = 2;
    h.dx = 1.0;
    h.dy = 1.0;
    a.init_array(h);
    a.allocate_data_array();
    a.values[0] = 1;
    a.values[1] = 3;
    a.values[2] = 0;
    a.values[3] = 2;
    const std::string path = fuzz::folder().file("zones.dat");
    a.write_file_array(path);
    return path;
  }();
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "zones.txt");
  test::TestMesh2DFV mesh;
  test::fill_small_source_mesh_2d_fv(mesh);
  fuzz::accept_errors([&] {
    EXFILTRATION_ZONES holder;
    holder.read_exfiltration_zones(path, array, mesh);
    fuzz::check(holder.zones.size() == static_cast<std::size_t>(holder.number_of_zones),
                "a zone count other than the zones held");
    for (EXFILTRATION_ZONE& zone : holder.zones) {
      fuzz::check(zone.coefficients.size() == static_cast<std::size_t>(zone.nb_coefficients),
                  "coefficients other than their count");
      fuzz::check(zone.nb_coefficients >= EXFILTRATION_ZONE::coefficients_needed(zone.kind),
                  "a law short of coefficients");
      const auto n = static_cast<std::size_t>(zone.nb_cells);
      fuzz::check(zone.cells.size() == n && zone.depths.size() == n && zone.bottoms.size() == n &&
                      zone.weights.size() == n,
                  "cell lists of other lengths than the cells");
      fuzz::check(zone.zone_area == static_cast<double>(n), "an area other than the cells'");
    }
    // A step on dry cells takes nothing out and must not fault.
    holder.update_exfiltration_values();
    holder.apply_exfiltration_to_cells();
  });
  return 0;
}
