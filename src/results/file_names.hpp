// Names of the files of a results set: stem + extension. Sets copied through
// systems that lower-case names carry their extensions in lower case, so a
// reader falls back on that form when only it exists.
#pragma once

#include <string>
#include <string_view>

namespace vorozo::results {

// stem + extension, or stem + the extension in lower case when only that
// file exists.
std::string existing_file_name(std::string_view stem, std::string_view extension);

}  // namespace vorozo::results
