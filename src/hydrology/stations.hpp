// The station set of a catchment: its stations from the specifics file, with
// their reference levels from the companion "_refZ" file, and an hourly and
// a five-minute series a station, read and written together.
//
// Specifics file, free-format, one station a line (a short line takes its
// missing items from the next): number, name, code, first title, second
// title, start day, month and year, x, y, reference level.
// "_refZ" file, beside it (stations.txt -> stations_refZ.txt), one entry a
// line: a text, the station code, two texts, day, month and year of the
// entry's date, the reference value. Entries of an unknown code are skipped;
// a missing "_refZ" file holds no entries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "core/log_file.hpp"
#include "hydrology/station_series.hpp"

namespace vorozo {

// One entry of the "_refZ" file.
struct REF_Z_STATION {
  std::vector<std::int64_t> dates;  // seconds since 1970
  std::vector<double> values;
};

struct STATION {
  std::int32_t number = 0;
  std::string name;
  std::int32_t code = 0;  // names the station files, gives the kind
  std::string title_1;    // copied into the station files' headers
  std::string title_2;
  std::int8_t start_day = 0;  // the date the series are read from by default
  std::int8_t start_month = 0;
  std::int16_t start_year = 0;
  double x = 0.0;
  double y = 0.0;
  double reference_level = 0.0;  // added to depths to give levels
  std::vector<REF_Z_STATION> ref_z_entries;
};

// A station of a list, and the drainage node it lies on (0 when none).
struct LIST_OF_STATIONS {
  STATION station;
  std::int32_t node = 0;
};

class STATIONS {
 public:
  LOG_FILE log;
  std::int32_t count = 0;
  std::string directory;
  std::string specifics_file;
  std::vector<LIST_OF_STATIONS> stations;
  std::vector<HOURLY_VALUES> hourly;        // station i at position i - 1
  std::vector<FIVEMIN_VALUES> five_minute;  // in <directory>/5min
  std::vector<bool> selected;               // all true after reading

  STATIONS() = default;
  // The series point back at their set.
  STATIONS(const STATIONS&) = delete;
  STATIONS& operator=(const STATIONS&) = delete;

  // Opens the log (the file name, cleaned, + ".log", without the folder),
  // then reads the stations once: a set already read only says so. IoError
  // for a missing specifics file, FileContentError for one that does not
  // read; the set is then left unread.
  void read_specifics_stations(std::string_view directory, std::string_view file_name);
  // Every series from its station file, over the period from first (else
  // the station's start date) to last (else 01/01/2060); a series without
  // a file always gets the default period.
  void read_all_data_stations(std::optional<DATE_TIME> first = std::nullopt,
                              std::optional<DATE_TIME> last = std::nullopt);
  // -1 or none: every series; 0: the modified ones; 1: modified hourly
  // series; 2: modified five-minute series; others: none.
  void write_all_data_stations(std::optional<std::int32_t> selector = std::nullopt);
  // Position (from 1) of the station of both titles, compared whole and
  // without case first, then as parts; -9999 when none.
  std::int32_t find_station_stations(std::string_view first, std::string_view second) const;
  // Position (from 1) of the first station of that code; -9999 when none.
  std::int32_t find_station_by_code_stations(std::int32_t code) const;

 private:
  bool read_ = false;
};

inline constexpr std::int32_t station_not_found = -9999;

// The kind of a station from its code's remainder by 100 (sign of the
// code): 1 for 2 or 92, 2 for 15, 3 (levels and depths) for 11 or 41, 0 for
// any other.
std::int32_t station_kind_from_code(std::int32_t code);
std::int32_t station_kind_from_code(const STATION& station);

// The "_refZ" companion of a specifics file name: "_refZ" before the
// extension (of which at most 6 characters count), else at the end.
std::string ref_z_file_name(std::string_view specifics_file);

struct INDEX_RANGES {
  std::int32_t count = 0;
  std::vector<std::array<std::int32_t, 2>> ranges;  // first, last
};

// "1,3-5,8" gives (1, 1), (3, 5), (8, 8). A blank text changes nothing. The
// text is consumed: it is blank afterwards. ArgumentError for an item that
// is not an integer.
void parse_index_ranges(INDEX_RANGES& target, std::string& text);

}  // namespace vorozo
