/*
 * Loads a catchment's station list and gives each station an hourly and a five-minute series, then
 * drives the reading and writing of those series and finds stations by title or code. The
 * specifics must be read first, because that step sizes the series and ties them to the set's log
 * and folders. The station list and both series vectors run in parallel, so one position means the
 * same station in all three. Positions handed out count from 1, with -9999 for no match. Small
 * helpers derive a station's kind from its code and turn text such as "2,4-6" into index pairs.
 */
#include "hydrology/stations.hpp"

#include <limits>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

// Seconds of a day at 00:00:00.
std::int64_t midnight(std::int8_t day, std::int8_t month, std::int16_t year) {
  DATE_TIME d;
  d.day = day;
  d.month = month;
  d.year = year;
  d.to_seconds_date_time();
  return d.seconds;
}

// The end of every default period: 01/01/2060 00:00:00.
constexpr std::int8_t last_day = 1;
constexpr std::int8_t last_month = 1;
constexpr std::int16_t last_year = 2060;

// The two titles, upper case, compared as given.
bool titles_equal(const STATION& s, const std::string& a, const std::string& b) {
  // Only the station's side is cleaned and put in upper case here, so a and b must arrive already
  // in that form.
  return to_upper(clean_text(s.title_1)) == a && to_upper(clean_text(s.title_2)) == b;
}

// The title holds the part, and where the part begins the title does not
// read "_ " (the part must not end a title's stem there).
bool title_holds(const std::string& title, const std::string& part, bool check_stem) {
  // The part must already be in upper case. An empty part is found at position 0. Only the first
  // occurrence is tested for the stem, and a position past the end reads as a blank: "_" in "AB_"
  // is refused, "_H" in "AB_H" is accepted.
  const std::string t = to_upper(title);
  const std::size_t at = t.find(part);
  if (at == std::string::npos) return false;
  if (!check_stem) return true;
  const auto char_at = [&t](std::size_t k) { return k < t.size() ? t[k] : ' '; };
  return !(char_at(at) == '_' && char_at(at + 1) == ' ');
}

}  // namespace

// ---- Reading the specifics -----------------------------------------------------------

std::string ref_z_file_name(std::string_view specifics_file) {
  const std::string name = clean_text(specifics_file);
  // A name whose only dot comes first counts as having no extension. The 6 characters kept include
  // the dot, so ".txt" survives whole.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name + "_refZ";
  return name.substr(0, dot) + "_refZ" + name.substr(dot, 6);
}

void STATIONS::read_specifics_stations(std::string_view directory_, std::string_view file_name) {
  log.open_log_file(clean_text(file_name), LOG_FILE::kText);
  log.write_to_file("Lecture des spécificités des stations");
  if (read_) {
    log.write_to_file("Spécificités des stations déjà connues");
    return;
  }

  const std::string path = concat_path(directory_, file_name);
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  std::int64_t lines = 0;
  {
    // Counting runs on a copy, so the main reader still stands at the first station for the loop
    // below.
    ftn::ListReader counter = reader;
    std::string item;
    while (counter.read(item)) ++lines;
  }
  // Positions are 32-bit integers counted from 1, so the list must fit that range.
  if (lines > std::numeric_limits<std::int32_t>::max()) {
    throw FileContentError(path, 0, "more stations than a set holds");
  }
  const auto n = static_cast<std::int32_t>(lines);

  // The stations gather in a local list; an exception from either file leaves the set's own
  // members as they were.
  std::vector<LIST_OF_STATIONS> list(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < list.size(); ++k) {
    STATION& s = list[k].station;
    if (!reader.read(s.number, s.name, s.code, s.title_1, s.title_2, s.start_day, s.start_month,
                     s.start_year, s.x, s.y, s.reference_level)) {
      throw FileContentError(
          path, reader.line_number() + 1,
          "the file ends before station " + std::to_string(k + 1) + " (eleven items a station)");
    }
  }

  const auto position_of = [&list](std::int32_t code) -> std::size_t {
    // With duplicate codes the first station takes the entries, as in
    // find_station_by_code_stations. The list's size stands for an unknown code.
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k].station.code == code) return k;
    return list.size();
  };
  const std::string ref_z_path = concat_path(directory_, ref_z_file_name(file_name));
  if (file_exists(ref_z_path)) {
    ftn::ListReader ref_z = ftn::ListReader::from_file(ref_z_path);
    std::string unused_1;
    std::string unused_2;
    std::string unused_3;
    std::int32_t code_ = 0;
    std::int8_t day = 0;
    std::int8_t month = 0;
    std::int16_t year = 0;
    double value = 0.0;
    while (ref_z.read(unused_1, code_, unused_2, unused_3, day, month, year, value)) {
      const std::size_t k = position_of(code_);
      if (k == list.size()) continue;
      // One line makes one entry with a single date and value, so a station listed on three lines
      // gets three entries in file order.
      REF_Z_STATION entry;
      entry.dates.push_back(midnight(day, month, year));
      entry.values.push_back(value);
      list[k].station.ref_z_entries.push_back(std::move(entry));
    }
  }

  directory = std::string(directory_);
  specifics_file = std::string(file_name);
  count = n;
  stations = std::move(list);
  hourly = std::vector<HOURLY_VALUES>(stations.size());
  five_minute = std::vector<FIVEMIN_VALUES>(stations.size());
  selected.assign(stations.size(), true);
  const std::string five_minute_directory = concat_path(directory, "5min");
  for (std::size_t k = 0; k < stations.size(); ++k) {
    // The series keep plain pointers to this set and its log, so the set must outlive them and
    // stay at its address.
    HOURLY_VALUES* both[] = {&hourly[k], &five_minute[k]};
    for (HOURLY_VALUES* series : both) {
      series->owner = this;
      series->log = &log;
      series->code = stations[k].station.code;
    }
    hourly[k].directory = directory;
    five_minute[k].directory = five_minute_directory;
  }
  // Set last, so a read that threw can be tried again.
  read_ = true;
}

// ---- Reading and writing every series ----------------------------------------------

void STATIONS::read_all_data_stations(std::optional<DATE_TIME> first,
                                      std::optional<DATE_TIME> last) {
  log.write_to_file("Lecture des données des stations");
  const std::int64_t end_default = midnight(last_day, last_month, last_year);
  for (std::size_t k = 0; k < stations.size(); ++k) {
    const STATION& station = stations[k].station;
    const std::int64_t start_default =
        midnight(station.start_day, station.start_month, station.start_year);
    const auto index = static_cast<std::int32_t>(k + 1);
    const std::pair<HOURLY_VALUES*, std::int64_t> both[] = {{&hourly[k], hourly_step},
                                                            {&five_minute[k], five_minute_step}};
    for (const auto& [series, step] : both) {
      // Without a file the series covers the station's whole default period,
      // ready for imports.
      const bool on_file = file_exists(series->station_file_name());
      // The seconds of the given dates are used directly, so they must agree with the calendar
      // fields beforehand.
      const std::int64_t from = on_file && first ? first->seconds : start_default;
      const std::int64_t to = on_file && last ? last->seconds : end_default;
      // A copy, so the view passed on stays valid even if the call reassigns the series' own
      // directory.
      const std::string folder = series->directory;
      // This fixes the period and step and marks the steps missing, so it must come before the
      // file is read. From 01/01/2000 the default period is 21915 days: 525960 hourly steps or
      // 6311520 five-minute ones.
      series->init_hourly_values(folder, index, station, from, to, step);
      series->read_station_file_hourly_values();
    }
  }
}

void STATIONS::write_all_data_stations(std::optional<std::int32_t> selector) {
  const std::int32_t w = selector.value_or(-1);
  const bool all = w == -1;
  const bool hourly_too = all || w == 0 || w == 1;
  const bool five_minute_too = all || w == 0 || w == 2;
  for (std::size_t k = 0; k < stations.size(); ++k) {
    // Writing all ignores the modified flag, so stations that had no file get one too, filled with
    // missing steps if nothing was imported.
    if (hourly_too && (all || hourly[k].modified)) hourly[k].write_station_file_hourly_values();
    if (five_minute_too && (all || five_minute[k].modified))
      five_minute[k].write_station_file_hourly_values();
  }
}

// ---- Finding stations ------------------------------------------------------------------

std::int32_t STATIONS::find_station_stations(std::string_view first,
                                             std::string_view second) const {
  const std::string a = to_upper(clean_text(first));
  const std::string b = to_upper(clean_text(second));
  for (std::size_t k = 0; k < stations.size(); ++k) {
    if (titles_equal(stations[k].station, a, b)) return static_cast<std::int32_t>(k + 1);
  }
  // The parts are tried only after the whole list failed on full titles, so an exact match far
  // down wins over a partial one near the top. A blank second title fits any station here, leaving
  // the first to decide.
  const std::string part_a = to_upper(trim_blanks(first));
  const std::string part_b = to_upper(trim_blanks(second));
  for (std::size_t k = 0; k < stations.size(); ++k) {
    const STATION& s = stations[k].station;
    if (title_holds(s.title_1, part_a, true) && title_holds(s.title_2, part_b, false)) {
      return static_cast<std::int32_t>(k + 1);
    }
  }
  return station_not_found;
}

std::int32_t STATIONS::find_station_by_code_stations(std::int32_t code_) const {
  for (std::size_t k = 0; k < stations.size(); ++k)
    if (stations[k].station.code == code_) return static_cast<std::int32_t>(k + 1);
  return station_not_found;
}

// ---- Kinds and index lists ---------------------------------------------------------------

std::int32_t station_kind_from_code(std::int32_t code) {
  // The remainder keeps the code's sign: 1241 gives 41 and kind 3, while -1241 gives -41 and kind
  // 0.
  switch (code % 100) {
    case 2:
    case 92:
      return 1;
    case 15:
      return 2;
    case 11:
    case 41:
      return 3;
    default:
      return 0;
  }
}

std::int32_t station_kind_from_code(const STATION& station) {
  return station_kind_from_code(station.code);
}

void parse_index_ranges(INDEX_RANGES& target, std::string& text) {
  if (trim_blanks(text).empty()) return;
  // Filled apart from the target, so an item that does not convert leaves both target and text
  // unchanged.
  INDEX_RANGES parsed;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      const std::int32_t k = text_to_integer(item);
      parsed.ranges.push_back({k, k});
    } else {
      parsed.ranges.push_back(
          {text_to_integer(item.substr(0, dash)), text_to_integer(item.substr(dash + 1))});
    }
    // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing and
    // repeat the last item forever.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  parsed.count = static_cast<std::int32_t>(parsed.ranges.size());
  // The new ranges replace the old ones rather than adding to them.
  target = std::move(parsed);
  // Done last because the items are views into this text. The length is kept, and a second call
  // with the same text stops at the blank test.
  text.assign(text.size(), ' ');
}

}  // namespace vorozo
