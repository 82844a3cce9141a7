// Parameters and groups: adders, getters, setters, lookups, growth, order.
#include "parameters/param.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

// Checks DYNAMIC_LIST_OF_PARAM, which keeps every value as text: adders and setters format numbers
// into it, getters find a parameter by name, parse its text and mark it as read. Positions start
// at 1, so 0 can mean that nothing was found. The later tests follow storage growth, sorting and
// copying, where whole parameters have to survive the move. Each test builds its own groups and
// shares no state; this helper lists the names in stored order for the sort checks.
std::vector<std::string> names_of(const DYNAMIC_LIST_OF_PARAM& g) {
  std::vector<std::string> out;
  for (const ONE_PARAM& p : g.params()) out.push_back(p.name);
  return out;
}

TEST(ParamGroup, EmptyGroupGivesNeutralValues) {
  DYNAMIC_LIST_OF_PARAM g;
  EXPECT_EQ(g.count(), 0);
  EXPECT_EQ(g.step(), 0);
  // A name that is not found gives the zero of the type asked for and no error, unlike the getters
  // by index, which throw outside the range.
  EXPECT_EQ(g.get_double_param("x"), 0.0);
  EXPECT_EQ(g.get_real_param("x"), 0.0f);
  EXPECT_EQ(g.get_integer_param("x"), 0);
  EXPECT_EQ(g.get_integer1_param("x"), 0);
  EXPECT_FALSE(g.get_logical_param("x"));
  EXPECT_EQ(g.get_text_param("x"), "");
  EXPECT_EQ(g.find_param("x"), 0);
  EXPECT_EQ(g.find_param_by_value("x"), 0);
  g.set_integer_param("x", 3);  // adds nothing
  EXPECT_EQ(g.count(), 0);
}

TEST(ParamGroup, NamesMatchWithoutCaseAndTrailingBlanksLastWins) {
  DYNAMIC_LIST_OF_PARAM g;
  g.init_params();
  g.add_param("1.0", "dt");
  // Without always_append this name would match "dt" and replace its value, leaving one parameter
  // where the test needs two.
  g.add_param("2.0", "DT ", std::nullopt, /*always_append=*/true);
  g.add_param("9", " dt");  // a leading blank makes another name
  ASSERT_EQ(g.count(), 3);

  EXPECT_EQ(g.find_param("Dt"), 2);
  EXPECT_EQ(g.find_param(" DT"), 3);
  // Values are matched without trailing blanks too, so "2.0  " finds the text "2.0" at position 2.
  EXPECT_EQ(g.find_param_by_value("2.0  "), 2);

  EXPECT_EQ(g.get_double_param("dt"), 2.0);
  // A read marks every parameter of that name, not just the last one, whose value is returned.
  EXPECT_TRUE(g.param(1).was_read);
  EXPECT_TRUE(g.param(2).was_read);
  EXPECT_FALSE(g.param(3).was_read);

  // A setter writes to every match as well, so both spellings of dt get 5 while " dt" keeps 9.
  g.set_integer_param("dt", 5);
  EXPECT_EQ(g.param(1).value, "5");
  EXPECT_EQ(g.param(2).value, "5");
  EXPECT_EQ(g.param(3).value, "9");
}

TEST(ParamGroup, OnlyAsciiLettersFold) {
  DYNAMIC_LIST_OF_PARAM g;
  // The bytes e9 and c9 differ by hex 20, just as ASCII small and capital letters do. A fold that
  // did not stop at ASCII would make the second lookup succeed.
  g.add_param("1", "a_b\xe9");
  EXPECT_EQ(g.find_param("A_B\xe9"), 1);
  EXPECT_EQ(g.find_param("A_B\xc9"), 0);
}

TEST(ParamGroup, AddParamReplacesOrAppends) {
  DYNAMIC_LIST_OF_PARAM g;
  g.init_params();
  // The JSON text loses its outer blanks and then its single quotes, leaving the bare object.
  g.add_param("1", "n", "first", false, 'N', std::int16_t{8}, R"(  '{"Values":{"a":1}}'  )");
  ASSERT_EQ(g.count(), 1);
  EXPECT_EQ(g.param(1).type_letter, 'N');
  EXPECT_EQ(g.param(1).attribute_length, 8);
  EXPECT_EQ(g.param(1).json, R"({"Values":{"a":1}})");
  // Marks the parameter as read, so that the replacement below can show that the mark survives it.
  g.get_integer_param("n");

  // Same name: value replaced; comment, letter, length and JSON only when given.
  g.add_param("2", "N");
  ASSERT_EQ(g.count(), 1);
  const ONE_PARAM& p = g.param(1);
  EXPECT_EQ(p.value, "2");
  // The lookup ignored case, but the stored name keeps its first spelling.
  EXPECT_EQ(p.name, "n");
  EXPECT_EQ(p.comment, "first");
  EXPECT_EQ(p.type_letter, 'N');
  EXPECT_EQ(p.attribute_length, 8);
  EXPECT_TRUE(p.json.has_value());
  EXPECT_TRUE(p.was_read);

  g.add_param("3", "n", "second", false, 'C', std::int16_t{4}, "{}");
  EXPECT_EQ(g.param(1).comment, "second");
  EXPECT_EQ(g.param(1).type_letter, 'C');
  EXPECT_EQ(g.param(1).attribute_length, 4);
  EXPECT_EQ(g.param(1).json, "{}");

  // An appended parameter starts from the defaults and takes nothing over from the one of the same
  // name: no comment, length 0, no JSON and not read.
  g.add_param("4", "n", std::nullopt, true);
  ASSERT_EQ(g.count(), 2);
  EXPECT_EQ(g.param(2).value, "4");
  EXPECT_EQ(g.param(2).comment, "");
  EXPECT_EQ(g.param(2).type_letter, 'C');
  EXPECT_EQ(g.param(2).attribute_length, 0);
  EXPECT_FALSE(g.param(2).json.has_value());
  EXPECT_FALSE(g.param(2).was_read);
}

TEST(ParamGroup, TextsAreCutTo255AndLoseTrailingBlanks) {
  DYNAMIC_LIST_OF_PARAM g;
  const std::string long_text(300, 'v');
  g.add_param(long_text, std::string(260, 'n'), "c   ");
  EXPECT_EQ(g.param(1).value, std::string(255, 'v'));
  EXPECT_EQ(g.param(1).name, std::string(255, 'n'));
  EXPECT_EQ(g.param(1).comment, "c");
  // The cut name is still found by its 255 characters, again without regard to case.
  EXPECT_EQ(g.find_param(std::string(255, 'N')), 1);
}

TEST(ParamGroup, TypedAddersWriteValueTextAndTag) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the group
    // comes in as the argument.
    void (*add)(DYNAMIC_LIST_OF_PARAM&);
    const char* value;
    const char* comment;
  };
  // Reals are written with as many digits as doubles, so 0.1f shows its single-precision rounding
  // as 1.0000000149011612E-01. The type tag is added only where a comment is given.
  const Case cases[] = {
      {"integer", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_integer_param(7, "p", "Number"); }, "7",
       "Number (integer)"},
      {"integer without comment", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_integer_param(-7, "p"); },
       "-7", ""},
      {"integer1",
       [](DYNAMIC_LIST_OF_PARAM& g) { g.add_integer1_param(std::int8_t{-5}, "p", "Small"); }, "-5",
       "Small (integer1)"},
      {"double", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_double_param(1.5, "p", "Step"); },
       "1.5000000000000000E+00", "Step (double)"},
      {"real", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_real_param(0.1f, "p", "Tol"); },
       "1.0000000149011612E-01", "Tol (real)"},
      {"logical", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_logical_param(true, "p"); }, ".true.", ""},
      {"logical false", [](DYNAMIC_LIST_OF_PARAM& g) { g.add_logical_param(false, "p", "On"); },
       ".false.", "On (logical)"},
      {"comment with trailing blanks keeps them before the tag",
       [](DYNAMIC_LIST_OF_PARAM& g) { g.add_integer_param(1, "p", "abc  "); }, "1",
       "abc   (integer)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DYNAMIC_LIST_OF_PARAM g;
    g.init_params();
    c.add(g);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.param(1).name, "p");
    EXPECT_EQ(g.param(1).value, c.value);
    EXPECT_EQ(g.param(1).comment, c.comment);
  }
}

// Unlike add_param, which keeps the old comment when none is given, a typed adder without a
// comment clears it: "Count (integer)" becomes empty.
TEST(ParamGroup, TypedAdderReplacingAlwaysReplacesComment) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_integer_param(1, "n", "Count");
  g.add_integer_param(2, "N");
  ASSERT_EQ(g.count(), 1);
  EXPECT_EQ(g.param(1).value, "2");
  EXPECT_EQ(g.param(1).comment, "");

  // A comment that fills the whole field has no room for the tag.
  const std::string full(255, 'c');
  g.add_integer_param(3, "n", full);
  EXPECT_EQ(g.param(1).comment, full);
}

TEST(ParamGroup, GettersConvertTheValueText) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_param("12.7", "i");
  g.add_param("300", "big");
  g.add_param("-129", "neg");
  // The Fortran exponent letter d is accepted: 2.5d-1 reads as 0.25.
  g.add_param("2.5d-1", "d");
  g.add_param("'quoted'", "t");
  g.add_param("", "blank");
  EXPECT_EQ(g.get_integer_param("i"), 12);
  // 300 is 256 + 44, so 44 is left; -129 wraps the other way to 127.
  EXPECT_EQ(g.get_integer1_param("big"), 44);  // low 8 bits
  EXPECT_EQ(g.get_integer1_param("neg"), 127);
  EXPECT_EQ(g.get_double_param("d"), 0.25);
  EXPECT_EQ(g.get_real_param("d"), 0.25f);
  EXPECT_EQ(g.get_text_param("t"), "'quoted'");
  // A blank value reads as -99999, which sets it apart from a missing name, which reads as 0.
  EXPECT_EQ(g.get_double_param("blank"), -99999.0);
  EXPECT_EQ(g.get_real_param("blank"), -99999.0f);
  EXPECT_TRUE(g.param(6).was_read);

  EXPECT_EQ(g.get_integer_param_index(2), 300);
  EXPECT_EQ(g.get_double_param_index(1), 12.7);
  EXPECT_EQ(g.get_real_param_index(4), 0.25f);
  // The six parameters have positions 1 to 6, so 0 and 7 lie just outside on either side.
  EXPECT_THROW(g.get_double_param_index(0), ArgumentError);
  EXPECT_THROW(g.get_integer_param_index(7), ArgumentError);
}

TEST(ParamGroup, LogicalGetter) {
  // The word must be exactly ".true." in small letters: capitals or a leading blank give false,
  // not an error. A number such as 1.9 counts as true, in line with its whole part 1.
  const struct {
    const char* value;
    bool expected;
  } cases[] = {{".true.", true}, {"1", true},       {"1.9", true},       {".false.", false},
               {"0", false},     {".TRUE.", false}, {"  .true.", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DYNAMIC_LIST_OF_PARAM g;
    g.add_param(c.value, "flag");
    EXPECT_EQ(g.get_logical_param("flag"), c.expected);
    // The parameter is marked as read even when the answer is false.
    EXPECT_TRUE(g.param(1).was_read);
  }
}

TEST(ParamGroup, ValueThatIsNoNumberNamesTheParameter) {
  DYNAMIC_LIST_OF_PARAM g;
  g.set_name("Time");
  g.add_param("abc", "dt");
  // The error is caught by hand because its message matters: it has to name the parameter, the
  // group and the text that could not be read.
  try {
    g.get_double_param("dt");
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("\"dt\""), std::string::npos) << what;
    EXPECT_NE(what.find("\"Time\""), std::string::npos) << what;
    EXPECT_NE(what.find("abc"), std::string::npos) << what;
  }
  EXPECT_THROW(g.get_integer_param("dt"), ArgumentError);
}

TEST(ParamGroup, SettersChangeOnlyTheValue) {
  DYNAMIC_LIST_OF_PARAM g;
  g.add_param("0", "a", "c", false, 'N');
  // Sets the read mark first, so that the check after the setters shows they leave it alone.
  g.get_text_param("a");
  g.set_double_param("A", 2.0);
  EXPECT_EQ(g.param(1).value, "2.0000000000000000E+00");
  g.set_real_param("a", 0.1f);
  EXPECT_EQ(g.param(1).value, "1.0000000149011612E-01");
  g.set_integer1_param("a", std::int8_t{-3});
  EXPECT_EQ(g.param(1).value, "-3");
  EXPECT_EQ(g.param(1).comment, "c");
  EXPECT_EQ(g.param(1).type_letter, 'N');
  EXPECT_TRUE(g.param(1).was_read);
  g.set_integer_param("missing", 1);
  EXPECT_EQ(g.count(), 1);
}

TEST(ParamGroup, Growth) {
  DYNAMIC_LIST_OF_PARAM g;
  g.init_params();
  for (int i = 0; i < 9; ++i) g.add_integer_param(i, "p" + std::to_string(i), std::nullopt);
  ASSERT_EQ(g.count(), 9);
  ASSERT_EQ(g.capacity(), 10);
  g.param(9).was_read = true;
  // 9 + 3 = 12 passes the capacity of 10, so the storage grows by one step of 10 to 20, although
  // only three were asked for.
  g.append_params(3);
  EXPECT_EQ(g.count(), 12);
  EXPECT_EQ(g.capacity(), 20);
  EXPECT_EQ(g.param(1).value, "0");
  // Names count from p0 and positions from 1, so position 9 holds p8.
  EXPECT_EQ(g.param(9).name, "p8");
  EXPECT_TRUE(g.param(9).was_read);
  for (int i = 10; i <= 12; ++i) {
    EXPECT_EQ(g.param(i).name, "");
    EXPECT_EQ(g.param(i).type_letter, 'C');
    EXPECT_FALSE(g.param(i).was_read);
  }

  // init_params empties the group and keeps its name; then storage grows by step.
  g.set_name("G");
  g.init_params(4);
  EXPECT_EQ(g.count(), 0);
  EXPECT_EQ(g.capacity(), 0);
  EXPECT_EQ(g.name(), "G");
  g.add_param("x", "x");
  EXPECT_EQ(g.capacity(), 4);

  // A group never initialised grows by exactly what is appended.
  DYNAMIC_LIST_OF_PARAM fresh;
  fresh.append_params(2);
  EXPECT_EQ(fresh.capacity(), 2);
}

// A group never initialised has step 0, so its capacity follows the count
// one parameter at a time; the storage underneath must not be moved on each
// append (10^5 parameters are enough to take hours that way).
TEST(ParamGroup, AppendsOneAtATimeWithStepZero) {
  constexpr int n = 100000;
  DYNAMIC_LIST_OF_PARAM g;
  ASSERT_EQ(g.step(), 0);
  for (int i = 0; i < n; ++i) g.append_params(1);
  g.param(n).name = "last";
  EXPECT_EQ(g.count(), n);
  EXPECT_EQ(g.capacity(), n);
  EXPECT_EQ(g.param(n).name, "last");
}

TEST(ParamGroup, SortMovesWholeParameters) {
  DYNAMIC_LIST_OF_PARAM g;
  // Each parameter carries something the others lack, such as a letter, a JSON text or a read
  // mark, so a sort that moved only names and values would be noticed.
  g.add_param("3", "b", "cb", false, 'N');
  g.add_param("1", "A", "cA");
  g.add_param("2", "ab", "cab", false, std::nullopt, std::nullopt, "{}");
  g.get_text_param("A");

  // Key 2 sorts by name, turning b, A, ab into A, ab, b.
  g.sort_params(2);
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"A", "ab", "b"}));
  EXPECT_EQ(g.param(1).value, "1");
  EXPECT_TRUE(g.param(1).was_read);
  EXPECT_EQ(g.param(2).comment, "cab");
  EXPECT_EQ(g.param(2).json, "{}");
  EXPECT_EQ(g.param(3).type_letter, 'N');

  g.sort_params(1);  // by value texts: "1", "2", "3"
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"A", "ab", "b"}));
  // The values of A, ab and b are now 9, 2 and 3, so sorting by value moves A to the end.
  g.set_integer_param("A", 9);
  g.sort_params(1);
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"ab", "b", "A"}));

  g.sort_params(3);  // no such key: order unchanged
  EXPECT_EQ(names_of(g), (std::vector<std::string>{"ab", "b", "A"}));
}

TEST(ParamGroup, CopyIsDeep) {
  DYNAMIC_LIST_OF_PARAM g;
  g.set_name("G");
  g.add_param("1", "a", "c", false, std::nullopt, std::nullopt, "{\"x\":1}");
  DYNAMIC_LIST_OF_PARAM copy = g;
  // The original is changed after the copy was taken; a value or JSON text shared between the two
  // would show up in the copy.
  g.set_integer_param("a", 2);
  g.param(1).json = "changed";
  EXPECT_EQ(copy.name(), "G");
  EXPECT_EQ(copy.param(1).value, "1");
  EXPECT_EQ(copy.param(1).json, "{\"x\":1}");
}

}  // namespace
}  // namespace vorozo
