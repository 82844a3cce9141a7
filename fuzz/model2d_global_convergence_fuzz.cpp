// seeds: tests/data/model2d/global_convergence/*
// The definition file of the global steady-state watch and the beginning
// of the vector file it names, given as one input: the definition, a line
// "%%", then the vector file. Only the library's errors may leave the
// readers; what they read, written and read back, is the same (the
// vertices to the decimals the vector file keeps, then exactly).
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "geometry/zone.hpp"
#include "geometry_vector_check.hpp"
#include "model2d/global_convergence_file_2d_fv.hpp"

namespace {

using vorozo::FirstZone2D;
using vorozo::GlobalConvergenceDefinition2D;

bool same_number(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

bool same_definition(const GlobalConvergenceDefinition2D& a,
                     const GlobalConvergenceDefinition2D& b) {
  return a.vector_file == b.vector_file && same_number(a.interval, b.interval) &&
         a.code == b.code && same_number(a.tolerance, b.tolerance);
}

template <class Near>
bool same_first_zone(const FirstZone2D& a, const FirstZone2D& b, Near near) {
  if (!a.zone || !b.zone) return !a.zone && !b.zone;
  if (!same_number(a.translation_x, b.translation_x) ||
      !same_number(a.translation_y, b.translation_y) || a.zone->name != b.zone->name ||
      a.zone->vectors.count() != b.zone->vectors.count()) {
    return false;
  }
  for (std::int32_t k = 1; k <= a.zone->vectors.count(); ++k) {
    if (!vorozo::fuzz::same_polyline(*a.zone->vectors(k), *b.zone->vectors(k), near)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string_view input = fuzz::bytes(data, size);
  const std::size_t cut = input.find("\n%%\n");
  const std::string_view definition = input.substr(0, cut);
  const std::string_view vectors =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 4);
  const std::string definition_path = fuzz::file_with(definition, "watch.def");
  const std::string vector_path = fuzz::file_with(vectors, "zones.vec");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<GlobalConvergenceDefinition2D>(
        definition_path,
        [](const std::string& from, GlobalConvergenceDefinition2D& d) {
          d = read_global_convergence_definition_2d(from);
        },
        [](const std::string& to, const GlobalConvergenceDefinition2D& d) {
          write_global_convergence_definition_2d(to, d);
        },
        same_definition, "a convergence definition", ".def");
  });
  fuzz::accept_errors([&] {
    fuzz::check_read_back_settled<FirstZone2D>(
        vector_path, [](const std::string& from, FirstZone2D& z) { z = read_first_zone_2d(from); },
        [](const std::string& to, const FirstZone2D& z) { write_first_zone_2d(to, z); },
        [](const FirstZone2D& a, const FirstZone2D& b) {
          // Vertices are kept less the translation, added back to write.
          const double t = std::fabs(a.translation_x) + std::fabs(a.translation_y);
          return same_first_zone(
              a, b, [t](double u, double v) { return fuzz::close_to_decimals(u, v, 6, t); });
        },
        [](const FirstZone2D& a, const FirstZone2D& b) {
          return same_first_zone(a, b, fuzz::exactly);
        },
        "the first zone of a vector file", ".vec");
  });
  return 0;
}
