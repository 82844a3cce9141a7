// Export and comparison of two-dimensional results sets (results_comparison.cpp).
//
// The export writes, for each block and step of a range, a fixed window of
// the block, x cells 10 to 649 and y cells 10 to 489, as three plain
// little-endian streams of 640 x 480 floats (x fastest, 1,228,800 bytes):
// stem + "_bloc_" + b + "_TS_" + t + "_H", "_QX" and "_QY". Cells of the
// window that the block does not hold are 0, and sets stored in double
// precision are narrowed to floats.
//
// The comparison reads one step of two sets and subtracts one quantity of
// their first blocks; a difference that is not zero everywhere is written
// as an array file named after the first stem: "comp_" (floats) or
// "comp_dbl_" (doubles), the step and the extension given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "results/results_set.hpp"

namespace vorozo {

// The console line of a comparison asked for no quantity.
inline constexpr std::string_view comparison_without_quantity_message =
    "Une variable doit etre definie dans compare_results_comparison";

// The window every export file holds.
inline constexpr std::int32_t export_first_i = 10;
inline constexpr std::int32_t export_first_j = 10;
inline constexpr std::int32_t export_nbx = 640;
inline constexpr std::int32_t export_nby = 480;

// first and last are clamped to 1 .. the stored steps and given back. The
// set's header file must exist (IoError otherwise).
void export_steps_quor_results(std::string_view stem, std::int32_t& first, std::int32_t& last);

// The selector an extension names: ".rh" 1, ".ruh" 2, ".rvh" 3, ".rte" 9,
// ".rtk" 10 (exact case, trailing blanks ignored); 0 for any other.
std::int32_t comparison_selector(std::string_view extension) noexcept;

class RESULTS_COMPARISON {
 public:
  std::string first_stem;
  std::string second_stem;
  QUOR_RESULTS first_results;
  QUOR_RESULTS second_results;

  // Keeps the stems and reads both sets' global headers.
  void init_results_comparison(std::string_view first, std::string_view second);

  // True when the step's times are equal and the first quantity of the
  // selector (given, or named by the extension) is equal in both first
  // blocks, cell by cell over the first set's block; blocks of different
  // sizes are never equal (the second's missing cells count as 0), and a
  // block storing no cell at the step holds zeros. A NaN cell equals a NaN
  // cell only. A difference not zero
  // everywhere is written (see above). Without a quantity to compare, the
  // console line above and false, nothing read or written. A step that
  // either set does not store is ArgumentError.
  bool compare_results_comparison(std::int32_t step, std::optional<std::int32_t> selector = {},
                                  std::optional<std::string_view> extension = {});
};

}  // namespace vorozo
