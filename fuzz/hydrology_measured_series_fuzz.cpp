// seeds: tests/data/hydrology/station_files/*.bin
// The series of a calibration run: the input is a discharge station's
// file, read over the run's window, gap-filled and resampled. The window
// has 2 Nh + 1 hours and the measured series c of them an hour (none above
// the hour). The hourly series written to a new file and read again by a
// second run gives the same hours and the same measured series, bit for
// bit: what the filling marks as filled reads back as present and is not
// filled twice.
#include <cstring>
#include <filesystem>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "hydrology/stations.hpp"
#include "hydrology/sub_basin.hpp"

namespace {

using namespace vorozo;

constexpr std::int32_t kCode = 1002;
constexpr std::int32_t kSteps[] = {300, 600, 900, 1200, 1800, 3600, 7200};

void place_station(SUB_BASIN& set, const std::string& dir) {
  set.stations_kind1.directory = dir;
  LIST_OF_STATIONS entry;
  entry.station.code = kCode;
  set.stations_kind1.stations.assign(1, entry);
  set.stations_kind1.count = 1;
}

bool same_doubles(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock(LocalDateTime{2024, 3, 5, 10, 0, 0, 0});
  static ScopedClock use_clock(clock);
  static RecordingConsole quiet;
  static ScopedConsole use_console(quiet);
  quiet.clear();
  fuzz::clear_folder();
  const std::string dir = fuzz::folder().path();
  std::filesystem::create_directory(dir + "/again");
  fuzz::file_with(fuzz::bytes(data, size), std::to_string(kCode) + ".bin");

  // The run's date some hours into the file, its length and step from the
  // last bytes, so that most inputs share hours with the window.
  std::int64_t start = 0;
  if (size >= STATION_FILE_HEADER::size) start = binary::load<std::int64_t>(data + 528);
  const std::uint8_t a = size > 0 ? data[size - 1] : 0;
  const std::uint8_t b = size > 1 ? data[size - 2] : 0;
  const std::int64_t hours = a % 40;
  if (start < -(std::int64_t{1} << 40) || start > (std::int64_t{1} << 40)) start = 0;
  DATE_TIME date;
  date.seconds = start - start % 3600 + 3600 * hours;
  date.from_seconds_date_time();
  const std::int32_t dt = kSteps[b % 7];
  const std::int64_t useful = std::int64_t{b / 7 % 12} * 3600 + a / 40;

  fuzz::accept_errors([&] {
    SUB_BASIN first;
    place_station(first, dir);
    first.calibration_date = date;
    first.useful_rain_max = useful;
    first.calibration_time_step = dt;
    first.set_hourly_steps_sub_basin();
    first.read_measured_series_sub_basin();
    first.prepare_series_sub_basin();
    const std::int32_t nh = first.calibration_hours;
    const HOURLY_VALUES& hourly = first.stations_kind1.hourly.at(0);
    fuzz::check(hourly.count == 2 * nh + 1 && hourly.values.size() == hourly.status.size() &&
                    hourly.values.size() == static_cast<std::size_t>(hourly.count),
                "the window does not hold 2 Nh + 1 hours");
    fuzz::check(first.measured_series.size() == 1, "not one measured series a station");
    const DISCRETE_VARIABLE& measured = first.measured_series[0];
    const std::size_t per_hour = dt > 3600 ? 0 : static_cast<std::size_t>(3600 / dt);
    fuzz::check(measured.values.size() == per_hour * hourly.values.size() &&
                    measured.count == static_cast<std::int32_t>(measured.values.size()),
                "the measured series does not hold c values an hour");
    std::int32_t missing = 0;
    for (const double v : measured.values) missing += v == missing_dated_value;
    fuzz::check(per_hour == 0 || measured.missing_count == missing,
                "the missing count is not the values of -99999");
    fuzz::check(first.calibrated_rain.values.size() ==
                    static_cast<std::size_t>(std::max(first.calibration_steps, 0)),
                "the rain is not N values");

    // Written and read again by a second run: the same series.
    HOURLY_VALUES copy;
    copy.init_hourly_values(dir + "/again", 1, first.stations_kind1.stations[0].station,
                            hourly.start, hourly.start + 3600 * std::int64_t{hourly.count});
    copy.values = hourly.values;
    copy.status = hourly.status;
    copy.write_station_file_hourly_values();
    SUB_BASIN second;
    place_station(second, dir + "/again");
    second.calibration_date = date;
    second.useful_rain_max = useful;
    second.calibration_time_step = dt;
    second.set_hourly_steps_sub_basin();
    try {
      second.read_measured_series_sub_basin();
    } catch (const Error& e) {
      fuzz::fail(std::string("the window written does not read back: ") + e.what());
    }
    const HOURLY_VALUES& again = second.stations_kind1.hourly.at(0);
    fuzz::check(again.values.size() == hourly.values.size() &&
                    std::memcmp(again.values.data(), hourly.values.data(),
                                hourly.values.size() * sizeof(float)) == 0 &&
                    again.status == hourly.status,
                "the hours written and read again differ");
    fuzz::check(same_doubles(second.measured_series.at(0).values, measured.values),
                "the measured series read again differs");
  });
  return 0;
}
