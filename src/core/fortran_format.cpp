#include "core/fortran_format.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "core/error.hpp"

namespace vorozo::ftn {

namespace {

// Characters needed by std::to_chars for |v| in fixed form with d decimals:
// at most 309 integer digits, the point and the decimals.
constexpr int kFixedMax = 320;

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(std::max(w, 1)), '*'); }

void blanks(std::string& out, int n) {
  if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
}

// Writes +-Infinity or NaN the way gfortran does for every real descriptor.
void append_infnan(std::string& out, double value, int w) {
  const bool neg = std::signbit(value);
  if (std::isnan(value)) {
    if (w == 0) w = 3;
    if (w < 3) return stars(out, w);
    blanks(out, w - 3);
    out += "NaN";
    return;
  }
  if (w == 0) w = neg ? 4 : 3;
  if (w < 3 || (neg && w == 3)) return stars(out, w);
  if (w - (neg ? 1 : 0) >= 8) {
    blanks(out, w - 8 - (neg ? 1 : 0));
    if (neg) out += '-';
    out += "Infinity";
  } else {
    blanks(out, w - 3 - (neg ? 1 : 0));
    if (neg) out += '-';
    out += "Inf";
  }
}

// Significant digits of |a| rounded to n digits (n >= 1), exact on the binary
// value with ties to even. Returns the decimal exponent x with
// |a| ~ d.ddd * 10^x (0 for a zero).
int scientific_digits(double a, int n, std::string& digits) {
  std::array<char, 64> small;
  std::string big;
  char* first = small.data();
  char* last = first + small.size();
  if (n > 40) {
    big.resize(static_cast<std::size_t>(n) + 16);
    first = big.data();
    last = first + big.size();
  }
  const auto res = std::to_chars(first, last, a, std::chars_format::scientific, n - 1);
  const char* p = first;
  digits.clear();
  while (p < res.ptr && *p != 'e') {
    if (*p != '.') digits += *p;
    ++p;
  }
  int x = 0;
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), res.ptr, x);
  return x;
}

void append_exponent_field(std::string& field, int x, int e, char letter) {
  const int ax = std::abs(x);
  char digits[8];
  int nd = e;
  if (e == 0) nd = ax > 99 ? 3 : 2;
  if (e == 0 && ax <= 99) field += letter;
  if (e > 0) field += letter;
  field += x < 0 ? '-' : '+';
  int v = ax;
  for (int i = nd - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  field.append(digits, static_cast<std::size_t>(nd));
}

// Number of decimal digits of x (> 0).
int digit_count(int x) {
  int n = 1;
  while (x >= 10) {
    x /= 10;
    ++n;
  }
  return n;
}

// Exponent part fits: Ee needs at most e digits; without Ee, three digits
// (the letter then dropped).
bool exponent_fits(int x, int e) {
  const int ax = std::abs(x);
  if (e == 0) return ax <= 999;
  return e >= 8 || digit_count(ax) <= e;
}

// Minimal exponent digits for the w == 0 forms.
int minimal_exponent_digits(int x) { return digit_count(std::abs(x)); }

}  // namespace

// ---- Edit descriptors -------------------------------------------------------

void append_integer(std::string& out, std::int64_t value, int w, int m) {
  const bool neg = value < 0;
  std::uint64_t mag =
      neg ? static_cast<std::uint64_t>(-(value + 1)) + 1u : static_cast<std::uint64_t>(value);
  char buf[24];
  int n = 0;
  if (!(m == 0 && mag == 0)) {
    do {
      buf[sizeof buf - 1 - n] = static_cast<char>('0' + mag % 10);
      mag /= 10;
      ++n;
    } while (mag != 0);
  }
  const int digits = std::max(n, m);
  const int need = digits + (neg ? 1 : 0);
  if (w == 0) {
    if (need == 0) {  // I0.0 of zero writes one blank
      out += ' ';
      return;
    }
    w = need;
  }
  if (need > w) return stars(out, w);
  blanks(out, w - need);
  if (neg) out += '-';
  out.append(static_cast<std::size_t>(digits - n), '0');
  out.append(buf + sizeof buf - n, static_cast<std::size_t>(n));
}

void append_fixed(std::string& out, double value, int w, int d) {
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  // A value with more integer digits than the width cannot fit.
  if (w > 0 && w < 309 && a >= std::pow(10.0, w)) return stars(out, w);
  std::array<char, kFixedMax + 64> small;
  std::string big;
  char* first = small.data();
  std::size_t cap = small.size();
  if (d > 60) {
    big.resize(static_cast<std::size_t>(kFixedMax + d));
    first = big.data();
    cap = big.size();
  }
  const auto res = std::to_chars(first, first + cap, a, std::chars_format::fixed, d);
  const char* digits = first;
  std::size_t len = static_cast<std::size_t>(res.ptr - first);
  // "0.xxx": the zero before the point is optional when decimals follow.
  bool optional_zero = d > 0 && digits[0] == '0';
  std::size_t need = len + (neg ? 1 : 0) - (optional_zero ? 1 : 0);
  if (d == 0) ++need;  // to_chars writes no point for d == 0
  bool zero = optional_zero;
  if (w == 0) {
    zero = false;
    w = static_cast<int>(need);
  } else {
    if (need > static_cast<std::size_t>(w)) return stars(out, w);
    zero = optional_zero && need < static_cast<std::size_t>(w);
    if (zero) ++need;
  }
  blanks(out, w - static_cast<int>(need));
  if (neg) out += '-';
  if (optional_zero && !zero) {
    out.append(digits + 1, len - 1);
  } else {
    out.append(digits, len);
  }
  if (d == 0) out += '.';
}

void append_exponent(std::string& out, double value, int w, int d, int e, char letter) {
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  std::string digits;
  int x = 0;
  if (d > 0) {
    x = scientific_digits(a, d, digits);
    if (a != 0.0) ++x;  // 0.ddd form
  }
  if (!exponent_fits(x, e)) return stars(out, w);
  std::string field;
  if (neg) field += '-';
  const bool minimal = w == 0;
  field += "0.";
  field += digits;
  const int ee = minimal && e == 0 ? minimal_exponent_digits(x) : e;
  append_exponent_field(field, x, ee, letter);
  std::size_t need = field.size() - 1;  // without the optional zero
  if (minimal) {
    field.erase(field.begin() + (neg ? 1 : 0));
    out += field;
    return;
  }
  if (need > static_cast<std::size_t>(w)) return stars(out, w);
  if (need == static_cast<std::size_t>(w)) {
    field.erase(field.begin() + (neg ? 1 : 0));
  }
  blanks(out, w - static_cast<int>(field.size()));
  out += field;
}

void append_scientific(std::string& out, double value, int w, int d, int e) {
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  std::string digits;
  const int x = scientific_digits(a, d + 1, digits);
  if (!exponent_fits(x, e)) return stars(out, w);
  std::string field;
  if (neg) field += '-';
  field += digits[0];
  field += '.';
  field.append(digits, 1);
  const int ee = w == 0 && e == 0 ? minimal_exponent_digits(x) : e;
  append_exponent_field(field, x, ee, 'E');
  if (w == 0) {
    out += field;
    return;
  }
  if (field.size() > static_cast<std::size_t>(w)) return stars(out, w);
  blanks(out, w - static_cast<int>(field.size()));
  out += field;
}

void append_logical(std::string& out, bool value, int w) {
  blanks(out, w - 1);
  out += value ? 'T' : 'F';
}

void append_text(std::string& out, std::string_view text, int w) {
  if (w < 0) {
    out += text;
  } else if (static_cast<std::size_t>(w) <= text.size()) {
    out += text.substr(0, static_cast<std::size_t>(w));
  } else {
    blanks(out, w - static_cast<int>(text.size()));
    out += text;
  }
}

std::string format_integer(std::int64_t value, int w, int m) {
  std::string s;
  append_integer(s, value, w, m);
  return s;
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
// REAL(4) and (25, 17, 3) for REAL(8); the F form is followed by e + 2 blanks.
void append_list_real(std::string& out, double value, int w, int d, int e) {
  if (!std::isfinite(value)) return append_infnan(out, value, w);
  const bool neg = std::signbit(value);
  const double a = std::fabs(value);
  std::string digits;
  int x = scientific_digits(a, d, digits);
  std::string field;
  if (neg) field += '-';
  if (a == 0.0 || (x >= -1 && x < d)) {
    // F form: d significant digits.
    if (a == 0.0) {
      field += "0.";
      field.append(static_cast<std::size_t>(d - 1), '0');
    } else if (x < 0) {
      field += "0.";
      field += digits;
    } else {
      field.append(digits, 0, static_cast<std::size_t>(x) + 1);
      field += '.';
      field.append(digits, static_cast<std::size_t>(x) + 1);
    }
    field.append(static_cast<std::size_t>(e + 2), ' ');
  } else {
    field += digits[0];
    field += '.';
    field.append(digits, 1);
    append_exponent_field(field, x, e, 'E');
  }
  blanks(out, w - static_cast<int>(field.size()));
  out += field;
}

}  // namespace

void ListRecord::begin_item(Item kind) {
  if (last_ == Item::none) {
    text_ += ' ';
  } else if (!(kind == Item::text && (last_ == Item::text || last_ == Item::number))) {
    text_ += ' ';
  }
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

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the Fortran real forms and rewrites the item as a from_chars text
// (no sign, "e" exponent). Returns false when the item is not a real.
// special: 0 number, 1 infinity, 2 NaN.
bool normalise_real(std::string_view s, std::string& buf, bool& neg, int& special) {
  neg = false;
  special = 0;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (iequals(rest, "inf") || iequals(rest, "infinity")) {
    special = 1;
    return true;
  }
  if (rest.size() >= 3 && iequals(rest.substr(0, 3), "nan")) {
    const std::string_view tail = rest.substr(3);
    if (tail.empty() || (tail.front() == '(' && tail.back() == ')')) {
      special = 2;
      return true;
    }
    return false;
  }
  buf.clear();
  std::size_t mant_digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    buf += s[i++];
    ++mant_digits;
  }
  if (i < s.size() && s[i] == '.') {
    buf += s[i++];
    while (i < s.size() && is_digit(s[i])) {
      buf += s[i++];
      ++mant_digits;
    }
  }
  if (mant_digits == 0) return false;
  if (i == s.size()) return true;
  char c = s[i];
  if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
    ++i;
    if (i == s.size()) return false;
    c = s[i];
  } else if (c != '+' && c != '-') {
    return false;
  }
  buf += 'e';
  if (c == '+' || c == '-') {
    buf += c;
    ++i;
  }
  std::size_t exp_digits = 0;
  while (i < s.size() && is_digit(s[i])) {
    buf += s[i++];
    ++exp_digits;
  }
  return exp_digits > 0 && i == s.size();
}

// Whether a normalised real text overflows (true) or underflows (false),
// for from_chars' out-of-range answer.
bool overflows(const std::string& buf) {
  long lead = 0;  // decimal exponent of the first non-zero digit
  bool seen = false;
  bool point = false;
  long before = 0;
  std::size_t i = 0;
  for (; i < buf.size() && buf[i] != 'e'; ++i) {
    if (buf[i] == '.') {
      point = true;
      continue;
    }
    if (!seen && buf[i] != '0') {
      seen = true;
      lead = point ? -1 - before : 0;
      before = 0;
    }
    if (!point && seen) ++lead;
    if (point && !seen) ++before;
  }
  long x = 0;
  if (i < buf.size()) {
    ++i;
    bool neg = false;
    if (buf[i] == '+' || buf[i] == '-') neg = buf[i++] == '-';
    for (; i < buf.size(); ++i) x = std::min(x * 10 + (buf[i] - '0'), 100000000L);
    if (neg) x = -x;
  }
  return lead + x > 0;
}

template <class F>
bool parse_real_as(std::string_view item, F& value) {
  std::string buf;
  bool neg = false;
  int special = 0;
  if (!normalise_real(item, buf, neg, special)) return false;
  F v;
  if (special == 1) {
    v = std::numeric_limits<F>::infinity();
  } else if (special == 2) {
    v = std::numeric_limits<F>::quiet_NaN();
  } else {
    const auto res = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
      v = overflows(buf) ? std::numeric_limits<F>::infinity() : F(0);
    } else if (res.ec != std::errc() || res.ptr != buf.data() + buf.size()) {
      return false;
    }
  }
  value = neg ? -v : v;
  return true;
}

}  // namespace

bool parse_real(std::string_view item, double& value) { return parse_real_as(item, value); }
bool parse_real(std::string_view item, float& value) { return parse_real_as(item, value); }

bool parse_integer(std::string_view item, std::int64_t& value) {
  std::size_t i = 0;
  bool neg = false;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) {
    neg = item[i] == '-';
    ++i;
  }
  if (i == item.size()) return false;
  std::uint64_t mag = 0;
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < item.size(); ++i) {
    if (!is_digit(item[i])) return false;
    const unsigned dgt = static_cast<unsigned>(item[i] - '0');
    if (mag > (limit - dgt) / 10) return false;
    mag = mag * 10 + dgt;
  }
  value = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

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

bool is_separator(char c) {
  return c == ' ' || c == ',' || c == '/' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

ListReader::ListReader(std::string text, std::string source)
    : text_(std::move(text)), source_(std::move(source)) {}

ListReader ListReader::from_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw IoError(path, "cannot open the file for reading");
  std::string text;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) throw IoError(path, "cannot read the file");
  return ListReader(std::move(text), path);
}

bool ListReader::at_end() const noexcept { return pos_ >= text_.size(); }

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
  const std::size_t nl = text_.find('\n', pos_);
  if (nl == std::string::npos) {
    pos_ = text_.size();
  } else {
    pos_ = nl + 1;
    ++pos_line_;
  }
}

bool ListReader::read_line(std::string& line) {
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
  if (at_end()) return false;
  line_ = pos_line_;
  skip_rest_of_line();
  return true;
}

bool ListReader::begin_statement() {
  slash_seen_ = false;
  sep_pending_ = false;
  repeat_left_ = 0;
  item_ = 0;
  std::size_t p = pos_;
  long l = pos_line_;
  const std::size_t n = text_.size();
  while (p < n) {
    const char c = text_[p];
    if (c == '\n') {
      ++l;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      break;
    }
    ++p;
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

bool ListReader::next_token(Token& token) {
  ++item_;
  if (slash_seen_) return false;
  if (repeat_left_ > 0) {
    --repeat_left_;
    if (repeat_null_) return false;
    token.text = repeat_value_;
    token.quoted = repeat_quoted_;
    return true;
  }
  const std::size_t n = text_.size();
  std::size_t p = pos_;
  for (;;) {
    while (p < n && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\r')) ++p;
    if (p >= n) {
      pos_ = p;
      fail("end of input while reading item " + std::to_string(item_) + " of a list read");
    }
    const char c = text_[p];
    if (c == '\n') {
      ++pos_line_;
      ++p;
      continue;
    }
    line_ = pos_line_;
    if (c == ',') {
      ++p;
      if (sep_pending_) {
        sep_pending_ = false;
        continue;
      }
      pos_ = p;
      return false;  // null value
    }
    if (c == '/') {
      pos_ = p + 1;
      slash_seen_ = true;
      return false;
    }
    break;
  }
  // A repeat count: digits then "*".
  std::size_t q = p;
  while (q < n && is_digit(text_[q])) ++q;
  int repeat = 1;
  if (q > p && q < n && text_[q] == '*') {
    std::int64_t r = 0;
    if (!parse_integer(std::string_view(text_).substr(p, q - p), r) || r <= 0 || r > 1000000000) {
      pos_ = q;
      fail("bad repeat count \"" + text_.substr(p, q - p) + "\" for item " +
           std::to_string(item_) + " of a list read");
    }
    repeat = static_cast<int>(r);
    p = q + 1;
    if (p >= n || is_separator(text_[p])) {
      pos_ = p;
      sep_pending_ = true;
      repeat_left_ = repeat - 1;
      repeat_null_ = true;
      return false;
    }
  }
  token.quoted = false;
  if (text_[p] == '"' || text_[p] == '\'') {
    pos_ = p + 1;
    read_quoted(text_[p], token);
    if (pos_ < n && !is_separator(text_[pos_])) {
      fail("no separator after the quoted text of item " + std::to_string(item_) +
           " of a list read");
    }
  } else {
    q = p;
    while (q < n && !is_separator(text_[q])) ++q;
    token.text = std::string_view(text_).substr(p, q - p);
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

namespace {

template <class I>
bool integer_in_range(std::int64_t v) {
  return v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
}

}  // namespace

void ListReader::read_item(std::int32_t& value) {
  Token t;
  if (!next_token(t)) return;
  std::int64_t v = 0;
  if (t.quoted || !parse_integer(t.text, v) || !integer_in_range<std::int32_t>(v)) {
    fail_item("integer", t);
  }
  value = static_cast<std::int32_t>(v);
}

void ListReader::read_item(std::int16_t& value) {
  Token t;
  if (!next_token(t)) return;
  std::int64_t v = 0;
  if (t.quoted || !parse_integer(t.text, v) || !integer_in_range<std::int16_t>(v)) {
    fail_item("integer", t);
  }
  value = static_cast<std::int16_t>(v);
}

void ListReader::read_item(std::int8_t& value) {
  Token t;
  if (!next_token(t)) return;
  std::int64_t v = 0;
  if (t.quoted || !parse_integer(t.text, v) || !integer_in_range<std::int8_t>(v)) {
    fail_item("integer", t);
  }
  value = static_cast<std::int8_t>(v);
}

void ListReader::read_item(std::int64_t& value) {
  Token t;
  if (!next_token(t)) return;
  std::int64_t v = 0;
  if (t.quoted || !parse_integer(t.text, v)) fail_item("integer", t);
  value = v;
}

void ListReader::read_item(float& value) {
  Token t;
  if (!next_token(t)) return;
  float v = 0;
  if (t.quoted || !parse_real(t.text, v)) fail_item("real number", t);
  value = v;
}

void ListReader::read_item(double& value) {
  Token t;
  if (!next_token(t)) return;
  double v = 0;
  if (t.quoted || !parse_real(t.text, v)) fail_item("real number", t);
  value = v;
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
