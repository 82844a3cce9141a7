// The 2-D finite-difference operators against outside oracles: random
// polynomials and their exact derivatives from numpy, and the rows of the
// interior block assembled by scipy.sparse against the standard 5-point
// Laplacian.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/support/fmm_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The tests call the grid operators directly and never start a simulation, so the required
// start-up hook has nothing to do.
class OracleGrid final : public MESH_2D_FD {
 public:
  void init_simul() override {}
};

// nx x ny cells, all active, twelve values per node, equations numbered in
// cell order.
std::unique_ptr<OracleGrid> numbered_grid(std::int32_t nx, std::int32_t ny, double dx, double dy) {
  auto g = std::make_unique<OracleGrid>();
  const auto array = test::code_array(
      nx, ny, dx, dy, [](auto, auto) { return 1.0f; }, 3.0, -7.0);
  g->set_geometry_mesh_2d(*array);
  g->nodes_from_array_mesh_2d(*array);
  g->create_nodes_mesh_2d_fd();
  g->for_all_nodes_mesh_2d_fd(12, 0);
  g->list_grid_nodes_mesh_2d_fd();
  // The equation number equals the node's 1-based place in all_nodes, so a column number from a
  // stencil row can be used directly to look its node up. This needs the list built just above.
  for (std::int32_t k = 1; k <= g->all_nodes.count; ++k) g->all_nodes(k)->order_number = k;
  return g;
}

// Leaves out the outermost ring of cells, whose rows would need neighbours beyond the grid. What
// remains is (nx - 2) * (ny - 2) cells: 9 x 7 gives 35 and 5 x 12 gives 30.
bool inside_frame(const MESH_2D_FD& g, const NODE_2D_FD& p) {
  return p.index_i >= 2 && p.index_i <= g.nx - 1 && p.index_j >= 2 && p.index_j <= g.ny - 1;
}

// Seventeen significant digits bring a double back unchanged from text, which the exact
// comparisons with the scripts depend on.
std::string number_text(double value) {
  std::ostringstream out;
  out.precision(17);
  out << value;
  return out.str();
}

TEST(Mesh2DFDOracle, InteriorRowsAreHalfTheFivePointLaplacianInScipy) {
  for (const auto& [nx, ny, dx, dy] :
       std::vector<std::tuple<int, int, double, double>>{{9, 7, 2.0, 0.5}, {5, 12, 1.0, 1.0}}) {
    SCOPED_TRACE(testing::Message() << nx << " x " << ny);
    auto g = numbered_grid(nx, ny, dx, dy);
    std::string triplets;
    std::string cells;
    std::int32_t rows = 0;
    for (std::int32_t k = 1; k <= g->all_nodes.count; ++k) {
      NODE_2D_FD& p = *g->all_nodes(k);
      // Every cell is listed, frame included, because the rows of cells just inside the frame have
      // columns that point into it.
      cells += std::to_string(p.order_number) + " " + std::to_string(p.index_i) + " " +
               std::to_string(p.index_j) + "\n";
      // The outer frame counts as inner too, but has no cells beyond it.
      if (!inside_frame(*g, p)) continue;
      ASSERT_EQ(p.kind, NODE_2D_FD::kInner);
      const StencilRow<5> row = p.laplacian_row_node_2d_fd(10);
      // The triplets carry only coefficients, so a nonzero right-hand side would otherwise go
      // unnoticed by the comparison.
      ASSERT_EQ(row.rhs, 0.0);
      for (std::int32_t e = 0; e < row.count; ++e) {
        triplets += std::to_string(p.order_number) + " " +
                    std::to_string(row.columns[static_cast<std::size_t>(e)]) + " " +
                    number_text(row.coefficients[static_cast<std::size_t>(e)]) + "\n";
      }
      ++rows;
    }
    test::TempDir dir;
    test::write_file(dir / "triplets.txt", triplets);
    test::write_file(dir / "nodes.txt", cells);
    const ProgramResult r = test::run_tool(
        {test::python, std::string(VOROZO_TEST_DATA) + "/laplacian_sparse.py", dir / "triplets.txt",
         dir / "nodes.txt", std::to_string(nx), std::to_string(ny)},
        "python3-scipy");
    std::istringstream in(r.output);
    // The start values match none of the expectations below, so a script that prints nothing fails
    // the test.
    std::int32_t compared = -1;
    double largest = -1.0;
    std::int32_t misplaced = -1;
    in >> compared >> largest >> misplaced;
    // Checking the number of rows compared keeps an empty comparison from passing as a perfect
    // one.
    EXPECT_EQ(compared, (nx - 2) * (ny - 2)) << r.output;
    EXPECT_EQ(rows, compared);
    // No tolerance is needed because the spacings are powers of two: 1 / (2 * 2.0^2) = 0.125 and 1
    // / (2 * 0.5^2) = 2 are exact in binary, and so are their sums.
    EXPECT_EQ(largest, 0.0) << r.output;
    EXPECT_EQ(misplaced, 0) << r.output;
  }
}

// Gradients of linear fields, 5-point rows on quadratics and order-4 rows
// on quartics, at the inner nodes and at an edge node whose east neighbour
// is a boundary node a quarter cell away.
TEST(Mesh2DFDOracle, OperatorsAreExactOnNumpyPolynomials) {
  const std::int32_t nx = 11;
  const std::int32_t ny = 9;
  const double dx = 2.0;
  const double dy = 0.5;
  auto g = numbered_grid(nx, ny, dx, dy);
  // Cell (6, 5) is the centre of the 11 x 9 grid, so the altered node lies well away from the
  // frame.
  NODE_2D_FD& edge = *g->node(g->node_at_ij(6, 5));
  NODE_2D_FD boundary;
  boundary.reset_node_2d_fd(g.get());
  boundary.kind = NODE_2D_FD::kBoundary;
  // Grid nodes are numbered from 1, so a negative number tells this node apart when it turns up as
  // a column; apply relies on that.
  boundary.order_number = -1;
  // A quarter of dx = 2.0 puts the boundary node 0.5 east of the edge node, which makes the x
  // spacing there uneven.
  boundary.position = {edge.position.x + 0.25 * dx, edge.position.y};
  boundary.allocate_values_node_2d_fd(12);
  edge.set_neighbour(NODE_2D_FD::kEast, &boundary);
  edge.kind = NODE_2D_FD::kEdge;

  // The order of this list ties everything together: line n of the points file, exact[n] and
  // points[n] are the same node. The boundary node comes last, after the 99 cells, so the checking
  // loop can leave it out by stopping one short.
  std::vector<NODE_2D_FD*> points;
  for (std::int32_t k = 1; k <= g->all_nodes.count; ++k) points.push_back(g->all_nodes(k));
  points.push_back(&boundary);
  std::string positions;
  for (const NODE_2D_FD* p : points) {
    positions += number_text(p->position.x) + " " + number_text(p->position.y) + "\n";
  }
  test::TempDir dir;
  test::write_file(dir / "points.txt", positions);
  for (const int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    test::run_tool(
        {test::python, std::string(VOROZO_TEST_DATA) + "/fd_polynomials.py", dir / "points.txt",
         number_text(dx), number_text(dy), dir / "exact.txt", std::to_string(seed)},
        "python3-numpy");
    std::istringstream in(test::read_file(dir / "exact.txt"));
    struct Exact {
      double u1, gx, gy, u2, half_lap2, u4, lap4;
    };
    std::vector<Exact> exact(points.size());
    for (Exact& e : exact) in >> e.u1 >> e.gx >> e.gy >> e.u2 >> e.half_lap2 >> e.u4 >> e.lap4;
    // Reading 100 points of seven numbers each leaves the stream good only if all were present and
    // numeric.
    ASSERT_TRUE(in) << "numpy gave fewer lines than points";

    // Row applied to the values at v: the sum over its entries.
    const auto apply = [&](const auto& row, std::int32_t v) {
      // A row stands for the equation sum(coefficient * value) = rhs, so the operator's result is
      // the sum minus rhs.
      double sum = -row.rhs;
      for (std::int32_t e = 0; e < row.count; ++e) {
        const std::int32_t column = row.columns[static_cast<std::size_t>(e)];
        NODE_2D_FD* p = column > 0 ? g->all_nodes(column) : &boundary;
        sum += row.coefficients[static_cast<std::size_t>(e)] *
               p->real_values()[static_cast<std::size_t>(v - 1)];
      }
      return sum;
    };
    // Value numbers count from 1 while the storage counts from 0, hence v - 1. The boundary node
    // is filled too, since the edge node's row may read it.
    const auto fill = [&](double Exact::*field, std::int32_t v) {
      for (std::size_t n = 0; n < points.size(); ++n)
        points[n]->real_values()[static_cast<std::size_t>(v - 1)] = exact[n].*field;
    };
    // The three fields sit apart from values 2 and 3, where the gradient is written, so no check
    // overwrites the input of another.
    fill(&Exact::u1, 1);
    fill(&Exact::u2, 10);
    fill(&Exact::u4, 11);
    std::int32_t checked = 0;
    for (std::size_t n = 0; n + 1 < points.size(); ++n) {
      NODE_2D_FD& p = *points[n];
      if (!inside_frame(*g, p)) continue;
      SCOPED_TRACE(testing::Message() << "cell " << p.index_i << "," << p.index_j);
      const Exact& e = exact[n];
      p.gradient_node_2d_fd(1, 2, 3);
      // The tolerance grows with the size of the derivative, and the added 1.0 keeps it usable
      // when the derivative is near zero.
      EXPECT_NEAR(p.real_values()[1], e.gx, 1e-12 * (1.0 + std::abs(e.gx)));
      EXPECT_NEAR(p.real_values()[2], e.gy, 1e-12 * (1.0 + std::abs(e.gy)));
      EXPECT_NEAR(apply(p.laplacian_row_node_2d_fd(10), 10), e.half_lap2, 1e-10);
      // The order-4 row is tried only with two cells on each side: i from 3 to 9 and j from 3 to 7
      // give 35 cells, less the edge node, whose east side is cut short.
      const bool two_cells_in = p.index_i >= 3 && p.index_i <= nx - 2 && p.index_j >= 3 &&
                                p.index_j <= ny - 2 && &p != &edge;
      if (two_cells_in) {
        EXPECT_NEAR(apply(p.laplacian_row_order4_node_2d_fd(11), 11), e.lap4, 1e-10);
      }
      ++checked;
    }
    // Guards against the loop skipping cells without a failure: 9 * 7 = 63 must have been checked
    // for each seed.
    EXPECT_EQ(checked, (nx - 2) * (ny - 2));
  }
}

}  // namespace
}  // namespace vorozo
