// Cells held at a depth or a level: the network's pass at the current time
// onto the start level, and the strong condition a stage applies.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "parameters/tabular_values.hpp"
#include "support/pure_water_support.hpp"

namespace vorozo::imposed_cells_test {
namespace {

// Depth, wetted area, perimeter of a trapezoid of bottom 2 and sides 1:1
// at depths 0, 2, 6: at depth 5 the table gives 8 + 3 / 4 x (48 - 8).
const std::vector<std::vector<double>> kTrapezoid = {
    {0.0, 0.0, 2.0}, {2.0, 8.0, 7.66}, {6.0, 48.0, 18.97}};
constexpr double kAreaAtFive = 38.0;

void fill_table(NODE_1D_FV& cell, const std::vector<std::vector<double>>& rows) {
  TABULAR_VALUES& t = *cell.section_table;
  t.allocate_tabular_values(static_cast<std::int32_t>(rows.size()),
                            static_cast<std::int32_t>(rows.front().size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      t.values(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(j + 1)) = rows[i][j];
    }
  }
  t.select_column_tabular_values(1);
  cell.link_section_values_node_1d_pw();
}

std::unique_ptr<TABULAR_VALUES> series(const std::vector<std::array<double, 2>>& rows) {
  auto t = std::make_unique<TABULAR_VALUES>();
  t->allocate_tabular_values(static_cast<std::int32_t>(rows.size()), 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    t->values(static_cast<std::int32_t>(i + 1), 1) = rows[i][0];
    t->values(static_cast<std::int32_t>(i + 1), 2) = rows[i][1];
  }
  t->select_column_tabular_values(1);
  return t;
}

void hold(NODE_1D_FV& cell, std::uint8_t kind, double value) {
  cell.type_of_strong_bc = kind;
  cell.extras().strong_bc_value = value;
}

// Cells of a tabulated reach and of a rectangular one (width 2), bed 100,
// area 1 and discharge 0.5 at every level.
struct Reaches {
  test::TestNetwork tabulated;
  test::TestNetwork rectangular;
  Reaches() {
    tabulated.section_table_option = 1;
    tabulated.section_table_columns = 3;
    test::make_pure_water_reach(tabulated, 3, 1.0);
    test::make_pure_water_reach(rectangular, 3, 2.0);
    for (std::int32_t k = 1; k <= 3; ++k) {
      NODE_1D_FV& cell = test::cell_of(tabulated, k);
      cell.section_type = kSectionTable;
      fill_table(cell, kTrapezoid);
      test::set_cell(cell, 100.0, 1.0, 0.5);
      test::set_cell(test::cell_of(rectangular, k), 100.0, 1.0, 0.5);
    }
  }
};

// The pass at the current time: a level over the bed reads the table at
// the depth, a series is read at the current time and kept, a rectangular
// cell takes b h; kind 3 and kinds without a condition are skipped, with
// their series unread. Only the start area changes.
TEST(ImposedCells, TheNetworkPassSetsTheStartAreas) {
  Reaches r;
  r.rectangular.current_time = 25.0;
  NODE_1D_FV& level = test::cell_of(r.tabulated, 1);
  NODE_1D_FV& depth_in_time = test::cell_of(r.rectangular, 1);
  NODE_1D_FV& depth = test::cell_of(r.rectangular, 2);
  NODE_1D_FV& skipped = test::cell_of(r.rectangular, 3);
  hold(level, 2, 105.0);
  level.section_table->select_column_tabular_values(2);  // left so by a section lookup
  hold(depth_in_time, 1, 9.0);
  depth_in_time.extras().strong_bc_series = series({{0.0, 1.0}, {100.0, 3.0}});
  depth_in_time.extras().strong_bc_follows_series = true;
  hold(depth, 11, 0.75);
  hold(skipped, 3, 4.0);
  skipped.extras().strong_bc_follows_series = true;  // no series: reading it would fail
  r.tabulated.imposed_nodes.add_node_to_list_1d_fv(&level);
  for (NODE_1D_FV* c : {&depth_in_time, &depth, &skipped}) {
    r.rectangular.imposed_nodes.add_node_to_list_1d_fv(c);
  }
  r.tabulated.update_time_dependent_values_1d_fv_pw();
  r.rectangular.update_time_dependent_values_1d_fv_pw();

  struct Row {
    const NODE_1D_FV* cell;
    double start_area;
    double value;
  };
  const std::vector<Row> rows = {
      {&level, kAreaAtFive, 105.0},
      {&depth_in_time, 2.0 * 1.5, 1.5},
      {&depth, 2.0 * 0.75, 0.75},
      {&skipped, 1.0, 4.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cell->describe_cell());
    const auto u = row.cell->unknowns();
    EXPECT_DOUBLE_EQ(u[1].previous_value, row.start_area);
    EXPECT_EQ(u[1].estimation, 1.0);
    EXPECT_EQ(u[1].next_value, 1.0);
    EXPECT_EQ(u[2].previous_value, 0.5);
    EXPECT_EQ(u[0].previous_value, 100.0);
    EXPECT_EQ(row.cell->find_extras()->strong_bc_value, row.value);
  }
  EXPECT_EQ(level.section_table->abscissa_column, 1);
}

// A stage: the series at current_time in the first stage and at + dt in
// the later ones; current and accumulated area take the condition and the
// section follows it.
TEST(ImposedCells, AStageImposesTheConditionOnItsLevels) {
  for (const std::int32_t stage : {1, 2}) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    Reaches r;
    r.rectangular.current_time = 25.0;
    r.rectangular.dt = 50.0;
    r.rectangular.current_stage = stage;
    r.tabulated.current_stage = stage;
    NODE_1D_FV& level = test::cell_of(r.tabulated, 2);
    NODE_1D_FV& timed = test::cell_of(r.rectangular, 2);
    hold(level, 21, 105.0);
    hold(timed, 1, 0.0);
    timed.extras().strong_bc_series = series({{0.0, 1.0}, {100.0, 3.0}});
    timed.extras().strong_bc_follows_series = true;
    level.impose_strong_bc_node_fv();
    timed.impose_strong_bc_node_fv();
    EXPECT_DOUBLE_EQ(level.unknowns()[1].estimation, kAreaAtFive);
    EXPECT_DOUBLE_EQ(level.unknowns()[1].next_value, kAreaAtFive);
    EXPECT_DOUBLE_EQ(*level.section_values()[1], 5.0);
    const double h = stage == 1 ? 1.5 : 2.5;
    EXPECT_DOUBLE_EQ(timed.unknowns()[1].estimation, 2.0 * h);
    EXPECT_DOUBLE_EQ(timed.unknowns()[1].next_value, 2.0 * h);
    EXPECT_DOUBLE_EQ(*timed.section_values()[1], h);
    EXPECT_EQ(timed.unknowns()[1].previous_value, 1.0);
  }
}

// What the condition cannot be served with is refused, naming the cell.
TEST(ImposedCells, WhatCannotBeServedIsRefused) {
  Reaches r;
  NODE_1D_FV& cell = test::cell_of(r.rectangular, 1);
  hold(cell, 2, 101.0);
  cell.extras().strong_bc_follows_series = true;
  r.rectangular.imposed_nodes.add_node_to_list_1d_fv(&cell);
  for (const bool stage : {false, true}) {
    try {
      stage ? cell.impose_strong_bc_node_fv()
            : r.rectangular.update_time_dependent_values_1d_fv_pw();
      ADD_FAILURE() << "no error";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find("follows a series it lacks"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("cell 1"), std::string::npos) << e.what();
    }
  }
  // A tabulated kind without its table.
  NODE_1D_FV& bare = test::cell_of(r.rectangular, 2);
  bare.section_type = kSectionTable;
  hold(bare, 1, 0.5);
  EXPECT_THROW(bare.impose_strong_bc_node_fv(), ArgumentError);
}

}  // namespace
}  // namespace vorozo::imposed_cells_test
