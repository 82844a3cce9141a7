// River reaches and the characteristic files on hand-made catchments: reach
// tables and river positions, distances to the outlet, the reach grid read
// back with numpy and GDAL, both characteristic files byte for byte against
// fixtures a Python script wrote, fields too wide for their width, and the
// walks' stops and bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/support/sub_basin_support.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using Ij = std::pair<int, int>;
const std::string kFixtures = std::string(VOROZO_TEST_DATA) + "/characteristic_files";

// One cell of a hand-made catchment: class code, drained area and the cell
// its flow goes to ({0, 0}: no downstream node).
struct CellPlan {
  std::int32_t code = 0;
  double area = 0.0;
  Ij down{0, 0};
};

// A grid of 25 m cells whose listed cells carry the given codes, areas and
// links (every other cell outside, code 0), values 2 to 4 from formulas of
// i and j, the node lists filled in the order rows j = ny first, i = 1
// first; then the local outlets, as the chain runs them before the reaches.
struct HandCatchment {
  test::TempDir dir;
  std::unique_ptr<DRAINAGE_BASIN> grid;
  test::RecordingSubBasin set;

  HandCatchment(int nx, int ny, const std::map<Ij, CellPlan>& cells, Ij outlet,
                bool local_outlets = true) {
    grid = test::drainage_grid(nx, ny, 25, 25, test::all_cells, 152000.125, 164000.5);
    grid->simulation_stem = dir / "sim";
    for (int j = ny; j >= 1; --j) {
      for (int i = 1; i <= nx; ++i) {
        NODE_2D_FD_BASIN* p = at(i, j);
        const auto c = cells.find({i, j});
        const CellPlan plan = c == cells.end() ? CellPlan{} : c->second;
        p->integer_values()[0] = plan.code;
        p->real_values()[1] = (i * 37 + j * 11) / 128.0;
        p->real_values()[2] = -(i * 13 + j * 7) / 64.0;
        p->real_values()[3] = (j - 4) / 3.0;
        p->real_values()[4] = plan.area;
        grid->node_order.push_back(p->position_number);
      }
    }
    set.drainage_basin = grid.get();
    set.fill_node_lists_sub_basin();
    for (const auto& [cell, plan] : cells) {
      if (plan.down != Ij{0, 0})
        at(cell.first, cell.second)->set_downstream(at(plan.down.first, plan.down.second));
    }
    if (outlet != Ij{0, 0}) set.outlet_node = at(outlet.first, outlet.second);
    if (local_outlets) set.SUB_BASIN::find_local_outlets_sub_basin();
  }

  NODE_2D_FD_BASIN* at(int i, int j) const { return &test::node_at(*grid, i, j); }
  const SUB_BASIN_NODE_STATE& state(int i, int j) const { return at(i, j)->sub_basin_state(); }
  void reaches() { set.SUB_BASIN::find_reaches_sub_basin(); }
  void files() { set.SUB_BASIN::write_characteristic_files_sub_basin(); }

  // (first position, last position, first cell, last cell) of every reach.
  std::vector<std::tuple<int, int, Ij, Ij>> table() const {
    std::vector<std::tuple<int, int, Ij, Ij>> out;
    for (const REACH& r : set.reaches) {
      out.emplace_back(r.first_position, r.last_position,
                       Ij{r.first_node->index_i, r.first_node->index_j},
                       Ij{r.last_node->index_i, r.last_node->index_j});
    }
    return out;
  }
  // A raw grid file as its little-endian floats, row j = 1 first.
  std::vector<float> raw(const std::string& suffix) const {
    const std::string bytes = test::read_file(grid->file_name(suffix));
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
  // A grid file read back by numpy, row j = ny first.
  std::vector<float> read_back(const std::string& suffix) const {
    const std::string script =
        "import sys, numpy as np\n"
        "a = np.fromfile(sys.argv[1], dtype='<f4').reshape(int(sys.argv[2]), -1)[::-1]\n"
        "print(' '.join(repr(float(v)) for v in a.ravel()))\n";
    const ProgramResult r = test::run_tool(
        {test::python, "-c", script, grid->file_name(suffix), std::to_string(grid->ny)},
        "python3-numpy");
    std::istringstream in(r.output);
    std::vector<float> out;
    for (float v = 0; in >> v;) out.push_back(v);
    return out;
  }
  // The GeoTIFF as GDAL reads it, top row first.
  std::vector<float> read_tif(const std::string& suffix) const {
    const std::string dump = dir / "dump.raw";
    test::run_tool({"gdal_translate", "-q", "-of", "ENVI", "-ot", "Float32", "-b", "1",
                    grid->file_name(suffix), dump},
                   "gdal-bin");
    const std::string bytes = test::read_file(dump);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
};

// A river cell of code `code` and drained area `area` flowing to `down`.
CellPlan river_plan(std::int32_t code, double area, Ij down) {
  return {code, area, down};
}

// The catchment of the fixtures (tests/data/hydrology/characteristic_files,
// whose script holds the same layout): headwater chains of 3 cells (3,7) to
// (3,5) and 4 cells (1,1), (2,2) (a diagonal step), (2,3), (3,3) join at
// (3,4), which heads the chain of 5 down to the outlet (7,4) above the
// border cell (8,4). (5,4) takes 18 hillslope cells directly, those of
// column 6 one more each from column 7; (1,3) has no downstream node.
std::map<Ij, CellPlan> fixture_cells() {
  std::map<Ij, CellPlan> c{{{3, 7}, river_plan(2, 1.0, {3, 6})},
                           {{3, 6}, river_plan(3, 2.0, {3, 5})},
                           {{3, 5}, river_plan(3, 3.0, {3, 4})},
                           {{1, 1}, river_plan(2, 1.5, {2, 2})},
                           {{2, 2}, river_plan(3, 2.5, {2, 3})},
                           {{2, 3}, river_plan(3, 3.5, {3, 3})},
                           {{3, 3}, river_plan(3, 4.5, {3, 4})},
                           {{3, 4}, river_plan(4, 10.0, {4, 4})},
                           {{4, 4}, river_plan(3, 11.0, {5, 4})},
                           {{5, 4}, river_plan(3, 12.0, {6, 4})},
                           {{6, 4}, river_plan(3, 13.0, {7, 4})},
                           {{7, 4}, river_plan(3, 14.0, {8, 4})},
                           {{8, 4}, {10, 0.0, {0, 0}}}};
  const auto hill = [&c](int i, int j, Ij down) { c[{i, j}] = {1, (i + 10 * j) / 1000.0, down}; };
  for (const int j : {1, 2, 3, 5, 6, 7}) {
    for (int i = 4; i <= 6; ++i) hill(i, j, {5, 4});
    hill(7, j, {6, j});
  }
  hill(2, 6, {3, 6});
  hill(1, 5, {2, 5});
  hill(2, 5, {3, 5});
  hill(1, 4, {2, 4});
  hill(2, 4, {3, 4});
  hill(1, 3, {0, 0});
  hill(1, 2, {2, 2});
  hill(3, 2, {3, 3});
  hill(2, 1, {2, 2});
  hill(3, 1, {3, 2});
  return c;
}

TEST(Reaches, TwoHeadwaterChainsAboveAChainOfFive) {
  HandCatchment c(8, 7, fixture_cells(), {7, 4});
  c.set.log_file = &c.grid->logs[0];
  c.set.echo_log = true;
  {
    RecordingConsole console;
    ScopedConsole use(console);
    c.reaches();
    EXPECT_EQ(console.transcript(), " Determination des bras de riveres\n");
  }
  c.set.echo_log = false;
  // The 3-cell chain holds the smallest area, so it is opened first.
  EXPECT_THAT(c.table(), ::testing::ElementsAre(std::tuple{1, 3, Ij{3, 7}, Ij{3, 5}},
                                                std::tuple{4, 7, Ij{1, 1}, Ij{3, 3}},
                                                std::tuple{8, 12, Ij{3, 4}, Ij{7, 4}}));
  EXPECT_EQ(c.set.nb_reaches, 3);
  const std::vector<std::tuple<Ij, int, int>> cells{
      {{3, 7}, 1, 1}, {{3, 6}, 1, 2},  {{3, 5}, 1, 3},  {{1, 1}, 2, 4},
      {{2, 2}, 2, 5}, {{2, 3}, 2, 6},  {{3, 3}, 2, 7},  {{3, 4}, 3, 8},
      {{4, 4}, 3, 9}, {{5, 4}, 3, 10}, {{6, 4}, 3, 11}, {{7, 4}, 3, 12}};
  for (const auto& [cell, number, position] : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << cell.first << ", " << cell.second);
    const SUB_BASIN_NODE_STATE& s = c.state(cell.first, cell.second);
    EXPECT_TRUE(s.in_reach);
    EXPECT_EQ(s.reach_number, number);
    EXPECT_EQ(s.reach_position, position);
    EXPECT_TRUE(c.at(cell.first, cell.second)->reach_flag);
  }
  // Along the river from 1 at the outlet: 25 m a straight step, 25 sqrt 2
  // the diagonal one from (1,1) to (2,2).
  EXPECT_EQ(c.state(7, 4).river_distance, 1.0);
  EXPECT_EQ(c.state(6, 4).river_distance, 26.0);
  EXPECT_EQ(c.state(5, 4).river_distance, 51.0);
  EXPECT_EQ(c.state(3, 7).river_distance, 176.0);
  EXPECT_EQ(c.state(2, 2).river_distance, 176.0);
  EXPECT_NEAR(c.state(1, 1).river_distance - 176.0, 35.355339059327378, 1e-12);
  EXPECT_EQ(c.state(8, 4).river_distance, 0.0);  // the border cell is not measured

  // The reach grid: numbers on river cells, 0 elsewhere, the GeoTIFF alike.
  const std::vector<float> want{0, 0, 1, 0, 0, 0, 0, 0,  //
                                0, 0, 1, 0, 0, 0, 0, 0,  //
                                0, 0, 1, 0, 0, 0, 0, 0,  //
                                0, 0, 3, 3, 3, 3, 3, 0,  //
                                0, 2, 2, 0, 0, 0, 0, 0,  //
                                0, 2, 0, 0, 0, 0, 0, 0,  //
                                2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(c.read_back(".reachs"), want);
  EXPECT_EQ(c.read_tif(".reachs.tif"), want);

  // A second call traces the same reaches afresh, not after the first ones.
  c.reaches();
  EXPECT_EQ(c.table().size(), 3U);
  EXPECT_EQ(c.state(7, 4).reach_position, 12);
  EXPECT_EQ(c.read_back(".reachs"), want);
}

// Reach tables of small catchments along j = 2 of a 7 x 3 grid, one case a
// row: the cells, the outlet, and the reaches (first and last positions and
// cells) with every river cell's (reach, position).
struct ReachCase {
  const char* name;
  std::map<Ij, CellPlan> cells;
  Ij outlet;
  std::vector<std::tuple<int, int, Ij, Ij>> reaches;
  std::vector<std::tuple<Ij, int, int>> positions;
};

TEST(Reaches, WhereChainsStart) {
  const Ij none{0, 0};
  const std::vector<ReachCase> cases{
      {"a single chain is one reach from 1 at the source",
       {{{1, 2}, river_plan(2, 1, {2, 2})},
        {{2, 2}, river_plan(3, 2, {3, 2})},
        {{3, 2}, river_plan(3, 3, {4, 2})},
        {{4, 2}, river_plan(3, 4, {5, 2})},
        {{5, 2}, river_plan(3, 5, {6, 2})},
        {{6, 2}, {10, 0, none}},
        {{3, 3}, {1, 0.1, {3, 2}}}},
       {5, 2},
       {{1, 5, Ij{1, 2}, Ij{5, 2}}},
       {{{1, 2}, 1, 1}, {{3, 2}, 1, 3}, {{5, 2}, 1, 5}}},
      {"an outlet without a downstream node ends its reach",
       {{{1, 2}, river_plan(2, 1, {2, 2})}, {{2, 2}, river_plan(3, 2, none)}},
       {2, 2},
       {{1, 2, Ij{1, 2}, Ij{2, 2}}},
       {{{1, 2}, 1, 1}, {{2, 2}, 1, 2}}},
      {"a river cell draining into a hillslope cell ends its reach there",
       {{{1, 2}, river_plan(2, 1, {2, 2})},
        {{2, 2}, river_plan(3, 2, {3, 2})},
        {{3, 2}, {1, 0.5, {3, 1}}}},
       {2, 2},
       {{1, 2, Ij{1, 2}, Ij{2, 2}}},
       {{{1, 2}, 1, 1}, {{2, 2}, 1, 2}}},
      {"a confluence at the outlet is a reach of one cell",
       {{{1, 1}, river_plan(2, 1, {2, 2})},
        {{1, 3}, river_plan(2, 2, {2, 2})},
        {{2, 2}, river_plan(4, 4, {3, 2})},
        {{3, 2}, {10, 0, none}}},
       {2, 2},
       {{1, 1, Ij{1, 1}, Ij{1, 1}}, {2, 2, Ij{1, 3}, Ij{1, 3}}, {3, 3, Ij{2, 2}, Ij{2, 2}}},
       {{{1, 1}, 1, 1}, {{1, 3}, 2, 2}, {{2, 2}, 3, 3}}},
      {"no river cell, no reach",
       {{{2, 2}, {1, 0.1, {3, 2}}}, {{3, 2}, {10, 0, none}}},
       none,
       {},
       {}},
  };
  for (const ReachCase& k : cases) {
    SCOPED_TRACE(k.name);
    HandCatchment c(7, 3, k.cells, k.outlet);
    c.reaches();
    EXPECT_EQ(c.table(), k.reaches);
    EXPECT_EQ(c.set.nb_reaches, static_cast<std::int32_t>(k.reaches.size()));
    for (const auto& [cell, number, position] : k.positions) {
      EXPECT_EQ(c.state(cell.first, cell.second).reach_number, number) << cell.first;
      EXPECT_EQ(c.state(cell.first, cell.second).reach_position, position) << cell.first;
    }
    // Only river cells join reaches, and the grid holds their numbers alone.
    for (const auto& [cell, plan] : k.cells) {
      const SUB_BASIN_NODE_STATE* s = c.at(cell.first, cell.second)->find_sub_basin_state();
      const bool river_cell = plan.code > 1 && plan.code < 10;
      EXPECT_TRUE(river_cell || s == nullptr || !s->in_reach) << cell.first;
    }
    std::vector<float> want;
    for (int j = 1; j <= 3; ++j) {
      for (int i = 1; i <= 7; ++i) {
        const auto s = k.cells.find({i, j});
        const bool is_river = s != k.cells.end() && s->second.code > 1 && s->second.code < 10;
        want.push_back(is_river ? static_cast<float>(c.state(i, j).reach_number) : 0.0F);
      }
    }
    EXPECT_EQ(c.raw(".reachs"), want);
  }
}

TEST(Reaches, ACycleOfRiverLinksIsAnError) {
  const std::map<Ij, CellPlan> loop{{{2, 2}, river_plan(3, 3, {3, 2})},
                                    {{3, 2}, river_plan(3, 2, {4, 2})},
                                    {{4, 2}, river_plan(3, 1, {2, 2})}};
  HandCatchment c(5, 3, loop, {2, 2}, false);
  try {
    c.reaches();
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("(4, 2)"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("cycle"));
  }
}

TEST(Reaches, RiverCellsWithoutAnOutletNodeAreAnError) {
  HandCatchment c(4, 3, {{{2, 2}, river_plan(2, 1, {3, 2})}, {{3, 2}, {10, 0, {0, 0}}}}, {0, 0});
  EXPECT_THROW(c.reaches(), ArgumentError);
}

// Routed random terrain (Hydrology 2's flux) in a 20 x 20 block.
std::unique_ptr<DRAINAGE_BASIN> routed_grid(const test::TempDir& dir, std::uint32_t seed,
                                            std::int32_t directions) {
  auto grid = test::drainage_grid(22, 22, 10, 10, test::block(2, 21));
  grid->simulation_stem = dir / "sim";
  test::set_elevations(*grid, test::random_terrain(seed, 0));
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  test::prepare_flux(*grid, directions);
  grid->route_water_drainage_basin(0.003);
  return grid;
}

// The node of largest drained area.
std::int32_t largest_area_node(const DRAINAGE_BASIN& grid) {
  std::int32_t largest = 1;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    if (grid.basin_node(k)->real_values()[4] > grid.basin_node(largest)->real_values()[4])
      largest = k;
  }
  return largest;
}

// Invariants of the reaches on random catchments, checked by walking the
// links: positions number the river cells once; each reach runs from a
// source or a confluence down through consecutive positions to the cell
// above a confluence or the river's end; distances add the step lengths.
TEST(Reaches, HoldTheirInvariantsOnRandomCatchments) {
  int traced = 0;
  for (const std::int32_t directions : {4, 8}) {
    for (const std::uint32_t seed : {41U, 42U, 43U}) {
      SCOPED_TRACE(testing::Message() << directions << " directions, seed " << seed);
      test::TempDir dir;
      auto grid = routed_grid(dir, seed, directions);
      test::RecordingSubBasin set;
      set.delineate_outlet_basin_sub_basin(*grid->basin_node(largest_area_node(*grid)), 0.0003,
                                           *grid);
      set.SUB_BASIN::find_local_outlets_sub_basin();
      set.SUB_BASIN::find_reaches_sub_basin();
      const std::int32_t nr = set.river_nodes.count;
      const auto code = [](const NODE_2D_FD_BASIN* p) {
        return p == nullptr ? 0 : p->integer_values()[0];
      };
      const auto is_river = [&code](const NODE_2D_FD_BASIN* p) {
        return code(p) > 1 && code(p) < 10;
      };
      std::vector<int> seen(static_cast<std::size_t>(nr) + 1, 0);
      for (const NODE_2D_FD_BASIN* p : set.river_nodes.in_use()) {
        const SUB_BASIN_NODE_STATE& s = *p->find_sub_basin_state();
        ASSERT_TRUE(s.in_reach);
        ASSERT_GE(s.reach_position, 1);
        ASSERT_LE(s.reach_position, nr);
        ++seen[static_cast<std::size_t>(s.reach_position)];
        const NODE_2D_FD_BASIN* below = p->downstream();
        if (p == set.outlet_node) {
          EXPECT_EQ(s.river_distance, 1.0);
        } else {
          const double step =
              std::hypot(p->position.x - below->position.x, p->position.y - below->position.y);
          EXPECT_NEAR(s.river_distance, below->find_sub_basin_state()->river_distance + step, 1e-9);
        }
      }
      EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), nr);
      ASSERT_EQ(set.nb_reaches, static_cast<std::int32_t>(set.reaches.size()));
      for (std::size_t r = 0; r < set.reaches.size(); ++r) {
        const REACH& reach = set.reaches[r];
        const std::int32_t first_code = code(reach.first_node);
        EXPECT_TRUE(first_code == 2 || first_code >= 4) << "reach " << r + 1;
        const NODE_2D_FD_BASIN* c = reach.first_node;
        for (std::int32_t p = reach.first_position; p <= reach.last_position; ++p) {
          ASSERT_TRUE(is_river(c)) << "reach " << r + 1;
          EXPECT_EQ(c->find_sub_basin_state()->reach_position, p);
          EXPECT_EQ(c->find_sub_basin_state()->reach_number, static_cast<std::int32_t>(r) + 1);
          if (p == reach.last_position) {
            EXPECT_EQ(c, reach.last_node);
          }
          c = c->downstream();
        }
        EXPECT_TRUE(!is_river(c) || code(c) >= 4) << "reach " << r + 1;
      }
      traced += static_cast<int>(set.reaches.size());
    }
  }
  EXPECT_GT(traced, 12);  // the catchments have confluences, not single chains
}

// A set that delineated the whole catchment first and then one of its
// upstream cells writes what a fresh set on that cell writes: the cell
// below the new outlet was a river cell of the first, with a list
// position, and counts 0 now.
TEST(Reaches, ASecondOutletOnOneGridWritesWhatAFreshRunWrites) {
  test::TempDir dir_a, dir_b;
  auto fresh = routed_grid(dir_a, 42, 8);
  auto reused = routed_grid(dir_b, 42, 8);
  const std::int32_t largest = largest_area_node(*fresh);
  std::int32_t upper = 0;
  for (std::int32_t k = 1; k <= fresh->node_count; ++k) {
    const NODE_2D_FD_BASIN* p = fresh->basin_node(k);
    if (p->downstream() == fresh->basin_node(largest) &&
        (upper == 0 || p->real_values()[4] > fresh->basin_node(upper)->real_values()[4]))
      upper = k;
  }
  ASSERT_NE(upper, 0);
  const auto chain = [](SUB_BASIN& set) {
    set.SUB_BASIN::find_local_outlets_sub_basin();
    set.SUB_BASIN::find_reaches_sub_basin();
    set.SUB_BASIN::write_characteristic_files_sub_basin();
  };
  test::RecordingSubBasin first;
  first.delineate_outlet_basin_sub_basin(*fresh->basin_node(upper), 0.0003, *fresh);
  chain(first);
  test::RecordingSubBasin again;
  again.delineate_outlet_basin_sub_basin(*reused->basin_node(largest), 0.0003, *reused);
  chain(again);
  ASSERT_GT(reused->basin_node(largest)->list_position, 0);
  again.delineate_outlet_basin_sub_basin(*reused->basin_node(upper), 0.0003, *reused);
  chain(again);
  ASSERT_GT(first.river_nodes.count, 3);
  for (const char* suffix : {".reachs", ".sub_char_river.txt", ".sub_char_bv.txt"})
    EXPECT_EQ(test::read_file(reused->file_name(suffix)), test::read_file(fresh->file_name(suffix)))
        << suffix;
  ASSERT_EQ(again.reaches.size(), first.reaches.size());
  for (std::size_t r = 0; r < first.reaches.size(); ++r) {
    EXPECT_EQ(again.reaches[r].first_position, first.reaches[r].first_position);
    EXPECT_EQ(again.reaches[r].last_node->position_number,
              first.reaches[r].last_node->position_number);
  }
}

TEST(CharacteristicFiles, MatchTheFixturesByteForByte) {
  HandCatchment c(8, 7, fixture_cells(), {7, 4});
  c.reaches();
  c.files();
  // (5,4) holds 18 lists: its line takes the first 16 counts, the last two
  // follow on a line of their own.
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_river.txt")),
            test::read_file(kFixtures + "/river.txt"));
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_bv.txt")),
            test::read_file(kFixtures + "/bv.txt"));
  // An existing file is written over from its start.
  test::write_file(c.grid->file_name(".sub_char_bv.txt"), std::string(10000, 'x'));
  c.files();
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_bv.txt")),
            test::read_file(kFixtures + "/bv.txt"));
}

// Values too wide for I7 or F20.5 fill their field with asterisks; the
// widest that fit are written in full.
TEST(CharacteristicFiles, ValuesTooWideBecomeAsterisks) {
  HandCatchment c(
      4, 3,
      {{{2, 2}, river_plan(2, 1, {3, 2})}, {{3, 2}, {10, 0, {0, 0}}}, {{2, 3}, {1, 0.5, {2, 2}}}},
      {2, 2});
  c.reaches();
  NODE_2D_FD_BASIN& r = *c.at(2, 2);
  r.real_values()[1] = -1.5e14;                  // 21 characters
  r.real_values()[4] = 99999999999999.996;       // the double is 1e14: 21 characters
  r.sub_basin_state().reach_position = 9999999;  // 7 digits fit
  r.sub_basin_state().nb_upstream_lists = 1;
  NODE_2D_FD_BASIN& h = *c.at(2, 3);
  h.real_values()[1] = 99999999999999.98;  // 20 characters
  h.real_values()[4] = -9999999999999.99;  // 20 characters with the sign
  h.real_values()[2] = 1e20;
  c.files();
  const std::string stars(20, '*');
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_river.txt")),
            std::string("numéro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\tnuméro du "
                        "bras\tnb mailles sous-bassin\tnombre de sous-bassins\n") +
                "      1\t      2\t      2\t        152037.62500\t        164038.00000\t" + stars +
                "\t" + stars + "\t      0\t9999999\t      1\t      1\t      1\t\n");
  r.sub_basin_state().reach_position = 10000000;
  r.sub_basin_state().upstream_lists[0].count = 0;
  c.files();
  EXPECT_THAT(test::read_file(c.grid->file_name(".sub_char_river.txt")),
              ::testing::EndsWith("\t      0\t*******\t      0\t      1\t      0\t\n"));
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_bv.txt")),
            "numéro\tX\tY\tPGP\tconvergence\tflux X\tflux Y\n"
            "      1\t        152037.62500\t        164063.00000\t99999999999999.98438\t"
            "-9999999999999.99023\t" +
                stars + "\t            -0.33333\n");
}

TEST(CharacteristicFiles, NoRiverCellGivesTheHeaderAlone) {
  HandCatchment c(4, 3, {{{2, 2}, {1, 0.1, {3, 2}}}, {{3, 2}, {10, 0, {0, 0}}}}, {0, 0});
  c.reaches();
  c.files();
  EXPECT_EQ(test::read_file(c.grid->file_name(".sub_char_river.txt")),
            "numéro\ti\tj\tX\tY\tPGP\tconvergence\tposition noeud aval\tnuméro du bras\t"
            "nb mailles sous-bassin\tnombre de sous-bassins\n");
  EXPECT_THAT(test::read_file(c.grid->file_name(".sub_char_bv.txt")),
              ::testing::StartsWith("numéro\tX\tY\tPGP\tconvergence\tflux X\tflux Y\n      1\t"));
  EXPECT_TRUE(c.set.reaches.empty());
}

// State the river file cannot describe is refused before anything is read
// out of range: an order of other lists, or more lists counted than held.
TEST(CharacteristicFiles, StateThatDoesNotDescribeTheRiverIsAnError) {
  const std::vector<std::pair<const char*, std::function<void(HandCatchment&)>>> cases{
      {"an order past the list", [](HandCatchment& c) { c.set.river_node_order = {2}; }},
      {"an order longer than the list",
       [](HandCatchment& c) {
         c.set.river_node_order = {1, 1};
       }},
      {"more lists counted than held",
       [](HandCatchment& c) { c.at(2, 2)->sub_basin_state().nb_upstream_lists = 2; }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    HandCatchment c(
        4, 3,
        {{{2, 2}, river_plan(2, 1, {3, 2})}, {{3, 2}, {10, 0, {0, 0}}}, {{2, 3}, {1, 0.5, {2, 2}}}},
        {2, 2});
    c.files();  // sound as it stands
    spoil(c);
    EXPECT_THROW(c.files(), ArgumentError);
  }
}

}  // namespace
}  // namespace vorozo
