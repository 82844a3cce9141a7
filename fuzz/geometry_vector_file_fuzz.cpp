// seeds: tests/data/geometry/*.vec tests/data/geometry/*.vecz fuzz/seeds/geometry_vector_file_fuzz
// Vector files, 2-D or 3-D by the first byte; what was read written and
// read back: the same zones, names, polylines and properties, the places to
// the six decimals the file keeps, and exactly from then on.
#include <cmath>

#include "fuzz_support.hpp"
#include "geometry_vector_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string extension = data[0] & 1 ? ".vecz" : ".vec";
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input" + extension);
  fuzz::accept_errors([&] {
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
