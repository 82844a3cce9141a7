/*
 * Checks the growable sets of integer, 64-bit integer and double lists, and the packed set that
 * stores all its lists in one array. For the growable sets the tests follow storage through init,
 * add, extend and copy, and note which values, names and step sizes survive each call. The packed
 * set is built from labels, written as text and read back; a refused build or read leaves the
 * target set unchanged. Positions are 1-based in both kinds, and a set or list keeps its count
 * apart from its capacity.
 */
#include "core/integer_sets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// values() covers the members counted, not the storage: a list with capacity 4 and two values
// gives two elements.
template <class List>
std::vector<typename List::value_type> set_values(const List& list) {
  return {list.values().begin(), list.values().end()};
}

std::string data(const std::string& name) {
  return std::string(VOROZO_TEST_DATA) + "/" + name;
}

// A file in a folder of the test run's own, removed at its end.
std::string temp(const std::string& name) {
  // The static is made on the first call and shared by the tests in this program, so they must use
  // different file names or expect to overwrite. The prefix in the file name is what the
  // malformed-file test looks for in error messages.
  static const test::TempDir dir("vorozo-integer-sets-");
  return dir / ("integer_sets_test_" + name);
}

TEST(DynamicSetOfIntegers, FirstMemberAfterInit) {
  DYNAMIC_SET_OF_INTEGERS set;
  EXPECT_EQ(set.growth_step(), 0);
  EXPECT_EQ(set.storage_size(), 0);
  set.init_set_of_integers();
  EXPECT_EQ(set.growth_step(), 10);
  EXPECT_EQ(set.capacity(), 0);
  // The set owns one slot of storage here, yet its capacity is 0, so storage_size must not be read
  // as room for members.
  EXPECT_EQ(set.storage_size(), 1);
  set.add_list_set_of_integers();
  EXPECT_EQ(set.capacity(), 10);
  EXPECT_EQ(set.count(), 1);
  DYNAMIC_LIST_OF_INTEGER& member = set.member(1);
  // Without an argument a new member gets a step of 1000, but no room until its first value is
  // appended.
  EXPECT_EQ(member.growth_step(), 1000);
  EXPECT_EQ(member.count(), 0);
  EXPECT_EQ(member.capacity(), 0);
  member.append_list_integer(4);
  EXPECT_EQ(member.capacity(), 1000);
  set.add_list_set_of_integers(5);
  EXPECT_EQ(set.member(2).growth_step(), 5);
}

TEST(DynamicSetOfIntegers, GrowthMovesMembersWhole) {
  DYNAMIC_SET_OF_INTEGERS set;
  set.init_set_of_integers(2);
  std::vector<std::int32_t> capacities;
  for (int k = 1; k <= 5; ++k) {
    set.add_list_set_of_integers();
    // The reference is fetched again after each add, since growth may move the members to other
    // storage.
    DYNAMIC_LIST_OF_INTEGER& m = set.member(k);
    m.set_name("patch " + std::to_string(k));
    m.set_row_length(10 * k);
    for (int v = 0; v < k; ++v) m.append_list_integer(100 * k + v);
    capacities.push_back(set.capacity());
  }
  // With a step of 2 the set grows at the first, third and fifth add.
  EXPECT_THAT(capacities, ElementsAre(2, 2, 4, 4, 6));
  // The 5 members plus 4 do not fit in 6. Growth takes the larger of step and request, so capacity
  // becomes 6 + 4 = 10, and the count rises by the full request to 9.
  set.extend_set_of_integers(4);  // a request above the step
  EXPECT_EQ(set.capacity(), 10);
  EXPECT_EQ(set.count(), 9);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(set.member(k).name(), "patch " + std::to_string(k));
    EXPECT_EQ(set.member(k).row_length(), 10 * k);
    EXPECT_EQ(set.member(k).count(), k);
    // The k-th value of member k, counted from 1, is the last one appended.
    EXPECT_EQ(set.member(k)(k), 100 * k + k - 1);
  }
  EXPECT_EQ(set.member(9).growth_step(), 0);  // a new position is a default list
  EXPECT_EQ(set.member(9).storage_size(), 0);
}

TEST(DynamicSetOfIntegers, InitEmptiesMembersForReuse) {
  DYNAMIC_SET_OF_INTEGERS set;
  set.init_set_of_integers();
  for (int k = 1; k <= 3; ++k) {
    set.add_list_set_of_integers(7);
    set.member(k).set_name("m" + std::to_string(k));
    set.member(k).append_list_integer(k);
    set.member(k).append_list_integer(k + 10);
  }
  // Init sets the counts back to 0 but frees nothing: the set keeps its 10 places and each used
  // member its 7. Members can still be reached by position above the count.
  set.init_set_of_integers();
  EXPECT_EQ(set.count(), 0);
  EXPECT_EQ(set.capacity(), 10);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(set.member(k).count(), 0);
    EXPECT_EQ(set.member(k).capacity(), 7);
    EXPECT_EQ(set.member(k).growth_step(), 7);
  }
  // Adding over an old member resets its count and step, not its capacity, name or values. A
  // caller that reuses a set must name its members anew and append before reading.
  set.add_list_set_of_integers();
  DYNAMIC_LIST_OF_INTEGER& reused = set.member(1);
  EXPECT_EQ(reused.count(), 0);
  EXPECT_EQ(reused.growth_step(), 1000);
  EXPECT_EQ(reused.capacity(), 7);
  EXPECT_EQ(reused.name(), "m1");
  EXPECT_EQ(reused(2), 11);  // old storage, old values
}

TEST(DynamicSetOfIntegers, CopyDropsNamesAndAttributes) {
  DYNAMIC_SET_OF_INTEGERS source;
  source.init_set_of_integers(3);
  for (int k = 1; k <= 2; ++k) {
    source.add_list_set_of_integers(4);
    source.member(k).set_name("named");
    source.member(k).set_row_length(9);
    for (int v = 1; v <= k + 1; ++v) source.member(k).append_list_integer(v * k);
  }
  DYNAMIC_SET_OF_INTEGERS copy;
  copy.init_set_of_integers();
  copy.add_list_set_of_integers();
  // The copy takes on the source's step and capacity of 3 in place of its own step of 10, and its
  // earlier member is replaced.
  copy.copy_set_of_integers(source);
  EXPECT_EQ(copy.count(), 2);
  EXPECT_EQ(copy.capacity(), 3);
  EXPECT_EQ(copy.growth_step(), 3);
  EXPECT_EQ(copy.storage_size(), 3);
  EXPECT_THAT(set_values(copy.member(1)), ElementsAre(1, 2));
  EXPECT_THAT(set_values(copy.member(2)), ElementsAre(2, 4, 6));
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(copy.member(k).name(), "");
    EXPECT_EQ(copy.member(k).row_length(), 0);
    EXPECT_EQ(copy.member(k).capacity(), 4);
    EXPECT_EQ(copy.member(k).growth_step(), 4);
  }
  // Writing to the copy must not reach the source, so the members' values cannot share storage.
  copy.member(1)(1) = 50;
  EXPECT_EQ(source.member(1)(1), 1);
}

TEST(DynamicSetOfIntegers8, SameRulesWithSixtyFourBitMembers) {
  DYNAMIC_SET_OF_INTEGERS_8 set;
  set.init_set_of_integers_8();
  set.add_list_set_of_integers_8();
  // 2 to the power 40 does not fit in 32 bits, so any narrowing on the way through growth or copy
  // would show.
  set.member(1).append_list_integer_8(std::int64_t{1} << 40);
  set.member(1).set_name("big");
  // 12 is above the default step of 10, so the capacity is 10 + 12 = 22.
  set.extend_set_of_integers_8(12);
  EXPECT_EQ(set.capacity(), 22);
  EXPECT_EQ(set.member(1).name(), "big");
  DYNAMIC_SET_OF_INTEGERS_8 copy;
  copy.copy_set_of_integers_8(set);
  EXPECT_THAT(set_values(copy.member(1)), ElementsAre(std::int64_t{1} << 40));
  EXPECT_EQ(copy.member(1).name(), "");
  set.init_set_of_integers_8();
  EXPECT_EQ(set.member(1).count(), 0);
  // The name survives growth and init but not a copy, as in the 32-bit set.
  EXPECT_EQ(set.member(1).name(), "big");
}

TEST(DynamicSetOfDoubles, InitKeepsValuesAddZeroesTheNewMember) {
  DYNAMIC_SET_OF_DOUBLES set;
  set.init_set_of_doubles();
  for (int k = 1; k <= 2; ++k) {
    set.add_list_set_of_doubles(4);
    set.member(k).append_list_double(1.5 * k);
  }
  set.init_set_of_doubles();
  EXPECT_EQ(set.count(), 0);
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(set.member(k).count(), 0);
    EXPECT_EQ(set.member(k)(1), 1.5 * k);  // not zeroed by the set's init
  }
  // Only the member taken into use is zeroed, so member 2 still holds 3.0. Integer lists differ:
  // they keep their old values when reused.
  set.add_list_set_of_doubles();
  EXPECT_EQ(set.member(1)(1), 0.0);  // the reused member is zeroed as init_list_double does
  EXPECT_EQ(set.member(2)(1), 3.0);

  DYNAMIC_SET_OF_DOUBLES copy;
  set.member(1).append_list_double(2.0);
  // The copy goes by the count of 1, so the leftover second member is not taken over.
  copy.copy_set_of_doubles(set);
  EXPECT_EQ(copy.count(), 1);
  EXPECT_THAT(set_values(copy.member(1)), ElementsAre(2.0));
}

TEST(PackedSetOfIntegers, BuildGroupsPositionsByLabel) {
  struct Case {
    std::vector<std::int32_t> labels;
    std::int32_t count;
    std::vector<std::int32_t> starts;
    std::vector<std::int32_t> entries;
  };
  // List n holds entries starts[n] to starts[n + 1] - 1, counted from 1, so starts has one item
  // more than there are lists, and the count is the largest label. For labels 2, 1, 2, 3, label 1
  // is at position 2, label 2 at 1 and 3, label 3 at 4: the entries are 2, 1, 3, 4 and the runs
  // begin at 1, 2, 4, with 5 closing the last. Positions within a run stay in rising order.
  const Case cases[] = {
      {{2, 1, 2, 3}, 3, {1, 2, 4, 5}, {2, 1, 3, 4}},
      {{1, 1, 1}, 1, {1, 4}, {1, 2, 3}},
      {{3}, 3, {1, 1, 1, 2}, {1}},  // labels 1 and 2 have empty runs
      {{4, 4, 1, 4, 1}, 4, {1, 3, 3, 3, 6}, {3, 5, 1, 2, 4}},
  };
  for (const Case& c : cases) {
    PACKED_SET_OF_INTEGERS set;
    build_packed_set_of_integers(set, c.labels);
    EXPECT_EQ(set.count, c.count);
    EXPECT_EQ(set.starts, c.starts);
    EXPECT_EQ(set.entries, c.entries);
  }
  PACKED_SET_OF_INTEGERS set;
  build_packed_set_of_integers(set, std::vector<std::int32_t>{2, 1, 2, 3});
  EXPECT_THAT(set.list(1), ElementsAre(2));
  EXPECT_THAT(set.list(2), ElementsAre(1, 3));
  EXPECT_THAT(set.list(3), ElementsAre(4));
}

TEST(PackedSetOfIntegers, BuildReadsLabelsWithAStride) {
  // Column 1 of a 3-column table: labels 2, 1, 2.
  const std::vector<std::int32_t> table = {2, 9, 9, 1, 9, 9, 2};
  PACKED_SET_OF_INTEGERS set;
  // With a stride of 3 the labels are items 1, 4 and 7 of the table, whose last row may be
  // incomplete. The entries are row numbers, not offsets into the table.
  build_packed_set_of_integers(set, table, 3);
  EXPECT_EQ(set.count, 2);
  EXPECT_THAT(set.starts, ElementsAre(1, 2, 4));
  EXPECT_THAT(set.entries, ElementsAre(2, 1, 3));
}

TEST(PackedSetOfIntegers, BuildRefusesWhatItCannotGroup) {
  PACKED_SET_OF_INTEGERS set;
  EXPECT_THROW(build_packed_set_of_integers(set, std::vector<std::int32_t>{}), ArgumentError);
  // The bad label follows a good one, so labels must be checked before the set is changed.
  EXPECT_THROW(build_packed_set_of_integers(set, std::vector<std::int32_t>{1, 0, 2}),
               ArgumentError);
  EXPECT_THROW(build_packed_set_of_integers(set, std::vector<std::int32_t>{-3}), ArgumentError);
  EXPECT_THROW(build_packed_set_of_integers(set, std::vector<std::int32_t>{1, 2}, 0),
               ArgumentError);
  EXPECT_EQ(set, PACKED_SET_OF_INTEGERS{});  // left as it was
}

TEST(PackedSetOfIntegers, WrittenAsFreeFormatRecordsByteForByte) {
  // Fixtures written by gfortran's list-directed output.
  PACKED_SET_OF_INTEGERS built;
  build_packed_set_of_integers(built, std::vector<std::int32_t>{2, 1, 2, 3});
  const std::string path = temp("labels.txt");
  write_packed_set_of_integers(built, path);
  EXPECT_EQ(test::read_file(path), test::read_file(data("packed_set_labels.txt")));

  PACKED_SET_OF_INTEGERS read;
  read_packed_set_of_integers(read, path);
  EXPECT_EQ(read, built);

  PACKED_SET_OF_INTEGERS two;
  // These entries, 7, 9 and 8, are not positions that a build could give. The reader asks for
  // consistent starts and leaves the meaning of the entries to the caller.
  read_packed_set_of_integers(two, data("packed_set_two_lists.txt"));
  EXPECT_EQ(two.count, 2);
  EXPECT_THAT(two.starts, ElementsAre(1, 3, 4));
  EXPECT_THAT(two.entries, ElementsAre(7, 9, 8));
  write_packed_set_of_integers(two, path);
  EXPECT_EQ(test::read_file(path), test::read_file(data("packed_set_two_lists.txt")));
}

TEST(PackedSetOfIntegers, ReaderAcceptsAnySplitAndCleansTheName) {
  PACKED_SET_OF_INTEGERS set;
  // Outer blanks and the quotes around the path are stripped before the file is opened.
  read_packed_set_of_integers(set, "  '" + data("packed_set_split.txt") + "'  ");
  EXPECT_EQ(set.count, 2);
  EXPECT_THAT(set.starts, ElementsAre(1, 3, 4));
  EXPECT_THAT(set.entries, ElementsAre(7, 9, 8));

  // No lists: one start, no entries record needed; written with an empty one.
  const std::string path = temp("empty_set.txt");
  test::write_file(path, "0\n1\n");
  read_packed_set_of_integers(set, path);
  EXPECT_EQ(set.count, 0);
  EXPECT_THAT(set.starts, ElementsAre(1));
  EXPECT_THAT(set.entries, IsEmpty());
  write_packed_set_of_integers(set, path);
  // Each number is right-aligned in 12 columns, and the empty entries list still takes a record of
  // its own, a bare line end.
  EXPECT_EQ(test::read_file(path), "           0\n           1\n\n");
  read_packed_set_of_integers(set, path);
  EXPECT_EQ(set.count, 0);
}

TEST(PackedSetOfIntegers, MalformedFilesNameTheFile) {
  struct Case {
    const char* name;
    const char* content;
  };
  // The starts decide how many entries must follow: 1 3 4 calls for 4 - 1 = 3, so 7 9 is too
  // short, and 1 3 2 would give the second list a length of -1. In list-directed input a slash
  // ends the read and a null value leaves its item unset, so a short line could otherwise satisfy
  // a huge count. Starts of 1 2000000000 call for 1999999999 entries, nearly 8 GB as 32-bit
  // integers.
  const Case cases[] = {
      {"empty", ""},
      {"count_not_integer", "x\n"},
      {"count_negative", "-1\n1\n"},
      {"starts_missing", "2\n"},
      {"starts_short", "2\n1 3\n"},
      {"first_start_not_one", "2\n0 1 2\n1\n"},
      {"starts_decreasing", "2\n1 3 2\n5 6\n"},
      {"entries_missing", "2\n1 3 4\n"},
      {"entries_short", "2\n1 3 4\n7 9\n"},
      {"entry_not_integer", "1\n1 3\n1 2.5\n"},
      {"entry_too_large", "1\n1 2\n99999999999\n"},
      // Counts the rest of the file cannot back, refused before memory is
      // taken: a "/", nulls, a null repeat group or plain repeat groups.
      {"count_then_slash", "2000000000\n/\n"},
      {"starts_then_nulls", "2000000000\n1,,,\n"},
      {"starts_null_repeat", "2000000000\n1 2000000*\n"},
      {"entries_by_repeat", "1\n1 2000000000\n1000000000*5 1000000000*5\n"},
      {"entries_then_slash", "1\n1 2000000000\n7 /\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::expect_seed("core_packed_set_fuzz", c.name, c.content);
    const std::string path = temp(c.name);
    test::write_file(path, c.content);
    PACKED_SET_OF_INTEGERS set;
    try {
      read_packed_set_of_integers(set, path);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      // The message has to name the file, so that a user with several inputs can find the bad one.
      EXPECT_THAT(e.what(), HasSubstr("integer_sets_test_" + std::string(c.name)));
    }
    // Some cases fail after a valid count or valid starts were read, so those parts must not reach
    // the set before the whole file is accepted.
    EXPECT_EQ(set, PACKED_SET_OF_INTEGERS{});
  }
  PACKED_SET_OF_INTEGERS set;
  // A file that cannot be opened gives IoError, apart from the FileContentError for bad contents.
  // The writer does not create a missing folder.
  EXPECT_THROW(read_packed_set_of_integers(set, temp("no_such_file")), IoError);
  EXPECT_THROW(write_packed_set_of_integers(set, temp("no_such_folder/set.txt")), IoError);
}

}  // namespace
}  // namespace vorozo
