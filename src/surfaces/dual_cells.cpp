#include <cmath>
#include <cstdint>
#include <optional>

#include "geometry/vertex_operations.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo {

// ---- Triangle operations of the dual cells ----------------------------------------

std::optional<VERTEX> TRIANGLE::get_circumcentre_triangle() const {
  const VERTEX m1 = (*vertex1 + *vertex2) / 2.0;
  const VERTEX m2 = (*vertex2 + *vertex3) / 2.0;
  VERTEX d1 = *vertex2 - *vertex1;
  VERTEX d2 = *vertex3 - *vertex2;
  // Quarter turns: the directions of the perpendicular bisectors.
  d1 = VERTEX(-d1.y, d1.x);
  d2 = VERTEX(-d2.y, d2.x);
  VERTEX centre;
  if (!intersect_lines_2d(m1, m2, d1, d2, centre)) return std::nullopt;
  centre.z = 0.0;
  return centre;
}

namespace {

bool is_corner_of(const VERTEX* v, const TRIANGLE& t) {
  return v != nullptr && (v == t.vertex1.get() || v == t.vertex2.get() || v == t.vertex3.get());
}

}  // namespace

bool TRIANGLE::is_neighbour_triangle(const TRIANGLE& other) const {
  int shared = 0;
  for (const VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    for (const VERTEX* w : {other.vertex1.get(), other.vertex2.get(), other.vertex3.get()}) {
      if (v != nullptr && v == w) ++shared;
    }
  }
  return shared == 2;
}

std::int32_t TRIANGLE::get_common_vertices_triangle(const TRIANGLE& other, VERTEX*& first,
                                                    VERTEX*& second, VERTEX*& third) const {
  VERTEX** out[3] = {&first, &second, &third};
  for (VERTEX** o : out) *o = nullptr;
  std::int32_t front = 0;
  std::int32_t back = 2;
  for (VERTEX* v : {vertex1.get(), vertex2.get(), vertex3.get()}) {
    if (is_corner_of(v, other)) {
      *out[front++] = v;
    } else {
      *out[back--] = v;
    }
  }
  return front;
}

bool TRIANGLE::is_oriented_edge_triangle(const VERTEX* p, const VERTEX* q) const {
  if (p == nullptr || q == nullptr) return false;
  const VERTEX* a = vertex1.get();
  const VERTEX* b = vertex2.get();
  const VERTEX* c = vertex3.get();
  return (p == a && q == b) || (p == b && q == c) || (p == c && q == a);
}

double TRIANGLE::area_triangle(std::optional<bool> absolute) const {
  const VERTEX& a = *vertex1;
  const VERTEX& b = *vertex2;
  const VERTEX& c = *vertex3;
  const double area = 0.5 * ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x));
  return absolute.value_or(true) ? std::fabs(area) : area;
}

}  // namespace vorozo
