// A gauging station's measurements at a fixed step (hourly, or five minutes),
// one 4-byte value and one status byte a step, and the station file that
// holds them.
//
// Times are whole seconds since 1970-01-01 00:00:00 on the DATE_TIME
// calendar, no time zone. Step i (from 1) begins at start + (i - 1) * step;
// a time t falls in step (t - start) / step + 1, truncated toward zero.
//
// The station file, <directory>/<code>.bin, little-endian, no record marks:
//   0     640      the header (STATION_FILE_HEADER below)
//   640   4 n      the values of steps 1 to n, float32
//   640+4n n       the status bytes of steps 1 to n
// A file of 645 bytes or more must be exactly 640 + 5 n bytes long; anything
// else is refused (FileContentError naming the file) before a byte is read
// into the series. A shorter file is "empty": reading reports it and reads
// nothing, writing rewrites it whole. A step that differs from the expected
// one is reported and ends the read or write with the series unchanged,
// header included (the file's step would otherwise become the series' own).
//
// Reading and writing go through the whole file when the series' period is
// the file's, else through the steps the two periods share; the file keeps
// its own period, titles and creation time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "hydrology/discrete_variable.hpp"

namespace vorozo {

class LOG_FILE;
class STATIONS;
class TextFileWriter;
struct STATION;

// What a missing step holds.
inline constexpr float missing_station_value = -99999.0f;

// Status codes of a step.
inline constexpr std::uint8_t status_missing = 255;
inline constexpr std::uint8_t status_opened_fill = 1;  // imported "FO" lines
inline constexpr std::uint8_t status_fill = 2;         // imported "FF" lines
inline constexpr std::uint8_t status_interpolated = 3;
inline constexpr std::uint8_t status_protected = 10;
inline constexpr std::uint8_t status_measured = 11;
// The one code that may change the value of a protected step.
inline constexpr std::uint8_t code_override_protected = 100;

inline constexpr std::int64_t hourly_step = 3600;
inline constexpr std::int64_t five_minute_step = 300;

// Rows of (time, value) handed out by the extractions.
using TimeValueRows = std::vector<std::array<double, 2>>;

// 1 asks the extraction for depths, anything else for levels. Shared by all
// series of the process and kept between calls.
extern std::atomic<std::int32_t> extraction_mode;

struct STATION_FILE_HEADER {
  static constexpr std::size_t size = 640;
  static constexpr std::size_t title_size = 256;
  static constexpr std::size_t reserved_size = 80;

  // The titles as their bytes (archives may hold Latin-1): a title read from
  // a file is its 256 bytes, written back unchanged; a shorter one is padded
  // with blanks when written. A first title ending in "_H" marks depths.
  std::string title_1;
  std::string title_2;
  std::int64_t step_count = 0;
  std::int64_t step = hourly_step;
  std::int64_t start = 0;
  std::int64_t created = 0;  // local clock
  std::int64_t changed = 0;  // local clock, at every write
  std::int64_t write_count = 0;
  std::array<unsigned char, reserved_size> reserved{};

  void to_bytes(unsigned char* out) const;
  static STATION_FILE_HEADER from_bytes(const unsigned char* in);
};

class HOURLY_VALUES {
 public:
  // The set that holds the series, for the station's reference level; null
  // in series made elsewhere.
  STATIONS* owner = nullptr;
  // Where messages go; null writes them on the console only.
  LOG_FILE* log = nullptr;
  std::string directory;
  // Name of the open restore log, empty when none.
  std::string restore_log_name;
  std::int32_t restore_log_changes = 0;
  // The header of the station file last read or written; its step is the
  // series' step. start and count are the series' own period.
  STATION_FILE_HEADER header;
  std::int32_t station_index = 0;  // from 1, in the owner's list
  std::int32_t code = 0;
  std::int64_t start = 0;
  std::int32_t count = 0;
  std::int32_t missing_count = 0;  // left by fill_gaps_hourly_values
  std::vector<float> values;
  std::vector<std::uint8_t> status;
  bool modified = false;

  HOURLY_VALUES();
  virtual ~HOURLY_VALUES();
  HOURLY_VALUES(HOURLY_VALUES&&) noexcept;
  HOURLY_VALUES& operator=(HOURLY_VALUES&&) noexcept;
  HOURLY_VALUES(const HOURLY_VALUES&) = delete;
  HOURLY_VALUES& operator=(const HOURLY_VALUES&) = delete;

  std::int64_t step() const noexcept { return header.step; }

  // ---- Creation, station file, access by date -------------------------------

  // All steps missing from start to end (the end itself is not a step; an
  // end before the start gives none), the header from the station and the
  // clock. owner and log are left as they are. ArgumentError for a step
  // <= 0 or more steps than 32 bits count.
  void init_hourly_values(std::string_view directory, std::int32_t station_index,
                          const STATION& station, std::int64_t start, std::int64_t end,
                          std::optional<std::int64_t> step = std::nullopt);
  // n steps, all missing.
  void allocate_hourly_values(std::int32_t n);

  // <directory>/<code>.bin.
  std::string station_file_name() const;
  // Without an expected step, the header's. A missing file leaves the series
  // as it is. A series of 0 steps takes the file's count.
  void read_station_file_hourly_values(std::optional<std::int64_t> expected_step = std::nullopt);
  // Clears modified once written. A missing or empty file is written whole,
  // its header taking the series' own period.
  void write_station_file_hourly_values(std::optional<std::int64_t> expected_step = std::nullopt);

  // The date's calendar fields give its time.
  void set_value_at_date_hourly_values(const DATE_TIME& date, double value, std::uint8_t code);
  void set_value_at_time_hourly_values(std::int64_t time, double value, std::uint8_t code);
  // By the date's seconds. A date outside the series is missing: status 255,
  // value -99999.
  std::uint8_t status_at_date_hourly_values(const DATE_TIME& date) const;
  double value_at_date_hourly_values(const DATE_TIME& date) const;
  float value_at_date_real4_hourly_values(const DATE_TIME& date) const;

  // ---- Edits ----------------------------------------------------------------

  // Sets step i (from 1) and its status, logging the change while a restore
  // log is open. A protected step (status 10) changes only under code 100,
  // and keeps its status. modified is set in every case, also for an index
  // outside the series, which changes nothing else.
  void set_value_at_index_hourly_values(std::int32_t index, double value, std::uint8_t code);
  // The steps strictly between the steps of the earlier and the later time,
  // linear between their stored values (whatever their status), code 3.
  // Nothing when either end lies outside the series or the later is not two
  // steps past the earlier.
  void interpolate_between_dates_hourly_values(std::int64_t later, std::int64_t earlier);

  // The restore log <directory>/restore/<stamp>-<code>.txt (then _1, _2...
  // while taken): the start, a title line, then one line a change. The
  // folder must exist (IoError). Opening an open log does nothing; closing
  // deletes a log without changes.
  void open_restore_log_hourly_values();
  void close_restore_log_hourly_values();
  bool restore_log_is_open() const noexcept { return restore_log_ != nullptr; }

  // Inner runs of at most `largest_gap` missing steps, linear between their
  // neighbours. Their status stays 255 unless `filled_status` is given.
  // missing_count becomes the number of missing steps left.
  void fill_gaps_hourly_values(std::int32_t largest_gap,
                               std::optional<std::uint8_t> filled_status = std::nullopt);

  // Rows of (time, value) from the first to the last date (each bounded by
  // the series). Depth and level series of stations of kind 3 are shifted
  // by the station's reference level (0 without an owner) to the basis the
  // mode asks for (1 depths, other levels; kept for later calls).
  void extract_series_hourly_values(TimeValueRows& rows,
                                    std::optional<DATE_TIME> first = std::nullopt,
                                    std::optional<DATE_TIME> last = std::nullopt,
                                    std::optional<std::int32_t> mode = std::nullopt);

  // ---- Dated series, imports ------------------------------------------------

  // The series at a finer step, linear between present neighbours, a step
  // before a missing one held, missing steps -99999; at the same step the
  // values as they are. A step longer than the station's gives an empty
  // series. ArgumentError for new_step <= 0 or one that does not divide the
  // station's step.
  DISCRETE_VARIABLE to_discrete_variable_hourly_values(std::int32_t new_step) const;

  // Measurements from a text file (kinds -1, 0, 1, under a restore log of
  // their own) or one text line (kinds 2, 3, 4); see measurement_import.hpp.
  void import_measurements_hourly_values(std::int32_t kind, std::string_view file_name,
                                         std::uint8_t code, std::string_view line);
  // <directory><code>_prev.bin, joined without a separator.
  std::string prev_file_name() const;

 private:
  // The step of a time, or 0 when it lies outside the series.
  std::int32_t index_of_time(std::int64_t time) const noexcept;
  LOG_FILE& series_log() const;

  std::unique_ptr<TextFileWriter> restore_log_;
};

// The same series every five minutes.
class FIVEMIN_VALUES : public HOURLY_VALUES {
 public:
  void init_fivemin_values(std::string_view directory, std::int32_t station_index,
                           const STATION& station, std::int64_t start, std::int64_t end);
};

}  // namespace vorozo
