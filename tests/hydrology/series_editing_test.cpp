// Edits of a station series: the restore log, interpolation, gap filling and
// extraction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using test::kStep;

std::int64_t series_start() {
  return test::seconds_at(2021, 2, 1);
}

// The end passed in is exclusive, so the series holds exactly the given number of steps. The tests
// that pass "d" as folder work in memory, so that folder need not exist.
HOURLY_VALUES series(const std::string& dir, std::int32_t steps, std::int32_t code = 6228) {
  HOURLY_VALUES s;
  s.init_hourly_values(dir, 1, test::make_station(code), series_start(),
                       series_start() + steps * kStep);
  return s;
}

// The fields of a restore-log change line.
struct Change {
  // The index counts from 1, as in the setters, so index 1 is values[0]. The statuses are int and
  // not a byte because the log prints a missing step's status as -1.
  std::int32_t index;
  float old_value;
  int old_status;
  float new_value;
  int new_status;
  bool operator==(const Change&) const = default;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The field count is a non-fatal check, so the resize to five follows it: a malformed line then
// fails the test without reading past the end of f.
Change change_of(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) f.push_back(field);
  EXPECT_EQ(f.size(), 5u) << line;
  f.resize(5);
  return {text_to_integer(f[0]), text_to_real(f[1]), text_to_integer(f[2]), text_to_real(f[3]),
          text_to_integer(f[4])};
}

// The edits run in order on one series, so an expected line shows the state left by the edits
// before it: "value alone" has old status 12 because "status alone" has just set it.
TEST(RestoreLog, RecordsEveryChangeAndOnlyChanges) {
  test::FixedClock fixed;
  test::TempDir dir;
  std::filesystem::create_directory(dir / "restore");
  HOURLY_VALUES s = series(dir.path(), 5);
  // These three values are set before the log is opened and so leave no line in it. They prepare a
  // plain step, a protected one (status 10) and one holding NaN; steps 4 and 5 stay missing.
  s.set_value_at_index_hourly_values(1, 1.5, 11);
  s.set_value_at_index_hourly_values(2, 2.5, 10);
  s.set_value_at_index_hourly_values(3, std::nan(""), 11);

  s.open_restore_log_hourly_values();
  const std::string name = dir / "restore/202435-1000-6228.txt";
  EXPECT_EQ(s.restore_log_name, name);
  struct Edit {
    const char* what;
    std::int32_t index;
    double value;
    std::uint8_t code;
    std::optional<Change> line;
  };
  // Status 10 protects a step: code 11 is turned away without a line, while code 100 gets the new
  // value through. Code 100 is not stored itself, so the logged new status is still 10. Index 6 is
  // one past the five steps and is ignored.
  const Edit edits[] = {
      {"same value and status", 1, 1.5, 11, std::nullopt},
      {"status alone", 1, 1.5, 12, Change{1, 1.5f, 11, 1.5f, 12}},
      {"value alone", 1, 3.0, 12, Change{1, 1.5f, 12, 3.0f, 12}},
      {"missing step, printed -1", 4, 4.0, 11, Change{4, -99999.0f, -1, 4.0f, 11}},
      {"protected, other code", 2, 9.0, 11, std::nullopt},
      {"protected, code 100", 2, 9.0, 100, Change{2, 2.5f, 10, 9.0f, 100}},
      {"outside the series", 6, 1.0, 11, std::nullopt},
  };
  std::vector<Change> expected;
  for (const Edit& e : edits) {
    s.set_value_at_index_hourly_values(e.index, e.value, e.code);
    if (e.line) expected.push_back(*e.line);
  }
  // A value that is not a number always counts as a change.
  s.set_value_at_index_hourly_values(3, std::nan(""), 11);
  EXPECT_EQ(s.values[1], 9.0f);
  EXPECT_EQ(s.status[1], status_protected);
  // Four of the seven edits give a line, and setting NaN over NaN gives a fifth, since NaN
  // compares unequal to itself.
  EXPECT_EQ(s.restore_log_changes, static_cast<std::int32_t>(expected.size()) + 1);
  s.close_restore_log_hourly_values();
  EXPECT_EQ(s.restore_log_name, "");
  EXPECT_FALSE(s.restore_log_is_open());

  const std::vector<std::string> lines = lines_of(test::read_file(name));
  // Three lines come on top of the expected ones: the series start in seconds, the column titles
  // and the NaN change. With four expected changes that makes seven lines.
  ASSERT_EQ(lines.size(), expected.size() + 3);
  EXPECT_EQ(text_to_double(lines[0]), static_cast<double>(series_start()));
  EXPECT_EQ(lines[1], " index\told_value\told_status\tnew_value\tnew_status");
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(change_of(lines[k + 2]), expected[k]) << lines[k + 2];
  }
  // The NaN line is looked at as text because a Change holding NaN would not equal even an
  // identical one.
  EXPECT_THAT(lines.back(), testing::HasSubstr("NaN"));
}

TEST(RestoreLog, UnchangedLogIsDeletedAndNamesDoNotCollide) {
  test::FixedClock fixed;
  test::TempDir dir;
  std::filesystem::create_directory(dir / "restore");
  HOURLY_VALUES s = series(dir.path(), 3);
  // This first log receives one real change, so closing keeps it. It then occupies the plain name
  // and forces the suffix _1 on the next log.
  s.open_restore_log_hourly_values();
  s.set_value_at_index_hourly_values(1, 1.0, 11);
  s.close_restore_log_hourly_values();
  const std::string first = dir / "restore/202435-1000-6228.txt";
  EXPECT_TRUE(std::filesystem::exists(first));

  // The same second: the next free name. Opening twice keeps the first.
  s.open_restore_log_hourly_values();
  const std::string second = dir / "restore/202435-1000-6228_1.txt";
  EXPECT_EQ(s.restore_log_name, second);
  s.open_restore_log_hourly_values();
  EXPECT_EQ(s.restore_log_name, second);
  s.set_value_at_index_hourly_values(1, 1.0, 11);  // no change
  s.close_restore_log_hourly_values();
  // A log is deleted on closing when its change count is zero; the earlier log with its one change
  // must survive that.
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(std::filesystem::exists(first));
  s.close_restore_log_hourly_values();  // not open: nothing
}

// Opening does not create the restore folder. After the error the series must look as if no log
// had been asked for, with no name left behind.
TEST(RestoreLog, MissingFolderIsAnError) {
  test::FixedClock fixed;
  test::TempDir dir;
  HOURLY_VALUES s = series(dir.path(), 3);
  EXPECT_THROW(s.open_restore_log_hourly_values(), IoError);
  EXPECT_FALSE(s.restore_log_is_open());
  EXPECT_EQ(s.restore_log_name, "");
}

// The later date is the first argument. Dates in the wrong order, neighbouring steps or a date
// outside the series change nothing and raise no error.
TEST(SeriesEdits, InterpolatesStrictlyBetweenTwoSteps) {
  struct Case {
    const char* what;
    // An offset of n steps is step n + 1: 4 and 1 mean steps 5 and 2, so 3 and 4 lie between.
    // Offset 6 is past the last of the six steps, and -1 is before the first.
    std::int64_t later, earlier;  // times, in steps after the start
    std::vector<int> set;         // steps (from 1) that change
  };
  const Case cases[] = {
      {"steps 2 and 5", 4, 1, {3, 4}}, {"within a step", 4, 1, {3, 4}},
      {"earlier first", 1, 4, {}},     {"neighbours", 2, 1, {}},
      {"later outside", 6, 1, {}},     {"earlier outside", 4, -1, {}},
  };
  test::FixedClock fixed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HOURLY_VALUES s = series("d", 6);
    for (int i = 1; i <= 6; ++i) s.set_value_at_index_hourly_values(i, 10.0 * i, 11);
    s.status[1] = status_missing;  // step 2 missing: its value still counts
    // Half an hour is added to both dates. Each still falls in the same hourly step, so the result
    // must equal that of the whole-hour case.
    const std::int64_t within = std::string(c.what) == "within a step" ? 1800 : 0;
    s.interpolate_between_dates_hourly_values(series_start() + c.later * kStep + within,
                                              series_start() + c.earlier * kStep + within);
    for (int i = 1; i <= 6; ++i) {
      const bool set = std::find(c.set.begin(), c.set.end(), i) != c.set.end();
      if (set) {
        // The weight is the distance from step 2 over the three steps up to step 5. Step 3 has f =
        // 1/3 and gets 2/3 * 20 + 1/3 * 50 = 30. The formula is worked in single precision because
        // the comparison is exact.
        const float f = static_cast<float>(i - 2) / 3.0f;
        EXPECT_EQ(s.values[i - 1], (1.0f - f) * 20.0f + f * 50.0f) << i;
        EXPECT_EQ(s.status[i - 1], status_interpolated) << i;
      } else {
        EXPECT_EQ(s.values[i - 1], 10.0f * static_cast<float>(i)) << i;
      }
    }
  }
}

// A gap is filled when it has at most the given number of steps and a present step on both sides.
// Gaps at either end stay missing, and one that is too long is left whole, not filled in part.
TEST(SeriesEdits, FillsShortInnerGaps) {
  // P present (value 10 i), M missing.
  struct Case {
    const char* steps;
    std::int32_t largest;
    std::vector<float> filled;  // expected values, -1 where missing stays
    std::int32_t left;
  };
  const float m = -1.0f;
  // In PMMP the two missing steps lie at 1/3 and 2/3 of the way from 10 to 40, which gives 20 and
  // 30.
  const float third = 1.0f / 3.0f;
  const Case cases[] = {
      {"PMMP",
       2,
       {10, (1 - third) * 10 + third * 40, (1 - 2 * third) * 10 + 2 * third * 40, 40},
       0},
      {"PMMMP", 2, {10, m, m, m, 50}, 3},
      {"PMMMP", 3, {10, 20, 30, 40, 50}, 0},
      {"MPMP", 2, {m, 20, 30, 40}, 1},
      {"PMPMM", 2, {10, 20, 30, m, m}, 2},
      {"MMM", 2, {m, m, m}, 3},
      {"PMP", 0, {10, m, 30}, 1},
  };
  test::FixedClock fixed;
  // Each pattern runs once without a status, when filled steps must read 255, and once with status
  // 4, which they must then carry.
  for (const std::optional<std::uint8_t> filled_status :
       {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{4}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.steps) + " g=" + std::to_string(c.largest) +
                   (filled_status ? " with status" : ""));
      const std::string pattern = c.steps;
      HOURLY_VALUES s = series("d", static_cast<std::int32_t>(pattern.size()));
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Values and statuses are written straight into the arrays, past the setter. The
        // missing_count checked below therefore has to come from the fill's own count.
        s.values[i] = 10.0f * static_cast<float>(i + 1);
        s.status[i] = pattern[i] == 'P' ? 11 : status_missing;
      }
      s.fill_gaps_hourly_values(c.largest, filled_status);
      EXPECT_EQ(s.missing_count, c.left);
      for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (c.filled[i] == m) {
          EXPECT_EQ(s.status[i], status_missing) << i;
          continue;
        }
        EXPECT_FLOAT_EQ(s.values[i], c.filled[i]) << i;
        if (pattern[i] == 'M') {
          EXPECT_EQ(s.status[i], filled_status.value_or(255)) << i;
        }
      }
    }
  }
}

// A depth and a level series of a kind-3 station with reference level 100.
TEST(SeriesEdits, ExtractsDepthsAndLevels) {
  test::FixedClock fixed;
  // The reference level belongs to the station in the set, and a series reaches it through its
  // owner pointer. The set is declared before the series that point to it and so outlives them.
  STATIONS set;
  set.stations.push_back({test::make_station(311), 0});
  set.stations[0].station.reference_level = 100.0;
  struct Case {
    const char* what;
    std::int32_t code;
    bool owned;
    const char* title;
    float stored;
    std::int32_t mode;
    double extracted;
  };
  // A title ending in _H, trailing blanks ignored, marks stored depths; otherwise the values are
  // levels. Mode 1 asks for depths and mode 2 for levels: 1.5 + 100 = 101.5, and 101.5 - 100 = 1.5
  // the other way. Without an owner, or for the codes of another kind, the stored value comes out
  // unchanged.
  const Case cases[] = {
      {"depth series, depths", 311, true, "Amay_H", 1.5f, 1, 1.5},
      {"depth series, levels", 311, true, "Amay_H   ", 1.5f, 2, 101.5},
      {"level series, depths", 311, true, "Amay", 101.5f, 1, 1.5},
      {"level series, levels", 311, true, "Amay", 101.5f, 0, 101.5},
      {"kind 3 without an owner", 441, false, "Amay_H", 1.5f, 2, 1.5},
      {"kind 1: as stored", 102, true, "Amay", 1.5f, 1, 1.5},
      {"no kind: as stored", 199, true, "Amay_H", 1.5f, 2, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HOURLY_VALUES s = series("d", 3, c.code);
    s.owner = c.owned ? &set : nullptr;
    s.header.title_1 = c.title;
    s.values.assign(3, c.stored);
    TimeValueRows rows;
    s.extract_series_hourly_values(rows, std::nullopt, std::nullopt, c.mode);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][0], static_cast<double>(series_start() + 2 * kStep));
    EXPECT_DOUBLE_EQ(rows[2][1], c.extracted);
    EXPECT_EQ(extraction_mode.load(), c.mode);
  }
  // The mode stays for the next extraction of any series.
  HOURLY_VALUES s = series("d", 3, 311);
  s.owner = &set;
  s.header.title_1 = "Amay";
  s.values.assign(3, 101.5f);
  TimeValueRows rows;
  s.extract_series_hourly_values(rows, std::nullopt, std::nullopt, 1);
  // No mode is passed here, so the 1 of the call before still applies and the level 101.5 comes
  // out as depth 1.5. Any later extraction in the same process inherits it too.
  s.extract_series_hourly_values(rows);
  EXPECT_DOUBLE_EQ(rows[0][1], 1.5);
}

TEST(SeriesEdits, ExtractsBetweenDates) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> first, last;  // seconds after the start
    std::size_t rows;
    std::int64_t first_time;  // after the start
    std::int32_t first_step;  // from 1
  };
  const std::int64_t h = kStep;
  // The last date is exclusive: 2 h to 5 h gives the steps at 2, 3 and 4 h. A first date before
  // the series is moved to its start. One inside a step is kept, so h / 2 to 2 h gives rows at 0.5
  // h and 1.5 h with the values of steps 1 and 2.
  const Case cases[] = {
      {"no dates", {}, {}, 10, 0, 1},
      {"two whole steps", 2 * h, 5 * h, 3, 2 * h, 3},
      {"first before the start", -5 * h, 2 * h, 2, 0, 1},
      {"last after the end", 8 * h, 20 * h, 2, 8 * h, 9},
      {"first only", 7 * h, {}, 3, 7 * h, 8},
      {"last only", {}, 4 * h, 4, 0, 1},
      {"last before first", 6 * h, 3 * h, 0, 6 * h, 7},
      {"both outside", 20 * h, 30 * h, 0, 20 * h, 1},
      {"within steps", h / 2, 2 * h, 2, h / 2, 1},
  };
  test::FixedClock fixed;
  // Station 102 gives its values as stored even in mode 1, so a mode left over from an earlier
  // extraction does not shift the numbers expected here.
  HOURLY_VALUES s = series("d", 10, 102);
  for (int i = 0; i < 10; ++i) s.values[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
  const auto date = [](std::int64_t after) {
    DATE_TIME d;
    d.seconds = series_start() + after;
    d.from_seconds_date_time();
    return d;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The row put in beforehand must be gone afterwards: extraction replaces the contents, also
    // when the result is empty.
    TimeValueRows rows{{1.0, 1.0}};
    std::optional<DATE_TIME> first, last;
    if (c.first) first = date(*c.first);
    if (c.last) last = date(*c.last);
    s.extract_series_hourly_values(rows, first, last);
    ASSERT_EQ(rows.size(), c.rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i][0], static_cast<double>(series_start() + c.first_time +
                                                static_cast<std::int64_t>(i) * h));
      EXPECT_EQ(rows[i][1], static_cast<double>(c.first_step + static_cast<std::int32_t>(i)));
    }
  }
}

}  // namespace
}  // namespace vorozo
