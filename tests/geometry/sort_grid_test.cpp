/*
 * Checks the grid of square cells that speeds up the search for the segment nearest to a point.
 * Each case builds a zone set, calls create_sort_grid_zones on it, then reads the grid back
 * through sort_grid: its header, the nodes kept in its cells, and the answers of
 * find_nearest_sort_grid. The grid holds pointers to the nodes of the polylines themselves, so
 * results are compared by address and the zone set must outlive the queries. The last case sets
 * the grid against a plain scan of the segments on random data.
 */
#include "geometry/sort_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/error.hpp"
#include "core/grid.hpp"
#include "geometry/intersections.hpp"
#include "geometry/zone.hpp"

#include "chain_support.hpp"

namespace vorozo {
namespace {

using test::make_vector;
using test::node_at;
using test::Pt;

// A zone set of one zone holding the given polylines.
std::unique_ptr<ZONES> zone_set(std::vector<std::shared_ptr<VECTOR>> vectors) {
  auto zones = std::make_unique<ZONES>();
  ZONE& zone = zones->add_new_zone_zones();
  for (auto& v : vectors) zone.vectors.add_to_list_of_vector(v);
  return zones;
}

TEST(SortGrid, RecordsSegmentStartsAndSearchesASquareOfCells) {
  std::shared_ptr<VECTOR> v = make_vector({{0, 0}, {10, 0}, {10, 10}});
  // Lengths and positions are brought up to date before the grid is built, so that the end of the
  // test can see them unchanged at 10 and 20.
  v->update_positions_vector();
  auto zones = zone_set({v});
  // The box is 10 wide and the cells are 5, which gives 10 / 5 + 1 = 3 cells: the extra one takes
  // points lying exactly on the far edge, such as x = 10.
  zones->create_sort_grid_zones(nullptr, 5.0);
  ASSERT_TRUE(zones->sort_grid);
  const SORT_GRID& grid = *zones->sort_grid;
  EXPECT_EQ(grid.zones, zones.get());
  ASSERT_EQ(grid.nb_cells_x(), 3);
  ASSERT_EQ(grid.nb_cells_y(), 3);
  EXPECT_EQ(grid.header.origx, 0);
  EXPECT_EQ(grid.header.origy, 0);
  int recorded = 0;
  // Cell indices start at 1.
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) recorded += static_cast<int>(grid.cell_sort_grid(i, j).size());
  }
  EXPECT_EQ(recorded, 2) << "the last node starts no segment";
  ASSERT_EQ(grid.cell_sort_grid(1, 1).size(), 1u);
  EXPECT_EQ(grid.cell_sort_grid(1, 1)[0], v->first());
  ASSERT_EQ(grid.cell_sort_grid(3, 1).size(), 1u);
  EXPECT_EQ(grid.cell_sort_grid(3, 1)[0], node_at(*v, 1));
  // Indices just outside the grid, 0 and 4 here, give an empty cell instead of an error.
  EXPECT_TRUE(grid.cell_sort_grid(0, 1).empty());
  EXPECT_TRUE(grid.cell_sort_grid(4, 1).empty());

  struct Query {
    Pt p;
    int n;
    const SEGMENT_PTR* expected;
  };
  // In the third query, (11, 5) lies in cell (3, 2) and n = 8 gives a half width of 3, hence 7
  // cells each way. Its foot on the vertical segment is (10, 5), while x = 11 falls past the end
  // of the horizontal one.
  const Query queries[] = {
      {{6, 1}, 0, nullptr},          // cell (2, 1) alone, empty
      {{6, 1}, 3, v->first()},       // 5 by 5, clipped to the grid
      {{11, 5}, 8, node_at(*v, 1)},  // 7 by 7
      {{12, -3}, 14, nullptr},       // every foot beyond its segment
      {{6, 1}, -4, nullptr},         // a negative extent counts as 0
      {{1, 1}, 0, v->first()},
  };
  for (const Query& q : queries) {
    EXPECT_EQ(grid.find_nearest_sort_grid(q.p.x, q.p.y, q.n), q.expected)
        << "(" << q.p.x << ", " << q.p.y << ") n = " << q.n;
  }
  // Indexing relinks and refreshes nothing.
  test::expect_chain(*v);
  EXPECT_EQ(v->first()->length, 10);
  EXPECT_EQ(node_at(*v, 2)->position, 20);
}

// From n = 3 on, these values are the whole part of sqrt(n + 1): 7 gives 2 and 8 gives 3. Below 3
// the half width is 0, so only the point's own cell is searched.
TEST(SortGrid, SearchHalfWidth) {
  for (int n = -3; n <= 2; ++n) EXPECT_EQ(SORT_GRID::search_half_width(n), 0) << n;
  for (int n = 3; n <= 7; ++n) EXPECT_EQ(SORT_GRID::search_half_width(n), 2) << n;
  for (int n = 8; n <= 14; ++n) EXPECT_EQ(SORT_GRID::search_half_width(n), 3) << n;
  EXPECT_EQ(SORT_GRID::search_half_width(15), 4);
  EXPECT_EQ(SORT_GRID::search_half_width(99), 10);
  // The largest 32-bit int: adding 1 to it in 32 bits would overflow. 46340 squared is still below
  // 2^31, 46341 squared is above.
  EXPECT_EQ(SORT_GRID::search_half_width(2147483647), 46340);
}

TEST(SortGrid, SizesFromAHeaderOrFromTheBox) {
  HEADER_QUOR_ARRAY given;
  given.nbx = 4;
  given.nby = 2;
  given.dx = 1.5;
  given.dy = 2.5;
  given.origx = -3;
  given.origy = 7;
  given.translx = 100;
  given.transly = 200;
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<VECTOR>> vectors;
    const HEADER_QUOR_ARRAY* header;
    std::optional<double> size;
    int nbx, nby;
    double origx, origy, dx, translx;
    int recorded;
  };
  // The box starts at (1, 2), not at the origin, so that an origin taken from the box differs from
  // a header's default of 0. Its two vertices make one segment, hence at most one recorded node.
  const auto box = [](double w, double h) {
    return std::vector<std::shared_ptr<VECTOR>>{make_vector({{1, 2}, {1 + w, 2 + h}})};
  };
  // A size takes the counts, origin and cell size from the box even when a header is given, and
  // only the translation of the header remains. With the header alone, the one segment start (1,
  // 2) lies below origy = 7, so nothing is recorded.
  const Case cases[] = {
      {"10 by 4 with cells of 2", box(10, 4), nullptr, 2.0, 6, 3, 1, 2, 2, 0, 1},
      {"a width that the size divides", box(10, 4), nullptr, 5.0, 3, 1, 1, 2, 5, 0, 1},
      {"all on one horizontal line", box(10, 0), nullptr, 3.0, 4, 1, 1, 2, 3, 0, 1},
      {"the header alone", box(10, 4), &given, std::nullopt, 4, 2, -3, 7, 1.5, 100, 0},
      {"header and size", box(10, 4), &given, 2.0, 6, 3, 1, 2, 2, 100, 1},
      {"neither", box(10, 4), nullptr, std::nullopt, 0, 0, 0, 0, 0, 0, 0},
      {"no vertices", {std::make_shared<VECTOR>()}, nullptr, 2.0, 0, 0, 0, 0, 2, 0, 0},
      {"no polylines", {}, nullptr, 2.0, 0, 0, 0, 0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    auto zones = zone_set(c.vectors);
    zones->create_sort_grid_zones(c.header, c.size);
    const SORT_GRID& grid = *zones->sort_grid;
    EXPECT_EQ(grid.nb_cells_x(), c.nbx) << c.what;
    EXPECT_EQ(grid.nb_cells_y(), c.nby) << c.what;
    EXPECT_EQ(grid.header.nbx, c.nbx) << c.what;
    EXPECT_EQ(grid.header.origx, c.origx) << c.what;
    EXPECT_EQ(grid.header.origy, c.origy) << c.what;
    EXPECT_EQ(grid.header.dx, c.dx) << c.what;
    EXPECT_EQ(grid.header.translx, c.translx) << c.what;
    std::size_t recorded = 0;
    for (int i = 1; i <= grid.nb_cells_x(); ++i) {
      for (int j = 1; j <= grid.nb_cells_y(); ++j) recorded += grid.cell_sort_grid(i, j).size();
    }
    EXPECT_EQ(recorded, static_cast<std::size_t>(c.recorded)) << c.what;
  }

  // Unlike the case without polylines above, this set has no zone at all. The search on a grid
  // without cells must still return null.
  ZONES empty;
  empty.create_sort_grid_zones(nullptr, 1.0);
  EXPECT_EQ(empty.sort_grid->nb_cells_x(), 0);
  EXPECT_EQ(empty.sort_grid->find_nearest_sort_grid(0, 0, 5), nullptr);
}

TEST(SortGrid, RefusedSizesAndRebuilding) {
  auto zones = zone_set({make_vector({{0, 0}, {10, 4}})});
  // NaN compares false with everything, so a test for size <= 0 alone would let it through.
  for (const double bad : {0.0, -1.0, std::nan("")}) {
    EXPECT_THROW(zones->create_sort_grid_zones(nullptr, bad), ArgumentError) << bad;
  }
  EXPECT_THROW(zones->create_sort_grid_zones(nullptr, 1e-9), ArgumentError) << "1e10 cells across";
  // Each count fits in 32 bits here, but their product, about 4e9, exceeds a signed 32-bit int.
  EXPECT_THROW(zones->create_sort_grid_zones(nullptr, 1e-4), ArgumentError) << "1e5 by 4e4 cells";
  HEADER_QUOR_ARRAY flat;
  flat.nbx = flat.nby = 3;
  flat.dx = 1;
  EXPECT_THROW(zones->create_sort_grid_zones(&flat), ArgumentError) << "dy 0";
  EXPECT_FALSE(zones->sort_grid) << "a refused grid leaves none";

  // A given header may leave vertices out: they are not recorded.
  HEADER_QUOR_ARRAY part;
  part.nbx = part.nby = 2;
  part.dx = part.dy = 1;
  zones->create_sort_grid_zones(&part);
  // Holding the old grid keeps it alive, so the new one cannot be given the same address and the
  // comparison below means something.
  const std::shared_ptr<SORT_GRID> old = zones->sort_grid;
  EXPECT_EQ(old->cell_sort_grid(1, 1).size(), 1u);
  zones->create_sort_grid_zones(nullptr, 4.0);
  EXPECT_NE(zones->sort_grid, old) << "built again, replaced";
  EXPECT_EQ(zones->sort_grid->nb_cells_x(), 3);
  ZONES other;
  other.assign_zones(*zones);
  // The target had a grid until this call, and assignment must leave it without one.
  zones->assign_zones(other);
  EXPECT_FALSE(zones->sort_grid);
}

// Nearest qualifying segment over every segment, for comparison.
const SEGMENT_PTR* brute_force(const ZONES& zones, double x, double y) {
  const VERTEX p(x, y);
  const SEGMENT_PTR* best_node = nullptr;
  double best = 1e100;
  for (const auto& zone : zones.zones) {
    for (const auto& v : zone->vectors) {
      const SEGMENT_PTR* node = v->first();
      // Counting segments instead of following next to a null stops before the last node of an
      // open polyline.
      for (int k = 0; k < v->nb_segments(); ++k, node = node->next) {
        bool inside = false;
        const double d = project_on_segment(p, *node, &inside);
        // A segment counts only if the foot of the perpendicular falls within it. The strict
        // comparison keeps the first of several equally near segments.
        if (inside && d < best) {
          best = d;
          best_node = node;
        }
      }
    }
  }
  return best_node;
}

TEST(SortGrid, AgreesWithABruteForceSearchOverTheSearchedCells) {
  // The fixed seed lets a failure be found again from its set and query numbers.
  std::mt19937 random(917);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int compared = 0;
  for (int set = 0; set < 40; ++set) {
    auto zones = std::make_unique<ZONES>();
    // Spreads run from 10 to 1000, evenly on a logarithmic scale.
    const double spread = 10.0 * std::pow(100.0, unit(random));
    const int nb_zones = 1 + set % 3;
    for (int z = 0; z < nb_zones; ++z) {
      ZONE& zone = zones->add_new_zone_zones();
      for (int k = 0; k < 3; ++k) {
        VECTOR& v = zone.add_new_vector_zone();
        const int n = 2 + static_cast<int>(unit(random) * 30);
        for (int i = 0; i < n; ++i)
          v.add_vertex_xyz_vector(spread * unit(random), spread * unit(random));
        if (unit(random) < 0.5) v.close_vector();
      }
    }
    // Cells measure 0.02 to 0.32 of the spread, so grids range from a few cells across to about
    // 50.
    const double size = spread * (0.02 + 0.3 * unit(random));
    zones->create_sort_grid_zones(nullptr, size);
    const SORT_GRID& grid = *zones->sort_grid;
    for (int q = 0; q < 200; ++q) {
      // Queries reach a fifth of the spread beyond the data on either side, to cover points
      // outside the grid.
      const double x = spread * (1.4 * unit(random) - 0.2);
      const double y = spread * (1.4 * unit(random) - 0.2);
      // From -5 to 54, which gives half widths from 0 to 7.
      const int n = static_cast<int>(unit(random) * 60) - 5;
      const std::int32_t h = SORT_GRID::search_half_width(n);
      // Tells whether the segment's start lies in the square of cells around the query. The start
      // is what counts, since a segment is recorded only there, however many cells it crosses.
      const auto searched = [&](const SEGMENT_PTR* node) {
        const std::int32_t i = cell_index(node->vertex->x, grid.header.origx, grid.header.dx);
        const std::int32_t j = cell_index(node->vertex->y, grid.header.origy, grid.header.dy);
        return std::abs(i - cell_index(x, grid.header.origx, grid.header.dx)) <= h &&
               std::abs(j - cell_index(y, grid.header.origy, grid.header.dy)) <= h;
      };
      const SEGMENT_PTR* expected = brute_force(*zones, x, y);
      const SEGMENT_PTR* found = grid.find_nearest_sort_grid(x, y, n);
      // The grid must match the full scan only when the nearest segment starts inside the square.
      // Otherwise it may rightly return null or a farther segment.
      if (expected != nullptr && searched(expected)) {
        // Equal distances (a ring of two vertices runs both ways along one
        // line) are met in another order by the two searches.
        const VERTEX p(x, y);
        ASSERT_NE(found, nullptr) << "set " << set << ", query " << q;
        bool inside = false;
        EXPECT_EQ(project_on_segment(p, *found, &inside), project_on_segment(p, *expected))
            << "set " << set << ", query " << q;
        EXPECT_TRUE(inside);
        ++compared;
      } else if (found != nullptr) {
        // A farther segment whose start lies in the square.
        bool inside = false;
        const VERTEX p(x, y);
        project_on_segment(p, *found, &inside);
        EXPECT_TRUE(inside && searched(found)) << "set " << set << ", query " << q;
      }
    }
  }
  EXPECT_GT(compared, 1000) << "the random sets must exercise the search";
}

}  // namespace
}  // namespace vorozo
