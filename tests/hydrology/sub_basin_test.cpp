// The sub-basin set: delineation of an outlet's catchment on hand-made
// drainage grids and, against an independent numpy walk, on random ones;
// the node lists and sub-grid; the nearest-outlet and station look-ups;
// area, perimeters (against a numpy count of exposed edges) and orders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/support/sub_basin_support.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One cell of a hand-made grid: flux shares, drained area, downstream cell
// (0, 0 for none) and kind byte.
struct CellValues {
  int i, j;
  // The sign of a share picks the neighbour that receives flux: sx above 0 is east and below 0
  // west, sy above 0 north and below 0 south, and 0 names no cell.
  double sx, sy, area;
  int di = 0, dj = 0;
  std::uint8_t kind = 0;
};

// An nx x ny grid of 10 m cells, every node's values from the cell list (a
// cell without one drains nowhere, area 0), node order by table entry
// reversed, so that lists show it.
std::unique_ptr<DRAINAGE_BASIN> made_grid(int nx, int ny, const std::vector<CellValues>& cells) {
  auto grid = test::drainage_grid(nx, ny, 10, 10, test::all_cells);
  for (const CellValues& c : cells) {
    NODE_2D_FD_BASIN& p = test::node_at(*grid, c.i, c.j);
    // In the real values, slots 2 and 3 are the flux shares and slot 4 is the drained area.
    p.real_values()[2] = c.sx;
    p.real_values()[3] = c.sy;
    p.real_values()[4] = c.area;
    p.kind = c.kind;
    // Cell indices start at 1, which leaves 0 free to mean no link.
    if (c.di != 0) p.set_downstream(&test::node_at(*grid, c.di, c.dj));
  }
  grid->node_order.resize(static_cast<std::size_t>(grid->node_count));
  // Entries are table numbers from 1, so three nodes give 3, 2, 1.
  for (std::int32_t k = 0; k < grid->node_count; ++k)
    grid->node_order[static_cast<std::size_t>(k)] = grid->node_count - k;
  return grid;
}

// Class codes by row, j = ny first (north up), i from west to east.
std::vector<std::int32_t> class_codes_by_row(const DRAINAGE_BASIN& grid) {
  std::vector<std::int32_t> out;
  for (int j = grid.ny; j >= 1; --j) {
    for (int i = 1; i <= grid.nx; ++i) out.push_back(test::node_at(grid, i, j).integer_values()[0]);
  }
  return out;
}

struct DelineationCase {
  const char* name;
  int nx, ny;
  std::vector<CellValues> cells;
  int oi, oj;
  // In the unit of the drained area; a cell whose area equals it already counts as a river cell.
  double threshold;
  std::vector<std::int32_t> expected;  // by row, north first
};

// The codes add up. A cell in the catchment has 1, one more when its drained area reaches the
// threshold, and one more for each such cell linked straight into it; 10 marks a cell outside that
// receives flux. In the first case the outlet has 1 + 1 + 1 = 3 and cell 3, with exactly 3.0, has
// 2; at the confluence two river cells join a third, 1 + 1 + 2 = 4.
TEST(SubBasinDelineation, HandMadeGrids) {
  const std::vector<DelineationCase> cases{
      {"a line flowing west, a river cell exactly at the threshold, the cell below gets 10",
       5,
       1,
       {{1, 1, -1, 0, 6},
        {2, 1, -1, 0, 5, 1, 1},
        {3, 1, -1, 0, 3, 2, 1},
        {4, 1, -1, 0, 2, 3, 1},
        {5, 1, -1, 0, 1, 4, 1}},
       2,
       1,
       3.0,
       {10, 3, 2, 1, 1}},
      {"the outlet's flux names no cell: the cell below ends at 0",
       5,
       1,
       {{1, 1, -1, 0, 6},
        {2, 1, 0, 0, 5, 1, 1},
        {3, 1, -1, 0, 3, 2, 1},
        {4, 1, -1, 0, 2, 3, 1},
        {5, 1, -1, 0, 1, 4, 1}},
       2,
       1,
       3.0,
       {0, 3, 2, 1, 1}},
      {"a confluence of two river cells gets 4",
       3,
       2,
       {{1, 2, 1, 0, 5, 2, 2}, {3, 2, -1, 0, 5, 2, 2}, {2, 2, 0, -1, 11, 2, 1}, {2, 1, 0, 0, 12}},
       2,
       2,
       5.0,
       {2, 4, 2, 0, 10, 0}},
      {"a one-cell catchment, its flux neighbours border cells",
       3,
       3,
       {{2, 2, 0.5, -0.5, 1, 3, 1}},
       2,
       2,
       5.0,
       {0, 0, 0, 0, 1, 10, 0, 10, 0}},
      {"a one-cell catchment that is a river cell",
       3,
       3,
       {{2, 2, 0.5, -0.5, 7, 3, 1}},
       2,
       2,
       5.0,
       {0, 0, 0, 0, 2, 10, 0, 10, 0}},
      {"hillslope cells join through their flux neighbours or their downstream link; a river "
       "cell only through its link",
       3,
       3,
       {// the outlet, draining nowhere
        {2, 1, 0, 0, 1},
        // flux south into the outlet, no link
        {2, 2, 0, -1, 1},
        // flux south to (1, 1) outside, its diagonal link into the outlet
        {1, 2, 0, -1, 1, 2, 1},
        // flux north, away: not in
        {3, 2, 0, 1, 1},
        // flux west into the outlet
        {3, 1, -1, 0, 1},
        // a river cell whose flux points into the catchment, linked outside
        {2, 3, 0, -1, 9, 3, 3},
        // shares toward (2, 3) and (1, 2): in through the second
        {1, 3, 0.5, -0.5, 1}},
       2,
       1,
       5.0,
       {1, 10, 0, 1, 1, 0, 10, 1, 1}},
      {"the upstream end of a forced exchange joins through its link only",
       3,
       1,
       {{1, 1, 0, 0, 1}, {2, 1, -1, 0, 1, 3, 1, forced_upstream_kind}, {3, 1, 0, 0, 1}},
       1,
       1,
       5.0,
       {1, 0, 0}},
  };
  for (const DelineationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = made_grid(c.nx, c.ny, c.cells);
    test::RecordingSubBasin set;
    RecordingConsole console;
    ScopedConsole use(console);
    // Turns on the two progress lines checked below.
    grid->verbose = true;
    set.delineate_outlet_basin_sub_basin(test::node_at(*grid, c.oi, c.oj), c.threshold, *grid);
    EXPECT_THAT(class_codes_by_row(*grid), ElementsAreArray(c.expected));
    // The set keeps pointers to the outlet, the grid and its log, so the grid has to stay alive as
    // long as the set uses them.
    EXPECT_EQ(set.outlet_node, &test::node_at(*grid, c.oi, c.oj));
    EXPECT_EQ(set.drainage_basin, grid.get());
    EXPECT_EQ(set.log_file, &grid->logs[0]);
    // The second line belongs to the filling of the node lists, so a delineation includes that
    // step and callers need not ask for it.
    EXPECT_EQ(console.transcript(),
              " Determination du BV pour l exutoire\n Remplissage des listes dynamiques\n");
  }
}

// Turns the nodes in use into index pairs, which keeps the list order and prints readably on a
// mismatch.
std::vector<std::pair<int, int>> cells_of(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list) {
  std::vector<std::pair<int, int>> out;
  for (const NODE_2D_FD_BASIN* p : list.in_use()) out.emplace_back(p->index_i, p->index_j);
  return out;
}

TEST(SubBasinDelineation, ListsInNodeOrderAndTheSubGrid) {
  // A 6 x 4 grid; the catchment of a line of cells along j = 2 from i = 2
  // to 5, flowing west, out at (2, 2); (1, 2) receives the outlet's flux.
  const auto grid = made_grid(6, 4,
                              {{1, 2, -1, 0, 9, 0, 0},
                               {2, 2, -1, 0, 8, 1, 2},
                               {3, 2, -1, 0, 6, 2, 2},
                               {4, 2, -1, 0, 2, 3, 2},
                               {5, 2, -1, 0, 1, 4, 2}});
  grid->origin.x = 1000;
  grid->origin.y = 2000;
  test::RecordingSubBasin set;
  // At threshold 5 the cells with areas 8 and 6 are river and those with 2 and 1 hillslope. Cell
  // (1, 2) has 9, but it lies below the outlet and ends up as border.
  set.delineate_outlet_basin_sub_basin(test::node_at(*grid, 2, 2), 5.0, *grid);
  using C = std::pair<int, int>;
  // Node order is table entries reversed: the later cells first.
  EXPECT_THAT(cells_of(set.basin_nodes), ElementsAre(C{5, 2}, C{4, 2}));
  EXPECT_THAT(cells_of(set.river_nodes), ElementsAre(C{3, 2}, C{2, 2}));
  EXPECT_THAT(cells_of(set.border_nodes), ElementsAre(C{1, 2}));
  EXPECT_EQ(set.basin_nodes.growth_step, 2);
  EXPECT_EQ(set.border_nodes.growth_step, 1);
  // Cells 1..5 x 2..2 and a cell more on each side; the corner is that of
  // cell (1, 2).
  EXPECT_EQ(set.subgrid_nx, 7);
  EXPECT_EQ(set.subgrid_ny, 3);
  EXPECT_EQ(set.cell_dx, 10);
  EXPECT_EQ(set.cell_dy, 10);
  EXPECT_DOUBLE_EQ(set.subgrid_origin_x, 1000);
  // 2000 + (2 - 1) x 10. The extra cell around the sub-grid enters its size but not this corner.
  EXPECT_DOUBLE_EQ(set.subgrid_origin_y, 2010);
  // Every node was reset.
  for (std::int32_t k = 1; k <= grid->node_count; ++k) EXPECT_TRUE(grid->basin_node(k)->reach_flag);

  // Filling again from stored codes gives the same lists.
  test::node_at(*grid, 5, 2).integer_values()[0] = 0;
  set.fill_node_lists_sub_basin();
  EXPECT_THAT(cells_of(set.basin_nodes), ElementsAre(C{4, 2}));
  EXPECT_EQ(set.subgrid_nx, 6);
}

TEST(SubBasinDelineation, RefusesWhatIsNotItsGrid) {
  const auto grid = made_grid(3, 1, {});
  const auto other = made_grid(3, 1, {});
  test::RecordingSubBasin set;
  // The other grid has the same shape and indices, so the outlet must be told apart by the node
  // itself and not by its position.
  EXPECT_THROW(set.delineate_outlet_basin_sub_basin(test::node_at(*other, 1, 1), 1, *grid),
               ArgumentError);
  // The lists are filled in node order, so a grid without one is refused.
  grid->node_order.clear();
  EXPECT_THROW(set.delineate_outlet_basin_sub_basin(test::node_at(*grid, 1, 1), 1, *grid),
               ArgumentError);
  // The two refused calls leave the set as it was, without a grid, and so the list filling that
  // follows is refused too.
  EXPECT_EQ(set.drainage_basin, nullptr);
  EXPECT_THROW(set.fill_node_lists_sub_basin(), ArgumentError);
}

// Reads, for an nx x ny grid of cells (index (j - 1) nx + i - 1): active,
// the x and y shares, drained area, kind and downstream cell index (-1 for
// none); for each outlet cell and threshold given ("cell:threshold") writes
// the class codes to codes_<case>.bin. It walks back from the outlet: a river
// cell joins when its downstream cell is in, a hillslope cell also when
// the neighbour its share points to is; then it counts river cells, takes
// out the cell below the outlet and marks the border cells.
constexpr const char* kDelineationOracle = R"(
import sys
from collections import deque
import numpy as np
nx, ny, d = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
active = np.fromfile(d + '/active.bin', dtype='<i4').astype(bool)
sx = np.fromfile(d + '/sx.bin', dtype='<f8')
sy = np.fromfile(d + '/sy.bin', dtype='<f8')
area = np.fromfile(d + '/area.bin', dtype='<f8')
kind = np.fromfile(d + '/kind.bin', dtype='<i4')
down = np.fromfile(d + '/down.bin', dtype='<i4')
n = nx * ny
def neighbour(c, di, dj):
    i, j = c % nx + di, c // nx + dj
    if 0 <= i < nx and 0 <= j < ny and active[j * nx + i]:
        return j * nx + i
    return -1
def x_side(c):
    return neighbour(c, 1, 0) if sx[c] > 0 else neighbour(c, -1, 0) if sx[c] < 0 else -1
def y_side(c):
    return neighbour(c, 0, 1) if sy[c] > 0 else neighbour(c, 0, -1) if sy[c] < 0 else -1
for case, pair in enumerate(sys.argv[4:]):
    outlet, threshold = int(pair.split(':')[0]), float(pair.split(':')[1])
    river = (area >= threshold) | (kind == 100)
    into = [[] for _ in range(n)]
    for c in np.nonzero(active)[0]:
        if down[c] >= 0:
            into[down[c]].append(c)
        if not river[c]:
            for t in (x_side(c), y_side(c)):
                if t >= 0:
                    into[t].append(c)
    inside = np.zeros(n, dtype=bool)
    inside[outlet] = True
    todo = deque([outlet])
    while todo:
        c = todo.popleft()
        for u in into[c]:
            if not inside[u]:
                inside[u] = True
                todo.append(u)
    code = inside.astype(np.int64)
    flows = inside & (area >= threshold)
    code[flows] += 1
    for c in np.nonzero(flows)[0]:
        if down[c] >= 0:
            code[down[c]] += 1
    if down[outlet] >= 0:
        code[down[outlet]] = 0
    marked = code.copy()
    for c in np.nonzero((code > 0) & (code < 10))[0]:
        for t in (x_side(c), y_side(c)):
            if t >= 0 and marked[t] == 0:
                marked[t] = 10
    marked.astype('<i4').tofile(d + '/codes_%d.bin' % case)
)";

template <class T>
void write_values(const std::string& path, const std::vector<T>& v) {
  // The raw memory of the vector. The scripts read little-endian 4-byte integers and 8-byte reals,
  // so T has to be std::int32_t or double to match.
  test::write_file(path,
                   std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T)));
}

// Compares the delineation cell by cell with the script's walk over 2 x 3 grids, with three
// outlets and two thresholds on each, 36 cases in all.
TEST(SubBasinDelineation, MatchesAnIndependentWalkOnRandomGrids) {
  test::TempDir dir;
  // A fixed seed, so the random outlets repeat from run to run and a failure can be found again.
  std::mt19937 random(8901);
  int catchments = 0;
  for (const int directions : {4, 8}) {
    for (const std::uint32_t seed : {31U, 32U, 33U}) {
      auto grid = test::drainage_grid(22, 22, 10, 10, test::block(2, 21));
      test::set_elevations(*grid, test::random_terrain(seed));
      {
        RecordingConsole quiet;
        ScopedConsole use(quiet);
        test::prepare_flux(*grid, directions);
        // Routing has to come before the node values are copied below, since the script works on
        // the same shares, areas and links as the delineation.
        grid->route_water_drainage_basin(0.003);
      }
      const std::int32_t nx = grid->nx;
      const std::int32_t ny = grid->ny;
      // Indices from 1 become one index from 0, row by row: (2, 2) on a grid 22 wide is 22 + 1 =
      // 23.
      const auto cell = [nx](const NODE_2D_FD& p) { return (p.index_j - 1) * nx + p.index_i - 1; };
      const auto n = static_cast<std::size_t>(nx * ny);
      // A cell without a node keeps active 0 and downstream -1, and the script then treats it as
      // no neighbour.
      std::vector<std::int32_t> active(n, 0), kind(n, 0), down(n, -1);
      std::vector<double> sx(n, 0.0), sy(n, 0.0), area(n, 0.0);
      std::int32_t largest = 1;
      for (std::int32_t k = 1; k <= grid->node_count; ++k) {
        const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
        const auto c = static_cast<std::size_t>(cell(p));
        active[c] = 1;
        sx[c] = p.real_values()[2];
        sy[c] = p.real_values()[3];
        area[c] = p.real_values()[4];
        kind[c] = p.kind;
        if (p.downstream() != nullptr) down[c] = cell(*p.downstream());
        // Ends as the node with the largest drained area, which promises a wide catchment as the
        // first outlet; on a tie the earlier node stays.
        if (area[c] > grid->basin_node(largest)->real_values()[4]) largest = k;
      }
      write_values(dir / "active.bin", active);
      write_values(dir / "sx.bin", sx);
      write_values(dir / "sy.bin", sy);
      write_values(dir / "area.bin", area);
      write_values(dir / "kind.bin", kind);
      write_values(dir / "down.bin", down);
      std::uniform_int_distribution<std::int32_t> any(1, grid->node_count);
      std::vector<std::pair<std::int32_t, double>> cases;
      std::vector<std::string> args{test::python,       "-c",
                                    kDelineationOracle, std::to_string(nx),
                                    std::to_string(ny), dir.path()};
      for (const std::int32_t outlet : {largest, any(random), any(random)}) {
        // The first threshold equals the one used for routing and the second is higher, so fewer
        // cells count as river than when the links were made.
        for (const double threshold : {0.003, 0.01}) {
          cases.emplace_back(outlet, threshold);
          // std::to_string writes six decimals, 0.003000 and 0.010000, which read back as the same
          // doubles. A threshold with more digits would reach the script rounded.
          args.push_back(std::to_string(cell(*grid->basin_node(outlet))) + ":" +
                         std::to_string(threshold));
        }
      }
      // One run of the script answers all six cases of this grid, in the order in which they were
      // added.
      test::run_tool(args, "python3-numpy");
      for (std::size_t c = 0; c < cases.size(); ++c) {
        const auto [outlet, threshold] = cases[c];
        SCOPED_TRACE(testing::Message()
                     << directions << " directions, seed " << seed << ", outlet node " << outlet
                     << ", threshold " << threshold);
        test::RecordingSubBasin set;
        // The grid is reused from case to case, so codes left over from the previous outlet would
        // show up as mismatches.
        set.delineate_outlet_basin_sub_basin(*grid->basin_node(outlet), threshold, *grid);
        const std::string bytes = test::read_file(dir / ("codes_" + std::to_string(c) + ".bin"));
        // The size is asserted first because the copy below takes its length from the file and
        // writes into n integers.
        ASSERT_EQ(bytes.size(), n * 4);
        std::vector<std::int32_t> expected(n);
        std::memcpy(expected.data(), bytes.data(), bytes.size());
        std::int32_t mismatches = 0;
        std::int32_t in = 0;
        for (std::int32_t k = 1; k <= grid->node_count; ++k) {
          const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
          const std::int32_t got = p.integer_values()[0];
          // Mismatches are counted, not checked one by one, so a wrong catchment gives one failure
          // and not hundreds.
          if (got != expected[static_cast<std::size_t>(cell(p))]) ++mismatches;
          if (got > 0 && got != 10) ++in;
        }
        EXPECT_EQ(mismatches, 0);
        // Hillslope and river lists together must hold exactly the cells with a positive code
        // other than 10, whatever the split between them.
        EXPECT_EQ(set.basin_nodes.count + set.river_nodes.count, in);
        if (in > 1) ++catchments;
      }
    }
  }
  // A random outlet may well drain just itself; this guards against the comparison passing on such
  // trivial cases alone.
  EXPECT_GT(catchments, 10);  // the grids give catchments, not lone cells
}

// River nodes at (1, 1), (3, 1), (2, 2) of 10 m cells (centres 5, 5 and
// so on), in the list in that order.
struct OutletSearch {
  // Declared before the set, so it is destroyed after it; the set's lists hold pointers to the
  // grid's nodes.
  std::unique_ptr<DRAINAGE_BASIN> grid = test::drainage_grid(3, 3, 10, 10, test::all_cells);
  test::RecordingSubBasin set;
  OutletSearch() {
    set.river_nodes.init_dynamic_list_of_nodes_2d_fd_basin();
    set.basin_nodes.init_dynamic_list_of_nodes_2d_fd_basin();
    for (const auto& [i, j] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{2, 2}})
      set.river_nodes.append_node_dynamic_list_of_nodes_2d_fd_basin(&test::node_at(*grid, i, j));
    // The hillslope list has one node, the far corner with its centre at (25, 25).
    set.basin_nodes.append_node_dynamic_list_of_nodes_2d_fd_basin(&test::node_at(*grid, 3, 3));
  }
  NODE_2D_FD_BASIN* at(int i, int j) { return &test::node_at(*grid, i, j); }
};

TEST(SubBasinOutlets, NearestOutlet) {
  OutletSearch t;
  struct Case {
    const char* name;
    double x, y, max_distance;
    std::optional<std::int8_t> kind;
    std::pair<int, int> expected;  // (0, 0): none
  };
  // The kind picks the list: none given or 0 means river nodes, 1 hillslope nodes, and 2 finds
  // nothing. In the tie, (15, 5) is 10 m from all three river nodes, and (1, 1) comes first. The
  // limit itself still counts: (15, 25) is 10 m from (2, 2), while 25.001 is out of reach. From
  // (0, 0) the river node (1, 1) is nearer, yet the hillslope list gives (3, 3).
  const std::vector<Case> cases{
      {"a tie keeps the first in the list", 15, 5, 100, std::nullopt, {1, 1}},
      {"exactly at the maximum distance", 15, 25, 10, 0, {2, 2}},
      {"just past it", 15, 25.001, 10, 0, {0, 0}},
      {"the hillslope list", 0, 0, 100, 1, {3, 3}},
      {"another kind", 15, 15, 100, 2, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NODE_2D_FD_BASIN* found =
        t.set.find_nearest_outlet_sub_basin(VERTEX(c.x, c.y), false, c.max_distance, c.kind);
    EXPECT_EQ(found, c.expected.first == 0 ? nullptr : t.at(c.expected.first, c.expected.second));
  }
  test::RecordingSubBasin empty;
  // An empty list gives a null pointer, even when asked to clear flags.
  EXPECT_EQ(empty.find_nearest_outlet_sub_basin(VERTEX(0, 0), true, 1e9), nullptr);

  // Clearing the reach flags of the found node's upstream river nodes.
  NODE_2D_FD_BASIN* centre = t.at(2, 2);
  auto& up = centre->sub_basin_state().upstream_river_nodes;
  up = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  up->init_dynamic_list_of_nodes_2d_fd_basin();
  up->append_node_dynamic_list_of_nodes_2d_fd_basin(t.at(1, 1));
  up->append_node_dynamic_list_of_nodes_2d_fd_basin(t.at(3, 1));
  // All three flags start set, so that a cleared one can be told from one left alone.
  for (NODE_2D_FD_BASIN* p : {t.at(1, 1), t.at(3, 1), t.at(2, 2)}) p->reach_flag = true;
  t.set.find_nearest_outlet_sub_basin(VERTEX(15, 15), false, 100);
  EXPECT_TRUE(t.at(1, 1)->reach_flag);
  // The node found here is (3, 3), which has no upstream river list; there is nothing to clear,
  // and that must not fail.
  t.set.find_nearest_outlet_sub_basin(VERTEX(15, 15), true, 100, 1);  // the hillslope list
  EXPECT_TRUE(t.at(1, 1)->reach_flag);
  EXPECT_EQ(t.set.find_nearest_outlet_sub_basin(VERTEX(15, 15), true, 100), centre);
  EXPECT_FALSE(t.at(1, 1)->reach_flag);
  EXPECT_FALSE(t.at(3, 1)->reach_flag);
  // The node found keeps its own flag; clearing concerns the river nodes above it.
  EXPECT_TRUE(centre->reach_flag);
}

TEST(SubBasinOutlets, StationNodes) {
  OutletSearch t;
  t.set.drainage_basin = t.grid.get();
  t.set.stations_kind1.count = 2;
  t.set.stations_kind1.stations.resize(2);
  // A station refers to its node by the node's position number in the grid, and 0 says that it has
  // none.
  t.set.stations_kind1.stations[0].node = t.at(3, 1)->position_number;
  t.set.stations_kind1.stations[1].node = 0;
  t.set.stations_kind2.count = 1;
  t.set.stations_kind2.stations.resize(1);
  t.set.stations_kind2.stations[0].node = t.at(2, 2)->position_number;
  // Station numbers start at 1. Number 0, a number past the count, a station without a node and an
  // unknown kind all give a null pointer.
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(0, 0), nullptr);
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(1, 0), t.at(3, 1));
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(2, 0), nullptr);  // no node recorded
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(3, 0), nullptr);
  // The second argument picks the table: 0 reads stations_kind1 and 1 reads stations_kind2.
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(1, 1), t.at(2, 2));
  EXPECT_EQ(t.set.get_outlet_node_sub_basin(1, 2), nullptr);
}

// A set over a grid whose class codes and sub-basin numbers are given by
// cell; the lists filled from them.
struct CodedSet {
  std::unique_ptr<DRAINAGE_BASIN> grid;
  test::RecordingSubBasin set;
  CodedSet(int nx, int ny, double dx, double dy, const std::function<bool(int, int)>& mask,
           const std::function<std::int32_t(int, int)>& code,
           const std::function<std::int8_t(int, int)>& number = {}) {
    grid = test::drainage_grid(nx, ny, dx, dy, mask);
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      NODE_2D_FD_BASIN& p = *grid->basin_node(k);
      p.integer_values()[0] = code(p.index_i, p.index_j);
      // Here the node order is plain table order, so the lists run in the order of the grid's
      // nodes.
      grid->node_order.push_back(k);
    }
    set.drainage_basin = grid.get();
    // Filling needs the grid, its node order and the codes, all set just above.
    set.fill_node_lists_sub_basin();
    // After the fill's reset, which clears them.
    for (std::int32_t k = 1; k <= grid->node_count && number; ++k) {
      NODE_2D_FD_BASIN& p = *grid->basin_node(k);
      p.subbasin_number = number(p.index_i, p.index_j);
    }
  }
};

TEST(SubBasinMeasures, AreaAndPerimeters) {
  {
    CodedSet one(1, 1, 100, 50, test::all_cells, [](int, int) { return 1; });
    one.set.compute_total_area_sub_basin();
    // 100 x 50 = 5000 m², given in km²; the outline is 2 x (100 + 50) = 300 m. Unequal sides make
    // a swap of the two lengths show in other tests, while here they fix the units.
    EXPECT_DOUBLE_EQ(one.set.total_area, 0.005);
    EXPECT_DOUBLE_EQ(one.set.compute_perimeter_sub_basin(), 0.3);
    EXPECT_DOUBLE_EQ(one.set.perimeter, 0.3);
  }
  {
    CodedSet two(
        2, 1, 100, 100, test::all_cells, [](int i, int) { return i == 1 ? 1 : 2; },
        [](int i, int) { return static_cast<std::int8_t>(i); });
    EXPECT_DOUBLE_EQ(two.set.compute_perimeter_sub_basin(), 0.6);
    // Zones count the edge between them as outline, once for either side: 0.4 + 0.4 exceeds the
    // 0.6 of the whole by twice the shared 0.1.
    EXPECT_DOUBLE_EQ(two.set.compute_zone_perimeter_sub_basin(1), 0.4);
    EXPECT_DOUBLE_EQ(two.set.compute_zone_perimeter_sub_basin(2), 0.4);
    // A number that no cell has gives 0, not an error.
    EXPECT_DOUBLE_EQ(two.set.compute_zone_perimeter_sub_basin(3), 0.0);
    two.set.compute_total_area_sub_basin();
    EXPECT_DOUBLE_EQ(two.set.total_area, 0.02);
  }
  {
    // The east neighbour exists but is a border cell: outside.
    CodedSet border(2, 1, 100, 100, test::all_cells, [](int i, int) { return i == 1 ? 3 : 10; });
    // The edge toward a border cell is exposed, so the single inside cell has all four, and the
    // area below leaves the border cell out as well.
    EXPECT_DOUBLE_EQ(border.set.compute_perimeter_sub_basin(), 0.4);
    border.set.compute_total_area_sub_basin();
    EXPECT_DOUBLE_EQ(border.set.total_area, 0.01);
  }
  {
    CodedSet none(3, 3, 10, 10, test::all_cells, [](int, int) { return 0; });
    none.set.compute_total_area_sub_basin();
    EXPECT_EQ(none.set.total_area, 0.0);
    EXPECT_EQ(none.set.compute_perimeter_sub_basin(), 0.0);
    none.set.sort_nodes_by_drained_area_sub_basin();
    EXPECT_TRUE(none.set.basin_node_order.empty());
    EXPECT_TRUE(none.set.river_node_order.empty());
    // Sorting empty lists still records which order was asked for: 2 for drained area, 3 for
    // elevation and 1 for outlets.
    EXPECT_EQ(none.set.node_sort_mode, 2);
    none.set.sort_nodes_by_elevation_sub_basin();
    EXPECT_EQ(none.set.node_sort_mode, 3);
    none.set.sort_outlets_sub_basin();
    EXPECT_EQ(none.set.node_sort_mode, 1);
  }
}

TEST(SubBasinMeasures, Orders) {
  // Three hillslope and three river cells in a row, list order west to east.
  CodedSet row(6, 1, 10, 10, test::all_cells, [](int i, int) { return i <= 3 ? 1 : 2; });
  // The first three values belong to the hillslope cells and the last three to the river cells.
  // The two river cells with area 5 make a tie.
  const double area[] = {3, 1, 2, 5, 5, 4};
  const double z[] = {7, 9, 8, 1, 3, 2};
  const std::int32_t lag[] = {0, 0, 0, 60, 20, 40};
  for (int i = 1; i <= 6; ++i) {
    NODE_2D_FD_BASIN& p = test::node_at(*row.grid, i, 1);
    p.real_values()[4] = area[i - 1];
    p.real_values()[0] = z[i - 1];
    p.integer_values()[2] = lag[i - 1];
  }
  row.set.sort_nodes_by_drained_area_sub_basin();
  // Entries are positions within the cell's own list, from 1, with the largest area first: areas
  // 3, 1, 2 give 1, 3, 2.
  EXPECT_THAT(row.set.basin_node_order, ElementsAre(1, 3, 2));
  // The order of equal areas is left open, so both results for the tie are accepted.
  EXPECT_THAT(row.set.river_node_order,
              ::testing::AnyOf(ElementsAre(1, 2, 3), ElementsAre(2, 1, 3)));
  EXPECT_EQ(row.set.node_sort_mode, 2);
  row.set.sort_nodes_by_elevation_sub_basin();
  EXPECT_THAT(row.set.basin_node_order, ElementsAre(1, 3, 2));
  // Elevations go from low to high, the other way round from the areas: 1, 3, 2 m are already met
  // in the order 1, 3, 2.
  EXPECT_THAT(row.set.river_node_order, ElementsAre(1, 3, 2));
  EXPECT_EQ(row.set.node_sort_mode, 3);
  // A marker that no sort could produce for three cells, to show that sorting the outlets leaves
  // the hillslope order alone.
  row.set.basin_node_order = {9, 9, 9};
  row.set.sort_outlets_sub_basin();
  // Ordered by the lag in whole seconds, the shortest first: 60, 20, 40 give 2, 3, 1.
  EXPECT_THAT(row.set.river_node_order, ElementsAre(2, 3, 1));
  EXPECT_THAT(row.set.basin_node_order, ElementsAre(9, 9, 9));  // untouched
  EXPECT_EQ(row.set.node_sort_mode, 1);
}

// Exposed edges of random catchments: codes and sub-basin numbers by cell
// (index (j - 1) nx + i - 1, inactive cells code -1), the perimeter of the
// catchment then of each number 1..3, in km, one a line.
constexpr const char* kPerimeterOracle = R"(
import sys
import numpy as np
nx, ny, dx, dy = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
code = np.fromfile(sys.argv[5], dtype='<i4').reshape(ny, nx)
number = np.fromfile(sys.argv[6], dtype='<i4').reshape(ny, nx)
inside = (code > 0) & (code != 10)
pad = lambda a, v: np.pad(a, 1, constant_values=v)
def exposed(member, other):
    m = pad(member, False)
    o = pad(other, True)
    ew = (m[1:-1, 1:-1] & o[1:-1, 2:]).sum() + (m[1:-1, 1:-1] & o[1:-1, :-2]).sum()
    ns = (m[1:-1, 1:-1] & o[2:, 1:-1]).sum() + (m[1:-1, 1:-1] & o[:-2, 1:-1]).sum()
    return (ew * dy + ns * dx) / 1000.0
print(repr(exposed(inside, ~inside)))
active = code >= 0
for k in (1, 2, 3):
    member = inside & (number == k)
    print(repr(exposed(member, ~(active & (number == k)))))
)";

// Compares the perimeters with the script's count of exposed edges on four random grids, full of
// holes, lone cells and missing neighbours that hand-made shapes would hardly cover.
TEST(SubBasinMeasures, PerimetersMatchACountOfExposedEdges) {
  test::TempDir dir;
  std::mt19937 random(124);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int trial = 0; trial < 4; ++trial) {
    // Rows and columns differ in number, and so do the cell sides, from 9 x 7 cells of 10 x 20 m
    // to 12 x 13 cells of 25 x 11 m, so that mixing up the axes changes the result.
    const int nx = 9 + trial;
    const int ny = 7 + 2 * trial;
    const double dx = 10.0 + 5 * trial;
    const double dy = 20.0 - 3 * trial;
    std::vector<std::int32_t> code(static_cast<std::size_t>(nx * ny));
    std::vector<std::int32_t> number(code.size());
    std::vector<bool> active(code.size());
    for (std::size_t c = 0; c < code.size(); ++c) {
      // About one cell in ten has no node at all; an edge toward it counts as exposed, just as at
      // the rim of the grid.
      active[c] = pick(random) != 0;
      const int r = pick(random);
      // Of ten draws, 0 to 2 give outside, 3 to 5 hillslope, 6 river code 2, 7 river code 3, 8
      // border and 9 code 11, which counts as inside.
      code[c] = !active[c] ? -1 : r < 3 ? 0 : r < 6 ? 1 : r < 8 ? 2 + r % 3 : r == 8 ? 10 : 11;
      number[c] = 1 + pick(random) % 3;
    }
    const auto at = [nx](int i, int j) { return static_cast<std::size_t>((j - 1) * nx + i - 1); };
    CodedSet t(
        nx, ny, dx, dy, [&](int i, int j) { return bool(active[at(i, j)]); },
        [&](int i, int j) { return code[at(i, j)]; },
        [&](int i, int j) { return static_cast<std::int8_t>(number[at(i, j)]); });
    write_values(dir / "code.bin", code);
    write_values(dir / "number.bin", number);
    const auto r = test::run_tool(
        {test::python, "-c", kPerimeterOracle, std::to_string(nx), std::to_string(ny),
         std::to_string(dx), std::to_string(dy), dir / "code.bin", dir / "number.bin"},
        "python3-numpy");
    std::istringstream in(r.output);
    std::vector<double> expected;
    for (double v; in >> v;) expected.push_back(v);
    // Four figures are needed before any is indexed: the catchment first, then numbers 1 to 3,
    // which makes k the index in the loop below.
    ASSERT_EQ(expected.size(), 4U);
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    // The tolerance, in km, allows for sums of the same edges taken in another order.
    EXPECT_NEAR(t.set.compute_perimeter_sub_basin(), expected[0], 1e-12);
    for (int k = 1; k <= 3; ++k)
      EXPECT_NEAR(t.set.compute_zone_perimeter_sub_basin(static_cast<std::int8_t>(k)),
                  expected[static_cast<std::size_t>(k)], 1e-12)
          << k;
  }
}

// The derivation chain runs its steps through the set's table, in a fixed
// order; the runoff coefficients only when the land-use step found land
// use, whatever has_landuse held before; a failing step ends the chain.
TEST(SubBasinChain, StepOrderAndItsBranches) {
  const std::vector<std::string> full = {"setup_stations",
                                         "find_local_outlets",
                                         "find_reaches",
                                         "evaluate_slopes",
                                         "set_celerity_parameters",
                                         "write_characteristic_files",
                                         "treat_landuse",
                                         "compute_runoff_coefficients",
                                         "write_slope_grid",
                                         "write_average_characteristics",
                                         "compute_lag_times_and_sort",
                                         "build_unit_hydrographs"};
  std::vector<std::string> without_coefficients = full;
  // Removes the one conditional step by its name, so the rest keeps its order.
  std::erase(without_coefficients, "compute_runoff_coefficients");
  // The expected calls include the failing step itself, since it is recorded before it fails:
  // up_to("find_reaches") is the first three names.
  auto up_to = [&full](std::string_view last) {
    std::vector<std::string> out;
    for (const std::string& step : full) {
      out.push_back(step);
      if (step == last) break;
    }
    return out;
  };
  struct ChainCase {
    const char* name;
    bool landuse_before;
    bool landuse_found;
    bool interactive;
    std::string failing_step;
    std::vector<std::string> expected;
  };
  // The flag held before and what the land-use step finds are varied separately. In the third case
  // the flag is set beforehand but nothing is found, and the coefficients must still be left out.
  const std::vector<ChainCase> cases = {
      {"land use found: every step", false, true, false, "", full},
      {"no land use: no coefficients, the grids and averages still written", false, false, false,
       "", without_coefficients},
      {"land use flag left from before but none found now", true, false, true, "",
       without_coefficients},
      {"a failing step ends the chain", false, true, false, "find_reaches", up_to("find_reaches")},
      {"a failing land-use step leaves out what follows", false, true, false, "treat_landuse",
       up_to("treat_landuse")},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingSubBasin set;
    set.has_landuse = c.landuse_before;
    set.landuse_found = c.landuse_found;
    set.interactive_lag_times = c.interactive;
    set.failing_step = c.failing_step;
    // The echo is on, so an empty transcript below means that the chain really wrote nothing.
    set.echo_log = true;
    STATIONS stations;
    RecordingConsole console;
    ScopedConsole use(console);
    if (c.failing_step.empty())
      set.compute_sub_basins(stations);
    else
      EXPECT_THROW(set.compute_sub_basins(stations), Error);
    EXPECT_THAT(set.calls, ElementsAreArray(c.expected));
    // The chain itself writes nothing; its steps write their own lines.
    EXPECT_EQ(console.transcript(), "");
    // Compared by address: the first step gets the caller's own stations and not a copy.
    EXPECT_EQ(set.stations_given, &stations);
    // A chain that stopped early has not reached the lag-time step, so the arguments are checked
    // for complete runs.
    if (c.failing_step.empty()) {
      // Every celerity setting left to its default; the lag times with
      // the set's dialogue switch and soil type 0.
      EXPECT_THAT(set.celerity_arguments, ElementsAre(std::nullopt, std::nullopt, std::nullopt,
                                                      std::nullopt, std::nullopt));
      EXPECT_EQ(set.interactive_given, c.interactive);
      EXPECT_EQ(set.soil_type_given, 0);
    }
  }
}

}  // namespace
}  // namespace vorozo
