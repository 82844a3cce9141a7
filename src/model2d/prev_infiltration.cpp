/*
 * Loads a table with one series per zone, then a map of the zones, and makes the two agree on the
 * number of zones. The table sets zone_count, step_count and series; the map read compares its
 * patch count with that zone_count and reshapes series where they differ, so the table has to be
 * read first. The forms without a path take the file name, and for the map also the grid and
 * contour, from parent. Row addressing in value() depends on zone_count, so series and zone_count
 * must change together.
 */
#include "model2d/prev_infiltration.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "geometry/vector.hpp"
#include "model2d/prev_simulation.hpp"

namespace vorozo {

void PREV_INFILTRATION::read_prev_infiltration_fil() {
  if (parent == nullptr) {
    throw ArgumentError("read_prev_infiltration_fil: no earlier run gives the file name");
  }
  read_prev_infiltration_fil(concat_clean_texts(parent->generic_name, ".fil"));
}

void PREV_INFILTRATION::read_prev_infiltration_fil(const std::string& path) {
  ftn::ListReader file = ftn::ListReader::from_file(path);
  std::int32_t n = 0;
  if (!file.read(n)) throw FileContentError(path, 1, "the file ends before the zone count");
  if (n < 0) throw FileContentError(path, file.line_number(), std::to_string(n) + " zones");

  // Rows are counted by their first value, as many as the file holds.
  std::int64_t rows = 0;
  {
    // Counting advances a copy, so file still stands before the first row when the values are
    // read.
    ftn::ListReader count(file);
    double t = 0.0;
    while (count.read(t)) ++rows;
  }
  zone_count = n;
  if (rows < 1) return;
  const std::int64_t values = rows * (std::int64_t{n} + 1);
  // With 3 rows of 2 zones there are 9 values, which need 9 characters and 8 separators, so at
  // least 17 characters must be left.
  if (2 * values - 1 > static_cast<std::int64_t>(file.characters_left())) {
    throw FileContentError(path, file.line_number(),
                           std::to_string(rows) + " rows of " + std::to_string(n) +
                               " zones: more values than the file holds");
  }
  step_count = static_cast<std::int32_t>(rows);
  series.assign(static_cast<std::size_t>(values), 0.0);
  for (std::int32_t r = 1; r <= step_count; ++r) {
    if (!file.begin_statement()) {
      throw FileContentError(path, file.line_number() + 1,
                             "the file ends before row " + std::to_string(r));
    }
    for (std::int32_t c = 0; c <= n; ++c) file.read_item(value(r, c));
    file.end_statement();
  }
}

void PREV_INFILTRATION::read_prev_infiltration_inf() {
  if (parent == nullptr) {
    throw ArgumentError("read_prev_infiltration_inf: no earlier run gives the file name");
  }
  read_prev_infiltration_inf(concat_clean_texts(parent->generic_name, ".inf"),
                             parent->get_header_prev_simulation(), parent->bloc_file.contour);
}

void PREV_INFILTRATION::read_prev_infiltration_inf(const std::string& path,
                                                   const HEADER_QUOR_GENERIC& grid,
                                                   VECTOR& contour) {
  HEADER_QUOR_GENERIC plain;
  plain.copy_header(grid);
  plain.nbblocks = 0;
  // The grid against the map's file first: the map and its mask are made
  // from the grid, whatever the file holds.
  require_grid_of_files_prev_simulation(
      plain, parent != nullptr ? concat_clean_texts(parent->generic_name, ".par") : path, path,
      sizeof(std::int32_t));
  zone_map.free_data_array();
  zone_map.patches.reset();
  zone_map.init_integer_2d(plain);
  zone_map.filename = path;
  zone_map.read_data_array();
  zone_map.init_mask_array();
  // The mask must be cut to the contour before the classes are made, because it decides which
  // cells they see. If the values inside are 4, 5 and 6, the cells of 5 form zone 1, those of 6
  // zone 2, and those of 4 no zone.
  zone_map.mask_inside_vector_array(contour);

  // Classes of width 1 from one above the smallest value inside: zone h
  // holds the cells of value vmin + h.
  FILTER_HEADER classes;
  classes.operator_code = 13;
  classes.int_threshold = 1;
  classes.class_integer = 1;
  try {
    zone_map.patches_by_condition_integer_2d(classes, true);
  } catch (const ArgumentError& e) {
    throw FileContentError(path, 0, e.what());
  }
  const std::int32_t w = zone_map.patch_count();

  const std::int32_t n = zone_count;
  if (w != n) {
    zones_consistent = false;
    zone_count_change = w < n ? 1 : -1;
    const std::int32_t old_rows = series.empty() ? 0 : step_count;
    // Taken before zone_count changes, since columns() follows it. Going from 3 zones to 2, zone 1
    // of row 2 moves from old[5] to series[4].
    const std::size_t old_columns = columns();
    std::vector<double> old;
    old.swap(series);
    zone_count = w;
    if (step_count < 1) step_count = 1;
    series.assign(static_cast<std::size_t>(step_count) * columns(), 0.0);
    // Column 0 is copied too, so the times survive; zones above keep stay 0 in every row.
    const std::int32_t keep = std::min(n, w);
    for (std::int32_t r = 1; r <= std::min(old_rows, step_count); ++r) {
      for (std::int32_t c = 0; c <= keep; ++c) {
        value(r, c) =
            old[static_cast<std::size_t>(r - 1) * old_columns + static_cast<std::size_t>(c)];
      }
    }
  } else if (step_count == 0 || series.empty()) {
    // The counts agree but there is no table, so one row of zeros stands in and value(1, c) can be
    // used.
    step_count = 1;
    series.assign(columns(), 0.0);
  }
  zone_block.assign(static_cast<std::size_t>(zone_count), 0);
}

}  // namespace vorozo
