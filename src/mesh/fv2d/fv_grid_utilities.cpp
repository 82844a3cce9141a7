// Services of the 2-D finite-volume mesh that read or reshape its grid: the
// cell-by-cell conditions, the border on a traced segment, node values along
// a polyline, the removal of a node and the late operations by code.
#include "mesh/fv2d/fv_grid_utilities.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"

namespace vorozo {

// Earlier conditions are overwritten, so the entries have to be filled in after this call. A
// negative n leaves the arrays empty while bc_count keeps n as given.
void MESH_2D_FV::allocate_bc_list_2d_fv(std::int32_t n) {
  bc_count = n;
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  bc_i.assign(size, 0);
  bc_j.assign(size, 0);
  bc_orientation.assign(size, 0);
  bc_value.assign(size, 0.0);
  bc_kind.assign(size, 0);
}

BORDER_FV_2D* MESH_2D_FV::border_on_segment_2d_fv(const SEGMENT_PTR& segment) const {
  static constexpr const char* op = "border_on_segment_2d_fv";
  if (!segment.vertex || segment.next == nullptr || !segment.next->vertex) return nullptr;
  const VERTEX& a = *segment.vertex;
  const VERTEX& b = *segment.next->vertex;
  // A segment whose ends coincide within the tolerance also passes as vertical, because only x is
  // compared here.
  const bool vertical = std::fabs(a.x - b.x) <= kGridTolerance;
  if (!vertical && std::fabs(a.y - b.y) > kGridTolerance) return nullptr;
  const double mx = (a.x + b.x) * 0.5;
  const double my = (a.y + b.y) * 0.5;
  // The table reports one of the two cells of an edge point; the border's
  // own coordinate tells which side of that cell the segment is on.
  NODE_2D_FV* node = node_2d_fv(node_numbers.node_at_xy_nodes_mb_2d(mx, my), op);
  BORDER_FV_2D* border = nullptr;
  if (vertical) {
    if (node != nullptr) {
      // With dx 1 and origin 0, a segment at x = 2 may be reported as cell 1 to 2 or as cell 2 to
      // 3. The first has its right border at 2, which matches; the second has it at 3, so its left
      // border is taken.
      const BORDER_FV_2D* right = node->right_border();
      border = right != nullptr && std::fabs(right->position().x - mx) < kGridTolerance
                   ? node->right_border()
                   : node->left_border();
    } else {
      // The cell reported has no node, so the point half a cell to the left is tried; the right
      // border of that cell lies on the same edge.
      node = node_2d_fv(node_numbers.node_at_xy_nodes_mb_2d(mx - dx * 0.5, my), op);
      if (node != nullptr) border = node->right_border();
    }
  } else if (node != nullptr) {
    const BORDER_FV_2D* up = node->up_border();
    border = up != nullptr && std::fabs(up->position().y - my) < kGridTolerance
                 ? node->up_border()
                 : node->down_border();
  } else {
    node = node_2d_fv(node_numbers.node_at_xy_nodes_mb_2d(mx, my - dy * 0.5), op);
    if (node != nullptr) border = node->up_border();
  }
  // A position below 1 marks a border outside the counted list, returned as found. Otherwise the
  // list's entry at that position is returned, after checking that the list reaches so far.
  if (border == nullptr || border->computed_position < 1) return border;
  if (border->computed_position > counted_borders.count) {
    throw ArgumentError(std::string(op) + ": border counted at " +
                        std::to_string(border->computed_position) + " of " +
                        std::to_string(counted_borders.count));
  }
  return counted_borders(border->computed_position);
}

std::unique_ptr<VECTOR_WITH_VALUES> values_along_vector_mesh_2d_fv(
    MESH_2D_FV& mesh, const VECTOR& polyline, std::span<const std::int32_t> list) {
  static constexpr const char* op = "values_along_vector_mesh_2d_fv";
  std::shared_ptr<VECTOR> traced = polyline.discretize_vector_on_grid(mesh.get_header_mesh());
  // An empty polyline stands in for a missing trace, so that the calls below have an object to
  // work on.
  if (!traced) traced = std::make_shared<VECTOR>();
  auto out = std::make_unique<VECTOR_WITH_VALUES>();
  out->init_vector_with_values(traced, false, false);
  const SEGMENT_PTR* s = traced->first();
  // Group g belongs to the g-th traced vertex; the walk ends when either the groups or the
  // vertices run out.
  for (std::int32_t g = 1; g <= out->nb_groups() && s != nullptr; ++g, s = s->next) {
    DYNAMIC_LIST_OF_PARAM& group = out->group(g);
    // Unnamed values, each appended (no name to replace one by).
    const auto append = [&](double v) {
      group.add_double_param(v, std::nullopt, std::nullopt, true);
    };
    const std::int32_t i = cell_index(s->vertex->x, mesh.origin.x, mesh.dx);
    const std::int32_t j = cell_index(s->vertex->y, mesh.origin.y, mesh.dy);
    const NODE_2D_FV* node = mesh.node_2d_fv(mesh.node_at_ij_2d_fv(i, j), op);
    if (node == nullptr) {
      // Zeros fill the whole width, so with a list of 3 entries this group also holds 5 values and
      // positions stay comparable between vertices.
      for (std::size_t m = 0; m < list.size() + 2; ++m) append(0.0);
      continue;
    }
    for (const std::int32_t v : list) {
      // The check runs against each node met, so a bad entry goes unnoticed where vertices have no
      // node.
      if (v < 1 || static_cast<std::size_t>(v) > node->unknowns().size()) {
        throw ArgumentError(std::string(op) + ": value " + std::to_string(v) + " asked of node " +
                            std::to_string(node->position_number) + ", which holds " +
                            std::to_string(node->unknowns().size()));
      }
      append(node->unknowns()[static_cast<std::size_t>(v - 1)].estimation);
    }
    append(cell_centre(i, mesh.origin.x, mesh.dx));
    append(cell_centre(j, mesh.origin.y, mesh.dy));
  }
  return out;
}

void remove_node_mesh_2d_fv(MESH_2D_FV& mesh, std::int32_t k) {
  static constexpr const char* op = "remove_node_mesh_2d_fv";
  const std::int32_t n = mesh.active_cell_count;
  // The count and the table must agree before anything is changed, since k is used both as a place
  // in the table and as a number in the cells.
  if (static_cast<std::size_t>(std::max(n, 0)) != mesh.all_nodes.size() || k < 1 || k > n) {
    throw ArgumentError(std::string(op) + ": node " + std::to_string(k) + " of " +
                        std::to_string(n) + " counted, " + std::to_string(mesh.all_nodes.size()) +
                        " in the table");
  }
  const auto at = mesh.all_nodes.begin() + (k - 1);
  NODE_2D_FV* removed = *at;
  mesh.all_nodes.erase(at);
  // node_count follows only when it equalled the active cell count; a different value is left
  // alone.
  if (mesh.node_count == n) mesh.node_count = n - 1;
  mesh.active_cell_count = n - 1;
  if (QUOR_INTEGER_2D* first =
          mesh.node_numbers.nb_blocks >= 1 ? mesh.node_numbers.block(1) : nullptr;
      first != nullptr && first->values.allocated()) {
    if (removed->index_i >= 1 && removed->index_i <= first->nbx && removed->index_j >= 1 &&
        removed->index_j <= first->nby) {
      // The renumbering below leaves k itself unchanged, so without this zero the cell would name
      // the node that moves into place k.
      first->value(removed->index_i, removed->index_j) = 0;
    }
    // Removing node 3 of 5 turns 4 into 3 and 5 into 4, matching the shifted table; 0, 1 and 2
    // stay.
    for (std::int32_t& number : first->values.span()) number -= number > k ? 1 : 0;
  }
  mesh.removed_nodes.push_back(removed);
  // The lists registered before name table places, which now hold other nodes.
  mesh.take_exchange_targets_2d_fv();
}

void call_operation_by_code(MESH_2D_FV& mesh, std::int32_t code) {
  if (code == 1) {
    mesh.late_operation_1_2d_fv();
  } else if (code == 2) {
    mesh.late_operation_2_2d_fv();
  }
}

}  // namespace vorozo
