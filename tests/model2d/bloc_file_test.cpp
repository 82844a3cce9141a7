// The block description of a multiblock run: its reader, the grids of its
// blocks, and the masks that give every cell to at most one block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "model2d/bloc_file.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using Ring = std::vector<std::pair<double, double>>;

// Describes one block of a test layout before it becomes text: its contour, its bounds and its
// cell size. bloc_text prints such blocks with a global contour, LoadedBlocks writes that text to
// a temporary folder and loads it into a BLOC_FILE, and the mask tests then fill the masks and
// compare the set cells. The reading tests mostly write their text by hand, because they need
// counts and values that this struct cannot express. Block numbers and cell indices count from 1
// throughout.
struct BlockText {
  Ring contour;
  double xmin, xmax, ymin, ymax, dx, dy;
};

// Corners run counterclockwise from the lower left, and the first one is not repeated, since the
// reader closes a contour itself.
Ring box_ring(double x0, double x1, double y0, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Cell sizes do not follow the block they belong to: they come after the last block, one line
// each, in block order. The 7 on the first line is the value that the reader keeps as aux_value.
std::string bloc_text(const Ring& global, const std::vector<BlockText>& blocks) {
  std::ostringstream s;
  // Seventeen significant digits bring a double back unchanged from its text, so a bound such as
  // 109.999 is the same number in the test and in the reader.
  s.precision(17);
  s << blocks.size() << " 7\n" << global.size() << "\n";
  for (const auto& [x, y] : global) s << x << " " << y << "\n";
  for (const BlockText& b : blocks) {
    s << b.contour.size() << "\n";
    for (const auto& [x, y] : b.contour) s << x << " " << y << "\n";
    s << b.xmin << " " << b.xmax << "\n" << b.ymin << " " << b.ymax << "\n";
  }
  for (const BlockText& b : blocks) s << b.dx << " " << b.dy << "\n";
  return s.str();
}

// A description read from its file, its arrays set up.
struct LoadedBlocks {
  // Declared before the BLOC_FILE so that the folder is made first and removed last.
  test::TempDir dir;
  BLOC_FILE file;

  LoadedBlocks(const Ring& global, const std::vector<BlockText>& blocks) {
    test::write_file(dir / "run.bloc", bloc_text(global, blocks));
    file.load_bloc_file(dir / "run.bloc");
  }
  const SelectionMask& mask(std::int32_t b) { return *file.block_masks.block(b)->mask; }
  // The cells (i, j) of block b that are set.
  std::set<std::pair<int, int>> set_cells(std::int32_t b) {
    // A set makes the comparison independent of scan order, and a failed EXPECT_EQ prints the
    // cells themselves.
    std::set<std::pair<int, int>> out;
    const QUOR_REAL_2D& a = *file.block_masks.block(b);
    for (int j = 1; j <= a.nby; ++j) {
      for (int i = 1; i <= a.nbx; ++i) {
        if (a.mask->selected(i, j)) out.insert({i, j});
      }
    }
    return out;
  }
  // Gives the expected set for a block that loses a few cells. Only cells of the block's own grid
  // are produced, so an entry of gone outside the grid has no effect.
  std::set<std::pair<int, int>> all_cells_but(std::int32_t b,
                                              const std::set<std::pair<int, int>>& gone) {
    std::set<std::pair<int, int>> out;
    const QUOR_REAL_2D& a = *file.block_masks.block(b);
    for (int j = 1; j <= a.nby; ++j) {
      for (int i = 1; i <= a.nbx; ++i) {
        if (!gone.contains({i, j})) out.insert({i, j});
      }
    }
    return out;
  }
};

// Both ends are included: cell_box(8, 10, 2, 5) is 3 columns by 4 rows, 12 cells. An upper index
// below its lower one gives an empty set.
std::set<std::pair<int, int>> cell_box(int i1, int i2, int j1, int j2) {
  std::set<std::pair<int, int>> out;
  for (int i = i1; i <= i2; ++i) {
    for (int j = j1; j <= j2; ++j) out.insert({i, j});
  }
  return out;
}

// Wide enough to hold all blocks of the mask tests that use it, so whatever those blocks lose is
// lost to another block and not to the global contour.
const Ring kEverywhere = box_ring(-50.0, 50.0, -50.0, 50.0);

// ---- Reading ----------------------------------------------------------------------

TEST(BlocFileRead, NegativeCountReadsThirdValuesAndUnflagsTheirSegments) {
  test::TempDir dir;
  test::write_file(dir / "a.bloc",
                   "1 42\n-4\n0 0 0\n10 0 1.5\n10 10 0\n0 10 -2\n"
                   "3\n1 1\n9 1\n5 9\n0 10\n0 10\n1 1\n");
  BLOC_FILE f;
  // The two trailing blanks are not part of the name on disk; the reader has to drop them to find
  // the file.
  f.read_bloc_file(dir / "a.bloc  ");
  EXPECT_TRUE(f.contour_flags);
  EXPECT_EQ(f.aux_value, 42);
  ASSERT_EQ(f.contour.nb_vertices(), 4);
  std::vector<bool> edges;
  const SEGMENT_PTR* s = f.contour.first();
  for (int k = 0; k < 4; ++k, s = s->next) edges.push_back(s->edge);
  // The third values are 0, 1.5, 0 and -2. A zero leaves the segment that starts at that vertex
  // flagged, and a nonzero value of either sign clears the flag.
  EXPECT_EQ(edges, (std::vector<bool>{true, false, true, false}));
  // The extent points back to the BLOC_FILE that owns it, so f has to stay where it is while its
  // extents are in use.
  EXPECT_EQ(f.extent(1).parent, &f);
  EXPECT_EQ(f.extent(1).contour.nb_vertices(), 3);
  EXPECT_TRUE(f.extent(1).contour.closed());
}

TEST(BlocFileRead, ContoursAreClosedBackToTheirFirstVertex) {
  test::TempDir dir;
  // Three vertices; the block repeats its first one, a closing segment of
  // zero length.
  test::write_file(dir / "a.bloc",
                   "1 0\n3\n0 0\n4 0\n0 3\n5\n0 0\n2 0\n2 2\n0 2\n0 0\n0 2\n0 2\n0.5 0.5\n");
  BLOC_FILE f;
  f.read_bloc_file(dir / "a.bloc");
  EXPECT_FALSE(f.contour_flags);
  ASSERT_TRUE(f.contour.closed());
  // A ring of three nodes is the chain of three segments and the link
  // back: the third segment ends on the first vertex.
  EXPECT_EQ(f.contour.nb_segments(), 3);
  const SEGMENT_PTR* third = f.contour.first()->next->next;
  EXPECT_EQ(third->next, f.contour.first());
  EXPECT_DOUBLE_EQ(third->next->vertex->x, 0.0);
  EXPECT_DOUBLE_EQ(third->next->vertex->y, 0.0);
  const VECTOR& b = f.extent(1).contour;
  // The repeated vertex is kept, not merged: five vertices give five segments, and the fifth runs
  // from (0, 0) to (0, 0).
  EXPECT_EQ(b.nb_segments(), 5);
  SEGMENT_PTR* last = b.first()->previous;
  EXPECT_DOUBLE_EQ(last->compute_length_segment(), 0.0);
}

TEST(BlocFileRead, TwoBlockHeadersAndTruncatedCellCounts) {
  test::TempDir dir;
  test::write_file(dir / "two.bloc",
                   bloc_text(kEverywhere, {{box_ring(0, 100, 0, 50), 0, 100, 0, 50, 1, 1},
                                           {box_ring(100, 160, 0, 50), 100, 160, 0, 50, 0.5, 0.5},
                                           {box_ring(0, 1, 0, 1), 10, 109.999, 20, 30, 1, 1}}));
  BLOC_FILE f;
  f.read_bloc_file(dir / "two.bloc");
  const HEADER_QUOR_ARRAY g = f.global_extent_bloc_file();
  // The global grid takes the smallest cell of the blocks, 0.5 here, and the box around their
  // bounds, 0 to 160 by 0 to 50. That gives 160 / 0.5 = 320 columns and 50 / 0.5 = 100 rows.
  EXPECT_DOUBLE_EQ(g.dx, 0.5);
  EXPECT_DOUBLE_EQ(g.dy, 0.5);
  EXPECT_EQ(g.nbx, 320);
  EXPECT_EQ(g.nby, 100);
  EXPECT_DOUBLE_EQ(g.origx, 0.0);
  EXPECT_DOUBLE_EQ(g.origy, 0.0);
  EXPECT_EQ(g.nbblocks, 3);
  const HEADER_QUOR_ARRAY b2 = f.extent(2).header_of_bloc_extent();
  // Block 2 counts in its own cells: (160 - 100) / 0.5 = 120 columns.
  EXPECT_EQ(b2.nbx, 120);
  EXPECT_EQ(b2.nby, 100);
  EXPECT_DOUBLE_EQ(b2.origx, 100.0);
  EXPECT_DOUBLE_EQ(b2.origy, 0.0);
  // 99.999 cells are 99, the origin counted from the global one.
  const HEADER_QUOR_ARRAY b3 = f.extent(3).header_of_bloc_extent();
  EXPECT_EQ(b3.nbx, 99);
  EXPECT_DOUBLE_EQ(b3.origx, 10.0);
  EXPECT_DOUBLE_EQ(b3.origy, 20.0);

  f.create_block_arrays_bloc_file();
  EXPECT_EQ(f.global_mask.nbx, 320);
  // 320 x 100 cells, stored as four-byte reals.
  EXPECT_EQ(f.global_mask.values.size(), 32000u);
  EXPECT_EQ(f.global_mask.value_size, 4);
  ASSERT_EQ(f.block_masks.nb_blocks, 3);
  EXPECT_EQ(f.block_masks.block(2)->nbx, 120);
  EXPECT_DOUBLE_EQ(f.block_masks.block(2)->origx, 100.0);
  // The array follows the truncated count: 99 columns by (30 - 20) / 1 = 10 rows.
  EXPECT_EQ(f.block_masks.block(3)->values.size(), 99u * 10u);
}

TEST(BlocFileRead, ComputeExtentSnapsTheContourBoxAndWidensIt) {
  test::TempDir dir;
  test::write_file(dir / "a.bloc",
                   "1 0\n4\n0 0\n1 0\n1 1\n0 1\n"
                   "4\n1.3 2.2\n7.8 2.4\n7.1 5.1\n1.6 4.0\n0 0\n0 0\n0.25 0.5\n");
  BLOC_FILE f;
  f.read_bloc_file(dir / "a.bloc");
  BLOC_EXTENT& e = f.extent(1);
  // The margins and snap steps belong to the file object and not to the extent, so they must be
  // set on f before the extent can be computed.
  EXPECT_THROW(e.compute_bloc_extent(), ArgumentError);  // snap steps not set
  f.snap_dx = 0.5;
  f.snap_dy = 1.0;
  f.margin_x = 1.0;
  f.margin_y = 2.0;
  // The bounds read from the file are all zero here and get replaced. With cells of 0.25 by 0.5,
  // two cells are 0.5 in x and 1.0 in y, so the box becomes 0 to 9.5 by -1 to 8.
  e.compute_bloc_extent();
  // Box (1.3, 7.8) x (2.2, 5.1) snapped to (1.5, 8) x (2, 5), then two cells
  // and the margin on each side.
  EXPECT_DOUBLE_EQ(e.xmin, 1.5 - 0.5 - 1.0);
  EXPECT_DOUBLE_EQ(e.xmax, 8.0 + 0.5 + 1.0);
  EXPECT_DOUBLE_EQ(e.ymin, 2.0 - 1.0 - 2.0);
  EXPECT_DOUBLE_EQ(e.ymax, 5.0 + 1.0 + 2.0);
  // One zero step is enough for a refusal, even though the y step is still valid.
  f.snap_dx = 0.0;
  EXPECT_THROW(e.compute_bloc_extent(), ArgumentError);
}

TEST(BlocFileRead, MalformedFilesAreErrorsNamingTheFile) {
  // A complete block section without the cell size line, which each case adds, spoils or leaves
  // out.
  const std::string ok_tail = "4\n0 0\n1 0\n1 1\n0 1\n0 1\n0 1\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"no block", "0 0\n3\n0 0\n1 0\n0 1\n"},
      {"negative block count", "-2 0\n3\n0 0\n1 0\n0 1\n"},
      {"block count beyond the file", "2000000000 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "1 1\n"},
      {"vertex count beyond the file", "1 0\n-2147483648\n0 0 0\n"},
      {"block vertex count beyond the file", "1 0\n3\n0 0\n1 0\n0 1\n999999\n0 0\n"},
      {"negative block vertex count", "1 0\n3\n0 0\n1 0\n0 1\n-3\n0 1\n0 1\n1 1\n"},
      {"text for a vertex", "1 0\n3\n0 0\nx 0\n0 1\n" + ok_tail + "1 1\n"},
      {"a vertex line short of y", "1 0\n3\n0 0\n1\n0 1\n" + ok_tail + "1 1\n"},
      {"no cell line", "1 0\n3\n0 0\n1 0\n0 1\n" + ok_tail},
      {"zero cell size", "1 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "0 1\n"},
      {"negative cell size", "1 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "1 -1\n"},
      {"infinite cell size", "1 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "Inf 1\n"},
      {"NaN cell size", "1 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "NaN 1\n"},
      {"infinite vertex", "1 0\n3\n0 0\n1 1e400\n0 1\n" + ok_tail + "1 1\n"},
      {"NaN block vertex", "1 0\n3\n0 0\n1 0\n0 1\n3\n0 0\nNaN 0\n0 1\n0 1\n0 1\n1 1\n"},
      {"infinite block bound", "1 0\n3\n0 0\n1 0\n0 1\n3\n0 0\n1 0\n0 1\n0 -Inf\n0 1\n1 1\n"},
      {"a real block count", "1.5 0\n3\n0 0\n1 0\n0 1\n" + ok_tail + "1 1\n"},
  };
  for (const Case& c : cases) {
    test::expect_seed("model2d_bloc_file_fuzz", c.what, c.text);
    test::TempDir dir;
    const std::string path = dir / "bad.bloc";
    test::write_file(path, c.text);
    BLOC_FILE f;
    try {
      f.read_bloc_file(path);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining cases still
      // run. An exception of another type is not caught here and fails the test.
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Bounds in the wrong order, or narrower than a cell: read, but no grid.
  for (const char* bounds : {"5 4\n0 1\n", "0 1\n0 0.5\n"}) {
    test::TempDir dir;
    const std::string path = dir / "flat.bloc";
    test::write_file(path,
                     std::string("1 0\n3\n0 0\n1 0\n0 1\n3\n0 0\n1 0\n0 1\n") + bounds + "1 1\n");
    BLOC_FILE f;
    f.read_bloc_file(path);
    try {
      // The error comes from the set-up, after the file was read, yet it must name the path, so
      // the BLOC_FILE has to remember where its data came from.
      f.create_block_arrays_bloc_file();
      ADD_FAILURE() << bounds << ": a grid without cells set up";
    } catch (const FileContentError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  BLOC_FILE missing;
  EXPECT_THROW(missing.read_bloc_file("/nonexistent/run.bloc"), IoError);
  // A failed read leaves no extents behind, and asking for the global one is then an error, not an
  // empty header.
  EXPECT_THROW((void)missing.global_extent_bloc_file(), ArgumentError);
}

// ---- Masks and overlaps -----------------------------------------------------------

TEST(BlocFileMasks, OneBlockIsOnlyCutToTheGlobalContour) {
  // The block's contour passes one unit outside its grid, so it removes nothing. The global
  // contour ends at x = 5: the centre of column 5 at 4.5 is inside, that of column 6 at 5.5 is
  // outside.
  LoadedBlocks b(box_ring(0, 5, 0, 10), {{box_ring(-1, 11, -1, 11), 0, 10, 0, 10, 1, 1}});
  b.file.fill_block_masks_bloc_file();
  EXPECT_EQ(b.set_cells(1), cell_box(1, 5, 1, 10));
  const QUOR_REAL_2D& a = *b.file.block_masks.block(1);
  EXPECT_FLOAT_EQ(a.value(5, 3), 1.0F);
  EXPECT_FLOAT_EQ(a.value(6, 3), 0.0F);
  // The global mask agrees with the block: row 10 of column 5 is set, column 6 is not.
  EXPECT_FLOAT_EQ(b.file.global_mask.value(5, 10), 1.0F);
  EXPECT_FLOAT_EQ(b.file.global_mask.value(6, 1), 0.0F);
}

TEST(BlocFileMasks, EqualCellsOverlappingByFourColumnsKeepTheOuterRing) {
  LoadedBlocks b(kEverywhere, {{box_ring(0, 10, 0, 6), 0, 10, 0, 6, 1, 1},
                               {box_ring(6, 16, 0, 6), 6, 16, 0, 6, 1, 1}});
  b.file.fill_block_masks_bloc_file();
  // Block 2's interior covers x 7..10 of block 1 (its columns 8 to 10),
  // rows 2 to 5; its outer ring (column 7, rows 1 and 6) takes nothing.
  EXPECT_EQ(b.set_cells(1), b.all_cells_but(1, cell_box(8, 10, 2, 5)));
  // Block 2 gives up nothing in the overlap and keeps all its 60 cells, outer ring included.
  EXPECT_EQ(b.set_cells(2), cell_box(1, 10, 1, 6));
}

TEST(BlocFileMasks, FinerBlockTakesTheWholeCoarseCellBeyondItsContour) {
  // Block 2's contour holds the centre of one fine cell only, (3, 3) at
  // (5.25, 5.25), inside coarse cell (6, 6).
  const Ring small = box_ring(4.9, 5.6, 4.9, 5.6);
  LoadedBlocks b(kEverywhere,
                 {{box_ring(-1, 9, -1, 9), 0, 8, 0, 8, 1, 1}, {small, 4, 8, 4, 8, 0.5, 0.5}});
  b.file.fill_block_masks_bloc_file();
  EXPECT_EQ(b.set_cells(1), b.all_cells_but(1, cell_box(6, 6, 6, 6)));
  // The next fine centre, 5.75, lies outside the contour, yet cells 3 and 4 are set both ways.
  // Together they cover x and y from 5 to 6, exactly the coarse cell that block 1 lost, so no gap
  // remains between the blocks.
  EXPECT_EQ(b.set_cells(2), cell_box(3, 4, 3, 4));
  // A set cell holds its block's number, hence 2.
  EXPECT_FLOAT_EQ(b.file.block_masks.block(2)->value(4, 4), 2.0F);
}

TEST(BlocFileMasks, CoarserBlockClearsTheFineCellsBeneathIt) {
  // Fine block 1 on (0, 4)^2, coarse block 2 on (2, 8) x (0, 4): its
  // interior cells at x 3.5 clear 2 x 2 fine cells each; those at x 4.5 and
  // beyond lie outside block 1's grid and are skipped.
  LoadedBlocks b(kEverywhere, {{box_ring(-1, 5, -1, 5), 0, 4, 0, 4, 0.5, 0.5},
                               {box_ring(1, 9, -1, 5), 2, 8, 0, 4, 1, 1}});
  b.file.fill_block_masks_bloc_file();
  // The coarse interior rows 2 and 3 cover y from 1 to 3, which are fine rows 3 to 6. Coarse
  // column 2 covers x from 3 to 4, fine columns 7 and 8, so eight fine cells go.
  EXPECT_EQ(b.set_cells(1), b.all_cells_but(1, cell_box(7, 8, 3, 6)));
  EXPECT_EQ(b.set_cells(2), cell_box(1, 6, 1, 4));
}

TEST(BlocFileMasks, FinerOneWayCoarserTheOtherIsRefused) {
  // Block 2 is finer in x (0.5 against 1) and coarser in y (2 against 1), so neither block can be
  // taken as the finer one.
  LoadedBlocks b(kEverywhere, {{box_ring(-1, 9, -1, 9), 0, 8, 0, 8, 1, 1},
                               {box_ring(-1, 9, -1, 9), 0, 8, 0, 8, 0.5, 2}});
  RecordingConsole screen;
  // Installed before the masks are filled, so that the message printed during the fill lands in
  // the recording.
  ScopedConsole quiet(screen);
  try {
    b.file.fill_block_masks_bloc_file();
    ADD_FAILURE() << "mixed resolutions accepted";
  } catch (const FileContentError& e) {
    EXPECT_NE(std::string(e.what()).find(b.dir / "run.bloc"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(kMixedResolutionMessage), std::string::npos);
  }
  // An exact match: the message appears once on the console, with nothing before or after it,
  // besides being part of the exception.
  EXPECT_EQ(screen.transcript(), std::string(kMixedResolutionMessage) + "\n");
}

TEST(BlocFileMasks, WrittenMasksReadBackWithTheBlockNumbers) {
  // Three equal blocks side by side, each overlapping the next.
  LoadedBlocks b(box_ring(0, 30, 0, 5), {{box_ring(0, 10, 0, 5), 0, 10, 0, 5, 1, 1},
                                         {box_ring(8, 20, 0, 5), 8, 20, 0, 5, 1, 1},
                                         {box_ring(18, 30, 0, 5), 18, 30, 0, 5, 1, 1}});
  b.file.fill_block_masks_bloc_file();
  const std::string stem = b.dir / "out";
  // The blanks after the stem must be dropped before the suffixes are added; the reads below use
  // the stem without them.
  b.file.write_masks_bloc_file(stem + "   ");

  QUOR_REAL_MB_2D blocks;
  blocks.read_file_array(stem + "_napbloc.bin");
  ASSERT_EQ(blocks.nb_blocks, 3);
  for (std::int32_t k = 1; k <= 3; ++k) {
    const QUOR_REAL_2D& got = *blocks.block(k);
    const QUOR_REAL_2D& want = *b.file.block_masks.block(k);
    ASSERT_EQ(got.nbx, want.nbx);
    EXPECT_DOUBLE_EQ(got.origx, want.origx);
    for (int j = 1; j <= got.nby; ++j) {
      for (int i = 1; i <= got.nbx; ++i) {
        const float v = got.value(i, j);
        // A block's array holds zero or that block's own number, never a neighbour's, even in the
        // two overlapping columns.
        EXPECT_TRUE(v == 0.0F || v == static_cast<float>(k)) << k << " " << i << " " << j;
        EXPECT_EQ(v, want.value(i, j));
      }
    }
  }
  EXPECT_FLOAT_EQ(blocks.block(3)->value(5, 3), 3.0F);
  QUOR_REAL_2D global;
  global.read_file_array(stem + "_napgen.bin");
  EXPECT_EQ(global.nbx, 30);
  // The global mask holds 1 where a cell is set, not the number of the block.
  EXPECT_FLOAT_EQ(global.value(15, 2), 1.0F);
}

}  // namespace
}  // namespace vorozo
