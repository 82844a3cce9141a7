// The network described in memory: the ".scen" template and reader, the
// set-up from a description (against the same reach read from a model
// directory), its edge cases and refusals, and the record's runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "network1d/network_1d_description.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_run_support.hpp"
#include "support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using run_support::area;
using run_support::bed;
using run_support::discharge;

std::string data(const std::string& name) {
  return std::string(VOROZO_TEST_DATA) + "/" + name;
}

// A record whose template is written into dir as "river.scen.default".
struct Scenario {
  test::TempDir dir;
  NETWORK_1D_DESCRIPTION d;
  Scenario() {
    d.input_directory = dir.path();
    d.simulation_name = "river";
    d.scenario_catalogue_1d_fv();
  }
  std::string template_text() const { return test::read_file(dir / "river.scen.default"); }
  // Reads text as the ".scen"; the message of the error ("" for none) and
  // the console's transcript.
  std::pair<std::string, std::string> read(const std::string& text) {
    test::write_file(dir / "river.scen", text);
    RecordingConsole screen;
    std::string message;
    {
      ScopedConsole scoped(screen);
      message = test::error_text([&] { d.read_scenario_1d_fv(); });
    }
    EXPECT_EQ(screen.answer_requests(), 0U);
    return {message, screen.transcript()};
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The line of the template that holds key, with its end.
std::string line_of(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + "\t");
  EXPECT_NE(at, std::string::npos) << key;
  const std::size_t end = text.find('\n', at);
  return text.substr(at, end - at + 1);
}

TEST(ScenarioFile, TemplateIsTheCatalogueByteForByte) {
  Scenario s;
  EXPECT_EQ(s.template_text(), test::read_file(data("river.scen.default")));
  // The catalogue's values are the record's defaults.
  EXPECT_EQ(s.d.nb_items, 2);
  EXPECT_EQ(s.d.nb_item_cells, 1000);
  EXPECT_EQ(s.d.items[1].x, 1000.0);
  EXPECT_EQ(s.d.rk_coefficients[0], 0.5);
  EXPECT_EQ(s.d.steady_quantity, 2);
}

TEST(ScenarioFile, ReadingCases) {
  const std::string base = Scenario().template_text();
  const std::string rk = line_of(base, "RK model");
  const std::string c2 = line_of(base, "RK Coeff (2)");
  const std::string c3 = line_of(base, "RK Coeff (3)");
  const std::string rk1 = replaced(rk, "\t2\t", "\t1\t");
  const std::string rk3 = replaced(rk, "\t2\t", "\t3\t");
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // "" reads
    std::array<double, 3> rk;
  };
  const std::vector<Case> cases = {
      {"a copy of the template", base, "", {0.5, 0.5, 0.0}},
      {"RK 1 with the coefficient lines", replaced(base, rk, rk1), "Error in the file .scen", {}},
      {"RK 1 without them",
       replaced(replaced(replaced(base, rk, rk1), c2, ""), c3, ""),
       "",
       {1.0, 0.5, 0.0}},
      {"RK 3 with 0.25 and 0.25",
       replaced(
           replaced(replaced(base, rk, rk3), c2, replaced(c2, "5.0000000000000000E-01", "0.25")),
           c3, replaced(c3, "0.0000000000000000E+00", "0.25")),
       "",
       {0.5, 0.25, 0.25}},
      {"RK 4", replaced(base, rk, replaced(rk, "\t2\t", "\t4\t")), "Error on Runge-Kutta", {}},
      {"a key no field reads", base + "Unknown key\t3\tnothing\n", "Error in the file .scen", {}},
  };
  for (const Case& c : cases) {
    Scenario s;
    const auto [message, screen] = s.read(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(message, "") << c.what;
      EXPECT_EQ(s.d.rk_coefficients, c.rk) << c.what;
    } else {
      EXPECT_NE(message.find("river.scen"), std::string::npos) << c.what << ": " << message;
      EXPECT_NE(screen.find(c.error), std::string::npos) << c.what << ": " << screen;
      // A stop leaves the record as the catalogue made it.
      EXPECT_EQ(s.d.rk_model, 2) << c.what;
    }
  }
}

// Values a run cannot use, and blank ones, are refused naming the key and
// the file; the record stays as it was.
TEST(ScenarioFile, SettingsARunCannotUseAreRefusedNamingTheKey) {
  const std::string base = Scenario().template_text();
  const auto with = [&](const std::string& key, const std::string& value) {
    const std::string line = line_of(base, key);
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    return replaced(base, line, line.substr(0, first + 1) + value + line.substr(second));
  };
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"Courant NaN", with("Courant Number", "nan"), "\"Courant Number\" nan"},
      {"Courant 0", with("Courant Number", "0"), "\"Courant Number\" 0"},
      {"Courant 0,25", with("Courant Number", "0,25"), "\"Courant Number\" 0"},
      {"Courant 2", with("Courant Number", "2"), "\"Courant Number\" 2"},
      {"end time NaN", with("Maximum time", "nan"), "\"Maximum time\" nan"},
      {"forced step infinite", with("Round Time", "inf"), "\"Round Time\" inf"},
      {"write interval 0", with("Write frequency", "0"), "\"Write frequency\" 0"},
      {"Froude limit -1", with("Maximum Froude", "-1"), "\"Maximum Froude\" -1"},
      {"roughness NaN", with("Friction coefficient", "nan"), "\"Friction coefficient\" nan"},
      {"a blank Froude limit", with("Maximum Froude", ""),
       "\"Maximum Froude\" of group \"Limitations\" has no value"},
  };
  for (const Case& c : cases) {
    Scenario s;
    const auto [message, screen] = s.read(c.text);
    EXPECT_NE(message.find("river.scen"), std::string::npos) << c.what << ": " << message;
    EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
    EXPECT_EQ(s.d.courant_number, 0.25) << c.what;
    EXPECT_EQ(s.d.maximum_froude, 20.0) << c.what;
  }
}

TEST(ScenarioFile, KeysReachTheirFieldsAndAbsentOnesLeaveThem) {
  {
    Scenario s;
    ASSERT_EQ(s.read(" Time :\nMaximum time\t3600\tx\n").first, "");
    EXPECT_EQ(s.d.maximum_time, 3600.0);
    EXPECT_EQ(s.d.maximum_iteration, 20000);
    EXPECT_EQ(s.d.dt, 1.0);
    EXPECT_EQ(s.d.rk_model, 2);
    EXPECT_EQ(s.d.courant_number, 0.25);
  }
  {
    Scenario s;
    ASSERT_EQ(s.read(" TIME :\nMAXIMUM TIME\t7200\tx\n").first, "");
    EXPECT_EQ(s.d.maximum_time, 7200.0);
  }
  {
    Scenario s;
    ASSERT_EQ(s.read(" Initial Condition :\nUnknown for CI\t4\tx\nCI Value q\t2.5\tx\n"
                     " Geometry :\nLenght zone of influence\t30\tx\nType of section\t2\tx\n"
                     " Numerical Sheme :\nChoice Method\t2\tx\n Infiltration :\n"
                     "Infiltration variable?\t.true.\tx\n Time :\nRound Time\t0.5\tx\n")
                  .first,
              "");
    EXPECT_EQ(s.d.initial_kind, 4);
    EXPECT_EQ(s.d.initial_discharge, 2.5);
    EXPECT_EQ(s.d.marker_length, 30.0);
    EXPECT_EQ(s.d.section_kind, 2);
    EXPECT_EQ(s.d.upwind_method, 2);
    EXPECT_TRUE(s.d.variable_infiltration);
    EXPECT_EQ(s.d.dt, 0.5);
  }
  {
    Scenario s;  // no ".scen": nothing changes
    s.d.maximum_time = 5.0;
    s.d.read_scenario_1d_fv();
    EXPECT_EQ(s.d.maximum_time, 5.0);
  }
}

TEST(ScenarioFile, MalformedInputs) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // "" reads
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"a group the reader does not use", " Other :\nx\t1\tc\n", "river.scen"},
      {"a key in another group", " Mesh :\nMaximum time\t1\tc\n", "river.scen"},
      {"RK model 0", " Temporal scheme :\nRK model\t0\tc\n", "river.scen"},
      {"RK model not a number", " Temporal scheme :\nRK model\tabc\tc\n",
       "river.scen:2: parameter \"RK model\" of group \"Temporal scheme\": \"abc\" does not read"},
      {"a real not a number", " Time :\nMaximum time\tabc\tc\n", "does not read as a real"},
      {"a line without tabs", " Time :\nMaximum time 5\n", "no scenario field reads"},
      {"a one-byte kind out of range", " Limit Condition :\nType BC up\t300\tc\n", ""},
      {"binary bytes", std::string("\0\xff\t\n\t\t", 7), ""},
  };
  for (const Case& c : cases) {
    Scenario s;
    const auto [message, screen] = s.read(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(message.find("river.scen"), std::string::npos) << c.what << ": " << message;
    } else {
      EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
    }
  }
}

// ---- The set-up from a description ------------------------------------------------

constexpr std::int32_t kCells = 8;
constexpr double kDx = 10.0;
constexpr double kDepth = 0.75;  // on the table: area 2.25, all exact in binary
constexpr double kInflow = 0.5;

double bed_at(double x) {
  return 1.0 - x / 80.0;
}

// Depth, area, perimeter; depth 0.75 gives area 2.25.
TABULAR_VALUES section_table() {
  TABULAR_VALUES t;
  t.allocate_tabular_values(3, 3);
  const double rows[3][3] = {{0, 0, 2}, {1, 3, 5}, {2.5, 8, 8}};
  for (std::int32_t i = 1; i <= 3; ++i) {
    for (std::int32_t j = 1; j <= 3; ++j) t.values(i, j) = rows[i - 1][j - 1];
  }
  return t;
}

constexpr const char* kParam =
    " Time :\nMaximum iteration\t20\tx\nMaximum time\t1000\tx\nRound Time\t0\tx\n"
    " Temporal scheme :\nRK model\t2\tx\nRK Coeff (2)\t0.5\tx\nCourant Number\t0.25\tx\n";

// A description of the reach the model directory holds: its end points
// as items, one tabulated section, roughness, conditions and the initial
// depth as a table interpolated there.
void describe_reach(NETWORK_1D_DESCRIPTION& d, const std::string& dir) {
  d.input_directory = dir;
  d.simulation_name = "in";
  d.items = {VERTEX(0.0, 0.0, bed_at(0.0)), VERTEX(kCells * kDx, 0.0, bed_at(kCells * kDx))};
  d.nb_items = 2;
  d.nb_item_cells = kCells;
  d.maximum_iteration = 20;
  d.maximum_time = 1000.0;
  d.rk_model = 2;
  d.rk_coefficients = {0.5, 0.5, 0.0};
  d.courant_number = 0.25;
  d.maximum_froude = 20.0;
  d.friction_law = 3;
  d.roughness = 0.03;
  d.section_kind = kSectionTable;
  TABULAR_VALUES t = section_table();
  t.select_column_tabular_values(1, false);
  t.interpolate_tabular_values(kDepth);
  d.section_tables = {t};
  d.initial_kind = 4;
  d.initial_discharge = kInflow;
  d.upstream_kind = 3;
  d.upstream_value = kInflow;
  d.downstream_kind = 1;
  d.downstream_value = kDepth;
}

// The model directory of that reach, and the same reach described.
struct TwoRoads {
  run_support::Model m{{run_support::reach(kCells, kDx, bed_at)}};
  NETWORK_1D_DESCRIPTION d;
  TwoRoads() {
    // Depths unevenly spaced: a table read with an even first column keeps
    // that column's constant step when its area column is selected.
    m.write("sec.tab", "3\n0 0 2\n1 3 5\n2.5 8 8\n");
    m.write("in.gtv", "1\n1 sec.tab\n");
    m.per_segment("in.ptv", [](std::size_t, std::size_t) { return 1.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return kInflow; });
    m.per_segment("in.hini", [](std::size_t, std::size_t) { return kDepth; });
    m.write("in.cl", "2\n1 1 1 3 0.5\n1 1 -1 1 0.75\n");
    m.write("in.param", kParam);
    describe_reach(d, m.dir.path());
  }
  NETWORK_1D_FV_PW& described() const { return static_cast<NETWORK_1D_FV_PW&>(*d.network); }
  // An infiltration zone on the first cell bringing the upstream inflow:
  // the steady state's only source of water.
  void feed_first_cell() const {
    m.write("zone.txt",
            "2\n0 " + std::to_string(kInflow) + "\n1e9 " + std::to_string(kInflow) + "\n");
    m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
    m.write("in.inf", "1\n1 1 1 1\n");
  }
};

TEST(NetworkDescription, SameReachFromDirectoryAndDescriptionRunsIdentically) {
  TwoRoads r;
  r.m.set_up();
  r.d.create_network_1d_description();
  NETWORK_1D_FV_PW& a = r.m.net;
  NETWORK_1D_FV_PW& b = r.described();
  b.loop_flags.extra_work = false;
  b.loop_flags.time_counter = false;
  b.end_time = a.end_time;
  b.prepare_time_loop();
  ASSERT_EQ(a.number_of_nodes, kCells);
  ASSERT_EQ(b.number_of_nodes, kCells);
  for (std::int32_t k = 0; k < kCells; ++k) {
    ASSERT_EQ(area(*b.nodes[k]), 2.25) << k;
    ASSERT_EQ(bed(*a.nodes[k]), bed(*b.nodes[k])) << k;
  }
  for (int step = 0; step < 20; ++step) {
    for (NETWORK_1D_FV_PW* n : {&a, &b}) {
      n->compute_dt();
      n->advance_one_time_step();
    }
    ASSERT_EQ(a.dt, b.dt) << step;
  }
  double moved = 0.0;
  for (std::int32_t k = 0; k < kCells; ++k) {
    const NODE_1D_FV& x = *a.nodes[k];
    const NODE_1D_FV& y = *b.nodes[k];
    EXPECT_EQ(area(x), area(y)) << k;
    EXPECT_EQ(discharge(x), discharge(y)) << k;
    EXPECT_EQ(*x.section_values()[1], *y.section_values()[1]) << k;
    moved += std::fabs(area(x) - 2.25) + std::fabs(discharge(x) - kInflow);
  }
  EXPECT_GT(moved, 0.0);  // the run did something to compare
  EXPECT_EQ(a.current_time, b.current_time);
}

TEST(NetworkDescription, ForcedTimeStepIsDtAndRoundTimeStaysTheParamOne) {
  TwoRoads r;
  r.m.write("in.param", replaced(kParam, "Round Time\t0", "Round Time\t2"));
  r.d.dt = 0.125;
  r.d.create_network_1d_description();
  EXPECT_EQ(r.described().dt, 0.125);
  EXPECT_EQ(r.described().round_time, 2.0);
}

// The forced step holds through the run: every step is that step and the
// last lands on the end time. The steady state before a run keeps its own
// pseudo-time steps and leaves the forced one in place. A description
// without one takes the Courant step.
TEST(NetworkDescription, TheForcedTimeStepHoldsThroughTheRun) {
  struct Case {
    double forced;
    double end;
  };
  for (const Case c : {Case{0.125, 1000.0}, Case{0.375, 1000.0}, Case{0.125, 2.0 + 1.0 / 16.0}}) {
    SCOPED_TRACE(std::to_string(c.forced) + " s to " + std::to_string(c.end));
    TwoRoads r;
    r.d.dt = c.forced;
    r.d.maximum_iteration = 17;
    r.d.maximum_time = c.end;
    r.d.run_network_1d_description();
    const NETWORK_1D_FV_PW& n = r.described();
    const std::int32_t whole = static_cast<std::int32_t>(std::floor(c.end / c.forced));
    EXPECT_EQ(n.iteration, std::min(17, whole + 1));
    const double expected = std::min(17.0 * c.forced, c.end);
    EXPECT_EQ(n.current_time, expected);
  }
  {  // the ".param" round time still cuts the forced step: 0.375 to 0.25
    TwoRoads r;
    r.m.write("in.param", replaced(kParam, "Round Time\t0", "Round Time\t0.25"));
    r.d.dt = 0.375;
    r.d.maximum_iteration = 17;
    r.d.run_network_1d_description();
    EXPECT_EQ(r.described().iteration, 17);
    EXPECT_EQ(r.described().current_time, 17 * 0.25);
  }
  // The same steady state with the forced step as without it.
  std::vector<std::int32_t> iterations;
  for (double forced : {0.0, 0.125}) {
    TwoRoads r;
    r.d.dt = forced;
    std::int32_t status = -1;
    r.d.run_steady_network_1d_description(nullptr, &status);
    EXPECT_GE(status, 0);
    iterations.push_back(r.described().steady_state_iterations);
    EXPECT_EQ(r.described().forced_time_step, forced);
  }
  EXPECT_GT(iterations[0], 3);
  EXPECT_EQ(iterations[0], iterations[1]);
  TwoRoads r;
  r.d.maximum_iteration = 5;
  r.d.run_network_1d_description();
  EXPECT_NE(r.described().dt, 0.0);
  EXPECT_NE(r.described().current_time, 5.0 * 0.125);
}

// With the steady stop on, each step measures the mean over the computed
// cells of |change| / dt of the chosen unknown, and the run ends once that
// falls below the tolerance; off, nothing is measured.
TEST(NetworkDescription, TheSteadyStopMeasuresEachStep) {
  for (std::int32_t quantity : {2, 3}) {
    SCOPED_TRACE("unknown " + std::to_string(quantity));
    TwoRoads r;
    r.d.steady_stop = 1;
    r.d.steady_quantity = quantity;
    r.d.steady_tolerance = 1e-6;
    r.d.create_network_1d_description();
    NETWORK_1D_FV_PW& n = r.described();
    n.loop_flags.extra_work = false;
    n.loop_flags.time_counter = false;
    n.prepare_time_loop();
    for (int step = 0; step < 3; ++step) {
      std::vector<double> before;
      for (const NODE_1D_FV* c : n.computed_nodes.in_use()) {
        before.push_back(c->unknowns()[static_cast<std::size_t>(quantity - 1)].previous_value);
      }
      n.compute_dt();
      n.advance_one_time_step();
      double sum = 0.0;
      std::size_t k = 0;
      for (const NODE_1D_FV* c : n.computed_nodes.in_use()) {
        sum += std::abs(c->unknowns()[static_cast<std::size_t>(quantity - 1)].previous_value -
                        before[k++]);
      }
      const double expected = sum / static_cast<double>(k) / n.dt;
      EXPECT_GT(expected, 0.0);
      EXPECT_NEAR(n.measured_change, expected, 1e-12 * expected) << "step " << step;
    }
  }
  // The run to the tolerance stops short of its iteration cap, plain and
  // wet-and-dry; without the stop it runs to the cap.
  for (std::int32_t kind : {1, 2}) {
    for (std::int32_t stop : {1, 0}) {
      SCOPED_TRACE("network kind " + std::to_string(kind) + ", stop " + std::to_string(stop));
      TwoRoads r;
      r.d.network_kind = kind;
      r.d.steady_stop = stop;
      r.d.steady_tolerance = 1e-7;
      r.d.maximum_iteration = stop == 1 ? 1000000 : 50;
      r.d.maximum_time = 1e9;
      r.d.run_network_1d_description();
      const MESH_1D_FV& n = *r.d.network;
      if (stop == 1) {
        EXPECT_GT(n.iteration, 10);
        EXPECT_LT(n.iteration, 1000000);
        EXPECT_LT(n.measured_change, 1e-7);
      } else {
        EXPECT_EQ(n.iteration, 50);
        EXPECT_EQ(n.measured_change, 1.0);  // as the preparation left it
      }
    }
  }
  // An unknown the cells do not hold is refused before anything is built.
  for (std::int32_t wrong : {0, 4}) {
    TwoRoads w;
    w.d.steady_stop = 1;
    w.d.steady_quantity = wrong;
    EXPECT_THROW(w.d.create_network_1d_description(), ArgumentError) << wrong;
    EXPECT_EQ(w.d.network, nullptr);
  }
}

TEST(NetworkDescription, EdgeCases) {
  {  // no geometry: a network without cells, set up all the same
    test::TempDir dir;
    NETWORK_1D_DESCRIPTION d;
    d.input_directory = dir.path();
    d.simulation_name = "none";
    d.create_network_1d_description();
    ASSERT_NE(d.network, nullptr);
    EXPECT_EQ(d.network->number_of_nodes, 0);
    EXPECT_EQ(d.network->computed_nodes.count, 0);
  }
  {  // one stage: one weight; one shared table: a copy per cell
    TwoRoads r;
    r.d.rk_model = 1;
    r.d.rk_coefficients = {1.0, 0.5, 0.0};
    // Depths evenly spaced, the step checked on them: the copies' area
    // column must not inherit that constant step.
    TABULAR_VALUES even = section_table();
    even.values(3, 1) = 2.0;
    even.select_column_tabular_values(1, true);
    ASSERT_TRUE(even.constant_step);
    even.interpolate_tabular_values(kDepth);
    r.d.section_tables = {even};
    r.d.create_network_1d_description();
    NETWORK_1D_FV_PW& n = r.described();
    EXPECT_EQ(n.rk_stages, 1);
    EXPECT_EQ(n.rk_coefficients, std::vector<double>{1.0});
    for (std::int32_t k = 0; k < kCells; ++k) {
      ASSERT_NE(n.nodes[k]->section_table, nullptr);
      for (std::int32_t j = 0; j < k; ++j) {
        EXPECT_NE(n.nodes[k]->section_table, n.nodes[j]->section_table);
      }
      EXPECT_EQ(n.nodes[k]->section_table->values(3, 2), 8.0);
      EXPECT_EQ(*n.nodes[k]->section_values()[1], kDepth);
      EXPECT_EQ(n.nodes[k]->section_table->scale_factor, &n.nodes[k]->auxiliary_values()[1]);
    }
  }
  {  // the outlet's condition by kind; kind 8 on the inflow sets nothing
    struct Kind {
      std::int8_t kind;
      std::uint8_t stored;
      std::size_t slot;  // bc value that takes v, 0 for none
    };
    for (const Kind k : {Kind{31, 3, 2}, Kind{3, 3, 2}, Kind{1, 1, 1}, Kind{4, 4, 1}}) {
      TwoRoads r;
      r.d.downstream_kind = k.kind;
      r.d.downstream_value = 0.625;
      r.d.upstream_kind = 8;
      r.d.create_network_1d_description();
      const BORDER_FV_1D& out = *r.described().downstream_bc_border;
      EXPECT_EQ(out.bc_type, k.stored) << int{k.kind};
      EXPECT_EQ(out.bc_values()[k.slot - 1], 0.625) << int{k.kind};
      const BORDER_FV_1D& in = *r.described().upstream_bc_borders.in_use()[0];
      EXPECT_NE(in.bc_type, 8) << int{k.kind};
    }
  }
  {  // a series condition takes a copy of the description's series
    TwoRoads r;
    r.d.downstream_kind = 11;
    r.d.downstream_value = 0.25;
    r.d.downstream_series = std::make_unique<TABULAR_VALUES>(section_table());
    r.d.create_network_1d_description();
    const BORDER_FV_1D& out = *r.described().downstream_bc_border;
    EXPECT_EQ(out.bc_type, 11);
    EXPECT_EQ(out.bc_values()[0], 0.25);
    const auto* series = out.find_extras() ? out.find_extras()->bc_series.get() : nullptr;
    ASSERT_NE(series, nullptr);
    EXPECT_NE(series, r.d.downstream_series.get());
    EXPECT_EQ(series->values(3, 1), 2.5);
    EXPECT_EQ(series->abscissa_column, 1);
  }
  {  // the infiltration files win over the description's zones
    TwoRoads r;
    r.m.write("zone.txt", "2\n0 0.05\n1e9 0.05\n");
    r.m.write("in.infil", "1\n'" + r.m.dir.file("zone.txt") + "'\n");
    r.m.write("in.inf", "2\n1 1 3 1\n1 1 4 1\n");
    r.d.nb_infiltration_zones = 3;
    r.d.create_network_1d_description();
    EXPECT_EQ(r.described().infiltration_zones.nb_zones, 1);
    EXPECT_EQ(r.described().infiltration_zones.zones[0].nb_cells, 2);
  }
  {  // one variable zone over every cell
    TwoRoads r;
    r.d.variable_zone = true;
    r.d.variable_zone_mode = 0;
    r.d.create_network_1d_description();
    NETWORK_1D_FV_PW& n = r.described();
    ASSERT_EQ(n.nb_variable_infiltration_zones, 1);
    ASSERT_EQ(n.variable_infiltration_zones.size(), 1U);
    EXPECT_EQ(n.variable_infiltration_zones[0]->zone_nodes.size(),
              static_cast<std::size_t>(kCells));
  }
  {  // the bed negated, then negated again, gives the bed back
    TwoRoads r;
    r.d.negate_bed = true;
    r.d.create_network_1d_description();
    NETWORK_1D_FV_PW& n = r.described();
    for (std::int32_t k = 0; k < kCells; ++k) {
      EXPECT_EQ(bed(*n.nodes[k]), -bed_at((n.nodes[k]->index_k - 0.5) * kDx)) << k;
    }
    n.negate_bed_elevations_1d_fv_pw();
    for (std::int32_t k = 0; k < kCells; ++k) {
      EXPECT_EQ(bed(*n.nodes[k]), bed_at((n.nodes[k]->index_k - 0.5) * kDx)) << k;
    }
  }
  {  // the imposed cell, position 3 of polyline 1
    TwoRoads r;
    r.d.imposed_cell_kind = 1;
    r.d.imposed_cell_value = 0.5;
    r.d.imposed_cell_tree = 1;
    r.d.imposed_cell_vector = 1;
    r.d.imposed_cell_position = 3;
    r.d.create_network_1d_description();
    NETWORK_1D_FV_PW& n = r.described();
    ASSERT_EQ(n.imposed_nodes.in_use().size(), 1U);
    const NODE_1D_FV& c = *n.imposed_nodes.in_use()[0];
    EXPECT_EQ(c.index_k, 3);
    EXPECT_EQ(area(c), 1.5);  // depth 0.5 on the table
  }
}

TEST(NetworkDescription, SkeletonAttachedBuildsFromIt) {
  TwoRoads r;
  TREE_ZONES zones;
  zones.read_zones(r.m.dir / "in.vecz");
  RecordingConsole screen;
  {
    ScopedConsole scoped(screen);
    r.d.set_skeleton_1d_description(zones);
  }
  EXPECT_EQ(r.d.nb_items, 0);
  EXPECT_TRUE(r.d.items.empty());
  NETWORK_1D_FV_PW& n = r.described();
  ASSERT_EQ(n.number_of_nodes, kCells);
  EXPECT_EQ(n.skeleton.zones(1), zones.zones(1));  // the same zone objects
  EXPECT_EQ(n.cross_line_length, r.d.marker_length);
  EXPECT_TRUE(file_exists(r.m.dir / "in_zoneof_influence.vec"));
  for (const NODE_1D_FV* c : n.nodes) {
    EXPECT_EQ(c->section_type, kSectionTable);
    EXPECT_EQ(area(*c), 2.25);
  }
}

TEST(NetworkDescription, Refusals) {
  struct Case {
    const char* what;
    std::function<void(NETWORK_1D_DESCRIPTION&)> change;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"network kind 3", [](auto& d) { d.network_kind = 3; }, "network kind 3"},
      {"four stages", [](auto& d) { d.rk_model = 4; }, "4 Runge-Kutta stages"},
      {"tabulated without a table", [](auto& d) { d.section_tables.clear(); }, "no section table"},
      {"two tables for eight cells",
       [](auto& d) { d.section_tables.resize(2, d.section_tables[0]); },
       "2 section tables for 8 cells"},
      {"imposed cell past its polyline",
       [](auto& d) {
         d.imposed_cell_kind = 1;
         d.imposed_cell_tree = 1;
         d.imposed_cell_vector = 1;
         d.imposed_cell_position = 9;
       },
       "imposed cell (zone 1, polyline 1, position 9)"},
      {"imposed cell in no zone",
       [](auto& d) {
         d.imposed_cell_kind = 1;
         d.imposed_cell_tree = 2;
         d.imposed_cell_vector = 1;
         d.imposed_cell_position = 1;
       },
       "names no zone"},
  };
  for (const Case& c : cases) {
    TwoRoads r;
    r.d.create_network_1d_description();
    const MESH_1D_FV* held = r.d.network.get();
    c.change(r.d);
    const std::string message = test::error_text([&] { r.d.create_network_1d_description(); });
    EXPECT_NE(message.find(c.error), std::string::npos) << c.what << ": " << message;
    if (std::string(c.what) == "network kind 3") EXPECT_EQ(r.d.network.get(), held);
  }
}

TEST(NetworkDescription, KindsCreationAndRuns) {
  {  // kind 2: the wet-and-dry network, with the record's model kind
    TwoRoads r;
    r.d.network_kind = 2;
    r.d.create_network_1d_description();
    EXPECT_NE(dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(r.d.network.get()), nullptr);
    EXPECT_EQ(r.d.network->model_kind, 1);
    // Created again: a new network replaces the first.
    r.d.network_kind = 1;
    r.d.create_network_1d_description();
    EXPECT_EQ(dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(r.d.network.get()), nullptr);
    r.d.release_network_1d_description();
    EXPECT_EQ(r.d.network, nullptr);
    EXPECT_TRUE(r.d.section_tables.empty());
    r.d.release_network_1d_description();  // nothing left: nothing happens
  }
  {  // the time loop to its iteration cap
    TwoRoads r;
    r.d.maximum_iteration = 5;
    r.d.run_network_1d_description();
    EXPECT_EQ(r.d.network->iteration, 5);
  }
  {  // the steady state, then the steady state and the time loop
    TwoRoads r;
    r.feed_first_cell();
    std::int32_t status = -1;
    r.d.run_steady_network_1d_description(nullptr, &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(r.described().steady_state_iterations, 0);
    r.d.maximum_iteration = 3;
    r.d.run_steady_then_unsteady_1d_description();
    EXPECT_EQ(r.described().steady_state_status, 0);
    EXPECT_GT(r.described().steady_state_iterations, 0);
    EXPECT_EQ(r.d.network->iteration, 3);
    for (const NODE_1D_FV* cell : r.described().nodes) {
      EXPECT_TRUE(std::isfinite(area(*cell)) && area(*cell) > 0.0 && area(*cell) < 100.0);
      EXPECT_TRUE(std::isfinite(discharge(*cell)));
    }
  }
}

// With no inflow the steady state has no water to hold: it ends short of
// a steady state, and the time loop must not start from what it left.
TEST(NetworkDescription, SteadyStateThatFailsStopsTheChainedRun) {
  TwoRoads r;
  std::int32_t status = -1;
  r.d.run_steady_network_1d_description(nullptr, &status);
  EXPECT_NE(status, 0);  // only reported when asked for alone
  r.d.maximum_iteration = 3;
  try {
    r.d.run_steady_then_unsteady_1d_description();
    ADD_FAILURE() << "the time loop started from a steady state of status "
                  << r.described().steady_state_status;
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("run_steady_then_unsteady_1d_description"), std::string::npos)
        << message;
    EXPECT_NE(message.find("status 2"), std::string::npos) << message;
    EXPECT_NE(message.find("below 1e-4 m2"), std::string::npos) << message;
  }
  EXPECT_EQ(r.d.network->iteration, 0);  // no time step was taken
  EXPECT_EQ(r.described().steady_state_status, 2);
}

}  // namespace
}  // namespace vorozo
