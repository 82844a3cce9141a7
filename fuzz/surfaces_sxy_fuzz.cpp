// seeds: tests/data/surfaces/*.sxy
// Sections files: a set read is written, read back and written again; both
// writes give the same bytes. Profiles with a coordinate that fills the
// vertex field (F15.6) are left out of the round trip: by the vector file's
// rule it is written as asterisks or runs into its neighbour.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/process.hpp"
#include "surfaces/cross_sections.hpp"

namespace {

using namespace vorozo;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz target failed: %s\n", what);
  std::abort();
}

bool profiles_fit(const CROSS_SECTIONS& set) {
  for (const auto& vector : set.zones(1)->vectors) {
    const SEGMENT_PTR* node = vector->first();
    for (std::int32_t i = 0; i < vector->nb_vertices(); ++i, node = node->next) {
      for (double v : {node->vertex->x, node->vertex->y}) {
        if (ftn::format_fixed(v, 15, 6).front() != ' ') return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TemporaryDirectory dir("vorozo-fuzz-");
  try {
    write_binary_file(dir.file("in.sxy"),
                      std::string_view(reinterpret_cast<const char*>(data), size));
    CROSS_SECTIONS set;
    try {
      set.read_cross_sections(dir.file("in.sxy"));
    } catch (const Error&) {
      return 0;
    }
    if (!profiles_fit(set)) return 0;
    set.write_cross_sections(dir.file("one.sxy"));
    CROSS_SECTIONS back;
    back.read_cross_sections(dir.file("one.sxy"));
    if (back.nb_sections_kept != set.nb_sections_kept) fail("the number of sections changed");
    back.write_cross_sections(dir.file("two.sxy"));
    if (read_binary_file(dir.file("one.sxy")) != read_binary_file(dir.file("two.sxy"))) {
      fail("a sections file written and read back changed");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fail("an exception left the library");
  }
  return 0;
}
