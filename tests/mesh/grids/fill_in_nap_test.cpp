// Active cells and border codes from the crossings of contours with the
// centre lines of rows and columns.
#include <gtest/gtest.h>

#include <vector>

#include "core/error.hpp"
#include "mesh/regular_grids.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

// A grid of nx x 1 cells of width 1 from the origin, one row of crossings
// at the given abscissas and no column crossings.
std::unique_ptr<test::TestMesh2D> row_grid(std::int32_t nx, const std::vector<double>& xs) {
  auto grid = std::make_unique<test::TestMesh2D>();
  grid->nx = nx;
  grid->ny = 1;
  grid->dx = 1.0;
  grid->dy = 1.0;
  grid->row_crossings = std::vector<VECTOR>(1);
  // One list per column is supplied even though all stay empty, since a missing list is refused.
  grid->column_crossings = std::vector<VECTOR>(static_cast<std::size_t>(nx));
  // The ordinate 0.5 is the centre line of the single row.
  for (const double x : xs) grid->row_crossings[0].add_vertex_xyz_vector(x, 0.5);
  return grid;
}

TEST(FillInNap, RowStretches) {
  struct Case {
    const char* name;
    std::int32_t nx;
    std::vector<double> crossings;
    std::vector<int> mask;
    std::vector<int> codes;
    std::int32_t active;
    std::int32_t off_centre;
  };
  // Cell i has its centre at i - 0.5, and a stretch activates the cells whose centres lie between
  // its two crossings, ends included. Its first cell gets code 1 and its last 2, added up where
  // they meet, hence 3. Crossings 0.2 and 2.2 enclose the centres 0.5 and 1.5, so cells 1 and 2
  // are active and both crossings count as off centre. Crossings 1.6 and 1.9 enclose no centre but
  // are still counted, while the unpaired 3.2 is not.
  const Case cases[] = {
      {"on the centres of cells 1 and 3", 5, {0.5, 2.5}, {1, 1, 1, 0, 0}, {1, 0, 2, 0, 0}, 3, 0},
      {"off the centres", 5, {0.2, 2.2}, {1, 1, 0, 0, 0}, {1, 2, 0, 0, 0}, 2, 2},
      {"two stretches sharing a cell",
       5,
       {0.5, 2.5, 2.5, 4.5},
       {1, 1, 1, 1, 1},
       {1, 0, 3, 0, 2},
       5,
       0},
      {"left and right of the grid", 4, {-3.0, 9.0}, {1, 1, 1, 1}, {1, 0, 0, 2}, 4, 2},
      {"a single cell", 4, {1.2, 1.8}, {0, 1, 0, 0}, {0, 3, 0, 0}, 1, 2},
      {"no centre between", 4, {1.6, 1.9}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 2},
      {"an odd crossing ignored", 4, {0.5, 1.5, 3.2}, {1, 1, 0, 0}, {1, 2, 0, 0}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = row_grid(c.nx, c.crossings);
    grid->fill_in_nap();
    std::vector<int> mask;
    std::vector<int> codes;
    for (int i = 1; i <= c.nx; ++i) {
      mask.push_back(grid->active_mask(i, 1));
      codes.push_back(grid->border_mask(i, 1));
    }
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(grid->active_cell_count, c.active);
    EXPECT_EQ(grid->cut_crossing_count, c.off_centre);
    // Each off-centre crossing adds a node of its own: the second case has 2 active cells and 2
    // such crossings, so 4 nodes.
    EXPECT_EQ(grid->node_count, c.active + c.off_centre);
  }
}

// In a column the lower end gets 4 and the upper end 8, in the cell that contains the crossing:
// 14.6 is in cell 3, which spans 14 to 16, although it lies short of the centre 15. The shared
// cell therefore gets 8 + 4 = 12.
TEST(FillInNap, ColumnStretchesMarkTheirEndCellsOnly) {
  auto grid = std::make_unique<test::TestMesh2D>();
  grid->nx = 1;
  grid->ny = 5;
  grid->dx = 1.0;
  grid->dy = 2.0;
  grid->origin.init_vertex(0.0, 10.0);
  grid->row_crossings = std::vector<VECTOR>(5);
  grid->column_crossings = std::vector<VECTOR>(1);
  // Cells 1 to 3 and 3 to 5 (y 11, 14.6 | 14.8, 19): the shared cell 3
  // gets 8 and 4.
  for (const double y : {11.0, 14.6, 14.8, 19.0}) {
    grid->column_crossings[0].add_vertex_xyz_vector(0.5, y);
  }
  grid->fill_in_nap();
  std::vector<int> codes;
  for (int j = 1; j <= 5; ++j) codes.push_back(grid->border_mask(1, j));
  EXPECT_EQ(codes, (std::vector<int>{4, 0, 12, 0, 8}));
  // Column stretches activate no cell, so the node count below comes from the two off-centre
  // crossings alone.
  EXPECT_EQ(grid->active_mask.count_nonzero(), 0);
  EXPECT_EQ(grid->cut_crossing_count, 2);  // 14.6 and 14.8 lie off the centre 15
  EXPECT_EQ(grid->node_count, 2);
}

TEST(FillInNap, RefusesMissingCrossingLists) {
  auto grid = row_grid(3, {0.5, 1.5});
  // The grid now claims two rows but has one list of row crossings.
  grid->ny = 2;
  EXPECT_THROW(grid->fill_in_nap(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
