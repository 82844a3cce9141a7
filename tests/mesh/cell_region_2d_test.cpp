/*
 * Exercises a window of marks around a reference cell: how it is built, marked, grown, counted,
 * exported as a one-block array and filled by a flood. Marks are addressed by offsets from the
 * reference cell, so a growth has to carry the earlier marks to the same offsets. A region either
 * owns its mask or borrows a grid's, and the borrowed case compares the grid's mask before and
 * after. The last test writes random masks and the flooded marks to a file for a Python script
 * that judges them with SciPy.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/cell_region_2d.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::built_grid;

// Walks the whole window, both edges included, and adds 1 for a nonzero mark whatever its value,
// so a mark of 3 counts once.
std::int32_t marked_count(const CELL_REGION_2D& r) {
  std::int32_t n = 0;
  for (std::int32_t dj = -r.minus_j(); dj <= r.plus_j(); ++dj)
    for (std::int32_t di = -r.minus_i(); di <= r.plus_i(); ++di) n += r.mark(di, dj) != 0;
  return n;
}

TEST(CellRegion, WindowAtACellAndItsGrowth) {
  CELL_REGION_2D r;
  r.init_cell_region_at_cell_2d(10, 20);
  EXPECT_EQ(r.margins, (std::array<std::int32_t, 4>{50, 50, 50, 50}));
  EXPECT_EQ(r.steps, (std::array<std::int32_t, 4>{50, 50, 50, 50}));
  EXPECT_EQ((std::array<std::int32_t, 4>{r.i_min, r.i_max, r.j_min, r.j_max}),
            (std::array<std::int32_t, 4>{10, 10, 20, 20}));
  EXPECT_EQ(r.mark(0, 0), 1);
  EXPECT_EQ(marked_count(r), 1);

  // Offsets are cell minus reference: (30, 5) from (10, 20) is di = 20, dj = -15, well within 50.
  r.set_cell_cell_region_2d(30, 5, 3);  // inside: margins unchanged
  EXPECT_EQ(r.margins, (std::array<std::int32_t, 4>{50, 50, 50, 50}));
  // Growth starts when an offset equals the margin, not when it passes it, so the outermost ring
  // is never the place of a new mark here.
  r.set_cell_cell_region_2d(60, 20, 1);  // di = 50 = plus-i: the edge grows
  EXPECT_EQ(r.margins, (std::array<std::int32_t, 4>{50, 100, 50, 50}));
  EXPECT_EQ(r.mark(50, 0), 1);
  EXPECT_EQ(r.mark(20, -15), 3);  // kept at its relative place
  EXPECT_EQ(r.mark(0, 0), 1);
  EXPECT_EQ(r.i_max, 60);
  EXPECT_EQ(r.j_min, 5);
  EXPECT_FALSE(r.mask_borrowed);

  // Three steps beyond minus-j at once: grown as often as needed.
  r.set_cell_cell_region_2d(10, 20 - 160, 1);
  // From 50 by steps of 50: 100 and 150 still fall short of 160, 200 holds it.
  EXPECT_EQ(r.minus_j(), 200);
  EXPECT_EQ(r.mark(0, -160), 1);
  r.count_cells_cell_region_2d();
  // The marked cells are (10, 20), (30, 5), (60, 20) and (10, -140); the growths neither lost nor
  // doubled one.
  EXPECT_EQ(r.nb_cells, 4);

  // Given margins, the common margin as step; negative margins refused.
  CELL_REGION_2D g;
  // The absent second margin takes the step 3. The third and fourth margin arguments, 0 and 4,
  // come out as 4 and 0, so the margins array does not follow the argument order.
  g.init_cell_region_at_cell_2d(1, 1, 2, std::nullopt, 0, 4, 3, 0.5, 2.0);
  EXPECT_EQ(g.margins, (std::array<std::int32_t, 4>{2, 3, 4, 0}));
  EXPECT_EQ(g.steps, (std::array<std::int32_t, 4>{3, 3, 3, 3}));
  EXPECT_EQ(g.dx, 0.5);
  EXPECT_THROW(g.init_cell_region_at_cell_2d(1, 1, -1), ArgumentError);
}

TEST(CellRegion, ExportOfAFreshRegion) {
  CELL_REGION_2D r;
  r.reference_point.init_vertex(1000.0, 2000.0);
  r.translation.init_vertex(5.0, 6.0);
  r.init_cell_region_at_cell_2d(7, 8, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt, 2.0, 0.5);
  const std::unique_ptr<QUOR_INTEGER_MB_2D> a = r.export_cell_region_2d();
  EXPECT_EQ(a->type_code, 9);
  EXPECT_EQ(a->nbx, 101);
  EXPECT_EQ(a->nby, 101);
  EXPECT_EQ(a->nb_blocks, 1);
  // The reference cell is column 51 of 101 and its centre lies 50.5 cells from the origin, so that
  // centre falls on the reference point: 899 + 50.5 * 2 = 1000.
  EXPECT_DOUBLE_EQ(a->origx, 1000.0 - 50.5 * 2.0);
  EXPECT_DOUBLE_EQ(a->origy, 2000.0 - 50.5 * 0.5);
  EXPECT_EQ(a->translx, 5.0);
  const QUOR_INTEGER_2D& b = *a->block(1);
  EXPECT_EQ(b.nbx, 101);
  EXPECT_EQ(b.origx, 0.0);
  std::int32_t sum = 0;
  for (std::int32_t j = 1; j <= 101; ++j)
    for (std::int32_t i = 1; i <= 101; ++i) sum += b.value(i, j);
  EXPECT_EQ(b.value(51, 51), 1);
  // Together with the mark at (51, 51), a sum of 1 shows that no other cell of the block is set.
  EXPECT_EQ(sum, 1);
}

TEST(CellRegion, GridViewCountedExportedAndReleased) {
  const double x0 = 100.0, y0 = 50.0, dx = 2.0, dy = 3.0;
  auto grid = built_grid(7, 5, dx, dy, x0, y0, [](int i, int j) { return (i + 2 * j) % 3 != 0; });
  // A copy, not a view: it must keep the grid's mask as it was before the region borrows it, for
  // the comparison after the release.
  const std::vector<std::int8_t> before(grid->active_mask.data(),
                                        grid->active_mask.data() + grid->active_mask.size());
  CELL_REGION_2D r;
  r.init_cell_region_from_grid_2d(*grid);
  EXPECT_TRUE(r.mask_borrowed);
  // The window runs from index 0 to 7 and 0 to 5, one column and one row more than the nodes have,
  // which gives the 8 by 6 export.
  EXPECT_EQ(r.margins, (std::array<std::int32_t, 4>{0, 7, 5, 0}));
  r.count_cells_cell_region_2d();
  EXPECT_EQ(r.nb_cells, grid->node_count);

  const auto a = r.export_cell_region_2d();
  ASSERT_EQ(a->nbx, 8);
  ASSERT_EQ(a->nby, 6);
  const QUOR_INTEGER_2D& b = *a->block(1);
  for (std::int32_t j = 0; j <= 5; ++j) {
    for (std::int32_t i = 0; i <= 7; ++i) {
      // Row 0 and column 0 carry no node, so they must export as 0 whatever the grid's mask holds
      // there.
      const bool active = i >= 1 && j >= 1 && grid->active_mask(i, j) > 0;
      EXPECT_EQ(b.value(i + 1, j + 1), active ? 1 : 0) << i << ", " << j;
    }
  }
  // Each exported mark on its own cell.
  for (const auto& p : grid->nodes) {
    // Block cells count from 1 and the window from 0, hence the shift by one.
    const std::int32_t bi = p->index_i + 1, bj = p->index_j + 1;
    EXPECT_DOUBLE_EQ(a->origx + (bi - 0.5) * dx, p->position.x);
    EXPECT_DOUBLE_EQ(a->origy + (bj - 0.5) * dy, p->position.y);
    EXPECT_EQ(b.value(bi, bj), 1);
  }
  // The fill stops at once: the view's active cells are marked already.
  r.add_node_cell_region_2d(*grid->node(1));
  // Releasing drops the view and leaves the grid's mask as it was; after it there is nothing to
  // export.
  r.release_mask_cell_region_2d();
  EXPECT_FALSE(r.has_mask());
  EXPECT_EQ(std::vector<std::int8_t>(grid->active_mask.data(),
                                     grid->active_mask.data() + grid->active_mask.size()),
            before);
  EXPECT_THROW(r.export_cell_region_2d(), ArgumentError);
}

TEST(CellRegion, NodeOutsideTheWindowIsRefused) {
  auto grid = built_grid(9, 1, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  CELL_REGION_2D r;
  r.init_cell_region_at_cell_2d(1, 1, 1, 1, 1, 1);
  // Offset 4 lies beyond the margin of 1. Adding a node directly throws, whereas the fill below
  // enlarges the window.
  EXPECT_THROW(r.add_node_cell_region_2d(*grid->node(grid->node_at_ij(5, 1))), ArgumentError);
  // A fill from the seed grows on the way and takes the whole strip.
  r.add_neighbours_cell_region_2d(*grid->node(grid->node_at_ij(1, 1)));
  r.count_cells_cell_region_2d();
  EXPECT_EQ(r.nb_cells, 9);
  EXPECT_EQ(r.i_max, 9);
}

TEST(CellRegion, FloodEqualsScipyLabelOnRandomMasks) {
  test::TempDir dir;
  std::mt19937 rng(135);
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE(trial);
    const int nx = std::uniform_int_distribution<int>(3, 40)(rng);
    const int ny = std::uniform_int_distribution<int>(3, 40)(rng);
    std::bernoulli_distribution on(0.6);
    std::vector<int> mask(static_cast<std::size_t>(nx * ny));
    for (int& m : mask) m = on(rng);
    const int si = std::uniform_int_distribution<int>(1, nx)(rng);
    const int sj = std::uniform_int_distribution<int>(1, ny)(rng);
    // Row by row with indices from 1: for nx = 5, cell (2, 3) is element 2 * 5 + 1 = 11.
    const auto cell = [nx](int i, int j) { return static_cast<std::size_t>((j - 1) * nx + i - 1); };
    // Set after the random draw, so that the fill starts on an active cell in each trial.
    mask[cell(si, sj)] = 1;
    auto grid =
        built_grid(nx, ny, 1.0, 1.0, 0.0, 0.0, [&](int i, int j) { return mask[cell(i, j)] != 0; });
    NODE_2D_FD& seed = *grid->node(grid->node_at_ij(si, sj));
    CELL_REGION_2D r;
    // A step of 2 with absent margins keeps the first window small, so a larger flood has to grow
    // it many times.
    r.init_cell_region_at_cell_2d(si, sj, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  2);
    r.add_neighbours_cell_region_2d(seed);

    // File layout: sizes and seed, then the mask, then the flooded marks, both with i running
    // fastest. The script depends on this order.
    std::ostringstream out;
    out << nx << ' ' << ny << ' ' << si << ' ' << sj << '\n';
    for (int m : mask) out << m << ' ';
    out << '\n';
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) out << int{r.mark(i - si, j - sj)} << ' ';
    out << '\n';
    const std::string file = dir.file("region" + std::to_string(trial) + ".txt");
    test::write_file(file, out.str());
    const ProgramResult res = test::run_tool(
        {test::python, std::string(VOROZO_TEST_DATA) + "/region_label_scipy.py", file},
        "python3-scipy");
    EXPECT_EQ(res.output, "ok\n");
  }
}

}  // namespace
}  // namespace vorozo
