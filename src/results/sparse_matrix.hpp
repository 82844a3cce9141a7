// Compressed sparse matrices. The by-columns kind is the index of a results
// block: its expansion turns the values stored on wet cells into a dense
// field. The by-rows kind is built from dense arrays or from a coordinate
// list, and offers a per-row sort that can record and replay its
// permutation, a value lookup and a symmetry test.
//
// Indices are 1-based; pointer arrays follow the usual convention: the
// entries of column (or row) j are the positions P(j) to P(j+1) - 1, P(1) = 1
// and P(n+1) = entries + 1. Dense arrays are column-major (first index
// fastest). Malformed pointers or positions outside a dense array are an
// ArgumentError, never an access outside the arrays.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "results/dense_array.hpp"

namespace vorozo {

// Positions of a compressed matrix, by columns or by rows.
class SPARSE_CSR_MATRIX_POS {
 public:
  std::int32_t entry_count = 0;
  // Pointer intervals: columns of a matrix by columns, rows of one by rows.
  std::int32_t compressed_size = 0;
  // By columns: the row of each entry. By rows: the row pointers.
  std::vector<std::int32_t> first_index;
  // By columns: the column pointers. By rows: the column of each entry.
  std::vector<std::int32_t> second_index;
  // Left by the recording row sort: sorted position k held the entry of
  // position permutation[k - 1] before the sort.
  std::vector<std::int32_t> permutation;
  bool keep_permutation = false;

  // Sets the flag and zeroes both counts; the arrays stay as they are.
  void init_sparse_csr_matrix(bool keep_permutation_flag) noexcept {
    keep_permutation = keep_permutation_flag;
    entry_count = 0;
    compressed_size = 0;
  }
};

// ---- By columns --------------------------------------------------------------

class SPARSE_CSC_MATRIX : public SPARSE_CSR_MATRIX_POS {
 public:
  std::vector<double> values;

  // A dense array not yet allocated gets rows = the largest row index and
  // columns = compressed_size; an allocated one keeps its shape. The array is
  // cleared, then every entry placed (a later position wins over an earlier
  // one at the same cell).
  void to_dense_sparse_csc_matrix(DenseArray<double>& dense) const;
  // The same into single precision, each value rounded to the nearest float.
  void to_dense_single_sparse_csc_matrix(DenseArray<float>& dense) const;
};

class SPARSE_CSC_MATRIX_SNG : public SPARSE_CSR_MATRIX_POS {
 public:
  std::vector<float> values;

  void to_dense_sparse_csc_matrix_sng(DenseArray<float>& dense) const;
};

// ---- By rows -----------------------------------------------------------------

class SPARSE_CSR_MATRIX : public SPARSE_CSR_MATRIX_POS {
 public:
  std::vector<double> values;

  // A new array gets rows = compressed_size and columns = the largest column
  // index; otherwise as the by-columns expansion.
  void to_dense_sparse_csr_matrix(DenseArray<double>& dense) const;
  // The first stored value at (row, column), 0 when there is none (or the
  // row lies outside the matrix).
  double get_value_sparse_csr_matrix(std::int32_t row, std::int32_t column) const;
  // Orders the entries of each row by column; see keep_permutation. The
  // order of equal columns in a row is the quicksort's.
  void sort_sparse_csr_matrix();
  // Replaces the matrix by the elements of the nrows x ncols dense array
  // whose magnitude exceeds the tolerance (NaN is never stored), row by row.
  void from_dense_sparse_csr_matrix(std::span<const double> dense, std::int32_t nrows,
                                    std::int32_t ncols, double tolerance);
  // The same bordered by a column and a row of ones (empty corner):
  // compressed_size stays nrows while the pointers cover nrows + 1 rows.
  void from_dense_bordered_sparse_csr_matrix(std::span<const double> dense, std::int32_t nrows,
                                             std::int32_t ncols, double tolerance);
  // Square matrix: every entry within the tolerance of its transposed one.
  bool is_symmetric_sparse_csr_matrix(double tolerance = 0.0) const;
};

class SPARSE_CSR_MATRIX_SNG : public SPARSE_CSR_MATRIX_POS {
 public:
  std::vector<float> values;

  void to_dense_sparse_csr_matrix_sng(DenseArray<float>& dense) const;
  void sort_sparse_csr_matrix_sng();
  void from_dense_sparse_csr_matrix_sng(std::span<const float> dense, std::int32_t nrows,
                                        std::int32_t ncols, float tolerance);
  void from_dense_bordered_sparse_csr_matrix_sng(std::span<const float> dense, std::int32_t nrows,
                                                 std::int32_t ncols, float tolerance);
};

// A coordinate list: first_index holds the rows, second_index the columns,
// values the values; the three arrays are `capacity` long and grow by 1000.
class SPARSE_COO_MATRIX : public SPARSE_CSR_MATRIX {
 public:
  static constexpr std::int32_t growth = 1000;
  std::int32_t capacity = 0;

  // A value of exactly 0 is ignored; NaN is kept.
  void add_value_sparse_coo_matrix(std::int32_t row, std::int32_t column, double value);
  // Sorts the list by row then column, sums repeated cells (their values in
  // ascending order), and returns the entries whose sum is not 0. The list
  // keeps the sorted order, each repeated run holding its sum in its first
  // position and 0 in the others. Rows must be 1 or more.
  SPARSE_CSR_MATRIX to_csr_sparse_coo_matrix();
};

// ---- The expansion kernel ----------------------------------------------------

namespace sparse {

[[noreturn]] void malformed(const std::string& what);

// One column of three float fields expanded into cells 0..ld - 1 of to,
// each cell written once, when this processor has the vector instructions
// for it and the column's entries begin..end - 1 hold rows that climb
// strictly within 1..matrix_rows (matrix_rows <= ld). rows and from hold
// readable entries. False, nothing written, otherwise.
bool expand_column_of_three(const std::int32_t* rows, std::size_t begin, std::size_t end,
                            std::size_t readable, const std::array<const float*, 3>& from,
                            const std::array<float*, 3>& to, std::size_t ld,
                            std::uint32_t matrix_rows) noexcept;

// Expands a window of a by-columns matrix of matrix_rows x ncompressed
// into dense column-major arrays of nrows x ncols (leading dimension
// nrows), one per value array given: values[q] goes to dense[q], all in one
// pass over the index. The window holds the matrix's first nrows rows of its
// first ncols columns; entries outside it are skipped, and window cells
// outside the matrix are 0. Each column is cleared and filled while it sits
// in cache. Pointers and row indices are checked as they are used: a
// malformed matrix writes nothing outside the arrays and ends in an
// ArgumentError.
template <class V, class D, std::size_t N>
void expand_window_by_columns(std::span<const std::int32_t> rows,
                              std::span<const std::int32_t> pointers,
                              const std::array<std::span<const V>, N>& values,
                              std::int32_t ncompressed, std::int32_t matrix_rows,
                              const std::array<D*, N>& dense, std::int32_t nrows,
                              std::int32_t ncols) {
  const std::size_t ld = static_cast<std::size_t>(std::max<std::int32_t>(nrows, 0));
  const std::uint32_t mrows = static_cast<std::uint32_t>(std::max<std::int32_t>(matrix_rows, 0));
  const std::int32_t ncol = std::max<std::int32_t>(ncols, 0);
  const std::int32_t ncomp = std::max<std::int32_t>(ncompressed, 0);
  const std::int32_t visited = std::min(ncomp, ncol);
  if (visited > 0 && pointers.size() <= static_cast<std::size_t>(visited))
    malformed("the column pointers hold " + std::to_string(pointers.size()) + " elements for " +
              std::to_string(ncomp) + " columns");
  std::size_t limit = rows.size();
  std::array<const V*, N> in;
  for (std::size_t q = 0; q < N; ++q) {
    limit = std::min(limit, values[q].size());
    in[q] = values[q].data();
  }
  const std::array<D*, N> out = dense;
  const std::int32_t* const p = pointers.data();
  const std::int32_t* const r = rows.data();
  // Every row of the matrix has a place in the window: the scatter needs no
  // test but the one for malformed rows, which is folded into a flag and a
  // clamp so that the loop has no branch and unrolls.
  const bool whole_rows = ld >= mrows && ld > 0;
  const std::uint32_t last_row = ld > 0 ? static_cast<std::uint32_t>(ld - 1) : 0;
  const auto bad_row = [&](std::size_t k) {
    malformed("row " + std::to_string(r[k]) + " at position " + std::to_string(k + 1) +
              " lies outside 1 to " + std::to_string(mrows));
  };
  for (std::int32_t j = 0; j < visited; ++j) {
    const std::size_t offset = static_cast<std::size_t>(j) * ld;
    const std::int32_t first = p[j];
    const std::int32_t next = p[j + 1];
    const bool bad_pointers =
        first < 1 || next < first || static_cast<std::size_t>(next - 1) > limit;
    if constexpr (std::is_same_v<V, float> && std::is_same_v<D, float> && N == 3) {
      if (whole_rows && !bad_pointers &&
          expand_column_of_three(r, static_cast<std::size_t>(first - 1),
                                 static_cast<std::size_t>(next - 1), limit, in,
                                 {out[0] + offset, out[1] + offset, out[2] + offset}, ld, mrows))
        continue;
    }
    for (D* const d : out) std::fill(d + offset, d + offset + ld, D{});
    if (bad_pointers)
      malformed("column " + std::to_string(j + 1) + " has pointers " + std::to_string(first) +
                " to " + std::to_string(next) + " for " + std::to_string(limit) + " entries");
    const std::size_t begin = static_cast<std::size_t>(first - 1);
    const std::size_t end = static_cast<std::size_t>(next - 1);
    if (whole_rows) {
      bool outside = false;
      // The fields' pointers unrolled into registers: a loop over them kept
      // the pointer arrays in memory and reloaded them for every entry.
      [&]<std::size_t... Q>(std::index_sequence<Q...>) {
        const std::array<const V*, N> from{in[Q]...};
        const std::array<D*, N> to{(out[Q] + offset)...};
#pragma GCC unroll 8
        for (std::size_t k = begin; k < end; ++k) {
          const std::uint32_t i = static_cast<std::uint32_t>(r[k]) - 1u;
          outside |= i >= mrows;
          const std::size_t at = std::min(i, last_row);
          // All loads before the stores, which could otherwise alias them.
          const std::array<D, N> got{static_cast<D>(from[Q][k])...};
          ((to[Q][at] = got[Q]), ...);
        }
      }
      (std::make_index_sequence<N>{});
      if (outside)
        for (std::size_t k = begin; k < end; ++k)
          if (static_cast<std::uint32_t>(r[k]) - 1u >= mrows) bad_row(k);
    } else {
      for (std::size_t k = begin; k < end; ++k) {
        const std::uint32_t i = static_cast<std::uint32_t>(r[k]) - 1u;
        if (i >= mrows) bad_row(k);
        if (i < ld)
          for (std::size_t q = 0; q < N; ++q) out[q][offset + i] = static_cast<D>(in[q][k]);
      }
    }
  }
  for (D* const d : out)
    std::fill(d + static_cast<std::size_t>(visited) * ld, d + static_cast<std::size_t>(ncol) * ld,
              D{});
}

// The whole matrix into arrays of nrows x ncols: its rows must lie within
// 1..nrows and its columns fit in ncols.
template <class V, class D, std::size_t N>
void expand_by_columns(std::span<const std::int32_t> rows, std::span<const std::int32_t> pointers,
                       const std::array<std::span<const V>, N>& values, std::int32_t ncompressed,
                       const std::array<D*, N>& dense, std::int32_t nrows, std::int32_t ncols) {
  if (std::max<std::int32_t>(ncompressed, 0) > std::max<std::int32_t>(ncols, 0))
    malformed("the matrix has " + std::to_string(ncompressed) + " columns, the array only " +
              std::to_string(std::max<std::int32_t>(ncols, 0)));
  expand_window_by_columns<V, D, N>(rows, pointers, values, ncompressed, nrows, dense, nrows,
                                    ncols);
}

// One value array into one dense array.
template <class V, class D>
void expand_by_columns(std::span<const std::int32_t> rows, std::span<const std::int32_t> pointers,
                       std::span<const V> values, std::int32_t ncompressed, D* dense,
                       std::int32_t nrows, std::int32_t ncols) {
  expand_by_columns<V, D, 1>(rows, pointers, {values}, ncompressed, {dense}, nrows, ncols);
}

}  // namespace sparse

}  // namespace vorozo
