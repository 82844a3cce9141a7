// + - * / on FUNC, with FUNC, double, float or 32-bit integer operands.
// A float or integer operand converts exactly to double first, so every
// member gives the bits of its double counterpart. Nothing is checked:
// division by zero and overflow give infinities and NaN the IEEE way.
//
// Three rules keep results that may surprise:
//  - unary + and FUNC + scalar, scalar + FUNC, FUNC - scalar copy the FUNC
//    operand whole, derivatives included whatever the order;
//  - FUNC / scalar multiplies by the reciprocal (3 / 5 is 0.6000000000000001);
//  - FUNC / FUNC is the product with the reciprocal of the divisor.
#pragma once

#include <cstdint>

#include "optimisation/ad_value.hpp"

namespace vorozo {

// ---- Copy, shift, negation, sum ------------------------------------------------

inline FUNC add_func(const FUNC& b) noexcept {
  return b;
}

// A constant has no derivatives, so only the value changes: 3 plus a FUNC of value 2 and
// derivative 5 has value 5 and derivative 5. The order in force is not consulted here.
inline FUNC add_real8_func(double s, const FUNC& b) noexcept {
  FUNC r = b;
  r.value = s + b.value;
  return r;
}
inline FUNC add_func_real8(const FUNC& a, double s) noexcept {
  FUNC r = a;
  r.value = a.value + s;
  return r;
}
inline FUNC add_real4_func(float s, const FUNC& b) noexcept {
  return add_real8_func(s, b);
}
// The sum is taken in double, so a large integer cannot overflow: 2147483647 plus a value of 1
// gives 2147483648.
inline FUNC add_int_func(std::int32_t s, const FUNC& b) noexcept {
  return add_real8_func(s, b);
}
inline FUNC add_func_real4(const FUNC& a, float s) noexcept {
  return add_func_real8(a, s);
}
inline FUNC add_func_int(const FUNC& a, std::int32_t s) noexcept {
  return add_func_real8(a, s);
}

// Unlike the shifts, this rebuilds the result for the order in force: b's first derivatives are
// read from order 1 on, its second ones only at order 2. Whatever lies above the order comes from
// start_result, not from b.
inline FUNC subtract_func(const FUNC& b) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(-b.value, order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = -b.d[i];
  }
  if (order == 2) {
    for (int k = 0; k < kAdPairs; ++k) r.h[k] = -b.h[k];
  }
  return r;
}

// Each derivative of a sum is the sum of the operands' derivatives, slot by slot, so both operands
// must hold derivatives up to the order in force.
inline FUNC add_func_func(const FUNC& a, const FUNC& b) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(a.value + b.value, order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = a.d[i] + b.d[i];
  }
  if (order == 2) {
    for (int k = 0; k < kAdPairs; ++k) r.h[k] = a.h[k] + b.h[k];
  }
  return r;
}

// Negation is exact, so a + (-b) rounds just as a - b would. Both steps read derivative_order()
// for themselves, so the order has to stay the same between them.
inline FUNC subtract_func_func(const FUNC& a, const FUNC& b) noexcept {
  return add_func_func(a, subtract_func(b));
}

// s + (-b): the negation, then the shift.
inline FUNC subtract_real8_func(double s, const FUNC& b) noexcept {
  FUNC r = subtract_func(b);
  // Only the value is rewritten; the derivatives are already those of -b, and the constant s adds
  // nothing to them. For s = 5 and b of value 2 and derivative 3, the result is 3 with derivative
  // -3.
  r.value = s + r.value;
  return r;
}
inline FUNC subtract_real4_func(float s, const FUNC& b) noexcept {
  return subtract_real8_func(s, b);
}
inline FUNC subtract_int_func(std::int32_t s, const FUNC& b) noexcept {
  return subtract_real8_func(s, b);
}

// A shift: the scalar is converted, then subtracted (so the integer
// -2147483648 adds 2147483648).
inline FUNC subtract_func_real8(const FUNC& a, double s) noexcept {
  FUNC r = a;
  r.value = a.value - s;
  return r;
}
inline FUNC subtract_func_real4(const FUNC& a, float s) noexcept {
  return subtract_func_real8(a, s);
}
inline FUNC subtract_func_int(const FUNC& a, std::int32_t s) noexcept {
  return subtract_func_real8(a, s);
}

// ---- Scaling and product -------------------------------------------------------

inline FUNC mul_real8_func(double s, const FUNC& b) noexcept {
  // A constant factor scales the value and both levels of derivatives alike. The products with a
  // scalar on either side, and the quotient by a scalar, all end here, so a change in the rounding
  // of this loop shows in each of them.
  const int order = derivative_order();
  FUNC r = detail::start_result(s * b.value, order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = b.d[i] * s;
  }
  if (order == 2) {
    for (int k = 0; k < kAdPairs; ++k) r.h[k] = b.h[k] * s;
  }
  return r;
}
inline FUNC mul_real4_func(float s, const FUNC& b) noexcept {
  return mul_real8_func(s, b);
}
inline FUNC mul_int_func(std::int32_t s, const FUNC& b) noexcept {
  return mul_real8_func(s, b);
}
// The operands may be swapped because IEEE multiplication is commutative: a * s rounds to the same
// number as s * a.
inline FUNC mul_func_real8(const FUNC& a, double s) noexcept {
  return mul_real8_func(s, a);
}
inline FUNC mul_func_real4(const FUNC& a, float s) noexcept {
  return mul_real8_func(s, a);
}
inline FUNC mul_func_int(const FUNC& a, std::int32_t s) noexcept {
  return mul_real8_func(s, a);
}

// Product rule. With a of value 2 and derivative 3, and b of value 5 and derivative 7, the value
// is 10 and the derivative 7 * 2 + 3 * 5 = 29. The result is a separate object, so a and b may be
// the same FUNC.
inline FUNC mul_func_func(const FUNC& a, const FUNC& b) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(a.value * b.value, order);
  if (order >= 1) {
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = b.d[i] * a.value + a.d[i] * b.value;
  }
  if (order == 2) {
    // k is the slot of the second derivative for variables i and j. Both cross terms are needed
    // for a mixed pair; where i equals j they add up to twice the product of the first
    // derivatives.
    detail::for_each_pair([&](int k, int i, int j) {
      r.h[k] = a.value * b.h[k] + a.d[i] * b.d[j] + b.d[i] * a.d[j] + b.value * a.h[k];
    });
  }
  return r;
}

// ---- Quotients -----------------------------------------------------------------

// Multiplication by the reciprocal, formed once: a.value * (1 / s).
inline FUNC div_func_real8(const FUNC& a, double s) noexcept {
  // With s = 0 the factor is infinite, so a zero value or derivative of a turns into NaN while the
  // nonzero ones become infinite.
  return mul_real8_func(1.0 / s, a);
}
inline FUNC div_func_real4(const FUNC& a, float s) noexcept {
  return div_func_real8(a, s);
}
// The integer becomes a double before the division, so a divisor of 0 follows the IEEE rules
// instead of being an integer division by zero, and 1 / 3 keeps its fraction.
inline FUNC div_func_int(const FUNC& a, std::int32_t s) noexcept {
  return div_func_real8(a, s);
}

// s / b, a true division; the derivatives reuse the quotient.
inline FUNC div_real8_func(double s, const FUNC& b) noexcept {
  const int order = derivative_order();
  FUNC r = detail::start_result(s / b.value, order);
  if (order >= 1) {
    // The derivative of s / b is -s / b^2 times that of b, and r.value already holds s / b. For s
    // = 6 and b of value 2 and derivative 1, r.value is 3 and f is -1.5.
    const double f = -(r.value / b.value);
    for (int i = 0; i < kAdVariables; ++i) r.d[i] = f * b.d[i];
  }
  if (order == 2) {
    detail::for_each_pair([&](int k, int i, int j) {
      // Comes from differentiating r * b = s twice and solving for the second derivative of r. The
      // first-order loop must have filled r.d before this runs. The two cross terms are equal,
      // since r.d is a multiple of b.d, hence the factor 2. Continuing with s = 6, b = 2 and no
      // curvature in b: -((0 + 2 * (-1.5 * 1)) / 2) = 1.5, which is 2s / b^3.
      r.h[k] = -((b.h[k] * r.value + 2.0 * (r.d[i] * b.d[j])) / b.value);
    });
  }
  return r;
}
inline FUNC div_real4_func(float s, const FUNC& b) noexcept {
  return div_real8_func(s, b);
}
inline FUNC div_int_func(std::int32_t s, const FUNC& b) noexcept {
  return div_real8_func(s, b);
}

// a * (1 / b): its value is a.value * (1 / b.value).
inline FUNC div_func_func(const FUNC& a, const FUNC& b) noexcept {
  return mul_func_func(a, div_real8_func(1.0, b));
}

// ---- Operators -----------------------------------------------------------------

inline FUNC operator+(const FUNC& b) noexcept {
  return add_func(b);
}
inline FUNC operator-(const FUNC& b) noexcept {
  return subtract_func(b);
}

inline FUNC operator+(const FUNC& a, const FUNC& b) noexcept {
  return add_func_func(a, b);
}
// The scalar overloads match double, float and 32-bit integers exactly. A 64-bit integer operand
// would convert equally well to each of the three, so the call is ambiguous and the caller has to
// cast it.
inline FUNC operator+(double s, const FUNC& b) noexcept {
  return add_real8_func(s, b);
}
inline FUNC operator+(float s, const FUNC& b) noexcept {
  return add_real4_func(s, b);
}
inline FUNC operator+(std::int32_t s, const FUNC& b) noexcept {
  return add_int_func(s, b);
}
inline FUNC operator+(const FUNC& a, double s) noexcept {
  return add_func_real8(a, s);
}
inline FUNC operator+(const FUNC& a, float s) noexcept {
  return add_func_real4(a, s);
}
inline FUNC operator+(const FUNC& a, std::int32_t s) noexcept {
  return add_func_int(a, s);
}

inline FUNC operator-(const FUNC& a, const FUNC& b) noexcept {
  return subtract_func_func(a, b);
}
inline FUNC operator-(double s, const FUNC& b) noexcept {
  return subtract_real8_func(s, b);
}
inline FUNC operator-(float s, const FUNC& b) noexcept {
  return subtract_real4_func(s, b);
}
inline FUNC operator-(std::int32_t s, const FUNC& b) noexcept {
  return subtract_int_func(s, b);
}
inline FUNC operator-(const FUNC& a, double s) noexcept {
  return subtract_func_real8(a, s);
}
inline FUNC operator-(const FUNC& a, float s) noexcept {
  return subtract_func_real4(a, s);
}
inline FUNC operator-(const FUNC& a, std::int32_t s) noexcept {
  return subtract_func_int(a, s);
}

inline FUNC operator*(const FUNC& a, const FUNC& b) noexcept {
  return mul_func_func(a, b);
}
inline FUNC operator*(double s, const FUNC& b) noexcept {
  return mul_real8_func(s, b);
}
inline FUNC operator*(float s, const FUNC& b) noexcept {
  return mul_real4_func(s, b);
}
inline FUNC operator*(std::int32_t s, const FUNC& b) noexcept {
  return mul_int_func(s, b);
}
inline FUNC operator*(const FUNC& a, double s) noexcept {
  return mul_func_real8(a, s);
}
inline FUNC operator*(const FUNC& a, float s) noexcept {
  return mul_func_real4(a, s);
}
inline FUNC operator*(const FUNC& a, std::int32_t s) noexcept {
  return mul_func_int(a, s);
}

inline FUNC operator/(const FUNC& a, const FUNC& b) noexcept {
  return div_func_func(a, b);
}
// A scalar numerator keeps the true division: 3.0 over a FUNC of 5 has value 0.6, whereas a FUNC
// of 3 over the same divisor gives 0.6000000000000001.
inline FUNC operator/(double s, const FUNC& b) noexcept {
  return div_real8_func(s, b);
}
inline FUNC operator/(float s, const FUNC& b) noexcept {
  return div_real4_func(s, b);
}
inline FUNC operator/(std::int32_t s, const FUNC& b) noexcept {
  return div_int_func(s, b);
}
inline FUNC operator/(const FUNC& a, double s) noexcept {
  return div_func_real8(a, s);
}
inline FUNC operator/(const FUNC& a, float s) noexcept {
  return div_func_real4(a, s);
}
inline FUNC operator/(const FUNC& a, std::int32_t s) noexcept {
  return div_func_int(a, s);
}

// Compound forms, each the operator followed by a plain copy.
inline FUNC& operator+=(FUNC& a, const FUNC& b) noexcept {
  return a = a + b;
}
inline FUNC& operator-=(FUNC& a, const FUNC& b) noexcept {
  return a = a - b;
}
inline FUNC& operator*=(FUNC& a, const FUNC& b) noexcept {
  return a = a * b;
}
// a /= a multiplies a by its own reciprocal, so the value need not be exactly 1: 49 gives
// 0.9999999999999999.
inline FUNC& operator/=(FUNC& a, const FUNC& b) noexcept {
  return a = a / b;
}
// The compound forms take double as their only scalar type; a float or 32-bit integer on the right
// converts to it exactly, so the bits agree with those of the matching binary operator.
inline FUNC& operator+=(FUNC& a, double s) noexcept {
  return a = a + s;
}
inline FUNC& operator-=(FUNC& a, double s) noexcept {
  return a = a - s;
}
inline FUNC& operator*=(FUNC& a, double s) noexcept {
  return a = a * s;
}
inline FUNC& operator/=(FUNC& a, double s) noexcept {
  return a = a / s;
}

}  // namespace vorozo
