// Flow shares, node order and drained areas: the limitation of opposed
// shares, small hand-worked cases, the sweeps against a plain transcription
// over the nodes (bit for bit, caps included), and numpy as the oracle of
// river-mode accumulation and of the share system.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/log_file.hpp"
#include "core/sorting.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::drainage_grid;
using test::node_at;
using test::TempDir;
using ::testing::HasSubstr;

std::vector<double> areas(const DRAINAGE_BASIN& grid) {
  return test::node_values(grid, 5);
}

void set_shares(NODE_2D_FD& p, double sx, double sy) {
  p.real_values()[2] = sx;
  p.real_values()[3] = sy;
}

// ---- Limitation of local exchanges ------------------------------------------------

struct LimitCase {
  const char* name;
  bool along_x;
  // Shares of the west (south) node and of the east (north) node, before
  // the limitation and after it with the normalisation.
  double low[2], high[2];
  double low_after[2], high_after[2];
};

class LimitLocalExchanges : public testing::TestWithParam<LimitCase> {};

TEST_P(LimitLocalExchanges, Pair) {
  const LimitCase& c = GetParam();
  RecordingConsole out;
  ScopedConsole use(out);
  const auto grid = c.along_x ? drainage_grid(2, 1, 1.0, 1.0, test::all_cells)
                              : drainage_grid(1, 2, 1.0, 1.0, test::all_cells);
  NODE_2D_FD& low = node_at(*grid, 1, 1);
  NODE_2D_FD& high = c.along_x ? node_at(*grid, 2, 1) : node_at(*grid, 1, 2);
  set_shares(low, c.low[0], c.low[1]);
  set_shares(high, c.high[0], c.high[1]);
  out.clear();
  grid->limit_local_exchanges_drainage_basin();
  EXPECT_EQ(out.transcript(), " Limitation of local exchanges\n");
  EXPECT_DOUBLE_EQ(low.real_values()[2], c.low_after[0]);
  EXPECT_DOUBLE_EQ(low.real_values()[3], c.low_after[1]);
  EXPECT_DOUBLE_EQ(high.real_values()[2], c.high_after[0]);
  EXPECT_DOUBLE_EQ(high.real_values()[3], c.high_after[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Drainage, LimitLocalExchanges,
    testing::Values(
        // -0.6 against +0.4: the smaller goes, then each pair sums to 1.
        LimitCase{"SmallerOfOpposedXGoes",
                  true,
                  {0.4, 0.2},
                  {-0.6, -0.3},
                  {0, 1},
                  {-0.6 / 0.9, -0.3 / 0.9}},
        LimitCase{
            "OwnGoesWhenNotLarger", true, {0.6, 0.1}, {-0.4, 0}, {0.6 / 0.7, 0.1 / 0.7}, {0, 0}},
        LimitCase{"EqualAndOppositeBothGo", true, {0.5, 0}, {-0.5, 0}, {0, 0}, {0, 0}},
        LimitCase{"SmallerOfOpposedYGoes", false, {0.2, 0.4}, {0, -0.6}, {1, 0}, {0, -1}},
        LimitCase{"SameDirectionStays", true, {0.3, 0.1}, {0.4, 0.4}, {0.75, 0.25}, {0.5, 0.5}},
        LimitCase{"ApartStays", true, {-0.5, 0.5}, {0.5, 0.5}, {-0.5, 0.5}, {0.5, 0.5}}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// ---- Node order -------------------------------------------------------------------

TEST(SortNodes, HighestFirstAndEqualElevationsInTheQuicksortsOrder) {
  const auto grid = drainage_grid(3, 1, 1.0, 1.0, test::all_cells);
  test::set_elevations(*grid, [](int i, int) { return i == 2 ? 5.0 : double(i); });
  grid->sort_nodes_drainage_basin();
  EXPECT_EQ(grid->node_order, (std::vector<std::int32_t>{2, 3, 1}));
  // The middle pivot exchanges equal keys: three level nodes come out
  // reversed.
  test::set_elevations(*grid, [](int, int) { return 1.0; });
  grid->sort_nodes_drainage_basin();
  EXPECT_EQ(grid->node_order, (std::vector<std::int32_t>{3, 2, 1}));
}

TEST(SortNodes, ManyEqualElevationsComeOutAsTheQuicksortWithCompanionsLeavesThem) {
  const auto grid = drainage_grid(61, 47, 1.0, 1.0, test::all_cells);
  std::mt19937 random(17);
  std::uniform_int_distribution<int> level(0, 40);
  test::set_elevations(*grid, [&](int, int) { return 0.25 * level(random); });
  std::vector<double> keys;
  std::vector<std::int32_t> expected;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    keys.push_back(-grid->node(k)->real_values()[0]);
    expected.push_back(k);
  }
  quicksort_double_with_int(1, grid->node_count, keys, expected);
  grid->sort_nodes_drainage_basin();
  EXPECT_EQ(grid->node_order, expected);
}

// ---- Small hand-worked cases --------------------------------------------------------

TEST(DrainedAreas, ThreeCellPlaneAndASingleNode) {
  for (const double threshold : {175.0, 0.001}) {
    SCOPED_TRACE(threshold);
    const auto plane = drainage_grid(3, 1, 100.0, 100.0, test::all_cells);
    test::set_elevations(*plane, [](int i, int) { return -double(i); });
    test::prepare_flux(*plane, 4);
    const double a = 0.01;
    plane->route_water_drainage_basin(threshold);
    EXPECT_EQ(node_at(*plane, 1, 1).real_values()[4], 1 * a);
    EXPECT_EQ(node_at(*plane, 2, 1).real_values()[4], 2 * a);
    EXPECT_EQ(node_at(*plane, 3, 1).real_values()[4], 3 * a);

    const auto single = drainage_grid(1, 1, 100.0, 50.0, test::all_cells);
    test::prepare_flux(*single);
    single->route_water_drainage_basin(threshold);
    EXPECT_EQ(areas(*single), std::vector<double>{0.005});
  }
}

TEST(DrainedAreas, ANodeWhoseValuesLieApartFromTheGridsRowsTakesItsArea) {
  // The first, a middle and the last node of the table sized on their own:
  // their values leave the grid's evenly spaced rows.
  for (const std::int32_t apart : {1, 3, 5}) {
    SCOPED_TRACE(apart);
    const auto plane = drainage_grid(5, 1, 100.0, 100.0, test::all_cells);
    test::set_elevations(*plane, [](int i, int) { return -double(i); });
    plane->node(apart)->allocate_values_node_2d_fd(11, 4, true);
    test::prepare_flux(*plane, 4);
    plane->route_water_drainage_basin(0.001);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(node_at(*plane, i, 1).real_values()[4], i * 0.01) << i;
    EXPECT_EQ(plane->node(apart)->real_values().size(), 11U);
  }
}

TEST(DrainedAreas, ANodeThatGaveUpItsValuesAfterTheGridSizedThemIsNamed) {
  // The grid sized every node's values at once; one node then lost its
  // reals or took too few. River mode (0.001 km²) and the general sweeps
  // (175 km²) alike refuse, naming the node's cell and its count.
  struct Case {
    const char* what;
    std::int32_t reals;  // -1: dropped
    const char* message;
  };
  const Case cases[] = {
      {"dropped", -1,
       "flux_steps_drainage_basin: the node of cell (3, 1) holds 0 values, 5 needed"},
      {"sized apart to 3", 3,
       "flux_steps_drainage_basin: the node of cell (3, 1) holds 3 values, 5 needed"},
  };
  for (const Case& c : cases) {
    for (const double threshold : {0.001, 175.0}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(threshold));
      const auto plane = drainage_grid(5, 1, 100.0, 100.0, test::all_cells);
      test::set_elevations(*plane, [](int i, int) { return -double(i); });
      test::prepare_flux(*plane, 4);
      NODE_2D_FD& p = node_at(*plane, 3, 1);
      if (c.reals < 0) {
        p.drop_values(FD_NODE_STORE::kReals);
      } else {
        p.allocate_values_node_2d_fd(c.reals, 4, true);
      }
      try {
        plane->route_water_drainage_basin(threshold);
        ADD_FAILURE() << "no error";
      } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

TEST(DrainedAreas, ANodeThatLeftForAStoreOfItsOwnTakesItsAreaThere) {
  // A node that left and came back has the grid keep its rows node by node;
  // the grid is sized again and linked, then another node leaves for a
  // store of its own with its values. The flux writes that node's area
  // where it reads its values, and leaves the row it gave up alone.
  for (const double threshold : {0.001, 175.0}) {
    SCOPED_TRACE(threshold);
    const auto plane = drainage_grid(5, 1, 100.0, 100.0, test::all_cells);
    NODE_2D_FD& a = node_at(*plane, 2, 1);
    auto& grid_store = const_cast<FD_NODE_STORE&>(*a.store());
    const std::int32_t row = a.store_row();
    FD_NODE_STORE away;
    away.create(1);
    a.place_in_store(away, 0);
    a.place_in_store(grid_store, row);
    plane->for_all_nodes_mesh_2d_fd(10, 4);
    test::set_elevations(*plane, [](int i, int) { return -double(i); });
    test::prepare_flux(*plane, 4);
    NODE_2D_FD& b = node_at(*plane, 3, 1);
    const std::int32_t left = b.store_row();
    const std::vector<double> values(b.real_values().begin(), b.real_values().end());
    FD_NODE_STORE own;
    own.create(1);
    own.size_all(10, 4);
    b.place_in_store(own, 0);
    b.take_grid_sizes(10, 4);
    std::copy(values.begin(), values.end(), b.real_values().begin());
    plane->route_water_drainage_basin(threshold);
    EXPECT_GT(b.real_values()[4], 0.0);
    EXPECT_EQ(grid_store.real_values.row(left)[4], values[4]);
  }
}

TEST(DrainedAreas, NodesReadByTheGridsRowsOrOneByOneGiveTheSameField) {
  // The same terrain twice: as the grid sized it, and with one node sized
  // apart (its values kept), which has every node read through its record.
  // Links, shares, slopes, areas and reports agree to the bit, with flats
  // (elevations rounded) and a frame of inactive cells.
  for (const std::uint32_t seed : {3U, 17U}) {
    for (const bool framed : {false, true}) {
      SCOPED_TRACE(std::to_string(seed) + (framed ? " framed" : ""));
      const auto mask =
          framed ? test::block(2, 23) : std::function<bool(int, int)>(test::all_cells);
      const auto terrain = test::random_terrain(seed, 4);
      const auto z = [&terrain](int i, int j) { return std::round(terrain(i, j) * 4.0) / 4.0; };
      const auto by_rows = drainage_grid(24, 24, 10.0, 10.0, mask);
      const auto by_records = drainage_grid(24, 24, 10.0, 10.0, mask);
      for (const auto* g : {&by_rows, &by_records}) test::set_elevations(**g, z);
      by_records->node(by_records->node_count / 2)->allocate_values_node_2d_fd(11, 4, true);
      for (const double threshold : {0.0001, 0.05}) {
        test::prepare_flux(*by_rows);
        test::prepare_flux(*by_records);
        const FluxReport a = by_rows->route_water_drainage_basin(threshold);
        const FluxReport b = by_records->route_water_drainage_basin(threshold);
        EXPECT_EQ(a.passes, b.passes);
        EXPECT_EQ(a.sweeps, b.sweeps);
        EXPECT_EQ(a.water_in_transit, b.water_in_transit);
        EXPECT_EQ(a.last_change, b.last_change);
        ASSERT_EQ(by_rows->node_count, by_records->node_count);
        for (std::int32_t k = 1; k <= by_rows->node_count; ++k) {
          const NODE_2D_FD_BASIN& p = *by_rows->basin_node(k);
          const NODE_2D_FD_BASIN& q = *by_records->basin_node(k);
          for (std::size_t v = 0; v < 5; ++v) {
            EXPECT_EQ(p.real_values()[v], q.real_values()[v]) << k << " " << v;
          }
          const NODE_2D_FD_BASIN* dp = p.downstream();
          const NODE_2D_FD_BASIN* dq = q.downstream();
          EXPECT_EQ(dp == nullptr ? 0 : dp->position_number,
                    dq == nullptr ? 0 : dq->position_number)
              << k;
        }
      }
    }
  }
}

TEST(DrainedAreas, ThresholdInCellsAndTheRiverTestAtIt) {
  EXPECT_EQ(threshold_in_cells(175.0, 100.0, 100.0), 17500.0);
  // Cells of 1 km² on a 3 x 1 plane falling east; the middle cell's share
  // turned back west. At threshold 2 the middle cell holds exactly 2 when
  // it is visited: a river cell, it sends all east by its downstream link.
  const auto grid = drainage_grid(3, 1, 1000.0, 1000.0, test::all_cells);
  test::set_elevations(*grid, [](int i, int) { return 3.0 - i; });
  test::link_nodes(*grid, 4);
  grid->sort_nodes_drainage_basin();
  set_shares(node_at(*grid, 2, 1), -1.0, 0.0);
  const FluxReport at = grid->route_water_drainage_basin(2.0);
  EXPECT_EQ(areas(*grid), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(at.passes, 2);
  // Just above it the middle cell is diffusive in one pass and a river
  // cell in the next, for ever: the pass cap ends the call, on an even
  // pass here, with the areas the transcription gives.
  const FluxReport above = grid->route_water_drainage_basin(2.0000001);
  EXPECT_TRUE(above.pass_cap_reached);
  EXPECT_FALSE(above.sweep_cap_reached);
  EXPECT_EQ(above.passes, 1000);
  EXPECT_EQ(areas(*grid), test::reference_flux(*grid, 2.0000001, INT_MAX, 1000).areas);
  EXPECT_EQ(areas(*grid), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST(DrainedAreas, AShareTowardASideWithoutALinkMovesNothing) {
  const auto grid = drainage_grid(2, 1, 1000.0, 1000.0, test::all_cells);
  test::prepare_flux(*grid);
  set_shares(node_at(*grid, 1, 1), -1.0, 0.0);  // no west node
  set_shares(node_at(*grid, 2, 1), -1.0, 0.0);
  grid->route_water_drainage_basin(1e6);
  EXPECT_EQ(node_at(*grid, 1, 1).real_values()[4], 2.0);
  EXPECT_EQ(node_at(*grid, 2, 1).real_values()[4], 1.0);
}

TEST(DrainedAreas, RefusedWithoutAnOrderOfEveryNode) {
  const auto grid = drainage_grid(3, 2, 1.0, 1.0, test::all_cells);
  test::link_nodes(*grid);
  EXPECT_THROW(grid->route_water_drainage_basin(1.0), ArgumentError);
  grid->sort_nodes_drainage_basin();
  grid->node_order[0] = grid->node_order[1];
  EXPECT_THROW(grid->route_water_drainage_basin(1.0), ArgumentError);
}

// ---- The sweeps against the transcription over the nodes ---------------------------

// A random terrain on an irregular mask (holes, part of the outer frame
// active), with a forced exchange across it.
std::unique_ptr<DRAINAGE_BASIN> random_grid(std::uint32_t seed, int directions,
                                            bool forced = true) {
  std::mt19937 random(seed);
  std::vector<bool> on(26 * 22);
  std::bernoulli_distribution keep(0.9);
  for (std::size_t c = 0; c < on.size(); ++c) on[c] = keep(random);
  auto grid = drainage_grid(26, 22, 10.0, 10.0, [&on](int i, int j) {
    return on[static_cast<std::size_t>((j - 1) * 26 + i - 1)];
  });
  test::set_elevations(*grid, test::random_terrain(seed));
  if (forced && grid->node_count > 10) {
    NODE_2D_FD_BASIN& from = *grid->basin_node(3);
    NODE_2D_FD_BASIN& to = *grid->basin_node(grid->node_count - 2);
    from.kind = forced_upstream_kind;
    to.kind = forced_downstream_kind;
    from.set_downstream(&to);
  }
  test::prepare_flux(*grid, directions);
  return grid;
}

TEST(DrainedAreas, SweepsEqualTheTranscriptionBitForBit) {
  // Cells of 100 m²: a = 1e-4 km². Thresholds of 1 cell (every cell a
  // river cell), a few cells, and above the grid (every cell diffusive).
  for (const std::uint32_t seed : {1U, 2U, 3U}) {
    for (const int directions : {4, 8}) {
      for (const double cells : {1.0, 3.0, 8.0, 1e9}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << directions
                                        << " directions, threshold " << cells << " cells");
        const auto grid = random_grid(seed, directions);
        const double threshold = cells * 1e-4;
        const test::ReferenceFlux expected = test::reference_flux(*grid, threshold);
        const FluxReport report = grid->route_water_drainage_basin(threshold);
        EXPECT_EQ(areas(*grid), expected.areas);
        EXPECT_EQ(report.passes, expected.passes);
        EXPECT_EQ(report.sweeps, expected.sweeps);
        EXPECT_FALSE(report.sweep_cap_reached || report.pass_cap_reached);
      }
    }
  }
}

// Terraces two cells wide and three long, stepping down toward the
// south-west, on 90 x 70 cells of which a few are inactive: the odd column
// of a terrace links to the even one at its level, whose place among
// equals is the quicksort's, so water reaches nodes the sweep has passed
// and waits for later sweeps.
std::unique_ptr<DRAINAGE_BASIN> terraces(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<bool> on(90 * 70);
  std::bernoulli_distribution keep(0.97);
  for (std::size_t c = 0; c < on.size(); ++c) on[c] = keep(random);
  auto grid = drainage_grid(90, 70, 10.0, 10.0, [&on](int i, int j) {
    return on[static_cast<std::size_t>((j - 1) * 90 + i - 1)];
  });
  test::set_elevations(*grid, [](int i, int j) { return std::floor(i / 2) + std::floor(j / 3); });
  test::prepare_flux(*grid, 8);
  return grid;
}

TEST(DrainedAreas, TerracesWhereWaterWaitsOnTiesEqualTheTranscriptionBitForBit) {
  // The later sweeps move little of the water that waits; on the first
  // terraces two of them move the same while more still waits.
  for (const std::uint32_t seed : {1U, 5U, 6U}) {
    const auto grid = terraces(seed);
    for (const double cells : {1.0, 4.0, 40.0, 1e9}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", threshold " << cells << " cells");
      const double threshold = cells * 1e-4;
      const test::ReferenceFlux expected = test::reference_flux(*grid, threshold);
      const FluxReport report = grid->route_water_drainage_basin(threshold);
      EXPECT_EQ(areas(*grid), expected.areas);
      EXPECT_EQ(report.passes, expected.passes);
      EXPECT_EQ(report.sweeps, expected.sweeps);
      EXPECT_GT(report.last_pass_sweeps, 2) << "water waited for later sweeps";
      EXPECT_FALSE(report.sweep_cap_reached || report.pass_cap_reached);
    }
  }
}

TEST(DrainedAreas, RiverModeEqualsTheSweepsOverTheStepsBitForBit) {
  // At one cell or less the grid sweeps the links alone: the same amounts
  // and report as the sweeps over its steps, with links cut where shares
  // still point at a node (water that waits, counted in transit), caps
  // that end the sweeps, and a forced exchange.
  struct Caps {
    std::int32_t sweeps, passes;
  };
  for (const std::uint32_t seed : {1U, 4U}) {
    for (const Caps caps : {Caps{1000, 1000}, Caps{1, 1000}, Caps{2, 1}}) {
      for (const double cells : {1.0, 0.25}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", caps " << caps.sweeps << "/"
                                        << caps.passes << ", threshold " << cells << " cells");
        const auto grid = random_grid(seed, 8);
        for (std::int32_t k = 5; k <= grid->node_count; k += 37) {
          NODE_2D_FD_BASIN& p = *grid->basin_node(k);
          if (p.kind == forced_upstream_kind) continue;
          p.set_downstream(nullptr);
          set_shares(p, k % 2 == 0 ? 0.5 : -0.5, 0.5);
        }
        grid->flux_sweep_cap = caps.sweeps;
        grid->flux_pass_cap = caps.passes;
        const ValueArray<FluxStep> steps = grid->flux_steps_drainage_basin();
        const auto n = static_cast<std::size_t>(grid->node_count);
        std::vector<FluxAmounts> amounts(n);
        std::vector<double> previous(n);
        std::vector<double> before(n);
        const FluxReport expected =
            route_flux(steps.dense(), amounts, previous, before, cells, caps.sweeps, caps.passes);
        ASSERT_GT(expected.water_in_transit, 0.0);
        const FluxReport report = grid->route_water_drainage_basin(cells * 1e-4);
        for (std::size_t p = 0; p < n; ++p) {
          ASSERT_EQ(areas(*grid)[p], amounts[p].accumulated * 1e-4) << "node " << p + 1;
        }
        EXPECT_EQ(report.passes, expected.passes);
        EXPECT_EQ(report.sweeps, expected.sweeps);
        EXPECT_EQ(report.last_pass_sweeps, expected.last_pass_sweeps);
        EXPECT_EQ(report.last_change, expected.last_change);
        EXPECT_EQ(report.sweep_cap_reached, expected.sweep_cap_reached);
        EXPECT_EQ(report.pass_cap_reached, expected.pass_cap_reached);
        EXPECT_EQ(report.last_capped_pass, expected.last_capped_pass);
        EXPECT_EQ(report.water_in_transit, expected.water_in_transit);
      }
    }
  }
}

TEST(DrainedAreas, CapsEndTheLoopsWithOneLogLineAndTheSecondPassAreas) {
  RecordingConsole out;
  ScopedConsole use(out);
  const auto grid = random_grid(3, 8, false);
  const double threshold = 6e-4;
  const test::ReferenceFlux uncapped = test::reference_flux(*grid, threshold);
  ASSERT_GT(uncapped.passes, 2);
  grid->verbose = true;
  const FluxReport full = grid->route_water_drainage_basin(threshold);
  EXPECT_EQ(areas(*grid), uncapped.areas);
  ASSERT_GT(full.sweeps, 2 * full.passes) << "a pass of more than two sweeps";
  EXPECT_THAT(out.transcript(), ::testing::Not(HasSubstr("caps")));

  grid->flux_sweep_cap = 2;
  grid->flux_pass_cap = 2;
  // The line goes to the grid's log, echoed on the console as the log is.
  TempDir dir;
  const auto the_line = [](const std::string& text) {
    const std::size_t first = text.find("caps");
    if (first == std::string::npos) return std::string();
    EXPECT_EQ(text.find("caps", first + 1), std::string::npos) << "one line only:\n" << text;
    const std::size_t start = text.rfind('\n', first) + 1;  // npos + 1 is 0
    return text.substr(start, text.find('\n', first) - start);
  };
  for (const bool verbose : {true, false}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    grid->verbose = verbose;
    grid->logs[0].open_log_file(dir.file("run"), LOG_FILE::kText);
    out.clear();
    const FluxReport capped = grid->route_water_drainage_basin(threshold);
    grid->logs[0].close_log_file();
    EXPECT_EQ(areas(*grid), test::reference_flux(*grid, threshold, 2, 2).areas);
    EXPECT_NE(areas(*grid), uncapped.areas);
    EXPECT_EQ(capped.passes, 2);
    EXPECT_TRUE(capped.sweep_cap_reached);
    EXPECT_TRUE(capped.pass_cap_reached);
    const std::string logged = the_line(test::read_file(dir.file("run.log")));
    EXPECT_THAT(logged, HasSubstr("2 sweeps a pass"));
    EXPECT_THAT(logged, HasSubstr("2 passes"));
    EXPECT_THAT(logged, HasSubstr("pass 2, last change"));
    const std::string echoed = the_line(out.transcript());
    if (verbose) {
      const std::size_t message = logged.find("Compute flux stopped");
      ASSERT_NE(message, std::string::npos) << logged;
      // The file's line has its value columns after a tab.
      EXPECT_THAT(echoed, HasSubstr(logged.substr(message, logged.find('\t') - message)));
      std::printf("cap line: %s\n", echoed.c_str());
    } else {
      EXPECT_EQ(echoed, "") << out.transcript();
    }
  }
}

TEST(DrainedAreas, ConsoleAndLogLines) {
  RecordingConsole out;
  ScopedConsole use(out);
  const auto grid = drainage_grid(3, 1, 1.0, 1.0, test::all_cells);
  test::set_elevations(*grid, [](int i, int) { return -double(i); });
  test::link_nodes(*grid);
  grid->verbose = false;
  out.clear();
  grid->sort_nodes_drainage_basin();
  grid->route_water_drainage_basin(1.0);
  // Without verbosity only the change of each pass: the first pass moves
  // (1 - 1) + (1 - 2) + (1 - 3) in all, the second nothing.
  EXPECT_EQ(out.transcript(), "   3.0000000000000000     \n   0.0000000000000000     \n");
  grid->verbose = true;
  out.clear();
  grid->sort_nodes_drainage_basin();
  grid->route_water_drainage_basin(1.0);
  EXPECT_THAT(out.transcript(), testing::StartsWith(" Sort nodes\n Compute flux\n"));
}

// ---- Conservation -------------------------------------------------------------------

// The drained areas of the nodes that pass nothing on (no downstream
// node, no share toward a node): where the water of every cell ends.
double ending_areas(const DRAINAGE_BASIN& grid) {
  double ending = 0.0;
  for (std::int32_t k = 1; k <= grid.node_count; ++k) {
    const NODE_2D_FD_BASIN& p = *grid.basin_node(k);
    const bool passes =
        p.downstream() != nullptr ||
        (p.real_values()[2] != 0.0 &&
         p.neighbour(p.real_values()[2] > 0 ? NODE_2D_FD::kEast : NODE_2D_FD::kWest)) ||
        (p.real_values()[3] != 0.0 &&
         p.neighbour(p.real_values()[3] > 0 ? NODE_2D_FD::kNorth : NODE_2D_FD::kSouth));
    if (!passes) ending += p.real_values()[4];
  }
  return ending;
}

TEST(DrainedAreas, DiffusiveCellsConserveWaterUpToWhatIsInTransit) {
  for (const std::uint32_t seed : {11U, 12U}) {
    const auto grid = random_grid(seed, 8, false);
    const FluxReport report = grid->route_water_drainage_basin(175.0);
    const double a = 1e-4;
    const double ending = ending_areas(*grid);
    const double all = grid->node_count * a;
    std::printf(
        "seed %u: %d passes, %d sweeps, water in transit %.6g cells, ending %.12g of %.12g km2\n",
        seed, report.passes, report.sweeps, report.water_in_transit, ending, all);
    EXPECT_NEAR(ending, all - report.water_in_transit * a, all * 1e-12);
    EXPECT_LE(ending, all * (1 + 1e-12));
  }
}

TEST(DrainedAreas, SweepsGoOnWhileWaterMovesThoughTwoSweepsMoveAlike) {
  // Water that waits may move as much in one sweep as in the next: the
  // sweeps end once little moves, with every cell's water where it ends.
  // A plane of four cells falling east, swept from its outlet up, moves
  // two cells a sweep until the last unit arrives; on the terraces whole
  // cells of water move alike in two sweeps while more waits. River cells
  // and diffusive ones alike.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DRAINAGE_BASIN>()> make;
    double threshold;
    std::vector<double> areas;  // in cells, when known
  };
  const auto line = [] {
    auto grid = drainage_grid(4, 1, 100.0, 100.0, test::all_cells);
    test::set_elevations(*grid, [](int i, int) { return -double(i); });
    test::prepare_flux(*grid, 4);
    grid->node_order = {4, 3, 2, 1};
    return grid;
  };
  const auto terrace = [] { return terraces(1); };
  const Case cases[] = {
      {"line of river cells", line, 0.01, {1, 2, 3, 4}},
      {"line of diffusive cells", line, 175.0, {1, 2, 3, 4}},
      {"terraces of river cells", terrace, 1e-4, {}},
      {"terraces of diffusive cells", terrace, 175.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = c.make();
    const double a = grid->dx * grid->dy / 1000000.0;
    const FluxReport report = grid->route_water_drainage_basin(c.threshold);
    EXPECT_FALSE(report.sweep_cap_reached || report.pass_cap_reached);
    EXPECT_LT(report.water_in_transit, 1e-3);
    const double all = grid->node_count * a;
    EXPECT_NEAR(ending_areas(*grid), all, 1e-3 * a);
    if (!c.areas.empty()) {
      std::vector<double> expected;
      for (const double cells : c.areas) expected.push_back(cells * a);
      EXPECT_EQ(areas(*grid), expected);
    }
  }
}

// ---- numpy as the oracle ----------------------------------------------------------------

// Receivers by the rules of the downstream link, from the mask and the
// elevations alone, then counts accumulated in topological order.
constexpr const char* kAccumulation = R"(
import sys, math, collections
import numpy as np
nx, ny, directions = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
dx, dy = float(sys.argv[4]), float(sys.argv[5])
mask = np.fromfile(sys.argv[6], dtype='<i1').reshape(ny, nx)
z = np.fromfile(sys.argv[7], dtype='<f8').reshape(ny, nx).tolist()
def active(i, j):
    return 1 <= i <= nx and 1 <= j <= ny and mask[j - 1, i - 1] > 0
def interior(i, j):
    if i in (1, nx) or j in (1, ny):
        return True
    return all(active(i + a, j + b) for a, b in ((-1, 0), (1, 0), (0, -1), (0, 1)))
h = math.sqrt(dx * dx + dy * dy)
receiver = {}
for i in range(1, nx + 1):
    for j in range(1, ny + 1):
        if not active(i, j):
            continue
        here = z[j - 1][i - 1]
        best, r = 1.0, None
        if directions == 8:
            for a, b in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
                if active(i + a, j + b) and interior(i + a, j + b):
                    s = (z[j + b - 1][i + a - 1] - here) / h
                    if s < best:
                        best, r = s, (i + a, j + b)
        for a, b, d in ((0, -1, dy), (0, 1, dy), (-1, 0, dx), (1, 0, dx)):
            if active(i + a, j + b):
                s = (z[j + b - 1][i + a - 1] - here) / d
                if s <= best:
                    best, r = s, (i + a, j + b)
        # An edge cell (next to an inactive cell or on the frame) is an
        # outlet unless a neighbour lies below it.
        edge = not interior(i, j) or i in (1, nx) or j in (1, ny)
        if best == 0 and edge:
            best = 1.0
        # Nothing descends: an edge cell below on a diagonal drains it.
        if best > 0 and directions == 8 and not edge:
            steepest = 0.0
            for a, b in ((-1, -1), (1, -1), (-1, 1), (1, 1)):
                if active(i + a, j + b) and not interior(i + a, j + b):
                    s = (z[j + b - 1][i + a - 1] - here) / h
                    if s < steepest:
                        steepest, best, r = s, s, (i + a, j + b)
        receiver[(i, j)] = r if best <= 0 else None
inflow = collections.Counter(r for r in receiver.values() if r is not None)
count = {c: 1.0 for c in receiver}
ready = [c for c in receiver if inflow[c] == 0]
while ready:
    c = ready.pop()
    r = receiver[c]
    if r is not None:
        count[r] += count[c]
        inflow[r] -= 1
        if inflow[r] == 0:
            ready.append(r)
out = np.zeros((ny, nx))
for (i, j), v in count.items():
    out[j - 1, i - 1] = v
out.astype('<f8').tofile(sys.argv[8])
)";

TEST(DrainedAreas, RiverModeEqualsANumpyAccumulation) {
  TempDir dir;
  for (const int directions : {4, 8}) {
    for (const std::uint32_t seed : {21U, 22U}) {
      SCOPED_TRACE(testing::Message() << directions << " directions, seed " << seed);
      const auto grid = random_grid(seed, directions, false);
      std::string mask;
      std::vector<double> z(static_cast<std::size_t>(grid->nx * grid->ny));
      for (int j = 1; j <= grid->ny; ++j) {
        for (int i = 1; i <= grid->nx; ++i) {
          mask.push_back(static_cast<char>(grid->active_mask(i, j)));
          if (NODE_2D_FD* p = grid->node_of_cell(i, j)) {
            z[static_cast<std::size_t>((j - 1) * grid->nx + i - 1)] = p->real_values()[0];
          }
        }
      }
      test::write_file(dir / "mask.bin", mask);
      test::write_file(dir / "z.bin",
                       std::string(reinterpret_cast<const char*>(z.data()), z.size() * 8));
      test::run_tool({test::python, "-c", kAccumulation, std::to_string(grid->nx),
                      std::to_string(grid->ny), std::to_string(directions), "10.0", "10.0",
                      dir / "mask.bin", dir / "z.bin", dir / "counts.bin"},
                     "python3-numpy");
      const std::string bytes = test::read_file(dir / "counts.bin");
      ASSERT_EQ(bytes.size(), z.size() * 8);
      std::vector<double> counts(z.size());
      std::memcpy(counts.data(), bytes.data(), bytes.size());

      // At most one cell area: every cell a river cell.
      const double a = 10.0 * 10.0 / 1000000.0;
      for (const double threshold : {a, 0.25 * a}) {
        grid->route_water_drainage_basin(threshold);
        double outlets = 0.0;
        int mismatches = 0;
        for (std::int32_t k = 1; k <= grid->node_count; ++k) {
          const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
          const double expected =
              counts[static_cast<std::size_t>((p.index_j - 1) * grid->nx + p.index_i - 1)] * a;
          if (p.real_values()[4] != expected && ++mismatches < 5) {
            ADD_FAILURE() << "cell (" << p.index_i << ", " << p.index_j
                          << "): " << p.real_values()[4] << " for " << expected;
          }
          if (p.downstream() == nullptr) outlets += p.real_values()[4];
        }
        EXPECT_EQ(mismatches, 0);
        const double all = grid->node_count * a;
        EXPECT_NEAR(outlets, all, all * 1e-12);
      }
    }
  }
}

// The share system (I - P^T) A = 1 solved by numpy: P(p, q) the share of
// p's water that goes to q.
constexpr const char* kShareSystem = R"(
import sys
import numpy as np
n = int(sys.argv[1])
t = np.fromfile(sys.argv[2], dtype='<f8').reshape(-1, 3)
m = np.eye(n)
for p, q, w in t:
    m[int(q), int(p)] -= w
np.linalg.solve(m, np.ones(n)).astype('<f8').tofile(sys.argv[3])
)";

TEST(DrainedAreas, DiffusivePlaneTowardTheSouthEastSolvesTheShareSystem) {
  TempDir dir;
  const auto grid = drainage_grid(14, 12, 10.0, 10.0, test::block(2, 13));
  test::set_elevations(*grid, [](int i, int j) { return -1.0 * i + 1.0 * j; });
  test::prepare_flux(*grid, 8);
  const FluxReport report = grid->route_water_drainage_basin(175.0);
  std::vector<double> triplets;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    const NODE_2D_FD_BASIN& p = *grid->basin_node(k);
    const double sx = p.real_values()[2];
    const double sy = p.real_values()[3];
    const NODE_2D_FD* x_to = p.neighbour(sx > 0 ? NODE_2D_FD::kEast : NODE_2D_FD::kWest);
    const NODE_2D_FD* y_to = p.neighbour(sy > 0 ? NODE_2D_FD::kNorth : NODE_2D_FD::kSouth);
    if (sx != 0 && x_to)
      triplets.insert(triplets.end(), {k - 1.0, x_to->position_number - 1.0, std::fabs(sx)});
    if (sy != 0 && y_to)
      triplets.insert(triplets.end(), {k - 1.0, y_to->position_number - 1.0, std::fabs(sy)});
  }
  // The diagonal toward the south-east splits into both sides.
  EXPECT_EQ(node_at(*grid, 5, 5).real_values()[2], 0.5);
  EXPECT_EQ(node_at(*grid, 5, 5).real_values()[3], -0.5);
  test::write_file(dir / "p.bin", std::string(reinterpret_cast<const char*>(triplets.data()),
                                              triplets.size() * 8));
  test::run_tool({test::python, "-c", kShareSystem, std::to_string(grid->node_count), dir / "p.bin",
                  dir / "a.bin"},
                 "python3-numpy");
  const std::string bytes = test::read_file(dir / "a.bin");
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(grid->node_count) * 8);
  std::vector<double> solved(static_cast<std::size_t>(grid->node_count));
  std::memcpy(solved.data(), bytes.data(), bytes.size());
  const double a = 1e-4;
  double worst = 0.0;
  for (std::int32_t k = 1; k <= grid->node_count; ++k) {
    worst = std::max(worst, std::fabs(grid->basin_node(k)->real_values()[4] / a -
                                      solved[static_cast<std::size_t>(k - 1)]));
  }
  std::printf("plane: %d passes, %d sweeps, largest difference %.3g cells\n", report.passes,
              report.sweeps, worst);
  EXPECT_LT(worst, 1e-3);
}

}  // namespace
}  // namespace vorozo
