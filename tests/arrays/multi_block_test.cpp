// Multi-block arrays: the node table and block-mask look-ups, merging and
// tiling into blocks, patch numbers, the list of arrays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/array_list.hpp"
#include "arrays_support.hpp"
#include "core/error.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::grid_header;
using test::TempDir;
using ::testing::HasSubstr;

// Two blocks of cells 1 x 1 in a global frame at (100, 200): block 1 of
// 4 x 4 cells from (0, 0), block 2 of 4 x 4 cells from (2, 1) overlapping it.
HEADER_QUOR_ARRAY two_overlapping_blocks() {
  return test::blocks_header(
      grid_header({.nbx = 6,
                   .nby = 5,
                   .dx = 1.0,
                   .dy = 1.0,
                   .origx = 100.0,
                   .origy = 200.0,
                   .translx = 5000.0,
                   .transly = 7000.0}),
      {grid_header({.nbx = 4, .nby = 4, .dx = 1.0, .dy = 1.0}),
       grid_header({.nbx = 4, .nby = 4, .dx = 1.0, .dy = 1.0, .origx = 2.0, .origy = 1.0})});
}

// ---- Node table --------------------------------------------------------------------------

TEST(NodeTable, SetUpFromOneArrayIsOneBlockOnTheGlobalGrid) {
  QUOR_REAL_2D source;
  source.init_real_2d(grid_header({.nbx = 10,
                                   .nby = 10,
                                   .dx = 2.0,
                                   .dy = 3.0,
                                   .origx = 5.0,
                                   .origy = 7.0,
                                   .translx = 1e5,
                                   .transly = 2e5}));
  QUOR_NODES_MB_2D nodes;
  nodes.setup_from_array_nodes_mb_2d(source);
  ASSERT_EQ(nodes.nb_blocks, 1);
  const QUOR_INTEGER_2D& b = *nodes.block(1);
  EXPECT_EQ(b.nbx, 10);
  EXPECT_EQ(b.nby, 10);
  EXPECT_EQ(b.origx, 0.0);
  EXPECT_EQ(b.origy, 0.0);
  EXPECT_EQ(b.values.size(), 100u);

  EXPECT_EQ(nodes.node_at_ij_nodes_mb_2d(3, 4), 0);
  nodes.set_node_at_ij_nodes_mb_2d(3, 4, 42);
  EXPECT_EQ(nodes.node_at_ij_nodes_mb_2d(3, 4), 42);
  EXPECT_EQ(b.value(3, 4), 42);
  EXPECT_EQ(nodes.node_at_ij_nodes_mb_2d(4, 3), 0);

  // Corners of the block: the lower-left one is cell (1, 1), the upper-right
  // one the last cell; a point left of the block reaches nothing.
  struct Case {
    double x, y;
    std::int32_t i, j;
  };
  for (const Case& c : {Case{5.0, 7.0, 1, 1}, Case{25.0, 37.0, 10, 10}, Case{25.0, 7.0, 10, 1},
                        Case{7.0, 10.0, 2, 2}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    nodes.set_node_at_xy_nodes_mb_2d(c.x, c.y, 7);
    EXPECT_EQ(b.value(c.i, c.j), 7);
    EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(c.x, c.y), 7);
  }
  const std::vector<std::int32_t> before(b.values.begin(), b.values.end());
  nodes.set_node_at_xy_nodes_mb_2d(4.999, 20.0, 9);
  nodes.set_node_at_xy_nodes_mb_2d(10.0, 37.001, 9);
  EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(4.999, 20.0), 0);
  EXPECT_EQ(std::vector<std::int32_t>(b.values.begin(), b.values.end()), before);
}

TEST(NodeTable, OverlapIsWrittenInEveryBlockAndReadFromTheHighest) {
  QUOR_INTEGER_MB_2D grid;
  grid.init_integer_mb_2d(two_overlapping_blocks());
  grid.block(1)->allocate_mask_array();  // a set-up starts from fresh blocks
  QUOR_NODES_MB_2D nodes;
  nodes.setup_from_array_nodes_mb_2d(grid);
  nodes.setup_from_array_nodes_mb_2d(grid);
  ASSERT_EQ(nodes.nb_blocks, 2);
  EXPECT_FALSE(nodes.block(1)->mask.has_value());
  EXPECT_EQ(nodes.block(2)->origx, 2.0);

  // (103.5, 202.5): cell (4, 3) of block 1, cell (2, 2) of block 2.
  nodes.set_node_at_xy_nodes_mb_2d(103.5, 202.5, 11);
  EXPECT_EQ(nodes.block(1)->value(4, 3), 11);
  EXPECT_EQ(nodes.block(2)->value(2, 2), 11);
  nodes.block(1)->value(4, 3) = 1;
  nodes.block(2)->value(2, 2) = 2;
  EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(103.5, 202.5), 2);
  // Only block 1 at (100.5, 200.5), only block 2 at (105.5, 204.5).
  nodes.block(1)->value(1, 1) = 5;
  nodes.block(2)->value(4, 4) = 6;
  EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(100.5, 200.5), 5);
  EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(105.5, 204.5), 6);
  EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(106.5, 200.5), 0);
  // Global cell (6, 5) is the centre (105.5, 204.5).
  EXPECT_EQ(nodes.node_at_ij_nodes_mb_2d(6, 5), 6);
}

// Many blocks go through an index of their extents; it must answer as a
// scan of every block does. Shifting the global origin by s and every block
// by -s (all on halves, so exactly) keeps where the blocks lie but makes the
// index stale, which sends the look-ups to the scan.
TEST(NodeTable, IndexedLookUpsAgreeWithTheScan) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> place(0, 80), size(1, 12), cell(1, 2);
  std::vector<HEADER_QUOR_GENERIC> blocks;
  for (int b = 0; b < 60; ++b) {
    const double d = 0.5 * cell(random);
    blocks.push_back(grid_header({.nbx = size(random),
                                  .nby = size(random),
                                  .dx = d,
                                  .dy = d,
                                  .origx = 0.5 * place(random),
                                  .origy = 0.5 * place(random)}));
  }
  blocks.push_back(grid_header({.nbx = 0, .nby = 3, .dx = 1.0, .dy = 1.0}));  // no cells
  blocks.push_back(grid_header({.nbx = 1, .nby = 1, .dx = 0.0, .dy = 0.0, .origx = 7.0}));
  blocks.push_back(grid_header({.nbx = 2, .nby = 2, .dx = -1.0, .dy = 1.0}));  // holds nothing
  HEADER_QUOR_ARRAY header = test::blocks_header(
      grid_header({.nbx = 60, .nby = 60, .dx = 1.0, .dy = 1.0, .origx = 100.0, .origy = 200.0}),
      {});
  header.nbblocks = static_cast<std::int32_t>(blocks.size());
  header.block_headers = blocks;
  QUOR_INTEGER_MB_2D grid;
  grid.init_integer_mb_2d(header);
  QUOR_NODES_MB_2D indexed, scanned;
  for (QUOR_NODES_MB_2D* t : {&indexed, &scanned}) {
    t->setup_from_array_nodes_mb_2d(grid);
    std::int32_t number = 0;
    for (std::int32_t b = 1; b <= t->nb_blocks; ++b)
      for (auto& v : t->block(b)->values) v = ++number;
  }
  scanned.origx += 0.5;
  for (std::int32_t b = 1; b <= scanned.nb_blocks; ++b) scanned.block(b)->origx -= 0.5;

  // Points on the half-cell lattice (block edges, corners, centres) and
  // beyond the union.
  std::int32_t hits = 0;
  for (double x = 98.0; x <= 152.0; x += 0.25) {
    for (double y = 198.0; y <= 252.0; y += 0.25) {
      const std::int32_t want = scanned.node_at_xy_nodes_mb_2d(x, y);
      ASSERT_EQ(indexed.node_at_xy_nodes_mb_2d(x, y), want) << x << ", " << y;
      hits += want != 0;
    }
  }
  EXPECT_GT(hits, 10000);
  // And anywhere: the index's arithmetic is the blocks' own.
  std::uniform_real_distribution<double> anywhere(97.0, 153.0);
  for (int k = 0; k < 20000; ++k) {
    const double x = anywhere(random);
    const double y = anywhere(random) + 100.0;
    ASSERT_EQ(indexed.node_at_xy_nodes_mb_2d(x, y), scanned.node_at_xy_nodes_mb_2d(x, y))
        << x << ", " << y;
  }
  for (const std::int32_t ij : {1, 7, 30, 60}) {
    EXPECT_EQ(indexed.node_at_ij_nodes_mb_2d(ij, 61 - ij),
              scanned.node_at_ij_nodes_mb_2d(ij, 61 - ij));
  }

  // Writes reach every block holding the point, as the scan's do.
  for (double x = 99.0; x <= 151.0; x += 0.75) {
    for (double y = 199.0; y <= 251.0; y += 0.75) {
      indexed.set_node_at_xy_nodes_mb_2d(x, y, -1);
      scanned.set_node_at_xy_nodes_mb_2d(x, y, -1);
    }
  }
  for (std::int32_t b = 1; b <= indexed.nb_blocks; ++b)
    ASSERT_TRUE(std::equal(indexed.block(b)->values.begin(), indexed.block(b)->values.end(),
                           scanned.block(b)->values.begin(), scanned.block(b)->values.end()))
        << "block " << b;

  // A block moved by hand is found once the table is indexed again.
  indexed.block(1)->origx = 500.0;
  indexed.block(1)->origy = 500.0;
  indexed.block(1)->value(1, 1) = 77;
  indexed.index_blocks_nodes_mb_2d();
  EXPECT_EQ(indexed.node_at_xy_nodes_mb_2d(600.0 + 0.1, 700.0 + 0.1), 77);
}

// A node table over tiles_x by tiles_y blocks of w by t cells of side d,
// side by side from the global origin (100, 200), block 1 at the origin
// and the blocks running along x first.
struct TiledNodes {
  TiledNodes(int tiles_x, int tiles_y, int w, int t, double d) {
    std::vector<HEADER_QUOR_GENERIC> blocks;
    for (int b = 0; b < tiles_x * tiles_y; ++b) {
      blocks.push_back(grid_header({.nbx = w,
                                    .nby = t,
                                    .dx = d,
                                    .dy = d,
                                    .origx = d * w * (b % tiles_x),
                                    .origy = d * t * (b / tiles_x)}));
    }
    HEADER_QUOR_ARRAY header = test::blocks_header(grid_header({.nbx = w * tiles_x,
                                                                .nby = t * tiles_y,
                                                                .dx = d,
                                                                .dy = d,
                                                                .origx = 100.0,
                                                                .origy = 200.0}),
                                                   {});
    header.nbblocks = static_cast<std::int32_t>(blocks.size());
    header.block_headers = blocks;
    grid.init_integer_mb_2d(header);
    nodes.setup_from_array_nodes_mb_2d(grid);
  }
  QUOR_INTEGER_MB_2D grid;
  QUOR_NODES_MB_2D nodes;
};

// Tiles side by side, the look-ups' common case: cells inside one block
// are read through the index's copy of the block, which must give way to
// the block itself once its values or the block were replaced, and to the
// global origin once it moved (the scan then). Cell sizes that are powers
// of two and others, which the look-up divides by in different ways.
TEST(NodeTable, TiledLookUpsFollowBlocksReplacedAfterIndexing) {
  constexpr int tiles_x = 10, tiles_y = 5, w = 7, t = 9;
  for (const double d : {0.5, 0.3, 25.0}) {
    SCOPED_TRACE(testing::Message() << "cells of " << d);
    TiledNodes tiled(tiles_x, tiles_y, w, t, d);
    QUOR_NODES_MB_2D& nodes = tiled.nodes;
    const auto number_all = [&](std::int32_t from) {
      for (std::int32_t j = 1; j <= nodes.nby; ++j)
        for (std::int32_t i = 1; i <= nodes.nbx; ++i)
          nodes.set_node_at_ij_nodes_mb_2d(i, j, from + i + nodes.nbx * (j - 1));
    };
    number_all(0);
    // Every cell centre, and points on the tiles' shared edges and
    // corners, where the higher block counts.
    const auto expect_numbers = [&](std::int32_t from) {
      for (std::int32_t j = 1; j <= nodes.nby; ++j)
        for (std::int32_t i = 1; i <= nodes.nbx; ++i)
          ASSERT_EQ(nodes.node_at_ij_nodes_mb_2d(i, j), from + i + nodes.nbx * (j - 1))
              << i << ", " << j;
      for (int b = 0; b < tiles_x * tiles_y; ++b) {
        const double x = 100.0 + d * w * (b % tiles_x);
        const double y = 200.0 + d * t * (b / tiles_x);
        const std::int32_t first = nodes.block(b + 1)->value(1, 1);
        EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(x, y), first) << "corner of block " << b + 1;
        EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(x, y + 0.5 * d), first) << "edge of block " << b + 1;
      }
    };
    expect_numbers(0);

    // Block 7 replaced by a copy with other numbers, the old one freed after.
    QUOR_INTEGER_2D& old = *nodes.block(7);
    auto copy = std::make_unique<QUOR_INTEGER_2D>();
    copy->init_array(grid_header(
        {.nbx = w, .nby = t, .dx = d, .dy = d, .origx = old.origx, .origy = old.origy}));
    copy->values.allocate(old.values.size());
    for (std::size_t k = 0; k < old.values.size(); ++k) copy->values[k] = old.values[k] + 1000;
    nodes.integer_blocks()[6] = std::move(copy);
    EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(100.0 + d * w * 6 + 0.2 * d, 200.0 + 0.2 * d),
              1000 + w * 6 + 1);
    // Every block's values made anew while the old ones are still held.
    std::vector<CellValues<std::int32_t>> held(tiles_x * tiles_y);
    for (std::int32_t b = 1; b <= nodes.nb_blocks; ++b) {
      held[static_cast<std::size_t>(b - 1)] = std::move(nodes.block(b)->values);
      nodes.block(b)->values.allocate(static_cast<std::size_t>(w) * t);
    }
    number_all(5000);
    expect_numbers(5000);
    // The global origin moved: the blocks move with it.
    nodes.origx += 0.5 * d;
    EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(100.0 + 0.6 * d, 200.0 + 0.2 * d), 5001);
    EXPECT_EQ(nodes.node_at_xy_nodes_mb_2d(100.0 + 0.4 * d, 200.0 + 0.2 * d), 0);
  }
}

// Tiles of cells down to below the tolerance within which a point counts as
// on a block's edge: points at and just inside each tile's edges, and
// anywhere, find the number the highest block holding them gives.
TEST(NodeTable, TiledLookUpsNearEdgesForCellsOfAnySize) {
  constexpr int tiles_x = 10, tiles_y = 5, w = 6, t = 4;
  for (const double d : {0x1p-30, 0x1p-25, 0x1p-24, 0x1p-23, 1e-9, 3e-8, 0.5, 0.3}) {
    SCOPED_TRACE(testing::Message() << "cells of " << d);
    TiledNodes tiled(tiles_x, tiles_y, w, t, d);
    QUOR_NODES_MB_2D& nodes = tiled.nodes;
    std::int32_t number = 0;
    for (std::int32_t b = 1; b <= nodes.nb_blocks; ++b)
      for (auto& v : nodes.block(b)->values) v = ++number;
    const auto want = [&](double x, double y) {
      for (std::int32_t b = nodes.nb_blocks; b >= 1; --b) {
        std::int32_t i = 0;
        std::int32_t j = 0;
        if (QUOR_NODES_MB_2D::cell_of_block(*nodes.block(b), nodes.origx, nodes.origy, x, y, i, j))
          return nodes.block(b)->value(i, j);
      }
      return 0;
    };
    const auto near = [&](double edge, double step) {
      std::vector<double> u = {edge,
                               std::nextafter(edge, HUGE_VAL),
                               std::nextafter(edge, -HUGE_VAL),
                               edge + 0.5 * step,
                               edge + step,
                               std::nextafter(edge + step, -HUGE_VAL)};
      for (const double off : {1e-10, 1e-9, 5e-9, 9.9e-9, 1.01e-8, 2e-8, 6e-8})
        u.insert(u.end(), {edge + off, edge - off});
      return u;
    };
    std::int32_t hits = 0;
    for (int b = 0; b < tiles_x * tiles_y; ++b) {
      const double left = nodes.origx + nodes.block(b + 1)->origx;
      const double bottom = nodes.origy + nodes.block(b + 1)->origy;
      for (const double x : near(left, d)) {
        for (const double y : near(bottom, d)) {
          const std::int32_t got = nodes.node_at_xy_nodes_mb_2d(x, y);
          ASSERT_EQ(got, want(x, y))
              << "block " << b + 1 << " at " << x - left << ", " << y - bottom;
          hits += got != 0;
        }
      }
    }
    EXPECT_GT(hits, 1000);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> across(-0.1, 1.1);
    for (int k = 0; k < 5000; ++k) {
      const double x = 100.0 + across(random) * d * w * tiles_x;
      const double y = 200.0 + across(random) * d * t * tiles_y;
      ASSERT_EQ(nodes.node_at_xy_nodes_mb_2d(x, y), want(x, y)) << x << ", " << y;
    }
  }
}

// ---- Block-mask look-up -----------------------------------------------------------------

TEST(BlockMaskLookUp, InnerCellsOfTheLowestMatchingBlock) {
  // Block 1's inner cells cover x and y of 101 to 103 and 201 to 203,
  // block 2's 103 to 105 and 202 to 204: at each point one block has its
  // ring.
  QUOR_INTEGER_MNAP_2D m;
  m.init_integer_mb_2d(two_overlapping_blocks());
  m.block(1)->value(1, 1) = 1;  // ring of block 1, outside block 2
  m.block(1)->value(3, 3) = 1;  // block 2's (1, 2) there: ring
  m.block(1)->value(2, 2) = 2;  // a code other than 1 never matches
  m.block(2)->value(2, 3) = 1;  // block 1's (4, 4) there: ring
  m.block(1)->value(4, 4) = 1;
  struct Case {
    double x, y;
    std::int32_t block, i, j;
  };
  const Case cases[] = {
      {100.5, 200.5, 0, 0, 0}, {102.5, 202.5, 1, 3, 3}, {101.5, 201.5, 0, 0, 0},
      {103.5, 203.5, 2, 2, 3}, {90.0, 180.0, 0, 0, 0},  {103.0, 203.0, 2, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    double x = c.x;
    double y = c.y;
    std::int32_t i = -1;
    std::int32_t j = -1;
    std::int32_t block = -1;
    m.find_block_ij_integer_mnap_2d(x, y, i, j, block);
    EXPECT_EQ(block, c.block);
    if (c.block != 0) {
      EXPECT_EQ(i, c.i);
      EXPECT_EQ(j, c.j);
    }
    EXPECT_EQ(x, c.x);
  }

  // Blocks of 6 x 6 from (0, 0) and from (1, 1): both inner at (102.5,
  // 202.5), where the lower number wins.
  HEADER_QUOR_ARRAY h = two_overlapping_blocks();
  h.block_headers = {
      grid_header({.nbx = 6, .nby = 6, .dx = 1.0, .dy = 1.0}),
      grid_header({.nbx = 6, .nby = 6, .dx = 1.0, .dy = 1.0, .origx = 1.0, .origy = 1.0})};
  QUOR_INTEGER_MNAP_2D two;
  two.init_integer_mb_2d(h);
  two.block(1)->value(3, 3) = 1;
  two.block(2)->value(2, 2) = 1;
  double x = 5102.5;
  double y = 7202.5;
  std::int32_t i = 0;
  std::int32_t j = 0;
  std::int32_t block = 0;
  two.find_block_ij_integer_mnap_2d(x, y, i, j, block, true);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(j, 3);
  EXPECT_EQ(x, 102.5);  // the translation removed in the caller's variables
  EXPECT_EQ(y, 202.5);
  two.block(1)->value(3, 3) = 0;
  two.find_block_ij_integer_mnap_2d(x, y, i, j, block);
  EXPECT_EQ(block, 2);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 2);
}

// ---- Masks and merges --------------------------------------------------------------------

TEST(RealBlocks, BlockMasksAreCopiedOnlyBetweenEqualCounts) {
  QUOR_REAL_MB_2D two;
  two.init_real_mb_2d(two_overlapping_blocks());
  HEADER_QUOR_ARRAY h3 = two_overlapping_blocks();
  h3.nbblocks = 3;
  h3.block_headers.push_back(grid_header({.nbx = 2, .nby = 2, .dx = 1.0, .dy = 1.0}));
  QUOR_REAL_MB_2D three;
  three.init_real_mb_2d(h3);
  three.block(1)->allocate_mask_array();
  three.block(1)->mask->at(2, 2) = mask_selected;
  two.copy_block_masks_real_mb_2d(three);
  EXPECT_FALSE(two.block(1)->mask.has_value());
  three.copy_block_masks_real_mb_2d(two);
  EXPECT_TRUE(three.block(1)->mask.has_value());

  QUOR_REAL_MB_2D other;
  other.init_real_mb_2d(two_overlapping_blocks());
  other.block(2)->allocate_mask_array();
  other.block(2)->mask->at(4, 1) = mask_selected;
  two.block(1)->allocate_mask_array();
  two.copy_block_masks_real_mb_2d(other);
  EXPECT_FALSE(two.block(1)->mask.has_value());  // released: other's block 1 has none
  ASSERT_TRUE(two.block(2)->mask.has_value());
  EXPECT_TRUE(two.block(2)->mask->selected(4, 1));
}

QUOR_REAL_2D& filled(QUOR_REAL_2D& a, const test::Grid& g, float first) {
  a.init_real_2d(grid_header(g));
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = first + static_cast<float>(k);
  return a;
}

TEST(RealBlocks, MergeGivesOneBlockPerArrayAtItsWorldPlace) {
  // a: 3 x 2 cells of 2 at world (1010, 2020); b: 2 x 2 cells of 1 at
  // world (1016, 2021), right of a; c: a multi-block array's two blocks.
  QUOR_REAL_2D a;
  QUOR_REAL_2D b;
  filled(a,
         {.nbx = 3,
          .nby = 2,
          .dx = 2.0,
          .dy = 2.0,
          .origx = 10.0,
          .origy = 20.0,
          .translx = 1000.0,
          .transly = 2000.0},
         1.0f);
  filled(b,
         {.nbx = 2,
          .nby = 2,
          .dx = 1.0,
          .dy = 1.0,
          .origx = 16.0,
          .origy = 21.0,
          .translx = 1000.0,
          .transly = 2000.0},
         100.0f);
  a.allocate_mask_array();
  a.mask->at(3, 2) = mask_selected;
  auto c = std::make_unique<QUOR_REAL_MB_2D>();
  c->init_real_mb_2d(two_overlapping_blocks());
  c->block(2)->values[0] = 55.0f;
  for (std::int32_t k = 1; k <= 2; ++k) {
    // As blocks read from a file carry it: the global origin and translation.
    c->block(k)->translx = 5100.0;
    c->block(k)->transly = 7200.0;
  }
  QUOR_INTEGER_2D skipped;
  skipped.init_integer_2d(grid_header({.nbx = 1, .nby = 1, .dx = 1.0, .dy = 1.0}));
  auto unused = std::make_unique<QUOR_REAL_2D>();

  DYNAMIC_LIST_OF_QUOR_ARRAY list;
  list.append_to_list_of_quor_arrays(&b, false);
  list.append_to_list_of_quor_arrays(std::move(unused), false);
  list.append_to_list_of_quor_arrays(&skipped, false);
  list.append_to_list_of_quor_arrays(std::move(c));
  const QUOR_ARRAY* given[] = {&a};

  QUOR_REAL_MB_2D m;
  m.merge_arrays_real_mb_2d(given, &list);
  ASSERT_EQ(m.nb_blocks, 4);  // a, b, then c's two blocks
  EXPECT_EQ(m.type_code, 3);
  // The union runs from (1010, 2020) to (5106, 7205) (c's blocks at
  // 5100 + 0..6, 7200 + 0..5).
  EXPECT_EQ(m.translx, 1010.0);
  EXPECT_EQ(m.transly, 2020.0);
  EXPECT_EQ(m.origx, 0.0);
  EXPECT_EQ(m.origy, 0.0);
  EXPECT_EQ(m.nbx, 1);
  EXPECT_EQ(m.nby, 1);
  EXPECT_EQ(m.dx, 5106.0 - 1010.0);
  EXPECT_EQ(m.dy, 7205.0 - 2020.0);
  struct Expected {
    std::int32_t block;
    double origx, origy;
    float first;
  };
  for (const Expected& e :
       {Expected{1, 0.0, 0.0, 1.0f}, Expected{2, 6.0, 1.0, 100.0f},
        Expected{3, 4090.0, 5180.0, 0.0f}, Expected{4, 4092.0, 5181.0, 55.0f}}) {
    SCOPED_TRACE(e.block);
    const QUOR_REAL_2D& blk = *m.block(e.block);
    EXPECT_EQ(blk.origx, e.origx);
    EXPECT_EQ(blk.origy, e.origy);
    EXPECT_EQ(blk.translx, 0.0);
    EXPECT_EQ(blk.type_code, 1);
    ASSERT_FALSE(blk.values.size() == 0);
    EXPECT_EQ(blk.values[0], e.first);
  }
  EXPECT_EQ(m.block(1)->values.size(), 6u);
  EXPECT_EQ(m.block(1)->values[5], 6.0f);
  EXPECT_TRUE(m.block(1)->mask.has_value() && m.block(1)->mask->selected(3, 2));
  // The caller's arrays live on as they were.
  EXPECT_EQ(a.values[5], 6.0f);
  EXPECT_EQ(b.values[3], 103.0f);
  EXPECT_EQ(a.translx, 1000.0);

  // Another kind in the sequence gives a default block.
  const QUOR_ARRAY* mixed[] = {&skipped, &b};
  m.merge_arrays_real_mb_2d(mixed);
  ASSERT_EQ(m.nb_blocks, 2);
  EXPECT_EQ(m.block(1)->nbx, 0);
  EXPECT_EQ(m.block(1)->values.size(), 0u);
  EXPECT_EQ(m.translx, 1016.0);
  EXPECT_EQ(m.block(2)->origx, 0.0);

  // Nothing collected: no blocks, a zero global header.
  DYNAMIC_LIST_OF_QUOR_ARRAY none;
  none.append_to_list_of_quor_arrays(&a, false, false);
  m.merge_arrays_real_mb_2d({}, &none);
  EXPECT_EQ(m.nb_blocks, 0);
  EXPECT_EQ(m.block_storage_size(), 0);
  EXPECT_EQ(m.dx, 0.0);
  EXPECT_EQ(m.translx, 0.0);
  EXPECT_EQ(m.nbx, 0);
}

// ---- Tiling ----------------------------------------------------------------------------------

TEST(Tiling, BlocksRunAlongXFirstWithTheRemaindersLast) {
  QUOR_REAL_2D source;
  filled(source, {.nbx = 250, .nby = 150, .dx = 2.0, .dy = 3.0}, 0.0f);
  QUOR_REAL_MB_2D blocks;
  blocks.split_into_blocks_real_mb_2d(source, 100, 100);
  ASSERT_EQ(blocks.nb_blocks, 6);
  struct Expected {
    std::int32_t nbx, nby, first_i, first_j;
  };
  const Expected expected[] = {{100, 100, 1, 1},  {100, 100, 101, 1},  {50, 100, 201, 1},
                               {100, 50, 1, 101}, {100, 50, 101, 101}, {50, 50, 201, 101}};
  for (std::int32_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const Expected& e = expected[k - 1];
    const QUOR_REAL_2D& b = *blocks.block(k);
    EXPECT_EQ(b.nbx, e.nbx);
    EXPECT_EQ(b.nby, e.nby);
    EXPECT_EQ(b.origx, (e.first_i - 1) * 2.0);
    EXPECT_EQ(b.origy, (e.first_j - 1) * 3.0);
    EXPECT_FALSE(b.mask.has_value());
    for (std::int32_t j = 1; j <= b.nby; j += 7) {
      for (std::int32_t i = 1; i <= b.nbx; i += 3) {
        ASSERT_EQ(b.value(i, j), source.value(e.first_i + i - 1, e.first_j + j - 1));
      }
    }
    EXPECT_EQ(b.value(b.nbx, b.nby), source.value(e.first_i + b.nbx - 1, e.first_j + b.nby - 1));
  }
  EXPECT_EQ(blocks.dx, 500.0);
  EXPECT_EQ(blocks.dy, 450.0);

  // An exact multiple gives no empty block; a source within the limits one
  // block equal to it.
  QUOR_REAL_2D even;
  filled(even, {.nbx = 200, .nby = 50, .dx = 1.0, .dy = 1.0}, 0.0f);
  blocks.split_into_blocks_real_mb_2d(even, 100, 100);
  ASSERT_EQ(blocks.nb_blocks, 2);
  EXPECT_EQ(blocks.block(2)->nbx, 100);
  blocks.split_into_blocks_real_mb_2d(even, 200, 50);
  ASSERT_EQ(blocks.nb_blocks, 1);
  EXPECT_EQ(std::vector<float>(blocks.block(1)->values.begin(), blocks.block(1)->values.end()),
            std::vector<float>(even.values.begin(), even.values.end()));

  // Another kind is not split; limits below 1 are refused.
  QUOR_INTEGER_2D integers;
  integers.init_integer_2d(grid_header({.nbx = 300, .nby = 1, .dx = 1.0, .dy = 1.0}));
  blocks.split_into_blocks_real_mb_2d(integers, 100, 100);
  EXPECT_EQ(blocks.nb_blocks, 1);
  EXPECT_THROW(blocks.split_into_blocks_real_mb_2d(even, 0, 10), ArgumentError);
}

// Every block cell lies at the world position of its source cell, with its
// value, once written with limits and read back.
TEST(Tiling, WrittenWithLimitsAndReadBackInPlace) {
  TempDir dir;
  QUOR_REAL_2D source;
  filled(source,
         {.nbx = 25,
          .nby = 15,
          .dx = 2.0,
          .dy = 0.5,
          .origx = 1000.0,
          .origy = 2000.0,
          .translx = 150000.0,
          .transly = 170000.0},
         1.0f);
  source.write_file_array(dir / "big.bin", MaskFile::none, 10, 10);
  EXPECT_EQ(source.filename, dir / "big.bin");

  QUOR_REAL_MB_2D back;
  back.read_file_array(dir / "big.bin");
  ASSERT_EQ(back.nb_blocks, 6);
  std::size_t cells = 0;
  for (std::int32_t k = 1; k <= back.nb_blocks; ++k) {
    const QUOR_REAL_2D& b = *back.block(k);
    for (std::int32_t j = 1; j <= b.nby; ++j) {
      for (std::int32_t i = 1; i <= b.nbx; ++i) {
        // World centre of the block cell, as a block's own translation gives it.
        double x = 0.0;
        double y = 0.0;
        b.get_xy_from_ij_array(i, j, x, y, true);
        std::int32_t si = 0;
        std::int32_t sj = 0;
        source.get_ij_from_xy_array(x, y, si, sj, true);
        ASSERT_TRUE(si >= 1 && si <= 25 && sj >= 1 && sj <= 15) << k << ": " << i << ", " << j;
        ASSERT_EQ(b.value(i, j), source.value(si, sj)) << k << ": " << i << ", " << j;
        ++cells;
      }
    }
  }
  EXPECT_EQ(cells, 25u * 15u);
  EXPECT_EQ(back.origx + back.translx, 151000.0);
}

TEST(Tiling, LimitsOnAnotherFormOrKindAreRefusedWithNothingWritten) {
  TempDir dir;
  QUOR_REAL_2D real;
  filled(real, {.nbx = 30, .nby = 2, .dx = 1.0, .dy = 1.0}, 0.0f);
  QUOR_INTEGER_2D integers;
  integers.init_integer_2d(grid_header({.nbx = 30, .nby = 2, .dx = 1.0, .dy = 1.0}));
  for (const char* name : {"g.flt", "g.asc", "g.tif", "g.hdr"}) {
    SCOPED_TRACE(name);
    try {
      real.write_file_array(dir / name, MaskFile::none, 10, 10);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_THAT(e.what(), HasSubstr("header text file"));
    }
  }
  EXPECT_THROW(integers.write_file_array(dir / "i.bin", MaskFile::none, 10), ArgumentError);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---- Patch numbers ---------------------------------------------------------------------------

TEST(PatchNumbers, HighestPatchWinsAndNoPatchesGiveZeros) {
  QUOR_REAL_2D a;
  a.init_real_2d(grid_header({.nbx = 4, .nby = 3, .dx = 1.0, .dy = 2.0, .origx = 5.0}));
  QUOR_INTEGER_2D numbers;
  a.patches_to_integer_array(numbers);  // no patch list
  EXPECT_EQ(numbers.type_code, 6);
  EXPECT_EQ(numbers.nbx, 4);
  EXPECT_EQ(numbers.origx, 5.0);
  EXPECT_EQ(std::vector<std::int32_t>(numbers.values.begin(), numbers.values.end()),
            std::vector<std::int32_t>(12, 0));
  a.init_patches_array();
  a.patches_to_integer_array(numbers);  // a list without cells
  EXPECT_EQ(std::vector<std::int32_t>(numbers.values.begin(), numbers.values.end()),
            std::vector<std::int32_t>(12, 0));

  a.add_patch_array(1, 1);
  a.add_cell_to_patch_array(2, 1);
  a.add_cell_to_patch_array(2, 2);
  a.add_patch_array(2, 2);  // shares (2, 2) with patch 1
  a.add_cell_to_patch_array(4, 3);
  a.patch(2).append_list_integer(99);  // outside the grid: skipped
  a.patches_to_integer_array(numbers);
  EXPECT_EQ(std::vector<std::int32_t>(numbers.values.begin(), numbers.values.end()),
            (std::vector<std::int32_t>{1, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2}));

  TempDir dir;
  a.write_patches_array(" \"" + (dir / "p.bin") + "\" ");
  QUOR_INTEGER_2D back;
  back.read_file_array(dir / "p.bin");
  EXPECT_EQ(std::vector<std::int32_t>(back.values.begin(), back.values.end()),
            std::vector<std::int32_t>(numbers.values.begin(), numbers.values.end()));
  EXPECT_EQ(back.dy, 2.0);
  EXPECT_FALSE(test::exists(dir / "p.bin.napbino"));
}

// ---- List of arrays --------------------------------------------------------------------------

TEST(ArrayList, GrowthKeepsElementsAndFlagsDefaultToOwnedAndUsed) {
  DYNAMIC_LIST_OF_QUOR_ARRAY list;
  for (int n = 1; n <= 3; ++n) list.append_to_list_of_quor_arrays(std::make_unique<QUOR_REAL_2D>());
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.capacity, 10);
  EXPECT_TRUE(list.item(1).owned);
  EXPECT_TRUE(list.item(1).used);
  const QUOR_ARRAY* first = list.item(1).array;
  list.grow_list_of_quor_arrays(15);
  EXPECT_EQ(list.count, 18);
  EXPECT_EQ(list.capacity, 25);
  EXPECT_EQ(list.item(1).array, first);
  EXPECT_EQ(list.item(18).array, nullptr);
  EXPECT_FALSE(list.item(18).used);
  EXPECT_FALSE(list.item(18).owned);

  QUOR_REAL_2D kept;
  EXPECT_THROW(list.append_to_list_of_quor_arrays(&kept, true), ArgumentError);
  EXPECT_EQ(list.count, 18);
  list.init_list_of_quor_arrays(4);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.growth_step, 4);
  EXPECT_EQ(list.items.size(), 1u);
}

// The list releases what it owns and nothing else (LeakSanitizer and
// AddressSanitizer see a leak or a second release).
TEST(ArrayList, OwnedArraysGoWithTheListObservedOnesStay) {
  auto kept = std::make_unique<QUOR_REAL_2D>();
  kept->init_real_2d(grid_header({.nbx = 3, .nby = 3, .dx = 1.0, .dy = 1.0}));
  {
    DYNAMIC_LIST_OF_QUOR_ARRAY list;
    list.init_list_of_quor_arrays(2);
    auto owned = std::make_unique<QUOR_REAL_2D>();
    owned->init_real_2d(grid_header({.nbx = 3, .nby = 3, .dx = 1.0, .dy = 1.0}));
    list.append_to_list_of_quor_arrays(std::move(owned));
    list.append_to_list_of_quor_arrays(kept.get(), false);
    list.append_to_list_of_quor_arrays(std::make_unique<QUOR_REAL_MB_2D>(), false);
    EXPECT_EQ(list.capacity, 4);  // grown twice, the owned arrays moved with it
    EXPECT_TRUE(list.item(3).owned);
    EXPECT_FALSE(list.item(3).used);
    list.init_list_of_quor_arrays();  // releases the two owned ones
    list.append_to_list_of_quor_arrays(std::make_unique<QUOR_INTEGER_2D>());
  }
  kept->values[8] = 1.0f;  // still alive
  EXPECT_EQ(kept->values.size(), 9u);
}

}  // namespace
}  // namespace vorozo
