// Small helpers that several files of the meshes, and of the models and the
// hydrology built on them, share. Not part of the library's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "mesh/pointer_list.hpp"

namespace vorozo::detail {

// A list emptied down to nothing: a released mesh or model holds no storage.
template <class T>
void empty_list(PointerList<T>& list) noexcept {
  std::vector<T*>().swap(list.elements);
  list.count = 0;
  list.capacity = 0;
}

// What a counted list calls on the item it moves to a new position (from 1),
// so that the item knows its place.
template <class Node>
void renumber_node(Node* node, std::int32_t position) {
  node->set_list_index_node_fv(position);
}
template <class Border>
void renumber_border(Border* border, std::int32_t position) {
  border->set_index_border_fv(position);
}

// The node of cell (i, j) of a two-dimensional mesh; null for none.
template <class Mesh>
auto node_of_cell(const Mesh& mesh, std::int32_t i, std::int32_t j)
    -> std::remove_cvref_t<decltype(mesh.all_nodes[0])> {
  const std::int32_t k = mesh.node_at_ij_2d_fv(i, j);
  if (k < 1 || static_cast<std::size_t>(k) > mesh.all_nodes.size()) return nullptr;
  return mesh.all_nodes[static_cast<std::size_t>(k - 1)];
}

// "(i, j)" of a grid cell's node, as messages name it.
template <class Node>
std::string cell_name(const Node& node) {
  return "(" + std::to_string(node.index_i) + ", " + std::to_string(node.index_j) + ")";
}

// "cell (i, j)".
template <class Node>
std::string cell_text(const Node& node) {
  return "cell " + cell_name(node);
}

}  // namespace vorozo::detail
