// Powers of FUNC. Integer and float operands convert to double first, so
// they give the bits of the double member.
//
// FUNC ^ real tests, exactly and in this order: p = 0 gives the constant 1;
// p = 1 the base itself; a zero base gives 0 with zero derivatives, except
// that with p = 2 its second derivatives are the exact 2 d(I) d(J), so that
// x^2 keeps its curvature at x = 0 (a problem that squares its variables
// would otherwise see none there). Otherwise pow and the power rule.
//
// real ^ FUNC and FUNC ^ FUNC have no special case: the latter is
// exp(f * log(b)) step by step, so its value may differ from pow in the last
// bits and a negative base gives NaN even for a whole exponent.
#pragma once

#include <cmath>
#include <cstdint>

#include "optimisation/ad_arithmetic.hpp"
#include "optimisation/ad_functions.hpp"
#include "optimisation/ad_value.hpp"

namespace vorozo {

inline FUNC pow_func_real(const FUNC& b, double p) noexcept {
  const int order = derivative_order();
  if (p == 0.0) return FUNC(1.0);
  if (p == 1.0) {
    FUNC r;
    assign_func_func(r, b);
    return r;
  }
  if (b.value == 0.0) {
    FUNC r;
    if (p == 2.0 && order == 2) {
      detail::for_each_pair([&](int k, int i, int j) { r.h[k] = 2.0 * (b.d[i] * b.d[j]); });
    }
    return r;
  }
  FUNC r = detail::start_result(std::pow(b.value, p), order);
  if (order >= 1) {
    const double g = (p * r.value) / b.value;
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = g * b.d[i];
  }
  if (order == 2) {
    detail::for_each_pair([&](int k, int i, int j) {
      r.h[k] = ((p - 1.0) * (r.d[i] * b.d[j]) + (p * r.value) * b.h[k]) / b.value;
    });
  }
  return r;
}
inline FUNC pow_func_real4(const FUNC& b, float p) noexcept {
  return pow_func_real(b, p);
}
inline FUNC pow_func_int(const FUNC& b, std::int32_t p) noexcept {
  return pow_func_real(b, p);
}

inline FUNC pow_real_func(double a, const FUNC& f) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(std::pow(a, f.value), order);
  if (order >= 1) {
    const double la = std::log(a);
    const double g = la * r.value;
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = g * f.d[i];
    if (order == 2) {
      detail::for_each_pair(
          [&](int k, int i, int j) { r.h[k] = la * (f.h[k] * r.value + r.d[i] * f.d[j]); });
    }
  }
  return r;
}
inline FUNC pow_real4_func(float a, const FUNC& f) noexcept {
  return pow_real_func(a, f);
}
inline FUNC pow_int_func(std::int32_t a, const FUNC& f) noexcept {
  return pow_real_func(a, f);
}

inline FUNC pow_func_func(const FUNC& b, const FUNC& f) noexcept {
  return exp_func(mul_func_func(log_func(b), f));
}

inline FUNC pow(const FUNC& b, double p) noexcept {
  return pow_func_real(b, p);
}
inline FUNC pow(const FUNC& b, float p) noexcept {
  return pow_func_real4(b, p);
}
inline FUNC pow(const FUNC& b, std::int32_t p) noexcept {
  return pow_func_int(b, p);
}
inline FUNC pow(double a, const FUNC& f) noexcept {
  return pow_real_func(a, f);
}
inline FUNC pow(float a, const FUNC& f) noexcept {
  return pow_real4_func(a, f);
}
inline FUNC pow(std::int32_t a, const FUNC& f) noexcept {
  return pow_int_func(a, f);
}
inline FUNC pow(const FUNC& b, const FUNC& f) noexcept {
  return pow_func_func(b, f);
}

}  // namespace vorozo
