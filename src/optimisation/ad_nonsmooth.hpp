// The remaining elementary functions of FUNC: absolute value, sign transfer,
// positive difference, the two remainders, rounding, the functions of the
// floating-point number model and the inquiries about the double format.
// Piecewise functions carry the derivatives of the active piece (at a kink,
// the piece the comparison selects); functions whose result is a whole
// number or a property of the representation return a plain number.
//
// Conversions to 32-bit integers (ceiling, floor, int, nint and the
// remainders' quotient) give -2147483648 for NaN and for values outside the
// 32-bit range. The number-model functions are frexp, ldexp and nextafter,
// whose fraction lies in 0.5 <= |f| < 1; for infinities, NaN, and nearest
// toward a zero s, the results are whatever those give.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "optimisation/ad_arithmetic.hpp"
#include "optimisation/ad_value.hpp"

namespace vorozo {

namespace detail {

// A whole-number double as a 32-bit integer; NaN and values out of range
// give the lowest integer, as the processor's conversion does, explicitly.
inline std::int32_t whole_to_int32(double w) noexcept {
  if (w >= -2147483648.0 && w <= 2147483647.0) return static_cast<std::int32_t>(w);
  return std::numeric_limits<std::int32_t>::min();
}

// x as by assignment: the parts the order switches off are zero.
inline FUNC assigned(const FUNC& x) noexcept {
  FUNC r(kUnfilled);
  assign_func_func(r, x);
  return r;
}

// a - n b on the derivatives of a remainder r = a - n b. n is (a - r) / b
// rounded to the nearest whole number: that quotient is whole but for
// rounding, and truncated it falls to the next lower n about as often as
// not (-2.9999999999999996 for -3), which gives the derivatives of the
// neighbouring piece.
inline FUNC remainder_result(const FUNC& a, const FUNC& b, double r) noexcept {
  const int order = derivative_order();
  FUNC result = start_result(r, order);
  if (order >= 1) {
    const double n = whole_to_int32(std::round((a.value - r) / b.value));
    for (int i = 0; i < kAdVariables; ++i) result.d[i] = a.d[i] - n * b.d[i];
    if (order == 2) {
      for (int k = 0; k < kAdPairs; ++k) result.h[k] = a.h[k] - n * b.h[k];
    }
  }
  return result;
}

}  // namespace detail

// ---- Piecewise -----------------------------------------------------------------

// -x where x < 0, else x: -0 and NaN come back as they are.
inline FUNC abs_func(const FUNC& x) noexcept {
  return x.value < 0.0 ? subtract_func(x) : detail::assigned(x);
}

// |a| with the sign of b: negative only where b < 0 (-0 and NaN count as
// positive). |a| is abs_func, so a = -0 stays -0 for a positive b.
inline FUNC sign_func_func(const FUNC& a, const FUNC& b) noexcept {
  const FUNC r = abs_func(a);
  return b.value < 0.0 ? subtract_func(r) : r;
}
inline FUNC sign_func_real8(const FUNC& a, double b) noexcept {
  const FUNC r = abs_func(a);
  return b < 0.0 ? subtract_func(r) : r;
}
// The real form clears the sign bit first: a = -0 gives +0 or -0.
inline double sign_real8_func(double a, const FUNC& b) noexcept {
  return b.value < 0.0 ? -std::fabs(a) : std::fabs(a);
}

// a - b where a > b, else 0 with zero derivatives (equal values and NaN too).
inline FUNC dim_func_func(const FUNC& a, const FUNC& b) noexcept {
  return a.value > b.value ? subtract_func_func(a, b) : FUNC();
}

// ---- Remainders ----------------------------------------------------------------

// Truncated quotient: the sign of a, fmod.
inline FUNC mod_func_func(const FUNC& a, const FUNC& b) noexcept {
  return detail::remainder_result(a, b, std::fmod(a.value, b.value));
}
inline FUNC mod_func_real8(const FUNC& a, double s) noexcept {
  FUNC r = detail::assigned(a);
  r.value = std::fmod(a.value, s);
  return r;
}
// A plain real: the divisor's derivatives are dropped.
inline double mod_real8_func(double s, const FUNC& b) noexcept {
  return std::fmod(s, b.value);
}

// Floored quotient: a - b floor(a / b), the sign of b.
inline FUNC modulo_func_func(const FUNC& a, const FUNC& b) noexcept {
  return detail::remainder_result(a, b, a.value - b.value * std::floor(a.value / b.value));
}
inline FUNC modulo_func_real8(const FUNC& a, double s) noexcept {
  FUNC r = detail::assigned(a);
  r.value = a.value - s * std::floor(a.value / s);
  return r;
}
inline double modulo_real8_func(double s, const FUNC& b) noexcept {
  return s - b.value * std::floor(s / b.value);
}

// ---- Rounding (the value only) -------------------------------------------------

inline double aint_func(const FUNC& x) noexcept {
  return std::trunc(x.value);
}
// Halves away from zero.
inline double anint_func(const FUNC& x) noexcept {
  return std::round(x.value);
}
inline std::int32_t ceiling_func(const FUNC& x) noexcept {
  return detail::whole_to_int32(std::ceil(x.value));
}
inline std::int32_t floor_func(const FUNC& x) noexcept {
  return detail::whole_to_int32(std::floor(x.value));
}
inline std::int32_t int_func(const FUNC& x) noexcept {
  return detail::whole_to_int32(std::trunc(x.value));
}
inline std::int32_t nint_func(const FUNC& x) noexcept {
  return detail::whole_to_int32(std::round(x.value));
}

// ---- Number model (the value only, but scale and nearest) ----------------------
// A finite non-zero value is f 2^e with 0.5 <= |f| < 1.

inline std::int32_t exponent_func(const FUNC& x) noexcept {
  int e = 0;
  std::frexp(x.value, &e);
  return e;
}
inline double fraction_func(const FUNC& x) noexcept {
  int e = 0;
  return std::frexp(x.value, &e);
}
// |f| 2^53.
inline double rrspacing_func(const FUNC& x) noexcept {
  int e = 0;
  return std::ldexp(std::fabs(std::frexp(x.value, &e)), 53);
}
// 2^(e - 53), and never below the smallest normal number (which 0 gets).
inline double spacing_func(const FUNC& x) noexcept {
  constexpr double tiny = std::numeric_limits<double>::min();
  if (x.value == 0.0) return tiny;
  int e = 0;
  std::frexp(x.value, &e);
  const double s = std::ldexp(1.0, e - 53);
  return s > tiny ? s : tiny;
}
// f 2^i (0 for 0).
inline double set_exponent_func(const FUNC& x, std::int32_t i) noexcept {
  int e = 0;
  return std::ldexp(std::frexp(x.value, &e), i);
}

// The value and every computed derivative times 2^i.
inline FUNC scale_func(const FUNC& x, std::int32_t i) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(std::ldexp(x.value, i), order);
  if (order >= 1) {
    for (int k = 0; k < kAdVariables; ++k) r.d[k] = std::ldexp(x.d[k], i);
  }
  if (order == 2) {
    for (int k = 0; k < kAdPairs; ++k) r.h[k] = std::ldexp(x.h[k], i);
  }
  return r;
}

// The next double after x's value toward the sign of s (its sign bit); the
// derivatives of x pass unchanged.
inline FUNC nearest_func_real8(const FUNC& x, double s) noexcept {
  FUNC r = detail::assigned(x);
  r.value = std::nextafter(x.value, std::copysign(std::numeric_limits<double>::infinity(), s));
  return r;
}
inline FUNC nearest_func_func(const FUNC& x, const FUNC& s) noexcept {
  return nearest_func_real8(x, s.value);
}
inline FUNC nearest_func_real4(const FUNC& x, float s) noexcept {
  return nearest_func_real8(x, s);
}
inline double nearest_real8_func(double x, const FUNC& s) noexcept {
  return std::nextafter(x, std::copysign(std::numeric_limits<double>::infinity(), s.value));
}
// In float: s's value is converted to float first.
inline float nearest_real4_func(float x, const FUNC& s) noexcept {
  const float sf = static_cast<float>(s.value);
  return std::nextafter(x, std::copysign(std::numeric_limits<float>::infinity(), sf));
}

// ---- Inquiries: constants of the double format, the argument unread ------------

inline std::int32_t digits_func(const FUNC&) noexcept {
  return 53;
}
inline double epsilon_func(const FUNC&) noexcept {
  return 2.220446049250313e-16;
}
inline double huge_func(const FUNC&) noexcept {
  return 1.7976931348623157e308;
}
inline std::int32_t kind_func(const FUNC&) noexcept {
  return 8;
}
inline std::int32_t maxexponent_func(const FUNC&) noexcept {
  return 1024;
}
inline std::int32_t minexponent_func(const FUNC&) noexcept {
  return -1021;
}
inline std::int32_t precision_func(const FUNC&) noexcept {
  return 15;
}
inline std::int32_t radix_func(const FUNC&) noexcept {
  return 2;
}
inline std::int32_t range_func(const FUNC&) noexcept {
  return 307;
}
inline double tiny_func(const FUNC&) noexcept {
  return 2.2250738585072014e-308;
}

// Raises a floating-point condition through a real 4-byte operation, for
// callers that test their handlers: code 3 the invalid operation (returns
// the NaN of sqrt(-1)), code 2 the division by zero (returns 0). Anything
// else, or on = false, does nothing and returns 0. No trap is installed.
float raise_float_error(std::int32_t code, bool on);

// ---- Names of the real functions -----------------------------------------------

inline FUNC abs(const FUNC& x) noexcept {
  return abs_func(x);
}
inline FUNC sign(const FUNC& a, const FUNC& b) noexcept {
  return sign_func_func(a, b);
}
inline FUNC sign(const FUNC& a, double b) noexcept {
  return sign_func_real8(a, b);
}
inline double sign(double a, const FUNC& b) noexcept {
  return sign_real8_func(a, b);
}
inline FUNC dim(const FUNC& a, const FUNC& b) noexcept {
  return dim_func_func(a, b);
}
inline FUNC mod(const FUNC& a, const FUNC& b) noexcept {
  return mod_func_func(a, b);
}
inline FUNC mod(const FUNC& a, double s) noexcept {
  return mod_func_real8(a, s);
}
inline double mod(double s, const FUNC& b) noexcept {
  return mod_real8_func(s, b);
}
inline FUNC modulo(const FUNC& a, const FUNC& b) noexcept {
  return modulo_func_func(a, b);
}
inline FUNC modulo(const FUNC& a, double s) noexcept {
  return modulo_func_real8(a, s);
}
inline double modulo(double s, const FUNC& b) noexcept {
  return modulo_real8_func(s, b);
}
inline double aint(const FUNC& x) noexcept {
  return aint_func(x);
}
inline double anint(const FUNC& x) noexcept {
  return anint_func(x);
}
inline std::int32_t ceiling(const FUNC& x) noexcept {
  return ceiling_func(x);
}
inline std::int32_t floor(const FUNC& x) noexcept {
  return floor_func(x);
}
inline std::int32_t nint(const FUNC& x) noexcept {
  return nint_func(x);
}
inline std::int32_t exponent(const FUNC& x) noexcept {
  return exponent_func(x);
}
inline double fraction(const FUNC& x) noexcept {
  return fraction_func(x);
}
inline double rrspacing(const FUNC& x) noexcept {
  return rrspacing_func(x);
}
inline double spacing(const FUNC& x) noexcept {
  return spacing_func(x);
}
inline double set_exponent(const FUNC& x, std::int32_t i) noexcept {
  return set_exponent_func(x, i);
}
inline FUNC scale(const FUNC& x, std::int32_t i) noexcept {
  return scale_func(x, i);
}
inline FUNC nearest(const FUNC& x, const FUNC& s) noexcept {
  return nearest_func_func(x, s);
}
inline FUNC nearest(const FUNC& x, double s) noexcept {
  return nearest_func_real8(x, s);
}
inline FUNC nearest(const FUNC& x, float s) noexcept {
  return nearest_func_real4(x, s);
}
inline double nearest(double x, const FUNC& s) noexcept {
  return nearest_real8_func(x, s);
}
inline float nearest(float x, const FUNC& s) noexcept {
  return nearest_real4_func(x, s);
}
inline std::int32_t digits(const FUNC& x) noexcept {
  return digits_func(x);
}
inline double epsilon(const FUNC& x) noexcept {
  return epsilon_func(x);
}
inline double huge(const FUNC& x) noexcept {
  return huge_func(x);
}
inline std::int32_t kind(const FUNC& x) noexcept {
  return kind_func(x);
}
inline std::int32_t maxexponent(const FUNC& x) noexcept {
  return maxexponent_func(x);
}
inline std::int32_t minexponent(const FUNC& x) noexcept {
  return minexponent_func(x);
}
inline std::int32_t precision(const FUNC& x) noexcept {
  return precision_func(x);
}
inline std::int32_t radix(const FUNC& x) noexcept {
  return radix_func(x);
}
inline std::int32_t range(const FUNC& x) noexcept {
  return range_func(x);
}
inline double tiny(const FUNC& x) noexcept {
  return tiny_func(x);
}

}  // namespace vorozo
