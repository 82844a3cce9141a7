// Reading the row vectors of a grid cut (VECTOR::cut_by_grid_vector) as the
// even-odd rule at cell centres: a row's crossings taken two by two bound
// the stretches of its centre line that lie inside the outline, each read
// by centre_range (core/grid.hpp).
#pragma once

#include <cstdint>

#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// Calls pair(xa, xb) for the row's crossings taken two by two, in order; a
// last crossing without a partner pairs with itself.
template <class Pair>
void for_each_crossing_pair(const VECTOR& row, Pair&& pair) {
  const SEGMENT_PTR* node = row.first();
  for (std::int32_t k = 0; k < row.nb_vertices(); k += 2) {
    const SEGMENT_PTR* other = k + 1 < row.nb_vertices() ? node->next : node;
    pair(node->vertex->x, other->vertex->x);
    node = other->next;
  }
}

}  // namespace vorozo
