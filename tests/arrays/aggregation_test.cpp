/*
 * Checks, on arrays small enough to work out by hand, what aggregating the cells under a target
 * rectangle returns. The helpers build an array, a one-cell target and a filter header holding the
 * method code; the answer comes back through a float pointer, a table pointer or both. Codes 1, 3,
 * 4, 6 and 11 summarise the covered cells, 16 and 19 measure widths row by row, and 7, 8 and 9
 * fill a table against level. Codes 8, 9, 16 and 19 also need an orientation, which decides
 * whether the array is read along its rows or across them.
 */
#include "arrays/aggregation.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "parameters/tabular_values.hpp"
#include "support/grid_support.hpp"

namespace vorozo {
namespace {

// nx x ny cells of size d from (ox, oy), values given bottom row first.
void make_array(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny, const std::vector<float>& v,
                double d = 1.0, double ox = 0.0, double oy = 0.0) {
  a.init_real_2d(
      test::grid_header({.nbx = nx, .nby = ny, .dx = d, .dy = d, .origx = ox, .origy = oy}));
  // The copy is bounded by v alone, so v must not hold more than nx * ny values.
  std::copy(v.begin(), v.end(), a.values.begin());
}

// A target is a grid of a single cell, so its whole extent w x h is given as the cell size, from
// the lower left corner (x0, y0).
HEADER_QUOR_GENERIC rect(double x0, double y0, double w, double h) {
  return test::grid_header({.nbx = 1, .nby = 1, .dx = w, .dy = h, .origx = x0, .origy = y0});
}

// Among the codes tested here, count matters to code 6, which takes it as the number of cells to
// keep.
FILTER_HEADER method(std::int32_t code, std::int32_t count = 0) {
  FILTER_HEADER f;
  f.operator_code = code;
  f.int_threshold = count;
  return f;
}

float aggregate(const QUOR_REAL_2D& a, const HEADER_QUOR_GENERIC& target, std::int32_t code,
                std::int32_t count = 0, std::optional<std::uint8_t> orientation = std::nullopt) {
  const FILTER_HEADER m = method(code, count);
  // No case expects 12345, so a call that writes nothing cannot pass for one that returned 0.
  float r = 12345.0F;
  a.aggregate_values_real_2d(target, &m, &r, nullptr, orientation);
  return r;
}

// Rows of a table as (column 1, column 2[, column 3]).
std::vector<std::vector<double>> rows(const TABULAR_VALUES& t) {
  std::vector<std::vector<double>> out;
  for (std::int32_t i = 1; i <= t.nb_rows; ++i) {
    std::vector<double> row;
    for (std::int32_t j = 1; j <= t.nb_columns; ++j) row.push_back(t.values(i, j));
    out.push_back(row);
  }
  return out;
}

// 4 x 4 cells of size 1 from the origin, cell (i, j) holding 10 i + j.
void make_terrain(QUOR_REAL_2D& a) {
  std::vector<float> v;
  // The row index is the outer loop because values go in bottom row first: 11, 21, 31, 41, then
  // 12, 22 and so on.
  for (int j = 1; j <= 4; ++j)
    for (int i = 1; i <= 4; ++i) v.push_back(static_cast<float>(10 * i + j));
  make_array(a, 4, 4, v);
}

TEST(Aggregation, ValuesOfATargetRectangle) {
  QUOR_REAL_2D a;
  make_terrain(a);
  struct Case {
    const char* what;
    HEADER_QUOR_GENERIC target;
    std::int32_t code;
    float expected;
  };
  // 2.5 x 2 from the origin: columns 1, 2 whole and column 3 half.
  const float mean_25 = (1.0F * (11 + 12) + 1.0F * (21 + 22) + 0.5F * (31 + 32)) / 5.0F;
  // Means weigh each cell by its covered area: the 2.5 x 2 target gives (23 + 43 + 31.5) / 5 =
  // 19.5. Extremes take a partly covered cell at its full value, hence 32 from the half column.
  // Overhang is cut off before dividing, so the target at (-1, -1) has area 1, not 4. A target
  // that misses the array has no value, even for the area. The cases named coarse have a target
  // side shorter than a cell.
  const std::vector<Case> cases = {
      {"one cell, mean", rect(1, 1, 1, 1), 1, 22.0F},
      {"one cell, area", rect(1, 1, 1, 1), 11, 1.0F},
      {"one cell, minimum", rect(1, 1, 1, 1), 3, 22.0F},
      {"one cell, maximum", rect(1, 1, 1, 1), 4, 22.0F},
      {"2.5 x 2, mean", rect(0, 0, 2.5, 2), 1, mean_25},
      {"2.5 x 2, area", rect(0, 0, 2.5, 2), 11, 5.0F},
      {"2.5 x 2, minimum", rect(0, 0, 2.5, 2), 3, 11.0F},
      {"2.5 x 2, maximum", rect(0, 0, 2.5, 2), 4, 32.0F},
      {"overhang below and left, mean", rect(-1, -1, 2, 2), 1, 11.0F},
      {"overhang below and left, area", rect(-1, -1, 2, 2), 11, 1.0F},
      {"overhang right, area", rect(3.5, 0, 2, 1), 11, 0.5F},
      {"one column cut by the array's edge, area", rect(-0.5, 0, 1, 1), 11, 0.5F},
      {"target missing the array", rect(10, 10, 1, 1), 1, aggregation_no_value},
      {"target missing the array, area", rect(-5, 0, 1, 1), 11, aggregation_no_value},
      {"coarse cells: target inside one cell, mean", rect(1.25, 1.25, 0.5, 0.5), 1, 22.0F},
      {"coarse cells: target inside one cell, area", rect(1.25, 1.25, 0.5, 0.5), 11, 0.25F},
      {"coarse cells: across two columns, mean", rect(1.75, 1.25, 0.5, 0.5), 1, 27.0F},
      {"coarse cells: three rows", rect(0.5, 0.5, 0.5, 3.0), 1,
       (11 * 0.5F + 12 + 13 + 14 * 0.5F) / 3.0F},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(aggregate(a, c.target, c.code), c.expected) << c.what;
}

TEST(Aggregation, OnlySelectedCellsCount) {
  QUOR_REAL_2D a;
  make_terrain(a);
  // Of 11, 21, 12 and 22 under the 2 x 2 target, only 21 and 12 remain, which shrinks the area to
  // 2 as well as changing the mean. A target holding no selected cell at all answers like one that
  // misses the array.
  test::select_all_but(a, {{2, 2}, {1, 1}});
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 1), (12.0F + 21.0F) / 2.0F);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 11), 2.0F);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 3), 12.0F);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 4), 21.0F);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 1, 1), 1), aggregation_no_value);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 1, 1), 11), aggregation_no_value);
}

TEST(Aggregation, MeanOfTheLowestDropsWholeGroupsOfHighestValues) {
  QUOR_REAL_2D a;
  make_array(a, 2, 2, {1, 3, 2, 3});
  struct Case {
    std::int32_t keep;
    float expected;
  };
  // Equal values are dropped together, and only while at least keep cells remain. From 1, 2, 3, 3,
  // keeping 2 drops both 3s and gives 1.5; keeping 3 cannot drop them, as two cells would be left,
  // and gives 9 / 4 = 2.25. Keeping 9, more than there are, also averages all four.
  for (const Case& c :
       std::vector<Case>{{2, 1.5F}, {3, 2.25F}, {4, 2.25F}, {9, 2.25F}, {1, 1.0F}}) {
    EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 6, c.keep), c.expected) << c.keep;
  }
  // The selection of the array is only read.
  EXPECT_FALSE(a.mask.has_value());
  // A cell left out holding the highest value is not counted as dropped.
  test::select_all_but(a, {{2, 2}});
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2, 2), 6, 1), 1.0F);
  a.mask.reset();
  // A count below 1 is an error here and is not read as keeping everything.
  for (const std::int32_t keep : {0, -3}) {
    EXPECT_THROW(aggregate(a, rect(0, 0, 2, 2), 6, keep), ArgumentError) << keep;
  }
}

TEST(Aggregation, WidthsOfTheRows) {
  QUOR_REAL_2D a;
  make_terrain(a);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 2.5, 2), 16, 0, 3), 2.5F);  // target narrower
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 5, 2), 16, 0, 3), 4.0F);    // window narrower
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 4, 2), 19, 0, 3), 4.0F);
  // Row 1 stays 4 wide and row 2 is now 2 wide: code 16 gives the narrowest row, 2, and code 19
  // the mean of the rows, 3.
  test::select_all_but(a, {{1, 2}, {2, 2}});
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 4, 2), 16, 0, 3), 2.0F);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 4, 2), 19, 0, 3), 3.0F);
  // With row 2 wholly unselected both codes have no value, although row 1 still has its full
  // width.
  a.mask->at(3, 2) = mask_clear;
  a.mask->at(4, 2) = mask_clear;
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 4, 2), 16, 0, 3), aggregation_no_value);
  EXPECT_FLOAT_EQ(aggregate(a, rect(0, 0, 4, 2), 19, 0, 3), aggregation_no_value);
}

TEST(Aggregation, CodesOutsideTheMethodsGiveZero) {
  QUOR_REAL_2D a;
  make_terrain(a);
  for (const std::int32_t code : {2, 5, 10, 12, 13, 14, 15, 17, 18, 20, 99, 0, -1}) {
    EXPECT_EQ(aggregate(a, rect(0, 0, 2, 2), code), 0.0F) << code;
  }
  // A coarse array answers only the means, extremes, area and volume.
  QUOR_REAL_2D coarse;
  make_array(coarse, 2, 2, {1, 2, 3, 4}, 2.0);
  // Codes 6 and 16 do have results on fine cells. Here the target of side 1 lies inside a cell of
  // side 2, and they give 0.
  EXPECT_EQ(aggregate(coarse, rect(0.5, 0.5, 1, 1), 6, 1), 0.0F);
  EXPECT_EQ(aggregate(coarse, rect(0.5, 0.5, 1, 1), 16, 0, 3), 0.0F);
}

TEST(Aggregation, TablesAgainstLevel) {
  struct Case {
    const char* what;
    std::vector<float> values;  // 2 x 2 cells of size 1
    std::int32_t code;
    std::vector<std::vector<double>> expected;
  };
  // For code 7 the columns are level, volume and volume over wetted area: with cells at 10 and 12,
  // level 13 gives 2 * 3 + 2 * 1 = 8 over an area of 4, so 2. For code 8 the section of a row at
  // level 4 is 3 + 1 = 4. For code 9 the second column at level 4 equals the squared depths along
  // one row, 9 + 1 = 10.
  const std::vector<Case> cases = {
      {"flat at 10", {10, 10, 10, 10}, 7, {{10, 0, 0}, {11, 4, 1}}},
      {"levels 10 and 12", {10, 12, 10, 12}, 7, {{10, 0, 0}, {12, 4, 2}, {13, 8, 2}, {14, 12, 3}}},
      // Rows 1 and 2 are both 1 and 3: row 1 controls.
      {"section, 1 and 3", {1, 3, 1, 3}, 8, {{1, 0}, {3, 2}, {4, 4}}},
      {"pressure, 1 and 3", {1, 3, 1, 3}, 9, {{1, 0}, {2, 1}, {3, 4}, {4, 10}, {5, 20}}},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    make_array(a, 2, 2, c.values);
    const FILTER_HEADER m = method(c.code);
    float r = 1.0F;
    TABULAR_VALUES t;
    a.aggregate_values_real_2d(rect(0, 0, 2, 2), &m, &r, &t, std::uint8_t{3});
    // A method that fills a table still writes the single result, as 0.
    EXPECT_EQ(r, 0.0F) << c.what;
    EXPECT_EQ(rows(t), c.expected) << c.what;
    EXPECT_EQ(t.abscissa_column, 1) << c.what;
    EXPECT_EQ(t.results.size(), c.expected.front().size()) << c.what;
  }
}

TEST(Aggregation, SectionsFollowTheMostConstrictingRow) {
  // Row 1 is low and wide open, row 2 rises at one end: row 2 has the
  // smaller section below the top and controls.
  QUOR_REAL_2D a;
  make_array(a, 3, 2, {0, 0, 0, 0, 0, 5});
  const FILTER_HEADER m = method(8);
  TABULAR_VALUES t;
  // At level 5 row 1 has a section of 15 and row 2 one of 10; at level 6 they have 18 and 13.
  // Orientation 4 reads along the rows: read across them, the third column would give 5 at level
  // 5.
  a.aggregate_values_real_2d(rect(0, 0, 3, 2), &m, nullptr, &t, std::uint8_t{4});
  EXPECT_EQ(rows(t), (std::vector<std::vector<double>>{{0, 0}, {5, 10}, {6, 13}}));
}

TEST(Aggregation, NoTableLeavesTheTableArgumentEmpty) {
  QUOR_REAL_2D a;
  make_terrain(a);
  TABULAR_VALUES t;
  // The table is given a size first, so that contents left from an earlier use must be cleared by
  // a method that makes no table.
  t.allocate_tabular_values(5, 2);
  const FILTER_HEADER mean = method(1);
  a.aggregate_values_real_2d(rect(0, 0, 2, 2), &mean, nullptr, &t);
  EXPECT_TRUE(t.values.empty());
  // An emptied table still reports one row, so nb_rows alone does not tell whether there is
  // anything to read.
  EXPECT_EQ(t.nb_rows, 1);
  EXPECT_TRUE(t.results.empty());
  // Nothing selected on the fine path: an empty table and 0.
  a.init_mask_array();
  const FILTER_HEADER volume = method(7);
  float r = 5.0F;
  a.aggregate_values_real_2d(rect(0, 0, 2, 2), &volume, &r, &t);
  EXPECT_EQ(r, 0.0F);
  EXPECT_EQ(t.values.rows(), 1);
  EXPECT_EQ(t.values.columns(), 0);
}

TEST(Aggregation, ABorderReadAcrossTheRowsLeavesArrayAndTargetAsTheyWere) {
  QUOR_REAL_2D a;
  make_array(a, 3, 2, {4, 1, 7, 2, 6, 3}, 1.0, 10.0, 20.0);
  test::select_all_but(a, {{3, 1}});
  const std::vector<float> before(a.values.begin(), a.values.end());
  const std::vector<std::uint8_t> mask_before(a.mask->data(), a.mask->data() + a.mask->size());
  const HEADER_QUOR_GENERIC target = rect(10, 20, 3, 2);
  const HEADER_QUOR_GENERIC target_before = target;

  // Orientations 1 and 2 read the array across its rows. Values, mask, size, origin and target are
  // compared afterwards because a caller may go on using the same objects.
  for (const std::int32_t code : {8, 9, 16, 19}) {
    for (const std::uint8_t orientation : {1, 2}) {
      const FILTER_HEADER m = method(code);
      float r = 0.0F;
      TABULAR_VALUES t;
      a.aggregate_values_real_2d(target, &m, &r, &t, orientation);
      EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()), before);
      EXPECT_EQ(std::vector<std::uint8_t>(a.mask->data(), a.mask->data() + a.mask->size()),
                mask_before);
      EXPECT_EQ(a.nbx, 3);
      EXPECT_EQ(a.origx, 10.0);
      EXPECT_EQ(target, target_before);

      // The same as an unturned border on the transposed array.
      QUOR_REAL_2D turned;
      make_array(turned, 3, 2, before, 1.0, 10.0, 20.0);
      // The mask must be taken from a before the transposition, while both arrays still have the
      // same 3 x 2 layout.
      turned.init_mask_array(a);
      turned.transpose_real_2d();
      float r2 = 0.0F;
      TABULAR_VALUES t2;
      // Transposing swaps the origin and the sizes too, so the 3 x 2 target at (10, 20) becomes 2
      // x 3 at (20, 10).
      turned.aggregate_values_real_2d(rect(20, 10, 2, 3), &m, &r2, &t2, std::uint8_t{3});
      EXPECT_EQ(r, r2) << code;
      EXPECT_EQ(rows(t), rows(t2)) << code;
    }
  }
}

TEST(Aggregation, ABorderWithoutOrientationIsRefused) {
  QUOR_REAL_2D a;
  make_terrain(a);
  for (const std::int32_t code : {8, 9, 16, 19}) {
    RecordingConsole console;
    // The scope is declared after the recorder it refers to and so ends before it.
    ScopedConsole scope(console);
    float r = 7.0F;
    TABULAR_VALUES t;
    const FILTER_HEADER m = method(code);
    EXPECT_THROW(a.aggregate_values_real_2d(rect(0, 0, 2, 2), &m, &r, &t), ArgumentError);
    EXPECT_EQ(console.transcript(), test::console_line(missing_orientation_message));
    // The refusal comes before any result is written: r keeps its 7.
    EXPECT_EQ(r, 7.0F);
  }
}

TEST(Aggregation, InputThatCannotBeReadIsRefused) {
  QUOR_REAL_2D a;
  make_terrain(a);
  a.dx = 0.0;
  EXPECT_THROW(aggregate(a, rect(0, 0, 1, 1), 1), ArgumentError);
  QUOR_REAL_2D without_values;
  // A header with sizes but no allocated values must be refused, since there are no cells behind
  // the sizes.
  without_values.nbx = without_values.nby = 3;
  without_values.dx = without_values.dy = 1.0;
  EXPECT_THROW(aggregate(without_values, rect(0, 0, 1, 1), 1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
