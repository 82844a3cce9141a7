// Turning senses of nested outlines: operations of ZONE and ZONES.
#include <cstdint>

#include "geometry/vertex.hpp"
#include "geometry/zone.hpp"

namespace vorozo {

void ZONE::orient_polygons_zone(bool clockwise_outside) {
  const std::int32_t n = vectors.count();
  for (std::int32_t i = 1; i <= n; ++i) {
    if (vectors(i) == nullptr || vectors(i)->nb_vertices() == 0) continue;
    VECTOR& v = *vectors(i);
    v.compute_area_vector();
    std::int32_t count = 0;
    // Two vertices give the test point; one alone gives none.
    const bool nests = n >= 2 && v.nb_vertices() >= 2;
    if (nests) {
      const VERTEX& a = *v.first()->vertex;
      const VERTEX& b = *v.first()->next->vertex;
      VERTEX middle((a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0);
      middle.dimension = a.dimension;
      for (std::int32_t j = 1; j <= n; ++j) {
        if (j == i) continue;
        VECTOR* other = vectors(j).get();
        if (other != nullptr && other->nb_vertices() >= 2 &&
            middle.isinside_vector_vertex(*other)) {
          ++count;
        }
      }
    }
    if (n >= 2) {
      vectors.number_list_of_vector();
      // An outline inside no other goes to the front, so that outer
      // boundaries come before their holes.
      if (nests && count == 0 && v.index > 1) swap_vectors_zone(v.index, 1, false);
    }
    // Even nesting (outer boundaries, islands) turns one way, odd (holes)
    // the other; -1 is counter-clockwise, 1 clockwise.
    const std::int8_t wanted = (count % 2 == 0) == clockwise_outside ? 1 : -1;
    if (v.orientation != 0 && v.orientation != wanted) v.reverse_vector();
  }
}

void ZONES::orient_polygons_zones(bool clockwise_outside) {
  for (const auto& zone : zones) {
    if (zone != nullptr) zone->orient_polygons_zone(clockwise_outside);
  }
}

}  // namespace vorozo
