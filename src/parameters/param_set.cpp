/*
 * Keeps an ordered list of named parameter groups and passes each request on to one of them. A
 * group name is first turned into a 1-based number by find_group, valid() then checks that number,
 * and the group object does the work on its own parameters; the 0 of a failed lookup thus ends as
 * a no-op or a marker value, not as an exception. Adders called without a group name rely on
 * current_group_, which add_group and the file reader set, so a group must exist before they have
 * an effect. Getters mark what they read, and the reports on unread parameters use those marks, so
 * they tell something only after the settings have been fetched. Growing or sorting the list can
 * replace its storage, which ends pointers and references to groups taken before.
 */
#include "parameters/param_set.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/sorting.hpp"
#include "core/text.hpp"

namespace vorozo {

// ---- Growth -----------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::init_groups(std::optional<int> step) {
  // The step is how many groups capacity_ gains at least per growth; it takes effect at the next
  // append_groups.
  step_ = step.value_or(10);
  // clear() destroys the groups but keeps the vector's memory, so groups_.capacity() may stay
  // above the capacity_ of 0 set next. append_groups therefore tests the two separately.
  groups_.clear();
  capacity_ = 0;
}

// Adds n default-made groups at the end, and keeps capacity_ >= count(). capacity_ is the set's
// own figure, grown by steps, while groups_.capacity() is the real storage. With step 1, the third
// append takes capacity_ from 2 to 3 but asks for storage for max(3, 2 * 2) = 4 groups, so the
// fourth needs no new storage.
void DYNAMIC_LIST_OF_GROUP::append_groups(int n) {
  // Zero and negative counts change nothing; without this test a negative n would make the resize
  // below drop groups from the end.
  if (n <= 0) return;
  const int new_count = count() + n;
  if (new_count > capacity_) {
    // Taking the larger of n and the step makes one growth enough, also with a step of 0 or for a
    // big n: with step 10 and capacity_ 10, going from 10 to 11 groups gives 20, while adding 25
    // gives 35.
    capacity_ += std::max(n, step_);
    // the storage at least doubles: appends stay linear whatever the step
    if (static_cast<std::size_t>(capacity_) > groups_.capacity())
      groups_.reserve(std::max(static_cast<std::size_t>(capacity_), 2 * groups_.capacity()));
  }
  groups_.resize(static_cast<std::size_t>(new_count));
}

// The name is not looked up, so a second group of the same name can arise; callers that want
// unique names call find_group first. The name is used only after the growth, so it must not be a
// view of text stored in this set's own groups. The reference returned lasts until the next
// growth, and read_param_file fills the group through it at once.
DYNAMIC_LIST_OF_PARAM& DYNAMIC_LIST_OF_GROUP::append_new_group(std::string_view name, int step) {
  append_groups(1);
  DYNAMIC_LIST_OF_PARAM& group = groups_.back();
  group.init_params(step);
  group.set_name(name);
  return group;
}

// When the group exists, step is ignored and the group keeps its parameters. Among several groups
// of the name, the last becomes current, as find_group searches from the end.
void DYNAMIC_LIST_OF_GROUP::add_group(std::string_view name, std::optional<int> step) {
  current_group_ = find_group(name);
  if (current_group_ == 0) {
    append_new_group(name, step.value_or(10));
    // The new group is at the end, so its 1-based number is the count after the append.
    current_group_ = count();
  }
}

// Leaves current_group_ as it is, unlike add_group, so adders without a group name do not turn to
// the copy.
void DYNAMIC_LIST_OF_GROUP::add_group_copy(const DYNAMIC_LIST_OF_PARAM& group) {
  if (find_group(group.name()) != 0) return;
  // Copy before growing: the group may live in this set's own storage.
  DYNAMIC_LIST_OF_PARAM copy = group;
  // The default-made group appended here is only a place for the copy, which overwrites it whole
  // on the next line.
  append_groups(1);
  groups_.back() = std::move(copy);
}

// The checked way from a group number to a group. Methods that must tolerate a bad number test
// valid() before calling it, since here 0, the result of a failed lookup, throws.
DYNAMIC_LIST_OF_PARAM& DYNAMIC_LIST_OF_GROUP::group(int igroup) {
  if (!valid(igroup)) {
    throw ArgumentError("group number " + std::to_string(igroup) + " outside 1.." +
                        std::to_string(count()));
  }
  return groups_[static_cast<std::size_t>(igroup - 1)];
}

const DYNAMIC_LIST_OF_PARAM& DYNAMIC_LIST_OF_GROUP::group(int igroup) const {
  // Shares the range check of the other overload. The cast is sound because that overload changes
  // nothing, and the reference is returned as const again.
  return const_cast<DYNAMIC_LIST_OF_GROUP*>(this)->group(igroup);
}

// ---- Adders -----------------------------------------------------------------

int DYNAMIC_LIST_OF_GROUP::target_group(OptText group_name) const {
  // A name that is given but not found yields 0, which valid() refuses: the value is dropped and
  // does not land in the current group.
  if (group_name) return find_group(*group_name);
  // Without a name and with no current group, the last group is taken: 3 when there are three. An
  // empty set gives 0, so the adder does nothing. current_group_ is not compared with the count
  // here; the valid() test in the "_index" adders does that.
  return current_group_ != 0 ? current_group_ : count();
}

// The adders below follow this pattern: the named form finds a number through target_group, and
// the "_index" form checks it and hands the value to the group. A new value type needs both forms.
void DYNAMIC_LIST_OF_GROUP::add_logical_param_group_index(bool value, OptText name, int igroup,
                                                          OptText comment,
                                                          std::optional<char> type_letter,
                                                          OptText json) {
  // Without this test group() would throw ArgumentError for a missing group, where the adders are
  // meant to do nothing.
  if (!valid(igroup)) return;
  group(igroup).add_logical_param(value, name, comment, false, type_letter, std::nullopt, json);
}

void DYNAMIC_LIST_OF_GROUP::add_logical_param_group(bool value, OptText name, OptText comment,
                                                    OptText group_name,
                                                    std::optional<char> type_letter, OptText json) {
  add_logical_param_group_index(value, name, target_group(group_name), comment, type_letter, json);
}

void DYNAMIC_LIST_OF_GROUP::add_integer_param_group_index(std::int32_t value, OptText name,
                                                          int igroup, OptText comment,
                                                          std::optional<char> type_letter,
                                                          OptText json) {
  if (!valid(igroup)) return;
  group(igroup).add_integer_param(value, name, comment, false, type_letter, std::nullopt, json);
}

void DYNAMIC_LIST_OF_GROUP::add_integer_param_group(std::int32_t value, OptText name,
                                                    OptText comment, OptText group_name,
                                                    std::optional<char> type_letter, OptText json) {
  add_integer_param_group_index(value, name, target_group(group_name), comment, type_letter, json);
}

void DYNAMIC_LIST_OF_GROUP::add_integer1_param_group_index(std::int8_t value, OptText name,
                                                           int igroup, OptText comment,
                                                           std::optional<char> type_letter,
                                                           OptText json) {
  if (!valid(igroup)) return;
  group(igroup).add_integer1_param(value, name, comment, false, type_letter, std::nullopt, json);
}

void DYNAMIC_LIST_OF_GROUP::add_integer1_param_group(std::int8_t value, OptText name,
                                                     OptText comment, OptText group_name,
                                                     std::optional<char> type_letter,
                                                     OptText json) {
  add_integer1_param_group_index(value, name, target_group(group_name), comment, type_letter, json);
}

void DYNAMIC_LIST_OF_GROUP::add_double_param_group_index(double value, OptText name, int igroup,
                                                         OptText comment,
                                                         std::optional<char> type_letter,
                                                         OptText json) {
  if (!valid(igroup)) return;
  group(igroup).add_double_param(value, name, comment, false, type_letter, std::nullopt, json);
}

void DYNAMIC_LIST_OF_GROUP::add_double_param_group(double value, OptText name, OptText comment,
                                                   OptText group_name,
                                                   std::optional<char> type_letter, OptText json) {
  add_double_param_group_index(value, name, target_group(group_name), comment, type_letter, json);
}

// Goes to add_param, the same method that read_group_block uses for lines of a file, so the value
// is stored as text with no formatting from a number.
void DYNAMIC_LIST_OF_GROUP::update_param_group_index(std::string_view value, OptText name,
                                                     int igroup, OptText comment,
                                                     std::optional<char> type_letter,
                                                     OptText json) {
  if (!valid(igroup)) return;
  group(igroup).add_param(value, name, comment, false, type_letter, std::nullopt, json);
}

void DYNAMIC_LIST_OF_GROUP::update_param_group(std::string_view value, OptText name,
                                               OptText comment, OptText group_name,
                                               std::optional<char> type_letter, OptText json) {
  update_param_group_index(value, name, target_group(group_name), comment, type_letter, json);
}

// ---- Lookups ----------------------------------------------------------------

int DYNAMIC_LIST_OF_GROUP::find_group(std::string_view group_name) const {
  // Searching from the end makes the last of several groups with one name win. In a file with the
  // groups Time, Mesh, Time the name "Time" gives 3, and the first one can be reached only by its
  // number. Turning the loop round would change which values such a file delivers.
  for (int i = count(); i >= 1; --i) {
    if (same_param_name(groups_[static_cast<std::size_t>(i - 1)].name(), group_name)) return i;
  }
  return 0;
}

int DYNAMIC_LIST_OF_GROUP::find_param_in_named_group(std::string_view param_name,
                                                     std::string_view group_name) const {
  // A missing group and a missing parameter both give 0, so the result alone does not tell which
  // of the two is absent.
  return find_param_in_group_index(param_name, find_group(group_name));
}

int DYNAMIC_LIST_OF_GROUP::find_param_in_group_index(std::string_view param_name,
                                                     int igroup) const {
  return valid(igroup) ? group(igroup).find_param(param_name) : 0;
}

// Turns the number 0 into null, which lets param_or_default tell a missing group from a present
// one without an exception. A group whose name occurs twice is the last one, as in find_group.
DYNAMIC_LIST_OF_PARAM* DYNAMIC_LIST_OF_GROUP::get_group_pointer(std::string_view group_name) {
  const int igroup = find_group(group_name);
  return igroup == 0 ? nullptr : &groups_[static_cast<std::size_t>(igroup - 1)];
}

const DYNAMIC_LIST_OF_PARAM* DYNAMIC_LIST_OF_GROUP::get_group_pointer(
    std::string_view group_name) const {
  // The called overload only searches, so casting const away changes nothing; the pointer becomes
  // const again on return.
  return const_cast<DYNAMIC_LIST_OF_GROUP*>(this)->get_group_pointer(group_name);
}

// ---- Getters ----------------------------------------------------------------

float DYNAMIC_LIST_OF_GROUP::get_real_param_group_index(std::string_view param_name, int igroup) {
  // The getters are not const because reading a parameter marks it as read. The marker for a
  // missing group is an ordinary number: a stored -9999 looks the same to the caller. Where the
  // difference matters, test with find_group or use the "_or_default" forms.
  return valid(igroup) ? group(igroup).get_real_param(param_name) : kMissingGroupReal;
}

float DYNAMIC_LIST_OF_GROUP::get_real_param_group(std::string_view param_name,
                                                  std::string_view group_name) {
  return get_real_param_group_index(param_name, find_group(group_name));
}

double DYNAMIC_LIST_OF_GROUP::get_double_param_group_index(std::string_view param_name,
                                                           int igroup) {
  return valid(igroup) ? group(igroup).get_double_param(param_name) : kMissingGroupDouble;
}

double DYNAMIC_LIST_OF_GROUP::get_double_param_group(std::string_view param_name,
                                                     std::string_view group_name) {
  return get_double_param_group_index(param_name, find_group(group_name));
}

std::int32_t DYNAMIC_LIST_OF_GROUP::get_integer_param_group_index(std::string_view param_name,
                                                                  int igroup) {
  return valid(igroup) ? group(igroup).get_integer_param(param_name) : kMissingGroupInteger;
}

std::int32_t DYNAMIC_LIST_OF_GROUP::get_integer_param_group(std::string_view param_name,
                                                            std::string_view group_name) {
  return get_integer_param_group_index(param_name, find_group(group_name));
}

std::int8_t DYNAMIC_LIST_OF_GROUP::get_integer1_param_group_index(std::string_view param_name,
                                                                  int igroup) {
  // This type has a marker of its own because -9999 does not fit into 8 bits, whose range is -128
  // to 127.
  return valid(igroup) ? group(igroup).get_integer1_param(param_name) : kMissingGroupInteger1;
}

std::int8_t DYNAMIC_LIST_OF_GROUP::get_integer1_param_group(std::string_view param_name,
                                                            std::string_view group_name) {
  return get_integer1_param_group_index(param_name, find_group(group_name));
}

bool DYNAMIC_LIST_OF_GROUP::get_logical_param_group_index(std::string_view param_name, int igroup) {
  // A missing group, a missing parameter and a stored false all give false here;
  // get_logical_param_or_default can tell them apart through its default.
  return valid(igroup) ? group(igroup).get_logical_param(param_name) : false;
}

bool DYNAMIC_LIST_OF_GROUP::get_logical_param_group(std::string_view param_name,
                                                    std::string_view group_name) {
  return get_logical_param_group_index(param_name, find_group(group_name));
}

std::string DYNAMIC_LIST_OF_GROUP::get_text_param_group_index(std::string_view param_name,
                                                              int igroup) {
  return valid(igroup) ? group(igroup).get_text_param(param_name) : std::string();
}

std::string DYNAMIC_LIST_OF_GROUP::get_text_param_group(std::string_view param_name,
                                                        std::string_view group_name) {
  return get_text_param_group_index(param_name, find_group(group_name));
}

// ---- Setters ----------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::set_integer_param_group(std::string_view param_name,
                                                    std::string_view group_name,
                                                    std::int32_t value) {
  // A name that is not found passes 0 on, and the "_index" form ignores it. Nothing is reported,
  // so a misspelled group name leaves the old value in place.
  set_integer_param_group_index(param_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer1_param_group(std::string_view param_name,
                                                     std::string_view group_name,
                                                     std::int8_t value) {
  set_integer1_param_group_index(param_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_double_param_group(std::string_view param_name,
                                                   std::string_view group_name, double value) {
  set_double_param_group_index(param_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_real_param_group(std::string_view param_name,
                                                 std::string_view group_name, float value) {
  set_real_param_group_index(param_name, find_group(group_name), value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer_param_group_index(std::string_view param_name, int igroup,
                                                          std::int32_t value) {
  // The validity test comes first because group() throws on a bad number, while setters are to
  // change nothing in that case.
  if (valid(igroup)) group(igroup).set_integer_param(param_name, value);
}

void DYNAMIC_LIST_OF_GROUP::set_integer1_param_group_index(std::string_view param_name, int igroup,
                                                           std::int8_t value) {
  if (valid(igroup)) group(igroup).set_integer1_param(param_name, value);
}

void DYNAMIC_LIST_OF_GROUP::set_double_param_group_index(std::string_view param_name, int igroup,
                                                         double value) {
  if (valid(igroup)) group(igroup).set_double_param(param_name, value);
}

void DYNAMIC_LIST_OF_GROUP::set_real_param_group_index(std::string_view param_name, int igroup,
                                                       float value) {
  if (valid(igroup)) group(igroup).set_real_param(param_name, value);
}

// ---- Getters with a default -------------------------------------------------

namespace {

// The value when the group holds the parameter (the getter marks it read),
// else the default when one is given; else output stays.
template <class T>
void param_or_default(DYNAMIC_LIST_OF_PARAM* group, std::string_view param_name, T& output,
                      const std::optional<T>& default_value,
                      T (DYNAMIC_LIST_OF_PARAM::*get)(std::string_view)) {
  // The parameter is looked up before the getter is called, because the getter gives 0, false or
  // an empty text for a missing one, and that would overwrite output and hide the default. With
  // output 5 and default 3, a stored 7 gives 7, a missing parameter gives 3, and without a default
  // output stays 5.
  if (group != nullptr && group->find_param(param_name) > 0) {
    output = (group->*get)(param_name);
  } else if (default_value) {
    // The default goes to the caller only. It is not added to the group, so a file written later
    // does not contain it.
    output = *default_value;
  }
}

}  // namespace

void DYNAMIC_LIST_OF_GROUP::get_double_param_or_default(std::string_view param_name,
                                                        std::string_view group_name, double& output,
                                                        std::optional<double> default_value) {
  // T is deduced from output, the default and the getter together, so the three types must agree
  // exactly; this is why each value type has its own small method.
  param_or_default(get_group_pointer(group_name), param_name, output, default_value,
                   &DYNAMIC_LIST_OF_PARAM::get_double_param);
}

void DYNAMIC_LIST_OF_GROUP::get_real_param_or_default(std::string_view param_name,
                                                      std::string_view group_name, float& output,
                                                      std::optional<float> default_value) {
  param_or_default(get_group_pointer(group_name), param_name, output, default_value,
                   &DYNAMIC_LIST_OF_PARAM::get_real_param);
}

void DYNAMIC_LIST_OF_GROUP::get_integer_param_or_default(
    std::string_view param_name, std::string_view group_name, std::int32_t& output,
    std::optional<std::int32_t> default_value) {
  param_or_default(get_group_pointer(group_name), param_name, output, default_value,
                   &DYNAMIC_LIST_OF_PARAM::get_integer_param);
}

void DYNAMIC_LIST_OF_GROUP::get_integer1_param_or_default(
    std::string_view param_name, std::string_view group_name, std::int8_t& output,
    std::optional<std::int8_t> default_value) {
  param_or_default(get_group_pointer(group_name), param_name, output, default_value,
                   &DYNAMIC_LIST_OF_PARAM::get_integer1_param);
}

void DYNAMIC_LIST_OF_GROUP::get_logical_param_or_default(std::string_view param_name,
                                                         std::string_view group_name, bool& output,
                                                         std::optional<bool> default_value) {
  param_or_default(get_group_pointer(group_name), param_name, output, default_value,
                   &DYNAMIC_LIST_OF_PARAM::get_logical_param);
}

void DYNAMIC_LIST_OF_GROUP::get_text_param_or_default(std::string_view param_name,
                                                      std::string_view group_name,
                                                      std::string& output, OptText default_value) {
  // The default arrives as a view, but T is std::string here, so it must become a std::string of
  // its own. It goes through param_text as the fields of a file line do, which gives a default and
  // a stored value the same form.
  const std::optional<std::string> stored_default =
      default_value ? std::optional(param_text(*default_value)) : std::nullopt;
  param_or_default(get_group_pointer(group_name), param_name, output, stored_default,
                   &DYNAMIC_LIST_OF_PARAM::get_text_param);
  // Done last and on output itself, as stored texts keep their quotes. It also runs when there was
  // neither a value nor a default, so text the caller put into output beforehand is unquoted too.
  unquote_text(output);
}

// ---- Reports ----------------------------------------------------------------

bool DYNAMIC_LIST_OF_GROUP::has_standard_2d_groups() const {
  // These are the names as they are compared with those in files, so changing a spelling here
  // changes which files are recognised. The array size must be raised along with a new entry.
  static constexpr std::array<std::string_view, 12> kNames = {
      "Time",         "Results",       "Spatial scheme", "Temporal scheme",   "Limitations",
      "Source Terms", "Mesh",          "Cutcell Method", "Initial Condition", "Numerical Sheme",
      "Verbosity",    "Initialisation"};
  // One matching group is enough; the set may lack the other names and may hold further groups.
  return std::any_of(kNames.begin(), kNames.end(),
                     [this](std::string_view name) { return find_group(name) != 0; });
}

// Stops at the first blank value, in group order and then parameter order, so a user with several
// blanks sees them one at a time. It looks at groups directly and not through find_group, so an
// earlier group of a repeated name is checked as well.
void DYNAMIC_LIST_OF_GROUP::refuse_blank_values(std::span<const std::string_view> text_keys) const {
  for (const DYNAMIC_LIST_OF_PARAM& g : groups_) {
    for (const ONE_PARAM& p : g.params()) {
      // Parameters without a name are passed over. This matters for files: an empty line inside a
      // block becomes a parameter with empty name and value, and without this test each blank line
      // would be refused.
      if (trim_blanks(p.name).empty() || !trim_blanks(p.value).empty()) continue;
      // The keys are matched by parameter name alone, so a spared key is spared in every group
      // that has it.
      if (std::any_of(text_keys.begin(), text_keys.end(),
                      [&](std::string_view key) { return same_param_name(p.name, key); }))
        continue;
      const std::string what = "\"" + p.name + "\" of group \"" + g.name() + "\" has no value";
      // read_group_block records file and line for each parameter it adds, so the message can
      // point to the place. A parameter with no recorded file has no such place and gives an
      // ArgumentError.
      if (!p.source_file.empty()) throw FileContentError(p.source_file, p.source_line, what);
      throw ArgumentError(what);
    }
  }
}

// An empty set, or one whose groups are all empty, counts as fully read. Groups hidden behind a
// later one of the same name count too, though getters that search by group name do not reach
// them.
bool DYNAMIC_LIST_OF_GROUP::all_params_read() const {
  return std::all_of(groups_.begin(), groups_.end(), [](const DYNAMIC_LIST_OF_PARAM& g) {
    return std::all_of(g.params().begin(), g.params().end(),
                       [](const ONE_PARAM& p) { return p.was_read; });
  });
}

// The heading is printed even when nothing follows it; callers that want silence in that case ask
// all_params_read first. Listing does not mark anything as read, so a second call gives the same
// list.
void DYNAMIC_LIST_OF_GROUP::write_unused_params() const {
  Console& out = console();
  out.write_line(ftn::list_record("Unused parameters (group name, parameter, value) : "));
  for (const DYNAMIC_LIST_OF_PARAM& g : groups_) {
    for (const ONE_PARAM& p : g.params()) {
      if (p.was_read) continue;
      out.write_line(ftn::list_record("\t- ", g.name(), "\t", p.name, "\t", p.value));
    }
  }
}

// ---- Order ------------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::sort_groups_by_name() {
  // The names are copied so that the sort works on plain texts and the groups themselves are moved
  // only once, when the final order is known.
  std::vector<std::string> names;
  names.reserve(groups_.size());
  for (const DYNAMIC_LIST_OF_PARAM& g : groups_) names.push_back(g.name());
  std::vector<std::int32_t> positions(names.size());
  // positions[k] receives the old 1-based number of the group that belongs at place k. For Mesh,
  // Time, Limitations it becomes 3, 1, 2, and the loop below then builds Limitations, Mesh, Time.
  lexical_sort(names, positions, true);
  std::vector<DYNAMIC_LIST_OF_PARAM> sorted;
  // Keeps the storage at least as large as before, so that capacity_, which sorting does not
  // touch, still matches what is reserved.
  sorted.reserve(groups_.capacity());
  for (int old_position : positions) {
    // Each group is moved out of its old place, so every number must occur exactly once in
    // positions; a repeated one would bring in an emptied group.
    sorted.push_back(std::move(groups_[static_cast<std::size_t>(old_position - 1)]));
  }
  // The old storage is gone after this, so group pointers and references taken before the sort
  // must be fetched again. Group numbers held by callers may now mean other groups, and for a
  // repeated name find_group returns whichever comes last in the new order.
  groups_ = std::move(sorted);
}

}  // namespace vorozo
