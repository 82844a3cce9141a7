// Prismatic channels written as a user writes a model directory, run
// through the outside driver and held against closed-form hydraulics:
// a free outflow passing uniform flow, a dry channel taking its inflow,
// settings the scheme refuses, missing geometry, failures of the
// directory's creation and a controlled outlet level.
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/external_driver_1d.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace channel_cases {

namespace fs = std::filesystem;
using run_support::Line;
using run_support::reach;
using run_support::real_text;
using run_support::segment_file;
using run_support::skeleton_text;

// Manning's normal depth of a rectangular channel.
double normal_depth(double q, double width, double slope, double n) {
  const auto flow = [&](double h) {
    const double a = width * h;
    const double r = a / (width + 2.0 * h);
    return a * std::pow(r, 2.0 / 3.0) * std::sqrt(slope) / n;
  };
  double low = 0.0;
  double high = 100.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (low + high);
    (flow(mid) < q ? low : high) = mid;
  }
  return 0.5 * (low + high);
}

// A straight rectangular reach under folder/simul.*: n cells of dx, bed
// falling at slope from 10 m, closed upstream, zone 1 feeding cell 1, the
// outlet condition `outlet` (a line of ".cl").
struct Channel {
  std::string folder;
  std::int32_t cells = 20;
  double dx = 50.0;
  double slope = 1e-3;
  double width = 20.0;
  double roughness = 0.03;
  double depth = 1.0;      // initial, everywhere
  double discharge = 0.0;  // initial, everywhere
  double inflow = 20.0;
  std::string outlet = "1 1 -1 5 0.0";
  bool width_file = true;
  std::optional<double> level;  // when set, the initial level in place of the depth

  std::vector<Line> lines() const {
    const double s = slope;
    return {reach(cells, dx, [s](double x) { return 10.0 - s * x; })};
  }
  void put(const std::string& ext, const std::string& text) const {
    write_text_file(folder + "/simul" + ext, text);
  }
  void write() const {
    fs::create_directories(folder);
    const std::vector<Line> l = lines();
    const auto all = [&](double v) {
      return segment_file(l, [v](std::size_t, std::size_t) { return v; });
    };
    put(".vecz", skeleton_text(l));
    if (width_file) put(".width", all(width));
    put(".rough", all(roughness));
    if (level) {
      put(".zini", all(*level));
    } else {
      put(".hini", all(depth));
    }
    put(".qini", all(discharge));
    put(".cl", "2\n1 1 1 99 0.0\n" + outlet + "\n");
    const std::string zone = folder + "/zone1.txt";
    write_text_file(zone, "2\n0 " + real_text(inflow) + "\n1e9 " + real_text(inflow) + "\n");
    put(".infil", "1\n'" + zone + "'\n");
    put(".inf", "1\n1 1 1 1\n");
  }
};

std::vector<double> results_of(const driver_handle& h) {
  const std::int32_t n = get_nb_nodes_1d_simulation(h);
  std::vector<double> r(4 * static_cast<std::size_t>(n));
  get_results_1d_simulation(h, r, n);
  return r;
}

// Uniform flow on a free outflow stays uniform: the outlet passes the
// inflow and no cell leaves the normal depth.
TEST(DriverChannel, AFreeOutflowPassesUniformFlow) {
  for (double slope : {1e-4, 1e-3, 1e-2}) {
    for (double n : {0.03, 0.015}) {
      SCOPED_TRACE("slope " + real_text(slope) + ", n " + real_text(n));
      test::TempDir dir;
      Channel c;
      c.folder = dir.path();
      c.slope = slope;
      c.cells = 10;
      c.dx = 100.0;
      c.roughness = n;
      c.depth = normal_depth(c.inflow, c.width, slope, n);
      c.discharge = c.inflow;
      c.write();
      test::WorkingDirectory here(dir.path());
      simulation_handle h;
      const std::vector<double> q{c.inflow};
      const std::vector<std::int32_t> zones{1};
      step_1d_simulation_to_time(h, 2.0 * 3600.0, q, zones, 1, 0.0);
      EXPECT_NEAR(h.network->current_time, 2.0 * 3600.0, 1e-6);
      ASSERT_EQ(h.network->downstream_bc_border->bc_type, kConditionFree);
      const std::vector<double> r = results_of(h);
      const std::size_t cells = r.size() / 4;
      const double out = run_support::discharge(*h.network->downstream_bc_border->upstream_node);
      double worst = 0.0;
      for (std::size_t i = 0; i < cells; ++i) {
        worst = std::max(worst, std::abs(r[cells + i] - c.depth) / c.depth);
      }
      EXPECT_NEAR(out, c.inflow, 0.01 * c.inflow);
      EXPECT_LT(worst, 0.01) << "normal depth " << c.depth;
    }
  }
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

double stored(const NETWORK_1D_FV_PW& net) {
  double v = 0.0;
  for (const NODE_1D_FV* c : net.nodes) v += run_support::area(*c) * c->length;
  return v;
}

// Dry from end to end, 1 m3/s into the first cell for 600 s: the channel
// holds the 600 m3 (the front is far from the outlet) and its clock
// moves, on one thread as on four.
TEST(DriverChannel, ADryChannelTakesItsInflow) {
  std::vector<std::vector<double>> runs;
  const int threads = omp_get_max_threads();
  for (int team : {1, 4}) {
    SCOPED_TRACE(std::to_string(team) + " threads");
    omp_set_num_threads(team);
    test::TempDir dir;
    Channel c;
    c.folder = dir.path();
    c.depth = 0.0;
    c.inflow = 1.0;
    c.write();
    test::WorkingDirectory here(dir.path());
    simulation_handle h;
    const std::vector<double> q{c.inflow};
    const std::vector<std::int32_t> zones{1};
    step_1d_simulation_to_time(h, 600.0, q, zones, 1, 0.0);
    EXPECT_NEAR(h.network->current_time, 600.0, 1e-9);
    EXPECT_LT(h.network->iteration, 100000);
    EXPECT_NEAR(stored(*h.network), 600.0, 1e-6 * 600.0);
    runs.push_back(results_of(h));
  }
  omp_set_num_threads(threads);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], runs[1]);

  // With nothing flowing in, the dry channel's clock still reaches the end.
  test::TempDir dir;
  Channel c;
  c.folder = dir.path();
  c.depth = 0.0;
  c.inflow = 0.0;
  c.write();
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::vector<double> q{0.0};
  const std::vector<std::int32_t> zones{1};
  step_1d_simulation_to_time(h, 600.0, q, zones, 1, 0.0);
  EXPECT_NEAR(h.network->current_time, 600.0, 1e-9);
  EXPECT_EQ(stored(*h.network), 0.0);
}

// A step rounded down to nothing: the advance fails, naming why, at once.
TEST(DriverChannel, NoTimeStepIsAnError) {
  test::TempDir dir;
  Channel c;
  c.folder = dir.path();
  c.write();
  c.put(".param", " Time :\nRound Time\t1000.0\tForced time interval\n");
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::vector<double> q{c.inflow};
  const std::vector<std::int32_t> zones{1};
  try {
    step_1d_simulation_to_time(h, 600.0, q, zones, 1, 0.0);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("no time step can be found"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("rounded down to a multiple of 1000"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(h.network->iteration, 0);

  // A discharge imposed on a dry end cell would be lost: refused.
  test::TempDir other;
  c.folder = other.path();
  c.depth = 0.0;
  c.inflow = 0.0;
  c.write();
  c.put(".cl", "2\n1 1 1 3 1.0\n1 1 -1 5 0.0\n");
  test::WorkingDirectory there(other.path());
  simulation_handle dry;
  try {
    step_1d_simulation_to_time(dry, 600.0, q, zones, 1, 0.0);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("which holds no water"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dry.network->current_time, 0.0);
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

// What the error of a driver step says, or "" when it succeeds.
std::string step_error(simulation_handle& h, double t, double inflow) {
  const std::vector<double> q{inflow};
  const std::vector<std::int32_t> zones{1};
  try {
    step_1d_simulation_to_time(h, t, q, zones, 1, 0.0);
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// A reconstruction the scheme does not serve is refused before any step,
// naming the setting; the constant one runs.
TEST(DriverChannel, AnUnservedReconstructionIsRefused) {
  for (int option : {1, 2, 0, 3}) {
    SCOPED_TRACE("reconstruction " + std::to_string(option));
    test::TempDir dir;
    Channel c;
    c.folder = dir.path();
    c.depth = normal_depth(c.inflow, c.width, c.slope, c.roughness);
    c.discharge = c.inflow;
    c.write();
    c.put(".param",
          " Spatial scheme :\nReconstruction\t" + std::to_string(option) + "\tReconstruction\n");
    test::WorkingDirectory here(dir.path());
    simulation_handle h;
    const std::string error = step_error(h, 600.0, c.inflow);
    if (option == 1) {
      EXPECT_EQ(error, "");
      EXPECT_NEAR(h.network->current_time, 600.0, 1e-9);
      continue;
    }
    EXPECT_NE(error.find("\"Reconstruction\""), std::string::npos) << error;
    EXPECT_NE(error.find("simul.param"), std::string::npos) << error;
    ASSERT_TRUE(h.network);
    EXPECT_FALSE(h.network_set_up);
    EXPECT_EQ(h.network->iteration, 0);
  }
}

// A roughness that is not a number makes the first discharge NaN: the run
// stops there, naming the cell and the time, and reports no success.
TEST(DriverChannel, ANonFiniteUnknownStopsTheRun) {
  test::TempDir dir;
  Channel c;
  c.folder = dir.path();
  c.depth = normal_depth(c.inflow, c.width, c.slope, c.roughness);
  c.discharge = c.inflow;
  c.write();
  const std::vector<Line> l = c.lines();
  c.put(".rough",
        segment_file(l, [](std::size_t, std::size_t s) { return s == 6 ? std::nan("") : 0.03; }));
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::string error = step_error(h, 600.0, c.inflow);
  EXPECT_NE(error.find("not finite"), std::string::npos) << error;
  EXPECT_NE(error.find("segment 7"), std::string::npos) << error;
  EXPECT_NE(error.find("time"), std::string::npos) << error;
  ASSERT_TRUE(h.network);
  EXPECT_LT(h.network->current_time, 600.0);
  EXPECT_EQ(h.network->iteration, 1);
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

// A water-level controller on the outlet (condition 8) steers the level
// the outlet imposes to its set point and holds it there while the inflow
// rises and falls; the reach passes each inflow once it has settled.
TEST(DriverChannel, AControllerHoldsTheOutletLevel) {
  constexpr double kSetPoint = 11.0;  // about 2 m over the outlet's bed
  test::TempDir dir;
  Channel c;
  c.folder = dir.path();
  c.depth = 2.0;
  c.discharge = c.inflow;
  c.outlet = "1 1 -1 8 1";
  c.write();
  write_text_file(dir / "level.pid", "2\n" + real_text(kSetPoint) + "\n0.01\n0.0\n0.0\n.false.\n");
  c.put(".PIDs", "1\n1 '" + (dir / "level.pid") + "'\n");
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  double t = 0.0;
  for (double inflow : {20.0, 30.0, 15.0}) {
    SCOPED_TRACE("inflow " + real_text(inflow));
    // The inflow moves to its new value over one exchange, then holds.
    for (int exchange = 0; exchange < 2; ++exchange) {
      t += 1800.0;
      ASSERT_EQ(step_error(h, t, inflow), "");
    }
    const BORDER_FV_1D& outlet = *h.network->downstream_bc_border;
    ASSERT_EQ(outlet.bc_type, kConditionControlled);
    const NODE_1D_FV& last = *outlet.upstream_node;
    const double level = run_support::bed(last) + *last.section_values()[1];
    EXPECT_NEAR(outlet.bc_values()[0], kSetPoint, 1e-3);
    // The cell's level stands over the border's by the friction slope
    // over half a cell.
    EXPECT_NEAR(level, kSetPoint, 0.02);
    EXPECT_NEAR(run_support::discharge(last), inflow, 0.01 * inflow);
  }
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

// Without ".width" a rectangular channel has no width: the set-up fails
// naming the file, and nothing runs; tabulated sections are a width of
// their own.
TEST(DriverChannel, AMissingWidthIsAnError) {
  test::TempDir dir;
  Channel c;
  c.folder = dir.path();
  c.width_file = false;
  c.write();
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::string error = step_error(h, 600.0, c.inflow);
  EXPECT_NE(error.find("simul.width"), std::string::npos) << error;
  EXPECT_NE(error.find("20 rectangular cells"), std::string::npos) << error;
  ASSERT_TRUE(h.network);
  EXPECT_FALSE(h.network_set_up);

  // A width file that names only some of the cells leaves the others
  // without a width.
  c.put(
      ".width", "10\n" + [] {
        std::string rows;
        for (int k = 1; k <= 10; ++k) rows += "1 1 " + std::to_string(k) + " 20.0\n";
        return rows;
      }());
  simulation_handle half;
  const std::string partial = step_error(half, 600.0, c.inflow);
  EXPECT_NE(partial.find("simul.width"), std::string::npos) << partial;
  EXPECT_NE(partial.find("no finite width for 10 rectangular cells"), std::string::npos) << partial;
  EXPECT_FALSE(half.network_set_up);
  fs::remove(dir / "simul.width");

  // The same reach from one tabulated section (a 20 m wide rectangle):
  // no ".width" is needed, and uniform flow stays uniform.
  write_text_file(dir / "rectangle.tab", "3\n0 0 20\n1 20 22\n5 100 30\n");
  c.put(".gtv", "1\n1 rectangle.tab\n");
  c.put(".ptv", segment_file(c.lines(), [](std::size_t, std::size_t) { return 1.0; }));
  simulation_handle tabulated;
  EXPECT_EQ(step_error(tabulated, 60.0, c.inflow), "");
  EXPECT_TRUE(tabulated.network_set_up);
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

// A straight skeleton of 200 m along x, and three sections of a 20 m wide
// rectangle 3 m deep on it, as the sections file writes them.
const char* const kAxis =
    "0.0 0.0\n1\nreach_1\n1\nr1\n2\n0.0 0.0\n200.0 0.0\n"
    "0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
    "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n";

std::string rectangle_sections() {
  std::string t = "           3\n";
  for (double x : {1.0, 100.0, 199.0}) {
    const double z = 10.0 - 1e-3 * x;
    t += "       4\n";
    for (const auto& [s, dz] : std::vector<std::pair<double, double>>{
             {0.0, 3.0}, {0.001, 0.0}, {19.999, 0.0}, {20.0, 3.0}}) {
      t += "  " + real_text(s) + "  " + real_text(z + dz) + "\n";
    }
  }
  t += "           3\n";
  int k = 0;
  for (double x : {1.0, 100.0, 199.0}) {
    ++k;
    t += "0, 0, 0.0,#FALSE#,#FALSE#, " + std::to_string(k) + ", " + real_text(x) + ", -10.0, " +
         real_text(x) + ", 10.0, " + real_text(x) +
         ", 0.0, 99999.0, 99999.0, 99999.0, 99999.0,#FALSE#\n";
  }
  return t;
}

// The driver's creation of a model directory from "create_simul.txt" tells
// its caller why it made nothing: the sections file missing, cut short or
// holding a word for a number gives the error naming that file, with the
// line where the reader stopped; a sound file makes the model and returns.
TEST(DriverChannel, TheCreationReportsWhatStoppedIt) {
  const std::string sound = rectangle_sections();
  struct Case {
    const char* name;
    std::optional<std::string> sections;  // absent: no file
    std::string wanted;                   // "" for success
  };
  const std::string truncated = sound.substr(0, sound.find("       4\n", 20));
  std::string word = sound;
  word.replace(word.find("0.001"), 5, "abcde");
  const std::vector<Case> cases{
      {"sound", sound, ""},
      {"missing", std::nullopt, "river.sxy"},
      {"truncated", truncated, "river.sxy:"},
      {"not a number", word, "river.sxy:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WorkingDirectory here(dir.path());
    write_text_file(dir / "axis.vec", kAxis);
    if (c.sections) write_text_file(dir / "river.sxy", *c.sections);
    write_text_file(dir / "create_simul.txt",
                    "Dirs:\noutput_directory\t.\nFiles:\ngeneric_file\tsimul\nskeleton\taxis.vec\n"
                    "cross_sections\triver.sxy\nAction:\ngenerate_tabular_values\t1\nOptions:\n"
                    "curvi_Stepsize\t20.\ncurvi_delta\t0.0\nnb_rel_tv\t4\ndz_min\t0.1\n"
                    "vertical_walls\t2.0\n");
    simulation_handle h;
    std::string error;
    try {
      create_1d_simulation_files(h);
    } catch (const Error& e) {
      error = e.what();
    }
    if (c.wanted.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_TRUE(fs::exists(dir / "simul.vecz"));
      continue;
    }
    EXPECT_NE(error.find(c.wanted), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "simul.vecz"));
    // The log keeps its account too.
    EXPECT_TRUE(fs::exists(dir / "create_simul.log"));
  }
}

}  // namespace channel_cases
}  // namespace vorozo

namespace vorozo {
namespace channel_cases {

// A lake closed at both ends over a bed falling 1 m per km, from a few
// centimetres at the top to metres at the foot: through many steps of each
// scheme every cell keeps the level and no water moves.
TEST(DriverChannel, ALakeAtRestOverASlopeStaysAtRest) {
  struct Case {
    const char* name;
    const char* scheme;  // the ".param" lines of the time scheme
    double level;
  };
  const std::vector<Case> cases{
      {"default scheme", "", 10.05},
      {"Euler", " Temporal scheme :\nRK model\t1\tRK\n", 10.05},
      {"RK 3", " Temporal scheme :\nRK model\t3\tRK\nRK Coeff (2)\t0.25\tc\nRK Coeff (3)\t0.5\tc\n",
       10.05},
      // The shore halfway down: the upper cells stay dry.
      {"a shore, default scheme", "", 9.0},
      {"a shore, Euler", " Temporal scheme :\nRK model\t1\tRK\n", 9.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TempDir dir;
    Channel c;
    c.folder = dir.path();
    c.cells = 40;
    c.dx = 50.0;
    c.slope = 1e-3;
    c.level = k.level;  // the top cell's bed is 10 - 0.025
    c.inflow = 0.0;
    c.outlet = "1 1 -1 99 0.0";
    c.write();
    if (*k.scheme != 0) c.put(".param", k.scheme);
    test::WorkingDirectory here(dir.path());
    simulation_handle h;
    const std::vector<double> q{0.0};
    const std::vector<std::int32_t> zones{1};
    step_1d_simulation_to_time(h, 1800.0, q, zones, 1, 0.0);
    EXPECT_NEAR(h.network->current_time, 1800.0, 1e-9);
    EXPECT_GT(h.network->iteration, 200);
    const std::vector<double> r = results_of(h);
    const std::size_t cells = r.size() / 4;
    ASSERT_EQ(cells, 40u);
    std::int32_t wet = 0;
    for (const NODE_1D_FV* cell : h.network->nodes) {
      const double a = run_support::area(*cell);
      const double depth = a / c.width;
      if (run_support::bed(*cell) >= *c.level) {
        EXPECT_EQ(a, 0.0) << cell->describe_cell();
        continue;
      }
      ++wet;
      EXPECT_NEAR(run_support::bed(*cell) + depth, *c.level, 1e-12 * *c.level)
          << cell->describe_cell();
      EXPECT_LT(std::abs(run_support::discharge(*cell)), 1e-10 * a * std::sqrt(9.81 * depth))
          << cell->describe_cell();
    }
    EXPECT_EQ(wet, k.level > 10.0 ? 40 : 20);
  }
}

}  // namespace channel_cases
}  // namespace vorozo
