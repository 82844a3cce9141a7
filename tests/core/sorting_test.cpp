/*
 * Checks the quicksort family, the table and record sorts and the lexical sort, for their order
 * and also for where equal keys end up. Two plain recursive sorts written here,
 * reference_quicksort and reference_lexical, give the expected exchanges, and the library must
 * match them position by position. Companion arrays start as the numbers 1..n, so after a sort
 * they tell where each element came from. Ranges and positions count from 1, while the vectors
 * holding them are indexed from 0, hence the many "- 1". Random inputs use fixed seeds so that a
 * failure can be repeated.
 */
#include "core/sorting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

// The quicksort as written down, 1-based with plain double recursion: the
// library's version must leave equal keys and their companions in exactly
// the same order.
void reference_quicksort(int first, int last, std::vector<double>& key, std::vector<int>& c) {
  if (first >= last) return;
  // The pivot is a copy of the middle key, rounded down: for 1..4 it is key 2. A reference would
  // change its value when the exchanges below move that element.
  const double pivot = key[(first + last) / 2 - 1];
  int i = first;
  int j = last;
  // Both scans stop at keys equal to the pivot, so equal keys are exchanged too, which fixes the
  // order of their companions. Three equal keys with companions 1, 2, 3: positions 1 and 3 are
  // exchanged, then 2 with itself, leaving 3, 2, 1.
  while (i <= j) {
    while (key[i - 1] < pivot) ++i;
    while (key[j - 1] > pivot) --j;
    // Equality counts: when both indexes meet on one element, they must still step past it, or the
    // outer loop would never end.
    if (i <= j) {
      std::swap(key[i - 1], key[j - 1]);
      std::swap(c[i - 1], c[j - 1]);
      ++i;
      --j;
    }
  }
  // Here j < i, and an element left between them equals the pivot and is already in place, so
  // neither call includes it.
  reference_quicksort(first, j, key, c);
  reference_quicksort(i, last, key, c);
}

std::vector<int> iota_from_1(int n) {
  std::vector<int> v(n);
  for (int k = 0; k < n; ++k) v[k] = k + 1;
  return v;
}

TEST(Quicksort, KeysWithCompanion) {
  std::vector<double> keys{3.0, 1.0, 2.0};
  std::vector<std::int32_t> companions{1, 2, 3};
  // The pivot is the middle key 1. Exchanging 3 and 1 gives keys 1, 3, 2 with companions 2, 1, 3;
  // sorting positions 2..3 then gives 1, 2, 3 with 2, 3, 1.
  quicksort_double_with_int(1, 3, keys, companions);
  EXPECT_EQ(keys, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(companions, (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(Quicksort, EqualKeysFollowTheMiddlePivotExchanges) {
  std::mt19937 random(7);
  for (int n : {2, 3, 5, 16, 17, 100, 1000}) {
    // Small ranges force many equal keys. Sorted keys alone would look the same after any correct
    // sort; the companions show whether the exchanges were the same.
    for (int range : {1, 3, 50}) {  // range 1: all keys equal
      std::uniform_int_distribution<int> draw(1, range);
      std::vector<double> keys(n);
      for (double& k : keys) k = draw(random);
      std::vector<int> companions = iota_from_1(n);
      std::vector<double> ref_keys = keys;
      std::vector<int> ref_companions = companions;
      reference_quicksort(1, n, ref_keys, ref_companions);
      quicksort_double_with_int(1, n, keys, companions);
      EXPECT_EQ(keys, ref_keys) << "n " << n << " range " << range;
      EXPECT_EQ(companions, ref_companions) << "n " << n << " range " << range;
      if (range == 1) {
        EXPECT_EQ(keys, std::vector<double>(n, 1.0));
      }
    }
  }
}

TEST(Quicksort, EveryMemberMovesItsCompanionsAlong) {
  std::mt19937_64 random(11);
  const int n = 500;
  // 81 possible values for 500 elements make repeated keys certain.
  std::uniform_int_distribution<int> draw(-40, 40);
  std::vector<std::int32_t> ikeys(n);
  std::vector<std::int64_t> lkeys(n);
  std::vector<float> fkeys(n);
  std::vector<double> dkeys(n);
  for (int k = 0; k < n; ++k) {
    ikeys[k] = draw(random);
    // Shifted by 35 bits, the keys differ only above the low 32 bits; a sort that cut them to 32
    // bits would see nothing but zeros.
    lkeys[k] = std::int64_t{draw(random)} << 35;
    // Halves, and the quarters below, are exact in binary, so keys can be compared with == after
    // the sort.
    fkeys[k] = static_cast<float>(draw(random)) * 0.5f;
    dkeys[k] = draw(random) * 0.25;
  }
  // Each companion carries the original position, as the type it is; after
  // the sort it must still sit beside its key.
  const auto check = [&](const auto& sorted, const auto& original, const auto& companion,
                         const char* name) {
    // A failed ASSERT leaves this lambda, not the test, so the checks that follow it still run.
    ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << name;
    for (int k = 0; k < n; ++k) {
      // The companion may be a float or a double; both hold whole numbers up to 500 exactly, so
      // the cast gives back the position.
      const auto from = static_cast<int>(companion[k]);
      ASSERT_EQ(sorted[k], original[from - 1]) << name << " at " << k;
    }
  };
  // The argument serves for its type alone, which becomes the element type of the result; its
  // value is not used.
  const auto positions = [&](auto zero) {
    std::vector<decltype(zero)> v(n);
    for (int k = 0; k < n; ++k) v[k] = static_cast<decltype(zero)>(k + 1);
    return v;
  };
  {
    auto k = ikeys;
    auto c = positions(std::int32_t{});
    quicksort_int_with_int(1, n, k, c);
    check(k, ikeys, c, "int_with_int");
    auto k2 = ikeys;
    quicksort_int(1, n, k2);
    EXPECT_EQ(k2, k);
  }
  {
    auto k = ikeys;
    auto c = positions(float{});
    quicksort_int_with_real(1, n, k, c);
    check(k, ikeys, c, "int_with_real");
  }
  {
    auto k = fkeys;
    auto c = positions(std::int32_t{});
    quicksort_real_with_int(1, n, k, c);
    check(k, fkeys, c, "real_with_int");
    auto c2 = positions(float{});
    auto k2 = fkeys;
    quicksort_real_with_real(1, n, k2, c2);
    check(k2, fkeys, c2, "real_with_real");
    auto k3 = fkeys;
    quicksort_real(1, n, k3);
    EXPECT_EQ(k3, k);
  }
  {
    auto k = ikeys;
    auto c = positions(double{});
    quicksort_int_with_double(1, n, k, c);
    check(k, ikeys, c, "int_with_double");
  }
  {
    auto k = dkeys;
    auto c = positions(double{});
    quicksort_double_with_double(1, n, k, c);
    check(k, dkeys, c, "double_with_double");
    auto k2 = dkeys;
    quicksort_double(1, n, k2);
    EXPECT_EQ(k2, k);
  }
  {
    auto k = dkeys;
    auto c1 = positions(double{});
    auto c2 = positions(double{});
    quicksort_double_with_double_double(1, n, k, c1, c2);
    check(k, dkeys, c1, "double_with_double_double");
    // Both companions start out equal, so they stay equal only if each exchange moves both.
    // Checking one of them against the keys is then enough.
    EXPECT_EQ(c1, c2);
    auto k3 = dkeys;
    auto c3 = positions(double{});
    auto c4 = positions(double{});
    auto c5 = positions(double{});
    quicksort_double_with_double_double_double(1, n, k3, c3, c4, c5);
    check(k3, dkeys, c5, "double_with_double_double_double");
    EXPECT_EQ(c3, c4);
    // c1 comes from the sort with two companions, c3 from the one with three: the number of
    // companions must not change how equal keys are exchanged.
    EXPECT_EQ(c3, c1);
  }
  {
    auto k = dkeys;
    auto c1 = positions(std::int32_t{});
    auto c2 = positions(std::int32_t{});
    quicksort_double_with_int_int(1, n, k, c1, c2);
    check(k, dkeys, c2, "double_with_int_int");
    EXPECT_EQ(c1, c2);
    auto k2 = dkeys;
    auto d = positions(double{});
    auto c3 = positions(std::int32_t{});
    auto c4 = positions(std::int32_t{});
    quicksort_double_with_double_int_int(1, n, k2, d, c3, c4);
    check(k2, dkeys, c4, "double_with_double_int_int");
    check(k2, dkeys, d, "double_with_double_int_int");
    EXPECT_EQ(c3, c4);
  }
  {
    auto k = ikeys;
    auto c1 = positions(double{});
    auto c2 = positions(double{});
    quicksort_int_with_double_double(1, n, k, c1, c2);
    check(k, ikeys, c2, "int_with_double_double");
    EXPECT_EQ(c1, c2);
  }
  {
    auto k = ikeys;
    auto c1 = positions(std::int32_t{});
    auto c2 = positions(double{});
    quicksort_int_with_int_double(1, n, k, c1, c2);
    check(k, ikeys, c1, "int_with_int_double");
    check(k, ikeys, c2, "int_with_int_double");
    auto k2 = ikeys;
    auto c3 = positions(std::int32_t{});
    auto c4 = positions(float{});
    quicksort_int_with_int_real(1, n, k2, c3, c4);
    check(k2, ikeys, c4, "int_with_int_real");
    // The same holds for the type of the companions: the same keys must give the same order beside
    // float as beside double.
    EXPECT_EQ(c3, c1);
    auto k3 = ikeys;
    auto c5 = positions(std::int32_t{});
    auto c6 = positions(std::int32_t{});
    quicksort_int_with_int_int(1, n, k3, c5, c6);
    check(k3, ikeys, c6, "int_with_int_int");
    EXPECT_EQ(c5, c1);
  }
  {
    // The int8 sorts take 64-bit integers, the shifted keys from above.
    auto k = lkeys;
    auto c = positions(std::int32_t{});
    quicksort_int8_with_int(1, n, k, c);
    check(k, lkeys, c, "int8_with_int");
    auto k2 = lkeys;
    auto c2 = positions(std::int64_t{});
    quicksort_int8_with_int8(1, n, k2, c2);
    check(k2, lkeys, c2, "int8_with_int8");
    auto k3 = lkeys;
    auto c3 = positions(std::int64_t{});
    auto c4 = positions(std::int64_t{});
    quicksort_int8_with_int8_int8(1, n, k3, c3, c4);
    check(k3, lkeys, c4, "int8_with_int8_int8");
    EXPECT_EQ(c3, c4);
  }
  {
    auto k = ikeys;
    auto c1 = positions(std::int64_t{});
    std::unique_ptr<bool[]> flags(new bool[n]);  // std::vector<bool> has no span
    // Each flag says whether its key is odd, so it can be checked against the key it ends up
    // beside. The test is != 0 because a negative odd number leaves the remainder -1.
    for (int j = 0; j < n; ++j) flags[j] = ikeys[j] % 2 != 0;
    quicksort_int_with_int8_logical(1, n, k, c1, std::span<bool>(flags.get(), n));
    check(k, ikeys, c1, "int_with_int8_logical");
    for (int j = 0; j < n; ++j) EXPECT_EQ(flags[j], k[j] % 2 != 0);
  }
}

TEST(Quicksort, EmptyRangesAndSubRanges) {
  std::vector<double> keys{5, 4, 3, 2, 1};
  std::vector<std::int32_t> companions{1, 2, 3, 4, 5};
  // A range of one element, and one whose end lies before its start, hold nothing to sort.
  quicksort_double_with_int(3, 3, keys, companions);
  quicksort_double_with_int(4, 2, keys, companions);
  quicksort_double_with_int(9, 9, keys, companions);  // nothing to do: not checked
  EXPECT_EQ(keys, (std::vector<double>{5, 4, 3, 2, 1}));

  // Positions 2..4 hold 4, 3, 2; exchanging the outer two around the pivot 3 sorts them. The 5 and
  // the 1 outside the range stay, although they are out of order.
  quicksort_double_with_int(2, 4, keys, companions);
  EXPECT_EQ(keys, (std::vector<double>{5, 2, 3, 4, 1}));
  EXPECT_EQ(companions, (std::vector<std::int32_t>{1, 4, 3, 2, 5}));
}

TEST(Quicksort, RangeOutsideAnArrayIsAnError) {
  std::vector<double> keys{3, 2, 1};
  std::vector<std::int32_t> shorter{1, 2};
  EXPECT_THROW(quicksort_double(1, 4, keys), ArgumentError);
  EXPECT_THROW(quicksort_double(0, 2, keys), ArgumentError);
  // The keys are long enough here; the companion, with 2 elements for a range up to 3, is not.
  EXPECT_THROW(quicksort_double_with_int(1, 3, keys, shorter), ArgumentError);
  // The original order shows that the ranges are checked before the first exchange.
  EXPECT_EQ(keys, (std::vector<double>{3, 2, 1}));
}

TEST(Quicksort, NotANumberKeysDoNotStopTheSort) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> keys{4, nan, 1, 3, nan, 2, nan, 0};
  std::vector<std::int32_t> companions = iota_from_1(8);
  // Comparisons with NaN are false, so a scan stops at it as at a key equal to the pivot and the
  // indexes still move on. NaN has no place in an order, so the test asks only that no key and no
  // companion is lost or doubled.
  quicksort_double_with_int(1, 8, keys, companions);
  std::vector<std::int32_t> sorted = companions;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, iota_from_1(8));
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](double v) { return std::isnan(v); }), 3);
}

TEST(Quicksort, SortedAndReverseInputsOfManyElements) {
  const int n = 200000;
  std::vector<double> up(n), down(n);
  // With the middle key as pivot, ordered input splits into halves, about 18 levels for 200000
  // elements. A pivot at either end would take off one element per level, far too slow and deep
  // here.
  for (int k = 0; k < n; ++k) {
    up[k] = k;
    down[k] = n - k;
  }
  quicksort_double(1, n, up);
  quicksort_double(1, n, down);
  EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
  EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
}

TEST(QuicksortTable, RowsMoveWithTheirKey) {
  // 3 rows x 2 columns, column after column.
  std::vector<double> table{10, 20, 30, 3, 1, 2};
  // The arguments after the table are its rows, its columns and the key column. The keys 3, 1, 2
  // in column 2 put the rows in the order 2, 3, 1, so column 1 becomes 20, 30, 10.
  quicksort_rows_by_column(1, 3, table, 3, 2, 2);
  EXPECT_EQ(table, (std::vector<double>{20, 30, 10, 1, 2, 3}));

  std::vector<double> two{3, 1, 2, 30, 10, 20};
  // The two-column form takes the number of rows and sorts on column 1.
  quicksort_double_2_columns(1, 3, two, 3);
  EXPECT_EQ(two, (std::vector<double>{1, 2, 3, 10, 20, 30}));

  // 4 rows x 3 columns sorted on column 3 over rows 2..4 only.
  std::vector<double> wide{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 7, 8};
  // Rows 2..4 have the keys 9, 7, 8 and end in the order 3, 4, 2. Row 1 stays first, although its
  // key is 9.
  quicksort_rows_by_column(2, 4, wide, 4, 3, 3);
  EXPECT_EQ(wide, (std::vector<double>{1, 3, 4, 2, 5, 7, 8, 6, 9, 7, 8, 9}));

  // In turn: a key column beyond the 2 columns, a 3 x 3 shape that needs 9 values where the table
  // has 6, and a row beyond the 3 rows.
  EXPECT_THROW(quicksort_rows_by_column(1, 3, table, 3, 2, 3), ArgumentError);
  EXPECT_THROW(quicksort_rows_by_column(1, 3, table, 3, 3, 1), ArgumentError);
  EXPECT_THROW(quicksort_rows_by_column(1, 4, table, 3, 2, 1), ArgumentError);
}

TEST(QuicksortTable, MatchesTheKeySortOfTheSameColumn) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> draw(0, 9);
  const int rows = 300;
  std::vector<double> table(rows * 2);
  for (int r = 0; r < rows; ++r) {
    table[r] = draw(random);
    // The second column holds the original row number and plays the part of the companion, so the
    // table must repeat the exchanges of the reference sort, ties included.
    table[r + rows] = r + 1;
  }
  std::vector<double> keys(table.begin(), table.begin() + rows);
  std::vector<int> companions = iota_from_1(rows);
  reference_quicksort(1, rows, keys, companions);
  quicksort_double_2_columns(1, rows, table, rows);
  for (int r = 0; r < rows; ++r) {
    ASSERT_EQ(table[r], keys[r]);
    ASSERT_EQ(table[r + rows], companions[r]);
  }
}

TEST(Heapsort, OrdersRecordsOnTheirRealField) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> draw(0, 20);
  std::vector<SortRecord> records(101);
  for (int k = 0; k < 101; ++k) {
    // field1 keeps the original index, counted from 0. field3 has at most 21 different values for
    // 101 records, so ties are certain; field4 falls steadily and has none.
    records[k] = SortRecord{k, -k, static_cast<float>(draw(random)), static_cast<float>(-k)};
  }
  auto by_third = records;
  heapsort_records_by_third(101, by_third);
  // A heapsort does not keep equal keys in their old order, so only the order of field3 is
  // checked, and then that the fields of a record stayed together.
  for (int k = 1; k < 101; ++k) ASSERT_LE(by_third[k - 1].field3, by_third[k].field3);
  for (const SortRecord& r : by_third) {
    const SortRecord& original = records[r.field1];
    EXPECT_EQ(r.field2, original.field2);
    EXPECT_EQ(r.field3, original.field3);
    EXPECT_EQ(r.field4, original.field4);
  }
  auto by_fourth = records;
  heapsort_records_by_fourth(101, by_fourth);
  // The values of field4 are all different, which leaves one possible result: the records
  // reversed.
  for (int k = 0; k < 101; ++k) EXPECT_EQ(by_fourth[k].field1, 100 - k);

  // A sub-count sorts the leading records only.
  auto partial = records;
  // The first three records have 0, -1, -2 in field4 and are reversed; the record at index 3 has a
  // smaller value still but lies beyond the count.
  heapsort_records_by_fourth(3, partial);
  EXPECT_EQ(partial[0].field1, 2);
  EXPECT_EQ(partial[2].field1, 0);
  EXPECT_EQ(partial[3].field1, 3);

  auto one = records;
  heapsort_records_by_third(1, one);
  // Counts 0 and 1 change nothing, while 102 for 101 records is refused.
  heapsort_records_by_third(0, one);
  EXPECT_EQ(one[0].field1, 0);
  EXPECT_THROW(heapsort_records_by_third(102, one), ArgumentError);
}

TEST(LexicalSort, IgnoringCase) {
  std::vector<std::string> texts{"b", "A", "a_b", "ab"};
  std::vector<std::int32_t> positions(4, 0);
  // The third argument means ignore case, the opposite sense of the case_sensitive flag of the
  // other lexical functions. Each position tells where the text now in that place stood before:
  // "A" was second, "ab" fourth.
  lexical_sort(texts, positions, true);
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "ab", "a_b", "b"}));
  EXPECT_EQ(positions, (std::vector<std::int32_t>{2, 4, 3, 1}));
}

TEST(LexicalSort, CaseSensitiveByDefault) {
  std::vector<std::string> texts{"a", "Z", "b", "B"};
  std::vector<std::int32_t> positions(4);
  // By character code the capitals come before the small letters, so "Z" precedes "a".
  lexical_sort(texts, positions);
  EXPECT_EQ(texts, (std::vector<std::string>{"B", "Z", "a", "b"}));
  EXPECT_EQ(positions, (std::vector<std::int32_t>{4, 2, 1, 3}));
}

TEST(LexicalSort, EmptyArrayWritesNothing) {
  std::vector<std::string> texts;
  std::vector<std::int32_t> positions{7, 7};
  lexical_sort(texts, positions, true);
  // Positions beyond the number of texts are left as they were.
  EXPECT_EQ(positions, (std::vector<std::int32_t>{7, 7}));
}

TEST(LexicalSort, TooFewPositionsIsAnError) {
  std::vector<std::string> texts{"b", "a"};
  std::vector<std::int32_t> positions(1);
  EXPECT_THROW(lexical_sort(texts, positions), ArgumentError);
  // The size is checked before any text moves.
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a"}));
}

// The sort as written down, on an index array with plain double recursion.
void reference_lexical(const std::vector<std::string>& work, std::vector<int>& index, int first,
                       int last, bool case_sensitive) {
  if (first >= last) return;
  // The middle entry goes to the front as the pivot, out of the way of the loop, which starts one
  // place later.
  std::swap(index[first - 1], index[(first + last) / 2 - 1]);
  int last_small = first;
  for (int k = first + 1; k <= last; ++k) {
    // The texts never move, only their numbers in index. From first + 1 up to last_small lie the
    // texts less than the pivot. The comparison is strict, so texts equal to the pivot stay behind
    // that boundary, which decides the order of ties.
    if (lexical_less(work[index[k - 1] - 1], work[index[first - 1] - 1], case_sensitive)) {
      ++last_small;
      std::swap(index[last_small - 1], index[k - 1]);
    }
  }
  // The pivot changes places with the last smaller text. It is then final, so both calls below
  // leave it out, and each range gets shorter.
  std::swap(index[first - 1], index[last_small - 1]);
  reference_lexical(work, index, first, last_small - 1, case_sensitive);
  reference_lexical(work, index, last_small + 1, last, case_sensitive);
}

TEST(LexicalSort, TextsEqualIgnoringCaseKeepTheAlgorithmsOrder) {
  std::mt19937 random(13);
  // The pool has texts that are equal once case or trailing blanks are ignored, such as "beta" and
  // "BETA ". Their spelling shows which of them came first.
  const char* pool[] = {"Alpha", "ALPHA", "alpha", "beta", "BETA ", "b_", "B", "a", "A  ", ""};
  for (bool ignore_case : {true, false}) {
    for (int n : {2, 7, 64, 333}) {
      std::uniform_int_distribution<int> pick(0, 9);
      std::vector<std::string> texts(n);
      for (auto& t : texts) t = pool[pick(random)];
      std::vector<int> index = iota_from_1(n);
      // reference_lexical takes case_sensitive, lexical_sort takes ignore_case, hence the
      // negation.
      reference_lexical(texts, index, 1, n, !ignore_case);
      std::vector<std::string> expected(n);
      for (int k = 0; k < n; ++k) expected[k] = texts[index[k] - 1];

      std::vector<std::int32_t> positions(n);
      std::vector<std::string> sorted = texts;
      lexical_sort(sorted, positions, ignore_case);
      EXPECT_EQ(sorted, expected) << "n " << n;
      EXPECT_EQ(std::vector<int>(positions.begin(), positions.end()), index) << "n " << n;
    }
  }
}

TEST(LexicalLess, OrderOfCharacters) {
  struct Case {
    std::string a, b;
    bool case_sensitive;
    bool less;
  };
  // The expected results fit a comparison in which the shorter text is filled up with blanks (32),
  // so "!" (33) comes after the end of a text and a tab (9) before it. Codes count as unsigned,
  // and ignoring case compares small letters as capitals.
  const Case cases[] = {
      {"ab", "a_b", false, true},  // B (66) before _ (95)
      {"ab", "a_b", true, false},  // b (98) after _ (95)
      {"Z", "a", true, true},
      {"Z", "a", false, false},
      {"abc", "ABC", false, false},
      {"ABC", "abc", false, false},
      {"ab", "ab   ", true, false},  // trailing blanks do not count
      {"ab   ", "ab", true, false},
      {"a", "a!", true, true},    // a blank sorts before every
                                  // printable
      {"a\t", "a", true, true},   // but after control characters
      {"z", "\xe9", true, true},  // codes 128..255 after ASCII
      {"z", "\xe9", false, true},
      {"[", "_", false, true},
      {"9", "_", false, true},
      {"", "", true, false},
      {"", "a", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lexical_less(c.a, c.b, c.case_sensitive), c.less)
        << "[" << c.a << "] [" << c.b << "] case_sensitive " << c.case_sensitive;
  }
}

TEST(LexicalPartition, PlacesThePivot) {
  const std::vector<std::string> work{"d", "a", "c", "b", "e"};
  std::vector<std::int32_t> index{1, 2, 3, 4, 5};
  // The middle text "c" is the pivot: two texts before it, two after.
  EXPECT_EQ(lexical_partition(work, index, 1, 5, true), 3);
  // "c" goes to the front, "a" and "b" gather behind it, and the last exchange puts it third:
  // index becomes 4, 2, 3, 1, 5. The slot at 2 holds text number 3.
  EXPECT_EQ(index[2], 3);
  // Starts from the index as the partition left it, not from 1..5.
  lexical_quicksort(work, index, 1, 5, true);
  EXPECT_EQ(index, (std::vector<std::int32_t>{2, 4, 3, 1, 5}));
  // 9 is no valid text number for five texts; it has to be refused before it is used to look one
  // up.
  std::vector<std::int32_t> bad{1, 9};
  EXPECT_THROW(lexical_quicksort(work, bad, 1, 2, true), ArgumentError);
  std::int32_t a = 1, b = 2;
  swap_index_values(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
}

}  // namespace
}  // namespace vorozo
