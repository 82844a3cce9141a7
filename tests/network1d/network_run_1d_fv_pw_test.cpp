// The network run from a model directory the tests write: what the data
// reader reports and keeps, a lake at rest, uniform flow against the
// normal depth scipy finds, and the mass balance of a junction.
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text_file.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "support/network_run_support.hpp"
#include "support/network_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

TEST(NetworkRun1D, OnlyTheSkeletonAndWidthsWarnForEachFileInOrderAndKeepGeometry) {
  {
    // The skeleton alone gives no section its width.
    Model bare({reach(4, 10.0, [](double x) { return 5.0 - 0.01 * x; })});
    delete_file(bare.dir / "in.width");
    bare.net.set_simul_names(bare.dir.path(), "in");
    bare.net.model_kind = 1;
    const std::string what = test::error_text([&] { bare.net.init_simul(); });
    EXPECT_NE(what.find(bare.dir.file("in.width")), std::string::npos) << what;
    EXPECT_NE(what.find("4 rectangular cells"), std::string::npos) << what;
  }
  Model m({reach(4, 10.0, [](double x) { return 5.0 - 0.01 * x; })});
  m.set_up();
  const std::string log = test::read_file(m.net.output_stem + ".log");
  const std::vector<std::string> warnings{
      "Missing file : modified lengths --> node lengths evaluate from .vecz file",
      "Missing file : diameter",
      "Missing file : topography",
      "Missing file : initial area cross-section",
      "Missing file : initial waterdepth",
      "Missing file : initial waterlevel",
      "Missing file : discharge",
      "Missing file : roughness coefficient",
      "Missing file : infiltration",
      "Missing file : convergence borders",
      "Missing file : convergence nodes"};
  std::size_t at = log.find("Reading data from disk...");
  ASSERT_NE(at, std::string::npos) << log;
  for (const std::string& w : warnings) {
    const std::size_t next = log.find(w, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << w << "\n" << log;
    at = next + w.size();
  }
  for (std::size_t s = 0; s < 4; ++s) {
    const NODE_1D_FV& c = m.cell(0, s);
    EXPECT_DOUBLE_EQ(c.length, 10.0);
    EXPECT_NEAR(bed(c), 5.0 - 0.01 * (10.0 * s + 5.0), 1e-12);
  }
  // Dry everywhere: nothing is computed.
  EXPECT_EQ(m.net.number_of_computed_nodes(), 0);
  EXPECT_EQ(m.net.number_of_computed_borders(), 0);
}

TEST(NetworkRun1D, ModelFilesReachTheirCellsAndALaterAreaFileWins) {
  Model m({reach(3, 10.0, [](double) { return 0.0; })});
  m.per_segment("in.lengths", [](std::size_t, std::size_t s) { return 11.0 + s; });
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 4.0; });
  m.per_segment("in.top", [](std::size_t, std::size_t s) { return 1.0 + s; });
  m.per_segment("in.aini", [](std::size_t, std::size_t) { return 8.0; });
  m.write("in.hini", "1\n1 1 2 0.5\n");  // cell 2: depth 0.5 -> area 2
  m.write("in.zini", "1\n1 1 3 4.0\n");  // cell 3: level 4 over bed 3 -> area 4
  m.per_segment("in.qini", [](std::size_t, std::size_t s) { return 0.1 * s; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.025; });
  m.set_up();
  const std::vector<double> areas{8.0, 2.0, 4.0};
  for (std::size_t s = 0; s < 3; ++s) {
    const NODE_1D_FV& c = m.cell(0, s);
    EXPECT_DOUBLE_EQ(c.length, 11.0 + s);
    EXPECT_DOUBLE_EQ(bed(c), 1.0 + s);
    EXPECT_DOUBLE_EQ(area(c), areas[s]) << s;
    EXPECT_DOUBLE_EQ(discharge(c), 0.1 * s);
    EXPECT_DOUBLE_EQ(c.auxiliary_values()[0], 0.025);
  }
  // All wet: every cell, the inner borders, then the two ends.
  EXPECT_EQ(m.net.number_of_computed_nodes(), 3);
  EXPECT_EQ(m.net.number_of_cfl_nodes, 3);
  EXPECT_EQ(m.net.computed_borders_inner, 2);
  EXPECT_EQ(m.net.computed_borders_end, 2);
  EXPECT_EQ(m.net.number_of_computed_borders(), 4);
}

TEST(NetworkRun1D, MalformedModelFilesNameTheFileAndRecord) {
  struct Case {
    const char* file;
    const char* text;
    const char* record;  // what the message names beside the file
  };
  const std::vector<Case> cases{
      {"in.aini", "2\n1 1 1 3.0\n", "row 2 of 2"},
      {"in.width", "1\n1 1 x 3.0\n", ":2:"},
      {"in.qini", "1\n1 1 1\n", ":2:"},
      {"in.top", "1\n1 7 1 3.0\n", "row 1 (zone 1, vector 7, segment 1)"},
      {"in.cvg", "1\n1 1\n", ":2:"},
      {"in.cvg", "2\n1 1 2\n1 9 1\n", "vector 9"},
      {"in.cvgn", "1\n1 1 1\n", ":2:"},
      {"in.cvgn", "1\n1 1 x 1\n", ":2:"},
      {"in.infil", "x\n", ":1:"},
      {"in.infil", "2\n'zone.txt'\n", "zone 2"},
      {"in.inf", "2\n1 1 1 1\n1 1\n", ":3:"},
      {"in.inf", "2\n1 1 1 1\n1 1 7 1\n",
       "row 2 (zone 1, vector 1, segment 7) is not on the skeleton"},
      {"in.inf", "1\n2 1 1 1\n", "row 1 (zone 2, vector 1, segment 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.text);
    Model m({reach(3, 10.0, [](double) { return 0.0; })});
    m.write(c.file, c.text);
    m.write("zone.txt", "2\n0 1\n1e9 1\n");
    // Each infiltration file is read only beside the other.
    if (std::string(c.file) == "in.inf")
      m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
    if (std::string(c.file) == "in.infil") m.write("in.inf", "1\n1 1 1 1\n");
    m.net.set_simul_names(m.dir.path(), "in");
    m.net.model_kind = 1;
    try {
      m.net.init_simul();
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(m.dir.file(c.file)), std::string::npos) << what;
      EXPECT_NE(what.find(c.record), std::string::npos) << what;
    }
  }
  // A series file the zone list names and that is missing: its own name.
  Model m({reach(3, 10.0, [](double) { return 0.0; })});
  m.write("in.infil", "1\n'" + m.dir.file("nowhere.txt") + "'\n");
  m.write("in.inf", "1\n1 1 1 1\n");
  m.net.set_simul_names(m.dir.path(), "in");
  m.net.model_kind = 1;
  try {
    m.net.init_simul();
    ADD_FAILURE() << "a missing series file accepted";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(m.dir.file("nowhere.txt")), std::string::npos) << e.what();
  }
}

// Still water over an uneven bed with a closed upstream end and the level
// held at the outlet stays still.
TEST(NetworkRun1D, LakeAtRestHoldsItsLevel) {
  struct Case {
    const char* name;
    double base;
    bool bump;
    std::int32_t stages;
  };
  const std::vector<Case> cases{{"near 0, RK 2", 0.0, false, 2},
                                {"near 1000 m, RK 3", 1000.0, false, 3},
                                {"near 0, RK 1", 0.0, false, 1},
                                {"dry bump near 0, RK 2", 0.0, true, 2},
                                {"dry bump near 1000 m, RK 3", 1000.0, true, 3}};
  // The dry bump closes both its wet neighbours with impervious borders:
  // each must stand at its own wet cell's level, whichever side it is on.
  constexpr std::int32_t kCells = 20;
  constexpr double kB = 3.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double level = c.base + 2.0;
    const auto z = [&](double x) {
      const double bump = c.bump && std::abs(x - 100.0) < 15.0 ? 2.5 : 0.0;
      return c.base + 0.3 * std::sin(x / 17.0) + bump;
    };
    Model m({reach(kCells, 10.0, z)});
    m.per_segment("in.width", [&](std::size_t, std::size_t) { return kB; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.zini", [&](std::size_t, std::size_t) { return level; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 2 " + real_text(level) + "\n");
    m.set_up();
    m.stages(c.stages);
    const std::int32_t wet = m.net.number_of_computed_nodes();
    std::int32_t dry = 0;
    for (std::size_t s = 0; s < kCells; ++s) dry += bed(m.cell(0, s)) >= level ? 1 : 0;
    EXPECT_EQ(dry, c.bump ? 2 : 0);
    EXPECT_EQ(wet, kCells - dry);
    for (int k = 0; k < 1000; ++k) m.step();
    expect_lists_agree(m.net);
    for (std::size_t s = 0; s < kCells; ++s) {
      const NODE_1D_FV& cell = m.cell(0, s);
      if (!cell.counted) {
        EXPECT_EQ(area(cell), 0.0) << "dry cell " << s;
        continue;
      }
      const double h = area(cell) / kB;
      EXPECT_NEAR(bed(cell) + h, level, 1e-12 * (1.0 + std::abs(level))) << "cell " << s;
      EXPECT_LT(std::abs(discharge(cell)), 1e-10 * kB * h * std::sqrt(kG * h)) << "cell " << s;
    }
    EXPECT_EQ(m.net.number_of_computed_nodes(), wet);
  }
}

// A cell with an imposed level above a still lake keeps it through every
// stage while the water it holds up runs into the closed reach.
TEST(NetworkRun1D, AnImposedLevelHoldsThroughTheStages) {
  for (const std::int32_t stages : {1, 2, 3}) {
    SCOPED_TRACE("RK " + std::to_string(stages));
    Model m({reach(20, 10.0, [](double x) { return 1.0 - 0.001 * x; })});
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.zini", [](std::size_t, std::size_t) { return 2.0; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
    m.set_up();
    m.stages(stages);
    const double lake = m.volume();
    auto& held = dynamic_cast<NODE_1D_PURE_WATER&>(m.cell(0, 0));
    held.type_of_strong_bc = 2;
    held.extras().strong_bc_value = 2.5;
    m.net.imposed_nodes.add_node_to_list_1d_fv(&held);
    for (int k = 0; k < 400; ++k) m.step();
    EXPECT_NEAR(bed(held) + area(held) / 3.0, 2.5, 1e-12);
    EXPECT_GT(m.volume() - lake, 100.0);  // the reach fills from the held cell
    expect_lists_agree(m.net);
  }
}

// Normal depth of a rectangular channel from scipy's brentq.
double normal_depth(double n, double b, double q, double s0) {
  test::TempDir dir;
  test::write_file(dir / "in", real_text(n) + " " + real_text(b) + " " + real_text(q) + " " +
                                   real_text(s0) + "\n");
  EXPECT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-scipy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/normal_depth_oracle.py",
                  dir / "in", dir / "out"},
                 "python3-scipy");
  return std::stod(test::read_file(dir / "out"));
}

// From twice the normal depth at rest, a discharge at the upstream end and
// the normal level at the outlet: the upstream half settles to uniform
// flow.
TEST(NetworkRun1D, UniformFlowSettlesToTheNormalDepth) {
  constexpr std::int32_t kCells = 100;
  constexpr double kDx = 10.0;
  constexpr double kS0 = 0.01;
  constexpr double kB = 5.0;
  constexpr double kN = 0.03;
  constexpr double kQ = 6.0;
  const double hn = normal_depth(kN, kB, kQ, kS0);
  ASSERT_GT(hn, 0.0);
  for (const std::int32_t stages : {1, 2, 3}) {
    SCOPED_TRACE("RK " + std::to_string(stages));
    Model m({reach(kCells, kDx, [](double x) { return 20.0 - kS0 * x; })});
    m.per_segment("in.width", [](std::size_t, std::size_t) { return kB; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return kN; });
    m.per_segment("in.hini", [&](std::size_t, std::size_t) { return 2.0 * hn; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    const double outlet_bed = 20.0 - kS0 * (kCells * kDx - 0.5 * kDx);
    const double outlet_level = outlet_bed - kS0 * kDx + hn;
    m.write("in.cl",
            "2\n1 1 1 3 " + real_text(kQ) + "\n1 1 -1 2 " + real_text(outlet_level) + "\n");
    m.set_up();
    m.stages(stages);
    m.net.courant_number = 0.5;
    for (int k = 0; k < 40000 && m.net.current_time < 4000.0; ++k) m.step();
    for (std::size_t s = 0; s < kCells / 2; ++s) {
      const NODE_1D_FV& cell = m.cell(0, s);
      EXPECT_NEAR(area(cell), kB * hn, 1e-6 * kB * hn) << "cell " << s;
      EXPECT_NEAR(discharge(cell), kQ, 1e-6 * kQ) << "cell " << s;
    }
  }
}

// A Froude outlet imposes the area of its Froude number on the water that
// leaves; one no area meets stops the run at its first step, naming the
// border, instead of letting the reach drain through an endless area.
TEST(NetworkRun1D, AFroudeOutletThatNoAreaMeetsStopsTheRun) {
  for (const double froude : {0.5, 0.0}) {
    SCOPED_TRACE("Froude number " + real_text(froude));
    Model m({reach(20, 10.0, [](double x) { return 1.0 - 0.001 * x; })});
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 1.0; });
    m.write("in.cl", "2\n1 1 1 3 1.0\n1 1 -1 4 " + real_text(froude) + "\n");
    m.set_up();
    m.stages(1);
    const BORDER_FV_1D& outlet = m.end_border(0, false);
    std::string message;
    try {
      for (int k = 0; k < 200; ++k) m.step();
    } catch (const Error& e) {
      message = e.what();
    }
    if (froude > 0.0) {
      EXPECT_EQ(message, "");
      const double q = outlet.unknowns()[2].center_value;
      const double a = outlet.unknowns()[1].center_value;
      EXPECT_GT(q, 0.0);
      EXPECT_NEAR((q / a) / std::sqrt(kG * a / outlet.width), froude, 1e-5);
      continue;
    }
    EXPECT_NE(message.find("solve_border_state_1d_pw"), std::string::npos) << message;
    EXPECT_NE(message.find(outlet.describe_border()), std::string::npos) << message;
    EXPECT_EQ(m.net.iteration, 0) << message;
  }
}

// Three reaches meet at one vertex: each step the stored volume changes by
// dt times what enters at the two upstream ends less what leaves at the
// outlet, and the outlet discharge tends to the sum of the inflows.
TEST(NetworkRun1D, AJunctionKeepsTheMassBalance) {
  const auto fall = [](double x0, double y0, double z0, double dx, double dy, std::int32_t n) {
    Line line;
    for (std::int32_t i = 0; i <= n; ++i) {
      line.push_back({x0 + i * dx, y0 + i * dy, z0 - 0.002 * std::hypot(i * dx, i * dy)});
    }
    return line;
  };
  const double zj = 10.0 - 0.002 * std::hypot(100.0, 60.0);
  Model m({fall(0.0, 60.0, 10.0, 10.0, -6.0, 10), fall(0.0, -60.0, 10.0, 10.0, 6.0, 10),
           fall(100.0, 0.0, zj, 10.0, 0.0, 12)});
  // Make the joining vertex exactly shared.
  m.lines[0].back() = m.lines[1].back() = m.lines[2].front();
  m.write("in.vecz", skeleton_text(m.lines));
  constexpr double kQ1 = 2.0;
  constexpr double kQ2 = 3.0;
  const double outlet_level = m.lines[2].back().z + 1.0;
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 4.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
  m.write("in.cl", "3\n1 1 1 3 " + real_text(kQ1) + "\n1 2 1 3 " + real_text(kQ2) + "\n1 3 -1 2 " +
                       real_text(outlet_level) + "\n");
  m.set_up();
  m.stages(2);
  BORDER_FV_1D& in1 = m.end_border(0, true);
  BORDER_FV_1D& in2 = m.end_border(1, true);
  BORDER_FV_1D& out = m.end_border(2, false);
  for (BORDER_FV_1D* b : {&in1, &in2, &out}) {
    m.net.averaged_borders.add_border_to_average_list_1d_fv(b, kAverageFluxes);
  }
  double worst = 0.0;
  for (int k = 0; k < 20000 && m.net.current_time < 3000.0; ++k) {
    const double before = m.volume();
    m.step();
    const double expected =
        m.net.dt * (in1.flux_sums()[0] + in2.flux_sums()[0] - out.flux_sums()[0]);
    worst = std::max(worst, std::abs(m.volume() - before - expected) / (1.0 + before));
  }
  EXPECT_LT(worst, 1e-12);
  expect_lists_agree(m.net);
  EXPECT_NEAR(out.flux_sums()[0], kQ1 + kQ2, 1e-3 * (kQ1 + kQ2));
}

// An infiltration zone over a closed reach: each step the stored volume
// grows by dt times the zone's discharge, shared by the cells' lengths.
TEST(NetworkRun1D, AnInfiltrationZoneEntersTheBalance) {
  Model m({reach(4, 10.0, [](double x) { return 1.0 - 0.001 * x; })});
  m.per_segment("in.lengths", [](std::size_t, std::size_t s) { return 8.0 + 2.0 * s; });
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.5; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
  constexpr double kInflow = 0.75;
  m.write("zone.txt", "2\n0 " + real_text(kInflow) + "\n1e9 " + real_text(kInflow) + "\n");
  m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
  m.write("in.inf", "3\n1 1 1 1\n1 1 2 1\n1 1 4 1\n");
  m.set_up();
  ASSERT_EQ(m.net.infiltration_zones.nb_zones, 1);
  for (const std::int32_t stages : {1, 2, 3}) {
    m.stages(stages);
    for (int k = 0; k < 50; ++k) {
      const double before = m.volume();
      m.step();
      EXPECT_NEAR(m.volume() - before, m.net.dt * kInflow, 1e-12 * before)
          << "RK " << stages << " step " << k;
    }
  }
  EXPECT_EQ(m.cell(0, 2).source()[0], 0.0);  // not in the zone
  // Weights 1 / (8 + 10 + 14): the same lateral inflow per metre.
  for (const std::size_t s : {0u, 1u, 3u}) {
    EXPECT_NEAR(m.cell(0, s).source()[0], kInflow / 32.0, 1e-15) << s;
  }
}

// The same long reach run on one thread and on the team gives the same
// bytes: each loop item writes only its own border or cell. The reach is
// long enough for a team of at least two (a thread per 8,192 items).
TEST(NetworkRun1D, OneThreadAndTheTeamGiveTheSameBytes) {
  const auto run = [](int threads) {
    omp_set_num_threads(threads);
    Model m({reach(20000, 2.0, [](double x) { return 90.0 - 0.002 * x; })});
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
    m.per_segment("in.hini", [](std::size_t, std::size_t s) { return 1.0 + 0.5 * (s < 10000); });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl", "2\n1 1 1 3 2.0\n1 1 -1 1 1.0\n");
    m.set_up();
    m.stages(3);
    for (int k = 0; k < 30; ++k) m.step();
    std::vector<double> state;
    for (const NODE_1D_FV* c : m.net.nodes) {
      state.push_back(area(*c));
      state.push_back(discharge(*c));
    }
    return state;
  };
  const int team = std::max(2, omp_get_max_threads());
  const std::vector<double> one = run(1);
  const std::vector<double> many = run(team);
  omp_set_num_threads(team);
  ASSERT_EQ(one.size(), many.size());
  EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0);
}

// A cell's address by zone, vector and vertex: kind 1 its first source
// value, kind 3 its length; other kinds and addresses off the skeleton are
// refused.
TEST(NetworkRun1D, CellAddressesByZoneVectorAndVertex) {
  Model m({reach(3, 10.0, [](double) { return 0.0; }), reach(2, 7.0, [](double) { return 0.0; })});
  m.per_segment("in.lengths", [](std::size_t v, std::size_t s) { return 10.0 * (v + 1) + s; });
  m.set_up();
  struct Case {
    std::int32_t which, zone, vector, vertex;
    std::size_t cell_vector, cell_segment;
  };
  const std::vector<Case> found{{3, 1, 1, 1, 0, 0}, {3, 1, 1, 3, 0, 2}, {3, 1, 1, 4, 0, 2},
                                {3, 1, 2, 2, 1, 1}, {1, 1, 2, 1, 1, 0}, {1, 1, 1, 2, 0, 1}};
  for (const Case& c : found) {
    NODE_1D_FV& cell = m.cell(c.cell_vector, c.cell_segment);
    const double* got = m.net.get_pointer_to_unknown(c.which, {{}, {}, c.zone, c.vector, c.vertex});
    EXPECT_EQ(got, c.which == 3 ? &cell.length : &cell.source()[0])
        << c.which << " " << c.vector << " " << c.vertex;
  }
  EXPECT_EQ(*m.net.get_pointer_to_unknown(3, {{}, {}, 1, 2, 3}), 21.0);
  // Other kinds name no value of the network: no address, and the cell is
  // not taken as fed.
  for (const std::int32_t which : {0, 2, 4, 5, 8}) {
    EXPECT_EQ(m.net.get_pointer_to_unknown(which, {{}, {}, 1, 1, 1}), nullptr) << which;
  }
  EXPECT_EQ(m.net.infiltration_nodes.in_use().size(), 2u);
  const std::vector<Case> refused{{6, 1, 1, 1, 0, 0}, {7, 1, 1, 1, 0, 0}, {3, 1, 1, 5, 0, 0},
                                  {3, 1, 1, 0, 0, 0}, {3, 1, 3, 1, 0, 0}, {3, 2, 1, 1, 0, 0},
                                  {1, 0, 1, 1, 0, 0}, {2, 1, 1, 5, 0, 0}};
  for (const Case& c : refused) {
    EXPECT_THROW(m.net.get_pointer_to_unknown(c.which, {{}, {}, c.zone, c.vector, c.vertex}),
                 ArgumentError)
        << c.which << " " << c.zone << " " << c.vector << " " << c.vertex;
  }
  EXPECT_THROW(m.net.get_pointer_to_unknown(3, {}), ArgumentError);
  EXPECT_EQ(m.net.get_infiltration_zone(1), nullptr);
  m.net.infiltration_zones.allocate_infiltration_zones(2);
  EXPECT_EQ(m.net.get_infiltration_zone(2), &m.net.infiltration_zones.zones[1]);
  EXPECT_EQ(m.net.get_infiltration_zone(0), nullptr);
  EXPECT_EQ(m.net.get_infiltration_zone(3), nullptr);
}

}  // namespace
}  // namespace vorozo
