/*
 * Packs reals into signed bytes and back, unpacks flag codes, bridges NaN runs in series and
 * splits PPM headers into fields. Encoder and decoder share the layout of the statistics and the
 * code for an exact zero, so the array one fills must reach the other unchanged. The PPM readers
 * load one block from the start of the file and pass it to a parser that works on bytes alone. Too
 * few statistics raise ArgumentError, while a header cut short comes back with complete still
 * false.
 */
#include "core/codes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorozo {

namespace detail {
void throw_bad_row_length(std::int64_t nx) {
  throw ArgumentError("linear cell index: the row length must be positive, got " +
                      std::to_string(nx));
}
}  // namespace detail

namespace {

// Flags from the highest down: a flag is set when what is left of the code
// reaches its bit's weight; the lowest takes any positive rest, so codes past
// the top set every flag.
template <std::size_t N>
std::array<bool, N> decode_flags(std::int8_t code) noexcept {
  // With four flags, code 5 fails 8, passes 4 leaving 1, fails 2, and the rest sets flag 0. Code
  // 20 leaves 12, 8 and 6 in turn, so all four are set. A negative code passes no test.
  std::array<bool, N> flags{};
  int c = code;
  for (std::size_t n = N - 1; n >= 1; --n) {
    const int step = 1 << n;
    flags[n] = c >= step;
    if (flags[n]) c -= step;
  }
  flags[0] = c > 0;
  return flags;
}

// Lies just outside the -126..126 used with statistics, so no scaled value can collide with it.
// Without statistics -127 is an ordinary code, that of the value 0.
constexpr std::int8_t kZeroCode = -127;

// A quotient truncated toward zero and kept within [-limit, limit]; NaN is 0.
std::int8_t to_code(double q, double limit) {
  // NaN must be caught first: it would pass through clamp, and converting it to an integer is
  // undefined. The clamp then makes the cast fit, infinities included.
  if (std::isnan(q)) return 0;
  q = std::clamp(std::trunc(q), -limit, limit);
  return static_cast<std::int8_t>(q);
}

void require_statistics(std::size_t size) {
  if (size < 2) {
    throw ArgumentError("byte coding: the statistics need at least 2 elements, got " +
                        std::to_string(size));
  }
}

}  // namespace

std::array<bool, 4> decode_flags_4(std::int8_t code) noexcept {
  return decode_flags<4>(code);
}

std::array<bool, 6> decode_flags_6(std::int8_t code) noexcept {
  return decode_flags<6>(code);
}

std::vector<std::int8_t> encode_byte_values(std::span<const double> values,
                                            std::span<double> statistics) {
  std::vector<std::int8_t> codes(values.size());
  if (statistics.empty()) {
    // 0 gives -127, 0.5 gives 0 and 1 gives 127; 0.75 gives 63.5, cut to 63.
    for (std::size_t k = 0; k < values.size(); ++k)
      codes[k] = to_code((values[k] - 0.5) * 254.0, 127.0);
    return codes;
  }
  require_statistics(statistics.size());

  // The limits start inverted so that the first non-zero number replaces both. NaN fails the
  // comparisons inside min and max and leaves them unchanged. With zeros alone the inverted limits
  // are stored and each code is kZeroCode.
  double smallest = std::numeric_limits<double>::max();
  double largest = -std::numeric_limits<double>::max();
  for (const double v : values) {
    if (v != 0.0) {
      smallest = std::min(smallest, v);
      largest = std::max(largest, v);
    }
  }
  statistics[0] = smallest;
  statistics[1] = largest;

  if (statistics.size() == 3) {
    // For values that add up to 1 the split equals the sum of their squares, the mean weighted by
    // the values themselves: 0.2, 0.3 and 0.5 give 0.2 + 0.03 + 0.15 = 0.38. Then 0.2 maps to -126
    // and 0.5 to 126.
    double sum = 0.0;
    for (const double v : values) sum += (v - smallest) * v;
    const double split = smallest + sum;
    statistics[2] = split;
    for (std::size_t k = 0; k < values.size(); ++k) {
      const double v = values[k];
      if (v == 0.0) {
        codes[k] = kZeroCode;
      } else if (v < split) {
        codes[k] = to_code(((v - smallest) / (split - smallest) - 1.0) * 126.0, 126.0);
      } else {
        // When all non-zero values are equal, split equals largest and 0 / 0 is NaN, coded 0;
        // decoding 0 returns the split, which is that value.
        codes[k] = to_code((v - split) / (largest - split) * 126.0, 126.0);
      }
    }
  } else {
    for (std::size_t k = 0; k < values.size(); ++k) {
      const double v = values[k];
      codes[k] = v == 0.0 ? kZeroCode
                          : to_code(((v - smallest) / (largest - smallest) - 0.5) * 252.0, 126.0);
    }
  }
  return codes;
}

std::vector<double> decode_byte_values(std::span<const std::int8_t> codes,
                                       std::span<const double> statistics) {
  std::vector<double> values(codes.size());
  if (statistics.empty()) {
    // Encoding truncates toward code 0, so before the final scaling a value in 0..1 comes back
    // less than one step of 1/254 nearer to 0.5.
    for (std::size_t k = 0; k < codes.size(); ++k) values[k] = codes[k] / 254.0 + 0.5;
  } else {
    require_statistics(statistics.size());
    const double smallest = statistics[0], largest = statistics[1];
    if (statistics.size() == 3) {
      const double split = statistics[2];
      for (std::size_t k = 0; k < codes.size(); ++k) {
        const double c = codes[k];
        // Must be tested before the sign, because the zero code is negative too and would decode
        // to a value beyond smallest.
        if (codes[k] == kZeroCode) {
          values[k] = 0.0;
        } else if (c < 0.0) {
          values[k] = smallest + (c / 126.0 + 1.0) * (split - smallest);
        } else {
          values[k] = split + c / 126.0 * (largest - split);
        }
      }
    } else {
      for (std::size_t k = 0; k < codes.size(); ++k) {
        values[k] = codes[k] == kZeroCode
                        ? 0.0
                        : (codes[k] / 252.0 + 0.5) * (largest - smallest) + smallest;
      }
    }
  }

  // The result holds shares, not the original magnitudes: three codes of 0 without statistics
  // decode to 0.5 each, sum to 1.5 and end as 1/3 each.
  double sum = 0.0;
  for (const double v : values) sum += v;
  if (sum != 0.0) {
    for (double& v : values) v /= sum;
  }
  return values;
}

void fill_nan_gaps(double* series, std::int64_t n, std::ptrdiff_t stride) {
  if (n <= 1) return;
  // Positions count from 1; a stride of nx walks down one column of a grid stored row after row.
  const auto at = [&](std::int64_t p) -> double& { return series[(p - 1) * stride]; };
  std::int64_t pos = 1;
  while (pos <= n) {
    std::int64_t p = pos;
    while (p <= n && !std::isnan(at(p))) ++p;
    if (p >= n) return;  // no gap, or a single NaN at the end
    std::int64_t q = p + 1;
    while (q < n && std::isnan(at(q))) ++q;
    // A leading run has no value before it and keeps its NaN values.
    if (p > 1) {
      // For 1, NaN, NaN, 4, p is 2, q is 4 and span is 3, so the weights 1/3 and 2/3 give 2 and 3.
      // If the run reaches the end, q stops at n, after is itself NaN, and the blend writes NaN
      // over NaN.
      const double before = at(p - 1), after = at(q);
      const double span = static_cast<double>(q - p + 1);
      for (std::int64_t t = 1; t <= q - p; ++t) {
        const double w = static_cast<double>(t) / span;
        at(p - 1 + t) = (1.0 - w) * before + w * after;
      }
    }
    pos = q + 1;
  }
}

namespace {

constexpr std::size_t kPpmField = 7;
constexpr std::size_t kPpmMostBytes = 1 << 16;

bool ppm_blank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::int64_t ppm_number(std::string_view token) noexcept {
  // Ten digits cover the largest accepted number and cannot overflow 64 bits. Longer tokens are
  // refused even when the extra digits are leading zeros.
  if (token.empty() || token.size() > 10) return -1;
  std::int64_t v = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= 2147483647 ? v : -1;
}

}  // namespace

PpmHeader parse_ppm_header(std::string_view bytes) {
  PpmHeader header;
  std::size_t p = 0;
  const std::size_t n = bytes.size();
  // The next token, after white space and comments; "" at the end.
  const auto token = [&]() -> std::string_view {
    for (;;) {
      while (p < n && ppm_blank(bytes[p])) ++p;
      if (p >= n || bytes[p] != '#') break;
      while (p < n && bytes[p] != '\n' && bytes[p] != '\r') ++p;
    }
    // A token also ends at "#", so "640#note" yields 640 and the next call skips the comment.
    const std::size_t start = p;
    while (p < n && !ppm_blank(bytes[p]) && bytes[p] != '#') ++p;
    return bytes.substr(start, p - start);
  };
  std::string* const texts[] = {&header.magic, &header.width, &header.height, &header.max_value};
  // Full tokens are kept beside the cut texts, so a width of 12345678 is stored as "1234567" in
  // the text but whole in columns.
  std::string_view tokens[4];
  for (int k = 0; k < 4; ++k) {
    tokens[k] = token();
    // Texts found so far are kept, while the numbers stay -1 and length 0.
    if (tokens[k].empty()) return header;
    *texts[k] = std::string(tokens[k].substr(0, kPpmField));
  }
  header.columns = ppm_number(tokens[1]);
  header.rows = ppm_number(tokens[2]);
  header.max_sample = ppm_number(tokens[3]);
  // Exactly one byte is skipped, as the first pixel byte may itself look like white space. For
  // "P6\n2 2\n255\n" p is 10 and length 11.
  if (p < n && ppm_blank(bytes[p]) && p + 1 <= 2147483647) {
    header.complete = true;
    header.length = static_cast<std::int32_t>(p + 1);
  }
  return header;
}

PpmHeader read_ppm_header(BinaryFile& file) {
  std::string bytes(kPpmMostBytes, '\0');
  const std::size_t got = file.read_some_at(0, bytes.data(), bytes.size());
  if (got == 0) throw IoError(file.path(), "empty file, no PPM header");
  // Drops the unread zero bytes after a short file, which would otherwise be taken as token
  // characters.
  bytes.resize(got);
  return parse_ppm_header(bytes);
}

PpmHeader read_ppm_header(const std::string& path) {
  BinaryFile file(path, BinaryFile::Mode::read);
  return read_ppm_header(file);
}

}  // namespace vorozo
