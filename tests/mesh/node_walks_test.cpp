/*
 * Checks two walks that collect cells by following links between neighbours, and the mean change
 * of an unknown over a mesh's computed cells. The radius walk on the finite-difference grid starts
 * from a seed, treats tagged cells as barriers and leaves no marks behind; fixed cases and a
 * brute-force search on cell indices state what it must find. The upstream walk on finite-volume
 * cells leaves its marks set, because the frontier step reads them to tell inside from outside.
 * The order there is collect, then frontier, then clear the marks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

using test::built_grid;
using Cell = std::pair<int, int>;

// Null for a cell that has no node, which node_at_ij reports as 0. The fixed cases dereference the
// result directly because their grids are fully active; the random test must check it.
NODE_2D_FD* at(const MESH_2D_FD& grid, int i, int j) {
  const std::int32_t k = grid.node_at_ij(i, j);
  return k == 0 ? nullptr : grid.node(k);
}

std::vector<Cell> cells_of(const DYNAMIC_LIST_OF_NODES_2D_FD& list) {
  std::vector<Cell> out;
  for (const NODE_2D_FD* p : list.in_use()) out.emplace_back(p->index_i, p->index_j);
  return out;
}

bool any_marked(const MESH_2D_FD& grid) {
  return std::any_of(grid.nodes.begin(), grid.nodes.end(), [](const auto& p) { return p->marked; });
}

TEST(RadiusCollection, SeedBarriersAndMarks) {
  struct Case {
    const char* name;
    // A radius of 1.5 on unit cells admits the diagonals at about 1.414 but not cells two steps
    // away, so each expected set stays within the eight neighbours of (3, 3) and the seed itself.
    double radius;
    std::vector<Cell> tagged;
    std::set<Cell> expected;
  };
  const std::vector<Case> cases = {
      {"radius below one step keeps the seed alone", 0.99, {}, {{3, 3}}},
      {"one step: the cross", 1.0, {}, {{3, 3}, {2, 3}, {4, 3}, {3, 4}, {3, 2}}},
      {"barrier west: its diagonals still come in",
       1.5,
       {{2, 3}},
       {{3, 3}, {4, 3}, {3, 4}, {3, 2}, {2, 4}, {2, 2}, {4, 4}, {4, 2}}},
      // Every direct neighbour tagged: the four diagonals are reached
      // through tagged nodes only.
      {"all four direct neighbours tagged",
       1.5,
       {{2, 3}, {4, 3}, {3, 4}, {3, 2}},
       {{3, 3}, {2, 4}, {2, 2}, {4, 4}, {4, 2}}},
      // A tagged seed is taken all the same.
      {"tagged seed", 1.0, {{3, 3}}, {{3, 3}, {2, 3}, {4, 3}, {3, 4}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = built_grid(5, 5, 1.0, 1.0, 10.0, 20.0, [](int, int) { return true; });
    for (const auto& [i, j] : c.tagged) at(*grid, i, j)->barrier_tag = 3;
    DYNAMIC_LIST_OF_NODES_2D_FD list;
    at(*grid, 3, 3)->collect_nodes_within_radius_node_2d_fd(list, c.radius);
    const std::vector<Cell> got = cells_of(list);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), Cell(3, 3));
    EXPECT_EQ(std::set<Cell>(got.begin(), got.end()), c.expected);
    EXPECT_EQ(got.size(), c.expected.size()) << "a node listed twice";
    EXPECT_FALSE(any_marked(*grid));
  }
}

TEST(RadiusCollection, NodesListedBeforeAreWalkedAndUnmarked) {
  auto grid = built_grid(6, 1, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  DYNAMIC_LIST_OF_NODES_2D_FD list;
  list.add_node_to_list_2d_fd(at(*grid, 6, 1));
  // The walk uses marks to know what is listed already, so an entry present beforehand is marked
  // by hand to match. The walk clears this mark too.
  at(*grid, 6, 1)->marked = true;
  // From (1, 1) radius 1: (2, 1); the listed (6, 1) brings (5, 1) only if
  // within the radius of the seed, which it is not.
  at(*grid, 1, 1)->collect_nodes_within_radius_node_2d_fd(list, 1.0);
  EXPECT_EQ(cells_of(list), (std::vector<Cell>{{6, 1}, {1, 1}, {2, 1}}));
  EXPECT_FALSE(any_marked(*grid));
}

// Oracle: on cell indices, not links. A straight step joins two active
// cells side by side; a diagonal step is open when either cell between
// the two is active. Taken: untagged (or the seed) and within the radius
// of the seed's centre.
std::set<Cell> brute_force(const std::vector<std::vector<int>>& mask,
                           const std::vector<std::vector<int>>& tag, int nx, int ny, double dx,
                           double dy, Cell seed, double radius) {
  const auto active = [&](int i, int j) {
    return i >= 1 && j >= 1 && i <= nx && j <= ny && mask[i][j] != 0;
  };
  // Distance is measured from the seed's centre, not along the path: a detour may be long,
  // provided each cell on it lies within the radius.
  const auto within = [&](int i, int j) {
    return std::hypot((i - seed.first) * dx, (j - seed.second) * dy) <= radius;
  };
  std::set<Cell> in{seed};
  for (bool grew = true; grew;) {
    grew = false;
    // Iterates over a copy so that a pass expands only the cells known when it began; passes
    // repeat until one adds nothing.
    for (const Cell& c : std::vector<Cell>(in.begin(), in.end())) {
      for (int di = -1; di <= 1; ++di) {
        for (int dj = -1; dj <= 1; ++dj) {
          if (di == 0 && dj == 0) continue;
          const int i = c.first + di, j = c.second + dj;
          if (!active(i, j) || tag[i][j] != 0 || !within(i, j)) continue;
          // Tags are not consulted here: from (3, 3) to (2, 4) an active but tagged (2, 3) still
          // opens the diagonal. It is closed only when (2, 3) and (3, 4) are both inactive.
          if (di != 0 && dj != 0 && !active(c.first + di, c.second) &&
              !active(c.first, c.second + dj))
            continue;
          grew |= in.insert({i, j}).second;
        }
      }
    }
  }
  return in;
}

TEST(RadiusCollection, EqualsBruteForceOnRandomGridsWithBarriers) {
  std::mt19937 rng(4711);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const int nx = std::uniform_int_distribution<int>(3, 14)(rng);
    const int ny = std::uniform_int_distribution<int>(3, 14)(rng);
    const double dx = 1.0, dy = std::uniform_real_distribution<double>(0.5, 2.0)(rng);
    std::bernoulli_distribution cell_on(0.8), tagged(0.2);
    std::vector<std::vector<int>> mask(nx + 2, std::vector<int>(ny + 2, 0)), tag = mask;
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j) {
        mask[i][j] = cell_on(rng) ? 1 : 0;
        tag[i][j] = tagged(rng) ? 1 : 0;
      }
    const Cell seed{std::uniform_int_distribution<int>(1, nx)(rng),
                    std::uniform_int_distribution<int>(1, ny)(rng)};
    // Without this the seed might have no node and the call below would go through a null pointer.
    // Its tag stays random, so tagged seeds can occur too.
    mask[seed.first][seed.second] = 1;
    auto grid =
        built_grid(nx, ny, dx, dy, -3.0, 7.0, [&](int i, int j) { return mask[i][j] != 0; });
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j)
        if (NODE_2D_FD* p = at(*grid, i, j)) p->barrier_tag = static_cast<std::uint8_t>(tag[i][j]);
    const double radius = std::uniform_real_distribution<double>(0.5, 7.0)(rng);
    DYNAMIC_LIST_OF_NODES_2D_FD list;
    at(*grid, seed.first, seed.second)->collect_nodes_within_radius_node_2d_fd(list, radius);
    const std::vector<Cell> got = cells_of(list);
    EXPECT_EQ(got.front(), seed);
    EXPECT_EQ(std::set<Cell>(got.begin(), got.end()),
              brute_force(mask, tag, nx, ny, dx, dy, seed, radius));
    EXPECT_EQ(std::set<Cell>(got.begin(), got.end()).size(), got.size());
    EXPECT_FALSE(any_marked(*grid));
  }
}

// Finite-volume cells linked by hand: from drains into to.
struct Cells {
  std::vector<std::unique_ptr<NODE_2D_FV>> cells;
  explicit Cells(int n) {
    for (int k = 1; k <= n; ++k) {
      cells.push_back(std::make_unique<NODE_2D_FV>());
      cells.back()->index_i = k;
    }
  }
  NODE_2D_FV& operator[](int k) { return *cells[static_cast<std::size_t>(k - 1)]; }
  // Both ends are linked because the area is collected along the upstream lists and the frontier
  // along the downstream ones; the order of the calls fixes the order of the results.
  void drains(int from, int to) {
    (*this)[from].downstream_nodes().add_node_to_list_2d_fv(&(*this)[to]);
    (*this)[to].upstream_nodes().add_node_to_list_2d_fv(&(*this)[from]);
  }
};

std::vector<int> numbers(const DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT& list) {
  std::vector<int> out;
  for (const NODE_2D_FV* p : list.in_use()) out.push_back(p->index_i);
  return out;
}

TEST(UpstreamCollection, AreaAndFrontier) {
  // 3 drains into 2 and 4, both into 1; 2 and 4 also into 5, 4 into 6.
  Cells c(6);
  c.drains(2, 1);
  c.drains(4, 1);
  c.drains(3, 2);
  c.drains(3, 4);
  c.drains(2, 5);
  c.drains(4, 5);
  c.drains(4, 6);

  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT area;
  area.add_node_to_list_2d_fv(&c[6]);  // emptied first
  // Breadth first: 1 brings 2 and 4 in link order, then 2 brings 3. Cell 4 also has 3 upstream,
  // but 3 is marked by then and is not listed again.
  area.collect_upstream_nodes_2d_fv(c[1]);
  EXPECT_EQ(numbers(area), (std::vector<int>{1, 2, 4, 3}));
  for (int k : {1, 2, 3, 4}) EXPECT_TRUE(c[k].marked) << k;

  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT frontier;
  // Going through the area as 1, 2, 4, 3: cell 2 gives 5, cell 4 gives 5 and 6, and links to
  // marked cells are skipped. The frontier cells are not marked, hence the repeated 5.
  area.append_downstream_frontier_2d_fv(frontier);
  EXPECT_EQ(numbers(frontier), (std::vector<int>{5, 5, 6}));  // 5 once per cell draining into it
  EXPECT_FALSE(c[5].marked);

  // All downstream cells marked: nothing.
  c[5].marked = c[6].marked = true;
  DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT none;
  area.append_downstream_frontier_2d_fv(none);
  EXPECT_EQ(none.count, 0);

  // Clearing the listed marks leaves the others alone.
  area.clear_marks_2d_fv();
  for (int k : {1, 2, 3, 4}) EXPECT_FALSE(c[k].marked) << k;
  EXPECT_TRUE(c[5].marked);
}

TEST(UpstreamCollection, LoneCellCountedListAndLocks) {
  Cells c(4);
  c.drains(2, 1);
  c.drains(3, 1);
  c.drains(4, 3);
  {
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT alone;
    alone.collect_upstream_nodes_2d_fv(c[4]);
    EXPECT_EQ(numbers(alone), std::vector<int>{4});
    EXPECT_TRUE(c[4].marked);
    // Marks live on the cells, which the next block reuses, so they have to be cleared before
    // another collection.
    alone.clear_marks_2d_fv();
  }
  {
    // A counted list numbers its cells.
    DYNAMIC_LIST_OF_NODES_2D_FV_WITH_COUNT counted;
    counted.collect_upstream_nodes_2d_fv(c[1]);
    EXPECT_EQ(numbers(counted), (std::vector<int>{1, 2, 3, 4}));
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(counted(k)->list_index, k);
      EXPECT_TRUE(counted(k)->counted);
    }
    counted.clear_marks_2d_fv();
  }
  {
    // A locked cell is taken already: neither it nor what lies only
    // behind it enters, and it stays locked after the marks are cleared.
    c[3].locked = true;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT area;
    area.collect_upstream_nodes_2d_fv(c[1]);
    EXPECT_EQ(numbers(area), (std::vector<int>{1, 2}));
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT frontier;
    DYNAMIC_LIST_OF_NODES_2D_FV_WITHOUT_COUNT from4;
    // Cell 4 drains only into 3, which is locked but not marked, so the empty frontier shows that
    // a lock alone excludes a cell.
    from4.add_node_to_list_2d_fv(&c[4]);
    from4.append_downstream_frontier_2d_fv(frontier);
    EXPECT_EQ(frontier.count, 0);
    area.clear_marks_2d_fv();
    EXPECT_TRUE(c[3].locked);
  }
}

TEST(MeanUnknownChange, OverTheComputedCells) {
  Cells c(3);  // outlives the mesh's list of them
  test::TestMesh2DFV mesh;
  // With no computed cells the mean is NaN rather than 0, so a test for a small change is false
  // and an empty mesh does not look converged.
  EXPECT_TRUE(std::isnan(mean_unknown_change_mesh_2d_fv(mesh, 1)));

  const double before[3][2] = {{1.0, 5.0}, {2.0, -1.0}, {3.0, 0.5}};
  for (int k = 1; k <= 3; ++k) {
    c[k].size_unknowns(2);
    for (int u = 0; u < 2; ++u) {
      c[k].unknowns()[u].previous_value = before[k - 1][u];
      c[k].unknowns()[u].next_value = before[k - 1][u];
    }
    mesh.computed_nodes.add_node_to_counted_list_2d_fv(&c[k]);
  }
  EXPECT_EQ(mean_unknown_change_mesh_2d_fv(mesh, 1), 0.0);
  c[1].unknowns()[1].next_value = 6.0;   // +1
  c[2].unknowns()[1].next_value = -4.0;  // -3
  c[3].unknowns()[1].next_value = 0.5;   // 0
  // Unknown numbers start at 1, so number 2 is index 1 of unknowns(). The changes count by size:
  // (1 + 3 + 0) / 3 = 4/3, where signed ones would give -2/3.
  EXPECT_DOUBLE_EQ(mean_unknown_change_mesh_2d_fv(mesh, 2), 4.0 / 3.0);
  EXPECT_EQ(mean_unknown_change_mesh_2d_fv(mesh, 1), 0.0);
  EXPECT_THROW(mean_unknown_change_mesh_2d_fv(mesh, 3), ArgumentError);
  EXPECT_THROW(mean_unknown_change_mesh_2d_fv(mesh, 0), ArgumentError);
}

}  // namespace
}  // namespace vorozo
