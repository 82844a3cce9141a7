// Dated series: the conversion from a station series (against numpy.interp
// on random series with gaps), refinement, look-ups by date and the text
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/error.hpp"
#include "hydrology/discrete_variable.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

// The tests build short series in memory, convert, refine, query or write them, and compare the
// outcome with hand-worked values, with numpy's output or with the text read back. station_series
// feeds the two conversion tests; the others fill a DISCRETE_VARIABLE field by field and so set
// values, count, step and dates themselves. A missing step is an ordinary double equal to this
// marker, which is why the tests look for it by exact comparison.
constexpr double M = missing_dated_value;

std::int64_t dated_start() {
  return test::seconds_at(2021, 3, 1);
}

// The period ends one step past the last value, so n values fill n whole steps. The status list
// must be at least as long as the values, since the loop indexes both by the size of the values.
HOURLY_VALUES station_series(const std::vector<float>& values, const std::vector<int>& status,
                             std::int64_t step = 3600) {
  HOURLY_VALUES s;
  const auto n = static_cast<std::int64_t>(values.size());
  s.init_hourly_values("d", 1, test::make_station(102), dated_start(), dated_start() + n * step,
                       step);
  for (std::size_t i = 0; i < values.size(); ++i) {
    s.values[i] = values[i];
    s.status[i] = static_cast<std::uint8_t>(status[i]);
  }
  return s;
}

TEST(DatedSeries, ConvertsStationSeries) {
  const int P = 11;
  // A step with status 255 is missing whatever number is stored with it: the 77 and the 2.5 below
  // must not show up in a result.
  const int X = 255;
  struct Case {
    const char* what;
    std::vector<float> values;
    std::vector<int> status;
    std::int32_t step;
    std::vector<double> expected;
    std::int32_t missing;
  };
  // At 1200 s each hour gives three steps: 1, 4/3, 5/3 on the way to 2, then 2, 8/3, 10/3 on the
  // way to 4. The last hour has nothing to interpolate toward and holds 4. A present hour before a
  // missing one holds likewise. A lone value is kept at its own step but gives only missing values
  // at a finer one.
  const Case cases[] = {
      {"1, 2, 4 to 1200 s",
       {1, 2, 4},
       {P, P, P},
       1200,
       {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 10.0 / 3, 4, 4, 4},
       0},
      {"a missing middle to 1800 s", {1, 77, 4}, {P, X, P}, 1800, {1, 1, M, M, 4, 4}, 2},
      {"the same step", {1, 5, 4}, {P, X, P}, 3600, {1, M, 4}, 1},
      {"a longer step: empty", {1, 2}, {P, P}, 7200, {}, 0},
      {"one step, finer: missing", {3}, {P}, 1800, {M, M}, 2},
      {"one step, the same step", {3}, {P}, 3600, {3}, 0},
      {"a filled gap still missing", {1, 2.5f, 4}, {P, X, P}, 3600, {1, M, 4}, 1},
      {"last step missing", {1, 2}, {P, X}, 1800, {1, 1, M, M}, 2},
  };
  test::FixedClock fixed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DISCRETE_VARIABLE d =
        station_series(c.values, c.status).to_discrete_variable_hourly_values(c.step);
    // The sizes must agree before going on, because the loop indexes the result by the expected
    // size.
    ASSERT_EQ(d.values.size(), c.expected.size());
    EXPECT_EQ(d.count, static_cast<std::int32_t>(c.expected.size()));
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_DOUBLE_EQ(d.values[i], c.expected[i]) << i;
    // Missing steps are counted at the new step: one missing hour at 1800 s counts as 2.
    EXPECT_EQ(d.missing_count, c.missing);
    if (c.expected.empty()) {
      EXPECT_EQ(d.step, 0);
      EXPECT_EQ(d.start.seconds, 0);
      continue;
    }
    EXPECT_EQ(d.step, c.step);
    EXPECT_EQ(d.start.seconds, dated_start());
    EXPECT_EQ(d.start.day, 1);
    EXPECT_EQ(d.start.month, 3);
    // The end lies one new step past the last value: 9 steps of 1200 s end three hours after the
    // start.
    EXPECT_EQ(d.end.seconds, dated_start() + static_cast<std::int64_t>(c.expected.size()) * c.step);
    EXPECT_EQ(d.position.dimension, 2);
  }
  const HOURLY_VALUES s = station_series({1, 2}, {P, P});
  // A step must be positive and divide the station's: 3600 leaves 600 over 1000, and 1 over 3599.
  // A longer step such as 7200 is not an error but gives the empty series above.
  for (const std::int32_t bad : {0, -600, 1000, 3599}) {
    EXPECT_THROW(s.to_discrete_variable_hourly_values(bad), ArgumentError) << bad;
  }
}

// numpy.interp between the station's times, then the rules for gaps: a
// step before a missing one (and the last) holds its value, a missing step
// gives -99999.
constexpr const char* kInterpOracle = R"PY(
import sys
import numpy as np
values = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)
present = np.fromfile(sys.argv[2], dtype=np.uint8) != 255
s, a = int(sys.argv[3]), int(sys.argv[4])
n, c = len(values), s // a
times = np.arange(n) * float(s)
fine = (np.repeat(np.arange(n), c) * s + np.tile(np.arange(c), n) * a).astype(np.float64)
j = np.repeat(np.arange(n), c)
out = np.interp(fine, times, np.where(present, values, np.nan))
holds = np.append(~present[1:], True)[j]
out = np.where(holds, values[j], out)
out = np.where(present[j], out, -99999.0)
out.astype('<f8').tofile(sys.argv[5])
)PY";

TEST(DatedSeries, FinerStepsFollowNumpyInterp) {
  test::FixedClock fixed;
  test::TempDir dir;
  // The fixed seed repeats the data from run to run; the generator runs on through the cases, so
  // each gets its own series.
  std::mt19937 random(20240305);
  std::uniform_real_distribution<float> level(-5.0f, 40.0f);
  std::bernoulli_distribution gap(0.2);
  struct Case {
    std::int64_t station_step;
    std::int32_t step;
  };
  const Case cases[] = {{3600, 1800}, {3600, 1200}, {3600, 900}, {3600, 600},
                        {3600, 300},  {3600, 1},    {300, 60},   {300, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.station_step) + " to " + std::to_string(c.step));
    const std::size_t n = 240;
    std::vector<float> values(n);
    std::vector<int> status(n);
    std::string value_bytes;
    std::string status_bytes;
    for (std::size_t i = 0; i < n; ++i) {
      values[i] = level(random);
      status[i] = gap(random) ? 255 : 11;
      // The script reads little-endian floats and these are the host's raw bytes, so the
      // comparison needs a little-endian host.
      value_bytes.append(reinterpret_cast<const char*>(&values[i]), 4);
      status_bytes.push_back(static_cast<char>(status[i]));
    }
    test::write_file(dir / "values", value_bytes);
    test::write_file(dir / "status", status_bytes);
    test::run_tool({test::python, "-c", kInterpOracle, dir / "values", dir / "status",
                    std::to_string(c.station_step), std::to_string(c.step), dir / "expected"},
                   "python3-numpy");
    const std::string expected_bytes = test::read_file(dir / "expected");
    const DISCRETE_VARIABLE d =
        station_series(values, status, c.station_step).to_discrete_variable_hourly_values(c.step);
    ASSERT_EQ(expected_bytes.size(), d.values.size() * 8);
    std::int32_t missing = 0;
    for (std::size_t i = 0; i < d.values.size(); ++i) {
      double e = 0.0;
      std::memcpy(&e, expected_bytes.data() + 8 * i, 8);
      // The tolerance is absolute up to 1 and relative above it, since the two interpolations may
      // round differently.
      EXPECT_NEAR(d.values[i], e, 1e-12 * std::max(1.0, std::abs(e))) << i;
      missing += e == M;
    }
    EXPECT_EQ(d.missing_count, missing);
  }
}

TEST(DatedSeries, Refines) {
  DISCRETE_VARIABLE d;
  d.values = {0, 10, 20};
  d.count = 3;
  d.step = 3600;
  d.start.seconds = dated_start();
  d.end.seconds = dated_start() + 3 * 3600;
  // Refining by f turns n values into (n - 1) * f + 1, here 3 into 5. Unlike the station
  // conversion, nothing is held after the last value, yet the end date stays where it was.
  const DISCRETE_VARIABLE half = d.refine_discrete_variable(2);
  EXPECT_EQ(half.values, (std::vector<double>{0, 5, 10, 15, 20}));
  EXPECT_EQ(half.count, 5);
  EXPECT_EQ(half.step, 1800);
  EXPECT_EQ(half.start.seconds, d.start.seconds);
  EXPECT_EQ(half.end.seconds, d.end.seconds);
  EXPECT_EQ(d.refine_discrete_variable(1).values, d.values);
  // Missing values are interpolated like any other.
  d.values = {M, 1};
  // The count field still says 3 here; the five expected values follow from the two in the vector.
  EXPECT_EQ(d.refine_discrete_variable(4).values,
            (std::vector<double>{M, 0.75 * M + 0.25, 0.5 * M + 0.5, 0.25 * M + 0.75, 1}));
  d.values.clear();
  d.count = 0;
  const DISCRETE_VARIABLE empty = d.refine_discrete_variable(3);
  EXPECT_TRUE(empty.values.empty());
  EXPECT_EQ(empty.count, 0);
  // The step is divided even when there are no values: 3600 / 3.
  EXPECT_EQ(empty.step, 1200);
  EXPECT_THROW(d.refine_discrete_variable(0), ArgumentError);
  EXPECT_THROW(d.refine_discrete_variable(-2), ArgumentError);
  d.values.assign(3, 1.0);
  // Three values at this factor would need 4,000,000,001, more than a 32-bit count can hold.
  EXPECT_THROW(d.refine_discrete_variable(2'000'000'000), ArgumentError);
}

TEST(DatedSeries, LooksUpDates) {
  DISCRETE_VARIABLE d;
  d.values = {1, M, 3};
  d.count = 3;
  d.step = 600;
  d.start = test::date_at(2021, 3, 1);
  struct Case {
    DATE_TIME date;
    double value;
  };
  // Each value covers its start up to, but not including, the next step: 0:09:59 is still in step
  // 0, 0:10 opens step 1, and 0:29 (1740 s) falls in step 2. Dates outside the three steps read as
  // missing; the years 1000 and 3000 lie further off than 32-bit seconds reach.
  const Case cases[] = {
      {test::date_at(2021, 3, 1), 1},        {test::date_at(2021, 3, 1, 0, 9, 59), 1},
      {test::date_at(2021, 3, 1, 0, 10), M}, {test::date_at(2021, 3, 1, 0, 29), 3},
      {test::date_at(2021, 3, 1, 0, 30), M}, {test::date_at(2021, 2, 28, 23, 50), M},
      {test::date_at(3000, 1, 1), M},        {test::date_at(1000, 1, 1), M},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(d.value_at_date_discrete_variable(c.date), c.value) << c.date.seconds;
    EXPECT_EQ(d.is_missing_at_date_discrete_variable(c.date), c.value == M) << c.date.seconds;
  }
  // With no step a date cannot be placed, so even the start date reads as missing.
  d.step = 0;
  EXPECT_TRUE(d.is_missing_at_date_discrete_variable(test::date_at(2021, 3, 1)));
}

TEST(DatedSeries, WritesAPeriodAndReadsItBack) {
  test::TempDir dir;
  DISCRETE_VARIABLE d;
  // These values need full precision and a three-digit exponent in the text, as they are compared
  // exactly after reading.
  d.values = {1.5, -2.25e-7, 1.0 / 3.0, 4e300, M};
  d.count = 5;
  d.step = 3600;
  d.start = test::date_at(2021, 3, 1);
  d.end = test::date_at(2021, 3, 1, 5);  // one step past the last value
  struct Case {
    const char* what;
    std::optional<INTERVAL> period;
    std::vector<double> written;
  };
  const auto interval = [](int first_hour, int last_hour) {
    return INTERVAL{test::date_at(2021, 3, 1, first_hour), test::date_at(2021, 3, 1, last_hour)};
  };
  // Both ends of a period are included: hours 1 to 3 give three values. A reversed period writes a
  // count of zero.
  const Case cases[] = {
      {"second to fourth", interval(1, 3), {-2.25e-7, 1.0 / 3.0, 4e300}},
      {"no period: bounded to the values", std::nullopt, d.values},
      {"past both ends", INTERVAL{test::date_at(2020, 1, 1), test::date_at(2022, 1, 1)}, d.values},
      {"last before first", interval(3, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "dated.txt";
    d.write_discrete_variable(path, c.period);
    DISCRETE_VARIABLE back;
    // Blanks around the path must be ignored.
    back.read_discrete_variable(" " + path + " ");
    EXPECT_EQ(back.count, static_cast<std::int32_t>(c.written.size()));
    EXPECT_EQ(back.values, c.written);
    // The file carries no step, so the series read back has zero.
    EXPECT_EQ(back.step, 0);
  }
  d.write_discrete_variable(dir / "three.txt", interval(1, 3));
  EXPECT_THAT(test::read_file(dir / "three.txt"), testing::StartsWith("           3\n"));
  // A series read from its file has no step: written whole.
  DISCRETE_VARIABLE read;
  read.read_discrete_variable(dir / "three.txt");
  read.write_discrete_variable(dir / "again.txt");
  EXPECT_EQ(test::read_file(dir / "again.txt"), test::read_file(dir / "three.txt"));
}

TEST(DatedSeries, MalformedFilesAreRefused) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file
  };
  const Case cases[] = {
      {"no file", nullptr},
      {"empty", ""},
      {"count not a number", "three\n1\n2\n3\n"},
      {"fewer values than counted", "3\n1\n2\n"},
      {"a value not a number", "3\n1\nx\n3\n"},
      {"a slash before the last value", "3\n1 2 /\n3\n"},
      {"a count past the file", "2000000000\n1\n"},
      {"a count past 32 bits", "3000000000\n1\n"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "bad.txt";
    // Clears the previous case's file, so that a case without text really finds none.
    std::filesystem::remove(path);
    if (c.text) test::write_file(path, c.text);
    DISCRETE_VARIABLE d;
    // A failed read must leave the series as it was; these values show whether it did.
    d.values = {7.0};
    d.count = 1;
    try {
      d.read_discrete_variable(path);
      ADD_FAILURE() << "accepted";
    } catch (const IoError& e) {
      EXPECT_EQ(c.text, nullptr);
      EXPECT_EQ(e.file(), path);
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
    }
    EXPECT_EQ(d.values, std::vector<double>{7.0});
    EXPECT_EQ(d.count, 1);
  }
  // A negative count reads no values.
  test::write_file(dir / "negative.txt", "-2\n");
  DISCRETE_VARIABLE d;
  d.read_discrete_variable(dir / "negative.txt");
  // The count is kept as read, so it can differ from the number of values.
  EXPECT_EQ(d.count, -2);
  EXPECT_TRUE(d.values.empty());
}

}  // namespace
}  // namespace vorozo
