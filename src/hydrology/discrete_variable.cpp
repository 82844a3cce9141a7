/*
 * Reads, writes, refines and queries values at a fixed step, and builds such a series from a
 * station's values. Dates reach values through index_of_time, whose 1-based result may lie outside
 * the series, so the reader by date and the writer bound it themselves. Reading a file brings in
 * no step, and without a step the writer takes the whole series while a query by date finds
 * nothing. The station conversion sets the step and dates itself.
 */
#include "hydrology/discrete_variable.hpp"

#include <algorithm>
#include <limits>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "hydrology/station_series.hpp"

namespace vorozo {

namespace {

// The count is a 32-bit integer, so totals are computed in 64 bits and held to this limit before
// they are narrowed.
constexpr std::int64_t most_values = std::numeric_limits<std::int32_t>::max();

// The conversion takes no argument, so the seconds have to be set before it is called.
DATE_TIME date_of(std::int64_t seconds) {
  DATE_TIME d;
  d.seconds = seconds;
  d.from_seconds_date_time();
  return d;
}

// n values of one free-format read, over as many lines as they take. A
// count the rest of the file cannot back is refused before memory is taken.
std::vector<double> read_values(ftn::ListReader& reader, std::int32_t n) {
  std::vector<double> values;
  if (n <= 0) return values;
  const auto refuse = [&](const std::string& what) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           std::to_string(n) + " values announced, " + what);
  };
  if (!reader.begin_statement()) refuse("the file ends before them");
  // A value takes a character and a separator, also in a repeat group.
  if (static_cast<std::size_t>(n) > (reader.characters_left() + 1) / 2) {
    // With 5 characters left the bound is (5 + 1) / 2 = 3 values, the last one needing no
    // separator.
    refuse("more than the rest of the file can hold");
  }
  // The bound above is only an upper limit: "1.25 2.5" has 8 characters and passes for 4 values,
  // yet gives 2.
  if (const std::int64_t held = reader.count_values(n); held < n) {
    refuse("the file gives " + std::to_string(held));
  }
  values.resize(static_cast<std::size_t>(n));
  for (double& v : values) reader.read_item(v);
  reader.end_statement();
  return values;
}

}  // namespace

// With a step of 3600 s, a time 7199 s after the start gives 7199 / 3600 + 1 = 2, and 7200 s gives
// 3.
std::int64_t DISCRETE_VARIABLE::index_of_time(std::int64_t seconds) const noexcept {
  if (step <= 0) return 0;
  __extension__ typedef __int128 Wide;
  // The difference of two 64-bit times can overflow 64 bits, hence the wide type; the clamp makes
  // the result fit again.
  const Wide i = (Wide{seconds} - start.seconds) / step + 1;
  return static_cast<std::int64_t>(
      std::clamp<Wide>(i, -1, Wide{std::numeric_limits<std::int64_t>::max()}));
}

void DISCRETE_VARIABLE::read_discrete_variable(std::string_view file_name) {
  ftn::ListReader reader = ftn::ListReader::from_file(clean_text(file_name));
  std::int32_t n = 0;
  if (!reader.read(n)) {
    throw FileContentError(reader.source(), 1, "no count of values: the file is empty");
  }
  // Assigned only after the whole read has succeeded: a refused file leaves the old values and
  // count in place.
  values = read_values(reader, n);
  count = n;
}

void DISCRETE_VARIABLE::write_discrete_variable(std::string_view file_name,
                                                const std::optional<INTERVAL>& period) const {
  const auto size = static_cast<std::int64_t>(values.size());
  std::int64_t i1 = 1;
  std::int64_t i2 = size;
  // A series without a step (as read from its file) is written whole.
  if (step > 0) {
    i1 = index_of_time(period ? period->start.seconds : start.seconds);
    i2 = index_of_time(period ? period->end.seconds : end.seconds);
  }
  i1 = std::max<std::int64_t>(i1, 1);
  // The end of a series made from a station lies one step past its last value, at index size + 1,
  // and is cut here. A period beyond the values leaves i2 below i1, and the file then holds just
  // the count 0.
  i2 = std::min(i2, size);
  const std::int64_t n = std::max<std::int64_t>(i2 - i1 + 1, 0);
  TextFileWriter file(clean_text(file_name));
  file.write_line(ftn::list_record(static_cast<std::int32_t>(n)));
  for (std::int64_t i = i1; i <= i2; ++i) {
    file.write_line(ftn::list_record(values[static_cast<std::size_t>(i) - 1]));
  }
  file.close();
}

DISCRETE_VARIABLE DISCRETE_VARIABLE::refine_discrete_variable(std::int32_t k) const {
  if (k < 1) {
    throw ArgumentError("refine_discrete_variable: the factor must be at least 1, not " +
                        integer_to_text(k));
  }
  DISCRETE_VARIABLE fine;
  fine.start = start;
  fine.end = end;
  fine.step = step / k;
  const auto n = static_cast<std::int64_t>(values.size());
  if (n == 0) return fine;
  // Three values refined by 4 give 2 * 4 + 1 = 9: the last value has no interval after it.
  const std::int64_t total = (n - 1) * k + 1;
  if (total > most_values) {
    throw ArgumentError("refine_discrete_variable: " + std::to_string(total) +
                        " values, more than a series holds");
  }
  fine.count = static_cast<std::int32_t>(total);
  fine.values.resize(static_cast<std::size_t>(total));
  // Stops before the last value, which has no successor and is copied below. For k = 4, i = 6
  // gives j = 1 and x = 0.25, so 0.75 of values[1] plus 0.25 of values[2].
  for (std::int64_t i = 1; i < total; ++i) {
    const std::int64_t j = (i - 1) / k;
    const double x = static_cast<double>((i - 1) % k) / k;
    const double after = values[static_cast<std::size_t>(j) + 1];  // j + 1 < n
    fine.values[static_cast<std::size_t>(i) - 1] =
        after * x + (1.0 - x) * values[static_cast<std::size_t>(j)];
  }
  fine.values.back() = values.back();
  return fine;
}

double DISCRETE_VARIABLE::value_at_date_discrete_variable(const DATE_TIME& date) const {
  const std::int64_t i = index_of_time(date.seconds);
  // Index 0, from a series without a step, also ends here.
  if (i < 1 || i > static_cast<std::int64_t>(values.size())) return missing_dated_value;
  return values[static_cast<std::size_t>(i) - 1];
}

bool DISCRETE_VARIABLE::is_missing_at_date_discrete_variable(const DATE_TIME& date) const {
  // Exact comparison works because the marker is returned as stored; a stored value equal to it
  // counts as missing too.
  return value_at_date_discrete_variable(date) == missing_dated_value;
}

// ---- From a station series ---------------------------------------------------------

DISCRETE_VARIABLE HOURLY_VALUES::to_discrete_variable_hourly_values(std::int32_t new_step) const {
  if (new_step <= 0) {
    throw ArgumentError("to_discrete_variable_hourly_values: the step must be positive, not " +
                        integer_to_text(new_step));
  }
  DISCRETE_VARIABLE dated;
  const std::int64_t s = header.step;
  const std::int64_t a = new_step;
  // A station step of zero or less also returns here, so below s is at least a and positive.
  if (a > s) return dated;
  // c values a station step, each a apart, must fill the step: with a
  // remainder the dated times would drift from the station's.
  if (s % a != 0) {
    throw ArgumentError("to_discrete_variable_hourly_values: a step of " +
                        integer_to_text(new_step) + " s does not divide the station's " +
                        integer8_to_text(s) + " s");
  }
  const std::int64_t c = s / a;
  const std::int64_t total = c * count;
  if (total > most_values) {
    throw ArgumentError("to_discrete_variable_hourly_values: " + std::to_string(total) +
                        " values, more than a series holds");
  }
  dated.count = static_cast<std::int32_t>(total);
  dated.step = new_step;
  dated.start = date_of(start);
  dated.end = date_of(start + total * a);
  dated.position.init_vertex(0.0, 0.0);
  dated.values.assign(static_cast<std::size_t>(total), missing_dated_value);

  // The room was taken from count, so the writes below rely on values and status agreeing with it.
  const std::size_t n = values.size();
  const auto present = [this](std::size_t j) { return status[j] != status_missing; };
  if (a == s) {
    for (std::size_t j = 0; j < n; ++j)
      if (present(j)) dated.values[j] = values[j];
  } else if (n > 1) {
    const auto per_step = static_cast<std::size_t>(c);
    for (std::size_t j = 0; j + 1 < n; ++j) {
      // The slots of a missing station value keep the marker they were filled with.
      if (!present(j)) continue;
      double* out = dated.values.data() + j * per_step;
      const double here = values[j];
      // Without a next value there is nothing to interpolate towards, and the marker must not
      // enter the mean: the value is held for the whole step.
      if (!present(j + 1)) {
        std::fill(out, out + per_step, here);
        continue;
      }
      const double next = values[j + 1];
      // With c = 4, here = 10 and next = 20, this writes 10, 12.5, 15 and 17.5; the 20 opens the
      // next step.
      for (std::size_t m = 0; m < per_step; ++m) {
        const double x = static_cast<double>(m) / static_cast<double>(c);
        out[m] = next * x + (1.0 - x) * here;
      }
    }
    if (present(n - 1)) {
      double* out = dated.values.data() + (n - 1) * per_step;
      std::fill(out, out + per_step, static_cast<double>(values[n - 1]));
    }
  }
  // Counted at the new step: one missing hour at a step of 900 s counts as 4.
  dated.missing_count = static_cast<std::int32_t>(
      std::count(dated.values.begin(), dated.values.end(), missing_dated_value));
  return dated;
}

}  // namespace vorozo
