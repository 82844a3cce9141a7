// Where a 2-D grid's active cells come from at set-up: a mask array file
// (".nap") or the closed contour of "cutcell.vec".
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/grid.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

namespace {

constexpr std::string_view kCutcellFile = "cutcell.vec";

}  // namespace

void MESH_2D::read_mask_mesh_2d(std::string_view name) {
  const std::string file = array_file_name(trim_blanks(name));
  std::unique_ptr<QUOR_ARRAY> mask = std::make_unique<QUOR_REAL_MB_2D>();
  mask->filename = file;
  mask->read_header_array();
  if (mask->type_code != type_code_real_mb_2d) {
    mask = std::make_unique<QUOR_REAL_2D>();
    mask->filename = file;
    mask->read_header_array();
  }
  check_mask_extents(file, {mask->nbx, mask->nby});
  // A block is one grid cell per value: cells of another size would land
  // where they do not lie.
  for (std::int32_t b = 1; b <= mask->nb_blocks; ++b) {
    const QUOR_ARRAY* block = mask->blocks(b);
    if (block != nullptr && (block->dx != mask->dx || block->dy != mask->dy)) {
      throw FileContentError(file, 0,
                             "block " + std::to_string(b) + " of the mask has cells of " +
                                 std::to_string(block->dx) + " x " + std::to_string(block->dy) +
                                 ", the grid's are " + std::to_string(mask->dx) + " x " +
                                 std::to_string(mask->dy));
    }
  }
  set_geometry_mesh_2d(*mask);

  if (cutcell_node_method != 0 && cutcell_node_method != -1 &&
      file_exists(concat_path(input_directory, kCutcellFile))) {
    read_cutcell_vectors_mesh_2d();
  } else {
    mask->read_data_array();
    nodes_from_array_mesh_2d(*mask);
  }

  node_numbers_from_mask_mesh_2d(*mask);
}

void MESH_2D::read_cutcell_vectors_mesh_2d(VECTOR* contour) {
  QUOR_REAL_2D covered;
  covered.init_real_2d(get_header_mesh());

  ZONES zones;
  if (contour == nullptr) {
    const std::string path = concat_path(input_directory, kCutcellFile);
    // Vertices are world coordinates whatever translation the file states:
    // less the grid's translation they are already in the grid's frame.
    zones.read_zones(path, translation.x, translation.y, false);
    if (zones.zones.count() < 1) {
      throw FileContentError(path, 0, "no zone: the cut-cell contour is missing");
    }
    const ZONE& first = *zones.zones(1);
    if (first.vectors.count() < 1 || first.vectors(1) == nullptr) {
      throw FileContentError(path, 0,
                             "no polyline in the first zone: the cut-cell contour is missing");
    }
    contour = first.vectors(1).get();
    if (!contour->closed()) contour->close_vector();
  }
  covered.cell_fractions_inside_vector_real_2d(*contour, 0.0, 0.0, std::nullopt, true, true);

  node_count = 0;
  active_cell_count = 0;
  cut_crossing_count = 0;
  const std::int32_t gx = std::max(nx, 0);
  const std::int32_t gy = std::max(ny, 0);
  allocate_masks_2d(gx, gy);
  for (const std::int32_t j : cell_indices(gy)) {
    for (const std::int32_t i : cell_indices(gx)) {
      if (covered.value(i, j) > 0.0F) active_mask(i, j) = 1;
    }
  }
  allocate_nodes_mesh_2d();
}

}  // namespace vorozo
