// Helpers shared by the benchmarks.
#pragma once

#include <cstdint>

#include "core/grid_header.hpp"

namespace vorozo::bench {

// side x side cells of size 1 at the origin.
inline HEADER_QUOR_GENERIC square(std::int32_t side) {
  HEADER_QUOR_GENERIC h;
  h.nbx = h.nby = side;
  h.dx = h.dy = 1.0;
  return h;
}

}  // namespace vorozo::bench
