#include "arrays/shapefile_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/selection_mask.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// Cells of margin on every side of a grid sized from the polygons.
constexpr std::int32_t margin_cells = 3;

std::int32_t cells_across(double extent, double d, const char* axis) {
  const double n = std::ceil(extent / d) + 2.0 * margin_cells;
  if (!(n <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
    throw ArgumentError(
        std::string("rasterize_shapefile_logical4_2d: the polygons span too many ") + axis +
        " cells for a grid");
  }
  return static_cast<std::int32_t>(n);
}

// Adds the crossings of one ring with the grid's centre lines, row by row.
void add_ring_crossings(VECTOR& ring, const HEADER_QUOR_ARRAY& grid,
                        std::vector<std::vector<double>>& crossings) {
  if (!ring.closed() || ring.nb_vertices() < 3) return;
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  ring.cut_by_grid_vector(grid, rows, columns);
  for (std::size_t j = 0; j < rows.size() && j < crossings.size(); ++j) {
    const SEGMENT_PTR* node = rows[j].first();
    for (std::int32_t k = 0; k < rows[j].nb_vertices(); ++k, node = node->next) {
      crossings[j].push_back(node->vertex->x);
    }
  }
}

// Sets true the cells whose centre lies inside an odd number of the closed
// polylines of each zone (its polylines with values with with_values), zone
// after zone; no cell is cleared. A record's outer rings, holes and islands
// in holes all come out right, which a fill that combines ring by ring
// misses.
void set_cells_inside_zones_logical4_2d(QUOR_LOGICAL4_2D& array, ZONES& zones, bool with_values) {
  if (array.nbx <= 0 || array.nby <= 0 || array.values.size() < array.cell_count()) return;
  const HEADER_QUOR_ARRAY grid = array.get_header_array(0);
  std::vector<std::vector<double>> crossings(static_cast<std::size_t>(array.nby));
  for (const auto& zone : zones.zones) {
    // The crossings of all of a zone's rings together, read two by two,
    // give the cells inside an odd number of them.
    for (auto& row : crossings) row.clear();
    if (with_values) {
      for (const auto& v : zone->vectors_with_values) {
        if (v && v->vector) add_ring_crossings(*v->vector, grid, crossings);
      }
    } else {
      for (const auto& v : zone->vectors) {
        if (v) add_ring_crossings(*v, grid, crossings);
      }
    }
    for (std::int32_t j = 1; j <= array.nby; ++j) {
      std::vector<double>& row = crossings[static_cast<std::size_t>(j - 1)];
      if (row.empty()) continue;
      std::sort(row.begin(), row.end());
      mark_between_crossings<std::int32_t>(row, grid.origx, grid.dx, array.nbx, &array.value(1, j),
                                           logical4_true);
    }
  }
}

}  // namespace

bool rasterize_shapefile_logical4_2d(QUOR_LOGICAL4_2D& array, std::string_view stem,
                                     HEADER_QUOR_GENERIC& header,
                                     std::optional<bool> attach_attributes,
                                     std::optional<std::int32_t> name_field) {
  const std::string_view name = trim_trailing_blanks(stem);
  ZONES zones;
  const bool with_values = attach_attributes.has_value();
  double x_min = std::numeric_limits<double>::infinity();
  double x_max = -std::numeric_limits<double>::infinity();
  double y_min = x_min;
  double y_max = x_max;
  if (with_values) {
    zones.import_shapefile_values_zones(name, *attach_attributes);
  } else {
    zones.import_shapefile_zones(name, name_field);
  }
  zones.find_minmax_zones(x_min, x_max, y_min, y_max, with_values);
  if (!(x_min <= x_max && y_min <= y_max)) return false;

  if (header.nbx == 0) {
    if (!(header.dx > 0.0 && header.dy > 0.0)) {
      throw ArgumentError(
          "rasterize_shapefile_logical4_2d: a grid sized from the polygons needs dx and dy above "
          "0");
    }
    header.nbx = cells_across(x_max - x_min, header.dx, "x");
    header.nby = cells_across(y_max - y_min, header.dy, "y");
    header.origx = x_min - margin_cells * header.dx;
    header.origy = y_min - margin_cells * header.dy;
  }
  if (header.origx > x_max || header.origy > y_max ||
      x_min > header.origx + header.nbx * header.dx ||
      y_min > header.origy + header.nby * header.dy) {
    return false;
  }
  array.init_logical4_2d(header);
  set_cells_inside_zones_logical4_2d(array, zones, with_values);
  array.write_file_array(name);
  return true;
}

}  // namespace vorozo
