// The calibration's dense helpers: banded products, regularisation
// operators, and the three LAPACK solvers behind a status.
#include "hydrology/dense_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.hpp"

extern "C" {
// Fortran interfaces: every argument by address, and a hidden length after
// the last argument for each character argument.
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b,
            const int* ldb, int* info, std::size_t uplo_length);
void dgelsd_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* iwork, int* info);
}

namespace vorozo {

namespace {

// Clamping first keeps a negative order from wrapping to a huge unsigned size.
std::size_t order_of(std::int32_t n) {
  return static_cast<std::size_t>(std::max(n, 0));
}

// The n x n matrix a must hold; ArgumentError naming the operation.
std::size_t checked_square(std::span<const double> a, std::int32_t n, const char* op) {
  // The sign is tested before the conversion, which would turn a negative order into 0 and let it
  // pass. A span longer than n x n is accepted, and callers use its first n x n values.
  if (n < 0) throw ArgumentError(std::string(op) + ": order " + std::to_string(n) + " below 0");
  const std::size_t m = order_of(n);
  if (a.size() < m * m) {
    throw ArgumentError(std::string(op) + ": " + std::to_string(a.size()) +
                        " values for a matrix of order " + std::to_string(n));
  }
  return m;
}

// Guards the fixed entries written at the matrix ends, which would otherwise fall outside it or on
// each other.
void check_minimum_order(std::int32_t n, std::int32_t minimum, const char* op, const char* what) {
  if (n < minimum) {
    throw ArgumentError(std::string(op) + ": " + what + " need an order of at least " +
                        std::to_string(minimum) + ", not " + std::to_string(n));
  }
}

// The smallest order a kind's fixed first and last rows fit in.
std::int32_t minimum_order(std::int32_t kind) {
  // Kind 3 has two special rows at each end. At order 3 the second row would also be the last but
  // one, and its diagonal would receive 5 twice where RᵀR has 4.
  return kind == 2 ? 2 : kind == 3 ? 4 : kind == 1 ? 1 : 0;
}

const char* kind_name(std::int32_t kind) {
  return kind == 2 ? "first differences" : kind == 3 ? "second differences" : "the identity";
}

// The result serves both as the last row counted from 1 and as the exclusive end counted from 0. A
// first column of 5, 0, 2, 0 gives 3: the trailing zero is dropped, the inner one stays within the
// band.
std::vector<std::int32_t> column_profile(std::span<const double> a, std::size_t n) {
  std::vector<std::int32_t> p(n);
  for (std::size_t c = 0; c < n; ++c) {
    const double* column = a.data() + c * n;
    // From the bottom up: an exact 0.0 (or -0.0) is empty, a NaN is not.
    std::size_t r = n;
    while (r > c && column[r - 1] == 0.0) --r;
    p[c] = static_cast<std::int32_t>(r);  // r == c: empty, profile c - 1 from 1
  }
  return p;
}

}  // namespace

std::vector<std::int32_t> lower_column_profile(std::span<const double> a, std::int32_t n) {
  return column_profile(a, checked_square(a, n, "lower_column_profile"));
}

std::vector<double> lower_transpose_times_vector(std::span<const double> a,
                                                 std::span<const double> v, std::int32_t n) {
  const std::size_t m = checked_square(a, n, "lower_transpose_times_vector");
  if (v.size() < m) throw ArgumentError("lower_transpose_times_vector: vector shorter than order");
  std::vector<double> y(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    const double* column = a.data() + i * m;
    double sum = 0.0;
    // Starts at the diagonal, so whatever is stored above it has no effect. With columns (2, 3)
    // and (unused, 4) and v = (1, 2), y = (2 + 6, 8) = (8, 8).
    for (std::size_t r = i; r < m; ++r) sum += column[r] * v[r];
    y[i] = sum;
  }
  return y;
}

std::vector<double> lower_transpose_times_self(std::span<const double> a, std::int32_t n) {
  const std::size_t m = checked_square(a, n, "lower_transpose_times_self");
  std::vector<double> c(m * m, 0.0);
  const std::vector<std::int32_t> p = column_profile(a, m);
  for (std::size_t i = 0; i < m; ++i) {
    const double* ca = a.data() + i * m;
    // For an empty column this equals i, so the loop below does not run and row i of the result
    // stays 0.
    const auto end_a = static_cast<std::size_t>(p[i]);  // rows < end_a, from 0
    // Column b shares rows with column i only while b lies within i's band.
    for (std::size_t b = i; b < end_a; ++b) {
      const double* cb = a.data() + b * m;
      // Column b starts at row b and the shorter profile ends the overlap: profiles 3 and 4 for
      // columns 0 and 1 leave rows 1 and 2 to sum.
      const std::size_t end = std::min(end_a, static_cast<std::size_t>(p[b]));
      double sum = 0.0;
      for (std::size_t r = b; r < end; ++r) sum += ca[r] * cb[r];
      // Here i <= b, so the write lands on the diagonal or above it.
      c[i + b * m] = sum;
    }
  }
  return c;
}

// Writes the non-zero terms of RᵀR directly, without forming R. A is copied first, and the values
// below the diagonal stay those of A, so the result suits a solver that reads the upper triangle,
// such as lapack_dposv_upper.
std::vector<double> add_regularization_matrix(std::span<const double> a, std::int32_t n,
                                              double lambda, std::int32_t kind) {
  static constexpr const char* op = "add_regularization_matrix";
  const std::size_t m = checked_square(a, n, op);
  if (kind >= 1 && kind <= 3) check_minimum_order(n, minimum_order(kind), op, kind_name(kind));
  std::vector<double> b(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(m * m));
  const auto at = [&b, m](std::size_t i, std::size_t j) -> double& {
    return b[(i - 1) + (j - 1) * m];
  };
  if (kind == 1) {
    for (std::size_t i = 1; i <= m; ++i) at(i, i) += lambda;
  } else if (kind == 2) {
    // The end unknowns take part in one difference and the inner ones in two, hence the diagonal
    // 1, 2, ..., 2, 1. At order 2 the loop does not run and these three terms are the whole upper
    // triangle.
    at(1, 1) += lambda;
    at(1, 2) -= lambda;
    at(m, m) += lambda;
    for (std::size_t j = 2; j + 1 <= m; ++j) {
      at(j, j) += 2.0 * lambda;
      at(j, j + 1) -= lambda;
    }
  } else if (kind == 3) {
    // Summing the products of the rows 1, -2, 1 gives the diagonal 1, 5, 6, ..., 6, 5, 1: an inner
    // unknown collects 1 + 4 + 1, the second one lacks a 1, the first has a single 1. Next to the
    // diagonal, -2 - 2 makes -4, but only one -2 is left at each end.
    at(1, 1) += lambda;
    at(1, 2) -= 2.0 * lambda;
    at(1, 3) += lambda;
    at(2, 2) += 5.0 * lambda;
    at(2, 3) -= 4.0 * lambda;
    at(2, 4) += lambda;
    at(m - 1, m - 1) += 5.0 * lambda;
    at(m - 1, m) -= 2.0 * lambda;
    at(m, m) += lambda;
    // Rows 3 to m - 2, empty at order 4. At order 5 it adds row 3 alone: 6, -4, 1.
    for (std::size_t j = 3; j + 2 <= m; ++j) {
      at(j, j) += 6.0 * lambda;
      at(j, j + 1) -= 4.0 * lambda;
      at(j, j + 2) += lambda;
    }
  }
  return b;
}

std::vector<double> add_weighted_first_difference(std::span<const double> a, std::int32_t n,
                                                  double mu, std::span<const double> w) {
  const std::size_t m = checked_square(a, n, "add_weighted_first_difference");
  std::vector<double> b(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(m * m));
  // Works on the copy; the minimum order and the number of weights are checked there.
  add_weighted_first_difference_in_place(b, n, mu, w);
  return b;
}

// Weight j belongs to the difference between unknowns j and j + 1. Terms accumulate, so a caller
// reusing one matrix has to restore it between passes. The part below the diagonal is left alone.
void add_weighted_first_difference_in_place(std::span<double> b, std::int32_t n, double mu,
                                            std::span<const double> w) {
  static constexpr const char* op = "add_weighted_first_difference";
  const std::size_t m = checked_square(b, n, op);
  check_minimum_order(n, 2, op, "first differences");
  if (w.size() < m - 1) throw ArgumentError(std::string(op) + ": fewer than n - 1 weights");
  const auto at = [&b, m](std::size_t i, std::size_t j) -> double& {
    return b[(i - 1) + (j - 1) * m];
  };
  at(1, 1) += mu * w[0];
  at(1, 2) -= mu * w[0];
  at(m, m) += mu * w[m - 2];
  for (std::size_t j = 2; j + 1 <= m; ++j) {
    // An inner unknown gets the weights of the differences on both sides. For n = 3, mu = 1 and w
    // = (2, 5), the diagonal gains 2, 7, 5 and the entries right of it -2, -5. With all weights 1
    // this is kind 2 of add_regularization_matrix.
    at(j, j) = at(j, j) + mu * w[j - 2] + mu * w[j - 1];
    at(j, j + 1) -= mu * w[j - 1];
  }
}

void DENSE_MATRIX::init_dense_matrix(std::int32_t rows, std::int32_t columns) {
  values.assign(order_of(rows) * order_of(columns), 0.0);
  nb_columns = columns;
  nb_rows = rows;
}

void DENSE_MATRIX::solve_dense_matrix(std::vector<double>& x, const std::vector<double>& b) {
  const std::int32_t n = nb_columns;
  if (n < 1 || nb_rows != n || values.size() != order_of(n) * order_of(n)) {
    throw ArgumentError("solve_dense_matrix: a matrix of " + std::to_string(nb_rows) + " x " +
                        std::to_string(nb_columns) + " is not a square system");
  }
  if (b.size() != order_of(n)) {
    throw ArgumentError("solve_dense_matrix: " + std::to_string(b.size()) +
                        " right-hand values for order " + std::to_string(n));
  }
  // The solver replaces its right-hand side by the solution, so it works on x and b stays intact.
  x = b;
  const std::int32_t info = lapack_dgesv(values, n, n, x);
  // Clears the LU factors before the status is looked at, so the values are 0 after a failure too.
  // The matrix must be filled again before another solve.
  std::fill(values.begin(), values.end(), 0.0);
  if (info != 0) {
    x.clear();
    throw Error("solve_dense_matrix: the matrix is singular (DGESV INFO " + std::to_string(info) +
                ")");
  }
}

DENSE_MATRIX regularization_operator(std::int32_t n, std::int32_t kind) {
  DENSE_MATRIX r;
  if (kind < 1 || kind > 3) return r;
  // A difference of kind 2 or 3 spans 2 or 3 unknowns, so order 5 gives 4 or 3 rows.
  const std::int32_t rows = kind == 1 ? n : n - (kind - 1);
  r.init_dense_matrix(rows, n);
  // The column stride is the number of rows, not n. When no row is left, the loop below does not
  // run.
  const auto m = static_cast<std::size_t>(std::max(rows, 0));
  const auto at = [&r, m](std::size_t i, std::size_t j) -> double& {
    return r.values[(i - 1) + (j - 1) * m];
  };
  for (std::size_t i = 1; i <= m; ++i) {
    if (kind == 1) {
      at(i, i) = 1.0;
    } else if (kind == 2) {
      at(i, i) = -1.0;
      // Stays inside because the last row is n - 1 here, and n - 2 for the three-term rows below.
      at(i, i + 1) = 1.0;
    } else {
      at(i, i) = 1.0;
      at(i, i + 1) = -2.0;
      at(i, i + 2) = 1.0;
    }
  }
  return r;
}

// Fills both triangles, unlike add_regularization_matrix, which adds the same coefficients on and
// above the diagonal.
std::vector<double> regularization_normal_matrix(std::int32_t n, std::int32_t kind) {
  static constexpr const char* op = "regularization_normal_matrix";
  if (kind >= 1 && kind <= 3) check_minimum_order(n, minimum_order(kind), op, kind_name(kind));
  const std::size_t m = order_of(n);
  std::vector<double> a(m * m, 0.0);
  const auto at = [&a, m](std::size_t i, std::size_t j) -> double& {
    return a[(i - 1) + (j - 1) * m];
  };
  if (kind == 1) {
    for (std::size_t i = 1; i <= m; ++i) at(i, i) = 1.0;
  } else if (kind == 2) {
    at(1, 1) = 1.0;
    at(m, m) = 1.0;
    for (std::size_t j = 2; j + 1 <= m; ++j) at(j, j) = 2.0;
    for (std::size_t j = 1; j + 1 <= m; ++j) at(j, j + 1) = at(j + 1, j) = -1.0;
  } else if (kind == 3) {
    // The symmetric pattern, row by row; the rows within the matrix only.
    const double first[] = {1.0, -2.0, 1.0};
    const double second[] = {-2.0, 5.0, -4.0, 1.0};
    // The pattern reads the same both ways, so one index order serves the first row and the last.
    for (std::size_t j = 0; j < 3; ++j) at(1, j + 1) = at(m, m - 2 + j) = first[j];
    // The last but one row is the second row mirrored, hence the column m - j: at order 4, row 2
    // is -2, 5, -4, 1 and row 3 is 1, -4, 5, -2.
    for (std::size_t j = 0; j < 4; ++j) at(2, j + 1) = at(m - 1, m - j) = second[j];
    const double inner[] = {1.0, -4.0, 6.0, -4.0, 1.0};
    for (std::size_t j = 3; j + 2 <= m; ++j) {
      // Centred on the diagonal: k = 2 puts the 6 at (j, j).
      for (std::size_t k = 0; k < 5; ++k) at(j, j - 2 + k) = inner[k];
    }
  }
  return a;
}

// ---- LAPACK ------------------------------------------------------------------

namespace {

// LAPACK requires leading dimensions of at least 1.
int lapack_int(std::int32_t v) {
  return static_cast<int>(std::max<std::int32_t>(v, 1));
}

}  // namespace

std::int32_t lapack_dgesv(std::span<double> a, std::int32_t n, std::int32_t lda,
                          std::span<double> b) {
  // The last column needs n values rather than a full stride: order 3 with lda 5 takes 5 x 2 + 3 =
  // 13 values, not 15.
  if (n < 1) throw ArgumentError("DGESV: order " + std::to_string(n) + " below 1");
  // Column n ends n rows into its stride.
  if (lda < n || a.size() < order_of(lda) * (order_of(n) - 1) + order_of(n) ||
      b.size() < order_of(n)) {
    throw ArgumentError("DGESV: arrays too short for order " + std::to_string(n));
  }
  const int order = n;
  const int one = 1;
  const int leading = lda;
  // DGESV needs room for its row exchanges; they are dropped on return, so the factors left in a
  // cannot be reused for another right-hand side.
  std::vector<int> pivots(order_of(n));
  int info = 0;
  dgesv_(&order, &one, a.data(), &leading, pivots.data(), b.data(), &order, &info);
  return info;
}

// Solves by Cholesky factorisation, which overwrites the upper triangle. A matrix that is not
// positive definite is reported through INFO, not thrown, and b then holds no solution.
std::int32_t lapack_dposv_upper(std::span<double> a, std::int32_t n, std::span<double> b) {
  if (n < 1) throw ArgumentError("DPOSV: order " + std::to_string(n) + " below 1");
  if (a.size() < order_of(n) * order_of(n) || b.size() < order_of(n)) {
    throw ArgumentError("DPOSV: arrays too short for order " + std::to_string(n));
  }
  const int order = n;
  const int one = 1;
  int info = 0;
  const char upper = 'U';
  // The final 1 is the hidden length of the character argument.
  dposv_(&upper, &order, &one, a.data(), &order, b.data(), &order, &info, 1);
  return info;
}

std::int32_t lapack_dgelsd(std::span<double> a, std::int32_t m, std::int32_t n,
                           std::span<double> b) {
  if (m < 1 || n < 1) {
    throw ArgumentError("DGELSD: a matrix of " + std::to_string(m) + " x " + std::to_string(n));
  }
  // b carries the right-hand side in and the solution out, so it needs the longer of the two: a 2
  // x 5 system reads 2 values and returns 5.
  const std::size_t ldb_size = order_of(std::max(m, n));
  if (a.size() < order_of(m) * order_of(n) || b.size() < ldb_size) {
    throw ArgumentError("DGELSD: arrays too short for " + std::to_string(m) + " x " +
                        std::to_string(n));
  }
  const int rows = m;
  const int columns = n;
  const int one = 1;
  const int lda = lapack_int(m);
  const int ldb = lapack_int(std::max(m, n));
  // numpy's lstsq cut-off, so that both give the same minimum-norm answer.
  const double rcond = std::numeric_limits<double>::epsilon() * std::max(m, n);
  // The singular values and the rank are required outputs of DGELSD and are not passed on.
  std::vector<double> s(order_of(std::min(m, n)));
  int rank = 0;
  int info = 0;
  // A workspace query first: LAPACK gives the sizes it wants.
  double work_size = 0.0;
  int iwork_size = 0;
  // A work length of -1 makes DGELSD report its sizes without solving, so a and b are still intact
  // for the second call.
  const int query = -1;
  dgelsd_(&rows, &columns, &one, a.data(), &lda, b.data(), &ldb, s.data(), &rcond, &rank,
          &work_size, &query, &iwork_size, &info);
  if (info != 0) return info;
  // The size comes back as a double and the cast truncates it; the extra element covers a lost
  // fraction.
  const int lwork = static_cast<int>(work_size) + 1;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(std::max(iwork_size, 1)));
  dgelsd_(&rows, &columns, &one, a.data(), &lda, b.data(), &ldb, s.data(), &rcond, &rank,
          work.data(), &lwork, iwork.data(), &info);
  return info;
}

}  // namespace vorozo
