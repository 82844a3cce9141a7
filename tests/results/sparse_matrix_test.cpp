/*
 * Checks compressed matrices, the coordinate list they can be built from and the dense
 * column-major array they expand into. Tests fill the public fields or a dense array, run
 * conversions, sorts or queries, and compare the arrays that come out. Row, column and pointer
 * numbers are 1-based: slice j holds the entries from its pointer up to, but not including, the
 * next pointer. Matrices by columns keep rows in first_index and pointers in second_index;
 * matrices by rows swap the two roles. Window expansion is checked against a plain loop that
 * assigns entry after entry.
 */
#include "results/sparse_matrix.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(SparseCsc, ExpandsIntoANewArraySizedFromTheIndex) {
  SPARSE_CSC_MATRIX_SNG m;
  m.compressed_size = 2;
  // The row count comes from the whole row array, past the entries too.
  m.first_index = {1, 3, 2, 5};
  // Column 1 owns entries 1 and 2, column 2 owns entry 3. The fourth entry belongs to no column,
  // so its 9 must not appear, yet its row 5 still sets the height.
  m.second_index = {1, 3, 4};
  m.values = {0.5f, 0.25f, 1.0f, 9.0f};
  DenseArray<float> dense;
  m.to_dense_sparse_csc_matrix_sng(dense);
  EXPECT_EQ(dense.rows(), 5);
  EXPECT_EQ(dense.cols(), 2);
  // With five rows, cell (i, j) sits at (i - 1) + 5 * (j - 1), so the 1.0 in row 2 of column 2
  // lands at offset 6.
  EXPECT_THAT(dense.values(), ElementsAre(0.5f, 0, 0.25f, 0, 0, 0, 1.0f, 0, 0, 0));
}

TEST(SparseCsc, KeepsTheShapeOfAnAllocatedArrayAndClearsIt) {
  SPARSE_CSC_MATRIX m;
  m.compressed_size = 1;
  m.first_index = {2, 2};
  m.second_index = {1, 3};
  m.values = {1.0, 7.0};  // same cell twice: the later position wins
  // The largest row index is 2, so a third row survives only if the given shape is kept. The -1
  // fill shows that cells without an entry are reset to 0.
  DenseArray<double> dense(3, 2);
  std::fill(dense.values().begin(), dense.values().end(), -1.0);
  m.to_dense_sparse_csc_matrix(dense);
  EXPECT_THAT(dense.values(), ElementsAre(0, 7.0, 0, 0, 0, 0));
}

TEST(SparseCsc, EmptyMatrixExpandsToZeros) {
  // No field is set: zero columns must work without any pointers to read, both for a new array and
  // for one that already has a shape.
  SPARSE_CSC_MATRIX m;
  DenseArray<double> fresh;
  m.to_dense_sparse_csc_matrix(fresh);
  EXPECT_TRUE(fresh.allocated());
  EXPECT_EQ(fresh.cols(), 0);
  DenseArray<double> given(2, 2);
  given(1, 1) = 5.0;
  m.to_dense_sparse_csc_matrix(given);
  EXPECT_THAT(given.values(), ElementsAre(0, 0, 0, 0));
}

TEST(SparseCsc, SinglePrecisionExpansionRoundsAndSngCopies) {
  SPARSE_CSC_MATRIX m;
  m.compressed_size = 1;
  m.first_index = {1};
  m.second_index = {1, 2};
  m.values = {0.1};
  DenseArray<float> dense;
  m.to_dense_single_sparse_csc_matrix(dense);
  // The stored double 0.1 has to become the nearest float, which is what the literal 0.1f is.
  EXPECT_EQ(dense(1, 1), 0.1f);

  SPARSE_CSC_MATRIX_SNG s;
  s.compressed_size = 1;
  s.first_index = {1};
  s.second_index = {1, 2};
  // The smallest subnormal float would turn into 0 under arithmetic that flushes subnormals, so
  // exact equality demands that the bits come through unchanged.
  s.values = {std::numeric_limits<float>::denorm_min()};
  DenseArray<float> d2;
  s.to_dense_sparse_csc_matrix_sng(d2);
  EXPECT_EQ(d2(1, 1), std::numeric_limits<float>::denorm_min());
}

TEST(SparseCsc, MalformedIndexIsRefusedNotWrittenOutside) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> pointers;
  };
  // Each case breaks one rule for two entries in a 3 x 2 array: rows lie in 1 to 3, pointers start
  // at 1 and never decrease, and there is one more pointer than columns. With two entries the last
  // pointer may be at most 3, so 4 would read a third entry.
  const Case cases[] = {
      {"row beyond the array", {1, 4}, {1, 2, 3}}, {"row zero", {0, 1}, {1, 2, 3}},
      {"pointers decreasing", {1, 2}, {1, 3, 2}},  {"pointer past the entries", {1, 2}, {1, 2, 4}},
      {"first pointer zero", {1, 2}, {0, 2, 3}},   {"too few pointers", {1, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPARSE_CSC_MATRIX_SNG m;
    m.compressed_size = 2;
    m.first_index = c.rows;
    m.second_index = c.pointers;
    m.values = {1.0f, 2.0f};
    DenseArray<float> dense(3, 2);
    EXPECT_THROW(m.to_dense_sparse_csc_matrix_sng(dense), ArgumentError);
  }
  // Columns 2 and 3 are empty, so nothing would be written outside the two-column array, but the
  // matrix is still refused because its column count exceeds the array's.
  SPARSE_CSC_MATRIX_SNG wide;
  wide.compressed_size = 3;
  wide.first_index = {1};
  wide.second_index = {1, 2, 2, 2};
  wide.values = {1.0f};
  DenseArray<float> narrow(2, 2);
  EXPECT_THROW(wide.to_dense_sparse_csc_matrix_sng(narrow), ArgumentError);
}

// A window of a 4 x 3 matrix: the first nrows rows of the first ncols
// columns, with guards on both sides of the array that nothing touches.
TEST(SparseCsc, WindowExpansionKeepsOnlyItsCellsAndRefusesMalformedRowsAnywhere) {
  // Column 1 holds rows 4 and 1, column 2 rows 2 and 3, column 3 rows 4 and 1. Two columns are out
  // of row order, so expansion cannot stop at the first row below the window.
  const std::vector<std::int32_t> rows = {4, 1, 2, 3, 4, 1};
  const std::vector<std::int32_t> pointers = {1, 3, 5, 7};
  const std::vector<float> values = {1, 2, 3, 4, 5, 6};
  float full[4][3] = {};  // full[i][j], 0-based
  for (int j = 0; j < 3; ++j)
    for (int k = pointers[j] - 1; k < pointers[j + 1] - 1; ++k) full[rows[k] - 1][j] = values[k];
  // Besides the full matrix and cuts in either direction, the list has windows with no rows or no
  // columns. For those n is 0 and the two guards are neighbours, so any write at all is caught.
  const std::pair<int, int> windows[] = {{4, 3}, {2, 3}, {4, 1}, {1, 1}, {3, 2}, {0, 3}, {2, 0}};
  for (const auto& [nrows, ncols] : windows) {
    SCOPED_TRACE(std::to_string(nrows) + " x " + std::to_string(ncols));
    const std::size_t n = static_cast<std::size_t>(nrows * ncols);
    // -7 is neither an entry nor the 0 of an empty cell, so a changed guard cannot be missed.
    std::vector<float> guarded(n + 2, -7.0f);
    // The arguments 3 and 4 are the matrix's columns and rows, while nrows and ncols give the
    // window. Output starts one float in, just past the front guard.
    sparse::expand_window_by_columns<float, float, 1>(rows, pointers, {values}, 3, 4,
                                                      {guarded.data() + 1}, nrows, ncols);
    EXPECT_EQ(guarded.front(), -7.0f);
    EXPECT_EQ(guarded.back(), -7.0f);
    for (int j = 0; j < ncols; ++j)
      for (int i = 0; i < nrows; ++i)
        EXPECT_EQ(guarded[1 + i + j * nrows], full[i][j]) << "cell " << i + 1 << ", " << j + 1;
  }
  // A row outside the matrix is refused even where the window skips it.
  const std::vector<std::int32_t> bad_rows = {5, 1, 2, 3, 4, 1};
  // Row 5 exceeds the matrix's four rows. A two-row window would drop that entry anyway, so the
  // check must compare rows with the matrix height and not with the window height.
  std::vector<float> window(2 * 3);
  EXPECT_THROW((sparse::expand_window_by_columns<float, float, 1>(bad_rows, pointers, {values}, 3,
                                                                  4, {window.data()}, 2, 3)),
               ArgumentError);
}

// Three fields at once into arrays of any alignment, each cell the value of
// its entry (the last one where a column repeats a row) or 0, bit for bit:
// columns empty, full, sparse, with one entry, with rows out of order or
// repeated; windows taller than the matrix or not a multiple of eight rows;
// entries up to the very end of the arrays; guards that nothing touches.
TEST(SparseCsc, ThreeFieldsExpandAsEachEntryAssigned) {
  // window_rows is also the distance between columns in the output. Where it exceeds matrix_rows,
  // as with 45 against 29, the extra rows at the foot of each column must come out as 0.
  struct Case {
    const char* name;
    std::int32_t matrix_rows, columns, window_rows;
  };
  const Case cases[] = {
      {"tall", 1000, 40, 1000}, {"odd rows", 37, 60, 37}, {"window taller", 29, 30, 45},
      {"few rows", 5, 50, 5},   {"one row", 1, 20, 1},    {"eight rows", 8, 25, 8},
  };
  for (const Case& c : cases) {
    // Shifts of 1 and 3 floats move the output by 4 and 12 bytes, so the expansion cannot rely on
    // an aligned start.
    for (const std::size_t shift : {0u, 1u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + ", shifted by " + std::to_string(shift));
      // The seed depends only on the case and the shift, so a failing combination produces the
      // same matrix on every run.
      std::mt19937 random(static_cast<unsigned>(c.matrix_rows * 31 + c.columns + shift));
      std::vector<std::int32_t> rows;
      std::vector<std::int32_t> pointers{1};
      for (std::int32_t j = 0; j < c.columns; ++j) {
        // The column kinds repeat every seven columns: 0 is empty, 1 is full, 2 keeps about one
        // row in nine, and the rest keep about two in three. Kinds 3 and 4 are then disturbed
        // below.
        const int kind = j % 7;
        for (std::int32_t i = 1; i <= c.matrix_rows; ++i) {
          const bool in = kind == 0   ? false
                          : kind == 1 ? true
                          : kind == 2 ? random() % 9 == 0
                                      : random() % 3 != 0;
          if (in) rows.push_back(i);
        }
        // The extra row goes after the ascending ones, so it is usually out of order, and it
        // repeats a cell if that row was already drawn.
        if (kind == 3) rows.push_back(1 + static_cast<std::int32_t>(random() % c.matrix_rows));
        // pointers.back() is still the start of the current column here, so held counts this
        // column's entries alone. Without the test for two of them, the swap could reach into the
        // column before.
        const std::size_t held = rows.size() - static_cast<std::size_t>(pointers.back() - 1);
        if (kind == 4 && held >= 2) std::swap(rows.back(), rows[rows.size() - 2]);
        pointers.push_back(static_cast<std::int32_t>(rows.size()) + 1);
      }
      const std::size_t v = rows.size();
      std::array<std::vector<float>, 3> values;
      for (std::size_t q = 0; q < 3; ++q) {
        values[q].resize(v);
        for (std::size_t k = 0; k < v; ++k) {
          const std::uint32_t bits = random();
          // Entries 5, 16, 27 and so on are negative zero, which shows that a stored -0 keeps its
          // sign and is not mistaken for an empty cell.
          values[q][k] = k % 11 == 5 ? -0.0f : std::bit_cast<float>(bits);  // NaN among them
        }
      }
      const std::size_t ld = static_cast<std::size_t>(c.window_rows);
      const std::size_t cells = ld * static_cast<std::size_t>(c.columns);
      // The reference assigns entries in storage order, so a later entry for the same cell
      // overwrites the earlier one, which is the rule the expansion has to match.
      std::array<std::vector<float>, 3> want;
      for (std::size_t q = 0; q < 3; ++q) {
        want[q].assign(cells, 0.0f);
        for (std::int32_t j = 0; j < c.columns; ++j)
          for (std::int32_t k = pointers[j] - 1; k < pointers[j + 1] - 1; ++k)
            want[q][static_cast<std::size_t>(rows[k] - 1) + j * ld] = values[q][k];
      }
      std::array<std::vector<float>, 3> got;
      // Each buffer holds shift unused floats, a guard at index shift, the cells, and a last
      // guard. With shift 3 the cells begin at index 4.
      for (std::size_t q = 0; q < 3; ++q) got[q].assign(cells + shift + 2, -7.0f);
      sparse::expand_window_by_columns<float, float, 3>(
          rows, pointers, {values[0], values[1], values[2]}, c.columns, c.matrix_rows,
          {got[0].data() + shift + 1, got[1].data() + shift + 1, got[2].data() + shift + 1},
          c.window_rows, c.columns);
      for (std::size_t q = 0; q < 3; ++q) {
        EXPECT_EQ(got[q][shift], -7.0f);
        EXPECT_EQ(got[q].back(), -7.0f);
        // Comparing bytes is needed because NaN differs from itself under ==, while -0 and 0 would
        // pass as equal.
        EXPECT_EQ(std::memcmp(got[q].data() + shift + 1, want[q].data(), cells * sizeof(float)), 0)
            << "field " << q;
      }
    }
  }
}

TEST(SparseCsc, InitKeepsArrays) {
  SPARSE_CSC_MATRIX m;
  m.entry_count = 3;
  m.compressed_size = 2;
  m.first_index = {1, 2, 3};
  // Initialising zeroes the counts but leaves the arrays at their old length, so after it an
  // array's size says nothing about how many entries are in use.
  m.init_sparse_csr_matrix(true);
  EXPECT_TRUE(m.keep_permutation);
  EXPECT_EQ(m.entry_count, 0);
  EXPECT_EQ(m.compressed_size, 0);
  EXPECT_EQ(m.first_index.size(), 3u);
}

TEST(DenseArray, AFailedAllocationLeavesNoArray) {
  DenseArray<double> a(2, 2);
  // The product is about 4.6e18 doubles, or 3.7e19 bytes, more than 64 bits can count. The request
  // has to fail cleanly, and the earlier 2 x 2 array is gone afterwards.
  const std::int32_t huge = std::numeric_limits<std::int32_t>::max();
  EXPECT_THROW(a.allocate(huge, huge), std::bad_alloc);
  EXPECT_FALSE(a.allocated());
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.rows(), 0);
  // The object stays usable after the failure, and the new cells start at 0.
  a.allocate(3, 1);
  a(3, 1) = 4.0;
  EXPECT_THAT(a.values(), ElementsAre(0, 0, 4.0));
}

// ---- By rows -----------------------------------------------------------------

TEST(SparseCsr, FromDenseStoresStrictlyAboveTheTolerance) {
  // 3 x 2, column-major; the middle row is all zero.
  const std::vector<double> a = {0.5, 0.0, -2.0, 0.5000001, 0.0, std::nan("")};
  SPARSE_CSR_MATRIX m;
  // The magnitude must exceed 0.5: the 0.5 in cell (1, 1) is dropped, -2 is kept, and NaN is
  // dropped because no comparison with it holds.
  m.from_dense_sparse_csr_matrix(a, 3, 2, 0.5);
  EXPECT_EQ(m.entry_count, 2);
  EXPECT_EQ(m.compressed_size, 3);
  // The empty middle row shows as the repeated pointer 2: row 2 starts and ends before entry 2.
  EXPECT_THAT(m.first_index, ElementsAre(1, 2, 2, 3));
  EXPECT_THAT(m.second_index, ElementsAre(2, 1));
  EXPECT_THAT(m.values, ElementsAre(0.5000001, -2.0));
  DenseArray<double> back;
  m.to_dense_sparse_csr_matrix(back);
  EXPECT_EQ(back.rows(), 3);
  EXPECT_EQ(back.cols(), 2);
  EXPECT_THAT(back.values(), ElementsAre(0, 0, -2.0, 0.5000001, 0, 0));
  EXPECT_EQ(m.get_value_sparse_csr_matrix(1, 2), 0.5000001);
  EXPECT_EQ(m.get_value_sparse_csr_matrix(1, 1), 0.0);
  EXPECT_EQ(m.get_value_sparse_csr_matrix(2, 1), 0.0);
  // Asking for a row outside the matrix gives 0, just as for a cell that is not stored, and does
  // not throw.
  EXPECT_EQ(m.get_value_sparse_csr_matrix(9, 1), 0.0);
}

TEST(SparseCsr, BorderedFromDense) {
  const std::vector<float> a = {1, 2, 3, 4, 5, 6};  // 2 x 3
  SPARSE_CSR_MATRIX_SNG m;
  // The border adds a column of ones at the right and a row of ones below, with the corner left
  // out: 6 entries, plus 2, plus 3, make 11. compressed_size stays at the 2 rows of the input
  // although the pointers also describe the third.
  m.from_dense_bordered_sparse_csr_matrix_sng(a, 2, 3, 0.5f);
  EXPECT_EQ(m.entry_count, 11);
  EXPECT_EQ(m.compressed_size, 2);
  EXPECT_THAT(m.first_index, ElementsAre(1, 5, 9, 12));
  EXPECT_THAT(m.second_index, ElementsAre(1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3));
  EXPECT_THAT(m.values, ElementsAre(1, 3, 5, 1, 2, 4, 6, 1, 1, 1, 1));

  SPARSE_CSR_MATRIX d;
  const std::vector<double> zeros = {0, 0, 0, 0};
  // With an all-zero block only the border is left: column 3 in rows 1 and 2, then columns 1 and 2
  // in row 3.
  d.from_dense_bordered_sparse_csr_matrix(zeros, 2, 2, 0.0);
  EXPECT_THAT(d.first_index, ElementsAre(1, 2, 3, 5));
  EXPECT_THAT(d.second_index, ElementsAre(3, 3, 1, 2));
}

TEST(SparseCsr, SortOrdersEachRowByColumn) {
  SPARSE_CSR_MATRIX m;
  m.compressed_size = 2;
  m.entry_count = 5;
  m.first_index = {1, 4, 6};
  m.second_index = {3, 1, 2, 5, 4};
  m.values = {30, 10, 20, 50, 40};
  // Rows are sorted separately and each value moves with its column number, so the row pointers
  // stay as they were.
  m.sort_sparse_csr_matrix();
  EXPECT_THAT(m.first_index, ElementsAre(1, 4, 6));
  EXPECT_THAT(m.second_index, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(m.values, ElementsAre(10, 20, 30, 40, 50));

  SPARSE_CSR_MATRIX_SNG s;
  s.compressed_size = 1;
  s.entry_count = 3;
  s.first_index = {1, 4};
  s.second_index = {9, 7, 8};
  s.values = {9, 7, 8};
  s.sort_sparse_csr_matrix_sng();
  EXPECT_THAT(s.second_index, ElementsAre(7, 8, 9));
  EXPECT_THAT(s.values, ElementsAre(7, 8, 9));
}

TEST(SparseCsr, RecordingSortReplaysItsPermutation) {
  SPARSE_CSR_MATRIX m;
  // This has to come before the fields are filled, since it sets the counts back to 0. The true
  // makes the sort record its permutation.
  m.init_sparse_csr_matrix(true);
  m.compressed_size = 2;
  m.entry_count = 5;
  m.first_index = {1, 4, 6};
  const std::vector<std::int32_t> pattern = {3, 1, 2, 5, 4};
  m.second_index = pattern;
  m.values = {30, 10, 20, 50, 40};
  m.sort_sparse_csr_matrix();
  // Place k of the permutation names the old position of the entry now at k: the first sorted
  // entry, column 1, came from position 2.
  EXPECT_THAT(m.permutation, ElementsAre(2, 3, 1, 5, 4));
  EXPECT_THAT(m.second_index, ElementsAre(1, 2, 3, 4, 5));
  // The same unsorted pattern refilled with new values comes back in the same order.
  m.second_index = pattern;
  // Position 2 holds 1, position 3 holds 2 and position 1 holds 3, so replaying 2, 3, 1 gives 1,
  // 2, 3.
  m.values = {3, 1, 2, 5, 4};
  m.sort_sparse_csr_matrix();
  EXPECT_THAT(m.second_index, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(m.values, ElementsAre(1, 2, 3, 4, 5));

  SPARSE_CSR_MATRIX_SNG s;
  s.init_sparse_csr_matrix(true);
  s.compressed_size = 1;
  s.entry_count = 2;
  s.first_index = {1, 3};
  s.second_index = {2, 1};
  s.values = {2, 1};
  s.sort_sparse_csr_matrix_sng();
  EXPECT_THAT(s.permutation, ElementsAre(2, 1));
}

TEST(SparseCsr, ReplayWithAForeignPermutationIsRefused) {
  SPARSE_CSR_MATRIX m;
  m.init_sparse_csr_matrix(true);
  m.compressed_size = 1;
  m.first_index = {1, 3};
  m.second_index = {2, 1};
  m.values = {2, 1};
  // Position 7 does not exist among two entries, so replaying it would read past the arrays.
  m.permutation = {1, 7};
  EXPECT_THROW(m.sort_sparse_csr_matrix(), ArgumentError);
}

TEST(SparseCsr, SymmetryTest) {
  SPARSE_CSR_MATRIX empty;
  EXPECT_TRUE(empty.is_symmetric_sparse_csr_matrix());

  SPARSE_CSR_MATRIX m;
  const std::vector<double> a = {2.0, 1.0, 1.0000001, 3.0};  // 2 x 2, column-major
  m.from_dense_sparse_csr_matrix(a, 2, 2, 0.0);
  // The off-diagonal cells differ by 1e-7, too much for the default tolerance but within 1e-6.
  EXPECT_FALSE(m.is_symmetric_sparse_csr_matrix());
  EXPECT_TRUE(m.is_symmetric_sparse_csr_matrix(1e-6));

  // An entry without a transposed partner compares with 0.
  const std::vector<double> b = {2.0, 0.0, 1.0, 3.0};
  m.from_dense_sparse_csr_matrix(b, 2, 2, 0.0);
  EXPECT_FALSE(m.is_symmetric_sparse_csr_matrix(0.5));
  // The lone 1.0 differs from its missing partner by exactly 1, so a difference equal to the
  // tolerance still counts as symmetric.
  EXPECT_TRUE(m.is_symmetric_sparse_csr_matrix(1.0));
}

// ---- Coordinate list ---------------------------------------------------------

TEST(SparseCoo, GrowsByAThousandAndIgnoresZeros) {
  SPARSE_COO_MATRIX c;
  c.add_value_sparse_coo_matrix(1, 1, 0.0);
  EXPECT_EQ(c.entry_count, 0);
  EXPECT_EQ(c.capacity, 0);
  c.add_value_sparse_coo_matrix(1, 1, 1.0);
  EXPECT_EQ(c.capacity, 1000);
  EXPECT_EQ(c.values.size(), 1000u);
  // Entry 1001 is the first that does not fit in 1000 places. The loop below checks that the
  // earlier entries survive the growth.
  for (int k = 2; k <= 1001; ++k) c.add_value_sparse_coo_matrix(k, k, k);
  EXPECT_EQ(c.entry_count, 1001);
  EXPECT_EQ(c.capacity, 2000);
  EXPECT_EQ(c.first_index.size(), 2000u);
  for (int k = 1; k <= 1001; ++k) {
    ASSERT_EQ(c.first_index[static_cast<std::size_t>(k) - 1], k);
    ASSERT_EQ(c.values[static_cast<std::size_t>(k) - 1], k);
  }
  // NaN is not equal to 0, so it is stored rather than ignored.
  c.add_value_sparse_coo_matrix(1, 1, std::nan(""));
  EXPECT_EQ(c.entry_count, 1002);
}

TEST(SparseCoo, RepeatedCellsSumToZeroAndVanish) {
  SPARSE_COO_MATRIX c;
  c.add_value_sparse_coo_matrix(1, 2, 0.5);
  c.add_value_sparse_coo_matrix(1, 2, 0.25);
  c.add_value_sparse_coo_matrix(2, 1, 3.0);
  c.add_value_sparse_coo_matrix(1, 2, -0.75);
  // The three values for cell (1, 2) are exact in binary and cancel to exactly 0, so the cell is
  // left out and row 1 becomes empty.
  const SPARSE_CSR_MATRIX m = c.to_csr_sparse_coo_matrix();
  EXPECT_EQ(m.entry_count, 1);
  EXPECT_EQ(m.compressed_size, 2);
  EXPECT_THAT(m.first_index, ElementsAre(1, 1, 2));
  EXPECT_THAT(m.second_index, ElementsAre(1));
  EXPECT_THAT(m.values, ElementsAre(3.0));
  // The list keeps its sorted order, the run's sum in its first place.
  EXPECT_THAT(std::vector<double>(c.values.begin(), c.values.begin() + 4),
              ElementsAre(0.0, 0.0, 0.0, 3.0));
  // The conversion sorts the list itself: row 2 was added third and now comes last.
  EXPECT_THAT(std::vector<std::int32_t>(c.first_index.begin(), c.first_index.begin() + 4),
              ElementsAre(1, 1, 1, 2));
}

TEST(SparseCoo, BuildsRowsSortedWithEmptyRowsAndSums) {
  SPARSE_COO_MATRIX c;
  c.add_value_sparse_coo_matrix(4, 3, 1.0);
  c.add_value_sparse_coo_matrix(1, 5, 2.0);
  c.add_value_sparse_coo_matrix(4, 1, 3.0);
  c.add_value_sparse_coo_matrix(1, 2, 4.0);
  c.add_value_sparse_coo_matrix(4, 3, 0.5);
  const SPARSE_CSR_MATRIX m = c.to_csr_sparse_coo_matrix();
  EXPECT_EQ(m.entry_count, 4);
  EXPECT_EQ(m.compressed_size, 4);
  // Rows 2 and 3 have no entries, so their pointers repeat 3. The two entries for (4, 3) merge
  // into 1.5.
  EXPECT_THAT(m.first_index, ElementsAre(1, 3, 3, 3, 5));
  EXPECT_THAT(m.second_index, ElementsAre(2, 5, 1, 3));
  EXPECT_THAT(m.values, ElementsAre(4.0, 2.0, 3.0, 1.5));

  SPARSE_COO_MATRIX empty;
  const SPARSE_CSR_MATRIX e = empty.to_csr_sparse_coo_matrix();
  EXPECT_EQ(e.entry_count, 0);
  EXPECT_EQ(e.compressed_size, 0);
  EXPECT_THAT(e.first_index, ElementsAre(1));

  SPARSE_COO_MATRIX bad;
  // Adding accepts row 0 without complaint; the index is checked only on conversion.
  bad.add_value_sparse_coo_matrix(0, 1, 1.0);
  EXPECT_THROW(bad.to_csr_sparse_coo_matrix(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
