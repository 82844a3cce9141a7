// Links handed on through the multiple borders of cut cells, and the copy
// of a border that such a link makes impervious.
#pragma once

#include <cstdint>

namespace vorozo {

class BORDER_FV_2D;

// What a link does to one border: link_border_2d_fv, or a caller's own.
using BorderLink2DFV = void (*)(BORDER_FV_2D& border, void* object, std::int8_t side);

// A plain 2-D border links nothing: the model's border kinds that take a
// link are not among those it runs.
inline void link_border_2d_fv(BORDER_FV_2D& /*border*/, void* /*object*/, std::int8_t /*side*/) {}

// Nothing unless border is multiple. Model kinds 27 and 270: each member
// of kind 1 linked on side. Kinds 6 and 20: each member of kind 1 or 42
// linked; then, unless other is multiple, other (of kind 1 made first an
// impervious copy, bc_type 99, number 0 and no linked border, which takes
// its place in other) linked on the opposite side (2 for 1, 1 for 2, none
// for any other side). Other kinds: nothing.
void link_multiple_border_2d_fv(BORDER_FV_2D& border, void* object, BORDER_FV_2D*& other,
                                std::int8_t side, std::int32_t model_kind,
                                BorderLink2DFV link = link_border_2d_fv);

// A new border of original's mesh (code '*', kind 42) set up as the mesh
// sets up its own, on the same nodes (a boundary border on its inner
// side), with a length of its own equal to original's, its condition kind,
// values and coefficients; none of original's own states are shared. The
// nodes keep their sides: the copy takes none of them.
// ArgumentError for a border without a mesh.
BORDER_FV_2D& copy_border_2d_fv(const BORDER_FV_2D& original);

}  // namespace vorozo
