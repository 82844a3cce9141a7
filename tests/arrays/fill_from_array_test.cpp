/*
 * Exercises fill_array_from_array_real_2D, which fills the cells of a target grid from the source
 * cells under them, by an operation code. The helpers build the two grids and the record that
 * holds the code; the fill then adds its results to what the target holds, so a target used twice
 * may have to be set again. A source value encodes its own column and row, so an expected number
 * tells which cells it came from. Cells cleared in the source's mask take no part, and the call
 * may enlarge the source itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "support/grid_support.hpp"

namespace vorozo {
namespace {

// What a target cell gets when no set source cell lies under it. It replaces the value held
// instead of being added to it.
constexpr float none = aggregation_no_value;

// nx x ny cells of size d from (ox, oy); cell (i, j) holds 10 i + j.
void make_source(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny, double d = 1.0, double ox = 0.0,
                 double oy = 0.0) {
  a.init_real_2d(
      test::grid_header({.nbx = nx, .nby = ny, .dx = d, .dy = d, .origx = ox, .origy = oy}));
  for (std::int32_t j = 1; j <= ny; ++j)
    for (std::int32_t i = 1; i <= nx; ++i) a.value(i, j) = static_cast<float>(10 * i + j);
}

void make_target(QUOR_REAL_2D& t, std::int32_t nx, std::int32_t ny, double d, double ox = 0.0,
                 double oy = 0.0) {
  t.init_real_2d(
      test::grid_header({.nbx = nx, .nby = ny, .dx = d, .dy = d, .origx = ox, .origy = oy}));
}

// A record with its operator code set and its other fields as constructed. Callers keep it in a
// named variable because the fill takes its address.
FILTER_HEADER code(std::int32_t c) {
  FILTER_HEADER f;
  f.operator_code = c;
  return f;
}

// The cells in storage order, column index fastest: on a 3 x 2 grid, cell (2, 1) is the second
// entry.
std::vector<float> values(const QUOR_REAL_2D& a) {
  return {a.values.begin(), a.values.end()};
}

// The area-weighted mean of the source cells under [x0, x0 + w] x [y0, y0 + h],
// from the overlaps alone.
float overlap_mean(const QUOR_REAL_2D& s, double x0, double y0, double w, double h) {
  double sum = 0.0, area = 0.0;
  for (std::int32_t j = 1; j <= s.nby; ++j) {
    for (std::int32_t i = 1; i <= s.nbx; ++i) {
      const double l = s.origx + (i - 1) * s.dx, b = s.origy + (j - 1) * s.dy;
      const double ox = std::min(l + s.dx, x0 + w) - std::max(l, x0);
      const double oy = std::min(b + s.dy, y0 + h) - std::max(b, y0);
      // Tested before multiplying: a cell apart from the window in both directions has two
      // negative overlaps, whose product would count as a positive area.
      if (ox <= 0 || oy <= 0) continue;
      sum += ox * oy * s.value(i, j);
      area += ox * oy;
    }
  }
  // The window must overlap some cell, or this divides 0 by 0. The mask is not consulted, so the
  // result is comparable only for a source with no cleared cell.
  return static_cast<float>(sum / area);
}

TEST(FillFromArray, SameGridAreaOfSetCells) {
  QUOR_REAL_2D s, t;
  make_source(s, 3, 2);
  test::select_all_but(s, {{2, 1}});
  make_target(t, 3, 2, 1.0);
  const FILTER_HEADER area = code(aggregate_area);
  t.fill_array_from_array_real_2D(s, &area);
  EXPECT_EQ(values(t), (std::vector<float>{1, none, 1, 1, 1, 1}));
  // The target had no mask before; the fill makes one and clears the cells that got no value.
  EXPECT_FALSE(t.mask->selected(2, 1));
  EXPECT_TRUE(t.mask->selected(1, 1));
}

TEST(FillFromArray, CoarserAndFinerTargets) {
  QUOR_REAL_2D s;
  make_source(s, 4, 4);
  // With (1, 1) cleared, the first coarse cell averages three values, 55 / 3, instead of four.
  test::select_all_but(s, {{1, 1}});
  const FILTER_HEADER mean = code(aggregate_mean);

  QUOR_REAL_2D coarse;  // twice the source's spacing
  make_target(coarse, 2, 2, 2.0);
  coarse.fill_array_from_array_real_2D(s, &mean);
  EXPECT_EQ(values(coarse),
            (std::vector<float>{(12 + 21 + 22) / 3.0F, (31 + 32 + 41 + 42) / 4.0F,
                                (13 + 14 + 23 + 24) / 4.0F, (33 + 34 + 43 + 44) / 4.0F}));

  QUOR_REAL_2D fine;  // half the source's spacing: one source cell per window
  make_target(fine, 4, 4, 0.5, 1.0, 1.0);
  fine.fill_array_from_array_real_2D(s, &mean);
  // Cell (1, 1) spans 1 to 1.5 both ways, inside source cell (2, 2); cell (4, 4) spans 2.5 to 3,
  // inside (3, 3).
  EXPECT_EQ(fine.value(1, 1), 22.0F);
  EXPECT_EQ(fine.value(4, 4), 33.0F);
  const FILTER_HEADER area = code(aggregate_area);
  // Initialised again to drop the means just written, as the areas would otherwise add to them.
  make_target(fine, 4, 4, 0.5, 0.0, 0.0);
  fine.fill_array_from_array_real_2D(s, &area);
  EXPECT_EQ(fine.value(1, 1), none);  // over the clear cell
  // Here x runs from 1 to 1.5, inside the set source cell (2, 1): 0.5 x 0.5 = 0.25.
  EXPECT_EQ(fine.value(3, 1), 0.25F);
}

TEST(FillFromArray, WindowsAtRatioTwoAndAHalf) {
  QUOR_REAL_2D s, t;
  make_source(s, 10, 5);
  make_target(t, 4, 2, 2.5);
  const FILTER_HEADER mean = code(aggregate_mean);
  t.fill_array_from_array_real_2D(s, &mean);
  for (std::int32_t j = 1; j <= 2; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) {
      // Neighbouring windows share source cells at this ratio. Window (1, 1) takes columns 1 and 2
      // whole and half of column 3, a mean index of (1 + 2 + 1.5) / 2.5 = 1.8, and the same for
      // rows, so it expects 10 x 1.8 + 1.8 = 19.8.
      EXPECT_FLOAT_EQ(t.value(i, j), overlap_mean(s, (i - 1) * 2.5, (j - 1) * 2.5, 2.5, 2.5))
          << i << ", " << j;
    }
  }
}

TEST(FillFromArray, ASourceThatDoesNotCoverTheTargetGrows) {
  // The target starts 2.5 or exactly 3 columns left of the source's edge at 10, and both must move
  // that edge to 7. On the right it ends at 12.5 or 12, within the source's 13, so nothing is
  // added there.
  for (const double left : {7.5, 7.0}) {
    QUOR_REAL_2D s, t;
    make_source(s, 3, 2, 1.0, 10.0, 0.0);
    test::select_all_but(s);
    make_target(t, 5, 2, 1.0, left, 0.0);
    const FILTER_HEADER mean = code(aggregate_mean);
    t.fill_array_from_array_real_2D(s, &mean);
    EXPECT_EQ(s.nbx, 6) << left;  // three more columns on the left, not four
    EXPECT_EQ(s.nby, 2) << left;
    EXPECT_EQ(s.origx, 7.0) << left;
    // The old cell (1, 1) has moved three columns with its value and its mask. Added cells hold 0
    // and stay clear, so they cannot pull a mean down.
    EXPECT_EQ(s.value(4, 1), 11.0F) << left;
    EXPECT_EQ(s.value(1, 1), 0.0F) << left;
    EXPECT_FALSE(s.mask->selected(3, 2)) << left;
    EXPECT_TRUE(s.mask->selected(4, 2)) << left;
  }
}

TEST(FillFromArray, ResultsAddToTheValuesHeld) {
  QUOR_REAL_2D s, t;
  make_source(s, 2, 1);
  test::select_all_but(s, {{2, 1}});
  make_target(t, 2, 1, 1.0);
  std::fill(t.values.begin(), t.values.end(), 5.0F);
  const FILTER_HEADER maximum = code(aggregate_maximum);
  t.fill_array_from_array_real_2D(s, &maximum);
  // The maximum 11 on top of the 5 held gives 16.
  EXPECT_EQ(values(t), (std::vector<float>{16.0F, none}));
  // Without an operation: 0 added where a set cell lies under the cell.
  t.fill_array_from_array_real_2D(s);
  EXPECT_EQ(values(t), (std::vector<float>{16.0F, none}));
}

TEST(FillFromArray, CodesPerCellFromAClassification) {
  QUOR_REAL_2D s, t;
  make_source(s, 4, 2);
  make_target(t, 2, 1, 2.0);
  QUOR_INTEGER_2D classes;
  classes.init_integer_2d(t.get_header_array(0));
  classes.value(1, 1) = aggregate_minimum;
  classes.value(2, 1) = aggregate_maximum;
  // The classes decide whichever of these codes the record has: the minimum over columns 1 to 2 is
  // 11, the maximum over columns 3 to 4 is 42.
  for (const std::int32_t c : {12, 1, 0}) {
    std::fill(t.values.begin(), t.values.end(), 0.0F);
    const FILTER_HEADER record = code(c);
    t.fill_array_from_array_real_2D(s, &record, &classes);
    EXPECT_EQ(values(t), (std::vector<float>{11.0F, 42.0F})) << c;
  }
}

TEST(FillFromArray, RefusedCodesLeaveBothArraysAsTheyWere) {
  QUOR_REAL_2D s, t;
  make_source(s, 3, 2, 1.0, 10.0, 0.0);  // would grow: the target starts at 7.5
  make_target(t, 4, 2, 1.0, 7.5, 0.0);
  std::fill(t.values.begin(), t.values.end(), 3.0F);
  QUOR_INTEGER_2D wrong_size, with_border;
  wrong_size.init_integer_2d(test::grid_header({.nbx = 3, .nby = 2, .dx = 1, .dy = 1}));
  with_border.init_integer_2d(t.get_header_array(0));
  // Set in the last cell only, so a check made during the fill would meet it after the other cells
  // were written.
  with_border.value(4, 2) = aggregate_smallest_width;
  const FILTER_HEADER fill_by_classes = code(aggregate_fill_by_classes);
  const FILTER_HEADER mean = code(aggregate_mean);
  const FILTER_HEADER section = code(aggregate_section_table);
  FILTER_HEADER lowest = code(aggregate_mean_of_lowest);
  lowest.int_threshold = 0;
  struct Case {
    const char* what;
    const FILTER_HEADER* record;
    const QUOR_INTEGER_2D* classes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"12 without classes", &fill_by_classes, nullptr,
       test::console_line(missing_classification_message)},
      {"12, classes of another size", &fill_by_classes, &wrong_size,
       test::console_line(classification_size_message)},
      {"1, classes of another size", &mean, &wrong_size,
       test::console_line(classification_size_message)},
      {"a border code", &section, nullptr, test::console_line(missing_orientation_message)},
      {"a border code among the classes", &mean, &with_border,
       test::console_line(missing_orientation_message)},
      {"method 6 keeping no cell", &lowest, nullptr, ""},
  };
  // The rows share s and t, which works only because a refused call alters neither.
  for (const Case& c : cases) {
    RecordingConsole console;
    ScopedConsole scope(console);
    EXPECT_THROW(t.fill_array_from_array_real_2D(s, c.record, c.classes), ArgumentError) << c.what;
    EXPECT_EQ(console.transcript(), c.message) << c.what;
    EXPECT_EQ(s.nbx, 3) << c.what;
    EXPECT_EQ(s.origx, 10.0) << c.what;
    EXPECT_EQ(values(t), std::vector<float>(8, 3.0F)) << c.what;
    // A completed fill leaves a mask on the target, so finding one here would mean that the fill
    // had begun.
    EXPECT_FALSE(t.mask.has_value()) << c.what;
  }
  // The message is UTF-8.
  EXPECT_NE(std::string(classification_size_message).find("\xC3\xA0"), std::string::npos);
}

}  // namespace
}  // namespace vorozo
