/*
 * Checks result sets on disk against values computed independently here. Most tests write a small
 * set into a temporary directory or open the three_by_two fixture, load a step header, then
 * compare what the block and set readers return with dense arrays built by expected_quantities and
 * expand. The block readers take their selector from the set's read_selector and work on the step
 * last loaded, so the order is stem, step header, index, selector, read. Other tests pin record
 * numbers, file sizes and exact bytes, and the last ones damage a file and expect an error that
 * names it.
 */
#include "results/result_block.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "results/results_set.hpp"
#include "results_support.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::BlockStep;
using test::Bytes;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;

// The selectors that expected_quantities has a case for. A number added here without a case there
// would be compared with zeros, which is what the remaining numbers, such as 4 or 15, are expected
// to give in DerivedQuantitiesAtTheirEdges.
constexpr std::int32_t kAllSelectors[] = {1, 2, 3, 9, 10, 11, 12, 13, 14, 16};

// What a selector gives on the stored cells, computed in T from the values
// as the files hold them.
template <class T>
std::array<std::vector<T>, 2> expected_quantities(std::int32_t selector, const BlockStep& s) {
  // Narrowing comes before the arithmetic. For T = float the quotients and products below are then
  // rounded like those of a reader that holds floats, and expect_same can ask for exact equality.
  const auto stored = [](const std::vector<double>& v) {
    std::vector<T> out;
    for (const double x : v) out.push_back(static_cast<T>(x));
    return out;
  };
  const std::vector<T> h = stored(s.h), qx = stored(s.qx), qy = stored(s.qy), k = stored(s.k),
                       eps = stored(s.eps), hc = stored(s.hc), ls = stored(s.lset);
  const std::size_t n = h.size();
  std::vector<T> a(n), b(n);
  for (std::size_t q = 0; q < n; ++q) {
    switch (selector) {
      case 1:
        a[q] = h[q];
        break;
      case 2:
        a[q] = qx[q];
        b[q] = qy[q];
        break;
      // Only a depth of exactly 0 is replaced by 1. A negative depth still divides: qx 1 over h
      // -0.5 gives -2.
      case 3: {
        const T d = h[q] == 0 ? T(1) : h[q];
        a[q] = qx[q] / d;
        b[q] = qy[q] / d;
        break;
      }
      // Differs from selector 3 for negative depths alone: these count as 1 too, so qx 1 with h
      // -0.5 stays 1.
      case 14: {
        const T d = h[q] > 0 ? h[q] : T(1);
        a[q] = qx[q] / d;
        b[q] = qy[q] / d;
        break;
      }
      case 9:
        a[q] = eps[q];
        break;
      case 10:
        a[q] = k[q];
        break;
      case 11:
        a[q] = hc[q];
        break;
      // The limit is rounded to T like hc itself, so a stored hc of 1e-4 equals it in both
      // precisions, fails the strict comparison and leaves h undivided. The same branch keeps an
      // hc of 0 from dividing.
      case 12: {
        const T limit = std::is_same_v<T, float> ? T(1e-4f) : T(1e-4);
        a[q] = hc[q] > limit ? h[q] / hc[q] : h[q];
        break;
      }
      // The threshold is compared in double even when T is float, and this decides the case
      // epsilon = 1e-9, which falls below the threshold once stored as a float. The factor is the
      // float 0.09 in both precisions, widened for doubles; writing 0.09 instead would change the
      // last digits of the double results.
      case 13:
        a[q] = static_cast<double>(eps[q]) < 1e-9 ? T(0) : T(0.09f) * (k[q] * k[q]) / eps[q];
        break;
      case 16:
        a[q] = ls[q];
        break;
    }
  }
  return {a, b};
}

// Spreads compressed values over a dense nbx by nby array stored column by column, with 0 where no
// cell is stored. Rows and pointers count from 1, and the entries of column j run from pointers[j]
// up to but not including pointers[j + 1], so pointers needs nby + 1 entries. With nbx = 2, rows
// {2, 1, 2} and pointers {1, 2, 4}, the values q1, q2, q3 become {0, q1, q2, q3}.
template <class T>
std::vector<T> expand(const BlockStep& s, const std::vector<T>& q, int nbx, int nby) {
  std::vector<T> dense(static_cast<std::size_t>(nbx) * nby, T(0));
  for (int j = 0; j < nby; ++j)
    for (int p = s.pointers[j] - 1; p < s.pointers[j + 1] - 1; ++p)
      dense[static_cast<std::size_t>(s.rows[p] - 1) + static_cast<std::size_t>(j) * nbx] = q[p];
  return dense;
}

// Compares exactly, without a tolerance, so the expected values must be computed in the same type
// and order as the reader's. The sizes are asserted first because the loop indexes both arrays by
// the size of want. A failed ASSERT leaves this helper only; the calling test goes on with its
// next check.
template <class T>
void expect_same(std::span<const T> got, const std::vector<T>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << "element " << i;
}

// Builds a reproducible random set: the same arguments give the same values. Block k, counted from
// 0, is 7 + 2k by 5 - k cells, so two blocks are 7 x 5 and 9 x 4, which exposes a mix-up of blocks
// or of rows and columns. More than five blocks would bring nby down to 0.
test::SetLayout layout_of(int blocks, int precision, int steps, bool turbulence, unsigned seed) {
  test::SetLayout layout;
  layout.precision = precision;
  layout.turbulence = turbulence;
  // Small record lengths so that entries span several records, and lengths
  // that do not divide the item sizes.
  layout.field_recl = 28;
  // 20 bytes hold five 4-byte indices. The 28 bytes above hold seven floats but only three and a
  // half doubles, so a double can lie across two records.
  layout.rcsr_recl = 20;
  std::mt19937 random(seed);
  for (int k = 0; k < blocks; ++k) layout.blocks.push_back({7 + 2 * k, 5 - k, 2.0f, 2.0f, 0, 0});
  for (int n = 0; n < steps; ++n) {
    layout.steps.emplace_back();
    for (int k = 0; k < blocks; ++k) {
      const test::BlockGeometry& g = layout.blocks[static_cast<std::size_t>(k)];
      layout.steps.back().push_back(test::random_block_step(random, g.nbx, g.nby, 0.6));
    }
  }
  return layout;
}

// Runs the three ways of reading a selector on every step and block: dense into the block's own
// arrays, compressed into field_3, and dense into the caller's floats. T has to match the
// precision of the set, since it decides both how the expected values are rounded and which pair
// of arrays is examined.
template <class T>
void check_every_selector(QUOR_RESULTS& set, const test::SetLayout& layout) {
  for (std::size_t n = 0; n < layout.steps.size(); ++n) {
    set.read_step_header_quor_results(static_cast<std::int32_t>(n) + 1);
    for (std::int32_t k = 1; k <= set.nb_blocks; ++k) {
      SCOPED_TRACE(testing::Message() << "step " << n + 1 << ", block " << k);
      const BlockStep& s = layout.steps[n][static_cast<std::size_t>(k) - 1];
      QUOR_RESULT_BLOCK& b = set.block(k);
      // The index belongs to the step and not to the selector, so one read serves the whole loop
      // below. It has to be repeated for the next step, whose cells are others.
      b.read_sparse_index_quor_result_block();
      for (const std::int32_t selector : kAllSelectors) {
        SCOPED_TRACE(testing::Message() << "selector " << selector);
        const auto want = expected_quantities<T>(selector, s);
        const bool two = results::selector_quantities(selector) == 2;
        set.read_selector = selector;
        b.read_step_quor_result_block();
        // field_1 and field_4 hold different element types, so the branch for the other precision
        // would not compile for a given T; if constexpr drops it. The explicit return type makes
        // the lambda hand back a reference to the block's array and not a copy.
        const DenseArray<T>& first = [&]() -> const DenseArray<T>& {
          if constexpr (std::is_same_v<T, float>)
            return b.field_1;
          else
            return b.field_4;
        }();
        const DenseArray<T>& second = [&]() -> const DenseArray<T>& {
          if constexpr (std::is_same_v<T, float>)
            return b.field_2;
          else
            return b.field_5;
        }();
        EXPECT_EQ(first.rows(), b.nbx);
        EXPECT_EQ(first.cols(), b.nby);
        expect_same<T>(first.values(), expand(s, want[0], b.nbx, b.nby));
        // The second array is examined only for selectors with two quantities. After the others it
        // may still hold what an earlier selector put there, as ReadsASetMadeElsewhere shows for
        // field_2.
        if (two) expect_same<T>(second.values(), expand(s, want[1], b.nbx, b.nby));

        // Compressed, always as floats.
        b.read_step_fields_quor_result_block();
        // Derived in float even when T is double, unlike want above. The two can differ widely:
        // with k = 1 and epsilon = 1e-9, selector 13 gives 0 in float and about 9e7 in double.
        const auto want_f = expected_quantities<float>(selector, s);
        const std::size_t v = static_cast<std::size_t>(b.nb_values);
        ASSERT_EQ(b.field_3.rows(), b.nb_values);
        // field_3 has one row for each stored value and one column for each quantity, stored
        // column by column: the first v values are quantity one and the next v quantity two.
        ASSERT_EQ(b.field_3.cols(), two ? 2 : 1);
        // A set of doubles is narrowed on reading: the quantities are those
        // derived in float.
        expect_same<float>(b.field_3.values().first(v), want_f[0]);
        if (two) expect_same<float>(b.field_3.values().subspan(v, v), want_f[1]);

        // Straight into the caller's floats.
        std::vector<float> f1(static_cast<std::size_t>(b.nbx) * b.nby, -1.0f), f2(f1);
        // f1 and f2 start at -1, so a cell without a stored value matches only if the call itself
        // writes its 0. The expected values are derived in T and narrowed afterwards, the reverse
        // of the order used for the compressed read.
        set.read_block_fields(k, selector, f1, f2);
        std::vector<float> want1, want2;
        for (const T x : expand(s, want[0], b.nbx, b.nby)) want1.push_back(static_cast<float>(x));
        expect_same<float>(std::span<const float>(f1), want1);
        if (two) {
          for (const T x : expand(s, want[1], b.nbx, b.nby)) want2.push_back(static_cast<float>(x));
          expect_same<float>(std::span<const float>(f2), want2);
        }
      }
      // Depth and discharges in one call: what selectors 1 and 2 give.
      const std::size_t cells = static_cast<std::size_t>(b.nbx) * b.nby;
      // Starting at -1 again shows up any cell the call leaves unwritten. The selector reads used
      // as reference have just been checked against the layout, so agreement with them is enough
      // here.
      std::vector<float> h(cells, -1.0f), qx(cells, -1.0f), qy(cells, -1.0f);
      set.read_depth_and_discharges(k, h, qx, qy);
      std::vector<float> h1(cells), qx2(cells), qy2(cells);
      set.read_block_fields(k, results::select_depth, h1);
      set.read_block_fields(k, results::select_discharges, qx2, qy2);
      EXPECT_EQ(h, h1);
      EXPECT_EQ(qx, qx2);
      EXPECT_EQ(qy, qy2);
    }
  }
}

// 1- and 2-block sets of several steps in both precisions: every file is
// written byte for byte as laid out from the formats, and every selector
// reads back what the values give.
TEST(ResultBlock, SetsWrittenByteForByteAndReadByEverySelector) {
  struct Case {
    int blocks;
    int precision;
  };
  for (const Case c : {Case{1, 4}, Case{2, 4}, Case{1, 8}, Case{2, 8}}) {
    SCOPED_TRACE(testing::Message() << c.blocks << " blocks, precision " << c.precision);
    TempDir dir;
    const std::string stem = dir / "sim";
    // The seed depends on the number of blocks and not on the precision, so the 4-byte and 8-byte
    // runs start from the same random sequence.
    const test::SetLayout layout = layout_of(c.blocks, c.precision, 3, true, 11u + c.blocks);
    test::write_set(stem, layout);
    const test::SetImage img = test::layout_set(layout);
    EXPECT_EQ(read_file(stem + ".HEAD"), img.head.str());
    EXPECT_EQ(read_file(stem + ".RCSR"), img.rcsr.str());
    EXPECT_EQ(read_file(stem + ".RH"), img.rh.str());
    EXPECT_EQ(read_file(stem + ".RUH"), img.ruh.str());
    EXPECT_EQ(read_file(stem + ".RVH"), img.rvh.str());
    EXPECT_EQ(read_file(stem + ".RTK"), img.rtk.str());
    EXPECT_EQ(read_file(stem + ".RTE"), img.rte.str());
    test::write_extra_files(stem, img);
    EXPECT_FALSE(std::filesystem::exists(stem + ".BRD"));

    QUOR_RESULTS set;
    set.set_stem(stem);
    // An assertion and not an expectation: check_every_selector loads each step of the layout,
    // which makes no sense if the set reports another number.
    ASSERT_EQ(set.get_nb_steps_quor_results(), 3);
    if (c.precision == 4) {
      check_every_selector<float>(set, layout);
    } else {
      check_every_selector<double>(set, layout);
      // Single-precision arrays are not touched by a double set.
      EXPECT_FALSE(set.block(1).field_1.allocated());
    }
  }
}

// A block large enough to be read and spread in bands, in parallel: the
// one-call read of depth and discharges gives what selectors 1 and 2 give,
// for the whole block and for windows, in both precisions.
TEST(ResultBlock, DepthAndDischargesOfALargeBlockInBands) {
  for (const int precision : {4, 8}) {
    SCOPED_TRACE(testing::Message() << "precision " << precision);
    TempDir dir;
    const std::string stem = dir / "sim";
    test::SetLayout layout;
    layout.precision = precision;
    layout.blocks.push_back({900, 700, 1.0f, 1.0f, 0, 0});
    std::mt19937 random(23);
    layout.steps.push_back({test::random_block_step(random, 900, 700, 0.6)});
    test::write_set(stem, layout);
    QUOR_RESULTS set;
    set.set_stem(stem);
    set.read_step_header_quor_results(1);
    // Guards the purpose of the test. 1 << 18 is 262144 of the block's 630000 cells; with a change
    // of seed or size that left fewer values, the comparisons below would still pass but no longer
    // stand for a large block.
    ASSERT_GT(set.block(1).nb_values, 1 << 18);
    const std::size_t cells = 900 * 700;
    std::vector<float> h(cells, -1.0f), qx(cells, -1.0f), qy(cells, -1.0f);
    set.read_depth_and_discharges(1, h, qx, qy);
    std::vector<float> h1(cells), qx2(cells), qy2(cells);
    set.read_block_fields(1, results::select_depth, h1);
    set.read_block_fields(1, results::select_discharges, qx2, qy2);
    ASSERT_EQ(h, h1);
    ASSERT_EQ(qx, qx2);
    ASSERT_EQ(qy, qy2);
    // Three shapes of window: full columns but fewer of them, all columns cut to half their rows,
    // and a small corner.
    for (const auto [nx, ny] : {std::pair{900, 300}, std::pair{450, 700}, std::pair{17, 5}}) {
      SCOPED_TRACE(testing::Message() << "window " << nx << " x " << ny);
      const std::size_t n = static_cast<std::size_t>(nx) * ny;
      std::vector<float> wh(n, -1.0f), wx(n, -1.0f), wy(n, -1.0f);
      set.read_depth_and_discharges(1, nx, ny, wh, wx, wy);
      for (std::int32_t j = 0; j < ny; ++j) {
        for (std::int32_t i = 0; i < nx; ++i) {
          // Both arrays run down the columns, but with different column lengths. In the 17 x 5
          // window the cell i = 3, j = 2 is element 2 * 17 + 3 = 37, while in the whole block it
          // is 2 * 900 + 3 = 1803.
          const std::size_t w = static_cast<std::size_t>(j) * nx + i;
          const std::size_t b = static_cast<std::size_t>(j) * 900 + i;
          ASSERT_EQ(wh[w], h1[b]);
          ASSERT_EQ(wx[w], qx2[b]);
          ASSERT_EQ(wy[w], qy2[b]);
        }
      }
    }
  }
}

// The record arithmetic with records of 1000 bytes: one block of nby = 50,
// 300 values at step 1 and 100 at step 2.
TEST(ResultBlock, RecordArithmeticOfThreeHundredThenOneHundredValues) {
  TempDir dir;
  const std::string stem = dir / "sim";
  QUOR_RESULTS set;
  set.init_quor_results(stem, 1);
  set.allocate_blocks_quor_results(1000, 1000);
  set.block(1).set_geometry_quor_result_block(10, 50, 1, 1, 0, 0);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  QUOR_RESULT_BLOCK& b = set.block(1);
  // Writes one step of v values, v / 50 in each column. 300 gives rows 1 to 6 and pointers 1, 7,
  // ..., 301; 100 gives rows 1 and 2 and pointers 1, 3, ..., 101. v must be a multiple of 50, or
  // fewer rows are built than v announces, and at most 500, the number of cells.
  const auto step = [&](int v) {
    std::vector<std::int32_t> rows, pointers = {1};
    for (int j = 0; j < 50; ++j) {
      for (int i = 1; i <= v / 50; ++i) rows.push_back(i);
      pointers.push_back(static_cast<std::int32_t>(rows.size()) + 1);
    }
    const std::vector<double> values(static_cast<std::size_t>(v), 1.5);
    // Both steps pass 1 here, yet the second is read back below as step 2: its place in the set
    // follows from the order of the calls.
    set.step_record.write_quor_one_result(1, 0.0);
    // The index and the first field go before the block's header, because those two writes set
    // rcsr_record and field_record, which a reader gets back from the header. Written earlier, the
    // header would hold the previous step's records. The fields share their record number, so only
    // the last one passes true.
    b.write_sparse_index_quor_result_block(rows, pointers, v, 51);
    b.write_field_quor_result_block(values, v, 1, false);
    b.write_step_header_quor_result_block();
    b.write_field_quor_result_block(values, v, 2, false);
    b.write_field_quor_result_block(values, v, 3, true);
  };
  // 300 values of 4 bytes are 1200 bytes and take two records. The index adds one record for its
  // 51 pointers, so its next free record is 1 + 2 + 1 = 4, and that of the fields is 1 + 2 = 3.
  step(300);
  EXPECT_EQ(b.rcsr_record, 1);
  EXPECT_EQ(set.step_record.rcsr_next_record, 4);
  EXPECT_EQ(b.field_record, 1);
  EXPECT_EQ(set.step_record.field_next_record, 3);
  // 100 values fit into one record. The index moves from 4 past one record of rows and one of
  // pointers to 6, the fields from 3 to 4.
  step(100);
  EXPECT_EQ(b.rcsr_record, 4);
  EXPECT_EQ(set.step_record.rcsr_next_record, 6);
  EXPECT_EQ(b.field_record, 3);
  EXPECT_EQ(set.step_record.field_next_record, 4);

  // Index: step 1 rows in records 1-2, pointers at record 3 (204 bytes);
  // step 2 rows at record 4, pointers at record 5.
  const std::string rcsr = read_file(stem + ".RCSR");
  // The last record is not filled up: the pointers of step 2 begin at byte 4000 and end after 51 *
  // 4 = 204 bytes.
  EXPECT_EQ(rcsr.size(), 4000u + 204u);
  std::int32_t word = 0;
  std::memcpy(&word, rcsr.data() + 2000, 4);
  EXPECT_EQ(word, 1);  // cp(1) of step 1
  std::memcpy(&word, rcsr.data() + 2000 + 200, 4);
  // The last pointer is the number of values plus one, and it stands 50 * 4 = 200 bytes after the
  // first.
  EXPECT_EQ(word, 301);  // cp(51) of step 1
  std::memcpy(&word, rcsr.data() + 4000 + 200, 4);
  EXPECT_EQ(word, 101);  // cp(51) of step 2
  // Step 2 starts at record 3, which is byte 2000, and adds 100 floats.
  EXPECT_EQ(std::filesystem::file_size(stem + ".RVH"), 2000u + 400u);

  // The block record of step 2 addresses its entries.
  QUOR_RESULTS reader;
  reader.set_stem(stem);
  reader.read_step_header_quor_results(2);
  EXPECT_EQ(reader.block(1).field_record, 3);
  EXPECT_EQ(reader.block(1).rcsr_record, 4);
  EXPECT_EQ(reader.block(1).nb_values, 100);
  std::vector<float> qx(500), qy(500);
  reader.read_block_fields(1, results::select_discharges, qx, qy);
  EXPECT_EQ(qx[0], 1.5f);
  EXPECT_EQ(qx[1], 1.5f);  // rows 1 and 2 of each column are wet
  EXPECT_EQ(qx[2], 0.0f);
  // Row 2 of column 50, the last column: 49 whole columns of 10 rows come before it.
  EXPECT_EQ(qy[10 * 49 + 1], 1.5f);
  EXPECT_EQ(qy[2], 0.0f);
}

// The last argument of write_field_quor_result_block decides whether the next free record
// advances. With false, the fields of a step start at the same record in their separate files; the
// final field passes true, and only then does the following step get new records. Passing true too
// early would put the fields of one step at different records, although the block header keeps a
// single number.
TEST(ResultBlock, FieldWritesShareARecordAndOnlyRememberMovesOn) {
  TempDir dir;
  const std::string stem = dir / "sim";
  for (const int precision : {4, 8}) {
    SCOPED_TRACE(precision);
    QUOR_RESULTS set;
    set.init_quor_results(stem, 1, std::nullopt, precision);
    set.allocate_blocks_quor_results(1000, 1000);
    set.write_header_quor_results();
    // Both precisions use the same stem. This call empties the files, so the sizes checked below
    // count this round's writes alone.
    set.create_result_files_quor_results();
    QUOR_RESULT_BLOCK& b = set.block(1);
    const std::vector<double> values(250, 2.0);
    set.step_record.write_quor_one_result(1, 0.0);
    b.write_field_quor_result_block(values, 250, 1, false);
    b.write_field_quor_result_block(values, 250, 2, false);
    EXPECT_EQ(set.step_record.field_next_record, 1);
    b.write_field_quor_result_block(values, 250, 3, true);
    // 250 floats fill one record exactly; 250 doubles take two.
    EXPECT_EQ(set.step_record.field_next_record, precision == 4 ? 2 : 3);
    // Code 5 goes to .RH like code 1, into the records after it. That file therefore doubles, to
    // 2000 bytes for floats and 4000 for doubles, while .RUH keeps the single write of code 2.
    b.write_field_quor_result_block(values, 250, 5, true);
    EXPECT_EQ(b.field_record, precision == 4 ? 2 : 3);
    EXPECT_EQ(std::filesystem::file_size(stem + ".RH"), precision == 4 ? 2000u : 4000u);
    EXPECT_EQ(std::filesystem::file_size(stem + ".RUH"), precision == 4 ? 1000u : 2000u);
    // Codes naming no file, files never made, short arrays.
    EXPECT_THROW(b.write_field_quor_result_block(values, 250, 6, true), ArgumentError);
    EXPECT_THROW(b.write_field_quor_result_block(values, 250, 10, true), IoError);
    EXPECT_THROW(b.write_field_quor_result_block(values, 251, 1, true), ArgumentError);
    // A negative count counts as 0.
    b.write_field_quor_result_block(values, -5, 1, true);
    EXPECT_EQ(b.nb_values, 0);
  }
  // Index pointers land one record after 250 rows and two after 251.
  QUOR_RESULTS set;
  // Rows and pointers each start on a record of their own. 250 rows are exactly 1000 bytes, so the
  // pointers take record 2 and the next free one is 3. 251 rows need records 3 and 4, the pointers
  // go to 5 and the next is 6; the file ends 8 bytes into record 5, at 4008. Only the placement
  // matters here, so one pair of pointers serves both calls.
  set.init_quor_results(stem, 1);
  set.allocate_blocks_quor_results(1000, 1000);
  set.create_result_files_quor_results();
  const std::vector<std::int32_t> rows(251, 1), pointers = {1, 251};
  set.block(1).write_sparse_index_quor_result_block(rows, pointers, 250, 2);
  EXPECT_EQ(set.step_record.rcsr_next_record, 3);
  set.block(1).write_sparse_index_quor_result_block(rows, pointers, 251, 2);
  EXPECT_EQ(set.block(1).rcsr_record, 3);
  EXPECT_EQ(set.step_record.rcsr_next_record, 6);
  EXPECT_EQ(std::filesystem::file_size(stem + ".RCSR"), 4008u);
}

// Creating empties files that exist and makes no .RTE or .RZB for a set initialised this way.
// Deleting removes field files but keeps the index and the header.
TEST(ResultBlock, CreatingAndDeletingTheFieldFiles) {
  TempDir dir;
  const std::string stem = dir / "sim";
  QUOR_RESULTS set;
  set.init_quor_results(stem, 1);
  for (const char* ext : {".RCSR", ".RH", ".RUH", ".RVH", ".RTK"}) write_file(stem + ext, "old");
  set.create_result_files_quor_results();
  for (const char* ext : {".RCSR", ".RH", ".RUH", ".RVH", ".RTK"})
    EXPECT_EQ(std::filesystem::file_size(stem + ext), 0u) << ext;
  EXPECT_FALSE(std::filesystem::exists(stem + ".RTE"));
  EXPECT_FALSE(std::filesystem::exists(stem + ".RZB"));

  // One field file is taken away first, so the deletion also has to get past a file that does not
  // exist.
  std::filesystem::remove(stem + ".RUH");
  write_file(stem + ".HEAD", "h");
  set.delete_result_files_quor_results();
  for (const char* ext : {".RH", ".RVH", ".RTK"})
    EXPECT_FALSE(std::filesystem::exists(stem + ext)) << ext;
  EXPECT_TRUE(std::filesystem::exists(stem + ".RCSR"));
  EXPECT_TRUE(std::filesystem::exists(stem + ".HEAD"));
}

// A set made outside the library (tests/data/results/make_fixtures.py): one
// 3 x 2 block, two steps, precision 4.
TEST(ResultBlock, ReadsASetMadeElsewhere) {
  QUOR_RESULTS set;
  set.set_stem(std::string(VOROZO_TEST_DATA) + "/three_by_two");
  ASSERT_EQ(set.get_nb_steps_quor_results(), 2);
  set.read_step_header_quor_results(1);
  EXPECT_EQ(set.step_record.time, 0.5);
  QUOR_RESULT_BLOCK& b = set.block(1);
  b.read_sparse_index_quor_result_block();
  set.read_selector = results::select_depth;
  b.read_step_quor_result_block();
  EXPECT_THAT(b.field_1.values(), ElementsAre(0.5f, 0, 0.25f, 0, 1.0f, 0));
  // Column 1 owns entries 1 and 2, which are rows 1 and 3, and column 2 owns entry 3, row 2. This
  // puts 0.5, 0.25 and 1.0 at elements 0, 2 and 4 of the dense array. compressed_size is the
  // number of columns, one less than the number of pointers.
  EXPECT_THAT(b.sparse_sng.first_index, ElementsAre(1, 3, 2));
  EXPECT_THAT(b.sparse_sng.second_index, ElementsAre(1, 3, 4));
  EXPECT_EQ(b.sparse_sng.compressed_size, 2);

  // Discharges, then depth again: field_2 keeps qy.
  set.read_selector = results::select_discharges;
  b.read_step_quor_result_block();
  EXPECT_THAT(b.field_1.values(), ElementsAre(1.0f, 0, 2.0f, 0, 3.0f, 0));
  EXPECT_THAT(b.field_2.values(), ElementsAre(-1.0f, 0, -2.0f, 0, -3.0f, 0));
  set.read_selector = results::select_depth;
  b.read_step_quor_result_block();
  EXPECT_THAT(b.field_1.values(), ElementsAre(0.5f, 0, 0.25f, 0, 1.0f, 0));
  EXPECT_THAT(b.field_2.values(), ElementsAre(-1.0f, 0, -2.0f, 0, -3.0f, 0));

  // Step 2 has no stored cell: nothing is read and nothing changes.
  set.read_step_header_quor_results(2);
  EXPECT_EQ(set.block(1).nb_values, 0);
  QUOR_RESULT_BLOCK& dry = set.block(1);
  dry.read_sparse_index_quor_result_block();
  dry.read_step_quor_result_block();
  dry.read_step_fields_quor_result_block();
  // field_1 held the values of step 1 a few lines above. They must be gone by now, or a dry step
  // would show the depths of the step before it.
  EXPECT_FALSE(dry.field_1.allocated());
  EXPECT_FALSE(dry.field_3.allocated());
  EXPECT_TRUE(dry.sparse_sng.first_index.empty());
  // The caller's array, unlike the block's own, is filled even for a dry step: the sevens have to
  // become zeros.
  std::vector<float> h(6, 7.0f);
  set.read_block_fields(1, results::select_depth, h);
  EXPECT_THAT(h, ElementsAre(0, 0, 0, 0, 0, 0));
}

// The fixture's set written again through the one-call step writer gives
// the same bytes in every file.
TEST(ResultBlock, OneCallStepWriteGivesTheFilesMadeElsewhere) {
  TempDir dir;
  const std::string stem = dir.file("again");
  QUOR_RESULTS set;
  set.init_quor_results(stem, 1);
  set.allocate_blocks_quor_results(1000, 1000);
  set.block(1).set_geometry_quor_result_block(3, 2, 1.0f, 1.0f, 0.0f, 0.0f);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  // A dry step still needs nby + 1 pointers. With {1, 1, 1} both columns begin and end at entry 1,
  // so no value belongs to them, and the rows and fields may be empty.
  const std::vector<std::int32_t> rows = {1, 3, 2}, pointers = {1, 3, 4}, dry = {1, 1, 1};
  const std::vector<double> h = {0.5, 0.25, 1.0}, qx = {1, 2, 3}, qy = {-1, -2, -3};
  set.step_record.write_quor_one_result(1, 0.5);
  set.block(1).write_step_quor_result_block(rows, pointers, h, qx, qy);
  set.step_record.write_quor_one_result(2, 1.5);
  set.block(1).write_step_quor_result_block({}, dry, {}, {}, {});
  const std::string fixture = std::string(VOROZO_TEST_DATA) + "/three_by_two";
  for (const char* extension : {".HEAD", ".RCSR", ".RH", ".RUH", ".RVH"}) {
    SCOPED_TRACE(extension);
    EXPECT_EQ(read_file(stem + extension), read_file(fixture + extension));
  }
  // Arrays shorter than the step are refused before anything is written.
  const std::string before = read_file(stem + ".RCSR");
  set.step_record.write_quor_one_result(3, 2.5);
  // The first call lacks qy. The second gives two pointers where a block of two columns needs
  // three.
  EXPECT_THROW(set.block(1).write_step_quor_result_block(rows, pointers, h, qx, {}), ArgumentError);
  EXPECT_THROW(
      set.block(1).write_step_quor_result_block(rows, std::vector<std::int32_t>{1, 3}, h, qx, qy),
      ArgumentError);
  EXPECT_EQ(read_file(stem + ".RCSR"), before);
}

// Windows of the fixture's block read in one call per step, against the
// dense block the fixture describes.
TEST(ResultBlock, WindowReadOfAStepGivesTheWindowOfTheBlock) {
  QUOR_RESULTS set;
  set.set_stem(std::string(VOROZO_TEST_DATA) + "/three_by_two");
  // One line for each quantity (depth, qx, qy), with the cells of step 1 in column order: cell i,
  // j is element i + 3 * j.
  const float full[3][6] = {
      {0.5f, 0, 0.25f, 0, 1.0f, 0}, {1.0f, 0, 2.0f, 0, 3.0f, 0}, {-1.0f, 0, -2.0f, 0, -3.0f, 0}};
  struct Case {
    std::int32_t step, nbx, nby;
  };
  // Besides ordinary windows, the cases take empty ones, which are valid and read nothing into
  // empty arrays, the dry step 2, and step -1, which stands for the last step and is reported back
  // as 2.
  const Case cases[] = {{1, 3, 2}, {1, 2, 2}, {1, 3, 1}, {1, 1, 2},
                        {1, 0, 2}, {1, 2, 0}, {2, 3, 2}, {-1, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "step " << c.step << ", " << c.nbx << " x " << c.nby);
    const std::size_t n = static_cast<std::size_t>(c.nbx * c.nby);
    std::vector<float> out[3] = {std::vector<float>(n, 9.0f), std::vector<float>(n, 9.0f),
                                 std::vector<float>(n, 9.0f)};
    const std::int32_t read =
        set.read_step_depth_and_discharges(c.step, 1, c.nbx, c.nby, out[0], out[1], out[2]);
    EXPECT_EQ(read, c.step == -1 ? 2 : c.step);
    EXPECT_EQ(set.current_step, read);
    for (int q = 0; q < 3; ++q)
      for (std::int32_t j = 0; j < c.nby; ++j)
        for (std::int32_t i = 0; i < c.nbx; ++i)
          EXPECT_EQ(out[q][static_cast<std::size_t>(i + j * c.nbx)],
                    read == 1 ? full[q][i + 3 * j] : 0.0f)
              << "quantity " << q << ", cell " << i + 1 << ", " << j + 1;
  }
  std::vector<float> a(12), b(12), c(12);
  // A negative product is clamped to 0 because it would turn into a huge size when cast, and
  // first(n) would then run past the 12 elements. With the clamp, the refusal comes from the call
  // under test. The largest window tried, 3 x 3, needs 9 elements.
  const auto window = [&](std::int32_t step, std::int32_t k, std::int32_t nbx, std::int32_t nby) {
    const auto n = static_cast<std::size_t>(std::max(nbx * nby, 0));
    set.read_step_depth_and_discharges(step, k, nbx, nby, std::span(a).first(n),
                                       std::span(b).first(n), std::span(c).first(n));
  };
  EXPECT_THROW(window(1, 1, 4, 2), ArgumentError);
  EXPECT_THROW(window(1, 1, 3, 3), ArgumentError);
  EXPECT_THROW(window(1, 1, -1, 2), ArgumentError);
  // The set has steps 1 and 2 and a single block, so step 3, step 0 and block 2 do not exist.
  EXPECT_THROW(window(3, 1, 1, 1), ArgumentError);
  EXPECT_THROW(window(0, 1, 1, 1), ArgumentError);
  EXPECT_THROW(window(1, 2, 1, 1), ArgumentError);
  // Arrays that are too long are refused as well: these have 12 elements for a window of 4 cells.
  EXPECT_THROW(set.read_step_depth_and_discharges(1, 1, 2, 2, a, b, c), ArgumentError);
  set.set_stem(std::string(VOROZO_TEST_DATA) + "/no_such_set");
  EXPECT_THROW(window(1, 1, 1, 1), ArgumentError);
}

// Hand-picked values at the edges of the derived quantities, both paths.
TEST(ResultBlock, DerivedQuantitiesAtTheirEdges) {
  for (const int precision : {4, 8}) {
    SCOPED_TRACE(precision);
    TempDir dir;
    const std::string stem = dir / "sim";
    test::SetLayout layout;
    layout.precision = precision;
    layout.turbulence = true;
    layout.blocks.push_back({6, 1});
    // Six stored cells in one column, each position of the arrays being one cell. Cell 1 has zero
    // depth, cell 2 a negative depth, zero epsilon and hc exactly at its limit, cell 3 epsilon
    // exactly at its limit, and cell 4 a zero hc and an epsilon below the limit.
    BlockStep s;
    s.rows = {1, 2, 3, 4, 5, 6};
    s.pointers = {1, 7};
    s.h = {0.0, -0.5, 2.0, 1e-3, 4.0, 0.0};
    s.qx = {3.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    s.qy = {-3.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    s.k = {1.0, 2.0, 1.0, 1.0, 1.0, 1.0};
    s.eps = {1.0, 0.0, 1e-9, 1e-10, 1.0, 1.0};
    s.hc = {1.0, 1e-4, 2e-4, 0.0, 1.0, 1.0};
    s.lset = {0, 0, 0, 0, 0, 0};
    layout.steps.push_back({s});
    test::write_set(stem, layout);
    test::write_extra_files(stem, test::layout_set(layout));
    QUOR_RESULTS set;
    set.set_stem(stem);
    set.read_step_header_quor_results(1);
    std::vector<float> a(6), b(6);
    // A zero depth leaves the discharge; a negative one divides (selector 3)
    // or counts as 1 (selector 14).
    set.read_block_fields(1, results::select_velocities, a, b);
    EXPECT_EQ(a[0], 3.0f);
    EXPECT_EQ(b[0], -3.0f);
    EXPECT_EQ(a[1], -2.0f);
    EXPECT_EQ(a[2], 0.5f);
    set.read_block_fields(1, results::select_bounded_velocities, a, b);
    EXPECT_EQ(a[0], 3.0f);
    EXPECT_EQ(a[1], 1.0f);
    EXPECT_EQ(a[2], 0.5f);
    // h / hc only where hc > 1e-4.
    set.read_block_fields(1, results::select_depth_over_hc, a);
    // hc of cell 2 equals the limit and does not exceed it, so h comes back undivided.
    EXPECT_EQ(a[1], -0.5f);
    // 2e-4 is a different number as a float and as a double, so the quotient is formed in the
    // precision of the set and narrowed last, as read_block_fields does.
    EXPECT_EQ(a[2],
              precision == 4 ? static_cast<float>(2.0f / 2e-4f) : static_cast<float>(2.0 / 2e-4));
    EXPECT_EQ(a[3], 1e-3f);
    // 0.09 k^2 / epsilon; 0 below epsilon 1e-9; the factor is the float 0.09.
    set.read_block_fields(1, results::select_turbulent_viscosity, a);
    EXPECT_EQ(a[0], 0.09f);
    // Epsilon is 0 in this cell; the threshold catches it before the division.
    EXPECT_EQ(a[1], 0.0f);
    // 1e-9 as a float is just below 1e-9; as a double it is 1e-9 itself.
    if (precision == 4) {
      EXPECT_EQ(a[2], 0.0f);
    } else {
      EXPECT_EQ(a[2], static_cast<float>(static_cast<double>(0.09f) / 1e-9));
    }
    EXPECT_EQ(a[3], 0.0f);
    // Selectors that read nothing give zeros.
    for (const int selector : {4, 5, 6, 7, 8, 15, 0, 17, -1}) {
      // Refilled before each read, since zeros left by the previous selector would hide a call
      // that writes nothing.
      std::fill(a.begin(), a.end(), 9.0f);
      set.read_block_fields(1, selector, a);
      EXPECT_THAT(a, ElementsAre(0, 0, 0, 0, 0, 0)) << selector;
      // A second array given to a selector without a second quantity is left alone.
      std::fill(a.begin(), a.end(), 9.0f);
      std::fill(b.begin(), b.end(), 7.0f);
      set.read_block_fields(1, selector, a, b);
      EXPECT_THAT(a, ElementsAre(0, 0, 0, 0, 0, 0)) << selector;
      EXPECT_THAT(b, ElementsAre(7, 7, 7, 7, 7, 7)) << selector;
      // The same selectors through the block's own readers: they must also produce zeros of full
      // size and not keep an earlier field.
      set.read_selector = selector;
      set.block(1).read_step_quor_result_block();
      set.block(1).read_step_fields_quor_result_block();
      if (precision == 4) {
        EXPECT_THAT(set.block(1).field_1.values(), ElementsAre(0, 0, 0, 0, 0, 0));
      } else {
        EXPECT_THAT(set.block(1).field_4.values(), ElementsAre(0, 0, 0, 0, 0, 0));
      }
      EXPECT_THAT(set.block(1).field_3.values(), ElementsAre(0, 0, 0, 0, 0, 0));
    }
    // Arrays of the wrong size are refused before anything is read.
    std::vector<float> small(5);
    // The block has 6 cells. The size is checked for the first array and for the second, and the
    // last call names a block the set does not have.
    EXPECT_THROW(set.read_block_fields(1, 1, small), ArgumentError);
    EXPECT_THROW(set.read_block_fields(1, 2, a, small), ArgumentError);
    EXPECT_THROW(set.read_block_fields(2, 1, a), ArgumentError);
  }
}

// field_3 takes its size from the step just loaded, one row for each of its values, so moving to
// another step must reshape it. No index is read here because the compressed reader does not need
// one. Element (1, 2), counted from 1, is the first stored value of the second quantity.
TEST(ResultBlock, CompressedFieldsFollowTheShapeOfTheStep) {
  TempDir dir;
  const std::string stem = dir / "sim";
  const test::SetLayout layout = layout_of(1, 4, 2, false, 5);
  test::write_set(stem, layout);
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.read_selector = results::select_discharges;
  for (int n = 1; n <= 2; ++n) {
    set.read_step_header_quor_results(n);
    QUOR_RESULT_BLOCK& b = set.block(1);
    b.read_step_fields_quor_result_block();
    EXPECT_EQ(b.field_3.rows(), layout.steps[n - 1][0].values());
    EXPECT_EQ(b.field_3.cols(), 2);
    EXPECT_EQ(b.field_3(1, 2), static_cast<float>(layout.steps[n - 1][0].qy[0]));
  }
}

// A translation, a block's cell size or origin that is not a finite number
// places no cell: the header file is refused where it gives one.
TEST(ResultBlock, PlacesThatAreNotFiniteAreRefused) {
  const std::string fixture = std::string(VOROZO_TEST_DATA) + "/three_by_two";
  std::int64_t block = 0;  // the 0-based offset of step 1's block record
  {
    QUOR_RESULTS set;
    set.set_stem(fixture);
    set.read_step_header_quor_results(1);
    // head_position counts bytes from 1, hence the - 1. Taking the place from a reader keeps the
    // block offsets in the cases correct if the fixture's header changes in length.
    block = set.block(1).head_position - 1;
  }
  struct Case {
    const char* name;
    std::int64_t offset;
    bool real8;
    double value;
    const char* says;
  };
  const Case cases[] = {
      {"an infinite x translation", 20, true, INFINITY, "the x translation is not a finite"},
      {"a NaN y translation", 28, true, NAN, "the y translation is not a finite"},
      {"a block dx past the largest real", block + 28, false, INFINITY, "dx is not a finite"},
      {"a NaN block origin", block + 40, false, NAN, "the y origin is not a finite"},
  };
  const std::string head = read_file(fixture + ".HEAD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = head;
    auto* at = reinterpret_cast<unsigned char*>(bytes.data()) + c.offset;
    // The translations are 8-byte reals and the block's sizes and origins 4-byte ones. Storing the
    // wrong width would spoil the neighbouring value or leave half of the old one.
    if (c.real8) {
      binary::store(at, c.value);
    } else {
      binary::store(at, static_cast<float>(c.value));
    }
    // The target's first byte: 0 replaces the header file.
    test::expect_seed("results_set_fuzz", c.name, std::string(1, '\0') + bytes);
    TempDir dir;
    // The other files are copied unchanged, so that the header is the only one at fault.
    for (const char* extension : {".RCSR", ".RH", ".RUH", ".RVH"}) {
      write_file(dir / "sim" + extension, read_file(fixture + extension));
    }
    write_file(dir / "sim.HEAD", bytes);
    QUOR_RESULTS set;
    set.set_stem(dir / "sim");
    try {
      // Both calls stand inside the try, so it does not matter which of them meets the bad value.
      set.get_nb_steps_quor_results();
      set.read_step_header_quor_results(1);
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), dir / "sim.HEAD");
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
    }
  }
}

// Corrupted sets: each is the library's error naming the file.
TEST(ResultBlock, CorruptedSetsAreRefused) {
  TempDir dir;
  const std::string stem = dir / "sim";
  test::SetLayout layout;
  layout.blocks.push_back({3, 2});
  BlockStep s;
  s.rows = {1, 3, 2};
  s.pointers = {1, 3, 4};
  s.h = {0.5, 0.25, 1.0};
  s.qx = s.h;
  s.qy = s.h;
  layout.steps.push_back({s});
  test::write_set(stem, layout);
  // The intact contents are kept in memory so that each case can start from them again.
  const std::string rcsr = read_file(stem + ".RCSR");
  const std::string rh = read_file(stem + ".RH");
  // Rows at bytes 0..11, pointers at 12..23 (records of 1000 bytes: 1000..).
  struct Case {
    const char* name;
    const char* extension;
    std::int64_t offset;  // -1: cut the file to `value` bytes
    std::int32_t value;
    bool content_error;  // FileContentError, else IoError
  };
  // The second pointer set to 5 gives 1, 5, 4, which decreases. The last one should be 4 for three
  // values. Cutting the index at 1010 bytes ends it inside the third pointer, at bytes 1008 to
  // 1011, and 10 bytes of depths stop inside the third of three floats.
  const Case cases[] = {
      {"row index above nbx", ".RCSR", 4, 4, true},
      {"row index zero", ".RCSR", 8, 0, true},
      {"row index negative", ".RCSR", 0, -1, true},
      {"pointers decreasing", ".RCSR", 1004, 5, true},
      {"first pointer not 1", ".RCSR", 1000, 2, true},
      {"last pointer not V + 1", ".RCSR", 1008, 5, true},
      {"index file truncated", ".RCSR", -1, 1010, false},
      {"field file truncated", ".RH", -1, 10, false},
      {"field file empty", ".RH", -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = std::string(c.extension) == ".RCSR" ? rcsr : rh;
    if (c.offset < 0)
      bytes.resize(static_cast<std::size_t>(c.value));
    else
      std::memcpy(bytes.data() + c.offset, &c.value, 4);
    write_file(stem + c.extension, bytes);
    QUOR_RESULTS set;
    set.set_stem(stem);
    // Stands outside check because it has to succeed: the header file is intact, and the damage
    // shows only when the index or a field is read.
    set.read_step_header_quor_results(1);
    const std::string file = stem + c.extension;
    // Runs one read and requires an error of the kind the case announces, naming the damaged file.
    // Bad content and a file that ends too early are told apart by type; an exception of another
    // type escapes and fails the test.
    const auto check = [&](const std::function<void()>& read) {
      try {
        read();
        ADD_FAILURE() << "no error";
      } catch (const FileContentError& e) {
        EXPECT_TRUE(c.content_error);
        EXPECT_EQ(e.file(), file);
      } catch (const IoError& e) {
        EXPECT_FALSE(c.content_error);
        EXPECT_EQ(e.file(), file);
      }
    };
    std::vector<float> h(6), qx(6), qy(6);
    check([&] { set.read_block_fields(1, results::select_depth, h); });
    check([&] { set.read_depth_and_discharges(1, h, qx, qy); });
    // For a damaged index the first call already throws; for a damaged depth file the index is
    // read and the second call throws.
    check([&] {
      set.block(1).read_sparse_index_quor_result_block();
      set.read_selector = results::select_depth;
      set.block(1).read_step_quor_result_block();
    });
    // Nothing half-made is left behind.
    EXPECT_FALSE(set.block(1).field_1.allocated());
    // The compressed reader needs no index: only a bad field file stops it.
    set.read_selector = results::select_depth;
    if (std::string(c.extension) == ".RH") {
      check([&] { set.block(1).read_step_fields_quor_result_block(); });
      EXPECT_FALSE(set.block(1).field_3.allocated());
    } else {
      // A damaged index does not matter here, and the second stored depth comes back.
      set.block(1).read_step_fields_quor_result_block();
      EXPECT_EQ(set.block(1).field_3(2, 1), 0.25f);
    }
    // Both files are put back whichever was damaged, or the next case would meet two faults and
    // could name the wrong file.
    write_file(stem + ".RCSR", rcsr);
    write_file(stem + ".RH", rh);
  }
  // A field file that is missing.
  std::filesystem::remove(stem + ".RVH");
  // Selector 2 needs qy from the removed file. The index and the other fields are whole again, so
  // the missing file is the only cause of the error.
  QUOR_RESULTS set;
  set.set_stem(stem);
  set.read_step_header_quor_results(1);
  std::vector<float> a(6), b(6);
  EXPECT_THROW(set.read_block_fields(1, results::select_discharges, a, b), IoError);
}

}  // namespace
}  // namespace vorozo
