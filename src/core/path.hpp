// File names: cleaning, joining, splitting, and the name the operating system
// gets. Names are joined with "/"; "\" splits too, so names written with
// either keep working. A name is cleaned with clean_text (text.hpp): blanks
// and quotes around it removed, a folder ending in a separator.
//
// Only the file layer (binary_file, text_file, file_system, process) turns a
// name into its native form; everything else hands names on as they are.
#pragma once

#include <string>
#include <string_view>

namespace vorozo {

// The character a folder is joined to its names with.
inline constexpr char path_separator = '/';

// "/" or "\".
constexpr bool is_path_separator(char c) noexcept {
  return c == '/' || c == '\\';
}

// The name as the operating system gets it: trailing blanks removed and every
// "\" turned into "/".
std::string native_path(std::string_view name);

// clean_text(folder, directory) followed by clean_text(name). A blank folder
// gives the cleaned name alone, a blank name the cleaned folder with its "/".
std::string concat_path(std::string_view folder, std::string_view name);

// clean_text(first) followed by clean_text(second): stems and extensions.
std::string concat_clean_texts(std::string_view first, std::string_view second);

// Absolute: a network path ("\\server", "//server"), a drive path (":\" or
// ":/" anywhere), or a path beginning with a single "/". A single leading "\"
// and "C:x" are not absolute.
bool is_absolute_path(std::string_view path);

// From the last "." to the end, cut to 10 characters; "" when the name has no
// "." after its first character. The scan does not stop at separators:
// "C:/run.old/grid" gives ".old/grid".
std::string file_extension(std::string_view name);
// Up to and including the last separator; "" when there is none.
std::string file_directory(std::string_view path);
// After the last separator; the whole (left-adjusted) path when there is none.
std::string file_name_part(std::string_view path);
// The path without file_extension's characters, then cleaned (clean_text).
std::string file_without_extension(std::string_view path);

}  // namespace vorozo
