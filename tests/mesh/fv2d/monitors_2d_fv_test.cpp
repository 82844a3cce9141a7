/*
 * Checks monitors that reduce a list of borders or nodes to one number and push it into the list's
 * history ring under a key. For borders the number sums first fluxes times their signs; for nodes
 * it sums one selected unknown, or the first two when the selector is -1. The mean form divides by
 * the number of entries in the list. The lists keep plain pointers, so the tests hold the objects
 * themselves.
 */
#include "mesh/fv2d/monitors_2d_fv.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "core/error.hpp"
#include "mesh/border_lists.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "mesh/support/mesh_support.hpp"

namespace vorozo {
namespace {

// A computed border (position) whose first accumulated flux is q.
std::unique_ptr<BORDER_FV_2D> border_with_flux(double q, std::int32_t position = 1) {
  auto border = std::make_unique<BORDER_FV_2D>();
  border->computed_position = position;
  // The second flux, 99, belongs in no expected sum, so a read of the wrong value shows at once.
  test::set_values(*border, FV_BORDER_STORE::kFluxSums, {q, 99.0});
  return border;
}

STACK one_entry_ring() {
  STACK ring;
  // The ring starts with one entry, so the counts expected below are one more than the number of
  // distinct keys pushed.
  ring.init_stack(0.0, 0.0, -1);
  ring.set_span(1e9);
  return ring;
}

struct Section {
  INTEGRATED_BORDER_NORMAL_DISCHARGE list;
  // Owns the borders the list points to; each sits on the heap, so growth of this vector leaves
  // those pointers valid.
  std::vector<std::unique_ptr<BORDER_FV_2D>> borders;
  Section() {
    list.init_list_of_borders_2d_fv(4);
    list.signs.init_list_integer(4);
    list.history = one_entry_ring();
  }
  void add(std::unique_ptr<BORDER_FV_2D> border, std::int32_t sign) {
    borders.push_back(std::move(border));
    list.add_border_with_sign_integrated_discharge(borders.back().get(), sign);
  }
};

// The total is 3 * 1 + 1 * -1 = 2, and the mean is 2 over 2 borders = 1.
TEST(IntegratedDischarge, SectionOfTwoBorders) {
  Section s;
  s.add(border_with_flux(3.0), 1);
  s.add(border_with_flux(1.0, 2), -1);
  ASSERT_EQ(s.list.count, 2);
  EXPECT_EQ(s.list.signs.count(), 2);
  EXPECT_EQ(s.list(2), s.borders[1].get());
  EXPECT_EQ(s.list.integrated_discharge(), 2.0);
  s.list.push_mean_integrated_discharge(60.0);
  EXPECT_EQ(s.list.history.current()->value, 1.0);
  EXPECT_EQ(s.list.history.current()->key, 60.0);
  s.list.push_total_integrated_discharge(60.0);  // same key: overwrites
  EXPECT_EQ(s.list.history.current()->value, 2.0);
  EXPECT_EQ(s.list.history.count(), 2);
}

// A position of 0 or below, or missing flux sums, makes a border add 0, yet the divisor stays 4: 6
// / 4 = 1.5.
TEST(IntegratedDischarge, BordersThatAddNothingStillCountInTheMean) {
  Section s;
  s.add(border_with_flux(6.0), 1);
  s.add(border_with_flux(5.0, 0), 1);  // not computed
  s.add(border_with_flux(7.0, -3), 1);
  auto bare = std::make_unique<BORDER_FV_2D>();
  bare->computed_position = 4;  // no flux sums
  s.add(std::move(bare), -1);
  EXPECT_EQ(s.list.integrated_discharge(), 6.0);
  s.list.push_mean_integrated_discharge(1.0);
  EXPECT_EQ(s.list.history.current()->value, 1.5);
}

TEST(IntegratedDischarge, EmptySectionAndMissingSigns) {
  Section s;
  EXPECT_EQ(s.list.integrated_discharge(), 0.0);
  s.list.push_mean_integrated_discharge(5.0);  // 0, not 0 / 0
  EXPECT_EQ(s.list.history.current()->value, 0.0);
  EXPECT_EQ(s.list.history.current()->key, 5.0);
  auto b = border_with_flux(1.0);
  s.list.add_border_to_list_2d_fv(b.get());  // the plain addition: no sign
  // The list now has one border but no sign, and the sum refuses the mismatch rather than assume a
  // sign.
  EXPECT_THROW(s.list.integrated_discharge(), ArgumentError);
}

TEST(MonitoredNodes, MeanAndTotalBySelector) {
  std::vector<std::unique_ptr<NODE_2D_FV>> nodes;
  for (const auto& [bed, depth, q] : {std::tuple{1.5, 2.0, 0.25}, std::tuple{0.5, 1.0, -1.0}}) {
    nodes.push_back(std::make_unique<NODE_2D_FV>());
    test::set_unknowns(*nodes.back(), {{9.0, bed, 9.0}, {9.0, depth, 9.0}, {9.0, q, 9.0}});
  }
  struct Case {
    int node_count;
    std::int32_t selector;
    double mean, total;
  };
  // With selector -1 the nodes give 1.5 + 2.0 = 3.5 and 0.5 + 1.0 = 1.5: total 5, mean 2.5. A
  // positive selector is a 1-based unknown: 3 gives 0.25 - 1.0 = -0.75, mean -0.375.
  for (const Case& c : {Case{1, -1, 3.5, 3.5}, Case{2, -1, 2.5, 5.0}, Case{2, 3, -0.375, -0.75},
                        Case{2, 2, 1.5, 3.0}, Case{0, -1, 0.0, 0.0}}) {
    MONITORED_NODES_2D_FV list;
    list.init_list_of_nodes_2d_fv(2);
    for (int k = 0; k < c.node_count; ++k) list.add_node_to_list_2d_fv(nodes[k].get());
    list.selected_unknown = c.selector;
    list.history = one_entry_ring();
    list.push_mean_value_monitored_nodes_2d_fv(10.0);
    EXPECT_EQ(list.history.current()->value, c.mean) << c.node_count << " " << c.selector;
    list.push_total_value_monitored_nodes_2d_fv(20.0);
    EXPECT_EQ(list.history.current()->value, c.total) << c.node_count << " " << c.selector;
    EXPECT_EQ(list.history.count(), 3);
  }
}

TEST(MonitoredNodes, BadSelectionsAreRefused) {
  NODE_2D_FV node;
  node.size_unknowns(2);
  // The node has two unknowns, so 3 is past the end, and 0 and -2 select nothing; the ring must
  // keep its single entry.
  for (const std::int32_t selector : {0, -2, 3}) {
    MONITORED_NODES_2D_FV list;
    list.init_list_of_nodes_2d_fv(2);
    list.add_node_to_list_2d_fv(&node);
    list.selected_unknown = selector;
    list.history = one_entry_ring();
    EXPECT_THROW(list.push_total_value_monitored_nodes_2d_fv(1.0), ArgumentError) << selector;
    EXPECT_EQ(list.history.count(), 1);
  }
  MONITORED_NODES_2D_FV holes;
  holes.init_list_of_nodes_2d_fv(2);
  holes.reserve_list_of_nodes_2d_fv(1);  // a null entry
  holes.history = one_entry_ring();
  EXPECT_THROW(holes.push_mean_value_monitored_nodes_2d_fv(1.0), ArgumentError);
}

}  // namespace
}  // namespace vorozo
