// Lengths of a cut cell's sides made of member borders (multiple borders).
// Each takes a node of a 2-D finite-volume mesh (ArgumentError otherwise)
// and visits its sides left, right, bottom, top.
#pragma once

namespace vorozo {

class NODE_2D_FV;

// largest_multiple_length := the largest sum of a multiple side's member
// open lengths; max(dx, dy) when that is 0 (no multiple side, or only
// zero lengths).
void largest_multiple_length_node_2d_fv(NODE_2D_FV& node);

// With the porosity p = open_area / (dx dy): each multiple side whose
// member lengths, summed and divided by the side's full length (dy on the
// left and right, dx below and above), make L > p has its members' open
// lengths multiplied by p / L, so that side is open over p of its length.
// Other sides are left alone. A member shared with the neighbour's side is
// shortened for both.
void scale_member_lengths_node_2d_fv(NODE_2D_FV& node);

}  // namespace vorozo
