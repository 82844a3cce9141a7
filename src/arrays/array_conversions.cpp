/*
 * Converts cell values between gridded arrays of different numeric kinds and mirrors a real array
 * in place. A copy identifies the source by its exact type, checks the powers of ten it will use,
 * re-creates the receiver on the source's grid with init_array, then runs one flat loop over the
 * values. The checks come before init_array so that a refused exponent leaves the receiver as it
 * was. Integer sources are divided by or multiplied with a power of ten. Real sources going into
 * 8-byte integers take a separate path that can fail on a single cell.
 */
#include "arrays/array_conversions.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>

#include "arrays/array_kinds.hpp"
#include "arrays/real_data_files.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace {

enum class Source { integer_2d, integer8_2d, real_2d, double_2d, other };

// The exact kind: an extension of a kind is not that kind.
Source source_kind(const QUOR_ARRAY& source) noexcept {
  const std::type_info& t = typeid(source);
  if (t == typeid(QUOR_INTEGER_2D)) return Source::integer_2d;
  if (t == typeid(QUOR_INTEGER8_2D)) return Source::integer8_2d;
  if (t == typeid(QUOR_REAL_2D)) return Source::real_2d;
  if (t == typeid(QUOR_DOUBLE_2D)) return Source::double_2d;
  return Source::other;
}

// The limit of 9 keeps power_of_ten inside 32 bits: 10^9 fits, 10^10 would overflow its int32
// product.
void require_power(const char* operation, const char* argument, std::int32_t n) {
  if (n < 0 || n > 9) {
    throw ArgumentError(std::string(operation) + ": " + argument + " " + std::to_string(n) +
                        " is outside 0..9 (the power of ten is a 32-bit integer)");
  }
}

// The receiver's values made the size of the source's, without zeroing
// when they are made anew (every one is converted next). False when the
// source has no values: the receiver keeps its zeros.
template <class Receiver, class Kind>
bool shape_like(Receiver& receiver, const Kind& source) {
  if (!source.values.allocated()) return false;
  receiver.values.prepare_for_overwrite(source.values.size());
  return true;
}

template <class Receiver, class Kind, class Convert>
void convert_each(Receiver& receiver, const QUOR_ARRAY& source, Convert convert) {
  // The cast is unchecked. The caller must already have matched Kind through source_kind.
  const auto& s = static_cast<const Kind&>(source);
  if (!shape_like(receiver, s)) return;
  const auto* in = s.values.data();
  auto* out = receiver.values.data();
  const std::size_t n = s.values.size();
  for (std::size_t k = 0; k < n; ++k) out[k] = convert(in[k]);
}

// Real values into 8-byte integers: nearest(v * scale) * factor, the
// product v * scale in Real's precision. Values without such an integer
// are flagged in one pass (no branch out of the loop), then reported.
template <class Real>
void reals_to_integer8(QUOR_INTEGER8_2D& receiver, const QUOR_ARRAY& source, std::int32_t decimals,
                       std::int32_t exponent, const char* operation) {
  using Kind = std::conditional_t<std::is_same_v<Real, float>, QUOR_REAL_2D, QUOR_DOUBLE_2D>;
  const auto& s = static_cast<const Kind&>(source);
  if (!shape_like(receiver, s)) return;
  // Powers up to 10^9 are exact even in float, since 5^9 = 1953125 fits a 24-bit significand, so
  // scaling adds no error beyond the product's own rounding.
  const Real scale = static_cast<Real>(power_of_ten(decimals));
  const std::int64_t factor = power_of_ten(exponent - decimals);
  // 2^63, exact in both precisions.
  constexpr Real limit = static_cast<Real>(9223372036854775808.0);
  const Real* in = s.values.data();
  std::int64_t* out = receiver.values.data();
  const std::size_t n = s.values.size();
  bool bad = false;
  for (std::size_t k = 0; k < n; ++k) {
    // With decimals 2 and exponent 3, 1.234 becomes 123.4, rounds to 123 and is stored as 123 * 10
    // = 1230.
    const Real product = in[k] * scale;
    const Real whole = std::round(product);
    // The bounds are asymmetric because -2^63 is a valid 64-bit integer and 2^63 is not.
    const bool fits = whole >= -limit && whole < limit;  // false for NaN
    std::int64_t units = 0;
    // fits must be tested before the cast, as converting an out-of-range real to an integer is
    // undefined.
    const bool ok = fits && !__builtin_mul_overflow(
                                static_cast<std::int64_t>(fits ? whole : Real{0}), factor, &units);
    out[k] = ok ? units : 0;
    bad |= !ok;
  }
  if (!bad) return;
  // The second pass repeats the tests of the first to find the first bad cell. Both must stay the
  // same: if this loop accepted what the other refused, k would reach n and in[k] below would read
  // past the end.
  std::size_t k = 0;
  for (; k < n; ++k) {
    const Real whole = std::round(in[k] * scale);
    std::int64_t units = 0;
    if (!(whole >= -limit && whole < limit) ||
        __builtin_mul_overflow(static_cast<std::int64_t>(whole), factor, &units)) {
      break;
    }
  }
  receiver.values.zero();
  // At least 1, so that the division into column and row cannot be by zero. With 5 columns, k = 7
  // is reported as cell (3, 2).
  const std::int32_t nx = std::max(receiver.nbx, 1);
  const std::string cell = "(" + std::to_string(k % static_cast<std::size_t>(nx) + 1) + ", " +
                           std::to_string(k / static_cast<std::size_t>(nx) + 1) + ")";
  throw ArgumentError(std::string(operation) + ": the value " + std::to_string(in[k]) +
                      " of cell " + cell + " has no 8-byte integer in units of 10^-" +
                      std::to_string(exponent) + " (rounded at 10^-" + std::to_string(decimals) +
                      ")");
}

}  // namespace

void QUOR_REAL_2D::copy_to_kind_real_2d(std::int32_t exponent, const QUOR_ARRAY& source) {
  constexpr const char* operation = "copy_to_kind_real_2d";
  const Source kind = source_kind(source);
  if (kind == Source::integer_2d || kind == Source::integer8_2d) {
    require_power(operation, "exponent", exponent);
  }
  init_array(source.get_header_array());
  // The exponent is unchecked for sources that do not use it, so it is clamped here to keep
  // power_of_ten from overflowing.
  const float divisor = static_cast<float>(power_of_ten(std::clamp(exponent, 0, 9)));
  switch (kind) {
    case Source::integer_2d:
      // The integer is rounded to float before the division, so magnitudes above 2^24 can lose
      // their last digits: 16777217 is divided as 16777216.
      convert_each<QUOR_REAL_2D, QUOR_INTEGER_2D>(
          *this, source, [divisor](std::int32_t k) { return static_cast<float>(k) / divisor; });
      break;
    case Source::double_2d:
      convert_each<QUOR_REAL_2D, QUOR_DOUBLE_2D>(*this, source,
                                                 [](double v) { return static_cast<float>(v); });
      break;
    case Source::integer8_2d:
      convert_each<QUOR_REAL_2D, QUOR_INTEGER8_2D>(
          *this, source, [divisor](std::int64_t k) { return static_cast<float>(k) / divisor; });
      break;
    default:
      break;
  }
}

void QUOR_DOUBLE_2D::copy_to_kind_double_2d(std::int32_t exponent, const QUOR_ARRAY& source) {
  constexpr const char* operation = "copy_to_kind_double_2d";
  const Source kind = source_kind(source);
  if (kind == Source::integer_2d || kind == Source::integer8_2d) {
    require_power(operation, "exponent", exponent);
  }
  init_array(source.get_header_array());
  const double divisor = static_cast<double>(power_of_ten(std::clamp(exponent, 0, 9)));
  switch (kind) {
    case Source::integer_2d:
      convert_each<QUOR_DOUBLE_2D, QUOR_INTEGER_2D>(
          *this, source, [divisor](std::int32_t k) { return static_cast<double>(k) / divisor; });
      break;
    case Source::real_2d:
      convert_each<QUOR_DOUBLE_2D, QUOR_REAL_2D>(*this, source,
                                                 [](float v) { return static_cast<double>(v); });
      break;
    case Source::integer8_2d:
      // Integers beyond 2^53 are rounded to the nearest double before the division.
      convert_each<QUOR_DOUBLE_2D, QUOR_INTEGER8_2D>(
          *this, source, [divisor](std::int64_t k) { return static_cast<double>(k) / divisor; });
      break;
    default:
      break;
  }
}

void QUOR_INTEGER8_2D::copy_to_kind_integer8_2d(std::int32_t decimals, std::int32_t exponent,
                                                const QUOR_ARRAY& source) {
  constexpr const char* operation = "copy_to_kind_integer8_2d";
  const Source kind = source_kind(source);
  if (kind == Source::integer_2d) require_power(operation, "exponent", exponent);
  const bool from_real = kind == Source::real_2d || kind == Source::double_2d;
  if (from_real) {
    // Both powers are checked before their difference, which therefore cannot overflow. The
    // difference must not be negative: decimals 5 with exponent 3 is refused.
    require_power(operation, "exponent", exponent);
    require_power(operation, "decimals", decimals);
    require_power(operation, "exponent - decimals", exponent - decimals);
  }
  init_array(source.get_header_array());
  switch (kind) {
    case Source::integer_2d: {
      const std::int64_t factor = power_of_ten(exponent);
      // No overflow test is needed: the largest magnitude, 2^31 * 10^9, is about 2.1e18, below the
      // 64-bit limit of about 9.2e18.
      convert_each<QUOR_INTEGER8_2D, QUOR_INTEGER_2D>(
          *this, source, [factor](std::int32_t k) { return std::int64_t{k} * factor; });
      break;
    }
    case Source::double_2d:
      reals_to_integer8<double>(*this, source, decimals, exponent, operation);
      break;
    case Source::real_2d:
      reals_to_integer8<float>(*this, source, decimals, exponent, operation);
      break;
    default:
      break;
  }
}

void QUOR_REAL_2D::transform_values_real_2d(std::int32_t code) {
  // The mirror indexes by nbx and nby, so values that do not match the header's cell count are
  // left alone.
  if (!values.allocated() || values.size() != cell_count()) return;
  const auto nx = static_cast<std::size_t>(std::max(nbx, 0));
  const auto ny = static_cast<std::size_t>(std::max(nby, 0));
  if (code == 1) {
    reverse_rows(values.span(), nx, ny);
  } else if (code == 2) {
    // Row j occupies nx consecutive values from j * nx, and reversing that range swaps its
    // columns: 1 2 3 becomes 3 2 1. Codes other than 1 and 2 change nothing.
    for (std::size_t j = 0; j < ny; ++j)
      std::reverse(values.data() + j * nx, values.data() + (j + 1) * nx);
  }
}

}  // namespace vorozo
