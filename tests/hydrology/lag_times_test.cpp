#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "catchment_fixture.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {
namespace {

constexpr double kDx = 25.0;
constexpr double kCellArea = kDx * kDx;

// A river of the cells (2..n, 1) flowing west, its outlet (2, 1) draining
// into the border cell (1, 1); above each river cell (i, 2) a hillslope
// cell draining into it. Elevations rise with i and from row 1 to row 2,
// so the elevation orders take every cell after its downstream cell.
struct LagCatchment {
  test::HandMadeCatchment c;
  int n;

  LagCatchment(int cells, double river_slope, double hill_slope)
      : c(
            cells, 2, kDx, kDx,
            [](int i, int j) { return i == 1 ? (j == 1 ? 10 : 0) : (j == 1 ? 2 : 1); },
            [=](int, int j) { return j == 1 ? river_slope : hill_slope; }),
        n(cells) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= 2; ++j) {
        NODE_2D_FD_BASIN& p = c.at(i, j);
        p.real_values()[0] = i + 100.0 * (j - 1);
        p.real_values()[4] = 0.01 * (n + 1 - i) + 0.001 * j;
        p.set_downstream(j == 2 ? &c.at(i, 1) : (i > 1 ? &c.at(i - 1, 1) : nullptr));
      }
    }
    c.grid->size_landuse_areas(6);
    SUB_BASIN& s = c.set;
    s.outlet_node = &c.at(2, 1);
    s.cell_dx = s.cell_dy = kDx;
    s.river_slope_min = s.river_slope_max = river_slope;
    s.basin_slope_min = s.basin_slope_max = hill_slope;
    s.river_froude_min = 0.1;
    s.river_froude_max = 2.0;
    s.basin_froude_min = 0.5;
    s.basin_froude_max = 5.0;
    s.reference_discharge = 100.0;
    s.downstream_depth = 1.5;
    s.celerity_method = 3;
    s.compute_total_area_sub_basin();
    s.sort_nodes_by_elevation_sub_basin();
  }
  double& lag(int i, int j) const { return c.at(i, j).real_values()[6]; }
  void set_landuse(int i, int j, const std::vector<double>& areas) const {
    const std::span<double> to = c.at(i, j).landuse_areas();
    ASSERT_EQ(areas.size(), to.size());
    std::copy(areas.begin(), areas.end(), to.begin());
  }
  void run_rivers() { c.set.SUB_BASIN::compute_river_lag_times_sub_basin(); }
  void run_hills() { c.set.SUB_BASIN::compute_basin_lag_times_sub_basin(); }
};

void expect_relative(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::abs(expected)) << what;
}

TEST(LagTimes, RiverCellsCrossAtTheVelocityOfTheirSlopeClass) {
  struct Case {
    std::int8_t method;
    double slope;
    double velocity;
  };
  for (const Case& k : std::vector<Case>{{2, 0.05, 0.65},
                                         {3, 0.05, 0.65},
                                         {3, 0.02, 0.55},
                                         {3, 0.04, 0.65},
                                         {2, 0.10, 0.75},
                                         {3, 0.16, 0.85},
                                         {3, 0.20, 0.85}}) {
    SCOPED_TRACE(testing::Message() << "method " << int{k.method} << ", slope " << k.slope);
    LagCatchment lc(4, k.slope, 0.1);
    lc.c.set.celerity_method = k.method;
    lc.run_rivers();
    // 25 / 0.65 = 38.46 s a cell at 5 %.
    expect_relative(lc.lag(2, 1), kDx / k.velocity, "outlet");
    expect_relative(lc.lag(4, 1) - lc.lag(3, 1), kDx / k.velocity, "upstream cell");
  }
}

TEST(LagTimes, AForcedExchangeCrossesItsStraightLineWithTheTablesAndDxWithFroude) {
  // (6, 1) is the upstream end of a forced exchange to the outlet, 100 m
  // away; with a cell of 25 m only the tables see the 100 m.
  for (const std::int8_t method : {std::int8_t{1}, std::int8_t{3}}) {
    SCOPED_TRACE(testing::Message() << "method " << int{method});
    LagCatchment lc(6, 0.2, 0.1);
    lc.c.at(6, 1).kind = forced_upstream_kind;
    lc.c.at(6, 1).set_downstream(&lc.c.at(2, 1));
    lc.c.set.celerity_method = method;
    lc.run_rivers();
    if (method == 3) {
      expect_relative(lc.lag(6, 1) - lc.lag(2, 1), 100.0 / 0.85, "forced, table");
    } else {
      // Equal slope bounds: every river cell at the lower Froude bound.
      const SUB_BASIN& s = lc.c.set;
      const double f = s.river_froude_min;
      const double o =
          std::pow(f, 2.0 / 3.0) * s.downstream_depth / std::cbrt(lc.c.at(2, 1).real_values()[4]);
      const double h = std::cbrt(lc.c.at(6, 1).real_values()[4]) * o / std::pow(f, 2.0 / 3.0);
      expect_relative(lc.lag(6, 1) - lc.lag(2, 1), kDx / (f * std::sqrt(9.81 * h)),
                      "forced, Froude");
      EXPECT_EQ(s.outlet_froude, f);
    }
  }
}

TEST(LagTimes, HillslopeVelocitiesComeFromTheLandUseOfTheCell) {
  struct Case {
    std::int8_t method;
    double slope;
    std::vector<double> areas;  // classes 1..6, m²
    double velocity;            // m/s
  };
  const double half = kCellArea / 2;
  const double v_floor = (1.0 - (4.0 - static_cast<double>(0.1F)) * 0.25) * 1.5 * 0.3048;
  const std::vector<Case> cases{
      {2, 0.02, {kCellArea, 0, 0, 0, 0, 0}, 0.2286},
      {2, 0.06, {kCellArea, 0, 0, 0, 0, 0}, 0.6096},
      {2, 0.0, {kCellArea, 0, 0, 0, 0, 0}, v_floor},  // 0.0114: the 0.1 % floor
      {2, 0.05, {0, 0, 0, 0, kCellArea, 0}, 0.65},    // class 5 takes the slope classes
      {3, 0.05, {half, 0, half, 0, 0, 0}, (0.2 + 0.45) / 2},
      {3, 0.05, {0, 0, 0, 0, 0, 0}, 0.0},  // no land use: no velocity
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "method " << int{k.method} << ", slope " << k.slope
                                    << ", velocity " << k.velocity);
    LagCatchment lc(3, 0.05, k.slope);
    lc.c.set.celerity_method = k.method;
    lc.set_landuse(3, 2, k.areas);
    lc.run_rivers();
    lc.run_hills();
    if (k.velocity == 0.0) {
      EXPECT_EQ(lc.lag(3, 2), std::numeric_limits<double>::infinity());
    } else {
      expect_relative(lc.lag(3, 2) - lc.lag(3, 1), kDx / k.velocity, "hillslope");
    }
  }
}

TEST(LagTimes, UniformSlopesTakeTheLowerFroudeBoundAndGiveFiniteLags) {
  LagCatchment lc(5, 0.03, 0.07);
  SUB_BASIN& s = lc.c.set;
  s.celerity_method = 1;
  lc.run_rivers();
  lc.run_hills();
  const double g = std::sqrt(9.81) * s.basin_froude_min;
  for (int i = 2; i <= 5; ++i) {
    EXPECT_TRUE(std::isfinite(lc.lag(i, 1))) << i;
    const double a = lc.c.at(i, 2).real_values()[4];
    const double r = std::cbrt(s.reference_discharge / s.total_area * a / (g * kDx));
    expect_relative(lc.lag(i, 2) - lc.lag(i, 1), kDx / (g * r), "hillslope " + std::to_string(i));
  }
  EXPECT_EQ(s.outlet_froude, s.river_froude_min);
}

TEST(LagTimes, DownstreamLagsBelowZeroAreSkippedButByTheRiverFroudeMethod) {
  struct Case {
    std::int8_t method;
    bool river_adds;
  };
  for (const Case& k : std::vector<Case>{{1, true}, {2, false}, {3, false}}) {
    SCOPED_TRACE(testing::Message() << "method " << int{k.method});
    LagCatchment lc(3, 0.05, 0.05);
    lc.c.set.celerity_method = k.method;
    lc.lag(1, 1) = -5.0;  // the cell below the outlet: no lag
    lc.lag(2, 1) = 42.0;
    lc.set_landuse(3, 2, {kCellArea, 0, 0, 0, 0, 0});
    lc.run_rivers();
    if (k.river_adds) {
      LagCatchment zero(3, 0.05, 0.05);
      zero.c.set.celerity_method = k.method;
      zero.run_rivers();
      expect_relative(lc.lag(2, 1), zero.lag(2, 1) - 5.0, "outlet");
    } else {
      EXPECT_EQ(lc.lag(2, 1), 42.0);
      expect_relative(lc.lag(3, 1), 42.0 + kDx / 0.65, "above the outlet");
    }
    // Hillslope cells test the lag below in every method.
    lc.lag(3, 1) = -1.0;
    lc.lag(3, 2) = 7.0;
    lc.run_hills();
    EXPECT_EQ(lc.lag(3, 2), 7.0);
  }
  // An outlet that is a pit adds to 0.
  LagCatchment pit(3, 0.05, 0.05);
  pit.c.at(2, 1).set_downstream(nullptr);
  pit.lag(2, 1) = 99.0;
  pit.run_rivers();
  expect_relative(pit.lag(2, 1), kDx / 0.65, "pit");
}

TEST(LagTimes, ACelerityMethodWithoutAVelocityIsRefusedBeforeAnyLag) {
  for (const std::int8_t method : {std::int8_t{0}, std::int8_t{4}, std::int8_t{-1}}) {
    LagCatchment lc(3, 0.05, 0.05);
    lc.c.set.celerity_method = method;
    lc.lag(3, 1) = 11.0;
    RecordingConsole console;
    ScopedConsole use(console);
    EXPECT_THROW(lc.c.set.SUB_BASIN::compute_lag_times_and_sort_sub_basin(true, 0), ArgumentError);
    EXPECT_THROW(lc.run_rivers(), ArgumentError);
    EXPECT_THROW(lc.run_hills(), ArgumentError);
    EXPECT_EQ(lc.lag(3, 1), 11.0);
    EXPECT_EQ(console.transcript(), "");
    EXPECT_EQ(console.answer_requests(), 0U);
  }
}

TEST(LagTimes, RunWritesTheTimeGridAndSortsTheRiverByIntegerValue3) {
  LagCatchment lc(4, 0.05, 0.05);
  SUB_BASIN& s = lc.c.set;
  for (int i = 2; i <= 4; ++i) lc.c.at(i, 1).integer_values()[2] = 10 - i;
  s.celerity_method = 1;
  s.node_sort_mode = 0;
  s.total_area = 0;
  RecordingConsole console;
  ScopedConsole use(console);
  s.SUB_BASIN::compute_lag_times_and_sort_sub_basin(false, 0);
  EXPECT_EQ(console.answer_requests(), 0U);
  EXPECT_EQ(s.node_sort_mode, 1);
  EXPECT_EQ(s.river_node_order, (std::vector<std::int32_t>{3, 2, 1}));
  EXPECT_DOUBLE_EQ(s.total_area, 6 * kCellArea / 1e6);
  const std::vector<float> grid = lc.c.read_back(lc.c.dir / "sim.time");
  const std::vector<float> tif = lc.c.read_tif(lc.c.dir / "sim.time.tif");
  ASSERT_EQ(grid.size(), 8U);
  for (int j = 1; j <= 2; ++j) {
    for (int i = 1; i <= 4; ++i) {
      const auto at = static_cast<std::size_t>((j - 1) * 4 + i - 1);
      EXPECT_EQ(grid[at], static_cast<float>(lc.lag(i, j))) << i << ", " << j;
      EXPECT_EQ(tif[at], grid[at]);
    }
  }
  EXPECT_EQ(grid[0], 0.0F);  // the border cell
}

// The dialogue as the operator sees it: the reference values, the question,
// and the six values asked in turn.
TEST(LagTimes, DialogueScriptedToItsEndOfInput) {
  LagCatchment lc(3, 0.05, 0.05);
  SUB_BASIN& s = lc.c.set;
  s.celerity_method = 1;
  s.river_slope_min = 0.01;
  s.river_slope_max = 0.09;  // the outlet's 0.05 lies halfway
  RecordingConsole console;
  for (const char* a : {// first run: no change, again, soil 7 kept as 4
                        "0", "1", "1", "7",
                        // second run: the six values, shown again, no change; again,
                        // soil -2 kept as 0
                        "1", "0.2", "3", "2.5", "0.6", "6", "250", "0", "1", "1", "-2",
                        // third run: "x" is no number; then the input ends
                        "x"}) {
    console.add_answer(a);
  }
  ScopedConsole use(console);
  s.SUB_BASIN::compute_lag_times_sub_basin(true, 3);
  const std::string& t = console.transcript();

  EXPECT_EQ(s.river_froude_min, 0.2);
  EXPECT_EQ(s.river_froude_max, 3.0);
  EXPECT_EQ(s.downstream_depth, 2.5);
  EXPECT_EQ(s.basin_froude_min, 0.6);
  EXPECT_EQ(s.basin_froude_max, 6.0);
  EXPECT_EQ(s.reference_discharge, 250.0);
  // Three runs; the third asked "Modifer?" ("x"), "Recommencer" and the
  // soil question, the last two answered by the end of input.
  EXPECT_EQ(console.answer_requests(), 18U);
  std::size_t summaries = 0;
  for (std::size_t at = t.find("Modifer?"); at != std::string::npos;
       at = t.find("Modifer?", at + 1))
    ++summaries;
  EXPECT_EQ(summaries, 4U);
  // The soil type each run shows: the one handed in, then 7 kept as 4,
  // then -2 kept as 0.
  const std::string soil_prompt = " Changer le type de sol  (1 = OUI, 0 = NON)?";
  std::vector<std::string> shown;
  for (std::size_t at = t.find(soil_prompt); at != std::string::npos;
       at = t.find(soil_prompt, at + 1)) {
    const std::size_t from = at + soil_prompt.size();
    shown.push_back(t.substr(from, t.find('\n', from) - from));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"           3", "           4", "           0"}));
  EXPECT_NE(t.find(" 1 = foret, 2 = prairie, 3 = culture, 4 = pavés, 0 = relation théorique\n"),
            std::string::npos);
  // The first summary and question, byte for byte as gfortran's
  // list-directed output writes them: the outlet's Froude number is that
  // of the last computation (none yet: 0).
  const std::string first_summary =
      "\n"
      "   Surface totale de BV (km2)   2.5000000000000001E-003\n"
      "   Pentes :\n"
      "      - min riviere   1.0000000000000000E-002\n"
      "      - max riviere   8.9999999999999997E-002\n"
      "\n"
      "      - min BV   5.0000000000000003E-002\n"
      "      - max BV   5.0000000000000003E-002\n"
      "\n"
      "   Froude :\n"
      "      - min riviere  0.10000000000000001     \n"
      "      - max riviere   2.0000000000000000     \n"
      "\n"
      "      - min BV  0.50000000000000000     \n"
      "      - max BV   5.0000000000000000     \n"
      "\n"
      "   Debit de reference exutoire   100.00000000000000     \n"
      "   Hauteur aval   1.5000000000000000     \n"
      "\n"
      "   Caracteristiques exutoire :\n"
      "      - Largeur de riviere  0.11593101396951551     \n"
      "      - Froude    0.0000000000000000     \n"
      "\n"
      " Modifer? (0 - NON      1 - OUI)\n"
      " Recommencer (1 = OUI, 0 = NON)\n";
  EXPECT_EQ(t.substr(0, first_summary.size()), first_summary);
  const std::string asked =
      " Modifer? (0 - NON      1 - OUI)\n"
      "\n"
      " Froude minimum en riviere?  0.10000000000000001     \n"
      " Froude maximum en riviere?   2.0000000000000000     \n"
      " Hauteur aval?   1.5000000000000000     \n"
      " Froude minimum sur le BV?  0.50000000000000000     \n"
      " Froude maximum sur le BV?   5.0000000000000000     \n"
      " Debit a l'exutoire?   100.00000000000000     \n"
      "\n"
      "   Surface totale de BV (km2)";
  EXPECT_NE(t.find(asked), std::string::npos);
  // The second summary shows the outlet's Froude number, linear in slope.
  EXPECT_NE(t.find("      - Froude    1.0500000000000000     \n"), std::string::npos);

  // The lags are those of the last values.
  LagCatchment fresh(3, 0.05, 0.05);
  SUB_BASIN& f = fresh.c.set;
  f.celerity_method = 1;
  f.river_slope_min = 0.01;
  f.river_slope_max = 0.09;
  f.river_froude_min = 0.2;
  f.river_froude_max = 3.0;
  f.downstream_depth = 2.5;
  f.basin_froude_min = 0.6;
  f.basin_froude_max = 6.0;
  f.reference_discharge = 250.0;
  fresh.run_rivers();
  fresh.run_hills();
  for (int i = 2; i <= 3; ++i) {
    for (int j = 1; j <= 2; ++j) EXPECT_EQ(lc.lag(i, j), fresh.lag(i, j)) << i << ", " << j;
  }
}

// A value answer that is no number, and the end of input, keep the value
// shown; the question that follows the summary then reads "no input": no.
TEST(LagTimes, ValueAnswersThatAreNoNumberKeepTheValue) {
  LagCatchment lc(3, 0.05, 0.05);
  SUB_BASIN& s = lc.c.set;
  RecordingConsole console;
  for (const char* a : {"1", "vite", "2.5", ""}) console.add_answer(a);
  ScopedConsole use(console);
  s.SUB_BASIN::edit_reference_values_sub_basin();
  EXPECT_EQ(s.river_froude_min, 0.1);
  EXPECT_EQ(s.river_froude_max, 2.5);
  EXPECT_EQ(s.downstream_depth, 1.5);
  EXPECT_EQ(s.basin_froude_min, 0.5);
  EXPECT_EQ(s.basin_froude_max, 5.0);
  EXPECT_EQ(s.reference_discharge, 100.0);
  // Modifer?, six values, Modifer? again.
  EXPECT_EQ(console.answer_requests(), 8U);
}

TEST(LagTimes, TheDialogueEndsWithItsInput) {
  LagCatchment lc(3, 0.05, 0.05);
  RecordingConsole console;  // no answer at all
  ScopedConsole use(console);
  lc.c.set.SUB_BASIN::compute_lag_times_sub_basin(true, 3);
  EXPECT_EQ(console.answer_requests(), 3U);
  EXPECT_NE(console.transcript().find(" Changer le type de sol  (1 = OUI, 0 = NON)?           3\n"),
            std::string::npos);
  EXPECT_EQ(lc.c.set.reference_discharge, 100.0);
}

}  // namespace
}  // namespace vorozo
