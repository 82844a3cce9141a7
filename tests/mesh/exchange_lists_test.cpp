// Exchange points and the container of a mesh's exchange lists: storage
// kept or replaced, numbering from 1, growth by the step.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "mesh/exchange_lists.hpp"

namespace vorozo {
namespace {

// Fills the whole storage with (k, 10k) and then lowers count on its own. Allocation sets count to
// the storage size, so the assignment has to follow it. Points beyond count stay recognisable:
// point 5 is (5, 50).
EXCHANGE_LIST_OF_VERTEX points_with(std::int32_t count, std::int32_t storage) {
  EXCHANGE_LIST_OF_VERTEX list;
  list.allocate_exchange_list_of_vertex(storage);
  for (std::int32_t k = 1; k <= storage; ++k) list.point(k) = VERTEX(k, 10.0 * k);
  list.count = count;
  return list;
}

TEST(ExchangeLists, AllocatePointsKeepsOrReplacesTheStorage) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> storage;  // absent: no storage
    std::int32_t n;
    std::int32_t capacity;
    bool kept;
  };
  const Case cases[] = {
      {"no storage, n > 0", std::nullopt, 3, 3, false},
      {"no storage, n = 0", std::nullopt, 0, 0, false},
      {"no storage, n < 0", std::nullopt, -2, 0, false},
      {"n below the storage", 4, 2, 4, true},
      {"n equal to the storage", 4, 4, 4, true},
      {"n < 0 on a storage", 4, -1, 4, true},
      {"n above the storage", 4, 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXCHANGE_LIST_OF_VERTEX list;
    if (c.storage) list = points_with(*c.storage, *c.storage);
    list.allocate_exchange_list_of_vertex(c.n);
    // The count is stored as given, even when negative; the capacity does not follow it below
    // zero.
    EXPECT_EQ(list.count, c.n);
    // A request of 0 or less without storage still creates one, of length 0, so "no storage" and
    // "empty storage" are different states.
    ASSERT_TRUE(list.points.has_value());
    EXPECT_EQ(list.capacity(), c.capacity);
    for (std::int32_t k = 1; k <= list.capacity(); ++k) {
      const VERTEX& p = list.point(k);
      // Kept points are told by their x = k and dimension 2; a replaced storage holds points with
      // every field zero.
      if (c.kept) {
        EXPECT_EQ(p.x, k);
        EXPECT_EQ(p.dimension, 2);
      } else {
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.z, 0.0);
        EXPECT_EQ(p.id, 0);
        EXPECT_EQ(p.dimension, 0);
        EXPECT_EQ(p.use_count, 0);
      }
    }
  }
  EXCHANGE_LIST_OF_VERTEX list;
  EXPECT_THROW(list.point(1), ArgumentError);
}

TEST(ExchangeLists, ContainerNumbersListsFromOne) {
  DYNAMIC_LIST_OF_EXCHANGE_LISTS lists;
  EXPECT_EQ(lists.growth_step, 1);
  EXPECT_EQ(lists.count, 0);
  EXPECT_EQ(lists.capacity, 0);
  // One list is held from the start although the capacity is 0, so the first addition needs no
  // larger vector.
  EXPECT_EQ(lists.lists.size(), 1u);

  EXCHANGE_LIST& first = lists.add_exchange_list_to_list();
  EXPECT_EQ(lists.count, 1);
  EXPECT_EQ(lists.capacity, 1);
  EXPECT_EQ(lists.lists.size(), 1u);
  EXPECT_EQ(first.count, 0);
  EXPECT_FALSE(first.points.has_value());
  EXPECT_EQ(first.quantity_code, 0);

  const EXCHANGE_LIST_OF_VERTEX points = points_with(2, 5);
  EXCHANGE_LIST& second = lists.add_exchange_list_to_list(&points, 71);
  EXPECT_EQ(lists.count, 2);
  EXPECT_EQ(lists.capacity, 2);
  // The references taken earlier must survive growth from capacity 1 to 2, so the list objects
  // themselves may not move.
  EXPECT_EQ(&lists.list(1), &first);  // still the first list
  EXPECT_EQ(&lists.list(2), &second);
  EXPECT_EQ(second.quantity_code, 71);
  EXPECT_EQ(second.count, 2);
  EXPECT_EQ(second.capacity(), 5);  // the longer storage is copied whole
  // Point 5 lies beyond the count of 2, yet it is copied with the rest of the storage.
  EXPECT_EQ(second.point(5).y, 50.0);
  EXPECT_EQ(second.side_code, 0);
  EXPECT_EQ(second.values_per_point, 0);

  for (int n = 3; n <= 10; ++n) {
    lists.add_exchange_list_to_list(nullptr, n);
    EXPECT_EQ(lists.count, n);
    EXPECT_EQ(lists.capacity, n);
  }
  for (int n = 3; n <= 10; ++n) EXPECT_EQ(lists.list(n).quantity_code, n);
  // Valid numbers run from 1 to the count, here 10.
  EXPECT_THROW(lists.list(0), ArgumentError);
  EXPECT_THROW(lists.list(11), ArgumentError);

  // A reset to count 0 forgets the lists: the next one is number 1 again.
  lists.count = 0;
  EXCHANGE_LIST& again = lists.add_exchange_list_to_list(nullptr, 5);
  EXPECT_EQ(lists.count, 1);
  EXPECT_EQ(&lists.list(1), &again);
  // Resetting the count leaves the storage in place, so the capacity stays at 10.
  EXPECT_EQ(lists.capacity, 10);
}

TEST(ExchangeLists, GrowthByTheLargerOfRequestAndStep) {
  DYNAMIC_LIST_OF_EXCHANGE_LISTS lists;
  lists.growth_step = 4;
  // A request of 1 against a step of 4 reserves max(1, 4) = 4 places while the count rises by 1.
  lists.grow_list_of_exchange_lists(1);
  EXPECT_EQ(lists.count, 1);
  EXPECT_EQ(lists.capacity, 4);
  EXPECT_EQ(lists.lists.size(), 4u);
  lists.grow_list_of_exchange_lists(3);  // fits
  EXPECT_EQ(lists.capacity, 4);
  // 4 + 6 exceeds the capacity of 4, so it grows by max(6, 4) = 6 to 10.
  lists.grow_list_of_exchange_lists(6);
  EXPECT_EQ(lists.count, 10);
  EXPECT_EQ(lists.capacity, 10);
  lists.grow_list_of_exchange_lists(0);
  EXPECT_EQ(lists.count, 10);
  // The refusal comes before any change: the count is still 10 afterwards.
  EXPECT_THROW(lists.grow_list_of_exchange_lists(-1), ArgumentError);
  EXPECT_EQ(lists.count, 10);
}

}  // namespace
}  // namespace vorozo
