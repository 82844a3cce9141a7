#include "core/fortran_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/error.hpp"

namespace vorozo::ftn {
namespace {

TEST(FortranFormat, EditDescriptors) {
  EXPECT_EQ(format_integer(42, 5), "   42");
  EXPECT_EQ(format_integer(-42, 2), "**");
  EXPECT_EQ(format_integer(7, 5, 3), "  007");
  EXPECT_EQ(format_integer(-42, 0), "-42");
  EXPECT_EQ(format_fixed(0.125, 5, 2), " 0.12");
  EXPECT_EQ(format_fixed(0.5, 4, 3), ".500");
  EXPECT_EQ(format_fixed(-0.5, 5, 3), "-.500");
  EXPECT_EQ(format_fixed(-0.0, 6, 3), "-0.000");
  EXPECT_EQ(format_fixed(2.6, 4, 0), "  3.");
  EXPECT_EQ(format_fixed(1.0e12, 15, 3), "***************");
  EXPECT_EQ(format_exponent(1e100, 12, 4), "  0.1000+101");
  EXPECT_EQ(format_exponent(1e-100, 10, 3), " 0.100E-99");
  EXPECT_EQ(format_exponent(1e5, 12, 4, 0, 'D'), "  0.1000D+06");
  EXPECT_EQ(format_exponent(1e5, 12, 4, 3), " 0.1000E+006");
  EXPECT_EQ(format_scientific(1e5, 12, 4), "  1.0000E+05");
  EXPECT_EQ(format_scientific(1.0, 23, 16), " 1.0000000000000000E+00");
  EXPECT_EQ(format_scientific(1e100, 22, 16), "1.0000000000000000+100");
  EXPECT_EQ(format_scientific(static_cast<double>(0.1f), 22, 16), "1.0000000149011612E-01");
  EXPECT_EQ(format_fixed(std::numeric_limits<double>::infinity(), 10, 3), "  Infinity");
  EXPECT_EQ(format_logical(true, 3), "  T");
}

TEST(FortranFormat, ListRecord) {
  EXPECT_EQ(list_record(1, 2), "           1           2");
  EXPECT_EQ(list_record("a", "b", 1, "c", 2), " ab           1c           2");
  EXPECT_EQ(list_record(std::int8_t{-5}, std::int16_t{-5}), "   -5     -5");
  EXPECT_EQ(list_record(1.0), "   1.0000000000000000     ");
  EXPECT_EQ(list_record(1.0f), "   1.00000000    ");
  EXPECT_EQ(list_record(1e100), "   1.0000000000000000E+100");
  EXPECT_EQ(ListRecord().str(), "");
}

TEST(FortranFormat, ListReader) {
  ListReader r("1 2.5d0, 'it''s' /\n\n3*7 ,, x\nignored\n", "f.txt");
  int a = 0;
  double b = 0;
  std::string s, t = "keep";
  ASSERT_TRUE(r.read(a, b, s, t));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2.5);
  EXPECT_EQ(s, "it's");
  EXPECT_EQ(t, "keep");
  int c[5] = {0, 0, 0, 0, 0};
  std::string u;
  ASSERT_TRUE(r.read(c[0], c[1], c[2], c[3], u));
  EXPECT_EQ(c[2], 7);
  EXPECT_EQ(c[3], 0);
  EXPECT_EQ(u, "x");
  std::string line;
  ASSERT_TRUE(r.read_line(line));
  EXPECT_EQ(line, "ignored");
  EXPECT_FALSE(r.read(a));
  ListReader bad("1.5\n", "g.txt");
  try {
    bad.read(a);
    FAIL();
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), "g.txt");
    EXPECT_EQ(e.line(), 1);
  }
}

}  // namespace
}  // namespace vorozo::ftn
