/*
 * Finds where a chain of segments meets a segment, another chain or a plane, which of its nodes is
 * nearest a point, and how far apart two segments lie. The chain searches follow next from a node
 * of the chain, after need_chain_. intersections_vector hands the other chain's segments one by
 * one to intersect_segment_vector, so the positions it gathers are measured along this chain.
 * project_point_vector keeps its best candidate in a NearestSegment.
 */
#include "geometry/intersections.hpp"

#include <cmath>

#include "core/dynamic_lists.hpp"
#include "geometry/geometry_lists.hpp"
#include "geometry/internal_helpers.hpp"
#include "geometry/vertex_operations.hpp"

namespace vorozo {

namespace {

using detail::planar_distance;

}  // namespace

double distance_between_segments(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out) {
  if (intersect_segments(s, t, out)) return 0.0;
  const VERTEX* ends[4] = {s.vertex.get(), t.vertex.get(), s.next->vertex.get(),
                           t.next->vertex.get()};
  // d[k] belongs to ends[k], so both arrays must keep the same order. The lines are endless: for
  // (0,0)-(1,0) and (5,1)-(6,1) all four distances are 1, and out becomes the first end, (0,0).
  const double d[4] = {distance_to_segment_line(*ends[0], t), distance_to_segment_line(*ends[1], s),
                       distance_to_segment_line(*ends[2], t),
                       distance_to_segment_line(*ends[3], s)};
  int best = 0;
  for (int k = 1; k < 4; ++k) {
    if (d[k] < d[best]) best = k;
  }
  out = VERTEX(ends[best]->x, ends[best]->y);
  return d[best];
}

// Stops at the first crossing in chain order, which need not be the one nearest the segment's
// start. On a hit the segment's twin becomes the node that starts the crossed piece of the chain;
// otherwise out and position stay as they were.
bool VECTOR::intersect_segment_vector(SEGMENT_PTR& segment, VERTEX& out, double* position) const {
  need_chain_();
  SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_segments_ && node != nullptr && node->next != nullptr; ++i) {
    VERTEX p;
    if (intersect_segments(*node, segment, p)) {
      segment.set_twin(node);
      if (position != nullptr) *position = node->position + planar_distance(*node->vertex, p);
      out = p;
      return true;
    }
    node = node->next;
  }
  return false;
}

bool VECTOR::intersect_segment_nearest_vector(const SEGMENT_PTR& segment, VERTEX& nearer,
                                              VERTEX& farther) const {
  need_chain_();
  const VERTEX& start = *segment.vertex;
  VERTEX first_point;
  double first_distance = 0.0;
  int found = 0;
  const SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_segments_ && node != nullptr && node->next != nullptr; ++i) {
    VERTEX p;
    if (intersect_segments(*node, segment, p)) {
      ++found;
      if (found == 1) {
        first_point = p;
        first_distance = planar_distance(start, p);
      } else if (found == 2) {
        // At equal distances the later crossing counts as nearer. A third crossing leaves both
        // points as set here but makes the result false, so they are meaningful only when true is
        // returned.
        const bool later_nearer = planar_distance(start, p) <= first_distance;
        nearer = later_nearer ? p : first_point;
        farther = later_nearer ? first_point : p;
      }
    }
    node = node->next;
  }
  return found == 2;
}

bool VECTOR::intersections_vector(VECTOR& other, DYNAMIC_LIST_OF_VERTEX& points,
                                  DYNAMIC_LIST_OF_DOUBLE& positions, bool insert) const {
  need_chain_();
  points.reset_list_of_vertex();
  positions.init_list_double();
  other.need_chain_();
  // Read before the loop, because an insertion adds to the chain being walked; at most one
  // crossing is taken in a pass.
  const std::int32_t n = other.nb_segments_;
  SEGMENT_PTR* node = other.first_;
  for (std::int32_t i = 0; i < n && node != nullptr && node->next != nullptr; ++i) {
    VERTEX p;
    double s = 0.0;
    if (intersect_segment_vector(*node, p, &s)) {
      auto v = std::make_shared<VERTEX>(p.x, p.y);
      points.add_to_list_of_vertex(v);
      if (insert) {
        node = other.insert_vertex_after_vector(v, node);
        node->position = s;
      }
      positions.append_list_double(s);
    }
    node = node->next;
  }
  return points.count() > 0;
}

bool VECTOR::intersect_plane_vector(const VERTEX& plane, VERTEX& out, double* position) const {
  need_chain_();
  const double a = plane.x;
  const double b = plane.y;
  const double c = plane.z;
  const SEGMENT_PTR* node = first_;
  for (std::int32_t i = 0; i < nb_segments_ && node != nullptr && node->next != nullptr; ++i) {
    const VERTEX& p = *node->vertex;
    const VERTEX& q = *node->next->vertex;
    // The plane is a*x + b*y + z + c = 0. With a = b = 0, c = -5 and z going from 2 to 8, den is 6
    // and t = 3/6 = 0.5, so the crossing has z = 5. A segment parallel to the plane gives den 0
    // and is passed over, even if it lies in it.
    const double den = a * (q.x - p.x) + b * (q.y - p.y) + (q.z - p.z);
    if (den != 0.0) {
      const double t = -(a * p.x + b * p.y + p.z + c) / den;
      if (t >= 0.0 && t <= 1.0) {
        out = VERTEX(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
        if (position != nullptr) *position = node->position + distance_3d(p, out);
        return true;
      }
    }
    node = node->next;
  }
  return false;
}

SEGMENT_PTR* VECTOR::project_point_vector(double x, std::optional<double> y, SEGMENT_PTR* start,
                                          SEGMENT_PTR* end, double* distance, int mode) const {
  need_chain_();
  const VERTEX point = y ? VERTEX(x, *y) : VERTEX(x);
  NearestSegment nearest;
  const auto consider_segment = [&](SEGMENT_PTR* node) { nearest.consider(point, *node); };
  const auto consider_vertex = [&](SEGMENT_PTR* node) {
    const double d = point.distance_to_vertex(*node->vertex);
    if (d < nearest.distance) {
      nearest.distance = d;
      nearest.node = node;
    }
  };
  if (first_ != nullptr && (mode == 1 || mode == 2)) {
    SEGMENT_PTR* node = start != nullptr ? start : first_;
    if (closed_ && start == nullptr && end == nullptr) {
      // The whole ring: every segment, or every vertex, once.
      for (std::int32_t i = 0; i < nb_vertices_; ++i, node = node->next) {
        if (mode == 1) {
          consider_segment(node);
        } else {
          consider_vertex(node);
        }
      }
    } else {
      SEGMENT_PTR* const e = end != nullptr ? end : last_;
      // Up to the end, the chain's last node, or one turn of a ring.
      std::int32_t step = 0;
      for (; node != e && node->next != nullptr && step < nb_vertices_; ++step) {
        if (mode == 1) {
          consider_segment(node);
        } else {
          consider_vertex(node);
        }
        node = node->next;
      }
      // The loop stops short of its last node. In mode 2 that node's vertex still counts; in mode
      // 1 the segment starting there counts only on a ring.
      if (mode == 2 && (node == e || node->next == nullptr)) {
        consider_vertex(node);
      } else if (mode == 1 && node == e && closed_) {
        consider_segment(node);
      }
    }
  }
  if (distance != nullptr) *distance = nearest.distance;
  return nearest.node;
}

}  // namespace vorozo
