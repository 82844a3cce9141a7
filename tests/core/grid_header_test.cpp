/*
 * Checks the grid header types: conversion between 1-based cell indices and coordinates, corner
 * bounds, copying and resetting, the window of one grid's cells under another, and the neighbour
 * stencils of a filter. Small helpers build one-layer headers and in-plane windows, so that a case
 * fits on a line of numbers. A header keeps its origin and its translation apart: conversions and
 * bounds apply the translation on request, while the window calls compare two grids in translated
 * coordinates. Expected windows are inclusive index ranges in the grid passed as argument, and an
 * empty one has its last index below its first.
 */
#include "core/grid_header.hpp"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Leaves origz and translz out, so a test that works in the third direction sets them on the
// returned header.
HEADER_QUOR_GENERIC grid(std::int32_t nbx, std::int32_t nby, double dx, double dy, double origx,
                         double origy, double translx = 0.0, double transly = 0.0) {
  return test::grid_header({.nbx = nbx,
                            .nby = nby,
                            .nbz = 1,
                            .dx = dx,
                            .dy = dy,
                            .dz = 1.0,
                            .origx = origx,
                            .origy = origy,
                            .translx = translx,
                            .transly = transly});
}

// The k range is 0 to -1 as in kEmpty, so an equality check also covers the k range that the
// window call returns.
INCLUDED_AREA window(std::int32_t fi, std::int32_t li, std::int32_t fj, std::int32_t lj) {
  return {fi, li, fj, lj, 0, -1};
}

// An inclusive range holds last - first + 1 cells, so 0 to -1 holds none. A value-initialised
// INCLUDED_AREA has zeros throughout, which is a range of one index and not this window.
const INCLUDED_AREA kEmpty{0, -1, 0, -1, 0, -1};

TEST(HeaderQuorGeneric, NewHeaderIsZero) {
  const HEADER_QUOR_ARRAY h;
  EXPECT_EQ(h.nbx, 0);
  EXPECT_EQ(h.dx, 0.0);
  EXPECT_EQ(h.translz, 0.0);
  EXPECT_FALSE(h.flag);
  EXPECT_EQ(h.nbblocks, 0);
  EXPECT_TRUE(h.block_headers.empty());
  EXPECT_EQ(INCLUDED_AREA{}, (INCLUDED_AREA{0, 0, 0, 0, 0, 0}));
}

TEST(HeaderQuorGeneric, CellCentresAndIndicesWithTranslation) {
  HEADER_QUOR_GENERIC h = grid(10, 10, 10.0, 5.0, 100.0, 0.0, 1000.0, 2000.0);
  double x = 0.0, y = 0.0;
  // The centre of cell 1 is half a step past the origin: 100 + 0.5 * 10 = 105 and 0 + 0.5 * 5 =
  // 2.5. The flag then adds 1000 and 2000.
  h.get_xy_from_ij_header(1, 1, x, y);
  EXPECT_DOUBLE_EQ(x, 105.0);
  EXPECT_DOUBLE_EQ(y, 2.5);
  h.get_xy_from_ij_header(1, 1, x, y, true);
  EXPECT_DOUBLE_EQ(x, 1105.0);
  EXPECT_DOUBLE_EQ(y, 2002.5);

  // Untranslating changes the caller's coordinates.
  std::int32_t i = 0, j = 0;
  x = 1100.0;
  y = 2000.0;
  // 1100 - 1000 = 100 and 2000 - 2000 = 0 are the grid's own lower edges, hence cell 1 both ways.
  // A caller that still needs the world coordinates must keep a copy.
  h.get_ij_from_xy_header(x, y, i, j, true);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 1);
  EXPECT_DOUBLE_EQ(x, 100.0);
  EXPECT_DOUBLE_EQ(y, 0.0);

  // An edge belongs to the cell above; indices are not clamped.
  x = 110.0;
  y = -3.0;
  // In x, (110 - 100) / 10 + 0.5 = 1.5 rounds to 2; in y, -3 / 5 + 0.5 = -0.1 rounds to 0. Without
  // the flag, x comes back unchanged.
  h.get_ij_from_xy_header(x, y, i, j);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 0);
  EXPECT_DOUBLE_EQ(x, 110.0);
  x = 250.0;
  // 250 is 15 steps from the origin, so the index is 16 in a grid of 10. The caller has to check
  // the range before using it on an array.
  h.get_ij_from_xy_header(x, y, i, j);
  EXPECT_EQ(i, 16);
}

TEST(HeaderQuorGeneric, ThirdDirection) {
  HEADER_QUOR_GENERIC h = grid(4, 4, 1.0, 1.0, 0.0, 0.0, 10.0, 20.0);
  h.nbz = 5;
  h.dz = 0.5;
  h.origz = -1.0;
  h.translz = 100.0;
  double x = 0.0, y = 0.0, z = 0.0;
  // z is -1 + 3.5 * 0.5 = 0.75, plus the translation of 100.
  h.get_xy_from_ij_header(2, 3, 4, x, y, z, true);
  EXPECT_DOUBLE_EQ(x, 11.5);
  EXPECT_DOUBLE_EQ(y, 22.5);
  EXPECT_DOUBLE_EQ(z, 100.75);
  std::int32_t i = 0, j = 0, k = 0;
  h.get_ij_from_xy_header(x, y, z, i, j, k, true);
  EXPECT_EQ(std::tie(i, j, k), std::make_tuple(2, 3, 4));
  EXPECT_DOUBLE_EQ(z, 0.75);
}

TEST(HeaderQuorGeneric, BoundsCounterClockwiseFromLowerLeft) {
  HEADER_QUOR_GENERIC h = grid(3, 2, 1.0, 1.0, 0.0, 0.0, 10.0, 20.0);
  // The corners are the outer edges of the grid, not cell centres: 3 cells of 1 reach from 0 to 3.
  // Entry n of b.x and entry n of b.y form one corner.
  GridBounds b = h.get_bounds_header(false);
  EXPECT_EQ(b.x, (std::array<double, 4>{0, 3, 3, 0}));
  EXPECT_EQ(b.y, (std::array<double, 4>{0, 0, 2, 2}));
  b = h.get_bounds_header(true);
  EXPECT_EQ(b.x, (std::array<double, 4>{10, 13, 13, 10}));
  EXPECT_EQ(b.y, (std::array<double, 4>{20, 20, 22, 22}));
}

TEST(HeaderQuorGeneric, CopyAndResetKeepTheBlockList) {
  HEADER_QUOR_ARRAY source;
  source.copy_header(grid(7, 8, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
  source.nbz = 9;
  source.dz = 1.5;
  source.origz = -2.0;
  source.translz = 11.0;
  source.flag = true;
  source.nbblocks = 2;
  source.block_headers.resize(2);

  HEADER_QUOR_ARRAY target;
  // Five blocks against two in the source, with 42 as a marker, tell a list left alone from one
  // that was replaced or resized.
  target.block_headers.resize(5);
  target.block_headers[0].nbx = 42;
  target.copy_header(source);
  EXPECT_EQ(target.nbx, 7);
  EXPECT_EQ(target.nby, 8);
  EXPECT_EQ(target.nbz, 9);
  EXPECT_EQ(target.dx, 2.0);
  EXPECT_EQ(target.dy, 3.0);
  EXPECT_EQ(target.dz, 1.5);
  EXPECT_EQ(target.origx, 4.0);
  EXPECT_EQ(target.origy, 5.0);
  EXPECT_EQ(target.origz, -2.0);
  EXPECT_EQ(target.translx, 6.0);
  EXPECT_EQ(target.transly, 7.0);
  EXPECT_EQ(target.translz, 11.0);
  EXPECT_TRUE(target.flag);
  EXPECT_EQ(target.nbblocks, 2);
  // nbblocks is now 2 while the list still has 5 entries, so after copy_header the count must not
  // be taken for the size of block_headers.
  ASSERT_EQ(target.block_headers.size(), 5U);
  EXPECT_EQ(target.block_headers[0].nbx, 42);

  target.reset_header();
  EXPECT_EQ(target.nbx, 0);
  EXPECT_EQ(target.translz, 0.0);
  EXPECT_FALSE(target.flag);
  EXPECT_EQ(target.nbblocks, 0);
  EXPECT_EQ(target.block_headers.size(), 5U);

  // Assignment copies the block list too.
  HEADER_QUOR_ARRAY whole = source;
  EXPECT_EQ(whole.block_headers.size(), 2U);
  EXPECT_EQ(whole.nbx, 7);
}

TEST(IncludedArea, ResetGivesTheEmptyWindow) {
  INCLUDED_AREA a{3, 4, 5, 6, 7, 8};
  a.reset_included_area();
  EXPECT_EQ(a, kEmpty);
}

TEST(IncludedArea, WindowsOfOneGridInAnother) {
  const HEADER_QUOR_GENERIC b = grid(10, 10, 1.0, 1.0, 0.0, 0.0);
  struct Case {
    const char* what;
    HEADER_QUOR_GENERIC a;
    bool snap;
    // Cells of b, counted from 1, that lie under a.
    INCLUDED_AREA expected;
  };
  // Without snapping, these windows hold the B cells whose centres lie inside A. The finer A spans
  // 2.3 to 4.8 in x, which takes in centres 2.5, 3.5 and 4.5, so cells 3 to 5. The A from 2.4 to
  // 8.4 stops short of centre 8.5, so cell 8 is the last. Snapping moves the start alone: with A
  // edges at 6 and 11 the window still runs to B's cell 10, although that A cell sticks out of B.
  const Case cases[] = {
      {"B cells under a 2x2 grid of cells of 2", grid(2, 2, 2.0, 2.0, 2.0, 2.0), true,
       window(3, 6, 3, 6)},
      {"the same without snap", grid(2, 2, 2.0, 2.0, 2.0, 2.0), false, window(3, 6, 3, 6)},
      {"A covers B, its edges on B's first edge", grid(3, 4, 5.0, 5.0, -5.0, -10.0), true,
       window(1, 10, 1, 10)},
      {"A covers B with B's cell size", grid(12, 12, 1.0, 1.0, -1.0, -1.0), true,
       window(1, 10, 1, 10)},
      {"A wholly left of B", grid(2, 2, 1.0, 1.0, -5.0, 2.0), true, kEmpty},
      {"A wholly right of B", grid(2, 2, 1.0, 1.0, 11.0, 2.0), true, kEmpty},
      {"A wholly below B", grid(2, 2, 1.0, 1.0, 2.0, -5.0), true, kEmpty},
      {"A wholly above B", grid(2, 2, 1.0, 1.0, 2.0, 10.5), true, kEmpty},
      {"A over B's upper right corner", grid(4, 4, 1.0, 1.0, 8.0, 7.0), true, window(9, 10, 8, 10)},
      {"A finer than B", grid(10, 6, 0.25, 0.25, 2.3, 4.1), true, window(3, 5, 5, 6)},
      // A's edges at -4, 1, 6, 11 in x: the window starts at the first whole A cell.
      {"coarser A off B's edges, snapped", grid(3, 3, 5.0, 5.0, -4.0, -2.0), true,
       window(2, 10, 4, 10)},
      {"coarser A off B's edges, not snapped", grid(3, 3, 5.0, 5.0, -4.0, -2.0), false,
       window(1, 10, 1, 10)},
      // Inside B: first index by cell_index of the edge plus half a B cell.
      {"coarser A inside B off B's edges", grid(2, 1, 3.0, 3.0, 2.4, 3.0), true,
       window(3, 8, 4, 6)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.get_included_area_header(b, c.snap), c.expected) << c.what;
  }
}

TEST(IncludedArea, SnapMovesByWholeCellsOfB) {
  // B: cells of 2 translated to the world, from x = 1000 and y = 500.
  // A: cells of 10 whose world edges in x are 994, 1004, 1014, ... and in y
  // 500, 510, ...
  const HEADER_QUOR_GENERIC b = grid(50, 50, 2.0, 2.0, 0.0, 0.0, 1000.0, 500.0);
  const HEADER_QUOR_GENERIC a = grid(4, 4, 10.0, 10.0, -26.0, -20.0, 1020.0, 520.0);
  // A covers 994 to 1034 in x and 500 to 540 in y. From B's edges that is 34 / 2 = 17 and 40 / 2 =
  // 20 cells. Comparing origins without translations would end A at 14 in x, which is cell 7.
  const INCLUDED_AREA plain = a.get_included_area_header(b, false);
  EXPECT_EQ(plain, window(1, 17, 1, 20));
  // x: from B's edge 1000 to A's next edge 1004 are 2 B cells. y: B's first
  // edge is one of A's, nothing moves.
  const INCLUDED_AREA snapped = a.get_included_area_header(b);
  // The start moves from 1 to 1 + 2 = 3. The call left the snap argument out, so its default is to
  // snap.
  EXPECT_EQ(snapped, window(3, 17, 1, 20));
}

// Cell sizes far apart: snapping counts whole B cells to A's next edge, far
// more than an index holds, and saturates past B instead of wrapping.
TEST(IncludedArea, CellSizesFarApartGiveWindowsWithinB) {
  struct Case {
    const char* what;
    HEADER_QUOR_GENERIC a, b;
  };
  // In the first case A's next edge after B's start is at 0.7, which is 0.7 / 1e-20 = 7e19 cells
  // of B away, against an int32 limit of about 2.1e9.
  const Case cases[] = {
      {"B of cells of 1e-20 under A of 1", grid(3, 3, 1.0, 1.0, -0.3, -0.3),
       grid(10, 10, 1e-20, 1e-20, 0.0, 0.0)},
      {"B of cells of 1e-20 inside A's first cell", grid(3, 3, 1.0, 1.0, -0.4, -0.4),
       grid(10, 10, 1e-20, 1e-20, 0.3, 0.3)},
      {"A of cells of 1e300 over B", grid(2, 2, 1e300, 1e300, -1e300, -1e300),
       grid(10, 10, 1.0, 1.0, 0.5, 0.5)},
      {"B of cells of 1e300 under A of 1e301", grid(2, 2, 1e301, 1e301, -3e300, -3e300),
       grid(10, 10, 1e300, 1e300, 0.0, 0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool snap : {false, true}) {
      const INCLUDED_AREA w = c.a.get_included_area_header(c.b, snap);
      // An empty window is a valid answer, as a snapped start may lie past B's last cell. The
      // checks below ask that the other windows stay within B's cells, so that their indices can
      // address it.
      if (w.first_i > w.last_i || w.first_j > w.last_j) continue;  // empty
      EXPECT_GE(w.first_i, 1);
      EXPECT_LE(w.last_i, c.b.nbx);
      EXPECT_GE(w.first_j, 1);
      EXPECT_LE(w.last_j, c.b.nby);
    }
  }
}

TEST(FilterHeader, StencilsInTheirOrder) {
  FILTER_HEADER f;
  EXPECT_EQ(f.nb_neighbours, 0);
  EXPECT_TRUE(f.offsets.empty());
  EXPECT_EQ(f.fill_mode, 0);

  f.init_filter_4();
  EXPECT_EQ(f.nb_neighbours, 4);
  EXPECT_EQ(f.dimensions, 2);
  // The vectors are compared element by element, so the order of the offsets is part of what is
  // checked.
  const std::vector<NeighbourOffset> four = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  EXPECT_EQ(f.offsets, four);

  f.init_filter_8();  // replaces the 4-neighbour stencil
  EXPECT_EQ(f.nb_neighbours, 8);
  // The first four entries are those of the smaller stencil, and the diagonals follow.
  std::vector<NeighbourOffset> eight = four;
  eight.insert(eight.end(), {{-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0}});
  EXPECT_EQ(f.offsets, eight);

  f.init_filter_6();
  EXPECT_EQ(f.nb_neighbours, 6);
  EXPECT_EQ(f.dimensions, 3);
  EXPECT_EQ(f.offsets, (std::vector<NeighbourOffset>{
                           {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}));

  f.init_filter_26();
  EXPECT_EQ(f.nb_neighbours, 26);
  EXPECT_EQ(f.dimensions, 3);
  ASSERT_EQ(f.offsets.size(), 26U);
  // The 26 offsets come in three runs: entries 0 to 7 in the plane, 8 to 15 the same pattern one
  // layer down with the cell straight below at 16, then 17 to 24 one layer up with the cell
  // straight above at 25.
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(f.offsets[n], eight[n]);
    EXPECT_EQ(f.offsets[8 + n], (NeighbourOffset{eight[n].di, eight[n].dj, -1}));
    EXPECT_EQ(f.offsets[17 + n], (NeighbourOffset{eight[n].di, eight[n].dj, 1}));
  }
  EXPECT_EQ(f.offsets[16], (NeighbourOffset{0, 0, -1}));
  EXPECT_EQ(f.offsets[25], (NeighbourOffset{0, 0, 1}));
  // Every neighbour of the cube once.
  std::set<std::tuple<int, int, int>> seen;
  // The set drops duplicates, so a size of 26 proves the offsets distinct; with the centre absent
  // that is 3 * 3 * 3 - 1 neighbours.
  for (const NeighbourOffset& o : f.offsets) seen.insert({o.di, o.dj, o.dk});
  EXPECT_EQ(seen.size(), 26U);
  EXPECT_EQ(seen.count({0, 0, 0}), 0U);

  // Going back from 26 to 4 must shorten the list and also return dimensions from 3 to 2.
  f.init_filter_4();
  EXPECT_EQ(f.offsets, four);
  EXPECT_EQ(f.dimensions, 2);
}

TEST(FilterHeader, DefaultHoldsZerosAndNoTablesAndACopyOwnsBothTables) {
  FILTER_HEADER f;
  EXPECT_EQ(f.class_integer, 0);
  EXPECT_EQ(f.class_real, 0.0F);
  EXPECT_EQ(f.statistics_code, 0);
  EXPECT_TRUE(f.seed_cells.empty());

  f.init_filter_8();
  f.seed_cells = {{3, 4}, {1, 9}};
  FILTER_HEADER copy = f;
  // Both tables of f change after the copy was taken. Had the copy shared storage, it would show 7
  // in its first seed and 4 offsets.
  f.seed_cells[0].i = 7;
  f.init_filter_4();
  EXPECT_EQ(copy.seed_cells, (std::vector<SeedCell>{{3, 4}, {1, 9}}));
  EXPECT_EQ(copy.offsets.size(), 8U);
  EXPECT_EQ(copy.nb_neighbours, 8);
}

}  // namespace
}  // namespace vorozo
