// seeds: tests/data/hydrology/station_files/*.bin
// Station files: the input is the file. A series of the file's step and
// start takes the whole file; written to a new file and read back it is the
// same series, and written again the same bytes but for the write count. A
// series over some of the file's steps reads them and writes them back
// without changing a byte of the file but the header's change time and
// write count.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "fuzz_support.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"

namespace {

using namespace vorozo;

constexpr std::size_t kWriteCount = 552;

bool same_values(const HOURLY_VALUES& a, const HOURLY_VALUES& b) {
  return a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0 &&
         a.status == b.status;
}

bool same_header(const STATION_FILE_HEADER& a, const STATION_FILE_HEADER& b) {
  unsigned char x[STATION_FILE_HEADER::size];
  unsigned char y[STATION_FILE_HEADER::size];
  a.to_bytes(x);
  b.to_bytes(y);
  return std::memcmp(x, y, sizeof x) == 0;
}

std::int64_t write_count_of(std::string& bytes) {
  if (bytes.size() < STATION_FILE_HEADER::size) return 0;
  const auto count = binary::load<std::int64_t>(bytes.data() + kWriteCount);
  std::memset(bytes.data() + kWriteCount, 0, 8);
  return count;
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
  std::filesystem::create_directory(dir + "/once");
  std::filesystem::create_directory(dir + "/twice");
  const std::string input = fuzz::file_with(fuzz::bytes(data, size), "6228.bin");
  STATION station;
  station.code = 6228;

  // The file's own step and start, so that most inputs are read whole.
  std::int64_t step = hourly_step;
  std::int64_t start = 0;
  if (size >= STATION_FILE_HEADER::size) {
    step = binary::load<std::int64_t>(data + 520);
    start = binary::load<std::int64_t>(data + 528);
    if (step <= 0) step = hourly_step;
  }

  fuzz::accept_errors([&] {
    HOURLY_VALUES first;
    first.init_hourly_values(dir, 1, station, start, start, step);
    first.read_station_file_hourly_values();
    // A file of no step reads nothing back: only files of steps go round.
    if (first.count == 0) return;
    first.directory = dir + "/once";
    first.write_station_file_hourly_values();

    HOURLY_VALUES second;
    second.init_hourly_values(dir + "/once", 1, station, start, start, step);
    try {
      second.read_station_file_hourly_values();
    } catch (const Error& e) {
      fuzz::fail(std::string("a station file written does not read back: ") + e.what());
    }
    fuzz::check(second.count == first.count && same_values(first, second),
                "a station file's steps written and read back differ");
    fuzz::check(same_header(first.header, second.header),
                "a station file's header written and read back differs");
    second.directory = dir + "/twice";
    second.write_station_file_hourly_values();
    std::string once = read_binary_file(dir + "/once/6228.bin");
    std::string twice = read_binary_file(dir + "/twice/6228.bin");
    const std::int64_t once_count = write_count_of(once);
    const std::int64_t twice_count = write_count_of(twice);
    const bool counted = twice_count == once_count + (once_count < INT64_MAX ? 1 : 0);
    fuzz::check(counted && once == twice, "a station file written, read and written again changes");
  });

  // An empty file is rewritten whole; only files of steps keep their size.
  // Three steps from the file's third, when they are times.
  std::int64_t from = 0;
  std::int64_t to = 0;
  if (size < STATION_FILE_HEADER::size + 5 || __builtin_mul_overflow(step, 5, &to) ||
      __builtin_add_overflow(start, to, &to) || __builtin_add_overflow(start, 2 * step, &from)) {
    return 0;
  }
  fuzz::accept_errors([&] {
    const std::string before = read_binary_file(input);
    HOURLY_VALUES part;
    part.init_hourly_values(dir, 1, station, from, to, step);
    part.read_station_file_hourly_values();
    part.write_station_file_hourly_values();
    std::string after = read_binary_file(input);
    fuzz::check(after.size() == before.size(), "a partial write changes the file's size");
    // changed and write_count may move; nothing else.
    std::memcpy(after.data() + 544, before.data() + 544, 16);
    fuzz::check(after == before, "steps read and written back change the file");
  });
  return 0;
}
