// What the targets of the polyline readers compare: a polyline read back
// against the one first read, its vertices by `near` (exact, or to the
// decimals a file keeps), everything else exactly.
#pragma once

#include "fuzz_support.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"

namespace vorozo::fuzz {

inline bool same_line(const LINE_PROPERTIES& a, const LINE_PROPERTIES& b) {
  return a.colour == b.colour && a.width == b.width && a.line_int_1 == b.line_int_1 &&
         a.line_flag_1 == b.line_flag_1 && a.line_flag_2 == b.line_flag_2 &&
         a.line_flag_3 == b.line_flag_3 && a.line_int_2 == b.line_int_2 &&
         a.line_flag_4 == b.line_flag_4;
}

template <class Near>
bool same_legend(const LEGEND_PROPERTIES& a, const LEGEND_PROPERTIES& b, Near near) {
  return a.text == b.text && a.legend_int == b.legend_int && near(a.x, b.x) && near(a.y, b.y) &&
         a.legend_flag_1 == b.legend_flag_1 && a.legend_flag_2 == b.legend_flag_2 &&
         a.font == b.font && a.font_size == b.font_size && a.colour == b.colour &&
         a.legend_flag_3 == b.legend_flag_3;
}

// The vertices in order, their dimension, and whether the polyline is closed.
template <class Near>
bool same_vertices(const VECTOR& a, const VECTOR& b, Near near) {
  if (a.nb_vertices() != b.nb_vertices() || a.closed() != b.closed()) return false;
  const SEGMENT_PTR* p = a.first();
  const SEGMENT_PTR* q = b.first();
  for (std::int32_t i = 0; i < a.nb_vertices(); ++i, p = p->next, q = q->next) {
    if (p == nullptr || q == nullptr) return p == q;
    const VERTEX& u = *p->vertex;
    const VERTEX& v = *q->vertex;
    if (u.dimension != v.dimension || !near(u.x, v.x) || !near(u.y, v.y)) return false;
    if (u.dimension == 3 && !near(u.z, v.z)) return false;
  }
  return true;
}

// A polyline of a vector file: its name, vertices and properties.
template <class Near>
bool same_polyline(const VECTOR& a, const VECTOR& b, Near near) {
  return a.name == b.name && a.used == b.used && same_vertices(a, b, near) &&
         same_line(a.line, b.line) && same_legend(a.legend, b.legend, near);
}

// Zones, names and polylines in order (polylines with values after the
// plain ones, as the files hold them), and the translation.
template <class Near>
bool same_zones(const ZONES& a, const ZONES& b, Near near) {
  if (!near(a.translation_x, b.translation_x) || !near(a.translation_y, b.translation_y) ||
      a.zones.count() != b.zones.count())
    return false;
  for (std::int32_t z = 1; z <= a.zones.count(); ++z) {
    const ZONE& x = *a.zones(z);
    const ZONE& y = *b.zones(z);
    if (x.name != y.name) return false;
    std::vector<const VECTOR*> u, v;
    for (const auto& p : x.vectors) u.push_back(p.get());
    for (const auto& p : x.vectors_with_values) u.push_back(p->vector.get());
    for (const auto& p : y.vectors) v.push_back(p.get());
    for (const auto& p : y.vectors_with_values) v.push_back(p->vector.get());
    if (u.size() != v.size()) return false;
    for (std::size_t k = 0; k < u.size(); ++k) {
      if (!same_polyline(*u[k], *v[k], near)) return false;
    }
  }
  return true;
}

inline bool exactly(double a, double b) {
  return a == b || (a != a && b != b);
}

// Six decimals: the F15.6 fields of the vector files.
inline bool six_decimals(double a, double b) {
  return close_to_decimals(a, b, 6);
}

}  // namespace vorozo::fuzz
