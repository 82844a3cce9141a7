// Zones and points read from shapefile sets: records as the polylines of
// zones, point records as vertices, and a polygon set turned into a vector
// file (the exports are in shapefile_export.cpp).
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/shapefile/shapefile.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

std::string numbered(std::string_view prefix, std::int32_t n) {
  return std::string(prefix) + remove_blanks(integer_to_text(n));
}

// ---- Import ---------------------------------------------------------------------

// Points a to b (from 1) of part k (from 1); b < a for a part without
// points, also for parts that a record made in memory gets wrong.
struct PartRange {
  std::int32_t a;
  std::int32_t b;
};

PartRange part_range(const WSPOLYLINE& r, std::int32_t k) {
  const std::int32_t p = r.nb_parts;
  const std::int32_t n =
      std::min<std::int32_t>(r.nb_points, static_cast<std::int32_t>(r.points.size()));
  if (p == 1) return {1, n};
  if (k < 1 || k > p || static_cast<std::size_t>(p) > r.parts.size()) return {1, 0};
  const std::int32_t a = r.parts[static_cast<std::size_t>(k - 1)] + 1;
  const std::int32_t b = k < p ? r.parts[static_cast<std::size_t>(k)] : n;
  if (a < 1 || b > n) return {1, 0};
  return {a, b};
}

void add_point(VECTOR& v, const WSPOLYLINE& r, const std::vector<double>* z, std::int32_t j) {
  const ShapePoint& p = r.points[static_cast<std::size_t>(j - 1)];
  if (z) {
    v.add_vertex_xyz_vector(p.x, p.y, (*z)[static_cast<std::size_t>(j - 1)]);
  } else {
    v.add_vertex_xyz_vector(p.x, p.y);
  }
}

// The parts of a record as polylines; `taken` receives each new polyline
// when it enters its list (in part mode at once, in merge mode at the end).
void add_shape_parts(const WSPOLYLINE& r, const std::vector<double>* z, bool merge,
                     const std::function<void(const std::shared_ptr<VECTOR>&)>& taken) {
  const std::int32_t p = r.nb_parts;
  if (p < 1) return;
  if (z && z->size() < r.points.size()) z = nullptr;
  if (!merge || p == 1) {
    for (std::int32_t k = 1; k <= p; ++k) {
      auto v = std::make_shared<VECTOR>();
      taken(v);
      v->name = numbered("part_", k);
      const auto [a, b] = part_range(r, k);
      if (b < a) continue;
      const ShapePoint& first = r.points[static_cast<std::size_t>(a - 1)];
      const ShapePoint& last = r.points[static_cast<std::size_t>(b - 1)];
      if (first.x == last.x && first.y == last.y) {
        for (std::int32_t j = a; j < b; ++j) add_point(*v, r, z, j);
        if (v->nb_vertices() > 0) v->close_vector();
      } else {
        for (std::int32_t j = a; j <= b; ++j) add_point(*v, r, z, j);
      }
    }
    return;
  }
  // Merge mode. A multipatch's parts count as open lines.
  const std::int32_t type = r.shape_type();
  const bool polygon =
      type == shapefile::kPolygon || type == shapefile::kPolygonM || type == shapefile::kPolygonZ;
  auto v = std::make_shared<VECTOR>();
  std::shared_ptr<VERTEX> w;  // the last point kept of the first ring that keeps points
  for (std::int32_t k = 1; k <= p; ++k) {
    const auto [a, b] = part_range(r, k);
    if (b < a) continue;
    if (!w) {  // the outline starts here: the ring without its closing point
      for (std::int32_t j = a; j <= (polygon ? b - 1 : b); ++j) add_point(*v, r, z, j);
      if (v->nb_vertices() > 0) w = v->last()->vertex;
      continue;
    }
    add_point(*v, r, z, a);
    const std::shared_ptr<VERTEX> start = v->last()->vertex;
    v->last()->previous->edge = false;  // the link into the new part
    if (polygon) {
      for (std::int32_t j = a + 1; j < b; ++j) add_point(*v, r, z, j);
      v->add_vertex_vector(start);
      v->add_vertex_vector(w);
      v->last()->previous->edge = false;  // the link back
    } else {
      for (std::int32_t j = a + 1; j <= b; ++j) add_point(*v, r, z, j);
    }
  }
  if (polygon && v->nb_vertices() > 0) v->close_vector();
  taken(v);
}

// How many polylines add_shape_parts makes of a record: its list grows once
// for all of them.
std::int32_t polylines_of_parts(const WSPOLYLINE& r, bool merge) {
  return merge && r.nb_parts > 1 ? 1 : r.nb_parts;
}

const std::vector<double>* elevations_of(const SHAPES& s) {
  const auto* z = dynamic_cast<const WSPOLYLINEZ*>(&s);
  return z ? &z->z_values : nullptr;
}

// The set of a stem; ArgumentError for a column outside its table and
// FileContentError for a table shorter than its records, when cells are read.
void read_set(SHAPEFILE& set, std::string_view stem, bool cells,
              std::optional<std::int32_t> column = {}) {
  set.read_shapefile(stem);
  if (!cells) return;
  const std::string dbf = shapefile::file_of_stem(stem, ".dbf");
  if (column && (*column < 1 || *column > set.dbf.field_count())) {
    throw ArgumentError(dbf + ": column " + std::to_string(*column) + " is not one of the " +
                        std::to_string(set.dbf.field_count()) + " fields");
  }
  if (set.dbf.record_count() < set.main.nb_records) {
    throw FileContentError(dbf, 0,
                           "the table holds " + std::to_string(set.dbf.record_count()) +
                               " rows for " + std::to_string(set.main.nb_records) + " records");
  }
}

// The vertex of a point record, with its z for PointZ; null for a null
// record or one of another type.
std::shared_ptr<VERTEX> point_vertex(const SHAPES& s) {
  if (s.is_null) return nullptr;
  if (const auto* p = dynamic_cast<const WSPOINT*>(&s)) return std::make_shared<VERTEX>(p->x, p->y);
  if (const auto* pz = dynamic_cast<const WSPOINTZ*>(&s)) {
    return std::make_shared<VERTEX>(pz->x, pz->y, pz->z);
  }
  return nullptr;
}

// Empties the list and makes it grow once for n zones.
void restart(DYNAMIC_LIST_OF_ZONE& zones, std::int32_t n) {
  zones.reset_list_of_zone();
  zones.set_step(n);
}

std::shared_ptr<ZONE> new_zone(DYNAMIC_LIST_OF_ZONE& zones, std::string name) {
  auto zone = std::make_shared<ZONE>();
  zone->name = std::move(name);
  zones.grow_list_of_zone(1);
  zones(zones.count()) = zone;
  return zone;
}

}  // namespace

void DYNAMIC_LIST_OF_VECTOR::add_shape_parts_list_of_vector(const WSPOLYLINE& record,
                                                            const std::vector<double>* elevations,
                                                            bool merge) {
  set_step(polylines_of_parts(record, merge));
  add_shape_parts(record, elevations, merge,
                  [this](const std::shared_ptr<VECTOR>& v) { add_to_list_of_vector(v); });
}

void DYNAMIC_LIST_OF_VECTOR_WITH_VALUES::add_shape_parts_list_of_vector_with_values(
    const WSPOLYLINE& record, const std::vector<double>* elevations, bool merge) {
  set_step(polylines_of_parts(record, merge));
  add_shape_parts(record, elevations, merge, [this](const std::shared_ptr<VECTOR>& v) {
    auto item = std::make_shared<VECTOR_WITH_VALUES>();
    item->init_vector_with_values(v, true);
    add_to_list_of_vector_with_values(item);
  });
}

void ZONES::import_shapefile_zones(std::string_view stem, std::optional<std::int32_t> column,
                                   bool merge) {
  SHAPEFILE set;
  read_set(set, stem, column.has_value(), column);
  const std::int32_t n = set.main.nb_records;
  restart(zones, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::shared_ptr<ZONE> zone =
        new_zone(zones, column ? std::string(trim_trailing_blanks(set.dbf.cell(i, *column).text()))
                               : numbered("zone_", i));
    const SHAPES& s = set.main.shape(i);
    if (const auto* line = dynamic_cast<const WSPOLYLINE*>(&s)) {
      zone->vectors.add_shape_parts_list_of_vector(*line, elevations_of(s), merge);
    }
  }
}

void ZONES::import_shapefile_values_zones(std::string_view stem, bool attributes, bool merge) {
  SHAPEFILE set;
  read_set(set, stem, attributes);
  const std::int32_t n = set.main.nb_records;
  restart(zones, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::shared_ptr<ZONE> zone = new_zone(zones, numbered("zone_", i));
    const SHAPES& s = set.main.shape(i);
    if (const auto* line = dynamic_cast<const WSPOLYLINE*>(&s)) {
      zone->vectors_with_values.add_shape_parts_list_of_vector_with_values(*line, elevations_of(s),
                                                                           merge);
    }
  }
  if (!attributes) return;
  const DBF_FILE& table = set.dbf;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= table.field_count(); ++j) {
      const DBF_FIELD_HEADER& field = table.description(j);
      const std::string name = clean_text(field.name);
      const std::string value = table.cell(i, j).text().substr(0, 255);
      for (const auto& item : zones(i)->vectors_with_values) {
        item->group(1).add_param(value, name, std::nullopt, true, field.type_letter,
                                 field.decimals);
      }
    }
  }
}

void ZONES::convert_shapefile_zones(std::string_view shapefile_stem, std::string_view vector_file) {
  SHAPEFILE set;
  read_set(set, shapefile_stem, false);
  restart(zones, set.main.nb_records);
  if (set.main.header.shape_type == shapefile::kPolygon) {
    for (std::int32_t i = 1; i <= set.main.nb_records; ++i) {
      const std::shared_ptr<ZONE> zone = new_zone(zones, numbered("shape_", i));
      const auto& r = dynamic_cast<const WSPOLYLINE&>(set.main.shape(i));
      zone->vectors.set_step(r.nb_parts);
      for (std::int32_t j = 1; j <= r.nb_parts; ++j) {
        auto v = std::make_shared<VECTOR>(VECTOR::declared_values);
        zone->vectors.add_to_list_of_vector(v);
        v->name = numbered("part_", j);
        const auto [a, b] = part_range(r, j);
        for (std::int32_t k = a; k <= b; ++k) {
          const ShapePoint& p = r.points[static_cast<std::size_t>(k - 1)];
          append_vertex_to_vector(*v, p.x, p.y);
        }
      }
    }
  }
  write_zones(vector_file, 0.0, 0.0, true);
}

void DYNAMIC_LIST_OF_VERTEX::read_shapefile_list_of_vertex(std::string_view stem) {
  SHAPEFILE set;
  read_set(set, clean_text(stem), false);
  reset_list_of_vertex();
  set_step(set.main.nb_records);
  for (std::int32_t i = 1; i <= set.main.nb_records; ++i) {
    if (std::shared_ptr<VERTEX> vertex = point_vertex(set.main.shape(i))) {
      add_to_list_of_vertex(std::move(vertex));
    }
  }
}

void DYNAMIC_LIST_OF_VERTEX_WITH_VALUES::read_shapefile_points_with_values(std::string_view stem,
                                                                           bool values) {
  SHAPEFILE set;
  read_set(set, clean_text(stem), values);
  const DBF_FILE& table = set.dbf;
  reset_list_of_vertex_with_values();
  set_step(set.main.nb_records);
  for (std::int32_t i = 1; i <= set.main.nb_records; ++i) {
    std::shared_ptr<VERTEX> vertex = point_vertex(set.main.shape(i));
    if (!vertex) continue;
    auto item = std::make_shared<VERTEX_WITH_VALUES>();
    item->vertex = std::move(vertex);
    item->values.resize(1);
    if (values) {  // the element's own record's row
      DYNAMIC_LIST_OF_PARAM& group = item->values.front();
      for (std::int32_t k = 1; k <= table.field_count(); ++k) {
        group.add_param(table.cell(i, k).text().substr(0, 255), std::nullopt, std::nullopt, true);
        group.param(group.count()).name =
            std::string(trim_trailing_blanks(table.description(k).name));
      }
    }
    add_to_list_of_vertex_with_values(item);
  }
}

}  // namespace vorozo
