/*
 * Finds a results file from its stem and extension, trying the extension as given before its
 * lower-case form, either by testing for the file or by opening it.
 */
#include "results/file_names.hpp"

#include "core/file_system.hpp"
#include "core/text.hpp"

namespace vorozo::results {

std::string existing_file_name(std::string_view stem, std::string_view extension) {
  std::string upper = std::string(stem) + std::string(extension);
  if (file_exists(upper)) return upper;
  std::string lower = std::string(stem) + to_lower(extension);
  if (lower != upper && file_exists(lower)) return lower;
  return upper;
}

BinaryFile open_existing_file(std::string_view stem, std::string_view extension,
                              bool missing_allowed) {
  std::string upper = std::string(stem) + std::string(extension);
  BinaryFile file = BinaryFile::open_if_exists(upper);
  if (file.is_open()) return file;
  std::string lower = std::string(stem) + to_lower(extension);
  // An extension already in lower case would give the same name twice, so the second try is
  // skipped.
  if (lower != upper) {
    file = BinaryFile::open_if_exists(std::move(lower));
    if (file.is_open()) return file;
  }
  if (missing_allowed) return file;
  return BinaryFile(std::move(upper), BinaryFile::Mode::read);
}

}  // namespace vorozo::results
