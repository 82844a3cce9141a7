/*
 * Checks growable lists of integers, 64-bit integers and doubles, and the sorted and cursor-read
 * kinds built on them. Positions count from 1. A list keeps its count apart from its capacity and
 * its actual storage: extending moves the count and, when the capacity is passed, makes room by
 * the growth step or by the request if that is larger. Searching, removing and summing work within
 * the count, while old values may remain readable beyond it. Initialising a list again empties it
 * but keeps its storage; freeing it gives the storage up and keeps the step.
 */
#include "core/dynamic_lists.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

// Copies the values within the count, leaving out whatever the storage holds after them.
template <class List>
std::vector<typename List::value_type> used(const List& list) {
  return {list.values().begin(), list.values().end()};
}

TEST(DynamicListOfInteger, DefaultListGrowsByWhatIsAsked) {
  DYNAMIC_LIST_OF_INTEGER list;
  EXPECT_EQ(list.growth_step(), 0);
  EXPECT_EQ(list.storage_size(), 0);
  // With a growth step of 0 there is no spare room: capacity follows the count exactly, and each
  // append below has to grow the list by one.
  list.extend_list_integer(3);
  EXPECT_EQ(list.count(), 3);
  EXPECT_EQ(list.capacity(), 3);
  std::vector<std::int32_t> capacities;
  for (int k = 1; k <= 3; ++k) {
    list.append_list_integer(k);
    capacities.push_back(list.capacity());
  }
  EXPECT_THAT(capacities, ElementsAre(4, 5, 6));
  EXPECT_EQ(list.storage_size(), 6);
}

TEST(DynamicListOfInteger, CapacityGrowsByTheStepOrTheRequest) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_integer();
  EXPECT_EQ(list.growth_step(), 1000);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(list.storage_size(), 1);  // one position of room, capacity still 0
  list.append_list_integer(7);
  EXPECT_EQ(list.count(), 1);
  // The step of 1000 is larger than the single position asked for, so it decides the new capacity.
  EXPECT_EQ(list.capacity(), 1000);
  for (int k = 2; k <= 1000; ++k) list.append_list_integer(k);
  EXPECT_EQ(list.capacity(), 1000);
  list.append_list_integer(1001);  // the 1001st append
  EXPECT_EQ(list.capacity(), 2000);
  EXPECT_EQ(list.storage_size(), 2000);
  list.extend_list_integer(999);  // fills the capacity exactly
  EXPECT_EQ(list.capacity(), 2000);
  // The list is full at 2000. Another step would give only 3000, so the request decides: 2000 +
  // 2500 = 4500.
  list.extend_list_integer(2500);  // a request above the step on a full list
  EXPECT_EQ(list.count(), 4500);
  EXPECT_EQ(list.capacity(), 4500);
  EXPECT_EQ(list(1), 7);
  EXPECT_EQ(list(1001), 1001);

  DYNAMIC_LIST_OF_INTEGER big;
  big.init_list_integer();
  big.extend_list_integer(5000);
  EXPECT_EQ(big.capacity(), 5000);

  DYNAMIC_LIST_OF_INTEGER small_step;
  small_step.init_list_integer(2);
  std::vector<std::int32_t> capacities;
  for (int k = 1; k <= 5; ++k) {
    small_step.append_list_integer(k);
    capacities.push_back(small_step.capacity());
  }
  // With a step of 2 each growth leaves one spare position, so the capacity changes on every
  // second append.
  EXPECT_THAT(capacities, ElementsAre(2, 2, 4, 4, 6));
}

TEST(DynamicListOfInteger, InitEmptiesButKeepsStorageAndValues) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_integer(4);
  for (int k = 1; k <= 5; ++k) list.append_list_integer(10 * k);
  // Five values at a step of 4 have taken the capacity to 8. Only the count and the step change
  // here; storage and values stay.
  list.init_list_integer();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 8);
  EXPECT_EQ(list.growth_step(), 1000);
  EXPECT_EQ(list(5), 50);  // still readable beyond the count
  // The 50 is still in storage, but the search ends at the count, which is now 0.
  EXPECT_EQ(list.find_list_integer(50), 0);
  list.append_list_integer(1);
  EXPECT_EQ(list.capacity(), 8);
}

TEST(DynamicListOfInteger, RemoveShiftsDownAndLowersTheCount) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_integer();
  for (const std::int32_t v : {5, 6, 7, 8}) list.append_list_integer(v);
  // The storage now reads 5, 7, 8, 8: the values after position 2 move down and the old last one
  // is not erased.
  list.remove_list_integer(2);
  EXPECT_THAT(used(list), ElementsAre(5, 7, 8));
  list.remove_list_integer(3);  // the last one: only the count moves
  EXPECT_THAT(used(list), ElementsAre(5, 7));
  EXPECT_EQ(list(3), 8);
  EXPECT_EQ(list(4), 8);
  // Valid positions run from 1 to the count, now 2; position 3 is refused although its value can
  // still be read.
  for (const std::int32_t bad : {0, 3, -1}) {
    EXPECT_THROW(list.remove_list_integer(bad), ArgumentError) << bad;
  }
  EXPECT_EQ(list.count(), 2);
}

TEST(DynamicListOfInteger, NegativeExtendShrinksButNotBelowEmpty) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_integer();
  list.extend_list_integer(3);
  list.extend_list_integer(-2);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.capacity(), 1000);
  // Would lower the count from 1 to -1. The call is refused before anything changes, as the count
  // below shows.
  EXPECT_THROW(list.extend_list_integer(-2), ArgumentError);
  EXPECT_EQ(list.count(), 1);
}

TEST(DynamicListOfInteger, FindGivesTheFirstPositionOrZero) {
  DYNAMIC_LIST_OF_INTEGER list;
  EXPECT_EQ(list.find_list_integer(0), 0);  // never initialised
  list.init_list_integer();
  EXPECT_EQ(list.find_list_integer(0), 0);
  for (const std::int32_t v : {4, 9, 4, 3}) list.append_list_integer(v);
  EXPECT_EQ(list.find_list_integer(4), 1);
  EXPECT_EQ(list.find_list_integer(3), 4);
  EXPECT_EQ(list.find_list_integer(5), 0);
  list.remove_list_integer(4);
  // The removal only lowered the count; the 3 still in storage must not be found.
  EXPECT_EQ(list.find_list_integer(3), 0);  // beyond the count
}

TEST(DynamicListOfInteger, CopyTakesValuesButKeepsNameAndAttribute) {
  DYNAMIC_LIST_OF_INTEGER source;
  source.init_list_integer(1000);
  for (const std::int32_t v : {1, 2, 3}) source.append_list_integer(v);
  source.set_name("source");
  source.set_row_length(12);

  DYNAMIC_LIST_OF_INTEGER copy;
  copy.set_name("target");
  copy.set_row_length(40);
  copy.copy_list_integer(source);
  EXPECT_EQ(copy.count(), 3);
  // The copy takes over the capacity of 1000, not just room for the three values.
  EXPECT_EQ(copy.capacity(), 1000);
  EXPECT_EQ(copy.storage_size(), 1000);
  EXPECT_EQ(copy.growth_step(), 1000);
  EXPECT_THAT(used(copy), ElementsAre(1, 2, 3));
  EXPECT_EQ(copy.name(), "target");
  EXPECT_EQ(copy.row_length(), 40);
  copy(1) = 99;
  EXPECT_EQ(source(1), 1);  // deep

  // A freshly initialised list has capacity 0 but one position of storage. The copy is sized by
  // the capacity, so it ends up with none and gives up its earlier 1000.
  DYNAMIC_LIST_OF_INTEGER from_init;
  from_init.init_list_integer();
  copy.copy_list_integer(from_init);
  EXPECT_EQ(copy.storage_size(), 0);  // capacity 0: no position
}

TEST(DynamicListOfInteger, FreeKeepsTheStep) {
  DYNAMIC_LIST_OF_INTEGER list;
  list.init_list_integer(50);
  list.append_list_integer(1);
  list.set_name("kept");
  list.free_list_integer();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 0);
  EXPECT_EQ(list.storage_size(), 0);
  EXPECT_EQ(list.name(), "kept");
  list.append_list_integer(2);
  // The step of 50 survived the free, so the first append grows by it again.
  EXPECT_EQ(list.capacity(), 50);
}

TEST(DynamicListOfInteger, NameIsAFieldOfFiftyCharacters) {
  DYNAMIC_LIST_OF_INTEGER list;
  EXPECT_EQ(list.name(), "");
  EXPECT_EQ(list.row_length(), 0);
  list.set_name("patch 1   ");
  EXPECT_EQ(list.name(), "patch 1");
  // 52 characters, of which the last two are cut off; trailing blanks, as in the name above, are
  // not given back either.
  list.set_name(std::string(49, 'a') + "bcd");
  EXPECT_EQ(list.name(), std::string(49, 'a') + "b");
}

// A derived kind's growth is the one that append uses.
struct CountingList : DYNAMIC_LIST_OF_INTEGER {
  int extends = 0;
  // Counts the call, then leaves the growth to the base list.
  void extend_list_integer(std::int32_t n) override {
    ++extends;
    DYNAMIC_LIST_OF_INTEGER::extend_list_integer(n);
  }
};

TEST(DynamicListOfInteger, AppendExtendsThroughTheListsOwnGrowth) {
  CountingList list;
  list.append_list_integer(1);
  list.append_list_integer(2);
  // The base append has to reach the override, once for each value, whether or not more storage is
  // needed.
  EXPECT_EQ(list.extends, 2);
  EXPECT_THAT(used(list), ElementsAre(1, 2));
}

TEST(DynamicListOfInteger8, HoldsSixtyFourBitValuesWithTheSameRules) {
  DYNAMIC_LIST_OF_INTEGER_8 list;
  list.init_list_integer_8();
  // 2^40 does not fit 32 bits, so a value narrowed anywhere on the way would come back changed.
  const std::int64_t big = std::int64_t{1} << 40;
  for (const std::int64_t v : {big, -big, big + 1}) list.append_list_integer_8(v);
  EXPECT_EQ(list.capacity(), 1000);
  EXPECT_EQ(list.find_list_integer_8(-big), 2);
  EXPECT_EQ(list.find_list_integer_8(big + 2), 0);
  list.remove_list_integer_8(1);
  EXPECT_THAT(used(list), ElementsAre(-big, big + 1));
  DYNAMIC_LIST_OF_INTEGER_8 copy;
  copy.set_row_length(3);
  copy.copy_list_integer_8(list);
  EXPECT_THAT(used(copy), ElementsAre(-big, big + 1));
  EXPECT_EQ(copy.row_length(), 3);
  copy.free_list_integer_8();
  EXPECT_EQ(copy.storage_size(), 0);
  // The step came over with the copy and stays after the free.
  EXPECT_EQ(copy.growth_step(), 1000);
}

TEST(DynamicListOfDouble, NewStorageIsZeroed) {
  DYNAMIC_LIST_OF_DOUBLE list;
  list.init_list_double(4);
  for (const double v : {1.5, 2.5, 3.5}) list.append_list_double(v);
  // Lowers the count to 2 but leaves 3.5 in storage at position 3.
  list.remove_list_double(3);
  list.extend_list_double(3);  // passes the capacity: the tail of the new storage is 0
  EXPECT_EQ(list.capacity(), 8);
  // The count of 5 passes the capacity of 4, so new storage is made. Only the two values in use
  // are carried over: position 3 reads 0.0, not the old 3.5.
  EXPECT_THAT(used(list), ElementsAre(1.5, 2.5, 0.0, 0.0, 0.0));
  list.init_list_double();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 8);
  // Unlike the integer list, initialising a list of doubles again also clears the storage it
  // keeps.
  for (const double v : list.storage()) EXPECT_EQ(v, 0.0);
}

TEST(DynamicListOfDouble, SumAddsInPositionOrderForCodeTwoOnly) {
  DYNAMIC_LIST_OF_DOUBLE list;
  list.init_list_double();
  EXPECT_EQ(list.sum_list_double(kListAdd), 0.0);
  // Doubles near 1e16 are 2 apart, so the first 1.0 is lost in the sum; -1e16 brings it back to 0
  // and the last 1.0 remains. An exact sum would be 2, so reordering the additions can change the
  // result.
  for (const double v : {1e16, 1.0, -1e16, 1.0}) list.append_list_double(v);
  EXPECT_EQ(list.sum_list_double(kListAdd), 1.0);  // (1e16 + 1) loses the 1
  EXPECT_EQ(list.sum_list_double(kListSet), 0.0);
  EXPECT_EQ(list.sum_list_double(0), 0.0);
}

TEST(DynamicListOfDouble, CombineAtPosition) {
  struct Case {
    std::int32_t code;
    double expected;
  };
  // Each case starts from 6.0 and combines it with 4.0: set gives 4, add 10, multiply 24 and
  // divide 6 / 4 = 1.5. The unknown code 99 leaves the 6.
  for (const Case c : {Case{kListSet, 4.0}, Case{kListAdd, 10.0}, Case{kListMultiply, 24.0},
                       Case{kListDivide, 1.5}, Case{99, 6.0}}) {
    DYNAMIC_LIST_OF_DOUBLE list;
    list.init_list_double();
    list.append_list_double(6.0);
    list.combine_at_list_double(4.0, 1, c.code);
    EXPECT_EQ(list(1), c.expected) << "code " << c.code;
  }

  DYNAMIC_LIST_OF_DOUBLE fresh;
  fresh.init_list_double();
  // Position 3 lies beyond the empty list, so the list is first extended to three zeros and 2.5 is
  // then added to the last.
  fresh.combine_at_list_double(2.5, 3, kListAdd);
  EXPECT_EQ(fresh.count(), 3);
  EXPECT_EQ(fresh.capacity(), 1000);
  EXPECT_THAT(used(fresh), ElementsAre(0.0, 0.0, 2.5));
  fresh.combine_at_list_double(1.0, 5, 99);  // unknown code: the extension stays
  EXPECT_THAT(used(fresh), ElementsAre(0.0, 0.0, 2.5, 0.0, 0.0));
  EXPECT_THROW(fresh.combine_at_list_double(1.0, 0, kListSet), ArgumentError);
}

TEST(SortedListOfDouble, KeepsDistinctValuesAscending) {
  SORTED_LIST_OF_DOUBLE list;
  list.init_list_double();
  // Appending through a base reference shows that the sorted kind overrides the append: code that
  // knows only the base list still keeps the order and drops duplicates.
  DYNAMIC_LIST_OF_DOUBLE& base = list;
  for (const double v : {3.0, 1.0, 2.0, 3.0, -5.0, 1.0, 2.5}) base.append_list_double(v);
  EXPECT_THAT(used(list), ElementsAre(-5.0, 1.0, 2.0, 2.5, 3.0));
  list.append_sorted_list_double(0.0);
  list.append_sorted_list_double(-0.0);  // equal to 0.0
  EXPECT_EQ(list.count(), 6);
  // The first of two equal values stays: position 2, after -5.0, holds 0.0 and not -0.0.
  EXPECT_FALSE(std::signbit(list(2)));
}

TEST(SortedListOfDouble, NanIsNeverEqualAndAlwaysAppended) {
  SORTED_LIST_OF_DOUBLE list;
  list.init_list_double();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  list.append_sorted_list_double(1.0);
  list.append_sorted_list_double(nan);
  list.append_sorted_list_double(nan);
  EXPECT_EQ(list.count(), 3);
  // NaN has no place in an ascending order, so from here on only the number of values is checked,
  // not their positions.
  list.append_sorted_list_double(0.5);
  EXPECT_EQ(list.count(), 4);
  int nans = 0;
  for (const double v : list.values()) nans += std::isnan(v);
  EXPECT_EQ(nans, 2);
}

TEST(SortedListOfDouble, ResortsAListThatOtherOperationsDisordered) {
  SORTED_LIST_OF_DOUBLE list;
  list.init_list_double();
  for (const double v : {1.0, 2.0, 3.0}) list.append_sorted_list_double(v);
  list.combine_at_list_double(10.0, 1, kListSet);  // 10, 2, 3: combine does not sort
  EXPECT_THAT(used(list), ElementsAre(10.0, 2.0, 3.0));
  // An append sorts the whole list, not just the new value into place, so the 10 left at the front
  // moves to the end.
  list.append_sorted_list_double(2.5);
  EXPECT_THAT(used(list), ElementsAre(2.0, 2.5, 3.0, 10.0));
}

TEST(GarbageInteger, CursorStopsOnTheLastValue) {
  GARBAGE_INTEGER list;
  list.init_list_integer();
  list.append_list_integer(7);
  list.append_list_integer(8);
  // The cursor is a position from 1: each read gives the value there and moves on, but not past
  // the count.
  list.set_cursor(1);
  std::vector<std::int32_t> read;
  for (int k = 0; k < 4; ++k) read.push_back(list.next_garbage_integer());
  EXPECT_THAT(read, ElementsAre(7, 8, 8, 8));
  GARBAGE_INTEGER empty;
  // An empty list has no last value to stop on, so the read is refused.
  EXPECT_THROW(empty.next_garbage_integer(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
