// seeds: tests/data/surfaces/square_surface.txt
// Surface text files: a refused file leaves the surface as it was, and a
// surface read is written, read back and written again to the same bytes.
#include "fuzz_support.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace {

using namespace vorozo;

void read_at(const std::string& path, SURFACE& s) {
  s.file_name = path;
  s.read_surface();
}

void write_at(const std::string& path, SURFACE& s) {
  s.file_name = path;
  s.write_surface();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "surface.txt");
  SURFACE s;
  s.vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0, 99.0));
  bool read_well = false;
  fuzz::accept_errors([&] {
    read_at(path, s);
    read_well = true;
  });
  if (!read_well) {
    fuzz::check(s.vertices.count() == 1 && s.vertices(1)->x == 99.0,
                "a refused file changed the surface");
    return 0;
  }
  fuzz::check_write_read<SURFACE>(path, read_at, write_at, "a surface");
  return 0;
}
