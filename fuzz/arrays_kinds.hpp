// The array kinds a byte of a fuzz input chooses between.
#pragma once

#include <memory>

#include "arrays/array_kinds.hpp"

namespace vorozo::fuzz {

inline std::unique_ptr<QUOR_ARRAY> make_array_kind(unsigned k) {
  switch (k % 9) {
    case 0:
      return std::make_unique<QUOR_REAL_2D>();
    case 1:
      return std::make_unique<QUOR_DOUBLE_2D>();
    case 2:
      return std::make_unique<QUOR_INTEGER_2D>();
    case 3:
      return std::make_unique<QUOR_INTEGER8_2D>();
    case 4:
      return std::make_unique<QUOR_LOGICAL4_2D>();
    case 5:
      return std::make_unique<QUOR_REAL_3D>();
    case 6:
      return std::make_unique<QUOR_REAL_MB_2D>();
    case 7:
      return std::make_unique<QUOR_INTEGER_MB_2D>();
    default:
      return std::make_unique<QUOR_SYMMETRIC_2D>();
  }
}

}  // namespace vorozo::fuzz
