#include "optimisation/ad_products.hpp"

#include <algorithm>
#include <string>

#include "core/error.hpp"
#include "optimisation/ad_arithmetic.hpp"

namespace vorozo {

namespace {

// Components of a FUNC: 0 the value, 1..10 the first derivatives, 11..65
// the packed second derivatives.
constexpr int kComponents = 1 + kAdVariables + kAdPairs;

int active_components(int order) {
  return order == 2 ? kComponents : order == 1 ? 1 + kAdVariables : 1;
}

double component(const FUNC& f, int c) {
  if (c == 0) return f.value;
  if (c <= kAdVariables) return f.d[c - 1];
  return f.h[c - 1 - kAdVariables];
}

double& component(FUNC& f, int c) {
  if (c == 0) return f.value;
  if (c <= kAdVariables) return f.d[c - 1];
  return f.h[c - 1 - kAdVariables];
}

// An operand as a rows x cols matrix (a vector is one row on the left of a
// product and one column on the right), read column by column.
template <class T>
struct Operand {
  std::int64_t rows = 0;
  std::int64_t cols = 0;
  std::vector<const T*> elements;  // column by column
};

template <class T>
Operand<T> as_row(StridedVector<T> v) {
  Operand<T> o{1, v.size(), {}};
  o.elements.reserve(static_cast<std::size_t>(v.size()));
  for (std::int64_t k = 0; k < v.size(); ++k) o.elements.push_back(&v[k]);
  return o;
}

template <class T>
Operand<T> as_column(StridedVector<T> v) {
  Operand<T> o = as_row(v);
  o.rows = v.size();
  o.cols = 1;
  return o;
}

template <class T>
Operand<T> as_matrix(StridedMatrix<T> m) {
  if (m.rows() < 0 || m.cols() < 0) throw ArgumentError("matmul: a matrix of negative extent");
  Operand<T> o{m.rows(), m.cols(), {}};
  o.elements.reserve(static_cast<std::size_t>(m.rows() * m.cols()));
  for (std::int64_t j = 0; j < m.cols(); ++j) {
    for (std::int64_t i = 0; i < m.rows(); ++i) o.elements.push_back(&m(i, j));
  }
  return o;
}

// A real operand converted element by element into a contiguous double
// array; every float and 32-bit integer converts exactly.
template <class T>
std::vector<double> to_real8(const Operand<T>& o) {
  std::vector<double> r(o.elements.size());
  for (std::size_t p = 0; p < r.size(); ++p) r[p] = static_cast<double>(*o.elements[p]);
  return r;
}

// Component c of every element, column by column, into out (resized).
void gather(const Operand<FUNC>& o, int c, std::vector<double>& out) {
  out.resize(o.elements.size());
  for (std::size_t p = 0; p < out.size(); ++p) out[p] = component(*o.elements[p], c);
}

// c = a b for a (m x kk) and b (kk x n), contiguous, column by column: every
// element a sum from 0 over k in ascending order, one product added at a
// time. k is outermost and the rows innermost, so the inner loop walks c
// and a with unit stride.
void real_product(const double* a, const double* b, double* c, std::int64_t m, std::int64_t kk,
                  std::int64_t n) {
  if (kk == 0) {
    std::fill(c, c + m * n, 0.0);
    return;
  }
  // The first term starts the sums from 0 in the same pass: 0 + a b, so
  // that a product of -0 still gives the sum's +0.
  for (std::int64_t j = 0; j < n; ++j) {
    const double b0j = b[j * kk];
    double* cj = c + j * m;
    for (std::int64_t i = 0; i < m; ++i) cj[i] = 0.0 + a[i] * b0j;
  }
  for (std::int64_t k = 1; k < kk; ++k) {
    const double* ak = a + k * m;
    for (std::int64_t j = 0; j < n; ++j) {
      const double bkj = b[k + j * kk];
      double* cj = c + j * m;
      for (std::int64_t i = 0; i < m; ++i) cj[i] += ak[i] * bkj;
    }
  }
}

void check_conform(std::int64_t left_cols, std::int64_t right_rows) {
  if (left_cols != right_rows) {
    throw ArgumentError("matmul: operands do not conform (" + std::to_string(left_cols) +
                        " columns by " + std::to_string(right_rows) + " rows)");
  }
}

// The product of one real and one FUNC operand, as m x n FUNC values.
std::vector<FUNC> product(const std::vector<double>& real, const Operand<FUNC>& x, bool real_left,
                          std::int64_t m, std::int64_t kk, std::int64_t n) {
  std::vector<FUNC> result(static_cast<std::size_t>(m * n));
  std::vector<double> xc, scratch(result.size());
  const int components = active_components(derivative_order());
  for (int c = 0; c < components; ++c) {
    gather(x, c, xc);
    if (real_left) {
      real_product(real.data(), xc.data(), scratch.data(), m, kk, n);
    } else {
      real_product(xc.data(), real.data(), scratch.data(), m, kk, n);
    }
    for (std::size_t p = 0; p < result.size(); ++p) component(result[p], c) = scratch[p];
  }
  return result;
}

template <class R>
std::vector<FUNC> real_func(const Operand<R>& r, const Operand<FUNC>& x) {
  check_conform(r.cols, x.rows);
  return product(to_real8(r), x, true, r.rows, r.cols, x.cols);
}

template <class R>
std::vector<FUNC> func_real(const Operand<FUNC>& x, const Operand<R>& r) {
  check_conform(x.cols, r.rows);
  return product(to_real8(r), x, false, x.rows, x.cols, r.cols);
}

// The product rule, each term a whole real product, added in the order
// written. The values and first derivatives of both operands are gathered
// once; each second derivative only for its own term.
std::vector<FUNC> func_func(const Operand<FUNC>& l, const Operand<FUNC>& r) {
  check_conform(l.cols, r.rows);
  const std::int64_t m = l.rows, kk = l.cols, n = r.cols;
  const int order = derivative_order();
  const int first = active_components(order < 2 ? order : 1);  // value and d
  std::vector<std::vector<double>> lc(first), rc(first);
  for (int c = 0; c < first; ++c) {
    gather(l, c, lc[c]);
    gather(r, c, rc[c]);
  }
  std::vector<FUNC> result(static_cast<std::size_t>(m * n));
  const std::size_t size = result.size();
  std::vector<double> s1(size), s2(size), s3(size), s4(size), lh, rh;
  const auto P = [&](const std::vector<double>& a, const std::vector<double>& b,
                     std::vector<double>& c) {
    real_product(a.data(), b.data(), c.data(), m, kk, n);
  };

  P(lc[0], rc[0], s1);
  for (std::size_t p = 0; p < size; ++p) result[p].value = s1[p];
  if (order >= 1) {
    for (int i = 1; i <= kAdVariables; ++i) {
      P(lc[i], rc[0], s1);
      P(lc[0], rc[i], s2);
      for (std::size_t p = 0; p < size; ++p) result[p].d[i - 1] = s1[p] + s2[p];
    }
  }
  if (order == 2) {
    for (std::int32_t k = 1; k <= kAdPairs; ++k) {
      const int row = packed_row(k), col = packed_col(k);
      gather(l, kAdVariables + k, lh);
      gather(r, kAdVariables + k, rh);
      P(lh, rc[0], s1);
      P(lc[row], rc[col], s2);
      P(lc[col], rc[row], s3);
      P(lc[0], rh, s4);
      for (std::size_t p = 0; p < size; ++p) {
        result[p].h[k - 1] = s1[p] + s2[p] + s3[p] + s4[p];
      }
    }
  }
  return result;
}

FuncMatrix as_func_matrix(std::int64_t rows, std::int64_t cols, std::vector<FUNC> values) {
  return FuncMatrix{std::move(values), rows, cols};
}

// A dot product is the vector-by-vector shape: one row by one column.
void check_lengths(std::int64_t left, std::int64_t right) {
  if (left != right) {
    throw ArgumentError("dot_product: vectors of " + std::to_string(left) + " and " +
                        std::to_string(right) + " elements");
  }
}

template <class R>
FUNC dot_real_func(StridedVector<R> a, StridedVector<FUNC> u) {
  check_lengths(a.size(), u.size());
  return real_func(as_row(a), as_column(u)).front();
}

template <class R>
FUNC dot_func_real(StridedVector<FUNC> u, StridedVector<R> a) {
  check_lengths(u.size(), a.size());
  return func_real(as_row(u), as_column(a)).front();
}

}  // namespace

// ---- Dot products --------------------------------------------------------------

FUNC dot_product_func_func(StridedVector<FUNC> u, StridedVector<FUNC> v) {
  check_lengths(u.size(), v.size());
  FUNC r;
  if (u.empty()) return r;
  assign_func_func(r, u[0] * v[0]);
  for (std::int64_t j = 1; j < u.size(); ++j) assign_func_func(r, r + u[j] * v[j]);
  return r;
}

FUNC dot_product_real8_func(StridedVector<double> a, StridedVector<FUNC> u) {
  return dot_real_func(a, u);
}
FUNC dot_product_real4_func(StridedVector<float> a, StridedVector<FUNC> u) {
  return dot_real_func(a, u);
}
FUNC dot_product_int_func(StridedVector<std::int32_t> a, StridedVector<FUNC> u) {
  return dot_real_func(a, u);
}
FUNC dot_product_func_real8(StridedVector<FUNC> u, StridedVector<double> a) {
  return dot_func_real(u, a);
}
FUNC dot_product_func_real4(StridedVector<FUNC> u, StridedVector<float> a) {
  return dot_func_real(u, a);
}
FUNC dot_product_func_int(StridedVector<FUNC> u, StridedVector<std::int32_t> a) {
  return dot_func_real(u, a);
}

// ---- Matrix products -----------------------------------------------------------

#define VOROZO_MATMUL_DEFINE(name, L, R, kernel)                                   \
  std::vector<FUNC> name(StridedVector<L> a, StridedMatrix<R> b) {                 \
    return kernel(as_row(a), as_matrix(b));                                        \
  }                                                                                \
  std::vector<FUNC> name(StridedMatrix<L> a, StridedVector<R> x) {                 \
    return kernel(as_matrix(a), as_column(x));                                     \
  }                                                                                \
  FuncMatrix name(StridedMatrix<L> a, StridedMatrix<R> b) {                        \
    return as_func_matrix(a.rows(), b.cols(), kernel(as_matrix(a), as_matrix(b))); \
  }

VOROZO_MATMUL_DEFINE(matmul_func_func, FUNC, FUNC, func_func)
VOROZO_MATMUL_DEFINE(matmul_real8_func, double, FUNC, real_func)
VOROZO_MATMUL_DEFINE(matmul_real4_func, float, FUNC, real_func)
VOROZO_MATMUL_DEFINE(matmul_int_func, std::int32_t, FUNC, real_func)
VOROZO_MATMUL_DEFINE(matmul_func_real8, FUNC, double, func_real)
VOROZO_MATMUL_DEFINE(matmul_func_real4, FUNC, float, func_real)
VOROZO_MATMUL_DEFINE(matmul_func_int, FUNC, std::int32_t, func_real)

#undef VOROZO_MATMUL_DEFINE

}  // namespace vorozo
