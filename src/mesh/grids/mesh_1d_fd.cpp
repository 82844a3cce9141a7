/*
 * Creates the nodes of a 1-D grid and moves values between them and arrays. Each node comes from a
 * pool and has its numbers in a row of a shared store, while nodes lists the addresses in order of
 * creation. Work over the nodes takes a leading part of that list through first_nodes, which
 * throws when the list is too short.
 */
#include "mesh/grids/mesh_1d_fd.hpp"

#include <string>
#include <type_traits>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "mesh/grids/node_positions.hpp"

namespace vorozo {

std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> MESH_1D_FD::get_exchange_coordinates(
    std::int32_t, const EXCHANGE_ZONE*) {
  // Both arguments are ignored, so each request is answered for the leading active_cell_count
  // nodes.
  return node_positions_exchange_list(nodes, active_cell_count, 1);
}

NODE_FD& MESH_1D_FD::add_node_1d_fd() {
  // Since nodes keeps the address, the pool must not move its nodes as it grows.
  NODE_FD& p = node_pool_.add();
  p.place_in_store(node_values, node_values.add_row());
  nodes.push_back(&p);
  return p;
}

// The span borrows the storage of nodes, so adding a node may invalidate it. A negative count
// gives an empty span.
std::span<NODE_FD* const> MESH_1D_FD::first_nodes(std::int32_t count, const char* op) const {
  const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
  if (nodes.size() < n) {
    throw ArgumentError(std::string(op) + ": the grid holds " + std::to_string(nodes.size()) +
                        " nodes for " + std::to_string(count));
  }
  return {nodes.data(), n};
}

void MESH_1D_FD::set_node_values_from_array_1d_fd(const QUOR_ARRAY& array, std::int32_t v,
                                                  std::int32_t target) {
  static constexpr const char* op = "set_node_values_from_array_1d_fd";
  // Target 3 writes real values and 4 integer values; another target returns before any check is
  // made.
  if (target != 3 && target != 4) return;
  const auto store = [&](const auto& typed) {
    const auto listed = first_nodes(node_count, op);
    if (typed.nby < 1 || typed.values.size() < typed.cell_count()) {
      throw ArgumentError(std::string(op) + ": the array has no values");
    }
    // This pass validates every node before the next one writes, so an error leaves no node half
    // updated.
    for (const auto& p : listed) {
      if (p->index_i < 1 || p->index_i > typed.nbx) {
        throw ArgumentError(std::string(op) + ": an array of " + std::to_string(typed.nbx) +
                            " cells has no cell " + std::to_string(p->index_i));
      }
      const std::size_t length = target == 3 ? p->real_values().size() : p->integer_values().size();
      if (v < 1 || static_cast<std::size_t>(v) > length) {
        throw ArgumentError(std::string(op) + ": the node of cell " + std::to_string(p->index_i) +
                            " holds " + std::to_string(length) + " values, value " +
                            std::to_string(v) + " asked for");
      }
    }
    for (const auto& p : listed) {
      // Only the first row of the array is read, at the node's own cell index and not its place in
      // the list.
      const auto a = typed.value(p->index_i, 1);
      const std::size_t at = static_cast<std::size_t>(v - 1);
      if (target == 3) {
        p->real_values()[at] = static_cast<double>(a);
      } else if constexpr (std::is_integral_v<decltype(a)>) {
        p->integer_values()[at] = a;
      } else {
        // Real values are rounded to the nearest integer, not cut off: 2.7 is stored as 3.
        p->integer_values()[at] = nint(static_cast<double>(a));
      }
    }
  };
  // typeid matches the exact class, so a class derived from either kind, like other array kinds,
  // leaves the nodes unchanged without an error.
  if (typeid(array) == typeid(QUOR_INTEGER_2D)) {
    store(static_cast<const QUOR_INTEGER_2D&>(array));
  } else if (typeid(array) == typeid(QUOR_REAL_2D)) {
    store(static_cast<const QUOR_REAL_2D&>(array));
  }
}

double MESH_1D_FD::sum_node_values_1d_fd(std::int32_t v, bool want_sum) {
  static constexpr const char* op = "sum_node_values_1d_fd";
  double sum = 0.0;
  // Runs over active_cell_count nodes, whereas the array copy above covers node_count. Values 2, 4
  // and 9 give 15 as a sum and 5 as a mean.
  for (const auto& p : first_nodes(active_cell_count, op)) sum += p->checked_value(v, op);
  // A mean over no node is 0, not a division by zero.
  if (want_sum || active_cell_count <= 0) return sum;
  return sum / active_cell_count;
}

}  // namespace vorozo
