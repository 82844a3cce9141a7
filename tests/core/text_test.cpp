/*
 * Checks the text and path helpers mostly through tables of input and expected output. The
 * cleaning functions strip blanks and surrounding quotes and can add a folder separator; the path
 * and concatenation helpers are expected to clean their parts in the same way before joining them.
 * The remaining tests cover blank removal, counting, replacement, padding and ASCII case.
 */
#include "core/text.hpp"
#include "core/path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorozo {
namespace {

// Shared by the clean_text and unquote_text tables; directory asks for the folder form, which ends
// in a separator.
struct CleanCase {
  std::string text;
  bool directory;
  std::string expected;
};

// The two ends are treated differently: in "'abc'" the trailing run loses both marks, while the
// front loses only the double quote. Text that cleans to nothing stays empty even in folder form,
// since a lone separator would name the root folder.
TEST(CleanText, RemovesBlanksAndSurroundingQuotes) {
  const CleanCase cases[] = {
      {"  'C:/data/run1'  ", false, "C:/data/run1"},
      {"  'C:/data/run1'  ", true, "C:/data/run1/"},
      {"", false, ""},
      {"", true, ""},
      {"     ", false, ""},
      {"     ", true, ""},
      {"''", false, ""},
      {"''", true, ""},
      {"\"", false, ""},
      {"\"", true, ""},
      {"'\"", false, ""},
      // A double quote removed first leaves the apostrophe behind it.
      {"\"'abc'\"", false, "'abc"},
      // The trailing run stops at a blank.
      {"abc' \"", false, "abc'"},
      {"it's", false, "it's"},
      {"' '  name", false, "name"},
      {"\" \"name\"\"'", false, "name"},
      {"a b", false, "a b"},
      {"\tx\t", false, "\tx\t"},  // a TAB is not a blank
      // Folder form: any separator already there is kept as it is.
      {"data/", true, "data/"},
      {"run\\", true, "run\\"},
      {"'data'", true, "data/"},
      {"data/\"", true, "data/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_text(c.text, c.directory), c.expected)
        << "text [" << c.text << "] directory " << c.directory;
  }
}

TEST(CleanText, QuotedFormForCommandLines) {
  EXPECT_EQ(clean_text_quoted("my file", false, true), "\"my file\"");
  // Seven characters and two quotes, with no padding.
  EXPECT_EQ(clean_text_quoted("my file", false, true).size(), 9u);
  // Empty text gets no quotes, so no empty argument appears on a command line. In folder form the
  // separator goes inside the quotes.
  EXPECT_EQ(clean_text_quoted("   ", false, true), "");
  EXPECT_EQ(clean_text_quoted("''", true, true), "");
  EXPECT_EQ(clean_text_quoted(" 'out' ", true, true), "\"out/\"");
  EXPECT_EQ(clean_text_quoted(" 'out' ", true, false), "out/");
  EXPECT_EQ(clean_text_quoted(" 'out' "), "out");
}

// The argument itself is changed. Leading blanks stay and shield a quote behind them, but blanks
// uncovered by removing a leading quote go, as do trailing ones.
TEST(UnquoteText, WorksInPlaceWithoutLeftAdjustment) {
  const CleanCase cases[] = {
      {" 'x'", false, " 'x"},  // the quote behind a blank stays
      {"'x'", false, "x"},    {"'  x'  ", false, "x"}, {"\"'x", false, "'x"}, {"x", true, "x/"},
      {" x ", true, " x/"},   {"x/", true, "x/"},      {"x\\", true, "x\\"},  {"''", true, ""},
      {"   ", true, ""},      {"", true, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    unquote_text(text, c.directory);
    EXPECT_EQ(text, c.expected) << "text [" << c.text << "] directory " << c.directory;
  }
}

// An empty folder adds no separator, so the bare name stays relative. A separator already present
// is kept, even a backslash.
TEST(ConcatPath, JoinsCleanedFolderAndName) {
  struct Case {
    std::string folder, name, expected;
  };
  const Case cases[] = {
      {"run", "simul", "run/simul"},
      {"", "simul", "simul"},
      {"   ", " 'simul' ", "simul"},
      {"run/", "", "run/"},
      {"run\\", "   ", "run\\"},
      {"run\\", "simul", "run\\simul"},
      {" 'C:/data' ", "\"grid.flt\"", "C:/data/grid.flt"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(concat_path(c.folder, c.name), c.expected)
        << "folder [" << c.folder << "] name [" << c.name << "]";
  }
}

// Both parts are cleaned first, so an extension can follow a quoted or padded stem directly.
TEST(ConcatCleanTexts, AppendsWithoutSeparator) {
  EXPECT_EQ(concat_clean_texts(" stem ", ".txt"), "stem.txt");
  EXPECT_EQ(concat_clean_texts("'run/a'", " '.param' "), "run/a.param");
  EXPECT_EQ(concat_clean_texts("  ", ".txt"), ".txt");
  EXPECT_EQ(concat_clean_texts("stem", ""), "stem");
}

TEST(RemoveBlanks, KeepsTheFirst255CharactersAfterLeadingBlanks) {
  EXPECT_EQ(remove_blanks("  a b  c "), "abc");
  EXPECT_EQ(remove_blanks(""), "");
  EXPECT_EQ(remove_blanks("   "), "");
  EXPECT_EQ(remove_blanks("a\tb"), "a\tb");

  // 300 characters after 3 leading blanks: only the first 255 of them count.
  const std::string body = std::string(250, 'x') + " y z" + std::string(46, 'w');
  ASSERT_EQ(body.size(), 300u);
  EXPECT_EQ(remove_blanks("   " + body), std::string(250, 'x') + "yz" + std::string(1, 'w'));
  EXPECT_EQ(remove_blanks(std::string(300, 'q')), std::string(255, 'q'));
}

// The search resumes after each match, so "aaaa" holds "aa" twice, not three times. An empty
// pattern counts as 0.
TEST(CountOccurrences, CountsNonOverlappingMatches) {
  struct Case {
    std::string text, pattern;
    int expected;
  };
  const Case cases[] = {
      {"name\t\tcomment", "\t", 2},
      {"\tvalue\tcomment", "\t", 2},
      {"no tab here", "\t", 0},
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      {"abab", "ab", 2},
      {"x  ", " ", 2},  // trailing blanks are searched too
      {"abc", "", 0},
      {"", "a", 0},
      {"ab", "abc", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_occurrences(c.text, c.pattern), c.expected)
        << "text [" << c.text << "] pattern [" << c.pattern << "]";
  }
}

// The whole text is searched for C before c is considered, so in "abcC" the later capital is
// replaced. Only one letter changes, and the text grows by one character.
TEST(ReplaceFirstCBy99, UpperCaseWins) {
  EXPECT_EQ(replace_first_c_by_99("abcC"), "abc99");
  EXPECT_EQ(replace_first_c_by_99("abc"), "ab99");
  EXPECT_EQ(replace_first_c_by_99("xyz"), "xyz");
  EXPECT_EQ(replace_first_c_by_99("xyz  "), "xyz  ");
  EXPECT_EQ(replace_first_c_by_99("CC"), "99C");
  EXPECT_EQ(replace_first_c_by_99(""), "");
}

TEST(TextHelpers, TrimPadAndSeparators) {
  EXPECT_EQ(trim_blanks("  a b  "), "a b");
  EXPECT_EQ(trim_blanks("   "), "");
  EXPECT_EQ(trim_trailing_blanks("  a  "), "  a");
  // The result has exactly the given length: short text is filled with blanks, longer text is cut.
  EXPECT_EQ(pad_text("ab", 4), "ab  ");
  EXPECT_EQ(pad_text("abcdef", 4), "abcd");
  EXPECT_EQ(pad_text(std::string(300, 'n'), text_field_length).size(), 255u);
  EXPECT_TRUE(is_path_separator('/'));
  EXPECT_TRUE(is_path_separator('\\'));
  EXPECT_FALSE(is_path_separator(':'));
}

TEST(CaseConversion, OnlyTheAsciiLettersChange) {
  // The bytes \xe9 and \xc9 are a letter pair in Latin-1, which a locale-aware conversion could
  // change; here they must pass through. The blank after each escape also ends it, since a
  // following hex digit would be read as part of it.
  EXPECT_EQ(to_upper("ab_9z\xe9 x  "), "AB_9Z\xe9 X  ");
  EXPECT_EQ(to_lower("AB_9Z\xc9 X  "), "ab_9z\xc9 x  ");
  EXPECT_EQ(to_upper(""), "");
  EXPECT_EQ(upper_char('_'), '_');
  EXPECT_EQ(upper_char('q'), 'Q');
  EXPECT_EQ(upper_char('Q'), 'Q');
  // The characters {, `, @ and [ sit directly beside the letter ranges in ASCII, so a range check
  // off by one would alter them.
  EXPECT_EQ(upper_char('{'), '{');
  EXPECT_EQ(upper_char('`'), '`');
  EXPECT_EQ(lower_char('@'), '@');
  EXPECT_EQ(lower_char('['), '[');
  EXPECT_EQ(lower_char('M'), 'm');
}

}  // namespace
}  // namespace vorozo
