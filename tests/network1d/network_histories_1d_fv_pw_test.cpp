// Variable infiltration zones on their laws' edge cases and in the volume
// balance, the end-of-run histories next to their stems, the monitored
// values recorded with each result step, the bed reversal, and a dry cell
// fed by an infiltration zone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

// A closed reach of wet cells, 10 m long and 2 m wide.
Line gentle(std::int32_t cells) {
  // With 10 m segments the bed of cell s is the slope taken at its middle, x = 10 s + 5, so three
  // cells have beds 0.995, 0.985 and 0.975.
  return reach(cells, 10.0, [](double x) { return 1.0 - 0.001 * x; });
}
// Writes the input files into the model directory, so it has to run before set_up, which reads
// them. The starting state is uniform in depth, not in level, so the water moves along the slope
// once steps are taken.
void close_reach(Model& m, double depth) {
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.hini", [&](std::size_t, std::size_t) { return depth; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
  // Code 99 on segment 1 and on segment -1, the last one, shuts both ends. The stored volume can
  // then change through the source terms alone, which the balance tests rely on.
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
}

// Calls each law on one cell whose state is set by hand, without taking a time step, and compares
// the infiltration term it leaves in source()[2]. Negative values take water out. The expected
// values are per metre of reach, so the discharge cap of law 2 is 0.99 |Q| / 10 m: 0.99 for Q =
// 10, which leaves the spill of about 0.47 untouched, but 0.00099 for Q = 0.01 in either
// direction.
TEST(VariableZones1D, LawsOnTheirEdgeCases) {
  struct Case {
    const char* name;
    std::int8_t law;
    std::vector<double> p;
    double bed, depth, discharge;
    bool computed;
    double expected;
  };
  // (0.02 - 0.01) * 25.4 gives S = 0.254 m, so 0.2 S = 0.0508 m. The depth of 0.04 m lies below
  // that and is lost whole. For 1 m the runoff is 0.9492^2 / 1.2032 = 0.749 m, and the remaining
  // 0.251 m, spread over a day and 2 m of width, is about 5.8e-6 m2/s.
  const double s50 = (1.0 / 50.0 - 0.01) * 25.4;  // retention of curve number 50, m
  // In the first case the water level, 1.0 + 0.5, stands 0.5 above the first parameter, and 0.5
  // squared is the 0.25 of the expected value, 0.05. The 0.125 under the root of law 2 is 0.5
  // cubed, for a level 0.5 above the crest.
  const std::vector<Case> cases{
      {"law 1 around its level", 1, {1.0, 0.1, -0.2}, 1.0, 0.5, 0.0, true, 0.1 - 0.2 * 0.25},
      {"law 1 on a dry cell too", 1, {1.0, 0.1, -0.2}, 1.0, 0.0, 0.0, false, 0.1},
      {"law 2 spill below the cap",
       2,
       {1.0, 0.3},
       1.0,
       0.5,
       10.0,
       true,
       -0.3 * std::sqrt(2.0 * 9.81 * 0.125)},
      {"law 2 capped by a tiny discharge", 2, {1.0, 0.3}, 1.0, 0.5, 0.01, true, -0.99 * 0.001},
      {"law 2 capped, flow upstream", 2, {1.0, 0.3}, 1.0, 0.5, -0.01, true, -0.99 * 0.001},
      {"law 2 below the crest", 2, {1.6, 0.3}, 1.0, 0.5, 10.0, true, 0.0},
      {"law 2 on a cell not computed", 2, {1.0, 0.3}, 1.0, 0.5, 10.0, false, 0.0},
      {"law 3 proportional drain", 3, {0.5}, 1.0, 0.5, 0.0, true, -0.5 * 0.5 * 2.0 / 2.0},
      {"law 4 depth within 0.2 S: all of it",
       4,
       {50.0},
       1.0,
       0.04,
       0.0,
       true,
       -(0.04 / 86400.0) * 2.0},
      {"law 4 deeper",
       4,
       {50.0},
       1.0,
       1.0,
       0.0,
       true,
       -((1.0 - (1.0 - 0.2 * s50) * (1.0 - 0.2 * s50) / (1.0 + 0.8 * s50)) / 86400.0) * 2.0},
      {"law 4 curve number 100: no loss", 4, {100.0}, 1.0, 1.0, 0.0, true, 0.0},
      {"another law leaves the term", 7, {}, 1.0, 0.5, 0.0, true, 123.0},
  };
  Model m({gentle(3)});
  close_reach(m, 0.5);
  m.set_up();
  // No step is taken here, so the time step has to be given by hand before the laws are applied.
  m.net.dt = 2.0;
  NODE_1D_FV& cell = m.cell(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leaves the new zone alone in the list. The reference from the previous pass dies here, which
    // is harmless because it is not used again.
    m.net.variable_infiltration_zones.clear();
    auto& zone = m.net.add_variable_infiltration_zone_1d(c.law, c.p, {&cell});
    // The unknowns are the bed, the wetted area and the discharge, in that order. The table gives
    // a depth, so it is multiplied by the 2 m width to get the area.
    const std::span<UNKNOWNS_NODE> u = cell.unknowns();
    u[0].estimation = c.bed;
    u[1].estimation = c.depth * 2.0;
    u[2].estimation = c.discharge;
    // The depth is a derived section value: it has to be recomputed after the estimations are
    // changed, or the law would see the depth of the previous case. The assertion below confirms
    // that it followed.
    cell.compute_section_node_1d_fv(kLevelCurrent);
    ASSERT_DOUBLE_EQ(*cell.section_values()[1], c.depth);
    // Set apart from the depth on purpose: law 2 gives nothing on a cell that is not computed,
    // even with 0.5 m of water, while law 1 still gives its constant part on a dry one.
    cell.counted = c.computed;
    // A marker no known law produces here, so that a law writing 0 can be told from one that
    // writes nothing, as law 7 must.
    cell.source()[2] = 123.0;
    zone.apply_variable_infiltration_zone_1d();
    EXPECT_NEAR(cell.source()[2], c.expected, 1e-15 * (1.0 + std::abs(c.expected)));
  }
  cell.counted = true;
}

// The accepted curve numbers are those above 0 and up to 100 inclusive. Laws 1, 2, 3 and 4 need at
// least 3, 2, 1 and 1 parameters. A law number without a formula is accepted with no parameters at
// all.
TEST(VariableZones1D, CurveNumbersOutsideTheRangeAndShortParametersAreRefused) {
  Model m({gentle(2)});
  close_reach(m, 0.5);
  m.set_up();
  struct Case {
    std::int8_t law;
    std::vector<double> p;
  };
  // NaN is listed because it compares false with both bounds, so a check written as "below or
  // above the range" would let it through.
  const std::vector<Case> refused{
      {4, {0.0}}, {4, {-3.0}},     {4, {100.0001}}, {4, {std::numeric_limits<double>::quiet_NaN()}},
      {4, {}},    {1, {1.0, 2.0}}, {2, {1.0}},      {3, {}}};
  for (const Case& c : refused) {
    EXPECT_THROW(m.net.add_variable_infiltration_zone_1d(c.law, c.p), ArgumentError)
        << int{c.law} << " with " << c.p.size() << " parameters";
  }
  // A refused zone must leave no trace: neither an entry in the list nor a change of the counter,
  // which are kept separately.
  EXPECT_TRUE(m.net.variable_infiltration_zones.empty());
  EXPECT_EQ(m.net.nb_variable_infiltration_zones, 0);
  EXPECT_NO_THROW(m.net.add_variable_infiltration_zone_1d(4, {100.0}));
  EXPECT_NO_THROW(m.net.add_variable_infiltration_zone_1d(4, {1e-3}));
  EXPECT_NO_THROW(m.net.add_variable_infiltration_zone_1d(9, {}));
  EXPECT_EQ(m.net.nb_variable_infiltration_zones, 3);
}

// Reads a ".hyd" file: the count, then (time, rate) pairs.
std::vector<std::pair<double, double>> read_hyd(const std::string& path, std::size_t& count) {
  // The announced count goes back through the reference and not into the rows, so that callers can
  // compare it with the number of pairs really found. Reading stops at the first token that is not
  // a number, which then shows up as a difference between the two.
  std::istringstream in(test::read_file(path));
  in >> count;
  std::vector<std::pair<double, double>> rows;
  double t = 0.0;
  double v = 0.0;
  while (in >> t >> v) rows.emplace_back(t, v);
  return rows;
}

// A steady inflow (law 1 with no level term) on the upper cells and a
// drain that depends on the depth (law 3) on the lower ones: each step the stored volume changes by
// what the two histories recorded for it, and the inflow's by q dt times the length.
TEST(VariableZones1D, ZonesEnterTheVolumeBalanceAndTheirHistories) {
  // The balance has to close for one, two and three Runge-Kutta stages, because the recorded
  // exchange must weigh the stages just as the update of the cells does.
  for (const std::int32_t stages : {1, 2, 3}) {
    SCOPED_TRACE("RK " + std::to_string(stages));
    Model m({gentle(6)});
    close_reach(m, 0.5);
    m.set_up();
    m.stages(stages);
    constexpr double kInflow = 0.002;  // m2/s
    // Each zone writes its cells' infiltration term: they do not share one.
    std::vector<NODE_1D_FV*> upper;
    std::vector<NODE_1D_FV*> lower;
    // Cells 0 to 2 go to the inflow and 3 to 5 to the drain, so no cell belongs to both zones.
    for (std::size_t s = 0; s < 6; ++s) (s < 3 ? upper : lower).push_back(&m.cell(0, s));
    // This reference is still used after the next zone is added, so the list must not move its
    // zones when it grows.
    auto& inflow = m.net.add_variable_infiltration_zone_1d(1, {0.0, kInflow, 0.0}, upper);
    auto& drain = m.net.add_variable_infiltration_zone_1d(3, {0.001}, lower);
    // The histories start with an entry at time 0 and value 0, before any step; these two vectors
    // mirror it so that the indices match the rows of the file.
    std::vector<double> times{0.0};
    std::vector<double> drained{0.0};
    for (int k = 0; k < 40; ++k) {
      const double before = m.volume();
      m.step();
      // The latest entry holds the volume exchanged during the step just taken, in m3 and positive
      // into the reach.
      const double in = inflow.exchange_series.current()->value;
      const double out = drain.exchange_series.current()->value;
      // Three cells of 10 m receive q, hence the 30. A step of 1 s would bring 0.002 * 30 = 0.06
      // m3.
      EXPECT_NEAR(in, kInflow * m.net.dt * 30.0, 1e-15);
      EXPECT_LT(out, 0.0);
      // The tolerance is relative to the stored volume, about 60 m3 here, so only rounding is
      // allowed for.
      EXPECT_NEAR(m.volume() - before, in + out, 1e-12 * before) << "step " << k;
      times.push_back(m.net.current_time);
      drained.push_back(out);
    }
    m.net.write_histories();
    std::size_t n = 0;
    const auto rows = read_hyd(m.dir / "in_varinf2.hyd", n);
    ASSERT_EQ(n, times.size());
    ASSERT_EQ(rows.size(), times.size());
    EXPECT_EQ(rows[0].first, 0.0);
    EXPECT_EQ(rows[0].second, 0.0);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      EXPECT_DOUBLE_EQ(rows[k].first, times[k]);
      // The file holds rates with the sign turned, positive for water lost: the volume of a step
      // over its duration, dated at its end. An exchange of -0.06 m3 in 2 s is written as 0.03.
      // Comparing as doubles also requires the file to keep nearly all their digits.
      EXPECT_DOUBLE_EQ(rows[k].second, -drained[k] / (times[k] - times[k - 1])) << k;
    }
    // The separator is checked on the raw text, since read_hyd takes any white space between the
    // two numbers.
    const std::string text = test::read_file(m.dir / "in_varinf1.hyd");
    EXPECT_NE(text.find('\t'), std::string::npos);
  }
}

// Floats of one result step, as the results set holds them.
struct Written {
  // The comparison is exact, so a value that differs by one float step counts as a difference.
  std::vector<float> area, depth, discharge, source;
  bool operator==(const Written&) const = default;
};
Written written_now(const NETWORK_1D_FV_PW& net) {
  Written w;
  for (const NODE_1D_FV* c : net.nodes) {
    w.area.push_back(static_cast<float>(area(*c)));
    w.depth.push_back(static_cast<float>(*c->section_values()[1]));
    w.discharge.push_back(static_cast<float>(discharge(*c)));
    // The source is held per metre of reach; times the cell length it becomes the m3/s that the
    // results carry.
    w.source.push_back(static_cast<float>(c->source()[0] * c->length));
  }
  return w;
}

// An inflow at the upstream end of a closed reach, an infiltration zone
// and a variable zone of each law on cells of their own: each step the
// stored volume changes by what the end, the infiltration zone and the
// four zones' histories account for. The run's files: a ".hyd" per zone
// next to the input, ".hist" and ".histn" next to the output, and the
// results set, read by numpy, holding the cells as they stood.
TEST(VariableZones1D, EveryInflowAndLawInOneBalanceAndTheRunsFiles) {
  constexpr std::int32_t kCells = 12;
  constexpr double kQin = 0.5;
  constexpr double kZoneInflow = 0.05;  // m3/s over cells 3, 4 and 7
  // The beds run from 1.99 down to 1.77 under a level of 2.5, so the twelve cells all start wet.
  Model m({reach(kCells, 10.0, [](double x) { return 2.0 - 0.002 * x; })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.zini", [](std::size_t, std::size_t) { return 2.5; });
  m.per_segment("in.qini", [](std::size_t, std::size_t) { return kQin; });
  m.write("in.cl", "2\n1 1 1 3 " + real_text(kQin) + "\n1 1 -1 99 0.0\n");
  // The same rate at time 0 and at 1e9 makes the series constant over the run.
  m.write("zone.txt", "2\n0 " + real_text(kZoneInflow) + "\n1e9 " + real_text(kZoneInflow) + "\n");
  m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
  // Cells 3, 4 and 7 are left out of the variable zones below, so every cell has one kind of
  // inflow at most.
  m.write("in.inf", "3\n1 1 3 1\n1 1 4 1\n1 1 7 1\n");
  m.write("in.cvg", "1\n1 1 2\n");
  m.write("in.cvgn", "1\n1 1 6 1\n");
  test::TempDir out;
  // Input and output get different directories and different stems, which lets the checks below
  // tell where a file went.
  m.net.set_simul_names(m.dir.path(), "in", out.path(), "run");
  m.net.model_kind = 1;
  m.net.init_simul();
  m.net.loop_flags.time_counter = false;
  // These settings have to give a result step for every time step: the read-back below expects at
  // least 40 of them.
  m.net.loop_flags.extra_work = true;
  m.net.write_type = 1;
  m.net.write_frequency = 1.0;
  // Far beyond what 40 steps can reach, so the end of the run does not interfere with the steps.
  m.net.end_time = 1e12;
  m.net.prepare_time_loop();
  m.stages(2);
  // Takes segment numbers counted from 1, as in the model files, while m.cell counts from 0.
  const auto cells = [&](std::initializer_list<std::size_t> segments) {
    std::vector<NODE_1D_FV*> out_cells;
    for (const std::size_t s : segments) out_cells.push_back(&m.cell(0, s - 1));
    return out_cells;
  };
  // The pointers are kept while further zones are added, so earlier zones must stay where they
  // are. The level of 2.5 starts 0.2 above the crest of the second zone, which therefore spills
  // from the first step.
  std::vector<VARIABLE_INFILTRATION_ZONE_1D*> zones{
      &m.net.add_variable_infiltration_zone_1d(1, {2.0, 0.001, -0.002}, cells({1, 2})),
      &m.net.add_variable_infiltration_zone_1d(2, {2.3, 0.01}, cells({5, 6})),
      &m.net.add_variable_infiltration_zone_1d(3, {1e-4}, cells({8, 9})),
      &m.net.add_variable_infiltration_zone_1d(4, {60.0}, cells({10, 11, 12}))};
  BORDER_FV_1D& in = m.end_border(0, true);
  // The border has to be in the averaged list before the first step for flux_sums() to give its
  // discharge over the step.
  m.net.averaged_borders.add_border_to_average_list_1d_fv(&in, kAverageFluxes);
  // The state at time 0 is kept too, because a step writes its results before it advances. The key
  // is a float, since the times read back are looked up at that precision.
  std::map<float, Written> states{{0.0f, written_now(m.net)}};
  // Index 5 is segment 6, the cell that in.cvgn monitors.
  const auto watched_level = [&] { return bed(m.cell(0, 5)) + *m.cell(0, 5).section_values()[1]; };
  std::vector<std::pair<double, double>> levels{{0.0, watched_level()}};
  constexpr int kSteps = 40;
  for (int k = 0; k < kSteps; ++k) {
    const double before = m.volume();
    m.step();
    double exchanged = 0.0;
    for (const VARIABLE_INFILTRATION_ZONE_1D* z : zones) {
      const double v = z->exchange_series.current()->value;
      // A zone that exchanged nothing would let the balance pass without testing its law.
      EXPECT_NE(v, 0.0) << "law " << int{z->infiltration_law} << " step " << k;
      exchanged += v;
    }
    EXPECT_GT(zones[0]->exchange_series.current()->value, 0.0);
    EXPECT_LT(zones[1]->exchange_series.current()->value, 0.0);  // spill over the crest
    // The border flux and the zone inflow are rates and need the time step; the zones' histories
    // already hold volumes.
    const double expected = m.net.dt * (in.flux_sums()[0] + kZoneInflow) + exchanged;
    EXPECT_NEAR(m.volume() - before, expected, 1e-12 * before) << "step " << k;
    states[static_cast<float>(m.net.current_time)] = written_now(m.net);
    levels.emplace_back(m.net.current_time, watched_level());
  }
  m.net.write_histories();
  for (int z = 1; z <= 4; ++z) {
    const std::string name = "in_varinf" + std::to_string(z) + ".hyd";
    std::size_t n = 0;
    // One initial entry and one per step make 41 rows.
    const auto rows = read_hyd(m.dir / name, n);
    EXPECT_EQ(n, static_cast<std::size_t>(kSteps + 1)) << name;
    EXPECT_EQ(rows.size(), n) << name;
    EXPECT_FALSE(std::filesystem::exists(out / name));
  }
  // The monitored cell's level at every result step, F12.6 after a time.
  std::istringstream histn(test::read_file(out / "run.histn"));
  double t = 0.0;
  double level = 0.0;
  std::size_t lines = 0;
  while (histn >> t >> level) {
    // The printed time is rounded, hence the 0.005. Taking the first match is right as long as
    // steps are longer than 0.01 s.
    const auto at = std::find_if(levels.begin(), levels.end(),
                                 [&](const auto& e) { return std::abs(e.first - t) <= 0.005; });
    ASSERT_NE(at, levels.end()) << "a history line at " << t;
    // Half a unit of the sixth decimal, the most that rounding to F12.6 can change.
    EXPECT_NEAR(level, at->second, 5e-7) << t;
    ++lines;
  }
  // The ring spans the end time the set-up saw: what it holds is written.
  EXPECT_EQ(lines, static_cast<std::size_t>(m.net.convergence_nodes.histories[0].count()));
  EXPECT_GE(lines, 2u);
  EXPECT_TRUE(std::filesystem::exists(out / "run.hist"));

  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  // The results are decoded by a separate script, so the test does not depend on the program's own
  // reader to check its writer.
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/results_oracle.py",
                  out / "network1", out / "numpy.txt"},
                 "python3-numpy");
  std::istringstream numpy(test::read_file(out / "numpy.txt"));
  std::string word;
  std::int32_t n = 0;
  std::size_t steps = 0;
  ASSERT_TRUE(numpy >> word >> n >> word >> steps);
  ASSERT_EQ(n, kCells);
  EXPECT_GE(steps, static_cast<std::size_t>(kSteps));
  // Consumes one label and its twelve values from the stream, so the calls have to follow the
  // order of the text file.
  const auto floats = [&](const char* label) {
    std::string name;
    EXPECT_TRUE(numpy >> name);
    EXPECT_EQ(name, label);
    std::vector<float> v(static_cast<std::size_t>(kCells));
    for (float& x : v) {
      double d = 0.0;
      EXPECT_TRUE(numpy >> d);
      x = static_cast<float>(d);
    }
    return v;
  };
  std::vector<float> beds;
  for (const NODE_1D_FV* c : m.net.nodes) beds.push_back(static_cast<float>(bed(*c)));
  EXPECT_EQ(floats("bed"), beds);
  for (std::size_t s = 0; s < steps; ++s) {
    std::int32_t number = 0;
    double time = 0.0;
    ASSERT_TRUE(numpy >> word >> number >> time);
    Written w;
    w.area = floats(".RA");
    w.depth = floats(".RH");
    w.discharge = floats(".RQ");
    w.source = floats(".RS");
    // The lookup is exact: the time must come back as the very float stored after the step.
    const auto at = states.find(static_cast<float>(time));
    ASSERT_NE(at, states.end()) << "a result step at " << time;
    EXPECT_EQ(w, at->second) << "step " << number << " at " << time;
  }
  // The infiltration zone's cells carry its inflow in the results.
  const Written& last = states.rbegin()->second;
  // position_number counts from 1, while the vectors filled from net.nodes count from 0.
  const auto number = [&](std::size_t segment) {
    return static_cast<std::size_t>(m.cell(0, segment - 1).position_number - 1);
  };
  // Each of the three cells is 10 m of the zone's 30 m and carries a third of 0.05 m3/s; the
  // tolerance covers the rounding to floats.
  EXPECT_NEAR(last.source[number(3)] + last.source[number(4)] + last.source[number(7)], kZoneInflow,
              1e-7);
  // Cell 1 is fed by the law 1 zone, whose term goes to source()[2], so the first source value
  // written here stays 0.
  EXPECT_EQ(last.source[number(1)], 0.0f);
}

// A zone that never stepped: its initial entry alone, time 0, a TAB, and
// the integer 0.
TEST(VariableZones1D, AHistoryOfItsInitialEntryAlone) {
  Model m({gentle(2)});
  close_reach(m, 0.5);
  m.set_up();
  // No cells are given: the history exists from the moment the zone is added.
  m.net.add_variable_infiltration_zone_1d(3, {0.01});
  m.net.write_histories();
  const std::string text = test::read_file(m.dir / "in_varinf1.hyd");
  std::istringstream in(text);
  std::string first;
  std::string second;
  ASSERT_TRUE(std::getline(in, first));
  ASSERT_TRUE(std::getline(in, second));
  EXPECT_EQ(std::stoi(first), 1);
  const std::size_t tab = second.find('\t');
  ASSERT_NE(tab, std::string::npos) << text;
  EXPECT_EQ(std::stod(second.substr(0, tab)), 0.0);
  // Compared as text, because "0" and "0.0" would be the same number once parsed.
  std::string rate(trim_blanks(second.substr(tab + 1)));
  EXPECT_EQ(rate, "0") << text;
  std::string rest;
  EXPECT_FALSE(in >> rest) << text;
}

TEST(NetworkHistories1D, FilesGoNextToTheirStemsAndNoneWithoutMonitors) {
  // Nothing to write: no file appears.
  {
    Model m({gentle(3)});
    close_reach(m, 0.5);
    m.set_up();
    // Directory iteration has no fixed order, so the names are sorted before two listings are
    // compared.
    const auto listing = [&] {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(m.dir.path())) {
        names.push_back(e.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      return names;
    };
    // Taken after set_up, so that files written by the set-up itself do not count as histories.
    const std::vector<std::string> before = listing();
    m.net.write_histories();
    EXPECT_EQ(listing(), before);
  }
  // Three zones, monitored borders and cells, outputs in their own place;
  // each result step records the monitored values at its time.
  Model m({gentle(4)});
  close_reach(m, 0.5);
  m.write("in.cvg", "2\n1 1 2\n1 1 3\n");
  m.write("in.cvgn", "1\n1 1 2 1\n");
  test::TempDir out;
  m.net.set_simul_names(m.dir.path(), "in", out.path(), "run");
  m.net.model_kind = 1;
  m.net.init_simul();
  m.net.loop_flags.time_counter = false;
  m.net.loop_flags.extra_work = true;
  m.net.write_type = 1;
  m.net.write_frequency = 1.0;
  m.net.end_time = 1e12;
  m.net.prepare_time_loop();
  // Zones without cells and with zero parameters are enough here: what matters is one file per
  // zone, numbered from 1.
  for (int z = 0; z < 3; ++z) m.net.add_variable_infiltration_zone_1d(1, {0.0, 0.0, 0.0});
  const NODE_1D_FV& watched = m.cell(0, 1);
  double last_write = 0.0;
  double level_written = 0.0;
  for (int k = 0; k < 5; ++k) {
    // The time and level are noted before the step because the result step comes first within it.
    // After five steps the last recorded entry is thus the state at the start of the fifth, not
    // the final one.
    last_write = m.net.current_time;
    level_written = bed(watched) + *watched.section_values()[1];
    m.step();
  }
  const STACK& cell_history = m.net.convergence_nodes.histories[0];
  EXPECT_DOUBLE_EQ(cell_history.current()->key, last_write);
  EXPECT_DOUBLE_EQ(cell_history.current()->value, level_written);
  // Index 1 is the second border of in.cvg, so the later entries of the list are recorded as well.
  EXPECT_DOUBLE_EQ(m.net.convergence_borders.histories[1].current()->key, last_write);
  m.net.write_histories();
  for (const char* name : {"in_varinf1.hyd", "in_varinf2.hyd", "in_varinf3.hyd"}) {
    EXPECT_TRUE(std::filesystem::exists(m.dir / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(out / name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(m.dir / "in_varinf4.hyd"));
  EXPECT_TRUE(std::filesystem::exists(out / "run.hist"));
  EXPECT_TRUE(std::filesystem::exists(out / "run.histn"));
  EXPECT_FALSE(std::filesystem::exists(m.dir / "in.hist"));
}

// A whole run ends with the histories.
TEST(NetworkHistories1D, ARunEndsWithItsHistories) {
  Model m({gentle(3)});
  close_reach(m, 0.5);
  m.set_up();
  m.net.add_variable_infiltration_zone_1d(3, {0.01});
  // The time window is set after set_up and before run_simul, which takes its own steps up to the
  // end time.
  m.net.current_time = 0.0;
  m.net.end_time = 20.0;
  ASSERT_FALSE(std::filesystem::exists(m.dir / "in_varinf1.hyd"));
  m.net.run_simul();
  std::size_t n = 0;
  const auto rows = read_hyd(m.dir / "in_varinf1.hyd", n);
  // More than the initial entry and one step, so the run really advanced in several steps.
  EXPECT_GT(n, 2u);
  EXPECT_EQ(rows.size(), n);
  EXPECT_DOUBLE_EQ(rows.back().first, m.net.current_time);
}

TEST(NetworkHistories1D, BedReversalTwiceGivesBackTheBedsBitForBit) {
  // The slope gives beds that are not round numbers, so any loss in the two reversals would show
  // in their last bits.
  Model m({reach(5, 10.0, [](double x) { return 3.0 - 0.0137 * x; })});
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.5; });
  m.set_up();
  std::vector<UNKNOWNS_NODE> before;
  for (const NODE_1D_FV* c : m.net.nodes) {
    for (const UNKNOWNS_NODE& u : c->unknowns()) before.push_back(u);
  }
  // Gives one bed a next value of its own, so a reversal that copied one time level over the
  // others would be caught. The saved copy gets the same change; it holds three unknowns per cell,
  // so the bed of cell 2 is at 2 * 3.
  m.net.nodes[2]->unknowns()[0].next_value = 0.25;  // all three levels turn
  before[2 * 3].next_value = 0.25;
  m.net.negate_bed_elevations_1d_fv_pw();
  for (std::size_t i = 0; i < m.net.nodes.size(); ++i) {
    const UNKNOWNS_NODE& b = m.net.nodes[i]->unknowns()[0];
    const UNKNOWNS_NODE& was = before[3 * i];
    EXPECT_EQ(b.previous_value, -was.previous_value);
    EXPECT_EQ(b.estimation, -was.estimation);
    EXPECT_EQ(b.next_value, -was.next_value);
    // The area next to the bed must keep its sign: the reversal concerns the first unknown alone.
    EXPECT_EQ(m.net.nodes[i]->unknowns()[1].previous_value, before[3 * i + 1].previous_value);
  }
  m.net.negate_bed_elevations_1d_fv_pw();
  std::vector<UNKNOWNS_NODE> after;
  for (const NODE_1D_FV* c : m.net.nodes) {
    for (const UNKNOWNS_NODE& u : c->unknowns()) after.push_back(u);
  }
  ASSERT_EQ(after.size(), before.size());
  // Compares bytes, which is stricter than ==: a zero that came back as -0.0 would fail.
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(UNKNOWNS_NODE)), 0);
}

// A dry cell on a bump, fed by an infiltration zone: computed from the
// build on, after the others, from its sources alone (no discharge), and
// listed once though it was asked for twice.
TEST(NetworkHistories1D, AFedDryCellIsComputedFromItsSourcesAlone) {
  // The bed is 3.0 from x = 20 to 30, the third cell, which stands 1 m above the water level of
  // 2.0 and starts dry.
  Model m({reach(4, 10.0, [](double x) { return std::abs(x - 25.0) <= 5.0 ? 3.0 : 0.0; })});
  m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
  m.per_segment("in.zini", [](std::size_t, std::size_t) { return 2.0; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
  constexpr double kInflow = 0.02;  // m3/s into the dry cell
  m.write("zone.txt", "2\n0 " + real_text(kInflow) + "\n1e9 " + real_text(kInflow) + "\n");
  m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
  m.write("in.inf", "1\n1 1 3 1\n");
  m.set_up();
  NODE_1D_FV& fed = m.cell(0, 2);
  EXPECT_EQ(area(fed), 0.0);
  // The cell has no water and would be left out of the computation but for its inflow.
  EXPECT_TRUE(fed.counted);
  EXPECT_EQ(m.net.computed_nodes_infiltration, 1);
  EXPECT_EQ(fed.list_index, m.net.computed_nodes.count);
  expect_lists_agree(m.net);
  // Asking for the source value of the cell (kind 1) registers it as fed a second time. The list
  // of fed cells then has two entries for it, which must not make it computed twice.
  static_cast<void>(m.net.get_pointer_to_unknown(1, {{}, {}, 1, 1, 3}));
  EXPECT_EQ(m.net.infiltration_nodes.in_use().size(), 2u);
  m.stages(2);
  const double before = m.volume();
  m.step();
  EXPECT_NEAR(m.volume() - before, m.net.dt * kInflow, 1e-12 * before);
  // Starting from an empty cell, the new area is the whole inflow over the length: a step of 1 s
  // would give 0.02 / 10 = 0.002 m2.
  EXPECT_NEAR(area(fed), m.net.dt * kInflow / fed.length, 1e-15);
  EXPECT_EQ(discharge(fed), 0.0);
  expect_lists_agree(m.net);
  // Wet now: it is an ordinary computed cell, listed once.
  EXPECT_EQ(m.net.computed_nodes_infiltration, 0);
  // The three cells wet from the start and the fed one; a total of 5 would mean that it was
  // counted in both groups.
  EXPECT_EQ(m.net.number_of_computed_nodes(), 4);
}

}  // namespace
}  // namespace vorozo
