// seeds: fuzz/seeds/arrays_picture_fuzz
// Pictures brought in as colour arrays, with a stand-in image tool (a
// script named "magick" put first on PATH) that gives the input's PPM as
// its decoding of any picture. The first byte chooses the form: even, a PNG
// whose PPM is the rest of the input; odd, a JPEG with its world file, the
// PPM's length in bytes 2 and 3 (little endian), the PPM, then the world
// file. A picture that reads holds one cell per pixel, each the pixel's
// colour (red + 256 green + 65536 blue) with the top row last, and a world
// file read gives positive, finite cell sizes and a finite origin.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "arrays/array_kinds.hpp"
#include "core/codes.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vorozo;

// The stand-in, made once: it copies the folder's "tool.ppm" to the PPM
// the import asks for ("ppm:<path>", the fourth argument).
void install_stand_in() {
  static const bool done = [] {
    const std::string bin = fuzz::folder().file("bin");
    std::filesystem::create_directories(bin);
    const std::string script = bin + "/magick";
    write_binary_file(script, "#!/bin/sh\nout=\"$4\"\nexec /bin/cat '" +
                                  fuzz::folder().file("tool.ppm") + "' > \"${out#ppm:}\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  install_stand_in();
  const bool jpeg = (data[0] & 1) != 0;
  std::string_view ppm = fuzz::bytes(data + 1, size - 1);
  std::string_view world;
  if (jpeg) {
    if (size < 3) return 0;
    const std::size_t length = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    ppm = fuzz::bytes(data + 3, length);
    world = fuzz::bytes(data + 3 + length, size - 3 - length);
  }
  const std::string picture = fuzz::folder().file(jpeg ? "pic.jpg" : "pic.png");
  std::filesystem::remove(fuzz::folder().file("pic.jgw"));
  fuzz::file_with("", jpeg ? "pic.jpg" : "pic.png");
  fuzz::file_with(ppm, "tool.ppm");
  if (jpeg) fuzz::file_with(world, "pic.jgw");

  fuzz::accept_errors([&] {
    QUOR_INTEGER_2D a;
    a.import_image_integer_2d(picture);
    const PpmHeader h = parse_ppm_header(ppm);
    fuzz::check(h.complete && a.nbx == h.columns && a.nby == h.rows,
                "the array's size is not the picture's");
    fuzz::check(a.values.size() == a.cell_count(), "values that do not fill the array");
    const auto* pixel = reinterpret_cast<const std::uint8_t*>(ppm.data()) + h.length;
    for (std::int32_t r = 0; r < a.nby; ++r) {
      for (std::int32_t c = 1; c <= a.nbx; ++c, pixel += 3) {
        fuzz::check(a.value(c, a.nby - r) == (pixel[0] | (pixel[1] << 8) | (pixel[2] << 16)),
                    "a cell that is not its pixel's colour");
      }
    }
    if (!jpeg) {
      fuzz::check(a.dx == 1 && a.dy == 1 && a.origx == 0 && a.origy == 0,
                  "a picture without world file placed elsewhere than at unit cells");
      return;
    }
    fuzz::check(a.dx > 0 && a.dy > 0 && std::isfinite(a.dx) && std::isfinite(a.dy),
                "a world file giving cells that are not positive and finite");
    fuzz::check(std::isfinite(a.origx) && std::isfinite(a.origy),
                "a world file giving an origin that is not finite");
  });
  return 0;
}
