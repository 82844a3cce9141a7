// A dated series: double-precision values at a fixed step from a start date,
// -99999 marking a missing value. The form in which measurements enter the
// basin computations, at the computation's step.
//
// Its text file, read and written free-format: the number of values n, then
// the n values (any number a line when read, one a line when written).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/date_time.hpp"
#include "geometry/vertex.hpp"

namespace vorozo {

inline constexpr double missing_dated_value = -99999.0;

class DISCRETE_VARIABLE {
 public:
  // As read or made; the values present are values.size() (a file's
  // negative count gives none).
  std::int32_t count = 0;
  std::int32_t missing_count = 0;  // counted by the conversion from a station
  std::vector<double> values;      // value i (from 1) at start + (i - 1) step
  DATE_TIME start;                 // its seconds carry the arithmetic
  DATE_TIME end;
  std::int32_t step = 0;  // seconds
  VERTEX position;

  // The count and the values; start, end, step and missing_count stay.
  // IoError when the file cannot be read, FileContentError when it does not
  // hold its count of values.
  void read_discrete_variable(std::string_view file_name);
  // The values from the period's first date to its last (the series' start
  // and end without one), bounded to the values present. IoError when the
  // file cannot be written.
  void write_discrete_variable(std::string_view file_name,
                               const std::optional<INTERVAL>& period = std::nullopt) const;
  // k - 1 values linear between every two, the step divided by k (integer
  // division); an empty series gives an empty one. ArgumentError for k < 1
  // or a result past 32 bits of values.
  DISCRETE_VARIABLE refine_discrete_variable(std::int32_t k) const;
  // The value of the step the date falls in; a date outside the values
  // present is missing.
  double value_at_date_discrete_variable(const DATE_TIME& date) const;
  bool is_missing_at_date_discrete_variable(const DATE_TIME& date) const;

  // The 1-based index of the step a time falls in (no range check); 0 for a
  // series without a step.
  std::int64_t index_of_time(std::int64_t seconds) const noexcept;
};

}  // namespace vorozo
