// Small dense operations of the rain calibration, which solves
// (Hᵀ H + λ Rᵀ R) x = Hᵀ q with H the lower-banded convolution matrix of a
// unit hydrograph and R a regularisation operator.
//
// Matrices are double-precision, column order: entry (i, j) (from 1) of a
// matrix of m rows is element (i - 1) + (j - 1) m. Square ones have order n.
// Every operation that returns a matrix or a vector returns a new one and
// leaves its inputs as they were.
//
// Regularisation kinds: 1 the identity, 2 first differences (rows -1, +1;
// (n - 1) x n), 3 second differences (rows 1, -2, 1; (n - 2) x n).
//
// Where this goes beyond the plain rules:
// - a column's profile is its last non-zero row on or below the diagonal,
//   and a column with none there is empty (profile c - 1): a band is not cut
//   by a zero ordinate inside the hydrograph, so the banded product equals
//   the upper triangle of Hᵀ H for every lower-triangular H;
// - orders below what the fixed first and last rows need (2 for kind 2 and
//   the weighted first differences, 4 for kind 3), and arrays shorter than
//   their order says, are ArgumentErrors rather than writes outside;
// - the LAPACK solvers' status is returned to the caller, and
//   solve_dense_matrix throws on a singular matrix.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vorozo {

// Entry c - 1 is the profile of column c (rows from 1).
std::vector<std::int32_t> lower_column_profile(std::span<const double> a, std::int32_t n);
// y(i) = Σ r = i … n of A(r, i) v(r): Aᵀ v reading the lower triangle only.
std::vector<double> lower_transpose_times_vector(std::span<const double> a,
                                                 std::span<const double> v, std::int32_t n);
// The diagonal and upper triangle of Aᵀ A for a lower-triangular A (only
// its lower triangle is read), summed within the column profiles: work
// n m² for a band of width m. Zeros below the diagonal.
std::vector<double> lower_transpose_times_self(std::span<const double> a, std::int32_t n);
// A plus λ times the diagonal and upper triangle of Rᵀ R; A as it is for a
// kind other than 1 to 3.
std::vector<double> add_regularization_matrix(std::span<const double> a, std::int32_t n,
                                              double lambda, std::int32_t kind);
// A plus μ times the diagonal and upper triangle of Dᵀ W D, D the first
// differences and W the diagonal of w(1) … w(n - 1).
std::vector<double> add_weighted_first_difference(std::span<const double> a, std::int32_t n,
                                                  double mu, std::span<const double> w);
// The same terms added to b in place, for passes that reuse one matrix.
void add_weighted_first_difference_in_place(std::span<double> b, std::int32_t n, double mu,
                                            std::span<const double> w);

// A column-ordered matrix with its shape.
struct DENSE_MATRIX {
  std::vector<double> values;
  std::int32_t nb_columns = 0;
  std::int32_t nb_rows = 0;

  // rows x columns zeros (a negative extent counts as 0).
  void init_dense_matrix(std::int32_t rows, std::int32_t columns);
  // x solves A x = b by LU with partial pivoting; every value of the matrix
  // is 0 afterwards. ArgumentError for a matrix that is not square or a b of
  // another length, Error for a singular matrix (x is then left empty).
  void solve_dense_matrix(std::vector<double>& x, const std::vector<double>& b);
};

// R of the kind with its shape; an empty matrix (0 x 0) for another kind.
DENSE_MATRIX regularization_operator(std::int32_t n, std::int32_t kind);
// The whole symmetric Rᵀ R, n x n; zeros for a kind other than 1 to 3.
std::vector<double> regularization_normal_matrix(std::int32_t n, std::int32_t kind);

// ---- LAPACK ------------------------------------------------------------------
// Each returns LAPACK's INFO: 0 on success, > 0 for a singular matrix (a
// zero pivot, a leading minor that is not positive, an SVD that did not
// converge). The matrix is overwritten by its factors.
//
// A x = b, A n x n (leading dimension lda), b of n values replaced by x.
std::int32_t lapack_dgesv(std::span<double> a, std::int32_t n, std::int32_t lda,
                          std::span<double> b);
// The same for A symmetric positive definite, given by its upper triangle.
std::int32_t lapack_dposv_upper(std::span<double> a, std::int32_t n, std::span<double> b);
// The minimum-norm least-squares solution of A x ≈ b, A m x n: b holds
// max(m, n) values, the first m being the right-hand side, and its first n
// become x. Singular values below ε max(m, n) times the largest count as 0.
std::int32_t lapack_dgelsd(std::span<double> a, std::int32_t m, std::int32_t n,
                           std::span<double> b);

}  // namespace vorozo
