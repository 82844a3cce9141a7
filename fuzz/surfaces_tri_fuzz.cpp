// seeds: tests/data/surfaces/*.tri fuzz/seeds/surfaces_tri_fuzz
// ".tri" files, checked as surfaces_surface_check.hpp says.
#include "surfaces_surface_check.hpp"

namespace {

using namespace vorozo;

// read_at and write_at share one signature, so check_surface_reader can take this format's member
// calls as plain function arguments.
void read_at(const std::string& path, SURFACE& s) {
  s.read_tri_surface(path);
}

void write_at(const std::string& path, SURFACE& s) {
  s.write_tri_surface(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "surface.tri");
  fuzz::check_surface_reader(path, read_at, write_at, "a \".tri\" surface", ".tri");
  // Zero lets libFuzzer add the input to its corpus; -1 would keep it out.
  return 0;
}
