// The station file against files packed by an independent Python script:
// whole and partial reads, the bytes the library writes, the empty and
// wrong-step files, and sizes that do not match the header.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "core/text.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using test::PackedStationFile;

using test::kCode;
using test::kStep;
// Latin-1 bytes, kept as they are.
const std::string kTitle1 = "Ourthe \xE0 Tabreux_H";
// The literal is split because a hexadecimal escape takes in every hex digit that follows it:
// written in one piece, the b of "bit" would become part of the \xE9 escape.
const std::string kTitle2 =
    "D\xE9"
    "bit horaire";

std::int64_t file_start() {
  return test::seconds_at(2021, 2, 1);
}

// Ten steps of distinct values and statuses (missing ones among them).
PackedStationFile ten_steps(const std::string& path) {
  // The values are multiples of 0.25, from -2.0 at i = 0 to 9.25 at i = 9, so single precision
  // holds them exactly and they can be compared with ==. The creation and change times differ, so
  // a mix-up of the two header fields would show.
  PackedStationFile f;
  f.path = path;
  f.title_1 = kTitle1;
  f.title_2 = kTitle2;
  f.step_count = 10;
  f.step = kStep;
  f.start = file_start();
  f.created = 1'600'000'000;
  f.changed = 1'600'003'600;
  f.write_count = 7;
  for (int i = 0; i < 10; ++i) {
    f.values.push_back(i == 4 ? -99999.0f : 1.25f * static_cast<float>(i) - 2.0f);
    f.status.push_back(i == 4 ? 255 : (i % 3 == 0 ? 10 : 11));
  }
  return f;
}

// With 0 steps the series is empty, and a read then takes its step count from the file.
HOURLY_VALUES series_over(const std::string& dir, std::int64_t start, std::int32_t steps,
                          std::int64_t step = kStep) {
  HOURLY_VALUES s;
  s.init_hourly_values(dir, 1, test::make_station(kCode, kTitle1, kTitle2), start,
                       start + steps * step, step);
  return s;
}

TEST(StationFile, ReadsTheWholeFileWithItsHeader) {
  test::FixedClock fixed;
  test::TempDir dir;
  const PackedStationFile f = ten_steps(dir / "6228.bin");
  test::pack_station_files({f});

  HOURLY_VALUES s = series_over(dir.path(), file_start(), 10);
  s.read_station_file_hourly_values();
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(s.values[i], f.values[i]) << i;
    EXPECT_EQ(s.status[i], f.status[i]) << i;
  }
  // The header keeps titles at a fixed width of 256 characters, so the short titles come back
  // padded.
  EXPECT_EQ(s.header.title_1, pad_text(kTitle1, 256));
  EXPECT_EQ(s.header.title_2, pad_text(kTitle2, 256));
  EXPECT_EQ(s.header.created, f.created);
  EXPECT_EQ(s.header.changed, f.changed);
  EXPECT_EQ(s.header.write_count, 7);
  // Reading fills the series but does not count as an edit, so nothing is left to be saved.
  EXPECT_FALSE(s.modified);
  EXPECT_NE(fixed.transcript().find("Lecture de la station : 6228"), std::string::npos);
}

// The series' steps that the file's steps land in: series step o + k holds
// file step t + k (both from 0), m of them; other series steps stay missing.
TEST(StationFile, ReadsTheStepsShared) {
  struct Case {
    const char* what;
    std::int64_t start_steps;  // series start, in steps after the file's
    std::int32_t count;
    std::int32_t series_first, file_first, shared;
    std::int32_t count_after;
  };
  // Two steps later with three steps, the series holds file steps 2 to 4, counted from 0. Two
  // steps earlier, its steps 0 and 1 have no counterpart and file step 0 lands in step 2. An empty
  // series three steps later takes the count 10 but keeps its own start, so file steps 3 to 9 fill
  // seven places and the last three stay missing.
  const Case cases[] = {
      {"two steps later: from the third step", 2, 3, 0, 2, 3, 3},
      {"two steps earlier", -2, 5, 2, 0, 3, 5},
      {"same start, shorter", 0, 4, 0, 0, 4, 4},
      {"same start, longer: the rest missing", 0, 14, 0, 0, 10, 14},
      {"after the file", 10, 3, 0, 0, 0, 3},
      {"before the file", -5, 5, 0, 0, 0, 5},
      {"0 steps take the file's count", 3, 0, 0, 3, 7, 10},
      {"0 steps at the file's start: whole", 0, 0, 0, 0, 10, 10},
  };
  test::FixedClock fixed;
  test::TempDir dir;
  const PackedStationFile f = ten_steps(dir / "6228.bin");
  test::pack_station_files({f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HOURLY_VALUES s = series_over(dir.path(), file_start() + c.start_steps * kStep, c.count);
    s.read_station_file_hourly_values();
    ASSERT_EQ(s.count, c.count_after);
    ASSERT_EQ(s.values.size(), static_cast<std::size_t>(c.count_after));
    for (std::int32_t i = 0; i < s.count; ++i) {
      const std::int32_t k = i - c.series_first;
      if (k >= 0 && k < c.shared) {
        EXPECT_EQ(s.values[i], f.values[c.file_first + k]) << i;
        EXPECT_EQ(s.status[i], f.status[c.file_first + k]) << i;
      } else {
        EXPECT_EQ(s.values[i], missing_station_value) << i;
        EXPECT_EQ(s.status[i], status_missing) << i;
      }
    }
    // After a read the header describes the file, not the series: its count and start are the
    // file's even where the series covers another period or shares no step with it.
    EXPECT_EQ(s.header.step_count, 10);
    EXPECT_EQ(s.header.start, file_start());
  }
}

TEST(StationFile, WritesTheBytesThePackerMakes) {
  test::FixedClock fixed;
  test::TempDir dir;
  // The library's file goes into a folder of its own, apart from the files the packer makes for
  // comparison.
  std::filesystem::create_directory(dir / "lib");
  HOURLY_VALUES s = series_over(dir / "lib", file_start(), 6);
  for (std::int32_t i = 1; i <= 6; ++i) {
    // Step 3 has the missing status but a real value, 1.5. Both must reach the file as they are;
    // the write does not replace the value by the missing one.
    s.set_value_at_index_hourly_values(i, 0.5 * i, static_cast<std::uint8_t>(i == 3 ? 255 : 11));
  }
  s.write_station_file_hourly_values();
  EXPECT_FALSE(s.modified);

  PackedStationFile once;
  once.path = dir / "once.bin";
  once.title_1 = kTitle1;
  once.title_2 = kTitle2;
  once.step_count = 6;
  once.step = kStep;
  once.start = file_start();
  once.created = fixed.now();
  once.changed = fixed.now();
  // A new file starts at write count 1, with equal creation and change times. The second write
  // raises the count to 2 and moves the change time by the 60 seconds the clock is advanced, while
  // the creation time stays.
  once.write_count = 1;
  for (int i = 1; i <= 6; ++i) {
    once.values.push_back(0.5f * static_cast<float>(i));
    once.status.push_back(i == 3 ? 255 : 11);
  }
  PackedStationFile twice = once;
  twice.path = dir / "twice.bin";
  twice.write_count = 2;
  twice.changed = fixed.now() + 60;
  test::pack_station_files({once, twice});

  const std::string written = dir / "lib/6228.bin";
  // Comparing whole files covers the header, the values, the status bytes and any padding at once.
  EXPECT_EQ(test::read_file(written), test::read_file(once.path));
  fixed.clock().advance(60);
  s.write_station_file_hourly_values();
  EXPECT_EQ(test::read_file(written), test::read_file(twice.path));
  EXPECT_EQ(s.header.created, fixed.now());
}

TEST(StationFile, WritesTheSharedStepsIntoALongerFile) {
  test::FixedClock fixed;
  test::TempDir dir;
  PackedStationFile before = ten_steps(dir / "6228.bin");
  test::pack_station_files({before});

  // Steps 3 to 5 of the file, from a series that starts two steps later.
  HOURLY_VALUES s = series_over(dir.path(), file_start() + 2 * kStep, 3);
  // The series is not read first: the write itself has to merge these three steps with what the
  // file already holds.
  s.set_value_at_index_hourly_values(1, 100.0, 3);
  s.set_value_at_index_hourly_values(2, 200.0, 3);
  s.set_value_at_index_hourly_values(3, 300.0, 3);
  s.write_station_file_hourly_values();

  PackedStationFile after = before;
  after.path = dir / "expected.bin";
  after.changed = fixed.now();
  after.write_count = before.write_count + 1;
  // Series steps 1 to 3 land at file indices 2 to 4, so i = 2 receives 100 and i = 4 receives 300.
  // Index 4 was a missing step and is overwritten like the others.
  for (int i = 2; i <= 4; ++i) {
    after.values[i] = 100.0f * static_cast<float>(i - 1);
    after.status[i] = 3;
  }
  test::pack_station_files({after});
  EXPECT_EQ(test::read_file(before.path), test::read_file(after.path));
  // The file's period and titles stay, and the series now holds its header.
  EXPECT_EQ(s.header.step_count, 10);
  EXPECT_EQ(s.header.created, before.created);
}

TEST(StationFile, EmptyFileIsReportedOnReadingAndRewrittenOnWriting) {
  test::FixedClock fixed;
  test::TempDir dir;
  const std::string path = dir / "6228.bin";
  // A step takes five bytes, a four-byte value and a status byte, after a header of 640. A file of
  // 644 bytes therefore has no complete step and counts as empty, just like one of 640 or 0.
  for (const std::size_t size : {std::size_t{0}, std::size_t{640}, std::size_t{644}}) {
    SCOPED_TRACE(size);
    test::write_file(path, std::string(size, '\0'));
    HOURLY_VALUES s = series_over(dir.path(), file_start(), 4);
    s.set_value_at_index_hourly_values(2, 7.5, 11);
    s.read_station_file_hourly_values();
    EXPECT_NE(fixed.transcript().find("fichier vide " + path), std::string::npos);
    // The report on an empty file is no error, and the series keeps both its values and its own
    // header.
    EXPECT_EQ(s.values[1], 7.5f);
    EXPECT_EQ(s.header.step_count, 4);

    s.write_station_file_hourly_values();
    // Writing makes a full file of the series' four steps, 640 + 5 * 4 = 660 bytes, and its write
    // count begins at 1 as for a new file.
    EXPECT_EQ(std::filesystem::file_size(path), 640u + 5u * 4u);
    HOURLY_VALUES back = series_over(dir.path(), file_start(), 0);
    back.read_station_file_hourly_values();
    ASSERT_EQ(back.count, 4);
    EXPECT_EQ(back.values[1], 7.5f);
    EXPECT_EQ(back.header.write_count, 1);
  }
}

TEST(StationFile, ADifferentStepReadsAndWritesNothing) {
  test::FixedClock fixed;
  test::TempDir dir;
  const PackedStationFile f = ten_steps(dir / "6228.bin");
  test::pack_station_files({f});
  const std::string bytes = test::read_file(f.path);

  // A five-minute series meets the hourly file, and an hourly series is
  // read expecting five minutes.
  FIVEMIN_VALUES five;
  five.init_fivemin_values(dir.path(), 1, test::make_station(kCode), file_start(),
                           file_start() + 3600);
  five.set_value_at_index_hourly_values(1, 3.0, 11);
  five.read_station_file_hourly_values();
  // The message ends with the step found in the file, 3600 seconds, not the 300 of the series.
  EXPECT_THAT(test::line_with(fixed.transcript(), "mauvais fichier, pas de temps incorrect"),
              testing::EndsWith(" 3600"));
  EXPECT_EQ(five.values[0], 3.0f);
  EXPECT_EQ(five.step(), 300);
  five.write_station_file_hourly_values();
  // The refused write raises no error. The modified flag stays set, which is how a caller can tell
  // that the edits are not on disk.
  EXPECT_TRUE(five.modified);
  EXPECT_EQ(test::read_file(f.path), bytes);

  HOURLY_VALUES hourly = series_over(dir.path(), file_start(), 10);
  // The argument is the step expected of the file and takes the place of the series' own in the
  // check. The hourly file is thus refused although the series is hourly, and the series' step
  // does not change.
  hourly.read_station_file_hourly_values(300);
  EXPECT_EQ(hourly.status[0], status_missing);
  EXPECT_EQ(hourly.step(), 3600);
}

// Reading a station without a file raises no error and resets nothing, so values set beforehand
// survive.
TEST(StationFile, MissingFileIsLeftAlone) {
  test::FixedClock fixed;
  test::TempDir dir;
  HOURLY_VALUES s = series_over(dir.path(), file_start(), 3);
  s.set_value_at_index_hourly_values(1, 2.0, 11);
  s.read_station_file_hourly_values();
  EXPECT_EQ(s.values[0], 2.0f);
  EXPECT_EQ(s.count, 3);
}

TEST(StationFile, SizesTheHeaderDoesNotGiveAreRefused) {
  struct Case {
    const char* what;
    std::int64_t step_count;
    std::size_t steps_present;
    std::size_t extra_bytes;
  };
  // The data must be exactly five bytes per counted step: two steps need 10, while these files
  // hold 5, 15, 11 or 9. In the last case 5 * count still fits in 64 bits but adding the 640 of
  // the header would overflow, so the check cannot rest on that sum.
  const Case cases[] = {
      {"one step present, two counted", 2, 1, 0},
      {"three present, two counted", 2, 3, 0},
      {"negative count", -1, 1, 0},
      {"a byte too many", 2, 2, 1},
      {"a status byte short", 2, 2, 0},  // built one byte short below
      {"count past the file", INT64_MAX / 5, 2, 0},
  };
  test::FixedClock fixed;
  test::TempDir dir;
  const std::string path = dir / "6228.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    STATION_FILE_HEADER h;
    h.step_count = c.step_count;
    h.step = kStep;
    h.start = file_start();
    std::string bytes(640, '\0');
    h.to_bytes(reinterpret_cast<unsigned char*>(bytes.data()));
    bytes += std::string(5 * c.steps_present + c.extra_bytes, '\x01');
    if (std::string(c.what) == "a status byte short") bytes.pop_back();
    test::write_file(path, bytes);

    HOURLY_VALUES s = series_over(dir.path(), file_start(), 2);
    s.set_value_at_index_hourly_values(1, 4.0, 11);
    // The exception is caught by hand because its file name is checked as well as its type.
    try {
      s.read_station_file_hourly_values();
      ADD_FAILURE() << "read accepted the file";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
    }
    // The size is checked before anything is taken over: the series keeps its value and its own
    // count of 2. The write refuses the same file and leaves its bytes alone.
    EXPECT_EQ(s.values[0], 4.0f);
    EXPECT_EQ(s.header.step_count, 2);
    EXPECT_THROW(s.write_station_file_hourly_values(), FileContentError);
    EXPECT_EQ(test::read_file(path), bytes);
  }
}

TEST(StationSeries, InitialisationCountsWholeSteps) {
  test::FixedClock fixed;
  const STATION st = test::make_station(kCode);
  HOURLY_VALUES s;
  const std::int64_t t0 = file_start();
  // One second short of five hours leaves four whole steps; the started fifth is dropped.
  s.init_hourly_values("d", 3, st, t0, t0 + 5 * kStep - 1);
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.header.step_count, 4);
  EXPECT_EQ(s.header.created, fixed.now());
  EXPECT_EQ(s.header.write_count, 0);
  EXPECT_EQ(s.station_index, 3);
  EXPECT_EQ(s.station_file_name(), "d/6228.bin");
  // An end before the start gives an empty series, not a negative count or an error.
  s.init_hourly_values("d", 3, st, t0, t0 - kStep);
  EXPECT_EQ(s.count, 0);
  EXPECT_THROW(s.init_hourly_values("d", 3, st, t0, t0 + kStep, 0), ArgumentError);
  EXPECT_THROW(s.init_hourly_values("d", 3, st, t0, t0 + kStep, -300), ArgumentError);
  EXPECT_THROW(s.read_station_file_hourly_values(0), ArgumentError);
  // The span from the smallest to the largest 64-bit time does not fit in 64 bits itself, so it
  // has to be refused before the subtraction overflows.
  EXPECT_THROW(s.init_hourly_values("d", 3, st, INT64_MIN, INT64_MAX), ArgumentError);
}

TEST(StationFile, TheWriteCountStopsAtItsLargest) {
  test::FixedClock fixed;
  test::TempDir dir;
  PackedStationFile f = ten_steps(dir / "6228.bin");
  // Adding one to the largest count would overflow, so it stays where it is. The new change time
  // read back shows that the write still took place.
  f.write_count = INT64_MAX;
  test::pack_station_files({f});
  HOURLY_VALUES s = series_over(dir.path(), file_start(), 10);
  s.read_station_file_hourly_values();
  s.write_station_file_hourly_values();
  HOURLY_VALUES back = series_over(dir.path(), file_start(), 10);
  back.read_station_file_hourly_values();
  EXPECT_EQ(back.header.write_count, INT64_MAX);
  EXPECT_EQ(back.header.changed, fixed.now());
}

TEST(StationSeries, DatesOutsideTheSeriesAreMissing) {
  test::FixedClock fixed;
  HOURLY_VALUES s = series_over("d", file_start(), 3);
  // A step covers its hour from the start up to, but not including, the next: 1:30, 1:59 and 1:00
  // all belong to the second step. For the same reason 3:00 is already outside a series of three
  // steps.
  s.set_value_at_date_hourly_values(test::date_at(2021, 2, 1, 1, 30), 5.0, 11);
  EXPECT_EQ(s.values[1], 5.0f);
  EXPECT_EQ(s.value_at_date_hourly_values(test::date_at(2021, 2, 1, 1, 59)), 5.0);
  EXPECT_EQ(s.status_at_date_hourly_values(test::date_at(2021, 2, 1, 1)), 11);
  // The years 1900 and 2200 lie more than 2^31 seconds from the start. A difference cut to 32 bits
  // would wrap and could point to a step inside the series.
  for (const DATE_TIME& d : {test::date_at(2021, 1, 31, 23), test::date_at(2021, 2, 1, 3),
                             test::date_at(1900, 1, 1), test::date_at(2200, 1, 1)}) {
    EXPECT_EQ(s.status_at_date_hourly_values(d), status_missing);
    EXPECT_EQ(s.value_at_date_hourly_values(d), -99999.0);
    EXPECT_EQ(s.value_at_date_real4_hourly_values(d), -99999.0f);
  }
  // The flag is cleared first because the edit above has set it. Setting a value one step before
  // the start stores nothing, yet still marks the series as modified.
  s.modified = false;
  s.set_value_at_time_hourly_values(file_start() - kStep, 1.0, 11);
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(s.values[0], missing_station_value);
}

}  // namespace
}  // namespace vorozo
