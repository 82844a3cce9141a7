/*
 * Lists a grid's active nodes by row j and flattens the lists into compressed-column arrays with
 * indices counted from 1. The order of calls is init, build, then gather for each value wanted.
 * The lists hold pointers to the grid's nodes, so build must run again once nodes or the mask
 * change, and the grid must outlive the layout.
 */
#include "mesh/grids/csc_list_2d_fd.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

void CSC_LIST_2D_FD::init_csc_list_2d_fd(std::int32_t n, const MESH_2D_FD& grid) {
  if (!lists.empty()) {
    throw ArgumentError("init_csc_list_2d_fd: the layout holds its rows already");
  }
  mesh = &grid;
  lists.resize(static_cast<std::size_t>(std::max(n, 0)));
  for (DYNAMIC_LIST_OF_NODES_2D_FD& row : lists) {
    row.init_list_of_nodes_2d_fd();
    row.growth_step = 100;
  }
}

std::int32_t CSC_LIST_2D_FD::build_csc_list_2d_fd() {
  static constexpr const char* op = "build_csc_list_2d_fd";
  if (mesh == nullptr) throw ArgumentError(std::string(op) + ": the layout has no grid");
  const MESH_2D_FD& grid = *mesh;
  const std::int32_t ny = std::max(grid.ny, 0);
  // More lists than rows is accepted: the extra ones stay empty and add no entries.
  if (static_cast<std::int32_t>(lists.size()) < ny) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(lists.size()) + " row lists for " +
                        std::to_string(ny) + " rows");
  }
  if (grid.nx > 0 && ny > 0 &&
      (!grid.active_mask.allocated() || grid.active_mask.nx() < grid.nx ||
       grid.active_mask.ny() < ny)) {
    throw ArgumentError(std::string(op) + ": the grid has no mask of its size");
  }
  // Resetting the counts lets a second build refill the lists instead of appending to the previous
  // entries.
  for (DYNAMIC_LIST_OF_NODES_2D_FD& row : lists) row.count = 0;
  // Only active cells: after a contour cut the cells left outside keep
  // their nodes, which are not stored.
  std::int32_t count = 0;
  // With i in the outer loop, each row list receives its nodes in increasing i and needs no sort.
  for (const std::int32_t i : cell_indices(grid.nx)) {
    for (const std::int32_t j : cell_indices(ny)) {
      NODE_2D_FD* p = grid.node_of_cell(i, j);
      if (p == nullptr || grid.active_mask(i, j) == 0) continue;
      ++count;
      lists[static_cast<std::size_t>(j - 1)].add_node_to_list_2d_fd(p);
    }
  }
  row_index.assign(static_cast<std::size_t>(count), 0);
  values.assign(static_cast<std::size_t>(count), 0.0);
  // The first start stays 1 and the loop below fills the rest: rows of 2, 0 and 3 nodes give 1, 3,
  // 3, 6. An empty row repeats its start, and the last element is the entry count plus 1.
  column_start.assign(grid.ny < 0 ? 0 : static_cast<std::size_t>(ny) + 1, 1);
  std::size_t entry = 0;
  for (const std::int32_t j : cell_indices(ny)) {
    const DYNAMIC_LIST_OF_NODES_2D_FD& row = lists[static_cast<std::size_t>(j - 1)];
    for (const NODE_2D_FD* p : row.in_use()) row_index[entry++] = p->index_i;
    column_start[static_cast<std::size_t>(j)] =
        column_start[static_cast<std::size_t>(j - 1)] + row.count;
  }
  return count;
}

void CSC_LIST_2D_FD::gather_values_csc_list_2d_fd(std::int32_t q) {
  static constexpr const char* op = "gather_values_csc_list_2d_fd";
  // Every node is checked before the first write, so a bad q throws with values intact and the
  // unchecked q - 1 below stays in range.
  for (const DYNAMIC_LIST_OF_NODES_2D_FD& row : lists) {
    for (NODE_2D_FD* p : row.in_use()) p->checked_value(q, op);
  }
  std::size_t entry = 0;
  for (const DYNAMIC_LIST_OF_NODES_2D_FD& row : lists) {
    for (const NODE_2D_FD* p : row.in_use()) {
      values[entry++] = p->real_values()[static_cast<std::size_t>(q - 1)];
    }
  }
}

}  // namespace vorozo
