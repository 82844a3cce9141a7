// Wet and dry fronts in a run: a reach of pools between humps drained by a
// sink and filled again, the computed lists checked after every step, and
// the borders the fronts take out of service given back to the storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_run_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

TEST(NetworkFronts1D, DrainAndRefillKeepTheListsAndGiveBackEveryReplacedBorder) {
  constexpr std::int32_t kCells = 40;
  constexpr double kDx = 5.0;
  // Humps of crest 0.5 every 50 m between pools of bottom -0.5.
  Model m({reach(kCells, kDx, [](double x) { return 0.5 * std::cos(2.0 * M_PI * x / 50.0); })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.zini", [](std::size_t, std::size_t) { return 1.0; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
  // Sinks in the four pools, then sources there, twice. While the pools
  // stand low, a drain that takes a cell's whole depth each step clears
  // the thin water left on the humps, so that they dry.
  m.write("pools.txt",
          "10\n0 -0.4\n600 -0.4\n601 0.5\n1200 0.5\n1201 -0.4\n1800 -0.4\n1801 0.5\n2400 "
          "0.5\n2401 0\n1e9 0\n");
  m.write("in.infil", "1\n'" + m.dir.file("pools.txt") + "'\n");
  m.write("in.inf", "4\n1 1 5 1\n1 1 15 1\n1 1 25 1\n1 1 35 1\n");
  m.set_up();
  m.stages(2);
  ASSERT_EQ(m.net.number_of_computed_nodes(), kCells);
  std::vector<NODE_1D_FV*> humps;
  for (std::size_t s = 0; s < kCells; ++s) {
    if (bed(m.cell(0, s)) > 0.2) humps.push_back(&m.cell(0, s));
  }
  const std::int32_t table = m.net.number_of_borders;
  const auto drains = [&](double t) { return (t > 400 && t < 600) || (t > 1600 && t < 1800); };
  std::int32_t fewest = kCells;
  std::int32_t records_after_first = 0;
  while (m.net.current_time < 3000.0) {
    const bool drain = drains(m.net.current_time);
    if (drain && m.net.variable_infiltration_zones.empty()) {
      m.net.add_variable_infiltration_zone_1d(3, {1.0}, humps);
    } else if (!drain) {
      m.net.variable_infiltration_zones.clear();
    }
    m.step();
    expect_lists_agree(m.net);
    if (HasFatalFailure()) return;
    fewest = std::min(fewest, m.net.number_of_computed_nodes());
    if (m.net.current_time < 1200.0) records_after_first = m.net.border_records_1d_fv();
    if (m.net.current_time > 1000 && m.net.current_time < 1200) {
      EXPECT_EQ(m.net.number_of_computed_nodes(), kCells) << m.net.current_time;
    }
  }
  // The humps dried and came back, and every border the fronts made in
  // their place went back to the storage. Records are reused: they stay
  // within what the fronts can hold in service at once (a conversion with
  // two components and one on its way out, per border next to a hump),
  // where without reuse this run makes about three thousand.
  EXPECT_LE(fewest, kCells - static_cast<std::int32_t>(humps.size()) + 2);
  EXPECT_EQ(m.net.number_of_computed_nodes(), kCells);
  EXPECT_EQ(m.net.border_records_1d_fv() - m.net.free_border_records_1d_fv(), table);
  EXPECT_LE(m.net.border_records_1d_fv(),
            table + 4 * (static_cast<std::int32_t>(humps.size()) + 5));
  EXPECT_GT(records_after_first, table);  // the first cycle converted borders
}

// As many cells dry as wet in one update: the cell that became wet takes
// the dried cell's place, and the list is the first segment alone.
TEST(NetworkFronts1D, AsManyDryingAsWettingSwapPlaces) {
  // Cell 1 stands high with water of its own; cell 3 is dry in a pool
  // that its neighbours' water reaches, so the build wets it by its rule.
  Model m({reach(5, 10.0, [](double x) { return x < 10.0 ? 3.0 : (x <= 10.0 ? 1.5 : 0.0); })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.write("in.zini", "4\n1 1 1 3.5\n1 1 2 1.0\n1 1 4 1.0\n1 1 5 1.0\n");
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
  m.set_up();
  NODE_1D_FV& high = m.cell(0, 0);
  NODE_1D_FV& pool = m.cell(0, 2);
  ASSERT_EQ(m.net.number_of_cfl_nodes, 4);
  ASSERT_EQ(m.net.computed_nodes_wetted, 1);
  ASSERT_EQ(pool.list_index, 5);
  expect_lists_agree(m.net);
  const std::int32_t place = high.list_index;
  high.unknowns()[1].previous_value = 0.0;
  pool.unknowns()[1].previous_value = 1.0;
  m.net.update_computed_lists_1d_fv();
  expect_lists_agree(m.net);
  EXPECT_EQ(pool.list_index, place);
  EXPECT_EQ(high.list_index, 0);
  EXPECT_FALSE(high.counted);
  EXPECT_EQ(m.net.number_of_computed_nodes(), 4);
  EXPECT_EQ(m.net.number_of_cfl_nodes, 4);
}

// A replaced border of each class goes back to the storage, the list
// empties, and the next border of that class takes its record; an empty
// list gives back nothing.
TEST(NetworkFronts1D, AReplacedBorderOfEveryClassGoesBackAndIsReused) {
  Model m({reach(3, 10.0, [](double) { return 0.0; })});
  m.set_up();
  m.net.release_replaced_borders_1d_fv_pw();
  EXPECT_EQ(m.net.replaced_borders.count, 0);
  EXPECT_EQ(m.net.free_border_records_1d_fv(), 0);
  const std::int32_t table = m.net.border_records_1d_fv();
  // Inner, free, impervious, complex and outer.
  for (const std::int8_t kind : {kBorderOrdinary, kBorderPointedTo, kBorderWetSide,
                                 kBorderComposite, kBorderWithCondition}) {
    SCOPED_TRACE(int{kind});
    BORDER_1D_PURE_WATER* made = create_border_1d_for_bc_kind(m.net, kind);
    ASSERT_NE(made, nullptr);
    const std::int32_t records = m.net.border_records_1d_fv();
    m.net.replaced_borders.add_border_to_list_1d_fv(made);
    m.net.release_replaced_borders_1d_fv_pw();
    EXPECT_EQ(m.net.replaced_borders.count, 0);
    EXPECT_TRUE(m.net.border_given_back_1d_fv(made));
    EXPECT_EQ(create_border_1d_for_bc_kind(m.net, kind), made);
    EXPECT_EQ(m.net.border_records_1d_fv(), records);
    m.net.give_back_border_1d_fv(*made);
  }
  EXPECT_EQ(m.net.border_records_1d_fv() - m.net.free_border_records_1d_fv(), table);
}

}  // namespace
}  // namespace vorozo
