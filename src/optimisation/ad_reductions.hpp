// Extrema and reductions of FUNC values. Selections compare values only and
// hand on the selected element's derivatives (as far as the order asks);
// sum and product combine them by the sum and product rules.
//
//  - max(a, b) takes a when a >= b, min(a, b) when a <= b: ties keep a, and
//    a NaN on either side gives b. With a real argument the FUNC argument is
//    always a, whichever side it was written on.
//  - maxloc and minloc give a position from 1: the first strict extremum,
//    NaN never taken and 1 when nothing is; with a mask, the first selected
//    element is taken whatever its value (NaN included) and replaced only by
//    a strictly better one. maxval and minval always search the masked way.
//  - product uses no division, so zero factors give exact derivatives; its
//    work grows with the cube of the length.
//
// dim must be 1 where it is used (maxloc, minloc, maxval, minval); sum and
// product accept any dim and ignore it. A mask of another length than its
// array, maxval or minval of an empty array, and an array longer than a
// 32-bit position can count are an ArgumentError.
#pragma once

#include <cstdint>
#include <optional>

#include "optimisation/ad_value.hpp"
#include "optimisation/array_views.hpp"

namespace vorozo {

// ---- max and min ---------------------------------------------------------------

inline FUNC max_func_func(const FUNC& a, const FUNC& b) noexcept {
  FUNC r(detail::kUnfilled);
  assign_func_func(r, a.value >= b.value ? a : b);
  return r;
}
inline FUNC min_func_func(const FUNC& a, const FUNC& b) noexcept {
  FUNC r(detail::kUnfilled);
  assign_func_func(r, a.value <= b.value ? a : b);
  return r;
}
inline FUNC max_func_real8(const FUNC& a, double b) noexcept {
  return max_func_func(a, FUNC(b));
}
inline FUNC max_real8_func(double a, const FUNC& b) noexcept {
  return max_func_func(b, FUNC(a));
}
inline FUNC max_func_real4(const FUNC& a, float b) noexcept {
  return max_func_real8(a, b);
}
inline FUNC max_real4_func(float a, const FUNC& b) noexcept {
  return max_real8_func(a, b);
}
inline FUNC min_func_real8(const FUNC& a, double b) noexcept {
  return min_func_func(a, FUNC(b));
}
inline FUNC min_real8_func(double a, const FUNC& b) noexcept {
  return min_func_func(b, FUNC(a));
}
inline FUNC min_func_real4(const FUNC& a, float b) noexcept {
  return min_func_real8(a, b);
}
inline FUNC min_real4_func(float a, const FUNC& b) noexcept {
  return min_real8_func(a, b);
}
// a against the extremum of b and c: ties keep a, then b.
inline FUNC max_func_func_func(const FUNC& a, const FUNC& b, const FUNC& c) noexcept {
  return max_func_func(a, max_func_func(b, c));
}
inline FUNC min_func_func_func(const FUNC& a, const FUNC& b, const FUNC& c) noexcept {
  return min_func_func(a, min_func_func(b, c));
}

// ---- Positions (from 1) --------------------------------------------------------

std::int32_t maxloc_func(StridedVector<FUNC> array);
std::int32_t maxloc_func_dim(StridedVector<FUNC> array, std::int32_t dim);
std::int32_t maxloc_func_mask(StridedVector<FUNC> array, StridedVector<bool> mask);
std::int32_t maxloc_func_dim_mask(StridedVector<FUNC> array, std::int32_t dim,
                                  StridedVector<bool> mask);
std::int32_t minloc_func(StridedVector<FUNC> array);
std::int32_t minloc_func_dim(StridedVector<FUNC> array, std::int32_t dim);
std::int32_t minloc_func_mask(StridedVector<FUNC> array, StridedVector<bool> mask);
std::int32_t minloc_func_dim_mask(StridedVector<FUNC> array, std::int32_t dim,
                                  StridedVector<bool> mask);

// ---- Values and reductions -----------------------------------------------------

FUNC maxval_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                 std::optional<StridedVector<bool>> mask = std::nullopt);
FUNC minval_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                 std::optional<StridedVector<bool>> mask = std::nullopt);
FUNC sum_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
              std::optional<StridedVector<bool>> mask = std::nullopt);
FUNC product_func(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                  std::optional<StridedVector<bool>> mask = std::nullopt);

// ---- Names of the real functions -----------------------------------------------

inline FUNC max(const FUNC& a, const FUNC& b) noexcept {
  return max_func_func(a, b);
}
inline FUNC max(const FUNC& a, double b) noexcept {
  return max_func_real8(a, b);
}
inline FUNC max(double a, const FUNC& b) noexcept {
  return max_real8_func(a, b);
}
inline FUNC max(const FUNC& a, float b) noexcept {
  return max_func_real4(a, b);
}
inline FUNC max(float a, const FUNC& b) noexcept {
  return max_real4_func(a, b);
}
inline FUNC max(const FUNC& a, const FUNC& b, const FUNC& c) noexcept {
  return max_func_func_func(a, b, c);
}
inline FUNC min(const FUNC& a, const FUNC& b) noexcept {
  return min_func_func(a, b);
}
inline FUNC min(const FUNC& a, double b) noexcept {
  return min_func_real8(a, b);
}
inline FUNC min(double a, const FUNC& b) noexcept {
  return min_real8_func(a, b);
}
inline FUNC min(const FUNC& a, float b) noexcept {
  return min_func_real4(a, b);
}
inline FUNC min(float a, const FUNC& b) noexcept {
  return min_real4_func(a, b);
}
inline FUNC min(const FUNC& a, const FUNC& b, const FUNC& c) noexcept {
  return min_func_func_func(a, b, c);
}

inline std::int32_t maxloc(StridedVector<FUNC> array) {
  return maxloc_func(array);
}
inline std::int32_t maxloc(StridedVector<FUNC> array, std::int32_t dim) {
  return maxloc_func_dim(array, dim);
}
inline std::int32_t maxloc(StridedVector<FUNC> array, StridedVector<bool> mask) {
  return maxloc_func_mask(array, mask);
}
inline std::int32_t maxloc(StridedVector<FUNC> array, std::int32_t dim, StridedVector<bool> mask) {
  return maxloc_func_dim_mask(array, dim, mask);
}
inline std::int32_t minloc(StridedVector<FUNC> array) {
  return minloc_func(array);
}
inline std::int32_t minloc(StridedVector<FUNC> array, std::int32_t dim) {
  return minloc_func_dim(array, dim);
}
inline std::int32_t minloc(StridedVector<FUNC> array, StridedVector<bool> mask) {
  return minloc_func_mask(array, mask);
}
inline std::int32_t minloc(StridedVector<FUNC> array, std::int32_t dim, StridedVector<bool> mask) {
  return minloc_func_dim_mask(array, dim, mask);
}

inline FUNC maxval(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                   std::optional<StridedVector<bool>> mask = std::nullopt) {
  return maxval_func(array, dim, mask);
}
inline FUNC minval(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                   std::optional<StridedVector<bool>> mask = std::nullopt) {
  return minval_func(array, dim, mask);
}
inline FUNC sum(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                std::optional<StridedVector<bool>> mask = std::nullopt) {
  return sum_func(array, dim, mask);
}
inline FUNC product(StridedVector<FUNC> array, std::optional<std::int32_t> dim = std::nullopt,
                    std::optional<StridedVector<bool>> mask = std::nullopt) {
  return product_func(array, dim, mask);
}

}  // namespace vorozo
