// seeds: tests/data/arrays/geotiff/*.tif fuzz/seeds/arrays_geotiff_fuzz
// GeoTIFFs read as real arrays through GDAL. A file that reads gives a grid
// of positive, finite cell sizes and origin holding its values; read again
// through a window of its own extent it gives the same values, and written
// as a raw stream with its header text it reads back as the same grid and
// values. (Writing a GeoTIFF runs gdal_translate, too slow for a fuzzer;
// the header text holds both cell sizes, which a float grid's does not.)
#include <cmath>
#include <cstring>

#include "arrays/array_kinds.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace vorozo;

bool same_values(const QUOR_REAL_2D& a, const QUOR_REAL_2D& b) {
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::clear_folder();
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "grid.tif");
  fuzz::accept_errors([&] {
    QUOR_REAL_2D a;
    a.read_file_array(path);
    fuzz::check(a.nbx >= 1 && a.nby >= 1, "a GeoTIFF read as a grid without cells");
    fuzz::check(a.dx > 0 && a.dy > 0, "a cell size that is not positive");
    fuzz::check(std::isfinite(a.origx) && std::isfinite(a.origy) && std::isfinite(a.dx) &&
                    std::isfinite(a.dy),
                "a grid that is not finite");
    fuzz::check(a.values.size() == a.cell_count(), "values that do not fill the grid");

    const HEADER_QUOR_ARRAY whole = a.get_header_array();
    QUOR_REAL_2D window;
    window.read_file_array(path, &whole);
    fuzz::check(window.nbx == a.nbx && window.nby == a.nby && same_values(window, a),
                "the window of the whole grid reads other values");

    QUOR_REAL_2D back;
    a.write_file_array(fuzz::folder().file("copy.bin"));
    back.read_file_array(fuzz::folder().file("copy.bin"));
    fuzz::check(back.nbx == a.nbx && back.nby == a.nby && back.dx == a.dx && back.dy == a.dy &&
                    back.origx == a.origx && back.origy == a.origy,
                "the grid written as a raw stream reads back as another grid");
    fuzz::check(same_values(back, a), "the values written as a raw stream read back otherwise");
  });
  return 0;
}
