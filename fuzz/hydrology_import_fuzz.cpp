// seeds: tests/data/hydrology/imports/*.txt
// Measurement imports: the first byte chooses the kind ('0' to '5' give -1
// to 4), the rest is the file (kinds -1, 0, 1) or the line (2, 3, 4),
// imported into an hourly and a five-minute series of February 2021. What
// they hold is written back as files of kind 0, one a status, and imported
// into fresh series: the same values and statuses. A prev-file record
// holds the value its line set.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "hydrology/measurement_import.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"

namespace {

using namespace vorozo;

constexpr std::int64_t kFebruary = 1612137600;  // 2021-02-01 00:00:00
constexpr std::int64_t kMarch = 1614556800;

HOURLY_VALUES february(const std::string& dir, std::int64_t step) {
  STATION station;
  station.code = 6228;
  HOURLY_VALUES s;
  s.init_hourly_values(dir, 1, station, kFebruary, kMarch, step);
  return s;
}

std::string value_text(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
  return text;
}

// The steps the series holds, as files of kind 0 (one a status), imported
// into a fresh series.
void check_reimport(const HOURLY_VALUES& s, const std::string& dir) {
  std::map<int, std::string> files;
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    if (s.status[i] == status_missing || s.values[i] == missing_station_value) continue;
    DATE_TIME d;
    d.seconds = s.start + static_cast<std::int64_t>(i) * s.step();
    d.from_seconds_date_time();
    char date[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d %02d:%02d", d.day, d.month, d.year, d.hour,
                  d.minute);
    std::string& text = files[s.status[i]];
    if (text.empty()) text = "date;value\n";
    text += std::string(date) + ";" + value_text(s.values[i]) + ";\n";
  }
  HOURLY_VALUES again = february(dir, s.step());
  for (const auto& [status, text] : files) {
    const std::string name = dir + "/again" + std::to_string(status) + ".csv";
    write_text_file(name, text);
    try {
      again.import_measurements_hourly_values(0, name, static_cast<std::uint8_t>(status), "");
    } catch (const Error& e) {
      fuzz::fail(std::string("imported steps written back do not import: ") + e.what());
    }
  }
  for (std::size_t i = 0; i < s.values.size(); ++i) {
    if (s.status[i] == status_missing || s.values[i] == missing_station_value) continue;
    const bool same_value = std::memcmp(&again.values[i], &s.values[i], sizeof(float)) == 0 ||
                            (std::isnan(again.values[i]) && std::isnan(s.values[i]));
    fuzz::check(same_value && again.status[i] == s.status[i],
                "imported steps written back and imported again differ");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock(LocalDateTime{2024, 3, 5, 10, 0, 0, 0});
  static ScopedClock use_clock(clock);
  static RecordingConsole quiet;
  static ScopedConsole use_console(quiet);
  quiet.clear();
  if (size == 0) return 0;
  fuzz::clear_folder();
  const std::string dir = fuzz::folder().path();
  std::filesystem::create_directory(dir + "/restore");
  const std::int32_t kind = data[0] % 6 - 1;
  const std::string_view rest = fuzz::bytes(data + 1, size - 1);
  const std::string file = fuzz::file_with(rest, "measurements.csv");
  for (const std::int64_t step : {hourly_step, five_minute_step}) {
    // An anchor inside the month, so that "FF" and "FO" lines interpolate.
    prev_anchor_time = kFebruary + 9 * 3600;
    HOURLY_VALUES s = february(dir + "/", step);
    bool imported = false;
    fuzz::accept_errors([&] {
      s.import_measurements_hourly_values(kind, file, 21, rest);
      imported = true;
    });
    fuzz::check(!s.restore_log_is_open(), "an import leaves its restore log open");
    if (!imported) continue;
    check_reimport(s, dir);
    if (kind != 3) continue;
    PREV_RECORDS records;
    read_prev_records(records, dir + "/", "6228_prev.bin");
    for (const PREV_RECORD& r : records.records) {
      const std::int64_t i = (r.time - s.start) / s.step();
      if (r.time < s.start || i >= s.count) continue;
      const std::size_t k = static_cast<std::size_t>(i);
      if (s.status[k] != status_fill && s.status[k] != status_opened_fill) continue;
      fuzz::check(std::memcmp(&r.value, &s.values[k], sizeof(float)) == 0 ||
                      (std::isnan(r.value) && std::isnan(s.values[k])),
                  "a prev record differs from the value its line set");
    }
    std::filesystem::remove(dir + "/6228_prev.bin");
  }
  return 0;
}
