// seeds: tests/data/geometry/*.vec tests/data/geometry/*.vecz
// Vector files, 2-D or 3-D by the first byte; what was read written and read
// back the same, names included.
#include "fuzz_support.hpp"
#include "geometry/zone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string extension = data[0] & 1 ? ".vecz" : ".vec";
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input" + extension);
  fuzz::accept_errors([&] {
    fuzz::check_write_read<ZONES>(
        path, [](const std::string& p, ZONES& z) { z.read_zones(p, 0.0, 0.0, true); },
        [](const std::string& p, const ZONES& z) { z.write_zones(p, 0.0, 0.0, true); },
        "a vector file", extension);
  });
  return 0;
}
