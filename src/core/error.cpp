#include "core/error.hpp"

#include <utility>

namespace vorozo {

IoError::IoError(std::string file, const std::string& what)
    : Error(file.empty() ? what : file + ": " + what), file_(std::move(file)) {}

static std::string located(const std::string& file, long line, const std::string& what) {
  std::string text = file;
  if (line > 0) text.append(":").append(std::to_string(line));
  if (!text.empty()) text.append(": ");
  return text.append(what);
}

FileContentError::FileContentError(std::string file, long line, const std::string& what)
    : Error(located(file, line, what)), file_(std::move(file)), line_(line) {}

}  // namespace vorozo
