// What the FUNC tests share: the derivative order set for one test and put
// back to 0 after it, seeding, and comparisons that tell NaN, infinities and
// the sign of zero apart.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace vorozo::test
