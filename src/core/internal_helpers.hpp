// Small helpers that several areas of the library share. Not part of the
// library's interface: a file takes the ones it uses into its own
// unnamed namespace with a using-declaration.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"

namespace vorozo::detail {

// The low eight bits of value as a byte, so that 255 reads as -1.
inline std::int8_t low_byte(std::int32_t value) noexcept {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// value within the range of a 32-bit integer.
inline std::int32_t saturated(std::int64_t value) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A count as a size; a negative count holds nothing.
inline std::size_t extent(std::int32_t n) noexcept {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// A byte read from a file as a wider integer, refused with the file's line
// when it does not fit.
inline std::int8_t checked_byte(std::int32_t value, const char* what, const std::string& path,
                                long line) {
  if (value < -128 || value > 127) {
    throw FileContentError(
        path, line, std::string(what) + " " + std::to_string(value) + " is outside -128..127");
  }
  return static_cast<std::int8_t>(value);
}

// A record's error with the record's number (from 1) before its reason.
inline FileContentError record_error(const std::string& path, std::int64_t record,
                                     const FileContentError& e) {
  return FileContentError(path, e.line(), "record " + std::to_string(record) + ": " + e.reason());
}

// One statement of a list-directed file; its end is the file's error.
template <class... T>
void read_record(ftn::ListReader& reader, const std::string& what, T&... items) {
  if (!reader.read(items...)) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           "the file ends before " + what);
  }
}

// A message, then a pause "until the operator presses Enter": a line
// already waiting is taken, and nothing is waited for.
inline void write_and_pause(std::string_view message) {
  console().write_line(message);
  console().ask("");
}

// A message, then a pause that waits for the operator's line while input
// is open (the end of input goes on).
inline void write_and_wait(std::string_view message) {
  console().write_line(message);
  console().ask_and_wait("");
}

}  // namespace vorozo::detail
