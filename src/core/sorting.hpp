// In-place sorts of numeric arrays with companion arrays, heapsorts of
// 16-byte records, and the lexical sort of texts with its case conversions.
//
// Positions are 1-based: a sort orders positions first..last, both included.
// The quicksorts take the middle element as pivot and exchange keys equal to
// it, so the order they leave equal keys (and their companions) in is fixed
// by the algorithm: callers downstream depend on it, do not swap in another
// sort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vorozo {

namespace detail {

void check_sort_range(int first, int last, std::size_t size, const char* what);

// Hoare-style partition around the middle key, 0-based lo..hi. The smaller
// part is sorted by recursion and the larger one by the loop: the two parts
// are disjoint, so the result is that of plain double recursion with a stack
// depth of at most log2(n).
template <class Key, class Swap>
void quicksort_range(const Key* key, std::ptrdiff_t lo, std::ptrdiff_t hi, const Swap& swap) {
  while (lo < hi) {
    const Key pivot = key[(lo + hi) / 2];
    std::ptrdiff_t i = lo;
    std::ptrdiff_t j = hi;
    while (i <= j) {
      while (key[i] < pivot) ++i;
      while (pivot < key[j]) --j;
      if (i <= j) {
        swap(i, j);
        ++i;
        --j;
      }
    }
    if (j - lo < hi - i) {
      quicksort_range(key, lo, j, swap);
      lo = i;
    } else {
      quicksort_range(key, i, hi, swap);
      hi = j;
    }
  }
}

}  // namespace detail

// Orders keys[first..last] ascending and applies every exchange to each
// companion array. Every array must hold at least `last` elements; throws
// ArgumentError otherwise (when first < last).
template <class Key, class... Companion>
void quicksort_with(int first, int last, std::span<Key> keys, std::span<Companion>... companions) {
  if (first >= last) return;
  detail::check_sort_range(first, last, keys.size(), "keys");
  (detail::check_sort_range(first, last, companions.size(), "companion"), ...);
  Key* const k = keys.data();
  const auto swap = [k, c = std::make_tuple(companions.data()...)](std::ptrdiff_t i,
                                                                   std::ptrdiff_t j) {
    std::swap(k[i], k[j]);
    std::apply([i, j](auto*... p) { (std::swap(p[i], p[j]), ...); }, c);
  };
  detail::quicksort_range(k, first - 1, last - 1, swap);
}

// ---- The named members -------------------------------------------------------
void quicksort_int(int first, int last, std::span<std::int32_t> keys);
void quicksort_real(int first, int last, std::span<float> keys);
void quicksort_double(int first, int last, std::span<double> keys);
void quicksort_int_with_int(int first, int last, std::span<std::int32_t> keys,
                            std::span<std::int32_t> c1);
void quicksort_int_with_real(int first, int last, std::span<std::int32_t> keys,
                             std::span<float> c1);
void quicksort_real_with_int(int first, int last, std::span<float> keys,
                             std::span<std::int32_t> c1);
void quicksort_real_with_real(int first, int last, std::span<float> keys, std::span<float> c1);
void quicksort_int_with_double(int first, int last, std::span<std::int32_t> keys,
                               std::span<double> c1);
void quicksort_double_with_int(int first, int last, std::span<double> keys,
                               std::span<std::int32_t> c1);
void quicksort_double_with_double(int first, int last, std::span<double> keys,
                                  std::span<double> c1);
void quicksort_double_with_double_double(int first, int last, std::span<double> keys,
                                         std::span<double> c1, std::span<double> c2);
void quicksort_double_with_int_int(int first, int last, std::span<double> keys,
                                   std::span<std::int32_t> c1, std::span<std::int32_t> c2);
void quicksort_int_with_double_double(int first, int last, std::span<std::int32_t> keys,
                                      std::span<double> c1, std::span<double> c2);
void quicksort_int_with_int_double(int first, int last, std::span<std::int32_t> keys,
                                   std::span<std::int32_t> c1, std::span<double> c2);
void quicksort_int_with_int_real(int first, int last, std::span<std::int32_t> keys,
                                 std::span<std::int32_t> c1, std::span<float> c2);
void quicksort_int_with_int_int(int first, int last, std::span<std::int32_t> keys,
                                std::span<std::int32_t> c1, std::span<std::int32_t> c2);
void quicksort_double_with_double_int_int(int first, int last, std::span<double> keys,
                                          std::span<double> c1, std::span<std::int32_t> c2,
                                          std::span<std::int32_t> c3);
void quicksort_double_with_double_double_double(int first, int last, std::span<double> keys,
                                                std::span<double> c1, std::span<double> c2,
                                                std::span<double> c3);
void quicksort_int8_with_int(int first, int last, std::span<std::int64_t> keys,
                             std::span<std::int32_t> c1);
void quicksort_int8_with_int8(int first, int last, std::span<std::int64_t> keys,
                              std::span<std::int64_t> c1);
void quicksort_int8_with_int8_int8(int first, int last, std::span<std::int64_t> keys,
                                   std::span<std::int64_t> c1, std::span<std::int64_t> c2);
void quicksort_int_with_int8_logical(int first, int last, std::span<std::int32_t> keys,
                                     std::span<std::int64_t> c1, std::span<bool> c2);

// Tables are stored column after column: (row r, column c) is at
// r + (c - 1) * rows, 1-based. Rows first..last are ordered by column 1 of a
// rows x 2 table, column 2 moving along.
void quicksort_double_2_columns(int first, int last, std::span<double> table, int rows);
// Rows first..last of a rows x columns table ordered by column `column`
// (1-based); whole rows move.
void quicksort_rows_by_column(int first, int last, std::span<double> table, int rows, int columns,
                              int column);

// ---- Heapsorts of 16-byte records --------------------------------------------
struct SortRecord {
  std::int32_t field1 = 0;
  std::int32_t field2 = 0;
  float field3 = 0.0f;
  float field4 = 0.0f;
};
static_assert(sizeof(SortRecord) == 16);

// Order records 1..count ascending on field3 / field4; whole records move.
void heapsort_records_by_third(int count, std::span<SortRecord> records);
void heapsort_records_by_fourth(int count, std::span<SortRecord> records);

// ---- Lexical order -----------------------------------------------------------
// Whether a sorts strictly before b. Texts compare as if padded with blanks
// to the same length (trailing blanks never matter), byte by byte as
// unsigned codes; without case_sensitive the letters fold to upper case
// (text.hpp's upper_char), so "_" (95) sorts after every letter.
bool lexical_less(std::string_view a, std::string_view b, bool case_sensitive) noexcept;

// Sorts the texts in place and sets positions[i] to the 1-based position the
// text now at i held before the call. Case-sensitive unless ignore_case.
// positions must hold at least as many elements as texts (ArgumentError).
// The order of texts that compare equal is fixed by the algorithm.
void lexical_sort(std::span<std::string> texts, std::span<std::int32_t> positions,
                  bool ignore_case = false);

// The steps of lexical_sort: index holds 1-based positions into work and is
// ordered between its 1-based positions first and last. lexical_partition
// does one partition step and returns the pivot's final position.
void lexical_quicksort(std::span<const std::string> work, std::span<std::int32_t> index, int first,
                       int last, bool case_sensitive);
int lexical_partition(std::span<const std::string> work, std::span<std::int32_t> index, int first,
                      int last, bool case_sensitive);
void swap_index_values(std::int32_t& a, std::int32_t& b) noexcept;

}  // namespace vorozo
