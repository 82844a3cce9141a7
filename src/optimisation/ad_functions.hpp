// The smooth elementary functions of FUNC, by the chain rule:
//   y.d(i) = f'(v) x.d(i),  y.h(k) = f'(v) x.h(k) + f''(v) x.d(I) x.d(J),
// each arranged as written below, f'' often through the result's own first
// derivatives. Domains are not checked: the standard functions and IEEE
// arithmetic give NaN and infinities, which reach the derivatives.
//
// The derivative factors of acos and asin use the sine or cosine of the
// computed angle, not sqrt(1 - v^2): so at v = -1 and v = +-1 respectively
// they are finite (the angle's sine or cosine is not exactly 0), and only
// acos(1) divides by an exact zero.
#pragma once

#include <cmath>

#include "optimisation/ad_arithmetic.hpp"
#include "optimisation/ad_value.hpp"

namespace vorozo {

namespace detail {

// y with y.d(i) = x.d(i) * g and y.h(k) from second(k, I, J); the value
// and g are computed by the caller, the latter only when needed.
template <class Second>
inline FUNC chain(const FUNC& x, double value, int order, double g, Second&& second) noexcept {
  FUNC y = start_result(value, order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) y.d[i] = x.d[i] * g;
  }
  if (order == 2) {
    for_each_pair([&](int k, int i, int j) { y.h[k] = second(y, k, i, j); });
  }
  return y;
}

}  // namespace detail

inline FUNC acos_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  FUNC y = detail::start_result(std::acos(v), order);
  if (order >= 1) {
    const double s = std::sin(y.value);
    for (int i = 0; i < kAdVariables; ++i) y.d[i] = -(x.d[i] / s);
    if (order == 2) {
      detail::for_each_pair(
          [&](int k, int i, int j) { y.h[k] = -((x.h[k] + v * (y.d[i] * y.d[j])) / s); });
    }
  }
  return y;
}

inline FUNC asin_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  FUNC y = detail::start_result(std::asin(v), order);
  if (order >= 1) {
    const double c = std::cos(y.value);
    for (int i = 0; i < kAdVariables; ++i) y.d[i] = x.d[i] / c;
    if (order == 2) {
      detail::for_each_pair(
          [&](int k, int i, int j) { y.h[k] = (v * (y.d[i] * y.d[j]) + x.h[k]) / c; });
    }
  }
  return y;
}

inline FUNC atan_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  const double g = order >= 1 ? 1.0 / (v * v + 1.0) : 0.0;
  return detail::chain(x, std::atan(v), order, g, [&](const FUNC& y, int k, int i, int j) {
    return g * x.h[k] - (2.0 * v) * (y.d[i] * y.d[j]);
  });
}

inline FUNC cos_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  const double g = order >= 1 ? -std::sin(v) : 0.0;
  return detail::chain(x, std::cos(v), order, g, [&](const FUNC& y, int k, int i, int j) {
    return g * x.h[k] - y.value * (x.d[i] * x.d[j]);
  });
}

inline FUNC cosh_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  const double g = order >= 1 ? std::sinh(v) : 0.0;
  return detail::chain(x, std::cosh(v), order, g, [&](const FUNC& y, int k, int i, int j) {
    return y.value * (x.d[i] * x.d[j]) + g * x.h[k];
  });
}

inline FUNC exp_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double value = std::exp(x.value);
  return detail::chain(x, value, order, value, [&](const FUNC& y, int k, int i, int j) {
    return y.value * x.h[k] + x.d[i] * y.d[j];
  });
}

inline FUNC log_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  FUNC y = detail::start_result(std::log(v), order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) y.d[i] = x.d[i] / v;
  }
  if (order == 2) {
    detail::for_each_pair([&](int k, int i, int j) { y.h[k] = x.h[k] / v - y.d[i] * y.d[j]; });
  }
  return y;
}

// c times the natural logarithm, c = 1 / 2.302585092994046 formed here: the
// value is c * log(v), so log10 of 1000 is 2.9999999999999996.
inline FUNC log10_func(const FUNC& x) noexcept {
  const double c = 1.0 / 2.302585092994046;
  return mul_real8_func(c, log_func(x));
}

inline FUNC sin_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  const double g = order >= 1 ? std::cos(v) : 0.0;
  return detail::chain(x, std::sin(v), order, g, [&](const FUNC& y, int k, int i, int j) {
    return g * x.h[k] - y.value * (x.d[i] * x.d[j]);
  });
}

inline FUNC sinh_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double v = x.value;
  const double g = order >= 1 ? std::cosh(v) : 0.0;
  return detail::chain(x, std::sinh(v), order, g, [&](const FUNC& y, int k, int i, int j) {
    return y.value * (x.d[i] * x.d[j]) + g * x.h[k];
  });
}

inline FUNC sqrt_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  FUNC y = detail::start_result(std::sqrt(x.value), order);
  if (order >= 1) {
    const double g = 0.5 / y.value;
    for (int i = 0; i < kAdVariables; ++i) y.d[i] = g * x.d[i];
  }
  if (order == 2) {
    detail::for_each_pair(
        [&](int k, int i, int j) { y.h[k] = (0.5 * x.h[k] - y.d[i] * y.d[j]) / y.value; });
  }
  return y;
}

inline FUNC tan_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double t = std::tan(x.value);
  const double g = order >= 1 ? t * t + 1.0 : 0.0;
  return detail::chain(x, t, order, g, [&](const FUNC& y, int k, int i, int j) {
    return g * x.h[k] + (2.0 * t) * (x.d[i] * y.d[j]);
  });
}

inline FUNC tanh_func(const FUNC& x) noexcept {
  const int order = derivative_order();
  const double t = std::tanh(x.value);
  const double g = order >= 1 ? 1.0 - t * t : 0.0;
  return detail::chain(x, t, order, g, [&](const FUNC& y, int k, int i, int j) {
    return g * x.h[k] - (2.0 * t) * (x.d[i] * y.d[j]);
  });
}

// The derivatives of atan(y / x) formed as atan(y * (1 / x)), with the value
// of the two-argument arc tangent, so it lies in the right quadrant. On
// x = 0 the reciprocal is infinite and the derivatives are NaN.
inline FUNC atan2_func_func(const FUNC& y, const FUNC& x) noexcept {
  FUNC u = atan_func(mul_func_func(y, div_real8_func(1.0, x)));
  u.value = std::atan2(y.value, x.value);
  return u;
}
inline FUNC atan2_real8_func(double y, const FUNC& x) noexcept {
  return atan2_func_func(FUNC(y), x);
}
inline FUNC atan2_func_real8(const FUNC& y, double x) noexcept {
  return atan2_func_func(y, FUNC(x));
}
inline FUNC atan2_real4_func(float y, const FUNC& x) noexcept {
  return atan2_real8_func(y, x);
}
inline FUNC atan2_func_real4(const FUNC& y, float x) noexcept {
  return atan2_func_real8(y, x);
}

// ---- Names of the real functions -----------------------------------------------

inline FUNC acos(const FUNC& x) noexcept {
  return acos_func(x);
}
inline FUNC asin(const FUNC& x) noexcept {
  return asin_func(x);
}
inline FUNC atan(const FUNC& x) noexcept {
  return atan_func(x);
}
inline FUNC cos(const FUNC& x) noexcept {
  return cos_func(x);
}
inline FUNC cosh(const FUNC& x) noexcept {
  return cosh_func(x);
}
inline FUNC exp(const FUNC& x) noexcept {
  return exp_func(x);
}
inline FUNC log(const FUNC& x) noexcept {
  return log_func(x);
}
inline FUNC log10(const FUNC& x) noexcept {
  return log10_func(x);
}
inline FUNC sin(const FUNC& x) noexcept {
  return sin_func(x);
}
inline FUNC sinh(const FUNC& x) noexcept {
  return sinh_func(x);
}
inline FUNC sqrt(const FUNC& x) noexcept {
  return sqrt_func(x);
}
inline FUNC tan(const FUNC& x) noexcept {
  return tan_func(x);
}
inline FUNC tanh(const FUNC& x) noexcept {
  return tanh_func(x);
}
inline FUNC atan2(const FUNC& y, const FUNC& x) noexcept {
  return atan2_func_func(y, x);
}
inline FUNC atan2(double y, const FUNC& x) noexcept {
  return atan2_real8_func(y, x);
}
inline FUNC atan2(const FUNC& y, double x) noexcept {
  return atan2_func_real8(y, x);
}
inline FUNC atan2(float y, const FUNC& x) noexcept {
  return atan2_real4_func(y, x);
}
inline FUNC atan2(const FUNC& y, float x) noexcept {
  return atan2_func_real4(y, x);
}

}  // namespace vorozo
