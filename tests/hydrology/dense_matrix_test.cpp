// The calibration's dense helpers: the regularisation operators and their
// normal matrices, the banded products against numpy, and the LAPACK
// solvers' status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calibration_support.hpp"
#include "core/error.hpp"
#include "hydrology/dense_matrix.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Rᵀ R from the operator, both triangles.
std::vector<double> normal_of(const DENSE_MATRIX& r) {
  const auto m = static_cast<std::size_t>(r.nb_rows);
  const auto n = static_cast<std::size_t>(r.nb_columns);
  std::vector<double> a(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = 0; k < m; ++k) a[i + j * n] += r.values[k + i * m] * r.values[k + j * m];
  return a;
}

std::vector<double> upper_of(std::vector<double> a, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = j + 1; i < n; ++i) a[i + j * n] = 0.0;
  return a;
}

TEST(DenseMatrix, RegularizationTermsEqualTheOperatorsNormalMatrix) {
  // A lower triangle of its own, so that an addition there shows.
  for (const std::int32_t kind : {1, 2, 3}) {
    for (const std::int32_t n : {1, 2, 4, 5}) {
      if ((kind == 2 && n < 2) || (kind == 3 && n < 4)) continue;
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", n " << n);
      const auto m = static_cast<std::size_t>(n);
      std::vector<double> a(m * m);
      for (std::size_t e = 0; e < a.size(); ++e) a[e] = 0.25 * static_cast<double>(e) - 1;
      const std::vector<double> full = normal_of(regularization_operator(n, kind));
      EXPECT_THAT(regularization_normal_matrix(n, kind), ElementsAreArray(full));
      const double lambda = 0.75;
      const std::vector<double> b = add_regularization_matrix(a, n, lambda, kind);
      const std::vector<double> upper = upper_of(full, m);
      for (std::size_t e = 0; e < a.size(); ++e) EXPECT_EQ(b[e], a[e] + lambda * upper[e]) << e;
    }
  }
}

TEST(DenseMatrix, RegularizationExamples) {
  const std::vector<double> zero1{0.0};
  EXPECT_THAT(add_regularization_matrix(std::vector<double>{3.0}, 1, 0.5, 1), ElementsAre(3.5));
  // Kind 2, n = 2: λ and -λ in row 1, λ in (2, 2), (2, 1) untouched.
  EXPECT_THAT(add_regularization_matrix(test::by_columns({{1, 2}, {3, 4}}), 2, 0.5, 2),
              ElementsAreArray(test::by_columns({{1.5, 1.5}, {3, 4.5}})));
  const std::vector<double> zeros4(16, 0.0);
  EXPECT_THAT(add_regularization_matrix(zeros4, 4, 1, 3),
              ElementsAreArray(
                  test::by_columns({{1, -2, 1, 0}, {0, 5, -4, 1}, {0, 0, 5, -2}, {0, 0, 0, 1}})));
  const std::vector<double> b5 = add_regularization_matrix(std::vector<double>(25, 0.0), 5, 2, 3);
  EXPECT_THAT((std::vector<double>{b5[0], b5[6], b5[12], b5[18], b5[24]}),
              ElementsAre(2, 10, 12, 10, 2));
  EXPECT_THAT(regularization_normal_matrix(4, 3),
              ElementsAreArray(test::by_columns(
                  {{1, -2, 1, 0}, {-2, 5, -4, 1}, {1, -4, 5, -2}, {0, 1, -2, 1}})));
  const DENSE_MATRIX r = regularization_operator(3, 2);
  EXPECT_EQ(r.nb_rows, 2);
  EXPECT_EQ(r.nb_columns, 3);
  EXPECT_THAT(r.values, ElementsAreArray(test::by_columns({{-1, 1, 0}, {0, -1, 1}})));
  // Another kind: A as it was, no operator, a zero normal matrix.
  const std::vector<double> a{1, 2, 3, 4};
  EXPECT_THAT(add_regularization_matrix(a, 2, 9, 7), ElementsAreArray(a));
  EXPECT_EQ(regularization_operator(3, 0).values.size(), 0U);
  EXPECT_THAT(regularization_normal_matrix(2, 4), ElementsAre(0, 0, 0, 0));

  // Weights all 1 are kind 2; other weights scale each difference.
  for (const std::int32_t n : {2, 3, 6}) {
    const auto m = static_cast<std::size_t>(n);
    std::vector<double> g(m * m);
    for (std::size_t e = 0; e < g.size(); ++e) g[e] = std::sin(static_cast<double>(e));
    EXPECT_THAT(add_weighted_first_difference(g, n, 0.3, std::vector<double>(m - 1, 1.0)),
                ElementsAreArray(add_regularization_matrix(g, n, 0.3, 2)));
  }
  EXPECT_THAT(
      add_weighted_first_difference(std::vector<double>(9, 0.0), 3, 2, std::vector<double>{1, 10}),
      ElementsAreArray(test::by_columns({{2, -2, 0}, {0, 22, -20}, {0, 0, 20}})));
}

TEST(DenseMatrix, OrdersBelowTheFixedRowsAreRefused) {
  const std::vector<double> a(9, 0.0);
  EXPECT_THROW(add_regularization_matrix(std::vector<double>{1.0}, 1, 1, 2), ArgumentError);
  EXPECT_THROW(add_regularization_matrix(a, 3, 1, 3), ArgumentError);
  EXPECT_THROW(regularization_normal_matrix(1, 2), ArgumentError);
  EXPECT_THROW(regularization_normal_matrix(3, 3), ArgumentError);
  EXPECT_THROW(add_weighted_first_difference(std::vector<double>{1.0}, 1, 1, std::vector<double>{}),
               ArgumentError);
  EXPECT_THROW(add_weighted_first_difference(a, 3, 1, std::vector<double>{1.0}), ArgumentError);
  EXPECT_THROW(lower_transpose_times_self(a, 4), ArgumentError);  // 9 values for 16
  EXPECT_THROW(lower_transpose_times_vector(a, std::vector<double>{1, 2}, 3), ArgumentError);
}

TEST(DenseMatrix, ProfilesEndAtTheLastNonZeroRow) {
  // (1, 2, 0): the example the walk was built on.
  const std::vector<double> h3 = test::convolution_matrix({1, 2, 0}, 3);
  EXPECT_THAT(lower_column_profile(h3, 3), ElementsAre(2, 3, 3));
  EXPECT_THAT(lower_transpose_times_self(h3, 3),
              ElementsAreArray(test::by_columns({{5, 2, 0}, {0, 5, 2}, {0, 0, 1}})));
  // A zero inside the hydrograph does not cut the band: C(2, 2) = 3 and
  // C(2, 4) = 1, as the full product gives.
  const std::vector<double> h6 = test::convolution_matrix({1, 1, 0, 1}, 6);
  EXPECT_THAT(lower_column_profile(h6, 6), ElementsAre(4, 5, 6, 5, 6, 6));
  const std::vector<double> c6 = lower_transpose_times_self(h6, 6);
  EXPECT_EQ(c6[1 + 1 * 6], 3);
  EXPECT_EQ(c6[1 + 3 * 6], 1);
  // A first ordinate of 0 empties the last column; an all-zero matrix has
  // only empty columns. -0.0 is zero, NaN is not.
  EXPECT_THAT(lower_column_profile(test::convolution_matrix({0, 1}, 3), 3), ElementsAre(2, 3, 2));
  EXPECT_THAT(lower_column_profile(std::vector<double>(4, 0.0), 2), ElementsAre(0, 1));
  EXPECT_THAT(lower_column_profile(std::vector<double>{1, -0.0, 0, NAN}, 2), ElementsAre(1, 2));
  EXPECT_THAT(lower_transpose_times_self(std::vector<double>(4, 0.0), 2), ElementsAre(0, 0, 0, 0));
}

// numpy's upper triangle of H.T @ H and H.T @ v, written as float64.
constexpr const char* kBandedProducts = R"PY(
import sys
import numpy as np
n = int(sys.argv[1])
h = np.fromfile(sys.argv[2], dtype='<f8').reshape((n, n), order='F')
v = np.fromfile(sys.argv[3], dtype='<f8')
np.triu(h.T @ h).flatten(order='F').astype('<f8').tofile(sys.argv[4])
(h.T @ v).astype('<f8').tofile(sys.argv[5])
)PY";

TEST(DenseMatrix, BandedProductsEqualNumpy) {
  std::mt19937 gen(93);
  std::uniform_real_distribution<double> ordinate(0.0, 1.0);
  std::normal_distribution<double> normal;
  test::TempDir dir("vorozo-dense-");
  struct Case {
    std::int32_t n;
    std::size_t band;
  };
  for (const Case c : {Case{1, 1}, Case{7, 3}, Case{40, 9}, Case{120, 30}, Case{60, 60}}) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", band " << c.band);
    const auto n = static_cast<std::size_t>(c.n);
    // Non-negative ordinates with zeros inside: every third one past the
    // first, and one more at random.
    std::vector<double> u(c.band);
    for (std::size_t j = 0; j < u.size(); ++j) u[j] = j > 0 && j % 3 == 0 ? 0.0 : ordinate(gen);
    if (u.size() > 2) u[1 + gen() % (u.size() - 2)] = 0.0;
    std::vector<double> h = test::convolution_matrix(u, n);
    // And an H that is not Toeplitz: entries of the band scaled by row.
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t col = 0; col <= r; ++col)
        h[r + col * n] *= 1.0 + 0.01 * static_cast<double>(r);
    std::vector<double> v(n);
    for (double& x : v) x = normal(gen);
    test::write_doubles(dir / "h", h);
    test::write_doubles(dir / "v", v);
    test::run_tool({test::python, "-c", kBandedProducts, std::to_string(c.n), dir / "h", dir / "v",
                    dir / "c", dir / "y"},
                   "python3-numpy");
    const std::vector<double> expected_c = test::read_doubles(dir / "c");
    const std::vector<double> expected_y = test::read_doubles(dir / "y");
    // 1e-14 of the largest entry: sums in another order, no more.
    const auto scale = [](const std::vector<double>& a) {
      double m = 1.0;
      for (const double x : a) m = std::max(m, std::fabs(x));
      return m;
    };
    EXPECT_LE(test::largest_difference(lower_transpose_times_self(h, c.n), expected_c),
              1e-14 * scale(expected_c));
    EXPECT_LE(test::largest_difference(lower_transpose_times_vector(h, v, c.n), expected_y),
              1e-14 * scale(expected_y));
  }
}

TEST(DenseMatrix, DirectSolveReportsASingularMatrix) {
  DENSE_MATRIX m;
  m.init_dense_matrix(2, 2);
  m.values = test::by_columns({{2, 1}, {1, 3}});
  std::vector<double> x;
  m.solve_dense_matrix(x, {3, 5});
  EXPECT_NEAR(x[0], 0.8, 1e-15);
  EXPECT_NEAR(x[1], 1.4, 1e-15);
  EXPECT_THAT(m.values, ElementsAre(0, 0, 0, 0));

  m.values = test::by_columns({{1, 2}, {2, 4}});
  EXPECT_THROW(m.solve_dense_matrix(x, {1, 1}), Error);
  EXPECT_TRUE(x.empty());
  EXPECT_THAT(m.values, ElementsAre(0, 0, 0, 0));
  EXPECT_THROW(m.solve_dense_matrix(x, {1, 1, 1}), ArgumentError);
  m.init_dense_matrix(2, 3);
  EXPECT_EQ(m.values.size(), 6U);
  EXPECT_THROW(m.solve_dense_matrix(x, {1, 1}), ArgumentError);

  // The Cholesky solve reads the upper triangle alone, and says when the
  // matrix is not positive definite.
  std::vector<double> k = test::by_columns({{4, 2}, {-99, 3}});
  std::vector<double> b{8, 7};
  EXPECT_EQ(lapack_dposv_upper(k, 2, b), 0);
  EXPECT_NEAR(b[0], 1.25, 1e-15);
  EXPECT_NEAR(b[1], 1.5, 1e-15);
  std::vector<double> indefinite = test::by_columns({{1, 2}, {0, 1}});
  EXPECT_GT(lapack_dposv_upper(indefinite, 2, b), 0);
}

}  // namespace
}  // namespace vorozo
