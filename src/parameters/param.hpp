// Typed parameters held as text, and named groups of them.
//
// A parameter keeps its value, name and comment as texts of at most 255
// characters; trailing blanks are not significant and are not stored. The
// typed adders and getters convert at each call. Every getter marks what it
// returns as read, so that a parameter set can report what a model never
// asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/opengl_item.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace ftn {
class ListReader;
}

// The text cut to text_field_length (255) characters, without its trailing blanks: the stored
// form of a name, value or comment.
std::string param_text(std::string_view text);

// Whether two names are the same name: ASCII letters compared without case,
// trailing blanks ignored, leading blanks significant.
bool same_param_name(std::string_view a, std::string_view b);

class ONE_PARAM_ONLY_VALUE : public OPENGL_ITEM {
 public:
  std::string value;
};

class ONE_PARAM : public ONE_PARAM_ONLY_VALUE {
 public:
  std::string name;
  std::string comment;
  char type_letter = 'C';             // field type when exported as a table attribute
  std::int16_t attribute_length = 0;  // field width when exported as a table attribute
  bool was_read = false;
  std::optional<std::string> json;  // choice list, e.g. {"Values":{"Variable":1, "Fixed": 0}}
  // The parameter file and line the value was read from; "" and 0 for a
  // value a program gave. A value that is not of the type asked for is then
  // the file's fault, and its error says where.
  std::string source_file;
  long source_line = 0;
};

// One named group of parameters. Positions are 1-based; lookups by name find
// the last match and return 0 when there is none.
class DYNAMIC_LIST_OF_PARAM : public OPENGL_ITEM {
 public:
  using OptText = std::optional<std::string_view>;

  // Empties the group (its name stays); the growth step becomes step or 10.
  void init_params(std::optional<int> step = std::nullopt);
  // Grows the count by n; new parameters are in their default state.
  void append_params(int n);

  // Appends a parameter, or, when the name exists and always_append is false,
  // replaces the value of the last one of that name (and its comment, type
  // letter, attribute length and JSON text when given).
  void add_param(std::string_view value, OptText name = std::nullopt,
                 OptText comment = std::nullopt, bool always_append = false,
                 std::optional<char> type_letter = std::nullopt,
                 std::optional<std::int16_t> attribute_length = std::nullopt,
                 OptText json = std::nullopt);

  // Typed adders: a given comment gets the type tag, e.g. " (integer)".
  void add_double_param(double value, OptText name = std::nullopt, OptText comment = std::nullopt,
                        bool always_append = false, std::optional<char> type_letter = std::nullopt,
                        std::optional<std::int16_t> attribute_length = std::nullopt,
                        OptText json = std::nullopt);
  void add_real_param(float value, OptText name = std::nullopt, OptText comment = std::nullopt,
                      bool always_append = false, OptText json = std::nullopt);
  void add_integer_param(std::int32_t value, OptText name = std::nullopt,
                         OptText comment = std::nullopt, bool always_append = false,
                         std::optional<char> type_letter = std::nullopt,
                         std::optional<std::int16_t> attribute_length = std::nullopt,
                         OptText json = std::nullopt);
  void add_integer1_param(std::int8_t value, OptText name = std::nullopt,
                          OptText comment = std::nullopt, bool always_append = false,
                          std::optional<char> type_letter = std::nullopt,
                          std::optional<std::int16_t> attribute_length = std::nullopt,
                          OptText json = std::nullopt);
  void add_logical_param(bool value, OptText name = std::nullopt, OptText comment = std::nullopt,
                         bool always_append = false, std::optional<char> type_letter = std::nullopt,
                         std::optional<std::int16_t> attribute_length = std::nullopt,
                         OptText json = std::nullopt);

  // Reads this group's block of a parameter text file: the group line at
  // which the reader stands, then at most step() lines (defined with the
  // parameter file reader).
  void read_group_block(ftn::ListReader& reader);

  // Getters by position (1..count; ArgumentError outside) and by name. Every
  // parameter returned is marked read; a missing name gives 0, 0.0, false or
  // an empty text.
  double get_double_param_index(int i);
  double get_double_param(std::string_view name);
  float get_real_param_index(int i);
  float get_real_param(std::string_view name);
  std::int32_t get_integer_param(std::string_view name);
  std::int32_t get_integer_param_index(int i);
  std::int8_t get_integer1_param(std::string_view name);
  bool get_logical_param(std::string_view name);
  std::string get_text_param(std::string_view name);

  // Setters change the value of every parameter of that name, and nothing else.
  void set_integer_param(std::string_view name, std::int32_t value);
  void set_integer1_param(std::string_view name, std::int8_t value);
  void set_double_param(std::string_view name, double value);
  void set_real_param(std::string_view name, float value);

  int find_param(std::string_view name) const;
  int find_param_by_value(std::string_view value) const;

  // Reorders by value texts (key 1) or names (key 2), case ignored; other
  // keys leave the order unchanged.
  void sort_params(int key);

  const std::string& name() const noexcept { return name_; }
  void set_name(std::string_view name) { name_ = param_text(name); }
  int step() const noexcept { return step_; }
  int count() const noexcept { return static_cast<int>(params_.size()); }
  int capacity() const noexcept { return capacity_; }
  // Parameter at position i (1..count); ArgumentError outside.
  ONE_PARAM& param(int i);
  const ONE_PARAM& param(int i) const;
  const std::vector<ONE_PARAM>& params() const noexcept { return params_; }

 private:
  template <class Convert>
  auto get_by_name(std::string_view name, Convert convert) -> decltype(convert(std::string()));
  template <class Convert>
  auto get_by_index(int i, Convert convert) -> decltype(convert(std::string()));
  void set_value_by_name(std::string_view name, const std::string& text);
  void add_typed(const std::string& text, std::string_view tag, OptText name, OptText comment,
                 bool always_append, std::optional<char> type_letter,
                 std::optional<std::int16_t> attribute_length, OptText json);

  std::vector<ONE_PARAM> params_;  // size() is the count
  int step_ = 0;
  int capacity_ = 0;
  std::string name_;
};

}  // namespace vorozo
