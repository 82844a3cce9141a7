// The selection of the cells whose centre lies inside a polygon: the rows
// of the polygon's cut by the grid's centre lines, read by the even-odd
// rule at cell centres.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "arrays/quor_array.hpp"
#include "arrays/selection_mask.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

void QUOR_ARRAY::mask_inside_vector_array(VECTOR& polygon, std::optional<double> offset_x,
                                          std::optional<double> offset_y, bool intersect) {
  if (nb_blocks > 0) {
    // Block origins are counted from the array's.
    for (std::int32_t i = 1; i <= nb_blocks; ++i) {
      if (QUOR_ARRAY* b = blocks(i)) b->mask_inside_vector_array(polygon, origx, origy, intersect);
    }
    return;
  }
  HEADER_QUOR_ARRAY header = get_header_array();
  header.origx += offset_x.value_or(0.0);
  header.origy += offset_y.value_or(0.0);
  std::vector<VECTOR> rows;
  std::vector<VECTOR> columns;
  polygon.cut_by_grid_vector(header, rows, columns);

  // With intersect the cells inside go to a scratch mask first; a mask
  // made here is clear, so the intersection leaves nothing selected.
  if (!(intersect && mask.has_value())) init_mask_array();
  std::optional<SelectionMask> scratch;
  if (intersect) scratch.emplace(mask->nx(), mask->ny(), mask->nz());
  SelectionMask& target = intersect ? *scratch : *mask;

  // A mask made before the header changed keeps its extents: the rows and
  // columns it shares with the grid.
  const std::int32_t nx = std::min(header.nbx, target.nx());
  const std::int32_t ny = std::min(header.nby, target.ny());
  std::vector<double> crossings;
  for (std::int32_t j = 1; j <= ny; ++j) {
    const VECTOR& row = rows[static_cast<std::size_t>(j - 1)];
    crossings.clear();
    const SEGMENT_PTR* node = row.first();
    for (std::int32_t k = 0; k < row.nb_vertices(); ++k, node = node->next) {
      crossings.push_back(node->vertex->x);
    }
    select_between_crossings(crossings, header.origx, header.dx, nx, &target.at(1, j));
  }
  if (intersect) {
    std::uint8_t* kept = mask->data();
    const std::uint8_t* inside = scratch->data();
    for (std::size_t k = 0; k < mask->size(); ++k) kept[k] &= inside[k];
  }
}

}  // namespace vorozo
