// Measurements into a station series from text, and the prev file.
//
// HOURLY_VALUES::import_measurements_hourly_values reads six layouts, chosen
// by a kind. Fields are found by their separators and, where a layout fixes
// them, by their positions (from 1) in the line; what a field before a
// separator is read from starts after the previous cut, so it holds only
// that field. Every value goes through the series' setters: protected steps
// stay protected and every change is logged while a restore log is open.
//
// Files (the first line is skipped, blank lines too; each file opens and
// closes a restore log of its own; a value of -99999 marks the step missing):
//   0   "dd/mm/yyyy hh:mm;value;..."         a decimal comma is accepted
//  -1   "dd/mm/yyyy hh:mm;...;value"         the third field is the value
//   1   "dd/mm/yyyy..hh,value"               two characters after the date
// Lines (no message, no restore log):
//   2   "f;f;f;dd/mm/yyyy;flag;v1;...;v24;"  hours 1 to 24 of the day
//   4   "f;yyyy/mm/dd hh;flag;v1;...;v12;"   minutes 0, 5, ... 55 of the hour
//       A flag other than 0 gives code 10 (protected), 0 gives 11; a value
//       of -99999 leaves its step as it is.
//   3   "f;f;yyyy-mm-dd hh:mm......;value;f;f;marker;yyyy-mm-dd hh:mm..."
//       (the value follows nine characters after the hour's ":"). Marker
//       "O": the value with code 11, and its time becomes the anchor. "FF"
//       ("FO"): the value with code 2 (1), the steps since the anchor
//       interpolated (when the anchor lies in the series), this time the new
//       anchor, and a record appended to the prev file.
// Any other kind does nothing. A line too short for its layout, or a field
// that is not a number, is refused: FileContentError naming the file and
// the line for the file layouts, ArgumentError quoting the line for the
// others. A refused line changes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "hydrology/station_series.hpp"

namespace vorozo {

// The time of the last kind-3 line marked "O", "FF" or "FO", shared by all
// series of the process; 0 at its start.
extern std::atomic<std::int64_t> prev_anchor_time;

// One 24-byte record of a prev file, little-endian, appended with no header:
// time (int64), value (float32), kind (int32: 1 "FO", 2 "FF"), second time
// (int64).
struct PREV_RECORD {
  static constexpr std::size_t size = 24;
  std::int64_t time = 0;
  float value = 0.0f;
  std::int32_t kind = 0;
  std::int64_t second_time = 0;
};

struct PREV_RECORDS {
  std::int32_t count = 0;
  std::string name;
  std::string directory;
  std::vector<PREV_RECORD> records;
};

// The file named by the directory and the name joined as they are (without
// their blanks, no separator added): its whole records (bytes past the last
// one are left). IoError when it cannot be read.
void read_prev_records(PREV_RECORDS& target, std::string_view directory, std::string_view name);

// (time, value) rows, one a record. Without dates every record, in order,
// and found is not set. With either date, the records from the first date
// (the start of time without one) to the last (no bound without one), in
// order, in the first rows, found their number; the other rows are 0.
void extract_prev_records(const PREV_RECORDS& source, TimeValueRows& rows, std::int32_t& found,
                          std::optional<DATE_TIME> first = std::nullopt,
                          std::optional<DATE_TIME> last = std::nullopt);

}  // namespace vorozo
