// The series of a calibration run: station files packed by Python, read
// over the run's window, gap-filled and resampled to the calibration step,
// and the rain series laid out as zeros.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/error.hpp"
#include "core/log_file.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

constexpr std::int32_t kDischarge = 1002;  // kind 1
constexpr std::int32_t kLevel = 1011;      // kind 3
constexpr std::int32_t kRain = 1015;       // kind 2

// Stations of the three kinds with files of 24 hours from 00:00 on 1 June
// 2023, hour h holding 3 (h + 1) unless listed missing; the run ends at
// 12:00.
struct SeriesRun {
  test::TempDir dir;
  LOG_FILE log;
  SUB_BASIN set;
  const DATE_TIME end = test::date_at(2023, 6, 1, 12);

  SeriesRun(std::int64_t useful_rain, std::int32_t dt) {
    log.open_log_file(dir / "run", LOG_FILE::kText);
    set.log_file = &log;
    set.calibration_date = end;
    set.useful_rain_max = useful_rain;
    set.calibration_time_step = dt;
    add(set.stations_kind1, kDischarge);
    add(set.stations_kind3, kLevel);
    add(set.stations_kind2, kRain);
  }
  void add(STATIONS& group, std::int32_t code) {
    group.directory = dir.path();
    LIST_OF_STATIONS entry;
    entry.station = test::make_station(code);
    group.stations.push_back(entry);
    group.count = static_cast<std::int32_t>(group.stations.size());
  }
  void file(std::int32_t code, std::vector<int> missing = {}, std::int64_t step = 3600) {
    test::PackedStationFile f;
    f.path = dir / (std::to_string(code) + ".bin");
    f.step_count = 24;
    f.step = step;
    f.start = test::seconds_at(2023, 6, 1);
    for (int h = 0; h < 24; ++h) {
      const bool gone = std::find(missing.begin(), missing.end(), h) != missing.end();
      f.values.push_back(gone ? -99999.0f : static_cast<float>(3 * (h + 1)));
      f.status.push_back(gone ? 255 : 11);
    }
    test::pack_station_files({f});
  }
  void run() {
    set.set_hourly_steps_sub_basin();
    set.read_measured_series_sub_basin();
    set.prepare_series_sub_basin();
  }
  std::vector<std::string> log_lines() {
    log.close_log_file();
    std::istringstream in(test::read_file(dir / "run.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  const HOURLY_VALUES& hourly() const { return set.stations_kind1.hourly[0]; }
  const DISCRETE_VARIABLE& measured() const { return set.measured_series[0]; }
};

double hour_value(int h) {
  return 3.0 * (h + 1);
}

TEST(CalibrationSeries, WindowOfTenMinuteSteps) {
  // 7201 s of useful rain: 3 hours, 13 steps of 600 s.
  SeriesRun r(7201, 600);
  r.file(kDischarge);
  r.run();
  EXPECT_EQ(r.set.calibration_hours, 3);
  EXPECT_EQ(r.set.calibration_steps, 13);

  // Seven hours from 06:00, the last at the calibration date.
  const HOURLY_VALUES& h = r.hourly();
  EXPECT_EQ(h.start, r.end.seconds - 6 * 3600);
  ASSERT_EQ(h.count, 7);
  for (int k = 0; k < 7; ++k) EXPECT_EQ(h.values[k], hour_value(6 + k)) << k;

  // Six values an hour, linear toward the next hour, the last hour held.
  const DISCRETE_VARIABLE& m = r.measured();
  ASSERT_EQ(m.count, 42);
  ASSERT_EQ(m.values.size(), 42U);
  EXPECT_EQ(m.step, 600);
  EXPECT_EQ(m.start.seconds, r.end.seconds - 6 * 3600);
  EXPECT_EQ(m.end.seconds, r.end.seconds + 3600);
  EXPECT_EQ(m.missing_count, 0);
  for (int j = 0; j < 6; ++j) {
    const double a = hour_value(6 + j), b = hour_value(7 + j);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(m.values[6 * j + k], a + (b - a) * k / 6.0, 1e-12);
  }
  for (int k = 36; k < 42; ++k) EXPECT_EQ(m.values[k], hour_value(12));
  EXPECT_EQ(m.value_at_date_discrete_variable(r.end), hour_value(12));

  // Rain: 13 zeros from 7800 s before the calibration date.
  const DISCRETE_VARIABLE& rain = r.set.calibrated_rain;
  EXPECT_EQ(rain.count, 13);
  EXPECT_EQ(rain.values, std::vector<double>(13, 0.0));
  EXPECT_EQ(rain.start.seconds, r.end.seconds - 7800);
  EXPECT_EQ(rain.end.seconds, r.end.seconds);
  EXPECT_EQ(rain.step, 600);

  // Rain written by a calibration, then laid out again: zeros.
  r.set.calibrated_rain.values.assign(13, 4.5);
  r.set.prepare_series_sub_basin();
  r.set.prepare_series_sub_basin();
  EXPECT_EQ(r.set.calibrated_rain.values, std::vector<double>(13, 0.0));
}

TEST(CalibrationSeries, GapsOfUpToTwoHoursAreFilledAndCountAsPresent) {
  // Six hours: a window of 13 hours from 00:00 to 12:00. Missing: the
  // first hour, one hour, two hours, three hours and the last hour.
  const std::vector<int> missing{0, 2, 4, 5, 7, 8, 9, 12};
  for (const std::int32_t dt : {3600, 600}) {
    SCOPED_TRACE(dt);
    SeriesRun r(6 * 3600, dt);
    r.file(kDischarge, missing);
    r.run();
    const HOURLY_VALUES& h = r.hourly();
    ASSERT_EQ(h.count, 13);
    EXPECT_FLOAT_EQ(h.values[2], (hour_value(1) + hour_value(3)) / 2);
    EXPECT_FLOAT_EQ(h.values[4], (2 * hour_value(3) + hour_value(6)) / 3);
    EXPECT_FLOAT_EQ(h.values[5], (hour_value(3) + 2 * hour_value(6)) / 3);
    // Filled hours take status 3; the first, the last and the run of
    // three stay missing.
    EXPECT_THAT(h.status, ElementsAre(255, 11, 3, 11, 3, 3, 11, 255, 255, 255, 11, 11, 255));
    EXPECT_EQ(h.missing_count, 5);

    const DISCRETE_VARIABLE& m = r.measured();
    const int c = 3600 / dt;
    ASSERT_EQ(m.count, 13 * c);
    const auto at = [&](int hour, int k) {
      return m.values[static_cast<std::size_t>(hour * c + k)];
    };
    for (const int gone : {0, 7, 8, 9, 12})
      for (int k = 0; k < c; ++k) EXPECT_EQ(at(gone, k), missing_dated_value) << gone;
    EXPECT_EQ(m.missing_count, 5 * c);
    if (dt == 3600) {
      // The hourly values themselves, -99999 where still missing.
      for (int hour = 0; hour < 13; ++hour) {
        const double want = h.status[hour] == 255 ? missing_dated_value : h.values[hour];
        EXPECT_EQ(m.values[hour], want) << hour;
      }
    } else {
      // Hour 1 leads into the filled hour 2; hour 6 before a missing hour
      // is held.
      for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(at(1, k), hour_value(1) + (double{h.values[2]} - hour_value(1)) * k / 6.0,
                    1e-12);
        EXPECT_EQ(at(6, k), hour_value(6));
      }
      EXPECT_NEAR(at(2, 0), h.values[2], 0.0);
    }
  }
}

TEST(CalibrationSeries, StationFilesThatGiveNothing) {
  // No file for the discharge station, a five-minute file for the level
  // station, a header alone for the rain station.
  SeriesRun r(7200, 600);
  r.file(kLevel, {}, 300);
  test::write_file(r.dir / (std::to_string(kRain) + ".bin"), std::string(644, ' '));
  r.run();
  // 7200 s of useful rain: 2 hours, a window of 5.
  EXPECT_EQ(r.set.calibration_hours, 2);
  EXPECT_EQ(r.set.calibration_steps, 7);
  for (const STATIONS* g : {&r.set.stations_kind1, &r.set.stations_kind2, &r.set.stations_kind3}) {
    const HOURLY_VALUES& h = g->hourly[0];
    EXPECT_EQ(h.count, 5);
    EXPECT_EQ(h.step(), 3600);
    EXPECT_EQ(h.status, std::vector<std::uint8_t>(5, 255));
  }
  const DISCRETE_VARIABLE& m = r.measured();
  EXPECT_EQ(m.count, 30);
  EXPECT_EQ(m.missing_count, 30);
  EXPECT_EQ(r.set.check_missing_data_sub_basin(1), 0);
  // One reading line a station, kinds 1, 3 and 2 in that order, and what
  // went wrong with each.
  std::vector<std::string> lines = r.log_lines();
  std::vector<std::string> reads, problems;
  for (const std::string& line : lines) {
    if (line.find("Lecture de la station : ") != std::string::npos) reads.push_back(line);
    if (line.find("mauvais fichier") != std::string::npos ||
        line.find("fichier vide") != std::string::npos)
      problems.push_back(line);
  }
  ASSERT_EQ(reads.size(), 3U);
  EXPECT_NE(reads[0].find("1002"), std::string::npos);
  EXPECT_NE(reads[1].find("1011"), std::string::npos);
  EXPECT_NE(reads[2].find("1015"), std::string::npos);
  ASSERT_EQ(problems.size(), 2U);
  EXPECT_NE(problems[0].find("mauvais fichier, pas de temps incorrect"), std::string::npos);
  EXPECT_NE(problems[0].find("300"), std::string::npos);
  EXPECT_NE(problems[1].find("fichier vide"), std::string::npos);
  EXPECT_NE(problems[1].find("1015.bin"), std::string::npos);
}

// A station file whose length is not that of its steps is refused by the
// reader, naming the file, rather than read as far as it goes.
TEST(CalibrationSeries, MalformedStationFileIsAnErrorNamingIt) {
  for (const std::size_t extra : {1, 7, 4 * 24}) {
    SCOPED_TRACE(extra);
    SeriesRun r(7200, 600);
    r.file(kDischarge);
    const std::string name = r.dir / "1002.bin";
    test::write_file(name, test::read_file(name) + std::string(extra, '\0'));
    r.set.set_hourly_steps_sub_basin();
    try {
      r.set.read_measured_series_sub_basin();
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("1002.bin"));
    }
  }
}

TEST(CalibrationSeries, TimeStepsAndEmptyCounts) {
  // A step that does not divide the hour is refused before any file is read.
  {
    SeriesRun r(7200, 700);
    r.file(kDischarge);
    r.set.set_hourly_steps_sub_basin();
    EXPECT_THROW(r.set.read_measured_series_sub_basin(), ArgumentError);
    EXPECT_TRUE(r.set.measured_series.empty());
    EXPECT_TRUE(r.set.stations_kind1.hourly.empty());
  }
  // Steps above the hour give empty measured series; the hours are read.
  {
    SeriesRun r(7200, 7200);
    r.file(kDischarge);
    r.run();
    EXPECT_EQ(r.hourly().count, 5);
    ASSERT_EQ(r.set.measured_series.size(), 1U);
    EXPECT_EQ(r.measured().count, 0);
    EXPECT_TRUE(r.measured().values.empty());
  }
  // No useful rain: no hour, one hourly value a station, and a rain count
  // of 1 - 6 with no value.
  {
    SeriesRun r(0, 600);
    r.file(kDischarge);
    r.run();
    EXPECT_EQ(r.set.calibration_hours, 0);
    EXPECT_EQ(r.set.calibration_steps, -5);
    EXPECT_EQ(r.hourly().count, 1);
    EXPECT_EQ(r.hourly().values[0], hour_value(12));
    EXPECT_EQ(r.measured().count, 6);
    EXPECT_EQ(r.set.calibrated_rain.count, -5);
    EXPECT_TRUE(r.set.calibrated_rain.values.empty());
  }
  // No discharge station: no measured series.
  {
    SeriesRun r(7200, 600);
    r.set.stations_kind1.stations.clear();
    r.set.stations_kind1.count = 0;
    r.set.measured_series.resize(3);
    r.run();
    EXPECT_TRUE(r.set.measured_series.empty());
  }
}

}  // namespace
}  // namespace vorozo
