// Moving the boundary of a finite-difference grid: the active cells from a
// closed contour, the grid nodes of the cells that leave or enter the active
// area out of or into the node list, the boundary nodes of the last cut kept
// for reuse.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"

namespace vorozo {

namespace {

// The link side facing back, by side (west, east, north, south).
constexpr int kOpposite[] = {NODE_2D_FD::kEast, NODE_2D_FD::kWest, NODE_2D_FD::kSouth,
                             NODE_2D_FD::kNorth};

}  // namespace

std::unique_ptr<VECTOR> MESH_2D_FD::cut_grid_by_contour_mesh_2d_fd(VECTOR& contour) {
  static constexpr const char* op = "cut_grid_by_contour_mesh_2d_fd";
  // The old boundary nodes and the cells leaving the active area are found
  // through the list of the grid nodes.
  if (nb_grid_nodes != active_cell_count || all_nodes.count < nb_grid_nodes) {
    throw ArgumentError(std::string(op) + ": the grid nodes are not listed (" +
                        std::to_string(nb_grid_nodes) + " listed of " +
                        std::to_string(active_cell_count) + " active cells)");
  }
  const std::int32_t gx = std::max(nx, 0);
  const std::int32_t gy = std::max(ny, 0);
  // The mask set-up makes new masks: the old ones are kept aside, for the
  // differences and for a refused contour.
  CellMask old_active = std::move(active_mask);
  CellMask old_border = std::move(border_mask);
  const std::int32_t old_active_count = active_cell_count;
  const std::int32_t old_crossing_count = cut_crossing_count;
  const std::int32_t old_node_count = node_count;
  const std::int32_t n_old = nb_grid_nodes;
  const std::int8_t* was = old_active.allocated() ? old_active.data() : nullptr;

  const auto old_byte = [&](std::int32_t i, std::int32_t j) -> std::int8_t {
    return was != nullptr && i <= old_active.nx() && j <= old_active.ny() ? old_active(i, j)
                                                                          : std::int8_t{0};
  };

  // The new active cells first, so that a refused contour leaves the grid
  // as it was: the old crossings (whose twins the previous cut's contour
  // holds) are kept aside meanwhile.
  std::vector<VECTOR> old_rows = std::move(row_crossings);
  std::vector<VECTOR> old_columns = std::move(column_crossings);
  std::unique_ptr<VECTOR> cut;
  const auto restore = [&] {
    row_crossings = std::move(old_rows);
    column_crossings = std::move(old_columns);
    active_mask = std::move(old_active);
    border_mask = std::move(old_border);
    active_view_2d.associate(active_mask);
    border_view_2d.associate(border_mask);
    active_cell_count = old_active_count;
    cut_crossing_count = old_crossing_count;
    node_count = old_node_count;
  };
  try {
    cut = contour.cut_by_grid_vector(get_header_mesh(), row_crossings, column_crossings, true, true,
                                     1e-8);
    fill_in_nap();
    for (const std::int32_t i : cell_indices(gx)) {
      for (const std::int32_t j : cell_indices(gy)) {
        // Cells active before have their nodes: only those entering are
        // looked up.
        if (active_mask(i, j) == 0 || old_byte(i, j) != 0) continue;
        if (node_of_cell(i, j) == nullptr) {
          throw ArgumentError(std::string(op) + ": the contour makes the cell (" +
                              std::to_string(i) + ", " + std::to_string(j) +
                              ") active, which has no node");
        }
      }
    }
  } catch (...) {
    row_crossings.clear();
    column_crossings.clear();
    cut.reset();
    restore();
    throw;
  }
  // The node table is not rebuilt: its size stays the node count (the mask
  // set-up counted the crossings there).
  node_count = old_node_count;
  nb_grid_nodes = active_cell_count;

  const auto left = [&](const NODE_2D_FD& n) {
    return n.index_i >= 1 && n.index_j >= 1 && n.index_i <= gx && n.index_j <= gy &&
           active_mask(n.index_i, n.index_j) - old_byte(n.index_i, n.index_j) == -1;
  };
  // Gives the node its direct link on one side back, to the node of the
  // cell there whether active or not, or none without one.
  const auto relink = [&](NODE_2D_FD& g, int side) {
    static constexpr std::int32_t di[] = {-1, 1, 0, 0};
    static constexpr std::int32_t dj[] = {0, 0, 1, -1};
    NODE_2D_FD* q = node_of_cell(g.index_i + di[side], g.index_j + dj[side]);
    g.set_neighbour(side, q);
    if (q != nullptr) q->set_neighbour(kOpposite[side], &g);
  };
  const auto border_kind = [&](const NODE_2D_FD& g) {
    const bool inside = g.index_i >= 1 && g.index_j >= 1 && g.index_i <= gx && g.index_j <= gy;
    return inside && border_mask(g.index_i, g.index_j) == 0 ? NODE_2D_FD::kInner
                                                            : NODE_2D_FD::kEdge;
  };

  // The boundary nodes of the last cut, from the end.
  while (all_nodes.count > n_old) {
    NODE_2D_FD* b = all_nodes(all_nodes.count);
    // b's link on a side points to g; g's link back is on the opposite side.
    for (int side = 0; side < 4; ++side) {
      NODE_2D_FD* g = b->neighbour(side);
      if (g == nullptr) continue;
      relink(*g, kOpposite[side]);
      b->set_neighbour(side, nullptr);
      // A grid node that lay on the contour keeps its kind for the loop
      // below, which gives it back all four links.
      if (g->is_grid_node()) g->kind = border_kind(*g);
    }
    if (b->previous_boundary() != nullptr) b->previous_boundary()->set_next_boundary(nullptr);
    if (b->next_boundary() != nullptr) b->next_boundary()->set_previous_boundary(nullptr);
    b->set_previous_boundary(nullptr);
    b->set_next_boundary(nullptr);
    b->set_contour_owner(0);
    if (double* ref = b->value_ref()) *ref = 99999.0;
    b->position = {0.0, 0.0};
    b->position_number = -1;
    b->order_number = 0;
    spare_nodes.add_node_to_list_2d_fd(b);
    all_nodes.count -= 1;
  }

  std::vector<std::int32_t> free_places;
  free_places.reserve(500);
  for (std::int32_t k = 1; k <= all_nodes.count; ++k) {
    NODE_2D_FD* n = all_nodes(k);
    if (!n->is_grid_node()) {
      for (const int side :
           {NODE_2D_FD::kEast, NODE_2D_FD::kWest, NODE_2D_FD::kNorth, NODE_2D_FD::kSouth}) {
        relink(*n, side);
      }
      n->set_previous_boundary(nullptr);
      n->set_next_boundary(nullptr);
      n->kind = NODE_2D_FD::kInner;
      n->set_contour_owner(0);
    }
    if (left(*n)) {
      free_places.push_back(k);
      n->position_number = -1;
    }
  }

  for (const std::int32_t i : cell_indices(gx)) {
    for (const std::int32_t j : cell_indices(gy)) {
      if (active_mask(i, j) - old_byte(i, j) != 1) continue;
      NODE_2D_FD* n = node(node_at_ij(i, j));
      if (free_places.empty()) {
        all_nodes.add_node_to_list_2d_fd(n);
        n->position_number = all_nodes.count;
      } else {
        const std::int32_t p = free_places.back();
        free_places.pop_back();
        all_nodes.entry(p) = n;
        n->position_number = p;
      }
    }
  }

  // The places still free are filled from the end of the list; a place
  // already filled is never dropped again.
  std::size_t cursor = 0;
  for (;;) {
    while (free_places.size() > cursor && all_nodes.count == free_places.back()) {
      all_nodes.count -= 1;
      free_places.pop_back();
    }
    if (cursor >= free_places.size()) break;
    const std::int32_t p = free_places[cursor++];
    NODE_2D_FD* moved = all_nodes(all_nodes.count);
    all_nodes.entry(p) = moved;
    moved->position_number = p;
    all_nodes.count -= 1;
  }

  create_boundary_nodes_mesh_2d_fd();
  return cut;
}

}  // namespace vorozo
