#include <algorithm>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

// Every record starts on a line of its own: a count of records beyond the
// lines the rest of the file can hold is refused before anything is made.
void require_records(const ftn::ListReader& file, std::int64_t records, const char* what) {
  if (records > static_cast<std::int64_t>(file.characters_left() / 2) + 1) {
    throw FileContentError(
        file.source(), file.line_number(),
        "announces " + std::to_string(records) + " " + what + ", more than the file holds");
  }
}

namespace {

[[noreturn]] void ended(const ftn::ListReader& file, const std::string& what) {
  throw FileContentError(file.source(), file.line_number(), "the file ends before " + what);
}

}  // namespace

CellList read_cell_list_file(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!file.read(n)) ended(file, "its row count");
  if (n < 1) return CellList(0, 4);
  require_records(file, n, "rows");
  CellList list(n, 4);
  for (std::int32_t r = 1; r <= n; ++r) {
    if (!file.read(list(r, 1), list(r, 2), list(r, 3), list(r, 4))) {
      ended(file, "row " + integer_to_text(r) + " of " + integer_to_text(n));
    }
  }
  return list;
}

bool INFILTRATION_ZONES::read_infiltration_zone_file(std::string_view zone_file) {
  const bool table = to_lower(file_extension(trim_blanks(zone_file))) == ".fil";
  ftn::ListReader file = ftn::ListReader::from_file(clean_text(zone_file));
  std::int32_t n = 0;
  if (!file.read(n)) ended(file, "its zone count");
  if (n < 0) {
    throw FileContentError(file.source(), file.line_number(),
                           "negative zone count " + integer_to_text(n));
  }
  if (n == 0) return false;

  if (!table) {
    require_records(file, n, "series files");
    // The whole list first: a short list is refused before any series is read.
    std::vector<std::string> names(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!file.read(names[i])) {
        ended(file, "the series file of zone " + integer_to_text(static_cast<std::int32_t>(i + 1)));
      }
    }
    allocate_infiltration_zones(n);
    for (std::size_t i = 0; i < names.size(); ++i) zones[i].set_infiltration_zone_file(names[i]);
    return true;
  }

  // One row per record: the rows are counted first, then read whole before
  // any zone is made, so that a count the file does not back costs no more
  // memory than the file itself.
  std::int32_t rows = 0;
  {
    ftn::ListReader counter = file;
    double t = 0.0;
    while (counter.read(t)) ++rows;
  }
  if (rows == 0) {
    if (n > infiltration_zones_without_rows) {
      throw FileContentError(file.source(), file.line_number(),
                             integer_to_text(n) +
                                 " zones without rows; a file without rows makes " +
                                 integer_to_text(infiltration_zones_without_rows) + " at most");
    }
    allocate_infiltration_zones(n);
    return true;
  }
  // Each value takes a character and a separator, also inside a repeat group.
  const std::int64_t values = std::int64_t{rows} * (std::int64_t{n} + 1);
  const auto room = static_cast<std::int64_t>((file.characters_left() + 1) / 2);
  if (values > room) {
    throw FileContentError(file.source(), file.line_number(),
                           integer_to_text(rows) + " rows of " + integer_to_text(n) +
                               " zones are " + std::to_string(values) +
                               " values, more than the file holds");
  }
  const auto width = static_cast<std::size_t>(n) + 1;
  std::vector<double> read(static_cast<std::size_t>(values), 0.0);
  std::vector<double> row(width, 0.0);
  for (std::int32_t r = 1; r <= rows; ++r) {
    if (!file.begin_statement()) ended(file, "row " + integer_to_text(r));
    // A null time is 0; a null value keeps the zone's value of the row before.
    row[0] = 0.0;
    for (double& v : row) file.read_item(v);
    file.end_statement();
    std::copy(row.begin(), row.end(), read.begin() + static_cast<std::ptrdiff_t>((r - 1) * width));
  }
  allocate_infiltration_zones(n);
  for (std::size_t j = 0; j < zones.size(); ++j) {
    INFILTRATION_ZONE& zone = zones[j];
    zone.allocate_tabular_values(rows, 2);
    for (std::int32_t r = 1; r <= rows; ++r) {
      const double* values_of_row = read.data() + static_cast<std::size_t>(r - 1) * width;
      zone.values(r, 1) = values_of_row[0];
      zone.values(r, 2) = values_of_row[j + 1];
    }
    zone.select_column_tabular_values(1, true);
  }
  return true;
}

void INFILTRATION_ZONES::read_infiltration_zones(std::string_view zone_file,
                                                 std::string_view geometry_file, MESH_GEN& on_mesh,
                                                 std::int8_t which, std::string_view factor_file,
                                                 std::string_view divisor_file,
                                                 std::int32_t geometry_kind) {
  mesh = &on_mesh;
  if (!read_infiltration_zone_file(zone_file)) return;
  GEOMETRY_INFILTRATION_ZONE geometry;
  geometry.file = geometry_file;
  geometry.factor_file = factor_file;
  geometry.divisor_file = divisor_file;
  geometry.which = which;
  geometry.kind = geometry_kind;
  geometry.nb_max = nb_zones;
  geometry.build_geometry_infiltration_zones(*this);
  geometry.free_geometry_infiltration_zones();
}

}  // namespace vorozo
