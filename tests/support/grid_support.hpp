// A grid's geometry for the tests, by named fields.
#pragma once

#include <cstdint>

#include "core/grid_header.hpp"

namespace vorozo::test {

// A grid's geometry by named fields, e.g.
// grid_header({.nbx = 3, .nby = 2, .dx = 2.5, .dy = 2.5, .origx = 100.5}).
struct Grid {
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::int32_t nbz = 0;
  double dx = 0.0;
  double dy = 0.0;
  double dz = 0.0;
  double origx = 0.0;
  double origy = 0.0;
  double origz = 0.0;
  double translx = 0.0;
  double transly = 0.0;
  double translz = 0.0;
};
inline HEADER_QUOR_GENERIC grid_header(const Grid& grid) {
  HEADER_QUOR_GENERIC h;
  copy_grid_geometry(grid, h);
  return h;
}

}  // namespace vorozo::test
