// Infiltration zones from a list of series files and a list of cells, each
// cell naming its zone.
#include <cmath>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "mesh/mesh_gen.hpp"
#include "mesh/zones/infiltration_zone.hpp"

namespace vorozo {

namespace {

// The count of record 1; FileContentError when there is none or it is
// negative.
std::int32_t read_count(ftn::ListReader& file, const char* what) {
  std::int32_t n = 0;
  if (!file.read(n)) {
    throw FileContentError(file.source(), file.line_number(),
                           std::string("the file ends before its ") + what);
  }
  // Zero passes, and the loops over the count then do not run. A negative count must stop here,
  // since the callers cast it to a size.
  if (n < 0) {
    throw FileContentError(file.source(), file.line_number(),
                           std::string("negative ") + what + " " + integer_to_text(n));
  }
  return n;
}

}  // namespace

ZonedCellList read_zoned_cell_list_file(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  const std::int32_t m = read_count(file, "row count");
  // Checked before the arrays are made, so a count larger than the file can hold is refused
  // without asking for the memory.
  require_records(file, m, "rows");
  ZonedCellList list;
  list.cells = CellList(m, 3);
  list.zones.assign(static_cast<std::size_t>(m), 0.0);
  for (std::int32_t r = 1; r <= m; ++r) {
    // The zone is kept beside the three index columns as a real, so its fraction is still there
    // when the caller cuts it.
    if (!file.read(list.cells(r, 1), list.cells(r, 2), list.cells(r, 3),
                   list.zones[static_cast<std::size_t>(r - 1)])) {
      throw FileContentError(
          file.source(), file.line_number(),
          "the file ends before row " + integer_to_text(r) + " of " + integer_to_text(m));
    }
  }
  return list;
}

void INFILTRATION_ZONES::read_infiltration_series_and_cells(std::string_view series_list,
                                                            std::string_view cell_list,
                                                            MESH_GEN& on_mesh, std::int32_t which) {
  ftn::ListReader file = ftn::ListReader::from_file(clean_text(series_list));
  const std::int32_t n = read_count(file, "zone count");
  require_records(file, n, "series files");
  // The zones are built in a local vector and moved into the set at the end, so an exception from
  // a read below leaves the zones held until then in place.
  std::vector<INFILTRATION_ZONE> made(static_cast<std::size_t>(n));
  for (std::int32_t z = 1; z <= n; ++z) {
    INFILTRATION_ZONE& zone = made[static_cast<std::size_t>(z - 1)];
    zone.mesh = &on_mesh;
    // This puts number back to 0 and leaves mesh alone, so number has to be set after it.
    zone.init_infiltration_zone();
    zone.number = z;
    std::string name;
    if (!file.read(name)) {
      throw FileContentError(file.source(), file.line_number(),
                             "the file ends before the series file of zone " + integer_to_text(z));
    }
    // Only a rain series is told apart here: it applies as it is.
    if (name.find(".hyeto") != std::string::npos) {
      // With per_area clear, linking stops at weight 1 and each cell gets the full value. Other
      // series keep the defaults: linear and shared by area.
      zone.kind = INFILTRATION_ZONE::kShifted;
      zone.per_area = false;
    }
    zone.file_name = name;
    zone.read_tabular_values();
  }

  const ZonedCellList read = read_zoned_cell_list_file(clean_text(cell_list));
  // The rows with the zone each belongs to (0: none), cut toward zero.
  CellList rows(read.cells.rows, 4);
  std::vector<std::int32_t> counts(static_cast<std::size_t>(n), 0);
  for (std::int32_t r = 1; r <= rows.rows; ++r) {
    for (std::int32_t c = 1; c <= 3; ++c) rows(r, c) = read.cells(r, c);
    // With 3 zones, 2.9 goes to zone 2, 3.7 to zone 3 and 0.9 to none, while 4.0 is logged.
    const double z = std::trunc(read.zones[static_cast<std::size_t>(r - 1)]);
    // The negated test also leaves out a zone that is not a number.
    if (!(z >= 1.0)) continue;
    // Compared as doubles before the cast, which is undefined for values outside the 32-bit range.
    if (z > static_cast<double>(n)) {
      on_mesh.logs[0].write_stop_log_file(kInfiltrationMaxIndexMessage);
      continue;
    }
    rows(r, 4) = static_cast<std::int32_t>(z);
    ++counts[static_cast<std::size_t>(rows(r, 4) - 1)];
  }
  for (std::int32_t z = 1; z <= n; ++z) {
    const std::int32_t cells = counts[static_cast<std::size_t>(z - 1)];
    if (cells < 1) continue;
    INFILTRATION_ZONE& zone = made[static_cast<std::size_t>(z - 1)];
    // The count equals the rows the linking will find, so no row is dropped for want of an entry.
    zone.allocate_infiltration_zone_cells(cells);
    zone.link_infiltration_zone_cells_from_list(rows, which);
  }
  zones = std::move(made);
  nb_zones = n;
}

}  // namespace vorozo
