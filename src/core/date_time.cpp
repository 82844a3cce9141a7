/*
 * Converts between calendar fields and a single count of seconds, and reads, writes and counts
 * with dates on that basis. The fields and seconds are two copies of one moment: parsing and file
 * reading fill the fields and then call to_seconds_date_time, while arithmetic changes seconds and
 * then calls from_seconds_date_time. Code that sets fields directly must call to_seconds_date_time
 * before adding time or comparing dates, since those work on seconds alone. Current times come
 * from the local time of current_clock().
 */
#include "core/date_time.hpp"

#include "core/binary_file.hpp"
#include "core/calendar.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace {

using calendar::floor_div;
using calendar::floor_mod;
using calendar::seconds_per_day;

// Pads on the left for the compact form: 7 gives "07", 12 stays "12".
std::string two_digits(int value) {
  std::string text = value < 10 ? "0" : "";
  return text + integer_to_text(value);
}

// Counts values at both ends of the span, hence the + 1: a span of 3600 with step 600 gives 7. A
// partial last step is dropped, so 3599 gives 6. The zero check must come before the division.
std::int32_t checked_step_count(std::int64_t span, std::int64_t step, const char* who) {
  if (step == 0) throw ArgumentError(std::string(who) + ": the step is 0");
  return static_cast<std::int32_t>(span / step + 1);
}

// Never returns, so read_date_file can call it after a failed read without further branching. The
// reported line is the one after the reader's current line.
[[noreturn]] void short_date_file(const ftn::ListReader& reader) {
  throw FileContentError(reader.source(), reader.line_number() + 1,
                         "the date file ends before its seven lines");
}

}  // namespace

// ---- DATE_TIME --------------------------------------------------------------

void DATE_TIME::to_seconds_date_time() {
  // Months outside 1 to 12 carry into the year: month 0 gives m0 = -1, so the year drops by one
  // and m becomes 12; month 13 becomes January of the next year. Only seconds is updated, the
  // fields keep their values.
  const std::int64_t m0 = std::int64_t{month} - 1;
  const std::int64_t y = std::int64_t{year} + floor_div(m0, 12);
  const int m = static_cast<int>(floor_mod(m0, 12)) + 1;
  const std::int64_t days = calendar::days_from_civil(y, m, day);
  seconds = days * seconds_per_day + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

void DATE_TIME::from_seconds_date_time() {
  // Floored division keeps the time of day non-negative before day zero as well: seconds = -1
  // gives 23:59:59 on day -1, where plain division would give negative parts.
  const std::int64_t s = floor_mod(seconds, 60);
  const std::int64_t mi = floor_mod(seconds, 3600) / 60;
  const std::int64_t h = floor_mod(seconds, seconds_per_day) / 3600;
  const calendar::CivilDate date = calendar::civil_from_days(floor_div(seconds, seconds_per_day));
  hour = static_cast<std::int8_t>(h);
  minute = static_cast<std::int8_t>(mi);
  second = static_cast<std::int8_t>(s);
  year = static_cast<std::int16_t>(date.year);
  month = static_cast<std::int8_t>(date.month);
  day = static_cast<std::int8_t>(date.day);
}

// Splits the texts at the separators found by count_date_separators. A date without a separator
// leaves the date fields unchanged, and so does a time without one for the time fields; a missing
// time sets midnight. year_first affects the date only.
void DATE_TIME::parse_date_time(std::string_view date, std::optional<std::string_view> time,
                                bool year_first) {
  int f = 0;
  int l = 0;
  const auto parts = [](std::string_view text, int first, int last, std::int32_t& a,
                        std::int32_t& b, std::int32_t& c) {
    // The positions count from 1, as count_date_separators returns them. For "12/03/2020" they are
    // 3 and 6, so f0 = 2 and l0 = 5, and the pieces are "12", "03" and "2020". With a single
    // separator both positions are equal and there is no middle piece, so b is 0.
    const std::size_t f0 = static_cast<std::size_t>(first - 1);
    const std::size_t l0 = static_cast<std::size_t>(last - 1);
    a = text_to_integer(text.substr(0, f0));
    b = first == last ? 0 : text_to_integer(text.substr(f0 + 1, l0 - f0 - 1));
    c = text_to_integer(text.substr(l0 + 1));
  };
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  const int k = count_date_separators(date, f, l);
  if (k > 0) {
    parts(date, f, l, a, b, c);
    if (k == 1) {
      // a: before the separator, c: after it
      year = static_cast<std::int16_t>(year_first ? a : c);
      month = static_cast<std::int8_t>(year_first ? c : a);
      // A date of month and year alone stands for the first day of that month.
      day = 1;
    } else if (year_first) {
      year = static_cast<std::int16_t>(a);
      month = static_cast<std::int8_t>(b);
      day = static_cast<std::int8_t>(c);
    } else {
      day = static_cast<std::int8_t>(a);
      month = static_cast<std::int8_t>(b);
      year = static_cast<std::int16_t>(c);
    }
  }
  if (time) {
    const int kt = count_date_separators(*time, f, l);
    if (kt > 0) {
      parts(*time, f, l, a, b, c);
      hour = static_cast<std::int8_t>(a);
      if (kt == 1) {
        minute = static_cast<std::int8_t>(c);
        second = 0;
      } else {
        minute = static_cast<std::int8_t>(b);
        second = static_cast<std::int8_t>(c);
      }
    }
  } else {
    hour = minute = second = 0;
  }
  to_seconds_date_time();
}

// Copies the fields and seconds as they stand, without deriving either from the other; day_of_year
// is not copied.
void DATE_TIME::assign_date_time(const DATE_TIME& other) {
  hour = other.hour;
  minute = other.minute;
  second = other.second;
  day = other.day;
  month = other.month;
  year = other.year;
  seconds = other.seconds;
}

// Starts from seconds, not from the fields, and then rewrites the fields, so a carry reaches
// minutes, days, months and years.
void DATE_TIME::add_seconds_date_time(std::int64_t n) {
  seconds += n;
  from_seconds_date_time();
}

void DATE_TIME::add_steps_date_time(std::int32_t n, std::int32_t step) {
  // The product is formed in 64 bits: 100,000 steps of 86,400 s exceed the 32-bit range.
  add_seconds_date_time(std::int64_t{n} * step);
}

void DATE_TIME::day_of_year_date_time() {
  // A month outside 1 to 12 is treated as January, so the result is then just the day. For 1 March
  // 2024 the months before add 31 + 29 = 60, giving 61.
  const int m = month >= 1 && month <= 12 ? month : 1;
  // The days of the months before m, then the day itself.
  const std::int64_t before =
      calendar::days_from_civil(year, m, 1) - calendar::days_from_civil(year, 1, 1);
  day_of_year = static_cast<std::int16_t>(day + before);
}

// For 5 March 2024, 07:08:09, the compact form is "20240305070809" and ignores the separator; the
// other form with '-' is "5-3-2024_7-8-9", day first and without padding.
std::string DATE_TIME::format_date_time(bool with_time, char separator, bool compact) const {
  std::string text;
  if (compact) {
    text = integer_to_text(year) + two_digits(month) + two_digits(day);
    if (with_time) text += two_digits(hour) + two_digits(minute) + two_digits(second);
  } else {
    text = integer_to_text(day) + separator + integer_to_text(month) + separator +
           integer_to_text(year);
    if (with_time)
      text += "_" + integer_to_text(hour) + separator + integer_to_text(minute) + separator +
              integer_to_text(second);
  }
  if (text.size() > 21) text.resize(21);
  return text;
}

// Appends seven records to text without clearing it: a readable stamp, then the six numbers in the
// order read_date_file expects. Changing the order here means changing it there.
void DATE_TIME::write_date_file(std::string& text) const {
  const auto line = [&text](const std::string& record) {
    text += record;
    text += '\n';
  };
  line(ftn::list_record(pad_text(format_date_time(true, '-', true), 21)));
  line(ftn::list_record(year));
  line(ftn::list_record(month));
  line(ftn::list_record(day));
  line(ftn::list_record(hour));
  line(ftn::list_record(minute));
  line(ftn::list_record(second));
}

void DATE_TIME::write_date_file(std::string_view directory, std::string_view name) const {
  std::string text;
  write_date_file(text);
  write_text_file(date_file_name(directory, name), text);
}

void DATE_TIME::read_date_file(ftn::ListReader& reader) {
  // The stamp line is read only to move past it; the date comes from the six numbers that follow.
  // If one is missing, the exception leaves the fields read so far stored and seconds not yet
  // recomputed.
  std::string first_line;
  if (!reader.read_line(first_line)) short_date_file(reader);
  if (!reader.read(year)) short_date_file(reader);
  if (!reader.read(month)) short_date_file(reader);
  if (!reader.read(day)) short_date_file(reader);
  if (!reader.read(hour)) short_date_file(reader);
  if (!reader.read(minute)) short_date_file(reader);
  if (!reader.read(second)) short_date_file(reader);
  to_seconds_date_time();
}

void DATE_TIME::read_date_file(std::string_view directory, std::string_view name) {
  ftn::ListReader reader = ftn::ListReader::from_file(date_file_name(directory, name));
  read_date_file(reader);
}

std::string date_file_name(std::string_view directory, std::string_view name) {
  return concat_clean_texts(concat_path(directory, name), ".date");
}

// ---- INTERVAL ---------------------------------------------------------------

std::int64_t INTERVAL::count_steps_interval(std::int64_t step) const {
  if (step == 0) throw ArgumentError("count_steps_interval: the step is 0");
  // Counts whole steps, not values: 3600 s with step 600 gives 6, one less than
  // count_values_between_dates returns for the same two dates.
  return (end.seconds - start.seconds) / step;
}

// ---- Free operations --------------------------------------------------------

int count_date_separators(std::string_view text, int& first, int& last) {
  first = 0;
  last = 0;
  // The first kind of separator present, tried in this order, decides the result and other kinds
  // are ignored. Two or more of that kind return 2, with first and last marking the outermost
  // ones; none returns 0 with both positions 0.
  for (const char sep : {'/', '-', ':'}) {
    const auto f = text.find(sep);
    if (f == std::string_view::npos) continue;
    first = static_cast<int>(f) + 1;
    last = static_cast<int>(text.rfind(sep)) + 1;
    return first == last ? 1 : 2;
  }
  return 0;
}

std::int32_t count_values_between_dates(const DATE_TIME& first, const DATE_TIME& second,
                                        std::int32_t step) {
  return checked_step_count(second.seconds - first.seconds, step, "count_values_between_dates");
}

std::int32_t count_values_between(std::int64_t a, std::int64_t b, std::int32_t step) {
  return checked_step_count(b - a, step, "count_values_between");
}

bool is_leap_year(std::int16_t year) {
  return calendar::is_leap_year(year);
}

// The numbers are not padded, so the length varies: 5 March 2024, 07:08:09 gives "202435-789".
std::string now_stamp_text() {
  const LocalDateTime t = current_clock().local_now();
  return integer_to_text(t.year) + integer_to_text(t.month) + integer_to_text(t.day) + "-" +
         integer_to_text(t.hour) + integer_to_text(t.minute) + integer_to_text(t.second);
}

DATE_TIME now_date_time_record() {
  // The clock is read once, so that all fields belong to the same moment.
  const LocalDateTime t = current_clock().local_now();
  DATE_TIME now;
  now.year = static_cast<std::int16_t>(t.year);
  now.month = static_cast<std::int8_t>(t.month);
  now.day = static_cast<std::int8_t>(t.day);
  now.hour = static_cast<std::int8_t>(t.hour);
  now.minute = static_cast<std::int8_t>(t.minute);
  now.second = static_cast<std::int8_t>(t.second);
  now.to_seconds_date_time();
  return now;
}

std::int64_t now_date_time() {
  return now_date_time_record().seconds;
}

// Every number is zero-filled to its width: on 5 March 2024, p = 7 and q = 12 give
// "KVT202403050712".
std::string make_dated_identifier(std::int32_t p, std::int32_t q) {
  const LocalDateTime t = current_clock().local_now();
  std::string id = "KVT";
  ftn::append_integer(id, t.year, 4, 4);
  ftn::append_integer(id, t.month, 2, 2);
  ftn::append_integer(id, t.day, 2, 2);
  ftn::append_integer(id, p, 2, 2);
  ftn::append_integer(id, q, 2, 2);
  return id;
}

// Leaves out the day and takes a third number instead, so the layout keeps the same widths: in
// March 2024 the values 1, 2 and 3 give "KVT202403010203".
std::string make_dated_identifier_month(std::int32_t p, std::int32_t q, std::int32_t r) {
  const LocalDateTime t = current_clock().local_now();
  std::string id = "KVT";
  ftn::append_integer(id, t.year, 4, 4);
  ftn::append_integer(id, t.month, 2, 2);
  ftn::append_integer(id, p, 2, 2);
  ftn::append_integer(id, q, 2, 2);
  ftn::append_integer(id, r, 2, 2);
  return id;
}

}  // namespace vorozo
