// Parameter sets: groups, the current group, getters with markers and
// defaults, the report of parameters never read.
#include "parameters/param_set.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"

namespace vorozo {
namespace {

// Builds parameter sets in memory, without any file, and checks which group and parameter a call
// reaches and what happens when there is none. Adders work on the current group unless a name or
// number is given, while getters and setters look the group up by name or number. Getters also
// mark what they find as read, and all_params_read and write_unused_params report from those
// marks, so the order of calls in a test matters. Groups and parameters are numbered from 1, with
// 0 meaning none. group_names lists the names in that order for comparing the result of a sort.
std::vector<std::string> group_names(const DYNAMIC_LIST_OF_GROUP& set) {
  std::vector<std::string> out;
  for (int i = 1; i <= set.count(); ++i) out.push_back(set.group(i).name());
  return out;
}

TEST(ParamSet, AddersAimAtTheCurrentOrNamedGroup) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_integer_param_group(5, "n", "count");  // no group yet: nothing
  EXPECT_EQ(set.count(), 0);

  set.add_group("Time");
  EXPECT_EQ(set.current_group(), 1);
  // The growth step a group gets when none is given.
  EXPECT_EQ(set.group(1).step(), 10);
  set.add_integer_param_group(5, "n", "count");
  ASSERT_EQ(set.group(1).count(), 1);
  EXPECT_EQ(set.group(1).param(1).value, "5");
  // The typed adders append their type in brackets to the comment.
  EXPECT_EQ(set.group(1).param(1).comment, "count (integer)");

  set.add_group("Results", 3);
  EXPECT_EQ(set.group(2).step(), 3);
  set.add_group("time");  // selects the existing group
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.current_group(), 1);
  set.add_logical_param_group(true, "flag", "On", std::nullopt, 'L', "{}");
  // Reaches "Results" by name without regard to case and leaves "Time" as the current group.
  set.add_double_param_group(0.5, "dt", "Step", "results");
  set.add_double_param_group(1.0, "dt", "step", "Missing");  // no such group: nothing
  set.add_integer1_param_group(std::int8_t{-2}, "k", std::nullopt, "Results");
  set.update_param_group("'out.txt'", "file", "Output", "Results", 'C', "{\"a\":1}");

  const DYNAMIC_LIST_OF_PARAM& time = set.group(1);
  ASSERT_EQ(time.count(), 2);
  EXPECT_EQ(time.param(2).value, ".true.");
  EXPECT_EQ(time.param(2).comment, "On (logical)");
  EXPECT_EQ(time.param(2).type_letter, 'L');
  EXPECT_EQ(time.param(2).json, "{}");

  const DYNAMIC_LIST_OF_PARAM& results = set.group(2);
  ASSERT_EQ(results.count(), 3);
  EXPECT_EQ(results.param(1).value, "5.0000000000000000E-01");
  EXPECT_EQ(results.param(1).comment, "Step (double)");
  EXPECT_EQ(results.param(2).value, "-2");
  // Without a comment there is no type tag either, although the value came from a typed adder.
  EXPECT_EQ(results.param(2).comment, "");
  EXPECT_EQ(results.param(3).value, "'out.txt'");
  EXPECT_EQ(results.param(3).comment, "Output");  // no tag for text values
  EXPECT_EQ(results.param(3).json, "{\"a\":1}");

  // The update keeps the parameter and replaces what is given.
  set.update_param_group("other", "FILE", std::nullopt, "Results");
  // "FILE" matches "file", so the value is replaced and nothing is added. The comment passed as
  // nullopt leaves the old one in place.
  EXPECT_EQ(set.group(2).count(), 3);
  EXPECT_EQ(set.group(2).param(3).value, "other");
  EXPECT_EQ(set.group(2).param(3).comment, "Output");

  // Adders by number ignore numbers outside 1..count.
  set.add_integer_param_group_index(1, "x", 0);
  set.add_integer_param_group_index(1, "x", 3);
  set.update_param_group_index("1", "x", -1);
  // Still the 2 + 3 parameters from before, so none of the three calls fell back to another group.
  EXPECT_EQ(set.group(1).count() + set.group(2).count(), 5);
}

TEST(ParamSet, WithoutCurrentGroupAddersAimAtTheLast) {
  DYNAMIC_LIST_OF_GROUP set;
  // Adds unnamed groups without selecting one, which is the way to have groups while the current
  // number is 0.
  set.append_groups(2);
  set.group(1).set_name("A");
  set.group(2).set_name("B");
  EXPECT_EQ(set.current_group(), 0);
  // With the current number at 0 the adder takes the last group, number 2.
  set.add_integer_param_group(1, "n");
  EXPECT_EQ(set.group(1).count(), 0);
  EXPECT_EQ(set.group(2).count(), 1);
}

// Emptying the set does not reset the current number, so it can point at a group that is gone
// until add_group is called.
TEST(ParamSet, InitGroupsKeepsTheCurrentNumber) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("A");
  set.add_group("B");
  set.init_groups();
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(set.capacity(), 0);
  EXPECT_EQ(set.current_group(), 2);
  set.add_group("C");  // becomes number 1 and current
  EXPECT_EQ(set.current_group(), 1);

  // The argument is the step by which the list of groups grows: two groups added give a capacity
  // of 5.
  set.init_groups(5);
  set.add_group("D");
  set.add_group("E");
  EXPECT_EQ(set.capacity(), 5);
  EXPECT_EQ(set.current_group(), 2);

  // Until add_group is called again, adders aim at the old number, which
  // may now be past the end.
  set.init_groups();
  set.append_groups(1);
  // The current number is still 2, left by "E", but there is one group now. A number past the end
  // makes the adder do nothing; unlike 0, it does not lead to the last group.
  set.add_integer_param_group(1, "n");
  EXPECT_EQ(set.group(1).count(), 0);
}

// A missing group and a missing parameter give different results for numbers, so a caller can tell
// them apart; logical and text getters return false and an empty text for both.
TEST(ParamSet, GettersGiveMarkersForAMissingGroupAndZeroForAMissingParameter) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_integer_param_group(3, "n");
  set.update_param_group("yes", "t");

  EXPECT_EQ(set.get_integer_param_group("n", "Missing"), -9999);
  // -9999 does not fit in 8 bits, so this type has its own marker.
  EXPECT_EQ(set.get_integer1_param_group("n", "Missing"), -127);
  EXPECT_EQ(set.get_double_param_group("n", "Missing"), -9999.0);
  EXPECT_EQ(set.get_real_param_group("n", "Missing"), -9999.0f);
  EXPECT_FALSE(set.get_logical_param_group("n", "Missing"));
  EXPECT_EQ(set.get_text_param_group("t", "Missing"), "");
  // The set has one group, so 0, 2, -1 and 9 are all out of range and give the same markers as an
  // unknown name.
  EXPECT_EQ(set.get_integer_param_group_index("n", 0), -9999);
  EXPECT_EQ(set.get_integer1_param_group_index("n", 2), -127);
  EXPECT_EQ(set.get_double_param_group_index("n", -1), -9999.0);
  EXPECT_EQ(set.get_real_param_group_index("n", 9), -9999.0f);
  EXPECT_FALSE(set.get_logical_param_group_index("n", 2));
  EXPECT_EQ(set.get_text_param_group_index("t", 2), "");
  // Failed lookups mark nothing as read.
  EXPECT_FALSE(set.all_params_read());

  // The group exists here and the parameter does not, which gives zero and not the marker.
  EXPECT_EQ(set.get_integer_param_group("x", "Time"), 0);
  EXPECT_EQ(set.get_integer1_param_group("x", "Time"), 0);
  EXPECT_EQ(set.get_double_param_group("x", "Time"), 0.0);
  EXPECT_EQ(set.get_real_param_group("x", "Time"), 0.0f);
  EXPECT_FALSE(set.get_logical_param_group("x", "Time"));
  EXPECT_EQ(set.get_text_param_group("x", "Time"), "");
  EXPECT_FALSE(set.all_params_read());

  EXPECT_EQ(set.get_integer_param_group("N", "TIME"), 3);
  EXPECT_EQ(set.get_integer1_param_group_index("n", 1), 3);
  // A trailing blank in the group name does not prevent the match, and a value added as an integer
  // can be read as a double.
  EXPECT_EQ(set.get_double_param_group("n", "time "), 3.0);
  EXPECT_EQ(set.get_text_param_group_index("t", 1), "yes");
  // "n" and "t" have both been found at least once by now, the first by typed getters and the
  // second by the text getter.
  EXPECT_TRUE(set.all_params_read());

  EXPECT_EQ(set.find_param_in_named_group("t", "Time"), 2);
  EXPECT_EQ(set.find_param_in_named_group("t", "Missing"), 0);
  EXPECT_EQ(set.find_param_in_named_group("x", "Time"), 0);
  EXPECT_EQ(set.find_param_in_group_index("n", 1), 1);
  EXPECT_EQ(set.find_param_in_group_index("n", 2), 0);
}

// Runs the same calls against a group with the parameters, a group that is absent and a group that
// is empty; the last two must behave alike.
TEST(ParamSet, GettersWithDefault) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_double_param_group(2.0, "dt");
  set.add_integer_param_group(4, "n");
  set.add_integer1_param_group(std::int8_t{-4}, "k");
  set.add_logical_param_group(true, "b");
  set.update_param_group("'out.txt'", "file");
  set.add_group("Empty");

  for (const char* group : {"Time", "Missing", "Empty"}) {
    SCOPED_TRACE(group);
    const bool present = std::string(group) == "Time";
    // The 7s differ from the stored values and the defaults, so an output left alone can be told
    // from one that was written.
    double d = 7.0;
    float r = 7.0f;
    std::int32_t i = 7;
    std::int8_t k = 7;
    bool b = false;
    std::string t = "keep";

    // No default: the output keeps its value unless the parameter exists.
    set.get_double_param_or_default("dt", group, d);
    set.get_real_param_or_default("dt", group, r);
    set.get_integer_param_or_default("n", group, i);
    set.get_integer1_param_or_default("k", group, k);
    set.get_logical_param_or_default("b", group, b);
    set.get_text_param_or_default("file", group, t);
    EXPECT_EQ(d, present ? 2.0 : 7.0);
    EXPECT_EQ(r, present ? 2.0f : 7.0f);
    EXPECT_EQ(i, present ? 4 : 7);
    EXPECT_EQ(k, present ? -4 : 7);
    EXPECT_EQ(b, present);
    // The stored value has apostrophes, which this getter removes.
    EXPECT_EQ(t, present ? "out.txt" : "keep");

    // With a default: the default when the group or the parameter is missing.
    set.get_double_param_or_default("dt", group, d, 0.5);
    set.get_real_param_or_default("dt", group, r, 0.25f);
    set.get_integer_param_or_default("n", group, i, 1);
    set.get_integer1_param_or_default("k", group, k, std::int8_t{2});
    set.get_logical_param_or_default("b", group, b, false);
    // The default is given in quotes to show that it is unquoted in the same way as a stored
    // value.
    set.get_text_param_or_default("file", group, t, "'default.txt'");
    EXPECT_EQ(d, present ? 2.0 : 0.5);
    EXPECT_EQ(r, present ? 2.0f : 0.25f);
    EXPECT_EQ(i, present ? 4 : 1);
    EXPECT_EQ(k, present ? -4 : 2);
    EXPECT_EQ(b, present);
    EXPECT_EQ(t, present ? "out.txt" : "default.txt");
  }
  // The pass over "Time" read its five parameters; "Empty" has none, and so cannot make this
  // false.
  EXPECT_TRUE(set.all_params_read());
}

TEST(ParamSet, TextWithDefaultIsAlwaysUnquoted) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("G");
  // The parameter does not exist and no default is given, so the text unquoted below is the
  // caller's own.
  std::string t = "'abc'";
  set.get_text_param_or_default("none", "G", t);
  EXPECT_EQ(t, "abc");
  t = "\"x y\"";
  set.get_text_param_or_default("none", "Missing", t);
  EXPECT_EQ(t, "x y");
  // The text begins with a blank, so its first quote is not at the edge and stays; the closing
  // quote is the last character and is dropped.
  set.get_text_param_or_default("none", "G", t, "  \"padded\"");  // quote behind blanks stays
  EXPECT_EQ(t, "  \"padded");
}

TEST(ParamSet, SettersFindTheGroupByNameOnly) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("A");
  set.add_integer_param_group(1, "n");
  set.add_group("B");
  set.add_integer_param_group(1, "n");
  // Selects the first group again without adding one, so the setter for "b" below cannot succeed
  // by way of the current group.
  set.add_group("A");  // current group is A

  set.set_integer_param_group("n", "b", 2);
  set.set_double_param_group("n", "Missing", 3.0);
  // Setters change existing parameters and do not create them, as the count of 1 below confirms.
  set.set_integer1_param_group("missing", "A", std::int8_t{4});
  EXPECT_EQ(set.group(1).param(1).value, "1");
  EXPECT_EQ(set.group(2).param(1).value, "2");
  EXPECT_EQ(set.group(1).count(), 1);

  set.set_real_param_group("n", "A", 0.5f);
  // A setter replaces the text whatever type it was added with: the integer "1" becomes a real in
  // the 16-decimal form.
  EXPECT_EQ(set.group(1).param(1).value, "5.0000000000000000E-01");
  set.set_integer1_param_group("n", "A", std::int8_t{-1});
  EXPECT_EQ(set.group(1).param(1).value, "-1");
  set.set_integer_param_group_index("n", 2, 8);
  set.set_integer1_param_group_index("n", 2, std::int8_t{9});
  // Numbers 3 and 0 lie outside the two groups and are ignored, so the value stays at the 9 set
  // just before.
  set.set_double_param_group_index("n", 3, 1.0);
  set.set_real_param_group_index("n", 0, 1.0f);
  EXPECT_EQ(set.group(2).param(1).value, "9");
  set.set_double_param_group_index("n", 2, 0.25);
  EXPECT_EQ(set.group(2).param(1).value, "2.5000000000000000E-01");
  set.set_real_param_group_index("n", 2, 1.0f);
  EXPECT_EQ(set.group(2).param(1).value, "1.0000000000000000E+00");
  // Setting a value does not count as reading it.
  EXPECT_FALSE(set.group(2).param(1).was_read);
}

// With no parameter left unread the answer is true, whether there are no groups or just empty
// ones.
TEST(ParamSet, AllParamsReadOnEmptySets) {
  DYNAMIC_LIST_OF_GROUP set;
  EXPECT_TRUE(set.all_params_read());
  set.add_group("A");
  set.add_group("B");
  EXPECT_TRUE(set.all_params_read());
}

TEST(ParamSet, StandardTwoDimensionalGroups) {
  // One matching group is enough for a true result. Case and trailing blanks do not matter, but
  // the spelling does: "NUMERICAL SHEME" is recognised and "Numerical Scheme" is not.
  const struct {
    const char* group;
    bool expected;
  } cases[] = {{"NUMERICAL SHEME", true},
               {"Numerical Scheme", false},
               {"time", true},
               {"Cutcell Method  ", true},
               {"Initialisation", true},
               {"Other", false},
               {" Mesh", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group(c.group);
    EXPECT_EQ(set.has_standard_2d_groups(), c.expected);
  }
  EXPECT_FALSE(DYNAMIC_LIST_OF_GROUP().has_standard_2d_groups());
}

TEST(ParamSet, GroupCopyAndPointer) {
  DYNAMIC_LIST_OF_PARAM source;
  // The step of 3 set here has to travel with the copy.
  source.init_params(3);
  source.set_name("Copy");
  source.add_param("1", "a", "c", false, std::nullopt, std::nullopt, "{}");

  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("First");
  set.add_group_copy(source);
  EXPECT_EQ(set.count(), 2);
  // Adding a copy does not select it, unlike add_group.
  EXPECT_EQ(set.current_group(), 1);
  EXPECT_EQ(set.group(2).step(), 3);
  EXPECT_EQ(set.group(2).param(1).json, "{}");

  // The copy in the set is independent of its source: after this change to 5 it still holds "1".
  source.set_integer_param("a", 5);
  set.add_group_copy(source);  // the name exists: nothing changes
  EXPECT_EQ(set.count(), 2);
  EXPECT_EQ(set.group(2).param(1).value, "1");

  DYNAMIC_LIST_OF_PARAM* p = set.get_group_pointer("COPY");
  ASSERT_NE(p, nullptr);
  // The pointer leads to the group inside the set and not to a copy, so changes made through it
  // reach the set.
  EXPECT_EQ(p, &set.group(2));
  EXPECT_EQ(set.get_group_pointer("none"), nullptr);
  const DYNAMIC_LIST_OF_GROUP& cset = set;
  EXPECT_EQ(cset.get_group_pointer("first"), &set.group(1));

  // Direct access by number throws outside 1 to count, whereas the adders, getters and setters by
  // number tolerate it.
  EXPECT_THROW(set.group(0), ArgumentError);
  EXPECT_THROW(set.group(3), ArgumentError);
}

TEST(ParamSet, SortGroupsByName) {
  DYNAMIC_LIST_OF_GROUP set;
  for (const char* name : {"b", "A", "ab"}) {
    set.add_group(name);
    // Stores each group's name as a value inside it, so the check after sorting can tell that
    // parameters moved with their group.
    set.update_param_group(name, "owner");
  }
  set.sort_groups_by_name();
  EXPECT_EQ(group_names(set), (std::vector<std::string>{"A", "ab", "b"}));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(set.group(i).param(1).value, set.group(i).name());
  // Number 3 was "ab" before the sort and is "b" after it, so adders without a group name now
  // reach a different group.
  EXPECT_EQ(set.current_group(), 3);  // not adjusted
}

TEST(ParamSet, UnusedParametersReport) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  set.add_double_param_group(1.0, "dt");
  set.update_param_group("'x y'", "name with blanks", "c");
  set.add_group("Empty");
  set.add_group("Mesh");
  set.add_integer_param_group(2, "n");

  RecordingConsole console;
  {
    ScopedConsole scope(console);
    // Marks "dt" as read, which keeps it out of the report that follows.
    set.get_double_param_group("dt", "Time");
    set.write_unused_params();
  }
  // Values are shown as stored, quotes included, and a group without parameters gets no line.
  EXPECT_EQ(console.transcript(),
            " Unused parameters (group name, parameter, value) : \n"
            " \t- Time\tname with blanks\t'x y'\n"
            " \t- Mesh\tn\t2\n");

  // Drops the first report, so the next comparison sees the second one alone.
  console.clear();
  set.get_text_param_group("NAME WITH BLANKS", "time");
  set.get_integer_param_group("n", "Mesh");
  EXPECT_TRUE(set.all_params_read());
  {
    ScopedConsole scope(console);
    set.write_unused_params();
  }
  // The heading is written even when there is nothing to list.
  EXPECT_EQ(console.transcript(), " Unused parameters (group name, parameter, value) : \n");
}

}  // namespace
}  // namespace vorozo
