// Reading the row vectors of a grid cut (VECTOR::cut_by_grid_vector) as the
// even-odd rule at cell centres: a row's crossings taken two by two bound
// the stretches of its centre line that lie inside the outline, each read
// by centre_range (core/grid.hpp).
#pragma once

#include <cstdint>

#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// Calls pair(a, b) with the vertices of the line's crossings taken two by
// two, in order; a last crossing without a partner pairs with itself.
template <class Pair>
void for_each_crossing_vertex_pair(const VECTOR& line, Pair&& pair) {
  const SEGMENT_PTR* node = line.first();
  for (std::int32_t k = 0; k < line.nb_vertices(); k += 2) {
    const SEGMENT_PTR* other = k + 1 < line.nb_vertices() ? node->next : node;
    pair(*node->vertex, *other->vertex);
    node = other->next;
  }
}

// The same with the x of each crossing of a row.
template <class Pair>
void for_each_crossing_pair(const VECTOR& row, Pair&& pair) {
  for_each_crossing_vertex_pair(row, [&](const VERTEX& a, const VERTEX& b) { pair(a.x, b.x); });
}

}  // namespace vorozo
