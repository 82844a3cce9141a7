// Sets of nodes gathered by walking links: the disc around a grid node, the
// area upstream of a cell and the cells it drains into, and the mean change
// of an unknown over the computed cells.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/error.hpp"
#include "geometry/vertex_operations.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

void NODE_2D_FD::collect_nodes_within_radius_node_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list,
                                                        double radius) {
  list.add_node_to_list_2d_fd(this);
  marked = true;
  // Distances always from the seed, so the set is the reachable part of the
  // disc, not of a chain of discs.
  const auto take = [&](NODE_2D_FD* x) {
    if (x == nullptr || x->barrier_tag != 0 || x->marked) return;
    if (distance_between_vertices(position.vertex(), x->position.vertex()) > radius) return;
    list.add_node_to_list_2d_fd(x);
    x->marked = true;
  };
  // Each direct neighbour, then the two nodes beside it that are diagonal
  // to the walked node; those are looked at through the direct neighbour
  // whatever its tag or distance.
  struct Step {
    int direct, first_side, second_side;
  };
  static constexpr Step steps[] = {{kWest, kNorth, kSouth},
                                   {kEast, kSouth, kNorth},
                                   {kNorth, kEast, kWest},
                                   {kSouth, kWest, kEast}};
  for (std::int32_t p = 1; p <= list.count; ++p) {
    const NODE_2D_FD& node = *list(p);
    for (const Step& s : steps) {
      NODE_2D_FD* direct = node.neighbour(s.direct);
      if (direct == nullptr) continue;
      take(direct);
      take(direct->neighbour(s.first_side));
      take(direct->neighbour(s.second_side));
    }
  }
  for (NODE_2D_FD* node : list.in_use()) node->marked = false;
}

// The finite-volume mesh's lock is a mark too: a locked cell is never taken
// into an upstream area nor into its frontier.
namespace {
bool taken(const NODE_2D_FV& cell) noexcept {
  return cell.marked || cell.locked;
}
}  // namespace

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::collect_upstream_nodes_2d_fv(NODE_2D_FV& seed) {
  count = 0;
  add_node_to_list_2d_fv(&seed);
  seed.marked = true;
  for (std::int32_t p = 1; p <= count; ++p) {
    const NODE_2D_FV& cell = *(*this)(p);
    for (NODE_2D_FV* up : cell.upstream_nodes().in_use()) {
      if (up == nullptr || taken(*up)) continue;
      add_node_to_list_2d_fv(up);
      up->marked = true;
    }
  }
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::append_downstream_frontier_2d_fv(
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& other) const {
  // Fixed at entry: other may be this very list.
  const std::int32_t n = count;
  for (std::int32_t p = 1; p <= n; ++p) {
    const NODE_2D_FV& cell = *(*this)(p);
    for (NODE_2D_FV* down : cell.downstream_nodes().in_use()) {
      if (down != nullptr && !taken(*down)) other.add_node_to_list_2d_fv(down);
    }
  }
}

void DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::clear_marks_2d_fv() const {
  for (NODE_2D_FV* cell : in_use()) {
    if (cell != nullptr) cell->marked = false;
  }
}

double mean_unknown_change_mesh_2d_fv(const MESH_2D_FV& mesh, std::int32_t k) {
  const std::int32_t n = mesh.computed_nodes.count;
  if (n <= 0) return std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;
  for (const NODE_2D_FV* node : mesh.computed_nodes.in_use()) {
    if (k < 1 || k > static_cast<std::int32_t>(node->unknowns().size())) {
      throw ArgumentError("mean_unknown_change_mesh_2d_fv: the node of cell (" +
                          std::to_string(node->index_i) + ", " + std::to_string(node->index_j) +
                          ") holds " + std::to_string(node->unknowns().size()) +
                          " unknowns, unknown " + std::to_string(k) + " asked for");
    }
    const UNKNOWNS_NODE& u = node->unknowns()[static_cast<std::size_t>(k - 1)];
    sum += std::abs(u.next_value - u.previous_value);
  }
  return std::abs(sum / n);
}

}  // namespace vorozo
