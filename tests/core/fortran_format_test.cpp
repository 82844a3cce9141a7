// The formatted-text layer's own cases: the forms the system's files rely on,
// the choices the reference compiler leaves open, and errors. Agreement with
// gfortran over thousands of values is in fortran_format_gfortran_test.cpp.
#include "core/fortran_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo::ftn {
namespace {

using test::kInf;

// The formatted strings are built while the table below is initialised, and the loop after it only
// compares them. A call that threw would therefore end the test before any comparison. Blanks
// count in the comparison, since whole strings are matched.
TEST(FortranFormat, EditDescriptors) {
  struct Case {
    std::string got, want;
  };
  // The numbers after the value are the width, then the digits, then for some forms the exponent
  // digits. Width 0 asks for the shortest form, and a value too long for its width gives
  // asterisks: -42 needs three columns, so width 2 yields "**". 0.125 and 0.375 are exact in
  // binary and so true ties at two decimals, going to the even digits 0.12 and 0.38. 1e100 is 0.1
  // times 10 to the 101, whose three-digit exponent pushes out the letter E; with two exponent
  // digits asked for explicitly it becomes asterisks.
  const Case cases[] = {
      {format_integer(42, 5), "   42"},
      {format_integer(-42, 2), "**"},
      {format_integer(7, 5, 3), "  007"},
      {format_integer(-7, 0, 3), "-007"},
      {format_integer(0, 3, 0), "   "},
      {format_integer(0, 0, 0), " "},
      {format_integer(-42, 0), "-42"},
      {format_integer(std::numeric_limits<std::int64_t>::min(), 0), "-9223372036854775808"},
      // Fw.d: ties to even on the exact binary value; optional leading zero.
      {format_fixed(0.125, 5, 2), " 0.12"},
      {format_fixed(0.375, 5, 2), " 0.38"},
      {format_fixed(2.5, 3, 0), " 2."},
      {format_fixed(0.5, 4, 3), ".500"},
      {format_fixed(0.5, 5, 3), "0.500"},
      {format_fixed(-0.5, 5, 3), "-.500"},
      {format_fixed(-0.0, 6, 3), "-0.000"},
      {format_fixed(-0.001, 6, 2), " -0.00"},
      {format_fixed(0.4, 1, 0), "*"},
      {format_fixed(0.4, 2, 0), "0."},
      {format_fixed(2.6, 4, 0), "  3."},
      {format_fixed(-0.001, 15, 3), "         -0.001"},
      {format_fixed(1.0e12, 15, 3), "***************"},
      {format_fixed(99999999999.9996, 15, 3), "***************"},
      {format_fixed(3.14159, 0, 3), "3.142"},
      {format_fixed(0.5, 0, 3), ".500"},
      {format_fixed(-0.4, 0, 0), "-0."},
      {format_fixed(1e22, 30, 2), "    10000000000000000000000.00"},
      {format_fixed(0.1, 30, 27), " 0.100000000000000005551115123"},
      // Ew.d, Dw.d, Ew.dEe.
      {format_exponent(1234.5, 12, 4), "  0.1234E+04"},
      {format_exponent(-1234.5, 10, 4), "-.1234E+04"},
      {format_exponent(0.0, 10, 3), " 0.000E+00"},
      {format_exponent(1e100, 12, 4), "  0.1000+101"},
      {format_exponent(1e-100, 10, 3), " 0.100E-99"},
      {format_exponent(1e5, 12, 4, 0, 'D'), "  0.1000D+06"},
      {format_exponent(1e5, 12, 4, 3), " 0.1000E+006"},
      {format_exponent(1e100, 12, 4, 2), "************"},
      {format_exponent(1e300, 16, 9, 0, 'D'), " 0.100000000+301"},
      {format_exponent(-15.0, 0, 3), "-0.150E+2"},
      {format_exponent(0.125, 10, 2), "  0.12E+00"},
      {format_exponent(0.375, 10, 2), "  0.38E+00"},
      {format_exponent(9.9999, 10, 3), " 0.100E+02"},
      {format_exponent(123456789012.0, 15, 7), "  0.1234568E+12"},
      // ESw.d.
      {format_scientific(1e5, 12, 4), "  1.0000E+05"},
      {format_scientific(15.0, 10, 0), "    2.E+01"},
      {format_scientific(25.0, 10, 0), "    2.E+01"},
      {format_scientific(0.125, 9, 1), "  1.2E-01"},
      {format_scientific(999.95, 9, 3), "1.000E+03"},
      {format_scientific(1.0, 23, 16), " 1.0000000000000000E+00"},
      {format_scientific(1e100, 22, 16), "1.0000000000000000+100"},
      {format_scientific(2.2250738585072014e-308, 22, 16), "2.2250738585072014-308"},
      {format_scientific(static_cast<double>(0.1f), 22, 16), "1.0000000149011612E-01"},
      {format_scientific(0.0, 22, 16), "0.0000000000000000E+00"},
      {format_scientific(1e-200, 0, 3), "1.000E-200"},
      // Infinity and NaN in every real descriptor.
      {format_fixed(kInf, 10, 3), "  Infinity"},
      {format_fixed(kInf, 8, 3), "Infinity"},
      {format_fixed(-kInf, 8, 3), "    -Inf"},
      {format_fixed(-kInf, 9, 3), "-Infinity"},
      {format_exponent(-kInf, 3, 1), "***"},
      {format_scientific(std::nan(""), 5, 1), "  NaN"},
      {format_fixed(std::nan(""), 2, 1), "**"},
      {format_logical(true, 3), "  T"},
      {format_logical(false, 1), "F"},
  };
  // EXPECT rather than ASSERT lets one run report all the mismatching rows.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  std::string s = "x";
  // A width shorter than the text keeps its leftmost characters, and a wider one pads on the left.
  // So "x" gains "abc", then "   ab", then "xyz" in full, as no width is given.
  append_text(s, "abcdef", 3);
  append_text(s, "ab", 5);
  append_text(s, "xyz");
  EXPECT_EQ(s, "xabc   abxyz");
}

TEST(FortranFormat, InvalidDescriptorsAreArgumentErrors) {
  // A malformed descriptor throws, unlike a value that does not fit, which is an ordinary result
  // made of asterisks. Zero digits are refused here although format_scientific accepts them in the
  // table above, and width 0 is legal where a negative width is not.
  EXPECT_THROW(format_exponent(1.0, 10, 0), ArgumentError);
  EXPECT_THROW(format_exponent(1.0, -1, 3, 0, 'D'), ArgumentError);
  EXPECT_THROW(format_fixed(1.0, 10, -1), ArgumentError);
  EXPECT_THROW(format_scientific(1.0, -2, 3), ArgumentError);
  EXPECT_THROW(format_integer(1, -1), ArgumentError);
}

TEST(FortranFormat, ListRecords) {
  // A 32-bit integer takes 11 columns after one blank, so each number here fills 12.
  EXPECT_EQ(list_record(1, 2), "           1           2");
  // Neighbouring texts join with nothing between them, hence "ab". A number after a text still
  // brings its own leading blank, while a text after a number adds none.
  EXPECT_EQ(list_record("a", "b", 1, "c", 2), " ab           1c           2");
  // The system's elapsed-time line: no blank between the number and the tag.
  EXPECT_EQ(list_record("<temps_ecoule>", 12, "</temps_ecoule>"),
            " <temps_ecoule>          12</temps_ecoule>");
  // The field width follows the C++ type, not the value: after the blank come 4 columns for 8
  // bits, 6 for 16 bits and, in the next check, 20 for 64 bits. Changing the type of an argument
  // thus changes the record.
  EXPECT_EQ(list_record(std::int8_t{-5}, std::int16_t{-5}), "   -5     -5");
  EXPECT_EQ(list_record(std::int64_t{-5}), "                   -5");
  // The five trailing blanks stand where an exponent such as "E+100" would go, so both forms of a
  // double have the same length. A float leaves four, the length of "E+09".
  EXPECT_EQ(list_record(1.0), "   1.0000000000000000     ");
  EXPECT_EQ(list_record(0.1), "  0.10000000000000001     ");
  EXPECT_EQ(list_record(-0.0), "  -0.0000000000000000     ");
  EXPECT_EQ(list_record(1e100), "   1.0000000000000000E+100");
  EXPECT_EQ(list_record(1e-5), "   1.0000000000000001E-005");
  EXPECT_EQ(list_record(1.0f), "   1.00000000    ");
  // Floats near this size are 8 apart, so 123456789 is stored as 123456792. Its nine digits still
  // fit the plain form, while the ten digits of 1e9 switch to an exponent.
  EXPECT_EQ(list_record(123456789.0f), "   123456792.    ");
  EXPECT_EQ(list_record(1e9f), "   1.00000000E+09");
  EXPECT_EQ(list_record(kInf), "                  Infinity");
  // A logical keeps its blanks on both sides, texts or not.
  EXPECT_EQ(list_record(true, "x", false, 1), " T x F           1");
  // With no items even the leading blank is missing, whereas a single empty text still produces
  // it.
  EXPECT_EQ(list_record(), "");
  EXPECT_EQ(list_record(""), " ");
  ListRecord r;
  // Streaming items one by one must give the same layout as list_record, and a std::string must
  // count as a text just as a literal does.
  r << "n =" << 3 << std::string(" of ") << 4.5f;
  EXPECT_EQ(r.str(), " n =           3 of    4.50000000    ");
}

TEST(FortranFormat, SingleValues) {
  // The parsers return success and store the value through the reference, so the checks below look
  // at the flag first and the value second.
  double d = 0;
  float f = 0;
  std::int64_t i = 0;
  bool b = false;
  // A sign directly after the digits starts the exponent even with no letter, which is how
  // format_scientific writes three-digit exponents.
  EXPECT_TRUE(parse_real("1.0000000000000000+100", d));
  EXPECT_EQ(d, 1e100);
  EXPECT_TRUE(parse_real("2.5d-4", d));
  EXPECT_EQ(d, 2.5e-4);
  EXPECT_TRUE(parse_real("+.5Q1", d));
  EXPECT_EQ(d, 5.0);
  // Out-of-range magnitudes are not errors: overflow gives a signed infinity and underflow gives
  // zero, with the parse still reported as good.
  EXPECT_TRUE(parse_real("-1e400", d));
  EXPECT_EQ(d, -kInf);
  EXPECT_TRUE(parse_real("1e-400", d));
  EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(parse_real("-Infinity", d));
  EXPECT_EQ(d, -kInf);
  EXPECT_TRUE(parse_real("nan", d));
  EXPECT_TRUE(std::isnan(d));
  // A float item is rounded once, from the text (not through a double).
  EXPECT_TRUE(parse_real("1.00000005960464477539062500000001", f));
  // The text lies just above 1 + 2^-24, the midpoint between 1 and the next float, so one rounding
  // goes up. A double would drop the final 1 and land exactly on the midpoint, and a second
  // rounding to even would then give 1.
  EXPECT_EQ(f, std::nextafter(1.0f, 2.0f));
  EXPECT_TRUE(parse_real("1e39", f));
  EXPECT_EQ(f, std::numeric_limits<float>::infinity());
  // The whole text must be one number: an exponent letter needs digits after it, only one sign may
  // lead, and blanks or commas inside are refused.
  for (const char* bad : {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1,5", "1.5x", "0x10",
                          "infinit", "nan(", "1 5", "++1", "+-1", "1.5E 3", "1d2.5"}) {
    EXPECT_FALSE(parse_real(bad, d)) << bad;
  }
  EXPECT_TRUE(parse_integer("+0042", i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(parse_integer("-9223372036854775808", i));
  EXPECT_EQ(i, std::numeric_limits<std::int64_t>::min());
  // 9223372036854775808 is one past the largest 64-bit value, though the same digits with a minus
  // sign were accepted above. The leading blank in " 1" is refused because the parser does not
  // trim its input.
  for (const char* bad : {"", "-", "1.0", "1e3", "12a", "9223372036854775808", " 1"}) {
    EXPECT_FALSE(parse_integer(bad, i)) << bad;
  }
  // An optional dot followed by T or F in either case decides the value, and whatever follows is
  // ignored, which is why "tx" is true and "Fred" is false.
  for (const char* yes : {"T", "t", ".true.", ".T", "True", "tx"}) {
    EXPECT_TRUE(parse_logical(yes, b) && b) << yes;
  }
  for (const char* no : {"F", ".false.", "f", "Fred"}) {
    EXPECT_TRUE(parse_logical(no, b) && !b) << no;
  }
  for (const char* bad : {"", ".", "1", "0", "x", ".x."}) {
    EXPECT_FALSE(parse_logical(bad, b)) << bad;
  }
}

TEST(FortranFormat, ListReaderStatements) {
  // The input holds a statement ended by a slash, a blank line, a statement with a repeat group
  // and a null value, and a last line left for read_line.
  ListReader r("1 2.5d0, 'it''s' /\n\n3*7 ,, x\nignored\n", "f.txt");
  int a = 0;
  double b = 0;
  std::string s, t = "keep";
  ASSERT_TRUE(r.read(a, b, s, t));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(s, "it's");
  // The slash ends the statement before t gets a value, so t keeps what the caller put there. The
  // read still succeeds.
  EXPECT_EQ(t, "keep");
  EXPECT_EQ(r.line_number(), 1);
  int c[4] = {0, 0, 0, 0};
  std::string u;
  ASSERT_TRUE(r.read(c[0], c[1], c[2], c[3], u));
  EXPECT_EQ(c[0], 7);
  EXPECT_EQ(c[2], 7);
  EXPECT_EQ(c[3], 0);  // null value
  EXPECT_EQ(u, "x");
  EXPECT_EQ(r.line_number(), 3);
  std::string line;
  ASSERT_TRUE(r.read_line(line));
  EXPECT_EQ(line, "ignored");
  // Running out of input before a statement's first item is a plain false. Running out in the
  // middle of one throws, as ListReaderErrors checks.
  EXPECT_FALSE(r.read(a));
  EXPECT_TRUE(r.at_end());
}

TEST(FortranFormat, ListReaderLinesAndRepeats) {
  // Line ends here are CRLF, and the carriage return must not show up in lines or items. The last
  // line has no line end at all and must still be read.
  ListReader r("a b\r\n\r\n  \r\n4*2 skipped\n5, 6\r\n  7\r\nlast", "g.txt");
  std::string line;
  ASSERT_TRUE(r.read_line(line));
  EXPECT_EQ(line, "a b");
  ASSERT_TRUE(r.read());  // an item-less read skips exactly one line
  std::int16_t x = 0, y = 0;
  ASSERT_TRUE(r.read(x, y));  // skips the blank line, then a repeat group
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  std::int8_t p = 0, q = 0, z = 0;
  ASSERT_TRUE(r.read(p, q, z));  // the group's rest was dropped with its line
  EXPECT_EQ(p, 5);
  EXPECT_EQ(q, 6);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(r.line_number(), 6);
  ASSERT_TRUE(r.read_line(line));
  EXPECT_EQ(line, "last");
  // At the end of the input the line reads, the skip and the item-less read all answer false and
  // do not throw.
  EXPECT_FALSE(r.read_line(line));
  EXPECT_FALSE(r.skip_line());
  EXPECT_FALSE(r.read());

  // A repeated value serves items of any type (gfortran refuses this).
  ListReader mixed("3*5\n", "m.txt");
  std::int32_t i = 0;
  double d = 0.0;
  float f = 0.0f;
  // The text "5" is converted afresh for each receiving type, not converted once and then cast.
  ASSERT_TRUE(mixed.read(i, d, f));
  EXPECT_EQ(i, 5);
  EXPECT_EQ(d, 5.0);
  EXPECT_EQ(f, 5.0f);
}

// What a caller needs to refuse counts a file cannot back: which items were
// null, whether a "/" ended the statement, how many values are left.
TEST(FortranFormat, ListReaderTellsNullsSlashesAndValuesLeft) {
  struct Case {
    const char* text;
    std::int64_t values_left;  // count_values(100) at the statement's start
    bool null[3];              // each of three items read
    bool slash;
  };
  // In "2* 3" the repeat has no value, so it makes two nulls and only the 3 is counted. Nulls do
  // not use up the limit either: after a billion of them the 5 still counts as 1. A billion real
  // values stop at the limit of 100.
  const Case cases[] = {
      {"1 2 3\n", 3, {false, false, false}, false},
      {"1,,3\n", 2, {false, true, false}, false},
      {"1 / 9 9\n", 1, {false, true, true}, true},
      {"2* 3\n", 1, {true, true, false}, false},
      {"2*4\n7 8\n", 4, {false, false, false}, false},
      {"1000000000*1\n", 100, {false, false, false}, false},
      {"1000000000* 5\n", 1, {true, true, true}, false},
      {"1 2 0*3\n", 2, {false, false, false}, false},  // bad repeat ends the count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ListReader r(c.text, "v.txt");
    ASSERT_TRUE(r.begin_statement());
    // Counting only looks ahead: the three reads that follow still start from the first item.
    EXPECT_EQ(r.count_values(100), c.values_left);
    for (const bool null : c.null) {
      // Only the null flag is checked here, since a null item leaves v untouched and its 0 would
      // look like a value that was read.
      double v = 0;
      try {
        r.read_item(v);
      } catch (const FileContentError&) {
        break;  // "0*3": the null flags before it were checked
      }
      EXPECT_EQ(r.last_item_null(), null);
    }
    // For "1 / 9 9" the second and third items come back null and the 9s are never reached, so the
    // flag is what tells a slash from empty places between commas.
    EXPECT_EQ(r.slash_ended(), c.slash);
  }
  // A repeat group is taken whole, not item by item.
  ListReader r("1000000000*1 2\n", "r.txt");
  ASSERT_TRUE(r.begin_statement());
  double v = 0;
  r.read_item(v);
  // One of the 1000000000 copies was taken by read_item, so 999999999 remain. The request is
  // larger than that, and the return value is the number really skipped, not the number asked for.
  EXPECT_EQ(r.skip_repeated(2000000000), 999999999);
  r.read_item(v);
  EXPECT_EQ(v, 2);
  // The one character left is the line end after the 2.
  EXPECT_EQ(r.characters_left(), 1u);
  ListReader lines("a b\r\nc\n", "p.txt");
  // peek_line returns the line without its CRLF and does not advance; skip_line has to do that
  // before "c" can be seen.
  EXPECT_EQ(lines.peek_line(), "a b");
  ASSERT_TRUE(lines.skip_line());
  EXPECT_EQ(lines.peek_line(), "c");
}

// A line of reals read in one pass reads as the same reals item by item:
// values, the line reached, what the next statement reads, and errors.
TEST(FortranFormat, ReadRealsReadsAsItemByItem) {
  // Plain numbers are mixed with nulls, repeats, slashes, signs, D exponents, statements over
  // several lines and bad items, so that the one-pass read is compared on unusual input too.
  const char* const cases[] = {
      "1 2 3\n9\n",
      "  1.5\t-2.25e3   7 rest ignored\n9\n",
      "1,2,3\n9\n",
      "1 , 2 ,3\n9\n",
      "1,,3\n9\n",
      ",2 3\n9\n",
      "\n\n,2 3\n9\n",
      "2*5 1\n9\n",
      "1 2*\n9\n",
      "1/\n9\n",
      "1 2 /\n9\n",
      "+1 2 3\n9\n",
      "1d0 2.5D1 3\n9\n",
      "1\n2\n3\n9\n",
      "1 2\r\n3\r\n9\r\n",
      "1e999 2 3\n",
      "nan inf -infinity\n9\n",
      "1 x 3\n",
      "'1' 2 3\n",
      "1 2 3",
      "1 2",
      "1;2 3\n",
      "0x10 2 3\n",
      "1. .5 5.\n9\n",
      "1 2 3,\n9\n",
      "",
  };
  for (const char* text : cases) {
    // Asking for one, two or three items of the same text covers both a line with items left over
    // and a statement that must go on to further lines.
    for (std::size_t n = 1; n <= 3; ++n) {
      SCOPED_TRACE(std::string(text) + " as " + std::to_string(n));
      // Each transcript builds its own reader over the same text and file name, so neither run
      // sees the other's position and error messages can be compared word for word.
      const auto transcript = [&](bool by_span) {
        ListReader r(text, "r.txt");
        // The -1 marks places that were not written, so nulls show up in the transcript, as does a
        // write past the n items asked for.
        double x[3] = {-1, -1, -1};
        std::string out;
        try {
          bool read = false;
          if (by_span) {
            read = r.read_reals(std::span<double>(x, n));
          } else {
            // The number of items in read is fixed at compile time by its arguments, so each n
            // needs its own call.
            read = n == 1 ? r.read(x[0]) : n == 2 ? r.read(x[0], x[1]) : r.read(x[0], x[1], x[2]);
          }
          out = std::to_string(read) + " @" + std::to_string(r.line_number());
          for (double v : x) out += " " + std::to_string(v);
          double next = 0;
          // A second statement is read to prove that both ways leave the reader at the same place.
          // If it throws, the values gathered so far stay in the transcript ahead of the error.
          out += r.read(next) ? " then " + std::to_string(next) : " then nothing";
        } catch (const FileContentError& e) {
          out += std::string(" error: ") + e.what();
        }
        return out;
      };
      // Comparing text also makes NaN equal to itself, which comparing the doubles would not.
      EXPECT_EQ(transcript(true), transcript(false));
    }
  }
}

TEST(FortranFormat, SemicolonIsNoSeparator) {
  ListReader texts("a;b c\n", "t.txt");
  std::string s1, s2;
  // "a;b" is a single text item, and for the same reason "1;2" below is one malformed integer, not
  // a 1 followed by more input.
  ASSERT_TRUE(texts.read(s1, s2));
  EXPECT_EQ(s1, "a;b");
  EXPECT_EQ(s2, "c");
  ListReader numbers("1;2\n", "n.txt");
  int i = 0;
  EXPECT_THROW(numbers.read(i), FileContentError);
}

// Malformed input: every case is a FileContentError naming the file and the
// line where the bad item stands.
TEST(FortranFormat, ListReaderErrors) {
  // Selects the type of variable that read_item receives, since the limits and the messages depend
  // on it.
  enum Kind { kInt, kInt8, kInt16, kInt64, kReal, kFloat, kLogical, kText };
  struct Case {
    const char* input;
    Kind kind;
    int items;
    long line;
    const char* message;  // part of the message
  };
  const Case cases[] = {
      {"1 2 3.0\n", kInt, 3, 1, "bad integer \"3.0\" for item 3"},
      {"\n\n12abc\n", kInt, 1, 3, "bad integer \"12abc\""},
      {"1e3\n", kInt, 1, 1, "bad integer"},
      {"128\n", kInt8, 1, 1, "bad integer \"128\""},
      {"-32769\n", kInt16, 1, 1, "bad integer"},
      {"2147483648\n", kInt, 1, 1, "bad integer"},
      {"9223372036854775808\n", kInt64, 1, 1, "bad integer"},
      {"'5'\n", kInt, 1, 1, "bad integer"},
      {"0*5\n", kInt, 1, 1, "bad repeat count \"0\""},
      {"1\n2\n", kInt, 3, 2, "end of input while reading item 3"},
      {"1 2*\n", kInt, 4, 1, "end of input"},
      {"1.5x\n", kReal, 1, 1, "bad real number \"1.5x\""},
      {"1.5\n1.5E 3\n", kReal, 3, 2, "bad real number \"1.5E\""},
      {"-.5e\n", kFloat, 1, 1, "bad real number"},
      {"\"2.5\"\n", kReal, 1, 1, "bad real number"},
      {"yes\n", kLogical, 1, 1, "bad logical \"yes\""},
      {"'ab'cd\n", kText, 1, 1, "no separator after the quoted text"},
      {"'ab\ncd'x\n", kText, 1, 2, "no separator after the quoted text"},
  };
  for (const auto& c : cases) {
    ListReader r(c.input, "bad.txt");
    try {
      ASSERT_TRUE(r.begin_statement()) << c.input;
      // The items before the bad one have to read cleanly, and a message such as "for item 3"
      // confirms which one failed.
      for (int k = 0; k < c.items; ++k) {
        std::int32_t i;
        std::int8_t i1;
        std::int16_t i2;
        std::int64_t i8;
        double d;
        float f;
        bool b;
        std::string s;
        switch (c.kind) {
          case kInt:
            r.read_item(i);
            break;
          case kInt8:
            r.read_item(i1);
            break;
          case kInt16:
            r.read_item(i2);
            break;
          case kInt64:
            r.read_item(i8);
            break;
          case kReal:
            r.read_item(d);
            break;
          case kFloat:
            r.read_item(f);
            break;
          case kLogical:
            r.read_item(b);
            break;
          case kText:
            r.read_item(s);
            break;
        }
      }
      // Reached only when the requested items were read with no exception, which would otherwise
      // pass unnoticed.
      ADD_FAILURE() << "no error for \"" << c.input << "\"";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), "bad.txt");
      EXPECT_EQ(e.line(), c.line) << c.input;
      // Only a part of the message is matched, so the wording around it may change without
      // breaking the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.input << " gave: " << e.what();
    }
  }
}

TEST(FortranFormat, ListReaderFromFile) {
  ListReader r = ListReader::from_file(std::string(VOROZO_TEST_DATA) + "/fortran_list_input.txt");
  std::string title;
  ASSERT_TRUE(r.read_line(title));
  // The leading blank belongs to the title: read_line returns the line as it stands, whereas an
  // item read would skip blanks.
  EXPECT_EQ(title, " Column table: water levels");
  int n = 0;
  double x0 = 0, dx = 0;
  bool flag = false;
  std::string name;
  ASSERT_TRUE(r.read(n, x0, dx, flag, name));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(x0, -1.5e3);
  EXPECT_EQ(dx, 2.5e-2);
  EXPECT_TRUE(flag);
  EXPECT_EQ(name, "Reach 1, left bank");
  double v[4] = {};
  ASSERT_TRUE(r.read(v[0], v[1], v[2], v[3]));
  EXPECT_EQ(v[0], 0.1);
  EXPECT_EQ(v[1], 0.1);
  EXPECT_EQ(v[2], 1e100);
  EXPECT_EQ(v[3], -99999.0);
  EXPECT_FALSE(r.read(n));
  // A file that cannot be opened raises IoError, kept apart from the FileContentError used for bad
  // contents, and it does so in from_file itself, before any read.
  EXPECT_THROW(ListReader::from_file(std::string(VOROZO_TEST_DATA) + "/no_such_file.txt"), IoError);
}

// Repeat groups count their items in 64 bits: a statement of 4 * 10^9 items
// names its next item rightly, wherever it was reached from.
TEST(FortranFormat, RepeatCountsPastTwoBillionItems) {
  const std::string text = "1000000000*0 1000000000*0 1000000000*0 1000000000*0 x\n";
  test::expect_seed("core_list_reader_fuzz", "repeat counts past two billion items", "\x05" + text);
  // The zero byte is built with a count because the literal "\0" would convert to an empty string
  // and the byte would be lost.
  test::expect_seed("parameters_column_table_fuzz", "repeat counts past two billion items",
                    std::string(1, '\0') + "1\n" + text);
  ListReader r(text, "big.txt");
  ASSERT_TRUE(r.begin_statement());
  std::int64_t taken = 0;
  for (int group = 0; group < 4; ++group) {
    // Starting from 1 shows that the 0 was really stored, as a null item would leave the 1 in
    // place.
    std::int32_t v = 1;
    r.read_item(v);
    EXPECT_EQ(v, 0);
    // Each round adds the one item read plus the 999999999 skipped, so four rounds make
    // 4000000000, beyond the 32-bit limit of 2147483647. With the largest possible limit, only the
    // end of the group stops the skip.
    taken += 1 + r.skip_repeated(std::numeric_limits<std::int64_t>::max());
  }
  EXPECT_EQ(taken, 4000000000);
  try {
    std::int32_t v = 0;
    r.read_item(v);
    ADD_FAILURE() << "read text as an integer";
  } catch (const FileContentError& e) {
    // The blank after the number in the searched text keeps a longer number with the same first
    // digits from matching.
    EXPECT_NE(std::string(e.what()).find("for item 4000000001 "), std::string::npos) << e.what();
  }
}

// What a reader gives: every statement of reals (count per statement), with
// the line each began on, or the error that stopped it.
std::string read_all(ListReader reader, std::size_t per_statement) {
  std::string out;
  try {
    // begin_statement returns false once no statement is left, which ends the loop normally; an
    // error leaves through the catch instead. The values read before a bad item remain in the
    // output, so they are compared as well.
    while (reader.begin_statement()) {
      out += "@" + std::to_string(reader.line_number()) + ":";
      for (std::size_t i = 0; i < per_statement; ++i) {
        double v = 0.0;
        reader.read_item(v);
        out += " " + std::to_string(v);
      }
      reader.end_statement();
      out += "\n";
    }
  } catch (const FileContentError& e) {
    out += std::string("error: ") + e.what();
  }
  return out;
}

// A file read a block of lines at a time reads as the whole file does,
// wherever the blocks fall: statements over several lines, blank lines,
// CRLF, lines longer than a block, no line end at the end, errors.
TEST(ListReaderStream, ReadsAsTheWholeFileWhereverTheBlocksFall) {
  // Ten items of 4 characters, fifty of 5 and the line end make 291 characters, so this line spans
  // several blocks of 64 or 100.
  const std::string long_line = [] {
    std::string l;
    for (int i = 0; i < 60; ++i) l += std::to_string(i) + ".5 ";
    return l + "\n";
  }();
  // Each text is paired with the number of reals per statement. Where the text runs out in
  // mid-statement, as in "4 5" with three wanted, the error must be the same for both readers.
  const std::pair<std::string, std::size_t> cases[] = {
      {"1 2 3\n4 5 6\n7 8 9\n", 3},
      {"1 2\n3\n\n\n4 5 6\r\n7,8,9\r\n", 3},
      {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n1 2 3", 3},
      {long_line + long_line + "1 2", 60},
      {"1 2 3\n4 5\n", 3},
      {"1 2 3\n4 x 6\n", 3},
      {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30\n", 10},
  };
  test::TempDir dir;
  const std::string path = dir.file("list.txt");
  for (const auto& [text, per] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    test::write_file(path, text);
    // The in-memory reader is given the file's path as its name, because the name appears in error
    // messages and the transcripts must match exactly.
    const std::string whole = read_all(ListReader(text, path), per);
    // The two small sizes cut the longer texts at different places, while 1 << 20 holds any of
    // them in one block.
    for (const std::size_t block : {64, 100, 1 << 20}) {
      EXPECT_EQ(read_all(ListReader::stream_from_file(path, block), per), whole)
          << "block " << block;
    }
  }
  // Blank lines to the end of the file, wherever the end of a block falls
  // among them: no statement, as in the whole text.
  for (std::size_t blank = 0; blank < 200; ++blank) {
    // Adding one line end per round moves the tail by one character, so over 200 rounds the edges
    // of the 64-character blocks fall at different points among the blanks. With 59 blank lines,
    // 65 characters come before the final blanks, just past the first block.
    const std::string text = "1 2 3\n" + std::string(blank, '\n') + "   \n\n";
    test::write_file(path, text);
    // The target's first byte 1: three reals, then a statement over the blanks.
    if (blank == 59)
      test::expect_seed("core_list_reader_fuzz", "blank lines past a block", "\x01" + text);
    const std::string whole = read_all(ListReader(text, path), 3);
    // ASSERT stops at the first failing length, so one fault does not produce a long run of
    // similar reports.
    ASSERT_EQ(read_all(ListReader::stream_from_file(path, 64), 3), whole)
        << blank << " blank lines";
  }
  // Header lines skipped, then a statement.
  test::write_file(path, "a b\nc d\n1 2\n");
  // Line reads and item reads share one position in a streamed file too: the skip takes "a b",
  // read_line takes "c d", and the statement starts on the third line.
  ListReader reader = ListReader::stream_from_file(path, 64);
  EXPECT_TRUE(reader.skip_line());
  std::string line;
  EXPECT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "c d");
  double a = 0.0, b = 0.0;
  EXPECT_TRUE(reader.read(a, b));
  EXPECT_EQ(b, 2.0);
  // The statement used up the last line, so there is none left to skip.
  EXPECT_FALSE(reader.skip_line());
}

}  // namespace
}  // namespace vorozo::ftn
