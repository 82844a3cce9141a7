/*
 * Converts matrices between dense column-major arrays and three sparse forms (by columns, by rows
 * and as a coordinate list), and sorts, queries and compares the by-rows form. Templates do most
 * of the work for both precisions, and many class methods just forward to them. Stored indices and
 * pointers are 1-based and become 0-based when an array is accessed; row pointers are checked
 * before row_range uses them. A separate AVX2 path expands one column of three value arrays that
 * share their row numbers, and returns false when the caller has to do it another way. The
 * coordinate list grows by appending and becomes a by-rows matrix through sorting and merging.
 */
#include "results/sparse_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/error.hpp"
#include "core/sorting.hpp"

namespace vorozo {

namespace sparse {

void malformed(const std::string& what) {
  throw ArgumentError("sparse matrix: " + what);
}

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// For each set of the 8 cells of a group that hold entries (bit t for cell
// t), where each cell's value sits among the group's entries, taken in order.
struct GroupPlaces {
  // For m = 38, bits 1, 2 and 5 are set, so cells 1, 2 and 5 take entries 0, 1 and 2. Unset cells
  // keep lane 0; expand_groups masks them to zero afterwards.
  std::array<std::array<std::int32_t, 8>, 256> lanes{};
  GroupPlaces() {
    for (std::uint32_t m = 0; m < 256; ++m) {
      std::int32_t k = 0;
      for (std::uint32_t t = 0; t < 8; ++t)
        if ((m >> t) & 1U) lanes[m][t] = k++;
    }
  }
};

// Whole groups of 8 cells from cell base and entry k (both moved on).
[[gnu::target("avx2,popcnt")]] void expand_groups(std::uint8_t* held,
                                                  const std::array<const float*, 3>& in,
                                                  const std::array<float*, 3>& out, std::size_t ld,
                                                  std::size_t readable, const GroupPlaces& places,
                                                  std::size_t& k, std::size_t& base) noexcept {
  const __m256i lane_bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  // While eight entries can be read from k.
  for (; base + 8 <= ld && k + 8 <= readable; base += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(held + base));
    // Clearing the marks as they are read keeps held_cells all zero for the next column.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(held + base), _mm_setzero_si128());
    // Marked bytes become 0xFF and give one bit each: marks in cells 1, 2 and 5 make m = 2 + 4 +
    // 32 = 38.
    const auto m = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_setzero_si128())) & 0xFF);
    const __m256i lanes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(places.lanes[m].data()));
    const __m256 kept = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(static_cast<std::int32_t>(m)), lane_bits), lane_bits));
    // Eight floats are loaded even if the group holds fewer, which is why readable limits the
    // loop. The extra ones may belong to a later column; no kept lane picks them, since kept lanes
    // are numbered below the group's own count.
    const __m256 a = _mm256_permutevar8x32_ps(_mm256_loadu_ps(in[0] + k), lanes);
    const __m256 b = _mm256_permutevar8x32_ps(_mm256_loadu_ps(in[1] + k), lanes);
    const __m256 c = _mm256_permutevar8x32_ps(_mm256_loadu_ps(in[2] + k), lanes);
    // The mask turns cells without an entry into +0.0, so the output needs no clearing beforehand.
    _mm256_storeu_ps(out[0] + base, _mm256_and_ps(a, kept));
    _mm256_storeu_ps(out[1] + base, _mm256_and_ps(b, kept));
    _mm256_storeu_ps(out[2] + base, _mm256_and_ps(c, kept));
    k += static_cast<std::size_t>(__builtin_popcount(m));
  }
}

// Eight cells at a time: the group's entries are the next ones, as the rows
// climb strictly; which cells they fill is marked first, and one
// permutation puts each field's values into place, zeros between them, for
// one store of the eight cells. A column thus costs one write of each cell,
// where zeroing it and then scattering the entries costs two.
[[gnu::target("avx2,popcnt")]] bool expand_column_avx2(const std::int32_t* rows, std::size_t begin,
                                                       std::size_t end, std::size_t readable,
                                                       const std::array<const float*, 3>& from,
                                                       const std::array<float*, 3>& to,
                                                       std::size_t ld,
                                                       std::uint32_t matrix_rows) noexcept {
  // An empty column skips the row tests but still has its cells zeroed below. A negative last row
  // turns into a large unsigned number and is refused. Refusals come before a mark or output is
  // written. ld must be at least matrix_rows, because rows are tested against matrix_rows while
  // marks and outputs are laid out by ld.
  if (end > begin) {
    // Climbing strictly between a first row of at least 1 and a last one
    // within the matrix: all rows are within it.
    if (rows[begin] < 1 || static_cast<std::uint32_t>(rows[end - 1]) > matrix_rows) return false;
    const __m256i all = _mm256_set1_epi32(-1);
    __m256i falls = _mm256_setzero_si256();  // lanes where a row does not climb
    std::size_t k = begin + 1;
    for (; k + 8 <= end; k += 8) {
      const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + k));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + k - 1));
      // Inverting the comparison sets a lane where now <= before, so a repeated row is caught as
      // well as a falling one. The bits pile up and are tested once after the loop.
      falls = _mm256_or_si256(falls, _mm256_xor_si256(_mm256_cmpgt_epi32(now, before), all));
    }
    bool climbing = _mm256_testz_si256(falls, falls) != 0;
    for (; climbing && k < end; ++k) climbing = rows[k] > rows[k - 1];
    if (!climbing) return false;
  }
  static const GroupPlaces places;
  // Which cells hold an entry, one byte a cell: each group's set of cells
  // is then at hand without waiting for the entries before it.
  thread_local std::vector<std::uint8_t> held_cells;
  // Each thread has its own marks, all zero between calls, so a buffer already large enough needs
  // no clearing.
  if (held_cells.size() < ld + 8) held_cells.assign(ld + 8, 0);
  std::uint8_t* const held = held_cells.data();
  for (std::size_t k = begin; k < end; ++k) held[rows[k] - 1] = 1;
  const std::array<const float*, 3> in = from;
  const std::array<float*, 3> out = to;
  std::size_t k = begin;
  std::size_t base = 0;
  expand_groups(held, in, out, ld, readable, places, k, base);
  // The groups cleared their own marks up to base; this clears the rest, without which stale marks
  // would misplace values in a later column.
  std::fill(held + base, held + ld, std::uint8_t{0});
  // The rest of the column: zeros, then the entries left, all within it.
  for (float* const d : to) std::fill(d + base, d + ld, 0.0f);
  // The entries from k on lie at or after base, since each group consumed as many entries as it
  // had marks. With ld 20 the groups cover at most cells 0 to 15, and cells 16 to 19 are filled
  // here.
  for (; k < end; ++k) {
    const auto i = static_cast<std::size_t>(rows[k] - 1);
    const float a = from[0][k], b = from[1][k], c = from[2][k];
    to[0][i] = a;
    to[1][i] = b;
    to[2][i] = c;
  }
  return true;
}

}  // namespace

bool expand_column_of_three(const std::int32_t* rows, std::size_t begin, std::size_t end,
                            std::size_t readable, const std::array<const float*, 3>& from,
                            const std::array<float*, 3>& to, std::size_t ld,
                            std::uint32_t matrix_rows) noexcept {
  // The vector function is compiled for AVX2 and POPCNT, so it may be entered only on a processor
  // that has both; this is tested once at run time. False also stands for refused rows, and in
  // either case the outputs are untouched.
  static const bool vectors = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return vectors && expand_column_avx2(rows, begin, end, readable, from, to, ld, matrix_rows);
}

#else

bool expand_column_of_three(const std::int32_t*, std::size_t, std::size_t, std::size_t,
                            const std::array<const float*, 3>&, const std::array<float*, 3>&,
                            std::size_t, std::uint32_t) noexcept {
  return false;
}

#endif

}  // namespace sparse

namespace {

// Gives 0 for an empty list or one without positive numbers. When it sizes a dense array, trailing
// rows or columns that hold no entry are left out.
std::int32_t largest_positive(const std::vector<std::int32_t>& v) {
  std::int32_t m = 0;
  for (const std::int32_t x : v) m = std::max(m, x);
  return m;
}

template <class V, class D>
void csc_to_dense(const SPARSE_CSR_MATRIX_POS& m, const std::vector<V>& values,
                  DenseArray<D>& dense) {
  if (!dense.allocated()) dense.allocate(largest_positive(m.first_index), m.compressed_size);
  sparse::expand_by_columns<V, D>(m.first_index, m.second_index, values, m.compressed_size,
                                  dense.data(), dense.rows(), dense.cols());
}

// The entries of row i (1-based) are the 0-based positions [begin, end).
struct RowRange {
  std::size_t begin;
  std::size_t end;
};

// Checks the row pointers of a by-rows matrix for rows 1..nrows against
// entries available in the column and value arrays.
void check_row_pointers(const SPARSE_CSR_MATRIX_POS& m, std::int32_t nrows, std::size_t entries) {
  // Pointers 1, 3, 3, 6 describe three rows with 2, 0 and 3 entries and need 5 entries in the
  // arrays. Because the first is at least 1 and none falls, next - 1 is not negative when it is
  // converted.
  if (nrows <= 0) return;
  if (m.first_index.size() <= static_cast<std::size_t>(nrows))
    sparse::malformed("the row pointers hold " + std::to_string(m.first_index.size()) +
                      " elements for " + std::to_string(nrows) + " rows");
  if (m.first_index[0] < 1) sparse::malformed("the first row pointer is below 1");
  for (std::int32_t i = 0; i < nrows; ++i) {
    const std::int32_t first = m.first_index[static_cast<std::size_t>(i)];
    const std::int32_t next = m.first_index[static_cast<std::size_t>(i) + 1];
    if (next < first || static_cast<std::size_t>(next - 1) > entries)
      sparse::malformed("row " + std::to_string(i + 1) + " has pointers " + std::to_string(first) +
                        " to " + std::to_string(next) + " for " + std::to_string(entries) +
                        " entries");
  }
}

// Unchecked: check_row_pointers must have passed for row i. With pointers 1, 3, 3, 6, row 3 gives
// [2, 5) and row 2 the empty range [2, 2).
RowRange row_range(const SPARSE_CSR_MATRIX_POS& m, std::int32_t i) {
  return {static_cast<std::size_t>(m.first_index[static_cast<std::size_t>(i) - 1] - 1),
          static_cast<std::size_t>(m.first_index[static_cast<std::size_t>(i)] - 1)};
}

template <class V, class D>
void csr_to_dense(const SPARSE_CSR_MATRIX_POS& m, const std::vector<V>& values,
                  DenseArray<D>& dense) {
  if (!dense.allocated()) dense.allocate(m.compressed_size, largest_positive(m.second_index));
  const std::int32_t nrows = std::max<std::int32_t>(m.compressed_size, 0);
  check_row_pointers(m, nrows, std::min(m.second_index.size(), values.size()));
  if (nrows > dense.rows())
    sparse::malformed("the matrix has " + std::to_string(nrows) + " rows, the array only " +
                      std::to_string(dense.rows()));
  std::fill(dense.values().begin(), dense.values().end(), D{});
  const std::uint32_t ncols = static_cast<std::uint32_t>(dense.cols());
  for (std::int32_t i = 1; i <= nrows; ++i) {
    const RowRange r = row_range(m, i);
    for (std::size_t k = r.begin; k < r.end; ++k) {
      // One unsigned comparison covers both bounds: column 0 becomes 4294967295 and fails like a
      // column that is too large.
      const std::uint32_t j = static_cast<std::uint32_t>(m.second_index[k]) - 1u;
      if (j >= ncols)
        sparse::malformed("column " + std::to_string(m.second_index[k]) + " at position " +
                          std::to_string(k + 1) + " lies outside 1 to " + std::to_string(ncols));
      // If a cell is stored twice, the later entry replaces the earlier one; they are not added.
      dense(i, static_cast<std::int32_t>(j) + 1) = static_cast<D>(values[k]);
    }
  }
}

// Orders each row by column and carries the values along, in one of three ways: replaying a
// recorded permutation, sorting without a record, or sorting while recording a permutation for
// later calls.
template <class V, class SortPlain, class SortRecording>
void sort_rows(SPARSE_CSR_MATRIX_POS& m, std::vector<V>& values, SortPlain sort_plain,
               SortRecording sort_recording) {
  const std::int32_t nrows = std::max<std::int32_t>(m.compressed_size, 0);
  if (m.keep_permutation && !m.permutation.empty()) {
    // Replay: the same unsorted pattern refilled, put back in the recorded order.
    const std::size_t n = m.permutation.size();
    if (n > m.second_index.size() || n > values.size())
      sparse::malformed("the permutation is longer than the entries");
    std::vector<std::int32_t> columns(m.second_index.begin(), m.second_index.begin() + n);
    std::vector<V> old(values.begin(), values.begin() + n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t p = static_cast<std::uint32_t>(m.permutation[k]) - 1u;
      if (p >= n) sparse::malformed("permutation entry outside 1 to " + std::to_string(n));
      // permutation[k] names the old 1-based place of the entry that belongs at k: with 2, 1, 3,
      // columns 7, 4, 9 become 4, 7, 9.
      m.second_index[k] = columns[p];
      values[k] = old[p];
    }
    return;
  }
  check_row_pointers(m, nrows, std::min(m.second_index.size(), values.size()));
  std::span<std::int32_t> columns(m.second_index);
  std::span<V> vals(values);
  if (!m.keep_permutation) {
    for (std::int32_t l = 1; l <= nrows; ++l) {
      const RowRange r = row_range(m, l);
      // The sorters take 1-based inclusive bounds, so the range [2, 5) is passed as 3 to 5, and an
      // empty row as a first bound one above the last.
      sort_plain(static_cast<int>(r.begin) + 1, static_cast<int>(r.end), columns, vals);
    }
    return;
  }
  // Starts as 1, 2, 3 and so on over the whole matrix, not per row, and then moves along with the
  // columns, so each place ends up naming where its entry came from.
  m.permutation.resize(static_cast<std::size_t>(std::max<std::int32_t>(m.entry_count, 0)));
  for (std::size_t k = 0; k < m.permutation.size(); ++k)
    m.permutation[k] = static_cast<std::int32_t>(k) + 1;
  std::span<std::int32_t> perm(m.permutation);
  for (std::int32_t l = 1; l <= nrows; ++l) {
    const RowRange r = row_range(m, l);
    sort_recording(static_cast<int>(r.begin) + 1, static_cast<int>(r.end), columns, perm, vals);
  }
}

template <class V>
void check_dense_size(std::span<const V> dense, std::int32_t nrows, std::int32_t ncols) {
  if (nrows < 0 || ncols < 0) sparse::malformed("negative dense array size");
  const std::size_t n = static_cast<std::size_t>(nrows) * static_cast<std::size_t>(ncols);
  if (dense.size() < n)
    sparse::malformed("the dense array holds " + std::to_string(dense.size()) + " elements, not " +
                      std::to_string(nrows) + " x " + std::to_string(ncols));
}

// Elements above the tolerance, row by row; with border, each row closed by a
// one in column ncols + 1 and a final row of ones in columns 1..ncols.
template <class V>
void from_dense(SPARSE_CSR_MATRIX_POS& m, std::vector<V>& values, std::span<const V> dense,
                std::int32_t nrows, std::int32_t ncols, V tolerance, bool border) {
  check_dense_size(dense, nrows, ncols);
  const std::size_t ld = static_cast<std::size_t>(nrows);
  // The dense array is column-major with nrows elements per column. A magnitude equal to the
  // tolerance is left out, so tolerance 0 drops exact zeros.
  auto stored = [&](std::int32_t i, std::int32_t j) {
    const V a = dense[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld];
    return std::fabs(a) > tolerance;  // NaN compares false
  };
  // The first pass counts in 64 bits with the same test as the filling pass, so the arrays are
  // sized exactly and k ends at count.
  std::int64_t count = 0;
  for (std::int32_t j = 1; j <= ncols; ++j)
    for (std::int32_t i = 1; i <= nrows; ++i) count += stored(i, j) ? 1 : 0;
  if (border) count += static_cast<std::int64_t>(nrows) + ncols;
  if (count > std::numeric_limits<std::int32_t>::max())
    sparse::malformed("more than 2^31 - 1 entries");
  const std::size_t n = static_cast<std::size_t>(count);
  values.assign(n, V{});
  m.second_index.assign(n, 0);
  m.first_index.assign(static_cast<std::size_t>(nrows) + (border ? 2 : 1), 0);
  // A permutation from an earlier pattern no longer fits; once it is empty, the next sort records
  // a new one if keep_permutation is set.
  m.permutation.clear();
  m.compressed_size = nrows;
  m.entry_count = static_cast<std::int32_t>(count);
  std::size_t k = 0;
  for (std::int32_t i = 1; i <= nrows; ++i) {
    m.first_index[static_cast<std::size_t>(i) - 1] = static_cast<std::int32_t>(k) + 1;
    for (std::int32_t j = 1; j <= ncols; ++j) {
      if (!stored(i, j)) continue;
      m.second_index[k] = j;
      values[k] = dense[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * ld];
      ++k;
    }
    // ncols + 1 is above the other columns stored in the row, so appending it keeps them
    // ascending.
    if (border) {
      m.second_index[k] = ncols + 1;
      values[k] = V{1};
      ++k;
    }
  }
  m.first_index[static_cast<std::size_t>(nrows)] = static_cast<std::int32_t>(k) + 1;
  if (border) {
    for (std::int32_t j = 1; j <= ncols; ++j) {
      m.second_index[k] = j;
      values[k] = V{1};
      ++k;
    }
    m.first_index[static_cast<std::size_t>(nrows) + 1] = static_cast<std::int32_t>(k) + 1;
  }
}

}  // namespace

// ---- By columns --------------------------------------------------------------

void SPARSE_CSC_MATRIX::to_dense_sparse_csc_matrix(DenseArray<double>& dense) const {
  csc_to_dense(*this, values, dense);
}

void SPARSE_CSC_MATRIX::to_dense_single_sparse_csc_matrix(DenseArray<float>& dense) const {
  csc_to_dense(*this, values, dense);
}

void SPARSE_CSC_MATRIX_SNG::to_dense_sparse_csc_matrix_sng(DenseArray<float>& dense) const {
  csc_to_dense(*this, values, dense);
}

// ---- By rows -----------------------------------------------------------------

void SPARSE_CSR_MATRIX::to_dense_sparse_csr_matrix(DenseArray<double>& dense) const {
  csr_to_dense(*this, values, dense);
}

void SPARSE_CSR_MATRIX_SNG::to_dense_sparse_csr_matrix_sng(DenseArray<float>& dense) const {
  csr_to_dense(*this, values, dense);
}

// A cell without an entry gives 0, and so does a row outside the matrix. The row is scanned in
// order, so it need not be sorted, and the first of repeated columns wins.
double SPARSE_CSR_MATRIX::get_value_sparse_csr_matrix(std::int32_t row, std::int32_t column) const {
  if (row < 1 || row > compressed_size) return 0.0;
  if (first_index.size() <= static_cast<std::size_t>(row)) return 0.0;
  const std::int32_t first = first_index[static_cast<std::size_t>(row) - 1];
  const std::int32_t next = first_index[static_cast<std::size_t>(row)];
  if (first < 1 || next < first ||
      static_cast<std::size_t>(next - 1) > std::min(second_index.size(), values.size()))
    sparse::malformed("row " + std::to_string(row) + " has pointers " + std::to_string(first) +
                      " to " + std::to_string(next));
  for (std::size_t k = static_cast<std::size_t>(first - 1); k < static_cast<std::size_t>(next - 1);
       ++k)
    if (second_index[k] == column) return values[k];
  return 0.0;
}

void SPARSE_CSR_MATRIX::sort_sparse_csr_matrix() {
  sort_rows(
      *this, values,
      [](int first, int last, std::span<std::int32_t> c, std::span<double> v) {
        quicksort_int_with_double(first, last, c, v);
      },
      [](int first, int last, std::span<std::int32_t> c, std::span<std::int32_t> p,
         std::span<double> v) { quicksort_int_with_int_double(first, last, c, p, v); });
}

void SPARSE_CSR_MATRIX_SNG::sort_sparse_csr_matrix_sng() {
  sort_rows(
      *this, values,
      [](int first, int last, std::span<std::int32_t> c, std::span<float> v) {
        quicksort_int_with_real(first, last, c, v);
      },
      [](int first, int last, std::span<std::int32_t> c, std::span<std::int32_t> p,
         std::span<float> v) { quicksort_int_with_int_real(first, last, c, p, v); });
}

void SPARSE_CSR_MATRIX::from_dense_sparse_csr_matrix(std::span<const double> dense,
                                                     std::int32_t nrows, std::int32_t ncols,
                                                     double tolerance) {
  from_dense(*this, values, dense, nrows, ncols, tolerance, false);
}

void SPARSE_CSR_MATRIX::from_dense_bordered_sparse_csr_matrix(std::span<const double> dense,
                                                              std::int32_t nrows,
                                                              std::int32_t ncols,
                                                              double tolerance) {
  from_dense(*this, values, dense, nrows, ncols, tolerance, true);
}

void SPARSE_CSR_MATRIX_SNG::from_dense_sparse_csr_matrix_sng(std::span<const float> dense,
                                                             std::int32_t nrows, std::int32_t ncols,
                                                             float tolerance) {
  from_dense(*this, values, dense, nrows, ncols, tolerance, false);
}

void SPARSE_CSR_MATRIX_SNG::from_dense_bordered_sparse_csr_matrix_sng(std::span<const float> dense,
                                                                      std::int32_t nrows,
                                                                      std::int32_t ncols,
                                                                      float tolerance) {
  from_dense(*this, values, dense, nrows, ncols, tolerance, true);
}

bool SPARSE_CSR_MATRIX::is_symmetric_sparse_csr_matrix(double tolerance) const {
  const std::int32_t n = compressed_size;
  if (n < 1) return true;
  check_row_pointers(*this, n, std::min(second_index.size(), values.size()));
  // The loops go on after a mismatch, so a column outside the matrix is reported even when an
  // earlier entry has already settled the answer.
  bool symmetric = true;
  for (std::int32_t i = 1; i <= n; ++i) {
    const RowRange r = row_range(*this, i);
    for (std::size_t k = r.begin; k < r.end; ++k) {
      const std::int32_t c = second_index[k];
      if (c < 1 || c > n)
        sparse::malformed("column " + std::to_string(c) + " of a square matrix of " +
                          std::to_string(n));
      // An absent counterpart counts as 0: with 5 at (1, 2) and nothing at (2, 1), the difference
      // of 5 is held against the tolerance.
      double transposed = 0.0;
      const RowRange rc = row_range(*this, c);
      for (std::size_t q = rc.begin; q < rc.end; ++q) {
        if (second_index[q] == i) {
          transposed = values[q];
          break;
        }
      }
      // Written as a negated <= so that a NaN difference counts as not symmetric.
      if (!(std::fabs(values[k] - transposed) <= tolerance)) symmetric = false;
    }
  }
  return symmetric;
}

// ---- Coordinate list ---------------------------------------------------------

void SPARSE_COO_MATRIX::add_value_sparse_coo_matrix(std::int32_t row, std::int32_t column,
                                                    double value) {
  // Zeros must stay out, because to_csr_sparse_coo_matrix marks merged entries by the value 0 and
  // drops them.
  if (value == 0.0) return;
  if (entry_count >= capacity) {
    if (capacity > std::numeric_limits<std::int32_t>::max() - growth)
      throw ArgumentError("coordinate list: more than 2^31 - 1 entries");
    capacity += growth;
    const std::size_t c = static_cast<std::size_t>(capacity);
    first_index.resize(c);
    second_index.resize(c);
    values.resize(c);
  }
  const std::size_t k = static_cast<std::size_t>(entry_count);
  first_index[k] = row;
  second_index[k] = column;
  values[k] = value;
  ++entry_count;
}

// Sorts by row, then by column inside each row, adds up repeated cells and copies what is not
// zero. It works in the list's own arrays, so afterwards they are reordered and merged places hold
// zeros, while entry_count stays the same.
SPARSE_CSR_MATRIX SPARSE_COO_MATRIX::to_csr_sparse_coo_matrix() {
  const std::int32_t n = std::max<std::int32_t>(entry_count, 0);
  const std::size_t un = static_cast<std::size_t>(n);
  if (first_index.size() < un || second_index.size() < un || values.size() < un)
    throw ArgumentError("coordinate list: arrays shorter than its entry count");
  std::int32_t rmax = 0;
  for (std::size_t k = 0; k < un; ++k) {
    if (first_index[k] < 1)
      throw ArgumentError("coordinate list: row " + std::to_string(first_index[k]) + " at entry " +
                          std::to_string(k + 1));
    rmax = std::max(rmax, first_index[k]);
  }
  std::span<std::int32_t> rows(first_index);
  std::span<std::int32_t> cols(second_index);
  std::span<double> vals(values);
  quicksort_int_with_int_double(1, n, rows, cols, vals);

  // Work pointers: P[r] (0-based r) is the 1-based first position of row r + 1.
  const std::size_t nr = static_cast<std::size_t>(rmax);
  std::vector<std::int32_t> p(nr + 1, 0);
  p[0] = 1;
  // Later entries of a row overwrite earlier ones, leaving the position after its last entry.
  // Sorted rows 1, 1, 3 give p = 1, 3, 0, 4, and the next loop closes the gap of empty row 2: 1,
  // 3, 3, 4.
  for (std::size_t k = 0; k < un; ++k)
    p[static_cast<std::size_t>(first_index[k])] = static_cast<std::int32_t>(k) + 2;
  for (std::size_t r = 1; r <= nr; ++r)
    if (p[r] == 0) p[r] = p[r - 1];

  // The first sort put the rows in order but not the columns within them; equal columns must be
  // neighbours for the merge below.
  for (std::size_t r = 0; r < nr; ++r) quicksort_int_with_double(p[r], p[r + 1] - 1, cols, vals);

  // Repeated cells: the run's values summed in ascending order into its first place.
  for (std::size_t r = 0; r < nr; ++r) {
    std::size_t k = static_cast<std::size_t>(p[r] - 1);
    const std::size_t end = static_cast<std::size_t>(p[r + 1] - 1);
    while (k < end) {
      std::size_t e = k + 1;
      while (e < end && second_index[e] == second_index[k]) ++e;
      if (e - k > 1) {
        // Reordering just the values does no harm, as the run shares one row and column. Adding
        // them in a fixed order makes the sum independent of the order in which they entered the
        // list.
        quicksort_double(static_cast<int>(k) + 1, static_cast<int>(e), vals);
        double sum = values[k];
        for (std::size_t q = k + 1; q < e; ++q) {
          sum += values[q];
          values[q] = 0.0;
        }
        // Values 0.5 and 2.0 leave 2.5 and 0. A run such as -2 and 2 sums to 0 and vanishes from
        // the result.
        values[k] = sum;
      }
      k = e;
    }
  }

  SPARSE_CSR_MATRIX result;
  // For a list filled by add_value_sparse_coo_matrix (no zeros), the
  // entries kept are exactly those whose value is not 0.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < un; ++k) kept += values[k] != 0.0 ? 1 : 0;
  result.first_index.assign(nr + 1, 0);
  result.second_index.resize(kept);
  result.values.resize(kept);
  result.first_index[0] = 1;
  std::size_t copied = 0;
  std::size_t filled_row = 0;  // rows 1..filled_row have their end pointer
  for (std::size_t k = 0; k < un; ++k) {
    if (values[k] == 0.0) continue;
    const std::size_t row = static_cast<std::size_t>(first_index[k]);
    // Rows passed over are empty and end where the row before them ends: after one entry in row 1,
    // an entry in row 3 first sets first_index[2] to 2.
    for (std::size_t r = filled_row + 1; r < row; ++r)
      result.first_index[r] = result.first_index[r - 1];
    result.second_index[copied] = second_index[k];
    result.values[copied] = values[k];
    ++copied;
    result.first_index[row] = static_cast<std::int32_t>(copied) + 1;
    filled_row = row;
  }
  // Needed when the entries of the last rows all cancelled to 0; those rows remain in the matrix
  // as empty ones.
  for (std::size_t r = filled_row + 1; r <= nr; ++r)
    result.first_index[r] = result.first_index[r - 1];
  result.entry_count = static_cast<std::int32_t>(kept);
  // The row count is the largest row in the list; an empty list gives 0 rows and the single
  // pointer 1.
  result.compressed_size = rmax;
  return result;
}

}  // namespace vorozo
