// Text and path strings: the canonical form of names (quotes and blanks
// removed, folders ending in a separator), joining folder and file names,
// and a few small text operations.
//
// Texts are std::string without blank padding. A blank is the space
// character only (a TAB is not a blank). The quotation marks are the
// apostrophe and the double quotation mark.
//
// Paths are joined with "/". When a path is split or tested for its folder
// terminator, "\" counts as a separator too, so names written with either
// keep working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorozo {

// Width of the name and value fields of files and of fixed-width records.
inline constexpr std::size_t text_field_length = 255;

// The character a folder is joined to its names with.
inline constexpr char path_separator = '/';

// "/" or "\".
constexpr bool is_path_separator(char c) noexcept {
  return c == '/' || c == '\\';
}

// The text without its leading and trailing blanks (Fortran's TRIM(ADJUSTL())).
std::string_view trim_blanks(std::string_view text) noexcept;
// The text without its trailing blanks (Fortran's TRIM()).
std::string_view trim_trailing_blanks(std::string_view text) noexcept;
// The text as a field of `width` characters: cut, or padded with blanks.
std::string pad_text(std::string_view text, std::size_t width);

// The canonical form of a name: blanks around it removed, then leading
// apostrophes, then leading double quotes, then the trailing run of quotes
// of either kind. With `directory`, a non-empty result that does not end in
// "/" or "\" receives a "/". A text that cleans to nothing gives "".
std::string clean_text(std::string_view text, bool directory = false);

// clean_text, and with `quoted` a non-empty result is enclosed in double
// quotation marks (names handed to an external program's argument list).
std::string clean_text_quoted(std::string_view text, bool directory = false, bool quoted = false);

// clean_text's quote removal and folder form applied in place, without the
// left adjustment first: a quote behind leading blanks stays. The result has
// no trailing blanks.
void unquote_text(std::string& text, bool directory = false);

// clean_text(folder, directory) followed by clean_text(name). A blank folder
// gives the cleaned name alone, a blank name the cleaned folder with its "/".
std::string concat_path(std::string_view folder, std::string_view name);

// clean_text(first) followed by clean_text(second): stems and extensions.
std::string concat_clean_texts(std::string_view first, std::string_view second);

// Every blank removed from the first 255 characters of the text after its
// leading blanks.
std::string remove_blanks(std::string_view text);

// Non-overlapping occurrences of pattern in the whole text; 0 for an empty
// pattern.
std::int32_t count_occurrences(std::string_view text, std::string_view pattern) noexcept;

// The first "C" replaced by "99", or when there is none the first "c"; the
// text unchanged when it holds neither.
std::string replace_first_c_by_99(std::string_view text);

}  // namespace vorozo
