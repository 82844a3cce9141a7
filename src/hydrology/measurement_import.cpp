/*
 * Turns measurement text of six layouts (kinds -1 to 4) into values of an hourly series. Kinds up
 * to 1 read a whole file, the others one line given by the caller. Each line goes into a
 * blank-padded copy that is cut from left to right while its fields are decoded, its date becomes
 * seconds, and the result goes to set_value_at_time_hourly_values. Misfits travel as LayoutError
 * until the import adds the file and line number or the line's text. Kind 3 also fills gaps back
 * to a shared anchor time and logs each fill in a binary file, which read_prev_records loads and
 * extract_prev_records filters by date.
 */
#include "hydrology/measurement_import.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/log_file.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

namespace vorozo {

// Time of the last kind 3 line that stored a value, and the far end of the next fill's
// interpolation. There is one for the whole program, not one per series, so the lines of a series
// belong together in one run, in time order.
std::atomic<std::int64_t> prev_anchor_time{0};

namespace {

// A line that does not fit its layout; the import says where.
struct LayoutError {
  std::string what;
};

// The working copy of a line: its first 512 characters, blank-padded.
// Cutting through position p blanks positions 1 to p, so that the next
// search starts after them.
class LineCopy {
 public:
  static constexpr std::size_t width = 512;

  // length_ keeps the length before padding, so that field can tell characters of the line from
  // blanks added here.
  explicit LineCopy(std::string_view line)
      : text_(line.substr(0, width)), length_(std::min(line.size(), width)) {
    text_.resize(width, ' ');
  }

  // Position (from 1) of the first c not cut; 0 when none.
  std::size_t find(char c) const {
    // Cut positions hold blanks, so searching from the start still finds the first c after the
    // cut. This works for any c but a blank.
    const std::size_t p = text_.find(c);
    return p == std::string::npos ? 0 : p + 1;
  }
  std::size_t require(char c, std::string_view field) const {
    const std::size_t p = find(c);
    if (p == 0)
      throw LayoutError{"no \"" + std::string(1, c) + "\" after the " + std::string(field)};
    return p;
  }
  // Positions first to last, which the line must reach.
  std::string field(std::size_t first, std::size_t last, std::string_view name) const {
    // Tested against length_ and not the padded width: a short line would otherwise yield blanks
    // instead of an error.
    if (first < 1 || last > length_) {
      throw LayoutError{"the line is too short for the " + std::string(name)};
    }
    return text_.substr(first - 1, last - first + 1);
  }
  // Everything before position p (the blanked cut included).
  std::string before(std::size_t p) const { return text_.substr(0, p - 1); }
  // The text before the next c, which is cut through.
  std::string take_before(char c, std::string_view field_name) {
    // The text keeps the blanks of earlier cuts in front. In "05/03/2021" the first call for "/"
    // returns "05" and the second returns three blanks and "03".
    const std::size_t p = require(c, field_name);
    std::string text = before(p);
    cut_through(p);
    return text;
  }
  // Everything not cut.
  std::string rest() const { return text_; }
  // Blanks rather than erases, so positions found before a cut stay valid after it. The limit to
  // width lets callers cut a fixed distance past a separator near the end of the copy.
  void cut_through(std::size_t p) { std::fill_n(text_.begin(), std::min(p, width), ' '); }

 private:
  std::string text_;
  std::size_t length_;
};

// Conversion errors become LayoutError here and in the two functions below, so the import has a
// single type to catch and the message names the field.
std::int32_t integer_field(std::string_view text, std::string_view name) {
  try {
    return text_to_integer(text);
  } catch (const ArgumentError& e) {
    throw LayoutError{"the " + std::string(name) + ": " + e.what()};
  }
}

double double_field(std::string_view text, std::string_view name) {
  try {
    return text_to_double(text);
  } catch (const ArgumentError& e) {
    throw LayoutError{"the " + std::string(name) + ": " + e.what()};
  }
}

float real_field(std::string_view text, std::string_view name) {
  try {
    return text_to_real(text);
  } catch (const ArgumentError& e) {
    throw LayoutError{"the " + std::string(name) + ": " + e.what()};
  }
}

// A value written with a decimal comma: left-adjusted, at most 20
// characters, its first "," a ".".
float comma_value(std::string_view text) {
  std::string v(trim_blanks(text).substr(0, 20));
  if (const auto comma = v.find(','); comma != std::string::npos) v[comma] = '.';
  return real_field(v, "value");
}

// The seconds of a date, its fields carried (hour 24 is the next day's 0).
std::int64_t seconds_of(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                        std::int32_t minute) {
  // The range test must come before the narrowing casts, where a month of 300 would silently
  // become 44. It only guards the storage types and does not check the calendar.
  const auto fits8 = [](std::int32_t v) { return v >= -128 && v <= 127; };
  if (!fits8(month) || !fits8(day) || !fits8(hour) || !fits8(minute) || year < -32768 ||
      year > 32767) {
    throw LayoutError{"a date field out of range"};
  }
  DATE_TIME d;
  d.year = static_cast<std::int16_t>(year);
  d.month = static_cast<std::int8_t>(month);
  d.day = static_cast<std::int8_t>(day);
  d.hour = static_cast<std::int8_t>(hour);
  d.minute = static_cast<std::int8_t>(minute);
  d.to_seconds_date_time();
  return d.seconds;
}

struct DatedValue {
  std::int64_t time = 0;
  float value = 0.0f;
};

// Kinds 0 and -1: "dd/mm/yyyy hh:mm;" then the value.
DatedValue parse_day_month_year(LineCopy& t, std::int32_t kind) {
  const std::int32_t day = integer_field(t.take_before('/', "day"), "day");
  const std::int32_t month = integer_field(t.take_before('/', "month"), "month");
  // The hour's ":" anchors the rest, as nothing but a blank closes the year. In "05/03/2021
  // 14:30;" k is 14: the year is what stands before position 11, the cut through 10 removes it,
  // and positions 12 and 13 leave hour 14. A k below 5 would leave no room for a year and could
  // wrap the unsigned subtraction.
  const std::size_t k = t.require(':', "hour");
  if (k < 5) throw LayoutError{"no year before the hour"};
  const std::int32_t year = integer_field(t.before(k - 3), "year");
  t.cut_through(k - 4);
  const std::int32_t hour = integer_field(t.before(k), "hour");
  const std::int32_t minute = integer_field(t.field(k + 1, k + 2, "minute"), "minute");
  t.cut_through(k + 2);
  t.cut_through(t.require(';', "date"));
  // Kind -1 has one more field between date and value, and its value runs to the end of the line.
  // Kind 0 needs a ";" after the value.
  if (kind == -1) t.cut_through(t.require(';', "second field"));
  const float value = kind == 0 ? comma_value(t.take_before(';', "value")) : comma_value(t.rest());
  return {seconds_of(year, month, day, hour, minute), value};
}

// Kind 1: "dd/mm/yyyy", two characters, "hh,value".
DatedValue parse_hour_comma(LineCopy& t) {
  const std::int32_t day = integer_field(t.take_before('/', "day"), "day");
  const std::size_t j = t.require('/', "month");
  const std::int32_t month = integer_field(t.before(j), "month");
  const std::int32_t year = integer_field(t.field(j + 1, j + 4, "year"), "year");
  // Removes the four digits of the year and the two characters after it, so that only the hour is
  // left before the comma.
  t.cut_through(j + 6);
  const std::int32_t hour = integer_field(t.take_before(',', "hour"), "hour");
  // That comma separates hour and value, so the value is read as it stands, without comma_value's
  // replacement.
  const float value = real_field(t.rest(), "value");
  return {seconds_of(year, month, day, hour, 0), value};
}

// A date "yyyy-mm-dd hh:mm" of kind 3; the cut ends nine characters after
// the hour's ":".
std::int64_t parse_dashed_date(LineCopy& t) {
  const std::int32_t year = integer_field(t.take_before('-', "year"), "year");
  const std::size_t j = t.require('-', "month");
  const std::int32_t month = integer_field(t.before(j), "month");
  const std::int32_t day = integer_field(t.field(j + 1, j + 2, "day"), "day");
  t.cut_through(j + 3);
  const std::size_t k = t.require(':', "hour");
  const std::int32_t hour = integer_field(t.before(k), "hour");
  const std::int32_t minute = integer_field(t.field(k + 1, k + 2, "minute"), "minute");
  // The ";" that closes the date has to lie within these nine characters, because the caller takes
  // the value up to the next ";" it finds.
  t.cut_through(k + 9);
  return seconds_of(year, month, day, hour, minute);
}

void skip_fields(LineCopy& t, int n) {
  // Each cut takes one ";" with it, so an empty field between two separators counts as a field.
  for (int i = 0; i < n; ++i) t.cut_through(t.require(';', "skipped field"));
}

std::uint8_t code_of_flag(std::int32_t flag) {
  return flag != 0 ? status_protected : status_measured;
}

// Written field by field at offsets 0, 8, 12 and 16, so struct padding never reaches the file.
// read_prev_records loads from the same offsets; change both together.
void append_prev_record(BinaryFile& file, const PREV_RECORD& r) {
  unsigned char raw[PREV_RECORD::size];
  binary::store<std::int64_t>(raw, r.time);
  binary::store<float>(raw + 8, r.value);
  binary::store<std::int32_t>(raw + 12, r.kind);
  binary::store<std::int64_t>(raw + 16, r.second_time);
  file.write_bytes(raw, sizeof raw);
}

// Closes the restore log an import opened, also when the import fails.
class RestoreLogScope {
 public:
  explicit RestoreLogScope(HOURLY_VALUES& series) : series_(series) {
    series_.open_restore_log_hourly_values();
  }
  ~RestoreLogScope() {
    if (!closed_) {
      // An exception leaving a destructor during unwinding would end the program, so an Error from
      // closing is dropped here.
      try {
        series_.close_restore_log_hourly_values();
      } catch (const Error&) {
        // The import's own failure is the one reported.
      }
    }
  }
  void close() {
    // Set before closing, so that a close that throws is not tried again by the destructor.
    closed_ = true;
    series_.close_restore_log_hourly_values();
  }
  RestoreLogScope(const RestoreLogScope&) = delete;
  RestoreLogScope& operator=(const RestoreLogScope&) = delete;

 private:
  HOURLY_VALUES& series_;
  bool closed_ = false;
};

}  // namespace

std::string HOURLY_VALUES::prev_file_name() const {
  return concat_clean_texts(directory, integer_to_text(code)) + "_prev.bin";
}

// file_name and code_ serve only kinds -1 to 1, line only kinds 2 to 4. Kinds 2 and 4 take the
// status from the line's flag, kind 3 from its marker. A kind outside -1 to 4 does nothing.
void HOURLY_VALUES::import_measurements_hourly_values(std::int32_t kind, std::string_view file_name,
                                                      std::uint8_t code_, std::string_view line) {
  if (kind < -1 || kind > 4) return;

  if (kind <= 1) {
    const std::string name = clean_text(file_name);
    series_log().write_to_file("Importation du fichier " + name);
    RestoreLogScope restore(*this);
    ftn::ListReader reader = ftn::ListReader::from_file(name);
    std::string text;
    // The first line is passed over unread, as a heading.
    reader.skip_line();
    while (reader.read_line(text)) {
      if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
      LineCopy t(text);
      DatedValue dv;
      try {
        dv = kind == 1 ? parse_hour_comma(t) : parse_day_month_year(t, kind);
      } catch (const LayoutError& e) {
        throw FileContentError(name, reader.line_number(), e.what);
      }
      // A missing value is still stored, but with the missing status in place of the caller's
      // code. Lines ahead of a bad one have already been stored when the error is thrown.
      const std::uint8_t c = dv.value == missing_station_value ? status_missing : code_;
      set_value_at_time_hourly_values(dv.time, dv.value, c);
    }
    // Closed explicitly so that a failure to close reaches the caller, which the destructor would
    // swallow.
    restore.close();
    return;
  }

  const auto refuse = [&line](const LayoutError& e) -> ArgumentError {
    return ArgumentError("import of the line \"" + std::string(line) + "\": " + e.what);
  };

  if (kind == 2 || kind == 4) {
    LineCopy t(line);
    std::int64_t first = 0;
    std::int64_t spacing = 0;
    std::uint8_t c = status_measured;
    std::array<double, 24> read{};
    std::size_t n = 0;
    // The whole line is decoded before a value is set, so a line that does not fit leaves the
    // series as it was.
    try {
      if (kind == 2) {
        skip_fields(t, 3);
        const std::int32_t day = integer_field(t.take_before('/', "day"), "day");
        const std::size_t j = t.require('/', "month");
        const std::int32_t month = integer_field(t.before(j), "month");
        const std::int32_t year = integer_field(t.field(j + 1, j + 4, "year"), "year");
        t.cut_through(j + 5);
        // The 24 values belong to hours 1 to 24; the last one, at first + 23 * 3600, falls on hour
        // 0 of the next day.
        first = seconds_of(year, month, day, 1, 0);
        spacing = 3600;
        n = 24;
      } else {
        skip_fields(t, 1);
        const std::int32_t year = integer_field(t.take_before('/', "year"), "year");
        const std::size_t j = t.require('/', "month");
        const std::int32_t month = integer_field(t.before(j), "month");
        const std::int32_t day = integer_field(t.field(j + 1, j + 2, "day"), "day");
        const std::int32_t hour = integer_field(t.field(j + 4, j + 5, "hour"), "hour");
        // Takes the hour and the one character after it, leaving the flag as the next field.
        t.cut_through(j + 6);
        first = seconds_of(year, month, day, hour, 0);
        // Twelve values five minutes apart: a line for hour 14 covers 14:00 to 14:55.
        spacing = 300;
        n = 12;
      }
      c = code_of_flag(integer_field(t.take_before(';', "flag"), "flag"));
      for (std::size_t i = 0; i < n; ++i) {
        read[i] = double_field(t.take_before(';', "value " + std::to_string(i + 1)),
                               "value " + std::to_string(i + 1));
      }
    } catch (const LayoutError& e) {
      throw refuse(e);
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Unlike the file kinds, a missing value is skipped here, and whatever the series holds at
      // that time stays.
      if (read[i] == missing_dated_value) continue;
      set_value_at_time_hourly_values(first + static_cast<std::int64_t>(i) * spacing, read[i], c);
    }
    return;
  }

  // kind 3
  BinaryFile prev(prev_file_name(), BinaryFile::Mode::append);
  LineCopy t(line);
  std::int64_t time = 0;
  std::int64_t second_time = 0;
  double value = 0.0;
  std::string marker;
  try {
    skip_fields(t, 2);
    time = parse_dashed_date(t);
    value = double_field(t.take_before(';', "value"), "value");
    skip_fields(t, 2);
    const std::size_t end = t.find(';');
    // The marker may be the last field, without a ";" after it; then end is 0 and the rest of the
    // line is taken.
    const std::string field = end == 0 ? t.rest() : t.before(end);
    marker = std::string(trim_blanks(field).substr(0, 2));
    // Padding to two characters turns a lone "O" into "O ", so the comparison below does not
    // accept a longer word that starts with O.
    marker.resize(2, ' ');
    if (marker == "FF" || marker == "FO") {
      if (end == 0) throw LayoutError{"no second date after the marker"};
      t.cut_through(end);
      second_time = parse_dashed_date(t);
    }
  } catch (const LayoutError& e) {
    throw refuse(e);
  }
  if (marker == "O ") {
    set_value_at_time_hourly_values(time, value, status_measured);
    prev_anchor_time = time;
  } else if (marker == "FF" || marker == "FO") {
    const bool closed = marker == "FF";
    set_value_at_time_hourly_values(time, value, closed ? status_fill : status_opened_fill);
    // Must run before the anchor moves: it fills between this value and the previous anchor. A
    // marker other than the three handled here stores nothing and leaves the anchor alone.
    interpolate_between_dates_hourly_values(time, prev_anchor_time.load());
    prev_anchor_time = time;
    append_prev_record(prev, {time, static_cast<float>(value), closed ? 2 : 1, second_time});
  }
  prev.close();
}

// ---- The prev file ----------------------------------------------------------------

void read_prev_records(PREV_RECORDS& target, std::string_view directory, std::string_view name) {
  const std::string_view d = trim_blanks(directory);
  const std::string_view f = trim_blanks(name);
  // The two texts are joined without a separator, so directory must bring its own at the end.
  BinaryFile file(std::string(d) + std::string(f), BinaryFile::Mode::read);
  // The division drops an incomplete record at the end: a file two and a half records long gives
  // 2.
  const std::uint64_t n = file.size_at_open() / PREV_RECORD::size;
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    throw FileContentError(file.path(), 0, "more records than a list holds");
  }
  std::vector<unsigned char> raw(n * PREV_RECORD::size);
  file.read_bytes_at(0, raw.data(), raw.size());
  std::vector<PREV_RECORD> records(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* p = raw.data() + i * PREV_RECORD::size;
    records[i] = {binary::load<std::int64_t>(p), binary::load<float>(p + 8),
                  binary::load<std::int32_t>(p + 12), binary::load<std::int64_t>(p + 16)};
  }
  // The target changes only once everything has been read, so a failed read leaves its former
  // contents.
  target.directory = std::string(d);
  target.name = std::string(f);
  target.count = static_cast<std::int32_t>(n);
  target.records = std::move(records);
}

void extract_prev_records(const PREV_RECORDS& source, TimeValueRows& rows, std::int32_t& found,
                          std::optional<DATE_TIME> first, std::optional<DATE_TIME> last) {
  // rows gets as many entries as the source whatever the bounds, and those past the matches stay
  // zero. found is written only when a bound is given.
  rows.assign(source.records.size(), {0.0, 0.0});
  if (!first && !last) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i] = {static_cast<double>(source.records[i].time), source.records[i].value};
    }
    return;
  }
  // The bounds use the seconds already stored in the dates, so these must have been computed
  // beforehand. Both ends are included: times 100, 200 and 300 with bounds 200 and 300 give found
  // = 2 and a last row of zeros. A missing first bound counts as second 0.
  const std::int64_t t1 = first ? first->seconds : 0;
  const std::int64_t t2 = last ? last->seconds : std::numeric_limits<std::int64_t>::max();
  found = 0;
  for (const PREV_RECORD& r : source.records) {
    if (r.time < t1 || r.time > t2) continue;
    rows[static_cast<std::size_t>(found)] = {static_cast<double>(r.time), r.value};
    ++found;
  }
}

}  // namespace vorozo
