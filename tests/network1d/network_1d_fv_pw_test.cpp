#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_support.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

TEST(PureWaterNetwork, ConvergenceHistoriesAsAMatrix) {
  test::TestNetwork net;
  test::make_pure_water_reach(net, 2, 1.0);
  HistoryMatrix none = net.get_convergence_histories_1d_fv_pw();
  EXPECT_EQ(none.rows, 0);
  EXPECT_EQ(none.columns, 0);
  EXPECT_TRUE(none.values.empty());

  // One border with three entries, one cell with one.
  net.convergence_borders.number_of_points = 1;
  net.convergence_borders.points = {net.borders[0]};
  net.convergence_borders.histories.resize(1);
  STACK& border_ring = net.convergence_borders.histories[0];
  border_ring.init_stack(0.0, 0.0, 3);
  for (int k = 1; k <= 3; ++k) border_ring.push_stack(10.0 * k, 0.5 * k);
  net.convergence_nodes.number_of_points = 1;
  net.convergence_nodes.points = {net.nodes[1]};
  net.convergence_nodes.histories.resize(1);
  net.convergence_nodes.histories[0].init_stack(7.0, 2.5, 1);
  HistoryMatrix m = net.get_convergence_histories_1d_fv_pw();
  ASSERT_EQ(m.rows, 3);
  ASSERT_EQ(m.columns, 4);
  const std::vector<double> want = {0.5, 10.0, 2.5, 7.0,  //
                                    1.0, 20.0, 0.0, 0.0,  //
                                    1.5, 30.0, 0.0, 0.0};
  EXPECT_EQ(m.values, want);
}

// Every cell's implicit coefficient s2 u R / ((a - 1) b), s2 Manning's
// n^2 u / R^(4/3); a cell of another class is refused.
TEST(PureWaterNetwork, CellCoefficients) {
  test::TestNetwork net;
  test::make_pure_water_reach(net, 3, 2.0);
  net.friction_law = kFrictionManning;
  const double areas[] = {1.0, 4.0, 0.0};
  const double flows[] = {2.0, -3.0, 1.0};
  for (std::int32_t k = 1; k <= 3; ++k) {
    NODE_1D_FV& cell = *net.nodes[static_cast<std::size_t>(k - 1)];
    test::set_cell(cell, 0.0, areas[k - 1], flows[k - 1]);
    cell.auxiliary_values()[0] = 0.03;
  }
  std::vector<double> out(4, -1.0);
  net.node_implicit_coefficients_1d_fv_pw(out, 3.0, 0.5);
  for (std::size_t i = 0; i < 2; ++i) {
    const double a = areas[i];
    const double r = a / (2.0 + a);
    const double u = std::abs(flows[i]) / a;
    const double s2 = 0.03 * 0.03 * u / std::pow(r, 4.0 / 3.0);
    EXPECT_NEAR(out[i], s2 * u * r / (2.0 * 0.5), 1e-14) << i;
  }
  EXPECT_EQ(out[2], 0.0);  // a dry cell has no friction
  EXPECT_EQ(out[3], -1.0);
  std::vector<double> short_out(2);
  EXPECT_NE(test::error_text([&] {
              net.node_implicit_coefficients_1d_fv_pw(short_out, 3.0, 0.5);
            }).find("3 cells, an array of 2"),
            std::string::npos);
}

// A network whose borders were converted (complex ones with their
// components, a mobile dam) and replaced, released with its logs open or
// never opened: the sanitizers find nothing left.
TEST(PureWaterNetwork, ReleaseWithConvertedBorders) {
  test::TempDir dir;
  for (const bool logged : {false, true}) {
    auto net = std::make_unique<test::TestNetwork>();
    if (logged) net->logs[0].open_log_file(dir / "run", 0);
    test::make_pure_water_reach(*net, 4, 1.0);
    for (std::int32_t k = 1; k <= 4; ++k) {
      test::set_cell(*net->nodes[static_cast<std::size_t>(k - 1)], 0.0, k % 2 == 0 ? 0.0 : 1.0,
                     0.0);
      net->nodes[static_cast<std::size_t>(k - 1)]->wet = k % 2 != 0;
      net->computed_nodes.add_node_to_counted_list_1d_fv(
          net->nodes[static_cast<std::size_t>(k - 1)]);
    }
    for (std::int32_t k = 1; k <= 5; ++k) {
      net->computed_borders.add_border_to_counted_list_1d_fv(
          net->borders[static_cast<std::size_t>(k - 1)]);
    }
    auto& b1 = dynamic_cast<BORDER_1D_PURE_WATER&>(*net->borders[0]);
    EXPECT_TRUE(b1.drying_rule_1d_pw());  // into a complex border
    auto& complex = dynamic_cast<BORDER_1D_PURE_WATER&>(*net->computed_borders.elements[0]);
    EXPECT_TRUE(complex.drying_rule_1d_pw());  // back, and complex again
    net->borders[2]->kind = kBorderSplit;
    net->borders[2]->convert_mobile_structure_border_fv(kBorderComposite);
    EXPECT_GT(net->replaced_borders.count, 0);
    net.reset();
  }
  EXPECT_NE(test::read_file(dir / "run.log").find("Impossible"), std::string::npos);
}

// The wet-and-dry network starts as the plain one, with no cell to redo,
// and answers the same operations.
TEST(PureWaterNetwork, WetAndDryNetworkStartsLikeThePlainOne) {
  test::TestWetAndDryNetwork net;
  EXPECT_EQ(net.recompute_nodes.count, 0);
  EXPECT_EQ(net.window_end, -1);
  test::make_pure_water_reach(net, 2, 1.0);
  net.recompute_nodes.add_node_to_list_1d_fv(net.nodes[0]);
  EXPECT_EQ(net.get_convergence_histories_1d_fv_pw().rows, 0);
  std::vector<double> out(2);
  net.node_implicit_coefficients_1d_fv_pw(out, 2.0, 1.0);
  EXPECT_EQ(out, (std::vector<double>{0.0, 0.0}));
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// Cells one at a time: mode 1 makes table entry k a pure-water cell of the
// network; every mode gives it the network's section settings and zeroed
// unknowns and clears it, so a cell made earlier starts over. An entry
// outside the table, or one mode 0 finds empty, is refused.
TEST(PureWaterNetwork, CellsCreatedOneAtATime) {
  NETWORK_1D_FV_PW net;
  net.number_of_section_values = 4;
  net.start_nodes_1d_fv(3);
  for (std::int32_t k = 1; k <= 3; ++k) {
    NODE_1D_FV& cell = net.create_node_1d_pw(1, k);
    EXPECT_EQ(net.nodes[static_cast<std::size_t>(k - 1)], &cell);
    EXPECT_NE(dynamic_cast<NODE_1D_PURE_WATER*>(&cell), nullptr);
    EXPECT_EQ(&cell.mesh_1d_fv("test"), &net);
    EXPECT_EQ(cell.position_number, k);
    EXPECT_EQ(cell.section_values().size(), 4u);
    ASSERT_EQ(cell.unknowns().size(), 3u);
    for (const UNKNOWNS_NODE& u : cell.unknowns()) {
      EXPECT_EQ(u.previous_value, 0.0);
      EXPECT_EQ(u.next_value, 0.0);
    }
    EXPECT_EQ(cell.list_index, 0);
  }
  NODE_1D_FV& again = *net.nodes[1];
  again.list_index = 7;
  again.celerity = 3.0;
  again.unknowns()[1].previous_value = 2.5;
  ASSERT_FALSE(again.auxiliary_values().empty());
  again.auxiliary_values()[0] = 0.03;
  EXPECT_EQ(&net.create_node_1d_pw(0, 2), &again);
  EXPECT_EQ(again.list_index, 0);
  EXPECT_EQ(again.celerity, 0.0);
  EXPECT_EQ(again.unknowns()[1].previous_value, 0.0);
  EXPECT_EQ(again.auxiliary_values()[0], 0.0);
  EXPECT_THROW(net.create_node_1d_pw(1, 4), ArgumentError);
  EXPECT_THROW(net.create_node_1d_pw(1, 2), ArgumentError);  // made already
  NETWORK_1D_FV_PW empty;
  empty.start_nodes_1d_fv(2);
  EXPECT_THROW(empty.create_node_1d_pw(0, 1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
