// Growable lists of the nodes of a mesh, one class per node family. The
// lists never own the nodes: nodes belong to their mesh and outlive every
// list that names them.
//
// The counted list also tells each node its place (the node's list_index),
// so that swaps and look-ups need no search; a node can be numbered in one
// counted list only, since the index is a single field of the node.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "mesh/pointer_list.hpp"

namespace vorozo {

class NODE;
class NODE_2D_FV;
class NODE_2D_FD;
class NODE_3D_FD;

// Default growth steps of the initialisers.
inline constexpr std::int32_t kNodeListStep2dFv = 100000;
inline constexpr std::int32_t kNodeListStep2dFd = 100;
inline constexpr std::int32_t kNodeListStep3dFd = 1000;
inline constexpr std::int32_t kNodeListStep1dFd = 2;
inline constexpr std::int32_t kBorderListStep = 300000;

class DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT : public PointerList<NODE_2D_FV> {
 public:
  // Makes room for n more entries and counts them as in use; they are null
  // until the caller fills them.
  void reserve_list_of_nodes_2d_fv(std::int32_t n) { grow(n); }
  virtual void add_node_to_list_2d_fv(NODE_2D_FV* node) { append(node); }
  // Drops the positions marked in to_remove (one flag per position), the
  // holes filled from the end, so the kept nodes end up in positions 1 to
  // count in an order that differs from the insertion order. Storage and
  // capacity stay; moved nodes are not renumbered. A to_remove of another
  // length than count is reported on the console, which is asked to
  // confirm, and then used: positions beyond its end are kept.
  void remove_nodes_to_list_2D_FV(std::span<const bool> to_remove);
  virtual void init_list_of_nodes_2d_fv(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kNodeListStep2dFv));
  }
  // The list emptied, then the seed and every cell upstream of it through
  // the cells' upstream_nodes, each once, through the list's own append.
  // The cells stay marked; a marked or locked cell counts as taken.
  virtual void collect_upstream_nodes_2d_fv(NODE_2D_FV& seed);
  // Appends to other the downstream neighbours, neither marked nor locked,
  // of this list's cells: once per cell they drain from.
  virtual void append_downstream_frontier_2d_fv(
      DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& other) const;
  // Clears the marks of the listed cells only.
  void clear_marks_2d_fv() const;
};

class DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT final
    : public DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT {
 public:
  void add_node_to_list_2d_fv(NODE_2D_FV* node) override { add_node_to_counted_list_2d_fv(node); }
  // Appends the node, gives it its position as list index, sets its counted
  // flag, then runs its registration hook once.
  void add_node_to_counted_list_2d_fv(NODE_2D_FV* node);
  // Exchanges the places of two listed nodes, read from their own list
  // indices; the same node twice does nothing.
  void swap_nodes_in_counted_list_2d_fv(NODE_2D_FV* a, NODE_2D_FV* b);
  // Exchanges positions i and j and renumbers both nodes; i = j does
  // nothing (the nodes are not called).
  void swap_positions_in_list_of_nodes_2d_fv(std::int32_t i, std::int32_t j);
};

class DYNAMIC_LIST_OF_NODES_2D_FD : public PointerList<NODE_2D_FD> {
 public:
  void reserve_list_of_nodes_2d_fd(std::int32_t n) { grow(n); }
  virtual void add_node_to_list_2d_fd(NODE_2D_FD* node) { append(node); }
  // A step below 2 becomes 1.
  virtual void init_list_of_nodes_2d_fd(std::optional<std::int32_t> step = std::nullopt) {
    const std::int32_t given = step.value_or(kNodeListStep2dFd);
    reset(given < 2 ? 1 : given);
  }
};

class DYNAMIC_LIST_OF_NODES_3D_FD : public PointerList<NODE_3D_FD> {
 public:
  void reserve_list_of_nodes_3d_fd(std::int32_t n) { grow(n); }
  virtual void add_node_to_list_3d_fd(NODE_3D_FD* node) { append(node); }
  virtual void init_list_of_nodes_3d_fd(std::optional<std::int32_t> step = std::nullopt) {
    reset(step.value_or(kNodeListStep3dFd));
  }
  // Exchanges the entries only: this list keeps no index in its nodes.
  void swap_positions_in_list_of_nodes_3d_fd(std::int32_t i, std::int32_t j) {
    std::swap(entry(i), entry(j));
  }
};

// The nodes of a 1-D finite-difference mesh, of whatever node class.
class DYNAMIC_LIST_OF_NODES_1D_FD : public PointerList<NODE> {
 public:
  void reserve_list_of_nodes_1d_fd(std::int32_t n) { grow(n); }
  virtual void add_node_to_list_1d_fd(NODE* node) { append(node); }
  virtual void init_list_of_nodes_1d_fd() { reset(kNodeListStep1dFd); }
};

// The mesh set-up's initialisers: the same rule with fixed steps (the
// border ones are in border_lists.hpp).
inline void init_dynamic_list_of_nodes_2d_fv_step(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list,
                                                  std::optional<std::int32_t> step = std::nullopt) {
  list.DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT::init_list_of_nodes_2d_fv(step);
}
inline void init_dynamic_list_of_nodes_2d_fv(DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  init_dynamic_list_of_nodes_2d_fv_step(list);
}
inline void init_dynamic_list_of_nodes_2d_fd(DYNAMIC_LIST_OF_NODES_2D_FD& list) {
  list.DYNAMIC_LIST_OF_NODES_2D_FD::init_list_of_nodes_2d_fd(kNodeListStep2dFd);
}

}  // namespace vorozo
