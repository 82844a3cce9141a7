// Breadth-first fronts from a seed node. A node's order_number is its mark:
// non-zero once appended, so every node enters the front once.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/grids/mesh_3d_fd.hpp"

namespace vorozo {
namespace {

// Walks the front list as a queue from the seed; each_neighbour(node, take)
// offers the node's candidates in link order. Then the numbers are turned
// round so that the seed holds the count and the last node reached 1.
template <class List, class Node, class Neighbours>
std::int32_t run_front(List& front, Node& seed, Neighbours each_neighbour) {
  auto take = [&front](Node* next) {
    if (next == nullptr || next->order_number != 0) return;
    front.append_node(next);
    next->order_number = front.count;
  };
  front.append_node(&seed);
  seed.order_number = 1;
  for (std::int32_t p = 1; p <= front.count; ++p) each_neighbour(*front(p), take);
  const std::int32_t n = front.count;
  for (std::int32_t j = 1; j <= n; ++j) front(j)->order_number = n - j + 1;
  return n;
}

// Append through each list's own table (a derived list may number).
struct Fd2List {
  DYNAMIC_LIST_OF_NODES_2D_FD& list;
  std::int32_t& count;
  NODE_2D_FD* operator()(std::int32_t p) const { return list(p); }
  void append_node(NODE_2D_FD* node) { list.add_node_to_list_2d_fd(node); }
};
struct Fd3List {
  DYNAMIC_LIST_OF_NODES_3D_FD& list;
  std::int32_t& count;
  NODE_3D_FD* operator()(std::int32_t p) const { return list(p); }
  void append_node(NODE_3D_FD* node) { list.add_node_to_list_3d_fd(node); }
};
struct FvList {
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list;
  std::int32_t& count;
  NODE_2D_FV* operator()(std::int32_t p) const { return list(p); }
  void append_node(NODE_2D_FV* node) { list.add_node_to_list_2d_fv(node); }
};

std::int32_t order_2d_fd(MESH_2D_FD& mesh, NODE_2D_FD& seed, std::int32_t* reached,
                         bool skip_kind2) {
  // Every node of the table and of all_nodes, so that boundary nodes added
  // since an earlier call do not keep a stale number that would stop the
  // front at them.
  for (const auto& node : mesh.nodes) {
    if (node) node->order_number = 0;
  }
  for (NODE_2D_FD* node : mesh.all_nodes.in_use()) {
    if (node != nullptr) node->order_number = 0;
  }
  init_dynamic_list_of_nodes_2d_fd(mesh.ordering_queue);
  mesh.ordering_queue.growth_step =
      static_cast<std::int32_t>(std::ceil(static_cast<double>(mesh.node_count) * 0.25));
  Fd2List front{mesh.ordering_queue, mesh.ordering_queue.count};
  const std::int32_t n = run_front(front, seed, [skip_kind2](NODE_2D_FD& node, auto& take) {
    for (NODE_2D_FD* next : node.neighbours()) {
      if (next != nullptr && !(skip_kind2 && next->kind == NODE_2D_FD::kImposed)) take(next);
    }
  });
  if (reached != nullptr) *reached = n;
  return n;
}

}  // namespace

std::int32_t MESH_2D_FD::order_nodes_from_seed_mesh_2d_fd(NODE_2D_FD& seed, std::int32_t* reached) {
  return order_2d_fd(*this, seed, reached, false);
}

std::int32_t MESH_2D_FD::order_nodes_from_seed_skip_kind2_mesh_2d_fd(NODE_2D_FD& seed,
                                                                     std::int32_t* reached) {
  return order_2d_fd(*this, seed, reached, true);
}

void order_nodes_from_seed_mesh_3d_fd(MESH_3D_FD& mesh, NODE_3D_FD& seed) {
  const std::int32_t count = mesh.active_cell_count;
  const std::size_t reset =
      std::min(mesh.nodes.size(), static_cast<std::size_t>(std::max(count, 0)));
  for (std::size_t d = 0; d < reset; ++d) {
    if (mesh.nodes[d]) mesh.nodes[d]->order_number = 0;
  }
  mesh.ordering_queue.init_list_of_nodes_3d_fd(count);
  mesh.ordering_queue.growth_step =
      static_cast<std::int32_t>(std::ceil(static_cast<double>(count) / 6.0));
  Fd3List front{mesh.ordering_queue, mesh.ordering_queue.count};
  run_front(front, seed, [](NODE_3D_FD& node, auto& take) {
    // i - 1, i + 1, j + 1, j - 1, k - 1, k + 1
    for (const int link : {0, 1, 3, 2, 4, 5}) take(node.neighbour(link));
  });
}

void order_nodes_from_seed_mesh_2d_fv(MESH_2D_FV& mesh, NODE_2D_FV& seed) {
  for (NODE_2D_FV* node : mesh.computed_nodes.in_use()) {
    if (node != nullptr) node->order_number = 0;
  }
  mesh.front_nodes.count = 0;
  FvList front{mesh.front_nodes, mesh.front_nodes.count};
  run_front(front, seed, [](NODE_2D_FV& node, auto& take) {
    const auto across = [&node, &take](const BORDER_FV_2D* border, bool left_side) {
      if (border == nullptr) return;
      NODE_2D_FV* next = left_side ? border->left_node() : border->right_node();
      if (next != nullptr && next != &node && next->counted) take(next);
    };
    across(node.left_border(), true);
    across(node.right_border(), false);
    across(node.up_border(), false);
    across(node.down_border(), true);
  });
}

}  // namespace vorozo
