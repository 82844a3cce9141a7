#include "core/error.hpp"

#include <utility>

namespace vorozo {

IoError::IoError(std::string file, const std::string& what)
    : Error(file.empty() ? what : file + ": " + what), file_(std::move(file)) {}

static std::string located(const std::string& file, long line, const std::string& what) {
  std::string where = file;
  if (line > 0) where += ":" + std::to_string(line);
  return where.empty() ? what : where + ": " + what;
}

FileContentError::FileContentError(std::string file, long line, const std::string& what)
    : Error(located(file, line, what)), file_(std::move(file)), line_(line) {}

}  // namespace vorozo
