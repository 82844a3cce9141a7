// Dot and matrix products with FUNC arrays, one operand FUNC and the other
// FUNC, double, float or 32-bit integer, on either side. Every part of the
// result (value, each first and each second derivative that the order
// switches on) is a plain real product of component arrays: one product
// with a real operand; with two FUNC operands the sum of the products of
// the product rule, each formed whole and then added element by element,
//   d(i) = P(L.d(i), R.value) + P(L.value, R.d(i)),
//   h(k) = P(L.h(k), R.value) + P(L.d(I), R.d(J)) + P(L.d(J), R.d(I))
//          + P(L.value, R.h(k)).
// Every sum starts at 0 and adds its products in ascending order of the
// summation index (the index loop outermost, rows innermost), so the bits
// are fixed. A float or integer operand is first converted into a double
// array: its member gives the double member's bits.
//
// dot_product of two FUNC vectors is instead u(1) v(1) + u(2) v(2) + ... in
// FUNC arithmetic.
//
// Operands that do not conform are an ArgumentError. Empty operands are
// valid: a sum over nothing is 0, and an empty extent gives an empty result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/column_matrix.hpp"
#include "optimisation/ad_value.hpp"
#include "optimisation/array_views.hpp"

namespace vorozo {

// The FUNC matrix a product returns: rows x cols, column by column.
using FuncMatrix = ColumnMatrix<FUNC, std::int64_t>;

// ---- Dot products --------------------------------------------------------------

FUNC dot_product_func_func(StridedVector<FUNC> u, StridedVector<FUNC> v);
FUNC dot_product_real8_func(StridedVector<double> a, StridedVector<FUNC> u);
FUNC dot_product_real4_func(StridedVector<float> a, StridedVector<FUNC> u);
FUNC dot_product_int_func(StridedVector<std::int32_t> a, StridedVector<FUNC> u);
FUNC dot_product_func_real8(StridedVector<FUNC> u, StridedVector<double> a);
FUNC dot_product_func_real4(StridedVector<FUNC> u, StridedVector<float> a);
FUNC dot_product_func_int(StridedVector<FUNC> u, StridedVector<std::int32_t> a);

// ---- Matrix products, in three shapes ------------------------------------------
// vector a(K) by matrix B(K x n) gives c(n); matrix A(m x K) by vector x(K)
// gives c(m); matrix A(m x K) by matrix B(K x n) gives C(m x n).

#define VOROZO_MATMUL_MEMBER(name, L, R)                                    \
  std::vector<FUNC> name(StridedVector<L> a, StridedMatrix<R> b);           \
  std::vector<FUNC> name(StridedMatrix<L> a, StridedVector<R> x);           \
  FuncMatrix name(StridedMatrix<L> a, StridedMatrix<R> b);                  \
  inline std::vector<FUNC> matmul(StridedVector<L> a, StridedMatrix<R> b) { \
    return name(a, b);                                                      \
  }                                                                         \
  inline std::vector<FUNC> matmul(StridedMatrix<L> a, StridedVector<R> x) { \
    return name(a, x);                                                      \
  }                                                                         \
  inline FuncMatrix matmul(StridedMatrix<L> a, StridedMatrix<R> b) {        \
    return name(a, b);                                                      \
  }

VOROZO_MATMUL_MEMBER(matmul_func_func, FUNC, FUNC)
VOROZO_MATMUL_MEMBER(matmul_real8_func, double, FUNC)
VOROZO_MATMUL_MEMBER(matmul_real4_func, float, FUNC)
VOROZO_MATMUL_MEMBER(matmul_int_func, std::int32_t, FUNC)
VOROZO_MATMUL_MEMBER(matmul_func_real8, FUNC, double)
VOROZO_MATMUL_MEMBER(matmul_func_real4, FUNC, float)
VOROZO_MATMUL_MEMBER(matmul_func_int, FUNC, std::int32_t)

#undef VOROZO_MATMUL_MEMBER

inline FUNC dot_product(StridedVector<FUNC> u, StridedVector<FUNC> v) {
  return dot_product_func_func(u, v);
}
inline FUNC dot_product(StridedVector<double> a, StridedVector<FUNC> u) {
  return dot_product_real8_func(a, u);
}
inline FUNC dot_product(StridedVector<float> a, StridedVector<FUNC> u) {
  return dot_product_real4_func(a, u);
}
inline FUNC dot_product(StridedVector<std::int32_t> a, StridedVector<FUNC> u) {
  return dot_product_int_func(a, u);
}
inline FUNC dot_product(StridedVector<FUNC> u, StridedVector<double> a) {
  return dot_product_func_real8(u, a);
}
inline FUNC dot_product(StridedVector<FUNC> u, StridedVector<float> a) {
  return dot_product_func_real4(u, a);
}
inline FUNC dot_product(StridedVector<FUNC> u, StridedVector<std::int32_t> a) {
  return dot_product_func_int(u, a);
}

}  // namespace vorozo
