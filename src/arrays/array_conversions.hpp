// Conversions between kinds of gridded arrays, and the mirror of a real
// array's rows or columns. The operations are members of the receiving kind
// (QUOR_REAL_2D::copy_to_kind_real_2d, QUOR_DOUBLE_2D::copy_to_kind_double_2d,
// QUOR_INTEGER8_2D::copy_to_kind_integer8_2d,
// QUOR_REAL_2D::transform_values_real_2d), defined in array_conversions.cpp.
//
// A conversion re-creates the receiver on the source's grid (its own kind
// code and value size) and converts cell (i, j) from cell (i, j). The source
// kind is its exact dynamic type; a kind a conversion does not list (its
// own, a multi-block kind, an extension of a listed kind) leaves the
// receiver on the source's grid with every value 0.
//
// Integer kinds hold fixed-point numbers: k with exponent n stands for
// k / 10^n. Reals go into the 8-byte integer kind as
// nearest(v * 10^decimals) * 10^(exponent - decimals), nearest rounding
// halves away from zero, in the source's precision: a real is rounded at
// 10^-decimals and stored in units of 10^-exponent.
//
// Every power of ten a conversion uses must lie in 0..9 (exponent, and for a
// real source into the 8-byte integer kind also decimals and
// exponent - decimals): ArgumentError otherwise, the receiver untouched. An
// argument a conversion does not use is not checked. A NaN, an infinity or a
// value whose scaled whole number leaves the 64-bit range is ArgumentError
// naming the cell, the receiver's values then all 0.
#pragma once

#include <cstdint>

namespace vorozo {

// 10^n for n in 0..9.
inline constexpr std::int32_t power_of_ten(std::int32_t n) noexcept {
  std::int32_t p = 1;
  for (std::int32_t k = 0; k < n; ++k) p *= 10;
  return p;
}

}  // namespace vorozo
