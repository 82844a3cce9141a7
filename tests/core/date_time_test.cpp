/*
 * Checks the conversion between calendar fields and seconds since 1970, and what is built on it:
 * date arithmetic, parsing, counting, texts and the ".date" file. make_date and fields serve
 * nearly all tests, one building a record with its seconds filled in, the other turning the fields
 * into comparable text. The conversion is compared with Python's datetime over years 1 to 9999,
 * and by its own inverse and by differences outside that range. A record holds the fields and the
 * seconds side by side, so a caller that changes one has to run the matching conversion to update
 * the other.
 */
#include "core/date_time.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// The values are narrowed to the record's small integer types without a check, so callers must
// stay within 16 bits for the year and 8 bits for the rest. Dates that do not exist are allowed on
// purpose: some tests pass month 13 or 29 February of a common year.
DATE_TIME make_date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  DATE_TIME d;
  d.year = static_cast<std::int16_t>(year);
  d.month = static_cast<std::int8_t>(month);
  d.day = static_cast<std::int8_t>(day);
  d.hour = static_cast<std::int8_t>(hour);
  d.minute = static_cast<std::int8_t>(minute);
  d.second = static_cast<std::int8_t>(second);
  d.to_seconds_date_time();
  return d;
}

// Leaves out seconds and day_of_year, which tests compare separately where they matter.
std::string fields(const DATE_TIME& d) {
  std::ostringstream s;
  // The int casts matter: an 8-bit integer would be streamed as a character, not as a number.
  s << int{d.year} << " " << int{d.month} << " " << int{d.day} << " " << int{d.hour} << " "
    << int{d.minute} << " " << int{d.second};
  return s.str();
}

// ---- Against Python's datetime (proleptic Gregorian) -----------------------

constexpr const char* kOracle = R"(
import datetime, sys
epoch = datetime.datetime(1970, 1, 1)
out = []
for line in open(sys.argv[1]):
    kind, *v = line.split()
    if kind == 'D':
        d = datetime.datetime(*map(int, v))
        out.append(str((d - epoch) // datetime.timedelta(seconds=1)))
    else:
        d = epoch + datetime.timedelta(seconds=int(v[0]))
        out.append('%d %d %d %d %d %d' % (d.year, d.month, d.day, d.hour, d.minute, d.second))
open(sys.argv[2], 'w').write('\n'.join(out) + '\n')
)";

TEST(DateTimeOracle, SecondsSince1970AgreeWithPython) {
  TempDir dir;
  // The fixed seed repeats the same draws on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937_64 random(20210305);
  // Python's datetime covers years 1 to 9999; a count outside these two limits would make the
  // script fail.
  const std::int64_t lowest = make_date(1, 1, 1).seconds;
  const std::int64_t highest = make_date(9999, 12, 31, 23, 59, 59).seconds;
  std::uniform_int_distribution<int> year(1, 9999), month(1, 12), hour(0, 23), minute(0, 59);
  std::uniform_int_distribution<std::int64_t> seconds(lowest, highest);

  constexpr int kCount = 3000;
  std::vector<DATE_TIME> dates;
  // Both limits, the epoch, the second before it, 29 February 2000 at midnight, and 2^31, the
  // first count that no longer fits a signed 32-bit integer.
  std::vector<std::int64_t> counts = {lowest, highest, 0, -1, 951782400, 2147483648LL};
  for (int i = 0; i < kCount; ++i) {
    const int y = year(random);
    const int m = month(random);
    // The day is drawn within the real length of the month, because Python rejects dates that do
    // not exist.
    const int length = m == 2 ? (is_leap_year(static_cast<std::int16_t>(y)) ? 29 : 28)
                              : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31);
    const int d = std::uniform_int_distribution<int>(1, length)(random);
    dates.push_back(make_date(y, m, d, hour(random), minute(random), minute(random)));
    counts.push_back(seconds(random));
  }
  dates.push_back(make_date(2000, 2, 29, 12));
  dates.push_back(make_date(1900, 3, 1));
  dates.push_back(make_date(1, 12, 31, 23, 59, 59));

  std::string input;
  // All dates go first, then all counts. The script answers one line per input line in the same
  // order, so the two loops below must read the answers in this order too.
  for (const DATE_TIME& d : dates) input += "D " + fields(d) + "\n";
  for (const std::int64_t s : counts) input += "S " + std::to_string(s) + "\n";
  write_file(dir / "in.txt", input);
  const ProgramResult oracle =
      test::tool_result({test::python, "-c", kOracle, dir / "in.txt", dir / "out.txt"}, "python3");
  // Stops here on failure, since without a successful run there are no answers to compare.
  ASSERT_EQ(oracle.exit_status, 0) << "/usr/bin/python3 is needed as the date oracle:\n"
                                   << oracle.output;

  std::istringstream answers(read_file(dir / "out.txt"));
  std::string line;
  for (const DATE_TIME& d : dates) {
    ASSERT_TRUE(std::getline(answers, line));
    EXPECT_EQ(std::to_string(d.seconds), line) << fields(d);
    DATE_TIME back;
    // Only the seconds are handed over, so the fields that come back can only stem from them.
    back.seconds = d.seconds;
    back.from_seconds_date_time();
    EXPECT_EQ(fields(back), fields(d));
  }
  for (const std::int64_t s : counts) {
    ASSERT_TRUE(std::getline(answers, line));
    DATE_TIME d;
    d.seconds = s;
    d.from_seconds_date_time();
    EXPECT_EQ(fields(d), line) << s;
    // Going back from the new fields must give the same count, which also covers counts before
    // 1970.
    const std::int64_t kept = d.seconds;
    d.to_seconds_date_time();
    EXPECT_EQ(d.seconds, kept);
  }
}

TEST(DateTime, ConversionsBeyondPythonsRange) {
  // Exact inverses up to the largest 16-bit year, and a defined answer before year 1.
  for (const int y : {10000, 20000, 32767, 0, -1, -400}) {
    const DATE_TIME d = make_date(y, 2, 29, 1, 2, 3);
    DATE_TIME back;
    back.seconds = d.seconds;
    back.from_seconds_date_time();
    // 29 February exists only in leap years. In the others the count falls on 1 March, so the
    // fields rightly differ from those put in.
    if (is_leap_year(static_cast<std::int16_t>(y))) {
      EXPECT_EQ(fields(back), fields(d));
    }
  }
  // Year 0 comes directly before year 1: 31 December 0 and 1 January 1 are one day apart.
  EXPECT_EQ(make_date(1, 1, 1).seconds - make_date(0, 12, 31).seconds, 86400);
  EXPECT_EQ(make_date(0, 1, 1).seconds - make_date(-1, 1, 1).seconds, 365 * 86400);
  // Year 0 is divisible by 400 and so a leap year of 366 days, while year -1 above has 365.
  EXPECT_EQ(make_date(1, 1, 1).seconds - make_date(0, 1, 1).seconds, 366 * 86400);
  // A month outside 1-12 carries into the year.
  EXPECT_EQ(make_date(2020, 13, 1).seconds, make_date(2021, 1, 1).seconds);
  // Month 0 is the December before, and below, a day past the end of its month runs on into the
  // next.
  EXPECT_EQ(make_date(2021, 0, 1).seconds, make_date(2020, 12, 1).seconds);
  EXPECT_EQ(make_date(2021, 2, 29).seconds, make_date(2021, 3, 1).seconds);
}

// ---- Calendar rules -----------------------------------------------------------

TEST(DateTime, EdgeDates) {
  EXPECT_EQ(make_date(1970, 1, 1).seconds, 0);
  DATE_TIME zero;
  // A new record has 0 seconds, which converts to the epoch.
  zero.from_seconds_date_time();
  EXPECT_EQ(fields(zero), "1970 1 1 0 0 0");

  EXPECT_TRUE(is_leap_year(2000));
  EXPECT_TRUE(is_leap_year(2024));
  // Divisible by 100 but not by 400, unlike 2000.
  EXPECT_FALSE(is_leap_year(1900));
  EXPECT_FALSE(is_leap_year(2023));

  DATE_TIME d = make_date(2024, 2, 28, 6);
  d.add_seconds_date_time(86400);
  EXPECT_EQ(fields(d), "2024 2 29 6 0 0");
  d = make_date(2023, 2, 28, 6);
  // Two steps of 43,200 s make one day, which passes from 28 February to 1 March in a common year.
  d.add_steps_date_time(2, 43200);
  EXPECT_EQ(fields(d), "2023 3 1 6 0 0");
  d.add_steps_date_time(-1, 60);
  EXPECT_EQ(fields(d), "2023 3 1 5 59 0");
  // Past 2038, with steps whose product needs 64 bits.
  d = make_date(2000, 1, 1);
  // 100,000 * 86,400 = 8,640,000,000 seconds, more than 32 bits hold.
  d.add_steps_date_time(100000, 86400);
  EXPECT_EQ(fields(d), "2273 10 16 0 0 0");

  d = make_date(2024, 12, 31);
  d.day_of_year_date_time();
  EXPECT_EQ(d.day_of_year, 366);
  d = make_date(2023, 3, 1);
  d.day_of_year_date_time();
  // 31 days of January, 28 of February and 1 of March.
  EXPECT_EQ(d.day_of_year, 60);

  DATE_TIME copy;
  copy.day_of_year = 9;
  copy.assign_date_time(d);
  EXPECT_EQ(fields(copy), fields(d));
  EXPECT_EQ(copy.seconds, d.seconds);
  // The assignment leaves day_of_year alone: the copy keeps its 9 although d holds 60.
  EXPECT_EQ(copy.day_of_year, 9);
}

TEST(DateTime, Parsing) {
  struct Case {
    std::string date;
    std::optional<std::string> time;
    bool year_first;
    std::string expected;
  };
  // Parts that are not given get a default: no day means the 1st, no time means midnight, no
  // seconds means 0. In "1/2/3/2021" the middle part is "2/3", which reads as month 2, just as
  // "9.9" reads as hour 9.
  const std::vector<Case> cases = {
      {"05/03/2021", "09:07:03", false, "2021 3 5 9 7 3"},
      {"5-3-2021", "9:7", false, "2021 3 5 9 7 0"},
      {"03/2021", std::nullopt, false, "2021 3 1 0 0 0"},
      {"2021/03", std::nullopt, true, "2021 3 1 0 0 0"},
      {"2021-03-05", "23-59-58", true, "2021 3 5 23 59 58"},
      {" '5/3/2021' ", " 9.9:7 ", false, "2021 3 5 9 7 0"},
      {"1/2/3/2021", std::nullopt, false, "2021 2 1 0 0 0"},  // cut at first and last
      {"20210305", "12", false, "1999 12 31 11 11 11"},       // no separators: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // Starts from a date that no other case expects, so a field left untouched by the parser shows
    // up.
    DATE_TIME d = make_date(1999, 12, 31, 11, 11, 11);
    if (c.time)
      d.parse_date_time(c.date, std::string_view(*c.time), c.year_first);
    else
      d.parse_date_time(c.date, std::nullopt, c.year_first);
    EXPECT_EQ(fields(d), c.expected);
    // Parsing must also bring the seconds up to date: working them out again from the fields may
    // not change them.
    const std::int64_t s = d.seconds;
    d.to_seconds_date_time();
    EXPECT_EQ(d.seconds, s);
  }
  DATE_TIME literal;
  literal.parse_date_time("2021/03/05", "9:07:03", true);
  EXPECT_EQ(fields(literal), "2021 3 5 9 7 3");
  DATE_TIME bad;
  EXPECT_THROW(bad.parse_date_time("aa/bb/cc"), ArgumentError);
}

TEST(DateTime, SeparatorCounts) {
  struct Case {
    std::string text;
    int result, first, last;
  };
  // Positions count from 1: the slashes of "05/03/2021" are at 3 and 6. With a single separator
  // first and last are equal, and without one both are 0.
  for (const Case& c : std::vector<Case>{{"05/03/2021", 2, 3, 6},
                                         {"03/2021", 1, 3, 3},
                                         {"2021-03-05", 2, 5, 8},
                                         {"09:07", 1, 3, 3},
                                         {"1-2/3", 1, 4, 4},  // "/" wins over "-"
                                         {"20210305", 0, 0, 0},
                                         {"", 0, 0, 0}}) {
    // Starting from -1 shows that both positions are written even when no separator is found.
    int first = -1;
    int last = -1;
    EXPECT_EQ(count_date_separators(c.text, first, last), c.result) << c.text;
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(last, c.last) << c.text;
  }
}

TEST(DateTime, Counts) {
  INTERVAL day{make_date(2021, 3, 5), make_date(2021, 3, 6)};
  EXPECT_EQ(day.count_steps_interval(3600), 24);
  // Only whole steps count: 24 h / 7 h = 3.43 gives 3.
  EXPECT_EQ(day.count_steps_interval(7 * 3600), 3);
  // Values include the start, so there is one more than there are steps: 86,400 / 3,600 + 1 = 25.
  // One second less leaves 23 whole steps and 24 values.
  EXPECT_EQ(count_values_between(0, 86400, 3600), 25);
  EXPECT_EQ(count_values_between(0, 86399, 3600), 24);
  // Spans over 68 years and dates after 2038 need 64-bit seconds.
  EXPECT_EQ(count_values_between_dates(make_date(1900, 1, 1), make_date(2100, 1, 1), 86400),
            73049 + 1);
  EXPECT_EQ(count_values_between_dates(make_date(2040, 1, 1), make_date(2040, 1, 2), 3600), 25);
  // A step of 0 is refused instead of being divided by.
  EXPECT_THROW(count_values_between(0, 10, 0), ArgumentError);
  EXPECT_THROW(day.count_steps_interval(0), ArgumentError);
}

// ---- Texts --------------------------------------------------------------------

TEST(DateTime, Formats) {
  const DATE_TIME d = make_date(2021, 3, 5, 9, 7, 3);
  EXPECT_EQ(d.format_date_time(false), "5-3-2021");
  EXPECT_EQ(d.format_date_time(true), "5-3-2021_9-7-3");
  EXPECT_EQ(d.format_date_time(true, '/'), "5/3/2021_9/7/3");
  // The compact form pads month and day with zeros and ignores the separator; the other form does
  // neither.
  EXPECT_EQ(d.format_date_time(false, '/', true), "20210305");
  EXPECT_EQ(d.format_date_time(true, '/', true), "20210305090703");
  EXPECT_EQ(make_date(2021, 12, 25, 23, 59, 10).format_date_time(true, '-', true),
            "20211225235910");
}

TEST(DateTime, NowAndIdentifiers) {
  ManualClock clock(LocalDateTime{2021, 3, 5, 9, 7, 3, 999});
  ScopedClock scoped(clock);
  // No zeros are padded in: 2021, 3, 5, a dash, then 9, 7, 3.
  EXPECT_EQ(now_stamp_text(), "202135-973");
  // The 999 milliseconds are dropped, not rounded up to the next second.
  EXPECT_EQ(now_date_time(), make_date(2021, 3, 5, 9, 7, 3).seconds);
  const DATE_TIME now = now_date_time_record();
  EXPECT_EQ(fields(now), "2021 3 5 9 7 3");
  EXPECT_EQ(now.day_of_year, 0);
  EXPECT_EQ(make_dated_identifier(1, 2), "KVT202103050102");
  // Each number has two places, and one that does not fit is shown as two asterisks.
  EXPECT_EQ(make_dated_identifier(123, -1), "KVT20210305****");
  // Takes year and month from the clock but not the day: 202103 is followed by the three numbers
  // 01, 02 and 30.
  EXPECT_EQ(make_dated_identifier_month(1, 2, 30), "KVT202103010230");
}

// ---- The ".date" file ---------------------------------------------------------

TEST(DateFile, WrittenAndReadBack) {
  TempDir dir;
  const DATE_TIME d = make_date(2021, 3, 5, 9, 7, 3);
  d.write_date_file(dir.path(), "run");
  EXPECT_EQ(date_file_name(dir.path(), "run"), dir / "run.date");
  const std::string expected =
      " 20210305090703       \n   2021\n    3\n    5\n    9\n    7\n    3\n";
  EXPECT_EQ(read_file(dir / "run.date"), expected);
  std::string text = "before\n";
  // This overload adds to the end of the text and keeps what was there.
  d.write_date_file(text);
  EXPECT_EQ(text, "before\n" + expected);

  DATE_TIME back;
  // Blanks around the name are dropped, so this finds the same "run.date".
  back.read_date_file(dir.path(), " run ");
  EXPECT_EQ(fields(back), fields(d));
  EXPECT_EQ(back.seconds, d.seconds);

  // From an open text, and with CRLF line ends and the line-1 text ignored.
  ftn::ListReader reader("anything at all\r\n1999\r\n12\r\n31\r\n23\r\n59\r\n58\r\nnext\r\n",
                         "open.date");
  back.read_date_file(reader);
  EXPECT_EQ(fields(back), "1999 12 31 23 59 58");
  EXPECT_EQ(back.seconds, make_date(1999, 12, 31, 23, 59, 58).seconds);
  std::string rest;
  // The read takes exactly its seven lines and leaves the reader at the next one.
  EXPECT_TRUE(reader.read_line(rest));
  EXPECT_EQ(rest, "next");
}

TEST(DateFile, MalformedFiles) {
  TempDir dir;
  // An end of file before the title, before the first number and between numbers, a word in place
  // of a number, and 300, which does not fit the 8-bit second.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"title_only", " 20210305090703\n"},
      {"short", " x\n2021\n3\n5\n"},
      {"letters", " x\n2021\nmarch\n5\n9\n7\n3\n"},
      {"too_big", " x\n2021\n3\n5\n9\n7\n300\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    test::expect_seed("core_date_fuzz", name, content);
    write_file(dir / (name + ".date"), content);
    DATE_TIME d;
    try {
      d.read_date_file(dir.path(), name);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / (name + ".date"));
    }
  }
  DATE_TIME d;
  // A missing file or folder is reported as an IoError.
  EXPECT_THROW(d.read_date_file(dir.path(), "missing"), IoError);
  EXPECT_THROW(make_date(2021, 1, 1).write_date_file(dir / "no/such", "x"), IoError);
}

}  // namespace
}  // namespace vorozo
