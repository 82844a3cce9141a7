// seeds: tests/data/geometry/*.vec tests/data/geometry/*.vecz fuzz/seeds/geometry_vector_file_fuzz
// Vector files, 2-D or 3-D by the first byte; what was read written and
// read back: the same zones, names, polylines and properties, the places to
// the six decimals the file keeps, and exactly from then on. A set read
// writes the same bytes from its points as from the chains made of them.
#include <cmath>

#include "fuzz_support.hpp"
#include "geometry_vector_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string extension = data[0] & 1 ? ".vecz" : ".vec";
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input" + extension);
  fuzz::accept_errors([&] {
    ZONES read;
    read.read_zones(path, 0.0, 0.0, true);
    const std::string from_points = fuzz::folder().file("points" + extension);
    const std::string from_chains = fuzz::folder().file("chains" + extension);
    read.write_zones(from_points, 0.0, 0.0, true);
    for (const auto& zone : read.zones) {
      for (const auto& vector : zone->vectors) (void)vector->first();
    }
    read.write_zones(from_chains, 0.0, 0.0, true);
    fuzz::check(read_binary_file(from_points) == read_binary_file(from_chains),
                "a vector file read writes other bytes once its chains are made");
    fuzz::check_read_back_settled<ZONES>(
        path, [](const std::string& p, ZONES& z) { z.read_zones(p, 0.0, 0.0, true); },
        [](const std::string& p, const ZONES& z) { z.write_zones(p, 0.0, 0.0, true); },
        [](const ZONES& a, const ZONES& b) {
          // Vertices are kept less the translation, added back to write.
          const double t = std::fabs(a.translation_x) + std::fabs(a.translation_y);
          return fuzz::same_zones(
              a, b, [t](double u, double v) { return fuzz::close_to_decimals(u, v, 6, t); });
        },
        [](const ZONES& a, const ZONES& b) { return fuzz::same_zones(a, b, fuzz::exactly); },
        "a vector file", extension);
  });
  return 0;
}
