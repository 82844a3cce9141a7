/*
 * Checks the operations that take a rectangle or a second grid and work out which cells of an
 * array it covers: index boxes, copied sub-arrays, crops and included areas, with transposition,
 * global headers of blocks, slot 49 and mask allocation beside them. The grids come from two small
 * builders, and the cell values encode their own indices, so a copy shifted by one cell or with
 * its axes swapped gives a wrong number. Indices are 1-based and inclusive throughout. Tests that
 * expect a console message install a recorder before the call and compare the whole transcript.
 */
#include "arrays/sub_arrays.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using Box = std::array<std::int32_t, 4>;

// One spacing d serves both axes, so cells are square unless a test changes dx or dy afterwards.
// Fields not named here, nbz among them, keep their defaults.
HEADER_QUOR_GENERIC window_grid(std::int32_t n, std::int32_t m, double d, double ox, double oy,
                                double tx = 0.0, double ty = 0.0) {
  return test::grid_header({.nbx = n,
                            .nby = m,
                            .dx = d,
                            .dy = d,
                            .origx = ox,
                            .origy = oy,
                            .translx = tx,
                            .transly = ty});
}

// n x m cells of size d from (ox, oy), cell (i, j) holding 100 i + j.
void make_grid(QUOR_REAL_2D& a, std::int32_t n, std::int32_t m, double d = 1.0, double ox = 0.0,
               double oy = 0.0) {
  a.init_real_2d(window_grid(n, m, d, ox, oy));
  // No grid here has 100 rows, so each cell's number is unique, and such small whole numbers are
  // exact in a float, which lets the tests compare with plain equality.
  for (std::int32_t j = 1; j <= m; ++j)
    for (std::int32_t i = 1; i <= n; ++i) a.value(i, j) = static_cast<float>(100 * i + j);
}

// A rectangle passed as a header: dx and dy hold its whole width and height, not a cell size, and
// the cell counts stay at their defaults. The right edge is therefore origx + dx.
HEADER_QUOR_GENERIC window_of(double x0, double y0, double w, double h) {
  HEADER_QUOR_GENERIC r;
  r.origx = x0;
  r.origy = y0;
  r.dx = w;
  r.dy = h;
  return r;
}

// ---- Index boxes ----------------------------------------------------------------------------

TEST(IndexBox, CellsWhoseInteriorTheRectangleMeets) {
  QUOR_REAL_2D a;
  make_grid(a, 10, 10);
  struct Case {
    double x0, x1;
    std::int32_t i1, i2;
  };
  // Cell i covers i - 1 to i on this grid, so 2.0 to 5.0 is cells 3 to 5. An edge less than 1e-6
  // past a cell edge counts as lying on it; at 2e-6 past, the neighbouring cell is taken in. An
  // empty range has its last index one below its first, as in 5, 4.
  const std::vector<Case> cases = {
      {2.0, 5.0, 3, 5},              // edges on cell edges
      {1.9999995, 5.0000005, 3, 5},  // within 1e-6 of them
      {1.999998, 5.000002, 2, 6},    // beyond it
      {2.5, 2.7, 3, 3},              // inside one cell
      {0.0, 10.0, 1, 10},            // the whole extent
      {-9e-7, 10.0000009, 1, 10},    // overhanging by less than 1e-6
      {4.0, 4.0, 5, 4},              // no width, on an edge: empty
  };
  for (const Case& c : cases) {
    // The filler is no valid index, so a bound left unwritten shows, also in the empty case.
    Box box = {-7, -7, -7, -7};
    // The y range is the same in each case: 3.0 to 7.0 covers rows 4 to 7.
    a.get_submatrix_indices_array(box, window_of(c.x0, 3.0, c.x1 - c.x0, 4.0));
    EXPECT_EQ(box, (Box{c.i1, c.i2, 4, 7})) << c.x0 << " to " << c.x1;
  }
}

TEST(IndexBox, ARectangleLeavingTheArraySaysSoAndLeavesTheBox) {
  // The recorder is declared before the scope that refers to it, so it is destroyed after it.
  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  QUOR_REAL_2D a;
  // The array spans 5 to 15 in x and -5 to 5 in y; the first four rectangles each pass one of
  // these sides by 2e-6.
  make_grid(a, 10, 10, 1.0, 5.0, -5.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The NaN origin needs its own case: comparisons such as x < left are false for NaN, so a check
  // that only looks for a side being passed would let it through.
  const std::vector<HEADER_QUOR_GENERIC> outside = {
      window_of(4.999998, 0.0, 1.0, 1.0),  // left by more than 1e-6
      window_of(6.0, -5.000002, 1.0, 1.0),
      window_of(6.0, 0.0, 9.000002, 1.0),  // right edge beyond 15
      window_of(6.0, 0.0, 1.0, 5.000002),  // top beyond 5
      window_of(nan, 0.0, 1.0, 1.0),
  };
  for (const HEADER_QUOR_GENERIC& r : outside) {
    // The box passed in is already empty on both axes, so a caller that starts from it has no
    // cells to visit after a refusal.
    Box box = {1, 0, 1, 0};
    a.get_submatrix_indices_array(box, r);
    EXPECT_EQ(box, (Box{1, 0, 1, 0})) << r.origx << ", " << r.origy;
  }
  // One message per refused rectangle, and nothing else on the console.
  std::string expected;
  for (std::size_t n = 0; n < outside.size(); ++n)
    expected += "sous-matrice en dehors de la matrice\n";
  EXPECT_EQ(recorded.transcript(), expected);
}

// ---- Sub-arrays ---------------------------------------------------------------------------

TEST(SubArray, HoldsTheCellsUnderTheRectangleAllSelectedWithoutASourceMask) {
  QUOR_REAL_2D a;
  make_grid(a, 10, 10);
  a.set_translation_array(-1000.0, -2000.0);  // origin (1000, 2000) locally
  // The window is in local coordinates: 1002 is two cells right of the origin 1000, giving columns
  // 3 to 5, and 2003 is three cells up, giving rows 4 to 7. Hence the offsets i + 2 and j + 3 in
  // the comparison below.
  const std::unique_ptr<QUOR_REAL_2D> sub =
      a.extract_subarray_real_2d(window_of(1002.0, 2003.0, 3.0, 4.0));
  EXPECT_EQ(sub->nbx, 3);
  EXPECT_EQ(sub->nby, 4);
  EXPECT_EQ(sub->origx, 1002.0);
  EXPECT_EQ(sub->origy, 2003.0);
  EXPECT_EQ(sub->dx, 1.0);
  EXPECT_EQ(sub->dy, 1.0);
  // The source's local frame, and the other fields at their defaults.
  EXPECT_EQ(sub->translx, 0.0);
  EXPECT_EQ(sub->transly, 0.0);
  EXPECT_EQ(sub->type_code, 0);
  EXPECT_EQ(sub->value_size, 0);
  for (std::int32_t j = 1; j <= 4; ++j)
    for (std::int32_t i = 1; i <= 3; ++i)
      EXPECT_EQ(sub->value(i, j), a.value(i + 2, j + 3)) << i << ", " << j;
  ASSERT_TRUE(sub->mask.has_value());
  EXPECT_EQ(sub->mask->nx(), 3);
  EXPECT_EQ(sub->mask->ny(), 4);
  EXPECT_EQ(sub->mask->nz(), 1);
  for (std::size_t k = 0; k < sub->mask->size(); ++k) EXPECT_EQ(sub->mask->data()[k], 0xFF);
  EXPECT_FALSE(a.mask.has_value());  // the source is not changed
}

TEST(SubArray, PassesTheSourceMasksWindowAndStopsAtCellEdges) {
  QUOR_REAL_2D a;
  make_grid(a, 6, 5);
  a.init_mask_array();
  a.mask->at(3, 2) = 0xFF;
  a.mask->at(4, 3) = 0xFF;
  a.mask->at(2, 2) = 0xFF;  // outside the window
  // The right edge on a cell edge does not take in the cell to its right;
  // the left edge inside a cell takes it in.
  const auto sub = a.extract_subarray_real_2d(window_of(2.5, 1.0, 1.5, 2.0));
  ASSERT_EQ(sub->nbx, 2);  // cells 3 and 4
  ASSERT_EQ(sub->nby, 2);  // rows 2 and 3
  EXPECT_EQ(sub->value(1, 1), 302.0f);
  EXPECT_EQ(sub->value(2, 2), 403.0f);
  // The column index runs fastest, so the four bytes are source cells (3, 2), (4, 2), (3, 3) and
  // (4, 3). A window starting one column too far left would bring in the selected cell (2, 2) and
  // change the pattern.
  const std::vector<std::uint8_t> bytes(sub->mask->data(), sub->mask->data() + 4);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0x00, 0x00, 0xFF}));
}

TEST(SubArray, ARectangleOutsideGivesAnEmptyArrayAfterTheMessage) {
  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  QUOR_REAL_2D a;
  make_grid(a, 4, 4);
  // The rectangle runs from 3 to 8 while the array ends at 4. A partial overlap is refused as a
  // whole, not clipped as the crop does.
  const auto sub = a.extract_subarray_real_2d(window_of(3.0, 3.0, 5.0, 1.0));
  EXPECT_EQ(recorded.transcript(), "sous-matrice en dehors de la matrice\n");
  EXPECT_EQ(sub->nbx, 0);
  EXPECT_EQ(sub->nby, 0);
  EXPECT_EQ(sub->values.size(), 0u);
  // The origin stays at its default too, not at the corner that was asked for.
  EXPECT_EQ(sub->origx, 0.0);
  EXPECT_EQ(sub->origy, 0.0);
}

TEST(LogicalSubArray, ValuesAndTheMasksFirstLayerInTheSourcesFrame) {
  QUOR_LOGICAL4_2D a;
  a.init_logical4_2d(test::grid_header(
      {.nbx = 4, .nby = 3, .dx = 2.0, .dy = 0.5, .origx = 10.0, .origy = 1.0, .translx = 500.0}));
  a.set_logical(2, 2, true);
  a.set_logical(3, 3, true);
  a.value(3, 2) = 5;  // a word with its lowest bit set is copied as it is
  // Columns start at 10 and are 2 wide, rows start at 1 and are 0.5 high, so the window takes
  // columns 2 to 3 and rows 2 to 3. Source cell (3, 2), holding 5, becomes (2, 1).
  const auto plain = a.subarray_logical4_2d(window_of(12.0, 1.5, 4.0, 1.0));
  ASSERT_EQ(plain->nbx, 2);
  ASSERT_EQ(plain->nby, 2);
  EXPECT_EQ(plain->origx, 12.0);
  EXPECT_EQ(plain->origy, 1.5);
  EXPECT_EQ(plain->dx, 2.0);
  EXPECT_EQ(plain->translx, 0.0);
  EXPECT_EQ(plain->type_code, 0);
  // Without a source mask the logical copy has none either, whereas the real extraction creates
  // one with all cells selected.
  EXPECT_FALSE(plain->mask.has_value());
  EXPECT_EQ(plain->value(1, 1), logical4_true);
  EXPECT_EQ(plain->value(2, 1), 5);
  EXPECT_EQ(plain->value(1, 2), logical4_false);
  EXPECT_EQ(plain->value(2, 2), logical4_true);

  // Two layers with different selections. Layer 1's cell (3, 2) must arrive at (2, 1); layer 2's
  // cell (2, 2) would land on (1, 1), which therefore has to stay unselected.
  a.mask.emplace(4, 3, 2);
  a.mask->at(3, 2) = mask_selected;
  a.mask->at(2, 2, 2) = mask_selected;
  const auto masked = a.subarray_logical4_2d(window_of(12.0, 1.5, 4.0, 1.0));
  ASSERT_TRUE(masked->mask.has_value());
  EXPECT_EQ(masked->mask->nz(), 1);
  EXPECT_FALSE(masked->mask->selected(1, 1));
  EXPECT_TRUE(masked->mask->selected(2, 1));

  RecordingConsole recorded;
  ScopedConsole scope(recorded);
  const auto outside = a.subarray_logical4_2d(window_of(0.0, 0.0, 1.0, 1.0));
  EXPECT_EQ(recorded.transcript(), "sous-matrice en dehors de la matrice\n");
  EXPECT_EQ(outside->nbx, 0);
  EXPECT_EQ(outside->nby, 0);
  EXPECT_EQ(outside->values.size(), 0u);
  // A rectangle of no width on a cell edge: no column.
  const auto flat = a.subarray_logical4_2d(window_of(12.0, 1.0, 0.0, 1.0));
  EXPECT_EQ(flat->nbx, 0);
  EXPECT_EQ(flat->values.size(), 0u);
}

TEST(GlobalHeader, OneCellSpanningTheBlocks) {
  // With no blocks to span, the call leaves the header as it was set.
  QUOR_REAL_MB_2D none;
  none.set_header_values_array(type_code_real_mb_2d, 3, 2, 1.0, 1.0, 5.0, 6.0, 0.0, 0.0);
  none.set_global_header_from_blocks_array();
  EXPECT_EQ(none.nbx, 3);
  EXPECT_EQ(none.origx, 5.0);

  // Headers of blocks alone: the global header comes from them.
  HEADER_QUOR_ARRAY record;
  record.origx = 100.0;
  record.origy = 200.0;
  record.translx = 7.0;
  record.nbblocks = 2;
  // Block origins are relative to the array's own. The first block covers 1 to 3 by 0 to 1, the
  // second -1 to 1 by 2 to 8, so together they cover -1 to 3 by 0 to 8. Added to the origin (100,
  // 200), this gives 99 to 103 by 200 to 208.
  record.block_headers = {window_grid(4, 2, 0.5, 1.0, 0.0), window_grid(2, 6, 1.0, -1.0, 2.0)};
  QUOR_REAL_MB_2D a;
  a.init_real_mb_2d(record);
  EXPECT_EQ(a.origx, 99.0);
  EXPECT_EQ(a.origy, 200.0);
  EXPECT_EQ(a.dx, 4.0);  // from 99 to 103
  EXPECT_EQ(a.dy, 8.0);  // from 200 to 208
  EXPECT_EQ(a.nbx, 1);
  EXPECT_EQ(a.nby, 1);
  EXPECT_EQ(a.nbz, 0);
  EXPECT_EQ(a.translx, 7.0);
  EXPECT_EQ(a.nb_blocks, 2);
  ASSERT_NE(a.block(2), nullptr);
  EXPECT_EQ(a.block(2)->origx, -1.0);  // the blocks are not moved
  EXPECT_EQ(a.block(2)->values.size(), 12u);
}

TEST(Transpose, TwiceRestoresAndOnceExchangesTheAxes) {
  QUOR_REAL_2D a;
  make_grid(a, 3, 2, 1.0, 4.0, 9.0);
  // Spacing, origin and translation all differ between x and y, so a pair that was not exchanged
  // is noticed.
  a.dy = 2.5;
  a.translx = 1.0;
  a.transly = 2.0;
  a.mask.emplace(3, 2, 1);
  a.mask->at(3, 1) = mask_selected;
  a.transpose_real_2d();
  EXPECT_EQ(a.nbx, 2);
  EXPECT_EQ(a.nby, 3);
  EXPECT_EQ(a.dx, 2.5);
  EXPECT_EQ(a.origx, 9.0);
  EXPECT_EQ(a.translx, 2.0);
  // Old cell (3, 1) is now (1, 3), and old (1, 2) is now (2, 1); the values keep the numbers of
  // their old places.
  EXPECT_EQ(a.value(1, 3), 301.0F);
  EXPECT_EQ(a.value(2, 1), 102.0F);
  EXPECT_TRUE(a.mask->selected(1, 3));
  EXPECT_EQ(a.mask->nx(), 2);
  a.transpose_real_2d();
  // A grid that was never transposed serves as the reference for the values after two turns.
  QUOR_REAL_2D b;
  make_grid(b, 3, 2, 1.0, 4.0, 9.0);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            std::vector<float>(b.values.begin(), b.values.end()));
  EXPECT_EQ(a.dy, 2.5);
  EXPECT_EQ(a.origy, 9.0);
  EXPECT_EQ(a.transly, 2.0);
  EXPECT_TRUE(a.mask->selected(3, 1));
  EXPECT_FALSE(a.mask->selected(1, 3 - 1));

  // A square array keeps its mask's other layers.
  QUOR_REAL_2D s;
  make_grid(s, 2, 2);
  s.mask.emplace(2, 2, 2);
  s.mask->at(2, 1) = mask_selected;
  s.mask->at(2, 1, 2) = mask_selected;
  s.transpose_real_2d();
  EXPECT_EQ(s.value(1, 2), 201.0F);
  EXPECT_TRUE(s.mask->selected(1, 2));
  // Only the first layer is turned: the second layer's selected cell is still at (2, 1), not at
  // (1, 2).
  EXPECT_EQ(s.mask->at(2, 1, 2), mask_selected);
}

// ---- Crop ---------------------------------------------------------------------------------

TEST(Crop, CornerPointsClippedAndSnappedWithTheValuesCopied) {
  QUOR_REAL_2D a;
  make_grid(a, 8, 6, 2.0, 10.0, 20.0);
  QUOR_REAL_2D target;
  target.init_mask_array();
  // The source spans 10 to 26 by 20 to 32. 13.1 falls in column 2 (12 to 14), 100 is clipped to
  // column 8, -50 to row 1, and 25 falls in row 3 (24 to 26). The four variables are also outputs,
  // overwritten with the snapped corners.
  double x1 = 13.1, x2 = 100.0, y1 = -50.0, y2 = 25.0;
  a.crop_window_real_2d(target, x1, x2, y1, y2, 2.0, 2.0);
  // Cells 2..8 by 1..3.
  EXPECT_EQ(target.nbx, 7);
  EXPECT_EQ(target.nby, 3);
  EXPECT_EQ(target.origx, 12.0);
  EXPECT_EQ(target.origy, 20.0);
  EXPECT_EQ(target.translx, 0.0);
  EXPECT_EQ(target.type_code, 1);
  EXPECT_EQ(x1, 12.0);  // lower-left corner of the first cell
  EXPECT_EQ(y1, 20.0);
  EXPECT_EQ(x2, 25.0);  // centre of the last cell
  EXPECT_EQ(y2, 25.0);
  for (std::int32_t j = 1; j <= 3; ++j)
    for (std::int32_t i = 1; i <= 7; ++i) EXPECT_EQ(target.value(i, j), a.value(i + 1, j));
  // The target's mask is not set here.
  ASSERT_TRUE(target.mask.has_value());
  // The mask made while the target had no cells stays 1 x 1 although the target now has 7 x 3, so
  // a caller needing a mask must size it after the crop.
  EXPECT_EQ(target.mask->nx(), 1);

  // Cropped into itself.
  double u1 = 14.0, u2 = 17.0, v1 = 22.0, v2 = 25.0;
  // Source and target are one object, so the old values must be read before their storage is
  // replaced. 14 to 17 gives columns 3 and 4, and 22 to 25 gives rows 2 and 3.
  a.crop_window_real_2d(a, u1, u2, v1, v2, 2.0, 2.0);
  EXPECT_EQ(a.nbx, 2);
  EXPECT_EQ(a.nby, 2);
  EXPECT_EQ(std::vector<float>(a.values.begin(), a.values.end()),
            (std::vector<float>{302, 402, 303, 403}));
}

TEST(Crop, OtherSpacingsChangeNothing) {
  QUOR_REAL_2D a;
  make_grid(a, 4, 4, 2.0);
  QUOR_REAL_2D target;
  make_grid(target, 2, 2);
  double x1 = 1.0, x2 = 5.0, y1 = 1.0, y2 = 5.0;
  // The array's spacing is 2.0. The first pair is wrong in x only, the second in y only and by
  // just 0.0001, so either axis is enough to refuse the crop.
  for (const auto& [sx, sy] : std::vector<std::pair<double, double>>{{1.0, 2.0}, {2.0, 2.0001}}) {
    a.crop_window_real_2d(target, x1, x2, y1, y2, sx, sy);
    EXPECT_EQ(target.nbx, 2);
    EXPECT_EQ(target.value(2, 2), 202.0f);
    // The corner variables are outputs of a successful crop, so they too must keep what the caller
    // put in.
    EXPECT_EQ(x1, 1.0);
    EXPECT_EQ(y2, 5.0);
  }
}

// ---- Included areas -------------------------------------------------------------------------

INCLUDED_AREA area(std::int32_t i1, std::int32_t i2, std::int32_t j1, std::int32_t j2) {
  // Only the four cell bounds vary between the non-empty results expected here; the last two
  // fields are fixed.
  return {i1, i2, j1, j2, 0, -1};
}

TEST(IncludedArea, CellsOfTheOtherGridWhoseCentresTheArrayCovers) {
  INCLUDED_AREA empty;
  // The reset state is what a call without any overlap must return.
  empty.reset_included_area();
  struct Case {
    const char* what;
    HEADER_QUOR_GENERIC array;
    HEADER_QUOR_GENERIC g;
    INCLUDED_AREA expected;
  };
  // The first header is the array, the second the grid whose cells are counted. A centre on the
  // array's left or lower edge is out, one on its right or upper edge is in. In the world
  // coordinates case the array covers 103 to 105, which holds the centres 103.5 and 104.5, so
  // columns 4 and 5.
  const std::vector<Case> cases = {
      {"same cells, covering all", window_grid(12, 9, 1.0, -1.0, -1.0),
       window_grid(10, 7, 1.0, 0.0, 0.0), area(1, 10, 1, 7)},
      {"entirely to the right", window_grid(3, 3, 1.0, 20.0, 0.0),
       window_grid(10, 7, 1.0, 0.0, 0.0), empty},
      {"entirely below", window_grid(3, 3, 1.0, 0.0, -10.0), window_grid(10, 7, 1.0, 0.0, 0.0),
       empty},
      // Centres 2.5 on the left edge (out) and 5.5 on the right edge (in).
      {"centres on the edges", window_grid(3, 2, 1.0, 2.5, 0.5), window_grid(10, 7, 1.0, 0.0, 0.0),
       area(4, 6, 2, 3)},
      // Translations count: the same world positions.
      {"world coordinates", window_grid(2, 2, 1.0, 3.0, 1.0, 100.0, 200.0),
       window_grid(10, 7, 1.0, 100.0, 200.0), area(4, 5, 2, 3)},
      // A coarser array aligned with the fine cells: no shift.
      {"coarser, aligned", window_grid(3, 2, 2.0, 11.0, 11.0), window_grid(10, 10, 1.0, 11.0, 11.0),
       area(1, 6, 1, 4)},
      // A coarser array reaching left of the fine grid: the window starts on
      // its next cell edge (12), one fine cell in.
      {"coarser, snapped", window_grid(3, 3, 2.0, 10.0, 10.0), window_grid(10, 10, 1.0, 11.0, 11.0),
       area(2, 5, 2, 5)},
  };
  for (const Case& c : cases) {
    QUOR_REAL_2D a;
    a.init_real_2d(c.array);
    EXPECT_EQ(a.get_included_area_array(c.g), c.expected) << c.what;
  }
}

// ---- Slot 49 ------------------------------------------------------------------------------

template <class Kind>
void expect_no_effect_of_slot_49(Kind& a) {
  // The operand of decltype is not evaluated, so this checks the return type at compile time
  // without making the call.
  static_assert(std::is_void_v<decltype(a.empty_slot49_array(0.0, 0.0))>);
  HEADER_QUOR_GENERIC h = window_grid(3, 2, 1.0, 0.0, 0.0);
  a.init_array(h);
  // Starting at 1 keeps zero out of the values, so a cell that gets cleared shows as a change.
  for (std::size_t k = 0; k < a.values.size(); ++k)
    a.values[k] = static_cast<typename Kind::value_type>(k + 1);
  // The pass without a mask has to come first: the mask added in the second pass stays on the
  // array.
  for (const bool with_mask : {false, true}) {
    if (with_mask) {
      a.init_mask_array();
      a.mask->at(2, 1) = 0xFF;
    }
    const std::vector<typename Kind::value_type> before(a.values.begin(), a.values.end());
    // One point inside the 3 x 2 grid and one far outside it; neither may change values or mask.
    a.empty_slot49_array(1.2, 0.7);
    a.empty_slot49_array(-5.0, 99.0);
    EXPECT_EQ(std::vector<typename Kind::value_type>(a.values.begin(), a.values.end()), before);
    EXPECT_EQ(a.mask.has_value(), with_mask);
    if (with_mask) {
      EXPECT_EQ(a.mask->at(2, 1), 0xFF);
      EXPECT_EQ(a.mask->at(1, 1), 0x00);
    }
  }
}

TEST(Slot49, LeavesEveryKindUnchangedAndReturnsNothing) {
  QUOR_REAL_2D r;
  static_assert(std::is_void_v<decltype(r.interpolate_value_at_xy_real_2d(0.0, 0.0))>);
  make_grid(r, 3, 3);
  r.init_mask_array();
  r.mask->fill(0xFF);
  const std::vector<float> before(r.values.begin(), r.values.end());
  r.interpolate_value_at_xy_real_2d(1.5, 1.5);
  r.empty_slot49_array(1.5, 1.5);
  EXPECT_EQ(std::vector<float>(r.values.begin(), r.values.end()), before);
  EXPECT_EQ(r.mask->at(2, 2), 0xFF);

  QUOR_DOUBLE_2D d;
  expect_no_effect_of_slot_49(d);
  QUOR_INTEGER_2D i;
  expect_no_effect_of_slot_49(i);
  QUOR_INTEGER8_2D k;
  expect_no_effect_of_slot_49(k);
  QUOR_LOGICAL4_2D l;
  expect_no_effect_of_slot_49(l);
  QUOR_REAL_3D t;
  expect_no_effect_of_slot_49(t);
  QUOR_SYMMETRIC_2D s;
  s.init_unbound_kind(window_grid(3, 3, 1.0, 0.0, 0.0));
  // Written at (3, 1) and read back at (1, 3): the two index orders name the same element of a
  // symmetric array.
  s.set_element_unbound_kind(3, 1, 4.5);
  s.empty_slot49_array(0.5, 0.5);
  EXPECT_EQ(s.get_element_unbound_kind(1, 3), 4.5);
}

// ---- Mask allocation -------------------------------------------------------------------------

TEST(MaskAllocation, ExtentsAtLeastOneKeptWhenTheHeaderChangesAndClearedEachTime) {
  QUOR_REAL_2D a;
  a.init_mask_array();  // default state: 0 x 0 cells
  ASSERT_TRUE(a.mask.has_value());
  EXPECT_EQ(a.mask->nx(), 1);
  EXPECT_EQ(a.mask->ny(), 1);
  EXPECT_EQ(a.mask->nz(), 1);
  // An allocated mask keeps its extents, as shown below, so the 1 x 1 mask is dropped to let the
  // next one take the size of the 4 x 3 grid.
  a.mask.reset();

  make_grid(a, 4, 3);
  a.init_mask_array();
  EXPECT_EQ(a.mask->size(), 12u);  // nbz 0: one layer
  a.mask->fill(0xFF);
  a.nbx = 9;  // the header grows; the mask keeps its extents
  // Allocating again clears the bytes set to 0xFF but does not resize: a caller that changes the
  // cell counts must reset the mask first to get new extents.
  a.allocate_mask_array();
  EXPECT_EQ(a.mask->nx(), 4);
  EXPECT_EQ(a.mask->size(), 12u);
  for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(a.mask->data()[k], 0x00);

  QUOR_REAL_3D t;
  HEADER_QUOR_GENERIC h = window_grid(2, 2, 1.0, 0.0, 0.0);
  h.nbz = 3;
  t.init_real_3d(h);
  t.allocate_mask_array();
  // 2 x 2 cells in 3 layers: nbz counts here, while the flat grid above with nbz 0 still got one
  // layer.
  EXPECT_EQ(t.mask->size(), 12u);
  EXPECT_TRUE(t.mask->contains(2, 2, 3));
  EXPECT_FALSE(t.mask->contains(3, 1, 1));
}

TEST(MaskAllocation, MultiBlockArraysKeepTheSelectionInTheirBlocks) {
  QUOR_REAL_MB_2D a;
  HEADER_QUOR_ARRAY h;
  // The cast assigns only the base part of the header; the block count and block headers are set
  // separately below.
  static_cast<HEADER_QUOR_GENERIC&>(h) = window_grid(1, 1, 10.0, 0.0, 0.0);
  h.nbblocks = 2;
  h.block_headers = {window_grid(2, 3, 1.0, 0.0, 0.0), window_grid(4, 1, 1.0, 5.0, 0.0)};
  a.init_real_mb_2d(h);
  a.init_mask_array();
  // The outer array gets no mask of its own. Each block gets one of its own size, 2 x 3 = 6 and 4
  // x 1 = 4 bytes, so code that looks for the selection must go through the blocks.
  EXPECT_FALSE(a.mask.has_value());
  ASSERT_TRUE(a.block(1)->mask.has_value());
  EXPECT_EQ(a.block(1)->mask->size(), 6u);
  ASSERT_TRUE(a.block(2)->mask.has_value());
  EXPECT_EQ(a.block(2)->mask->size(), 4u);
}

}  // namespace
}  // namespace vorozo
