/*
 * Computes boxes, finds nearest vertices and detects duplicate polylines, for a single polyline, a
 * zone or a whole set. The zone and set methods reach either kind of polyline through polyline_at
 * and polyline_count, so one loop serves both lists, and they combine the results of the
 * per-polyline functions. Two polylines count as duplicates when their first segments coincide
 * within the tolerance, whatever follows. The duplicate test reads the used flags and
 * unselect_duplicates_zones clears them while it runs, so the order in which polylines are visited
 * decides which one remains used.
 */
#include "geometry/zone_queries.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <vector>

#include "core/error.hpp"
#include "geometry/vertex_operations.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

namespace {

// Starting distance of the nearest-vertex searches: a vertex has to lie nearer than this to be
// chosen, and callers get this value back when none does.
constexpr double far_away = 1e100;

void widen(double& x_min, double& x_max, double& y_min, double& y_max, double a_min, double a_max,
           double b_min, double b_max) {
  x_min = std::min(x_min, a_min);
  x_max = std::max(x_max, a_max);
  y_min = std::min(y_min, b_min);
  y_max = std::max(y_max, b_max);
}

// The polyline at one position of a zone's list of the chosen kind.
const VECTOR* polyline_at(const ZONE& zone, std::int32_t position, bool with_values) {
  // Gives a borrowed pointer, null for an empty entry or an item without a polyline; the zone's
  // list remains the holder.
  if (with_values) {
    const auto& item = zone.vectors_with_values(position);
    return item ? item->vector.get() : nullptr;
  }
  return zone.vectors(position).get();
}

std::int32_t polyline_count(const ZONE& zone, bool with_values) {
  return with_values ? zone.vectors_with_values.count() : zone.vectors.count();
}

// Whether polyline q makes p (first segment a-b) a duplicate.
bool shares_first_segment(const VERTEX& a, const VERTEX& b, const VECTOR& q) {
  // An unused polyline makes nothing a duplicate. The vertex count is tested first because the
  // lines below need a second node.
  if (!q.used || q.nb_vertices() < 2) return false;
  const VERTEX& c = *q.first()->vertex;
  const VERTEX& d = *q.first()->next->vertex;
  // Direction does not matter: a segment from (0, 0) to (5, 0) matches one from (5, 0) to (0, 0)
  // through the second pair of tests.
  return (equal_vertices_tolerance(a, c, true) && equal_vertices_tolerance(b, d, true)) ||
         (equal_vertices_tolerance(a, d, true) && equal_vertices_tolerance(b, c, true));
}

}  // namespace

// ---- Polylines --------------------------------------------------------------

void find_minmax_vector(const VECTOR& vector, double& x_min, double& x_max, double& y_min,
                        double& y_max) {
  // The box starts inverted, so the first vertex sets all four sides. A polyline without vertices
  // leaves it inverted, and widening another box with it then changes nothing.
  x_min = y_min = 1e300;
  x_max = y_max = -1e300;
  // When the points are available as coordinate arrays, the box comes straight from them and the
  // node chain is not walked.
  if (const VECTOR::PointArrays* p = vector.pending_points_()) {
    for (std::size_t i = 0; i < p->size(); ++i) {
      x_min = std::min(x_min, p->x[i]);
      x_max = std::max(x_max, p->x[i]);
      y_min = std::min(y_min, p->y[i]);
      y_max = std::max(y_max, p->y[i]);
    }
    return;
  }
  const SEGMENT_PTR* node = vector.first();
  for (std::int32_t i = 0; i < vector.nb_vertices() && node != nullptr; ++i) {
    const VERTEX& v = *node->vertex;
    x_min = std::min(x_min, v.x);
    x_max = std::max(x_max, v.x);
    y_min = std::min(y_min, v.y);
    y_max = std::max(y_max, v.y);
    node = node->next;
  }
}

std::shared_ptr<VERTEX> find_nearest_vertex_vector(const VECTOR& vector, double x,
                                                   std::optional<double> y,
                                                   const SEGMENT_PTR* start, const SEGMENT_PTR* end,
                                                   double* distance) {
  // With a start node the search covers the part of the chain from there on: in an open chain of 5
  // vertices, starting at the third visits 3, 4 and 5. The vertex count bounds the loop, which is
  // what stops a ring after one turn.
  const SEGMENT_PTR* node = start != nullptr ? start : vector.first();
  // An open chain ends at its last node; a ring, without an end, after one
  // turn.
  if (end == nullptr && !vector.closed()) end = vector.last();
  double best = far_away;
  const SEGMENT_PTR* best_node = nullptr;
  for (std::int32_t i = 0; i < vector.nb_vertices() && node != nullptr; ++i) {
    const VERTEX& v = *node->vertex;
    const double dx = x - v.x;
    double d = 0.0;
    if (y) {
      const double dy = *y - v.y;
      d = std::sqrt(dx * dx + dy * dy);
    } else {
      d = std::abs(dx);
    }
    // The strict comparison keeps the earliest of equally near vertices and passes over a distance
    // that is not a number.
    if (d < best) {
      best = d;
      best_node = node;
    }
    // Tested after the distance, so the end node itself takes part in the search. Nodes are
    // compared by address, so end must be a node of this same chain.
    if (node == end) break;
    node = node->next;
  }
  if (distance != nullptr) *distance = best;
  return best_node != nullptr ? best_node->vertex : nullptr;
}

bool equal_vertices_tolerance(const VERTEX& a, const VERTEX& b, bool with_tolerance) {
  return with_tolerance ? a.same_position_vertex(b, zone_point_tolerance) : equal_vertices(a, b);
}

// ---- Zones --------------------------------------------------------------------

void ZONE::find_minmax_zone(double& x_min, double& x_max, double& y_min, double& y_max,
                            bool with_values) const {
  // The first polyline found replaces the caller's values and later ones widen them, so whatever
  // the outputs held before never enters the box.
  bool first = true;
  const std::int32_t n = polyline_count(*this, with_values);
  for (std::int32_t j = 1; j <= n; ++j) {
    const VECTOR* polyline = polyline_at(*this, j, with_values);
    if (polyline == nullptr) continue;
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    find_minmax_vector(*polyline, a, b, c, d);
    if (first) {
      x_min = a;
      x_max = b;
      y_min = c;
      y_max = d;
      first = false;
    } else {
      widen(x_min, x_max, y_min, y_max, a, b, c, d);
    }
  }
}

void ZONES::find_minmax_zones(double& x_min, double& x_max, double& y_min, double& y_max,
                              bool with_values) const {
  bool first = true;
  for (const auto& zone : zones) {
    if (!zone) continue;
    // A zone without polylines boxes as nothing.
    double a = 1e300, b = -1e300, c = 1e300, d = -1e300;
    // The zone leaves these four values alone when it has no polyline of the kind, so they must
    // start as an inverted box that widens nothing. A set whose zones are all without such
    // polylines therefore yields the inverted box itself.
    zone->find_minmax_zone(a, b, c, d, with_values);
    if (first) {
      x_min = a;
      x_max = b;
      y_min = c;
      y_max = d;
      first = false;
    } else {
      widen(x_min, x_max, y_min, y_max, a, b, c, d);
    }
  }
}

std::shared_ptr<VERTEX> ZONES::find_nearest_vertex_zones(double x, std::optional<double> y) const {
  double best = far_away;
  std::shared_ptr<VERTEX> nearest;
  for (const auto& zone : zones) {
    if (!zone) continue;
    // A zone with plain polylines is searched through them only.
    const bool with_values = zone->vectors.count() <= 0;
    const std::int32_t n = polyline_count(*zone, with_values);
    for (std::int32_t j = 1; j <= n; ++j) {
      const VECTOR* polyline = polyline_at(*zone, j, with_values);
      if (polyline == nullptr) continue;
      double d = far_away;
      auto candidate = find_nearest_vertex_vector(*polyline, x, y, nullptr, nullptr, &d);
      // Strictly nearer, so on a tie the polyline met first in zone and list order keeps its
      // vertex. The used flags play no part in this search.
      if (candidate && d < best) {
        best = d;
        nearest = std::move(candidate);
      }
    }
  }
  return nearest;
}

// True means the polyline has no used twin and can stay selected. Empty entries and polylines of
// fewer than two vertices also give true, as they have no first segment to compare. The polyline's
// own used flag is not consulted.
bool ZONES::is_duplicate_vector_zones(std::int32_t zone_position, std::int32_t vector_position,
                                      bool with_values) const {
  const auto& owner = zones(zone_position);
  if (!owner) return true;
  const VECTOR* p = polyline_at(*owner, vector_position, with_values);
  if (p == nullptr || p->nb_vertices() < 2) return true;
  const VERTEX& a = *p->first()->vertex;
  const VERTEX& b = *p->first()->next->vertex;
  for (std::int32_t i = 1; i <= zones.count(); ++i) {
    const auto& zone = zones(i);
    if (!zone) continue;
    const std::int32_t n = polyline_count(*zone, with_values);
    for (std::int32_t j = 1; j <= n; ++j) {
      // Without this exclusion a used polyline would match itself.
      if (i == zone_position && j == vector_position) continue;
      const VECTOR* q = polyline_at(*zone, j, with_values);
      if (q != nullptr && shares_first_segment(a, b, *q)) return false;
    }
  }
  return true;
}

void ZONES::unselect_duplicates_zones(bool with_values) {
  // Every polyline of the chosen kind in zone and list order. The
  // candidates of a polyline are found through the x of their first
  // vertex, which must lie within the tolerance of the x of one of its
  // first two vertices; the test itself is is_duplicate_vector_zones's,
  // against the used flags as they stand at that moment.
  std::vector<VECTOR*> polylines;
  for (const auto& zone : zones) {
    if (!zone) continue;
    const std::int32_t n = polyline_count(*zone, with_values);
    for (std::int32_t j = 1; j <= n; ++j) {
      // Empty entries are stored as null too, and the loops below test for them. The cast serves
      // to clear the used flag, since polyline_at hands out const pointers.
      polylines.push_back(const_cast<VECTOR*>(polyline_at(*zone, j, with_values)));
    }
  }
  std::vector<std::size_t> by_x;
  by_x.reserve(polylines.size());
  for (std::size_t k = 0; k < polylines.size(); ++k) {
    const VECTOR* q = polylines[k];
    // Leaves out what can never match or be sorted: fewer than two vertices means no first
    // segment, and an x that is not a number would break the strict ordering that stable_sort and
    // lower_bound depend on.
    if (q != nullptr && q->nb_vertices() >= 2 && !std::isnan(q->first()->vertex->x)) {
      by_x.push_back(k);
    }
  }
  const auto key = [&](std::size_t k) { return polylines[k]->first()->vertex->x; };
  std::stable_sort(by_x.begin(), by_x.end(),
                   [&](std::size_t l, std::size_t r) { return key(l) < key(r); });

  const auto shares_with_one_near = [&](std::size_t self, double x, const VERTEX& a,
                                        const VERTEX& b) {
    // Wider than the tolerance: the window only has to hold every match.
    const double reach = 2.0 * zone_point_tolerance + std::abs(x) * 1e-12;
    auto it = std::lower_bound(by_x.begin(), by_x.end(), x - reach,
                               [&](std::size_t k, double v) { return key(k) < v; });
    for (; it != by_x.end() && key(*it) <= x + reach; ++it) {
      if (*it != self && shares_first_segment(a, b, *polylines[*it])) return true;
    }
    return false;
  };

  // Going forward with flags cleared at once keeps the last of a group. With three identical
  // polylines, the first sees the second and is cleared, the second sees the third and is cleared,
  // and the third finds no used twin and stays.
  for (std::size_t k = 0; k < polylines.size(); ++k) {
    VECTOR* p = polylines[k];
    if (p == nullptr || !p->used) continue;
    if (p->nb_vertices() < 2) continue;  // never a duplicate: stays used
    const VERTEX& a = *p->first()->vertex;
    const VERTEX& b = *p->first()->next->vertex;
    // Two windows are needed because a twin may run the other way, in which case its first vertex
    // lies at b instead of a.
    const bool duplicate = (!std::isnan(a.x) && shares_with_one_near(k, a.x, a, b)) ||
                           (!std::isnan(b.x) && shares_with_one_near(k, b.x, a, b));
    p->used = !duplicate;
  }
}

}  // namespace vorozo
