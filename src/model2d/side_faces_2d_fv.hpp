// The faces of a cell's side, as the step sums them. A plain border is its
// side's one face. A side in pieces (a multiple border, shared by every
// cell that one of its members touches) has as faces the members that hold
// the cell on that side, in list order: each its own length and neighbour.
// The first face is the side's own for slopes and side states; the step
// adds the fluxes of the others after the four sides.
#pragma once

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"

namespace vorozo {

// Sides from 0: left, right, bottom, top (side_border(side + 1)). On the
// left and bottom the cell is its faces' cell B, on the others cell A.
inline bool lower_side_2d_fv(int side) noexcept {
  return side == 0 || side == 2;
}

// Whether member holds node on that side: as B (right node) on a lower
// side, as A (left node) on an upper one; a boundary member (one node on
// both) on the side its inner node names.
inline bool holds_on_side_2d_fv(const BORDER_FV_2D& member, const NODE_2D_FV& node,
                                int side) noexcept {
  if (lower_side_2d_fv(side)) {
    return member.right_node() == &node && (member.left_node() != &node || member.inner_node == 2);
  }
  return member.left_node() == &node && (member.right_node() != &node || member.inner_node != 2);
}

// visit(border) for each face of node's side, in order.
template <class Visit>
void for_each_side_face_2d_fv(NODE_2D_FV& node, int side, Visit&& visit) {
  BORDER_FV_2D* border = node.side_border(side + 1);
  const MULTIPLE_BORDER_2D_FV* pieces = as_multiple_border(border);
  if (pieces == nullptr) {
    if (border != nullptr) visit(*border);
    return;
  }
  // One piece is the side, whatever nodes it names.
  if (pieces->member_borders.count == 1) {
    if (pieces->member_borders(1) != nullptr) visit(*pieces->member_borders(1));
    return;
  }
  for (BORDER_FV_2D* member : pieces->member_borders.in_use()) {
    if (member != nullptr && holds_on_side_2d_fv(*member, node, side)) visit(*member);
  }
}

// The first face of node's side, or null when it has none.
inline BORDER_FV_2D* side_face_2d_fv(NODE_2D_FV& node, int side) {
  BORDER_FV_2D* first = nullptr;
  for_each_side_face_2d_fv(node, side, [&](BORDER_FV_2D& face) {
    if (first == nullptr) first = &face;
  });
  return first;
}

// visit(face, side) for each face past the first of each side, sides in
// order: the further faces the step sums after the four sides.
template <class Visit>
void for_each_further_face_2d_fv(NODE_2D_FV& node, Visit&& visit) {
  for (int side = 0; side < 4; ++side) {
    bool first = true;
    for_each_side_face_2d_fv(node, side, [&](BORDER_FV_2D& face) {
      if (!first) visit(face, side);
      first = false;
    });
  }
}

}  // namespace vorozo
