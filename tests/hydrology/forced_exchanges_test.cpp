// Forced exchanges: the pairs file, the geometry of indices and points,
// the marks and links of the nodes, and the files that are refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/forced_exchanges.hpp"
#include "hydrology/terrain_correction.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::TempDir;
using test::write_file;
using ::testing::HasSubstr;

// 8 x 6 cells of 10 m from (100, 200), every cell a node but (7, 2).
std::unique_ptr<DRAINAGE_BASIN> grid_with_hole() {
  // Cell (i, j) has its centre at 100 + 10 * (i - 0.5), 200 + 10 * (j - 0.5), so (3, 4) lies at
  // (125, 235). The hole at (7, 2) is inside the grid's index range but has no node, which sets it
  // apart from an index off the grid.
  return test::drainage_grid(
      8, 6, 10.0, 10.0, [](int i, int j) { return !(i == 7 && j == 2); }, 100.0, 200.0);
}

TEST(ForcedExchanges, IndicesAndPointsGiveEachOther) {
  TempDir dir;
  auto grid = grid_with_hole();
  struct Case {
    const char* text;
  };
  // Four spellings of one pair: the keyword in either case, bare or in single or double quotes,
  // even with a word after it; numbers parted by blanks or commas; reals with a d or an e
  // exponent, 2.35e2 being 235.
  for (const char* text :
       {"INDEX\n3 4 5 4\n", "'index'\n3,4,5,4\n", " \"Coordinates\" x\n125 235 145 235\n",
        "coordinates\n125.0d0, 235.0 145.0 2.35e2\n"}) {
    write_file(dir / "pairs.txt", text);
    LIST_FORCED_EXCHANGE list;
    // The reader is called on its own here, so the path and the grid that
    // attach_nodes_forced_exchanges takes as arguments are set by hand. The grid's origin and cell
    // size are needed to turn indices into points and back.
    list.file_name = dir / "pairs.txt";
    list.grid = grid.get();
    list.read_coupled_pairs_forced_exchanges();
    ASSERT_EQ(list.count, 1) << text;
    const FORCED_EXCHANGE& e = list.exchanges[0];
    EXPECT_EQ(e.i_up, 3) << text;
    EXPECT_EQ(e.j_up, 4) << text;
    EXPECT_EQ(e.i_down, 5) << text;
    EXPECT_EQ(e.j_down, 4) << text;
    // An INDEX file gives no points, so these must be the cell centres: 100 + 2.5 * 10 = 125 and
    // 200 + 3.5 * 10 = 235.
    EXPECT_DOUBLE_EQ(e.x_up, 125.0) << text;
    EXPECT_DOUBLE_EQ(e.y_up, 235.0) << text;
    EXPECT_DOUBLE_EQ(e.x_down, 145.0) << text;
    EXPECT_DOUBLE_EQ(e.y_down, 235.0) << text;
  }
}

TEST(ForcedExchanges, AttachMarksAndLinksBothPairs) {
  TempDir dir;
  auto grid = grid_with_hole();
  grid->logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  write_file(dir / "pairs.txt", "INDEX\n3 4 5 4\n\n2 2 2 5\n");
  LIST_FORCED_EXCHANGE list;
  list.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
  ASSERT_EQ(list.count, 2);
  // The whole grid is scanned, so a stray mark on a cell of neither pair fails too. The upstream
  // cell of pair k holds k, the downstream cell -k, and 0 means no exchange.
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 6; ++j) {
      int want = 0;
      if (i == 3 && j == 4) want = 1;
      if (i == 5 && j == 4) want = -1;
      if (i == 2 && j == 2) want = 2;
      if (i == 2 && j == 5) want = -2;
      EXPECT_EQ(list.mark(i, j), want) << i << "," << j;
    }
  }
  EXPECT_EQ(list.exchanges[1].line, 4);  // the blank line is no pair
  for (const FORCED_EXCHANGE& e : list.exchanges) {
    EXPECT_EQ(e.node_up->kind, forced_upstream_kind);
    EXPECT_EQ(e.node_down->kind, forced_downstream_kind);
    // drainage_grid sets no downstream links, so this one comes from the attach call.
    EXPECT_EQ(e.node_up->downstream(), e.node_down);
  }
}

TEST(ForcedExchanges, NoFileAndKeywordOnly) {
  TempDir dir;
  auto grid = grid_with_hole();
  LIST_FORCED_EXCHANGE none;
  // Without a path there is nothing to read, yet the marks must still fit the 8 x 6 grid, so that
  // a caller can look up a cell without asking first whether pairs were given.
  none.attach_nodes_forced_exchanges(*grid);
  EXPECT_EQ(none.count, 0);
  EXPECT_TRUE(none.has_marks(8, 6));

  write_file(dir / "pairs.txt", "INDEX\n\n  \n");
  LIST_FORCED_EXCHANGE empty;
  empty.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
  EXPECT_EQ(empty.count, 0);
  EXPECT_TRUE(empty.has_marks(8, 6));
  for (std::int32_t m : empty.cell_marks) EXPECT_EQ(m, 0);
}

TEST(ForcedExchanges, PairsOffTheGridOrWithoutANodeAreSkippedWithTheirLine) {
  TempDir dir;
  auto grid = grid_with_hole();
  grid->logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  write_file(dir / "pairs.txt", "INDEX\n9 1 1 1\n7 2 6 2\n3 3 4 3\n0 1 1 1\n");
  LIST_FORCED_EXCHANGE list;
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  list.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.exchanges[0].line, 4);
  EXPECT_EQ(list.mark(3, 3), 1);
  EXPECT_EQ(list.mark(7, 2), 0);
  // The log is closed before it is read back, so that its text is complete on disk.
  grid->logs[0].close_log_file();
  const std::string log = test::read_file(dir.file("run.log"));
  EXPECT_THAT(log, HasSubstr("line 2 of"));
  EXPECT_THAT(log, HasSubstr("line 3 of"));
  EXPECT_THAT(log, HasSubstr("line 5 of"));
  EXPECT_THAT(log, HasSubstr("no drainage node"));
}

// Pair numbers are stored in the marks with either sign, so a mark held in 8 bits would fail from
// pair 128 on.
TEST(ForcedExchanges, MoreThan127PairsKeepTheirNumbers) {
  auto grid = test::drainage_grid(20, 20, 1.0, 1.0, test::all_cells);
  TempDir dir;
  std::string text = "INDEX\n";
  // Ten bands of 19 pairs, each from an odd row to the row above it, so no cell belongs to two
  // pairs. The last, k = 189, has column 189 % 19 + 1 = 19 and rows 19 and 20.
  for (int k = 0; k < 190; ++k) {
    text += std::to_string(k % 19 + 1) + " " + std::to_string(k / 19 * 2 + 1) + " " +
            std::to_string(k % 19 + 1) + " " + std::to_string(k / 19 * 2 + 2) + "\n";
  }
  write_file(dir / "pairs.txt", text);
  LIST_FORCED_EXCHANGE list;
  list.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
  ASSERT_EQ(list.count, 190);
  EXPECT_EQ(list.mark(19, 19), 190);
  EXPECT_EQ(list.mark(19, 20), -190);
  // Row 15 is the upstream row of band 7 and column 15 its fifteenth pair, hence pair 148.
  EXPECT_EQ(list.mark(15, 15), 7 * 19 + 15);
}

TEST(ForcedExchanges, MalformedFilesAreRefusedWithFileAndLine) {
  TempDir dir;
  auto grid = grid_with_hole();
  struct Case {
    const char* name;
    const char* text;
    const char* what;  // in the error's message
  };
  const Case cases[] = {
      {"bad keyword", "CELLS\n1 1 2 2\n", "pairs.txt:1:"},
      {"empty file", "", "pairs.txt:1:"},
      {"short line", "INDEX\n1 2 3\n", "pairs.txt:2:"},
      {"non-numeric", "INDEX\n1 2 x 4\n", "pairs.txt:2:"},
      {"real in an index", "INDEX\n1 2 3 4\n1 2 3.5 4\n", "pairs.txt:3:"},
      {"non-numeric point", "COORDINATES\n1 2 3 four\n", "pairs.txt:2:"},
      {"number with junk", "COORDINATES\n\n1 2 3 4e\n", "pairs.txt:3:"},
      {"nan point", "COORDINATES\n1 nan 3 4\n", "pairs.txt:2:"},
  };
  for (const Case& c : cases) {
    write_file(dir / "pairs.txt", c.text);
    LIST_FORCED_EXCHANGE list;
    RecordingConsole rec;
    ScopedConsole use(rec);
    try {
      list.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const FileContentError& e) {
      EXPECT_THAT(e.what(), HasSubstr("pairs.txt")) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(c.what)) << c.name << ": " << e.what();
    }
    const bool keyword = std::string(c.what) == "pairs.txt:1:";
    EXPECT_EQ(rec.transcript().find("Error: type of data in the Coupled_pairs.txt file is wrong! "
                                    "Please check this file.") != std::string::npos,
              keyword)
        << c.name;
  }
  // A file that cannot be opened is an IoError, distinct from the FileContentError of one that was
  // read and refused.
  LIST_FORCED_EXCHANGE missing;
  EXPECT_THROW(missing.attach_nodes_forced_exchanges(*grid, dir / "none.txt"), IoError);
}

// 8 x 6 at 50 with a pit at (4, 3) of 30, and (7, 3) at 40 draining to
// the edge at 35: the pair (4, 3) -> (7, 3) makes the pit an outlet.
std::vector<std::int64_t> exchange_terrain_levels() {
  std::vector<std::int64_t> z(8 * 6, 50);
  // Column i runs fastest, so (4, 3) is element 2 * 8 + 3 = 19; the flat copy into the
  // correction's raster relies on this order.
  const auto at = [](int i, int j) { return static_cast<std::size_t>((j - 1) * 8 + (i - 1)); };
  z[at(4, 3)] = 30;
  z[at(7, 3)] = 40;
  z[at(8, 3)] = 35;
  return z;
}

// Each call builds a fresh raster, so the runs with and without the pair start from the same
// levels.
std::int64_t corrected_pit_with(const LIST_FORCED_EXCHANGE* list) {
  TOPOGRAPHIC_CORRECTION c;
  HEADER_QUOR_GENERIC h;
  h.nbx = 8;
  h.nby = 6;
  h.dx = h.dy = 10.0;
  c.topo_int.init_integer8_2d(h);
  c.topo_int.allocate_data_integer8_2d();
  c.topo_int.allocate_mask_array();
  const std::vector<std::int64_t> z = exchange_terrain_levels();
  std::copy(z.begin(), z.end(), c.topo_int.values.data());
  c.topo_max = 50;
  std::int32_t type = 0;
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  c.iterate_corrections_topo_correction(type, list, false);
  // The loop must have ended by itself; a level read after a capped run might not be the settled
  // one.
  EXPECT_FALSE(c.last_loop.capped);
  return c.topo_int.value(4, 3);
}

TEST(ForcedExchanges, AttachedPairMakesItsUpstreamCellAnOutletOfTheCorrection) {
  TempDir dir;
  // The grid has the same 8 x 6 cells as the raster, so a mark and a level with equal indices
  // belong to the same cell.
  auto grid = test::drainage_grid(8, 6, 10.0, 10.0, test::all_cells, 100.0, 200.0);
  grid->logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
  write_file(dir / "pairs.txt", "INDEX\n4 3 7 3\n");
  LIST_FORCED_EXCHANGE list;
  list.attach_nodes_forced_exchanges(*grid, dir / "pairs.txt");
  // A skipped pair would leave no marks, and the correction would then treat (4, 3) as an ordinary
  // pit.
  ASSERT_EQ(list.count, 1);
  // Raised one unit above its partner, never filled as a pit.
  EXPECT_EQ(corrected_pit_with(&list), 41);
  // Without the pair it is a pit, filled to its rim at least.
  EXPECT_GE(corrected_pit_with(nullptr), 50);
}

}  // namespace
}  // namespace vorozo
