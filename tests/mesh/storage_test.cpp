// The storage under every mesh: records built in blocks that never move,
// values in rows of per-mesh arrays, a record's arrays held or absent, in
// its row or apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "mesh/record_pool.hpp"
#include "mesh/storage_blocks.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/value_array.hpp"

namespace vorozo {
namespace {

// A record that tells how many of its kind live, and its place when made.
struct Counted {
  static inline int alive = 0;
  static inline std::vector<int> destroyed;
  int made_as = 0;
  double payload[5] = {};
  Counted() : made_as(alive++) {}
  explicit Counted(int n) : made_as(n) { ++alive; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() {
    --alive;
    destroyed.push_back(made_as);
  }
};

TEST(StorageBlocks, ElementsKeepTheirAddressesAcrossBlocksOfEverySize) {
  // A first block of the count known at creation, step blocks after it,
  // then a block reserved apart (the look-up searches), then steps again.
  StorageBlocks blocks(24, 8);
  blocks.reserve_block(5);
  std::vector<void*> at;
  const auto append = [&](int n) {
    for (int k = 0; k < n; ++k) {
      void* p = blocks.append();
      EXPECT_EQ(std::vector<char>(static_cast<char*>(p), static_cast<char*>(p) + 24),
                std::vector<char>(24, 0));  // zero bytes
      *static_cast<std::int64_t*>(p) = static_cast<std::int64_t>(at.size());
      at.push_back(p);
    }
  };
  append(3);
  blocks.reserve_block(4);  // the first block closes at 3 elements
  append(30);
  EXPECT_EQ(blocks.size(), 33u);
  EXPECT_EQ(blocks.first_block_size(), 3u);
  for (std::size_t e = 0; e < at.size(); ++e) {
    EXPECT_EQ(blocks.at(e), at[e]) << e;
    EXPECT_EQ(*static_cast<std::int64_t*>(blocks.at(e)), static_cast<std::int64_t>(e));
    EXPECT_TRUE(blocks.holds(at[e]));
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.first_block()) % StorageBlocks::kAlignment, 0u);
  EXPECT_FALSE(blocks.holds(static_cast<char*>(at[0]) + 8));  // inside an element
  std::int64_t elsewhere = 0;
  EXPECT_FALSE(blocks.holds(&elsewhere));
  blocks.release();
  EXPECT_EQ(blocks.size(), 0u);
  EXPECT_FALSE(blocks.holds(at[0]));
}

TEST(RecordPool, RecordsStayWhereTheyAreBuiltAndDieInCreationOrder) {
  Counted::alive = 0;
  Counted::destroyed.clear();
  {
    RecordPool<Counted> pool;
    Counted* first = pool.create(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.create(0), nullptr);
    std::vector<Counted*> seen;
    for (std::int32_t i = 0; i < 3; ++i) seen.push_back(&pool.record(i));
    EXPECT_EQ(seen[0], first);
    EXPECT_EQ(seen[1], first + 1);  // one block
    // Thousands more, one by one: the first records do not move.
    for (int k = 0; k < 5000; ++k) pool.add(100 + k);
    EXPECT_EQ(pool.size(), 5003);
    EXPECT_EQ(Counted::alive, 5003);
    for (std::int32_t i = 0; i < 3; ++i)
      EXPECT_EQ(&pool.record(i), seen[static_cast<std::size_t>(i)]);
    EXPECT_EQ(pool.record(4000).made_as, 100 + 3997);
    EXPECT_TRUE(pool.holds(&pool.record(4000)));
    Counted stranger(-1);
    EXPECT_FALSE(pool.holds(&stranger));
    std::int32_t i = 0;
    for (Counted& c : pool) EXPECT_EQ(&c, &pool.record(i++));
    EXPECT_EQ(i, 5003);
    pool.release();
    EXPECT_EQ(Counted::alive, 1);  // the stranger
    EXPECT_TRUE(pool.empty());
    ASSERT_EQ(Counted::destroyed.size(), 5003u);
    EXPECT_EQ(Counted::destroyed[0], 0);
    EXPECT_EQ(Counted::destroyed[5002], 5099);
    pool.create(2);  // a pool released can be filled again
    EXPECT_EQ(Counted::alive, 3);
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(ValueArray, RowsAreNodeMajorZeroAndNeverMove) {
  ValueArray<double> a;
  a.create(1000, 3);
  EXPECT_EQ(a.rows(), 1000);
  EXPECT_EQ(a.width(), 3);
  const std::span<double> all = a.dense();
  ASSERT_EQ(all.size(), 3000u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(all.data()) % 64, 0u);
  EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](double v) { return v == 0.0; }));
  std::iota(all.begin(), all.end(), 0.0);
  EXPECT_EQ(a.row(7).data(), all.data() + 21);  // row r: values 3 r to 3 r + 2
  EXPECT_EQ(test::values(a.row(7)), (std::vector<double>{21, 22, 23}));
  double* kept = &a.row(999)[2];
  for (int k = 0; k < 3000; ++k) {
    const std::int32_t r = a.add_row();
    EXPECT_EQ(r, 1000 + k);
    a.row(r)[0] = r;
  }
  EXPECT_EQ(kept, &a.row(999)[2]);
  EXPECT_EQ(*kept, 2999.0);
  EXPECT_EQ(a.row(3999)[0], 3999.0);
  EXPECT_EQ(a.dense().size(), 3000u);  // the rows made later are not in it
  // Rows apart: sized alone, kept or zeroed, dropped.
  std::span<double> odd = a.size_apart(5, 2, false);
  odd[1] = 8.0;
  odd = a.size_apart(5, 4, true);
  EXPECT_EQ(test::values(a.apart(5)), (std::vector<double>{0, 8, 0, 0}));
  a.size_apart(5, 1, false);
  EXPECT_EQ(test::values(a.apart(5)), (std::vector<double>{0}));
  a.drop_apart(5);
  EXPECT_TRUE(a.apart(5).empty());
  // Width 0 holds rows without values.
  ValueArray<double> none;
  none.create(10, -2);
  EXPECT_EQ(none.width(), 0);
  EXPECT_TRUE(none.row(9).empty());
  EXPECT_EQ(none.add_row(), 10);
  a.release();
  EXPECT_EQ(a.rows(), 0);
  EXPECT_TRUE(a.dense().empty());
}

TEST(RowHandle, ArraysAreHeldInTheRowOrApartAndAbsentApartFromEmpty) {
  ValueArray<double> a;
  a.create(4, 2);
  RowHandle h;
  h.row = 3;
  EXPECT_FALSE(h.has(1));
  EXPECT_TRUE(h.values(a, 1).empty());
  struct Case {
    const char* name;
    std::int32_t length;
    bool keep;
    std::vector<double> after;
    bool in_row;
  };
  // Each case starts from the values left by the one before.
  const Case cases[] = {
      {"the width: in the row", 2, false, {0, 0}, true},
      {"longer, kept: apart", 3, true, {5, 6, 0}, false},
      {"the width again, kept: back in the row", 2, true, {5, 6}, true},
      {"empty: apart, held", 0, false, {}, false},
      {"the width, not kept: zeros", 2, false, {0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::span<double> made = h.size(a, 1, c.length, c.keep);
    EXPECT_TRUE(h.has(1));
    EXPECT_EQ(test::values(h.values(a, 1)), c.after);
    EXPECT_EQ(made.data() == a.row(3).data(), c.in_row);
    if (made.size() >= 2) {
      made[0] = 5.0;
      made[1] = 6.0;
    }
  }
  EXPECT_EQ(a.row(2)[0], 0.0);  // other rows untouched
  h.drop(a, 1);
  EXPECT_FALSE(h.has(1));
  EXPECT_TRUE(h.values(a, 1).empty());
}

}  // namespace
}  // namespace vorozo
