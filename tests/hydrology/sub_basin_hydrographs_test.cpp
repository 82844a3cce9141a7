/*
 * Checks how lag times become unit hydrographs on small rows of cells, and how the results are
 * written out. A river cell's upstream lists are first turned into histograms of lag steps and
 * summed into its local histogram; a second pass then adds the local histograms of upstream river
 * cells, shifted by their extra travel time along the river. That order matters, since the second
 * pass reads the step counts and local histograms left on the nodes by the first. The remaining
 * tests cover lags that cannot be counted, a catchment without river cells, and the table and map
 * of concentration times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "catchment_fixture.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"
#include "hydrology/sub_basin_hydrographs.hpp"

namespace vorozo {
namespace {

// A row of cells: (1, 1) and (2, 1) river cells, the rest hillslope cells
// whose lags and lists a test sets.
struct RiverRow {
  test::HandMadeCatchment c;
  explicit RiverRow(int nx)
      : c(
            nx, 1, 10, 10, [](int i, int) { return i <= 2 ? 2 : 11; },
            [](int, int) { return 0.1; }) {}
  NODE_2D_FD_BASIN& at(int i) const { return c.at(i, 1); }
  double& lag(int i) const { return at(i).real_values()[6]; }
  // Slot 1 holds the river cell's lag in time steps, slot 2 the lag in whole seconds and slot 3
  // the concentration time, the largest hillslope lag minus the river cell's own.
  std::span<std::int32_t> ints(int i) const { return at(i).integer_values(); }
  SUB_BASIN_NODE_STATE& state(int i) const { return at(i).sub_basin_state(); }
  // Upstream lists of river cell r holding the hillslope cells given.
  void lists(int r, const std::vector<std::vector<int>>& cells) const {
    // The count, the vector and the lists must agree before the list areas are computed from them
    // at the end.
    SUB_BASIN_NODE_STATE& s = state(r);
    s.nb_upstream_lists = static_cast<std::int32_t>(cells.size());
    s.upstream_lists.resize(cells.size());
    for (std::size_t v = 0; v < cells.size(); ++v) {
      s.upstream_lists[v].init_dynamic_list_of_nodes_2d_fd_basin();
      for (const int i : cells[v])
        s.upstream_lists[v].append_node_dynamic_list_of_nodes_2d_fd_basin(&at(i));
    }
    at(r).compute_list_areas_node_2d_fd_basin();
  }
  // Both lists get the same river cells. Without own, the own-sub-basin list is not made by this
  // call.
  void upstream(int r, const std::vector<int>& rivers, bool own) const {
    SUB_BASIN_NODE_STATE& s = state(r);
    s.upstream_river_nodes = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
    s.upstream_river_nodes->init_dynamic_list_of_nodes_2d_fd_basin();
    for (const int i : rivers)
      s.upstream_river_nodes->append_node_dynamic_list_of_nodes_2d_fd_basin(&at(i));
    if (own) {
      s.own_sub_basin_river_nodes = std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
      s.own_sub_basin_river_nodes->init_dynamic_list_of_nodes_2d_fd_basin();
      for (const int i : rivers)
        s.own_sub_basin_river_nodes->append_node_dynamic_list_of_nodes_2d_fd_basin(&at(i));
    }
  }
};

// Copies the counts into a plain vector, so that a length and all its values are compared, and
// printed, in one check.
std::vector<std::int32_t> counts_of(const UNIT_HYDROGRAPH& u) {
  return {u.area_counts.begin(), u.area_counts.end()};
}

TEST(SubBasinHydrographs, ListLocalAndUpstreamHistogramsOfTheWorkedCase) {
  RiverRow row(7);
  row.lag(1) = 1800.0;
  const std::vector<double> hill{2400, 3000, 3000, 4200, 600};
  // In steps of 600 s these are 4, 5, 5, 7 and 1, and the river cell is at 3.
  for (int k = 0; k < 5; ++k) row.lag(3 + k) = hill[static_cast<std::size_t>(k)];
  // The cell at 600 s lags less than the river cell's own 3 steps: step 1.
  row.lists(1, {{3, 4, 5, 6}, {7}});
  compute_unit_hydrograph_node_2d_fd_basin(row.at(1), 600.0);
  EXPECT_EQ(row.ints(1)[1], 3);
  EXPECT_EQ(row.ints(1)[2], 1800);
  // The largest hillslope lag less the river cell's, 4200 - 1800.
  EXPECT_EQ(row.ints(1)[3], 2400);
  SUB_BASIN_NODE_STATE& s = row.state(1);
  ASSERT_EQ(s.list_hydrographs.size(), 2U);
  const UNIT_HYDROGRAPH& w = s.list_hydrographs[0];
  // The four cells lie 1, 2, 2 and 4 steps beyond the river cell, which gives (1, 2, 0, 1); one
  // more count goes into step 1, and the area of influence likewise holds five cells for a list of
  // four.
  EXPECT_EQ(counts_of(w), (std::vector<std::int32_t>{2, 2, 0, 1}));
  ASSERT_EQ(w.nb_ordinates, 4);
  // The counts are smoothed, then scaled to a sum of 1. The end steps keep 2 and 1, and the inner
  // ones take the mean of three: (2 + 2 + 0) / 3 and (2 + 0 + 1) / 3. Dividing 2, 4/3, 1, 1 by
  // their sum 16/3 gives these ordinates.
  const std::vector<double> expected{0.375, 0.25, 0.1875, 0.1875};
  for (std::size_t j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(w.ordinates[j], expected[j]) << j;
  EXPECT_EQ(w.uh_type, 4);
  EXPECT_EQ(w.time_step, 600);
  EXPECT_DOUBLE_EQ(w.area_of_influence, 5 * 100 / 1e6);
  EXPECT_EQ(counts_of(s.list_hydrographs[1]), (std::vector<std::int32_t>{2}));
  // The step-by-step sum of the list histograms, (2, 2, 0, 1) + (2), whose areas add up to 5 + 2
  // cells.
  EXPECT_EQ(counts_of(*s.local_hydrograph), (std::vector<std::int32_t>{4, 2, 0, 1}));
  EXPECT_DOUBLE_EQ(s.local_hydrograph->area_of_influence, 7 * 100 / 1e6);

  // An upstream river cell 5 steps down the river with the local
  // histogram (1, 3).
  row.ints(2)[1] = 5;
  row.state(2).local_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  UNIT_HYDROGRAPH& m = *row.state(2).local_hydrograph;
  m.area_counts = {1, 3};
  m.nb_ordinates = 2;
  row.state(2).list_areas = {0.25, 0.5};
  row.state(2).nb_upstream_lists = 2;
  row.upstream(1, {2}, true);
  row.state(1).upstream_area = 12.5;
  compute_unit_hydrograph_variant_node_2d_fd_basin(row.at(1), 600);
  // Its own list histogram (2, 2, 0, 1) alone, as in the worked case:
  // (2, 2, 0, 1) + (0, 0, 1, 3) = (2, 2, 1, 4).
  EXPECT_EQ(counts_of(*s.upstream_hydrograph), (std::vector<std::int32_t>{4, 2, 1, 4}));
  EXPECT_EQ(counts_of(*s.own_sub_basin_hydrograph), (std::vector<std::int32_t>{4, 2, 1, 4}));
  EXPECT_DOUBLE_EQ(s.upstream_hydrograph->area_of_influence, 12.5);
  // The two areas have different sources: the upstream one is the stored drained area, while the
  // own one adds the upstream cell's list areas, 0.25 + 0.5, to the local area.
  EXPECT_DOUBLE_EQ(s.own_sub_basin_hydrograph->area_of_influence, 7 * 100 / 1e6 + 0.75);
  EXPECT_EQ(s.upstream_hydrograph->time_step, 600);
  EXPECT_EQ(s.upstream_hydrograph->uh_type, 4);

  // The worked case's local histogram (2, 2, 0, 1): (2, 2, 1, 4).
  s.local_hydrograph->area_counts = {2, 2, 0, 1};
  s.own_sub_basin_river_nodes.reset();
  // Cleared together with its river list, so that a null pointer afterwards proves the pass did
  // not build it.
  row.state(1).own_sub_basin_hydrograph.reset();
  compute_unit_hydrograph_variant_node_2d_fd_basin(row.at(1), 600);
  EXPECT_EQ(counts_of(*s.upstream_hydrograph), (std::vector<std::int32_t>{2, 2, 1, 4}));
  EXPECT_EQ(s.own_sub_basin_hydrograph, nullptr);
  // A longer shifted histogram lengthens the sum.
  m.area_counts = {1, 3, 2};
  m.nb_ordinates = 3;
  compute_unit_hydrograph_variant_node_2d_fd_basin(row.at(1), 600);
  // Three ordinates shifted by 2 steps need a length of 5, one more than the local histogram has.
  EXPECT_EQ(counts_of(*s.upstream_hydrograph), (std::vector<std::int32_t>{2, 2, 1, 4, 2}));
}

TEST(SubBasinHydrographs, FractionalLagsTruncateAndShortRiversStayEmpty) {
  RiverRow row(4);
  // Seconds are cut, not rounded: 1799.9 becomes 1799, and 1799 / 600 gives 2 full steps. Rounding
  // up to 1800 would give 3.
  row.lag(1) = 1799.9;
  row.lag(3) = 1799.0;  // in the river cell's own step: nothing beyond it
  row.lag(4) = 1200.0;
  row.lists(1, {{3, 4}});
  row.ints(1)[3] = 77;  // kept
  compute_unit_hydrograph_node_2d_fd_basin(row.at(1), 600.0);
  EXPECT_EQ(row.ints(1)[2], 1799);
  EXPECT_EQ(row.ints(1)[1], 2);
  // When no hillslope cell lies in a later step than the river cell, the pass leaves this slot
  // alone, and the histograms stay empty.
  EXPECT_EQ(row.ints(1)[3], 77);
  EXPECT_EQ(row.state(1).local_hydrograph->nb_ordinates, 0);
  EXPECT_TRUE(row.state(1).list_hydrographs.empty());
  // No upstream list at all: the largest lag is 0.
  RiverRow bare(3);
  bare.lag(1) = 50.0;
  compute_unit_hydrograph_node_2d_fd_basin(bare.at(1), 600.0);
  EXPECT_EQ(bare.state(1).local_hydrograph->nb_ordinates, 0);
  EXPECT_EQ(bare.ints(1)[3], 0);
}

TEST(SubBasinHydrographs, LagsThatAreNoWholeNumberAreErrorsNamingTheCell) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double river;
    double hill;
    bool empty_list;
    const char* cell;
  };
  // The bounds are those of a 32-bit integer, about ±2.147e9. The largest lag is converted before
  // the single cells, so an infinite hillslope lag is reported at the river cell, while a hugely
  // negative one passes that stage and is reported at its own cell (3, 1).
  for (const Case& k : std::vector<Case>{
           {"infinite river lag", inf, 100, false, "(1, 1)"},
           {"river lag NaN", std::nan(""), 100, false, "(1, 1)"},
           {"river lag past 32 bits", 3e9, 3.1e9, false, "(1, 1)"},
           {"infinite hillslope lag", 100, inf, false, "(1, 1)"},  // the largest lag first
           {"list without cells", 100, 100, true, "(1, 1)"},
           {"hillslope lag below -2^31 s", 100, -3e12, false, "(3, 1)"},
       }) {
    SCOPED_TRACE(k.name);
    RiverRow row(4);
    row.lag(1) = k.river;
    row.lag(3) = k.hill;
    // Puts one cell at step 3, beyond a river cell at 100 s (step 0), so the work does not end
    // early and the lag of cell 3 gets examined.
    row.lag(4) = 2000.0;
    row.lists(1, k.empty_list ? std::vector<std::vector<int>>{{3, 4}, {}}
                              : std::vector<std::vector<int>>{{3, 4}});
    try {
      compute_unit_hydrograph_node_2d_fd_basin(row.at(1), 600.0);
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(k.cell), std::string::npos) << e.what();
    }
  }
  // A time step below one second.
  RiverRow row(3);
  EXPECT_THROW(compute_unit_hydrograph_node_2d_fd_basin(row.at(1), 0.5), ArgumentError);
}

TEST(SubBasinHydrographs, AnUpstreamRiverCellLaggingLessIsAnError) {
  RiverRow row(3);
  row.lag(1) = 1800.0;
  row.lag(3) = 3000.0;
  row.lists(1, {{3}});
  compute_unit_hydrograph_node_2d_fd_basin(row.at(1), 600.0);
  // A shift of 1 - 3 = -2 would place counts before the first step.
  row.ints(2)[1] = 1;  // 2 steps less than the cell it drains into
  row.state(2).local_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  row.state(2).local_hydrograph->area_counts = {1};
  row.state(2).local_hydrograph->nb_ordinates = 1;
  row.upstream(1, {2}, false);
  try {
    compute_unit_hydrograph_variant_node_2d_fd_basin(row.at(1), 600);
    ADD_FAILURE() << "no error";
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("(2, 1) above (1, 1)"), std::string::npos) << e.what();
  }
  // Without a histogram it adds nothing and is let through.
  row.state(2).local_hydrograph->nb_ordinates = 0;
  compute_unit_hydrograph_variant_node_2d_fd_basin(row.at(1), 600);
  EXPECT_EQ(counts_of(*row.state(1).upstream_hydrograph), (std::vector<std::int32_t>{1, 1}));
}

TEST(SubBasinHydrographs, WithoutRiverCellsTheSummaryPrintsTheStartingExtremes) {
  test::HandMadeCatchment c(
      3, 2, 10, 10, [](int, int) { return 0; }, [](int, int) { return 0.1; });
  c.set.calibration_time_step = 600;
  RecordingConsole console;
  ScopedConsole use(console);
  c.set.SUB_BASIN::build_unit_hydrographs_sub_basin();
  // gfortran's list-directed lines for a real(8) and int(8) values.
  EXPECT_EQ(console.transcript(),
            " Surface totale    0.0000000000000000     \n"
            " Temps de concentration min           1000000000\n"
            " Temps de concentration max                    0\n"
            " Déphasage en rivière min           1000000000\n"
            " Déphasage en rivière max                    0\n"
            " Pluie utile min           1000000000\n"
            " Pluie utile max                    0\n");
  EXPECT_EQ(test::read_file(c.dir / "out.ctime"),
            "temps de concentration\tdéphasage rivière\tsurface drainée\n");
  // One zero for each of the 3 x 2 cells: the map is written even for an empty catchment, and the
  // table above it holds just its heading.
  EXPECT_EQ(c.read_back(c.dir / "sim_ctime.map"), std::vector<float>(6, 0.0F));
  c.set.calibration_time_step = 0;
  EXPECT_THROW(c.set.SUB_BASIN::build_unit_hydrographs_sub_basin(), ArgumentError);
}

TEST(ConcentrationTimeMap, TableInListOrderAndGridOfLags) {
  // Rivers (1..3, 1), hillslope cells on row 2, a border cell at (4, 1).
  test::HandMadeCatchment c(
      4, 2, 10, 10, [](int i, int j) { return i == 4 ? (j == 1 ? 10 : 0) : (j == 1 ? 2 : 1); },
      [](int, int) { return 0.1; });
  struct Row {
    std::int32_t concentration, lag;
    double area;
  };
  // Chosen for the field widths, 7 characters for the times and 10 with five decimals for the
  // area. 10000000 has eight digits and turns into asterisks while 9999999 just fits; 10000.00000
  // needs 11 characters, but 9999.999994 rounds to 9999.99999, which needs 10.
  const std::vector<Row> rows{
      {5400, 10800, 12.5}, {10000000, 9999999, 10000.0}, {0, -42, 9999.999994}};
  for (int i = 1; i <= 3; ++i) {
    NODE_2D_FD_BASIN& p = c.at(i, 1);
    const Row& r = rows[static_cast<std::size_t>(i - 1)];
    p.integer_values()[3] = r.concentration;
    p.integer_values()[2] = r.lag;
    p.sub_basin_state().upstream_area = r.area;
    p.real_values()[6] = 1000.25 * i;
    // Near 1e9 single precision has a spacing of 64, so 1e9 + 1, + 2 and + 3 are all stored as
    // 1e9.
    c.at(i, 2).real_values()[6] = 1e9 + i;  // rounded to single precision
  }
  c.at(4, 1).real_values()[6] = 5.0;   // a border cell: not on the map
  c.set.river_node_order = {3, 1, 2};  // the processing order plays no part
  // The blanks around the stem must be dropped, or out.ctime would not be found under its name.
  c.set.output_stem = "  " + (c.dir / "out") + "  ";
  c.set.SUB_BASIN::write_concentration_time_map_sub_basin();
  EXPECT_EQ(test::read_file(c.dir / "out.ctime"),
            "temps de concentration\tdéphasage rivière\tsurface drainée\n"
            "   5400\t  10800\t  12.50000\n"
            "*******\t9999999\t**********\n"
            "      0\t    -42\t9999.99999\n");
  const std::vector<float> grid = c.read_back(c.dir / "sim_ctime.map");
  // Row j = 1 comes first, west to east. Both cells of column 4 are 0: (4, 1) for its border code,
  // (4, 2) because it lies outside.
  EXPECT_EQ(grid,
            (std::vector<float>{1000.25F, 2000.5F, 3000.75F, 0.0F, static_cast<float>(1e9 + 1),
                                static_cast<float>(1e9 + 2), static_cast<float>(1e9 + 3), 0.0F}));
  const std::string header = test::read_file(c.dir / "sim_ctime.map.txt");
  EXPECT_FALSE(header.empty());
}

}  // namespace
}  // namespace vorozo
