// Export of result windows and comparison of two results sets, on sets
// written through the library from known values.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "results/results_comparison.hpp"
#include "results_support.hpp"

namespace vorozo {
namespace {

using test::BlockGeometry;
using test::BlockStep;
using test::SetLayout;
using test::TempDir;

// The dense nbx x nby field of one quantity of a block step (x fastest).
std::vector<float> dense(const BlockStep& s, const std::vector<double>& q, std::int32_t nbx,
                         std::int32_t nby) {
  std::vector<float> d(static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby), 0.0F);
  for (std::int32_t j = 1; j <= nby; ++j) {
    for (std::int32_t p = s.pointers[static_cast<std::size_t>(j - 1)];
         p < s.pointers[static_cast<std::size_t>(j)]; ++p) {
      const std::int32_t i = s.rows[static_cast<std::size_t>(p - 1)];
      d[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nbx) +
        static_cast<std::size_t>(i - 1)] = static_cast<float>(q[static_cast<std::size_t>(p - 1)]);
    }
  }
  return d;
}

// A block step storing no cell.
BlockStep dry(std::int32_t nby) {
  // Equal neighbouring pointers mean an empty line, so nby + 1 ones describe nby lines without a
  // cell. The value arrays stay empty to match.
  BlockStep s;
  s.pointers.assign(static_cast<std::size_t>(nby) + 1, 1);
  return s;
}

TEST(ResultsExport, WindowFilesOfEveryBlockAndStep) {
  TempDir dir;
  std::mt19937 rng(3);
  SetLayout layout;
  layout.field_recl = 4096;
  layout.rcsr_recl = 4096;
  layout.blocks = {BlockGeometry{.nbx = 660, .nby = 500}, BlockGeometry{.nbx = 30, .nby = 14}};
  layout.steps.push_back(
      {test::random_block_step(rng, 660, 500, 0.6), test::random_block_step(rng, 30, 14, 0.8)});
  layout.steps.push_back({test::random_block_step(rng, 660, 500, 0.3), dry(14)});
  const std::string stem = dir / "run";
  test::write_set(stem, layout);

  std::int32_t first = 2;
  std::int32_t last = 2;
  // The quotes and blanks around the name must be removed, because the files are looked for under
  // the plain stem.
  export_steps_quor_results(" \"" + stem + "\" ", first, last);
  EXPECT_FALSE(std::filesystem::exists(stem + "_bloc_1_TS_1_H"));
  for (std::int32_t b = 1; b <= 2; ++b) {
    const BlockGeometry& g = layout.blocks[static_cast<std::size_t>(b - 1)];
    const BlockStep& s = layout.steps[1][static_cast<std::size_t>(b - 1)];
    for (const auto& [suffix, q] :
         {std::pair{"_H", &s.h}, std::pair{"_QX", &s.qx}, std::pair{"_QY", &s.qy}}) {
      const std::string name = stem + "_bloc_" + std::to_string(b) + "_TS_2" + suffix;
      const std::string bytes = test::read_file(name);
      // The window is cells 10 to 649 by 10 to 489 whatever the block's size: 640 x 480 x 4 bytes
      // = 1228800. The test stops on another size, since the indexing below relies on it.
      ASSERT_EQ(bytes.size(), 1228800U) << name;
      std::vector<float> got(bytes.size() / 4);
      std::memcpy(got.data(), bytes.data(), bytes.size());
      // A dry block has no values to spread, so its expected field is all zeros.
      const std::vector<float> field =
          q->empty() ? std::vector<float>(static_cast<std::size_t>(g.nbx * g.nby), 0.0F)
                     : dense(s, *q, g.nbx, g.nby);
      // Cells of the window beyond the block's edge are expected as 0. For the 30 x 14 block that
      // covers all but i up to 30 and j up to 14.
      const auto cell = [&](std::int32_t i, std::int32_t j) {
        if (i > g.nbx || j > g.nby) return 0.0F;
        return field[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nbx) +
                     static_cast<std::size_t>(i - 1)];
      };
      if (b == 1) {
        EXPECT_EQ(got[0], cell(10, 10));
        EXPECT_EQ(got[640], cell(10, 11));
      }
      // Mismatches are counted and checked once, so a shifted window gives one failure for the
      // file instead of up to 307200.
      std::size_t wrong = 0;
      for (std::int32_t j = 10; j <= 489; ++j) {
        for (std::int32_t i = 10; i <= 649; ++i) {
          wrong += got[static_cast<std::size_t>(j - 10) * 640 + static_cast<std::size_t>(i - 10)] !=
                   cell(i, j);
        }
      }
      EXPECT_EQ(wrong, 0U) << name;
    }
  }
}

TEST(ResultsExport, StepRangeIsClamped) {
  TempDir dir;
  std::mt19937 rng(4);
  SetLayout layout;
  layout.blocks = {BlockGeometry{.nbx = 12, .nby = 11}};
  for (int n = 0; n < 12; ++n) layout.steps.push_back({test::random_block_step(rng, 12, 11, 0.5)});
  const std::string stem = dir / "run";
  test::write_set(stem, layout);
  // Both ends are passed as variables because the export writes the clamped range back: 0 becomes
  // 1, and 1000 becomes 12, the last step stored.
  std::int32_t first = 0;
  std::int32_t last = 1000;
  export_steps_quor_results(stem, first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 12);
  for (int t = 1; t <= 12; ++t) {
    for (const char* suffix : {"_H", "_QX", "_QY"}) {
      EXPECT_EQ(std::filesystem::file_size(stem + "_bloc_1_TS_" + std::to_string(t) + suffix),
                1228800U);
    }
  }
  std::int32_t a = 1;
  std::int32_t b = 1;
  EXPECT_THROW(export_steps_quor_results(dir / "missing", a, b), IoError);
}

// Two-step sets of one block of 9 x 7 cells.
SetLayout small_set(std::uint32_t seed, std::int32_t precision, std::int32_t nbx = 9,
                    std::int32_t nby = 7) {
  // The generator is seeded anew on each call, so equal arguments give equal sets. Six steps are
  // stored, which makes step 5 valid and step 7 out of range in the tests below.
  std::mt19937 rng(seed);
  SetLayout layout;
  layout.precision = precision;
  layout.blocks = {BlockGeometry{.nbx = nbx, .nby = nby, .dx = 0.5F, .dy = 0.5F, .ox = 2.0F}};
  for (int n = 0; n < 6; ++n) layout.steps.push_back({test::random_block_step(rng, nbx, nby, 0.7)});
  return layout;
}

// Sets the time of stored step n in a set's header file (global header of
// 598 words, steps of 56 + 50 words per block).
void set_time(const std::string& stem, std::int32_t n, std::int32_t blocks, double time) {
  BinaryFile head(stem + ".HEAD", BinaryFile::Mode::update);
  // The time is an 8-byte value behind the first word of the step's record. For step 5 of a
  // one-block set the record starts at word 598 + 4 x 106 = 1022, so the time is at byte 4088 + 4
  // = 4092.
  head.write_at<double>(static_cast<std::uint64_t>(4 * (598 + (n - 1) * (56 + 50 * blocks)) + 4),
                        time);
  head.close();
}

TEST(ResultsComparison, EqualSetsTimesAndValues) {
  TempDir dir;
  const SetLayout layout = small_set(8, 4);
  test::write_set(dir / "a", layout);
  test::write_set(dir / "b", layout);

  RESULTS_COMPARISON c;
  c.init_results_comparison(dir / "a", dir / "a");
  for (std::int32_t selector : {1, 2, 3}) EXPECT_TRUE(c.compare_results_comparison(5, selector));
  EXPECT_TRUE(c.compare_results_comparison(5, std::nullopt, ".rh"));
  EXPECT_FALSE(std::filesystem::exists(dir / "acomp_5.rh"));

  set_time(dir / "b", 5, 1, 99.0);
  c.init_results_comparison(dir / "a", dir / "b");
  // Differing times alone make a step unequal, but no difference file is written for them. Step 4
  // has kept its time and still compares equal.
  EXPECT_FALSE(c.compare_results_comparison(5, std::nullopt, ".rh"));
  EXPECT_TRUE(c.compare_results_comparison(4, std::nullopt, ".rh"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("comp_"), std::string::npos);
  }
  EXPECT_THROW(c.compare_results_comparison(7, 1), ArgumentError);
}

TEST(ResultsComparison, DifferenceFileNamesAndValues) {
  for (std::int32_t precision : {4, 8}) {
    SCOPED_TRACE(precision);
    TempDir dir;
    const SetLayout a = small_set(1, precision);
    SetLayout b = a;
    // The fourth stored depth of step 5 is the only value in which the two sets differ.
    b.steps[4][0].h[3] += 0.25;
    test::write_set(dir / "run", a);
    test::write_set(dir / "other", b);
    RESULTS_COMPARISON c;
    c.init_results_comparison(dir / "run", dir / "other");
    EXPECT_FALSE(c.compare_results_comparison(5, std::nullopt, ".rh"));
    const std::string name = dir / (precision == 4 ? "runcomp_5.rh" : "runcomp_dbl_5.rh");
    ASSERT_TRUE(std::filesystem::exists(name));
    const BlockStep& s = a.steps[4][0];
    const std::int32_t i = s.rows[3];
    // Finds the line of stored entry 4, the first j whose end pointer lies beyond 4. With pointers
    // {1, 3, 6} the 3 is passed and the 6 stops the search, giving j = 2.
    std::int32_t j = 1;
    while (s.pointers[static_cast<std::size_t>(j)] <= 4) ++j;
    if (precision == 4) {
      QUOR_REAL_2D d;
      read_file_whole_array(d, name);
      ASSERT_EQ(d.nbx, 9);
      EXPECT_EQ(d.dx, 0.5);
      EXPECT_EQ(d.origx, 2.0);
      // The difference is first minus second, with each side rounded to float before subtracting.
      // Taking the float of the double difference could give another last digit.
      EXPECT_EQ(d.value(i, j), static_cast<float>(s.h[3]) - static_cast<float>(s.h[3] + 0.25));
      // With the one expected difference cleared, all remaining cells must be exactly 0.
      d.value(i, j) = 0.0F;
      for (float v : d.values) EXPECT_EQ(v, 0.0F);
    } else {
      QUOR_DOUBLE_2D d;
      read_file_whole_array(d, name);
      EXPECT_EQ(d.value(i, j), s.h[3] - (s.h[3] + 0.25));
    }
    // The other quantities are equal.
    EXPECT_TRUE(c.compare_results_comparison(5, 2));
  }
}

// A NaN on one side and a number on the other differ; NaN on both sides,
// and infinities of one sign, are the same.
TEST(ResultsComparison, NaNsDifferFromNumbersAndMatchNaNs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double first, second;
    bool same;
  };
  // A plain != would call two NaNs different, and a test on the difference would fail for equal
  // infinities, since inf - inf is NaN. These cases rule out both shortcuts.
  const std::vector<Case> cases = {
      {"NaN against a number", nan, 1.5, false},  {"a number against NaN", 1.5, nan, false},
      {"NaN against 0", nan, 0.0, false},         {"NaN on both sides", nan, nan, true},
      {"infinity on both sides", inf, inf, true}, {"infinities of two signs", inf, -inf, false},
  };
  for (const std::int32_t precision : {4, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", precision " + std::to_string(precision));
      TempDir dir;
      SetLayout a = small_set(1, precision);
      SetLayout b = a;
      a.steps[4][0].h[3] = c.first;
      b.steps[4][0].h[3] = c.second;
      test::write_set(dir / "run", a);
      test::write_set(dir / "other", b);
      RESULTS_COMPARISON comparison;
      comparison.init_results_comparison(dir / "run", dir / "other");
      EXPECT_EQ(comparison.compare_results_comparison(5, 1), c.same);
      // Without an extension the file name ends at the step number. The file must exist exactly
      // when the values differ.
      EXPECT_EQ(std::filesystem::exists(dir / (precision == 4 ? "runcomp_5" : "runcomp_dbl_5")),
                !c.same);
    }
  }
}

TEST(ResultsComparison, BlocksOfOtherSizesAndDryBlocks) {
  TempDir dir;
  // The second set's block is larger and equal on the first's cells:
  // still not equal.
  SetLayout wide = small_set(2, 4, 9, 8);
  SetLayout narrow = wide;
  narrow.blocks[0].nby = 7;
  for (auto& step : narrow.steps) {
    BlockStep& s = step[0];
    const auto keep = static_cast<std::size_t>(s.pointers[7] - 1);
    s.rows.resize(keep);
    s.pointers.resize(8);
    for (auto* q : {&s.h, &s.qx, &s.qy, &s.k, &s.eps, &s.hc, &s.lset}) q->resize(keep);
  }
  test::write_set(dir / "n", narrow);
  test::write_set(dir / "w", wide);
  RESULTS_COMPARISON c;
  c.init_results_comparison(dir / "n", dir / "w");
  EXPECT_FALSE(c.compare_results_comparison(1, 1));

  // A block storing no cell equals one storing zeros.
  SetLayout empty = small_set(3, 4);
  SetLayout zeros = empty;
  // One set stores no cell in step 1, the other keeps its cells with depth 0. Both orders are
  // compared, so neither side may depend on the other's list of cells.
  empty.steps[0][0] = dry(7);
  for (double& v : zeros.steps[0][0].h) v = 0.0;
  test::write_set(dir / "e", empty);
  test::write_set(dir / "z", zeros);
  c.init_results_comparison(dir / "e", dir / "z");
  EXPECT_TRUE(c.compare_results_comparison(1, 1));
  c.init_results_comparison(dir / "z", dir / "e");
  EXPECT_TRUE(c.compare_results_comparison(1, 1));
  // Only h was set to zero; the other quantities still hold values that the dry block lacks.
  EXPECT_FALSE(c.compare_results_comparison(1, 2));
}

TEST(ResultsComparison, NoQuantityWritesTheMessageOnly) {
  TempDir dir;
  test::write_set(dir / "a", small_set(5, 4));
  RESULTS_COMPARISON c;
  c.init_results_comparison(dir / "a", dir / "a");
  RecordingConsole recorded;
  // Declared after the recorder, so it is destroyed first and the recorder outlives its use as the
  // console.
  ScopedConsole scope(recorded);
  struct Case {
    std::optional<std::int32_t> selector;
    std::optional<std::string_view> extension;
  };
  // No quantity results from giving neither argument, from an upper-case extension, or from a
  // selector outside 1 to 3. A selector of 0 is not rescued by a valid extension. The answer is
  // false even though the set is compared with itself, so false does not prove a difference.
  for (const Case& k : {Case{}, Case{std::nullopt, ".RH"}, Case{0, ".rh"}, Case{7, {}}}) {
    recorded.clear();
    EXPECT_FALSE(c.compare_results_comparison(1, k.selector, k.extension));
    std::string expected(comparison_without_quantity_message);
    expected += '\n';
    EXPECT_EQ(recorded.transcript(), expected);
  }
}

}  // namespace
}  // namespace vorozo
