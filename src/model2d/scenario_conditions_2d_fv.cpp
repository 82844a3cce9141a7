/*
 * Loads the polyline boundary conditions of a 2-D scenario and counts the vectors of a zone set.
 * read_cl_scenario_2d_fv opens the file, consumes its first item and hands the same reader to
 * read_cl_vectors_2d_fv, which takes the vector-file name, the count and then the records in that
 * order. Reading is sequential, so each step relies on the one before having consumed exactly its
 * own items.
 */
#include "model2d/scenario_conditions_2d_fv.hpp"

#include <string>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

// Defined here, where ZONES is complete: the header only forward-declares it, and unique_ptr needs
// the full type to delete it.
SCENARIO_CONDITIONS_2D_FV::SCENARIO_CONDITIONS_2D_FV() = default;
SCENARIO_CONDITIONS_2D_FV::~SCENARIO_CONDITIONS_2D_FV() = default;

namespace {

std::string read_required(ftn::ListReader& reader, const char* what) {
  std::string text;
  if (!reader.read(text)) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           std::string("end of file before ") + what);
  }
  return text;
}

}  // namespace

void SCENARIO_CONDITIONS_2D_FV::read_cl_vectors_2d_fv(ftn::ListReader& reader) {
  std::string vector_file = read_required(reader, "the vector-file name");
  while (!vector_file.empty() && vector_file.back() == ' ') vector_file.pop_back();
  auto zones = std::make_unique<ZONES>();
  zones->read_zones(vector_file);

  std::int32_t n = 0;
  if (!reader.read(n)) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           "end of file before the number of conditions");
  }
  // Every record takes at least one character: a count past what is left
  // is a broken file, refused before memory is taken.
  if (n > 0 && static_cast<std::uint64_t>(n) > reader.characters_left()) {
    throw FileContentError(reader.source(), reader.line_number(),
                           "the file cannot hold " + std::to_string(n) + " conditions");
  }
  // A negative count reads no records: n = -1 gives size 0, but it can never equal the vector
  // count, so the warning below still appears.
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::vector<std::int32_t> pairs(2 * size);
  std::vector<std::int8_t> kinds(size);
  std::vector<double> values(size);

  std::int64_t plain = 0;
  for (const auto& zone : zones->zones) {
    if (zone) plain += zone->vectors.count();
  }
  // The record is replaced only from here on, so an earlier throw leaves it untouched. A throw in
  // the record loop leaves the new arrays in place, zero from the failing entry on.
  condition_vectors = std::move(zones);
  condition_pairs = std::move(pairs);
  condition_kind = std::move(kinds);
  condition_value = std::move(values);
  if (plain == n) {
    condition_count = n;
  } else {
    // condition_count keeps its previous value on this path, while all n records are still read.
    console().write_line(ftn::list_record(polyline_count_warning));
    console().ask_and_wait("");
  }

  for (std::size_t k = 0; k < size; ++k) {
    // c is read only to step over its column. A d of 200 is stored as 200 - 256 = -56.
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    double v = 0.0;
    if (!reader.read(a, b, c, d, v)) {
      throw FileContentError(
          reader.source(), reader.line_number() + 1,
          "end of file before condition " + std::to_string(k + 1) + " of " + std::to_string(n));
    }
    condition_pairs[2 * k] = a;
    condition_pairs[2 * k + 1] = b;
    // The kind is stored in one byte: its low 8 bits, signed.
    condition_kind[k] = static_cast<std::int8_t>(static_cast<std::uint8_t>(d & 0xff));
    condition_value[k] = v;
  }
}

void read_cl_scenario_2d_fv(SCENARIO_CONDITIONS_2D_FV& scenario,
                            std::string_view scenario_directory, std::string_view scenario_name) {
  const std::string file = concat_path(scenario_directory, scenario_name) + ".cl";
  if (!file_exists(file)) return;
  ftn::ListReader reader = ftn::ListReader::from_file(native_path(file));
  std::string first;
  if (!reader.read(first)) return;
  // The marker may stand anywhere within the first item.
  if (first.find(polyline_conditions_marker) == std::string::npos) return;
  scenario.read_cl_vectors_2d_fv(reader);
}

void count_zone_vectors(ZONE_VECTOR_COUNT& record, ZONES& zones) {
  // Only the address is kept, so zones must outlive the record's use of it.
  record.zones = &zones;
  std::int64_t total = 0;
  for (const auto& zone : zones.zones) {
    if (zone) total += zone->vectors.count() + zone->vectors_with_values.count();
  }
  record.count = static_cast<std::int32_t>(total);
}

}  // namespace vorozo
