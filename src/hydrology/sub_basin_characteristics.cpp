// Averaged characteristics of the catchment and of its sub-basins: area,
// perimeter, mean slope, Gravelius compactness, land-use areas, and for a
// sub-basin its extreme lag times, altitudes and concentration times, each
// a line of a label, a value in 15 characters with 5 decimals and a unit.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

// Seeds the running minima below, so that the first value compared, being smaller, replaces it.
constexpr float kLargestReal = std::numeric_limits<float>::max();

void characteristic_line(TextFileWriter& out, std::string_view label, double value,
                         std::string_view unit) {
  std::string line(label);
  ftn::append_fixed(line, value, 15, 5);
  line += unit;
  out.write_line(line);
}

// The figure written is an absolute area converted from square metres: 2 500 000 m2 comes out as
// 2.50000[km2]. Callers pass k counted from 1, although their vectors are indexed from 0.
void landuse_line(TextFileWriter& out, std::string_view label, std::int32_t k, double area_m2) {
  std::string line(label);
  ftn::append_integer(line, k, 12);
  ftn::append_fixed(line, area_m2 / 1000000.0, 20, 5);
  line += "[km2]";
  out.write_line(line);
}

// The number of land-use classes: those of the first hillslope cell, or of
// the first river cell when there is no hillslope cell.
std::size_t landuse_class_count(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& hillslopes,
                                const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& rivers) {
  // One cell decides the count for the whole set. The size of every other cell's land-use vector
  // is left unchecked here, which is why add_landuse bounds its own loop.
  const std::span<NODE_2D_FD_BASIN* const> first =
      hillslopes.in_use().empty() ? rivers.in_use() : hillslopes.in_use();
  // With both lists empty there is no front cell to read. A count of 0 gives empty sums, and later
  // no land-use lines.
  if (first.empty()) return 0;
  return first.front()->landuse_areas().size();
}

void add_landuse(std::vector<double>& sum, const NODE_2D_FD_BASIN& p) {
  const std::span<const double> areas = p.landuse_areas();
  // The shorter vector sets the bound. A cell with 3 classes adds to the first 3 of 5 sums, and
  // classes a cell holds beyond the size of sum are dropped.
  const std::size_t n = std::min(sum.size(), areas.size());
  for (std::size_t k = 0; k < n; ++k) sum[k] += areas[k];
}

// v counts from 0, so v = 6 reads the seventh real value, the lag in seconds, and needs a cell
// with at least 7 values. In this file 0 is read as the altitude and 1 as the slope.
double characteristic_value(const NODE_2D_FD_BASIN& p, std::size_t v, std::string_view what) {
  const std::span<const double> values = p.real_values();
  if (values.size() <= v)
    throw ArgumentError(std::string(what) + ": the cell (" + std::to_string(p.index_i) + ", " +
                        std::to_string(p.index_j) + ") holds too few values");
  return values[v];
}

// The result is a view into the caller's characters, not a copy, so it must not outlive them. Text
// made only of blanks gives an empty view.
std::string_view without_trailing_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Both the method that creates the sub-basin folders and the one that later appends to their files
// build the name here, so the two stay in step: number 3 gives Subbasin_3.
std::string sub_basin_directory(std::string_view directory, std::int32_t number) {
  return concat_path(directory, "Subbasin_" + integer_to_text(number));
}

}  // namespace

// Besides writing the catchment file, this fills landuse_class_areas, whose size sets how many
// land-use lines write_sub_basin_directories writes. With land use on, run it before that method.
void SUB_BASIN::write_average_characteristics_sub_basin() {
  if (drainage_basin == nullptr)
    throw ArgumentError("averaged characteristics: the set has no drainage grid");
  log_line("Evaluation des caractéristiques moyennes");
  if (has_landuse) {
    // Assigning zeros, rather than only resizing, keeps a second run from adding to the sums of
    // the first.
    landuse_class_areas.assign(landuse_class_count(basin_nodes, river_nodes), 0.0);
    for (const NODE_2D_FD_BASIN* p : basin_nodes.in_use()) add_landuse(landuse_class_areas, *p);
    for (const NODE_2D_FD_BASIN* p : river_nodes.in_use()) add_landuse(landuse_class_areas, *p);
  }
  double slopes = 0.0;
  for (const NODE_2D_FD_BASIN* p : basin_nodes.in_use())
    slopes += characteristic_value(*p, 1, "averages");
  for (const NODE_2D_FD_BASIN* p : river_nodes.in_use())
    slopes += characteristic_value(*p, 1, "averages");
  // Widening the first count makes the addition 64-bit. The slopes are summed in double and
  // narrowed to float only once, after the division.
  average_slope = static_cast<float>(
      slopes / static_cast<double>(std::int64_t{basin_nodes.count} + river_nodes.count));
  // Area and perimeter have to be computed before the coefficient below, which reads both.
  compute_total_area_sub_basin();
  compute_perimeter_sub_basin();
  // Perimeter over the circumference of a circle of equal area, so a circle gives 1. For 4 km2 and
  // 10 km: 2 * sqrt(4 * pi) is about 7.09, and the coefficient about 1.41.
  compactness_coefficient =
      static_cast<float>(perimeter / (2.0 * std::sqrt(total_area * std::numbers::pi)));

  // Opened only once the values are ready: a cell with too few values throws before this file is
  // touched.
  TextFileWriter out(drainage_basin->file_name(".avrg_caract"));
  characteristic_line(out, "Area", total_area, "[km2]");
  characteristic_line(out, "Perimeter", perimeter, "[km]");
  characteristic_line(out, "Average slope", average_slope, "[-]");
  characteristic_line(out, "Compactness coefficient (Gravelius)", compactness_coefficient, "");
  if (has_landuse) {
    for (std::size_t k = 0; k < landuse_class_areas.size(); ++k)
      landuse_line(out, "Fraction of landuse ", static_cast<std::int32_t>(k + 1),
                   landuse_class_areas[k]);
  }
  out.close();
}

// Works on the cells whose subbasin_number equals number, in local sums that leave the catchment's
// members alone. The 8-bit type limits number to 127. The mode chooses both the end of the file
// name and the heading.
void SUB_BASIN::write_sub_basin_directories(std::string_view directory, std::string_view mode,
                                            std::int8_t number) {
  log_line("Evaluation et écriture des caractéristiques moyennes pour le sous bassin" +
           integer_to_text(number));
  std::vector<double> classes;
  if (has_landuse) classes.assign(landuse_class_count(basin_nodes, river_nodes), 0.0);
  std::int64_t cells = 0;
  double slopes = 0.0;
  float lag_max = 0.0F;
  float lag_min = kLargestReal;
  float altitude_max = 0.0F;
  float altitude_min = kLargestReal;
  // Hillslope and river cells go through the same body and weigh equally in the mean, the extremes
  // and the area.
  for (const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN* list : {&basin_nodes, &river_nodes}) {
    for (const NODE_2D_FD_BASIN* p : list->in_use()) {
      if (p->subbasin_number != number) continue;
      if (has_landuse) add_landuse(classes, *p);
      ++cells;
      slopes += characteristic_value(*p, 1, "sub-basin characteristics");
      const auto lag = static_cast<float>(characteristic_value(*p, 6, "sub-basin characteristics"));
      const auto altitude =
          static_cast<float>(characteristic_value(*p, 0, "sub-basin characteristics"));
      if (lag > lag_max) lag_max = lag;
      if (lag < lag_min) lag_min = lag;
      if (altitude > altitude_max) altitude_max = altitude;
      if (altitude < altitude_min) altitude_min = altitude;
    }
  }
  const auto mean_slope = static_cast<float>(slopes / static_cast<double>(cells));
  // Cell count times cell size, in km2: 250 cells of 100 m by 100 m give 2 500 000 m2, or 2.5. The
  // cast comes first so that the product is formed in double.
  const double area = static_cast<double>(cells) * cell_dx * cell_dy / 1000000.0;
  const double zone_perimeter = compute_zone_perimeter_sub_basin(number);
  const auto compactness =
      static_cast<float>(zone_perimeter / (2.0 * std::sqrt(std::numbers::pi * area)));

  std::string folder = sub_basin_directory(directory, number);
  // A negative result counts as failure and stops here, since the file below goes inside this
  // folder.
  if (make_directory(folder, true) < 0) {
    log_line("Error: the directory was not created!");
    throw IoError(folder, "the sub-basin directory was not created");
  }
  // The mode is added as given, blanks included. "SubBasin" yields
  // simul_subbasin.avrg_caractSubBasin, the very name write_concentration_times_sub_basin looks
  // for.
  TextFileWriter out(concat_path(folder, "") + "simul_subbasin.avrg_caract" + std::string(mode));
  // Trimmed for the comparisons only, so a blank-padded mode still finds its heading. Any other
  // mode gets no heading, just the values.
  const std::string_view m = without_trailing_blanks(mode);
  if (m == "SubBasin") {
    out.write_line(
        "This file gathers all the mean information of the sub-basins as represented in .sub "
        "files");
  } else if (m == "WholeHydroSubBasin") {
    out.write_line(
        "This file gathers all the mean information of the sub-basins in the hydrological sense");
    out.write_line("i.e. the internal is the outlet of the new partial catchment");
  }
  characteristic_line(out, "Area", area, "[km2]");
  characteristic_line(out, "Perimeter", zone_perimeter, "[km]");
  characteristic_line(out, "Average slope", mean_slope, "[-]");
  characteristic_line(out, "Compactness coefficient (Gravelius)", compactness, "");
  characteristic_line(out, "Max lag time", lag_max, "[sec]");
  characteristic_line(out, "Min lag time", lag_min, "[sec]");
  characteristic_line(out, "Max altitude", altitude_max, "[m]");
  characteristic_line(out, "Min altitude", altitude_min, "[m]");
  if (has_landuse) {
    // As many lines as the catchment has classes (slot 15's count).
    for (std::size_t k = 0; k < landuse_class_areas.size(); ++k)
      landuse_line(out, "Fraction of landuse n ", static_cast<std::int32_t>(k + 1),
                   k < classes.size() ? classes[k] : 0.0);
  }
  out.close();
}

// Needs the folders and "SubBasin" files of sub-basins 1 to count to exist already. Since it
// appends, each further run on the same files adds another pair of lines.
void SUB_BASIN::write_concentration_times_sub_basin(std::int32_t count, const QUOR_REAL_2D& times,
                                                    const QUOR_REAL_2D& numbers,
                                                    std::string_view directory) {
  log_line("Ecriture des temps min et max de concentration pour chaque sous bassin.");
  // The loops below use one (i, j) for both grids, with bounds taken from numbers alone, so the
  // shapes must agree.
  if (times.nbx != numbers.nbx || times.nby != numbers.nby)
    throw ArgumentError("concentration times: the time grid has " + std::to_string(times.nbx) +
                        " x " + std::to_string(times.nby) + " cells, the number grid " +
                        std::to_string(numbers.nbx) + " x " + std::to_string(numbers.nby));
  // Every file first: a missing one stops the step before anything is added.
  std::vector<std::string> files;
  for (std::int32_t n = 1; n <= count; ++n) {
    const std::string folder = sub_basin_directory(directory, n);
    if (!directory_exists(folder)) throw IoError(folder, "the sub-basin directory does not exist");
    files.push_back(concat_path(folder, "simul_subbasin.avrg_caractSubBasin"));
    if (!file_exists(files.back()))
      throw IoError(files.back(), "the sub-basin file does not exist");
  }
  for (std::int32_t n = 1; n <= count; ++n) {
    // The number grid holds reals. Whole numbers up to 2^24 are exact in float, so the equality
    // test below is reliable in that range.
    const auto wanted = static_cast<float>(n);
    float most = 0.0F;
    float least = kLargestReal;
    for (std::int32_t i = 1; i <= numbers.nbx; ++i) {
      for (std::int32_t j = 1; j <= numbers.nby; ++j) {
        if (numbers.value(i, j) != wanted) continue;
        const float t = times.value(i, j);
        // Two separate tests, not an else-if: a sub-basin with a single cell at 500 s must set
        // both most and least to 500.
        if (t > most) most = t;
        if (t < least) least = t;
      }
    }
    // Sub-basin n has its path at index n - 1. Append mode keeps the characteristics already in
    // the file.
    TextFileWriter out(files[static_cast<std::size_t>(n - 1)], TextFileWriter::Mode::append);
    characteristic_line(out, "Temps de concentration max", most, "[sec]");
    characteristic_line(out, "Temps de concentration min", least, "[sec]");
    out.close();
  }
}

}  // namespace vorozo
