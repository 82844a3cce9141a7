/*
 * Checks a border between two cells of a one-dimensional pure-water network, or at the end of a
 * reach, by setting the bed, area and discharge of the cells and reading back what the border
 * makes of them. The usual path is dispatch_border_fv, which finds the flow direction and from it
 * the state, then dispatch_fluxes_border_fv, which turns that state into five fluxes, so the order
 * of the two calls matters. Inner borders choose between their two cells by direction; end borders
 * impose a condition, and several close when water enters. The later tests cover creation, copies
 * and swaps, then series, tables and lists. Cells and borders count from 1, the border's value
 * arrays from 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "network1d/border_1d_pure_water.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A border of the network made to record which of its operations the
// selectors reach.
class RecordingBorder final : public BORDER_1D_PURE_WATER {
 public:
  // Names in the order the operations ran, so a comparison checks the sequence as well as the set.
  // The tests clear it before each selector.
  std::vector<std::string> calls;
  void flow_direction_border_fv() override { calls.emplace_back("direction"); }
  void set_states_border_1d_pw() override { calls.emplace_back("states"); }
  void mass_flux_border_1d_pw() override { calls.emplace_back("mass"); }
  void momentum_flux_border_1d_pw() override { calls.emplace_back("momentum"); }
  // The factor and reference are cut to whole numbers to keep the text short: 2.0 and -1.0 become
  // "limit 2 -1". Arguments with fractions would lose them here.
  bool limit_flux_border_1d_pw(double f, double r) override {
    calls.emplace_back("limit " + std::to_string(int(f)) + " " + std::to_string(int(r)));
    return true;
  }
};

// A network with a single-stage time scheme and one reach of n cells, all of the same width. A new
// one per case keeps lists and states from leaking between cases.
struct BorderReach {
  test::TestNetwork net;
  explicit BorderReach(std::int32_t n = 2, double width = 2.0) {
    net.dt = 0.1;
    net.rk_coefficients = {1.0};
    net.current_stage = 1;
    test::make_pure_water_reach(net, n, width);
  }
  NODE_1D_PURE_WATER& cell(std::int32_t k) { return test::cell_of(net, k); }
  // The number of an end border depends on the cell count: border 2 is the downstream end of a
  // one-cell reach but the upstream end of a two-cell reach, where border 1 lies between the
  // cells.
  BORDER_1D_PURE_WATER& border(std::int32_t k) { return test::border_of(net, k); }
};

TEST(PureWaterBorder, SelectorsReachTheirOperations) {
  test::TestNetwork net;
  test::make_pure_water_reach<NODE_1D_PURE_WATER, RecordingBorder>(net, 2, 1.0);
  auto& b = test::border_of<RecordingBorder>(net, 1);
  using Calls = std::vector<std::string>;
  // Selectors 3 and 4 must run the direction before the states, since the states are chosen by it;
  // 2 and 5 must leave the border alone.
  const std::vector<std::pair<int, Calls>> update = {
      {2, {}}, {3, {"direction", "states"}}, {4, {"direction", "states"}}, {5, {}}};
  for (const auto& [selector, want] : update) {
    b.calls.clear();
    b.dispatch_border_fv(selector, 0);
    EXPECT_EQ(b.calls, want) << "update selector " << selector;
  }
  // Selector 4 computes both fluxes, mass first; 5 computes the mass flux alone, 3 and 6 the
  // momentum flux alone.
  const std::vector<std::pair<int, Calls>> fluxes = {
      {2, {}},       {3, {"momentum"}}, {4, {"mass", "momentum"}},
      {5, {"mass"}}, {6, {"momentum"}}, {7, {}}};
  for (const auto& [selector, want] : fluxes) {
    b.calls.clear();
    b.dispatch_fluxes_border_fv(selector);
    EXPECT_EQ(b.calls, want) << "flux selector " << selector;
  }
  for (const auto& [selector, want] : std::vector<std::pair<int, Calls>>{
           {3, {}}, {4, {"limit 2 -1"}}, {5, {"limit 2 -1"}}, {6, {}}}) {
    b.calls.clear();
    b.forward_selector_border_fv(selector, 2.0, -1.0);
    EXPECT_EQ(b.calls, want) << "forwarding selector " << selector;
  }
}

TEST(PureWaterBorder, FlowDirectionByKind) {
  BorderReach r;
  struct Row {
    double up, down;
    // Expected splitting_index: inner for the ordinary border, the other three for a free border
    // whose inner_node is 1, 2 or 0.
    int inner, free_up, free_down, free_both;
  };
  // For the ordinary border, opposed discharges go with the larger one (3 and -1 give 1, 1 and -3
  // give 2); equal ones give 3 when they meet and 4 when they part, and no flow gives 5. A
  // discharge of 1e-200 counts as no flow there, yet still gives the free border direction 1.
  const std::vector<Row> table = {
      {1, 2, 1, 1, 1, 1},  {-1, -2, 2, 2, 2, 2}, {3, -1, 1, 1, 2, 1},     {1, -3, 2, 1, 2, 2},
      {2, -2, 3, 1, 2, 3}, {-1, 1, 4, 2, 1, 3},  {1e-200, 0, 5, 1, 3, 1}, {0, 0, 5, 3, 3, 3},
      {1, 0, 1, 1, 3, 1},  {0, -1, 2, 3, 2, 2},
  };
  BORDER_1D_PURE_WATER* free_border = create_border_1d_for_bc_kind(r.net, kBorderPointedTo);
  BORDER_1D_PURE_WATER* closed = create_border_1d_for_bc_kind(r.net, kBorderWetSide);
  // The copies stand between the same two cells as border 1, so setting those cells once per row
  // feeds all three borders.
  for (BORDER_1D_PURE_WATER* b : {free_border, closed}) b->copy_border_1d_pw(r.border(1));
  for (const Row& row : table) {
    test::set_cell(r.cell(1), 0.0, 1.0, row.up);
    test::set_cell(r.cell(2), 0.0, 1.0, row.down);
    r.border(1).flow_direction_border_fv();
    EXPECT_EQ(r.border(1).splitting_index, row.inner) << row.up << " " << row.down;
    // Side 1 looks at the upstream discharge alone and side 2 at the downstream one. Side 0
    // follows the sign of their sum: 3 and -1 give 1, while -1 and 1 cancel and give 3. A zero
    // gives 3 on whichever side is read.
    const std::array<std::pair<std::uint8_t, int>, 3> sides = {
        {{1, row.free_up}, {2, row.free_down}, {0, row.free_both}}};
    for (const auto& [side, want] : sides) {
      free_border->inner_node = side;
      free_border->flow_direction_border_fv();
      EXPECT_EQ(free_border->splitting_index, want)
          << row.up << " " << row.down << " side " << int(side);
    }
    // An impervious border ignores the discharges: the answer is the same for every row.
    closed->flow_direction_border_fv();
    EXPECT_EQ(closed->splitting_index, kFlowClosed);
  }
}

// Cell 1: bed 1, area 2, depth 1; cell 2: bed 0.5, area 6, depth 3 (width
// 2). Each direction's state and fluxes, worked by hand.
TEST(PureWaterBorder, StatesAndFluxesPerDirection) {
  BorderReach r;
  BORDER_1D_PURE_WATER& b = r.border(1);
  struct Row {
    double q1, q2, a1, a2;
    int direction;
    double bed, area, q, depth, convective;
  };
  // Direction 1 takes the discharge and the convective area from upstream (3 and 2) but bed, area
  // and depth from downstream (0.5, 6 and 3). Direction 2 mirrors this. Directions 3 and 4 take
  // the mean of both cells, so -2 and 4 give a discharge of 1; direction 5 averages too, with the
  // discharge at zero.
  const std::vector<Row> table = {
      {3, 1, 2, 6, 1, 0.5, 6, 3, 3, 2},
      {-1, -3, 2, 6, 2, 1, 2, -3, 1, 6},
      {2, -2, 2, 6, 3, 0.75, 4, 0, 2, 4},
      {-2, 4, 2, 6, 4, 0.75, 4, 1, 2, 4},
      // No flow, one cell empty: no discharge; both empty: a convective
      // area of 1.
      {0, 0, 0, 6, 5, 0.75, 3, 0, 1.5, 3},
      {0, 0, 0, 0, 5, 0.75, 0, 0, 0, 1},
  };
  for (const Row& row : table) {
    test::set_cell(r.cell(1), 1.0, row.a1, row.q1);
    test::set_cell(r.cell(2), 0.5, row.a2, row.q2);
    b.dispatch_border_fv(4, 0);
    b.dispatch_fluxes_border_fv(4);
    SCOPED_TRACE("direction " + std::to_string(row.direction));
    EXPECT_EQ(b.splitting_index, row.direction);
    EXPECT_DOUBLE_EQ(b.unknowns()[0].center_value, row.bed);
    EXPECT_DOUBLE_EQ(b.unknowns()[1].center_value, row.area);
    EXPECT_DOUBLE_EQ(b.unknowns()[2].center_value, row.q);
    EXPECT_DOUBLE_EQ(b.extra_unknowns()[1].center_value, row.depth);
    EXPECT_DOUBLE_EQ(b.convective_area(), row.convective);
    EXPECT_DOUBLE_EQ(b.width, 2.0);
    // The convective area, not the border's own area, divides the squared discharge. In the first
    // row the fluxes are 3, 9 / 2 = 4.5, 6, 36 and the level 0.5 + 3 = 3.5.
    const std::array<double, 5> f = {row.q, row.q * row.q / row.convective, row.area,
                                     row.area * row.area, row.bed + row.depth};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(b.fluxes()[k], f[k]) << "flux " << k + 1;
  }
  // A free border keeps its discharge and carries no mass or convective
  // flux; an impervious one closes on its upstream cell's state.
  BORDER_1D_PURE_WATER* free_border = create_border_1d_for_bc_kind(r.net, kBorderPointedTo);
  free_border->copy_border_1d_pw(b);
  test::set_cell(r.cell(1), 1.0, 2.0, 3.0);
  test::set_cell(r.cell(2), 0.5, 6.0, 1.0);
  // A value neither cell has, so that a discharge taken from a cell (3 or 1) would show.
  free_border->unknowns()[2].center_value = 7.0;
  free_border->dispatch_border_fv(4, 0);
  free_border->dispatch_fluxes_border_fv(4);
  EXPECT_EQ(free_border->unknowns()[2].center_value, 7.0);
  EXPECT_EQ(free_border->fluxes()[0], 0.0);
  EXPECT_EQ(free_border->fluxes()[1], 0.0);
  // Both cells flow downstream, so the level is the downstream one: bed 0.5 plus depth 6 / 2 = 3.
  EXPECT_DOUBLE_EQ(free_border->fluxes()[4], 3.5);
  BORDER_1D_PURE_WATER* closed = create_border_1d_for_bc_kind(r.net, kBorderWetSide);
  closed->copy_border_1d_pw(b);
  closed->dispatch_border_fv(4, 0);
  closed->dispatch_fluxes_border_fv(4);
  EXPECT_EQ(closed->fluxes()[0], 0.0);
  EXPECT_EQ(closed->convective_area(), 1.0);
  EXPECT_DOUBLE_EQ(closed->fluxes()[4], 2.0);  // the upstream cell's level
}

// An end border on a one-cell reach (bed 1, area 4, width 2, depth 2): the
// state each condition sets, downstream (border 2) or upstream (border 1),
// with the cell's discharge leaving, entering or at rest.
TEST(PureWaterBorder, OuterConditionsAndTheirOutflowTest) {
  struct Row {
    const char* name;
    std::uint8_t condition;
    int border;
    double q_cell;
    double value1, value2;
    double want_q, want_depth, want_convective;
  };
  // The depth at which 2 (h - 0.1)^1.5 carries the cell's discharge of 3: 0.1 + 1.5^(2/3), about
  // 1.41.
  const double rating_depth = 0.1 + std::pow(3.0 / 2.0, 1.0 / 1.5);
  // Where the outflow test fails, the border closes: no discharge, the cell's own depth of 2 and a
  // convective area of 1. Leaving means a positive discharge at the downstream end and a negative
  // one at the upstream end. A level becomes a depth by taking off the bed, 1.8 - 1 = 0.8. The 9s
  // mark values a condition must not use: the discharge condition reads the second value, 5, and
  // imposes it even against an entering flow.
  const std::vector<Row> table = {
      {"depth leaving downstream", 1, 2, 3, 0.5, 0, 3, 0.5, 4},
      {"depth entering downstream", 1, 2, -3, 0.5, 0, 0, 2, 1},
      {"depth at rest", 1, 2, 0, 0.5, 0, 0, 2, 1},
      {"depth leaving upstream", 11, 1, -3, 0.5, 0, -3, 0.5, 4},
      {"depth entering upstream", 11, 1, 3, 0.5, 0, 0, 2, 1},
      {"level", 2, 2, 3, 1.8, 0, 3, 0.8, 4},
      {"level 21", 21, 2, 3, 1.8, 0, 3, 0.8, 4},
      {"mobile dam level", 127, 2, 3, 1.8, 0, 3, 0.8, 4},
      {"rating", 51, 2, 3, 0, 0, 3, rating_depth, 4},
      {"discharge, element 2, no test", 3, 2, -3, 9, 5, 5, 2, 4},
      {"free", 5, 2, -3, 9, 9, -3, 2, 4},
      {"impervious", 99, 2, 3, 9, 9, 0, 2, 1},
      {"junction end", kConditionJunction, 2, 3, 9, 9, 3, 2, 4},
      // No level controller: the cell's state, its area dividing Q^2.
      {"controlled without controller", 8, 2, 3, 9, 9, 3, 2, 4},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    BorderReach r(1, 2.0);
    BORDER_1D_PURE_WATER& b = r.border(row.border);
    b.bc_type = row.condition;
    b.allocate_extra_values_border_fv_1d();
    b.bc_values()[0] = row.value1;
    b.bc_values()[1] = row.value2;
    const std::array<double, 3> rating = {2.0, 0.1, 1.5};
    // Filled for every row, though only the rating row's expected depth depends on them.
    std::copy(rating.begin(), rating.end(), b.bc_coefficients().begin());
    test::set_cell(r.cell(1), 1.0, 4.0, row.q_cell);
    b.dispatch_border_fv(4, 0);
    b.dispatch_fluxes_border_fv(4);
    EXPECT_DOUBLE_EQ(b.unknowns()[2].center_value, row.want_q);
    EXPECT_NEAR(b.extra_unknowns()[1].center_value, row.want_depth, 1e-12);
    EXPECT_DOUBLE_EQ(b.convective_area(), row.want_convective);
    // Closed borders are included: with a convective area of 1 their zero discharge gives a zero
    // flux, not 0 / 0.
    for (const double f : b.fluxes()) EXPECT_TRUE(std::isfinite(f));
  }
}

// The solve must find the area at which the cell's discharge of 3 has the target Froude number.
// With width 2 that is A^3 = 9 * 2 / (9.81 F^2), so a target of 1 gives an area of about 1.224.
TEST(PureWaterBorder, FroudeConditionReachesItsTarget) {
  for (const double target : {0.3, 1.0, 2.5}) {
    BorderReach r(1, 2.0);
    BORDER_1D_PURE_WATER& b = r.border(2);
    b.bc_type = kConditionFroude;
    b.bc_values()[0] = target;
    test::set_cell(r.cell(1), 1.0, 4.0, 3.0);
    b.dispatch_border_fv(4, 0);
    const double a = b.unknowns()[1].center_value;
    const double froude = (3.0 / a) / std::sqrt(9.81 * a / b.width);
    EXPECT_NEAR(froude, target, 1e-6) << target;
    EXPECT_DOUBLE_EQ(b.convective_area(), a);
    // The limiter scales a leaving discharge only; the outer kind then
    // recomputes the area of its Froude number and answers false.
    EXPECT_FALSE(b.limit_flux_border_1d_pw(0.5, -1.0));
    EXPECT_EQ(b.unknowns()[2].center_value, 3.0);
    // The reference now has the sign of the leaving discharge, so 3 is scaled by 0.5 to 1.5. The
    // answer is still false, unlike that of an inner border which scales.
    EXPECT_FALSE(b.limit_flux_border_1d_pw(0.5, 1.0));
    EXPECT_EQ(b.unknowns()[2].center_value, 1.5);
    const double v = 1.5 / (b.convective_area() * target);
    EXPECT_DOUBLE_EQ(b.unknowns()[1].center_value, v * v / 9.81);
  }
  // Entering water closes it.
  BorderReach r(1, 2.0);
  BORDER_1D_PURE_WATER& b = r.border(2);
  b.bc_type = kConditionFroude;
  b.bc_values()[0] = 1.0;
  test::set_cell(r.cell(1), 1.0, 4.0, -3.0);
  b.dispatch_border_fv(4, 0);
  EXPECT_EQ(b.unknowns()[2].center_value, 0.0);
  EXPECT_EQ(b.convective_area(), 1.0);
}

// A Froude condition no area meets, or met with a value that is not a
// number, raises naming the border and where the solve stopped instead of
// imposing the last area tried.
TEST(PureWaterBorder, FroudeConditionWithoutAnAreaRaises) {
  // The text in says is the reason the message must give: the solve ran out without meeting its
  // tolerance, or met a value that is not finite.
  struct Case {
    const char* what;
    double target;
    double area;  // of the inner cell, which leaves 3 m3/s
    const char* says;
  };
  const Case cases[] = {
      {"a Froude number of 0 needs an endless area", 0.0, 4.0, "did not converge"},
      {"no area has a negative Froude number", -1.0, 4.0, "did not converge"},
      {"a target that is not a number", test::kNaN, 4.0, "not finite"},
      {"an area that is not a number", 1.0, test::kNaN, "not finite"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BorderReach r(1, 2.0);
    BORDER_1D_PURE_WATER& b = r.border(2);
    b.bc_type = kConditionFroude;
    b.bc_values()[0] = k.target;
    // The discharge leaves, so the solve is reached; an entering one would only close the border.
    test::set_cell(r.cell(1), 1.0, k.area, 3.0);
    std::string message;
    try {
      b.dispatch_border_fv(4, 0);
    } catch (const Error& e) {
      message = e.what();
    }
    // An empty message means nothing was raised. The failure is recorded with the area imposed,
    // and continue lets the remaining cases run.
    if (message.empty()) {
      ADD_FAILURE() << "the border took the area " << b.unknowns()[1].center_value;
      continue;
    }
    // The message must name the routine, the border, the reason and the residual, so that a failed
    // run can be traced to its place in the network.
    for (const std::string& part : {std::string("solve_border_state_1d_pw"), b.describe_border(),
                                    std::string(k.says), std::string("residual")}) {
      EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
    }
  }
}

// The sign of the reference picks the way that is limited; its size does not enter. With -4 and a
// factor of 0.25, a reference of 1 changes nothing, while -2 gives -1, and the mass flux follows
// so that it agrees with the discharge.
TEST(PureWaterBorder, LimiterScalesOnlyTheWayOfItsReference) {
  BorderReach r;
  BORDER_1D_PURE_WATER& b = r.border(1);
  b.unknowns()[2].center_value = -4.0;
  EXPECT_FALSE(b.limit_flux_border_1d_pw(0.25, 1.0));
  EXPECT_EQ(b.unknowns()[2].center_value, -4.0);
  EXPECT_TRUE(b.limit_flux_border_1d_pw(0.25, -2.0));
  EXPECT_EQ(b.unknowns()[2].center_value, -1.0);
  EXPECT_EQ(b.fluxes()[0], -1.0);
}

TEST(PureWaterBorder, CreationByKindCopyAndSwapIn) {
  BorderReach r(3, 2.0);
  // Kinds 5 and 7 share a name but keep their own kind number. The numbers tried below, including
  // 19 and 21 on either side of 20, make no border and give null.
  const std::vector<std::pair<int, const char*>> kinds = {{1, "pure-water border"},
                                                          {3, "free pure-water border"},
                                                          {4, "impervious pure-water border"},
                                                          {5, "complex pure-water border"},
                                                          {6, "outer pure-water border"},
                                                          {7, "complex pure-water border"},
                                                          {20, "pure-water border"}};
  for (const auto& [kind, name] : kinds) {
    BORDER_1D_PURE_WATER* b = create_border_1d_for_bc_kind(r.net, static_cast<std::int8_t>(kind));
    ASSERT_NE(b, nullptr) << kind;
    EXPECT_EQ(b->border_kind_name(), name);
    EXPECT_EQ(b->kind, kind);
    EXPECT_EQ(b->mesh, &r.net);
  }
  for (const int kind : {0, 2, 8, 12, 19, 21}) {
    EXPECT_EQ(create_border_1d_for_bc_kind(r.net, static_cast<std::int8_t>(kind)), nullptr) << kind;
  }

  // A copy takes the state and the cells, and the original as its twin; a
  // complex copy makes an impervious and a free component, a mobile dam
  // two outer ones with their condition values.
  BORDER_1D_PURE_WATER& o = r.border(1);
  test::set_cell(r.cell(1), 1.0, 2.0, 3.0);
  test::set_cell(r.cell(2), 0.5, 6.0, 1.0);
  // The original is evaluated before it is copied, so that the copy has distinct values to take
  // over: fluxes 3, 4.5, 6, 36 and 3.5.
  o.dispatch_border_fv(4, 0);
  o.dispatch_fluxes_border_fv(4);
  BORDER_1D_PURE_WATER* complex = create_border_1d_for_bc_kind(r.net, kBorderComposite);
  complex->copy_border_1d_pw(o);
  EXPECT_EQ(complex->linked_border_3, &o);
  EXPECT_EQ(complex->upstream_node, o.upstream_node);
  // The copy takes the state but not the kind, which stays the one it was created with.
  EXPECT_EQ(complex->kind, kBorderComposite);
  for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(complex->fluxes()[k], o.fluxes()[k]);
  EXPECT_EQ(complex->unknowns()[2].left_value, o.unknowns()[2].left_value);
  ASSERT_NE(complex->linked_border_1, nullptr);
  ASSERT_NE(complex->linked_border_2, nullptr);
  EXPECT_EQ(complex->linked_border_1->kind, kBorderWetSide);
  EXPECT_EQ(complex->linked_border_2->kind, kBorderPointedTo);
  EXPECT_EQ(dynamic_cast<BORDER_1D_PURE_WATER&>(*complex->linked_border_1).parent_border, complex);
  BORDER_1D_PURE_WATER* dam = create_border_1d_for_bc_kind(r.net, kBorderSplit);
  dam->copy_border_1d_pw(o);
  for (BORDER_FV_1D* c : {dam->linked_border_1, dam->linked_border_2}) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, kBorderWithCondition);
    EXPECT_EQ(c->bc_values().size(), 3U);
  }

  // Swap-in: the twin takes its place between the cells and in the
  // averaged borders.
  r.net.averaged_borders.add_border_to_average_list_1d_fv(&o, kAverageFluxes);
  r.net.computed_borders.add_border_to_counted_list_1d_fv(&o);
  o.convert_mobile_structure_border_fv(kBorderWetSide);
  BORDER_FV_1D* made = r.net.computed_borders.elements[0];
  ASSERT_NE(made, &o);
  EXPECT_EQ(made->kind, kBorderWetSide);
  // The third link leads from the twin to the original; the way back below depends on it.
  EXPECT_EQ(made->linked_border_3, &o);
  EXPECT_EQ(r.net.averaged_borders.elements[0], made);
  // Going back puts the original between its cells again and into its old place in the averaged
  // list.
  made->copy_state_to_linked_border_fv();
  EXPECT_EQ(r.cell(1).downstream_border, &o);
  EXPECT_EQ(r.cell(2).upstream_border, &o);
  EXPECT_EQ(r.net.averaged_borders.elements[0], &o);
}

// A level read from its series at the step's start in the first stage, at
// its end in later ones.
TEST(PureWaterBorder, ConditionSeriesFollowTheStage) {
  BorderReach r(1, 2.0);
  BORDER_1D_PURE_WATER& b = r.border(2);
  b.bc_type = kConditionLevel;
  auto series = std::make_unique<TABULAR_VALUES>();
  series->allocate_tabular_values(2, 2);
  // The first column is the time and the second the level, so the level at time t is 1 + t / 10.
  series->values(1, 1) = 0.0;
  series->values(1, 2) = 1.0;
  series->values(2, 1) = 10.0;
  series->values(2, 2) = 2.0;
  series->sort_rows_tabular_values();
  b.extras().bc_series = std::move(series);
  r.net.current_time = 4.0;
  r.net.dt = 2.0;
  // Stage 1 reads time 4, a level of 1.4; stage 2 reads 4 + 2 = 6, a level of 1.6. Over a bed of 1
  // the depths are 0.4 and 0.6.
  for (const auto& [stage, depth] : std::vector<std::pair<int, double>>{{1, 0.4}, {2, 0.6}}) {
    r.net.current_stage = stage;
    test::set_cell(r.cell(1), 1.0, 4.0, 3.0);
    b.dispatch_border_fv(4, 0);
    EXPECT_NEAR(b.bc_values()[0], 1.0 + depth, 1e-12) << stage;
    EXPECT_NEAR(b.extra_unknowns()[1].center_value, depth, 1e-12) << stage;
  }
}

// A condition over a tabulated cell gets its own copy of the cell's table,
// once; an inner border none.
TEST(PureWaterBorder, ConditionBordersCopyTheCellTable) {
  BorderReach r(2, 2.0);
  TABULAR_VALUES& table = r.net.new_section_table_1d_fv();
  table.allocate_tabular_values(2, 3);
  table.values(2, 1) = 1.0;
  table.values(2, 2) = 3.0;
  table.values(2, 3) = 5.0;
  r.cell(1).section_table = &table;
  BORDER_1D_PURE_WATER& end = r.border(2);  // upstream end of cell 1
  end.bc_type = kConditionDepth;
  end.allocate_tabular_relation_border_fv();
  TABULAR_VALUES* copy = end.tabular_relations()[0].first_relation.get();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &table);
  EXPECT_EQ(copy->values(2, 3), 5.0);
  // Changing the cell's table shows that the copy holds its own values, and the second call shows
  // that an existing copy is kept, not refreshed: it still reads 5.
  table.values(2, 3) = 6.0;
  end.allocate_tabular_relation_border_fv();
  EXPECT_EQ(end.tabular_relations()[0].first_relation.get(), copy);
  EXPECT_EQ(copy->values(2, 3), 5.0);
  BORDER_1D_PURE_WATER& inner = r.border(1);
  inner.allocate_tabular_relation_border_fv();
  // The relation object exists here too, but with no rows. The inner border instead carries the
  // matching section value of each of its cells, left from cell 1 and right from cell 2.
  EXPECT_EQ(inner.tabular_relations()[0].first_relation->values.rows(), 0);
  EXPECT_EQ(inner.extra_unknowns()[3].left_value, r.cell(1).section_values()[3]);
  EXPECT_EQ(inner.extra_unknowns()[3].right_value, r.cell(2).section_values()[3]);
}

// Two wet cells put the border in the computed list at position 1 and turn its kind back to
// ordinary. Exactly one wet cell makes it a front border, and two dry ones put it in neither list;
// in both cases the kind stays and the position is 0, meaning not listed.
TEST(PureWaterBorder, RegistrationByWetCells) {
  for (const auto& [up, down] : std::vector<std::pair<bool, bool>>{
           {true, true}, {true, false}, {false, true}, {false, false}}) {
    BorderReach r;
    BORDER_1D_PURE_WATER& b = r.border(1);
    b.kind = kBorderWetted;
    r.cell(1).wet = up;
    r.cell(2).wet = down;
    b.register_border_in_lists_border_fv();
    EXPECT_EQ(r.net.computed_borders.count, up && down ? 1 : 0);
    EXPECT_EQ(b.computed_position, up && down ? 1 : 0);
    EXPECT_EQ(b.kind, up && down ? kBorderOrdinary : kBorderWetted);
    EXPECT_EQ(r.net.front_borders.count, up != down ? 1 : 0);
  }
}

}  // namespace
}  // namespace vorozo
