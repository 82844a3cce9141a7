/*
 * Keeps a station's series in memory as two parallel arrays, a float value and a status byte per
 * step, and exchanges it with a binary file named after the station's code. Initialising sets the
 * period and marks every step missing; reading then fills the steps the file covers, and writing
 * creates a whole file or updates the shared steps. The file holds a header, then all values, then
 * all statuses, so offsets depend on the file's own step count. Reading or updating replaces the
 * header member by the file's, while start stays the series' own, and overlap reconciles the two
 * periods.
 */
#include "hydrology/station_series.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/internal_helpers.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text_file.hpp"
#include "hydrology/stations.hpp"

namespace vorozo {

namespace {

using detail::saturated;

constexpr std::uint64_t header_size = STATION_FILE_HEADER::size;
// The smallest file holding a step: anything shorter is "empty".
constexpr std::uint64_t smallest_full_file = header_size + 5;

void put_title(unsigned char* out, const std::string& title) {
  // Blanks first, then at most title_size characters: a short title is padded, a long one cut, and
  // no terminator is stored. Whoever compares a title read back must allow for the blanks.
  std::memset(out, ' ', STATION_FILE_HEADER::title_size);
  std::memcpy(out, title.data(), std::min(title.size(), STATION_FILE_HEADER::title_size));
}

// The steps a series and a file share. Computed in 128 bits: a file's start
// may be anything, and the periods' ends must not wrap.
struct Overlap {
  std::int64_t file_first = 0;    // from 0
  std::int32_t series_first = 0;  // from 1
  std::int32_t steps = 0;
};

std::optional<Overlap> overlap(const HOURLY_VALUES& series, const STATION_FILE_HEADER& file) {
  __extension__ typedef __int128 Wide;
  // Both periods are measured with the file's step, which the callers have already matched to a
  // positive expected step, so the divisions hold. For a series of 10 steps from 0 and a file of
  // 20 from 7200, step 3600, a is 7200, b 36000, m = 10 - 2 = 8, t = 0 and o = 3.
  const Wide s = file.step;
  const Wide a = std::max<Wide>(series.start, file.start);
  const Wide b = std::min<Wide>(Wide{series.start} + Wide{series.count} * s,
                                Wide{file.start} + Wide{file.step_count} * s);
  Wide m = (b - series.start) / s - (a - series.start) / s;
  const Wide t = (a - file.start) / s;
  const Wide o = (a - series.start) / s + 1;
  // Periods that do not start on each other's steps must not reach past
  // either end.
  m = std::min({m, Wide{file.step_count} - t, Wide{series.count} - o + 1});
  if (m <= 0) return std::nullopt;
  return Overlap{static_cast<std::int64_t>(t), static_cast<std::int32_t>(o),
                 static_cast<std::int32_t>(m)};
}

void require_positive_step(std::int64_t step, const char* who) {
  if (step <= 0) {
    throw ArgumentError(std::string(who) + ": the step must be positive, not " +
                        integer8_to_text(step));
  }
}

// The header of a file of at least one step; a size that the header's count
// does not give is refused.
STATION_FILE_HEADER read_header(BinaryFile& file, std::uint64_t size) {
  unsigned char raw[header_size];
  file.read_bytes_at(0, raw, header_size);
  STATION_FILE_HEADER h = STATION_FILE_HEADER::from_bytes(raw);
  // The size must be at least header_size or this unsigned subtraction wraps; the callers turn
  // shorter files away first.
  const std::uint64_t steps = (size - header_size) / 5;
  // The sign is tested before the cast to unsigned. The remainder is tested apart because the
  // division drops it: 652 bytes give 12 / 5 = 2 steps with 2 bytes over, and are refused even if
  // the header counts 2.
  if (h.step_count < 0 || static_cast<std::uint64_t>(h.step_count) != steps ||
      (size - header_size) % 5 != 0) {
    throw FileContentError(file.path(), 0,
                           "a station file of " + std::to_string(size) +
                               " bytes, while its header counts " + integer8_to_text(h.step_count) +
                               " steps (640 + 5 bytes a step)");
  }
  if (h.step_count > std::numeric_limits<std::int32_t>::max()) {
    throw FileContentError(file.path(), 0,
                           "more steps than a series holds: " + integer8_to_text(h.step_count));
  }
  return h;
}

// Every write counts, up to the largest count the header holds.
void count_write(STATION_FILE_HEADER& h) {
  h.changed = now_date_time();
  if (h.write_count < std::numeric_limits<std::int64_t>::max()) h.write_count += 1;
}

}  // namespace

// ---- STATION_FILE_HEADER -----------------------------------------------------

void STATION_FILE_HEADER::to_bytes(unsigned char* out) const {
  put_title(out, title_1);
  put_title(out + title_size, title_2);
  unsigned char* p = out + 2 * title_size;
  // The order of these six fields is the file's layout and must stay the same as in from_bytes.
  for (const std::int64_t v : {step_count, step, start, created, changed, write_count}) {
    binary::store<std::int64_t>(p, v);
    p += 8;
  }
  std::memcpy(p, reserved.data(), reserved_size);
}

STATION_FILE_HEADER STATION_FILE_HEADER::from_bytes(const unsigned char* in) {
  STATION_FILE_HEADER h;
  h.title_1.assign(reinterpret_cast<const char*>(in), title_size);
  h.title_2.assign(reinterpret_cast<const char*>(in) + title_size, title_size);
  const unsigned char* p = in + 2 * title_size;
  for (std::int64_t* v :
       {&h.step_count, &h.step, &h.start, &h.created, &h.changed, &h.write_count}) {
    *v = binary::load<std::int64_t>(p);
    p += 8;
  }
  // Kept as they are, so that an update writes back the reserved bytes it read.
  std::memcpy(h.reserved.data(), p, reserved_size);
  return h;
}

// ---- HOURLY_VALUES: life cycle ---------------------------------------------------

HOURLY_VALUES::HOURLY_VALUES() = default;
// Defaulted here, where TextFileWriter is complete: the unique_ptr to the restore log needs the
// whole type to destroy it.
HOURLY_VALUES::~HOURLY_VALUES() = default;
HOURLY_VALUES::HOURLY_VALUES(HOURLY_VALUES&&) noexcept = default;
HOURLY_VALUES& HOURLY_VALUES::operator=(HOURLY_VALUES&&) noexcept = default;

void HOURLY_VALUES::init_hourly_values(std::string_view directory_, std::int32_t station_index_,
                                       const STATION& station, std::int64_t start_,
                                       std::int64_t end, std::optional<std::int64_t> step_) {
  const std::int64_t s = step_.value_or(hourly_step);
  require_positive_step(s, "init_hourly_values");
  // The end itself is not a step.
  __extension__ typedef __int128 Wide;
  // The difference of two 64-bit times may not fit in 64 bits, hence the wider type. A last
  // partial step is dropped, so 0 to 9000 by 3600 gives 2 steps, and an end not after start_ gives
  // an empty series.
  const Wide n = end > start_ ? (Wide{end} - start_) / s : 0;
  if (n > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("init_hourly_values: more steps than a series holds, from " +
                        integer8_to_text(start_) + " to " + integer8_to_text(end) + " by " +
                        integer8_to_text(s));
  }
  directory = std::string(directory_);
  station_index = station_index_;
  code = station.code;
  missing_count = 0;
  start = start_;
  allocate_hourly_values(static_cast<std::int32_t>(n));

  const std::int64_t now = now_date_time();
  header = STATION_FILE_HEADER{};
  header.created = now;
  header.changed = now;
  header.step = s;
  header.start = start_;
  header.title_1 = station.title_1;
  header.title_2 = station.title_2;
  header.step_count = static_cast<std::int64_t>(n);
  header.write_count = 0;
}

void FIVEMIN_VALUES::init_fivemin_values(std::string_view directory_, std::int32_t station_index_,
                                         const STATION& station, std::int64_t start_,
                                         std::int64_t end) {
  // The step ends up in header.step, which later reads and writes expect of the file by default.
  init_hourly_values(directory_, station_index_, station, start_, end, five_minute_step);
}

void HOURLY_VALUES::allocate_hourly_values(std::int32_t n) {
  // A negative n gives an empty series. Earlier contents are lost, and values, status and count
  // come out with one length, which the index checks against count rely on.
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  values.assign(size, missing_station_value);
  status.assign(size, status_missing);
  count = static_cast<std::int32_t>(size);
}

LOG_FILE& HOURLY_VALUES::series_log() const {
  // A log never opened writes on the console alone.
  static LOG_FILE console_only;
  return log != nullptr ? *log : console_only;
}

// ---- Station file ---------------------------------------------------------------

std::string HOURLY_VALUES::station_file_name() const {
  return concat_path(directory, integer_to_text(code)) + ".bin";
}

void HOURLY_VALUES::read_station_file_hourly_values(std::optional<std::int64_t> expected_step) {
  const std::int64_t expected = expected_step.value_or(header.step);
  require_positive_step(expected, "read_station_file_hourly_values");
  series_log().write_to_file("Lecture de la station : " + integer_to_text(code));
  const std::string name = station_file_name();
  BinaryFile file = BinaryFile::open_if_exists(name);
  // A missing file, one too short for a step and one with another step all leave the series and
  // its header untouched; a size that contradicts the header throws from read_header.
  if (!file.is_open()) return;
  const std::uint64_t size = file.size_at_open();
  if (size < smallest_full_file) {
    series_log().write_to_file("fichier vide " + name);
    return;
  }
  const STATION_FILE_HEADER read = read_header(file, size);
  if (read.step != expected) {
    series_log().write_to_file("mauvais fichier, pas de temps incorrect ", saturated(read.step));
    return;
  }
  header = read;
  const auto n = static_cast<std::int32_t>(header.step_count);
  if (count == 0) allocate_hourly_values(n);

  if (start == header.start && count == n) {
    file.read_array_at<float>(header_size, values);
    file.read_bytes_at(header_size + 4 * std::uint64_t(n), status.data(), status.size());
    return;
  }
  // Statuses follow all n values of the file, so their offset uses the file's count, not the
  // series'. With n = 100 and t = 10, values start at 640 + 40 = 680 and statuses at 640 + 400 +
  // 10 = 1050. Steps outside the overlap keep what they had.
  if (const auto common = overlap(*this, header)) {
    const std::size_t first = static_cast<std::size_t>(common->series_first) - 1;
    const std::size_t m = static_cast<std::size_t>(common->steps);
    const std::uint64_t t = static_cast<std::uint64_t>(common->file_first);
    file.read_array_at<float>(header_size + 4 * t, std::span<float>(values).subspan(first, m));
    file.read_bytes_at(header_size + 4 * std::uint64_t(n) + t, status.data() + first, m);
  }
}

void HOURLY_VALUES::write_station_file_hourly_values(std::optional<std::int64_t> expected_step) {
  const std::int64_t expected = expected_step.value_or(header.step);
  require_positive_step(expected, "write_station_file_hourly_values");
  const std::string name = station_file_name();
  unsigned char raw[header_size];

  // The series' own period over the whole file.
  const auto write_whole = [&](BinaryFile& file) {
    header.to_bytes(raw);
    file.write_bytes_at(0, raw, header_size);
    file.write_array_at<float>(header_size, values);
    file.write_bytes_at(header_size + 4 * values.size(), status.data(), status.size());
  };
  // A file rewritten from the series describes the series' period, whatever
  // file the header last came from.
  const auto own_period = [&] {
    header.start = start;
    header.step_count = count;
  };

  if (!file_exists(name)) {
    BinaryFile file(name, BinaryFile::Mode::create);
    count_write(header);
    own_period();
    write_whole(file);
    file.close();
    modified = false;
    return;
  }

  BinaryFile file(name, BinaryFile::Mode::update);
  const std::uint64_t size = file.size_at_open();
  // A file too short to hold a step is rewritten like a new one, with the series' own header.
  if (size < smallest_full_file) {
    series_log().write_to_file("fichier vide " + name);
    count_write(header);
    own_period();
    write_whole(file);
    file.close();
    modified = false;
    return;
  }
  STATION_FILE_HEADER on_file = read_header(file, size);
  if (on_file.step != expected) {
    // Nothing is written and modified keeps its state, so unsaved changes stay marked as such.
    series_log().write_to_file("mauvais fichier, pas de temps incorrect ", saturated(on_file.step));
    return;
  }
  // The write count, creation time and titles carry on from the file, not from the header in
  // memory.
  count_write(on_file);
  header = on_file;
  const auto n = static_cast<std::int32_t>(header.step_count);
  if (start == header.start && count == n) {
    write_whole(file);
  } else {
    // The file keeps its own period and length: only the header and the shared steps are written,
    // the header even when no step is shared.
    header.to_bytes(raw);
    file.write_bytes_at(0, raw, header_size);
    if (const auto common = overlap(*this, header)) {
      const std::size_t first = static_cast<std::size_t>(common->series_first) - 1;
      const std::size_t m = static_cast<std::size_t>(common->steps);
      const std::uint64_t t = static_cast<std::uint64_t>(common->file_first);
      file.write_array_at<float>(header_size + 4 * t,
                                 std::span<const float>(values).subspan(first, m));
      file.write_bytes_at(header_size + 4 * std::uint64_t(n) + t, status.data() + first, m);
    }
  }
  file.close();
  // Cleared after close, so an error thrown while writing leaves the series marked.
  modified = false;
}

// ---- Access by date ---------------------------------------------------------------

std::int32_t HOURLY_VALUES::index_of_time(std::int64_t time) const noexcept {
  if (header.step <= 0) return 0;
  __extension__ typedef __int128 Wide;
  // With start 0 and step 3600, time 7300 gives 2 + 1 = 3. The end of the period gives count + 1,
  // which is past the last step and so returns 0.
  const Wide i = (Wide{time} - start) / header.step + 1;
  return i >= 1 && i <= count ? static_cast<std::int32_t>(i) : 0;
}

void HOURLY_VALUES::set_value_at_date_hourly_values(const DATE_TIME& date, double value,
                                                    std::uint8_t code_) {
  // The conversion sets the date's seconds, so it works on a copy of the caller's date.
  DATE_TIME d = date;
  d.to_seconds_date_time();
  set_value_at_time_hourly_values(d.seconds, value, code_);
}

void HOURLY_VALUES::set_value_at_time_hourly_values(std::int64_t time, double value,
                                                    std::uint8_t code_) {
  // Index 0 stands for every time outside the series: only modified is set.
  set_value_at_index_hourly_values(index_of_time(time), value, code_);
}

std::uint8_t HOURLY_VALUES::status_at_date_hourly_values(const DATE_TIME& date) const {
  // Reads the seconds as they stand: unlike the setter by date, this and the value look-up below
  // need a date whose seconds are already up to date.
  const std::int32_t i = index_of_time(date.seconds);
  return i > 0 ? status[static_cast<std::size_t>(i) - 1] : status_missing;
}

float HOURLY_VALUES::value_at_date_real4_hourly_values(const DATE_TIME& date) const {
  const std::int32_t i = index_of_time(date.seconds);
  return i > 0 ? values[static_cast<std::size_t>(i) - 1] : missing_station_value;
}

double HOURLY_VALUES::value_at_date_hourly_values(const DATE_TIME& date) const {
  return value_at_date_real4_hourly_values(date);
}

}  // namespace vorozo
