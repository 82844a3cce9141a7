// The pieces of an iso-line inside one grid cell, by marching squares.
#pragma once

#include <array>

namespace vorozo {

// d0..d3 are the corner values minus the level, counter-clockwise from the
// lower-left corner (x, y); the cell is dx by dy. emit(a, b) receives each
// segment's ends. A side's crossing is interpolated from its lower or left
// corner, and only computed when the case uses that side. A saddle picks
// its pairing from the sign of d0 * d2 - d1 * d3; an exact tie joins the
// four crossings to the lower-left corner.
template <class Emit>
void iso_cell_segments(double d0, double d1, double d2, double d3, double x, double y, double dx,
                       double dy, Emit&& emit) {
  using Point = std::array<double, 2>;
  const int code = (d0 < 0 ? 0 : 1) + (d1 < 0 ? 0 : 2) + (d2 < 0 ? 0 : 4) + (d3 < 0 ? 0 : 8);
  if (code == 0 || code == 15) return;
  const auto left = [&] { return Point{x, y - d0 * dy / (d3 - d0)}; };
  const auto right = [&] { return Point{x + dx, y - d1 * dy / (d2 - d1)}; };
  const auto bottom = [&] { return Point{x - d0 * dx / (d1 - d0), y}; };
  const auto top = [&] { return Point{x - d3 * dx / (d2 - d3), y + dy}; };
  switch (code) {
    case 1:
    case 14:
      emit(left(), bottom());
      break;
    case 2:
    case 13:
      emit(bottom(), right());
      break;
    case 3:
    case 12:
      emit(left(), right());
      break;
    case 4:
    case 11:
      emit(top(), right());
      break;
    case 6:
    case 9:
      emit(bottom(), top());
      break;
    case 7:
    case 8:
      emit(left(), top());
      break;
    default: {  // saddles 5 and 10
      const double saddle = d0 * d2 - d1 * d3;
      if (saddle > 0) {
        emit(left(), bottom());
        emit(right(), top());
      } else if (saddle < 0) {
        emit(left(), top());
        emit(right(), bottom());
      } else {
        const Point corner{x, y};
        emit(left(), corner);
        emit(right(), corner);
        emit(bottom(), corner);
        emit(top(), corner);
      }
    }
  }
}

}  // namespace vorozo
