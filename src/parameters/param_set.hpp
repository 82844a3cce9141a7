// A parameter set: named groups of parameters with a current group. It is
// what a parameter text file holds, and the object through which models
// declare, read and report their settings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parameters/param.hpp"

namespace vorozo {

// Group numbers are 1-based; a lookup that finds nothing gives 0. Getters
// aimed at a missing group give -9999.0, -9999, -127, false or an empty text;
// aimed at a missing parameter of an existing group, 0, 0.0, false or an
// empty text.
class DYNAMIC_LIST_OF_GROUP : public OPENGL_ITEM {
 public:
  using OptText = std::optional<std::string_view>;

  static constexpr double kMissingGroupDouble = -9999.0;
  static constexpr float kMissingGroupReal = -9999.0f;
  static constexpr std::int32_t kMissingGroupInteger = -9999;
  static constexpr std::int8_t kMissingGroupInteger1 = -127;

  // Empties the set; the growth step becomes step or 10. The current group
  // keeps its number.
  void init_groups(std::optional<int> step = std::nullopt);
  void append_groups(int n);
  // Selects the group of that name, or appends a new empty one (growth step
  // step or 10); either way it becomes the current group.
  void add_group(std::string_view name, std::optional<int> step = std::nullopt);
  // Appends a copy of the group unless a group of its name exists.
  void add_group_copy(const DYNAMIC_LIST_OF_PARAM& group);

  // Adders. The "_index" forms aim at group igroup (nothing happens outside
  // 1..count); the others at the named group when a name is given (nothing
  // happens when it is missing), else at the current group, else the last.
  void add_logical_param_group_index(bool value, OptText name, int igroup,
                                     OptText comment = std::nullopt,
                                     std::optional<char> type_letter = std::nullopt,
                                     OptText json = std::nullopt);
  void add_logical_param_group(bool value, OptText name = std::nullopt,
                               OptText comment = std::nullopt, OptText group_name = std::nullopt,
                               std::optional<char> type_letter = std::nullopt,
                               OptText json = std::nullopt);
  void add_integer_param_group_index(std::int32_t value, OptText name, int igroup,
                                     OptText comment = std::nullopt,
                                     std::optional<char> type_letter = std::nullopt,
                                     OptText json = std::nullopt);
  void add_integer_param_group(std::int32_t value, OptText name = std::nullopt,
                               OptText comment = std::nullopt, OptText group_name = std::nullopt,
                               std::optional<char> type_letter = std::nullopt,
                               OptText json = std::nullopt);
  void add_integer1_param_group_index(std::int8_t value, OptText name, int igroup,
                                      OptText comment = std::nullopt,
                                      std::optional<char> type_letter = std::nullopt,
                                      OptText json = std::nullopt);
  void add_integer1_param_group(std::int8_t value, OptText name = std::nullopt,
                                OptText comment = std::nullopt, OptText group_name = std::nullopt,
                                std::optional<char> type_letter = std::nullopt,
                                OptText json = std::nullopt);
  void add_double_param_group_index(double value, OptText name, int igroup,
                                    OptText comment = std::nullopt,
                                    std::optional<char> type_letter = std::nullopt,
                                    OptText json = std::nullopt);
  void add_double_param_group(double value, OptText name = std::nullopt,
                              OptText comment = std::nullopt, OptText group_name = std::nullopt,
                              std::optional<char> type_letter = std::nullopt,
                              OptText json = std::nullopt);
  // Text values: no type tag is added to the comment.
  void update_param_group_index(std::string_view value, OptText name, int igroup,
                                OptText comment = std::nullopt,
                                std::optional<char> type_letter = std::nullopt,
                                OptText json = std::nullopt);
  void update_param_group(std::string_view value, OptText name = std::nullopt,
                          OptText comment = std::nullopt, OptText group_name = std::nullopt,
                          std::optional<char> type_letter = std::nullopt,
                          OptText json = std::nullopt);

  // The parameter text file. The reader replaces the whole content of the
  // set; both throw IoError naming the file when it cannot be opened.
  void read_param_file(std::string_view file_name);
  void write_param_file(std::string_view file_name) const;

  int find_group(std::string_view group_name) const;
  int find_param_in_named_group(std::string_view param_name, std::string_view group_name) const;
  int find_param_in_group_index(std::string_view param_name, int igroup) const;

  float get_real_param_group_index(std::string_view param_name, int igroup);
  float get_real_param_group(std::string_view param_name, std::string_view group_name);
  double get_double_param_group_index(std::string_view param_name, int igroup);
  double get_double_param_group(std::string_view param_name, std::string_view group_name);
  std::int32_t get_integer_param_group_index(std::string_view param_name, int igroup);
  std::int32_t get_integer_param_group(std::string_view param_name, std::string_view group_name);
  std::int8_t get_integer1_param_group_index(std::string_view param_name, int igroup);
  std::int8_t get_integer1_param_group(std::string_view param_name, std::string_view group_name);
  bool get_logical_param_group_index(std::string_view param_name, int igroup);
  bool get_logical_param_group(std::string_view param_name, std::string_view group_name);
  std::string get_text_param_group_index(std::string_view param_name, int igroup);
  std::string get_text_param_group(std::string_view param_name, std::string_view group_name);

  // Setters find the group by name only; a missing group or parameter
  // changes nothing.
  void set_integer_param_group(std::string_view param_name, std::string_view group_name,
                               std::int32_t value);
  void set_integer1_param_group(std::string_view param_name, std::string_view group_name,
                                std::int8_t value);
  void set_double_param_group(std::string_view param_name, std::string_view group_name,
                              double value);
  void set_real_param_group(std::string_view param_name, std::string_view group_name, float value);
  void set_integer_param_group_index(std::string_view param_name, int igroup, std::int32_t value);
  void set_integer1_param_group_index(std::string_view param_name, int igroup, std::int8_t value);
  void set_double_param_group_index(std::string_view param_name, int igroup, double value);
  void set_real_param_group_index(std::string_view param_name, int igroup, float value);

  // Whether the set holds one of the groups of a two-dimensional model's
  // parameter or scenario file.
  bool has_standard_2d_groups() const;
  bool all_params_read() const;
  // Refuses a named parameter whose value is blank, naming its key, group
  // and the file and line it came from. For a model's settings, where a
  // blank would be read as the marker -99999 (or 0) in place of a value the
  // user meant to give; the keys of texts that may be blank are spared.
  void refuse_blank_values(std::span<const std::string_view> text_keys = {}) const;
  // Lists on the console every parameter no getter has read.
  void write_unused_params() const;

  // The value of the parameter when the group holds it (marking it read),
  // else the default when one is given, else output is left as it was.
  void get_double_param_or_default(std::string_view param_name, std::string_view group_name,
                                   double& output,
                                   std::optional<double> default_value = std::nullopt);
  void get_real_param_or_default(std::string_view param_name, std::string_view group_name,
                                 float& output, std::optional<float> default_value = std::nullopt);
  void get_integer_param_or_default(std::string_view param_name, std::string_view group_name,
                                    std::int32_t& output,
                                    std::optional<std::int32_t> default_value = std::nullopt);
  void get_integer1_param_or_default(std::string_view param_name, std::string_view group_name,
                                     std::int8_t& output,
                                     std::optional<std::int8_t> default_value = std::nullopt);
  void get_logical_param_or_default(std::string_view param_name, std::string_view group_name,
                                    bool& output, std::optional<bool> default_value = std::nullopt);
  // As above, and the result is always unquoted, whichever case gave it.
  void get_text_param_or_default(std::string_view param_name, std::string_view group_name,
                                 std::string& output, OptText default_value = std::nullopt);

  // The named group, or null. Valid until the set's storage is remade (its
  // next growth, or reading a file).
  DYNAMIC_LIST_OF_PARAM* get_group_pointer(std::string_view group_name);
  const DYNAMIC_LIST_OF_PARAM* get_group_pointer(std::string_view group_name) const;

  // Reorders the groups by name, case ignored; the current group keeps its number.
  void sort_groups_by_name();

  int step() const noexcept { return step_; }
  int count() const noexcept { return static_cast<int>(groups_.size()); }
  int capacity() const noexcept { return capacity_; }
  int current_group() const noexcept { return current_group_; }
  // Group number igroup (1..count); ArgumentError outside.
  DYNAMIC_LIST_OF_PARAM& group(int igroup);
  const DYNAMIC_LIST_OF_PARAM& group(int igroup) const;

 private:
  bool valid(int igroup) const noexcept { return igroup >= 1 && igroup <= count(); }
  int target_group(OptText group_name) const;
  // Appends a new empty group without looking its name up (the file reader
  // keeps groups of one name apart).
  DYNAMIC_LIST_OF_PARAM& append_new_group(std::string_view name, int step);

  std::vector<DYNAMIC_LIST_OF_PARAM> groups_;  // size() is the count
  int step_ = 0;
  int capacity_ = 0;
  int current_group_ = 0;
};

}  // namespace vorozo
