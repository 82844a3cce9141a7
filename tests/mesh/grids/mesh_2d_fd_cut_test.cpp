// Boundary nodes of a finite-difference grid at contour crossings, the cut
// by a moving contour and the structure checks. Random polygons are checked
// against shapely's crossings with the lines through the cell centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "geometry/vector.hpp"
#include "geometry/vector_with_values.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/support/fd_grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::built_grid;
using test::TestMesh2DFD;

// The predicate accepts each cell, so there are nx * ny nodes, one at each cell centre: cell (i,
// j) at x0 + (i - 0.5) * dx, y0 + (j - 0.5) * dy. Tests that need cells without a node call
// built_grid with their own predicate.
std::unique_ptr<TestMesh2DFD> full_grid(std::int32_t nx, std::int32_t ny, double dx, double dy,
                                        double x0, double y0) {
  return built_grid(nx, ny, dx, dy, x0, y0, [](int, int) { return true; });
}

// For cells that have a node only: node_at_ij gives 0 for the others, and node numbers start at 1.
NODE_2D_FD* at(const MESH_2D_FD& grid, std::int32_t i, std::int32_t j) {
  return grid.node(grid.node_at_ij(i, j));
}

// The k-th boundary node of the last call.
NODE_2D_FD* boundary(const MESH_2D_FD& grid, std::int32_t k) {
  // The combined list holds the grid nodes first and the boundary nodes after them, so k counts
  // from 1. Nodes from row crossings come before those from column crossings, each line in the
  // order of its crossings.
  return grid.all_nodes(grid.nb_grid_nodes + k);
}

// Takes the corners without repeating the first one; close_vector makes the ring. The caller owns
// the result.
std::unique_ptr<VECTOR> polygon(const std::vector<std::pair<double, double>>& xy) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : xy) v->add_vertex_xyz_vector(x, y);
  v->close_vector();
  return v;
}

// A star-shaped polygon around (cx, cy), radii in [r0, r1].
std::vector<std::pair<double, double>> random_star(std::mt19937& rng, double cx, double cy,
                                                   double r0, double r1, int n, bool clockwise) {
  std::uniform_real_distribution<double> angle(0.0, 2.0 * std::numbers::pi);
  std::uniform_real_distribution<double> radius(r0, r1);
  std::vector<double> angles(static_cast<std::size_t>(n));
  for (double& a : angles) a = angle(rng);
  // Corners taken in order of angle go round the centre once, so edges do not cross. The radii are
  // drawn after the angles are ordered, so changing the order of draws changes each later polygon
  // made from the same seed.
  std::sort(angles.begin(), angles.end());
  if (clockwise) std::reverse(angles.begin(), angles.end());
  std::vector<std::pair<double, double>> xy;
  for (const double a : angles) {
    const double r = radius(rng);
    xy.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return xy;
}

// Goes on after a failing code, so that one run reports each broken rule by its number rather than
// just the first.
bool all_checks(const MESH_2D_FD& grid) {
  bool ok = true;
  for (std::int32_t code = 1; code <= 6; ++code) {
    if (!grid.check_nodes_mesh_2d_fd(code)) {
      ADD_FAILURE() << "check " << code << " fails";
      ok = false;
    }
  }
  return ok;
}

TEST(BoundaryNodes, CrossingCases) {
  // Centres at x = 0..4 and y = 0..2; crossings laid by hand on row 2
  // (y = 1) or on a column, without twins.
  struct Line {
    // Chooses the meaning of `along`: x values on a row's centre line, y values on a column's.
    // `number` counts rows or columns from 1.
    bool column;
    std::int32_t number;
    std::vector<double> along;
  };
  struct Case {
    const char* name;
    std::vector<Line> lines;
    // Counts nodes made, not crossings: a crossing that takes over a grid node adds none, and an
    // exit and an entry at the same place add one together.
    std::int32_t added;
    std::function<void(const MESH_2D_FD&)> check;
    std::int8_t mask_of_1_2 = 1;  // the mask byte of cell (1, 2) when the nodes are made
  };
  const auto none = [](const MESH_2D_FD&) {};
  const Case cases[] = {
      {"an empty vector", {{false, 2, {}}}, 0, none},
      {"an odd crossing ignored",
       {{false, 2, {0.3, 2.6, 3.4}}},
       2,
       [](const MESH_2D_FD& g) {
         // Crossings work in pairs of entry and exit. Here 0.3 enters and 2.6 leaves, and 3.4 has
         // no partner. The centres between them are x = 1 and 2, cells 2 and 3, so these get the
         // new nodes as neighbours, while cells 1 and 4 lose their links into the contour.
         NODE_2D_FD* a = boundary(g, 1);
         NODE_2D_FD* b = boundary(g, 2);
         EXPECT_EQ(a->position.x, 0.3);
         EXPECT_EQ(a->position.y, 1.0);
         EXPECT_EQ(a->kind, NODE_2D_FD::kBoundary);
         EXPECT_EQ(a->neighbour(NODE_2D_FD::kEast), at(g, 2, 2));
         EXPECT_EQ(at(g, 2, 2)->neighbour(NODE_2D_FD::kWest), a);
         EXPECT_EQ(at(g, 1, 2)->neighbour(NODE_2D_FD::kEast), nullptr);
         EXPECT_EQ(b->neighbour(NODE_2D_FD::kWest), at(g, 3, 2));
         EXPECT_EQ(at(g, 3, 2)->neighbour(NODE_2D_FD::kEast), b);
         EXPECT_EQ(at(g, 4, 2)->neighbour(NODE_2D_FD::kWest), nullptr);
         // The grid nodes next to the contour change kind too, not only their links.
         EXPECT_EQ(at(g, 2, 2)->kind, NODE_2D_FD::kEdge);
         EXPECT_EQ(at(g, 3, 2)->kind, NODE_2D_FD::kEdge);
       }},
      {"a row crossing 1e-8 from a centre adds a node",
       {{false, 2, {1e-8, 2.6}}},
       2,
       [](const MESH_2D_FD& g) {
         // The limit itself does not count as on the centre for a row, so a node is made. It lies
         // just east of the centre of cell 1 and still has that cell's node, not the one of cell
         // 2, as its east neighbour.
         EXPECT_EQ(boundary(g, 1)->neighbour(NODE_2D_FD::kEast), at(g, 1, 2));
       }},
      {"a row crossing within 1e-8 of a centre takes its node",
       {{false, 2, {0.5e-8, 2.6}}},
       1,
       [](const MESH_2D_FD& g) {
         // Half the tolerance from the centre x = 0: the grid node itself becomes the boundary
         // node, and only the exit at 2.6 adds one.
         EXPECT_EQ(at(g, 1, 2)->kind, NODE_2D_FD::kBoundary);
         EXPECT_EQ(at(g, 2, 2)->kind, NODE_2D_FD::kEdge);  // the east neighbour
       }},
      {"a column crossing 1e-8 from a centre takes its node",
       {{true, 3, {1e-8, 1.6}}},
       1,
       [](const MESH_2D_FD& g) {
         // On a column the limit does count as on the centre, unlike on a row, so the same
         // distance of 1e-8 turns the node of cell (3, 1) into a boundary node.
         EXPECT_EQ(at(g, 3, 1)->kind, NODE_2D_FD::kBoundary);
         // The one node added is the exit at y = 1.6 on the line x = 2. It lies between the
         // centres y = 1 and y = 2, so it links south to cell (3, 2), and cell (3, 3) is cut off
         // from it.
         NODE_2D_FD* b = boundary(g, 1);
         EXPECT_EQ(b->position.x, 2.0);
         EXPECT_EQ(b->neighbour(NODE_2D_FD::kSouth), at(g, 3, 2));
         EXPECT_EQ(at(g, 3, 2)->neighbour(NODE_2D_FD::kNorth), b);
         EXPECT_EQ(at(g, 3, 3)->neighbour(NODE_2D_FD::kSouth), nullptr);
       }},
      {"an entry where the exit before ends shares its node",
       {{false, 2, {0.3, 1.7, 1.7, 3.4}}},
       3,
       [](const MESH_2D_FD& g) {
         // The pairs are (0.3, 1.7) and (1.7, 3.4). The second node ends the first stretch and
         // starts the next, so it has grid nodes on both sides: cell 2 at x = 1 and cell 3 at x =
         // 2. Four crossings give three nodes.
         NODE_2D_FD* shared = boundary(g, 2);
         EXPECT_EQ(shared->neighbour(NODE_2D_FD::kWest), at(g, 2, 2));
         EXPECT_EQ(shared->neighbour(NODE_2D_FD::kEast), at(g, 3, 2));
         EXPECT_EQ(at(g, 2, 2)->neighbour(NODE_2D_FD::kEast), shared);
         EXPECT_EQ(at(g, 3, 2)->neighbour(NODE_2D_FD::kWest), shared);
       }},
      {"no centre between entry and exit (iA > iB)",
       {{false, 2, {1.2, 1.7}}},
       2,
       [](const MESH_2D_FD& g) {
         // Both crossings lie between the centres x = 1 and x = 2. The first centre past the entry
         // is then cell 3 and the last one before the exit is cell 2, so iA = 3 and iB = 2, and
         // each new node links past the other one.
         EXPECT_EQ(boundary(g, 1)->neighbour(NODE_2D_FD::kEast), at(g, 3, 2));
         EXPECT_EQ(boundary(g, 2)->neighbour(NODE_2D_FD::kWest), at(g, 2, 2));
         EXPECT_EQ(at(g, 2, 2)->neighbour(NODE_2D_FD::kEast), boundary(g, 2));
         EXPECT_EQ(at(g, 3, 2)->neighbour(NODE_2D_FD::kWest), boundary(g, 1));
       }},
      {"an exit leaves a link to a boundary node alone; kind 255 stays",
       {{false, 2, {1.0, 3.4}}, {true, 2, {-0.3, 0.6}}},
       3,
       [](const MESH_2D_FD& g) {
         // The row's entry at x = 1.0 falls on the centre of cell (2, 2) and makes its node a
         // boundary node. The column's exit at y = 0.6 comes later and would go between cells (2,
         // 1) and (2, 2); as the north link of (2, 1) already leads to a boundary node, it stays,
         // and the exit node gets no south link.
         EXPECT_EQ(at(g, 2, 2)->kind, NODE_2D_FD::kBoundary);
         EXPECT_EQ(boundary(g, 3)->neighbour(NODE_2D_FD::kSouth), nullptr);
         EXPECT_EQ(at(g, 2, 1)->neighbour(NODE_2D_FD::kNorth), at(g, 2, 2));
         EXPECT_EQ(at(g, 2, 1)->neighbour(NODE_2D_FD::kSouth), boundary(g, 2));
         EXPECT_EQ(at(g, 2, 1)->kind, NODE_2D_FD::kEdge);
       }},
      {"a crossing past the last centre is skipped", {{false, 2, {4.3, 4.4}}}, 1, none},
      {"a centre crossing cuts the link to an outside cell",
       {{false, 2, {1.0, 3.4}}},
       1,
       [](const MESH_2D_FD& g) {
         // The entry sits on the centre of cell 2, so the grid node is the contour's edge. Cell 1
         // has mask 0 and lies outside, and the link between them has to go on both sides, or it
         // would be one-sided.
         EXPECT_EQ(at(g, 2, 2)->neighbour(NODE_2D_FD::kWest), nullptr);
         EXPECT_EQ(at(g, 1, 2)->neighbour(NODE_2D_FD::kEast), nullptr);
       },
       0},
      {"... and keeps it to a cell of negative mask",
       {{false, 2, {1.0, 3.4}}},
       1,
       [](const MESH_2D_FD& g) {
         // Only a mask of 0 counts as outside here; with -1 the same crossing leaves both
         // directions of the link in place.
         EXPECT_EQ(at(g, 2, 2)->neighbour(NODE_2D_FD::kWest), at(g, 1, 2));
         EXPECT_EQ(at(g, 1, 2)->neighbour(NODE_2D_FD::kEast), at(g, 2, 2));
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An origin of -0.5 with unit cells puts the centres on whole numbers, so cell i has its
    // centre at x = i - 1 and the crossings above can be read directly.
    auto grid = full_grid(5, 3, 1.0, 1.0, -0.5, -0.5);
    // One list per row and one per column, filled by hand in place of a contour cut; each is in
    // increasing order along its line.
    grid->row_crossings = std::vector<VECTOR>(3);
    grid->column_crossings = std::vector<VECTOR>(5);
    for (const Line& l : c.lines) {
      // Line numbers start at 1 and the vectors at 0. The fixed coordinate is also number - 1,
      // which is where that line's centres lie.
      VECTOR& v = (l.column ? grid->column_crossings : grid->row_crossings)[l.number - 1];
      for (const double a : l.along) {
        if (l.column) {
          v.add_vertex_xyz_vector(l.number - 1.0, a);
        } else {
          v.add_vertex_xyz_vector(a, l.number - 1.0);
        }
      }
    }
    // The link is made while the cell is active, then the byte changes, as
    // a cut leaves it.
    grid->active_mask(1, 2) = c.mask_of_1_2;
    grid->create_boundary_nodes_mesh_2d_fd();
    // The counter, the total and the length of the list must agree, whatever mix of new, shared
    // and taken-over nodes a case has.
    EXPECT_EQ(grid->cut_crossing_count, c.added);
    EXPECT_EQ(grid->nb_all_nodes, grid->nb_grid_nodes + c.added);
    EXPECT_EQ(grid->all_nodes.count, grid->nb_all_nodes);
    c.check(*grid);
  }
  // No cells: nothing added.
  auto empty = full_grid(0, 0, 1.0, 1.0, 0.0, 0.0);
  // A left-over count shows that the call sets it back to 0 even when there are no cells to go
  // through.
  empty->cut_crossing_count = 7;
  empty->create_boundary_nodes_mesh_2d_fd();
  EXPECT_EQ(empty->cut_crossing_count, 0);
  EXPECT_EQ(empty->nb_all_nodes, 0);
}

// Random polygons within the span of the cell centres: every boundary node
// on the polygon and on a centre line, as many as shapely finds crossings
// off the centres, the structure passing every check, and the boundary
// stencils exact for linear fields.
TEST(BoundaryNodes, RandomPolygonsAgainstShapely) {
  // A fixed seed gives the same sequence of polygons on each run with the same standard library,
  // so a failing trial can be repeated.
  std::mt19937 rng(20261217);
  test::TempDir dir;
  const std::int32_t nx = 40, ny = 30;
  const double dx = 0.7, dy = 1.1, x0 = 3.0, y0 = -2.0;
  for (int trial = 0; trial < 8; ++trial) {
    const bool clockwise = trial % 2 == 1;
    SCOPED_TRACE(testing::Message() << "trial " << trial << (clockwise ? " clockwise" : ""));
    auto grid = full_grid(nx, ny, dx, dy, x0, y0);
    // The centre is (17, 14.5). The outermost cell centres are 13.65 away in x and 15.95 in y,
    // more than the largest radius of 12.5, so the polygon stays within the span of the centres.
    // The corners go from 12 in the first trial to 75 in the last.
    const double cx = x0 + nx * dx / 2.0, cy = y0 + ny * dy / 2.0;
    const auto xy = random_star(rng, cx, cy, 3.0, 12.5, 12 + 9 * trial, clockwise);
    auto contour = polygon(xy);
    const std::unique_ptr<VECTOR> cut = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
    ASSERT_TRUE(cut != nullptr);
    EXPECT_TRUE(all_checks(*grid));
    EXPECT_EQ(grid->nb_all_nodes, grid->nb_grid_nodes + grid->cut_crossing_count);
    EXPECT_GT(grid->cut_crossing_count, 0);

    std::ostringstream out;
    // Seventeen significant digits bring a double back exactly, so the script works on the same
    // coordinates as the grid. The file has the grid on its first line, the polygon on its second
    // and then one boundary node per line.
    out << std::setprecision(17) << x0 << ' ' << y0 << ' ' << dx << ' ' << dy << ' ' << nx << ' '
        << ny << '\n';
    for (const auto& [x, y] : xy) out << x << ' ' << y << ' ';
    out << '\n';
    for (std::int32_t k = grid->nb_grid_nodes + 1; k <= grid->nb_all_nodes; ++k) {
      out << grid->all_nodes(k)->position.x << ' ' << grid->all_nodes(k)->position.y << '\n';
    }
    const std::string file = dir.file("polygon" + std::to_string(trial) + ".txt");
    test::write_file(file, out.str());
    const ProgramResult r = test::run_tool(
        {test::python, std::string(VOROZO_TEST_DATA) + "/contour_crossings_shapely.py", file},
        "python3-shapely");
    std::istringstream in(r.output);
    // Starting at -1 makes empty output from the tool fail both comparisons below.
    std::int32_t count = -1, bad = -1;
    in >> count >> bad;
    EXPECT_EQ(count, grid->cut_crossing_count) << r.output;
    EXPECT_EQ(bad, 0) << r.output;

    // Linear fields: the gradient at every boundary node whose stencil
    // encloses an area.
    const auto u = [](double x, double y) { return 0.75 * x - 1.5 * y + 4.0; };
    // All nodes get the field, grid nodes included, because a boundary node's gradient reads the
    // values of the nodes around it.
    for (NODE_2D_FD* p : grid->all_nodes.in_use()) {
      p->allocate_values_node_2d_fd(3);
      p->real_values()[0] = u(p->position.x, p->position.y);
    }
    std::int32_t exact = 0;
    for (std::int32_t k = grid->nb_grid_nodes + 1; k <= grid->nb_all_nodes; ++k) {
      NODE_2D_FD* p = grid->all_nodes(k);
      try {
        // Reads value 1 and writes the x and y derivatives to values 2 and 3. These numbers start
        // at 1, so the results are found at real_values()[1] and [2].
        p->gradient_node_2d_fd(1, 2, 3);
      } catch (const ArgumentError&) {
        continue;  // a stencil without area
      }
      ++exact;
      EXPECT_NEAR(p->real_values()[1], 0.75, 1e-10) << "boundary node " << k;
      EXPECT_NEAR(p->real_values()[2], -1.5, 1e-10) << "boundary node " << k;
    }
    // Skipping stencils without area must not empty the test: more than half of the boundary nodes
    // have to give a gradient.
    EXPECT_GT(exact, grid->cut_crossing_count / 2);
  }
}

TEST(BoundaryNodes, AStencilWithoutAreaIsRefused) {
  // A boundary node on a straight stretch of contour whose grid link was
  // left out: its stencil is the three collinear contour nodes.
  auto grid = full_grid(6, 6, 1.0, 1.0, 0.0, 0.0);
  auto contour = polygon({{1.2, 1.3}, {4.7, 1.3}, {4.7, 4.6}, {1.2, 4.6}});
  const auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  NODE_2D_FD* p = nullptr;
  for (std::int32_t k = grid->nb_grid_nodes + 1; k <= grid->nb_all_nodes; ++k) {
    NODE_2D_FD* b = grid->all_nodes(k);
    // The bottom edge crosses the column lines x = 1.5, 2.5, 3.5 and 4.5. The outer two have one
    // contour neighbour on a side edge, so the search accepts only the nodes at 2.5 and 3.5. The
    // exact comparison with 1.3 relies on crossings of a horizontal edge keeping its y.
    if (b->position.y == 1.3 && b->previous_boundary() != nullptr &&
        b->previous_boundary()->position.y == 1.3 && b->next_boundary() != nullptr &&
        b->next_boundary()->position.y == 1.3) {
      p = b;
      break;
    }
  }
  ASSERT_NE(p, nullptr);
  // Without grid links only the two contour links remain, and the three nodes they join lie on y =
  // 1.3.
  p->set_neighbours({});
  // With values on each node, missing values cannot be the reason for the refusal below.
  for (NODE_2D_FD* q : grid->all_nodes.in_use()) q->allocate_values_node_2d_fd(3);
  EXPECT_THROW(p->gradient_node_2d_fd(1, 2, 3), ArgumentError);
}

// Grid node numbers by cell, -1 for cells whose node is out of the list, 0
// for cells without node.
std::vector<std::int32_t> numbers(const MESH_2D_FD& grid) {
  // The cells run through j fastest, so cell (i, j) is at index (i - 1) * ny + (j - 1); tests that
  // change single entries rely on this order.
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= grid.nx; ++i) {
    for (std::int32_t j = 1; j <= grid.ny; ++j) {
      out.push_back(grid.node_at_ij(i, j) == 0 ? 0 : at(grid, i, j)->position_number);
    }
  }
  return out;
}

TEST(ContourCut, CuttingAgainReusesEveryBoundaryNode) {
  auto grid = full_grid(30, 25, 1.0, 1.0, 0.0, 0.0);
  std::mt19937 rng(7);
  auto contour = polygon(random_star(rng, 15.0, 12.5, 4.0, 10.0, 40, false));
  auto first = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  const std::vector<std::int32_t> numbered = numbers(*grid);
  const std::int32_t boundary_count = grid->cut_crossing_count;
  // The size of the store is the number of boundary nodes made so far. If the second cut made new
  // ones instead of reusing the old, it would grow.
  const std::size_t made = grid->boundary_node_store.size();
  const std::int32_t active = grid->active_cell_count;
  // Drops the contour returned by the first cut before the next one starts, so the second cut has
  // to work from what the grid itself holds.
  first.reset();
  auto second = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  EXPECT_EQ(numbers(*grid), numbered);
  EXPECT_EQ(grid->active_cell_count, active);
  EXPECT_EQ(grid->cut_crossing_count, boundary_count);
  EXPECT_EQ(grid->boundary_node_store.size(), made);
  // The same contour needs as many boundary nodes as before, so none may be left over as spare.
  EXPECT_EQ(grid->spare_nodes.count, 0);
  EXPECT_TRUE(all_checks(*grid));
}

TEST(ContourCut, ShrinkingAndTradingCells) {
  // Centres at 0.5, 1.5, ...: the rectangle holds cells 2..5 x 2..4; the
  // grid has nodes there and at (6, 2), numbered in cell order, so that the
  // first cut drops (6, 2) from the end and renumbers nothing.
  auto grid = built_grid(7, 6, 1.0, 1.0, 0.0, 0.0, [](int i, int j) {
    return (i >= 2 && i <= 5 && j >= 2 && j <= 4) || (i == 6 && j == 2);
  });
  auto rectangle = polygon({{1.2, 1.2}, {5.2, 1.2}, {5.2, 4.2}, {1.2, 4.2}});
  auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*rectangle);
  // Four columns by three rows, with (6, 2) dropped: its centre x = 5.5 lies beyond the right edge
  // at 5.2.
  EXPECT_EQ(grid->nb_grid_nodes, 12);
  EXPECT_TRUE(all_checks(*grid));
  const std::vector<std::int32_t> before = numbers(*grid);
  const std::int32_t last = at(*grid, 5, 4)->position_number;
  EXPECT_EQ(last, 12);  // the last cell in cell order
  EXPECT_EQ(at(*grid, 6, 2)->position_number, -1);

  // Cell (5, 4) leaves: nothing else is renumbered.
  auto shrunk = polygon({{1.2, 1.2}, {5.2, 1.2}, {5.2, 3.2}, {4.2, 3.2}, {4.2, 4.2}, {1.2, 4.2}});
  cut = grid->cut_grid_by_contour_mesh_2d_fd(*shrunk);
  EXPECT_EQ(grid->nb_grid_nodes, 11);
  std::vector<std::int32_t> expected = before;
  // The notch in the upper right corner takes out the centre (4.5, 3.5). With six rows, cell (5,
  // 4) is entry 4 * 6 + 3 = 27. Its node had the last number, 12, so its leaving opens no gap
  // among the others.
  expected[(5 - 1) * 6 + (4 - 1)] = -1;
  EXPECT_EQ(numbers(*grid), expected);
  EXPECT_TRUE(all_checks(*grid));

  // From the rectangle, (5, 4) leaves and (6, 2) enters: the entering node
  // takes the leaving node's place.
  cut = grid->cut_grid_by_contour_mesh_2d_fd(*rectangle);
  // Going back to the rectangle gives the returning node its old number 12, the first free one at
  // the end.
  EXPECT_EQ(numbers(*grid), before);
  // The strip up to x = 5.8 below y = 1.8 takes in the centre (5.5, 1.5) of cell (6, 2), while the
  // notch leaves out (4.5, 3.5) of cell (5, 4).
  auto traded = polygon({{1.2, 1.2},
                         {5.8, 1.2},
                         {5.8, 1.8},
                         {5.2, 1.8},
                         {5.2, 3.2},
                         {4.2, 3.2},
                         {4.2, 4.2},
                         {1.2, 4.2}});
  cut = grid->cut_grid_by_contour_mesh_2d_fd(*traded);
  expected = before;
  expected[(5 - 1) * 6 + (4 - 1)] = -1;
  expected[(6 - 1) * 6 + (2 - 1)] = last;
  EXPECT_EQ(numbers(*grid), expected);
  // The list and the node's own number have to agree: place 12 now holds the node of (6, 2).
  EXPECT_EQ(grid->all_nodes(last), at(*grid, 6, 2));
  EXPECT_TRUE(all_checks(*grid));
}

TEST(ContourCut, AGridNodeOnTheOldContourGetsItsLinksBack) {
  auto grid = full_grid(7, 6, 1.0, 1.0, 0.0, 0.0);
  // x = 1.5 is the centre line of column 2: its nodes lie on the contour.
  auto on_centres = polygon({{1.5, 1.2}, {5.8, 1.2}, {5.8, 4.8}, {1.5, 4.8}});
  auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*on_centres);
  // The row entries fall on the centres of column 2, so its grid nodes become boundary nodes and
  // lose their links to column 1 outside.
  EXPECT_EQ(at(*grid, 2, 3)->kind, NODE_2D_FD::kBoundary);
  EXPECT_EQ(at(*grid, 2, 3)->neighbour(NODE_2D_FD::kWest), nullptr);
  EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(1));
  auto wider = polygon({{0.2, 0.2}, {6.8, 0.2}, {6.8, 5.8}, {0.2, 5.8}});
  cut = grid->cut_grid_by_contour_mesh_2d_fd(*wider);
  // The wider contour holds all the centres of the grid. The node must give up its boundary kind,
  // and the link to column 1 must come back from both sides, as cell (1, 3) is active again.
  EXPECT_EQ(at(*grid, 2, 3)->kind, NODE_2D_FD::kInner);
  EXPECT_EQ(at(*grid, 2, 3)->neighbour(NODE_2D_FD::kWest), at(*grid, 1, 3));
  EXPECT_EQ(at(*grid, 1, 3)->neighbour(NODE_2D_FD::kEast), at(*grid, 2, 3));
  EXPECT_TRUE(all_checks(*grid));
}

TEST(ContourCut, ACellWithoutNodeIsRefusedAndNothingChanges) {
  auto grid = built_grid(8, 7, 1.0, 1.0, 0.0, 0.0,
                         [](int i, int j) { return i >= 2 && i <= 7 && j >= 2 && j <= 6; });
  // Holds the centres of cells 2..6 x 2..5, which all have nodes.
  auto inside = polygon({{1.2, 1.2}, {5.8, 1.2}, {5.8, 4.8}, {1.2, 4.8}});
  auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*inside);
  // Numbers, list order, active count and mask are kept before the refused cut; together they show
  // a change made before the missing node was noticed.
  const std::vector<std::int32_t> numbered = numbers(*grid);
  const std::vector<NODE_2D_FD*> listed(grid->all_nodes.in_use().begin(),
                                        grid->all_nodes.in_use().end());
  const std::int32_t active = grid->active_cell_count;
  std::vector<int> mask;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 7; ++j) mask.push_back(grid->active_mask(i, j));
  }
  // Starting at 0.2 takes in the centres at 0.5 of column 1 and row 1, where the grid was built
  // without nodes.
  auto outside = polygon({{0.2, 0.2}, {5.8, 0.2}, {5.8, 4.8}, {0.2, 4.8}});
  EXPECT_THROW(grid->cut_grid_by_contour_mesh_2d_fd(*outside), ArgumentError);
  EXPECT_EQ(numbers(*grid), numbered);
  EXPECT_EQ(
      std::vector<NODE_2D_FD*>(grid->all_nodes.in_use().begin(), grid->all_nodes.in_use().end()),
      listed);
  EXPECT_EQ(grid->active_cell_count, active);
  std::vector<int> after;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 7; ++j) after.push_back(grid->active_mask(i, j));
  }
  EXPECT_EQ(after, mask);
  // The crossings of the kept cut are still there: a cut after it works.
  EXPECT_EQ(grid->row_crossings.size(), 7u);
  cut = grid->cut_grid_by_contour_mesh_2d_fd(*inside);
  EXPECT_EQ(numbers(*grid), numbered);
  EXPECT_TRUE(all_checks(*grid));
}

TEST(ContourCut, NodesMadeAgainMustBeListedFirst) {
  auto grid = full_grid(12, 10, 1.0, 1.0, 0.0, 0.0);  // nodes made and listed
  auto contour = polygon({{1.2, 1.3}, {9.7, 1.3}, {9.7, 7.6}, {1.2, 7.6}});
  auto smaller = polygon({{2.2, 2.3}, {8.7, 2.3}, {8.7, 6.6}, {2.2, 6.6}});
  // Cuts first: boundary nodes linked to the grid nodes, spare ones from
  // the smaller contour, values on every node.
  auto first = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  // The first contour crosses nine column lines and seven row lines twice each, 32 crossings; the
  // smaller one crosses seven and five, 24. The boundary nodes no longer needed go to the spare
  // list, which the test requires to be filled.
  first = grid->cut_grid_by_contour_mesh_2d_fd(*smaller);
  for (NODE_2D_FD* p : grid->all_nodes.in_use()) p->allocate_values_node_2d_fd(2);
  ASSERT_GT(grid->spare_nodes.count, 0);
  // New nodes for the cells the cut left: the lists of the old ones, and
  // the boundary nodes that linked them, are gone with them (under
  // AddressSanitizer: nothing left reads them).
  grid->node_count = grid->active_cell_count;
  grid->create_nodes_mesh_2d_fd();
  EXPECT_EQ(grid->all_nodes.count, 0);
  EXPECT_EQ(grid->nb_all_nodes, 0);
  EXPECT_EQ(grid->boundary_nodes.count, 0);
  EXPECT_EQ(grid->spare_nodes.count, 0);
  EXPECT_TRUE(grid->boundary_node_store.empty());
  for (NODE_2D_FD* p : grid->nodes) {
    EXPECT_TRUE(p->real_values().empty());
    // A link may be unset or lead to a grid node; one to a boundary node would point to something
    // that no longer exists.
    for (const NODE_2D_FD* q : p->neighbours()) EXPECT_TRUE(q == nullptr || q->is_grid_node());
  }
  // The cut works on the list of grid nodes, which making nodes has emptied. It must refuse until
  // list_grid_nodes_mesh_2d_fd fills the list again.
  EXPECT_THROW(grid->cut_grid_by_contour_mesh_2d_fd(*smaller), ArgumentError);
  grid->list_grid_nodes_mesh_2d_fd();
  const auto cut = grid->cut_grid_by_contour_mesh_2d_fd(*smaller);
  EXPECT_GT(grid->cut_crossing_count, 0);
  EXPECT_TRUE(all_checks(*grid));
}

TEST(NodeChecks, Cases) {
  // Cuts a grid of nx by 8 cells by a slightly skewed four-sided contour, so its edges are not
  // parallel to the centre lines. The returned contour is dropped at once: the checks need only
  // what the grid holds.
  const auto cut_grid = [](std::int32_t nx, double x0, double y0) {
    auto grid = full_grid(nx, 8, 1.0, 1.0, x0, y0);
    auto contour = polygon({{x0 + 1.2, y0 + 1.3},
                            {x0 + nx - 1.7, y0 + 1.4},
                            {x0 + nx - 1.6, y0 + 6.6},
                            {x0 + 1.3, y0 + 6.7}});
    grid->cut_grid_by_contour_mesh_2d_fd(*contour);
    return grid;
  };
  {
    SCOPED_TRACE("a good structure, codes outside 1..6");
    auto grid = cut_grid(9, -12.0, -3.5);  // coordinates <= 0 and nx = 9
    EXPECT_TRUE(all_checks(*grid));
    // A code without a check counts as passed, both below and above the range.
    EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(0));
    EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(7));
    // Two nodes within 1e-8, on either side of a bucket edge.
    NODE_2D_FD* a = boundary(*grid, 1);
    NODE_2D_FD* b = boundary(*grid, 2);
    double lowest_x = 1e300, lowest_y = 1e300;
    for (NODE_2D_FD* p : grid->all_nodes.in_use()) {
      lowest_x = std::min(lowest_x, p->position.x);
      lowest_y = std::min(lowest_y, p->position.y);
    }
    // The pair is 0.9e-8 apart in x and 0.1e-8 in y, about 0.906e-8 in all and so too close,
    // though a search within one bucket would miss it. Moving b to 1.1e-8 makes the distance
    // 1.5e-8, which is accepted.
    a->position = {lowest_x + 4.0 - 0.4e-8, lowest_y + 4.0};
    b->position = {lowest_x + 4.0 + 0.5e-8, lowest_y + 4.0 + 0.1e-8};
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(2));
    b->position = {lowest_x + 4.0 + 1.1e-8, lowest_y + 4.0};
    EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(2));
  }
  {
    SCOPED_TRACE("one-sided links");
    auto grid = cut_grid(10, 5.0, 7.0);
    NODE_2D_FD* p = at(*grid, 5, 4);
    NODE_2D_FD* east = p->neighbour(NODE_2D_FD::kEast);
    // Only one direction is removed: p still names `east` as its neighbour, but `east` no longer
    // names p.
    east->set_neighbour(NODE_2D_FD::kWest, nullptr);
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(1));
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(3));  // east misses its west link
    east->kind = NODE_2D_FD::kImposed;              // kind 2 is not required to
    EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(3));
    // A wrong link instead of a missing one: the node of (6, 4) points to (3, 4), whose own east
    // neighbour is (4, 4).
    east->set_neighbour(NODE_2D_FD::kWest, at(*grid, 3, 4));
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(1));
  }
  {
    SCOPED_TRACE("boundary chain");
    auto grid = cut_grid(10, 0.0, 0.0);
    NODE_2D_FD* b = boundary(*grid, 3);
    NODE_2D_FD* next = b->next_boundary();
    next->kind = 3;  // a node of kind 3 on the chain is accepted...
    EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(6));
    // An edge node is a grid node beside the contour, not on it, so it may not be part of the
    // chain.
    next->kind = NODE_2D_FD::kEdge;
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(6));
    next->kind = NODE_2D_FD::kBoundary;
    b->set_next_boundary(nullptr);  // ...an unset link is not
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(6));
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(1));  // next's previous is one-sided now
  }
  {
    SCOPED_TRACE("counts and numbers");
    auto grid = cut_grid(10, 0.0, 0.0);
    // The total no longer matches the nodes listed. It is put back before the next step, so that
    // only the number changed there can be at fault.
    grid->nb_all_nodes -= 1;
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(4));
    grid->nb_all_nodes += 1;
    // Number 1 belongs to the first grid node, while this node stands at place nb_grid_nodes + 2.
    boundary(*grid, 2)->position_number = 1;
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(5));
    // Without boundary nodes, or without grid nodes, check 4 has no node
    // to read.
    auto plain = full_grid(4, 3, 1.0, 1.0, 0.0, 0.0);
    EXPECT_FALSE(plain->check_nodes_mesh_2d_fd(4));
    EXPECT_FALSE(plain->check_nodes_mesh_2d_fd(3));  // frame nodes have no outward links
  }
  {
    SCOPED_TRACE("an empty grid");
    auto grid = full_grid(0, 0, 1.0, 1.0, 0.0, 0.0);
    // Code 4 is left out of the loop because it is the one that fails on an empty grid.
    for (const std::int32_t code : {1, 2, 3, 5, 6}) EXPECT_TRUE(grid->check_nodes_mesh_2d_fd(code));
    EXPECT_FALSE(grid->check_nodes_mesh_2d_fd(4));
  }
}

// Values of two linear fields at every node of a grid cut by a rectangle
// whose bottom edge carries an extra vertex.
struct SampledGrid {
  // The order of the members matters: they are initialised from top to bottom, and the cut needs
  // both the grid and the contour. The constructor body runs after the cut, so the boundary nodes
  // get values too.
  std::unique_ptr<TestMesh2DFD> grid = full_grid(12, 10, 1.0, 1.0, 0.0, 0.0);
  std::unique_ptr<VECTOR> contour =
      polygon({{1.2, 1.3}, {5.3, 1.3}, {9.7, 1.3}, {9.7, 7.6}, {1.2, 7.6}});
  std::unique_ptr<VECTOR> cut = grid->cut_grid_by_contour_mesh_2d_fd(*contour);
  static double u1(double x, double y) { return 2.0 * x - y + 1.0; }
  static double u2(double x, double y) { return -x + 3.0 * y; }
  SampledGrid() {
    for (NODE_2D_FD* p : grid->all_nodes.in_use()) {
      p->allocate_values_node_2d_fd(3);
      // The fields go to values 1 and 3, and value 2 is left alone, so that a mix-up of indices
      // shows.
      p->real_values()[0] = u1(p->position.x, p->position.y);
      p->real_values()[2] = u2(p->position.x, p->position.y);
    }
  }
};

std::shared_ptr<VECTOR> cut_polyline(
    const std::vector<std::tuple<double, double, std::int32_t>>& xyo) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y, owner] : xyo) {
    v->add_vertex_xyz_vector(x, y);
    // The owner can be set only after the vertex is added, since last() is then that vertex. In
    // the tests, 0 goes with a row line, 1 with a column line and larger numbers with the contour.
    v->last()->vector_id = owner;
  }
  return v;
}

TEST(ValuesAlongPolyline, LinearFieldsAtCentresOnLinesAndOnTheContour) {
  SampledGrid s;
  struct Vertex {
    const char* name;
    double x, y;
    std::int32_t owner;
    bool zeros;
  };
  const Vertex vertices[] = {
      {"a centre, any owner", 3.5, 4.5, 7, false},
      {"on a row line", 3.9, 4.5, 0, false},
      {"on a column line", 3.5, 4.2, 1, false},
      {"on a row line next to the contour", 9.6, 4.5, 0, false},
      {"on a column line next to the contour", 6.5, 1.35, 1, false},
      {"off the lines, owner 0: its row line", 3.9, 4.5 + 1e-12, 0, false},
      {"a contour vertex between two boundary nodes", 5.3, 1.3, 5, false},
      {"outside the grid", -3.0, -3.0, 0, true},
      {"no boundary node around", 4.2, 4.3, 5, true},
  };
  std::vector<std::tuple<double, double, std::int32_t>> xyo;
  for (const Vertex& v : vertices) xyo.emplace_back(v.x, v.y, v.owner);
  auto line = cut_polyline(xyo);
  // Neither in order nor complete, so that the results must follow the order asked for: the first
  // parameter is u2 from value 3, the second u1 from value 1.
  const std::int32_t indices[] = {3, 1};
  const auto result = s.grid->values_along_vector_mesh_2d_fd(line, indices);
  // Each vertex gets its group, also those where no value can be found, so group k + 1 belongs to
  // vertex k.
  ASSERT_EQ(result->nb_groups(), static_cast<std::int32_t>(std::size(vertices)));
  EXPECT_EQ(result->vector, line);
  for (std::size_t k = 0; k < std::size(vertices); ++k) {
    const Vertex& v = vertices[k];
    SCOPED_TRACE(v.name);
    DYNAMIC_LIST_OF_PARAM& group = result->group(static_cast<std::int32_t>(k + 1));
    ASSERT_EQ(group.count(), 2);
    EXPECT_NEAR(group.get_double_param_index(1), v.zeros ? 0.0 : SampledGrid::u2(v.x, v.y), 1e-10);
    // Interpolating a linear field gives it back up to rounding. At (3.9, 4.5), u1 is 3.5 at the
    // left centre and 5.5 at the right, and 0.6 * 3.5 + 0.4 * 5.5 = 4.3 = u1(3.9, 4.5).
    EXPECT_NEAR(group.get_double_param_index(2), v.zeros ? 0.0 : SampledGrid::u1(v.x, v.y), 1e-10);
  }
}

TEST(ValuesAlongPolyline, MissingValuesStopAndNoIndex) {
  SampledGrid s;
  auto line = cut_polyline({{3.9, 4.5, 0}, {3.5, 4.5, 0}});
  at(*s.grid, 5, 5)->drop_values(FD_NODE_STORE::kReals);  // the right node of the first vertex
  const std::int32_t one[] = {1};
  auto result = s.grid->values_along_vector_mesh_2d_fd(line, one);
  ASSERT_EQ(result->nb_groups(), 2);
  // A missing value at one end gives a 0 in its place rather than an empty group, and the second
  // vertex is still worked out.
  EXPECT_EQ(result->group(1).count(), 1);
  EXPECT_EQ(result->group(1).get_double_param_index(1), 0.0);
  // Exact equality holds because the vertex is on a centre, where the node's own value is taken.
  EXPECT_EQ(result->group(2).get_double_param_index(1), SampledGrid::u1(3.5, 4.5));

  // With the last argument true, the same missing value ends the whole call: the result has
  // neither a polyline nor groups, not even for the vertex that could be worked out.
  result = s.grid->values_along_vector_mesh_2d_fd(line, one, true);
  EXPECT_EQ(result->vector, nullptr);
  EXPECT_EQ(result->nb_groups(), 0);

  // Without indices the groups are still made, one per vertex, but stay empty.
  result = s.grid->values_along_vector_mesh_2d_fd(line, {});
  ASSERT_EQ(result->nb_groups(), 2);
  EXPECT_EQ(result->group(1).count(), 0);
  EXPECT_EQ(result->group(2).count(), 0);

  // The nodes have three values, so index 4 is refused rather than answered with 0.
  const std::int32_t beyond[] = {4};
  EXPECT_THROW(s.grid->values_along_vector_mesh_2d_fd(line, beyond), ArgumentError);
}

}  // namespace
}  // namespace vorozo
