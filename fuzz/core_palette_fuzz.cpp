// seeds: tests/data/core/*.pal fuzz/seeds/core_palette_fuzz
// Palette files, and the colours of a few values from what was read.
#include "core/palette.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "colours.pal");
  fuzz::accept_errors([&] {
    QUOR_PALETTE palette;
    palette.read_palette(path);
    for (double v : {-1e300, -1.0, 0.0, 0.5, 1.0, 10.0, 1e300}) (void)palette.get_colour_palette(v);
  });
  return 0;
}
