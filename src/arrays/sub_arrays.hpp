// Windows of gridded arrays: the index box of a rectangle, the cells of one
// grid that another covers, the real sub-array of a rectangle and the crop
// between two corner points. The operations are members of QUOR_ARRAY and
// QUOR_REAL_2D, defined in sub_arrays.cpp.
//
// Rectangles are grid header records read as one cell: origx, origy the
// lower-left corner, dx and dy the width and height, in the array's local
// coordinates. Index boxes are (i1, i2, j1, j2), 1-based and inclusive; a box
// with i2 < i1 or j2 < j1 is empty.
#pragma once

#include <string_view>

namespace vorozo {

// Rectangle edges closer than this to a cell edge lie on it: the single
// precision number nearest 1e-6, compared in double precision.
inline constexpr double submatrix_tolerance = static_cast<double>(1e-6F);

// The console line of a rectangle that leaves the array.
inline constexpr std::string_view submatrix_outside_message =
    "sous-matrice en dehors de la matrice";

}  // namespace vorozo
