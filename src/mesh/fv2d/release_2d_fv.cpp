#include <vector>

#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// Frees the storage, not only the contents: a released object holds nothing.
template <class T>
void free_vector(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

template <class T>
void empty_list(PointerList<T>& list) {
  free_vector(list.elements);
  list.count = 0;
  list.capacity = 0;
}

}  // namespace

void NODE_FV::release_node_fv() {
  free_vector(unknowns);
  free_vector(rhs);
  free_vector(source);
  sources_allocated = false;
  free_vector(auxiliary_values);
  strong_bc_series.reset();
  strong_bc_relation = nullptr;
  free_vector(value_references);
  free_vector(derivative_values_x);
  free_vector(derivative_values_y);
  link = nullptr;
}

void NODE_2D_FV::release_node_2d_fv() {
  mesh = nullptr;
  left_border = nullptr;
  right_border = nullptr;
  up_border = nullptr;
  down_border = nullptr;
  release_node_fv();
}

void MESH_2D_FV::release_mesh_2d_fv() {
  // Whatever names a node or a border is emptied first, so that nothing
  // is left pointing at a freed object.
  local_convergence.reset();
  global_convergence.reset();
  empty_list(computed_nodes);
  empty_list(counted_borders);
  empty_list(multiple_borders);
  for (auto* list :
       {&activated_nodes, &front_nodes, &source_nodes, &cut_cell_nodes, &small_cut_cell_nodes}) {
    empty_list(*list);
  }
  free_vector(created_borders);
  free_vector(borders);
  free_vector(all_nodes);
  free_vector(removed_nodes);
  deallocate_mesh_2d();
}

}  // namespace vorozo
