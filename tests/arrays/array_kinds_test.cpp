/*
 * Checks the array kinds behind their common interface: sizing from a header, raw data written and
 * read back, blocks, a packed symmetric matrix, cell geometry and a list of array pointers. Typed
 * tests run one body over several kinds, so a kind joins them by an entry in a type list. The
 * usual order is to initialise from a header, fill the values, set the file name and then write or
 * read. Cells and blocks are numbered from 1, the value storage from 0 with x running fastest.
 */
#include "arrays/array_kinds.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_list.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::bytes_of;
using test::read_file;
using test::TempDir;
using test::values_of;
using test::write_file;
using ::testing::HasSubstr;

// Cells of 2 by 0.5 starting at 100, -20, so local x runs from 100 to 100 + 2 * nx. Tests shared
// by several kinds pass 2 for nz, which the 2-D kinds leave out of their value count.
HEADER_QUOR_GENERIC grid(std::int32_t nx, std::int32_t ny, std::int32_t nz = 0) {
  return test::grid_header({.nbx = nx,
                            .nby = ny,
                            .nbz = nz,
                            .dx = 2.0,
                            .dy = 0.5,
                            .dz = 1.0,
                            .origx = 100.0,
                            .origy = -20.0,
                            .translx = 150000.0,
                            .transly = 160000.0});
}

// ---- Every single-block kind ---------------------------------------------------------

template <class Kind, std::int32_t Code, std::int32_t Size, int Rank = 2>
struct KindCase {
  using kind = Kind;
  // Type code the kind has to give itself when initialised and again after reading data.
  static constexpr std::int32_t code = Code;
  // Bytes per value, compared with value_size.
  static constexpr std::int32_t size = Size;
  // With 3 the layers take part in the number of values and in the index of a cell.
  static constexpr int rank = Rank;
};

using SingleKinds =
    ::testing::Types<KindCase<QUOR_REAL_2D, 1, 4>, KindCase<QUOR_DOUBLE_2D, 2, 8>,
                     KindCase<QUOR_LOGICAL4_2D, 4, 4>, KindCase<QUOR_INTEGER_2D, 6, 4>,
                     KindCase<QUOR_REAL_3D, 7, 4, 3>, KindCase<QUOR_INTEGER8_2D, 8, 8>>;

// The fixture is empty: a test body takes what it needs from TypeParam, an entry of SingleKinds.
template <class C>
class SingleBlockKind : public ::testing::Test {};
TYPED_TEST_SUITE(SingleBlockKind, SingleKinds);

// A value for storage position k that differs from every other position
// (logicals alternate true as -1 and false).
template <class Kind>
typename Kind::value_type sample(std::size_t k) {
  using T = typename Kind::value_type;
  // Has to come before the numeric branches, because the logical kind stores integer words and
  // would otherwise get plain numbers. Positions 0, 3, 6 and so on are true.
  if constexpr (std::is_same_v<Kind, QUOR_LOGICAL4_2D>) {
    return k % 3 == 0 ? logical4_true : logical4_false;
  } else if constexpr (std::is_floating_point_v<T>) {
    // Steps of a quarter are exact in float and double, so values can be compared for equality
    // after a round trip. Position 0 gives -3.5.
    return static_cast<T>(k) * T(0.25) - T(3.5);
  } else if constexpr (sizeof(T) == 8) {
    // Position 1 gives 3999999993, too large for a signed 32-bit word, so a value cut to four
    // bytes would show.
    return static_cast<T>(k) * 4000000000LL - 7;
  } else {
    return static_cast<T>(k) * 1000 - 7;
  }
}

TYPED_TEST(SingleBlockKind, DefaultStateHoldsNothing) {
  typename TypeParam::kind a;
  EXPECT_TRUE(a.filename.empty());
  EXPECT_EQ(a.type_code, 0);
  EXPECT_EQ(a.value_size, 0);
  EXPECT_EQ(a.nbx + a.nby + a.nbz + a.nb_blocks, 0);
  EXPECT_EQ(a.dx + a.dy + a.origx + a.origy + a.translx + a.transly, 0.0);
  EXPECT_FALSE(a.values.allocated());
  EXPECT_FALSE(a.mask.has_value());
  EXPECT_EQ(a.patches, nullptr);
  EXPECT_EQ(a.parent, nullptr);
  EXPECT_EQ(a.blocks(1), nullptr);
  EXPECT_EQ(a.included_area, INCLUDED_AREA{});
}

// The 2 layers of the header count for the 3-D kind alone: 4 * 3 * 2 = 24 values against 12.
// Initialising starts afresh, so the palette count set beforehand goes back to 0.
TYPED_TEST(SingleBlockKind, InitSizesFromHeaderWithZeros) {
  typename TypeParam::kind a;
  a.palette.count = 3;
  a.init_array(grid(4, 3, 2));
  EXPECT_EQ(a.type_code, TypeParam::code);
  EXPECT_EQ(a.value_size, TypeParam::size);
  EXPECT_EQ(a.nb_blocks, 0);
  EXPECT_EQ(a.nbx, 4);
  EXPECT_EQ(a.nby, 3);
  EXPECT_EQ(a.translx, 150000.0);
  EXPECT_EQ(a.palette.count, 0);
  ASSERT_TRUE(a.values.allocated());
  EXPECT_EQ(a.values.size(), TypeParam::rank == 3 ? 24u : 12u);
  for (auto v : a.values) EXPECT_EQ(v, 0);

  // Negative or zero sizes give an empty array; reset without values makes none.
  typename TypeParam::kind empty;
  // Allocated with size 0 is another state than not allocated, so allocated() alone does not tell
  // that there are values.
  empty.init_array(grid(0, -4, 2));
  EXPECT_TRUE(empty.values.allocated());
  EXPECT_EQ(empty.values.size(), 0u);
  typename TypeParam::kind none;
  none.reset_data_array();
  EXPECT_FALSE(none.values.allocated());
}

// No header is written here, so the reading array has to be initialised with the same grid
// beforehand; nothing in the file would tell it the counts.
TYPED_TEST(SingleBlockKind, RawDataWrittenAndReadBackEqual) {
  using Kind = typename TypeParam::kind;
  using T = typename Kind::value_type;
  TempDir dir;
  Kind a;
  a.init_array(grid(5, 3, 2));
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = sample<Kind>(k);
  a.filename = dir / "a.bin";
  a.write_data_array();

  // The file holds the values and nothing else, x fastest, bottom row first.
  const std::string raw = read_file(dir / "a.bin");
  ASSERT_EQ(raw.size(), a.values.size() * sizeof(T));
  EXPECT_EQ(values_of<T>(raw), std::vector<T>(a.values.begin(), a.values.end()));

  Kind b;
  b.init_array(grid(5, 3, 2));
  b.type_code = 99;  // 0 would make a real array read text rows
  b.filename = dir / "a.bin";
  b.read_data_array();
  // The read puts the kind's own code back over the 99.
  EXPECT_EQ(b.type_code, TypeParam::code);
  EXPECT_EQ(std::vector<T>(b.values.begin(), b.values.end()),
            std::vector<T>(a.values.begin(), a.values.end()));
  if constexpr (TypeParam::rank == 2) {
    // Column 2, row 3 in rows of 5 values: index 2 * 5 + 1 = 11.
    EXPECT_EQ(b.value(2, 3), a.values[2 * 5 + 1]);
  } else {
    // Layer 2 first skips the 3 rows of layer 1: (3 + 2) * 5 + 1 = 26.
    EXPECT_EQ(b.value(2, 3, 2), a.values[(1 * 3 + 2) * 5 + 1]);
  }
}

// Unlike in the raw test, b starts without a grid. Counts, cell sizes and translation have to come
// from w.bin.txt, which write_file_array puts beside the data.
TYPED_TEST(SingleBlockKind, WholeArrayFileRoundTripsThroughTheHeaderText) {
  using Kind = typename TypeParam::kind;
  using T = typename Kind::value_type;
  TempDir dir;
  Kind a;
  a.init_array(grid(3, 4, 2));
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = sample<Kind>(k + 1);
  a.write_file_array(dir / "w.bin");
  EXPECT_TRUE(test::exists(dir / "w.bin.txt"));

  Kind b;
  b.read_file_array(dir / "w.bin");
  EXPECT_EQ(b.type_code, TypeParam::code);
  EXPECT_EQ(b.nbx, 3);
  EXPECT_EQ(b.nby, 4);
  EXPECT_EQ(b.dy, 0.5);
  EXPECT_EQ(b.transly, 160000.0);
  if constexpr (TypeParam::rank == 3) {
    EXPECT_EQ(b.nbz, 2);
  }
  EXPECT_EQ(std::vector<T>(b.values.begin(), b.values.end()),
            std::vector<T>(a.values.begin(), a.values.end()));
}

// The smallest of these grids needs 4 * 4 * 4 = 64 bytes, so 10 are too few for the whole type
// list. A missing file gives the same type of error.
TYPED_TEST(SingleBlockKind, ShortDataFileIsAnErrorNamingIt) {
  TempDir dir;
  typename TypeParam::kind a;
  a.init_array(grid(4, 4, 2));
  write_file(dir / "short.bin", std::string(10, '\1'));
  a.filename = dir / "short.bin";
  try {
    a.read_data_array();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("short.bin"));
    EXPECT_THAT(e.what(), HasSubstr("holds 10 bytes"));
  }
  a.filename = dir / "missing.bin";
  EXPECT_THROW(a.read_data_array(), IoError);
}

TYPED_TEST(SingleBlockKind, WritingFewerValuesThanCellsIsAnErrorAndWritesNothing) {
  TempDir dir;
  typename TypeParam::kind a;
  a.init_array(grid(4, 3, 2));
  // Takes the values away and leaves the 4 by 3 counts. The write has to notice this before it
  // opens the file, or an empty none.bin would stay behind.
  a.values.release();
  a.filename = dir / "none.bin";
  try {
    a.write_data_array();
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_THAT(e.what(), HasSubstr("none.bin"));
    EXPECT_THAT(e.what(), HasSubstr("fewer than its 4 x 3"));
  }
  EXPECT_FALSE(test::exists(dir / "none.bin"));
}

// ---- Raw stream layouts -------------------------------------------------------------

TEST(RawStream, IntegerGridOfTwoByThreeIsColumnMajorBottomRowFirst) {
  TempDir dir;
  QUOR_INTEGER_2D a;
  a.init_integer_2d(grid(2, 3));
  // A value spells its cell, 21 being column 2 of row 1, so the order can be read off the file: it
  // starts with the bottom row, 11 and 21.
  for (std::int32_t j = 1; j <= 3; ++j)
    for (std::int32_t i = 1; i <= 2; ++i) a.value(i, j) = 10 * i + j;
  a.filename = dir / "i.bin";
  a.write_data_integer_2d();
  EXPECT_EQ(values_of<std::int32_t>(read_file(dir / "i.bin")),
            (std::vector<std::int32_t>{11, 21, 12, 22, 13, 23}));
}

TEST(RawStream, LogicalTrueIsMinusOneAndAnyOddWordReadsTrue) {
  TempDir dir;
  QUOR_LOGICAL4_2D a;
  a.init_logical4_2d(grid(3, 1));
  a.set_logical(2, 1, true);
  a.filename = dir / "l.bin";
  a.write_data_logical4_2d();
  EXPECT_EQ(values_of<std::int32_t>(read_file(dir / "l.bin")),
            (std::vector<std::int32_t>{0, -1, 0}));

  // The lowest bit decides: 1 and -1 have it set, while 2 has not and reads as false although it
  // is not 0.
  write_file(dir / "l.bin", bytes_of(std::vector<std::int32_t>{1, 2, -1}));
  a.read_data_logical4_2d();
  EXPECT_TRUE(a.is_true(1, 1));
  EXPECT_FALSE(a.is_true(2, 1));
  EXPECT_TRUE(a.is_true(3, 1));
}

TEST(RawStream, ReadingAgainWithReallocateTakesTheNewSize) {
  TempDir dir;
  QUOR_DOUBLE_2D a;
  a.init_double_2d(grid(2, 2));
  write_file(dir / "d.bin", bytes_of(std::vector<double>{1, 2, 3, 4, 5, 6}));
  a.filename = dir / "d.bin";
  // Changes the count while 4 values are still held, so that 3 * 2 = 6 have to be read.
  a.nbx = 3;
  a.read_data_double_2d(nullptr, true);
  ASSERT_EQ(a.values.size(), 6u);
  EXPECT_EQ(a.value(3, 2), 6.0);
  // Without reallocate, values of a stale count are made anew too.
  write_file(dir / "d.bin", bytes_of(std::vector<double>{1, 2}));
  // Now 1 * 2 cells stand against the 6 values held; keeping those would ask a 16-byte file for 48
  // bytes.
  a.nbx = 1;
  a.read_data_double_2d();
  ASSERT_EQ(a.values.size(), 2u);
  EXPECT_EQ(a.value(1, 2), 2.0);
}

// A raw array is exactly its header's cells: a longer file is another
// layout (wider values, another grid), never the header's with extra bytes.
TEST(RawStream, FileOfAnotherSizeThanItsHeaderIsRefusedNamingBothSizes) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* sizes;
  };
  // The grid needs 2 * 3 * 4 = 24 bytes, and one byte either way is enough to be refused. The
  // wording tells the direction: "not the 24" for a longer file, "too few for" for a shorter one.
  const Case cases[] = {
      {"eight-byte reals under a four-byte header", bytes_of(std::vector<double>{1, 2, 3, 4, 5, 6}),
       "holds 48 bytes, not the 24"},
      {"an extra column", bytes_of(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "holds 36 bytes, not the 24"},
      {"one byte more", std::string(25, '\0'), "holds 25 bytes, not the 24"},
      {"one byte less", std::string(23, '\0'), "holds 23 bytes, too few for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    QUOR_REAL_2D a;
    a.init_real_2d(grid(2, 3));
    write_file(dir / "z.bin", c.bytes);
    a.filename = dir / "z.bin";
    try {
      a.read_data_real_2d();
      ADD_FAILURE() << "not refused";
    } catch (const IoError& e) {
      EXPECT_THAT(e.what(), HasSubstr("z.bin"));
      EXPECT_THAT(e.what(), HasSubstr(c.sizes));
      EXPECT_THAT(e.what(), HasSubstr("6 values of 4 bytes"));
    }
  }
}

// The old file has 32 bytes and the new array 16. Leftover bytes would also make the read below
// fail, as a raw file has to match its grid's size exactly.
TEST(RawStream, WritingALongerFileTruncatesIt) {
  TempDir dir;
  QUOR_INTEGER8_2D a;
  a.init_integer8_2d(grid(2, 1));
  a.value(2, 1) = 8;
  write_file(dir / "k.bin", bytes_of(std::vector<std::int64_t>{7, 8, 9, 10}));
  a.filename = dir / "k.bin";
  a.write_data_integer8_2d();
  EXPECT_EQ(read_file(dir / "k.bin").size(), 16u);
  a.read_data_integer8_2d();
  EXPECT_EQ(a.value(2, 1), 8);
}

// ---- Multi-block kinds ---------------------------------------------------------------

HEADER_QUOR_ARRAY two_blocks() {
  HEADER_QUOR_ARRAY h;
  h.nbx = 1;
  h.nby = 1;
  h.dx = 30.0;
  h.dy = 20.0;
  h.origx = 1000.0;
  h.origy = 2000.0;
  h.translx = 50.0;
  h.transly = 60.0;
  h.nbblocks = 2;
  HEADER_QUOR_GENERIC b1;
  b1.nbx = 2;
  b1.nby = 2;
  b1.dx = 5.0;
  b1.dy = 5.0;
  b1.origx = 0.0;
  b1.origy = 0.0;
  HEADER_QUOR_GENERIC b2;
  b2.nbx = 3;
  b2.nby = 1;
  b2.dx = 2.5;
  b2.dy = 2.5;
  b2.origx = 10.0;
  b2.origy = 17.5;
  h.block_headers = {b1, b2};
  return h;
}

// Here TypeParam is the array kind itself, which supplies its code and its block type.
template <class Kind>
class MultiBlockKind : public ::testing::Test {};
using MultiKinds =
    ::testing::Types<QUOR_REAL_MB_2D, QUOR_INTEGER_MB_2D, QUOR_NODES_MB_2D, QUOR_INTEGER_MNAP_2D>;
TYPED_TEST_SUITE(MultiBlockKind, MultiKinds);

// Initialising makes the blocks and sizes them from the block headers. The raw file has no marks
// between blocks, so the reader must already hold blocks of the same sizes in the same order.
TYPED_TEST(MultiBlockKind, DefaultInitAndRawBlocksRoundTrip) {
  using Block = typename TypeParam::block_type;
  using T = typename Block::value_type;
  TypeParam empty;
  EXPECT_EQ(empty.nb_blocks, 0);
  EXPECT_EQ(empty.type_code, 0);
  EXPECT_EQ(empty.blocks(1), nullptr);

  TempDir dir;
  TypeParam a;
  a.init_array(two_blocks());
  EXPECT_EQ(a.type_code, TypeParam::kind_code);
  EXPECT_EQ(a.value_size, 4);
  ASSERT_EQ(a.nb_blocks, 2);
  ASSERT_NE(a.block(2), nullptr);
  EXPECT_EQ(a.blocks(2), a.block(2));
  // A block has the code of a single-block array, 1 for float and 6 for integers, whatever the
  // code of the array around it.
  EXPECT_EQ(a.block(2)->type_code, (std::is_same_v<T, float> ? 1 : 6));
  EXPECT_EQ(a.block(2)->nbx, 3);
  EXPECT_EQ(a.block(1)->values.size(), 4u);
  EXPECT_EQ(a.block(2)->values.size(), 3u);

  std::vector<T> expected;
  for (std::int32_t b = 1; b <= 2; ++b)
    for (auto& v : a.block(b)->values) {
      // Runs on across the blocks, 1, 4, 7, 10 and then 13, 16, 19, so a swapped or repeated block
      // would show.
      v = static_cast<T>(expected.size() * 3 + 1);
      expected.push_back(v);
    }
  a.filename = dir / "mb.bin";
  a.write_data_array();
  // Block after block, nothing between them: 4 + 3 values.
  EXPECT_EQ(values_of<T>(read_file(dir / "mb.bin")), expected);

  TypeParam b;
  b.init_array(two_blocks());
  b.filename = dir / "mb.bin";
  b.read_data_array();
  std::vector<T> got;
  for (std::int32_t k = 1; k <= 2; ++k)
    for (auto v : b.block(k)->values) got.push_back(v);
  EXPECT_EQ(got, expected);

  // 20 bytes cover the 16 of block 1 and only 4 of the 12 that block 2 needs, so the message has
  // to name block 2.
  write_file(dir / "mb.bin", std::string(20, '\0'));
  try {
    b.read_data_array();
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_THAT(e.what(), HasSubstr("block 2"));
  }
}

// Block 1 is complete, so a writer that checked the blocks one by one while writing would already
// have overwritten the file. The check has to be done before the file is opened.
TYPED_TEST(MultiBlockKind, BlockWithoutValuesIsAnErrorAndLeavesTheFile) {
  TempDir dir;
  TypeParam a;
  a.init_array(two_blocks());
  a.block(2)->values.release();
  a.filename = dir / "mb.bin";
  write_file(dir / "mb.bin", "kept");
  try {
    a.write_data_array();
    FAIL() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_THAT(e.what(), HasSubstr("mb.bin"));
    EXPECT_THAT(e.what(), HasSubstr("block 2"));
  }
  EXPECT_EQ(read_file(dir / "mb.bin"), "kept");
}

TEST(MultiBlock, HeaderTextAndValuesRoundTripThroughFiles) {
  TempDir dir;
  QUOR_INTEGER_MB_2D a;
  a.init_integer_mb_2d(two_blocks());
  // Replaces the code set by the initialisation. 9 announces a block part as well, and the array
  // still has it after the data read, where a single-block kind would go back to its own code.
  a.type_code = 9;
  // Each value tells its block and position: block 1 gets 100 to 103, block 2 gets 200 to 202. The
  // position comes from the address, so v has to be a reference.
  for (std::int32_t k = 1; k <= 2; ++k)
    for (auto& v : a.block(k)->values)
      v = 100 * k + static_cast<std::int32_t>(&v - a.block(k)->values.data());
  a.write_file_array(dir / "nodes.bin");

  QUOR_INTEGER_MB_2D b;
  b.read_file_array(dir / "nodes.bin");
  EXPECT_EQ(b.type_code, 9);
  ASSERT_EQ(b.nb_blocks, 2);
  for (std::int32_t k = 1; k <= 2; ++k) {
    const QUOR_INTEGER_2D& got = *b.block(k);
    const QUOR_INTEGER_2D& want = *a.block(k);
    EXPECT_EQ(got.nbx, want.nbx);
    EXPECT_EQ(got.nby, want.nby);
    EXPECT_EQ(got.origx, want.origx);
    EXPECT_EQ(got.origy, want.origy);
    EXPECT_EQ(got.dx, want.dx);
    EXPECT_EQ(got.type_code, 6);
    EXPECT_EQ(got.parent, &b);
    // A block read from a header is placed at the global translation plus origin.
    EXPECT_EQ(got.translx, 50.0 + 1000.0);
    EXPECT_EQ(got.transly, 60.0 + 2000.0);
    EXPECT_EQ(std::vector<std::int32_t>(got.values.begin(), got.values.end()),
              std::vector<std::int32_t>(want.values.begin(), want.values.end()));
  }
}

// The allocation takes the wanted number from nb_blocks, which has to be set first. Blocks that
// remain keep their values, and an added one starts without any.
TEST(MultiBlock, RealBlocksGrowAndShrinkKeepingTheFirstOnes) {
  QUOR_REAL_MB_2D a;
  a.nb_blocks = 2;
  a.allocate_blocks_real_mb_2d();
  a.block(1)->init_real_2d(grid(2, 2));
  a.block(1)->values[3] = 7.5f;
  // Kept to compare after growing: a pointer to a block taken earlier must still be good.
  QUOR_ARRAY* first = a.blocks(1);
  a.nb_blocks = 3;
  a.allocate_blocks_real_mb_2d();
  EXPECT_EQ(a.blocks(1), first);
  EXPECT_EQ(a.block(1)->values[3], 7.5f);
  EXPECT_FALSE(a.block(3)->values.allocated());
  // blocks counts from 1 and real_blocks from 0, hence i - 1.
  for (std::int32_t i = 1; i <= 3; ++i) EXPECT_EQ(a.blocks(i), a.real_blocks()[i - 1].get());
  a.nb_blocks = 2;
  a.allocate_blocks_real_mb_2d();
  EXPECT_EQ(a.real_blocks().size(), 2u);
  EXPECT_EQ(a.block(1)->values[3], 7.5f);
  EXPECT_EQ(a.blocks(3), nullptr);
}

// A plain header gives the number of blocks but nothing about them, so two blocks without cells or
// values are made.
TEST(MultiBlock, InitFromAPlainHeaderLeavesEmptyBlocks) {
  HEADER_QUOR_GENERIC h = grid(1, 1);
  h.nbblocks = 2;
  QUOR_REAL_MB_2D a;
  a.init_real_mb_2d(h);
  ASSERT_EQ(a.real_blocks().size(), 2u);
  EXPECT_FALSE(a.block(1)->values.allocated());
  EXPECT_EQ(a.block(1)->nbx, 0);
  EXPECT_EQ(a.nbx, 1);
}

TEST(MultiBlock, GlobalHeaderFromBlocksForTheRealKind) {
  HEADER_QUOR_ARRAY h = two_blocks();
  // With 0 columns the global grid has no cells. The real kind works it out again from its blocks
  // and gets 1 by 1, while the integer kind keeps the 0, so its callers have to give a complete
  // header.
  h.nbx = 0;
  QUOR_REAL_MB_2D a;
  a.init_real_mb_2d(h);
  EXPECT_EQ(a.nbx, 1);
  EXPECT_EQ(a.nby, 1);
  // The integer kind has no such step.
  QUOR_INTEGER_MB_2D b;
  b.init_integer_mb_2d(h);
  EXPECT_EQ(b.nbx, 0);
  EXPECT_EQ(b.block(2)->values.size(), 3u);
}

// ---- Symmetric matrix -------------------------------------------------------------

TEST(Symmetric, PackedLowerTriangleByColumns) {
  QUOR_SYMMETRIC_2D s;
  s.init_unbound_kind(grid(3, 3));
  EXPECT_EQ(s.type_code, 8);
  EXPECT_EQ(s.value_size, 8);
  // 3 * 4 / 2 = 6 values including the diagonal, instead of 9.
  EXPECT_EQ(s.packed_values.size(), 6u);
  // Positions of the diagonal elements, counted from 1: column 1 holds three values, column 2 two
  // and column 3 one.
  EXPECT_EQ(s.column_starts, (std::vector<std::int32_t>{1, 4, 6}));
  // An element above the diagonal is looked up with row and column exchanged. 2, 3 becomes 3, 2:
  // the start of column 2 is 4, plus 3 - 2 gives 5.
  EXPECT_EQ(s.packed_position(2, 3), 5);
  EXPECT_EQ(s.packed_position(3, 2), 5);
  EXPECT_EQ(s.packed_position(3, 3), 6);
  s.set_element_unbound_kind(3, 2, 4.25);
  EXPECT_EQ(s.get_element_unbound_kind(2, 3), 4.25);

  TempDir dir;
  for (std::size_t k = 0; k < 6; ++k) s.packed_values[k] = 1.5 * static_cast<double>(k);
  s.filename = dir / "s.bin";
  s.write_data_unbound_kind();
  EXPECT_EQ(read_file(dir / "s.bin").size(), 48u);
  QUOR_SYMMETRIC_2D t;
  t.init_unbound_kind(grid(3, 3));
  t.filename = dir / "s.bin";
  t.read_data_unbound_kind();
  // Element 1, 3 is the third packed value, 1.5 * 2 = 3.
  EXPECT_EQ(t.get_element_unbound_kind(1, 3), 3.0);
  // Sets the values to zero but keeps the column starts, which depend on the size alone.
  t.reset_data_unbound_kind();
  EXPECT_EQ(t.get_element_unbound_kind(1, 3), 0.0);
  EXPECT_EQ(t.column_starts[2], 6);

  QUOR_SYMMETRIC_2D one;
  one.init_unbound_kind(grid(1, 1));
  EXPECT_EQ(one.column_starts, (std::vector<std::int32_t>{1}));
  QUOR_SYMMETRIC_2D none;
  none.init_unbound_kind(grid(0, 0));
  EXPECT_TRUE(none.column_starts.empty());
  EXPECT_EQ(none.packed_values.size(), 0u);
}

// ---- Geometry --------------------------------------------------------------------

TEST(Geometry, CellOfAPointAndCentreOfACell) {
  QUOR_REAL_2D a;
  a.init_real_2d(grid(10, 10));
  struct Case {
    double x;
    std::int32_t i;
  };
  // The left edge belongs to a cell, so 102.0 is in column 2. Points outside are not refused but
  // give numbers outside 1 to 10: 99.0 gives 0, and 98.0, a full cell left of the grid, gives -1.
  for (const Case c : {Case{100.0, 1}, Case{100.0 + 5e-9, 1}, Case{102.0, 2}, Case{99.0, 0},
                       Case{98.0, -1}, Case{119.9, 10}}) {
    double x = c.x;
    double y = -20.0;
    std::int32_t i = 0;
    std::int32_t j = 0;
    a.get_ij_from_xy_array(x, y, i, j);
    EXPECT_EQ(i, c.i) << c.x;
    EXPECT_EQ(j, 1);
  }
  double x = 0.0;
  double y = 0.0;
  // Half a cell in from the corner: 100 + 1 and -20 + 0.25. With true the translation is added on
  // top.
  a.get_xy_from_ij_array(1, 1, x, y);
  EXPECT_EQ(x, 101.0);
  EXPECT_EQ(y, -19.75);
  a.get_xy_from_ij_array(1, 1, x, y, true);
  EXPECT_EQ(x, 150101.0);

  // The world flag leaves the caller's coordinates local.
  x = 150103.0;
  y = 159980.5;
  std::int32_t i = 0;
  std::int32_t j = 0;
  // 150103 - 150000 = 103 is 3 from the left edge, so column 2; 159980.5 - 160000 = -19.5 is one
  // full row up, so row 2. The variables are changed, so a second call with true would take the
  // translation off twice.
  a.get_ij_from_xy_array(x, y, i, j, true);
  EXPECT_EQ(x, 103.0);
  EXPECT_EQ(y, -19.5);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 2);

  // A new translation keeps world positions.
  a.set_translation_array(1000.0, 2000.0);
  a.get_xy_from_ij_array(1, 1, x, y, true);
  EXPECT_EQ(x, 150101.0);
  EXPECT_EQ(y, 159980.25);
  EXPECT_EQ(a.translx, 1000.0);
}

TEST(Geometry, MemorySizeInMegabytes) {
  QUOR_REAL_2D a;
  a.init_real_2d(grid(1024, 1024));
  // 1024 * 1024 values of 4 bytes, with 1048576 bytes to the megabyte.
  EXPECT_EQ(a.memory_size_mb_array(), 4);
  QUOR_REAL_2D none;
  none.init_real_2d(grid(0, 0));
  EXPECT_EQ(none.memory_size_mb_array(), 0);
  QUOR_REAL_MB_2D mb;
  mb.init_real_mb_2d(two_blocks());
  // The size is worked out from the array's own counts: 2048 * 1024 * 4 bytes make 8 megabytes,
  // although the two blocks hold just 7 values.
  mb.nbx = 2048;
  mb.nby = 1024;
  EXPECT_EQ(mb.memory_size_mb_array(), 8);
}

TEST(Geometry, HeaderOfTheArrayOrOfOneBlock) {
  QUOR_REAL_MB_2D a;
  a.init_real_mb_2d(two_blocks());
  // Without an argument the block headers come along. With a number the result is a single grid
  // without them: 0 for the global one, 2 for block 2. A number past the last block gives zero
  // counts and no error, so a caller has to look at nbx.
  const HEADER_QUOR_ARRAY all = a.get_header_array();
  EXPECT_EQ(all.nbblocks, 2);
  ASSERT_EQ(all.block_headers.size(), 2u);
  EXPECT_EQ(all.block_headers[1].nbx, 3);
  EXPECT_EQ(all.block_headers[1].origy, 17.5);

  const HEADER_QUOR_ARRAY global = a.get_header_array(0);
  EXPECT_EQ(global.nbblocks, 0);
  EXPECT_TRUE(global.block_headers.empty());
  EXPECT_EQ(global.origx, 1000.0);

  const HEADER_QUOR_ARRAY second = a.get_header_array(2);
  EXPECT_EQ(second.nbx, 3);
  EXPECT_EQ(second.dx, 2.5);
  EXPECT_TRUE(second.block_headers.empty());
  EXPECT_EQ(a.get_header_array(3).nbx, 0);
  EXPECT_EQ(a.get_header_with_blocks_array().block_headers.size(), 2u);

  QUOR_REAL_MB_2D copy;
  // Copies the grid and makes blocks to match, but takes over neither the values nor the type
  // code.
  copy.copy_header_array(a);
  ASSERT_EQ(copy.real_blocks().size(), 2u);
  EXPECT_EQ(copy.block(2)->origx, 10.0);
  EXPECT_FALSE(copy.block(2)->values.allocated());
  EXPECT_EQ(copy.type_code, 0);
}

// Without the axis argument the 9 layers set before stay as they are. In HeaderAxisZ the layer
// count comes first and translz last.
TEST(Geometry, SetHeaderValuesTakesTheThirdAxisOnlyWhenGiven) {
  QUOR_REAL_3D a;
  a.nbz = 9;
  a.set_header_values_array(7, 2, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(a.nbz, 9);
  EXPECT_EQ(a.nb_blocks, 0);
  a.set_header_values_array(7, 2, 3, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 4,
                            HeaderAxisZ{5, 0.5, 1.0, 2.0});
  EXPECT_EQ(a.nbz, 5);
  EXPECT_EQ(a.translz, 2.0);
  EXPECT_EQ(a.nb_blocks, 4);
}

// The grid covers x from 100 to 120 and y from -20 to -18, upper edges included, and the point is
// taken in these local coordinates without the translation. The method reads the header by the
// file name, which also fills the counts of b. A VECTOR without vertices is not inside.
TEST(Geometry, PointInTheGridOfTheArrayFile) {
  TempDir dir;
  QUOR_REAL_2D a;
  a.init_real_2d(grid(10, 4));
  a.write_file_array(dir / "p.bin");
  QUOR_REAL_2D b;
  b.filename = dir / "p.bin";
  VECTOR inside;
  inside.add_vertex_xyz_vector(120.0, -18.0);
  VECTOR outside;
  outside.add_vertex_xyz_vector(120.0, -17.9);
  EXPECT_TRUE(b.point_in_array_file(inside));
  EXPECT_EQ(b.nbx, 10);
  EXPECT_FALSE(b.point_in_array_file(outside));
  EXPECT_FALSE(b.point_in_array_file(VECTOR{}));
}

// ---- List of arrays -----------------------------------------------------------------

TEST(ArrayList, GrowsByItsStepAndKeepsReferences) {
  DYNAMIC_LIST_OF_QUOR_ARRAY list;
  QUOR_REAL_2D a;
  QUOR_INTEGER_MB_2D b;
  // The false marks the entry as not owned, since a lives on the stack. With the last two
  // arguments left out the entry counts as used and has the id -1.
  list.append_to_list_of_quor_arrays(&a, false);
  EXPECT_EQ(list.capacity, 10);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.item(1).id, -1);
  EXPECT_TRUE(list.item(1).used);
  EXPECT_FALSE(list.item(1).owned);
  // The same address may be listed repeatedly. These entries fill the first ten places exactly, so
  // the next append has to grow the list.
  for (int n = 2; n <= 10; ++n) list.append_to_list_of_quor_arrays(&a, false);
  list.append_to_list_of_quor_arrays(&b, false, false, 7);
  EXPECT_EQ(list.capacity, 20);
  EXPECT_EQ(list.item(11).array, &b);
  EXPECT_EQ(list.item(11).id, 7);
  EXPECT_FALSE(list.item(11).used);
  EXPECT_EQ(list.item(1).array, &a);
  // There is room for 20 entries but only 11 are filled: the limit is the count, not the capacity.
  EXPECT_THROW(list.item(12), ArgumentError);
}

}  // namespace
}  // namespace vorozo
