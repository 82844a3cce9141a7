// Crossing of one segment with a horizontal or vertical line, with the rules
// that decide how often a vertex lying on the line counts: once where the
// chain passes through the line, twice where it touches the line and turns
// back, so that the crossings of a closed outline on any line come in
// inside/outside pairs. The inside test and the grid cutting build on it.
// The turn tests it uses are operations of SEGMENT_PTR (vector.hpp).
#pragma once

#include <cstdint>
#include <optional>

#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

// A segment whose two ends coincide within the tolerance in x and y. The
// crossing rules pass over such segments after a vertex on the line, as the
// grid cutting skips them: a vertex repeated on a line counts once.
inline bool negligible_segment(const SEGMENT_PTR& segment, double tolerance) {
  const VERTEX& a = *segment.vertex;
  const VERTEX& b = *segment.next->vertex;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  return (dx < 0.0 ? -dx : dx) <= tolerance && (dy < 0.0 ? -dy : dy) <= tolerance;
}

// The crossing of the segment that starts at the node with the line y = c
// (direction 1) or x = c (direction 2). first (and second, when count is 2)
// receive the points, on the line exactly (2-D, id and use count 0).
//
// A start on the line (within the tolerance) is recorded; an end on the
// line is recorded only where the chain comes back to the side it came
// from, or where the segment that follows lies along the line and the turn
// onto it is against the sense (0 without one). An edge lying along the line
// also gives its end when the turn there is not the sense. Link segments
// (edge false) are looked past: with use_partner the inclusion's ring goes
// on after the partner link, otherwise after the next link of the chain.
// False, count 0, for another direction or an edge parallel to the line.
bool intersect_axis_line_segment(SEGMENT_PTR& segment, double c, VERTEX& first, VERTEX& second,
                                 int& count, int direction,
                                 std::optional<std::int8_t> sense = std::nullopt,
                                 double tolerance = 0.0, const SEGMENT_PTR* partner = nullptr,
                                 bool use_partner = false);

}  // namespace vorozo
