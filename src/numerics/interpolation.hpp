// Linear interpolation between two points or abscissae, and barycentric
// coordinates of a point with respect to the vertices of closed polygons.
//
// Beyond the bare formulas: value vectors of different lengths, ring tables
// that do not cover the vertices, a kind other than 2 or 3, and a weight sum
// of 0 or not finite are refused with ArgumentError. Kind 2 is the
// Wachspress construction: the corner area that weights vertex i is the one
// centred on it, so that the weights reproduce the point.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/vertex.hpp"

namespace vorozo {

// The values at p, on the half-line from a through b, interpolated (or
// extrapolated beyond b) from the values at a and b, by the distances in a's
// dimension. p off that half-line: a message, and zeros. a = b: the values
// at a.
std::vector<double> interpolate_linear_on_segment(const VERTEX& a, const VERTEX& b, const VERTEX& p,
                                                  std::span<const double> at_a,
                                                  std::span<const double> at_b);

// The values at x, interpolated (or extrapolated) from the values at x1 and
// x2. x1 = x2: a message, and zeros.
std::vector<double> interpolate_linear_between_abscissae(double x1, double x2, double x,
                                                         std::span<const double> at_x1,
                                                         std::span<const double> at_x2);

// Weights of point with respect to n vertices given as n abscissae followed
// by n ordinates. ring_starts holds ring_count + 1 vertex numbers from 1:
// ring k runs from ring_starts[k] to ring_starts[k + 1] - 1 and closes on
// its first vertex; the last entry is n + 1. Kind 2 is the product
// (Wachspress) construction, kind 3 the mean-value one. A point within
// vertex_tolerance of a vertex weighs 1 there (the first such vertex); kind 3
// splits a point lying on an edge between its two ends. sum, when given,
// receives the sum of the raw weights (1 after a vertex or edge hit). The
// per-vertex loops run on the OpenMP team; the result does not depend on
// the number of threads.
void barycentric_coordinates(std::array<double, 2> point, std::span<const double> vertices,
                             std::span<double> weights, std::int32_t n, std::int32_t ring_count,
                             std::span<const std::int32_t> ring_starts, std::int32_t kind = 3,
                             double* sum = nullptr, double vertex_tolerance = 1e-8,
                             double area_tolerance = 1e-8);

}  // namespace vorozo
