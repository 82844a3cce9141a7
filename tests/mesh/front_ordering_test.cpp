/*
 * Builds small grids for three kinds of mesh, numbers their nodes outward from a seed and compares
 * the numbers with hand-worked lists or, on random and contour-cut grids, with a scipy script. The
 * numbering runs backwards: the seed takes the number of nodes reached, the last node reached
 * takes 1, and nodes out of reach hold 0. The ordering queue starts with the seed, and its count
 * equals the seed's number. Numbers stay on the nodes between calls, which is why several tests
 * order twice or plant old numbers first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/vector.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/grids/mesh_3d_fd.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::built_grid;

// Node number 0 stands for a cell without a node and becomes nullptr here. The callers below
// dereference the result unchecked, so they may ask only for cells that have a node.
NODE_2D_FD* at(const MESH_2D_FD& grid, int i, int j) {
  const std::int32_t k = grid.node_at_ij(i, j);
  return k == 0 ? nullptr : grid.node(k);
}

std::unique_ptr<test::TestMesh2DFD> strip(int n) {
  return built_grid(n, 1, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
}

std::vector<int> strip_numbers(const MESH_2D_FD& grid, int n) {
  std::vector<int> out;
  for (int i = 1; i <= n; ++i) out.push_back(at(grid, i, 1)->order_number);
  return out;
}

TEST(FrontOrdering2D, StripsSeedsAndKinds) {
  using Order = std::int32_t (MESH_2D_FD::*)(NODE_2D_FD&, std::int32_t*);
  // Both functions share one signature, so a single table can run either. A default argument does
  // not apply through a member pointer, so the address for the count has to be passed.
  const Order plain = &MESH_2D_FD::order_nodes_from_seed_mesh_2d_fd;
  const Order skipping = &MESH_2D_FD::order_nodes_from_seed_skip_kind2_mesh_2d_fd;
  struct Case {
    const char* name;
    int n;
    int seed;
    std::vector<int> kind2;  // cells i made kind 2
    Order order;
    std::vector<int> expected;
  };
  // Seed 2 in a strip of 3 takes 3, cell 1 is reached next and takes 2, cell 3 takes 1: {2, 3, 1}.
  // For the skipping function a kind-2 cell blocks the front unless it is the seed, so {1, 0, 0}
  // means that the seed alone was reached.
  const std::vector<Case> cases = {
      {"lone seed", 1, 1, {}, plain, {1}},
      {"strip from its end", 3, 1, {}, plain, {3, 2, 1}},
      {"strip from its middle: the earlier link first", 3, 2, {}, plain, {2, 3, 1}},
      {"kind 2 in the only passage stops the skipping front", 3, 1, {2}, skipping, {1, 0, 0}},
      {"kind 2 in the only passage: the plain front passes", 3, 1, {2}, plain, {3, 2, 1}},
      {"a kind-2 seed is numbered", 3, 1, {1}, skipping, {3, 2, 1}},
      {"a kind-2 node behind the seed is left out", 4, 2, {1}, skipping, {0, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto grid = strip(c.n);
    for (int i = 1; i <= c.n; ++i) at(*grid, i, 1)->kind = NODE_2D_FD::kInner;
    for (int i : c.kind2) at(*grid, i, 1)->kind = NODE_2D_FD::kImposed;
    std::int32_t reached = -1;
    const std::int32_t n = ((*grid).*(c.order))(*at(*grid, c.seed, 1), &reached);
    EXPECT_EQ(strip_numbers(*grid, c.n), c.expected);
    // Unreached cells hold 0, so the count is the list's length less its zeros: {0, 3, 2, 1} gives
    // 4 - 1 = 3.
    const auto count = static_cast<std::int32_t>(
        c.expected.size() -
        static_cast<std::size_t>(std::count(c.expected.begin(), c.expected.end(), 0)));
    EXPECT_EQ(n, count);
    EXPECT_EQ(reached, count);
    EXPECT_EQ(grid->ordering_queue.count, count);
    EXPECT_EQ(grid->ordering_queue(1), at(*grid, c.seed, 1));
  }
}

TEST(FrontOrdering2D, GrowthStepAndUnreachedNodes) {
  auto ten = strip(10);
  EXPECT_EQ(ten->order_nodes_from_seed_mesh_2d_fd(*at(*ten, 4, 1)), 10);
  EXPECT_EQ(ten->ordering_queue.growth_step, 3);

  // Column 3 empty: the right part is never reached and ends at 0, also
  // after numbers left there by an earlier call.
  auto split = built_grid(5, 3, 1.0, 1.0, 0.0, 0.0, [](int i, int) { return i != 3; });
  // The empty column splits 12 nodes into two parts of 6. The first call numbers the right part;
  // the second starts on the left and has to put those six numbers back to 0, though its front
  // never touches them.
  EXPECT_EQ(split->order_nodes_from_seed_mesh_2d_fd(*at(*split, 5, 2)), 6);
  EXPECT_EQ(split->order_nodes_from_seed_mesh_2d_fd(*at(*split, 1, 1)), 6);
  for (int i : {4, 5})
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(at(*split, i, j)->order_number, 0);
  EXPECT_EQ(at(*split, 1, 1)->order_number, 6);
}

// The numbers of the nodes of all_nodes and the nodes their links lead to,
// checked by scipy's breadth-first distances.
// With skip_kind2 the graph has no links into kind-2 nodes.
void check_with_scipy(const MESH_2D_FD& grid, const NODE_2D_FD& seed, const std::string& file,
                      bool skip_kind2 = false) {
  // Places count from 1 in the table's own order. The rows below are written in the same order, so
  // row k after the heading describes place k. A seed or a linked node missing from the table
  // makes place.at throw std::out_of_range.
  std::map<const NODE_2D_FD*, int> place;
  for (const NODE_2D_FD* p : grid.all_nodes.in_use())
    place.emplace(p, static_cast<int>(place.size()) + 1);
  std::ostringstream out;
  out << place.size() << ' ' << place.at(&seed) << '\n';
  for (const NODE_2D_FD* p : grid.all_nodes.in_use()) {
    out << p->order_number;
    for (const NODE_2D_FD* q : p->neighbours())
      if (q != nullptr && !(skip_kind2 && q->kind == NODE_2D_FD::kImposed))
        out << ' ' << place.at(q);
    out << '\n';
  }
  test::write_file(file, out.str());
  const ProgramResult r =
      test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/front_order_scipy.py", file},
                     "python3-scipy");
  EXPECT_EQ(r.output, "ok\n");
}

TEST(FrontOrdering2D, ScipyBreadthFirstOnRandomMasks) {
  test::TempDir dir;
  std::mt19937 rng(2026);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const int nx = std::uniform_int_distribution<int>(2, 25)(rng);
    const int ny = std::uniform_int_distribution<int>(2, 25)(rng);
    std::bernoulli_distribution on(0.65);
    std::vector<char> mask(static_cast<std::size_t>((nx + 1) * (ny + 1)));
    for (char& m : mask) m = on(rng) ? 1 : 0;
    // Index j * (nx + 1) + i gives nx + 2 for this cell; row 0 and column 0 are spare. Forcing it
    // on guarantees a node, so the seed's range 1..count is not empty.
    mask[static_cast<std::size_t>(nx + 1 + 1)] = 1;  // cell (1, 1)
    auto grid = built_grid(nx, ny, 1.0, 1.0, 0.0, 0.0, [&](int i, int j) {
      return mask[static_cast<std::size_t>(j * (nx + 1) + i)] != 0;
    });
    NODE_2D_FD& seed =
        *grid->all_nodes(std::uniform_int_distribution<int>(1, grid->all_nodes.count)(rng));
    grid->order_nodes_from_seed_mesh_2d_fd(seed);
    check_with_scipy(*grid, seed, dir.file("plain" + std::to_string(trial) + ".txt"));
    // Kind 2 on some nodes for the skipping variant.
    std::bernoulli_distribution imposed(0.15);
    for (NODE_2D_FD* p : grid->all_nodes.in_use())
      p->kind = imposed(rng) ? NODE_2D_FD::kImposed : NODE_2D_FD::kInner;
    // The seed may itself have drawn kind 2. It is still numbered and its outward links stay in
    // the written graph, since only links into kind-2 nodes are dropped.
    grid->order_nodes_from_seed_skip_kind2_mesh_2d_fd(seed);
    check_with_scipy(*grid, seed, dir.file("skipping" + std::to_string(trial) + ".txt"), true);
  }
}

TEST(FrontOrdering2D, SecondCallNumbersNewBoundaryNodes) {
  test::TempDir dir;
  auto grid = built_grid(10, 10, 1.0, 1.0, 0.0, 0.0, [](int, int) { return true; });
  const auto contour = [](const std::vector<std::pair<double, double>>& xy) {
    auto v = std::make_unique<VECTOR>();
    for (const auto& [x, y] : xy) v->add_vertex_xyz_vector(x, y);
    v->close_vector();
    return v;
  };
  auto first = contour({{1.2, 1.3}, {8.7, 1.3}, {8.7, 8.6}, {1.2, 8.6}});
  const auto cut1 = grid->cut_grid_by_contour_mesh_2d_fd(*first);
  NODE_2D_FD& seed = *at(*grid, 5, 5);
  grid->order_nodes_from_seed_mesh_2d_fd(seed);
  check_with_scipy(*grid, seed, dir.file("first.txt"));

  // A second cut: new boundary nodes (spares taken back are reset).
  auto second = contour({{2.3, 1.6}, {8.4, 2.2}, {7.1, 8.3}, {1.7, 6.9}});
  const auto cut2 = grid->cut_grid_by_contour_mesh_2d_fd(*second);
  ASSERT_GT(grid->cut_crossing_count, 0);
  grid->order_nodes_from_seed_mesh_2d_fd(seed);
  check_with_scipy(*grid, seed, dir.file("second.txt"));
  // Again from another seed: the boundary nodes numbered by the last call
  // are numbered afresh, not left with their old numbers in the way.
  NODE_2D_FD& other = *at(*grid, 3, 6);
  grid->order_nodes_from_seed_mesh_2d_fd(other);
  check_with_scipy(*grid, other, dir.file("third.txt"));
  // Boundary nodes follow the grid nodes in all_nodes, from nb_grid_nodes + 1 up to nb_all_nodes.
  // A number above 0 on each shows that the front got through to them.
  for (std::int32_t k = grid->nb_grid_nodes + 1; k <= grid->nb_all_nodes; ++k)
    EXPECT_GT(grid->all_nodes(k)->order_number, 0) << "boundary node " << k;
  EXPECT_EQ(other.order_number, grid->ordering_queue.count);
}

TEST(FrontOrdering3D, LinkOrderAndGrowthStep) {
  MESH_3D_FD mesh;
  std::vector<std::unique_ptr<NODE_3D_FD>> made;  // the mesh's table only refers
  for (int d = 0; d < 10; ++d) {
    made.push_back(std::make_unique<NODE_3D_FD>());
    mesh.nodes.push_back(made.back().get());
    mesh.nodes.back()->order_number = 99;  // left by an earlier call
  }
  mesh.active_cell_count = 10;
  // Node 1 with all six links to nodes 2..7; 8, 9, 10 unlinked.
  for (int link = 0; link < 6; ++link) mesh.node(1)->set_neighbour(link, mesh.node(2 + link));
  order_nodes_from_seed_mesh_3d_fd(mesh, *mesh.node(1));
  // Reached: 1, then links 1, 2, 4, 3, 5, 6 (nodes 2, 3, 5, 4, 6, 7).
  std::vector<int> got;
  for (int d = 1; d <= 10; ++d) got.push_back(mesh.node(d)->order_number);
  // Seven nodes are reached, so node 1 takes 7. Node 5, on link index 3, comes before node 4 on
  // index 2 and takes 4 against 3. Nodes 8 to 10 have no links, so their planted 99 must turn into
  // 0.
  EXPECT_EQ(got, (std::vector<int>{7, 6, 5, 3, 4, 2, 1, 0, 0, 0}));
  EXPECT_EQ(mesh.ordering_queue.count, 7);
  EXPECT_EQ(mesh.ordering_queue.growth_step, 2);
  EXPECT_EQ(mesh.linked_nodes.count, 0);
}

TEST(FrontOrderingFV, CountedCellsAcrossBorders) {
  // Cells 1-2-3-4 along x, 5 above 2; 3 not counted.
  std::vector<std::unique_ptr<NODE_2D_FV>> cells;
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  for (int k = 1; k <= 5; ++k) {
    cells.push_back(std::make_unique<NODE_2D_FV>());
    cells.back()->index_i = k;
  }
  const auto cell = [&](int k) { return cells[static_cast<std::size_t>(k - 1)].get(); };
  const auto border = [&](NODE_2D_FV* left, NODE_2D_FV* right) {
    borders.push_back(std::make_unique<BORDER_FV_2D>());
    borders.back()->set_left_node(left);
    borders.back()->set_right_node(right);
    return borders.back().get();
  };
  for (int k = 1; k <= 3; ++k) {
    BORDER_FV_2D* b = border(cell(k), cell(k + 1));
    cell(k)->set_side_border(kSideRight, b);
    cell(k + 1)->set_side_border(kSideLeft, b);
  }
  cell(1)->set_side_border(kSideLeft,
                           border(cell(1), cell(1)));  // a boundary border: back to the cell
  BORDER_FV_2D* up = border(cell(2), cell(5));
  cell(2)->set_side_border(kSideUpper, up);
  cell(5)->set_side_border(kSideLower, up);
  cell(5)->set_side_border(kSideUpper, border(nullptr, nullptr));

  test::TestMesh2DFV mesh;
  // Cell 3 is left out and acts as a wall: cell 4 behind it cannot be reached from cell 1, and its
  // planted 42 has to become 0.
  for (int k : {1, 2, 4, 5}) mesh.computed_nodes.add_node_to_counted_list_2d_fv(cell(k));
  mesh.front_nodes.init_list_of_nodes_2d_fv(7);
  cell(4)->order_number = 42;  // left by an earlier call
  order_nodes_from_seed_mesh_2d_fv(mesh, *cell(1));
  std::vector<int> got;
  for (int k = 1; k <= 5; ++k) got.push_back(cell(k)->order_number);
  // Cell 1 takes 3, cell 2 takes 2 and cell 5, through the border above 2, takes 1. The boundary
  // border on cell 1 leads back to a cell already numbered and adds nothing, so the count is 3.
  EXPECT_EQ(got, (std::vector<int>{3, 2, 0, 0, 1}));
  EXPECT_EQ(mesh.front_nodes.count, 3);
  // The list was set up with step 7, and the ordering leaves that step in place.
  EXPECT_EQ(mesh.front_nodes.growth_step, 7);

  // From cell 5: down into 2, then 1.
  order_nodes_from_seed_mesh_2d_fv(mesh, *cell(5));
  got.clear();
  for (int k = 1; k <= 5; ++k) got.push_back(cell(k)->order_number);
  EXPECT_EQ(got, (std::vector<int>{1, 2, 0, 0, 3}));
}

}  // namespace
}  // namespace vorozo
