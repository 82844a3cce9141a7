// seeds: tests/data/surfaces/square_surface.txt fuzz/seeds/surfaces_surface_text_fuzz
// Surface text files, checked as surfaces_surface_check.hpp says.
#include "surfaces_surface_check.hpp"

namespace {

using namespace vorozo;

// read_surface takes no path, so file_name must be set first; it stays set even if the read
// throws.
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
  // The whole input becomes the file, with no selector byte taken off, so size 0 is tried too.
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "surface.txt");
  fuzz::check_surface_reader(path, read_at, write_at, "a surface");
  return 0;
}
