/*
 * Reads numbers out of text and writes them back as text with no padding around them. Reading cuts
 * one item from the text, hands it to the Fortran-style parser and turns a failed parse or a value
 * out of range into an ArgumentError that quotes the whole text. Writing either formats into a
 * local buffer with std::to_chars or trims a fixed-width Fortran field. The functions share no
 * state, so calls may come in any order.
 */
#include "core/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {
namespace {

// With the 12 characters double_to_text adds, 243 decimals make a field 255 wide.
constexpr int max_decimals = 243;
constexpr int scientific_width = 23;  // sign, digit, point, 16 decimals, 4 of exponent

constexpr bool ends_item(char c) noexcept {
  return c == ' ' || c == '\t' || c == ',' || c == '/';
}

// The first free-format item of a text: separators before it skipped, ended
// by the next separator. A repeat count ("3*2.5") gives the repeated value.
// Empty when the text holds no value before a comma, a slash or its end.
std::string_view first_item(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !ends_item(text[end])) ++end;
  std::string_view item = text.substr(begin, end - begin);
  // A repeat count is dropped only when it is digits with at least one non-zero among them:
  // "3*2.5" becomes "2.5", while "0*5" and "*5" stay whole and go to the parser with their star.
  const std::size_t star = item.find('*');
  const std::string_view count = item.substr(0, star);
  if (star != std::string_view::npos && count.find_first_not_of("0123456789") == count.npos &&
      count.find_first_not_of('0') != count.npos) {
    item.remove_prefix(star + 1);
  }
  return item;
}

[[noreturn]] void fail_not(std::string_view text, const char* what) {
  throw ArgumentError("\"" + std::string(text) + "\" does not read as " + what);
}

template <class Real>
Real read_real_item(std::string_view text, std::string_view item) {
  Real value = 0;
  if (item.empty() || !ftn::parse_real(item, value)) fail_not(text, "a real number");
  // An overflow reads as an infinity; only a spelled-out infinity may.
  if (std::isinf(value) && item.find_first_of("Ii") == std::string_view::npos) {
    fail_not(text, sizeof(Real) == 4 ? "a real number within the range of 32-bit reals"
                                     : "a real number within the range of 64-bit reals");
  }
  return value;
}

void check_decimals(int decimals) {
  if (decimals < 0 || decimals > max_decimals) {
    throw ArgumentError("number of decimals must be 0 to 243, not " + integer_to_text(decimals));
  }
}

template <class Int>
std::string decimal_text(Int value) {
  // 24 characters suffice for 64-bit values, whose longest text, -9223372036854775808, has 20, so
  // to_chars cannot run out of room. It writes no terminating null; result.ptr marks the end.
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

}  // namespace

std::string shortest_text(double value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

double text_to_double(std::string_view text) {
  if (trim_blanks(text).empty()) return blank_text_value;
  return read_real_item<double>(text, first_item(text));
}

float text_to_real(std::string_view text) {
  if (trim_blanks(text).empty()) return static_cast<float>(blank_text_value);
  return read_real_item<float>(text, first_item(text));
}

std::int32_t text_to_integer(std::string_view text) {
  // The views below point into this string, so it must outlive them.
  const std::string cleaned = clean_text(text);
  std::string_view digits = cleaned;
  // A missing blank or point gives npos, which keeps the whole rest. "12.75 m" is cut to "12.75",
  // then to "12".
  digits = digits.substr(0, digits.find(' '));
  digits = digits.substr(0, digits.find('.'));
  if (digits.empty()) return 0;
  const std::string_view item = first_item(digits);
  // Parsed in 64 bits so that a value just past the 32-bit range is seen and refused instead of
  // wrapping in the cast.
  std::int64_t value = 0;
  if (item.empty() || !ftn::parse_integer(item, value)) fail_not(text, "an integer");
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    fail_not(text, "a 32-bit integer");
  }
  return static_cast<std::int32_t>(value);
}

// The fields are right-adjusted and never end in a blank.
std::string double_to_text(double value) {
  return std::string(trim_blanks(ftn::format_scientific(value, scientific_width, 16)));
}

std::string double_to_text(double value, int decimals) {
  check_decimals(decimals);
  // For 2 decimals the field is 14 wide: 3 for the point and decimals, 11 for the sign and whole
  // digits.
  return std::string(trim_blanks(ftn::format_fixed(value, decimals + 12, decimals)));
}

std::string real_to_text(float value) {
  // Widening is exact, so the digits show what the float holds: 0.1f gives
  // "1.0000000149011612E-01".
  return double_to_text(static_cast<double>(value));
}

std::string real_to_text(float value, int decimals) {
  return double_to_text(static_cast<double>(value), decimals);
}

std::string integer_to_text(std::int32_t value) {
  return decimal_text(value);
}

std::string int_to_text(std::int32_t value) {
  return decimal_text(value);
}

std::string integer8_to_text(std::int64_t value) {
  return decimal_text(value);
}

}  // namespace vorozo
