// The library's one exception type. Where a model "stops the run", the code
// writes what the run writes (console, log) and then throws one of these;
// the library never ends its host process.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorozo {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be opened, read or written.
class IoError : public Error {
 public:
  IoError(std::string file, const std::string& what);
  const std::string& file() const noexcept { return file_; }

 private:
  std::string file_;
};

// A file was read but its content is not what the format says.
// line is 1-based; 0 when the place is not a line.
class FileContentError : public Error {
 public:
  FileContentError(std::string file, long line, const std::string& what);
  const std::string& file() const noexcept { return file_; }
  long line() const noexcept { return line_; }
  // What is wrong, without the file and line: for a caller that names the
  // place again in its own terms ("record 3: ...").
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string file_;
  long line_;
  std::string reason_;
};

// A caller passed a value outside what the operation accepts.
class ArgumentError : public Error {
 public:
  explicit ArgumentError(const std::string& message) : Error(message) {}
};

// A number read where only a finite one has a meaning (a coordinate, an
// origin, a bound, a cell size): an overflowing "1e380", "inf" or "nan"
// there is a FileContentError naming the file, the line and the number's
// role ("origx is not a finite number: inf"), before it reaches a sort, a
// bound or an index.
void require_finite(const std::string& file, long line, std::string_view what, double value);

}  // namespace vorozo
