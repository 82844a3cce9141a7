// What the FUNC tests share: the derivative order set for one test and put
// back after it, seeding, comparisons that tell NaN, infinities and the sign
// of zero apart, and the check of a function against central differences.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "optimisation/auto_deriv.hpp"

namespace vorozo::test {

// The order for the lifetime of the object, the previous one after; every
// test leaves the order at 0, the order at load.
class DerivativeOrder {
 public:
  explicit DerivativeOrder(int order) : previous_(derivative_order()) {
    set_derivative_order(order);
  }
  ~DerivativeOrder() { set_derivative_order(previous_); }
  DerivativeOrder(const DerivativeOrder&) = delete;
  DerivativeOrder& operator=(const DerivativeOrder&) = delete;

 private:
  int previous_;
};

// Variable i (from 1) at v under the order in force.
inline FUNC variable(std::int32_t i, double v) {
  FUNC f;
  indep_scalar(i, f, v);
  return f;
}

// A FUNC with every part set, so that a test sees which parts an operation
// clears: value v, d(i) = v + i, h(k) = v - k.
inline FUNC filled(double v) {
  FUNC f(v);
  for (int i = 0; i < kAdVariables; ++i) f.d[i] = v + i + 1;
  for (int k = 0; k < kAdPairs; ++k) f.h[k] = v - k - 1;
  return f;
}

// The same double: equal bits, so NaN matches NaN and -0 does not match +0.
inline bool same(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string bits(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Every part of two FUNC values the same (in the sense of same()).
inline ::testing::AssertionResult same_func(const FUNC& a, const FUNC& b) {
  if (!same(a.value, b.value)) {
    return ::testing::AssertionFailure() << "value " << bits(a.value) << " vs " << bits(b.value);
  }
  for (int i = 0; i < kAdVariables; ++i) {
    if (!same(a.d[i], b.d[i])) {
      return ::testing::AssertionFailure()
             << "d(" << i + 1 << ") " << bits(a.d[i]) << " vs " << bits(b.d[i]);
    }
  }
  for (int k = 0; k < kAdPairs; ++k) {
    if (!same(a.h[k], b.h[k])) {
      return ::testing::AssertionFailure()
             << "h(" << k + 1 << ") " << bits(a.h[k]) << " vs " << bits(b.h[k]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Derivative parts that the order switches off are all zero (+0).
inline ::testing::AssertionResult switched_off_zero(const FUNC& f, int order) {
  for (int i = 0; order < 1 && i < kAdVariables; ++i) {
    if (!same(f.d[i], 0.0)) return ::testing::AssertionFailure() << "d(" << i + 1 << ") set";
  }
  for (int k = 0; order < 2 && k < kAdPairs; ++k) {
    if (!same(f.h[k], 0.0)) return ::testing::AssertionFailure() << "h(" << k + 1 << ") set";
  }
  return ::testing::AssertionSuccess();
}

// A FUNC function of variables 1..n, n the length of the point.
using Function = std::function<FUNC(const std::vector<FUNC>&)>;

// f at the point, its variables seeded under the order in force.
inline FUNC evaluate(const Function& f, const std::vector<double>& point) {
  std::vector<FUNC> x(point.size());
  for (std::size_t i = 0; i < point.size(); ++i) {
    indep_scalar(static_cast<std::int32_t>(i + 1), x[i], point[i]);
  }
  return f(x);
}

// At order 2, each d(j) of f agrees with the central difference of the
// value along x_j, and each h(i,j) with the differences of d(i) along x_j
// and of d(j) along x_i; derivatives of variables past the point are 0.
// Tolerances: 1e-6 of the largest derivative of the order (and of the
// largest second derivative for d), above a floor for the differences' own
// rounding.
inline ::testing::AssertionResult matches_differences(const Function& f,
                                                      const std::vector<double>& point) {
  const int n = static_cast<int>(point.size());
  DerivativeOrder order(2);
  const FUNC r = evaluate(f, point);
  if (!std::isfinite(r.value)) return ::testing::AssertionFailure() << "value " << r.value;
  double largest_d = 0, largest_h = 0;
  for (int i = 0; i < n; ++i) largest_d = std::max(largest_d, std::fabs(r.d[i]));
  for (const double h : r.h) largest_h = std::max(largest_h, std::fabs(h));
  for (int i = n; i < kAdVariables; ++i) {
    if (r.d[i] != 0.0) return ::testing::AssertionFailure() << "d(" << i + 1 << ") set";
  }

  // The differences, from the parts at x +- s e_j for s and s / 2,
  // extrapolated (Richardson) so that what is left is mostly rounding. A
  // function that oscillates fast needs the smaller step, one of tiny
  // derivatives the larger: a part is compared with the nearer of the two.
  const auto difference = [&](int j, double step, const std::function<double(const FUNC&)>& part) {
    const auto central = [&](double s) {
      std::vector<double> p = point, m = point;
      p[j] += s;
      m[j] -= s;
      return (part(evaluate(f, p)) - part(evaluate(f, m))) / (2 * s);
    };
    return (4 * central(step / 2) - central(step)) / 3;
  };
  const auto nearest = [&](double exact, int j, const std::function<double(const FUNC&)>& part) {
    const double coarse = difference(j, 1e-4, part);
    if (std::fabs(coarse - exact) <= std::fabs(exact) * 1e-9) return coarse;
    const double fine = difference(j, 2e-5, part);
    return std::fabs(fine - exact) < std::fabs(coarse - exact) ? fine : coarse;
  };
  // Parts of order 1 are known to some 1e-16, over a step of 1e-4: the
  // floor for functions whose derivatives cancel to 0.
  const double floor = 1e-10 * std::max(1.0, std::fabs(r.value));
  const double tol_d = 1e-6 * std::max(largest_d, largest_h) + floor;
  const double tol_h = 1e-6 * largest_h + 1e-9 * largest_d + floor;
  for (int j = 0; j < n; ++j) {
    const double dv = nearest(r.d[j], j, [](const FUNC& y) { return y.value; });
    if (!(std::fabs(r.d[j] - dv) <= tol_d)) {
      return ::testing::AssertionFailure()
             << "d(" << j + 1 << ") = " << bits(r.d[j]) << ", difference " << bits(dv);
    }
    for (int i = 0; i < n; ++i) {
      const int lo = std::min(i, j) + 1, hi = std::max(i, j) + 1;
      const double h = r.h[packed_index(lo, hi) - 1];
      const double ddi = nearest(h, j, [i](const FUNC& y) { return y.d[i]; });
      if (!(std::fabs(h - ddi) <= tol_h)) {
        return ::testing::AssertionFailure()
               << "h(" << lo << "," << hi << ") = " << bits(h) << ", difference of d(" << i + 1
               << ") along x" << j + 1 << " " << bits(ddi);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Orders 0 and 1 give the value, and order 1 the first derivatives, of
// order 2 bit for bit, with the switched-off parts zero.
inline ::testing::AssertionResult lower_orders_agree(const Function& f,
                                                     const std::vector<double>& point) {
  FUNC full;
  {
    DerivativeOrder order(2);
    full = evaluate(f, point);
  }
  for (const int o : {0, 1}) {
    DerivativeOrder order(o);
    const FUNC r = evaluate(f, point);
    if (!same(r.value, full.value))
      return ::testing::AssertionFailure() << "order " << o << " value";
    if (::testing::AssertionResult z = switched_off_zero(r, o); !z) return z << " at order " << o;
    for (int i = 0; o == 1 && i < kAdVariables; ++i) {
      if (!same(r.d[i], full.d[i])) {
        return ::testing::AssertionFailure() << "order 1 d(" << i + 1 << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vorozo::test
