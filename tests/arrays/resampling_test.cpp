/*
 * Checks how an array is resampled onto a grid of other cell sizes. Each test builds a source with
 * make_source, whose values tell the cells apart, may deselect some cells in its mask, and
 * compares the receiver's values in storage order. A receiver without values gets its grid from
 * the source and the cell sizes passed in. One that was initialised keeps its grid, and cells that
 * no selected source cell reaches keep their old value, which is why the tests fill receivers with
 * a marker first.
 */
#include "arrays/resampling.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/grid_support.hpp"

namespace vorozo {
namespace {

// nx x ny cells of size d from (ox, oy) translated by (tx, ty); cell (i, j)
// holds 10 i + j.
void make_source(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny, double d, double ox = 0.0,
                 double oy = 0.0, double tx = 0.0, double ty = 0.0) {
  a.init_real_2d(test::grid_header({.nbx = nx,
                                    .nby = ny,
                                    .dx = d,
                                    .dy = d,
                                    .origx = ox,
                                    .origy = oy,
                                    .translx = tx,
                                    .transly = ty}));
  // With fewer than ten rows the tens give the column and the last digit the row, so a mean shows
  // which cells went into it.
  for (std::int32_t j = 1; j <= ny; ++j)
    for (std::int32_t i = 1; i <= nx; ++i) a.value(i, j) = static_cast<float>(10 * i + j);
}

// Copies in storage order, x fastest and row 1 first, so expected lists start with the row of
// lowest y.
template <class A>
std::vector<typename A::value_type> values(const A& a) {
  return {a.values.begin(), a.values.end()};
}

TEST(Resampling, ADerivedGridTakesTheBlockMeans) {
  QUOR_REAL_2D s;
  make_source(s, 4, 4, 1.0, 10.0, 20.0, 1000.0, 2000.0);
  // The first block holds 11, 21, 12 and 22, mean 16.5. One block further in x adds 20, one
  // further in y adds 2.
  const std::vector<float> means = {16.5F, 36.5F, 18.5F, 38.5F};
  for (const bool absolute : {true, false}) {
    QUOR_REAL_2D r;
    if (absolute) {
      r.rebin_array_real_2d(s, 2.0);
    } else {
      // With false the translation stays in its own fields; by default it is folded into the
      // origin, 10 + 1000 = 1010, and zeroed. The means are the same either way.
      r.rebin_array_real_2d(s, 2.0, std::nullopt, false);
    }
    EXPECT_EQ(r.type_code, 1);
    EXPECT_EQ(r.nbx, 2);
    EXPECT_EQ(r.nby, 2);
    EXPECT_EQ(r.dx, 2.0);
    EXPECT_EQ(r.dy, 2.0);
    EXPECT_EQ(r.origx, absolute ? 1010.0 : 10.0);
    EXPECT_EQ(r.origy, absolute ? 2020.0 : 20.0);
    EXPECT_EQ(r.translx, absolute ? 0.0 : 1000.0);
    EXPECT_EQ(r.transly, absolute ? 0.0 : 2000.0);
    EXPECT_EQ(values(r), means) << absolute;
  }
  EXPECT_TRUE(s.mask.has_value());  // given one, every cell selected
  EXPECT_EQ(std::count(s.mask->data(), s.mask->data() + s.mask->size(), mask_selected), 16);
}

TEST(Resampling, APartialLastColumnIsDropped) {
  QUOR_REAL_2D s, r;
  make_source(s, 5, 2, 1.0);
  r.rebin_array_real_2d(s, 2.0, 2.0);
  EXPECT_EQ(r.nbx, 2);
  EXPECT_EQ(r.nby, 1);
  // Column 5 (51 and 52) fills half a cell of 2, so it neither makes a third column nor enters the
  // second mean.
  EXPECT_EQ(values(r), (std::vector<float>{16.5F, 36.5F}));
}

TEST(Resampling, EqualAndCoarserSourcesAreCopied) {
  QUOR_REAL_2D s;
  make_source(s, 2, 2, 1.0);
  test::select_all_but(s, {{2, 1}});
  QUOR_REAL_2D same;
  same.init_real_2d(test::grid_header({.nbx = 2, .nby = 2, .dx = 1, .dy = 1}));
  std::fill(same.values.begin(), same.values.end(), 7.0F);
  same.rebin_array_real_2d(s, 5.0, 5.0, false);  // a grid with values keeps it
  EXPECT_EQ(same.dx, 1.0);
  // Cell (2, 1) is deselected in the source, so the receiver's 7 stays where a plain copy would
  // give 21.
  EXPECT_EQ(values(same), (std::vector<float>{11.0F, 7.0F, 12.0F, 22.0F}));

  QUOR_REAL_2D coarse, fine;
  make_source(coarse, 2, 1, 2.0);
  // Without a dy the cell height follows dx: 4 x 2 units give 4 x 2 cells, and each source value
  // lands in four of them.
  fine.rebin_array_real_2d(coarse, 1.0);
  EXPECT_EQ(fine.nbx, 4);
  EXPECT_EQ(fine.nby, 2);
  EXPECT_EQ(values(fine), (std::vector<float>{11, 11, 21, 21, 11, 11, 21, 21}));
}

TEST(Resampling, GroupsStartOnTheReceiversCellEdges) {
  // Source from x = 11, receiver cells of 2 from 0: the groups are the
  // source cells over [12, 14], [14, 16] and the last cell alone.
  QUOR_REAL_2D s, r;
  make_source(s, 6, 2, 1.0, 11.0, 0.0);
  r.init_real_2d(test::grid_header({.nbx = 10, .nby = 1, .dx = 2, .dy = 2}));
  std::fill(r.values.begin(), r.values.end(), -1.0F);
  r.rebin_array_real_2d(s);
  // Source cell 1 lies over [11, 12], before the first receiver edge inside the source, and is
  // left out: receiver cell 6 keeps -1. Cells 2 and 3 give (21 + 31 + 22 + 32) / 4 = 26.5.
  EXPECT_EQ(values(r), (std::vector<float>{-1, -1, -1, -1, -1, -1, 26.5F, 46.5F, 61.5F, -1}));
}

TEST(Resampling, AGroupWithoutSelectedCellsWritesNothing) {
  QUOR_REAL_2D s, r;
  make_source(s, 4, 2, 1.0);
  test::select_all_but(s, {{1, 1}, {2, 1}, {1, 2}, {2, 2}});
  r.init_real_2d(test::grid_header({.nbx = 2, .nby = 1, .dx = 2, .dy = 2}));
  std::fill(r.values.begin(), r.values.end(), 3.0F);
  r.rebin_array_real_2d(s);
  EXPECT_EQ(values(r), (std::vector<float>{3.0F, 36.5F}));
}

TEST(Resampling, OtherRatiosTakeTheAreaWeightedMean) {
  // 1 onto 1.5: receiver cell (1, 1) covers cell 1 whole and half of cell 2
  // in each direction.
  QUOR_REAL_2D s, r;
  make_source(s, 3, 3, 1.0);
  test::select_all_but(s, {{3, 3}});
  r.init_real_2d(test::grid_header({.nbx = 3, .nby = 2, .dx = 1.5, .dy = 1.5}));
  std::fill(r.values.begin(), r.values.end(), 9.0F);
  r.rebin_array_real_2d(s);
  const float first = (11 * 1.0F + 21 * 0.5F + 12 * 0.5F + 22 * 0.25F) / 2.25F;
  EXPECT_FLOAT_EQ(r.value(1, 1), first);
  // Cell 33 would weigh 1 but is deselected, so the divisor is the selected weight, 0.25 + 0.5 +
  // 0.5 = 1.25, and not 2.25.
  EXPECT_FLOAT_EQ(r.value(2, 2), (22 * 0.25F + 32 * 0.5F + 23 * 0.5F) / 1.25F);
  EXPECT_EQ(r.value(3, 1), 9.0F);  // beyond the source: kept
  // Finer in x, coarser in y: the ratio of y is not whole.
  QUOR_REAL_2D tall, t;
  make_source(tall, 4, 1, 1.0);
  // The single row becomes 3 high, so receiver rows of 1 give nby 3, each repeating the x means 16
  // and 36.
  tall.dy = 3.0;
  t.rebin_array_real_2d(tall, 2.0, 1.0);
  EXPECT_EQ(t.nbx, 2);
  EXPECT_EQ(t.nby, 3);
  EXPECT_EQ(values(t), (std::vector<float>{16, 36, 16, 36, 16, 36}));
}

TEST(Resampling, OverlappingBlocksTheLaterWins) {
  QUOR_REAL_MB_2D s;
  s.nb_blocks = 2;
  // The call takes no count, so nb_blocks has to be set before it.
  s.allocate_blocks_array();
  s.origx = 100.0;
  s.translx = 1000.0;
  make_source(*s.block(1), 4, 2, 1.0, 0.0, 0.0);
  make_source(*s.block(2), 2, 2, 1.0, 2.0, 0.0);
  for (std::int32_t j = 1; j <= 2; ++j)
    for (std::int32_t i = 1; i <= 2; ++i) s.block(2)->value(i, j) = 99.0F;
  test::select_all_but(*s.block(2), {{2, 2}});
  QUOR_REAL_2D r;
  r.rebin_array_real_2d(s, 1.0);
  // The origin and translation of the whole array are added to the block's own origin: 100 + 1000
  // + 0.
  EXPECT_EQ(r.origx, 1100.0);
  EXPECT_EQ(r.nbx, 4);
  // Block 2 covers columns 3 and 4. Its deselected cell (2, 2) lets the 42 of block 1 show
  // through.
  EXPECT_EQ(values(r), (std::vector<float>{11, 21, 99, 99, 12, 22, 99, 42}));
}

TEST(Resampling, NothingToResampleOnlySetsTheKind) {
  QUOR_REAL_MB_2D no_blocks;
  QUOR_INTEGER_2D other;
  other.init_integer_2d(test::grid_header({.nbx = 2, .nby = 2, .dx = 1, .dy = 1}));
  QUOR_REAL_2D single;
  make_source(single, 2, 2, 1.0);
  struct Case {
    const char* what;
    // Not owned: points at the locals above, which outlive the loop.
    QUOR_ARRAY* source;
    std::optional<double> dx;
  };
  for (const Case& c : std::vector<Case>{{"no blocks", &no_blocks, 1.0},
                                         {"another kind", &other, 1.0},
                                         {"no cell size", &single, std::nullopt}}) {
    QUOR_DOUBLE_2D r;
    r.rebin_array_double_2d(*c.source, c.dx);
    EXPECT_EQ(r.type_code, 2) << c.what;
    EXPECT_EQ(r.nbx, 0) << c.what;
    EXPECT_EQ(r.dx, 0.0) << c.what;
    EXPECT_FALSE(r.values.allocated()) << c.what;
  }
}

TEST(Resampling, DoubleReceiversKeepTheMeansInEightBytes) {
  QUOR_REAL_2D s;
  make_source(s, 3, 1, 1.0);
  s.value(1, 1) = 0.1F;
  s.value(2, 1) = 0.2F;
  s.value(3, 1) = 0.4F;
  QUOR_DOUBLE_2D r;
  r.init_double_2d(test::grid_header({.nbx = 1, .nby = 1, .dx = 3, .dy = 1}));
  r.rebin_array_double_2d(s);
  // Compared exactly, so the sum must be formed in double from the widened floats; a mean rounded
  // to float would differ.
  EXPECT_EQ(r.value(1, 1), (double{0.1F} + double{0.2F} + double{0.4F}) / 3.0);
}

TEST(Resampling, CellSizesThatCannotBeUsedAreRefused) {
  QUOR_REAL_2D s;
  make_source(s, 2, 2, 1.0);
  struct Case {
    std::optional<double> dx, dy;
  };
  for (const Case& c : std::vector<Case>{{0.0, {}}, {-1.0, {}}, {1.0, 0.0}, {{}, 1.0}}) {
    QUOR_REAL_2D r;
    EXPECT_THROW(r.rebin_array_real_2d(s, c.dx, c.dy), ArgumentError);
    // The refusal comes before the kind is set, unlike the calls with nothing to resample, which
    // do set it.
    EXPECT_EQ(r.type_code, 0);
    EXPECT_FALSE(r.values.allocated());
  }
}

}  // namespace
}  // namespace vorozo
