/*
 * Holds a table of text records in one flat vector, row after row, where column 0 of a row is the
 * record's one-character flag and the fields follow from column 1. Initialisation sets the fields
 * and their positions; records are then appended as a whole line, as texts of one length or as
 * separate strings, and read back as fixed-width lines. Widths, descriptions, positions and cells
 * describe the same fields, so a change to the fields has to update them together and recompute
 * the positions. Records and fields are numbered from 1.
 */
#include "core/character_table.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/list_growth.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"

namespace vorozo {

const std::string& CHARACTER_FIELD::empty_text() noexcept {
  static const std::string empty;
  return empty;
}

namespace {

// A type letter given as text: its first character, upper-cased; a blank
// for an empty text, as a blank-padded field would give.
char type_letter_of(std::string_view text) {
  return upper_char(text.empty() ? ' ' : text[0]);
}

template <class T>
void check_per_field(std::span<const T> values, std::size_t fields, const char* what) {
  // An empty list means not given; one longer than the field count passes and its surplus is
  // ignored.
  if (!values.empty() && values.size() < fields) {
    throw ArgumentError("character table: " + std::to_string(values.size()) + " " + what + " for " +
                        std::to_string(fields) + " fields");
  }
}

void check_width(std::int32_t width) {
  // A negative width would become a huge length once cast to size_t for the blank texts.
  if (width < 0) {
    throw ArgumentError("character table: negative field width " + std::to_string(width));
  }
}

}  // namespace

void DYNAMIC_LIST_OF_CHARACTER::check_record(std::int32_t r, std::int32_t last,
                                             const char* what) const {
  if (r < 1 || r > last) {
    throw ArgumentError(std::string("character table: ") + what + " " + std::to_string(r) +
                        " is outside 1.." + std::to_string(last));
  }
}

void DYNAMIC_LIST_OF_CHARACTER::check_field(std::int32_t i, const char* what) const {
  if (i < 1 || i > field_count_) {
    throw ArgumentError(std::string("character table: ") + what + " " + std::to_string(i) +
                        " is outside 1.." + std::to_string(field_count_));
  }
}

void DYNAMIC_LIST_OF_CHARACTER::check_record_values(std::size_t given, const char* what) const {
  if (given < static_cast<std::size_t>(field_count_)) {
    throw ArgumentError("character table: " + std::to_string(given) + " " + what + " for " +
                        std::to_string(field_count_) + " fields");
  }
}

void DYNAMIC_LIST_OF_CHARACTER::init_character_table(std::span<const std::int32_t> widths,
                                                     std::span<const std::string> names,
                                                     std::span<const DBF_FIELD_HEADER> descriptions,
                                                     std::int32_t growth_step,
                                                     std::span<const std::string> type_letters,
                                                     std::span<const std::int16_t> decimals) {
  const std::size_t n = widths.size();
  // The arguments are checked before the first member changes, so a rejected call leaves the table
  // as it was.
  check_per_field(names, n, "names");
  check_per_field(descriptions, n, "descriptions");
  check_per_field(type_letters, n, "type letters");
  check_per_field(decimals, n, "decimals");
  for (const std::int32_t w : widths) check_width(w);

  step_ = growth_step;
  field_count_ = static_cast<std::int32_t>(n);
  record_count_ = 0;
  capacity_ = 0;
  if (descriptions.empty()) {
    descriptions_.assign(n, DBF_FIELD_HEADER{});
  } else {
    descriptions_.assign(descriptions.begin(),
                         descriptions.begin() + static_cast<std::ptrdiff_t>(n));
  }
  widths_ = DYNAMIC_LIST_OF_INTEGER{};
  for (std::size_t i = 0; i < n; ++i) {
    widths_.extend_list_integer(1);
    widths_(widths_.count()) = widths[i];
    DBF_FIELD_HEADER& d = descriptions_[i];
    // Names, type letters and decimals override what the descriptions say. With no descriptions, a
    // missing type letter is C and missing decimals are 0.
    if (!names.empty()) d.name = std::string(trim_trailing_blanks(names[i]));
    if (!type_letters.empty()) {
      d.type_letter = type_letter_of(type_letters[i]);
    } else if (descriptions.empty()) {
      d.type_letter = 'C';
    }
    if (!decimals.empty()) {
      d.decimals = decimals[i];
    } else if (descriptions.empty()) {
      d.decimals = 0;
    }
  }
  compute_field_positions();
  // One row of room that is not a record: the first record added replaces it.
  cells_.assign(columns(), CHARACTER_FIELD{});
  allocate_record_character_table(1);
}

void DYNAMIC_LIST_OF_CHARACTER::extend_character_table(std::int32_t n) {
  if (n < 0) {
    throw ArgumentError("character table: cannot extend by " + std::to_string(n) + " records");
  }
  const std::int64_t new_count = std::int64_t{record_count_} + n;
  if (new_count > capacity_) {
    // Grows by at least step_ rows to spare repeated moves of the cells. With capacity 10, step 5
    // and 9 records, adding 2 needs 11 and raises the capacity to 15; a step of 0 or less grows by
    // just n.
    const std::int64_t new_capacity = std::int64_t{capacity_} + std::max(n, step_);
    if (new_capacity > INT32_MAX) {
      throw ArgumentError("character table: cannot hold more than " + std::to_string(INT32_MAX) +
                          " records");
    }
    regrow_list_storage(cells_, cell_index(record_count_ + 1, 0),
                        static_cast<std::size_t>(new_capacity) * columns());
    capacity_ = static_cast<std::int32_t>(new_capacity);
  }
  record_count_ = static_cast<std::int32_t>(new_count);
}

void DYNAMIC_LIST_OF_CHARACTER::allocate_record_character_table(std::int32_t r) {
  // Checked against the stored rows, not the records, because initialisation fills row 1 while the
  // table still has no record.
  check_record(r, storage_rows(), "record");
  CHARACTER_FIELD& flag = cell(r, 0);
  if (!flag.has_text()) flag.set(" ");
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    CHARACTER_FIELD& c = cell(r, i);
    if (!c.has_text()) c.set(std::string(static_cast<std::size_t>(width(i)), ' '));
  }
}

std::int32_t DYNAMIC_LIST_OF_CHARACTER::begin_record(std::optional<char> flag) {
  extend_character_table(1);
  const std::int32_t r = record_count_;
  // Freshly grown rows have no texts, so their fields are filled with blanks of their width before
  // the caller sets them.
  if (!cell(r, 0).has_text()) allocate_record_character_table(r);
  cell(r, 0).set(std::string(1, flag.value_or(' ')));
  return r;
}

void DYNAMIC_LIST_OF_CHARACTER::add_record_from_line(std::string_view line,
                                                     std::optional<char> flag) {
  // Padding a short line to the record length keeps substr below from starting past its end, which
  // would throw.
  const std::string work = pad_text(line, static_cast<std::size_t>(record_length_));
  const std::int32_t r = begin_record(flag);
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    const auto first = static_cast<std::size_t>(position(i) - 1);
    const auto length = static_cast<std::size_t>(position(i + 1) - position(i));
    cell(r, i).set(work.substr(first, length));
  }
}

void DYNAMIC_LIST_OF_CHARACTER::add_record_from_texts(std::span<const std::string> texts,
                                                      std::int32_t text_length,
                                                      std::optional<char> flag) {
  // Checked before begin_record, so that too few texts add no record.
  check_record_values(texts.size(), "texts");
  const auto length = static_cast<std::size_t>(std::max(text_length, 0));
  const std::int32_t r = begin_record(flag);
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    // Texts are padded to the common text_length, not to the field's width; get_record_line fits
    // them to the width later.
    cell(r, i).set(pad_text(texts[static_cast<std::size_t>(i - 1)], length));
  }
}

void DYNAMIC_LIST_OF_CHARACTER::add_record_from_strings(std::span<const std::string> strings,
                                                        std::optional<char> flag) {
  check_record_values(strings.size(), "strings");
  const std::int32_t r = begin_record(flag);
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    cell(r, i).set(strings[static_cast<std::size_t>(i - 1)]);
  }
}

std::string DYNAMIC_LIST_OF_CHARACTER::get_record_line(std::int32_t r) const {
  check_record(r, record_count_, "record");
  // Starting from blanks pads short texts, and copying at most the width keeps a long text out of
  // the next field. The flag in column 0 is not part of the line.
  std::string line(static_cast<std::size_t>(record_length_), ' ');
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    const std::string& text = cell(r, i).text();
    const auto width = static_cast<std::size_t>(position(i + 1) - position(i));
    std::copy_n(text.begin(), std::min(text.size(), width),
                line.begin() + static_cast<std::ptrdiff_t>(position(i) - 1));
  }
  return line;
}

void DYNAMIC_LIST_OF_CHARACTER::add_field_character_table(
    std::int32_t width, std::optional<std::string_view> name,
    std::optional<DBF_FIELD_HEADER> description, std::int32_t position,
    std::optional<std::string_view> type_letter, std::optional<std::int16_t> decimals) {
  check_width(width);
  // Position 0 leaves the new field last, and field_count_ + 1 names that same place.
  if (position < 0 || position > field_count_ + 1) {
    throw ArgumentError("character table: field position " + std::to_string(position) +
                        " is outside 1.." + std::to_string(field_count_ + 1));
  }
  // Both are taken before field_count_ changes, because the old cells are still laid out with the
  // old row length.
  const std::int32_t rows = storage_rows();
  const std::size_t old_columns = columns();

  widths_.extend_list_integer(1);
  widths_(widths_.count()) = width;
  const std::int32_t k = ++field_count_;

  std::vector<CHARACTER_FIELD> cells(static_cast<std::size_t>(rows) * columns());
  // Each row moves to a new start because rows are now one cell longer: going from 2 fields to 3,
  // row 2 begins at cell 4 instead of 3.
  for (std::int32_t r = 1; r <= rows; ++r) {
    const auto from = cells_.begin() + static_cast<std::ptrdiff_t>((r - 1) * old_columns);
    std::move(from, from + static_cast<std::ptrdiff_t>(old_columns),
              cells.begin() + static_cast<std::ptrdiff_t>(cell_index(r, 0)));
  }
  cells_.swap(cells);
  for (std::int32_t r = 1; r <= record_count_; ++r) {
    cell(r, k).set(std::string(static_cast<std::size_t>(width), ' '));
  }

  // A description wins over the other arguments, and type letter and decimals count only together
  // with a name.
  if (description) {
    descriptions_.push_back(*description);
  } else if (name) {
    descriptions_.push_back(DBF_FIELD_HEADER{std::string(trim_trailing_blanks(*name)),
                                             type_letter ? type_letter_of(*type_letter) : 'C',
                                             decimals.value_or(0)});
  } else {
    descriptions_.emplace_back();
  }

  compute_field_positions();
  // The new field trades places with the one there; nothing is shifted. Adding D at position 1 to
  // A, B, C gives D, B, C, A.
  if (position > 0) rearrange_field_character_table(k, position);
}

void DYNAMIC_LIST_OF_CHARACTER::rearrange_field_character_table(std::int32_t a, std::int32_t b) {
  check_field(a, "field");
  check_field(b, "field");
  if (a == b) return;
  std::swap(description(a), description(b));
  std::swap(widths_(a), widths_(b));
  for (std::int32_t r = 1; r <= record_count_; ++r) std::swap(cell(r, a), cell(r, b));
  // Fields between a and b also move when the two widths differ.
  compute_field_positions();
}

void DYNAMIC_LIST_OF_CHARACTER::compute_field_positions() {
  // One entry more than there are fields, so that position(i + 1) - position(i) is the width of
  // the last field too. Widths 3, 5 and 2 give 1, 4, 9 and 11, and a record length of 10; with no
  // fields the length is 0.
  positions_.resize(static_cast<std::size_t>(field_count_) + 1);
  positions_[0] = 1;
  for (std::int32_t i = 1; i <= field_count_; ++i) {
    positions_[static_cast<std::size_t>(i)] =
        positions_[static_cast<std::size_t>(i - 1)] + width(i);
  }
  record_length_ = positions_.back() - 1;
}

}  // namespace vorozo
