// Calendar dates and times with their count of seconds since
// 1970-01-01 00:00:00, intervals, the ".date" file, and dated identifiers.
// Local civil time in the proleptic Gregorian calendar; no time zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorozo {

namespace ftn {
class ListReader;
}

class DATE_TIME {
 public:
  std::int8_t hour = 0;
  std::int8_t minute = 0;
  std::int8_t second = 0;
  std::int8_t day = 0;
  std::int8_t month = 0;
  std::int16_t year = 0;
  std::int64_t seconds = 0;  // since 1970-01-01 00:00:00
  std::int16_t day_of_year = 0;

  // Seconds from the calendar fields. A month outside 1-12 carries into the
  // year; a day past the month's end runs into the following days.
  void to_seconds_date_time();
  // Calendar fields from the seconds.
  void from_seconds_date_time();

  // Fields from a date text (day/month/year, month/year, or with year_first
  // year/month/day and year/month; "/", "-" or ":" as separators) and a time
  // text (hour:minute:second or hour:minute); then the seconds. A date text
  // without separators keeps the date; no time text means 00:00:00.
  void parse_date_time(std::string_view date, std::optional<std::string_view> time = std::nullopt,
                       bool year_first = false);
  // Copies everything but the day of year.
  void assign_date_time(const DATE_TIME& other);
  void add_seconds_date_time(std::int64_t n);
  void add_steps_date_time(std::int32_t n, std::int32_t step);
  void day_of_year_date_time();

  // Plain: day, month and year (then "_", hour, minute and second) without
  // padding, joined by the separator: "5-3-2021_9-7-3". Compact: yyyymmdd
  // (then hhmmss), zero-padded: "20210305090703". At most 21 characters.
  std::string format_date_time(bool with_time, char separator = '-', bool compact = false) const;

  // The ".date" file: folder/name.date. IoError when it cannot be written.
  void write_date_file(std::string_view directory, std::string_view name) const;
  // Appends the ".date" lines to an open text.
  void write_date_file(std::string& text) const;
  // Reads the ".date" file, then the seconds. IoError when it cannot be
  // read, FileContentError when it is short or malformed.
  void read_date_file(std::string_view directory, std::string_view name);
  void read_date_file(ftn::ListReader& reader);
};

// The ".date" file of a folder and a name: the folder joined with the name,
// followed by ".date".
std::string date_file_name(std::string_view directory, std::string_view name);

class INTERVAL {
 public:
  DATE_TIME start;
  DATE_TIME end;

  // Whole steps from start to end, truncated toward zero. ArgumentError for
  // a zero step.
  std::int64_t count_steps_interval(std::int64_t step) const;
};

// Separators of a date or time text: the first and last "/" (else "-", else
// ":"), as positions from 1 (0 when none). Returns 0, 1 or 2 (two or more).
int count_date_separators(std::string_view text, int& first, int& last);

// (second - first) / step + 1, the difference taken in 64 bits.
// ArgumentError for a zero step.
std::int32_t count_values_between_dates(const DATE_TIME& first, const DATE_TIME& second,
                                        std::int32_t step);
std::int32_t count_values_between(std::int64_t a, std::int64_t b, std::int32_t step);

bool is_leap_year(std::int16_t year);

// Current local date and time: "202135-973" for 09:07:03 on 5 March 2021.
std::string now_stamp_text();
// Seconds since 1970 of the current local date and time.
std::int64_t now_date_time();
DATE_TIME now_date_time_record();

// "KVT", year (4 digits), month, day, p and q (2 digits each), zero-padded;
// asterisks for a number that does not fit.
std::string make_dated_identifier(std::int32_t p, std::int32_t q);
// "KVT", year, month, p, q and r.
std::string make_dated_identifier_month(std::int32_t p, std::int32_t q, std::int32_t r);

}  // namespace vorozo
