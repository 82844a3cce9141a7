// The operations a regular 3-D grid adds: geometry from a 3-D array, the
// mask of active cells from its values, border codes and counts, and where
// a line of cells meets the active region.
#include <string>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/regular_grids.hpp"

namespace vorozo {

void MESH_3D::set_geometry_mesh_3d(const QUOR_ARRAY& array) {
  nx = array.nbx;
  ny = array.nby;
  nz = array.nbz;
  dx = array.dx;
  dy = array.dy;
  dz = array.dz;
  cell_measure = dx * dy * dz;
  origin = VERTEX();
  origin.init_vertex(array.origx, array.origy, array.origz, 3);
  translation = VERTEX();
  translation.init_vertex(array.translx, array.transly, array.translz, 3);
}

// The extents are checked before the grid takes over the file's geometry, and the geometry comes
// before the mask because nodes_from_array_mesh_3d sizes everything from nx, ny and nz.
void MESH_3D::read_mask_mesh_3d(std::string_view file_name) {
  QUOR_REAL_3D array;
  array.read_file_array(file_name);
  check_mask_extents(std::string(file_name), {array.nbx, array.nby, array.nbz});
  set_geometry_mesh_3d(array);
  nodes_from_array_mesh_3d(array);
}

// Rebuilds both masks and all the counts from the array and returns the number of active cells.
// The size check comes first, so an array that is too small throws with the grid unchanged.
std::int32_t MESH_3D::nodes_from_array_mesh_3d(const QUOR_ARRAY& array) {
  const std::int32_t gx = std::max(nx, 0);
  const std::int32_t gy = std::max(ny, 0);
  const std::int32_t gz = std::max(nz, 0);
  const QUOR_REAL_3D* values = nullptr;
  // The exact type is required; for another kind of array values stays null and the fill loop is
  // skipped without an error.
  if (typeid(array) == typeid(QUOR_REAL_3D)) {
    values = &static_cast<const QUOR_REAL_3D&>(array);
    // A larger array is accepted, and the cells beyond the grid's extents are then not read.
    if (values->nbx < gx || values->nby < gy || values->nbz < gz ||
        values->values.size() < values->cell_count()) {
      throw ArgumentError(
          "nodes_from_array_mesh_3d: an array of " + std::to_string(values->nbx) + " x " +
          std::to_string(values->nby) + " x " + std::to_string(values->nbz) + " cells holding " +
          std::to_string(values->values.size()) + " values for a grid of " + std::to_string(gx) +
          " x " + std::to_string(gy) + " x " + std::to_string(gz));
    }
  }
  node_count = 0;
  active_cell_count = 0;
  interior_cell_count = 0;
  cut_crossing_count = 0;
  active_mask.allocate(gx, gy, gz);
  border_mask.allocate(gx, gy, gz);
  active_view_3d.associate(active_mask);
  border_view_3d.associate(border_mask);
  if (values != nullptr) {
    for (const std::int32_t k : cell_indices(gz)) {
      for (const std::int32_t j : cell_indices(gy)) {
        for (const std::int32_t i : cell_indices(gx)) {
          const float v = values->value(i, j, k);
          if (v == 0.0f) continue;
          // Every value other than 0 is a cell of the grid, also those
          // whose integer part has no low byte.
          const std::int8_t byte = mask_byte(v);
          // A value such as 0.5 has integer part 0 and so gives a zero byte; storing 1 instead
          // keeps its cell active.
          active_mask(i, j, k) = byte != 0 ? byte : std::int8_t{1};
        }
      }
    }
  }
  node_count = active_mask.count_nonzero();
  active_cell_count = node_count;

  // Distances in the mask between neighbours: 1 along x, sx along y and sxy along z.
  const std::size_t sx = static_cast<std::size_t>(gx);
  const std::size_t sxy = sx * static_cast<std::size_t>(gy);
  const std::int8_t* mask = active_mask.data();
  std::int8_t* code = border_mask.data();
  // The loops leave out the outermost layer in each direction, where a neighbour would lie outside
  // the mask. Those cells get no code here and do not count as interior, even when active; a grid
  // under 3 cells in a direction has no interior at all.
  for (std::int32_t k = 2; k < gz; ++k) {
    for (std::int32_t j = 2; j < gy; ++j) {
      const std::size_t row =
          static_cast<std::size_t>(k - 1) * sxy + static_cast<std::size_t>(j - 1) * sx;
      for (std::int32_t i = 2; i < gx; ++i) {
        const std::size_t c = row + static_cast<std::size_t>(i - 1);
        if (mask[c] == 0) continue;
        code[c] = border_code_3d(mask + c, sx, sxy);
        if (code[c] == 0) ++interior_cell_count;
      }
    }
  }
  return node_count;
}

namespace {

// The line of cells that the index equal to 0 names: its start, stride and
// length in the mask, or a length of 0 when it lies outside the grid.
struct CellLine {
  std::size_t start = 0;
  std::size_t stride = 0;
  std::int32_t length = 0;
};

// The first index equal to 0, tested in the order i, j, k, picks the direction, and the other two
// must lie inside the grid. In a 4 x 5 x 6 mask, (0, 2, 3) starts at ((3 - 1) * 5 + 1) * 4 = 44
// with stride 1 and length 4, while (2, 3, 0) starts at (0 * 5 + 2) * 4 + 1 = 9 with stride 20 and
// length 6.
CellLine cell_line(const CellMask& mask, std::int32_t i, std::int32_t j, std::int32_t k) {
  const std::int32_t nx = mask.nx();
  const std::int32_t ny = mask.ny();
  const std::int32_t nz = mask.nz();
  const auto inside = [](std::int32_t n, std::int32_t count) { return n >= 1 && n <= count; };
  const auto at = [&](std::int32_t a, std::int32_t b, std::int32_t c) {
    return (static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(ny) +
            static_cast<std::size_t>(b - 1)) *
               static_cast<std::size_t>(nx) +
           static_cast<std::size_t>(a - 1);
  };
  if (!mask.allocated()) return {};
  if (i == 0) {
    if (!inside(j, ny) || !inside(k, nz)) return {};
    return {at(1, j, k), 1, nx};
  }
  if (j == 0) {
    if (!inside(i, nx) || !inside(k, nz)) return {};
    return {at(i, 1, k), static_cast<std::size_t>(nx), ny};
  }
  // Reached when neither i nor j is 0; the line then runs along z, and the value of k is not
  // looked at.
  if (!inside(i, nx) || !inside(j, ny)) return {};
  return {at(i, j, 1), static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), nz};
}

}  // namespace

// Walks the line from its low end and returns the position of the first active cell, counted from
// 1. The result 0 covers a line without active cells, a line outside the grid and a mask not yet
// allocated, since the last two have length 0 and the mask is then not read.
std::int32_t MESH_3D::first_active_index_mesh_3d(std::int32_t i, std::int32_t j,
                                                 std::int32_t k) const {
  const CellLine line = cell_line(active_mask, i, j, k);
  const std::int8_t* mask = active_mask.data();
  for (std::int32_t n = 1; n <= line.length; ++n) {
    if (mask[line.start + static_cast<std::size_t>(n - 1) * line.stride] != 0) return n;
  }
  return 0;
}

// Scans from the far end, so it stops at the highest active position and returns 0 in the same
// cases as the search for the first. Cells between the two results may still be inactive, as
// neither search looks past its first hit.
std::int32_t MESH_3D::last_active_index_mesh_3d(std::int32_t i, std::int32_t j,
                                                std::int32_t k) const {
  const CellLine line = cell_line(active_mask, i, j, k);
  const std::int8_t* mask = active_mask.data();
  for (std::int32_t n = line.length; n >= 1; --n) {
    if (mask[line.start + static_cast<std::size_t>(n - 1) * line.stride] != 0) return n;
  }
  return 0;
}

}  // namespace vorozo
