#include "core/fortran_format.hpp"

#include "core/binary_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

#include "core/error.hpp"

namespace vorozo::ftn {

namespace {

// Scratch characters on the stack; on the heap only for very wide fields.
class Scratch {
 public:
  explicit Scratch(std::size_t n) {
    if (n > sizeof small_) {
      big_ = std::make_unique<char[]>(n);
      data_ = big_.get();
    }
  }
  char* data() noexcept { return data_; }

 private:
  char small_[160];
  std::unique_ptr<char[]> big_;
  char* data_ = small_;
};

// Appends n characters to out and returns where they start.
char* grow(std::string& out, std::size_t n) {
  const std::size_t at = out.size();
  out.resize(at + n);
  return out.data() + at;
}

void stars(std::string& out, int w) {
  out.append(static_cast<std::size_t>(std::max(w, 1)), '*');
}

char* put_blanks(char* p, int n) {
  if (n > 0) {
    std::memset(p, ' ', static_cast<std::size_t>(n));
    p += n;
  }
  return p;
}

void check_width(int w, int d, int d_min, const char* descriptor) {
  if (w < 0 || d < d_min) {
    throw ArgumentError(std::string("invalid ") + descriptor + " edit descriptor: width " +
                        std::to_string(w) + ", digits " + std::to_string(d));
  }
}

// Powers of ten up to 1e308, for the quick overflow test of Fw.d.
const std::array<double, 309>& powers_of_ten() {
  static const std::array<double, 309> table = [] {
    std::array<double, 309> t{};
    for (int k = 0; k < 309; ++k)
      t[static_cast<std::size_t>(k)] = std::stod("1e" + std::to_string(k));
    return t;
  }();
  return table;
}

__extension__ typedef unsigned __int128 Uint128;

constexpr std::array<std::uint64_t, 20> kPow10 = [] {
  std::array<std::uint64_t, 20> t{};
  std::uint64_t v = 1;
  for (auto& x : t) {
    x = v;
    v *= 10;
  }
  return t;
}();

// |a| x 10^d rounded to an integer, exactly and with ties to even (so the same
// digits as printf and std::to_chars), when d <= 19 and the result fits in
// 64 bits; false otherwise.
bool scaled_integer(double a, int d, std::uint64_t& n) {
  if (d > 19) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= std::uint64_t{1} << 52;
    e = biased - 1075;
  }
  const Uint128 p = static_cast<Uint128>(m) * kPow10[static_cast<std::size_t>(d)];  // < 2^117
  if (e >= 0) {
    if (e >= 64 || (p >> (64 - e)) != 0) return false;
    n = static_cast<std::uint64_t>(p << e);
    return true;
  }
  const int shift = -e;
  if (shift > 117) {  // below one half
    n = 0;
    return true;
  }
  Uint128 q = p >> shift;
  const Uint128 r = p - (q << shift);
  const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
  if (r > half || (r == half && (q & 1) != 0)) ++q;
  if ((q >> 64) != 0) return false;
  n = static_cast<std::uint64_t>(q);
  return true;
}

// Writes v in decimal ending just before end, with at least min_digits
// digits (none for a zero with min_digits 0); returns the first character.
char* put_decimal(char* end, std::uint64_t v, int min_digits) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* p = end;
  while (v >= 100) {
    const std::size_t pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--p = kPairs[pair + 1];
    *--p = kPairs[pair];
  }
  if (v >= 10) {
    *--p = kPairs[v * 2 + 1];
    *--p = kPairs[v * 2];
  } else if (v > 0) {
    *--p = static_cast<char>('0' + v);
  }
  while (end - p < min_digits) *--p = '0';
  return p;
}

// n / 10^d as "i.fff" (d decimals; "i" alone for d == 0), as to_chars writes
// fixed forms. Returns the length.
int put_fixed(char* buf, std::uint64_t n, int d) {
  const std::uint64_t scale = kPow10[static_cast<std::size_t>(d)];
  char digits[48];
  char* const end = digits + sizeof digits;
  char* p = put_decimal(end, n % scale, d);
  if (d > 0) *--p = '.';
  p = put_decimal(p, n / scale, 1);
  const int len = static_cast<int>(end - p);
  std::memcpy(buf, p, static_cast<std::size_t>(len));
  return len;
}

// +-Infinity or NaN as gfortran writes them for every real descriptor:
// "Infinity" when it fits, else "Inf"; asterisks below three characters.
void append_infnan(std::string& out, double value, int w) {
  const bool neg = std::signbit(value);
  if (std::isnan(value)) {
    if (w == 0) w = 3;
    if (w < 3) return stars(out, w);
    out.append(static_cast<std::size_t>(w - 3), ' ');
    out += "NaN";
    return;
  }
  const int sign = neg ? 1 : 0;
  if (w == 0) w = 3 + sign;
  if (w < 3 + sign) return stars(out, w);
  const std::string_view word = w - sign >= 8 ? "Infinity" : "Inf";
  out.append(static_cast<std::size_t>(w - sign) - word.size(), ' ');
  if (neg) out += '-';
  out += word;
}

// |a| rounded to n significant digits (n >= 1), exact on the binary value
// with ties to even, as gfortran and printf round.
struct Significand {
  char first;        // the leading digit
  const char* rest;  // the n - 1 following digits
  int exponent;      // |a| ~ first.rest x 10^exponent (0 for a zero)
};

// The digits by exact integer arithmetic: |a| x 10^p rounded, with p chosen
// so that n digits result. Works when p lies in 0..19 (no division by a power
// of ten needed), which covers the usual magnitudes; false otherwise.
bool integer_significand(double a, int n, char* buf, int& exponent) {
  if (a == 0.0 || n > 19) return false;
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  if (biased == 0) return false;  // subnormal: far outside the range anyway
  // 2^(b-1) <= a < 2^b, so k below is the decimal exponent or one less.
  const int b = biased - 1022;
  int k = ((b - 1) * 78913) >> 18;  // floor((b - 1) log10(2)), |b| < 1100
  const std::uint64_t low = kPow10[static_cast<std::size_t>(n - 1)];
  const std::uint64_t high = kPow10[static_cast<std::size_t>(n)];
  for (int tries = 0; tries < 2; ++tries) {
    const int p = n - 1 - k;
    std::uint64_t v = 0;
    if (p < 0 || !scaled_integer(a, p, v)) return false;
    if (v > high) {  // k was one too small
      ++k;
      continue;
    }
    if (v == high) {  // rounding carried into a new digit: 10.00 -> 1.000 x 10
      v = low;
      ++k;
    }
    if (v < low) return false;
    put_decimal(buf + n + 1, v % low, n - 1);
    buf[0] = static_cast<char>('0' + v / low);
    buf[1] = '.';
    exponent = k;
    return true;
  }
  return false;
}

Significand significand(double a, int n, char* buf, std::size_t size) {
  int x = 0;
  if (integer_significand(a, n, buf, x)) return {buf[0], buf + 2, x};
  const auto r = std::to_chars(buf, buf + size, a, std::chars_format::scientific, n - 1);
  const char* e = buf + (n > 1 ? n + 1 : 1);  // the 'e'
  for (const char* p = e + 2; p < r.ptr; ++p) x = x * 10 + (*p - '0');
  if (e[1] == '-') x = -x;
  return {buf[0], buf + 2, x};
}

int digit_count(int x) {
  int n = 1;
  while (x >= 10) {
    x /= 10;
    ++n;
  }
  return n;
}

// Exponent part of E, D and ES: with Ee, the letter, a sign and e digits;
// without, the letter, a sign and two digits, or past +-99 a sign and three
// digits; minimal (w == 0): the letter, a sign and the digits needed.
// Returns its length, or 0 when the exponent does not fit.
int exponent_length(int x, int e, bool minimal) {
  const int digits = digit_count(std::abs(x));
  if (e > 0) return digits <= e ? e + 2 : 0;
  if (minimal) return digits + 2;
  return digits <= 3 ? 4 : 0;
}

char* put_exponent(char* p, int x, int e, bool minimal, char letter, int length) {
  int v = std::abs(x);
  const bool with_letter = e > 0 || minimal || v <= 99;
  if (with_letter) *p++ = letter;
  *p++ = x < 0 ? '-' : '+';
  const int digits = length - (with_letter ? 2 : 1);
  for (int i = digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return p + digits;
}

}  // namespace

// ---- Edit descriptors -------------------------------------------------------

void append_integer(std::string& out, std::int64_t value, int w, int m) {
  if (w < 0) check_width(w, 0, 0, "I");
  const bool neg = value < 0;
  std::uint64_t mag =
      neg ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  if (!(m == 0 && mag == 0)) {  // Iw.0 writes no digit for a zero
    do {
      *--p = static_cast<char>('0' + mag % 10);
      mag /= 10;
    } while (mag != 0);
  }
  const int n = static_cast<int>(end - p);
  const int digits = std::max(n, m);
  const int need = digits + (neg ? 1 : 0);
  if (w == 0) {
    if (need == 0) {  // I0.0 of a zero is one blank, as gfortran writes it
      out += ' ';
      return;
    }
    w = need;
  }
  if (need > w) return stars(out, w);
  char* q = put_blanks(grow(out, static_cast<std::size_t>(w)), w - need);
  if (neg) *q++ = '-';
  std::memset(q, '0', static_cast<std::size_t>(digits - n));
  std::memcpy(q + (digits - n), p, static_cast<std::size_t>(n));
}

void append_fixed(std::string& out, double value, int w, int d) {
  check_width(w, d, 0, "F");
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  // More integer digits than the width can hold: no need to convert.
  if (w > 0 && w <= 308 && a >= powers_of_ten()[static_cast<std::size_t>(w)]) return stars(out, w);
  const std::size_t size = static_cast<std::size_t>((w > 0 ? w : 309) + d + 8);
  Scratch scratch(size);
  char* buf = scratch.data();
  std::uint64_t scaled = 0;
  const int len =
      scaled_integer(a, d, scaled)
          ? put_fixed(buf, scaled, d)
          : static_cast<int>(std::to_chars(buf, buf + size, a, std::chars_format::fixed, d).ptr -
                             buf);
  const char* const stop = buf + len;
  // "0.ddd": the zero before the point is optional, written when room is left.
  const bool optional_zero = d > 0 && buf[0] == '0';
  const int core = len - (optional_zero ? 1 : 0) + (d == 0 ? 1 : 0);
  const int need = core + (neg ? 1 : 0);
  bool zero = false;
  if (w == 0) {
    w = need;
  } else {
    if (need > w) return stars(out, w);
    zero = optional_zero && need < w;
  }
  char* p = put_blanks(grow(out, static_cast<std::size_t>(w)), w - need - (zero ? 1 : 0));
  if (neg) *p++ = '-';
  const char* from = optional_zero && !zero ? buf + 1 : buf;
  const std::size_t count = static_cast<std::size_t>(stop - from);
  std::memcpy(p, from, count);
  if (d == 0) p[count] = '.';
}

void append_exponent(std::string& out, double value, int w, int d, int e, char letter) {
  check_width(w, d, 1, letter == 'D' ? "D" : "E");
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  Scratch scratch(static_cast<std::size_t>(d) + 16);
  Significand s = significand(a, d, scratch.data(), static_cast<std::size_t>(d) + 16);
  if (a != 0.0) ++s.exponent;  // 0.ddd form
  const bool minimal = w == 0;
  const int elen = exponent_length(s.exponent, e, minimal);
  if (elen == 0) return stars(out, w);
  // [-][0].ddd followed by the exponent; the zero is kept by E0.d too.
  const int need = (neg ? 1 : 0) + 1 + d + elen;
  bool zero = minimal;
  if (minimal) {
    w = need + 1;
  } else {
    if (need > w) return stars(out, w);
    zero = need < w;
  }
  char* p = put_blanks(grow(out, static_cast<std::size_t>(w)), w - need - (zero ? 1 : 0));
  if (neg) *p++ = '-';
  if (zero) *p++ = '0';
  *p++ = '.';
  *p++ = s.first;
  std::memcpy(p, s.rest, static_cast<std::size_t>(d - 1));
  put_exponent(p + (d - 1), s.exponent, e, minimal, letter, elen);
}

void append_scientific(std::string& out, double value, int w, int d, int e) {
  check_width(w, d, 0, "ES");
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  Scratch scratch(static_cast<std::size_t>(d) + 16);
  const Significand s = significand(a, d + 1, scratch.data(), static_cast<std::size_t>(d) + 16);
  const bool minimal = w == 0;
  const int elen = exponent_length(s.exponent, e, minimal);
  if (elen == 0) return stars(out, w);
  const int need = (neg ? 1 : 0) + 2 + d + elen;
  if (minimal) w = need;
  if (need > w) return stars(out, w);
  char* p = put_blanks(grow(out, static_cast<std::size_t>(w)), w - need);
  if (neg) *p++ = '-';
  *p++ = s.first;
  *p++ = '.';
  std::memcpy(p, s.rest, static_cast<std::size_t>(d));
  put_exponent(p + d, s.exponent, e, minimal, 'E', elen);
}

void append_logical(std::string& out, bool value, int w) {
  if (w > 1) out.append(static_cast<std::size_t>(w - 1), ' ');
  out += value ? 'T' : 'F';
}

void append_text(std::string& out, std::string_view text, int w) {
  if (w < 0) {
    out += text;
  } else if (static_cast<std::size_t>(w) <= text.size()) {
    out += text.substr(0, static_cast<std::size_t>(w));
  } else {
    out.append(static_cast<std::size_t>(w) - text.size(), ' ');
    out += text;
  }
}

std::string format_integer(std::int64_t value, int w, int m) {
  std::string s;
  append_integer(s, value, w, m);
  return s;
}
void append_fixed_or_full(std::string& out, double value, int w, int d) {
  const std::size_t at = out.size();
  append_fixed(out, value, w, d);
  if (w > 0 && out[at] == '*') {
    out.resize(at);
    append_fixed(out, value, 0, d);
  }
}

std::string format_fixed(double value, int w, int d) {
  std::string s;
  append_fixed(s, value, w, d);
  return s;
}
std::string format_exponent(double value, int w, int d, int e, char letter) {
  std::string s;
  append_exponent(s, value, w, d, e, letter);
  return s;
}
std::string format_scientific(double value, int w, int d, int e) {
  std::string s;
  append_scientific(s, value, w, d, e);
  return s;
}
std::string format_logical(bool value, int w) {
  std::string s;
  append_logical(s, value, w);
  return s;
}

// ---- List-directed output ---------------------------------------------------

namespace {

// gfortran's list-directed real: 1PGw.dEe with (w, d, e) = (16, 9, 2) for
// REAL(4) and (25, 17, 3) for REAL(8). Within 0.1 <= |x| < 10^d the F form
// with d significant digits, followed by e + 2 blanks; otherwise the ES form
// with d - 1 decimals. Right-justified in w.
void append_list_real(std::string& out, double value, int w, int d, int e) {
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  char buf[48];
  const Significand s = significand(a, d, buf, sizeof buf);
  char field[48];
  char* p = field;
  if (neg) *p++ = '-';
  const int x = s.exponent;
  if (a == 0.0 || (x >= -1 && x < d)) {
    if (x < 0) {  // 0.ddd
      *p++ = '0';
      *p++ = '.';
      *p++ = s.first;
      std::memcpy(p, s.rest, static_cast<std::size_t>(d - 1));
      p += d - 1;
    } else {  // integer digits x + 1, then the point
      *p++ = s.first;
      std::memcpy(p, s.rest, static_cast<std::size_t>(x));
      p += x;
      *p++ = '.';
      std::memcpy(p, s.rest + x, static_cast<std::size_t>(d - 1 - x));
      p += d - 1 - x;
    }
    p = put_blanks(p, e + 2);
  } else {
    *p++ = s.first;
    *p++ = '.';
    std::memcpy(p, s.rest, static_cast<std::size_t>(d - 1));
    p += d - 1;
    p = put_exponent(p, x, e, false, 'E', e + 2);
  }
  const int len = static_cast<int>(p - field);
  char* q = put_blanks(grow(out, static_cast<std::size_t>(std::max(w, len))), w - len);
  std::memcpy(q, field, static_cast<std::size_t>(len));
}

}  // namespace

// A separator blank goes before every item but the first, except before a
// text that follows a text or a number (the record's leading blank stands in
// for the first item's separator).
void ListRecord::begin_item(Item kind) {
  if (last_ == Item::none || kind != Item::text || last_ == Item::logical) text_ += ' ';
  last_ = kind;
}

ListRecord& ListRecord::operator<<(std::string_view text) {
  begin_item(Item::text);
  text_ += text;
  return *this;
}

ListRecord& ListRecord::operator<<(std::int32_t value) {
  begin_item(Item::number);
  append_integer(text_, value, 11);
  return *this;
}

ListRecord& ListRecord::operator<<(std::int16_t value) {
  begin_item(Item::number);
  append_integer(text_, value, 6);
  return *this;
}

ListRecord& ListRecord::operator<<(std::int8_t value) {
  begin_item(Item::number);
  append_integer(text_, value, 4);
  return *this;
}

ListRecord& ListRecord::operator<<(std::int64_t value) {
  begin_item(Item::number);
  append_integer(text_, value, 20);
  return *this;
}

ListRecord& ListRecord::operator<<(float value) {
  begin_item(Item::number);
  append_list_real(text_, value, 16, 9, 2);
  return *this;
}

ListRecord& ListRecord::operator<<(double value) {
  begin_item(Item::number);
  append_list_real(text_, value, 25, 17, 3);
  return *this;
}

ListRecord& ListRecord::operator<<(bool value) {
  begin_item(Item::logical);
  text_ += value ? 'T' : 'F';
  return *this;
}

// ---- Single values ----------------------------------------------------------

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool iequals(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// From_chars' out-of-range answer: whether the decimal text [p, end) (digits,
// point, "e" and exponent) lies above 1 (overflow) or below (underflow).
bool above_one(const char* p, const char* end) {
  long lead = 0;  // decimal exponent of the first non-zero digit, plus one
  bool seen = false;
  bool point = false;
  for (; p < end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      point = true;
    } else if (!seen && *p != '0') {
      seen = true;
      if (!point) ++lead;
    } else if (seen && !point) {
      ++lead;
    } else if (!seen && point) {
      --lead;
    }
  }
  long x = 0;
  if (p < end) {
    ++p;
    bool neg = false;
    if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
    for (; p < end; ++p) x = std::min(x * 10 + (*p - '0'), 100000000L);
    if (neg) x = -x;
  }
  return lead + x > 0;
}

// Fortran real forms: [sign] digits [. digits] [exponent], at least one
// digit, the exponent a letter E, D or Q (any case) with an optional sign, or
// a sign alone, then digits; also Inf, Infinity, NaN and NaN(...).
template <class F>
bool parse_real_as(std::string_view item, F& value) {
  const char* p = item.data();
  const char* const end = p + item.size();
  // Most values are already in from_chars' own form ("-1.5E+03", "0.25").
  {
    const char* first = p < end && *p == '+' && end - p > 1 && p[1] != '-' ? p + 1 : p;
    F v;
    const auto r = std::from_chars(first, end, v);
    if (r.ptr == end && r.ec == std::errc()) {
      value = v;
      return true;
    }
  }
  bool neg = false;
  if (p < end && (*p == '+' || *p == '-')) neg = *p++ == '-';
  const char* const mantissa = p;
  const char* q = p;
  while (q < end && is_digit(*q)) ++q;
  std::ptrdiff_t digits = q - mantissa;
  if (q < end && *q == '.') {
    const char* f = ++q;
    while (q < end && is_digit(*q)) ++q;
    digits += q - f;
  }
  if (digits == 0) {
    const std::string_view word(mantissa, static_cast<std::size_t>(end - mantissa));
    F v;
    if (iequals(word, "inf") || iequals(word, "infinity")) {
      v = std::numeric_limits<F>::infinity();
    } else if (word.size() >= 3 && iequals(word.substr(0, 3), "nan") &&
               (word.size() == 3 || (word[3] == '(' && word.back() == ')'))) {
      v = std::numeric_limits<F>::quiet_NaN();
    } else {
      return false;
    }
    value = neg ? -v : v;
    return true;
  }
  const char* const mantissa_end = q;
  bool direct = true;  // the text after the sign is already a from_chars text
  const char* exponent = q;
  if (q < end) {
    const char c = *q;
    if (c == 'e' || c == 'E') {
      ++q;
    } else if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      direct = false;
      ++q;
    } else if (c == '+' || c == '-') {
      direct = false;
    } else {
      return false;
    }
    exponent = q;
    if (q < end && (*q == '+' || *q == '-')) ++q;
    const char* first_digit = q;
    while (q < end && is_digit(*q)) ++q;
    if (q == first_digit || q != end) return false;
  }
  const char* first = mantissa;
  const char* last = end;
  char buf[80];
  std::string big;
  if (!direct) {
    const std::size_t m = static_cast<std::size_t>(mantissa_end - mantissa);
    const std::size_t x = static_cast<std::size_t>(end - exponent);
    char* b = buf;
    if (m + x + 1 > sizeof buf) {
      big.resize(m + x + 1);
      b = big.data();
    }
    std::memcpy(b, mantissa, m);
    b[m] = 'e';
    std::memcpy(b + m + 1, exponent, x);
    first = b;
    last = b + m + x + 1;
  }
  F v;
  const auto r = std::from_chars(first, last, v);
  if (r.ec == std::errc::result_out_of_range) {
    v = above_one(first, last) ? std::numeric_limits<F>::infinity() : F(0);
  } else if (r.ec != std::errc() || r.ptr != last) {
    return false;
  }
  value = neg ? -v : v;
  return true;
}

}  // namespace

bool parse_real(std::string_view item, double& value) {
  return parse_real_as(item, value);
}
bool parse_real(std::string_view item, float& value) {
  return parse_real_as(item, value);
}

bool parse_integer(std::string_view item, std::int64_t& value) {
  std::size_t i = 0;
  bool neg = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) neg = item[i++] == '-';
  if (i == item.size()) return false;
  std::uint64_t mag = 0;
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < item.size(); ++i) {
    if (!is_digit(item[i])) return false;
    const unsigned digit = static_cast<unsigned>(item[i] - '0');
    if (mag > (limit - digit) / 10) return false;
    mag = mag * 10 + digit;
  }
  value = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

// An optional point, then T or F (any case); the rest is ignored, so
// ".true.", "True" and "tx" are all true.
bool parse_logical(std::string_view item, bool& value) {
  std::size_t i = 0;
  if (i < item.size() && item[i] == '.') ++i;
  if (i == item.size()) return false;
  const char c = item[i];
  if (c == 't' || c == 'T') {
    value = true;
    return true;
  }
  if (c == 'f' || c == 'F') {
    value = false;
    return true;
  }
  return false;
}

// ---- List-directed input ----------------------------------------------------

struct ListReader::Token {
  std::string_view text;
  bool quoted = false;
};

namespace {

// Characters that end an unquoted value: blank, TAB, comma, slash, line end.
constexpr std::array<bool, 256> kSeparator = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', ',', '/', '\n', '\r'}) t[c] = true;
  return t;
}();

bool is_separator(char c) {
  return kSeparator[static_cast<unsigned char>(c)];
}

// Scanning an unquoted value: plain characters, separators, and "*".
constexpr unsigned char kPlain = 0;
constexpr std::array<unsigned char, 256> kValueChar = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', ',', '/', '\n', '\r'}) t[c] = 1;
  t['*'] = 2;
  return t;
}();

}  // namespace

struct ListReader::Stream {
  BinaryFile file;
  std::uint64_t offset = 0;
  std::size_t block = 0;
  std::string partial;  // the start of a line the last block cut
  bool done = false;
};

ListReader::ListReader(std::string text, std::string source)
    : text_(std::move(text)), source_(std::move(source)) {}

ListReader::ListReader(ListReader&&) noexcept = default;
ListReader& ListReader::operator=(ListReader&&) noexcept = default;
ListReader::~ListReader() = default;

ListReader::ListReader(const ListReader& other)
    : text_(other.text_),
      source_(other.source_),
      pos_(other.pos_),
      pos_line_(other.pos_line_),
      line_(other.line_),
      item_(other.item_),
      sep_pending_(other.sep_pending_),
      slash_seen_(other.slash_seen_),
      last_null_(other.last_null_),
      repeat_left_(other.repeat_left_),
      repeat_null_(other.repeat_null_),
      repeat_quoted_(other.repeat_quoted_),
      repeat_value_(other.repeat_value_),
      scratch_(other.scratch_) {
  if (other.stream_) {
    const Stream& in = *other.stream_;
    stream_ = std::make_unique<Stream>();
    if (!in.done) stream_->file = BinaryFile(in.file.path(), BinaryFile::Mode::read);
    stream_->offset = in.offset;
    stream_->block = in.block;
    stream_->partial = in.partial;
    stream_->done = in.done;
  }
}

ListReader& ListReader::operator=(const ListReader& other) {
  if (this != &other) *this = ListReader(other);
  return *this;
}

ListReader ListReader::from_file(const std::string& path) {
  return ListReader(read_binary_file(path), path);
}

ListReader ListReader::stream_from_file(const std::string& path, std::size_t block) {
  ListReader reader(std::string(), path);
  reader.stream_ = std::make_unique<Stream>();
  reader.stream_->file = BinaryFile(path, BinaryFile::Mode::read);
  reader.stream_->block = std::max<std::size_t>(block, 64);
  return reader;
}

bool ListReader::refill() {
  if (!stream_ || stream_->done) return false;
  Stream& in = *stream_;
  const std::size_t start = text_.size();
  text_ += in.partial;
  in.partial.clear();
  for (;;) {
    // No more room than the file has left: a whole block set aside (and
    // zeroed) for each small file costs more than reading it.
    const std::uint64_t size = in.file.size_at_open();
    const std::size_t want = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(size > in.offset ? size - in.offset : 0, 1, in.block));
    const std::size_t at = text_.size();
    text_.resize(at + want);
    const std::size_t got = in.file.read_some_at(in.offset, text_.data() + at, want);
    in.offset += got;
    text_.resize(at + got);
    if (got == 0) {
      in.done = true;
      in.file.close();
      return text_.size() > start;
    }
    // Whole lines only: a value never straddles two blocks.
    const std::size_t last = text_.rfind('\n');
    if (last != std::string::npos && last >= start) {
      in.partial.assign(text_, last + 1, std::string::npos);
      text_.resize(last + 1);
      return true;
    }
  }
}

void ListReader::top_up() {
  if (!stream_ || stream_->done || text_.size() - pos_ >= stream_->block) return;
  // What was read goes once it fills a block: the text moved is never more
  // than what is read anew.
  if (pos_ >= stream_->block) {
    text_.erase(0, pos_);
    pos_ = 0;
  }
  while (text_.size() - pos_ < stream_->block && refill()) {
  }
}

bool ListReader::at_end() const noexcept {
  return pos_ >= text_.size();
}

std::size_t ListReader::characters_left() const noexcept {
  std::size_t left = text_.size() - std::min(pos_, text_.size());
  if (stream_ && !stream_->done) {
    // What the file holds beyond the blocks read, counted without reading it.
    const std::uint64_t size = stream_->file.size_at_open();
    left += stream_->partial.size() +
            static_cast<std::size_t>(size > stream_->offset ? size - stream_->offset : 0);
  }
  return left;
}

std::string_view ListReader::peek_line() {
  top_up();
  const std::string_view rest = std::string_view(text_).substr(std::min(pos_, text_.size()));
  std::string_view line = rest.substr(0, rest.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void ListReader::fail(const std::string& what) const {
  throw FileContentError(source_, line_, what);
}

void ListReader::fail_item(const char* type, const Token& token) const {
  std::string what = "bad ";
  what += type;
  what += " \"";
  what += token.text;
  what += "\" for item ";
  what += std::to_string(item_);
  what += " of a list read";
  fail(what);
}

void ListReader::skip_rest_of_line() noexcept {
  // Mostly the line end is all that is left.
  const std::size_t nl = pos_ < text_.size() && text_[pos_] == '\n' ? pos_ : text_.find('\n', pos_);
  if (nl == std::string::npos) {
    pos_ = text_.size();
  } else {
    pos_ = nl + 1;
    ++pos_line_;
  }
}

bool ListReader::read_line(std::string& line) {
  top_up();
  if (at_end()) return false;
  const std::size_t nl = text_.find('\n', pos_);
  const std::size_t end = nl == std::string::npos ? text_.size() : nl;
  std::size_t stop = end;
  if (stop > pos_ && text_[stop - 1] == '\r') --stop;
  line.assign(text_, pos_, stop - pos_);
  line_ = pos_line_;
  skip_rest_of_line();
  return true;
}

bool ListReader::skip_line() {
  top_up();
  if (at_end()) return false;
  line_ = pos_line_;
  skip_rest_of_line();
  return true;
}

bool ListReader::begin_statement() {
  slash_seen_ = false;
  last_null_ = false;
  repeat_left_ = 0;
  item_ = 0;
  top_up();
  std::size_t p = pos_;
  long l = pos_line_;
  std::size_t n = text_.size();
  for (;;) {
    while (p < n) {
      const char c = text_[p];
      if (c == '\n') {
        ++l;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++p;
    }
    // Blank lines may run past the block. What was skipped goes; when the
    // file has nothing more, nothing is left, as at the end of a whole text.
    if (p < n || !stream_ || stream_->done) break;
    text_.erase(0, p);
    pos_ = p = 0;
    const bool more = refill();
    n = text_.size();
    if (!more) break;
  }
  // gfortran takes a comma after skipped empty lines as a separator, not as
  // a null value; on the statement's first line it is a null value.
  sep_pending_ = l != pos_line_;
  pos_ = p;
  pos_line_ = l;
  if (p >= n) return false;
  line_ = l;
  return true;
}

std::int64_t ListReader::skip_repeated(std::int64_t most) noexcept {
  const std::int64_t n = std::clamp<std::int64_t>(repeat_left_, 0, std::max<std::int64_t>(most, 0));
  repeat_left_ -= static_cast<int>(n);
  item_ += n;
  return n;
}

std::int64_t ListReader::count_values(std::int64_t most) const {
  ListReader scan(*this);
  std::int64_t count = 0;
  try {
    while (count < most && !scan.slash_seen_) {
      if (scan.repeat_left_ > 0) {
        if (scan.repeat_null_) {
          scan.skip_repeated(scan.repeat_left_);
        } else {
          count += scan.skip_repeated(most - count);
        }
        continue;
      }
      Token token;
      if (scan.next_token(token)) ++count;
    }
  } catch (const FileContentError&) {
    // the end of the input or something that is no list item
  }
  return count;
}

void ListReader::end_statement() {
  repeat_left_ = 0;
  if (!at_end()) skip_rest_of_line();
}

bool ListReader::read_quoted(char quote, Token& token) {
  // pos_ is just after the opening quote.
  const std::size_t n = text_.size();
  std::size_t p = pos_;
  bool plain = true;
  scratch_.clear();
  std::size_t start = p;
  for (;;) {
    if (p >= n) break;  // the end of the input closes the text, as gfortran reads it
    const char c = text_[p];
    if (c == quote) {
      if (p + 1 < n && text_[p + 1] == quote) {
        if (plain) scratch_.assign(text_, start, p - start);
        plain = false;
        scratch_ += quote;
        p += 2;
        continue;
      }
      break;
    }
    if (c == '\n') {
      if (plain) scratch_.assign(text_, start, p - start);
      plain = false;
      if (!scratch_.empty() && scratch_.back() == '\r') scratch_.pop_back();
      ++pos_line_;
      ++p;
      continue;
    }
    if (!plain) scratch_ += c;
    ++p;
  }
  if (plain) {
    token.text = std::string_view(text_).substr(start, p - start);
  } else {
    token.text = scratch_;
  }
  token.quoted = true;
  pos_ = std::min(p + 1, n);
  return true;
}

ListReader::Start ListReader::start_item() {
  ++item_;
  last_null_ = true;
  if (slash_seen_) return Start::null;
  if (repeat_left_ > 0) {
    --repeat_left_;
    if (repeat_null_) return Start::null;
    last_null_ = false;
    return Start::repeated;
  }
  std::size_t n = text_.size();
  const char* s = text_.data();
  std::size_t p = pos_;
  for (;;) {
    while (p < n && (s[p] == ' ' || s[p] == '\t' || s[p] == '\r')) ++p;
    if (p >= n) {
      pos_ = p;
      // A statement running over the end of a block: no token is held here.
      if (refill()) {
        n = text_.size();
        s = text_.data();
        continue;
      }
      fail("end of input while reading item " + std::to_string(item_) + " of a list read");
    }
    const char c = s[p];
    if (c == '\n') {
      ++pos_line_;
      ++p;
      continue;
    }
    line_ = pos_line_;
    if (c == ',') {
      ++p;
      if (sep_pending_) {  // the separator of the value before
        sep_pending_ = false;
        continue;
      }
      pos_ = p;
      return Start::null;
    }
    if (c == '/') {
      pos_ = p + 1;
      slash_seen_ = true;
      return Start::null;
    }
    pos_ = p;
    last_null_ = false;
    return Start::value;
  }
}

bool ListReader::next_token(Token& token) {
  switch (start_item()) {
    case Start::null:
      return false;
    case Start::repeated:
      token.text = repeat_value_;
      token.quoted = repeat_quoted_;
      return true;
    case Start::value:
      break;
  }
  return scan_value(token);
}

bool ListReader::scan_value(Token& token) {
  const std::size_t n = text_.size();
  const char* const s = text_.data();
  std::size_t p = pos_;
  // One pass to the end of the value, stopping at a "*" that may close a
  // repeat count ("3*1.5", "2*").
  std::size_t q = p;
  while (q < n && kValueChar[static_cast<unsigned char>(s[q])] == kPlain) ++q;
  int repeat = 1;
  if (q < n && s[q] == '*' && q > p &&
      std::all_of(s + p, s + q, [](char c) { return is_digit(c); })) {
    std::int64_t r = 0;
    if (!parse_integer(std::string_view(s + p, q - p), r) || r <= 0 || r > 1000000000) {
      pos_ = q;
      fail("bad repeat count \"" + text_.substr(p, q - p) + "\" for item " + std::to_string(item_) +
           " of a list read");
    }
    repeat = static_cast<int>(r);
    p = q + 1;
    if (p >= n || is_separator(s[p])) {
      pos_ = p;
      sep_pending_ = true;
      repeat_left_ = repeat - 1;
      repeat_null_ = true;
      last_null_ = true;
      return false;
    }
    q = p;
  }
  token.quoted = false;
  if (s[p] == '"' || s[p] == '\'') {
    pos_ = p + 1;
    read_quoted(s[p], token);
    line_ = pos_line_;  // a quoted text may end on a later line
    if (pos_ < n && !is_separator(s[pos_])) {
      fail("no separator after the quoted text of item " + std::to_string(item_) +
           " of a list read");
    }
  } else {
    while (q < n && !is_separator(s[q])) ++q;
    token.text = std::string_view(s + p, q - p);
    pos_ = q;
  }
  sep_pending_ = true;
  if (repeat > 1) {
    repeat_value_.assign(token.text);
    repeat_quoted_ = token.quoted;
    repeat_null_ = false;
    repeat_left_ = repeat - 1;
    token.text = repeat_value_;
  }
  return true;
}

// Numbers first try std::from_chars straight on the input: a value in its
// plain form ending at a separator needs no separate scan. Anything else
// (repeat counts, "+", D exponents, errors) goes the general way.
template <class T>
bool ListReader::quick_number(T& value) {
  const char* const s = text_.data();
  const char* const end = s + text_.size();
  const char* const first = s + pos_;
  T v;
  const auto r = std::from_chars(first, end, v);
  if (r.ec != std::errc() || r.ptr == first || (r.ptr < end && !is_separator(*r.ptr))) {
    return false;
  }
  value = v;
  pos_ = static_cast<std::size_t>(r.ptr - s);
  sep_pending_ = true;
  return true;
}

bool ListReader::plain_reals(std::span<double> values) {
  constexpr std::size_t most = 4;
  if (values.empty() || values.size() > most) return false;
  const char* const s = text_.data();
  const char* const end = s + text_.size();
  const char* p = s + pos_;
  double read[most];
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      while (p < end && (*p == ' ' || *p == '\t')) ++p;
      if (p < end && *p == ',') {
        ++p;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
      }
    }
    // What does not start a number here (a line end, a null, a quote) goes
    // the general way, as does a number not ended by a separator ("3*1.").
    const auto r = std::from_chars(p, end, read[i]);
    if (r.ec != std::errc() || r.ptr == p || (r.ptr < end && !is_separator(*r.ptr))) return false;
    p = r.ptr;
  }
  std::copy_n(read, values.size(), values.begin());
  pos_ = static_cast<std::size_t>(p - s);
  item_ = static_cast<std::int64_t>(values.size());
  sep_pending_ = true;
  last_null_ = false;
  return true;
}

bool ListReader::read_reals(std::span<double> values) {
  if (values.empty()) return read();
  // Mostly the statement starts on the current line of a whole text: what
  // begin_statement does then, without looking for blank lines or blocks.
  const char* const s = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = pos_;
  while (p < n && (s[p] == ' ' || s[p] == '\t')) ++p;
  if (!stream_ && p < n && s[p] != '\n' && s[p] != '\r') {
    slash_seen_ = false;
    last_null_ = false;
    repeat_left_ = 0;
    item_ = 0;
    sep_pending_ = false;
    pos_ = p;
    line_ = pos_line_;
  } else if (!begin_statement()) {
    return false;
  }
  if (!plain_reals(values)) {
    for (double& value : values) read_item(value);
  }
  end_statement();
  return true;
}

template <class T>
void ListReader::read_number(T& value, const char* type) {
  Token t;
  switch (start_item()) {
    case Start::null:
      return;
    case Start::repeated:
      t.text = repeat_value_;
      t.quoted = repeat_quoted_;
      break;
    case Start::value:
      if (quick_number(value)) return;
      if (!scan_value(t)) return;
      break;
  }
  if constexpr (std::is_floating_point_v<T>) {
    T v;
    if (t.quoted || !parse_real(t.text, v)) fail_item(type, t);
    value = v;
  } else {
    std::int64_t v = 0;
    if (t.quoted || !parse_integer(t.text, v) || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max()) {
      fail_item(type, t);
    }
    value = static_cast<T>(v);
  }
}

void ListReader::read_item(std::int32_t& value) {
  read_number(value, "integer");
}
void ListReader::read_item(std::int16_t& value) {
  read_number(value, "integer");
}
void ListReader::read_item(std::int8_t& value) {
  read_number(value, "integer");
}
void ListReader::read_item(std::int64_t& value) {
  read_number(value, "integer");
}
void ListReader::read_item(float& value) {
  read_number(value, "real number");
}
void ListReader::read_item(double& value) {
  read_number(value, "real number");
}

void ListReader::read_item(bool& value) {
  Token t;
  if (!next_token(t)) return;
  bool v = false;
  if (t.quoted || !parse_logical(t.text, v)) fail_item("logical", t);
  value = v;
}

void ListReader::read_item(std::string& value) {
  Token t;
  if (!next_token(t)) return;
  value.assign(t.text);
}

}  // namespace vorozo::ftn
