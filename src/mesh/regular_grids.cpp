/*
 * Builds a row of cells from an array file, describes grids of one to three dimensions as array
 * headers, and releases them rank by rank. Geometry comes first in a build because the masks are
 * sized from nx; the active mask is then filled, and the counts and border codes are derived from
 * it. These steps are virtual calls, so a 2-D or 3-D grid entering through the 1-D functions runs
 * its own geometry and node steps. The two masks are shared by all ranks, each of which drops its
 * own views before handing the release down.
 */
#include "mesh/regular_grids.hpp"

#include <string>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

// ---- MESH_1D -------------------------------------------------------------------

HEADER_QUOR_ARRAY MESH_1D::get_header_mesh() const {
  HEADER_QUOR_ARRAY header;
  header.nbx = nx;
  header.nby = 1;
  header.nbz = 1;
  header.dx = header.dy = header.dz = dx;
  header.origx = origin.x;
  header.translx = translation.x;
  return header;
}

void check_mask_extents(const std::string& file, std::initializer_list<std::int32_t> extents) {
  std::string cells;
  bool fits = true;
  // The loop runs on after a bad extent so that the message shows the full shape: extents 0 and 5
  // give "0 x 5".
  for (const std::int32_t n : extents) {
    cells += (cells.empty() ? "" : " x ") + std::to_string(n);
    fits = fits && n >= 1 && n <= kMaxCellsPerAxis;
  }
  if (!fits) {
    throw FileContentError(file, 0,
                           "a mask of " + cells + " cells: a grid needs from 1 to " +
                               std::to_string(kMaxCellsPerAxis) + " cells along each axis");
  }
}

void MESH_1D::init_from_array_file_mesh_1d(std::string_view file_name) {
  QUOR_REAL_2D array;
  array.read_file_array(file_name);
  // Checked before the geometry is taken, so a rejected file leaves the grid as it was.
  check_mask_extents(std::string(file_name), {array.nbx, array.nby});
  set_geometry_mesh_1d(array);
  allocate_grid_mesh_1d(array);
}

void MESH_1D::allocate_grid_mesh_1d(const QUOR_ARRAY& array) {
  if (active_mask.allocated() || border_mask.allocated()) {
    throw Error(
        "allocate_grid_mesh_1d: the grid's masks are already allocated; release the grid "
        "before building it again");
  }
  // Zero here lets the node allocation take the new active count, since it keeps a node_count that
  // is already set.
  node_count = 0;
  active_cell_count = 0;
  boundary_condition_count = 0;
  active_mask.allocate(nx);
  border_mask.allocate(nx);
  active_view.associate(active_mask);
  border_view.associate(border_mask);
  // The array's first row, as far as both reach.
  const std::int32_t n = std::min(active_mask.nx(), std::max(array.nbx, 0));
  const auto copy_row = [&](const auto& typed) {
    // Bounded by the values held as well as by the header: nbx 10 with 6 values copies 6 cells.
    const std::int32_t m = std::min<std::int64_t>(n, typed.values.size());
    for (const std::int32_t i : cell_indices(m)) active_mask(i) = mask_byte(typed.value(i, 1));
  };
  if (array.nby >= 1) {
    // The exact type test shuts out classes derived from QUOR_REAL_2D, whereas the cast below also
    // accepts derived integer kinds.
    if (typeid(array) == typeid(QUOR_REAL_2D)) {
      copy_row(static_cast<const QUOR_REAL_2D&>(array));
    } else if (const auto* integer = dynamic_cast<const QUOR_INTEGER_2D*>(&array)) {
      copy_row(*integer);
    }
  }
  allocate_nodes_mesh_1d();
}

void MESH_1D::allocate_nodes_mesh_1d() {
  if (!active_mask.allocated()) {
    throw ArgumentError("allocate_nodes_mesh_1d: the grid has no mask of active cells");
  }
  const std::int32_t n = active_mask.nx();
  if (!border_mask.allocated()) {
    border_mask.allocate(n);
    border_view.associate(border_mask);
  }
  // The loop below indexes both masks through raw pointers with one n, so their sizes must agree.
  if (border_mask.nx() != n || border_mask.size() != active_mask.size()) {
    throw ArgumentError("allocate_nodes_mesh_1d: the border mask has " +
                        std::to_string(border_mask.size()) + " cells and the active mask " +
                        std::to_string(active_mask.size()));
  }
  const std::int8_t* mask = active_mask.data();
  const std::int32_t active = active_mask.count_nonzero();
  active_cell_count = active;
  if (node_count == 0) node_count = active;
  std::int8_t* code = border_mask.data();
  // Here c counts from 0, and stopping short of both ends keeps c - 1 and c + 1 inside the mask;
  // fewer than three cells give no pass.
  for (std::int32_t c = 1; c + 1 < n; ++c) {
    if (mask[c] == 0 || code[c] != 0) continue;
    // Mask bytes 1 1 0 1 1 give codes 0 2 0 1 0, and an active cell between two zeros gets 3. A
    // byte of -1 is outside for its neighbours, yet its own cell is still coded.
    const int value = (mask[c - 1] <= 0 ? 1 : 0) + (mask[c + 1] <= 0 ? 2 : 0);
    code[c] = static_cast<std::int8_t>(value);
    if (value == 0) ++interior_cell_count;
  }
}

void MESH_1D::set_geometry_mesh_1d(const QUOR_ARRAY& array) {
  dx = array.dx;
  cell_measure = array.dx;
  nx = array.nbx;
  // Starting from a fresh VERTEX keeps coordinates of an earlier geometry from carrying over.
  origin = VERTEX();
  origin.init_vertex(array.origx);
  translation = VERTEX();
  translation.init_vertex(array.translx);
}

void MESH_1D::deallocate_mesh_1d() {
  active_view.reset();
  border_view.reset();
  deallocate_mesh_gen();
}

// ---- MESH_2D -------------------------------------------------------------------

MESH_2D::MESH_2D() = default;
MESH_2D::~MESH_2D() = default;

HEADER_QUOR_ARRAY MESH_2D::get_header_mesh() const {
  HEADER_QUOR_ARRAY header;
  header.nbx = nx;
  header.nby = ny;
  header.dx = dx;
  header.dy = dy;
  header.origx = origin.x;
  header.origy = origin.y;
  header.translx = translation.x;
  header.transly = translation.y;
  return header;
}

void MESH_2D::get_write_settings_mesh_2d(MODEL_PARAMETERS_FV& record) const {
  record.write_frequency = write_frequency;
  record.write_type = write_type;
  record.local_time_stepping = local_time_stepping;
}

void MESH_2D::set_write_settings_mesh_2d(const MODEL_PARAMETERS_FV& record) {
  write_frequency = record.write_frequency;
  write_type = record.write_type;
  local_time_stepping = record.local_time_stepping;
}

void MESH_2D::deallocate_mesh_2d() {
  active_view_2d.reset();
  border_view_2d.reset();
  // Swapping with an empty temporary frees the vector's own storage along with the polylines;
  // clear() would keep the capacity.
  std::vector<std::unique_ptr<VECTOR>>().swap(extra_vectors);
  std::vector<std::unique_ptr<VECTOR>>().swap(contour_vectors);
  deallocate_mesh_1d();
}

void MESH_2D::set_cutcell_methods_mesh_2d(std::optional<std::int32_t> border_method,
                                          std::optional<std::int32_t> node_method) {
  cutcell_border_method = border_method.value_or(0);
  cutcell_node_method = node_method.value_or(0);
  // Added in 64 bits so that two large values cannot overflow; methods 1 and -1 sum to 0 and leave
  // cut cells off.
  cutcell_in_use = static_cast<std::int64_t>(cutcell_border_method) + cutcell_node_method != 0;
}

// ---- MESH_3D -------------------------------------------------------------------

HEADER_QUOR_ARRAY MESH_3D::get_header_mesh() const {
  // The qualified name bypasses virtual dispatch, which would call this same function again
  // without end.
  HEADER_QUOR_ARRAY header = MESH_2D::get_header_mesh();
  header.nbz = nz;
  header.dz = dz;
  header.origz = origin.z;
  header.translz = translation.z;
  return header;
}

// A 3-D grid has to be released from here: starting at deallocate_mesh_2d would leave these two
// views associated.
void MESH_3D::deallocate_mesh_3d() {
  active_view_3d.reset();
  border_view_3d.reset();
  deallocate_mesh_2d();
}

}  // namespace vorozo
