// Names of the files of a results set: stem + extension. Sets copied through
// systems that lower-case names carry their extensions in lower case, so a
// reader falls back on that form when only it exists.
#pragma once

#include <string>
#include <string_view>

#include "core/binary_file.hpp"

namespace vorozo::results {

// stem + extension, or stem + the extension in lower case when only that
// file exists.
std::string existing_file_name(std::string_view stem, std::string_view extension);

// The file of existing_file_name opened for reading, found by opening
// rather than by testing first. When neither form exists: IoError naming
// stem + extension, or a closed file when missing_allowed.
BinaryFile open_existing_file(std::string_view stem, std::string_view extension,
                              bool missing_allowed = false);

}  // namespace vorozo::results
