// Queries over polylines, zones and zone sets: bounding boxes, the vertex
// nearest to a point, and duplicate polylines. The zone and zone-set
// queries are members of ZONE and ZONES (zone.hpp) defined with these.
#pragma once

#include <memory>
#include <optional>

#include "geometry/vector.hpp"

namespace vorozo {

// Tolerance per coordinate of the zone layer's point matching.
inline constexpr double zone_point_tolerance = 1e-8;

// Box of x and y over the vertices, each once (a ring's too); z ignored.
// (1e300, -1e300, 1e300, -1e300) for a polyline without vertices.
void find_minmax_vector(const VECTOR& vector, double& x_min, double& x_max, double& y_min,
                        double& y_max);

// The vertex nearest to x (|dx|) or to (x, y) (planar) from start to end,
// both included (defaults: the first node and the whole chain, a ring once
// round); the first of equally near vertices wins. A walk whose end is not
// met stops at the chain's end or after one turn. distance receives the
// best distance, 1e100 when no vertex was examined. Null when none.
std::shared_ptr<VERTEX> find_nearest_vertex_vector(const VECTOR& vector, double x,
                                                   std::optional<double> y = std::nullopt,
                                                   const SEGMENT_PTR* start = nullptr,
                                                   const SEGMENT_PTR* end = nullptr,
                                                   double* distance = nullptr);

// a and b coincide over a's dimension (1: x; 2: x, y; else x, y, z):
// within zone_point_tolerance per coordinate with with_tolerance, exactly
// otherwise.
bool equal_vertices_tolerance(const VERTEX& a, const VERTEX& b, bool with_tolerance = false);

}  // namespace vorozo
