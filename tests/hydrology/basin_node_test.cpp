// Drainage nodes as the sub-basins use them: the node lists' growth and
// initialisation, the node reset, the areas of hillslope lists and the
// response of a station built from the stations upstream of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "drainage_support.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology_support.hpp"

namespace vorozo {
namespace {

using ::testing::ElementsAre;

// The storage may be longer than the part in use, so only the first nb_ordinates entries are
// compared.
std::vector<double> in_use_of(const UNIT_HYDROGRAPH& uh) {
  return {uh.ordinates.begin(), uh.ordinates.begin() + uh.nb_ordinates};
}

// Returns the whole storage, including the slots past count, so that a test can also check that
// spare slots are null.
std::vector<NODE_2D_FD_BASIN*> list_entries(const DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& list) {
  return {list.elements.begin(), list.elements.end()};
}

TEST(BasinNodeList, GrowsByItsStep) {
  const auto grid = test::drainage_grid(4, 4, 25, 25, test::all_cells);
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN list;
  list.init_dynamic_list_of_nodes_2d_fd_basin(5);
  // Initialisation leaves the capacity at 0, so it is this first append that makes room for one
  // step of 5. The sixth finds the list full and adds another 5, and the entries already there
  // must survive the move.
  list.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(1));
  EXPECT_EQ(list.capacity, 5);
  EXPECT_EQ(list.count, 1);
  for (int k = 2; k <= 6; ++k)
    list.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(k));
  EXPECT_EQ(list.capacity, 10);
  EXPECT_EQ(list.count, 6);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(list(k), grid->basin_node(k));

  // Count 2, capacity 4, step 2: three more make capacity 4 + 3.
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN three;
  three.init_dynamic_list_of_nodes_2d_fd_basin(4);
  three.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(1));
  three.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(2));
  // The step is lowered after the storage was made, so the next growth no longer follows the 4
  // given at the start.
  three.growth_step = 2;
  // Two slots are free, yet the capacity grows by the full 3 asked for, which is more than the
  // step of 2. The three new entries are counted at once but stay null until someone fills them:
  // two nodes, three counted nulls and two spare slots.
  three.add_nodes_dynamic_list_of_nodes_2d_fd_basin(3);
  EXPECT_EQ(three.capacity, 7);
  EXPECT_EQ(three.count, 5);
  EXPECT_THAT(list_entries(three), ElementsAre(grid->basin_node(1), grid->basin_node(2), nullptr,
                                               nullptr, nullptr, nullptr, nullptr));
}

TEST(BasinNodeList, Initialisation) {
  struct Case {
    std::optional<std::int32_t> given;
    std::int32_t step;
  };
  const auto grid = test::drainage_grid(2, 2, 25, 25, test::all_cells);
  // The member function and the free function for outlet nodes must treat the same argument alike,
  // so each case runs through both.
  for (const bool outlet_form : {false, true}) {
    // A missing step becomes 100, and 0 or a negative one is raised to 1, since a list with no
    // positive step could not grow. Other values are taken as given.
    for (const Case c :
         {Case{0, 1}, Case{1, 1}, Case{std::nullopt, 100}, Case{2, 2}, Case{-4, 1}, Case{37, 37}}) {
      SCOPED_TRACE(testing::Message() << (outlet_form ? "outlet form, " : "") << "step "
                                      << (c.given ? std::to_string(*c.given) : "none"));
      DYNAMIC_LIST_OF_NODES_2D_FD_BASIN list;
      if (outlet_form) {
        init_dynamic_list_of_outlet_nodes(list, c.given);
      } else {
        list.init_dynamic_list_of_nodes_2d_fd_basin(c.given);
      }
      EXPECT_EQ(list.growth_step, c.step);
      EXPECT_EQ(list.count, 0);
      EXPECT_EQ(list.capacity, 0);
      // A fresh list already has one null element although its capacity is 0. Whether there is
      // room must therefore be judged by capacity, not by the size of the storage.
      EXPECT_THAT(list_entries(list), ElementsAre(nullptr));
      list.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(1));
      EXPECT_EQ(list.capacity, c.step);
    }
  }
  // A list in use is emptied, its storage and capacity kept.
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN used;
  used.init_dynamic_list_of_nodes_2d_fd_basin(3);
  for (int k = 1; k <= 4; ++k)
    used.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(k));
  // Step 3 and four nodes: 3 slots at the first append, 6 at the fourth.
  ASSERT_EQ(used.capacity, 6);
  used.init_dynamic_list_of_nodes_2d_fd_basin(2);
  EXPECT_EQ(used.count, 0);
  EXPECT_EQ(used.capacity, 6);
  EXPECT_EQ(used.growth_step, 2);
  EXPECT_EQ(used.elements.size(), 6U);
  // The kept storage is used again from its first slot, so this append does not grow the list, and
  // the new step of 2 has no effect on the capacity yet.
  used.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(4));
  EXPECT_EQ(used.capacity, 6);
  EXPECT_EQ(used(1), grid->basin_node(4));

  // Released, the list holds no storage and its nodes live on.
  used.final_node_2d_fd_basin();
  EXPECT_FALSE(used.has_storage());
  EXPECT_EQ(used.count, 0);
  EXPECT_EQ(used.capacity, 0);
  // The list holds plain pointers to nodes that belong to the grid, so releasing it must leave the
  // nodes themselves readable.
  EXPECT_EQ(grid->basin_node(4)->position_number, 4);
  // A released list can be filled again without a new initialisation; the append makes its
  // storage.
  used.append_node_dynamic_list_of_nodes_2d_fd_basin(grid->basin_node(2));
  EXPECT_EQ(used(1), grid->basin_node(2));
}

TEST(BasinNode, ResetClearsTheBookkeepingAndKeepsTheStructure) {
  const auto grid = test::drainage_grid(3, 3, 25, 25, test::all_cells);
  NODE_2D_FD_BASIN& p = *grid->basin_node(5);
  NODE_2D_FD_BASIN* other = grid->basin_node(1);
  // Every field checked below first gets a value other than its cleared one, so that a field the
  // reset forgets, or one it clears by mistake, shows up.
  p.integer_values()[0] = 3;
  p.integer_values()[1] = 7;
  p.list_position = 12;
  p.subbasin_number = 4;
  // The state is made on the first call and stays the same object through the reset, so this
  // reference can be used for the checks afterwards.
  SUB_BASIN_NODE_STATE& s = p.sub_basin_state();
  s.entry_river_node = other;
  s.downstream_station = other;
  s.upstream_stations = {other, grid->basin_node(2)};
  s.nb_upstream_stations = 2;
  s.nb_upstream_lists = 2;
  s.upstream_lists.resize(2);
  s.upstream_lists[0].init_dynamic_list_of_nodes_2d_fd_basin();
  s.upstream_lists[0].append_node_dynamic_list_of_nodes_2d_fd_basin(other);
  s.list_areas = {0.5, 0.25};
  s.upstream_area = 3;
  s.local_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  s.in_reach = true;
  s.reach_position = 9;
  s.reach_number = 2;
  s.river_distance = 140;
  s.is_discharge_station = s.is_station_kind2 = s.is_station_kind3 = true;
  s.discharge_station_index = 1;
  s.station_kind2_index = 2;
  s.station_kind3_index = 3;
  s.convolved_discharge = 8;

  p.reset_node_2d_fd_basin();
  // Cleared.
  EXPECT_TRUE(p.reach_flag);
  EXPECT_EQ(p.subbasin_number, 0);
  EXPECT_FALSE(s.in_reach);
  EXPECT_EQ(s.reach_position, 0);
  EXPECT_EQ(s.reach_number, 0);
  EXPECT_EQ(s.river_distance, 0.0);
  EXPECT_FALSE(s.is_discharge_station || s.is_station_kind2 || s.is_station_kind3);
  EXPECT_EQ(s.discharge_station_index + s.station_kind2_index + s.station_kind3_index, 0);
  EXPECT_EQ(s.upstream_area, 0.0);
  // The areas are set to zero in place and keep their two entries.
  EXPECT_THAT(s.list_areas, ElementsAre(0.0, 0.0));
  // Only the count of lists is cleared. The lists and their nodes are still there, as checked
  // below, so code that walks them has to go by this count and not by the size of the vector.
  EXPECT_EQ(s.nb_upstream_lists, 0);
  // Kept.
  EXPECT_EQ(p.integer_values()[0], 3);
  EXPECT_EQ(p.integer_values()[1], 7);
  EXPECT_EQ(p.list_position, 12);
  EXPECT_EQ(s.entry_river_node, other);
  EXPECT_EQ(s.downstream_station, other);
  // Unlike the count of the upstream lists, the count of upstream stations survives the reset
  // together with its entries.
  EXPECT_EQ(s.nb_upstream_stations, 2);
  EXPECT_EQ(s.upstream_stations.size(), 2U);
  EXPECT_EQ(s.upstream_lists.size(), 2U);
  EXPECT_EQ(s.upstream_lists[0](1), other);
  EXPECT_NE(s.local_hydrograph, nullptr);
  EXPECT_EQ(s.convolved_discharge, 8);

  // A node the sub-basins never touched gets no state.
  NODE_2D_FD_BASIN& fresh = *grid->basin_node(9);
  fresh.subbasin_number = 3;
  fresh.reset_node_2d_fd_basin();
  EXPECT_TRUE(fresh.reach_flag);
  EXPECT_EQ(fresh.subbasin_number, 0);
  // Asked through the finder, which returns null when there is no state. The other accessor would
  // create one and hide what the reset did.
  EXPECT_EQ(fresh.find_sub_basin_state(), nullptr);
}

// Gives node p n upstream lists, list k holding the nodes of entries[k].
void give_lists(NODE_2D_FD_BASIN& p, const std::vector<std::vector<NODE_2D_FD_BASIN*>>& lists) {
  SUB_BASIN_NODE_STATE& s = p.sub_basin_state();
  s.nb_upstream_lists = static_cast<std::int32_t>(lists.size());
  // Puts fresh lists in place of those of an earlier call. They have no step yet, so each is
  // initialised before its first append; an empty entry leaves a list with count 0.
  s.upstream_lists.assign(lists.size(), {});
  for (std::size_t k = 0; k < lists.size(); ++k) {
    s.upstream_lists[k].init_dynamic_list_of_nodes_2d_fd_basin();
    for (NODE_2D_FD_BASIN* c : lists[k])
      s.upstream_lists[k].append_node_dynamic_list_of_nodes_2d_fd_basin(c);
  }
}

TEST(BasinNode, ListAreasAndUpstreamArea) {
  const auto grid = test::drainage_grid(5, 5, 25, 25, test::all_cells);
  const auto node = [&](int k) { return grid->basin_node(k); };
  NODE_2D_FD_BASIN& river = *node(13);
  give_lists(river, {{node(1), node(2), node(3), node(4)}});
  river.compute_list_areas_node_2d_fd_basin();
  // A cell of 25 m by 25 m is 625e-6 km². A list's area counts one cell more than it has entries,
  // here (4 + 1) * 625e-6 = 0.003125.
  EXPECT_THAT(river.sub_basin_state().list_areas, ElementsAre(0.003125));

  NODE_2D_FD_BASIN& two = *node(14);
  give_lists(two, {{node(5)}, {node(6), node(7)}});
  two.compute_list_areas_node_2d_fd_basin();
  // The extra cell is counted for each list separately: 1 + 1 cells for the first and 2 + 1 for
  // the second.
  EXPECT_THAT(two.sub_basin_state().list_areas, ElementsAre(2 * 625e-6, 3 * 625e-6));

  // No list of its own, two upstream river cells with lists, one without.
  NODE_2D_FD_BASIN& below = *node(15);
  // The list of upstream river nodes is made only where it is needed. It must exist, even if
  // empty, before the upstream area is asked for.
  below.sub_basin_state().upstream_river_nodes =
      std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  DYNAMIC_LIST_OF_NODES_2D_FD_BASIN& up = *below.sub_basin_state().upstream_river_nodes;
  up.init_dynamic_list_of_nodes_2d_fd_basin();
  for (NODE_2D_FD_BASIN* u : {&river, &two, node(16)})
    up.append_node_dynamic_list_of_nodes_2d_fd_basin(u);
  below.compute_list_areas_node_2d_fd_basin();
  EXPECT_TRUE(below.sub_basin_state().list_areas.empty());
  // The sum is taken from the areas of the upstream nodes' lists, 5 cells of one and 2 + 3 of the
  // other, as neither node has an upstream area of its own yet. Their list areas are computed
  // first for that reason. Node 16 has no lists and adds nothing.
  below.compute_upstream_area_node_2d_fd_basin();
  EXPECT_DOUBLE_EQ(below.sub_basin_state().upstream_area, 0.003125 + 5 * 625e-6);

  // Its own lists count too.
  river.sub_basin_state().upstream_river_nodes =
      std::make_unique<DYNAMIC_LIST_OF_NODES_2D_FD_BASIN>();
  // An upstream list without entries is valid: the result is then the area of the node's own lists
  // alone.
  river.sub_basin_state().upstream_river_nodes->init_dynamic_list_of_nodes_2d_fd_basin();
  river.compute_upstream_area_node_2d_fd_basin();
  EXPECT_DOUBLE_EQ(river.sub_basin_state().upstream_area, 0.003125);
  // This node was never given a list of upstream river nodes, which is refused rather than taken
  // as an area of zero.
  EXPECT_THROW(node(20)->compute_upstream_area_node_2d_fd_basin(), ArgumentError);
}

TEST(BasinNode, LargestValueOverLists) {
  const auto grid = test::drainage_grid(5, 5, 25, 25, test::all_cells);
  const auto node = [&](int k) { return grid->basin_node(k); };
  // The method numbers real values from 1, so its argument 7 reads index 6 here. Node k holds 100
  // k, which makes the expected maximum name the node it came from.
  for (int k = 1; k <= 25; ++k) node(k)->real_values()[6] = 100.0 * k;
  NODE_2D_FD_BASIN& river = *node(13);
  // A node without lists gives 0, which differs from the result for a list that exists but is
  // empty.
  EXPECT_EQ(river.max_list_value_node_2d_fd_basin(7), 0.0);
  give_lists(river, {{node(2), node(9), node(4)}, {node(3)}, {}});
  // Without a list number all lists are searched, and node 9 in the first one wins. List 2 holds
  // node 3 alone, hence 300 below.
  EXPECT_EQ(river.max_list_value_node_2d_fd_basin(7), 900.0);
  EXPECT_EQ(river.max_list_value_node_2d_fd_basin(7, 2), 300.0);
  // An empty list has nothing to compare, so the very low starting value of the search comes back.
  // A caller that names a list has to expect it.
  EXPECT_EQ(river.max_list_value_node_2d_fd_basin(7, 3), -1e200);
  EXPECT_THROW(river.max_list_value_node_2d_fd_basin(7, 4), ArgumentError);
}

// Station nodes in a row of cells, their river lags (integer value 2) in
// steps, each a discharge station with its series and own sub-basin.
struct StationRow {
  // The row owns the grid, so the node references handed out below are valid only while the row
  // lives.
  std::unique_ptr<DRAINAGE_BASIN> grid = test::drainage_grid(6, 1, 25, 25, test::all_cells);
  std::vector<DISCRETE_VARIABLE> series;
  DATE_TIME date = test::date_at(2023, 6, 1, 12);

  NODE_2D_FD_BASIN& station(int k, std::int32_t lag, std::vector<double> ordinates, double area,
                            std::vector<double> values) {
    NODE_2D_FD_BASIN& p = *grid->basin_node(k);
    p.integer_values()[1] = lag;
    SUB_BASIN_NODE_STATE& s = p.sub_basin_state();
    s.is_discharge_station = true;
    // The index says which series belongs to the station, counted from 1; the series is therefore
    // stored at k - 1 below.
    s.discharge_station_index = k;
    // Empty ordinates leave the node without a hydrograph of its own.
    if (!ordinates.empty()) {
      s.own_sub_basin_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
      s.own_sub_basin_hydrograph->init_unit_hydrograph(ordinates);
      s.own_sub_basin_hydrograph->area_of_influence = area;
      s.own_sub_basin_hydrograph->time_step = 3600;
    }
    // Growing the vector may move the series already in it, so the reference to this station's
    // series is taken only afterwards and is not handed out.
    if (series.size() < static_cast<std::size_t>(k)) series.resize(static_cast<std::size_t>(k));
    DISCRETE_VARIABLE& v = series[static_cast<std::size_t>(k - 1)];
    v.step = 3600;
    v.start = test::date_at(2023, 6, 1, 0);
    v.values = std::move(values);
    // Counted from the member, because the argument was moved from on the line before.
    v.count = static_cast<std::int32_t>(v.values.size());
    v.end = v.start;
    // The end is the date of the last value, one step fewer than the count: 24 hourly values from
    // 00:00 end at 23:00.
    v.end.add_steps_date_time(v.count - 1, 3600);
    return p;
  }
  static void upstream(NODE_2D_FD_BASIN& p, std::vector<NODE_2D_FD_BASIN*> up) {
    // The size is read before the vector is moved away in the next statement.
    p.sub_basin_state().nb_upstream_stations = static_cast<std::int32_t>(up.size());
    p.sub_basin_state().upstream_stations = std::move(up);
  }
};

// Hourly values from 00:00: value h at hour h, missing where listed.
std::vector<double> hourly_flow(double scale, std::vector<int> missing = {}) {
  std::vector<double> v(24);
  for (int h = 0; h < 24; ++h) v[static_cast<std::size_t>(h)] = scale * h;
  for (const int h : missing) v[static_cast<std::size_t>(h)] = missing_dated_value;
  return v;
}

TEST(BasinNodeResponse, MeasuredUpstreamStationsGiveBaseDischarge) {
  StationRow t;
  NODE_2D_FD_BASIN& s = t.station(1, 2, {1, 1}, 4, hourly_flow(1));
  NODE_2D_FD_BASIN& a = t.station(2, 3, {1}, 2, hourly_flow(10));
  NODE_2D_FD_BASIN& b = t.station(3, 6, {1}, 3, hourly_flow(100));
  StationRow::upstream(s, {&a, &b});
  std::vector<double> output{1, 2, 3, 4, 5, 6};
  double area = 7;
  double base = 0.5;
  // Each upstream station is read at the date less its extra river lag: 3 - 2 = 1 step for a, 6 -
  // 2 = 4 for b. A measured value stands for all that lies above the station, so the output and
  // area keep what they held, and the discharge is added to the 0.5 already there.
  s.accumulate_upstream_node_2d_fd_basin(output, t.date, 3600, t.series, area, base);
  EXPECT_THAT(output, ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(area, 7);
  // a one step further up at 11:00, b four at 08:00.
  EXPECT_EQ(base, 0.5 + 10 * 11 + 100 * 8);
}

TEST(BasinNodeResponse, UnmeasuredUpstreamStationAddsItsSubBasinShifted) {
  StationRow t;
  NODE_2D_FD_BASIN& s = t.station(1, 2, {1, 1}, 4, hourly_flow(1));
  // Three steps further up, missing at 09:00; its own upstream station v,
  // two steps further, measured at 07:00.
  NODE_2D_FD_BASIN& u = t.station(2, 5, {1, 2, 1}, 8, hourly_flow(10, {9}));
  NODE_2D_FD_BASIN& v = t.station(3, 7, {1}, 3, hourly_flow(100));
  StationRow::upstream(s, {&u});
  StationRow::upstream(u, {&v});
  std::vector<double> output(8, 0.0);
  double area = 0;
  double base = 0;
  // With no value at 09:00, the ordinates of u, 1/4, 1/2 and 1/4 of 8 km², are added as 2, 4 and 2
  // from the fourth place on. The search then goes on above u and finds v measured, 7 - 2 = 5
  // steps back, which gives 700. The area of v is not added.
  s.accumulate_upstream_node_2d_fd_basin(output, t.date, 3600, t.series, area, base);
  EXPECT_THAT(output, ElementsAre(0, 0, 0, 2, 4, 2, 0, 0));
  EXPECT_EQ(area, 8);
  EXPECT_EQ(base, 700);

  // Past the end of the output nothing is written; a station closer to the
  // outlet than the node writes nothing at all.
  std::vector<double> short_output(4, 0.0);
  // The routine adds to what it is given, so both sums are set back before each call.
  area = base = 0;
  s.accumulate_upstream_node_2d_fd_basin(short_output, t.date, 3600, t.series, area, base);
  EXPECT_THAT(short_output, ElementsAre(0, 0, 0, 2));
  // Its lag is two steps less than that of s, so its value is looked up at 14:00, after the date.
  // That one is missing, so its sub-basin counts: the area of 6 is added even though no ordinate
  // lands in the output.
  NODE_2D_FD_BASIN& low = t.station(4, 0, {1, 1}, 6, hourly_flow(1, {14}));
  StationRow::upstream(s, {&low});
  std::vector<double> untouched(6, 0.0);
  area = base = 0;
  s.accumulate_upstream_node_2d_fd_basin(untouched, t.date, 3600, t.series, area, base);
  EXPECT_THAT(untouched, ElementsAre(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(area, 6);

  // Station u has index 2, but only one series is passed. This must be refused before anything is
  // read past the end.
  std::vector<DISCRETE_VARIABLE> too_few(1);
  StationRow::upstream(s, {&u});
  EXPECT_THROW(s.accumulate_upstream_node_2d_fd_basin(output, t.date, 3600, too_few, area, base),
               ArgumentError);
}

TEST(BasinNodeResponse, ResponseHydrographForADate) {
  StationRow t;
  NODE_2D_FD_BASIN& s = t.station(1, 2, {1, 1}, 4, hourly_flow(1));
  // One step further up than s, it is looked up at 11:00, exactly where its value is missing, so
  // its sub-basin becomes part of the response.
  NODE_2D_FD_BASIN& u = t.station(2, 3, {1, 1}, 2, hourly_flow(10, {11}));
  StationRow::upstream(s, {&u});
  SUB_BASIN_NODE_STATE& state = s.sub_basin_state();

  // No upstream hydrograph: an empty response.
  s.init_unit_hydrograph_node_2d_fd_basin(t.date, t.series);
  // The response object is made even when there is nothing to put in it, so callers can read its
  // count without testing the pointer.
  ASSERT_NE(state.response_hydrograph, nullptr);
  EXPECT_EQ(state.response_hydrograph->nb_ordinates, 0);

  state.upstream_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  std::vector<double> four{1, 1, 1, 1};
  state.upstream_hydrograph->init_unit_hydrograph(four);
  state.upstream_hydrograph->uh_type = 4;
  state.upstream_hydrograph->time_step = 3600;
  state.upstream_hydrograph->area_of_influence = 6;
  s.init_unit_hydrograph_node_2d_fd_basin(t.date, t.series);
  const UNIT_HYDROGRAPH& r = *state.response_hydrograph;
  // Own: 0.5, 0.5 of 4 km²; u's 0.5, 0.5 of 2 km² one step later.
  EXPECT_EQ(r.nb_ordinates, 3);
  // In km² per step: 0.5 * 4 = 2, then 0.5 * 4 + 0.5 * 2 = 3, then 0.5 * 2 = 1. Divided by the
  // total of 6 they sum to 1. The upstream hydrograph has four ordinates, but the empty fourth
  // step is not counted.
  EXPECT_THAT(in_use_of(r), ElementsAre(2.0 / 6, 3.0 / 6, 1.0 / 6));
  EXPECT_EQ(r.area_of_influence, 6);
  EXPECT_EQ(r.base_discharge, 0);
  // The type comes from the upstream hydrograph, the only one here that was given a 4.
  EXPECT_EQ(r.uh_type, 4);
  EXPECT_EQ(r.time_step, 3600);

  // Without an own sub-basin hydrograph the response is the upstream one.
  state.own_sub_basin_hydrograph.reset();
  s.init_unit_hydrograph_node_2d_fd_basin(t.date, t.series);
  EXPECT_EQ(state.response_hydrograph->nb_ordinates, 4);
  EXPECT_EQ(state.response_hydrograph->area_of_influence, 6);
}

TEST(BasinNodeResponse, AnEmptyUpstreamHydrographLeavesNoEarlierBaseDischarge) {
  StationRow t;
  NODE_2D_FD_BASIN& s = t.station(1, 2, {1, 1}, 4, hourly_flow(1));
  // Measured one step further up, at 11:00: 110 m³/s.
  NODE_2D_FD_BASIN& u = t.station(2, 3, {1, 1}, 2, hourly_flow(10));
  StationRow::upstream(s, {&u});
  SUB_BASIN_NODE_STATE& state = s.sub_basin_state();
  state.upstream_hydrograph = std::make_unique<UNIT_HYDROGRAPH>();
  std::vector<double> four{1, 1, 1, 1};
  state.upstream_hydrograph->init_unit_hydrograph(four);
  state.upstream_hydrograph->time_step = 3600;
  // This first call leaves a response with a discharge in it, so that the calls below can show
  // whether an old value survives.
  s.init_unit_hydrograph_node_2d_fd_basin(t.date, t.series);
  ASSERT_EQ(state.response_hydrograph->base_discharge, 110);

  // The hydrographs built again with nothing upstream: the response for
  // that date is empty and adds no discharge, at any date.
  std::vector<double> none{0, 0};
  state.upstream_hydrograph->init_unit_hydrograph(none);
  // Ordinates that are all zero leave a hydrograph with none in use, which is a different case
  // from having no upstream hydrograph at all.
  ASSERT_EQ(state.upstream_hydrograph->nb_ordinates, 0);
  // At 12 the station above has 110 to give, as before, and at 15 it has 140, its value of 14:00.
  // Neither may reach the response when the upstream hydrograph is empty.
  for (const int hour : {12, 15}) {
    s.init_unit_hydrograph_node_2d_fd_basin(test::date_at(2023, 6, 1, hour), t.series);
    EXPECT_EQ(state.response_hydrograph->nb_ordinates, 0) << hour;
    EXPECT_EQ(state.response_hydrograph->base_discharge, 0) << hour;
  }
}

}  // namespace
}  // namespace vorozo
