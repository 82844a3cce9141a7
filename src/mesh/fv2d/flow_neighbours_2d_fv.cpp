// The flow neighbours of a 2-D finite-volume cell: which of the cells
// across its four borders lie upstream and which downstream, read from the
// sign of the mass flux, and the hand-over of the flow to the cells just
// downstream.
#include <cmath>
#include <utility>

#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

namespace {

// The mass flux through a border; NaN when the border or its fluxes are
// missing, so that the side adds nothing.
double mass_flux(const BORDER_FV_2D* border) {
  if (border == nullptr || border->fluxes().empty()) return std::nan("");
  return border->fluxes().front();
}

}  // namespace

void NODE_2D_FV::collect_flow_neighbours_2d_fv() {
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& downstream = downstream_nodes();
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& upstream = upstream_nodes();
  init_dynamic_list_of_nodes_2d_fv_step(downstream, 4);
  init_dynamic_list_of_nodes_2d_fv_step(upstream, 4);
  // The flux is positive from a border's left (lower) cell to its right
  // (upper) cell; this node is the right cell of its left and lower borders
  // and the left cell of its right and upper ones.
  const auto sort = [&](NODE_2D_FV* other, double towards_other) {
    if (other == nullptr) return;
    if (towards_other > 0) {
      downstream.add_node_to_list_2d_fv(other);
    } else if (towards_other < 0) {
      upstream.add_node_to_list_2d_fv(other);
    }
  };
  if (left_border() != nullptr) sort(left_border()->left_node(), -mass_flux(left_border()));
  if (right_border() != nullptr) sort(right_border()->right_node(), mass_flux(right_border()));
  if (down_border() != nullptr) sort(down_border()->left_node(), -mass_flux(down_border()));
  if (up_border() != nullptr) sort(up_border()->right_node(), mass_flux(up_border()));
}

void NODE_2D_FV::activate_downstream_nodes_2d_fv() {
  MESH_2D_FV& m = mesh_2d_fv("activate_downstream_nodes_2d_fv");
  // The model's operation may change this list (a neighbour collecting its
  // own neighbours is another list), so walk it by position.
  const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& downstream =
      std::as_const(*this).downstream_nodes();
  for (std::int32_t p = 1; p <= downstream.count; ++p) {
    NODE_2D_FV* next = downstream(p);
    if (next == nullptr || !next->counted) continue;
    m.dispatch_node_2d_fv(*next, m.model_code);
    if (!next->counted) m.activated_nodes.add_node_to_list_2d_fv(next);
  }
}

}  // namespace vorozo
