// The drainage grid's nodes: the mesher's table, the diagonal neighbours,
// the downstream link and its ties, the node of a point and the nearest
// node of large drained area.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {
namespace {

using test::drainage_grid;
using test::node_at;

struct Cell {
  int i;
  int j;
  bool operator==(const Cell&) const = default;
};

Cell cell_of(const NODE_2D_FD* p) {
  return p == nullptr ? Cell{0, 0} : Cell{p->index_i, p->index_j};
}

TEST(DrainageMesher, ThreeByThreeFillsInteriorFromTheFrontAndEdgesFromTheBack) {
  const auto grid = drainage_grid(5, 5, 10.0, 10.0, test::block(2, 4));
  {
    // Meshed again, as the first time.
    RecordingConsole out;
    ScopedConsole use(out);
    grid->create_nodes_mesh_2d_fd();
    EXPECT_EQ(out.transcript(), " Mesher\n");
    grid->for_all_nodes_mesh_2d_fd(10, 4);
  }
  ASSERT_EQ(grid->node_count, 9);
  EXPECT_EQ(grid->interior_cell_count, 1);
  // Table entries 9 down to 2 in column order (i outer), the centre first.
  const std::vector<Cell> expected = {{3, 3}, {4, 4}, {4, 3}, {4, 2}, {3, 4},
                                      {3, 2}, {2, 4}, {2, 3}, {2, 2}};
  for (std::int32_t k = 1; k <= 9; ++k) {
    const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
    EXPECT_EQ(cell_of(&p), expected[static_cast<std::size_t>(k - 1)]) << "entry " << k;
    EXPECT_EQ(p.position_number, k);
    EXPECT_EQ(p.kind, k == 1 ? 0 : 1);
    EXPECT_EQ(grid->node_at_ij(p.index_i, p.index_j), k);
    EXPECT_DOUBLE_EQ(p.position.x, (p.index_i - 0.5) * 10.0);
    EXPECT_EQ(p.real_values().size(), 10U);
    EXPECT_EQ(p.integer_values().size(), 4U);
  }
  const NODE_2D_FD_BASIN& centre = node_at(*grid, 3, 3);
  EXPECT_EQ(cell_of(centre.neighbour(NODE_2D_FD::kWest)), (Cell{2, 3}));
  EXPECT_EQ(cell_of(centre.neighbour(NODE_2D_FD::kEast)), (Cell{4, 3}));
  EXPECT_EQ(cell_of(centre.neighbour(NODE_2D_FD::kNorth)), (Cell{3, 4}));
  EXPECT_EQ(cell_of(centre.neighbour(NODE_2D_FD::kSouth)), (Cell{3, 2}));
  // The centre's diagonal cells are all edge cells: it gets none, while
  // each corner reaches the centre.
  test::link_nodes(*grid, 8);
  EXPECT_EQ(centre.neighbour_sw(), nullptr);
  EXPECT_EQ(centre.neighbour_se(), nullptr);
  EXPECT_EQ(centre.neighbour_nw(), nullptr);
  EXPECT_EQ(centre.neighbour_ne(), nullptr);
  EXPECT_EQ(node_at(*grid, 2, 2).neighbour_ne(), &centre);
  EXPECT_EQ(node_at(*grid, 4, 2).neighbour_nw(), &centre);
  EXPECT_EQ(node_at(*grid, 2, 2).neighbour_se(), nullptr);
  EXPECT_EQ(node_at(*grid, 3, 2).neighbour_nw(), nullptr);
  EXPECT_EQ(node_at(*grid, 3, 2).neighbour_ne(), nullptr);
}

TEST(DrainageMesher, DiagonalsOnlyTowardInteriorNodes) {
  const auto grid = drainage_grid(7, 7, 1.0, 1.0, test::block(2, 6));
  test::link_nodes(*grid, 8);
  struct Row {
    Cell at;
    Cell sw, se, nw, ne;
  };
  const Cell none{0, 0};
  const Row rows[] = {
      {{4, 4}, {3, 3}, {5, 3}, {3, 5}, {5, 5}},  // the centre: four interior cells around it
      {{3, 3}, none, none, none, {4, 4}},        // interior, three diagonals on the edge
      {{2, 2}, none, none, none, {3, 3}},        // an edge node reaches an interior one
      {{2, 4}, none, {3, 3}, none, {3, 5}},     {{6, 6}, {5, 5}, none, none, none},
  };
  for (const Row& r : rows) {
    const NODE_2D_FD_BASIN& p = node_at(*grid, r.at.i, r.at.j);
    SCOPED_TRACE(testing::Message() << "node (" << r.at.i << ", " << r.at.j << ")");
    EXPECT_EQ(cell_of(p.neighbour_sw()), r.sw);
    EXPECT_EQ(cell_of(p.neighbour_se()), r.se);
    EXPECT_EQ(cell_of(p.neighbour_nw()), r.nw);
    EXPECT_EQ(cell_of(p.neighbour_ne()), r.ne);
  }
  // One way: the interior node (3, 3) named (2, 2) nowhere.
  EXPECT_EQ(node_at(*grid, 3, 3).neighbour_sw(), nullptr);
}

// Nodes follow each other along a column of cells: on a grid of two
// columns of 40,000 cells a node's diagonals lie 40,000 entries from its
// own, more than the table's short steps hold. Both the grid's pass and
// the node-by-node search, cells with holes for edge cells inside.
TEST(DrainageMesher, DiagonalsFortyThousandEntriesAway) {
  const int ny = 40000;
  const auto mask = [](int, int j) { return j % 9973 != 0; };
  for (const bool pass : {true, false}) {
    SCOPED_TRACE(pass ? "the grid's pass" : "node by node");
    const auto grid = drainage_grid(2, ny, 1.0, 1.0, mask);
    if (pass) {
      grid->find_neighbours_drainage_basin();
    } else {
      for (std::int32_t k = 1; k <= grid->node_count; ++k) {
        grid->basin_node(k)->find_neighbours_node_2d_fd_basin();
      }
    }
    const auto expected = [&grid](int i, int j) -> const NODE_2D_FD* {
      if (i < 1 || j < 1 || i > 2 || j > ny) return nullptr;
      const NODE_2D_FD* q = grid->node_of_cell(i, j);
      return q != nullptr && grid->border_mask(i, j) == 0 ? q : nullptr;
    };
    std::int32_t faults = 0;
    std::int32_t found = 0;
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
      const int i = p.index_i;
      const int j = p.index_j;
      const NODE_2D_FD* got[] = {p.neighbour_sw(), p.neighbour_se(), p.neighbour_nw(),
                                 p.neighbour_ne()};
      const NODE_2D_FD* want[] = {expected(i - 1, j - 1), expected(i + 1, j - 1),
                                  expected(i - 1, j + 1), expected(i + 1, j + 1)};
      for (int d = 0; d < 4; ++d) {
        faults += got[d] == want[d] ? 0 : 1;
        found += got[d] != nullptr ? 1 : 0;
      }
    }
    EXPECT_EQ(faults, 0);
    EXPECT_GT(found, ny);
  }
}

TEST(DrainageMesher, ActiveCellsOfTheOuterFrameAreInteriorWithTheirMissingNeighboursNull) {
  const auto grid = drainage_grid(3, 3, 1.0, 1.0, test::all_cells);
  EXPECT_EQ(grid->interior_cell_count, 9);
  for (std::int32_t k = 1; k <= 9; ++k) {
    EXPECT_EQ(grid->basin_node(k)->kind, 0);
    // Column order from the front.
    EXPECT_EQ(cell_of(grid->basin_node(k)), (Cell{(k - 1) / 3 + 1, (k - 1) % 3 + 1}));
  }
  const NODE_2D_FD_BASIN& corner = node_at(*grid, 1, 1);
  EXPECT_EQ(corner.neighbour(NODE_2D_FD::kWest), nullptr);
  EXPECT_EQ(corner.neighbour(NODE_2D_FD::kSouth), nullptr);
  EXPECT_EQ(cell_of(corner.neighbour(NODE_2D_FD::kEast)), (Cell{2, 1}));
  EXPECT_EQ(cell_of(corner.neighbour(NODE_2D_FD::kNorth)), (Cell{1, 2}));
  // Its diagonals outside the grid count as inactive; (2, 2) is interior.
  test::link_nodes(*grid, 8);
  EXPECT_EQ(corner.neighbour_sw(), nullptr);
  EXPECT_EQ(corner.neighbour_nw(), nullptr);
  EXPECT_EQ(corner.neighbour_se(), nullptr);
  EXPECT_EQ(cell_of(corner.neighbour_ne()), (Cell{2, 2}));
}

TEST(DrainageMesher, MeshingAgainReleasesTheOldNodesAndTheirOrder) {
  const auto grid = drainage_grid(6, 5, 1.0, 1.0, test::block(2, 4));
  test::set_elevations(*grid, [](int i, int j) { return double(i + j); });
  test::prepare_flux(*grid);
  ASSERT_EQ(grid->node_order.size(), 9U);
  grid->create_nodes_mesh_2d_fd();
  EXPECT_TRUE(grid->node_order.empty());
  ASSERT_EQ(grid->node_count, 9);
  const NODE_2D_FD_BASIN& p = node_at(*grid, 3, 3);
  EXPECT_EQ(p.downstream(), nullptr);
  EXPECT_EQ(p.neighbour_ne(), nullptr);
  EXPECT_EQ(p.find_sub_basin_state(), nullptr);
}

// Sizing every node after the mesher: before it a node holds no values;
// after it each holds the widths asked for, zeros, in its row, also where
// a node was sized apart in between or a width was left out.
TEST(DrainageMesher, SizingAfterTheMesherGivesEveryNodeItsRow) {
  for (const int apart : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "case " << apart);
    const auto grid = drainage_grid(6, 5, 1.0, 1.0, test::block(2, 4));
    {
      RecordingConsole quiet;
      ScopedConsole use(quiet);
      grid->create_nodes_mesh_2d_fd();
    }
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      EXPECT_TRUE(grid->basin_node(k)->real_values().empty());
      EXPECT_TRUE(grid->basin_node(k)->integer_values().empty());
    }
    NODE_2D_FD_BASIN& odd = *grid->basin_node(3);
    if (apart == 1) odd.allocate_values_node_2d_fd(3, 2);
    const std::int32_t ints = apart == 2 ? 0 : 4;
    grid->for_all_nodes_mesh_2d_fd(10, ints);
    for (std::int32_t k = 1; k <= grid->node_count; ++k) {
      const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
      SCOPED_TRACE(testing::Message() << "node " << k);
      ASSERT_EQ(p.real_values().size(), 10U);
      EXPECT_EQ(p.integer_values().size(), static_cast<std::size_t>(ints));
      EXPECT_EQ(p.real_values().data(), grid->node_values.real_values.row(k - 1).data());
      for (const double v : p.real_values()) EXPECT_EQ(v, 0.0);
    }
    // The grid's link search reads the rows.
    test::set_elevations(*grid, [](int i, int j) { return double(3 * i + j); });
    grid->find_neighbours_drainage_basin();
    grid->link_downstream_drainage_basin(8);
    EXPECT_EQ(cell_of(node_at(*grid, 3, 3).downstream()), (Cell{2, 3}));
    EXPECT_EQ(node_at(*grid, 3, 3).real_values()[1], 3.0);
  }
}

// The downstream link of the centre of a 5 x 5 block (all eight neighbours
// exist, the diagonals being interior nodes), cells of 1 x 1.
struct TieCase {
  const char* name;
  // Elevations of the neighbours relative to the centre, rows from the
  // north: {NW, N, NE}, {W, -, E}, {SW, S, SE}.
  double around[3][3];
  int directions;
  Cell expected;  // {0, 0}: none
  double sx, sy, slope;
};

const double r2 = std::sqrt(2.0);

class DownstreamTies : public testing::TestWithParam<TieCase> {};

TEST_P(DownstreamTies, Link) {
  const TieCase& c = GetParam();
  const auto grid = drainage_grid(7, 7, 1.0, 1.0, test::block(2, 6));
  test::set_elevations(*grid, [&c](int i, int j) {
    const int di = i - 4;
    const int dj = j - 4;
    if (std::abs(di) > 1 || std::abs(dj) > 1) return 50.0;
    return di == 0 && dj == 0 ? 0.0 : c.around[1 - dj][di + 1];
  });
  NODE_2D_FD_BASIN& centre = node_at(*grid, 4, 4);
  centre.real_values()[2] = 7.0;  // shares no candidate touches keep these
  centre.real_values()[3] = 7.0;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    grid->basin_node(k)->find_neighbours_node_2d_fd_basin();
  }
  centre.link_downstream_node_2d_fd_basin(c.directions);
  EXPECT_EQ(cell_of(centre.downstream()), c.expected);
  EXPECT_DOUBLE_EQ(centre.real_values()[2], c.sx);
  EXPECT_DOUBLE_EQ(centre.real_values()[3], c.sy);
  EXPECT_DOUBLE_EQ(centre.real_values()[1], c.slope);
}

INSTANTIATE_TEST_SUITE_P(
    Drainage, DownstreamTies,
    testing::Values(
        TieCase{"DiagonalStrictlyBelow",
                {{1, 1, 1}, {1, 0, 1}, {-1, 1, 1}},
                8,
                {3, 3},
                -0.5,
                -0.5,
                1 / r2},
        TieCase{"FirstOfEqualDiagonalsKeepsIt",
                {{1, 1, -1}, {1, 0, 1}, {-1, 1, 1}},
                8,
                {3, 3},
                -0.5,
                -0.5,
                1 / r2},
        TieCase{"LaterDiagonalStrictlyBelowReplaces",
                {{1, 1, -2}, {1, 0, 1}, {-1, 1, 1}},
                8,
                {5, 5},
                0.5,
                0.5,
                2 / r2},
        TieCase{"DirectEqualToDiagonalReplacesIt",
                {{1, 1, 1}, {1, 0, 1}, {-r2, -1, 1}},
                8,
                {4, 3},
                0,
                -1,
                1},
        TieCase{"DirectTiesLastOfSouthNorthWestEastWins",
                {{1, -1, 1}, {-1, 0, 1}, {1, -1, 1}},
                8,
                {3, 4},
                -1,
                0,
                1},
        TieCase{"EastWinsAnEqualTie", {{1, 1, 1}, {1, 0, -1}, {1, -1, 1}}, 8, {5, 4}, 1, 0, 1},
        TieCase{"LevelGroundGoesEast", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 8, {5, 4}, 1, 0, 0},
        TieCase{"PitHasNone", {{2, 2, 2}, {2, 0, 2}, {2, 2, 2}}, 8, {0, 0}, 0, 0, 0},
        // Slopes below the start of 1 still leave a pit when none descends.
        TieCase{"RisingSlopesBelowOneLeaveAPit",
                {{0.5, 0.5, 0.5}, {3, 0, 3}, {0.5, 3, 0.5}},
                8,
                {0, 0},
                0,
                0,
                0},
        TieCase{"FourDirectionsSkipTheDiagonals",
                {{1, 1, 1}, {1, 0, -0.5}, {-9, 1, 1}},
                4,
                {5, 4},
                1,
                0,
                0.5}),
    [](const testing::TestParamInfo<TieCase>& info) { return info.param.name; });

TEST(DownstreamLink, AForcedLinkIsKeptWithItsSlopeAndShares) {
  const auto grid = drainage_grid(7, 7, 1.0, 1.0, test::block(2, 6));
  test::set_elevations(*grid, [](int i, int j) { return double(i + j); });
  NODE_2D_FD_BASIN& from = node_at(*grid, 4, 4);
  NODE_2D_FD_BASIN& to = node_at(*grid, 6, 6);
  from.kind = forced_upstream_kind;
  to.kind = forced_downstream_kind;
  from.set_downstream(&to);
  from.real_values()[1] = 0.25;
  from.real_values()[2] = 0.75;
  test::link_nodes(*grid, 8);
  EXPECT_EQ(from.downstream(), &to);
  EXPECT_EQ(from.real_values()[1], 0.25);
  EXPECT_EQ(from.real_values()[2], 0.75);
  EXPECT_EQ(from.real_values()[3], 0.0);
  // Linking again changes nothing anywhere.
  const std::vector<double> slopes = test::node_values(*grid, 2);
  test::link_nodes(*grid, 8);
  EXPECT_EQ(test::node_values(*grid, 2), slopes);
}

TEST(DownstreamLink, RefusedWithoutValues) {
  const auto grid = drainage_grid(2, 1, 1.0, 1.0, test::all_cells);
  NODE_2D_FD_BASIN alone;
  EXPECT_THROW(alone.link_downstream_node_2d_fd_basin(), ArgumentError);
  alone.set_owner(grid.get());
  EXPECT_THROW(alone.link_downstream_node_2d_fd_basin(), ArgumentError);
}

TEST(DownstreamLink, KeptByTheGridForItsOwnNodesOnly) {
  const auto grid = drainage_grid(3, 1, 1.0, 1.0, test::all_cells);
  const auto other = drainage_grid(3, 1, 1.0, 1.0, test::all_cells);
  NODE_2D_FD_BASIN& from = node_at(*grid, 1, 1);
  NODE_2D_FD_BASIN& to = node_at(*grid, 3, 1);
  from.set_downstream(&to);
  EXPECT_EQ(from.downstream(), &to);
  EXPECT_EQ(to.downstream(), nullptr);
  // A node of another grid, or a node outside any, is refused and changes
  // nothing.
  EXPECT_THROW(from.set_downstream(&node_at(*other, 2, 1)), ArgumentError);
  EXPECT_EQ(from.downstream(), &to);
  NODE_2D_FD_BASIN alone;
  EXPECT_EQ(alone.downstream(), nullptr);
  EXPECT_THROW(alone.set_downstream(&to), ArgumentError);
  alone.set_owner(grid.get());
  EXPECT_EQ(alone.downstream(), nullptr);
  EXPECT_THROW(alone.set_downstream(&to), ArgumentError);
  from.set_downstream(nullptr);
  EXPECT_EQ(from.downstream(), nullptr);
  // Meshing again drops the links with the nodes.
  from.set_downstream(&to);
  {
    RecordingConsole quiet;
    ScopedConsole use(quiet);
    grid->create_nodes_mesh_2d_fd();
  }
  EXPECT_EQ(node_at(*grid, 1, 1).downstream(), nullptr);
}

TEST(FindNode, CellBoundariesGoWhereTheRoundingRuleSends) {
  // Cells of 10 m from (100, 200); (3, 2) inactive.
  const auto grid = drainage_grid(
      4, 3, 10.0, 10.0, [](int i, int j) { return !(i == 3 && j == 2); }, 100.0, 200.0);
  struct Row {
    double x, y;
    Cell expected;
  };
  const Row rows[] = {
      {105.0, 205.0, {1, 1}},        {100.0, 200.0, {1, 1}},  // the origin is in cell 1
      {110.0, 210.0, {2, 2}},                                 // an edge goes to the next cell
      {100.0 - 1e-9, 205.0, {1, 1}},                          // within 1e-8 of the origin
      {140.0, 230.0, {0, 0}},                                 // past the last edge: outside
      {99.99, 205.0, {0, 0}},        {125.0, 215.0, {0, 0}},  // a cell without a node
      {139.9, 229.9, {4, 3}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cell_of(grid->find_node_drainage_basin(r.x, r.y)), r.expected)
        << "(" << r.x << ", " << r.y << ")";
  }
}

TEST(FindNearestConvergentNode, NearestQualifyingCellOfTheWindowFirstMetOnTies) {
  // Cells of 10 m from (100, 200) shifted by (1000, 2000): the search places
  // the point from (-900, -1800). Cell (5, 4) has no node. Drained areas
  // are 1 except on the listed cells, which hold exactly the threshold 5.
  const auto grid = drainage_grid(
      7, 7, 10.0, 10.0, [](int i, int j) { return !(i == 5 && j == 4); }, 100.0, 200.0);
  grid->translation.init_vertex(1000.0, 2000.0);
  const double cx = -865.0;  // centre of cell (4, 4)
  const double cy = -1765.0;
  struct Row {
    const char* what;
    std::vector<Cell> qualifying;
    double x, y;
    int radius;
    Cell expected;
  };
  const Row rows[] = {
      {"radius 0: the point's own cell", {{4, 4}}, cx, cy, 0, {4, 4}},
      {"radius 0 sees no neighbour", {{4, 5}}, cx, cy, 0, {0, 0}},
      {"a diagonal (e 2) beats two cells straight (e 4)", {{4, 6}, {5, 5}}, cx, cy, 2, {5, 5}},
      {"tie at e 1: (-1, 0) is met before (0, -1)", {{4, 3}, {3, 4}}, cx, cy, 1, {3, 4}},
      {"nothing within the window", {{7, 7}}, cx, cy, 2, {0, 0}},
      {"the window's corner", {{7, 7}}, cx, cy, 3, {7, 7}},
      {"a window past the grid's edge", {{1, 1}}, -895.0, -1795.0, 5, {1, 1}},
      {"a cell without a node is passed over", {{6, 4}}, cx, cy, 2, {6, 4}},
      {"a negative radius finds nothing", {{4, 4}}, cx, cy, -1, {0, 0}},
      {"a point placed from the origin alone lies outside", {{4, 4}}, 135.0, 235.0, 0, {0, 0}},
  };
  for (const Row& r : rows) {
    for (std::int32_t k = 1; k <= grid->node_count; ++k)
      grid->basin_node(k)->real_values()[4] = 1.0;
    for (const Cell& c : r.qualifying) node_at(*grid, c.i, c.j).real_values()[4] = 5.0;
    EXPECT_EQ(cell_of(grid->find_nearest_convergent_node_drainage_basin(r.x, r.y, 5.0, r.radius)),
              r.expected)
        << r.what;
  }
  // Just below the threshold does not qualify.
  node_at(*grid, 4, 4).real_values()[4] = std::nextafter(5.0, 0.0);
  EXPECT_EQ(grid->find_nearest_convergent_node_drainage_basin(cx, cy, 5.0, 0), nullptr);
}

TEST(BasinNodes, TypeTestAndSubBasinStateMadeOnFirstUse) {
  NODE_2D_FD plain;
  NODE_2D_FD_BASIN alone;
  EXPECT_EQ(as_node_2d_fd_basin(&plain), nullptr);
  EXPECT_EQ(as_node_2d_fd_basin(static_cast<NODE*>(&alone)), &alone);
  EXPECT_EQ(as_node_2d_fd_basin(static_cast<NODE*>(nullptr)), nullptr);
  EXPECT_EQ(alone.find_sub_basin_state(), nullptr);
  EXPECT_THROW(alone.sub_basin_state(), ArgumentError);

  const auto grid = drainage_grid(3, 2, 1.0, 1.0, test::all_cells);
  NODE_2D_FD_BASIN& p = node_at(*grid, 2, 2);
  EXPECT_EQ(p.find_sub_basin_state(), nullptr);
  SUB_BASIN_NODE_STATE& state = p.sub_basin_state();
  EXPECT_EQ(p.find_sub_basin_state(), &state);
  EXPECT_EQ(&p.sub_basin_state(), &state);
  EXPECT_EQ(node_at(*grid, 1, 1).find_sub_basin_state(), nullptr);
  grid->create_nodes_mesh_2d_fd();
  EXPECT_EQ(node_at(*grid, 2, 2).find_sub_basin_state(), nullptr);
}

}  // namespace
}  // namespace vorozo
