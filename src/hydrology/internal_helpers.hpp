// Small helpers that several files of the hydrology share. Not part of the
// library's interface.
#pragma once

#include <cstdint>
#include <span>

#include "hydrology/drainage_basin.hpp"

namespace vorozo::detail {

// The class code (integer value 1) of the cell a link leads to; a missing
// link, or a node without its values, reads as a cell outside.
inline std::int32_t linked_class_code(const NODE_2D_FD_BASIN* p) {
  if (p == nullptr) return 0;
  const std::span<const std::int32_t> v = p->integer_values();
  return v.empty() ? 0 : v[0];
}

}  // namespace vorozo::detail
