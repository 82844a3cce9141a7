// A table of fixed-width text records with described fields, laid out like
// the records of a dBASE attribute table: each record has a one-character
// deletion flag and one text cell per field, each field a width, a start
// position in the record line and a description. The dBASE table extends it.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dynamic_lists.hpp"

namespace vorozo {

// Growth step of the table when init_character_table is given none.
inline constexpr std::int32_t kCharacterTableGrowthStep = 1000;

// One text cell. A new cell holds no text, which differs from an empty text.
class CHARACTER_FIELD {
 public:
  CHARACTER_FIELD() = default;
  explicit CHARACTER_FIELD(std::string text) : text_(std::move(text)) {}

  bool has_text() const noexcept { return text_.has_value(); }
  // The cell's text; "" for a cell without text.
  const std::string& text() const noexcept { return text_ ? *text_ : empty_text(); }
  std::size_t length() const noexcept { return text_ ? text_->size() : 0; }
  void set(std::string text) { text_ = std::move(text); }
  void reset() noexcept { text_.reset(); }

 private:
  static const std::string& empty_text() noexcept;
  std::optional<std::string> text_;
};

// Description of one field.
struct DBF_FIELD_HEADER {
  std::string name;
  char type_letter = '\0';  // operations put 'C' where no letter is given
  std::int16_t decimals = 0;

  bool operator==(const DBF_FIELD_HEADER&) const = default;
};

class DYNAMIC_LIST_OF_CHARACTER {
 public:
  DYNAMIC_LIST_OF_CHARACTER() = default;
  DYNAMIC_LIST_OF_CHARACTER(const DYNAMIC_LIST_OF_CHARACTER&) = default;
  DYNAMIC_LIST_OF_CHARACTER(DYNAMIC_LIST_OF_CHARACTER&&) noexcept = default;
  DYNAMIC_LIST_OF_CHARACTER& operator=(const DYNAMIC_LIST_OF_CHARACTER&) = default;
  DYNAMIC_LIST_OF_CHARACTER& operator=(DYNAMIC_LIST_OF_CHARACTER&&) noexcept = default;
  virtual ~DYNAMIC_LIST_OF_CHARACTER() = default;

  // ---- Operations -----------------------------------------------------------
  // Each optional array is absent when empty and otherwise holds one element
  // per width. Names lose their trailing blanks; a type letter is the
  // upper-cased first character of its text, else the description's letter,
  // else 'C'; decimals likewise, else 0. The table is left without records.
  virtual void init_character_table(std::span<const std::int32_t> widths,
                                    std::span<const std::string> names = {},
                                    std::span<const DBF_FIELD_HEADER> descriptions = {},
                                    std::int32_t growth_step = kCharacterTableGrowthStep,
                                    std::span<const std::string> type_letters = {},
                                    std::span<const std::int16_t> decimals = {});
  // record count += n; the storage grows by max(n, growth step) records when
  // the count passes the capacity. New records' cells hold no text.
  virtual void extend_character_table(std::int32_t n);
  // Gives record r's cells without text a blank text of their width (one
  // character for the deletion flag); r from 1 to the storage's rows.
  virtual void allocate_record_character_table(std::int32_t r);
  // A record cut from a line by the field positions (the line cut or padded
  // with blanks to the record length); the flag defaults to a blank.
  virtual void add_record_from_line(std::string_view line, std::optional<char> flag = {});
  // A record whose cells are the texts as fields of text_length characters
  // each (cut or padded), whatever the field widths.
  virtual void add_record_from_texts(std::span<const std::string> texts, std::int32_t text_length,
                                     std::optional<char> flag = {});
  // A record whose cells are the strings with their own lengths.
  virtual void add_record_from_strings(std::span<const std::string> strings,
                                       std::optional<char> flag = {});
  // The record's fields cut or padded to their widths, side by side; the
  // deletion flag is not part of it.
  virtual std::string get_record_line(std::int32_t r) const;
  // A new last field; existing records get a blank cell for it. With a
  // position p (1..field count), the new field then trades places with field p.
  virtual void add_field_character_table(std::int32_t width,
                                         std::optional<std::string_view> name = {},
                                         std::optional<DBF_FIELD_HEADER> description = {},
                                         std::int32_t position = 0,
                                         std::optional<std::string_view> type_letter = {},
                                         std::optional<std::int16_t> decimals = {});
  // Swaps fields a and b: descriptions, widths and every record's cells.
  virtual void rearrange_field_character_table(std::int32_t a, std::int32_t b);
  // positions(1) = 1, positions(i + 1) = positions(i) + width(i).
  virtual void compute_field_positions();

  // ---- Fields ---------------------------------------------------------------
  std::int32_t growth_step() const noexcept { return step_; }
  std::int32_t record_count() const noexcept { return record_count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t field_count() const noexcept { return field_count_; }
  std::int32_t record_length() const noexcept { return record_length_; }
  // Start of field i (1..field count + 1) in a record line, from 1.
  std::int32_t position(std::int32_t i) const noexcept {
    assert(i >= 1 && i <= static_cast<std::int32_t>(positions_.size()));
    return positions_[static_cast<std::size_t>(i - 1)];
  }
  const DYNAMIC_LIST_OF_INTEGER& widths() const noexcept { return widths_; }
  std::int32_t width(std::int32_t i) const noexcept { return widths_(i); }
  // Description of field i (1..field count).
  DBF_FIELD_HEADER& description(std::int32_t i) noexcept {
    assert(i >= 1 && i <= static_cast<std::int32_t>(descriptions_.size()));
    return descriptions_[static_cast<std::size_t>(i - 1)];
  }
  const DBF_FIELD_HEADER& description(std::int32_t i) const noexcept {
    assert(i >= 1 && i <= static_cast<std::int32_t>(descriptions_.size()));
    return descriptions_[static_cast<std::size_t>(i - 1)];
  }
  // Cell (r, i): field i from 1, 0 for the deletion flag; r from 1 to the
  // storage's rows (at least the record count).
  CHARACTER_FIELD& cell(std::int32_t r, std::int32_t i) noexcept {
    assert(r >= 1 && r <= storage_rows() && i >= 0 && i <= field_count_);
    return cells_[cell_index(r, i)];
  }
  const CHARACTER_FIELD& cell(std::int32_t r, std::int32_t i) const noexcept {
    assert(r >= 1 && r <= storage_rows() && i >= 0 && i <= field_count_);
    return cells_[cell_index(r, i)];
  }
  // Record rows the cell storage holds.
  std::int32_t storage_rows() const noexcept {
    return static_cast<std::int32_t>(cells_.size() / columns());
  }

 protected:
  std::size_t columns() const noexcept { return static_cast<std::size_t>(field_count_) + 1; }
  std::size_t cell_index(std::int32_t r, std::int32_t i) const noexcept {
    return static_cast<std::size_t>(r - 1) * columns() + static_cast<std::size_t>(i);
  }
  void check_record(std::int32_t r, std::int32_t last, const char* what) const;
  void check_field(std::int32_t i, const char* what) const;
  void check_record_values(std::size_t given, const char* what) const;
  // Steps shared by the three record adders: a new record with its flag set.
  std::int32_t begin_record(std::optional<char> flag);

  // Row by row: record r's deletion flag, then its fields 1..field count.
  std::vector<CHARACTER_FIELD> cells_;
  std::int32_t step_ = 0;
  std::int32_t record_count_ = 0;
  std::int32_t capacity_ = 0;
  std::int32_t field_count_ = 0;
  std::int32_t record_length_ = 0;
  std::vector<std::int32_t> positions_;
  DYNAMIC_LIST_OF_INTEGER widths_;
  std::vector<DBF_FIELD_HEADER> descriptions_;
};

}  // namespace vorozo
