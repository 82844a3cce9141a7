/*
 * Compares and measures vertices, crosses planar lines and segments, and edits the links of
 * segment chains. The crossing functions share one path: each segment becomes a start point with a
 * direction, line_parameters solves for the position along both, and the callers differ only in
 * which positions they accept. A segment is read from its node and the next one, so that next node
 * must exist. The chain functions change neighbouring links directly, which makes the order of
 * their assignments matter.
 */
#include "geometry/vertex_operations.hpp"

#include <algorithm>
#include <cmath>

namespace vorozo {

// Exact comparison without tolerance, governed by the dimension of a alone; any dimension other
// than 1 or 2 compares all three coordinates.
bool equal_vertices(const VERTEX& a, const VERTEX& b) {
  if (a.x != b.x) return false;
  if (a.dimension == 1) return true;
  if (a.y != b.y) return false;
  return a.dimension == 2 || a.z == b.z;
}

double angle_of_turn(const VERTEX& apex, const VERTEX& p, const VERTEX& q, bool signed_angle) {
  // A direction of length zero has no angle.
  const auto on_apex = [&apex](const VERTEX& v) {
    return v.x == apex.x && v.y == apex.y && v.z == apex.z;
  };
  // Keeps angle_between_directions from dividing by a zero length. The match is exact and includes
  // z whatever the dimension.
  if (on_apex(p) || on_apex(q)) return 0.0;
  return angle_between_directions(apex, p, q, signed_angle);
}

double distance_between_vertices(const VERTEX& a, const VERTEX& b, std::optional<int> dimension) {
  // The dimension of b is never consulted. Between (0, 0, 0) and (3, 4, 12) the result is 3, 5 or
  // 13 for dimensions 1, 2 and 3.
  const int d = dimension ? *dimension : a.dimension;
  const double dx = b.x - a.x;
  if (d == 1) return std::fabs(dx);
  const double dy = b.y - a.y;
  if (d == 2) return std::sqrt(dx * dx + dy * dy);
  const double dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double distance_from_vertex(const VERTEX& a, const VERTEX& b) {
  return distance_between_vertices(a, b);
}

double distance_to_segment_line(const VERTEX& p, const SEGMENT_PTR& segment, VERTEX* foot) {
  const VERTEX& a = *segment.vertex;
  const VERTEX& b = *segment.next->vertex;
  double fx = 0.0;
  double fy = 0.0;
  // Vertical and horizontal lines are handled apart because the general formula divides by b.x -
  // a.x and by the slope m.
  if (a.x == b.x) {
    fx = a.x;
    fy = p.y;
  } else if (a.y == b.y) {
    fx = p.x;
    fy = a.y;
  } else {
    const double m = (b.y - a.y) / (b.x - a.x);
    // Meets the line with its perpendicular through p, whose slope is -1 / m. For the line from
    // (0, 0) to (1, 1) and p = (2, 0), fx = 2 / 2 = 1 and fy = 1.
    fx = (p.x / m + p.y - a.y + a.x * m) / (1.0 / m + m);
    fy = a.y + m * (fx - a.x);
  }
  if (foot != nullptr) *foot = VERTEX(fx, fy, 0.0);
  return std::hypot(p.x - fx, p.y - fy);
}

namespace {

// The line (x, y) + t (dx, dy).
struct Line {
  double x, y, dx, dy;
};

Line segment_line(const SEGMENT_PTR& s) {
  const VERTEX& a = *s.vertex;
  const VERTEX& b = *s.next->vertex;
  // The direction is not scaled to unit length, so parameter 0 is the segment's start and 1 its
  // end.
  return {a.x, a.y, b.x - a.x, b.y - a.y};
}

// Parameters s (along c) and t (along a) of the crossing of a with c;
// false when the directions are parallel.
bool line_parameters(const Line& a, const Line& c, double& s, double& t) {
  const double det = a.dy * c.dx - a.dx * c.dy;
  // Catches lines that coincide and segments of zero length too. The test is exact, so nearly
  // parallel lines still yield a crossing, possibly far away.
  if (det == 0.0) return false;
  // For a from (0, 0) along (4, 0) and c from (1, -1) along (0, 2), det = -8, s = 0.5 and t =
  // 0.25, which meet at (1, 0).
  s = ((c.y - a.y) * a.dx - (c.x - a.x) * a.dy) / det;
  t = ((c.y - a.y) * c.dx - (c.x - a.x) * c.dy) / det;
  return true;
}

// The mean of the two parametric points.
VERTEX crossing(const Line& a, const Line& c, double s, double t) {
  return VERTEX(((a.x + a.dx * t) + (c.x + c.dx * s)) / 2.0,
                ((a.y + a.dy * t) + (c.y + c.dy * s)) / 2.0);
}

// The crossing of the two lines into out; false, out untouched, when
// parallel.
bool intersect(const Line& a, const Line& c, VERTEX& out) {
  double s = 0.0;
  double t = 0.0;
  if (!line_parameters(a, c, s, t)) return false;
  out = crossing(a, c, s, t);
  return true;
}

}  // namespace

bool intersect_lines_2d(const VERTEX& a_point, const VERTEX& c_point, const VERTEX& a_direction,
                        const VERTEX& c_direction, VERTEX& out) {
  return intersect({a_point.x, a_point.y, a_direction.x, a_direction.y},
                   {c_point.x, c_point.y, c_direction.x, c_direction.y}, out);
}

// Both segments are extended to endless lines, so the crossing may lie outside either.
bool intersect_segment_lines(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out) {
  return intersect(segment_line(s), segment_line(t), out);
}

bool intersect_line_with_segment(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out) {
  const Line a = segment_line(s);
  const Line c = segment_line(t);
  double ps = 0.0;
  double pt = 0.0;
  // Only t is bounded; s stands for its whole line. Leaving out the start but keeping the end
  // means a crossing exactly at a joint counts for the segment that ends there, not for the one
  // that begins there.
  if (!line_parameters(a, c, ps, pt) || !(ps > 0.0 && ps <= 1.0)) return false;
  out = crossing(a, c, ps, pt);
  return true;
}

bool intersect_segments(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out) {
  const Line a = segment_line(s);
  const Line c = segment_line(t);
  double ps = 0.0;
  double pt = 0.0;
  // The same half-open range applies to both segments.
  if (!line_parameters(a, c, ps, pt) || !(ps > 0.0 && ps <= 1.0) || !(pt > 0.0 && pt <= 1.0)) {
    return false;
  }
  out = crossing(a, c, ps, pt);
  return true;
}

// s is unlinked before t.next is read; if s already followed t, reading it earlier would link s to
// itself. Only node links change here, not a vector's record of its first or last node.
void move_after_segment(SEGMENT_PTR& s, SEGMENT_PTR& t) {
  if (&s == &t) return;
  if (s.next != nullptr) s.next->previous = s.previous;
  if (s.previous != nullptr) s.previous->next = s.next;
  s.previous = &t;
  s.next = t.next;
  if (t.next != nullptr) t.next->previous = &s;
  t.next = &s;
}

void move_before_segment(SEGMENT_PTR& s, SEGMENT_PTR& t) {
  if (&s == &t) return;
  if (s.next != nullptr) s.next->previous = s.previous;
  if (s.previous != nullptr) s.previous->next = s.next;
  s.next = &t;
  // t.previous is read after s is unlinked and before it is overwritten, for the same reason as in
  // move_after_segment.
  s.previous = t.previous;
  if (t.previous != nullptr) t.previous->next = &s;
  t.previous = &s;
}

void append_vertex_to_vector(VECTOR& vector, double x, std::optional<double> y) {
  vector.add_vertex_xyz_vector(x, y);
}

// An operation of VECTOR that the zone layer relies on for its clean-ups.
void VECTOR::remove_duplicates_part_vector(SEGMENT_PTR* start, SEGMENT_PTR* end, double tolerance,
                                           bool free) {
  need_chain_();
  if (first_ == nullptr) return;
  const double t = std::max(tolerance, 0.0);
  SEGMENT_PTR* p = start != nullptr ? start : first_;
  SEGMENT_PTR* const e = end != nullptr ? end : last_;
  // Nodes at one position still count as distinct when both have the same non-null twin.
  const auto coincide = [t](const SEGMENT_PTR* a, const SEGMENT_PTR* b) {
    return a->vertex->same_position_vertex(*b->vertex, t) &&
           !(a->twin() != nullptr && a->twin() == b->twin());
  };
  // In a ring, equal start and end mean a full round; in an open chain they leave nothing to walk.
  if (closed_ && p == e) {
    // The whole ring, until every pair round it has been seen clean in a row.
    std::int32_t clean = 0;
    while (nb_vertices_ > 1 && clean < nb_vertices_) {
      SEGMENT_PTR* q = p->next;
      if (!coincide(p, q)) {
        p = q;
        ++clean;
      } else if (q->twin() != nullptr && p->twin() == nullptr) {
        SEGMENT_PTR* dropped = p;
        remove_part_vector(dropped, q, free);
        p = q;
        // The surviving q now has a new neighbour behind it, so the count of clean pairs starts
        // again.
        clean = 0;
      } else {
        SEGMENT_PTR* dropped = q;
        // p stays put and is compared with its new next node, so a run of duplicates collapses
        // onto it.
        remove_part_vector(dropped, p, free);
      }
    }
    return;
  }
  // The step limit ends the walk on a ring if it never meets e.
  for (std::int32_t advanced = 0; p != e && p->next != nullptr && advanced < nb_vertices_;) {
    SEGMENT_PTR* q = p->next;
    if (!coincide(p, q)) {
      p = q;
      ++advanced;
    } else if (q->twin() != nullptr && p->twin() == nullptr) {
      SEGMENT_PTR* dropped = p;
      remove_part_vector(dropped, q, free);
      p = q;
    } else {
      // Noted before the removal, because once e is gone p can no longer reach it and the walk
      // would run past the requested part.
      const bool end_dropped = q == e;
      SEGMENT_PTR* dropped = q;
      remove_part_vector(dropped, p, free);
      if (end_dropped) break;
    }
  }
}

}  // namespace vorozo
