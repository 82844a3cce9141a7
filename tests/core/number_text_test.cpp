/*
 * Checks the conversions between numbers and text in both directions. Reading follows free-format
 * rules, with blank text, separators, repeat counts and exponents without a letter; writing gives
 * either a scientific form with 16 decimals or a fixed form of limited width. Tables pair each
 * input with its exact result, and texts that must be refused are also passed to expect_seed under
 * a numbered label. A test on random bit patterns joins the two directions by reading back what
 * was written.
 */
#include "core/number_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"

namespace vorozo {
namespace {

TEST(TextToDouble, ReadsTheFirstFreeFormatItem) {
  struct Case {
    std::string text;
    double expected;
  };
  // An empty or blank text gives the marker value -99999. Otherwise the item ends at a blank, a
  // tab, a comma or a slash, and what follows is ignored. An exponent may follow E or D in either
  // case, or stand without a letter if it has its sign, as in "1.0000000000000000+100". A value
  // too small for a double becomes 0 without an error.
  const Case cases[] = {
      {"", -99999.0},
      {"      ", -99999.0},
      {"  2.5  ", 2.5},
      {"3 4", 3.0},
      {"1,5", 1.0},  // a comma separates, it is no decimal mark
      {"1.5D2", 150.0},
      {"2.5d-4", 2.5e-4},
      {"1.5E3", 1500.0},
      {"1.5e3", 1500.0},
      {"12", 12.0},
      {"-3.5", -3.5},
      {"+.25", 0.25},
      {"7.", 7.0},
      {"1.0000000000000000+100", 1e100},
      {"2.2250738585072014-308", 2.2250738585072014e-308},
      {"\t7.5\tx", 7.5},
      {"4/", 4.0},
      {"3*2.5", 2.5},  // repeat count
      {"1e-400", 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_double(c.text), c.expected) << "text [" << c.text << "]";
  }
}

TEST(TextToDouble, RejectsTextsThatAreNoNumber) {
  int row = 0;
  // Letters attached to the number, an empty item before a separator, a value too large for a
  // double and a repeat count of zero are all refused. A lone tab is refused too, although a text
  // of blanks is accepted.
  for (const char* text : {"abc", "2.5abc", ",", ",5", "/", "'2.5'", "1e400", "-1e400", "\t",
                           "1.5E", "e5", "--1", "1..2", "3*", "*5", "0*5"}) {
    EXPECT_THROW(text_to_double(text), ArgumentError) << "text [" << text << "]";
    // The label holds the position in the list, so a text inserted in the middle renumbers the
    // ones after it.
    test::expect_seed("core_number_text_fuzz", "not a real " + std::to_string(++row), text);
  }
  try {
    text_to_double("2.5abc");
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    // The message must quote the refused text in double quotes.
    EXPECT_NE(std::string(e.what()).find("\"2.5abc\""), std::string::npos) << e.what();
  }
}

TEST(TextToReal, RoundsOnceFromTheDecimalText) {
  EXPECT_EQ(text_to_real(""), -99999.0f);
  EXPECT_EQ(text_to_real("   "), -99999.0f);
  EXPECT_EQ(text_to_real("0.1"), 0.1f);
  EXPECT_EQ(text_to_real("1,5"), 1.0f);
  // Just below the midpoint of two 32-bit neighbours: through a 64-bit value
  // it would round to the midpoint, then up to the even neighbour.
  EXPECT_EQ(text_to_real("1.000000178813934326171874999"), 1.00000011920928955078125f);
  // The decimal text lies close to the largest float and rounds to it; 1e39 is beyond the range
  // and is an error, not infinity.
  EXPECT_EQ(text_to_real("3.4028235e38"), std::numeric_limits<float>::max());
  EXPECT_THROW(text_to_real("1e39"), ArgumentError);
  EXPECT_THROW(text_to_real("x"), ArgumentError);
}

TEST(TextToInteger, TruncatesAtThePointAndRemovesQuotes) {
  struct Case {
    std::string text;
    std::int32_t expected;
  };
  // Surrounding quotes go first, then everything from the point on. So ".true." and ".5" leave
  // nothing before the point and give 0, and "1.e5" gives 1 because its exponent is cut off with
  // the decimals.
  const Case cases[] = {
      {"12.7", 12},
      {"-3.9", -3},
      {" '42' ", 42},
      {"\"-12\"", -12},
      {"7 days", 7},
      {"+5", 5},
      {".true.", 0},
      {".false.", 0},
      {".5", 0},
      {"", 0},
      {"    ", 0},
      {"''", 0},
      {"7,8", 7},
      {"9/", 9},
      {"-0.9", 0},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"1.e5", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_to_integer(c.text), c.expected) << "text [" << c.text << "]";
  }
}

TEST(TextToInteger, RejectsWhatIsNoInteger) {
  int row = 0;
  // "-.5" and "+" leave a sign without digits, which is refused, while ".5" with nothing left
  // gives 0. Text directly after the digits is refused as in "1x", but after a blank it is
  // ignored, as in "7 days". The limits are those of 32 bits, one step past each end.
  for (const char* text : {"abc", "1e5", "-.5", "+", "2147483648", "-2147483649",
                           "99999999999999999999", ",3", "1x"}) {
    EXPECT_THROW(text_to_integer(text), ArgumentError) << "text [" << text << "]";
    test::expect_seed("core_number_text_fuzz", "not an integer " + std::to_string(++row), text);
  }
}

TEST(DoubleToText, ScientificFormWith16Decimals) {
  struct Case {
    double value;
    std::string expected;
  };
  // The exponent takes four characters in every case: E, a sign and two digits, or a sign and
  // three digits with the E left out. That keeps positive values at 22 characters.
  const Case cases[] = {
      {1.0, "1.0000000000000000E+00"},
      {1.5, "1.5000000000000000E+00"},
      {-0.375, "-3.7500000000000000E-01"},
      // 17 significant digits show the binary value, not the decimal one.
      {-2.5e-3, "-2.5000000000000001E-03"},
      {1.0e99, "9.9999999999999997E+98"},
      {0.0, "0.0000000000000000E+00"},
      {1.0e100, "1.0000000000000000+100"},
      {-1.0e100, "-1.0000000000000000+100"},
      {2.2250738585072014e-308, "2.2250738585072014-308"},
      {0.125e-99, "1.2500000000000000-100"},
      {-99999.0, "-9.9999000000000000E+04"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_to_text(c.value), c.expected) << c.value;
  }
  // The float is widened to a double first, so the digits show the float nearest to 0.1 and not
  // 0.1 itself.
  EXPECT_EQ(real_to_text(0.1f), "1.0000000149011612E-01");
  EXPECT_EQ(real_to_text(-99999.0f), "-9.9999000000000000E+04");
}

TEST(DoubleToText, FixedFormWithDecimals) {
  struct Case {
    double value;
    int decimals;
    std::string expected;
  };
  // The field holds 11 characters before the point, the point and the decimals. A number that does
  // not fit gives a full field of stars: 12 + 3 = 15 of them for 1e12 with 3 decimals. With 0
  // decimals the point stays, as in "3.".
  const Case cases[] = {
      {1.5, 3, "1.500"},
      {0.5, 2, "0.50"},
      {2.6, 0, "3."},
      {-0.001, 3, "-0.001"},
      {1.0e12, 3, std::string(15, '*')},
      {99999999999.0, 0, "99999999999."},  // 11 characters before the point fit
      {-9999999999.0, 0, "-9999999999."},  // so do 10 digits and a sign
      {-99999999999.0, 0, std::string(12, '*')},
      {123.456, 1, "123.5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_to_text(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  }
  // 2.5 lies halfway between 2 and 3, so only the form is checked here, not which way it was
  // rounded.
  const std::string half = double_to_text(2.5, 0);
  EXPECT_EQ(half.back(), '.');
  EXPECT_EQ(half.find('.'), half.size() - 1);
  EXPECT_EQ(real_to_text(0.25f, 2), "0.25");

  // 243 is the largest number of decimals accepted, for a field of 255 characters; 244 is refused,
  // for floats as well.
  const std::string longest = double_to_text(1.0, 243);
  EXPECT_EQ(longest, "1." + std::string(243, '0'));
  EXPECT_THROW(double_to_text(1.0, -1), ArgumentError);
  EXPECT_THROW(double_to_text(1.0, 244), ArgumentError);
  EXPECT_THROW(real_to_text(1.0f, 244), ArgumentError);
}

TEST(DoubleToText, ReadsBackExactly) {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int k = 0; k < 2000; ++k) {
    // Random bits spread the values over the whole exponent range and both signs, unlike a uniform
    // choice of reals. Infinities and NaNs come up as well and are skipped.
    const double value = std::bit_cast<double>(bits(random));
    if (!std::isfinite(value)) continue;
    const std::string text = double_to_text(value);
    ASSERT_NE(text.front(), ' ');
    // Exact equality is right here: 17 significant digits are enough to identify any double.
    EXPECT_EQ(text_to_double(text), value) << text;
  }
}

TEST(IntegerToText, DecimalDigitsWithSign) {
  EXPECT_EQ(integer_to_text(42), "42");
  EXPECT_EQ(integer_to_text(-7), "-7");
  EXPECT_EQ(integer_to_text(0), "0");
  // The smallest integer has no positive counterpart in its type, so a conversion that negates
  // first would overflow. The 64-bit case below is the same.
  EXPECT_EQ(integer_to_text(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(int_to_text(std::numeric_limits<std::int32_t>::max()), "2147483647");
  EXPECT_EQ(integer8_to_text(std::int64_t{1} << 40), "1099511627776");
  EXPECT_EQ(integer8_to_text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

}  // namespace
}  // namespace vorozo
