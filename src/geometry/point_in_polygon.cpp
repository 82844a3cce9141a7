// Point in polygon, in zone and on polyline: operations of VERTEX.
#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/turn_tests.hpp"
#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// Coincidence on the horizontal through the point.
constexpr double inside_tolerance = 1e-8;

}  // namespace

bool VERTEX::isinside_vector_vertex(VECTOR& vector) const {
  if (!vector.closed()) return false;
  if (vector.orientation == 0) vector.compute_area_vector();
  const std::int8_t sense = vector.orientation;
  // The crossings' x, reused from call to call by each thread.
  thread_local std::vector<double> crossings;
  crossings.clear();
  SEGMENT_PTR* node = vector.first();
  for (std::int32_t i = 0; i < vector.nb_segments(); ++i, node = node->next) {
    const VERTEX& a = *node->vertex;
    const VERTEX& b = *node->next->vertex;
    // The crossing rules take an end within the tolerance of the line as on
    // it: the segments such an end starts or ends are looked at too, or its
    // crossing would be lost and the inside flip around it.
    if (y < std::min(a.y, b.y) - inside_tolerance || y > std::max(a.y, b.y) + inside_tolerance) {
      continue;
    }
    // A repeated vertex is one vertex.
    if (negligible_segment(*node, inside_tolerance)) continue;
    VERTEX first;
    VERTEX second;
    int count = 0;
    if (intersect_axis_line_segment(*node, y, first, second, count, 1, sense, inside_tolerance)) {
      crossings.push_back(first.x);
      if (count == 2) crossings.push_back(second.x);
    }
  }
  if (crossings.empty()) return false;
  std::sort(crossings.begin(), crossings.end());
  if (x < crossings.front() || x > crossings.back()) return false;
  for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
    // Pairs numbered from 1: the first holding x decides, odd is inside.
    if (crossings[k] <= x && x <= crossings[k + 1]) return k % 2 == 0;
  }
  return false;
}

bool VERTEX::isinside_zone_vertex(const ZONE& zone) const {
  bool inside = false;
  for (const auto& vector : zone.vectors) {
    if (vector && isinside_vector_vertex(*vector)) inside = !inside;
  }
  return inside;
}

bool VERTEX::ison_vector_vertex(VECTOR& vector, SEGMENT_PTR** segment) const {
  bool on = false;
  if (segment != nullptr) *segment = nullptr;
  SEGMENT_PTR* node = vector.first();
  for (std::int32_t i = 0; i < vector.nb_segments(); ++i, node = node->next) {
    const XYZ t = node->tangent_segment();
    const double length = node->length;
    const VERTEX& a = *node->vertex;
    const double l = a.distance_to_vertex(*this);
    XYZ d{0.0, 0.0, 0.0};
    if (l > 0.0 && a.dimension == 2) {
      d = {(x - a.x) / l, (y - a.y) / l, 0.0};
    } else if (l > 0.0 && a.dimension == 3) {
      d = {(x - a.x) / l, (y - a.y) / l, (z - a.z) / l};
    }
    // Signed components: a point behind the start or mirrored across an
    // axis has the opposite direction.
    const double limit = length * 1e-8;
    if (std::fabs(t[0] - d[0]) < limit && std::fabs(t[1] - d[1]) < limit && length >= l) {
      if (!on && segment != nullptr) *segment = node;
      on = true;
    }
  }
  return on;
}

}  // namespace vorozo
