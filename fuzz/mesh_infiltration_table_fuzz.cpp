// seeds: tests/data/mesh/infiltration/*.fil fuzz/seeds/mesh_infiltration_table_fuzz
// Zone files in table form: every zone gets one row per record read, its
// times the rows' first values; only the library's errors may leave.
#include "fuzz_support.hpp"
#include "mesh/zones/infiltration_zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "zones.fil");
  fuzz::accept_errors([&] {
    INFILTRATION_ZONES set;
    if (!set.read_infiltration_zone_file(path)) return;
    fuzz::check(set.nb_zones >= 1 && set.zones.size() == static_cast<std::size_t>(set.nb_zones),
                "a zone count other than the file's");
    const std::int32_t rows = set.zones[0].values.rows();
    for (const INFILTRATION_ZONE& zone : set.zones) {
      fuzz::check(zone.values.rows() == rows, "zones with different row counts");
      for (std::int32_t r = 1; r <= rows; ++r) {
        const double a = zone.values(r, 1), b = set.zones[0].values(r, 1);
        fuzz::check(a == b || (a != a && b != b), "zones with different times");
      }
    }
  });
  return 0;
}
