// Measurement imports in their six layouts, the prev file (against numpy's
// reading of its records), and lines that do not fit their layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "hydrology/measurement_import.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using test::kCode;

// Hourly or five-minute series over February 2021, in dir/, whose restore
// logs go to dir/restore.
HOURLY_VALUES february(const std::string& dir, std::int64_t step = 3600) {
  // create_directories makes dir as well as dir/restore and accepts ones that exist, so a test can
  // build several series in the same directory.
  std::filesystem::create_directories(dir + "/restore");
  HOURLY_VALUES s;
  s.init_hourly_values(dir + "/", 1, test::make_station(kCode), test::seconds_at(2021, 2, 1),
                       test::seconds_at(2021, 3, 1), step);
  return s;
}

// The step holding a time, from 0.
std::size_t at(const HOURLY_VALUES& s, int day, int hour, int minute = 0) {
  // Integer division drops the part of a step: on an hourly series that starts on 1 February at
  // 00:00, 13:30 is 48600 s and 48600 / 3600 = 13. A time a step or more before the start would
  // turn into a huge index in the cast.
  return static_cast<std::size_t>((test::seconds_at(2021, 2, day, hour, minute) - s.start) /
                                  s.step());
}

// Hour h holds first + h, so first = 100 gives 101 for hour 1 and 124 for hour 24, and a value
// found in the series tells which hour it came from. Hour 5 holds the missing mark whatever first
// is. The text in last follows the semicolon that closes the 24th value.
std::string day_line(const char* date, int flag, double first, const char* last = "") {
  std::string line = std::string("x;y;z;") + date + ";" + std::to_string(flag) + ";";
  for (int h = 1; h <= 24; ++h) {
    line += h == 5 ? std::string("-99999") : std::to_string(first + h);
    line += ";";
  }
  return line + last;
}

// Each case imports a file with one data line and checks that its value and status land on the
// expected step and that no other step changes.
TEST(MeasurementImport, FileLayouts) {
  struct Case {
    const char* what;
    std::int32_t kind;
    const char* line;
    int day, hour, minute;
    float value;
    std::uint8_t status;
  };
  // On hourly steps the 13:30 lines land on step 13, and hour 24 of 3 February is 00:00 of the
  // 4th. The missing mark and a blank field must both end as -99999 with status 255.
  const Case cases[] = {
      {"kind 0, decimal comma", 0, "01/02/2021 13:30;1,25;x", 1, 13, 30, 1.25f, 21},
      {"kind 0, missing value", 0, "02/02/2021 05:00;-99999;", 2, 5, 0, -99999.0f, 255},
      {"kind 0, blank value", 0, "02/02/2021 06:00; ;", 2, 6, 0, -99999.0f, 255},
      {"kind 0, hour 24", 0, "03/02/2021 24:00;7;", 4, 0, 0, 7.0f, 21},
      {"kind -1, third field", -1, "01/02/2021 13:30;a;2,5", 1, 13, 30, 2.5f, 21},
      {"kind -1, CRLF", -1, "01/02/2021 13:30;a;2,5\r", 1, 13, 30, 2.5f, 21},
      {"kind 1, quoted date", 1, "\"05/02/2021\",14,3.5", 5, 14, 0, 3.5f, 21},
      {"kind 1, other characters", 1, "05/02/2021  9,-0.75 m", 5, 9, 0, -0.75f, 21},
  };
  test::FixedClock fixed;
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new series for each case, since the count of missing steps below would otherwise include
    // values left by the case before.
    HOURLY_VALUES s = february(dir.path());
    // The title, the empty line and the line of blanks surround the data line, so the import must
    // pass over all three without an error.
    test::write_file(dir / "m.csv", std::string("date;value\n\n") + c.line + "\n  \n");
    // The path has a leading blank, yet the file must be found and the message must show the path
    // without it. The last argument is not used by the kinds that read a file.
    s.import_measurements_hourly_values(c.kind, " " + dir / "m.csv", 21, "ignored");
    const std::size_t i = at(s, c.day, c.hour, c.minute);
    EXPECT_EQ(s.values[i], c.value);
    EXPECT_EQ(s.status[i], c.status);
    // The comparison counts as 1 or 0: one step fewer is missing when the line holds a value, none
    // when the line itself is missing.
    EXPECT_EQ(std::count(s.status.begin(), s.status.end(), 255), s.count - (c.status != 255));
    EXPECT_THAT(fixed.transcript(), testing::HasSubstr("Importation du fichier " + dir / "m.csv"));
  }
}

// Three imports follow each other on one series: one that changes a step, one that changes nothing
// and one that fails midway. The clock moves between them because the log's name depends on it:
// 1000, then 1001, then 1002.
TEST(MeasurementImport, FileImportKeepsItsOwnRestoreLog) {
  test::FixedClock fixed;
  test::TempDir dir;
  HOURLY_VALUES s = february(dir.path());
  // The setter counts steps from 1 and at() from 0, hence the + 1: 02:00 is at() 2 and index 3.
  s.set_value_at_index_hourly_values(static_cast<std::int32_t>(at(s, 1, 2)) + 1, 9.0, 10);
  // One line per outcome: 01:00 is stored, 02:00 meets the value set above and must not replace
  // it, 03:00 brings a missing value to a step that is already missing.
  test::write_file(dir / "m.csv",
                   "title\n01/02/2021 01:00;4;\n01/02/2021 02:00;5;\n01/02/2021 03:00;-99999;\n");
  s.import_measurements_hourly_values(0, dir / "m.csv", 11, "");
  EXPECT_EQ(s.values[at(s, 1, 1)], 4.0f);
  EXPECT_EQ(s.values[at(s, 1, 2)], 9.0f);  // protected
  const std::string log = dir / "restore/202435-1000-6228.txt";
  // One change: 01:00. 03:00 was missing and stays so.
  const std::string lines = test::read_file(log);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
  EXPECT_FALSE(s.restore_log_is_open());

  // Nothing changes the second time: its log is deleted.
  fixed.clock().advance(1);
  s.import_measurements_hourly_values(0, dir / "m.csv", 11, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "restore/202435-1001-6228.txt"));
  // The distance between the iterators is the number of entries in the directory: the log of the
  // first import is the one left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "restore"),
                          std::filesystem::directory_iterator()),
            1);

  // A failing file: what came before its bad line stays, the log is closed.
  test::write_file(dir / "bad.csv", "title\n01/02/2021 04:00;6;\n01/02/2021 05:00;six;\n");
  // Without this step the failing import would share its log name with the import before it, and
  // the check for the 1002 file could not tell them apart.
  fixed.clock().advance(1);
  // A try block instead of EXPECT_THROW, because the file and line carried by the exception are
  // checked too.
  try {
    s.import_measurements_hourly_values(0, dir / "bad.csv", 11, "");
    ADD_FAILURE() << "accepted";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), dir / "bad.csv");
    EXPECT_EQ(e.line(), 3);
  }
  EXPECT_EQ(s.values[at(s, 1, 4)], 6.0f);
  EXPECT_FALSE(s.restore_log_is_open());
  // This log holds the 04:00 change, so unlike that of the import without changes it is kept.
  EXPECT_TRUE(std::filesystem::exists(dir / "restore/202435-1002-6228.txt"));
  EXPECT_THROW(s.import_measurements_hourly_values(0, dir / "none.csv", 11, ""), IoError);
  EXPECT_FALSE(s.restore_log_is_open());
}

// Kinds 2 and 4 take their line from the last argument, with no file. The status that the steps
// get follows the flag in the line: 0 gives measured, while 2 (kind 2) and 1 (kind 4) give
// protected.
TEST(MeasurementImport, DayAndHourLines) {
  test::FixedClock fixed;
  test::TempDir dir;
  HOURLY_VALUES h = february(dir.path());
  h.import_measurements_hourly_values(2, "", 21, day_line("03/02/2021", 0, 100.0));
  for (int hour = 1; hour <= 24; ++hour) {
    // The values of a day run from 01:00 to 24:00, so the last one belongs to 00:00 of the next
    // day.
    const std::size_t i = hour == 24 ? at(h, 4, 0) : at(h, 3, hour);
    if (hour == 5) {
      EXPECT_EQ(h.status[i], status_missing);
      continue;
    }
    EXPECT_EQ(h.values[i], static_cast<float>(100 + hour)) << hour;
    EXPECT_EQ(h.status[i], status_measured) << hour;
  }
  // 00:00 of 3 February would be hour 24 of the line for the 2nd, so this line must not touch it.
  EXPECT_EQ(h.status[at(h, 3, 0)], status_missing);
  // Flag 2 replaces the measured values, 200 + 7 = 207 at 07:00, and the text after the 24th value
  // does no harm.
  h.import_measurements_hourly_values(2, "", 21, day_line("03/02/2021", 2, 200.0, "rest"));
  EXPECT_EQ(h.values[at(h, 3, 7)], 207.0f);
  EXPECT_EQ(h.status[at(h, 3, 7)], status_protected);
  // Protected now: a line of flag 0 leaves the day as it is.
  h.import_measurements_hourly_values(2, "", 21, day_line("03/02/2021", 0, 300.0));
  EXPECT_EQ(h.values[at(h, 3, 7)], 207.0f);

  HOURLY_VALUES five = february(dir.path(), 300);
  std::string line = "station;2021/02/10 13;1;";
  // Multiples of 0.5 are exact both as text and as 32-bit reals, so the values can be compared
  // with EXPECT_EQ.
  for (int k = 0; k < 12; ++k) line += std::to_string(0.5 * k) + ";";
  five.import_measurements_hourly_values(4, "", 21, line);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(five.values[at(five, 10, 13, 5 * k)], 0.5f * static_cast<float>(k));
    EXPECT_EQ(five.status[at(five, 10, 13, 5 * k)], status_protected);
  }
  // The steps just after and just before the hour stay missing: the twelve values fill 13:00 to
  // 13:55.
  EXPECT_EQ(five.status[at(five, 10, 14)], status_missing);
  EXPECT_EQ(five.status[at(five, 10, 12, 55)], status_missing);

  // Kinds outside -1 to 4 do nothing.
  for (const std::int32_t kind : {-2, 5}) {
    // Neither the absent file nor the garbage line raises an error, which shows that neither is
    // read for these kinds.
    h.import_measurements_hourly_values(kind, dir / "none.csv", 11, "garbage");
  }
}

// The packed type is 8 + 4 + 4 + 8 = 24 bytes, little-endian. Reading it with numpy checks the
// bytes on disk without relying on read_prev_records, which could share a mistake with the writer.
constexpr const char* kReadPrev = R"PY(
import sys
import numpy as np
for r in np.fromfile(sys.argv[1], dtype='<i8,<f4,<i4,<i8'):
    print(int(r[0]), float(r[1]), int(r[2]), int(r[3]))
)PY";

// The O line sets the anchor, the FF line interpolates from it to its own time, the FO line stores
// its value alone and the X line stores nothing. The lines must come in this order, since each one
// starts from the anchor and the values left before it.
TEST(MeasurementImport, PrevLinesInterpolateAndAppendRecords) {
  test::FixedClock fixed;
  test::TempDir dir;
  // The anchor is shared by all series and outlives them, so a test that depends on it has to
  // reset it first.
  prev_anchor_time = 0;
  HOURLY_VALUES s = february(dir.path());
  // The time is taken as written: 10:00:00+01 gives 10:00, with no shift for the offset.
  s.import_measurements_hourly_values(3, "", 0, "id;Amay;2021-02-01 10:00:00+01;5.0;q;r;O;");
  EXPECT_EQ(prev_anchor_time.load(), test::seconds_at(2021, 2, 1, 10));
  const std::string prev = dir / "6228_prev.bin";
  EXPECT_EQ(s.prev_file_name(), prev);
  // The O line writes no record, so the file exists but is empty.
  EXPECT_EQ(std::filesystem::file_size(prev), 0u);
  s.import_measurements_hourly_values(
      3, "", 0, "id;Amay;2021-02-01 13:00:00+01;8.0;q;r; FF ;2021-02-01 16:30:00+01;");
  s.import_measurements_hourly_values(
      3, "", 0, "id;Amay;2021-02-01 14:00:00+01;-1.5;q;r;FO;2021-02-02 00:15:00+01;");
  s.import_measurements_hourly_values(3, "", 0, "id;Amay;2021-02-01 20:00:00+01;9;q;r;X;");

  // From 5.0 at 10:00 to 8.0 at 13:00 the slope is 3 / 3 = 1 per hour, hence 6.0 and 7.0 between
  // them with status 3. At 15:00 nothing is filled, although the second dates lie later.
  const std::pair<int, std::pair<float, int>> expected[] = {
      {9, {-99999.0f, 255}}, {10, {5.0f, 11}}, {11, {6.0f, 3}},        {12, {7.0f, 3}},
      {13, {8.0f, 2}},       {14, {-1.5f, 1}}, {15, {-99999.0f, 255}}, {20, {-99999.0f, 255}},
  };
  for (const auto& [hour, vs] : expected) {
    EXPECT_FLOAT_EQ(s.values[at(s, 1, hour)], vs.first) << hour;
    EXPECT_EQ(s.status[at(s, 1, hour)], vs.second) << hour;
  }
  const ProgramResult numpy =
      test::run_tool({test::python, "-c", kReadPrev, prev}, "python3-numpy");
  // Two records: the FF line with kind 2 and the FO line with kind 1, each with its second date,
  // which appears here and not in the series.
  EXPECT_EQ(numpy.output, std::to_string(test::seconds_at(2021, 2, 1, 13)) + " 8.0 2 " +
                              std::to_string(test::seconds_at(2021, 2, 1, 16, 30)) + "\n" +
                              std::to_string(test::seconds_at(2021, 2, 1, 14)) + " -1.5 1 " +
                              std::to_string(test::seconds_at(2021, 2, 2, 0, 15)) + "\n");

  PREV_RECORDS records;
  // The blanks before the directory and after the file name must be trimmed, also in the name kept
  // in records.
  read_prev_records(records, " " + dir.path() + "/", "6228_prev.bin ");
  ASSERT_EQ(records.count, 2);
  EXPECT_EQ(records.records[1].time, test::seconds_at(2021, 2, 1, 14));
  EXPECT_EQ(records.records[1].value, -1.5f);
  EXPECT_EQ(records.records[1].kind, 1);
  EXPECT_EQ(records.records[1].second_time, test::seconds_at(2021, 2, 2, 0, 15));
  EXPECT_EQ(records.name, "6228_prev.bin");

  // An anchor outside the series: the value alone.
  prev_anchor_time = 0;
  HOURLY_VALUES other = february(dir.path());
  other.import_measurements_hourly_values(
      3, "", 0, "id;Amay;2021-02-01 03:00:00+01;2.0;q;r;FF;2021-02-01 04:00:00+01;");
  EXPECT_EQ(other.values[at(other, 1, 3)], 2.0f);
  // Just one step has changed; interpolation from the anchor would have filled the hours before
  // 03:00 as well.
  EXPECT_EQ(std::count(other.status.begin(), other.status.end(), 255), other.count - 1);
}

TEST(MeasurementImport, PrevRecordsAreReadAndExtracted) {
  test::TempDir dir;
  std::string bytes;
  // Appends the fields one by one, so that no padding can come between them and a record is
  // exactly 24 bytes.
  const auto record = [&bytes](std::int64_t t, float v, std::int32_t k, std::int64_t t2) {
    bytes.append(reinterpret_cast<const char*>(&t), 8);
    bytes.append(reinterpret_cast<const char*>(&v), 4);
    bytes.append(reinterpret_cast<const char*>(&k), 4);
    bytes.append(reinterpret_cast<const char*>(&t2), 8);
  };
  const std::int64_t t = test::seconds_at(2021, 2, 1);
  record(t, 1.0f, 2, t + 10);
  record(t + 3600, 2.0f, 1, t + 20);
  record(t + 7200, 3.0f, 2, t + 30);
  // Two records take 48 bytes; the 2 bytes left over are the start of a third and must not count
  // as one.
  test::write_file(dir / "fifty.bin", bytes.substr(0, 50));
  test::write_file(dir / "three.bin", bytes);

  PREV_RECORDS fifty;
  // Directory and name are joined as they stand, so the slash may come from either one: here from
  // the name, below from the directory.
  read_prev_records(fifty, dir.path(), "/fifty.bin");
  EXPECT_EQ(fifty.count, 2);
  EXPECT_EQ(fifty.records.size(), 2u);
  EXPECT_THROW(read_prev_records(fifty, dir.path(), "/none.bin"), IoError);

  PREV_RECORDS three;
  read_prev_records(three, dir.path() + "/", "three.bin");
  using Rows = TimeValueRows;
  const auto date = [](std::int64_t seconds) {
    DATE_TIME d;
    d.seconds = seconds;
    d.from_seconds_date_time();
    return d;
  };
  struct Case {
    const char* what;
    std::optional<DATE_TIME> first, last;
    std::int32_t found;
    Rows rows;
  };
  const double T = static_cast<double>(t);
  // Both bounds are inclusive: t + 3600 as last date still takes the second record, while t + 1 as
  // first date drops the first. The rows keep the size of the record list, with zeros after those
  // found.
  const Case cases[] = {
      {"no dates", {}, {}, -7, {{T, 1}, {T + 3600, 2}, {T + 7200, 3}}},
      {"both dates", date(t + 1), date(t + 3600), 1, {{T + 3600, 2}, {0, 0}, {0, 0}}},
      {"first only: no upper bound", date(t + 3600), {}, 2, {{T + 3600, 2}, {T + 7200, 3}, {0, 0}}},
      {"last only", {}, date(t), 1, {{T, 1}, {0, 0}, {0, 0}}},
      {"none inside", date(t + 9000), date(t + 9999), 0, {{0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rows rows;
    // No count can be -7, so the case without dates shows that found is left untouched there.
    std::int32_t found = -7;
    extract_prev_records(three, rows, found, c.first, c.last);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(rows, c.rows);
  }
}

// The search starts before the closing semicolon, so it finds the one in front of the last value:
// "a;b;c;" becomes "a;b;". The line must end in a semicolon.
std::string without_last_value(std::string line) {
  line.erase(line.rfind(';', line.size() - 2) + 1);
  return line;
}

// Each refused line must raise the error of its kind and leave the series, the anchor and the prev
// file as they were.
TEST(MeasurementImport, LinesOutsideTheirLayoutAreRefused) {
  struct Case {
    const char* what;
    std::int32_t kind;
    std::string line;
  };
  const Case cases[] = {
      {"kind 0: no end of the value", 0, "01/02/2021 13:30;1,25"},
      {"kind 0: no day separator", 0, "01-02-2021 13:30;1;"},
      {"kind 0: no hour separator", 0, "01/02/2021 13h30;1;"},
      {"kind 0: no month separator", 0, "01/022021 13:30;1;"},
      {"kind 0: minute cut", 0, "01/02/2021 13:3"},
      {"kind 0: value not a number", 0, "01/02/2021 13:30;abc;"},
      {"kind 0: value past 32-bit reals", 0, "01/02/2021 13:30;1e99;"},
      {"kind 0: day not a number", 0, "aa/02/2021 13:30;1;"},
      {"kind 0: day past a byte", 0, "300/02/2021 13:30;1;"},
      {"kind -1: no third field", -1, "01/02/2021 13:30;2,5"},
      {"kind 1: no comma after the hour", 1, "\"01/02/2021\",14"},
      {"kind 1: year cut", 1, "01/02/20"},
      {"kind 2: 23 values", 2, without_last_value(day_line("03/02/2021", 0, 1.0))},
      {"kind 2: flag not a number", 2, "x;y;z;03/02/2021;f;1;"},
      {"kind 2: value not a number", 2, "x;y;z;03/02/2021;0;1;two;"},
      {"kind 4: no flag", 4, "s;2021/02/10 13"},
      {"kind 4: hour cut", 4, "s;2021/02/10 1"},
      {"kind 3: no second date", 3, "id;A;2021-02-01 13:00:00+01;8.0;q;r;FF"},
      {"kind 3: second date cut", 3, "id;A;2021-02-01 13:00:00+01;8.0;q;r;FF;2021-02"},
      {"kind 3: value not a number", 3, "id;A;2021-02-01 13:00:00+01;x;q;r;O;"},
      {"kind 3: no hour", 3, "id;A;2021-02-01 13h00;8.0;q;r;O;"},
      {"kind 3: skipped fields missing", 3, "2021-02-01 13:00:00+01"},
      {"empty line", 2, ""},
  };
  test::FixedClock fixed;
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kind 4 gets the five-minute series it is meant for, so that the refusal comes from the line
    // and not from the step.
    HOURLY_VALUES s = february(dir.path(), c.kind == 4 ? 300 : 3600);
    prev_anchor_time = 0;
    if (c.kind <= 1) {
      test::write_file(dir / "bad.csv", "title\n" + c.line + "\n");
      try {
        s.import_measurements_hourly_values(c.kind, dir / "bad.csv", 11, "");
        ADD_FAILURE() << "accepted";
      } catch (const FileContentError& e) {
        EXPECT_EQ(e.file(), dir / "bad.csv");
        EXPECT_EQ(e.line(), 2);
      }
    } else {
      try {
        s.import_measurements_hourly_values(c.kind, "", 11, c.line);
        ADD_FAILURE() << "accepted";
      } catch (const ArgumentError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("\"" + c.line + "\""));
      }
    }
    EXPECT_EQ(std::count(s.status.begin(), s.status.end(), 255), s.count);
    EXPECT_EQ(prev_anchor_time.load(), 0);
  }
  // The refused kind 3 lines include two with a good time and value but a bad second date; not
  // even a partial record may be written for them.
  EXPECT_EQ(std::filesystem::file_size(dir / "6228_prev.bin"), 0u);
}

}  // namespace
}  // namespace vorozo
