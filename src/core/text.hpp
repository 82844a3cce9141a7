// Text strings: the canonical form of names (quotes and blanks removed,
// folders ending in a separator), case conversion, and a few small text
// operations. Joining and splitting of file names are in path.hpp.
//
// Texts are std::string without blank padding. A blank is the space
// character only (a TAB is not a blank). The quotation marks are the
// apostrophe and the double quotation mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorozo {

// Width of the name and value fields of files and of fixed-width records.
inline constexpr std::size_t text_field_length = 255;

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

// Case folding touches only the 26 ASCII letters; "_" maps to itself.
char upper_char(char c) noexcept;
char lower_char(char c) noexcept;
// Same length as the text.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);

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
