// Building and reshaping column tables (defaults, appending, sorting,
// selecting, the step check, copying, resizing) and the whole-table
// operations (integration, scaling, resampling, refilling).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/error.hpp"
#include "parameters/tabular_values.hpp"
#include "tabular_values_support.hpp"

namespace vorozo {
namespace {

using test::table_of;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds small tables in memory, runs one table operation on each, then compares cells, scalars
// and results exactly, so the inputs are picked to give expected numbers that doubles can match.
// Tables come from literal rows through table_of, from an allocation, or from appends after
// nb_columns is set. Row and column arguments count from 1, while results and column_counts count
// from 0. The helper here reads a column back down to nb_rows, or to a given row count when a test
// must see fewer rows, or rows stored past nb_rows.
std::vector<double> column(const TABULAR_VALUES& t, std::int32_t j, std::int32_t rows = -1) {
  std::vector<double> out;
  const std::int32_t n = rows < 0 ? t.nb_rows : rows;
  for (std::int32_t i = 1; i <= n; ++i) out.push_back(t.values(i, j));
  return out;
}

TEST(TabularValues, StartsAndResetsToTheDefaultState) {
  TABULAR_VALUES t;
  // A fresh table counts one row while storing none, so nb_rows alone does not prove that storage
  // exists; nb_columns of -1 marks the unallocated state. The range starts inverted, with the
  // minimum above the maximum.
  EXPECT_EQ(t.nb_rows, 1);
  EXPECT_EQ(t.nb_columns, -1);
  EXPECT_EQ(t.abscissa_min, 1e200);
  EXPECT_EQ(t.abscissa_max, -1e200);
  EXPECT_EQ(t.step, 1.0);
  EXPECT_FALSE(t.constant_step);
  EXPECT_TRUE(t.extrapolate);
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(t.current_row, -1);
  EXPECT_EQ(t.growth_factor, 2);
  EXPECT_EQ(t.capacity, 0);

  // init resets the scalars and keeps the name, status, label and arrays.
  TABULAR_VALUES u = table_of({{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}});
  u.check_constant_step_tabular();
  // 5.0 lies past the last abscissa, 2.0. Column 2 follows x + 1, so the lookup leaves 5.0 and 6.0
  // in results, the values that must still be there after init.
  u.interpolate_tabular_values(5.0, false, false);
  u.file_name = "kept.gtv";
  u.label = "kept";
  u.tag = 4;
  u.status = 99999;
  const double factor = 2.0;
  u.scale_factor = &factor;
  u.init_tabular_values();
  EXPECT_EQ(u.nb_rows, 1);
  EXPECT_EQ(u.nb_columns, -1);
  EXPECT_EQ(u.current_row, -1);
  EXPECT_EQ(u.abscissa_min, 1e200);
  EXPECT_FALSE(u.constant_step);
  EXPECT_EQ(u.tag, 0);
  EXPECT_EQ(u.file_name, "kept.gtv");
  EXPECT_EQ(u.label, "kept");
  EXPECT_EQ(u.status, 99999);
  EXPECT_EQ(u.scale_factor, &factor);
  // After init the counts and the storage disagree: three rows are still held while nb_rows says 1
  // and nb_columns says -1.
  EXPECT_EQ(u.values.rows(), 3);
  EXPECT_THAT(u.results, ElementsAre(5.0, 6.0));
}

TEST(TabularValues, AllocationZeroesAndReallocationKeepsResults) {
  TABULAR_VALUES t;
  t.allocate_tabular_values(2, 3);
  EXPECT_EQ(t.nb_rows, 2);
  EXPECT_EQ(t.nb_columns, 3);
  EXPECT_EQ(t.values.rows(), 2);
  EXPECT_EQ(t.values.columns(), 3);
  EXPECT_THAT(t.results, ElementsAre(0.0, 0.0, 0.0));
  t.values(2, 3) = 5.0;
  t.results[0] = 4.0;
  // Reallocation takes its size from nb_rows, so the new count is set first. The cells come back
  // zeroed, which loses the 5.0, while results keep their 4.0.
  t.nb_rows = 4;
  t.reallocate_tabular_values();
  EXPECT_EQ(t.values.rows(), 4);
  EXPECT_EQ(t.values(2, 3), 0.0);
  EXPECT_THAT(t.results, ElementsAre(4.0, 0.0, 0.0));
  // A negative count is stored in nb_rows as given and yields empty storage instead of an error.
  t.allocate_tabular_values(-3);  // no rows
  EXPECT_EQ(t.nb_rows, -3);
  EXPECT_EQ(t.values.rows(), 0);
  t.finalize_tabular_values();
  EXPECT_TRUE(t.values.empty());
  EXPECT_TRUE(t.results.empty());
  EXPECT_TRUE(t.column_counts.empty());
}

TEST(TabularValues, AppendingGrowsEachColumnOnItsOwn) {
  TABULAR_VALUES t;
  // The first append creates the storage, so it needs the column count beforehand. Each column has
  // its own fill count, and nb_rows follows the longest column.
  t.nb_columns = 3;
  t.append_value_tabular_values(7.0, 2);
  EXPECT_EQ(t.capacity, 1);
  EXPECT_EQ(t.values.rows(), 1);
  EXPECT_EQ(t.values(1, 2), 7.0);
  t.append_value_tabular_values(8.0, 2);
  // With the default growth_factor of 2, each growth adds twice the current capacity: 1, then 3,
  // then 9.
  EXPECT_EQ(t.capacity, 3);  // tripled
  EXPECT_EQ(t.values.rows(), 3);
  EXPECT_EQ(t.nb_rows, 2);
  EXPECT_THAT(t.column_counts, ElementsAre(0, 2, 0));
  EXPECT_THAT(column(t, 2), ElementsAre(7.0, 8.0));
  // Column 1 is still empty, so this value lands in row 1 beside the 7.0, and nb_rows stays at 2.
  t.append_value_tabular_values(1.0, 1);
  EXPECT_EQ(t.nb_rows, 2);
  EXPECT_THAT(t.column_counts, ElementsAre(1, 2, 0));
  for (int k = 0; k < 8; ++k) t.append_value_tabular_values(10.0 + k, 3);
  EXPECT_EQ(t.capacity, 9);
  EXPECT_EQ(t.nb_rows, 8);
  EXPECT_THAT(t.column_counts, ElementsAre(1, 2, 8));
  EXPECT_THAT(column(t, 3), ElementsAre(10, 11, 12, 13, 14, 15, 16, 17));
  // The row limit of 2 is needed because nb_rows is now 8, and column 2 was filled only in its
  // first two rows.
  EXPECT_THAT(column(t, 2, 2), ElementsAre(7.0, 8.0));  // kept through the growth

  // A factor that does not grow still gives each value a row.
  TABULAR_VALUES flat;
  flat.nb_columns = 1;
  // Scaling capacity by 1 + growth_factor, as in the 1, 3, 9 sequence above, would give 0 here, so
  // appending must find room for the next row by another route.
  flat.growth_factor = -1;
  for (int k = 1; k <= 4; ++k) flat.append_value_tabular_values(k, 1);
  EXPECT_THAT(column(flat, 1), ElementsAre(1, 2, 3, 4));

  // Valid columns run from 1 to nb_columns, here 3; 0 and 4 are the nearest values outside.
  EXPECT_THROW(t.append_value_tabular_values(1.0, 0), ArgumentError);
  EXPECT_THROW(t.append_value_tabular_values(1.0, 4), ArgumentError);
}

// Counts beyond the storage, left by a resize or a table with no rows,
// would have written past the rows.
TEST(TabularValues, AppendingAfterAShrinkOrOnNoRowsFindsARow) {
  TABULAR_VALUES t;
  t.nb_columns = 2;
  for (int k = 1; k <= 3; ++k) t.append_value_tabular_values(k, 2);
  // The resize cuts storage to one row, but column 2 still counts three values. The next append
  // therefore goes to row 4, not row 2, and storage must grow past that count.
  t.resize_rows_tabular_values(1);
  t.append_value_tabular_values(4.0, 2);
  EXPECT_EQ(t.nb_rows, 4);
  EXPECT_GE(t.values.rows(), 4);
  EXPECT_EQ(t.values(1, 2), 1.0);
  EXPECT_EQ(t.values(4, 2), 4.0);

  TABULAR_VALUES none;
  none.allocate_tabular_values(0, 2);
  none.append_value_tabular_values(5.0, 1);
  none.append_value_tabular_values(6.0, 1);
  EXPECT_EQ(none.nb_rows, 2);
  EXPECT_THAT(column(none, 1), ElementsAre(5.0, 6.0));
}

TEST(TabularValues, SortingMovesWholeRowsAndTakesTheRangeFromTheEnds) {
  TABULAR_VALUES t = table_of({{3.0, 30.0, -3.0}, {1.0, 10.0, -1.0}, {2.0, 20.0, -2.0}});
  // A step of 4.0 does not match these abscissae, so finding it unchanged afterwards shows that
  // sorting does not recompute the step. current_row is likewise left as a plain index and does
  // not follow the row it pointed to.
  t.step = 4.0;
  t.current_row = 2;
  t.sort_rows_tabular_values();
  EXPECT_THAT(column(t, 1), ElementsAre(1.0, 2.0, 3.0));
  EXPECT_THAT(column(t, 2), ElementsAre(10.0, 20.0, 30.0));
  EXPECT_THAT(column(t, 3), ElementsAre(-1.0, -2.0, -3.0));
  EXPECT_EQ(t.abscissa_min, 1.0);
  EXPECT_EQ(t.abscissa_max, 3.0);
  EXPECT_EQ(t.step, 4.0);
  EXPECT_FALSE(t.constant_step);
  EXPECT_EQ(t.current_row, 2);

  // On another abscissa column.
  t.select_column_tabular_values(3);
  // The sort key is the selected abscissa column. Ascending order on column 3 reverses the rows,
  // and the range is taken from that column too.
  t.sort_rows_tabular_values();
  EXPECT_THAT(column(t, 3), ElementsAre(-3.0, -2.0, -1.0));
  EXPECT_THAT(column(t, 1), ElementsAre(3.0, 2.0, 1.0));
  EXPECT_EQ(t.abscissa_min, -3.0);
  EXPECT_EQ(t.abscissa_max, -1.0);
}

TEST(TabularValues, SelectingAColumnTakesItsFirstAndLastValues) {
  TABULAR_VALUES t = table_of({{0.0, 5.0}, {1.0, 9.0}, {2.0, 1.0}, {3.0, 3.0}});
  t.select_column_tabular_values(2);
  EXPECT_EQ(t.abscissa_column, 2);
  // The range is read from the first and last rows, not searched for: the column spans 1.0 to 9.0,
  // yet the result is 5.0 and 3.0, a minimum above the maximum. Only a sorted column gives a true
  // range.
  EXPECT_EQ(t.abscissa_min, 5.0);
  EXPECT_EQ(t.abscissa_max, 3.0);
  EXPECT_FALSE(t.constant_step);

  // The step is checked when asked, or when already constant.
  t.select_column_tabular_values(1, true);
  EXPECT_TRUE(t.constant_step);
  EXPECT_EQ(t.step, 1.0);
  // The flag is still true from column 1, so the check runs without being asked for. The
  // differences 4, -8 and 2 clear it.
  t.select_column_tabular_values(2);
  EXPECT_FALSE(t.constant_step);
  t.constant_step = true;
  // An explicit false differs from leaving the argument out: it suppresses the check even when the
  // flag is set, so the flag stays true on a column with uneven steps.
  t.select_column_tabular_values(2, false);
  EXPECT_TRUE(t.constant_step);

  EXPECT_THROW(t.select_column_tabular_values(3), ArgumentError);
  EXPECT_THROW(t.select_column_tabular_values(0), ArgumentError);
}

TEST(TabularValues, AConstantStepAllowsASpreadBelowOneHundredMillionth) {
  struct Case {
    std::array<double, 4> abscissae;
    bool constant;
    double step;
  };
  // In the first case the last interval is 1e-9 too long, within the tolerance, and the step is
  // exactly 1.0, not the mean of the intervals. A decreasing column counts as constant, with a
  // negative step.
  const Case cases[] = {
      {{0.0, 1.0, 2.0, 3.000000001}, true, 1.0},
      {{0.0, 1.0, 2.0, 3.1}, false, 7.0},
      {{5.0, 4.5, 4.0, 3.5}, true, -0.5},
      {{1e9, 1e9 + 2.0, 1e9 + 4.0, 1e9 + 6.0}, true, 2.0},
  };
  for (const Case& c : cases) {
    TABULAR_VALUES t =
        table_of({{c.abscissae[0]}, {c.abscissae[1]}, {c.abscissae[2]}, {c.abscissae[3]}});
    // The preset 7.0 shows that a failed check leaves the old step in place; a passing one
    // overwrites it.
    t.step = 7.0;
    t.check_constant_step_tabular();
    EXPECT_EQ(t.constant_step, c.constant);
    EXPECT_EQ(t.step, c.step);
  }
  TABULAR_VALUES one = table_of({{1.0}});
  // One row has no interval to measure, so the check clears a flag that was already set.
  one.constant_step = true;
  one.check_constant_step_tabular();
  EXPECT_FALSE(one.constant_step);
  EXPECT_EQ(one.step, 1.0);
}

TEST(TabularValues, CopyingKeepsTheNameTagAndLabelOfTheCopy) {
  const double factor = 3.0;
  TABULAR_VALUES source = table_of({{0.0, 1.0}, {1.0, 2.0}});
  source.file_name = "source.gtv";
  source.tag = 5;
  source.label = "source";
  source.scale_factor = &factor;
  // This lookup fills the source's search state: row 1, last abscissa 0.5, results 0.5 and 1.5.
  // The copy must carry all of it over.
  source.interpolate_tabular_values(0.5);
  source.status = 12;

  TABULAR_VALUES copy;
  copy.file_name = "copy.gtv";
  copy.tag = 9;
  copy.label = "copy";
  copy.copy_tabular_values(source);
  EXPECT_EQ(copy.file_name, "copy.gtv");
  EXPECT_EQ(copy.tag, 9);
  EXPECT_EQ(copy.label, "copy");
  EXPECT_EQ(copy.nb_rows, 2);
  EXPECT_EQ(copy.nb_columns, 2);
  EXPECT_EQ(copy.current_row, 1);
  EXPECT_EQ(copy.last_abscissa, 0.5);
  EXPECT_EQ(copy.status, 12);
  // The pointer is copied, not the number behind it, so both tables read the same double, which
  // must live as long as either uses it.
  EXPECT_EQ(copy.scale_factor, &factor);
  EXPECT_THAT(copy.results, ElementsAre(0.5, 1.5));

  // The arrays are the copy's own.
  source.values(1, 2) = 100.0;
  source.results[0] = -1.0;
  EXPECT_EQ(copy.values(1, 2), 1.0);
  EXPECT_EQ(copy.results[0], 0.5);

  // An unallocated source releases the copy's arrays.
  copy.copy_tabular_values(TABULAR_VALUES());
  EXPECT_TRUE(copy.values.empty());
  EXPECT_TRUE(copy.results.empty());
  EXPECT_EQ(copy.nb_columns, -1);
}

TEST(TabularValues, ResizingKeepsTheFirstRows) {
  TABULAR_VALUES t = table_of({{1.0, 10.0}, {2.0, 20.0}, {3.0, 30.0}});
  t.resize_rows_tabular_values(2);
  EXPECT_EQ(t.nb_rows, 2);
  EXPECT_THAT(column(t, 2), ElementsAre(10.0, 20.0));
  t.resize_rows_tabular_values(4);
  // Growing back to four rows does not revive the dropped row 3; the added rows are zero.
  EXPECT_THAT(column(t, 1), ElementsAre(1.0, 2.0, 0.0, 0.0));
  EXPECT_THAT(column(t, 2), ElementsAre(10.0, 20.0, 0.0, 0.0));
}

TEST(TabularValues, IntegratesEveryColumnByTrapezoids) {
  TABULAR_VALUES t = table_of({{0.0, 1.0}, {2.0, 3.0}});
  std::array<double, 2> out{};
  t.integrate_tabular_columns(out);
  // The abscissa column is integrated over itself as well: (0 + 2) / 2 x 2 = 2, and column 2 gives
  // (1 + 3) / 2 x 2 = 4.
  EXPECT_THAT(out, ElementsAre(2.0, 4.0));

  TABULAR_VALUES u = table_of({{0.0, 0.0, 1.0}, {1.0, 1.0, 1.0}, {3.0, 9.0, -1.0}});
  std::array<double, 4> wide{7.0, 7.0, 7.0, 7.0};
  u.integrate_tabular_columns(wide);
  // Uneven steps are weighted by their width: column 2 gives 0.5 x 1 + 5 x 2 = 10.5. The output
  // may be longer than the column count, and its extra entries are left alone.
  EXPECT_THAT(wide, ElementsAre(4.5, 10.5, 1.0, 7.0));

  TABULAR_VALUES one = table_of({{2.0, 5.0}});
  // The stale 7.0 values show that a single row, having no interval, writes zeros instead of
  // leaving the output untouched.
  out = {7.0, 7.0};
  one.integrate_tabular_columns(out);
  EXPECT_THAT(out, ElementsAre(0.0, 0.0));

  std::array<double, 1> small{};
  EXPECT_THROW(t.integrate_tabular_columns(small), ArgumentError);
}

TEST(TabularValues, ScalesAResultByAColumnMaximum) {
  // Column 3 peaks at 8 (in row 2, not the last).
  TABULAR_VALUES t = table_of({{0.0, 10.0, 2.0}, {1.0, 20.0, 8.0}, {2.0, 30.0, 4.0}});
  t.interpolate_tabular_values(1.5);
  ASSERT_THAT(t.results, ElementsAre(1.5, 25.0, 6.0));

  // Unset or 0: nothing changes.
  t.scale_by_column_maximum(2, 3);
  EXPECT_THAT(t.results, ElementsAre(1.5, 25.0, 6.0));
  double factor = 0.0;
  t.scale_factor = &factor;
  // The first argument names the result to change, the second the column whose result and maximum
  // set the scale. Column 2 is results[1].
  t.scale_by_column_maximum(2, 3);
  EXPECT_THAT(t.results, ElementsAre(1.5, 25.0, 6.0));

  // (6 / 8 x 0.5 + 1) x 25
  factor = 0.5;
  t.scale_by_column_maximum(2, 3);
  EXPECT_THAT(t.results, ElementsAre(1.5, 34.375, 6.0));
  // A column scaled by itself: (6 / 8 x 0.5 + 1) x 6
  t.scale_by_column_maximum(3, 3);
  EXPECT_THAT(t.results, ElementsAre(1.5, 34.375, 8.25));
}

TEST(TabularValues, ResamplesOnARegularAbscissa) {
  TABULAR_VALUES t = table_of({{0.0, 10.0}, {1.0, 20.0}, {3.0, 60.0}});
  t.resample_tabular_values(3, 1, 0.5);
  EXPECT_EQ(t.nb_rows, 3);
  // The new abscissae start one step in, at 0.5, not at the old first value of 0.0. At 1.5 the
  // value lies between 20 at 1.0 and 60 at 3.0, giving 30.
  EXPECT_THAT(column(t, 1), ElementsAre(0.5, 1.0, 1.5));
  EXPECT_THAT(column(t, 2), ElementsAre(15.0, 20.0, 30.0));

  // Past the old range the lookups extrapolate; more rows than before.
  TABULAR_VALUES u = table_of({{0.0, 10.0}, {1.0, 20.0}, {3.0, 60.0}});
  u.resample_tabular_values(5, 1, 1.0);
  EXPECT_THAT(column(u, 1), ElementsAre(1.0, 2.0, 3.0, 4.0, 5.0));
  // Rows 4 and 5 continue the last segment's slope of 20 per unit, giving 80 and 100.
  EXPECT_THAT(column(u, 2), ElementsAre(20.0, 40.0, 60.0, 80.0, 100.0));
  // A later lookup starts from a row the new table holds.
  u.interpolate_tabular_values(2.0);
  EXPECT_THAT(u.results, ElementsAre(2.0, 40.0));
}

// The source of the refilling examples: abscissae 0.1, 0.4, 0.9, 1.2, 2.45
// (given out of order), with a row marker in column 2.
TABULAR_VALUES nodes_source() {
  return table_of({{1.2, 4.0}, {0.1, 1.0}, {2.45, 5.0}, {0.9, 3.0}, {0.4, 2.0}});
}

TEST(TabularValues, RefillsOneRowPerNodeFromTheNearestSourceRow) {
  TABULAR_VALUES source = nodes_source();
  TABULAR_VALUES t;
  t.fill_tabular_values_sorted(source, 1, 1.0);
  EXPECT_EQ(t.nb_rows, 5);
  EXPECT_EQ(t.nb_columns, 2);
  // The key column receives node numbers, the abscissa over the step rounded to the nearest
  // integer. Here 0.1 and 0.4 share node 0, 0.9 and 1.2 share node 1, and 2.45 goes to node 2. By
  // default the table gets as many rows as the source, and unused ones stay zero.
  EXPECT_THAT(column(t, 1), ElementsAre(0.0, 1.0, 2.0, 0.0, 0.0));
  EXPECT_THAT(column(t, 2), ElementsAre(1.0, 3.0, 5.0, 0.0, 0.0));
  EXPECT_EQ(t.abscissa_min, 1e200);
  EXPECT_EQ(t.current_row, -1);
  // The source was sorted in place, rows kept together.
  EXPECT_THAT(column(source, 1), ElementsAre(0.1, 0.4, 0.9, 1.2, 2.45));
  EXPECT_THAT(column(source, 2), ElementsAre(1.0, 2.0, 3.0, 4.0, 5.0));

  // Mode 2: the rows reaching the largest abscissa, or upper.
  source = nodes_source();
  t.fill_tabular_values_sorted(source, 1, 1.0, 1, 2);
  // The count is the largest abscissa over the step, rounded up: 2.45 / 1.0 gives 3.
  EXPECT_EQ(t.nb_rows, 3);
  EXPECT_THAT(column(t, 1), ElementsAre(0.0, 1.0, 2.0));
  EXPECT_THAT(column(t, 2), ElementsAre(1.0, 3.0, 5.0));
  source = nodes_source();
  t.fill_tabular_values_sorted(source, 1, 0.5, 1, 2, 4.2);
  // The upper limit of 4.2 replaces the largest abscissa: 4.2 / 0.5 = 8.4, so 9 rows. 2.45 lies on
  // node 5, and nodes 3 and 4, which have no source row, are skipped without leaving a gap.
  EXPECT_EQ(t.nb_rows, 9);
  EXPECT_THAT(column(t, 1), ElementsAre(0.0, 1.0, 2.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0));
  EXPECT_THAT(column(t, 2), ElementsAre(1.0, 2.0, 3.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0));
}

TEST(TabularValues, RefillingGivesEveryNodeGroupARow) {
  // Largest abscissa 1.9 needs 2 rows, but 0.1, 1.0 and 1.9 fall on
  // nodes 0, 1 and 2: three groups.
  TABULAR_VALUES source = table_of({{0.1, 1.0}, {1.0, 2.0}, {1.9, 3.0}});
  TABULAR_VALUES t;
  t.fill_tabular_values_sorted(source, 1, 1.0, 1, 2);
  EXPECT_EQ(t.nb_rows, 3);
  EXPECT_THAT(column(t, 1), ElementsAre(0.0, 1.0, 2.0));
  EXPECT_THAT(column(t, 2), ElementsAre(1.0, 2.0, 3.0));

  // Ties go to the lower node; the sort on distance picks the nearest row.
  TABULAR_VALUES ties = table_of({{0.5, 1.0}, {1.5, 2.0}, {1.75, 3.0}, {2.1, 4.0}});
  t.fill_tabular_values_sorted(ties, 1, 1.0);
  EXPECT_THAT(column(t, 1), ElementsAre(0.0, 1.0, 2.0, 0.0));
  // 1.75 and 2.1 both belong to node 2, at distances 0.25 and 0.1, so the row marked 4 wins
  // although it comes later.
  EXPECT_THAT(column(t, 2), ElementsAre(1.0, 2.0, 4.0, 0.0));
}

TEST(TabularValues, RefillingSortsWholeRowsOnAnyKeyColumn) {
  // Key in column 2 with ties; columns 1 and 3 name their row. Row 6 lies
  // past the row count and stays where it is.
  TABULAR_VALUES source = table_of({{1.0, 2.2, 10.0},
                                    {2.0, 0.4, 20.0},
                                    {3.0, 2.2, 30.0},
                                    {4.0, -0.0, 40.0},
                                    {5.0, 0.4, 50.0},
                                    {6.0, -9.0, 60.0}});
  source.nb_rows = 5;
  TABULAR_VALUES t;
  t.fill_tabular_values_sorted(source, 2, 1.0);

  const std::vector<double> key = column(source, 2, 6);
  EXPECT_TRUE(std::is_sorted(key.begin(), key.begin() + 5));
  // -0.0 compares equal to 0.0, so only the sign bit can show that this very value moved.
  EXPECT_TRUE(std::signbit(key[0]));  // the -0.0 moved with its row
  EXPECT_EQ(key[5], -9.0);
  const std::vector<double> first = column(source, 1, 6);
  const std::vector<double> third = column(source, 3, 6);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(third[i], 10.0 * first[i]) << "row " << i + 1 << " split";
  }
  // The order inside each tie depends on the sorting algorithm, so replacing it with another could
  // change these rows and the one picked for node 2.
  EXPECT_THAT(std::vector<double>(first.begin(), first.begin() + 5),
              ElementsAre(4.0, 2.0, 5.0, 1.0, 3.0));  // ties in the sort's fixed order
  EXPECT_EQ(first[5], 6.0);

  // Nodes 0 (from -0.0 and 0.4), 2 (from 2.2); the nearest row of each.
  // Of the two rows equally near node 2, the sort's fixed order gives row 3.
  EXPECT_EQ(t.nb_rows, 5);
  EXPECT_THAT(column(t, 2), ElementsAre(0.0, 2.0, 0.0, 0.0, 0.0));
  EXPECT_THAT(column(t, 1), ElementsAre(4.0, 3.0, 0.0, 0.0, 0.0));
  EXPECT_EQ(column(t, 3)[1], 10.0 * column(t, 1)[1]);
}

TEST(TabularValues, RefillingWithoutPresortOnlyAllocates) {
  TABULAR_VALUES source = nodes_source();
  TABULAR_VALUES t;
  t.fill_tabular_values_sorted(source, 1, 1.0, 0, 2);
  // The row count is right although 2.45 is not in the last row, so the largest abscissa is found
  // without relying on sorted rows.
  EXPECT_EQ(t.nb_rows, 3);
  EXPECT_THAT(column(t, 2), ElementsAre(0.0, 0.0, 0.0));
  EXPECT_EQ(source.values(1, 1), 1.2);  // not sorted
  t.fill_tabular_values_sorted(source, 1, 1.0, 0, 1);
  EXPECT_EQ(t.nb_rows, 5);
  t.fill_tabular_values_sorted(source, 1, 1.0, 0, 3);  // nothing more
  // The table held five rows before this call, so the destination is reset to its default state
  // even when nothing is allocated.
  EXPECT_EQ(t.nb_rows, 1);
  EXPECT_EQ(t.nb_columns, -1);

  // Any other mode leaves no rows to fill.
  EXPECT_THROW(t.fill_tabular_values_sorted(source, 1, 1.0, 1, 3), ArgumentError);
  EXPECT_THROW(t.fill_tabular_values_sorted(t, 1, 1.0), ArgumentError);
  EXPECT_THROW(t.fill_tabular_values_sorted(source, 3, 1.0), ArgumentError);
  EXPECT_THROW(t.fill_tabular_values_sorted(source, 1, 0.0), ArgumentError);

  // More rows counted than stored, down to a single row of no storage.
  for (const std::int32_t stored : {0, 2}) {
    TABULAR_VALUES short_source;
    short_source.allocate_tabular_values(stored, 2);
    // Each count is one more than the stored rows. The pair of 1 and 0 is also what a default
    // table reports.
    short_source.nb_rows = stored == 0 ? 1 : 3;
    EXPECT_THROW(t.fill_tabular_values_sorted(short_source, 1, 1.0), ArgumentError);
  }
}

}  // namespace
}  // namespace vorozo
