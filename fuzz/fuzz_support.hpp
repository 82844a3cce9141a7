// What the fuzz targets share: the input as a file for readers that take a
// path, the rule that only the library's own errors may leave a reader, and a
// check that stops the run when a write-then-read gives back something else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/process.hpp"

namespace vorozo::fuzz {

inline std::string_view bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process, removed at its end.
inline const TemporaryDirectory& folder() {
  static const TemporaryDirectory dir("vorozo-fuzz-");
  return dir;
}

// Removes every file of the process's folder.
inline void clear_folder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder().path(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Writes the bytes to `name` in the process's folder and returns its path.
// The name matters to readers that choose the format by extension.
// The fuzz folder as the current directory for one input, for readers
// that name files relative to it; put back after, since the replay of
// every target shares one process.
struct InFolder {
  std::filesystem::path saved = std::filesystem::current_path();
  InFolder() { std::filesystem::current_path(folder().path()); }
  ~InFolder() {
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

inline std::string file_with(std::string_view content, std::string_view name = "input") {
  std::string path = folder().file(name);
  write_binary_file(path, content);
  return path;
}

// Stops the run with the message: libFuzzer keeps the input that did it.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "fuzz target failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void check(bool ok, std::string_view what) {
  if (!ok) fail(what);
}

// Runs the reader: vorozo::Error is the answer to a bad input, any other
// exception is a finding.
template <class Reader>
void accept_errors(Reader&& reader) {
  try {
    reader();
  } catch (const Error&) {
  } catch (const std::exception& e) {
    fail(std::string("a standard exception left the library: ") + e.what());
  } catch (...) {
    fail("an unknown exception left the library");
  }
}

// What a writer makes of what a reader read must read again, and the second
// writing must give the same bytes: nothing the writer puts in a file is lost
// or changed by reading it back. write(path, object) writes the object read
// by read(path, object) to path; the copies' names end with extension, for
// readers that go by it.
//
// With settle, what was read is first written and read once more: for a
// format that cannot say everything its reader accepts (an open polyline
// ending where it starts reads back closed), the check starts from there.
template <class Object, class Read, class Write>
void check_write_read(const std::string& input, Read read, Write write, std::string_view what,
                      std::string_view extension = "", bool settle = false) {
  Object read_first;
  read(input, read_first);
  Object settled;
  Object* start = &read_first;
  if (settle) {
    const std::string path = folder().file("settled" + std::string(extension));
    write(path, read_first);
    read(path, settled);
    start = &settled;
  }
  Object& first = *start;
  const std::string once = folder().file("once" + std::string(extension));
  write(once, first);
  Object second;
  try {
    read(once, second);
  } catch (const Error& e) {
    fail(std::string(what) + " written does not read back: " + e.what());
  }
  const std::string twice = folder().file("twice" + std::string(extension));
  write(twice, second);
  check(read_binary_file(once) == read_binary_file(twice),
        std::string(what) + " written, read and written again changes");
}

// check_write_read, and more: the object read back from the written file
// must be the object first read, as same(first, back) compares them (values,
// names, counts). A writer that always drops the same thing writes the same
// bytes twice; this shows the loss.
template <class Object, class Read, class Write, class Same>
void check_read_back(const std::string& input, Read read, Write write, Same same,
                     std::string_view what, std::string_view extension = "") {
  Object first;
  read(input, first);
  const std::string once = folder().file("once" + std::string(extension));
  write(once, first);
  Object back;
  try {
    read(once, back);
  } catch (const Error& e) {
    fail(std::string(what) + " written does not read back: " + e.what());
  }
  check(same(first, back), std::string(what) + " written reads back as another");
  const std::string twice = folder().file("twice" + std::string(extension));
  write(twice, back);
  check(read_binary_file(once) == read_binary_file(twice),
        std::string(what) + " written, read and written again changes");
}

// The same for a format that rounds what it writes (coordinates with six
// decimals): the object first written and read back is close(first, settled)
// to the one first read, within what the format keeps; from there on, what
// is written reads back exactly: same(settled, back).
template <class Object, class Read, class Write, class Close, class Same>
void check_read_back_settled(const std::string& input, Read read, Write write, Close close,
                             Same same, std::string_view what, std::string_view extension = "") {
  Object first;
  read(input, first);
  const std::string path = folder().file("settled" + std::string(extension));
  write(path, first);
  Object settled;
  try {
    read(path, settled);
  } catch (const Error& e) {
    fail(std::string(what) + " written does not read back: " + e.what());
  }
  check(close(first, settled), std::string(what) + " written reads back as another");
  check_read_back<Object>(path, read, write, same, what, extension);
}

// Whether b is a, written with `decimals` decimals and read back: within
// half a unit of the last decimal, and the rounding of the arithmetic
// around it (on values up to `magnitude` too, a translation added before
// writing and taken away after reading). NaN is equal to itself.
inline bool close_to_decimals(double a, double b, int decimals, double magnitude = 0.0) {
  if (a == b) return true;
  if (a != a) return b != b;
  double unit = 0.5;
  for (int k = 0; k < decimals; ++k) unit /= 10.0;
  const double scale = (a < 0 ? -a : a) + (b < 0 ? -b : b) + 2 * magnitude;
  const double d = a > b ? a - b : b - a;
  return d <= unit * 1.000001 + scale * 4e-16;
}

}  // namespace vorozo::fuzz
