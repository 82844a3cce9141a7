/*
 * Checks how a results set writes, counts and reads its ".HEAD" file. Some tests write a set
 * through the library and compare sizes, positions or bytes with values worked out from the
 * format; others change or truncate the file's bytes and reopen it. Writing follows a fixed order:
 * init, block allocation, geometry, global header, result files, then for each step its step
 * record before its block records. Reading needs a stem and then a step number. The positions rest
 * on one sum: step n starts at byte 4 * (header words + (n - 1) * words per step).
 */
#include "results/results_set.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "core/error.hpp"
#include "results_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Bytes;
using test::read_file;
using test::TempDir;
using test::write_file;

// A one-block set of the writers' sizes, n complete steps of a 4 x 3 block.
test::SetLayout small_layout(int steps, int blocks = 1, int precision = 4) {
  // The generator is seeded afresh on each call, so equal arguments give equal contents and a test
  // can rebuild the layout it wrote.
  test::SetLayout layout;
  layout.precision = precision;
  layout.tx = 150000.5;
  layout.ty = -2.25;
  std::mt19937 random(7);
  // Each block is one row larger than the one before (4 x 3, then 5 x 3), so a reader that mixes
  // up blocks shows a wrong nbx.
  for (int k = 0; k < blocks; ++k) layout.blocks.push_back({4 + k, 3, 0.1f, 0.2f, 1.5f, -2.5f});
  for (int n = 0; n < steps; ++n) {
    layout.steps.emplace_back();
    for (int k = 0; k < blocks; ++k)
      layout.steps.back().push_back(test::random_block_step(random, 4 + k, 3, 0.5));
  }
  return layout;
}

TEST(ResultsHeader, WrittenByteForByte) {
  struct Case {
    int blocks;
    int precision;
  };
  for (const Case c : {Case{1, 4}, Case{2, 4}, Case{1, 8}, Case{2, 8}}) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks, precision " << c.precision);
    TempDir dir;
    const std::string stem = dir / "run";
    const test::SetLayout layout = small_layout(3, c.blocks, c.precision);
    test::write_set(stem, layout);
    // The sizes must match too. The last block record ends after its 13 used words, not after the
    // 50 reserved for it, so one block and three steps give 2392 + 2 * 424 + 224 + 52 = 3516
    // bytes.
    EXPECT_EQ(read_file(stem + ".HEAD"), test::layout_set(layout).head.str());
  }
}

TEST(ResultsHeader, SizeAndStepCountWithTheWritersSizes) {
  TempDir dir;
  const std::string stem = dir / "run";
  QUOR_RESULTS set;
  set.init_quor_results(stem, 1);
  set.allocate_blocks_quor_results(1000, 1000);
  set.block(1).set_geometry_quor_result_block(2, 2, 1, 1, 0, 0);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  // 56 words for the step header plus 50 for the single block, or 424 bytes per step.
  EXPECT_EQ(set.words_per_step, 106);
  // One stored value in a 2 x 2 block, at row 1 of column 1. Column j owns the entries from
  // pointers[j] up to, but not including, pointers[j + 1], counted from 1, so {1, 2, 2} leaves
  // column 2 empty.
  const std::vector<std::int32_t> rows = {1}, pointers = {1, 2, 2};
  const std::vector<double> h = {1.0};
  // The reader stays open while the writer adds steps, so it must take the count from the file's
  // current size and not from an earlier call.
  QUOR_RESULTS reader;
  reader.set_stem(stem);
  for (int n = 1; n <= 3; ++n) {
    set.step_record.write_quor_one_result(n, n);
    // The step record alone does not count as a step.
    EXPECT_EQ(std::filesystem::file_size(stem + ".HEAD"), 2392u + 424u * (n - 1) + 12u);
    // The count is the step part of the file divided by 106 words, rounded, and at least 1. With n
    // = 2 the step record brings it to 109 / 106, which rounds to 1; with n = 1 it is 3 / 106,
    // lifted from 0 to 1.
    EXPECT_EQ(reader.get_nb_steps_quor_results(), n == 1 ? 1 : n - 1);
    QUOR_RESULT_BLOCK& b = set.block(1);
    b.write_sparse_index_quor_result_block(rows, pointers, 1, 3);
    b.write_field_quor_result_block(h, 1, 1, true);
    b.write_step_header_quor_result_block();
    // 276 bytes are the 224 of the step header and the 52 of the block record. These 69 of 106
    // words are more than half a step, so the rounding now counts it.
    EXPECT_EQ(std::filesystem::file_size(stem + ".HEAD"), 2392u + 424u * (n - 1) + 276u);
    EXPECT_EQ(reader.get_nb_steps_quor_results(), n);
    EXPECT_EQ(reader.nb_steps, n);
    // Positions are counted from 1, hence the + 1 on the byte offset. The block record lies 224
    // bytes after the step record: 2616 = 2392 + 224.
    EXPECT_EQ(set.step_record.head_position, 2392 + 424 * (n - 1) + 1);
    EXPECT_EQ(b.head_position, 2616 + 424 * (n - 1) + 1);
  }
}

TEST(ResultsHeader, StepCountFromTheFileSize) {
  TempDir dir;
  const std::string stem = dir / "run";
  test::write_set(stem, small_layout(2));
  const std::string full = read_file(stem + ".HEAD");
  struct Case {
    const char* name;
    std::size_t size;  // bytes of the complete header kept
    int steps;
  };
  // Expected counts come from rounding (words - 598) / 106 and raising the result to at least 1.
  // The 40-byte header gives -588 / 106, so 1; the second step just begun gives 109 / 106, so 1;
  // more than half there gives 162 / 106 = 1.53, so 2.
  const Case cases[] = {
      {"global header only", 40, 1},
      {"first step record alone", 2392 + 12, 1},
      {"first step complete", 2392 + 276, 1},
      {"second step just begun", 2392 + 424 + 12, 1},
      {"second step more than half there", 2392 + 424 + 224, 2},
      {"both steps", full.size(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(stem + ".HEAD", full.substr(0, c.size));
    QUOR_RESULTS set;
    set.set_stem(stem);
    EXPECT_EQ(set.get_nb_steps_quor_results(), c.steps);
    EXPECT_EQ(set.nb_blocks, 1);
  }
}

TEST(ResultsHeader, MissingOrEmptyHeaderChangesNothing) {
  TempDir dir;
  const std::string stem = dir / "run";
  test::write_set(stem, small_layout(2));
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.read_step_header_quor_results(2);
  ASSERT_EQ(set.nb_blocks, 1);
  const std::int32_t nbx = set.block(1).nbx;
  for (const bool empty : {true, false}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    if (empty)
      write_file(stem + ".HEAD", "");
    else
      std::filesystem::remove(stem + ".HEAD");
    // Zero is what the call returns, while the set keeps the count from its last successful read.
    EXPECT_EQ(set.get_nb_steps_quor_results(), 0);
    EXPECT_EQ(set.nb_steps, 2);
    set.read_step_header_quor_results(1);
    // With no header to read, even an impossible step number returns quietly; with a header
    // present it is an ArgumentError.
    set.read_step_header_quor_results(99);
    EXPECT_EQ(set.current_step, 2);
    EXPECT_EQ(set.block(1).nbx, nbx);
  }
  // A set that has read nothing takes the same quiet path and stays without blocks.
  QUOR_RESULTS fresh;
  fresh.set_stem(dir / "nothing");
  fresh.read_step_header_quor_results(1);
  EXPECT_EQ(fresh.nb_blocks, 0);
}

TEST(ResultsHeader, ReadsTheStepAskedForAndRefusesOthers) {
  TempDir dir;
  const std::string stem = dir / "run";
  const test::SetLayout layout = small_layout(3, 2);
  test::write_set(stem, layout);
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.read_step_header_quor_results(2);
  EXPECT_EQ(set.current_step, 2);
  EXPECT_EQ(set.nb_steps, 3);
  EXPECT_EQ(set.header_words, 598);
  EXPECT_EQ(set.step_header_words, 56);
  EXPECT_EQ(set.block_words, 50);
  EXPECT_EQ(set.words_per_step, 156);
  EXPECT_EQ(set.tx, 150000.5);
  EXPECT_EQ(set.ty, -2.25);
  EXPECT_EQ(set.precision, 4);
  // Step 2 has index 1 in the layout: number 20 and time 0.5 + 1.25 = 1.75.
  EXPECT_EQ(set.step_record.step_number, layout.step_number(1));
  EXPECT_EQ(set.step_record.get_time_quor_one_result(), layout.time(1));
  EXPECT_EQ(set.step_record.head_position, 4 * (598 + 156) + 1);
  const QUOR_RESULT_BLOCK& b2 = set.block(2);
  // Words before block 2 of step 2: 598 of global header, 156 of step 1, 56 of step header and 50
  // of block 1. That is 860 words, so position 3441 counted from 1.
  EXPECT_EQ(b2.head_position, 4 * (598 + 156 + 56 + 50) + 1);
  EXPECT_EQ(b2.block_index, 2);
  EXPECT_EQ(b2.nbx, 5);
  EXPECT_EQ(b2.nby, 3);
  EXPECT_EQ(b2.nb_values, layout.steps[1][1].values());
  EXPECT_EQ(b2.dx, 0.1f);
  EXPECT_EQ(b2.oy, -2.5f);
  EXPECT_EQ(b2.spare_1, 1);
  EXPECT_EQ(b2.spare_2, 1);
  EXPECT_EQ(b2.field_recl, 1000);
  EXPECT_EQ(b2.rcsr_recl, 1000);

  // Steps and blocks are both counted from 1, so 0 is refused just like the number after the last.
  EXPECT_THROW(set.read_step_header_quor_results(4), ArgumentError);
  EXPECT_THROW(set.read_step_header_quor_results(0), ArgumentError);
  EXPECT_THROW(set.block(3), ArgumentError);
  EXPECT_THROW(set.block(0), ArgumentError);

  // A header of its 40 written bytes counts one step whose records are missing.
  write_file(stem + ".HEAD", read_file(stem + ".HEAD").substr(0, 40));
  EXPECT_THROW(set.read_step_header_quor_results(1), IoError);
}

TEST(ResultsHeader, PrecisionZeroReadsAsFourAndTheFlagIsSixteenBits) {
  TempDir dir;
  const std::string stem = dir / "run";
  test::write_set(stem, small_layout(1));
  std::string head = read_file(stem + ".HEAD");
  Bytes patch;
  // The builder fills the gap before offset 36 with zeros; the four bytes cut out below are the
  // precision word alone, and the file keeps its length.
  patch.i32(36, 0);
  head.replace(36, 4, patch.str().substr(36, 4));
  // The upper half of the flag word is not part of the flag.
  head[10] = '\x7f';
  write_file(stem + ".HEAD", head);
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.read_header_quor_results();
  EXPECT_EQ(set.precision, 4);
  EXPECT_EQ(set.step_flag, 0);
}

TEST(ResultsHeader, StepFlagWidensEveryStep) {
  TempDir dir;
  const std::string stem = dir / "run";
  Bytes head;
  head.i32(0, 598);
  head.i32(4, 56);
  head.i32(8, 2);
  head.i32(12, 1);
  head.i32(16, 50);
  head.i32(36, 4);
  // A flag of 2 adds 10 * 2 words to each step, which makes 126 instead of 106.
  const std::int64_t wps = 56 + 20 + 50;
  for (int n = 0; n < 2; ++n) {
    const std::int64_t s = 4 * (598 + n * wps);
    head.i32(s, 100 + n);
    head.i32(s + 4 * 56 + 20, 3 + n);  // nbx of block 1
    head.i32(s + 4 * 56 + 24, 2);
    // Writes the last word of the step, at s + 500, so that the file has its full length of 2392 +
    // 2 * 504 bytes. The block's other words stay zero, record lengths included, and a block
    // without stored values is still accepted.
    head.i32(s + 4 * (56 + 50) + 4 * 20 - 4, 0);  // the flag's words end the step
  }
  write_file(stem + ".HEAD", head.str());
  QUOR_RESULTS set;
  set.set_stem(stem);
  EXPECT_EQ(set.get_nb_steps_quor_results(), 2);
  // The count alone would not prove the flag was used: 252 step words divided by 106 also round to
  // 2. This width, and finding step number 101 at byte 2896 below, do.
  EXPECT_EQ(set.words_per_step, wps);
  set.read_step_header_quor_results(2);
  EXPECT_EQ(set.step_record.step_number, 101);
  EXPECT_EQ(set.block(1).nbx, 4);
}

TEST(ResultsHeader, WritersSetUpAndGridOfABlock) {
  TempDir dir;
  QUOR_RESULTS set;
  set.tx = 12.0;
  // The trailing blanks must not become part of the file names. With no blocks a step is its 56
  // header words alone.
  set.init_quor_results(dir / "run   ", 0);
  EXPECT_EQ(set.stem, dir / "run");
  EXPECT_EQ(set.words_per_step, 56);
  EXPECT_EQ(set.nb_blocks, 0);
  EXPECT_EQ(set.step_record.block_count(), 0);
  EXPECT_EQ(set.precision, 4);
  EXPECT_EQ(set.tx, 12.0);  // no translation given: kept
  // The same object is set up again: the new arguments replace the block count, precision and
  // translation.
  set.init_quor_results(dir / "run", 2, std::array<double, 2>{1.0, 2.0}, 8);
  EXPECT_EQ(set.precision, 8);
  EXPECT_EQ(set.tx, 1.0);
  EXPECT_EQ(set.step_record.block_count(), 2);
  EXPECT_EQ(set.step_record.field_next_record, 1);
  EXPECT_EQ(set.step_record.rcsr_next_record, 1);
  // Both refusals must leave the set usable, since the block and positions checked below still
  // belong to the two-block setup.
  EXPECT_THROW(set.init_quor_results(dir / "run", -1), ArgumentError);
  EXPECT_THROW(set.allocate_blocks_quor_results(0, 1000), ArgumentError);

  QUOR_RESULT_BLOCK& b = set.block(2);
  b.set_geometry_quor_result_block(40, 30, 0.1f, 0.25f, 10.5f, -3.0f);
  // Geometry alone leaves the block at its starting values: first records and a value count of 1,
  // before a step has been written.
  EXPECT_EQ(b.field_record, 1);
  EXPECT_EQ(b.rcsr_record, 1);
  EXPECT_EQ(b.nb_values, 1);
  const HEADER_QUOR_ARRAY g = b.get_header_quor_result_block();
  EXPECT_EQ(g.nbx, 40);
  EXPECT_EQ(g.nby, 30);
  EXPECT_EQ(g.nbz, 0);
  EXPECT_EQ(g.dx, 0.1);  // exactly, not the float's 0.10000000149
  EXPECT_EQ(g.dy, 0.25);
  EXPECT_EQ(g.origx, 10.5);
  EXPECT_EQ(g.origy, -3.0);
  EXPECT_EQ(g.translx, 1.0);
  EXPECT_EQ(g.transly, 2.0);
  EXPECT_EQ(g.nbblocks, 0);
  // The argument is the step, counted from 1. Two whole steps of 156 words come first, so block 2
  // of step 3 is at 4 * 1016 + 1 = 4065.
  EXPECT_EQ(b.record_position_quor_result_block(3), 4 * (598 + 2 * 156 + 56 + 50) + 1);
  EXPECT_EQ(set.step_record.record_position_quor_one_result(3), 4 * (598 + 2 * 156) + 1);
}

TEST(ResultsHeader, StepRecordGoesWhereTheObjectCountsNotWhereItsNumberSays) {
  TempDir dir;
  const std::string stem = dir / "run";
  QUOR_RESULTS set;
  set.init_quor_results(stem, 1);
  set.allocate_blocks_quor_results(1000, 1000);
  set.write_header_quor_results();
  set.step_record.write_quor_one_result(77, 0.5);
  const std::string head = read_file(stem + ".HEAD");
  // The record fills the first step's slot. Placed by its number, 77, it would start at 2392 + 76
  // * 424 = 34616.
  ASSERT_EQ(head.size(), 2392u + 12u);
  Bytes expected;
  expected.i32(2392, 77);
  expected.f64(2396, 0.5);
  EXPECT_EQ(head.substr(2392), expected.str().substr(2392));
  // A block record needs a step being written; a fresh set has none.
  QUOR_RESULTS other;
  other.init_quor_results(dir / "other", 1);
  other.allocate_blocks_quor_results(1000, 1000);
  other.write_header_quor_results();
  EXPECT_THROW(other.block(1).write_step_header_quor_result_block(), ArgumentError);
  // The refusal comes before the file is touched: the header keeps its 40 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "other.HEAD"), 40u);
}

TEST(ResultsHeader, ReadersAcceptLowerCaseNames) {
  TempDir dir;
  const std::string stem = dir / "run";
  test::write_set(stem, small_layout(2));
  for (const char* ext : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"}) {
    std::string lower = ext;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
    std::filesystem::rename(stem + ext, stem + lower);
  }
  QUOR_RESULTS set;
  set.set_stem(stem);
  EXPECT_EQ(set.get_nb_steps_quor_results(), 2);
  set.read_step_header_quor_results(2);
  set.block(1).read_sparse_index_quor_result_block();
  // The selector is set on the set before the block reads, because the block's reader takes its
  // choice from there.
  set.read_selector = results::select_discharges;
  set.block(1).read_step_quor_result_block();
  EXPECT_TRUE(set.block(1).field_2.allocated());
  EXPECT_EQ(set.existing_file_name(".RH"), stem + ".rh");
  // When neither spelling exists, the name comes back with the extension as given.
  EXPECT_EQ(set.existing_file_name(".RTK"), stem + ".RTK");
}

// Corrupted header files: each is the library's error, never a read outside
// what was allocated.
TEST(ResultsHeader, CorruptedHeadersAreRefused) {
  TempDir dir;
  const std::string stem = dir / "run";
  test::write_set(stem, small_layout(2, 2));
  const std::string good = read_file(stem + ".HEAD");
  // Byte 2616. From here the block's words are field record, field length, index record, index
  // length, value count, nbx and nby, four bytes each, which gives the offsets used below.
  const std::int64_t b1 = 4 * (598 + 56);  // block 1 of step 1
  struct Case {
    const char* name;
    std::int64_t offset;
    std::int32_t value;
    std::int64_t offset_2 = -1;  // a second word changed, when not -1
    std::int32_t value_2 = 0;
  };
  // Several values sit just past a limit: 12 block words when a record uses 13, 2 step header
  // words when the step record fills 3, and 13 values in a block of 4 x 3 = 12 cells.
  const Case cases[] = {
      {"header words below the global header", 0, 5},
      {"step header words too small", 4, 2},
      {"negative step flag", 8, -1},
      {"negative block count", 12, -3},
      {"more blocks than the file holds", 12, 100000000},
      {"block words too small", 16, 12},
      {"block words negative", 16, -50},
      {"negative nbx", b1 + 20, -4},
      {"more values than cells", b1 + 16, 13},
      {"negative values", b1 + 16, -1},
      {"zero field record length", b1 + 4, 0},
      {"negative index record length", b1 + 12, -1000},
      {"field record zero", b1, 0},
      {"index record negative", b1 + 8, -5},
      // blocks x words x 4 is beyond 64 bits: refused before it is computed
      {"block count and block words at the 32-bit limit", 12, INT32_MAX, 16, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string head = good;
    std::memcpy(head.data() + c.offset, &c.value, 4);
    if (c.offset_2 >= 0) std::memcpy(head.data() + c.offset_2, &c.value_2, 4);
    write_file(stem + ".HEAD", head);
    QUOR_RESULTS set;
    set.set_stem(stem);
    // A try block instead of EXPECT_THROW, because the error must also name the header file. An
    // exception of another type leaves the handler unused and fails the test.
    try {
      set.read_step_header_quor_results(1);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), stem + ".HEAD");
    }
  }
  // Shorter than the global header: the read itself fails.
  write_file(stem + ".HEAD", good.substr(0, 30));
  QUOR_RESULTS set;
  set.set_stem(stem);
  EXPECT_THROW(set.get_nb_steps_quor_results(), IoError);
  // Header words far beyond the file: step 1 is counted but lies beyond its end.
  std::string far = good;
  // 2^28 words put step 1 at byte 2^30. The count turns negative and is raised to 1, so the
  // failure appears when the step is read, not when it is counted.
  const std::int32_t huge = 1 << 28;
  std::memcpy(far.data(), &huge, 4);
  write_file(stem + ".HEAD", far);
  EXPECT_EQ(set.get_nb_steps_quor_results(), 1);
  EXPECT_THROW(set.read_step_header_quor_results(1), IoError);
}

}  // namespace
}  // namespace vorozo
