// The growable list of column tables held by value.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/error.hpp"
#include "parameters/tabular_values.hpp"
#include "parameters/tabular_values_list.hpp"
#include "support/test_support.hpp"
#include "tabular_values_support.hpp"

namespace vorozo {
namespace {

using test::table_of;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;

// Checks a list that owns its tables by value and reads them by position from 1. Appending first
// extends the list by a slot and then stores a copy of the table there, so growth and entry
// contents are tested together. The count tells how many entries are in use, while the capacity
// rises in jumps set by the growth step. Each test calls init_list_of_tabular_values before
// adding, since that sets the step and resets the count.
TEST(ListOfTabularValues, GrowsByTheStepOnceTheCapacityIsPassed) {
  DYNAMIC_LIST_OF_TABULAR_VALUES list;
  EXPECT_TRUE(list.entries.empty());
  list.init_list_of_tabular_values();
  EXPECT_EQ(list.growth_step, 1000);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 0);
  EXPECT_EQ(list.entries.size(), 1u);  // one slot in its default state
  EXPECT_EQ(list.entry(1).nb_columns, -1);

  TABULAR_VALUES t = table_of({{0.0, 1.0}});
  list.append_list_of_tabular_values(t);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.capacity, 1000);
  EXPECT_EQ(list.entries.size(), 1000u);
  for (int k = 2; k <= 1000; ++k) {
    // Numbers the entries by position, so that the checks after the growth can tell whether each
    // one kept its place.
    t.tag = k;
    list.append_list_of_tabular_values(t);
  }
  EXPECT_EQ(list.capacity, 1000);
  list.append_list_of_tabular_values(t);
  EXPECT_EQ(list.count, 1001);
  EXPECT_EQ(list.capacity, 2000);
  // The entries came through the growth.
  EXPECT_EQ(list.entry(1).tag, 0);
  EXPECT_EQ(list.entry(500).tag, 500);
  EXPECT_EQ(list.entry(1000).values(1, 2), 1.0);

  // Setting up again empties the list and keeps the storage.
  list.init_list_of_tabular_values(5);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.capacity, 2000);
  EXPECT_EQ(list.growth_step, 5);
  EXPECT_EQ(list.entry(500).tag, 500);
}

TEST(ListOfTabularValues, ExtendsByTheLargerOfRequestAndStep) {
  DYNAMIC_LIST_OF_TABULAR_VALUES list;
  list.init_list_of_tabular_values(2);
  // The request of 5 exceeds the step of 2, so the capacity becomes exactly 5. The next request of
  // 1 needs a sixth slot and gets a whole step, giving 7.
  list.extend_list_of_tabular_values(5);
  EXPECT_EQ(list.count, 5);
  EXPECT_EQ(list.capacity, 5);
  list.extend_list_of_tabular_values(1);
  EXPECT_EQ(list.count, 6);
  EXPECT_EQ(list.capacity, 7);
  list.extend_list_of_tabular_values(0);
  EXPECT_EQ(list.capacity, 7);
  // New entries wait in their default state until written.
  EXPECT_EQ(list.entry(6).nb_rows, 1);
  EXPECT_EQ(list.entry(6).current_row, -1);
  // A negative request is refused before the count changes.
  EXPECT_THROW(list.extend_list_of_tabular_values(-1), ArgumentError);
  EXPECT_EQ(list.count, 6);
}

TEST(ListOfTabularValues, EntriesAreIndependentCopiesWithoutTheFileName) {
  TempDir folder;
  write_file(folder.file("t.gtv"), "3\n0 10\n1 20\n2 30\n");
  // Held by pointer so that the source can be destroyed while the entry is still in use.
  auto source = std::make_unique<TABULAR_VALUES>();
  source->load_tabular_values(folder.file("t.gtv"));
  source->tag = 3;
  source->label = "gauge";
  source->extrapolate = false;

  DYNAMIC_LIST_OF_TABULAR_VALUES list;
  list.init_list_of_tabular_values();
  list.append_list_of_tabular_values(*source);
  TABULAR_VALUES& entry = list.entry(1);
  EXPECT_EQ(entry.file_name, "");
  EXPECT_EQ(entry.tag, 3);
  EXPECT_EQ(entry.label, "gauge");
  EXPECT_EQ(entry.nb_rows, 3);
  EXPECT_EQ(entry.nb_columns, 2);
  EXPECT_TRUE(entry.constant_step);
  EXPECT_FALSE(entry.extrapolate);
  EXPECT_EQ(entry.abscissa_max, 2.0);

  source->values(2, 2) = -1.0;
  source->interpolate_tabular_values(0.5);
  source.reset();
  // Halfway between 20 and 30 gives 25. Had the entry shared the source's values, the -1 written
  // above would give 14.5.
  entry.interpolate_tabular_values(1.5);
  EXPECT_THAT(entry.results, ElementsAre(1.5, 25.0));
}

// A list kind that replaces the extension: appending goes through it.
class CountingList : public DYNAMIC_LIST_OF_TABULAR_VALUES {
 public:
  void extend_list_of_tabular_values(std::int32_t n) override {
    ++extensions;
    // The base call makes the slot that appending then writes to, so it cannot be left out.
    DYNAMIC_LIST_OF_TABULAR_VALUES::extend_list_of_tabular_values(n);
  }
  int extensions = 0;
};

TEST(ListOfTabularValues, AppendingExtendsThroughTheListKind) {
  CountingList list;
  list.init_list_of_tabular_values();
  list.append_list_of_tabular_values(table_of({{1.0}}));
  list.append_list_of_tabular_values(table_of({{2.0}}));
  // Each append extends once, even the second, which already fits the capacity.
  EXPECT_EQ(list.extensions, 2);
  EXPECT_EQ(list.entry(2).values(1, 1), 2.0);
}

}  // namespace
}  // namespace vorozo
