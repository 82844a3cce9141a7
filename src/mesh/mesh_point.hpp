// Where a node or a border lies: its coordinates, and no more. A polyline's
// VERTEX also carries a number, a use count and a dimension, which no mesh
// record reads; a mesh holds millions of records, so each keeps three
// doubles and makes a VERTEX only where geometry asks for one.
#pragma once

#include "geometry/vertex.hpp"

namespace vorozo {

struct MeshPoint {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  // The point as a fresh vertex (number and use count 0) of that dimension.
  VERTEX vertex(int dimension = 2) const {
    VERTEX v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.dimension = static_cast<std::int8_t>(dimension);
    return v;
  }
};

}  // namespace vorozo
