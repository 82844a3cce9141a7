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

}  // namespace
}  // namespace vorozo
