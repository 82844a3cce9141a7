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

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/grid.hpp"

namespace vorozo {

// Rectangle edges closer than this to a cell edge lie on it: the single
// precision number nearest 1e-6, compared in double precision.
inline constexpr double submatrix_tolerance = static_cast<double>(1e-6F);

// The console line of a rectangle that leaves the array.
inline constexpr std::string_view submatrix_outside_message =
    "sous-matrice en dehors de la matrice";

// The index box of the rectangle (x0, y0) + (w, h) on the grid of nbx x nby
// cells of dx x dy from (ox, oy): the cells whose interior meets it; nothing
// when it reaches beyond the grid by more than the tolerance. Inline because
// the aggregation takes one box per target cell.
inline std::optional<std::array<std::int32_t, 4>> submatrix_box(double ox, double oy, double dx,
                                                                double dy, std::int32_t nbx,
                                                                std::int32_t nby, double x0,
                                                                double y0, double w,
                                                                double h) noexcept {
  constexpr double eps = submatrix_tolerance;
  const double x1 = x0 + w;
  const double y1 = y0 + h;
  // Written as the tests for being inside, so that a NaN corner is outside.
  const bool inside =
      x0 >= ox - eps && y0 >= oy - eps && x1 <= nbx * dx + ox + eps && y1 <= nby * dy + oy + eps;
  if (!inside) return std::nullopt;
  std::int32_t i1 = cell_index(x0, ox, dx);
  std::int32_t j1 = cell_index(y0, oy, dy);
  std::int32_t i2 = cell_index(x1, ox, dx);
  std::int32_t j2 = cell_index(y1, oy, dy);
  // An edge on a cell edge takes in no cell beyond it.
  if (std::fabs(cell_centre(i1, ox, dx) + dx / 2.0 - x0) < eps) ++i1;
  if (std::fabs(cell_centre(j1, oy, dy) + dy / 2.0 - y0) < eps) ++j1;
  if (std::fabs(cell_centre(i2, ox, dx) - dx / 2.0 - x1) < eps) --i2;
  if (std::fabs(cell_centre(j2, oy, dy) - dy / 2.0 - y1) < eps) --j2;
  return std::array<std::int32_t, 4>{i1, i2, j1, j2};
}

}  // namespace vorozo
