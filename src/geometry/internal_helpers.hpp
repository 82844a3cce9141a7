// Small helpers that several files of the geometry, and the areas above
// it, share. Not part of the library's interface.
#pragma once

#include <cmath>

#include "geometry/vertex.hpp"

namespace vorozo::detail {

// The distance of two vertices in the horizontal plane.
inline double planar_distance(const VERTEX& a, const VERTEX& b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

}  // namespace vorozo::detail
