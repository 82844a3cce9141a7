// How much of each cell a polygon covers: the content of the cells for each
// choice of measures, the edge cases of the boundary (grid nodes and lines,
// slivers, the grid's edge), the areas against shapely (GEOS) and the centre
// measure against gdal_rasterize.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/cell_coverage.hpp"
#include "arrays_support.hpp"
#include "core/fortran_format.hpp"
#include "geometry/vector.hpp"
#include "support/gdal_rasterize.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Ring;
using test::star;
using test::unit_grid;

std::unique_ptr<VECTOR> polygon_of(const Ring& points, bool closed = true) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& p : points) v->add_vertex_xyz_vector(p[0], p[1]);
  if (closed) v->close_vector();
  return v;
}

Ring reversed(Ring r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// Cells as rows from the top, for readable failures.
std::string cells_of(const QUOR_REAL_2D& a) {
  std::string s;
  for (std::int32_t j = a.nby; j >= 1; --j) {
    for (std::int32_t i = 1; i <= a.nbx; ++i) {
      s += (i > 1 ? " " : "") + std::to_string(a.value(i, j));
    }
    s += '\n';
  }
  return s;
}

std::unique_ptr<QUOR_REAL_2D> grid_array(const HEADER_QUOR_GENERIC& h, float fill = 0.0F) {
  auto a = std::make_unique<QUOR_REAL_2D>();
  a->init_real_2d(h);
  std::fill(a->values.begin(), a->values.end(), fill);
  return a;
}

struct Measures {
  std::optional<float> value;
  bool by_centres = true;
  bool exact = false;
};

void cover(QUOR_REAL_2D& a, const Ring& ring, const Measures& m) {
  auto p = polygon_of(ring);
  a.cell_fractions_inside_vector_real_2d(*p, 0.0, 0.0, m.value, m.by_centres, m.exact);
}

TEST(CellCoverage, PolygonsNotClosedOrNotUsedLeaveEveryValue) {
  const Ring square = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}};
  auto a = grid_array(unit_grid(3, 3), 7.0F);
  auto open = polygon_of(square, false);
  a->cell_fractions_inside_vector_real_2d(*open, 0.0, 0.0, 1.0F, true, true, true);
  auto unused = polygon_of(square);
  unused->used = false;
  a->cell_fractions_inside_vector_real_2d(*unused);
  for (float v : a->values) EXPECT_EQ(v, 7.0F);
}

TEST(CellCoverage, ContentTable) {
  // A 2 x 1 rectangle on grid nodes, and a triangle inside cell (2, 2),
  // on 4 x 3 cells of 0.5 x 2 (A = 1).
  HEADER_QUOR_GENERIC h = unit_grid(4, 3);
  h.dx = 0.5;
  h.dy = 2.0;
  h.origx = 10.0;
  h.origy = -2.0;
  const Ring rectangle = {{10.5, 0.0}, {11.5, 0.0}, {11.5, 2.0}, {10.5, 2.0}};
  const Ring triangle = {{10.6, 0.5}, {10.8, 0.5}, {10.6, 1.5}};  // area 0.1
  const std::string rectangle_cells = "0 0 0 0\n0 A A 0\n0 0 0 0\n";
  struct Case {
    const char* what;
    const Ring* ring;
    Measures measures;
    std::string expected;  // A for the cell area, T for the triangle's
  };
  const std::vector<Case> cases = {
      {"rectangle, centres", &rectangle, {}, rectangle_cells},
      {"rectangle, both measures", &rectangle, {std::nullopt, true, true}, rectangle_cells},
      {"rectangle, exact only",
       &rectangle,
       {std::nullopt, false, true},
       "0 0 0 0\n0 0 0 0\n0 0 0 0\n"},
      {"rectangle, nothing",
       &rectangle,
       {std::nullopt, false, false},
       "0 0 0 0\n0 0 0 0\n0 0 0 0\n"},
      {"rectangle, centres take the value",
       &rectangle,
       {5.0F, true, false},
       "0 0 0 0\n0 5 5 0\n0 0 0 0\n"},
      {"rectangle, exact scaled", &rectangle, {5.0F, true, true}, "0 0 0 0\n0 5 5 0\n0 0 0 0\n"},
      {"triangle, centres", &triangle, {}, "0 0 0 0\n0 0 0 0\n0 0 0 0\n"},
      {"triangle, exact", &triangle, {std::nullopt, false, true}, "0 0 0 0\n0 T 0 0\n0 0 0 0\n"},
      {"triangle, both", &triangle, {std::nullopt, true, true}, "0 0 0 0\n0 T 0 0\n0 0 0 0\n"},
  };
  for (const Case& c : cases) {
    for (const bool clockwise : {false, true}) {
      auto a = grid_array(h, 9.0F);
      cover(*a, clockwise ? reversed(*c.ring) : *c.ring, c.measures);
      std::string expected;
      for (char ch : c.expected) {
        expected += ch == 'A'   ? std::to_string(1.0F)
                    : ch == 'T' ? std::to_string(static_cast<float>(0.1))
                    : ch == '0' ? std::to_string(0.0F)
                    : ch == '5' ? std::to_string(5.0F)
                                : std::string(1, ch);
      }
      EXPECT_EQ(cells_of(*a), expected) << c.what << (clockwise ? ", clockwise" : "");
    }
  }
}

TEST(CellCoverage, ValuesScaleCoveredAreas) {
  // Cells of 2 x 3 (A = 6); a square covering half of cell (1, 1) and a
  // quarter of (2, 1).
  HEADER_QUOR_GENERIC h = unit_grid(3, 2);
  h.dx = 2.0;
  h.dy = 3.0;
  const Ring square = {{1.0, 0.0}, {3.0, 0.0}, {3.0, 1.5}, {1.0, 1.5}};
  auto areas = grid_array(h);
  cover(*areas, square, {std::nullopt, true, true});
  EXPECT_FLOAT_EQ(areas->value(1, 1), 1.5F);
  EXPECT_FLOAT_EQ(areas->value(2, 1), 1.5F);
  auto same = grid_array(h);
  cover(*same, square, {6.0F, true, true});
  EXPECT_EQ(same->value(1, 1), areas->value(1, 1));
  auto fractions = grid_array(h);
  cover(*fractions, square, {1.0F, true, true});
  EXPECT_FLOAT_EQ(fractions->value(1, 1), 0.25F);
  EXPECT_FLOAT_EQ(fractions->value(2, 1), 0.25F);
  EXPECT_EQ(fractions->value(3, 1), 0.0F);
  // The fractions of the array's own operation.
  auto p = polygon_of(square);
  const auto made = areas->vector_fraction_array_real_2d(*p);
  ASSERT_EQ(made->nbx, 3);
  EXPECT_EQ(made->value(1, 1), fractions->value(1, 1));
}

TEST(CellCoverage, BoundaryEdgeCases) {
  const HEADER_QUOR_GENERIC h = unit_grid(4, 4);
  // Pieces leaving less than tau (5e-7 of the cell) add nothing: a
  // rectangle reaching 1e-7 into the next column covers it only by that.
  // A vertex as close to the cell's edge is clipped exactly.
  {
    auto a = grid_array(h);
    cover(*a, {{0.5, -1.0}, {2.0000001, -1.0}, {2.0000001, 5.0}, {0.5, 5.0}},
          {std::nullopt, true, true});
    for (std::int32_t j = 1; j <= 4; ++j) {
      EXPECT_EQ(a->value(3, j), 0.0F);
      EXPECT_EQ(a->value(2, j), 1.0F);
      EXPECT_EQ(a->value(1, j), 0.5F);
    }
    cover(*a, {{0.5, 0.5}, {2.0000001, 0.5}, {2.0000001, 1.5}, {0.5, 1.5}},
          {std::nullopt, false, true});
    EXPECT_NEAR(a->value(3, 1), 5e-8, 1e-12);
  }
  // A vertex exactly on a grid line is no clipped vertex; the pieces on
  // both sides are crossed cells and the areas are exact.
  {
    auto a = grid_array(h);
    cover(*a, {{0.5, 0.5}, {2.0, 0.25}, {3.5, 0.5}, {3.5, 1.5}, {0.5, 1.5}},
          {std::nullopt, true, true});
    EXPECT_NEAR(a->value(2, 1), 2.0 / 3.0, 1e-6);
    EXPECT_FLOAT_EQ(a->value(3, 1), a->value(2, 1));
  }
  // A clipped cell covered but for a sliver far below single precision
  // holds the whole cell, not its reduction modulo the cell to 0.
  for (const bool centres : {true, false}) {
    auto a = grid_array(h);
    cover(*a,
          {{0.5, 0.5},
           {1.5 - 1e-9, 0.5},
           {1.5, 1.5},
           {1.5 + 1e-9, 0.5},
           {3.5, 0.5},
           {3.5, 3.5},
           {0.5, 3.5}},
          {std::nullopt, centres, true});
    EXPECT_EQ(a->value(2, 2), 1.0F) << "centres " << centres;
  }
  // A polygon leaving the grid: only the cells of the grid are written.
  {
    auto a = grid_array(h);
    cover(*a, {{-3.0, -3.0}, {1.5, -3.0}, {1.5, 1.5}, {-3.0, 1.5}}, {std::nullopt, true, true});
    auto e = grid_array(h);
    e->value(1, 1) = 1.0F;
    e->value(2, 1) = 0.5F;
    e->value(1, 2) = 0.5F;
    e->value(2, 2) = 0.25F;
    EXPECT_EQ(cells_of(*a), cells_of(*e));
  }
}

// ---- Against shapely and gdal_rasterize ----------------------------------------------

struct Case {
  HEADER_QUOR_GENERIC grid;
  Ring ring;
};

std::vector<Case> oracle_cases() {
  std::mt19937_64 rng(20261217);
  std::vector<Case> cases;
  HEADER_QUOR_GENERIC g = unit_grid(12, 9);
  g.dx = 0.7;
  g.dy = 1.3;
  g.origx = 100.0;
  g.origy = -4.0;
  const double cx = 100.0 + 6 * 0.7;
  const double cy = -4.0 + 4.5 * 1.3;
  for (const int n : {3, 5, 8, 20, 60, 200}) {
    for (int rep = 0; rep < 3; ++rep) {
      cases.push_back({g, star(rng, n, cx, cy, 0.3, 5.0)});
    }
  }
  // Leaving the grid on several sides.
  cases.push_back({g, star(rng, 40, 100.0, -4.0, 1.0, 6.0)});
  cases.push_back({g, star(rng, 40, cx + 4.0, cy + 5.0, 2.0, 7.0)});
  // Small polygons within one or two cells.
  cases.push_back({g, star(rng, 7, cx + 0.2, cy + 0.3, 0.05, 0.3)});
  cases.push_back({g, star(rng, 4, cx + 0.35, cy, 0.1, 0.4)});
  // Vertices within 1e-8 of a cell edge and exactly on one.
  const auto at = [&](double u, double v) -> std::array<double, 2> {
    return {g.origx + u * g.dx, g.origy + v * g.dy};
  };
  Ring near = {at(2.3, 1.4), at(5.0, 1.7), at(8.6, 2.2), at(9.4, 6.0),
               at(6.2, 7.7), at(3.0, 6.5), at(1.6, 3.0)};
  near[1][0] += 4e-9;
  near[3][1] -= 3e-9;
  cases.push_back({g, near});
  return cases;
}

void require_python() {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-shapely is needed "
      << "(scripts/setup installs them)";
}

TEST(CellCoverageOracle, AreasAgreeWithShapely) {
  require_python();
  const std::vector<Case> cases = oracle_cases();
  std::string requests;
  for (const Case& c : cases) {
    const auto& g = c.grid;
    requests += std::to_string(g.nbx) + " " + std::to_string(g.nby);
    for (double v : {g.origx, g.origy, g.dx, g.dy}) ftn::append_scientific(requests, v, 25, 16);
    requests += " " + std::to_string(c.ring.size());
    for (const auto& p : c.ring) {
      ftn::append_scientific(requests, p[0], 25, 16);
      ftn::append_scientific(requests, p[1], 25, 16);
    }
    requests += '\n';
  }
  test::TempDir dir;
  const std::string input = dir / "requests.in", output = dir / "answers.out";
  test::write_file(input, requests);
  const ProgramResult shapely = test::tool_result(
      {test::python, std::string(VOROZO_TEST_DATA) + "/shapely_cell_areas.py", input, output},
      "python3-shapely");
  ASSERT_EQ(shapely.exit_status, 0) << "the shapely script failed: " << shapely.output;
  ftn::ListReader answers = ftn::ListReader::from_file(output);

  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const double cell = c.grid.dx * c.grid.dy;
    const double tolerance = 2e-6 * cell;
    std::vector<double> expected;
    for (std::int32_t n = 0; n < c.grid.nbx * c.grid.nby; ++n) {
      double area = 0.0;
      ASSERT_TRUE(answers.read(area));
      expected.push_back(area);
    }
    double polygon_area = 0.0;
    ASSERT_TRUE(answers.read(polygon_area));
    for (const bool clockwise : {false, true}) {
      const Ring ring = clockwise ? reversed(c.ring) : c.ring;
      auto both = grid_array(c.grid);
      cover(*both, ring, {std::nullopt, true, true});
      auto exact = grid_array(c.grid);
      cover(*exact, ring, {std::nullopt, false, true});
      for (std::int32_t j = 1; j <= c.grid.nby; ++j) {
        for (std::int32_t i = 1; i <= c.grid.nbx; ++i) {
          const double s = expected[static_cast<std::size_t>((j - 1) * c.grid.nbx + i - 1)];
          const std::string where = "case " + std::to_string(k) + (clockwise ? " cw" : " ccw") +
                                    ", cell (" + std::to_string(i) + ", " + std::to_string(j) + ")";
          EXPECT_NEAR(both->value(i, j), s, tolerance) << where;
          // Cells the boundary does not touch keep 0 with the exact measure
          // alone, though they may be covered whole.
          const double e = exact->value(i, j);
          if (!(std::fabs(e - s) <= tolerance || (e == 0.0 && std::fabs(s - cell) <= tolerance)))
            ADD_FAILURE() << where << ": exact measure " << e << ", shapely " << s;
        }
      }
    }
  }
}

TEST(CellCoverageOracle, CentresAgreeWithGdalRasterize) {
  std::mt19937_64 rng(7);
  test::TempDir dir;
  HEADER_QUOR_GENERIC g = unit_grid(40, 30);
  g.dx = 0.25;
  g.dy = 0.4;
  g.origx = -3.0;
  g.origy = 2.0;
  for (int rep = 0; rep < 4; ++rep) {
    const Ring ring = star(rng, 25 + 30 * rep, 2.0, 8.0, 1.0, 6.0);
    const std::vector<std::uint8_t> burned = test::gdal_rasterized(dir, ring, {}, g);
    ASSERT_FALSE(burned.empty());
    auto a = grid_array(g);
    cover(*a, ring, {});
    const float cell = static_cast<float>(g.dx * g.dy);
    for (std::int32_t j = 1; j <= g.nby; ++j) {
      for (std::int32_t i = 1; i <= g.nbx; ++i) {
        const float v = a->value(i, j);
        ASSERT_TRUE(v == 0.0F || v == cell);
        EXPECT_EQ(v == cell, burned[static_cast<std::size_t>((j - 1) * g.nbx + i - 1)] == 1)
            << "polygon " << rep << ", cell (" << i << ", " << j << ")";
      }
    }
  }
}

// The index of edges by rows and columns gives the clipped areas of the
// walk over every edge, bit for bit.
TEST(CellCoverage, EdgeIndexKeepsTheAreasOfTheFullWalk) {
  std::mt19937_64 rng(99);
  const double x0 = 1.0, y0 = 2.0, dx = 0.3, dy = 0.2;
  const std::int32_t nbx = 30, nby = 40;
  for (int rep = 0; rep < 5; ++rep) {
    const Ring r = star(rng, 50 + 100 * rep, x0 + 4.5, y0 + 4.0, 0.2, 3.9);
    std::vector<RingPoint> ring;
    for (const auto& p : r) ring.push_back({p[0], p[1], true});
    std::vector<std::int32_t> all(ring.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::int32_t>(k);
    const RingEdgeIndex index(ring, x0, y0, dx, dy, nbx, nby,
                              std::vector<bool>(static_cast<std::size_t>(nbx), true),
                              std::vector<bool>(static_cast<std::size_t>(nby), true));
    std::vector<std::int32_t> listed;
    double total = 0.0;
    for (std::int32_t j = 1; j <= nby; ++j) {
      for (std::int32_t i = 1; i <= nbx; ++i) {
        const CellSquare square{x0 + (i - 1) * dx, y0 + (j - 1) * dy, dx, dy};
        index.edges_of_cell(i, j, listed);
        const double walked = doubled_area_in_square(ring, all, square);
        const double indexed = doubled_area_in_square(ring, listed, square);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(walked), std::bit_cast<std::uint64_t>(indexed))
            << "polygon " << rep << ", cell (" << i << ", " << j << ")";
        total += walked;
      }
    }
    // The grid holds the whole polygon: the cells add up to its area.
    double shoelace = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const RingPoint& a = ring[k];
      const RingPoint& b = ring[(k + 1) % ring.size()];
      shoelace += a.x * b.y - b.x * a.y;
    }
    EXPECT_NEAR(total, shoelace, 1e-9 * std::fabs(shoelace));
  }
}

}  // namespace
}  // namespace vorozo
