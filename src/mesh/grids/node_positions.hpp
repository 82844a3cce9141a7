// The exchange points that the finite-difference grids propose at their
// nodes: one point per active cell, a copy of its node's position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "mesh/exchange_lists.hpp"

namespace vorozo {

// count points (the grid's active cells); point d is the position of
// nodes[d - 1], a vertex of the grid's dimension. Points beyond the table
// stay zero.
template <class NodeTable>
std::unique_ptr<EXCHANGE_LIST_OF_VERTEX> node_positions_exchange_list(const NodeTable& nodes,
                                                                      std::int32_t count,
                                                                      int dimension) {
  auto list = std::make_unique<EXCHANGE_LIST_OF_VERTEX>();
  list->allocate_exchange_list_of_vertex(count);
  const std::int32_t n = std::min(count, static_cast<std::int32_t>(nodes.size()));
  for (std::int32_t d = 1; d <= n; ++d) {
    list->point(d).copy_vertex(nodes[static_cast<std::size_t>(d - 1)]->position.vertex(dimension));
  }
  return list;
}

}  // namespace vorozo
