// The downstream links of a corrected terrain as a whole: no link closes a
// cycle, every interior node drains somewhere, and the flux leaves no water
// in transit. Edge stretches at one level are the hard case: the correction
// treats edge cells as outlets and never raises them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/terrain_correction.hpp"

namespace vorozo {
namespace {

using test::drainage_grid;

// A text naming what breaks the links' contract, empty when none does.
std::string link_faults(const DRAINAGE_BASIN& grid) {
  const std::int32_t n = grid.node_count;
  for (std::int32_t k = 1; k <= n; ++k) {
    const NODE_2D_FD_BASIN* p = grid.basin_node(k);
    const std::string cell =
        "(" + std::to_string(p->index_i) + ", " + std::to_string(p->index_j) + ")";
    const bool edge = grid.border_mask(p->index_i, p->index_j) != 0 || p->index_i == 1 ||
                      p->index_j == 1 || p->index_i == grid.nx || p->index_j == grid.ny;
    if (p->downstream() == nullptr && !edge) {
      return "interior node " + cell + " has no downstream node";
    }
    std::int32_t steps = 0;
    for (const NODE_2D_FD_BASIN* q = p; q != nullptr; q = q->downstream()) {
      if (++steps > n) return "the links from " + cell + " close a cycle";
    }
  }
  return {};
}

void expect_drained(DRAINAGE_BASIN& grid, std::optional<std::int32_t> directions,
                    const std::string& where) {
  test::prepare_flux(grid, directions);
  EXPECT_EQ(link_faults(grid), "") << where;
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  // Every cell a river cell: the water runs down the links alone and all of
  // it reaches an outlet. Diffusive cells end the sweeps on a tolerance of
  // 0.001 in the water moved, which bounds what they may leave.
  const FluxReport river = grid.route_water_drainage_basin(grid.dx * grid.dy / 1e6);
  EXPECT_EQ(river.water_in_transit, 0.0) << where << " (river cells)";
  const FluxReport diffusive = grid.route_water_drainage_basin(175.0);
  EXPECT_LT(diffusive.water_in_transit, 1e-3) << where << " (diffusive cells)";
}

// 10 x 10 cells, the outer frame inactive, on a terrain rising toward the
// north-east: an edge line at one level (the south or the west one), or a
// cell next to the edge line whose only lower cell is the edge corner on
// its diagonal.
struct Case {
  const char* name;
  std::function<double(int, int)> z;
  std::vector<std::int32_t> directions = {4, 8};
};

TEST(DrainageLinks, EdgeStretchAtOneLevelAndANotchOpenOnlyDiagonally) {
  const auto rising = [](int i, int j) { return 10.0 + 0.5 * j + 0.01 * i; };
  const Case cases[] = {
      {"flat south edge", [rising](int i, int j) { return j == 2 ? 10.0 : rising(i, j) + 1.0; }},
      {"flat west edge", [rising](int i, int j) { return i == 2 ? 9.0 : rising(i, j) + 1.0; }},
      {"notch open only toward a diagonal edge cell",
       [rising](int i, int j) {
         if (i == 2 && j == 2) return 1.0;
         if (i == 3 && j == 3) return 5.0;
         if ((i == 2 && j == 3) || (i == 3 && j == 2)) return 30.0;
         return rising(i, j) + 40.0;
       },
       {8}},  // side neighbours only: a pit, which the correction fills
  };
  for (const Case& c : cases) {
    for (const std::int32_t directions : c.directions) {
      const auto grid = drainage_grid(10, 10, 10.0, 10.0, test::block(2, 9));
      test::set_elevations(*grid, c.z);
      expect_drained(*grid, directions,
                     std::string(c.name) + ", " + std::to_string(directions) + " directions");
    }
  }
}

// Every cell active: the grid's outer frame is the terrain's edge, and a
// line of it at one level drains out of the grid, not along itself.
TEST(DrainageLinks, OuterFrameLineAtOneLevel) {
  const auto rising = [](int i, int j) { return 10.0 + 0.5 * j + 0.01 * i; };
  const Case cases[] = {
      {"flat south frame", [rising](int i, int j) { return j == 1 ? 10.0 : rising(i, j) + 1.0; }},
      {"flat east frame",
       [rising](int i, int j) { return i == 9 ? 9.0 : rising(i, j) + 1.0 - 0.02 * i; }},
  };
  for (const Case& c : cases) {
    for (const std::int32_t directions : {4, 8}) {
      const auto grid = drainage_grid(9, 9, 10.0, 10.0, test::all_cells);
      test::set_elevations(*grid, c.z);
      expect_drained(*grid, directions,
                     std::string(c.name) + ", " + std::to_string(directions) + " directions");
    }
  }
}

// Rough relief in centimetres with flat patches, some touching the edge
// lines, its outer ring outside; corrected by the loop, then linked.
std::vector<std::int64_t> rough_terrain(std::int32_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(0, 40);
  std::uniform_int_distribution<int> where(1, n);
  std::uniform_int_distribution<int> radius(2, 8);
  std::vector<std::int64_t> z(static_cast<std::size_t>(n) * n);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      const double v = 1000.0 + 5.0 * (i + j) + 120.0 * std::sin(i / 4.0) * std::cos(j / 5.0);
      z[static_cast<std::size_t>(j - 1) * n + (i - 1)] =
          static_cast<std::int64_t>(v) + noise(random);
    }
  }
  for (int k = 0; k < n / 3; ++k) {
    const int ci = where(random);
    const int cj = k % 2 == 0 ? 2 + k % 3 : where(random);  // half of them at the edge
    const int r = radius(random);
    const std::int64_t level = z[static_cast<std::size_t>(cj - 1) * n + (ci - 1)];
    for (int j = std::max(1, cj - r); j <= std::min(n, cj + r); ++j) {
      for (int i = std::max(1, ci - r); i <= std::min(n, ci + r); ++i) {
        z[static_cast<std::size_t>(j - 1) * n + (i - 1)] = level;
      }
    }
  }
  return z;
}

TEST(DrainageLinks, CorrectedRoughTerrainWithFlatEdgePatchesDrainsWithoutCycles) {
  constexpr std::int32_t n = 48;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    for (const std::int32_t neighbours : {4, 8}) {
      TOPOGRAPHIC_CORRECTION c;
      HEADER_QUOR_GENERIC h;
      h.nbx = h.nby = n;
      h.dx = h.dy = 10.0;
      c.topo_int.init_integer8_2d(h);
      c.topo_int.allocate_data_integer8_2d();
      c.topo_int.allocate_mask_array();
      const std::vector<std::int64_t> z = rough_terrain(n, seed);
      std::copy(z.begin(), z.end(), c.topo_int.values.data());
      for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
          const bool out = i == 1 || j == 1 || i == n || j == n;
          c.topo_int.mask->data()[static_cast<std::size_t>(j - 1) * n + (i - 1)] = out ? 1 : 0;
        }
      }
      c.topo_max = *std::max_element(z.begin(), z.end());
      c.stencil_size = neighbours + 1;
      std::int32_t type = 0;
      {
        RecordingConsole quiet;
        ScopedConsole use(quiet);
        c.iterate_corrections_topo_correction(type, nullptr, false);
      }
      ASSERT_FALSE(c.last_loop.capped);
      const auto grid = drainage_grid(n, n, 10.0, 10.0, test::block(2, n - 1));
      const std::int64_t* corrected = c.topo_int.values.data();
      test::set_elevations(*grid, [&](int i, int j) {
        return static_cast<double>(corrected[static_cast<std::size_t>(j - 1) * n + (i - 1)]) /
               100.0;
      });
      expect_drained(
          *grid, neighbours,
          "seed " + std::to_string(seed) + ", " + std::to_string(neighbours) + " neighbours");
    }
  }
}

// Diagonals, downstream nodes, slopes and shares to the bit: the grid's
// passes over its rows against the node-by-node search through each
// node's records (one node sized apart has the grid read every record).
// Cells of 10 x 12 m, elevations rounded for ties and flats, masks with a
// frame and with holes (edge cells inside, diagonal edge outlets), a link
// set before the search and shares a search may leave alone.
TEST(DrainageLinks, TheGridsPassesEqualTheSearchNodeByNode) {
  const std::function<bool(int, int)> masks[] = {
      test::all_cells, test::block(2, 17),
      [](int i, int j) { return i > 1 && j > 1 && i < 20 && j < 20 && (i * 7 + j * 3) % 11 != 0; }};
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const auto number = [](const NODE_2D_FD* p) { return p == nullptr ? 0 : p->position_number; };
  for (const std::uint32_t seed : {5U, 29U}) {
    for (std::size_t m = 0; m < std::size(masks); ++m) {
      for (const std::int32_t directions : {4, 8}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", mask " + std::to_string(m) + ", " +
                     std::to_string(directions) + " directions");
        const auto terrain = test::random_terrain(seed, 5);
        HEADER_QUOR_GENERIC h;
        h.nbx = h.nby = 20;
        h.dx = 10.0;
        h.dy = 12.0;
        QUOR_DOUBLE_2D z;
        z.init_array(h);
        QUOR_REAL_2D other;
        other.init_real_2d(h);
        for (int j = 1; j <= 20; ++j) {
          for (int i = 1; i <= 20; ++i) {
            z.value(i, j) = std::round(terrain(i, j) * 4.0) / 4.0;
            other.value(i, j) = static_cast<float>(i * 100 + j) / 7.0F;
          }
        }
        const auto by_rows = drainage_grid(20, 20, 10.0, 12.0, masks[m]);
        const auto by_records = drainage_grid(20, 20, 10.0, 12.0, masks[m]);
        by_records->node(by_records->node_count / 2)->allocate_values_node_2d_fd(11, 4, true);
        by_rows->values_from_array_mesh_2d_fd(z, 1);
        by_rows->values_from_array_mesh_2d_fd(other, 7);
        by_records->MESH_2D_FD::values_from_array_mesh_2d_fd(z, 1);
        by_records->MESH_2D_FD::values_from_array_mesh_2d_fd(other, 7);
        for (DRAINAGE_BASIN* g : {by_rows.get(), by_records.get()}) {
          g->basin_node(3)->real_values()[2] = 0.25;
          g->basin_node(3)->real_values()[3] = -0.75;
          g->basin_node(5)->set_downstream(g->basin_node(6));
        }
        by_rows->find_neighbours_drainage_basin();
        by_rows->link_downstream_drainage_basin(directions);
        test::link_nodes(*by_records, directions);
        ASSERT_EQ(by_rows->node_count, by_records->node_count);
        for (std::int32_t k = 1; k <= by_rows->node_count; ++k) {
          const NODE_2D_FD_BASIN& p = *by_rows->basin_node(k);
          const NODE_2D_FD_BASIN& q = *by_records->basin_node(k);
          for (const std::size_t v : {0U, 1U, 2U, 3U, 6U}) {
            EXPECT_EQ(bits(p.real_values()[v]), bits(q.real_values()[v])) << k << " " << v;
          }
          EXPECT_EQ(number(p.downstream()), number(q.downstream())) << k;
          EXPECT_EQ(number(p.neighbour_sw()), number(q.neighbour_sw())) << k;
          EXPECT_EQ(number(p.neighbour_se()), number(q.neighbour_se())) << k;
          EXPECT_EQ(number(p.neighbour_nw()), number(q.neighbour_nw())) << k;
          EXPECT_EQ(number(p.neighbour_ne()), number(q.neighbour_ne())) << k;
        }
        EXPECT_EQ(by_rows->basin_node(5)->downstream(), by_rows->basin_node(6));
        // The refusals are the grid's as before: an array short of the
        // grid, a value beyond the nodes'.
        QUOR_DOUBLE_2D small;
        HEADER_QUOR_GENERIC hs = h;
        hs.nbx = 19;
        small.init_array(hs);
        EXPECT_THROW(by_rows->values_from_array_mesh_2d_fd(small, 1), ArgumentError);
        EXPECT_THROW(by_rows->values_from_array_mesh_2d_fd(z, 11), ArgumentError);
      }
    }
  }
}

}  // namespace
}  // namespace vorozo
