// The values of the cells under a polyline's vertices, as their z.
#include <cstdint>
#include <type_traits>

#include "arrays/array_kinds.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// The general case leaves the vertices as they are; the two-dimensional kinds instantiated below
// do the work.
void QUOR_ARRAY::set_vector_z_from_array(VECTOR&) const {}

template <class T, std::int32_t Code, int Rank>
void SingleBlockArray<T, Code, Rank>::set_vector_z_from_array(VECTOR& polyline) const {
  if constexpr (Rank != 2) {
    return;
  } else {
    // With too few values each vertex visited still gets z = 0 rather than keeping its old z.
    const bool readable = values.allocated() && values.size() >= cell_count();
    SEGMENT_PTR* node = polyline.first();
    for (std::int32_t k = 0; k < polyline.nb_vertices() && node != nullptr;
         ++k, node = node->next) {
      VERTEX& v = *node->vertex;
      // The vertex is placed using origx and origy alone, so its coordinates must be local,
      // without translx and transly.
      const std::int32_t i = cell_index(v.x, origx, dx);
      const std::int32_t j = cell_index(v.y, origy, dy);
      double z = 0.0;
      if (readable && i >= 1 && i <= nbx && j >= 1 && j <= nby) {
        if constexpr (Code == type_code_logical4_2d) {
          // Only the lowest bit decides: 1 and -1 give 1.0, while 2 gives 0.0.
          z = (value(i, j) & 1) != 0 ? 1.0 : 0.0;
        } else {
          z = static_cast<double>(value(i, j));
        }
      }
      v.z = z;
      // Vertices outside the grid become three-dimensional too, with z = 0.
      v.dimension = 3;
    }
  }
}

// The template body is visible only in this source file, so a further array kind needs its own
// instantiation here to link.
template void SingleBlockArray<float, type_code_real_2d>::set_vector_z_from_array(VECTOR&) const;
template void SingleBlockArray<double, type_code_double_2d>::set_vector_z_from_array(VECTOR&) const;
template void SingleBlockArray<std::int32_t, type_code_integer_2d>::set_vector_z_from_array(
    VECTOR&) const;
template void SingleBlockArray<std::int64_t, type_code_integer8_2d>::set_vector_z_from_array(
    VECTOR&) const;
template void SingleBlockArray<std::int32_t, type_code_logical4_2d>::set_vector_z_from_array(
    VECTOR&) const;
template void SingleBlockArray<float, type_code_real_3d, 3>::set_vector_z_from_array(VECTOR&) const;

}  // namespace vorozo
