// Crossings and distances between segments, and the projection test of a
// point on a segment. The searches over a whole chain are operations of
// VECTOR (vector.hpp, defined in intersections.cpp); the crossing of two
// segments and the foot on a segment's line are in vertex_operations.hpp.
#pragma once

#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

// Planar distance from p to the line of the segment that starts at the
// node; inside receives whether the foot lies on the segment (its far end
// within 1e-8).
inline double project_on_segment(const VERTEX& p, const SEGMENT_PTR& segment,
                                 bool* inside = nullptr) {
  return p.project_on_segment_vertex(segment, nullptr, inside);
}

// A nearest-segment search under way: a segment counts when the foot of
// the perpendicular from the point lies on it, and replaces the best only
// when strictly nearer (ties keep the first met). Nothing found: no node,
// distance 1e100.
struct NearestSegment {
  SEGMENT_PTR* node = nullptr;
  double distance = 1e100;

  void consider(const VERTEX& point, SEGMENT_PTR& segment) {
    if (segment.next == nullptr) return;
    bool inside = false;
    const double d = project_on_segment(point, segment, &inside);
    if (inside && d < distance) {
      distance = d;
      node = &segment;
    }
  }
};

// 0 and the crossing when the segments cross; otherwise the smallest
// distance from an end of one segment to the line of the other, in the
// order s's start, t's start, s's end, t's end (ties to the earlier), and
// out the 2-D point of that end.
double distance_between_segments(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out);

}  // namespace vorozo
