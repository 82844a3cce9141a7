// The two cut-cell border passes of the 2-D finite-volume mesh on an
// obstacle grid: which borders the obstacles cut, then their open lengths.
#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/cut_border_keys.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// Two passes share one list of integer codes, each packing a node number and a side. The first
// compares the open length of each cell side on the obstacle grid with its full length and lists
// the sides that differ. The second decodes the list, measures each listed border again by the
// method the mesh selects, and hands the result to set_porosity_border_2d_fv. The first must
// therefore run before the second, with the node numbering unchanged between them.
std::int32_t checked_method(const MESH_2D_FV& mesh, const char* operation) {
  const std::int32_t m = mesh.cutcell_border_method;
  if (m < 0 || m > 3) {
    throw ArgumentError(std::string(operation) + ": \"Cutcell border\" takes 0 to 3, not " +
                        std::to_string(m));
  }
  return m;
}

}  // namespace

void MESH_2D_FV::evaluate_nbr_cutcell_borders_from_matrix(const QUOR_REAL_2D& grid) {
  const std::int32_t m = checked_method(*this, "evaluate_nbr_cutcell_borders_from_matrix");
  // The list restarts here but nb_cut_borders does not: a call adds to its current value, which
  // mesher_2D_FV sets to 0 beforehand.
  cut_cell_indices.init_list_integer();
  const auto nodes = static_cast<std::int32_t>(all_nodes.size());
  for (std::int32_t k = 1; k <= nodes; ++k) {
    const NODE_2D_FV& node = *all_nodes[static_cast<std::size_t>(k - 1)];
    const MeshPoint centre = node.position();
    const double x = centre.x;
    const double y = centre.y;
    const auto measure = [&](double bx, double by, std::uint8_t orientation, std::int32_t side) {
      double full = 0.0;
      const float v = cutcell_open_length_2d_fv(grid, m, bx, by, orientation, dx, dy, full);
      if (v == cutcell_no_value || std::abs(full - static_cast<double>(v)) <= cutcell_same_length)
        return;
      ++nb_cut_borders;
      // For example, the right side (2) of node 3 is stored as 4 * 2 + 2 = 10.
      cut_cell_indices.append_list_integer(CutBorderKeys::border_code(side, k));
    };
    // A border between two nodes is measured from the node right of or
    // above it; a side without a neighbour node from its only node.
    measure(x - dx / 2.0, y, 1, kSideLeft);
    measure(x, y - dy / 2.0, 2, kSideLower);
    // The append has no duplicate check, so a side with a neighbour must be skipped here: that
    // neighbour measures the same border as its left or lower side.
    if (node_at_ij_2d_fv(node.index_i + 1, node.index_j) < 1) {
      measure(x + dx / 2.0, y, 1, kSideRight);
    }
    if (node_at_ij_2d_fv(node.index_i, node.index_j + 1) < 1) {
      measure(x, y + dy / 2.0, 2, kSideUpper);
    }
  }
}

void MESH_2D_FV::update_length_borders_cutcell_from_matrix(const QUOR_REAL_2D& grid) {
  const std::int32_t m = checked_method(*this, "update_length_borders_cutcell_from_matrix");
  const std::int32_t held = cut_cell_indices.count();
  const auto nodes = static_cast<std::int32_t>(all_nodes.size());
  for (std::int32_t e = 1; e <= held; ++e) {
    const std::int32_t code = cut_cell_indices(e);
    const std::int32_t side = CutBorderKeys::side_of_code(code);
    const std::int32_t k = CutBorderKeys::node_of_code(code);
    // Both tests are needed for codes below 1: code 0 decodes to side 4 of node 0, code -1 to side
    // -1 of node 1.
    BORDER_FV_2D* border = k >= 1 && k <= nodes && side >= 1
                               ? all_nodes[static_cast<std::size_t>(k - 1)]->side_border(side)
                               : nullptr;
    if (border == nullptr) {
      throw ArgumentError("update_length_borders_cutcell_from_matrix: the code " +
                          std::to_string(code) + " names no border of the mesh's " +
                          std::to_string(nodes) + " nodes");
    }
    if (border->kind == 6) continue;
    double full = 0.0;
    float open = cutcell_no_value;
    switch (m) {
      case 0:
        open = border->open_length_mean_local_rows_border_fv_2d(grid, full);
        break;
      case 1:
        open = border->open_length_min_local_rows_border_fv_2d(grid, full);
        break;
      case 2:
        open = border->open_length_min_semicells_border_fv_2d(grid, full);
        break;
      // Only 3 arrives here, since checked_method has refused values outside 0 to 3.
      default:
        open = border->open_length_min_cells_border_fv_2d(grid, full);
        break;
    }
    // With full 10 and a minimum porosity of 0.1, open 0.5 closes the border, while open 4 on an
    // unwrapped border wraps it, which raises multiple_borders.count.
    set_porosity_border_2d_fv(border, static_cast<double>(open), full);
  }
  // The count follows the multiple borders, but never past the codes the
  // list holds: entries beyond them were never written.
  const std::int32_t kept = std::min(multiple_borders.count, held);
  // Removal runs from the end, so the earliest codes stay: 5 codes and 3 multiple borders drop
  // entries 5 and 4.
  while (cut_cell_indices.count() > kept) {
    cut_cell_indices.remove_list_integer(cut_cell_indices.count());
  }
}

}  // namespace vorozo
