/*
 * Cleans, pads, case-folds and searches short texts such as file and folder names. The trimming
 * and quote-stripping helpers work on views into the caller's characters; functions returning
 * std::string build their copy from such a view. clean_text, clean_text_quoted and unquote_text
 * share strip_quotes and with_folder_form, differing in the trimming before and the quoting after.
 */
#include "core/text.hpp"

#include "core/path.hpp"

namespace vorozo {
namespace {

constexpr bool is_quote(char c) noexcept {
  return c == '\'' || c == '"';
}

std::string_view trim_leading_blanks(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Steps shared by clean_text and unquote_text once the text is positioned:
// leading apostrophes, then leading double quotes (apostrophes are not looked
// at again), then the trailing run of quotes of either kind. A blank ends the
// trailing run.
std::string_view strip_quotes(std::string_view text) noexcept {
  while (!text.empty() && text.front() == '\'') text = trim_leading_blanks(text.substr(1));
  while (!text.empty() && text.front() == '"') text = trim_leading_blanks(text.substr(1));
  // Blanks behind the last quote would stop the loop below at once. The loop itself ends at a
  // blank: a' ' loses its last quote, then the blank, and comes out as a'.
  text = trim_trailing_blanks(text);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  return trim_trailing_blanks(text);
}

std::string with_folder_form(std::string_view body, bool directory) {
  std::string result;
  // An empty body stays empty even for a folder, so a missing name does not become a bare
  // separator; body.back() also needs that test first.
  const bool add_separator = directory && !body.empty() && !is_path_separator(body.back());
  result.reserve(body.size() + (add_separator ? 1 : 0));
  result.append(body);
  if (add_separator) result.push_back(path_separator);
  return result;
}

}  // namespace

std::string_view trim_blanks(std::string_view text) noexcept {
  return trim_trailing_blanks(trim_leading_blanks(text));
}

std::string_view trim_trailing_blanks(std::string_view text) noexcept {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string pad_text(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

std::string clean_text(std::string_view text, bool directory) {
  return with_folder_form(strip_quotes(trim_blanks(text)), directory);
}

std::string clean_text_quoted(std::string_view text, bool directory, bool quoted) {
  const std::string_view body = strip_quotes(trim_blanks(text));
  if (body.empty() || !quoted) return with_folder_form(body, directory);
  std::string result = "\"";
  // The separator goes inside the quotes: dir becomes "dir/".
  result += with_folder_form(body, directory);
  result += '"';
  return result;
}

// The stripped view points into `text` itself; with_folder_form builds a separate string from it
// before the assignment overwrites those characters.
void unquote_text(std::string& text, bool directory) {
  // No left adjustment: a quote counts as leading only in the first column.
  text = with_folder_form(strip_quotes(text), directory);
}

char upper_char(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

char lower_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string to_upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upper_char(c);
  return result;
}

std::string to_lower(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = lower_char(c);
  return result;
}

std::string remove_blanks(std::string_view text) {
  // The cut comes before inner blanks are dropped, so they count towards the 255: letters
  // separated by single blanks keep at most 128.
  const std::string_view kept = trim_leading_blanks(text).substr(0, text_field_length);
  std::string result;
  result.reserve(kept.size());
  for (const char c : kept) {
    if (c != ' ') result.push_back(c);
  }
  return result;
}

std::int32_t count_occurrences(std::string_view text, std::string_view pattern) noexcept {
  // An empty pattern matches without advancing, so the loop below would never end.
  if (pattern.empty()) return 0;
  std::int32_t count = 0;
  for (std::size_t at = text.find(pattern); at != std::string_view::npos;
       at = text.find(pattern, at + pattern.size())) {
    ++count;
  }
  return count;
}

std::string replace_first_c_by_99(std::string_view text) {
  // A capital wins even behind a small letter: "cC" gives "c99".
  std::size_t at = text.find('C');
  if (at == std::string_view::npos) at = text.find('c');
  if (at == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size() + 1);
  result.append(text.substr(0, at));
  result.append("99");
  result.append(text.substr(at + 1));
  return result;
}

}  // namespace vorozo
