/*
 * Sorts numeric arrays, table rows, records and texts in place. The numeric entry points pass
 * typed spans to the quicksort_with template, and the table sort supplies its own row exchange to
 * the same partition loop, so one algorithm decides the order of equal keys in both. Records go
 * through a heapsort whose key field is chosen at compile time. Texts are ordered indirectly: an
 * index array is permuted while the strings stay put, and lexical_sort moves them once at the end.
 * Public entry points check their ranges first, because the inner loops index through raw
 * pointers.
 */
#include "core/sorting.hpp"

#include <limits>
#include <new>
#include <vector>

#include "core/error.hpp"
#include "core/number_text.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace detail {

// Compares last as an unsigned size, so a negative last turns into a huge value and is rejected
// too. The order of first and last is not tested here; the sorts return early when first >= last.
void check_sort_range(int first, int last, std::size_t size, const char* what) {
  if (first < 1 || static_cast<std::size_t>(last) > size) {
    throw ArgumentError("sort range " + integer_to_text(first) + " to " + integer_to_text(last) +
                        " lies outside the " + what + " array of " +
                        integer8_to_text(static_cast<std::int64_t>(size)) + " elements");
  }
}

}  // namespace detail

// This and the following named sorts fix the element types and leave the range checks and the
// exchanges to quicksort_with. Companions travel with their key but take no part in the
// comparison.
void quicksort_int(int first, int last, std::span<std::int32_t> keys) {
  quicksort_with(first, last, keys);
}
void quicksort_real(int first, int last, std::span<float> keys) {
  quicksort_with(first, last, keys);
}
void quicksort_double(int first, int last, std::span<double> keys) {
  quicksort_with(first, last, keys);
}
void quicksort_int_with_int(int first, int last, std::span<std::int32_t> keys,
                            std::span<std::int32_t> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_int_with_real(int first, int last, std::span<std::int32_t> keys,
                             std::span<float> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_real_with_int(int first, int last, std::span<float> keys,
                             std::span<std::int32_t> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_real_with_real(int first, int last, std::span<float> keys, std::span<float> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_int_with_double(int first, int last, std::span<std::int32_t> keys,
                               std::span<double> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_double_with_int(int first, int last, std::span<double> keys,
                               std::span<std::int32_t> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_double_with_double(int first, int last, std::span<double> keys,
                                  std::span<double> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_double_with_double_double(int first, int last, std::span<double> keys,
                                         std::span<double> c1, std::span<double> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_double_with_int_int(int first, int last, std::span<double> keys,
                                   std::span<std::int32_t> c1, std::span<std::int32_t> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_int_with_double_double(int first, int last, std::span<std::int32_t> keys,
                                      std::span<double> c1, std::span<double> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_int_with_int_double(int first, int last, std::span<std::int32_t> keys,
                                   std::span<std::int32_t> c1, std::span<double> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_int_with_int_real(int first, int last, std::span<std::int32_t> keys,
                                 std::span<std::int32_t> c1, std::span<float> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_int_with_int_int(int first, int last, std::span<std::int32_t> keys,
                                std::span<std::int32_t> c1, std::span<std::int32_t> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
void quicksort_double_with_double_int_int(int first, int last, std::span<double> keys,
                                          std::span<double> c1, std::span<std::int32_t> c2,
                                          std::span<std::int32_t> c3) {
  quicksort_with(first, last, keys, c1, c2, c3);
}
void quicksort_double_with_double_double_double(int first, int last, std::span<double> keys,
                                                std::span<double> c1, std::span<double> c2,
                                                std::span<double> c3) {
  quicksort_with(first, last, keys, c1, c2, c3);
}
void quicksort_int8_with_int(int first, int last, std::span<std::int64_t> keys,
                             std::span<std::int32_t> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_int8_with_int8(int first, int last, std::span<std::int64_t> keys,
                              std::span<std::int64_t> c1) {
  quicksort_with(first, last, keys, c1);
}
void quicksort_int8_with_int8_int8(int first, int last, std::span<std::int64_t> keys,
                                   std::span<std::int64_t> c1, std::span<std::int64_t> c2) {
  quicksort_with(first, last, keys, c1, c2);
}
// The flags must be contiguous bool objects, since quicksort_with takes their data pointer. A
// std::vector<bool> cannot be passed, as it has no such storage.
void quicksort_int_with_int8_logical(int first, int last, std::span<std::int32_t> keys,
                                     std::span<std::int64_t> c1, std::span<bool> c2) {
  quicksort_with(first, last, keys, c1, c2);
}

namespace {

void check_table(std::span<double> table, int rows, int columns) {
  // Negative values are refused before the casts, which would otherwise turn them into large
  // unsigned numbers. Zero rows pass here, and the row range check then rejects them.
  if (rows < 0 || columns < 1 ||
      static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) > table.size()) {
    throw ArgumentError("table of " + integer_to_text(rows) + " rows and " +
                        integer_to_text(columns) + " columns does not fit its array of " +
                        integer8_to_text(static_cast<std::int64_t>(table.size())) + " values");
  }
}

}  // namespace

void quicksort_double_2_columns(int first, int last, std::span<double> table, int rows) {
  quicksort_rows_by_column(first, last, table, rows, 2, 1);
}

void quicksort_rows_by_column(int first, int last, std::span<double> table, int rows, int columns,
                              int column) {
  // A range of fewer than two rows returns before the table and the column are checked, so wrong
  // dimensions go unreported in that case.
  if (first >= last) return;
  check_table(table, rows, columns);
  detail::check_sort_range(first, last, static_cast<std::size_t>(rows), "row");
  if (column < 1 || column > columns) {
    throw ArgumentError("sort column " + integer_to_text(column) + " outside 1 to " +
                        integer_to_text(columns));
  }
  double* const base = table.data();
  // The wide type keeps c * stride out of int arithmetic, where a large table could overflow.
  const std::ptrdiff_t stride = rows;
  // Exchanges two whole rows, one column at a time. The key column is among them, so the keys that
  // quicksort_range reads move together with their rows.
  const auto swap_rows = [base, stride, columns](std::ptrdiff_t i, std::ptrdiff_t j) {
    for (std::ptrdiff_t c = 0; c < columns; ++c)
      std::swap(base[i + c * stride], base[j + c * stride]);
  };
  // The key pointer starts at the chosen column: with 100 rows, column 2 begins at base + 100. Row
  // positions change from 1-based to 0-based here.
  detail::quicksort_range(base + (column - 1) * stride, first - 1, last - 1, swap_rows);
}

namespace {

// The key field is a template argument, so both public heapsorts share this body. Equal keys may
// end up in a different order than they came in.
template <float SortRecord::*key>
void heapsort_records(int count, std::span<SortRecord> records) {
  if (count < 2) return;
  detail::check_sort_range(1, count, records.size(), "record");
  // 1-based, as the sift indices 2l and 2l + 1 read best that way.
  const auto r = [base = records.data()](int k) -> SortRecord& { return base[k - 1]; };
  // Records l to ir form the heap, and l starts just past the last record that has a child. For
  // count 5 it starts at 3, so records 2 and 1 are sifted first, and after that each pass retires
  // the largest.
  int l = count / 2 + 1;
  int ir = count;
  for (;;) {
    SortRecord held;
    if (l > 1) {
      held = r(--l);
    } else {
      // The root holds the largest remaining key, so it goes to the end of the heap, and the
      // record it displaces is sifted down from the top. Once a single slot is left, the held
      // record belongs there and the sort is done.
      held = r(ir);
      r(ir) = r(1);
      if (--ir == 1) {
        r(1) = held;
        return;
      }
    }
    int i = l;
    int j = 2 * l;
    while (j <= ir) {
      // Picks the child with the larger key, the left one on a tie. The test j < ir comes first
      // because r(j + 1) would otherwise read past the heap, possibly past the array.
      if (j < ir && r(j).*key < r(j + 1).*key) ++j;
      if (held.*key < r(j).*key) {
        r(i) = r(j);
        i = j;
        j = 2 * j;
      } else {
        // Neither child is larger than held, so an index past ir ends the descent and held fills
        // the gap at i.
        j = ir + 1;
      }
    }
    r(i) = held;
  }
}

}  // namespace

void heapsort_records_by_third(int count, std::span<SortRecord> records) {
  heapsort_records<&SortRecord::field3>(count, records);
}

void heapsort_records_by_fourth(int count, std::span<SortRecord> records) {
  heapsort_records<&SortRecord::field4>(count, records);
}

// ---- Lexical order -----------------------------------------------------------

bool lexical_less(std::string_view a, std::string_view b, bool case_sensitive) noexcept {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  for (std::size_t k = 0; k < n; ++k) {
    // The shorter text is read as if followed by blanks, so length alone decides nothing. "ab"
    // followed by a tab sorts before "ab", because a tab (9) is below a blank (32).
    char ca = k < a.size() ? a[k] : ' ';
    char cb = k < b.size() ? b[k] : ' ';
    if (!case_sensitive) {
      ca = upper_char(ca);
      cb = upper_char(cb);
    }
    // Plain char may be signed, which would put bytes above 127 before the ASCII letters. The
    // casts give the same order on each platform.
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
  }
  return false;
}

void swap_index_values(std::int32_t& a, std::int32_t& b) noexcept {
  std::swap(a, b);
}

namespace {

// 1-based positions on both index and work, unchecked; the pointer is to
// the first element.
int partition_step(std::span<const std::string> work, std::int32_t* index0, int first, int last,
                   bool case_sensitive) {
  const auto index = [index0](int k) -> std::int32_t& { return index0[k - 1]; };
  // The middle entry is parked at the front so that the scan below leaves it alone. For first 1
  // and last 4 the pivot comes from position 2.
  std::swap(index(first), index((first + last) / 2));
  // The reference stays valid during the exchanges, since they touch the index and not the texts.
  const std::string& pivot = work[index(first) - 1];
  // During the scan, positions first + 1 to last_small hold texts below the pivot, and those from
  // there to k - 1 hold texts not below it. Equal texts therefore land on the right.
  int last_small = first;
  for (int k = first + 1; k <= last; ++k) {
    if (lexical_less(work[index(k) - 1], pivot, case_sensitive)) {
      std::swap(index(++last_small), index(k));
    }
  }
  // Puts the pivot between the two groups, at its final position. For the texts b, c, a the index
  // 1, 2, 3 becomes 3, 1, 2 with pivot c, and 3 is returned.
  std::swap(index(first), index(last_small));
  return last_small;
}

// The two parts are disjoint, so sorting the smaller by recursion and the
// larger in the loop gives the result of plain double recursion, with a
// stack depth of at most log2(n) even when many texts compare equal.
void quicksort_step(std::span<const std::string> work, std::int32_t* index0, int first, int last,
                    bool case_sensitive) {
  while (first < last) {
    const int p = partition_step(work, index0, first, last, case_sensitive);
    if (p - first < last - p) {
      // Position p is left out of both parts, so each round shrinks the range even when one part
      // is empty.
      quicksort_step(work, index0, first, p - 1, case_sensitive);
      first = p + 1;
    } else {
      quicksort_step(work, index0, p + 1, last, case_sensitive);
      last = p - 1;
    }
  }
}

// Checks each index entry in the range once, so that partition_step can use them unchecked.
// Sorting merely permutes these entries, so the check holds for the whole run.
void check_index(std::span<const std::string> work, std::span<std::int32_t> index, int first,
                 int last) {
  detail::check_sort_range(first, last, index.size(), "index");
  for (int k = first; k <= last; ++k) {
    const std::int32_t v = index[static_cast<std::size_t>(k) - 1];
    if (v < 1 || static_cast<std::size_t>(v) > work.size()) {
      throw ArgumentError("text position " + integer_to_text(v) + " outside 1 to " +
                          integer8_to_text(static_cast<std::int64_t>(work.size())));
    }
  }
}

}  // namespace

void lexical_quicksort(std::span<const std::string> work, std::span<std::int32_t> index, int first,
                       int last, bool case_sensitive) {
  if (first >= last) return;
  check_index(work, index, first, last);
  quicksort_step(work, index.data(), first, last, case_sensitive);
}

int lexical_partition(std::span<const std::string> work, std::span<std::int32_t> index, int first,
                      int last, bool case_sensitive) {
  // There is no early return here, unlike in lexical_quicksort: a range of one position is still
  // checked and then returns first.
  check_index(work, index, first, last);
  return partition_step(work, index.data(), first, last, case_sensitive);
}

void lexical_sort(std::span<std::string> texts, std::span<std::int32_t> positions,
                  bool ignore_case) {
  const std::size_t n = texts.size();
  if (n == 0) return;
  if (positions.size() < n) {
    throw ArgumentError(
        "lexical_sort: " + integer8_to_text(static_cast<std::int64_t>(n)) + " texts but room for " +
        integer8_to_text(static_cast<std::int64_t>(positions.size())) + " positions");
  }
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw ArgumentError("lexical_sort: too many texts");
  }
  std::vector<std::int32_t> index;
  std::vector<std::string> work;
  // Both buffers are allocated before a text is moved, so running out of memory here leaves the
  // caller's texts untouched.
  try {
    index.resize(n);
    work.reserve(n);
  } catch (const std::bad_alloc&) {
    throw Error("Error allocating indexarray in LexicalSort::sort");
  }
  for (std::size_t k = 0; k < n; ++k) index[k] = static_cast<std::int32_t>(k + 1);
  // The reserved capacity keeps these calls from reallocating. From here until the final loop the
  // caller's strings are in a moved-from state.
  for (std::string& text : texts) work.push_back(std::move(text));

  const int count = static_cast<int>(n);
  // The index was just built as 1 to n, so it needs no check_index. The flag is inverted because
  // the comparison asks for case sensitivity.
  quicksort_step(work, index.data(), 1, count, !ignore_case);

  // The index is a permutation, so each work string is moved out exactly once. Elements of
  // positions beyond n keep their values.
  for (std::size_t k = 0; k < n; ++k) {
    texts[k] = std::move(work[static_cast<std::size_t>(index[k]) - 1]);
    positions[k] = index[k];
  }
}

}  // namespace vorozo
