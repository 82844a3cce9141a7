// Linear cell numbers, small per-cell codes, byte coding of reals, gap
// filling of series and the header of binary PPM pictures.
//
// Cell (i, j) of a grid with nx columns has the linear number
// k = (j - 1) nx + i, 1-based, i varying fastest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"

namespace vorozo {

namespace detail {
[[noreturn]] void throw_bad_row_length(std::int64_t nx);
}

inline std::int32_t ij_to_index(std::int32_t i, std::int32_t j, std::int32_t nx) noexcept {
  return (j - 1) * nx + i;
}

inline std::int64_t ij_to_index_8(std::int32_t i, std::int32_t j, std::int32_t nx) noexcept {
  return (static_cast<std::int64_t>(j) - 1) * nx + i;
}

// 1-based byte position of cell (i, j)'s 4-byte value in a raw file that
// stores one such value per cell, row after row.
inline std::int64_t ij_to_quad_index(std::int32_t i, std::int32_t j, std::int32_t nx) noexcept {
  return 4 * ij_to_index_8(i, j, nx) - 3;
}

// Inverse of ij_to_index for k from 1 to nx ny. nx must be positive
// (ArgumentError otherwise); k <= 0 follows the same arithmetic.
inline void index_to_ij(std::int32_t k, std::int32_t nx, std::int32_t& i, std::int32_t& j) {
  if (nx <= 0) detail::throw_bad_row_length(nx);
  i = k % nx;
  if (i == 0) i = nx;
  j = (k - i) / nx + 1;
}

inline void index8_to_ij(std::int64_t k, std::int32_t nx, std::int32_t& i, std::int32_t& j) {
  if (nx <= 0) detail::throw_bad_row_length(nx);
  std::int64_t r = k % nx;
  if (r == 0) r = nx;
  i = static_cast<std::int32_t>(r);
  j = static_cast<std::int32_t>((k - r) / nx + 1);
}

// (remainder of k by nx, with the sign of k; (k - s) / nx toward zero), with
// no adjustment of a zero remainder.
inline std::pair<std::int32_t, std::int32_t> index_to_ij_offset(std::int32_t k, std::int32_t nx,
                                                                std::int32_t s) {
  if (nx <= 0) detail::throw_bad_row_length(nx);
  return {k % nx, (k - s) / nx};
}

// Flags of a small code: for codes 0 to 15 (63), flag n (at [n - 1]) is bit
// n - 1. Larger codes set every flag, negative codes none.
std::array<bool, 4> decode_flags_4(std::int8_t code) noexcept;
std::array<bool, 6> decode_flags_6(std::int8_t code) noexcept;

// Byte coding of reals. Without statistics, values 0..1 map to codes
// -127..127. With statistics (2 or 3 elements, filled here: smallest and
// largest non-zero value, and with 3 a split value), -127 marks an exact zero
// and other values map to -126..126. Codes outside the byte range saturate;
// a quotient that is not a number gives 0. Fewer than 2 statistics:
// ArgumentError.
std::vector<std::int8_t> encode_byte_values(std::span<const double> values,
                                            std::span<double> statistics = {});

// The inverse mapping, then the values are divided by their sum so that they
// add up to 1 (left as they are when the sum is 0).
std::vector<double> decode_byte_values(std::span<const std::int8_t> codes,
                                       std::span<const double> statistics = {});

// Replaces each run of NaN values among the first n elements (element p at
// series[(p - 1) stride]) by the straight line between its two neighbours. A
// run that reaches the end, and a run at the start, stay NaN.
void fill_nan_gaps(double* series, std::int64_t n, std::ptrdiff_t stride = 1);
inline void fill_nan_gaps(std::span<double> series) {
  fill_nan_gaps(series.data(), static_cast<std::int64_t>(series.size()));
}

// Header of a binary PPM picture: magic word, width, height and largest
// colour value, separated by any white space, with comments ("#" to the end
// of its line) between them, and one white-space byte before the pixels.
// The four texts are kept cut to 7 characters; the numbers are kept whole.
struct PpmHeader {
  std::string magic;
  std::string width;
  std::string height;
  std::string max_value;
  // Bytes before the pixels: the pixels start at byte offset length. 0 when
  // the header is not complete.
  std::int32_t length = 0;
  // The four fields and the white-space byte after them were found.
  bool complete = false;
  // Width, height and largest value in full; -1 when the text is not a plain
  // decimal number up to 2147483647.
  std::int64_t columns = -1;
  std::int64_t rows = -1;
  std::int64_t max_sample = -1;
};

// From the first bytes of the file, as many as given.
PpmHeader parse_ppm_header(std::string_view first_bytes);
// Reads the first bytes of an open file, enough for any header up to 64 KiB
// of comments, and leaves it open. IoError naming the file when it cannot be
// read or is empty.
PpmHeader read_ppm_header(BinaryFile& file);
PpmHeader read_ppm_header(const std::string& path);

}  // namespace vorozo
