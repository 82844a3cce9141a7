// The array kinds a byte of a fuzz input chooses between.
#pragma once

#include <memory>
#include <string>

#include "arrays/array_kinds.hpp"

namespace vorozo::fuzz {

// Builds and compares arrays without the caller knowing their class. make_array_kind wraps its
// number at nine, so 9 gives the same kind as 0 and no number is refused. value_bytes and
// same_grid take the base class and call themselves on the blocks, which are numbered from 1. The
// first flattens the values, the second compares the geometry and never looks at a value.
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

// The bytes of an array's values, block after block for the multi-block
// kinds: two arrays hold the same values when these are equal.
inline std::string value_bytes(const QUOR_ARRAY& a) {
  const auto bytes = [](const auto& values) {
    return std::string(reinterpret_cast<const char*>(values.data()),
                       values.size() * sizeof(*values.data()));
  };
  // The cast that succeeds tells the kind; an array that none of them fits is taken as multi-block
  // below.
  if (const auto* r = dynamic_cast<const QUOR_REAL_2D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_DOUBLE_2D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_INTEGER_2D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_INTEGER8_2D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_LOGICAL4_2D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_REAL_3D*>(&a)) return bytes(r->values);
  if (const auto* r = dynamic_cast<const QUOR_SYMMETRIC_2D*>(&a)) return bytes(r->packed_values);
  std::string all;
  // The walk ends at the first null block, and the bar closes each block's bytes.
  for (std::int32_t b = 1; a.blocks(b) != nullptr; ++b) all += value_bytes(*a.blocks(b)) + '|';
  return all;
}

// The grid of an array and of each of its blocks, exactly.
inline bool same_grid(const QUOR_ARRAY& a, const QUOR_ARRAY& b) {
  // Plain != with no tolerance, so a NaN size or origin makes a grid differ even from itself.
  // Equal block counts let the loop below use one range for both arrays.
  if (a.type_code != b.type_code || a.nbx != b.nbx || a.nby != b.nby || a.nbz != b.nbz ||
      a.dx != b.dx || a.dy != b.dy || a.dz != b.dz || a.origx != b.origx || a.origy != b.origy ||
      a.origz != b.origz || a.translx != b.translx || a.transly != b.transly ||
      a.translz != b.translz || a.nb_blocks != b.nb_blocks)
    return false;
  for (std::int32_t k = 1; k <= a.nb_blocks; ++k) {
    const QUOR_ARRAY* x = a.blocks(k);
    const QUOR_ARRAY* y = b.blocks(k);
    // With at least one null, the pointers are equal only when both are null: a block absent from
    // both arrays counts as the same.
    if (x == nullptr || y == nullptr) {
      if (x != y) return false;
      continue;
    }
    if (!same_grid(*x, *y)) return false;
  }
  return true;
}

}  // namespace vorozo::fuzz
