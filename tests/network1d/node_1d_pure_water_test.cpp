#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "network1d/node_1d_pure_water.hpp"
#include "numerics/circular_conduit.hpp"
#include "support/pure_water_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A pure-water cell that records which of its operations the selectors
// reach, in order.
class RecordingCell final : public NODE_1D_PURE_WATER {
 public:
  std::vector<std::string> calls;
  void friction_term_node_1d_pw() override { calls.emplace_back("term"); }
  void friction_slope_node_1d_pw() override { calls.emplace_back("slope"); }
  void continuity_rhs_node_1d_pw() override { calls.emplace_back("continuity"); }
  void source_rhs_node_1d_pw() override { calls.emplace_back("sources"); }
  void momentum_rhs_node_1d_pw() override { calls.emplace_back("momentum"); }
  void update_area_node_1d_pw() override { calls.emplace_back("area"); }
  void update_discharge_node_1d_pw() override { calls.emplace_back("discharge"); }
  void relax_area_node_1d_pw() override { calls.emplace_back("relax"); }
};

struct PureWaterReach {
  test::TestNetwork net;
  explicit PureWaterReach(std::int32_t n = 3, double width = 2.0) {
    net.dt = 0.1;
    test::make_pure_water_reach(net, n, width);
  }
  NODE_1D_PURE_WATER& cell(std::int32_t k) { return test::cell_of(net, k); }
  BORDER_1D_PURE_WATER& border(std::int32_t k) { return test::border_of(net, k); }
};

TEST(PureWaterCell, SelectorsReachTheirOperations) {
  test::TestNetwork net;
  test::make_pure_water_reach<RecordingCell>(net, 1, 1.0);
  auto& cell = test::cell_of<RecordingCell>(net, 1);
  using Calls = std::vector<std::string>;
  struct Row {
    int selector;
    Calls friction, rhs, update;
  };
  const std::vector<Row> table = {
      {0, {}, {}, {}},
      {1, {"term"}, {"continuity", "momentum"}, {"area", "discharge"}},
      {2, {}, {"continuity"}, {"area"}},
      {3, {"slope"}, {"momentum"}, {"discharge"}},
      {4, {}, {}, {}},
      {5, {}, {"sources"}, {"area"}},
      {6, {}, {"momentum"}, {"relax"}},
      {7, {}, {}, {}},
  };
  for (const Row& row : table) {
    const auto s = static_cast<std::int8_t>(row.selector);
    cell.calls.clear();
    cell.dispatch_friction_node_1d_pw(s);
    EXPECT_EQ(cell.calls, row.friction) << "friction selector " << row.selector;
    cell.calls.clear();
    cell.dispatch_rhs_node_1d_pw(s);
    EXPECT_EQ(cell.calls, row.rhs) << "right-hand-side selector " << row.selector;
    cell.calls.clear();
    cell.dispatch_update_node_1d_pw(s);
    EXPECT_EQ(cell.calls, row.update) << "update selector " << row.selector;
  }
}

// Manning, Bazin and the two Darcy laws against their formulas on random
// wet rectangular cells, as a coefficient (times u) and as a signed slope
// (times u^2).
TEST(PureWaterCell, FrictionLawsFollowTheirFormulas) {
  PureWaterReach r(1, 1.0);
  NODE_1D_PURE_WATER& c = r.cell(1);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> width(0.5, 20.0), area(0.01, 50.0), flow(-80.0, 80.0),
      rough(0.01, 0.2);
  for (int trial = 0; trial < 200; ++trial) {
    const double b = width(random), a = area(random), q = flow(random), k = rough(random) / 10.0;
    *c.section_values()[3] = b;
    test::set_cell(c, 0.0, a, q);
    c.auxiliary_values()[0] = k;
    const double p = b + 2.0 * a / b;
    const double rh = a / p;
    const double u = std::abs(q) / a;
    const double d = 4.0 * rh;
    const double re = u * d / 1e-6;
    struct Law {
      std::int8_t code;
      double coefficient;  // s2 / u
    };
    const double bazin_c = 87.0 / (1.0 + k / std::sqrt(rh));
    const Law laws[] = {
        {kFrictionManning, k * k / std::pow(rh, 4.0 / 3.0)},
        {kFrictionBazin, 1.0 / (bazin_c * bazin_c * rh)},
        {kFrictionColebrook, friction_factor_regimes_checked(k / d, re) / d / 19.62},
        {kFrictionBarrBathurst, friction_factor_regimes(k / d, re) / d / 19.62},
    };
    for (const Law& law : laws) {
      r.net.friction_law = law.code;
      c.friction_term_node_1d_pw();
      EXPECT_NEAR(c.source()[1], law.coefficient * u, 1e-12 * law.coefficient * u)
          << "law " << int(law.code) << " trial " << trial;
      c.friction_slope_node_1d_pw();
      const double slope = law.coefficient * u * u * (q < 0.0 ? -1.0 : 1.0);
      EXPECT_NEAR(c.source()[1], slope, 1e-12 * std::abs(slope))
          << "law " << int(law.code) << " trial " << trial;
    }
  }
  // No area: no friction; a law outside 1..4 keeps s2, the slope its sign;
  // Q = 0 takes the sign +.
  test::set_cell(c, 0.0, 0.0, 1.0);
  c.source()[1] = 5.0;
  r.net.friction_law = kFrictionManning;
  c.friction_term_node_1d_pw();
  EXPECT_EQ(c.source()[1], 0.0);
  test::set_cell(c, 0.0, 2.0, -1.0);
  r.net.friction_law = 6;
  c.source()[1] = 5.0;
  c.friction_term_node_1d_pw();  // the term starts from 0
  EXPECT_EQ(c.source()[1], 0.0);
  c.source()[1] = 5.0;
  c.friction_slope_node_1d_pw();
  EXPECT_EQ(c.source()[1], -5.0);
  r.net.friction_law = kFrictionManning;
  test::set_cell(c, 0.0, 2.0, 0.0);
  c.source()[1] = -1.0;
  c.friction_slope_node_1d_pw();
  EXPECT_EQ(c.source()[1], 0.0);
  EXPECT_FALSE(std::signbit(c.source()[1]));
}

// Nearly uniform flow: the borders' areas differ by little, and the mean
// area of the pressure term must not lose its digits to that difference
// (a quotient of the differences of the areas and of their squares keeps
// only those of the difference).
TEST(PureWaterCell, MomentumKeepsItsDigitsInNearlyUniformFlow) {
  PureWaterReach r(3, 10.0);
  NODE_1D_PURE_WATER& c = r.cell(2);
  c.length = 10.0;
  test::set_cell(c, 0.0, 3.7, 6.0);
  const auto put = [](BORDER_1D_PURE_WATER& b, double area, double level) {
    const std::array<double, 5> f{6.0, 36.0 / area, area, area * area, level};
    std::copy(f.begin(), f.end(), b.fluxes().begin());
    b.unknowns()[1].center_value = area;
  };
  for (const double gap : {1e-13, 1e-12, 1e-10, 1e-8, 1e-6}) {
    SCOPED_TRACE(gap);
    const double up = 3.7;
    const double down = 3.7 + gap;
    put(r.border(1), up, 10.05);
    put(r.border(2), down, 10.0);
    c.source()[0] = c.source()[2] = 0.0;
    c.momentum_rhs_node_1d_pw();
    const double mean = 0.5 * (up + down);
    const double expected = -((36.0 / down - 36.0 / up) + 9.81 * mean * (10.0 - 10.05)) / 10.0;
    EXPECT_NEAR(c.rhs()[1], expected, 1e-14 * std::abs(expected));
  }
}

// Hand-worked momentum balances: border fluxes F2, F3, F4, F5 and the
// areas the borders hold give rhs(2) = -[dF2 + g Abar dF5] / L + (Q/A)(s1
// + s3), Abar the mean of the borders' areas F3 (the difference of their
// squares F4 over that of the areas).
TEST(PureWaterCell, MomentumAndContinuityOnHandWorkedCells) {
  PureWaterReach r(3, 2.0);
  NODE_1D_PURE_WATER& c = r.cell(2);
  c.length = 2.0;
  test::set_cell(c, 0.0, 4.0, 2.0);
  const auto put = [](BORDER_1D_PURE_WATER& b, std::array<double, 5> f, double area) {
    std::copy(f.begin(), f.end(), b.fluxes().begin());
    b.unknowns()[1].center_value = area;
  };
  // Upstream border 1, downstream border 2.
  put(r.border(1), {3.0, 1.0, 2.0, 4.0, 10.0}, 2.0);
  put(r.border(2), {1.0, 2.5, 3.0, 9.0, 9.5}, 3.0);
  c.source()[0] = 0.5;
  c.source()[1] = 0.1;
  c.source()[2] = -0.25;
  c.continuity_rhs_node_1d_pw();
  EXPECT_DOUBLE_EQ(c.rhs()[0], 0.5 - 0.25 - (1.0 - 3.0) / 2.0);
  c.momentum_rhs_node_1d_pw();
  // Abar = 0.5 (9 - 4) / (3 - 2) = 2.5.
  EXPECT_DOUBLE_EQ(c.rhs()[1], -((2.5 - 1.0) + 9.81 * 2.5 * (9.5 - 10.0)) / 2.0 + 0.5 * 0.25);
  // The sources are read, not changed: asked again, the same answer.
  EXPECT_EQ(c.source()[1], 0.1);
  const double once = c.rhs()[1];
  c.momentum_rhs_node_1d_pw();
  EXPECT_EQ(c.rhs()[1], once);
  // The update after both applies g s2 once.
  c.update_discharge_node_1d_pw();
  EXPECT_DOUBLE_EQ(c.unknowns()[2].estimation, (2.0 + 0.1 * once) / (1.0 + 0.1 * 9.81 * 0.1));
  c.unknowns()[2].estimation = 2.0;
  // Areas within 1e-14: still the mean of the areas.
  put(r.border(1), {3.0, 1.0, 2.0, 4.0, 10.0}, 2.0);
  put(r.border(2), {1.0, 2.5, 2.0 + 5e-15, 4.0 + 2e-14, 9.5}, 2.0 + 5e-15);
  c.source()[0] = 0.0;
  c.source()[2] = 0.0;
  c.momentum_rhs_node_1d_pw();
  EXPECT_DOUBLE_EQ(c.rhs()[1], -((2.5 - 1.0) + 9.81 * (2.0 + 2.5e-15) * (9.5 - 10.0)) / 2.0);

  // A dry cell fed by a source: no velocity, a finite update.
  test::set_cell(c, 0.0, 0.0, 0.0);
  c.source()[0] = 0.3;
  c.source()[1] = 0.0;
  c.dispatch_rhs_node_1d_pw(1);
  c.dispatch_update_node_1d_pw(1);
  EXPECT_TRUE(std::isfinite(c.unknowns()[2].estimation));
  EXPECT_DOUBLE_EQ(c.unknowns()[1].estimation, 0.1 * (0.3 - (1.0 - 3.0) / 2.0));

  // The updates: area explicit, discharge semi-implicit, relaxation.
  test::set_cell(c, 0.0, 4.0, 2.0);
  c.rhs()[0] = 1.5;
  c.rhs()[1] = -3.0;
  c.source()[1] = 2.0;
  c.update_area_node_1d_pw();
  c.update_discharge_node_1d_pw();
  EXPECT_DOUBLE_EQ(c.unknowns()[1].estimation, 4.0 + 0.1 * 1.5);
  EXPECT_DOUBLE_EQ(c.unknowns()[2].estimation, (2.0 - 0.3) / (1.0 + 0.1 * 9.81 * 2.0));
  for (const double q : {2.0, 0.0, -2.0}) {
    test::set_cell(c, 0.0, 4.0, q);
    c.relax_area_node_1d_pw();
    const double sigma = q < 0.0 ? -1.0 : 1.0;
    EXPECT_DOUBLE_EQ(c.unknowns()[1].estimation, 4.0 - sigma * 0.1 * (-3.0 - 9.81 * 2.0 * 4.0))
        << q;
    EXPECT_EQ(c.unknowns()[2].estimation, q);
  }
}

TEST(PureWaterCell, NormalDepthAgreesWithBrentq) {
  PureWaterReach r(3, 1.0);
  NODE_1D_PURE_WATER& c = r.cell(2);
  r.net.friction_law = kFrictionManning;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> width(1.0, 30.0), flow(0.5, 200.0), n(0.015, 0.06),
      slope(1e-4, 1e-2);
  std::ostringstream cases;
  std::vector<double> got;
  for (int t = 0; t < 30; ++t) {
    const double b = width(random), q = flow(random), rough = n(random), s0 = slope(random);
    *c.section_values()[3] = b;
    c.auxiliary_values()[0] = rough;
    r.border(1).unknowns()[0].center_value = 10.0;
    r.border(2).unknowns()[0].center_value = 10.0 - s0 * c.length;
    test::set_cell(c, 0.0, b * 1.0, q);
    got.push_back(c.solve_depth_node_1d_pw());
    cases << rough << " " << b << " " << q << " " << s0 << "\n";
  }
  test::TempDir dir;
  test::write_file(dir / "in", cases.str());
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-scipy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/normal_depth_oracle.py",
                  dir / "in", dir / "out"},
                 "python3-scipy");
  std::istringstream out(test::read_file(dir / "out"));
  for (std::size_t t = 0; t < got.size(); ++t) {
    double want = 0.0;
    ASSERT_TRUE(out >> want);
    EXPECT_NEAR(got[t], want, 1e-5 * (1.0 + want)) << "case " << t;
  }
}

TEST(PureWaterCell, CriticalDepthAndNewtonAtRest) {
  PureWaterReach r(3, 1.0);
  NODE_1D_PURE_WATER& c = r.cell(2);
  for (const auto& [b, q] :
       std::vector<std::pair<double, double>>{{1.0, 1.0}, {5.0, 40.0}, {20.0, -3.0}}) {
    *c.section_values()[3] = b;
    test::set_cell(c, 0.0, b * 0.7, q);
    const double want = std::cbrt(q * q / (9.81 * b * b));
    EXPECT_NEAR(c.solve_froude_depth_node_1d_pw(), want, 1e-6 * (1.0 + want)) << b << " " << q;
  }
  // At rest neither loop has a direction: both end, on a finite depth.
  r.border(1).unknowns()[0].center_value = 1.0;
  r.border(2).unknowns()[0].center_value = 0.0;
  c.auxiliary_values()[0] = 0.03;
  test::set_cell(c, 0.0, 2.0, 0.0);
  EXPECT_DOUBLE_EQ(c.solve_depth_node_1d_pw(), 2.0 / *c.section_values()[3]);
  test::set_cell(c, 0.0, 2.0, 0.0);
  EXPECT_DOUBLE_EQ(c.solve_froude_depth_node_1d_pw(), 2.0 / *c.section_values()[3]);
}

// A solve that ends without its depth (no root, an input that is not a
// number, a root the tolerance cannot resolve) raises, naming the solve,
// the cell and where it stopped, instead of handing back the last area.
TEST(PureWaterCell, DepthSolvesWithoutADepthRaise) {
  struct Case {
    const char* what;
    bool normal;      // the normal depth, else the critical depth
    double bed_down;  // the upstream border's bed is at 1 m
    double area;
    double discharge;
    double width;
    const char* says;
  };
  const Case cases[] = {
      {"a flat bed has no normal depth", true, 1.0, 2.0, 10.0, 2.0, "did not converge"},
      {"an area that is not a number", true, 0.0, test::kNaN, 10.0, 2.0, "not finite"},
      {"a discharge that is not a number", true, 0.0, 2.0, test::kNaN, 2.0, "not finite"},
      {"a bed that is not a number", true, test::kNaN, 2.0, 10.0, 2.0, "not finite"},
      {"a critical area beyond the tolerance's reach", false, 0.0, 1e11, 1e17, 1.0,
       "did not converge"},
      {"a discharge that is not a number", false, 0.0, 2.0, test::kNaN, 2.0, "not finite"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PureWaterReach r(3, 1.0);
    NODE_1D_PURE_WATER& c = r.cell(2);
    r.net.friction_law = kFrictionManning;
    c.auxiliary_values()[0] = 0.03;
    c.upstream_border->unknowns()[0].center_value = 1.0;
    c.downstream_border->unknowns()[0].center_value = k.bed_down;
    *c.section_values()[3] = k.width;
    test::set_cell(c, 0.0, k.area, k.discharge);
    const char* operation = k.normal ? "solve_depth_node_1d_pw" : "solve_froude_depth_node_1d_pw";
    std::string message;
    double depth = 0.0;
    try {
      depth = k.normal ? c.solve_depth_node_1d_pw() : c.solve_froude_depth_node_1d_pw();
    } catch (const Error& e) {
      message = e.what();
    }
    if (message.empty()) {
      ADD_FAILURE() << operation << " gave the depth " << depth;
      continue;
    }
    for (const std::string& part : {std::string(operation), c.describe_cell(), std::string(k.says),
                                    std::string("residual")}) {
      EXPECT_NE(message.find(part), std::string::npos) << part << " in: " << message;
    }
  }
}

TEST(PureWaterCell, DryTestsVelocityCelerityAndLimiter) {
  PureWaterReach r(1, 2.0);
  NODE_1D_PURE_WATER& c = r.cell(1);
  // 9e-11 is dry, 1e-10 wet, on the level asked only.
  test::set_cell(c, 0.0, 9e-11, 0.0);
  EXPECT_TRUE(c.is_dry_node_1d_pw(kLevelStart));
  EXPECT_FALSE(c.is_dry_node_1d_pw(4));
  c.unknowns()[1].previous_value = 1e-10;
  EXPECT_FALSE(c.is_dry_node_1d_pw(kLevelStart));
  EXPECT_TRUE(c.is_dry_node_1d_pw(kLevelCurrent));

  // Wet: listed once by check_wet; dry: reset with its start level zeroed.
  test::set_cell(c, 1.0, 3.0, 1.0);
  c.check_wet_node_1d_pw();
  EXPECT_TRUE(c.counted && c.wet);
  EXPECT_EQ(c.list_index, 1);
  EXPECT_EQ(r.net.computed_nodes.count, 1);
  EXPECT_FALSE(c.check_dry_node_1d_pw());
  c.unknowns()[1].previous_value = 0.0;
  c.unknowns()[2].previous_value = 4.0;
  EXPECT_TRUE(c.check_dry_node_1d_pw());
  EXPECT_FALSE(c.counted || c.wet);
  EXPECT_EQ(c.list_index, 0);
  EXPECT_EQ(c.unknowns()[2].previous_value, 0.0);
  EXPECT_EQ(c.unknowns()[0].previous_value, 1.0);
  EXPECT_EQ(*c.section_values()[1], 0.0);
  EXPECT_FALSE(c.test_dry_node_1d_pw());

  // Velocity of an empty cell; celerity in both modes.
  double u = -1.0, h = -1.0;
  test::set_cell(c, 0.0, 0.0, 3.0);
  c.velocity_node_1d_pw(kLevelCurrent, u, h);
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(h, 1e-200);
  test::set_cell(c, 0.0, 4.0, -6.0);
  EXPECT_DOUBLE_EQ(c.celerity_node_1d_pw(), 1.5 + std::sqrt(9.81 * 2.0));
  r.net.step_mode = StepMode::steady_relaxation;
  EXPECT_DOUBLE_EQ(c.celerity_node_1d_pw(), std::abs(9.81 * 2.0 - 2.25));
  EXPECT_DOUBLE_EQ(c.celerity, std::abs(9.81 * 2.0 - 2.25));

  // Froude limiter: at the maximum unchanged, at twice it halved.
  const double fr1 = 3.0 / std::sqrt(9.81 * 2.0);  // u = 3, h = 2
  r.net.max_froude = fr1;
  test::set_cell(c, 0.0, 4.0, 12.0);
  c.limit_froude_node_1d_pw(kLevelStart);
  EXPECT_EQ(c.unknowns()[2].previous_value, 12.0);
  r.net.max_froude = fr1 / 2.0;
  c.limit_froude_node_1d_pw(kLevelStart);
  EXPECT_DOUBLE_EQ(c.unknowns()[2].previous_value, 6.0);
  // Each level by its own velocity: the level asked at Froude 2 max is
  // halved, the others (at a third of it) are left.
  r.net.max_froude = fr1;
  for (const std::int8_t level : {kLevelStart, kLevelCurrent, kLevelAccumulated}) {
    SCOPED_TRACE(static_cast<int>(level));
    test::set_cell(c, 0.0, 4.0, 4.0);
    *level_value(c.unknowns()[2], level) = 24.0;
    c.compute_section_node_1d_fv(level);
    c.velocity_node_1d_pw(level, u, h);
    EXPECT_DOUBLE_EQ(u, 6.0);
    EXPECT_DOUBLE_EQ(h, 2.0);
    c.limit_froude_node_1d_pw(level);
    for (const std::int8_t other : {kLevelStart, kLevelCurrent, kLevelAccumulated}) {
      EXPECT_DOUBLE_EQ(*level_value(c.unknowns()[2], other), other == level ? 12.0 : 4.0);
    }
  }
  test::set_cell(c, 0.0, 5e-11, 12.0);
  c.limit_froude_node_1d_pw(kLevelAccumulated);
  EXPECT_EQ(c.unknowns()[2].next_value, 0.0);
  EXPECT_EQ(c.unknowns()[1].next_value, 0.0);
}

TEST(PureWaterCell, PositivityAndRungeKuttaWeights) {
  PureWaterReach r(3, 2.0);
  NODE_1D_PURE_WATER& c = r.cell(2);
  c.length = 4.0;
  test::set_cell(c, 0.0, -0.5, 0.0);
  r.border(1).fluxes()[0] = -1.0;  // leaves upstream
  r.border(2).fluxes()[0] = 3.0;   // leaves downstream
  double f = 0.0;
  // c = 4: A_new / (c dt / L) + 1 = -0.5 / 0.1 + 1.
  EXPECT_TRUE(c.check_positivity_node_1d_pw(f, false));
  EXPECT_DOUBLE_EQ(f, -4.0);
  c.source()[2] = -4.0;
  EXPECT_TRUE(c.check_positivity_node_1d_pw(f, true));
  EXPECT_DOUBLE_EQ(f, -0.5 / (8.0 * 0.1 / 4.0) + 1.0);
  // Nothing leaves: factor 1, false.
  r.border(1).fluxes()[0] = 1.0;
  r.border(2).fluxes()[0] = -1.0;
  EXPECT_FALSE(c.check_positivity_node_1d_pw(f, false));
  EXPECT_EQ(f, 1.0);

  // Three stages make the weighted sum; one stage the value itself.
  r.net.rk_coefficients = {-0.432, 0.82, 0.612};
  test::set_cell(c, 0.0, 0.0, 0.0);
  const double stage_area[] = {1.0, 2.0, 4.0};
  for (int s = 1; s <= 3; ++s) {
    r.net.current_stage = s;
    c.unknowns()[1].estimation = stage_area[s - 1];
    c.unknowns()[2].estimation = -stage_area[s - 1];
    c.accumulate_rk_stage_node_1d_pw();
  }
  const double sum = -0.432 * 1.0 + 0.82 * 2.0 + 0.612 * 4.0;
  EXPECT_DOUBLE_EQ(c.unknowns()[1].next_value, sum);
  EXPECT_DOUBLE_EQ(c.unknowns()[2].next_value, -sum);
  r.net.rk_coefficients = {1.0};
  r.net.current_stage = 1;
  test::set_cell(c, 0.0, 0.0, 0.0);
  c.unknowns()[1].estimation = 7.0;
  c.accumulate_rk_stage_node_1d_pw();
  EXPECT_EQ(c.unknowns()[1].next_value, 7.0);
}

}  // namespace
}  // namespace vorozo
