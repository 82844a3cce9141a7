/*
 * Builds the texts of the error types, and checks that numbers read from a file are finite. The
 * place goes in front of each message, while file, line and reason are also kept apart for
 * callers.
 */
#include "core/error.hpp"

#include <cmath>
#include <utility>

namespace vorozo {

IoError::IoError(std::string file, const std::string& what)
    : Error(file.empty() ? what : file + ": " + what), file_(std::move(file)) {}

static std::string located(const std::string& file, long line, const std::string& what) {
  std::string text = file;
  // A line of 0 or less is left out, so the text reads "a.txt:7: bad" with a line and "a.txt: bad"
  // without; an empty file name with no line leaves only the message.
  if (line > 0) text.append(":").append(std::to_string(line));
  if (!text.empty()) text.append(": ");
  return text.append(what);
}

FileContentError::FileContentError(std::string file, long line, const std::string& what)
    : Error(located(file, line, what)), file_(std::move(file)), line_(line), reason_(what) {}

void require_finite(const std::string& file, long line, std::string_view what, double value) {
  if (std::isfinite(value)) return;
  const char* text = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  throw FileContentError(file, line, std::string(what) + " is not a finite number: " + text);
}

}  // namespace vorozo
