// seeds: tests/data/geometry/*.vec tests/data/geometry/*.vecz fuzz/seeds/geometry_polyline_file_fuzz
// Single-polyline files, 2-D or 3-D by the first byte; what was read written
// and read back the same once it has settled (an open polyline whose last
// vertex is its first reads back closed: the format has no closed flag).
#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  if (size == 0) return 0;
  const std::string extension = data[0] & 1 ? ".vecz" : ".vec";
  const std::string path = fuzz::file_with(fuzz::bytes(data + 1, size - 1), "input" + extension);
  fuzz::accept_errors([&] {
    fuzz::check_write_read<VECTOR>(
        path, [](const std::string& p, VECTOR& v) { read_file_vector(v, p); },
        [](const std::string& p, const VECTOR& v) { write_file_vector(v, p); }, "a polyline file",
        extension, true);
  });
  return 0;
}
