// Locking the nodes of marked cells, the mark from a vector file, a mask
// file, an array file, a zone set or an array; and unlocking them all.
#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// The cells of a real array above 0 as a mask on the mesh's grid; null for
// an array of another size.
std::unique_ptr<QUOR_LOGICAL4_2D> mask_from_values(const HEADER_QUOR_ARRAY& grid,
                                                   const QUOR_REAL_2D& values) {
  if (values.nbx != grid.nbx || values.nby != grid.nby) return nullptr;
  auto mask = std::make_unique<QUOR_LOGICAL4_2D>();
  mask->init_logical4_2d(grid);
  // An array of the right size whose values are not loaded gives an all-false mask, not null. The
  // test comes first in the && below, so value() is not called on missing storage.
  const bool held = values.values.allocated() && values.values.size() >= values.cell_count();
  for (std::int32_t j = 1; j <= grid.nby; ++j) {
    for (std::int32_t i = 1; i <= grid.nbx; ++i) {
      // Strictly above 0, so a cell holding 0, a negative number or NaN stays unmarked.
      mask->set_logical(i, j, held && values.value(i, j) > 0.0F);
    }
  }
  return mask;
}

// The mask takes its size from the grid itself, so this path has no size mismatch to report and
// does not return null.
std::unique_ptr<QUOR_LOGICAL4_2D> mask_from_zones(const HEADER_QUOR_ARRAY& grid, ZONES& zones) {
  auto mask = std::make_unique<QUOR_LOGICAL4_2D>();
  mask->init_logical4_2d(grid);
  mask->fill_from_zones_logical4_2d(zones);
  return mask;
}

}  // namespace

// The first source present wins, in the order of the parameters, and the others are ignored; with
// none, the call returns without a message. Locking only adds: nodes locked by an earlier call
// stay locked unless unlock_nodes_2d_fv runs in between.
void MESH_2D_FV::lock_nodes_from_arrays(std::optional<std::string_view> vector_file,
                                        std::optional<std::string_view> mask_file,
                                        std::optional<std::string_view> array_file, ZONES* zones,
                                        const QUOR_REAL_2D* array) {
  const HEADER_QUOR_ARRAY grid = get_header_mesh();
  std::unique_ptr<QUOR_LOGICAL4_2D> mask;
  if (vector_file) {
    ZONES read;
    read.read_zones(clean_text(*vector_file), translation.x, translation.y);
    mask = mask_from_zones(grid, read);
  } else if (mask_file) {
    mask = std::make_unique<QUOR_LOGICAL4_2D>();
    mask->read_file_array(clean_text(*mask_file));
    // Dropping a mask of another size brings a mask file to the same null exit as an array that
    // does not fit.
    if (mask->nbx != grid.nbx || mask->nby != grid.nby) mask.reset();
  } else if (array_file) {
    QUOR_REAL_2D read;
    read.read_file_array(clean_text(*array_file));
    mask = mask_from_values(grid, read);
  } else if (zones != nullptr) {
    mask = mask_from_zones(grid, *zones);
  } else if (array != nullptr) {
    mask = mask_from_values(grid, *array);
  } else {
    return;
  }
  if (mask == nullptr) {
    console().write_line(
        ftn::list_record("Bad array dimensions... abort locking operation ! Try again..."));
    return;
  }

  std::int32_t locked_count = 0;
  std::int32_t wet_count = 0;
  const bool held = mask->values.allocated() && mask->values.size() >= mask->cell_count();
  // Without loaded values the loop does not start, and the report below gives 0 nodes instead of
  // the dimension message.
  for (std::int32_t i = 1; held && i <= nx; ++i) {
    for (std::int32_t j = 1; j <= ny; ++j) {
      if (!mask->is_true(i, j)) continue;
      const std::int32_t k = node_at_ij_2d_fv(i, j);
      // Node numbers count from 1, so a marked cell whose number is below 1 or past the end of
      // all_nodes is passed over and not counted.
      if (k < 1 || k > static_cast<std::int32_t>(all_nodes.size())) continue;
      NODE_2D_FV& node = *all_nodes[static_cast<std::size_t>(k - 1)];
      node.locked = true;
      ++locked_count;
      // Only a node that is not dry is marked wet; a dry one is locked with its wet flag left as
      // it stood, so wet_count never exceeds locked_count.
      if (!is_dry_node_2d_fv(node, 1)) {
        node.wet = true;
        ++wet_count;
      }
    }
  }
  console().write_line(ftn::list_record("Total number of locked nodes :", locked_count));
  console().write_line(ftn::list_record("whose ", wet_count, " of wet nodes"));
}

void MESH_2D_FV::unlock_nodes_2d_fv() {
  // Only the lock is undone: wet flags raised while locking remain set.
  for (const auto& node : all_nodes) node->locked = false;
}

}  // namespace vorozo
