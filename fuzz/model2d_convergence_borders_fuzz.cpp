// seeds: tests/data/model2d/convergence_borders/*
// Files of border sections of the 2-D mesh: only the library's errors may
// leave the reader, and the sections read, written, read back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "model2d/convergence_borders_2d_fv.hpp"

namespace {

using Sections = std::vector<vorozo::ConvergenceBorderSection2D>;

bool same_sections(const Sections& a, const Sections& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t s = 0; s < a.size(); ++s) {
    if (a[s].size() != b[s].size()) return false;
    for (std::size_t k = 0; k < a[s].size(); ++k) {
      const vorozo::ConvergenceBorderRecord2D& x = a[s][k];
      const vorozo::ConvergenceBorderRecord2D& y = b[s][k];
      if (x.i != y.i || x.j != y.j || x.code != y.code) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "sections.cvgb");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Sections>(
        path,
        [](const std::string& from, Sections& sections) {
          sections = read_convergence_border_sections_2d(from);
        },
        [](const std::string& to, const Sections& sections) {
          write_convergence_border_sections_2d(to, sections);
        },
        same_sections, "border sections");
  });
  return 0;
}
