// Polylines meeting a real array: elevations imprinted along a line, the
// selected cells as square polygons carrying their values, and whether a
// polygon covers another value than a given one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/zone.hpp"
#include "parameters/param.hpp"

namespace vorozo {

// ---- Imprinting ------------------------------------------------------------------------

void QUOR_REAL_2D::imprint_vector_real_2d(const VECTOR& polyline) {
  if (nbx <= 0 || nby <= 0 || !values.allocated() || values.size() < cell_count()) return;
  if (polyline.nb_vertices() == 0) return;
  // Vertices at most half a cell apart; only the cells holding one are
  // visited, so a line along a cell boundary reaches the cells on one side.
  const double s = std::min(dx, dy) / 2.0;
  VECTOR p;
  p.copy_vector(polyline);
  p.densify_vector(s, true);
  const SEGMENT_PTR* node = p.first();
  for (std::int32_t k = 0; k < p.nb_vertices() && node != nullptr; ++k, node = node->next) {
    const std::int32_t i = cell_index(node->vertex->x, origx, dx);
    const std::int32_t j = cell_index(node->vertex->y, origy, dy);
    if (i < 1 || i > nbx || j < 1 || j > nby) continue;
    const VERTEX centre(cell_centre(i, origx, dx), cell_centre(j, origy, dy));
    double d = 0.0;
    SEGMENT_PTR* segment = p.project_point_vector(centre.x, centre.y, nullptr, nullptr, &d, 1);
    if (segment == nullptr || segment->next == nullptr || !(d - s < 1e-8)) continue;
    VERTEX foot;
    centre.project_on_segment_vertex(*segment, &foot);
    const VERTEX& a = *segment->vertex;
    const VERTEX& b = *segment->next->vertex;
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    // Signed, so that a centre beyond the line's start is left alone as one
    // beyond its end is, rather than taking the elevation of its mirror.
    const double along = std::hypot(foot.x - a.x, foot.y - a.y);
    const bool behind = (foot.x - a.x) * (b.x - a.x) + (foot.y - a.y) * (b.y - a.y) < 0.0;
    const double t = (behind ? -along : along) / length;
    if (t >= 0.0 && t <= 1.0) value(i, j) = static_cast<float>((1.0 - t) * a.z + t * b.z);
  }
}

void QUOR_REAL_2D::imprint_zone_real_2d(const ZONE& zone) {
  for (const auto& v : zone.vectors) {
    if (v && v->used) imprint_vector_real_2d(*v);
  }
}

void QUOR_REAL_2D::imprint_zones_real_2d(const ZONES& zones) {
  for (const auto& zone : zones.zones) {
    if (zone && zone->used) imprint_zone_real_2d(*zone);
  }
}

// ---- Cells to square polygons -----------------------------------------------------------

void QUOR_REAL_2D::cells_to_square_zones_real_2d(ZONES& zones, std::string_view attribute,
                                                 bool use_mask, bool world_coordinates,
                                                 bool reuse_polygons, std::int16_t decimals) const {
  if (nbx <= 0 || nby <= 0) return;
  if (!values.allocated() || values.size() < cell_count()) {
    throw ArgumentError("cells_to_square_zones_real_2d: the array " + filename +
                        " has fewer values than cells");
  }
  // Refuses a count of decimals out of range before anything changes.
  static_cast<void>(real_to_text(0.0F, decimals));
  // No mask: every cell counts.
  const bool masked = use_mask && mask.has_value();
  const auto taken = [&](std::int32_t i, std::int32_t j) {
    return !masked || (i <= mask->nx() && j <= mask->ny() && mask->selected(i, j));
  };
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= nbx; ++i) {
    for (std::int32_t j = 1; j <= nby; ++j) n += taken(i, j) ? 1 : 0;
  }
  if (reuse_polygons) {
    // Refused before anything changes.
    if (zones.zones.count() < n) {
      throw ArgumentError("cells_to_square_zones_real_2d: " + std::to_string(n) + " cells but " +
                          std::to_string(zones.zones.count()) + " zones to add their values to");
    }
    for (std::int32_t k = 1; k <= n; ++k) {
      const auto& zone = zones.zones(k);
      if (!zone || zone->vectors_with_values.count() < 1 || !zone->vectors_with_values(1) ||
          zone->vectors_with_values(1)->nb_groups() < 1) {
        throw ArgumentError("cells_to_square_zones_real_2d: zone " + std::to_string(k) +
                            " holds no polygon with values");
      }
    }
  } else {
    zones.zones.set_step(n);
  }
  const double shift_x = world_coordinates ? translx : 0.0;
  const double shift_y = world_coordinates ? transly : 0.0;
  std::int32_t k = 0;
  for (std::int32_t i = 1; i <= nbx; ++i) {
    for (std::int32_t j = 1; j <= nby; ++j) {
      if (!taken(i, j)) continue;
      ++k;
      std::shared_ptr<VECTOR_WITH_VALUES> square;
      if (reuse_polygons) {
        square = zones.zones(k)->vectors_with_values(1);
      } else {
        auto zone = std::make_shared<ZONE>();
        auto polygon = std::make_shared<VECTOR>();
        square = std::make_shared<VECTOR_WITH_VALUES>();
        square->init_vector_with_values(polygon, true, true);
        zone->vectors_with_values.add_to_list_of_vector_with_values(square);
        zones.zones.add_to_list_of_zone(zone);
        const double x0 = cell_centre(i, origx, dx) - dx / 2.0 + shift_x;
        const double y0 = cell_centre(j, origy, dy) - dy / 2.0 + shift_y;
        polygon->add_vertex_xyz_vector(x0, y0);
        polygon->add_vertex_xyz_vector(x0 + dx, y0);
        polygon->add_vertex_xyz_vector(x0 + dx, y0 + dy);
        polygon->add_vertex_xyz_vector(x0, y0 + dy);
        polygon->close_vector();
      }
      square->group(1).add_param(real_to_text(value(i, j), decimals), attribute, std::nullopt,
                                 false, 'N', decimals);
    }
  }
}

// ---- Polygon test ----------------------------------------------------------------------

bool QUOR_REAL_2D::other_value_in_polygon_real_2d(VECTOR& polygon, float v) {
  read_file_array(trim_blanks(filename), nullptr, true);
  QUOR_REAL_2D covered;
  covered.init_real_2d(get_header_array(0));
  // Both measures, so that a cell the polygon covers in part counts too.
  covered.cell_fractions_inside_vector_real_2d(polygon, 0.0, 0.0, 1.0F, true, true);
  const bool readable = values.allocated() && values.size() >= cell_count();
  for (std::int32_t i = 1; i <= nbx && readable; ++i) {
    for (std::int32_t j = 1; j <= nby; ++j) {
      if (covered.value(i, j) > 0.0F && !(value(i, j) == v)) return true;
    }
  }
  return false;
}

}  // namespace vorozo
