// Condensing the cells of a real array under one target rectangle into a
// number or a table against water level (QUOR_REAL_2D::aggregate_values_real_2d),
// filling an array cell by cell from another (fill_array_from_array_real_2D),
// and the method codes they share.
//
// Deviations from the plain reading of the method descriptions, each because
// the plain reading gives a wrong number:
// - a window of one column (or row) cut by both the target and the array's
//   edge weighs only the part inside both, so that an overhang never counts
//   area outside the array;
// - when some array cell is larger than the target, every cell weighs its
//   exact overlap with the target (the two-cell formula is exact only for
//   windows of at most two columns and two rows);
// - the controlling row of the border sections starts at the first row that
//   holds a selected cell, so that a flat window whose first row is not
//   selected still tabulates its selected cells;
// - methods 1 and 6 whose selected weights sum to zero give the no-value
//   result instead of NaN.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorozo {

// The result of a window without a usable cell.
inline constexpr float aggregation_no_value = -999999.0F;

// Method codes (FILTER_HEADER::operator_code; int_threshold is the count of
// method 6).
enum AggregationMethod : std::int32_t {
  aggregate_mean = 1,
  aggregate_minimum = 3,
  aggregate_maximum = 4,
  aggregate_mean_of_lowest = 6,
  aggregate_volume_table = 7,
  aggregate_section_table = 8,
  aggregate_pressure_table = 9,
  aggregate_area = 11,
  aggregate_fill_by_classes = 12,
  aggregate_smallest_width = 16,
  aggregate_mean_width = 19,
};

// The methods that read a border orientation.
constexpr bool is_border_method(std::int32_t method) noexcept {
  return method == aggregate_section_table || method == aggregate_pressure_table ||
         method == aggregate_smallest_width || method == aggregate_mean_width;
}

inline constexpr std::string_view missing_orientation_message =
    "Lors de la tabulation d un bord, l orientation de celui-ci manque";
inline constexpr std::string_view missing_classification_message =
    "fill_array_from_array_real_2D: Absence de classification_array_opt";
inline constexpr std::string_view classification_size_message =
    "fill_array_from_array_real_2D: Toutes les cellules \u00e0 remplir ne disposent pas d une "
    "operation mathematique \u00e0 effectuer sur la matrice input";

}  // namespace vorozo
