// What the calibration tests share: doubles passed to and from numpy as
// raw little-endian float64 files, so that no value is rounded on the way.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.hpp"

namespace vorozo::test {

inline void write_doubles(const std::string& path, const std::vector<double>& values) {
  std::string bytes(values.size() * sizeof(double), '\0');
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  write_file(path, bytes);
}

inline std::vector<double> read_doubles(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<double> values(bytes.size() / sizeof(double));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// The largest |a - b| over two arrays of one length; infinity when the
// lengths differ.
inline double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return std::numeric_limits<double>::infinity();
  double d = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::fabs(a[k] - b[k]));
  return d;
}

// Column order, from the rows as written.
inline std::vector<double> by_columns(const std::vector<std::vector<double>>& rows) {
  const std::size_t m = rows.size();
  const std::size_t n = m == 0 ? 0 : rows[0].size();
  std::vector<double> a(m * n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < n; ++j) a[i + j * m] = rows[i][j];
  return a;
}

// The n x n lower-triangular convolution matrix of the ordinates.
inline std::vector<double> convolution_matrix(const std::vector<double>& u, std::size_t n) {
  std::vector<double> a(n * n, 0.0);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t j = 0; j < u.size() && c + j < n; ++j) a[(c + j) + c * n] = u[j];
  return a;
}

}  // namespace vorozo::test
