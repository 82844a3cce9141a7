/*
 * Stores typed values as bounded texts in a parameter group and converts them back when they are
 * asked for. The typed adders format the value, tag the comment and go through one common routine
 * that either appends or replaces; the getters share one lookup by name and one by position, each
 * given a conversion function. When a name occurs more than once, getters and replacing adds use
 * the last match, while setters change all matches. Where a value came from is kept with it, so a
 * failed conversion can blame either the file line or the caller.
 */
#include "parameters/param.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/internal_helpers.hpp"
#include "core/number_text.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

using detail::low_byte;

constexpr std::string_view kTrue = ".true.";
constexpr std::string_view kFalse = ".false.";

// The text match is exact, letter case included. Any other text, the false constant among them,
// goes to text_to_integer, and there only 1 counts as true.
bool logical_of(const std::string& value) {
  return trim_trailing_blanks(value) == kTrue || text_to_integer(value) == 1;
}

}  // namespace

// The cut comes before the trim: blanks that end up last because the text was cut at the field
// length are removed as well.
std::string param_text(std::string_view text) {
  return std::string(trim_trailing_blanks(text.substr(0, text_field_length)));
}

// Two names are equal when neither sorts before the other, so equality follows the same ordering
// rules as lexical_less.
bool same_param_name(std::string_view a, std::string_view b) {
  return !lexical_less(a, b, false) && !lexical_less(b, a, false);
}

// ---- Growth -----------------------------------------------------------------

void DYNAMIC_LIST_OF_PARAM::init_params(std::optional<int> step) {
  // Only an absent step gives 10; an explicit 0 is kept, and growth then follows the requested
  // amount alone.
  step_ = step.value_or(10);
  params_.clear();
  capacity_ = 0;
}

void DYNAMIC_LIST_OF_PARAM::append_params(int n) {
  if (n <= 0) return;
  const int new_count = count() + n;
  if (new_count > capacity_) {
    // capacity_ is a reported figure, separate from the vector's real storage. With count and
    // capacity 10 and step 10, adding 1 gives 20, while adding 25 gives 35.
    capacity_ += std::max(n, step_);
    // the storage at least doubles: appends stay linear whatever the step
    if (static_cast<std::size_t>(capacity_) > params_.capacity())
      params_.reserve(std::max(static_cast<std::size_t>(capacity_), 2 * params_.capacity()));
  }
  // Resizing may move the parameters, so references obtained from param() before this must not be
  // used afterwards.
  params_.resize(static_cast<std::size_t>(new_count));
}

ONE_PARAM& DYNAMIC_LIST_OF_PARAM::param(int i) {
  // The range check comes first because the index below is converted to an unsigned size, where
  // position 0 would become a huge number.
  if (i < 1 || i > count()) {
    throw ArgumentError("parameter position " + std::to_string(i) + " outside 1.." +
                        std::to_string(count()) + " in group \"" + name_ + "\"");
  }
  return params_[static_cast<std::size_t>(i - 1)];
}

const ONE_PARAM& DYNAMIC_LIST_OF_PARAM::param(int i) const {
  // The cast only serves to share the range check and its message; the other overload changes
  // nothing.
  return const_cast<DYNAMIC_LIST_OF_PARAM*>(this)->param(i);
}

// ---- Adders -----------------------------------------------------------------

void DYNAMIC_LIST_OF_PARAM::add_param(std::string_view value, OptText name, OptText comment,
                                      bool always_append, std::optional<char> type_letter,
                                      std::optional<std::int16_t> attribute_length, OptText json) {
  // An absent name is searched as an empty one, so a second nameless add replaces the last
  // nameless parameter unless always_append is set.
  const int found = find_param(name.value_or(std::string_view()));
  if (found == 0 || always_append) {
    append_params(1);
    ONE_PARAM& p = params_.back();
    p.value = param_text(value);
    p.was_read = false;
    p.name = name ? param_text(*name) : std::string();
    p.comment = comment ? param_text(*comment) : std::string();
    // Without a letter or length, a new parameter keeps the defaults of ONE_PARAM, 'C' and 0.
    if (type_letter) p.type_letter = *type_letter;
    if (attribute_length) p.attribute_length = *attribute_length;
    if (json) p.json = clean_text(*json);
    // An empty source marks the value as given by the program, so a later conversion failure is
    // reported as ArgumentError and not as a file error.
    p.source_file.clear();
    p.source_line = 0;
    return;
  }
  // Replacing keeps the stored name with its original letter case, and leaves was_read alone: a
  // value already asked for still counts as read.
  ONE_PARAM& p = params_[static_cast<std::size_t>(found - 1)];
  p.value = param_text(value);
  // The new value no longer comes from the file, so the old file and line must go or an error
  // would point at the wrong place.
  p.source_file.clear();
  p.source_line = 0;
  if (type_letter) p.type_letter = *type_letter;
  if (attribute_length) p.attribute_length = *attribute_length;
  if (comment) p.comment = param_text(*comment);
  if (json) p.json = clean_text(*json);
}

void DYNAMIC_LIST_OF_PARAM::add_typed(const std::string& text, std::string_view tag, OptText name,
                                      OptText comment, bool always_append,
                                      std::optional<char> type_letter,
                                      std::optional<std::int16_t> attribute_length, OptText json) {
  // The comment is taken as given, trailing blanks included, so a comment that
  // already fills the field keeps no tag.
  std::string tagged;
  // The tag is added before add_param cuts the text to 255 characters. A comment of 250 characters
  // with the 10-character tag " (integer)" thus keeps only " (int" of it.
  if (comment) {
    tagged.reserve(comment->size() + tag.size());
    tagged.append(*comment).append(tag);
  }
  // The comment is passed even when it is empty. A typed add without a comment therefore clears
  // the comment of the parameter it replaces, whereas add_param called without one keeps it.
  add_param(text, name.value_or(std::string_view()), std::string_view(tagged), always_append,
            type_letter, attribute_length, json);
}

void DYNAMIC_LIST_OF_PARAM::add_double_param(double value, OptText name, OptText comment,
                                             bool always_append, std::optional<char> type_letter,
                                             std::optional<std::int16_t> attribute_length,
                                             OptText json) {
  add_typed(double_to_text(value), " (double)", name, comment, always_append, type_letter,
            attribute_length, json);
}

void DYNAMIC_LIST_OF_PARAM::add_real_param(float value, OptText name, OptText comment,
                                           bool always_append, OptText json) {
  // This adder takes no letter or length, so a new parameter gets the defaults and a replaced one
  // keeps its own.
  add_typed(real_to_text(value), " (real)", name, comment, always_append, std::nullopt,
            std::nullopt, json);
}

void DYNAMIC_LIST_OF_PARAM::add_integer_param(std::int32_t value, OptText name, OptText comment,
                                              bool always_append, std::optional<char> type_letter,
                                              std::optional<std::int16_t> attribute_length,
                                              OptText json) {
  add_typed(integer_to_text(value), " (integer)", name, comment, always_append, type_letter,
            attribute_length, json);
}

void DYNAMIC_LIST_OF_PARAM::add_integer1_param(std::int8_t value, OptText name, OptText comment,
                                               bool always_append, std::optional<char> type_letter,
                                               std::optional<std::int16_t> attribute_length,
                                               OptText json) {
  // The 8-bit value is widened so that it is formatted as a number; the tag still records the
  // narrow type.
  add_typed(integer_to_text(static_cast<std::int32_t>(value)), " (integer1)", name, comment,
            always_append, type_letter, attribute_length, json);
}

void DYNAMIC_LIST_OF_PARAM::add_logical_param(bool value, OptText name, OptText comment,
                                              bool always_append, std::optional<char> type_letter,
                                              std::optional<std::int16_t> attribute_length,
                                              OptText json) {
  // True is stored in exactly the spelling logical_of compares with, so the two must change
  // together.
  add_typed(std::string(value ? kTrue : kFalse), " (logical)", name, comment, always_append,
            type_letter, attribute_length, json);
}

// ---- Getters ----------------------------------------------------------------

namespace {

// A value that does not read as the type asked for is a fault of the file or
// the caller: say which parameter holds it.
template <class Convert>
auto converted(const ONE_PARAM& p, const std::string& group, Convert convert)
    -> decltype(convert(std::string())) {
  try {
    // Only ArgumentError is caught and given the parameter's name and group; other exceptions pass
    // through unchanged.
    return convert(p.value);
  } catch (const ArgumentError& e) {
    std::string what = "parameter \"" + p.name + "\" of group \"" + group + "\": " + e.what();
    // A recorded source file means the text was read from there, so the error carries that file
    // and line.
    if (!p.source_file.empty()) throw FileContentError(p.source_file, p.source_line, what);
    throw ArgumentError(what);
  }
}

double to_double(const std::string& v) {
  return text_to_double(v);
}
float to_real(const std::string& v) {
  return text_to_real(v);
}
std::int32_t to_integer(const std::string& v) {
  return text_to_integer(v);
}
std::int8_t to_integer1(const std::string& v) {
  return low_byte(text_to_integer(v));
}
// Returning the text unchanged lets text parameters use the same lookup, and so the same read
// marking, as the typed ones.
std::string to_text(const std::string& v) {
  return v;
}

}  // namespace

template <class Convert>
auto DYNAMIC_LIST_OF_PARAM::get_by_name(std::string_view name, Convert convert)
    -> decltype(convert(std::string())) {
  // Value initialisation supplies the answer for a missing name: 0, 0.0, false or an empty text.
  decltype(convert(std::string())) result{};
  // Every match is marked read; the last one gives the result.
  for (ONE_PARAM& p : params_) {
    if (same_param_name(p.name, name)) {
      // Marked before the conversion, so a parameter whose text fails to convert still counts as
      // read.
      p.was_read = true;
      // Every match is converted, not just the last: with the texts "abc" and "5" under one name,
      // an integer request fails on the first if "abc" does not convert.
      result = converted(p, name_, convert);
    }
  }
  return result;
}

template <class Convert>
auto DYNAMIC_LIST_OF_PARAM::get_by_index(int i, Convert convert)
    -> decltype(convert(std::string())) {
  // param() throws on a bad position before anything is marked.
  ONE_PARAM& p = param(i);
  p.was_read = true;
  return converted(p, name_, convert);
}

double DYNAMIC_LIST_OF_PARAM::get_double_param_index(int i) {
  return get_by_index(i, to_double);
}

double DYNAMIC_LIST_OF_PARAM::get_double_param(std::string_view name) {
  return get_by_name(name, to_double);
}

float DYNAMIC_LIST_OF_PARAM::get_real_param_index(int i) {
  return get_by_index(i, to_real);
}

float DYNAMIC_LIST_OF_PARAM::get_real_param(std::string_view name) {
  return get_by_name(name, to_real);
}

std::int32_t DYNAMIC_LIST_OF_PARAM::get_integer_param(std::string_view name) {
  return get_by_name(name, to_integer);
}

std::int32_t DYNAMIC_LIST_OF_PARAM::get_integer_param_index(int i) {
  return get_by_index(i, to_integer);
}

std::int8_t DYNAMIC_LIST_OF_PARAM::get_integer1_param(std::string_view name) {
  return get_by_name(name, to_integer1);
}

bool DYNAMIC_LIST_OF_PARAM::get_logical_param(std::string_view name) {
  return get_by_name(name, logical_of);
}

std::string DYNAMIC_LIST_OF_PARAM::get_text_param(std::string_view name) {
  return get_by_name(name, to_text);
}

// ---- Setters ----------------------------------------------------------------

void DYNAMIC_LIST_OF_PARAM::set_value_by_name(std::string_view name, const std::string& text) {
  // The text is brought to its stored form once, then given to all the matches.
  const std::string value = param_text(text);
  for (ONE_PARAM& p : params_) {
    // Only the value changes; the comment, the read mark and the source fields stay. When no name
    // matches, nothing is added and no error is raised, unlike add_param, which would append.
    if (same_param_name(p.name, name)) p.value = value;
  }
}

void DYNAMIC_LIST_OF_PARAM::set_integer_param(std::string_view name, std::int32_t value) {
  set_value_by_name(name, integer_to_text(value));
}

void DYNAMIC_LIST_OF_PARAM::set_integer1_param(std::string_view name, std::int8_t value) {
  set_value_by_name(name, integer_to_text(static_cast<std::int32_t>(value)));
}

void DYNAMIC_LIST_OF_PARAM::set_double_param(std::string_view name, double value) {
  set_value_by_name(name, double_to_text(value));
}

void DYNAMIC_LIST_OF_PARAM::set_real_param(std::string_view name, float value) {
  set_value_by_name(name, real_to_text(value));
}

// ---- Lookups and order ------------------------------------------------------

int DYNAMIC_LIST_OF_PARAM::find_param(std::string_view name) const {
  // Searching from the end finds the last match first, the same one whose value get_by_name
  // returns. The result is a position from 1, which leaves 0 free for not found, and the search
  // does not mark anything as read.
  for (int i = count(); i >= 1; --i) {
    if (same_param_name(params_[static_cast<std::size_t>(i - 1)].name, name)) return i;
  }
  return 0;
}

int DYNAMIC_LIST_OF_PARAM::find_param_by_value(std::string_view value) const {
  for (int i = count(); i >= 1; --i) {
    // Values are compared by the rule for names, so letter case and trailing blanks make no
    // difference.
    if (same_param_name(params_[static_cast<std::size_t>(i - 1)].value, value)) return i;
  }
  return 0;
}

void DYNAMIC_LIST_OF_PARAM::sort_params(int key) {
  if (key != 1 && key != 2) return;
  std::vector<std::string> keys;
  keys.reserve(params_.size());
  // The keys are copies, so the parameters stay untouched until the order is known.
  for (const ONE_PARAM& p : params_) keys.push_back(key == 1 ? p.value : p.name);
  std::vector<std::int32_t> positions(keys.size());
  // positions receives the old position, from 1, for each new place. Sorting the names b, c, a by
  // key 2 gives 3, 1, 2.
  lexical_sort(keys, positions, true);
  std::vector<ONE_PARAM> sorted;
  // Reserving the old storage size keeps the room append_params has already set aside.
  sorted.reserve(params_.capacity());
  for (int old_position : positions) {
    // Each parameter is moved out once, which relies on positions naming every old place exactly
    // once.
    sorted.push_back(std::move(params_[static_cast<std::size_t>(old_position - 1)]));
  }
  // Positions and references taken before the sort no longer identify the same parameters, so look
  // them up again by name.
  params_ = std::move(sorted);
}

}  // namespace vorozo
