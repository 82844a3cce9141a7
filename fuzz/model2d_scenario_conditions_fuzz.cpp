// seeds: tests/data/model2d/scenario_cl/*.cl fuzz/seeds/model2d_scenario_conditions_fuzz
// A scenario's polyline ".cl" file, read in a folder holding "lines.vec"
// (two zones of two vectors) and "empty.vec": only the library's errors may
// leave the reader, and what it read, written back, reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "model2d/scenario_conditions_2d_fv.hpp"

namespace {

using namespace vorozo;

void write_vector_files() {
  ZONES lines;
  double y = 0.0;
  for (int z = 0; z < 2; ++z) {
    auto zone = std::make_shared<ZONE>();
    for (int k = 0; k < 2; ++k, y += 1.0) {
      auto v = std::make_shared<VECTOR>();
      v->add_vertex_xyz_vector(0.0, y);
      v->add_vertex_xyz_vector(5.0, y);
      zone->vectors.add_to_list_of_vector(v);
    }
    lines.zones.add_to_list_of_zone(zone);
  }
  lines.write_zones(fuzz::folder().file("lines.vec"));
  ZONES().write_zones(fuzz::folder().file("empty.vec"));
}

std::string real_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

bool same_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

std::int32_t plain_vectors(const ZONES& zones, std::int32_t zone) {
  return zones.zones(zone)->vectors.count();
}

void compare(const SCENARIO_CONDITIONS_2D_FV& a, const SCENARIO_CONDITIONS_2D_FV& b) {
  fuzz::check(b.condition_vectors != nullptr, "the copy is no polyline file");
  fuzz::check(a.condition_count == b.condition_count, "condition count");
  fuzz::check(a.condition_pairs == b.condition_pairs, "pairs");
  fuzz::check(a.condition_kind == b.condition_kind, "kinds");
  fuzz::check(a.condition_value.size() == b.condition_value.size(), "value count");
  for (std::size_t k = 0; k < a.condition_value.size(); ++k) {
    fuzz::check(same_real(a.condition_value[k], b.condition_value[k]), "value");
  }
  const ZONES& za = *a.condition_vectors;
  const ZONES& zb = *b.condition_vectors;
  fuzz::check(za.zones.count() == zb.zones.count(), "zone count");
  for (std::int32_t z = 1; z <= za.zones.count(); ++z) {
    fuzz::check(plain_vectors(za, z) == plain_vectors(zb, z), "vectors of a zone");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A device named as the vector file would be read without end.
  const std::string_view input = fuzz::bytes(data, size);
  for (const char* device : {"/dev", "/proc", "/sys"}) {
    if (input.find(device) != std::string_view::npos) return 0;
  }
  // Other targets sharing the process may clear the folder.
  if (!std::filesystem::exists(fuzz::folder().file("empty.vec"))) write_vector_files();
  // Names in the file are relative to the current directory; the replay of
  // every target shares one process, so it is put back.
  const fuzz::InFolder here;
  RecordingConsole console;
  ScopedConsole scoped(console);
  const std::string folder = fuzz::folder().path();
  fuzz::file_with(input, "scen.cl");
  SCENARIO_CONDITIONS_2D_FV first;
  bool read = false;
  fuzz::accept_errors([&] {
    read_cl_scenario_2d_fv(first, folder, "scen");
    read = true;
  });
  if (!read || !first.condition_vectors) return 0;

  first.condition_vectors->write_zones(fuzz::folder().file("copy.vec"));
  const std::size_t n = first.condition_kind.size();
  std::string text = "$vec$\n'copy.vec'\n" + std::to_string(n) + "\n";
  for (std::size_t k = 0; k < n; ++k) {
    text += std::to_string(first.condition_pairs[2 * k]) + " " +
            std::to_string(first.condition_pairs[2 * k + 1]) + " 0 " +
            std::to_string(first.condition_kind[k]) + " " + real_text(first.condition_value[k]) +
            "\n";
  }
  write_text_file(fuzz::folder().file("copy.cl"), text);
  SCENARIO_CONDITIONS_2D_FV second;
  read_cl_scenario_2d_fv(second, folder, "copy");
  compare(first, second);
  return 0;
}
