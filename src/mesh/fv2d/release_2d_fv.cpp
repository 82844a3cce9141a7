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
  RowHandle& held = values_.handle;
  if (FV_NODE_STORE* s = values_.store()) {
    held.drop(s->unknowns, FV_NODE_STORE::kUnknowns);
    held.drop(s->rhs, FV_NODE_STORE::kRhs);
    held.drop(s->source, FV_NODE_STORE::kSource);
    held.drop(s->source_apart, FV_NODE_STORE::kSourceApart);
    held.drop(s->auxiliary_values, FV_NODE_STORE::kAuxiliary);
    held.drop(s->derivative_values_x, FV_NODE_STORE::kDerivativeX);
    held.drop(s->derivative_values_y, FV_NODE_STORE::kDerivativeY);
    // The series goes with the node, the relation and the references are
    // only forgotten; the imposed value stays, as the scalars do.
    if (FV_NODE_EXTRAS* e = s->find_extras(held.row)) {
      e->strong_bc_series.reset();
      e->strong_bc_relation = nullptr;
      free_vector(e->value_references);
      e->link = nullptr;
    }
  }
}

void NODE_2D_FV::release_node_2d_fv() {
  // The centre stays, as the scalars do: held once the mesh it was worked
  // out from is forgotten.
  if (centre_from_ == kCentreOfCell) set_position(position());
  mesh = nullptr;
  clear_borders();
  release_node_fv();
}

void MESH_2D_FV::release_borders_2d_fv() {
  // Whatever names a border is emptied first, so that nothing is left
  // pointing at a freed object.
  for (NODE_2D_FV* node : all_nodes) {
    if (node == nullptr) continue;
    node->clear_borders();
  }
  for (NODE_2D_FV* node : removed_nodes) {
    if (node == nullptr) continue;
    node->clear_borders();
  }
  empty_list(counted_borders);
  empty_list(multiple_borders);
  // Exchange lists keep the numbers of their elements, not their values'
  // addresses: new borders or nodes are served again once made.
  forget_exchange_targets_2d_fv(true);
  free_vector(created_borders);
  free_vector(borders);
  multiple_border_pool_.release();
  border_pool_.release();
  border_values.release();
}

void MESH_2D_FV::release_nodes_2d_fv() {
  release_borders_2d_fv();
  forget_exchange_targets_2d_fv(false);
  local_convergence.reset();
  global_convergence.reset();
  empty_list(computed_nodes);
  for (auto* list :
       {&activated_nodes, &front_nodes, &source_nodes, &cut_cell_nodes, &small_cut_cell_nodes}) {
    empty_list(*list);
  }
  free_vector(all_nodes);
  free_vector(removed_nodes);
  node_pool_.release();
  node_values.release();
}

void MESH_2D_FV::release_mesh_2d_fv() {
  release_nodes_2d_fv();
  deallocate_mesh_2d();
}

}  // namespace vorozo
