// Differential tests of the formatted-text layer against gfortran: a small
// Fortran program (tests/data/core/fortran_oracle.f90) is compiled at test
// time, fed the same values as bit patterns, and its records are compared
// byte for byte with ours.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "support/test_support.hpp"

namespace vorozo::ftn {
namespace {

// A newline ends a line, so text that ends in one gives no extra empty line, and a last line
// without one is still kept. Blank lines in between are returned as empty strings: "a\n\nb" gives
// three entries. Records are matched by position, so dropping the blank ones would shift all that
// follow.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t nl = text.find('\n', p);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(p, nl - p));
    p = nl + 1;
  }
  return lines;
}

// The compiled reference program, built once for the whole test run.
class Oracle {
 public:
  // The program is compiled on the first call and the same object, with its error text if any, is
  // returned from then on.
  static Oracle& get() {
    static Oracle oracle;
    return oracle;
  }

  // An empty text means that the program was built and run may be called.
  const std::string& error() const { return error_; }
  const test::TempDir& dir() const { return dir_; }

  // One output record per case line (reading cases may give none).
  std::vector<std::string> run(const std::vector<std::string>& cases) {
    // Each case becomes one line, so a case must not hold a newline itself.
    std::string text;
    for (const auto& c : cases) text += c + "\n";
    // The same two file names are used for each run, so the output is read back before returning
    // and two runs must not overlap.
    test::write_file(dir_ / "cases.txt", text);
    const ProgramResult r = run_program({dir_ / "oracle", dir_ / "cases.txt", dir_ / "out.txt"});
    if (!r.succeeded()) {
      ADD_FAILURE() << "the reference program failed (status " << r.exit_status << "):\n"
                    << r.output;
      // The empty result then also fails the record count in compare, so a crash of the program
      // cannot pass unnoticed.
      return {};
    }
    return split_lines(test::read_file(dir_ / "out.txt"));
  }

 private:
  // Problems are kept as text instead of being thrown, so each test that needs the program can
  // report the reason through REQUIRE_ORACLE.
  Oracle() {
    const std::string source = std::string(VOROZO_TEST_DATA) + "/fortran_oracle.f90";
    // An empty answer means that the tool is there, and any other text is kept as the error.
    error_ = test::missing_tool("gfortran", "gfortran");
    if (!error_.empty()) return;
    const ProgramResult r = run_program({"gfortran", "-O0", "-o", dir_ / "oracle", source});
    if (!r.succeeded()) error_ = "gfortran could not compile " + source + ":\n" + r.output;
  }

  // Holds the executable as well as the case files, so it has to live as long as the object does.
  test::TempDir dir_;
  std::string error_;
};

// A macro because FAIL returns from the function it stands in, which must be the test itself. It
// goes first in a test, before run is called. Without a working gfortran the tests fail, they are
// not skipped.
#define REQUIRE_ORACLE()                  \
  do {                                    \
    if (!Oracle::get().error().empty()) { \
      FAIL() << Oracle::get().error();    \
    }                                     \
  } while (false)

// Sixteen digits and the closing zero make 17 bytes. Leading zeros are kept so that the field has
// a fixed width: 1.0 gives 3FF0000000000000.
std::string hex64(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIX64, v);
  return buf;
}
// The four-byte form has eight digits: 1.0f gives 3F800000.
std::string hex32(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08" PRIX32, v);
  return buf;
}
// Copying the bytes carries the sign of -0.0, NaN and the last bit over to the other program,
// where decimal text could lose them.
std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
// The argument's type picks the overload, so a value meant as REAL(4) must already be a float
// here.
std::uint32_t bits_of(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Compares the reference records with ours; reports the first mismatches.
void compare(const std::vector<std::string>& cases, const std::vector<std::string>& ours,
             const std::vector<std::string>& theirs) {
  // ASSERT_EQ leaves the function on a mismatch, which keeps the index into theirs in range below.
  // The list of cases is just used for messages, but it must have an entry for each record too.
  ASSERT_EQ(ours.size(), theirs.size()) << "the reference program wrote another number of records";
  int failures = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] != theirs[i]) {
      // Counting goes on after 25 reports, so the final check still fails while the log stays
      // short.
      if (++failures <= 25) {
        ADD_FAILURE() << "case \"" << cases[i] << "\"\n   ours: \"" << ours[i]
                      << "\"\n gfortran: \"" << theirs[i] << "\"";
      }
    }
  }
  EXPECT_EQ(failures, 0) << "records differ from gfortran's";
}

// ---- Values ------------------------------------------------------------------

std::vector<double> edge_doubles() {
  // Besides the special values, these are numbers where rounding is delicate. 0.125 to two
  // decimals and 2.5 to none lie exactly halfway, and 9.9999 to two decimals carries into a new
  // digit and becomes 10.00.
  std::vector<double> v = {0.0,
                           -0.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           1.0,
                           -1.0,
                           0.5,
                           0.05,
                           0.005,
                           0.125,
                           0.375,
                           2.5,
                           9.5,
                           9.9999,
                           99.995,
                           0.9999999,
                           0.099999999999999999,
                           123456789.125,
                           1e-310};
  // The neighbours just below and above each power of ten lie where the decimal exponent changes,
  // so a wrong guess of the exponent shows up here.
  for (int k = -30; k <= 30; ++k) {
    const double p = std::pow(10.0, k);
    v.push_back(p);
    v.push_back(std::nextafter(p, 0.0));
    v.push_back(std::nextafter(p, 1e300));
    v.push_back(-p);
  }
  // Exponents around 100 need a third digit. 1e99 already does in the E form, which writes it as
  // 0.1 times ten to the 100, but not in the ES form. The powers 998 and 999 are too large for a
  // double and become infinity.
  for (int k : {99, 100, 101, 998, 999, -98, -99, -100, -101, 300, 307, -307, -308}) {
    v.push_back(std::pow(10.0, k));
    v.push_back(9.99999 * std::pow(10.0, k));
  }
  return v;
}

// Half of the draws are spread over a wide decimal range, and the other half go to the special
// kinds. The result may be infinite or NaN, because the first kind accepts any 64 bits.
double random_double(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<double> unit(1.0, 10.0);
  const double sign = (rng() & 1) ? -1.0 : 1.0;
  switch (kind(rng)) {
    case 0: {  // any bit pattern
      const std::uint64_t b = rng();
      double x;
      std::memcpy(&x, &b, sizeof x);
      return x;
    }
    case 1:
    case 2: {  // exact binary ties of short decimals
      const double n = static_cast<double>(rng() % (1u << 20));
      // Dividing by a power of two is exact, so n = 5 with one shift gives exactly 2.5, a true tie
      // when rounded to no decimals.
      return sign * std::ldexp(n, -static_cast<int>(rng() % 12 + 1));
    }
    case 3: {  // near decimal ties
      const int j = static_cast<int>(rng() % 8);
      const double k = static_cast<double>(rng() % 100000);
      // The value sits halfway between two neighbours with j decimals: k = 12 and j = 1 give 25 /
      // 20 = 1.25, between 1.2 and 1.3. Most such values have no exact binary form, so the correct
      // rounding depends on which side of the tie the double falls.
      return sign * (2 * k + 1) / (2 * std::pow(10.0, j));
    }
    case 4:  // integers
      return sign * static_cast<double>(rng() % 1000000000000ull);
    default: {  // wide decimal range
      std::uniform_int_distribution<int> exp(-25, 25);
      return sign * unit(rng) * std::pow(10.0, exp(rng));
    }
  }
}

// The edge values come first and n random ones follow, so a call with 3000 returns 3294 values.
std::vector<double> doubles(std::mt19937_64& rng, int n) {
  std::vector<double> v = edge_doubles();
  for (int i = 0; i < n; ++i) v.push_back(random_double(rng));
  return v;
}

// ---- Edit descriptors --------------------------------------------------------

struct RealFormat {
  char type;  // F, E, D, S (ES)
  // Width, decimals and exponent digits. An e of 0 means that the descriptor has no exponent part
  // of its own.
  int w, d, e;
  // Writes the descriptor as Fortran reads it: S with 23, 16 and 0 gives (ES23.16), and E with 12,
  // 4 and 3 gives (E12.4E3).
  std::string text() const {
    std::string t = "(";
    t += type == 'S' ? "ES" : std::string(1, type);
    t += std::to_string(w) + "." + std::to_string(d);
    if (e > 0) t += "E" + std::to_string(e);
    return t + ")";
  }
  // Must stay in step with text, since the two describe the same format to the two programs. The D
  // form takes no exponent width, so e is not passed on there.
  std::string apply(double x) const {
    switch (type) {
      case 'F':
        return format_fixed(x, w, d);
      case 'E':
        return format_exponent(x, w, d, e);
      case 'D':
        return format_exponent(x, w, d, 0, 'D');
      default:
        return format_scientific(x, w, d, e);
    }
  }
};

RealFormat random_format(std::mt19937_64& rng, char type) {
  // Both ends are included, so hi must not be below lo.
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % (hi - lo + 1)); };
  RealFormat f{type, 0, 0, 0};
  if (type == 'F') {
    // About one F format in five has width 0, which asks for the narrowest field that fits.
    f.w = pick(0, 4) == 0 ? 0 : pick(1, 40);
    // The decimals may use up the whole width, leaving no room for a point or a sign. Such fields
    // are wanted, as they test how a value that does not fit is written.
    f.d = pick(0, std::min(f.w == 0 ? 12 : f.w, 25));
    return f;
  }
  f.w = pick(1, 40);
  // ES has a digit before the point and can do without decimals, while E and D put just a zero
  // there and so start at one decimal.
  f.d = type == 'S' ? pick(0, std::min(f.w, 25)) : pick(1, std::min(f.w, 25));
  // A quarter of the E and ES formats name an exponent width, and with one digit many exponents do
  // not fit.
  if (type != 'D' && pick(0, 3) == 0) f.e = pick(1, 4);
  return f;
}

TEST(FortranFormatOracle, RealEditDescriptorsMatchGfortran) {
  REQUIRE_ORACLE();
  // The fixed seed gives the same cases in each run, so a failure can be repeated.
  std::mt19937_64 rng(20240611);
  std::vector<std::string> cases, ours;
  const auto values = doubles(rng, 3000);
  for (char type : {'F', 'E', 'D', 'S'}) {
    for (double x : values) {
      const RealFormat f = random_format(rng, type);
      // The case and our record are added in pairs, because compare matches them by position.
      cases.push_back("D  " + hex64(bits_of(x)) + " " + f.text());
      ours.push_back(f.apply(x));
      // The same value as REAL(4), written from its exact binary value.
      const float y = static_cast<float>(x);
      const RealFormat g = random_format(rng, type);
      // Eight digits and nine blanks fill the same 17 columns as sixteen digits and one blank in
      // the other cases, so the format text begins in the same column.
      cases.push_back("S  " + hex32(bits_of(y)) + "         " + g.text());
      ours.push_back(g.apply(y));
    }
  }
  // Formats the system's files use.
  for (double x : values) {
    for (RealFormat f : {RealFormat{'S', 23, 16, 0}, RealFormat{'F', 15, 6, 0},
                         RealFormat{'F', 10, 5, 0}, RealFormat{'F', 15, 3, 0}}) {
      cases.push_back("D  " + hex64(bits_of(x)) + " " + f.text());
      ours.push_back(f.apply(x));
    }
  }
  // One run serves all 39528 cases: 3294 values times four types times two precisions, plus four
  // fixed formats for each value.
  compare(cases, ours, Oracle::get().run(cases));
}

TEST(FortranFormatOracle, IntegerLogicalTextDescriptorsMatchGfortran) {
  REQUIRE_ORACLE();
  std::mt19937_64 rng(7);
  std::vector<std::int64_t> values = {0,
                                      1,
                                      -1,
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
  // The last power used is ten to the 17, and the step after it gives ten to the 18, which still
  // fits in 64 bits. The values around each power are where the number of digits changes: 999 and
  // 1000, with both signs.
  for (std::int64_t p = 1; p < 1000000000000000000; p *= 10) {
    for (std::int64_t v : {p, p - 1, -p, 1 - p}) values.push_back(v);
  }
  for (int i = 0; i < 3000; ++i) {
    // Drawing the number of digits first gives short numbers as good a chance as long ones. A
    // plain 64-bit draw would almost always have 18 digits or more.
    const int digits = static_cast<int>(rng() % 19);
    std::int64_t v =
        static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(std::pow(10.0, digits) + 1));
    values.push_back((rng() & 1) ? -v : v);
  }
  std::vector<std::string> cases, ours;
  for (std::int64_t v : values) {
    const int w = static_cast<int>(rng() % 26);
    // A third of the formats ask for a least number of digits, at most the width. With w = 8 and m
    // = 3 the descriptor is (I8.3) and 5 is written as 005 after five blanks. An m of -1 leaves
    // that part out.
    const int m = (rng() % 3 == 0) ? static_cast<int>(rng() % (w + 1)) : -1;
    std::string f = "(I" + std::to_string(w) + (m >= 0 ? "." + std::to_string(m) : "") + ")";
    // Negative values travel as their two's complement bits, so -1 is sent as sixteen F digits.
    cases.push_back("I  " + hex64(static_cast<std::uint64_t>(v)) + " " + f);
    ours.push_back(format_integer(v, w, m));
  }
  for (int w = 0; w <= 5; ++w) {
    for (bool b : {false, true}) {
      cases.push_back("G  " + hex64(b ? 1 : 0) + " (L" + std::to_string(w) + ")");
      ours.push_back(format_logical(b, w));
    }
  }
  const std::vector<std::string> texts = {"", "a", "abc", "x y z", "it's", "0123456789abcdefghij"};
  for (const auto& t : texts) {
    // A width of -1 stands for the plain A descriptor, which takes the length of the text. The
    // others run from 1 to 22, so each text but the empty one meets fields that are too narrow,
    // exact and too wide.
    for (int w = -1; w <= 22; ++w) {
      if (w == 0) continue;  // A0 is no Fortran descriptor
      std::string f = w < 0 ? "(A)" : "(A" + std::to_string(w) + ")";
      // The format is padded to 30 characters so that the text after it starts in a fixed column.
      // Its length is sent in the number field, since blanks or an empty text could not be told
      // from the end of the line.
      f.resize(30, ' ');
      cases.push_back("A  " + hex64(t.size()) + " " + f + " " + t);
      std::string s;
      append_text(s, t, w);
      ours.push_back(s);
    }
  }
  compare(cases, ours, Oracle::get().run(cases));
}

// ---- List-directed output ----------------------------------------------------

TEST(FortranFormatOracle, ListDirectedItemsMatchGfortran) {
  REQUIRE_ORACLE();
  std::mt19937_64 rng(99);
  std::vector<std::string> cases, ours;
  // Each value is written twice, as a double and as a float, because the type of the item decides
  // how many digits and columns it gets.
  for (double x : doubles(rng, 3000)) {
    cases.push_back("LD " + hex64(bits_of(x)));
    ours.push_back(list_record(x));
    const float y = static_cast<float>(x);
    cases.push_back("LS " + hex32(bits_of(y)));
    ours.push_back(list_record(y));
  }
  std::vector<std::int64_t> ints = {0,
                                    1,
                                    -1,
                                    127,
                                    -128,
                                    32767,
                                    -32768,
                                    2147483647,
                                    -2147483647 - 1,
                                    std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max()};
  for (int i = 0; i < 1000; ++i) {
    // Shifting right by 0 to 63 bits spreads the values over all sizes and keeps their sign.
    ints.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 64));
  }
  for (std::int64_t v : ints) {
    // The same 64 bits are sent for all four integer kinds and our side narrows them by casts:
    // 32767 as an eight-bit integer is -1. The records agree if the reference program cuts the
    // bits in the same way.
    const auto u = static_cast<std::uint64_t>(v);
    cases.push_back("L1 " + hex64(u));
    ours.push_back(list_record(static_cast<std::int8_t>(v)));
    cases.push_back("L2 " + hex64(u));
    ours.push_back(list_record(static_cast<std::int16_t>(v)));
    cases.push_back("L4 " + hex64(u));
    ours.push_back(list_record(static_cast<std::int32_t>(v)));
    cases.push_back("L8 " + hex64(u));
    ours.push_back(list_record(v));
  }
  for (bool b : {false, true}) {
    cases.push_back("LG " + hex64(b ? 1 : 0));
    ours.push_back(list_record(b));
  }
  compare(cases, ours, Oracle::get().run(cases));
}

// One list-directed record of mixed items, built item by item so that the
// places where gfortran writes a blank between a number and a following text
// are known.
struct Mixed {
  ListRecord record;
  // Offsets count in our own record, without the extra blanks, and rise from one entry to the
  // next.
  std::vector<std::size_t> number_then_text;  // offsets of gfortran's extra blanks
  // True when the item added last was a number. Logicals and texts do not count as numbers here.
  bool last_number = false;

  // Notes where gfortran would add a blank, then appends the item. The offset is the record's
  // length before the text goes in, which is the end of the number, so it must be taken before the
  // append and before last_number changes.
  template <class T>
  Mixed& add(const T& item) {
    constexpr bool is_text =
        std::is_convertible_v<T, std::string_view> || std::is_same_v<T, const char*>;
    if (is_text && last_number) number_then_text.push_back(record.str().size());
    record << item;
    // bool is an arithmetic type in C++, but gfortran adds no blank between a logical and a text,
    // so it is left out.
    last_number = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;
    return *this;
  }
  // Ours with gfortran's blanks put back.
  std::string as_gfortran() const {
    std::string s = record.str();
    // Going from the back keeps the offsets not yet used valid. With offsets 12 and 30, inserting
    // at 12 first would move the second place to 31.
    for (auto it = number_then_text.rbegin(); it != number_then_text.rend(); ++it) {
      s.insert(*it, 1, ' ');
    }
    return s;
  }
};

TEST(FortranFormatOracle, ListDirectedRecordsDifferOnlyByTheBlankBeforeAText) {
  REQUIRE_ORACLE();
  std::mt19937_64 rng(5);
  std::vector<std::string> cases, ours, ours_as_gfortran;
  for (int i = 0; i < 300; ++i) {
    const auto k = static_cast<std::int64_t>(rng()) >> (rng() % 64);
    const double x = random_double(rng);
    const float y = static_cast<float>(random_double(rng));
    // The same three values open each case of this round, and the name added at the end selects
    // the record to write. The items of each Mixed below must therefore match the branch of that
    // name in the Fortran program.
    const std::string head = "MX " + hex64(static_cast<std::uint64_t>(k)) + " " +
                             hex64(bits_of(x)) + " " + hex32(bits_of(y)) + " ";
    const auto i32 = static_cast<std::int32_t>(k);
    const auto i8 = static_cast<std::int8_t>(k);
    const auto i16 = static_cast<std::int16_t>(k);
    std::vector<std::pair<std::string, Mixed>> records;
    records.emplace_back("text-int-text",
                         Mixed().add("<temps_ecoule>").add(i32).add("</temps_ecoule>"));
    records.emplace_back("texts-ints", Mixed().add("a").add("b").add(i32).add("c").add(i32));
    records.emplace_back("numbers", Mixed().add(x).add(y).add(i32).add(i8).add(i16).add(k));
    records.emplace_back(
        "number-text",
        Mixed().add(x).add("after real8").add(y).add("after real4").add(k).add("after int64"));
    records.emplace_back("small-ints-text", Mixed().add(i8).add("b").add(i16).add("h"));
    records.emplace_back(
        "logicals",
        Mixed().add(true).add("x").add(false).add(i32).add((k & 1) != 0).add("y").add("z"));
    records.emplace_back("text-number", Mixed().add("value").add(x).add("v4").add(y));
    // A record without items is an empty line in the output. It still counts as a record, which is
    // why split_lines keeps blank lines.
    records.emplace_back("empty", Mixed());
    records.emplace_back("empty-text", Mixed().add(""));
    records.emplace_back("texts", Mixed().add("a").add("").add("b c").add(" "));
    for (auto& [name, m] : records) {
      cases.push_back(head + name);
      ours.push_back(m.record.str());
      ours_as_gfortran.push_back(m.as_gfortran());
    }
  }
  // Comparing the version with the blanks put back shows that those blanks are the one difference
  // from gfortran.
  const auto theirs = Oracle::get().run(cases);
  compare(cases, ours_as_gfortran, theirs);
  // The documented difference shows where gfortran's rule would put a blank.
  EXPECT_EQ(list_record("<temps_ecoule>", 12, "</temps_ecoule>"),
            " <temps_ecoule>          12</temps_ecoule>");
  EXPECT_EQ(list_record(), "");
}

// ---- List-directed input -----------------------------------------------------

// Reads one statement of the given item types as the reference program does,
// and describes the result the same way ("OK v1 v2 ...", "END" or "ERR").
struct Items {
  // One array for each type letter, indexed by the item's place in the statement, so a statement
  // can have at most 40 items.
  std::int8_t b[40];
  std::int16_t h[40];
  std::int32_t i[40];
  std::int64_t k[40];
  float r[40];
  double d[40];
  bool l[40];
  std::string s[40];
  // Null items and those after a slash keep their old value, so the starting values show which
  // items were not read. They have to match those in the reference program. Eight-bit integers
  // start at -77, because -777 does not fit them.
  Items() {
    for (int j = 0; j < 40; ++j) {
      b[j] = -77;
      h[j] = -777;
      i[j] = -777;
      k[j] = -777;
      r[j] = -777.0f;
      d[j] = -777.0;
      // Logicals have no spare value to mark them as unread, so they start as T, F, T, F by
      // position.
      l[j] = (j + 1) % 2 == 1;
      s[j] = "UNSET";
    }
  }
  // The letters are those of the statement's type list, and any letter without a case of its own
  // reads a text.
  void read(ListReader& in, char type, int j) {
    switch (type) {
      case 'b':
        return in.read_item(b[j]);
      case 'h':
        return in.read_item(h[j]);
      case 'i':
        return in.read_item(i[j]);
      case 'k':
        return in.read_item(k[j]);
      case 'r':
        return in.read_item(r[j]);
      case 'd':
        return in.read_item(d[j]);
      case 'l':
        return in.read_item(l[j]);
      default:
        return in.read_item(s[j]);
    }
  }
  // Reals are shown as bits, so a result that is off by one in the last place is a mismatch.
  std::string show(char type, int j) const {
    switch (type) {
      case 'b':
        return " " + std::to_string(b[j]);
      case 'h':
        return " " + std::to_string(h[j]);
      case 'i':
        return " " + std::to_string(i[j]);
      case 'k':
        return " " + std::to_string(k[j]);
      case 'r':
        return " " + hex32(bits_of(r[j]));
      case 'd':
        return " " + hex64(bits_of(d[j]));
      case 'l':
        return l[j] ? " T" : " F";
      default: {
        // Fortran pads character variables with blanks, so trailing blanks say nothing about what
        // was read and are dropped after the cut to 64 characters.
        std::string t = s[j].substr(0, 64);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return " [" + t + "]";
      }
    }
  }
};

// A single type letter is repeated n times, so "i" with 3 reads three integers. A longer list such
// as "ids" gives one item for each letter and n is not used. Reading "1,,3" as three integers
// gives "OK 1 -777 3", with the null in the middle unchanged.
std::string read_statement(ListReader& in, const std::string& types, int n) {
  Items items;
  std::string kinds =
      types.size() == 1 ? std::string(static_cast<std::size_t>(n), types[0]) : types;
  try {
    if (!in.begin_statement()) return "END";
    for (std::size_t j = 0; j < kinds.size(); ++j) items.read(in, kinds[j], static_cast<int>(j));
    // Closing the statement drops the rest of its line, so the next one starts on a new line, as a
    // Fortran READ does.
    in.end_statement();
  } catch (const FileContentError& e) {
    // Input ending inside a statement is Fortran's END condition too.
    return std::string(e.what()).find("end of input") != std::string::npos ? "END" : "ERR";
  }
  std::string out = "OK";
  for (std::size_t j = 0; j < kinds.size(); ++j) out += items.show(kinds[j], static_cast<int>(j));
  return out;
}

// The statements run one after another on the same input, so where one stops decides what the next
// one sees.
struct ReadCase {
  std::string input;
  std::vector<std::pair<std::string, int>> statements;  // types, item count
  std::vector<std::string> lines = {};                  // the input of each statement, if known
};

// Input lines that exercise every rule of list-directed reading.
std::vector<ReadCase> tricky_reads() {
  using S = std::vector<std::pair<std::string, int>>;
  // No results are listed, because gfortran supplies them. In the first row, two items are read
  // from "1 2 3", the 3 is dropped, the second statement takes 4 and 5, and the third finds no
  // input left. "1 2 / 9 9" ends its statement at the slash with two of four items set. "3*7 2*"
  // covers five items, three sevens and two nulls, so the sixth has to look further.
  return {
      {"1 2 3\n4 5 6\n", S{{"i", 2}, {"i", 2}, {"i", 1}}},
      {"1,2,3\n", S{{"i", 3}}},
      {"1\t2 ,\t3\n", S{{"i", 3}}},
      {"1\n\n  2\n3 4\n5\n", S{{"i", 3}, {"i", 1}, {"i", 1}}},
      {"1,,3\n", S{{"i", 3}}},
      {",2\n", S{{"i", 2}}},
      {"1 , , 3 ,\n7\n", S{{"i", 4}}},
      {"1,\n5\n", S{{"i", 2}}},
      {"5\n,6\n", S{{"i", 2}}},
      {"1\n,5,6\n", S{{"i", 1}, {"i", 3}}},
      {"1\n\n,5,6\n", S{{"i", 1}, {"i", 3}}},
      {"1\n  \n,,6 7\n", S{{"i", 1}, {"i", 3}}},
      {"1 2 / 9 9\n4\n", S{{"i", 4}, {"i", 1}}},
      {"/\n1\n", S{{"i", 2}, {"i", 1}}},
      {"3*7 2*\n", S{{"i", 6}}},
      {"2*1.5 3*\n", S{{"d", 5}}},
      {"4*9\n8\n", S{{"i", 2}, {"i", 1}}},
      {"1 2*,9\n", S{{"i", 4}}},
      {"1 2*\n9\n", S{{"i", 3}, {"i", 1}}},
      {"1 2 3\r\n4 5\r\n", S{{"i", 3}, {"i", 2}}},
      {"1.5 2.5\r\n\r\n3.5\r\n", S{{"d", 3}}},
      {"1.0 -2.5e3 4.5E-2 2.5d-4 1.5D2 +3.\n", S{{"d", 6}}},
      {"1.0000000000000000+100 2.2250738585072014-308 5.0-3\n", S{{"d", 3}}},
      {".5 -.25 5. 1e400 -1e400 1e-400 4.9e-324 1.0q5\n", S{{"d", 8}}},
      {"0.1 16777217 3.4028235e38 1e39 1e-46 1.4e-45\n", S{{"r", 6}}},
      {"inf -Infinity +inf 1\n", S{{"d", 4}}},
      {"0.1 0.2 0.30000000000000004 1e23 8.98846567431158e307\n", S{{"d", 5}}},
      {"T F .true. .false. t f .T. tx Fred\n", S{{"l", 9}}},
      {"'abc' \"de f\" 'it''s' \"say \"\"hi\"\"\" ''\n", S{{"s", 5}}},
      {"abc def,ghi/jkl\n", S{{"s", 4}}},
      {"'ab\ncd' x\n", S{{"s", 2}}},
      {"'ab\r\ncd' x\r\n", S{{"s", 2}}},
      {"2*'a b' c\n", S{{"s", 3}}},
      {"a*b c\n", S{{"s", 2}}},
      {"ab'cd efg\n", S{{"s", 2}}},
      {"42 3.25 name\n-7 1e-3 'quoted name'\n", S{{"ids", 0}, {"ids", 0}}},
      {"label 12 T 2.5\n", S{{"sild", 0}}},
      {"-128 32767 -9223372036854775808 1.5 2.5\n", S{{"bhkrd", 0}}},
      {"1.5 x 2.5 'y z' 3.5\n", S{{"dsdsd", 0}}},
      {"127 -128\n", S{{"b", 2}}},
      {"9223372036854775807 -9223372036854775807\n", S{{"k", 2}}},
      {"+5 -0 007\n", S{{"i", 3}}},
      {"\n\n", S{{"i", 1}}},
      {"", S{{"i", 1}}},
      {"1\n", S{{"i", 2}}},
      {"1 2\n", S{{"i", 1}, {"i", 1}}},
      {"1 2 /\n", S{{"i", 3}, {"i", 1}}},
      {"1\t\t\n\t2\n", S{{"i", 2}}},
      // Errors: each case stops at its first error.
      {"1 2 3.0\n", S{{"i", 3}}},
      {"1.5\n", S{{"i", 1}}},
      {"12abc\n", S{{"i", 1}}},
      {"0*5\n", S{{"i", 1}}},
      {"128\n", S{{"b", 1}}},
      {"32768\n", S{{"h", 1}}},
      {"2147483648\n", S{{"i", 1}}},
      {"9223372036854775808\n", S{{"k", 1}}},
      {"- 5\n", S{{"i", 1}}},
      {"'ab'cd\n", S{{"s", 1}}},
      {"'abc\n", S{{"s", 1}}},
      {".\n", S{{"d", 1}}},
      {"-.5e\n", S{{"d", 1}}},
      {"1d\n", S{{"d", 1}}},
      {"+\n", S{{"d", 1}}},
      {"1.2.3\n", S{{"d", 1}}},
      {"1.5E 3\n", S{{"d", 1}}},
      {"infinit\n", S{{"d", 1}}},
      {"x\n", S{{"d", 1}}},
      {"'1.5'\n", S{{"d", 1}}},
      {".x\n", S{{"l", 1}}},
      {"1\n", S{{"l", 1}}},
  };
}

// Random valid lines: numbers in every accepted form, every separator, nulls,
// repeat counts, slashes, CRLF and blank lines.
std::string random_real_text(std::mt19937_64& rng) {
  const double x = random_double(rng);
  // Infinity and NaN from the random bits are replaced by a plain number, since this text is meant
  // to be a valid, finite one.
  if (!std::isfinite(x)) return "1.25";
  char buf[64];
  std::string t;
  switch (rng() % 5) {
    case 0:
      // Seventeen significant digits are enough to give back the same double when read.
      std::snprintf(buf, sizeof buf, "%.17g", x);
      t = buf;
      break;
    case 1:
      std::snprintf(buf, sizeof buf, "%.9E", x);
      t = buf;
      break;
    case 2:
      t = format_scientific(x, 0, 16);  // "1.0000000000000000+100" forms too
      break;
    case 3:
      // Very large values have more digits than buf holds and are cut at 63 characters. What is
      // left is still a valid number, and both programs read the same text.
      std::snprintf(buf, sizeof buf, "%.6f", x);
      t = buf;
      break;
    default:
      std::snprintf(buf, sizeof buf, "%.12e", x);
      t = buf;
      // Finite numbers printed with %e have exactly one "e", so the search finds it, and D in
      // either case is a Fortran exponent letter too.
      t[t.find('e')] = (rng() & 1) ? 'D' : 'd';
  }
  if (rng() % 10 == 0 && t[0] != '-') t = "+" + t;
  return t;
}

// Builds one long input with 1500 statements. Since they share one reader, a statement that takes
// too much or too little input also upsets those after it.
ReadCase random_reads(std::mt19937_64& rng) {
  ReadCase c;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  const char* blank_seps[] = {" ", "  ", "\t", " \t "};
  const char* comma_seps[] = {",", ", ", " , ", "\t,", " ,\t"};
  for (int st = 0; st < 1500; ++st) {
    const bool reals = pick(2) == 0;
    const int n = 1 + pick(12);
    // Some statements read fewer items than the line holds.
    const int items = pick(3) == 0 ? 1 : n;
    const std::string eol = pick(5) == 0 ? "\r\n" : "\n";
    // Items: a value, "" for a null, "r*v" or "r*" for repeats, "/" to stop.
    std::vector<std::string> tokens;
    // Counts the items the tokens supply, not the tokens: a repeat of 3 adds 3.
    int covered = 0;
    while (covered < n) {
      const int what = pick(40);
      std::string value = reals ? random_real_text(rng)
                                : std::to_string(static_cast<std::int32_t>(rng()) >> pick(32));
      // A null is not drawn for the last item, because it needs a comma after it to be seen and
      // none would follow.
      if (what == 0 && covered + 1 < n) {
        tokens.emplace_back();
        ++covered;
      } else if (what == 1) {
        tokens.emplace_back("/");
        break;
      } else if (what == 2) {
        const int r = 1 + pick(3);
        tokens.push_back(std::to_string(r) + "*" + (pick(3) == 0 ? "" : value));
        // A repeat may run past n: with 4 of 5 items covered, a repeat of 3 makes 7. The two left
        // over are dropped when the statement ends.
        covered += r;
      } else {
        tokens.push_back(value);
        ++covered;
      }
    }
    std::string line;
    for (std::size_t j = 0; j < tokens.size(); ++j) {
      if (j > 0) {
        // A null exists only between commas. Separated by blanks it would vanish and the later
        // values would move up by one place.
        const bool null_near = tokens[j].empty() || tokens[j - 1].empty();
        if (null_near || pick(3) == 0) {
          line += comma_seps[pick(5)];
        } else {
          line += blank_seps[pick(4)];
          // Breaking the line is safe when the statement reads all the items. A statement that
          // takes one item would end on the first line and leave the rest of the values to the
          // next statement.
          if (items == n && pick(8) == 0) line += eol;  // a statement continues over lines
        }
      }
      line += tokens[j];
    }
    // A slash ends the statement, so text that is no number may follow it without causing an
    // error.
    if (!tokens.empty() && tokens.back() == "/") line += " 99 junk";
    if (pick(4) == 0) line += " trailing junk";
    c.input += line + eol;
    // Kept for the messages, so that a mismatch shows its own line and not the whole input.
    c.lines.push_back(line);
    if (pick(10) == 0) c.input += eol;
    c.statements.emplace_back(reals ? (pick(4) == 0 ? "r" : "d") : "i", items);
  }
  return c;
}

TEST(FortranFormatOracle, ListDirectedReadingMatchesGfortran) {
  REQUIRE_ORACLE();
  std::mt19937_64 rng(31);
  auto reads = tricky_reads();
  reads.push_back(random_reads(rng));
  std::vector<std::string> cases, ours, shown;
  for (std::size_t c = 0; c < reads.size(); ++c) {
    const std::string file = Oracle::get().dir() / ("read" + std::to_string(c) + ".txt");
    test::write_file(file, reads[c].input);
    cases.push_back("RC " + file);
    // Our reader works on the text in memory while gfortran opens the file written above. The
    // reader is kept for all statements of the case, as its position carries over.
    ListReader in(reads[c].input, file);
    for (std::size_t st = 0; st < reads[c].statements.size(); ++st) {
      const auto& [types, n] = reads[c].statements[st];
      std::string t = types;
      // The type list is padded to eight characters so that the count after it starts in a fixed
      // column.
      t.resize(8, ' ');
      cases.push_back("RS " + t + " " + std::to_string(n));
      ours.push_back(read_statement(in, types, n));
      // The table cases list no single lines, so their whole input is shown instead.
      const std::string input = st < reads[c].lines.size() ? reads[c].lines[st] : reads[c].input;
      shown.push_back("\"" + input + "\" reading " + types + " x" + std::to_string(n));
      if (ours.back() == "ERR") {
        break;  // after an error gfortran's position is not comparable
      }
    }
  }
  // The RC lines name a file and give no record, so cases is longer than ours. The shown list
  // grows with ours and is the one handed to compare.
  auto theirs = Oracle::get().run(cases);
  // Statements after an error on our side are not sent; gfortran wrote one
  // record per statement sent.
  compare(shown, ours, theirs);
}

}  // namespace
}  // namespace vorozo::ftn
