#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/vector.hpp"
#include "mesh/grids/mesh_2d_fd.hpp"
#include "mesh/grids/profiles_2d_fd.hpp"
#include "mesh/support/fd_grid_support.hpp"

namespace vorozo {
namespace {

using test::built_grid;

constexpr double x0 = 250.5, y0 = -40.25, dx = 2.0, dy = 0.5;

// Node values 1..3: a linear field, 1 and a field of x alone.
double field(double x, double y) {
  return 3.0 - 0.25 * x + 1.75 * y;
}
double field_x(double x) {
  return 0.5 * x - 7.0;
}

std::unique_ptr<test::TestMesh2DFD> grid_with_values(std::int32_t nx, std::int32_t ny,
                                                     const std::function<bool(int, int)>& mask) {
  auto g = built_grid(nx, ny, dx, dy, x0, y0, mask);
  for (NODE_2D_FD* p : g->nodes) {
    p->allocate_values_node_2d_fd(3);
    const double values[] = {field(p->position.x, p->position.y), 1.0, field_x(p->position.x)};
    std::copy(std::begin(values), std::end(values), p->real_values().begin());
  }
  return g;
}

std::shared_ptr<VECTOR> profile_polyline(const std::vector<std::array<double, 2>>& xy) {
  auto v = std::make_shared<VECTOR>();
  for (const auto& [x, y] : xy) v->add_vertex_xyz_vector(x, y);
  return v;
}

double centre_x(int i) {
  return cell_centre(i, x0, dx);
}
double centre_y(int j) {
  return cell_centre(j, y0, dy);
}

TEST(GridProfiles, LinearFieldOnCentresAndCentreLines) {
  // Vertices on cell centres, on vertical centre lines and on horizontal
  // centre lines, kept off the outer cells so that every neighbour exists.
  const int nx = 12, ny = 15;
  auto g = grid_with_values(nx, ny, [](int, int) { return true; });
  std::mt19937 rng(77);
  std::uniform_int_distribution<int> ci(2, nx - 1), cj(2, ny - 1), kind(0, 2);
  std::uniform_real_distribution<double> frac(-0.499, 0.499);
  std::vector<std::shared_ptr<VECTOR>> lines;
  std::vector<std::vector<std::array<double, 2>>> points;
  std::vector<double> reference;
  for (int n = 0; n < 6; ++n) {
    std::vector<std::array<double, 2>> xy;
    for (int v = 0; v < 1 + n * 3; ++v) {
      double x = centre_x(ci(rng)), y = centre_y(cj(rng));
      if (const int k = kind(rng); k == 1)
        y += frac(rng) * dy;
      else if (k == 2)
        x += frac(rng) * dx;
      xy.push_back({x, y});
    }
    points.push_back(xy);
    lines.push_back(profile_polyline(xy));
    reference.push_back(n % 2 == 0 ? x0 : x0 + nx * dx);  // both sides of the x pair
  }
  PROFILES_2D_FD profiles(*g, lines, reference);
  const std::int8_t codes[] = {1, 2, 1};
  profiles.sample_grid_along_polylines(codes);
  EXPECT_EQ(profiles.nb_codes, 3);
  ASSERT_EQ(profiles.samples.cols, 6);
  ASSERT_EQ(profiles.samples.rows, profiles.nb_vertices);
  std::int32_t r = 0;
  for (const auto& xy : points) {
    double s = 0.0;
    for (std::size_t v = 0; v < xy.size(); ++v) {
      ++r;
      if (v > 0) s += std::hypot(xy[v][0] - xy[v - 1][0], xy[v][1] - xy[v - 1][1]);
      const double want = field(xy[v][0], xy[v][1]);
      EXPECT_EQ(profiles.samples(r, 1), xy[v][0]);
      EXPECT_EQ(profiles.samples(r, 2), xy[v][1]);
      EXPECT_NEAR(profiles.samples(r, 3), s, 1e-9);
      EXPECT_NEAR(profiles.samples(r, 4), want, 1e-9) << "row " << r;
      EXPECT_DOUBLE_EQ(profiles.samples(r, 5), 1.0);
      EXPECT_NEAR(profiles.samples(r, 6), want, 1e-9);
    }
  }
}

TEST(GridProfiles, OffTheCentreLinesInterpolatesInXAtTheRowCentre) {
  auto g = grid_with_values(6, 6, [](int, int) { return true; });
  const double x = centre_x(3) + 0.3 * dx, y = centre_y(4) + 0.2 * dy;
  for (const double reference : {x0, x0 + 100.0}) {  // west or east neighbour
    PROFILES_2D_FD profiles(*g, {profile_polyline({{x, y}})}, {reference});
    const std::int8_t codes[] = {1, 3};
    profiles.sample_grid_along_polylines(codes);
    ASSERT_EQ(profiles.samples.rows, 1);
    EXPECT_NEAR(profiles.samples(1, 4), field(x, centre_y(4)), 1e-9);
    EXPECT_NEAR(profiles.samples(1, 5), field_x(x), 1e-9);
  }
}

TEST(GridProfiles, ToleranceMissingNodesAndTableShape) {
  // Cell (4, 2) has no node.
  auto g = grid_with_values(5, 5, [](int i, int j) { return !(i == 4 && j == 2); });
  const double tiny = 1e-7;
  auto line = profile_polyline({
      {centre_x(2) + tiny, centre_y(2) - tiny},  // 1: a centre within 1e-6
      {centre_x(4), centre_y(2)},                // no node
      {centre_x(3) + 0.25 * dx, centre_y(2)},    // east neighbour without a node
      {x0 - 5.0 * dx, centre_y(3)},              // outside the grid
      {centre_x(1) + 0.1 * dx, centre_y(5)},     // 3: west of cell 1 has no node, east
      {centre_x(5), centre_y(5) + 0.25 * dy},    // north of the top row: no node
      {centre_x(3), centre_y(2) + 0.5 * dy},     // 4: halfway in y: the mean
  });
  // Reference far east: every centre lies before it, so the east neighbour
  // is taken everywhere.
  PROFILES_2D_FD profiles(*g, {line}, {x0 + 1000.0});
  const std::int8_t one[] = {3, 1};
  profiles.sample_grid_along_polylines(one, 1e-6);
  // Row 2's east neighbour is cell (4, 2), which has no node: no row.
  ASSERT_EQ(profiles.samples.rows, 3);
  EXPECT_DOUBLE_EQ(profiles.samples(1, 4), field_x(centre_x(2)));
  EXPECT_DOUBLE_EQ(profiles.samples(1, 5), field(centre_x(2), centre_y(2)));
  EXPECT_NEAR(profiles.samples(2, 4), field_x(centre_x(1) + 0.1 * dx), 1e-9);
  EXPECT_NEAR(profiles.samples(3, 5),
              0.5 * (field(centre_x(3), centre_y(2)) + field(centre_x(3), centre_y(3))), 1e-9);
  EXPECT_EQ(profiles.nb_vertices, 7);

  // Fewer codes, then none: only the new columns.
  const std::int8_t fewer[] = {2};
  profiles.sample_grid_along_polylines(fewer, 1e-6);
  EXPECT_EQ(profiles.nb_codes, 1);
  EXPECT_EQ(profiles.samples.cols, 4);
  EXPECT_EQ(profiles.samples(1, 4), 1.0);
  profiles.sample_grid_along_polylines({}, 1e-6);
  EXPECT_EQ(profiles.samples.cols, 3);
  EXPECT_EQ(profiles.samples.rows, 3);

  // The chain grows after the set was made: the table follows.
  line->add_vertex_xyz_vector(centre_x(1), centre_y(1));
  profiles.sample_grid_along_polylines(one, 1e-6);
  EXPECT_EQ(profiles.nb_vertices, 8);
  EXPECT_EQ(profiles.samples.rows, 4);

  // A code beyond the nodes' values: refused, the table kept.
  const std::int8_t bad[] = {1, 4};
  EXPECT_THROW(profiles.sample_grid_along_polylines(bad, 1e-6), ArgumentError);
  EXPECT_EQ(profiles.samples.rows, 4);
  EXPECT_EQ(profiles.nb_codes, 2);
}

}  // namespace
}  // namespace vorozo
