// The unit direction of one segment, shared by the on-polyline test and the
// chaining of crossing lines.
#include "geometry/vector.hpp"

namespace vorozo {

XYZ SEGMENT_PTR::tangent_segment() {
  const double l = compute_length_segment();
  if (!(l > 0.0)) return {0.0, 0.0, 0.0};
  const VERTEX& a = *vertex;
  const VERTEX& b = *next->vertex;
  if (a.dimension == 2) return {(b.x - a.x) / l, (b.y - a.y) / l, 0.0};
  if (a.dimension == 3) return {(b.x - a.x) / l, (b.y - a.y) / l, (b.z - a.z) / l};
  return {0.0, 0.0, 0.0};
}

}  // namespace vorozo
