// Small vertex and segment procedures shared by the zone layer and most
// other subsystems: exact comparison, distances, the foot on a segment's
// line, intersections of lines, relinking of nodes and appending a vertex
// from coordinates.
#pragma once

#include <optional>

#include "geometry/vector.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

// Exactly the same coordinates over a's dimension (1: x; 2: x, y; else
// x, y, z).
bool equal_vertices(const VERTEX& a, const VERTEX& b);

// In the given dimension, else a's: 1 |dx|, 2 planar, anything else 3-D.
double distance_between_vertices(const VERTEX& a, const VERTEX& b,
                                 std::optional<int> dimension = {});
// The same in a's dimension.
double distance_from_vertex(const VERTEX& a, const VERTEX& b);

// Planar distance from p to the (unbounded) line through the segment that
// starts at the node; foot receives the foot of the perpendicular
// (dimension 3). The node needs a next node.
double distance_to_segment_line(const VERTEX& p, const SEGMENT_PTR& segment,
                                VERTEX* foot = nullptr);

// Crossing of the lines A + t a and C + s c in x and y: the mean of the two
// parametric points, a 2-D vertex in out. False, out untouched, for
// parallel directions.
bool intersect_lines_2d(const VERTEX& a_point, const VERTEX& c_point, const VERTEX& a_direction,
                        const VERTEX& c_direction, VERTEX& out);
// The same for the lines through the two segments.
bool intersect_segment_lines(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out);
// The crossing of s's line with t's segment, t's start excluded and its end
// included.
bool intersect_line_with_segment(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out);
// The crossing of the two segments, each one's start excluded and its end
// included (a chain meeting a segment at an inner vertex crosses it once).
// Collinear or parallel segments never cross.
bool intersect_segments(const SEGMENT_PTR& s, const SEGMENT_PTR& t, VERTEX& out);

// Takes s out of its place and relinks it right after (before) t, within
// one chain. The vector's ends and counts are the caller's.
void move_after_segment(SEGMENT_PTR& s, SEGMENT_PTR& t);
void move_before_segment(SEGMENT_PTR& s, SEGMENT_PTR& t);

// Angle in degrees (0 to 180) between the directions from apex to p and
// from apex to q, in x, y and z; negative with signed_angle when q turns
// clockwise from p. 0 when p and q (nearly) coincide or either lies on the
// apex.
double angle_of_turn(const VERTEX& apex, const VERTEX& p, const VERTEX& q,
                     bool signed_angle = false);

// A new vertex (dimension 2 with y, else 1; z 0; use count 1) in a new
// node at the end of the vector.
void append_vertex_to_vector(VECTOR& vector, double x, std::optional<double> y = {});

}  // namespace vorozo
