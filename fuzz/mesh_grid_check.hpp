// What the fuzz targets of the grid set-up check on a grid built: one node
// per active cell, found at that cell, and counts that agree with the mask.
#pragma once

#include "core/grid.hpp"
#include "fuzz_support.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo::fuzz {

inline void check_nodes_on_active_cells(const MESH_2D_FD& grid) {
  std::int32_t active = 0;
  for (const std::int32_t i : cell_indices(grid.nx)) {
    for (const std::int32_t j : cell_indices(grid.ny)) {
      if (grid.active_mask(i, j) == 0) continue;
      ++active;
      const std::int32_t k = grid.node_at_ij(i, j);
      check(k >= 1 && k <= static_cast<std::int32_t>(grid.nodes.size()),
            "an active cell without a node");
      check(grid.node(k)->index_i == i && grid.node(k)->index_j == j,
            "a cell's node number names another cell's node");
    }
  }
  check(active == grid.active_cell_count && active == grid.node_count,
        "the active cells counted are not those of the mask");
}

}  // namespace vorozo::fuzz
