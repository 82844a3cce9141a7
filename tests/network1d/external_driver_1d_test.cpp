// The outside driver: steady state kept as initial conditions, exchange
// steps, scenario runs from a base and numbered backups, results through
// single precision, the local path file and the driver record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/external_driver_1d.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

namespace fs = std::filesystem;
using namespace run_support;
using test::read_file;
using test::write_file;

constexpr double kWidth = 4.0;
constexpr double kRough = 0.03;

// A straight rectangular reach of n cells of dx under folder/simul.*,
// closed upstream, its outlet at an imposed level, zone z feeding cell z
// at a constant discharge. The bed falls by slope.
void write_model(const std::string& folder, std::int32_t n, double dx, double slope, double level,
                 const std::vector<double>& inflows, double h0 = 1.0, double bed0 = 10.0) {
  fs::create_directories(folder);
  const std::vector<Line> lines{reach(n, dx, [=](double x) { return bed0 - slope * x; })};
  const auto put = [&](const std::string& ext, const std::string& text) {
    write_text_file(folder + "/simul" + ext, text);
  };
  put(".vecz", skeleton_text(lines));
  put(".width", segment_file(lines, [](std::size_t, std::size_t) { return kWidth; }));
  put(".rough", segment_file(lines, [](std::size_t, std::size_t) { return kRough; }));
  put(".hini", segment_file(lines, [h0](std::size_t, std::size_t) { return h0; }));
  put(".qini", segment_file(lines, [](std::size_t, std::size_t) { return 0.0; }));
  put(".cl", "2\n1 1 1 99 0.0\n1 1 -1 2 " + real_text(level) + "\n");
  std::string list = std::to_string(inflows.size()) + "\n";
  std::string cells = std::to_string(inflows.size()) + "\n";
  for (std::size_t z = 1; z <= inflows.size(); ++z) {
    const std::string name = folder + "/zone" + std::to_string(z) + ".txt";
    const std::string q = real_text(inflows[z - 1]);
    write_text_file(name, "2\n0 " + q + "\n1e9 " + q + "\n");
    list += "'" + name + "'\n";
    cells += "1 1 " + std::to_string(z) + " " + std::to_string(z) + "\n";
  }
  put(".infil", list);
  put(".inf", cells);
}

// Results of a handle as (A, h, Q, z) columns.
std::vector<double> results_of(const driver_handle& h) {
  const std::int32_t n = get_nb_nodes_1d_simulation(h);
  std::vector<double> r(4 * static_cast<std::size_t>(n));
  get_results_1d_simulation(h, r, n);
  return r;
}

// The cell of segment s from upstream.
const NODE_1D_FV& cell(const NETWORK_1D_FV_PW& net, std::size_t s) {
  const SEGMENT_PTR* p = net.skeleton.zones(1)->vectors(1)->first();
  for (std::size_t k = 0; k < s; ++k) p = p->next;
  return *net.nodes[static_cast<std::size_t>(p->alt_index - 1)];
}

double stored_volume(const NETWORK_1D_FV_PW& net, std::int32_t n, double dx) {
  double v = 0.0;
  for (std::int32_t s = 0; s < n; ++s) v += area(cell(net, static_cast<std::size_t>(s))) * dx;
  return v;
}

double outlet_discharge(const NETWORK_1D_FV_PW& net) {
  return discharge(*net.downstream_bc_border->upstream_node);
}

TEST(ExternalDriver, SteadyStateKeptAndExchangeSteps) {
  test::TempDir dir;
  constexpr std::int32_t kCells = 12;
  const double q = 3.0;
  write_model(dir.path(), kCells, 20.0, 0.002, 10.0 - 0.002 * 240 + 1.2, {q});
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::vector<double> inflow{q};
  const std::vector<std::int32_t> zones{1};
  const double level = 10.0 - 0.002 * 240 + 1.2;
  compute_steady_state_1d_simulation(h, inflow, zones, 1, level);
  ASSERT_TRUE(h.network);
  EXPECT_EQ(h.network->steady_state_status, 0);
  EXPECT_EQ(h.last_exchange_time, 0.0);
  EXPECT_NEAR(outlet_discharge(*h.network), q, 1e-9 * q);
  EXPECT_FALSE(h.network->logs[0].is_open());
  for (const char* ext : {".aini", ".hini", ".zini", ".qini", ".cl"}) {
    EXPECT_TRUE(fs::exists(dir / (std::string("simul") + ext))) << ext;
  }
  const std::vector<double> steady = results_of(h);

  // A fresh handle starts from the saved state: a step to t = 0 runs nothing.
  simulation_handle fresh;
  step_1d_simulation_to_time(fresh, 0.0, inflow, zones, 1, level);
  const std::vector<double> again = results_of(fresh);
  ASSERT_EQ(again.size(), steady.size());
  const std::size_t n = steady.size() / 4;
  for (std::size_t i = 0; i < steady.size(); ++i) {
    // Areas come back from the saved level; the rest as they were.
    const double tolerance = i < n ? 1e-6 * std::abs(steady[i]) : 1e-6;
    EXPECT_NEAR(again[i], steady[i], tolerance) << "value " << i;
  }

  // Steps at growing t carry the outlet discharge towards each new inflow.
  double t = 0.0;
  for (double next : {4.0, 2.5}) {
    const std::vector<double> now{next};
    double gap = std::abs(outlet_discharge(*h.network) - next);
    for (int k = 0; k < 4; ++k) {
      t += 300.0;
      step_1d_simulation_to_time(h, t, now, zones, 1, level);
      const double g = std::abs(outlet_discharge(*h.network) - next);
      EXPECT_LT(g, gap + 1e-9) << "t " << t;
      gap = g;
    }
    EXPECT_LT(gap, 0.02 * next);
    EXPECT_NEAR(h.network->current_time, t, 1e-6);
    EXPECT_EQ(h.last_exchange_time, t);
  }
  EXPECT_FALSE(h.network->logs[0].is_open());
  EXPECT_FALSE(read_file(dir / "simul.log").empty());
}

// A trickle over a bed that falls below the outlet level's reach: the
// steady state ends short (an area below its floor). Neither that state
// nor a network set up on it is kept: the error says why, and no initial
// conditions are written from it.
TEST(ExternalDriver, ASteadyStateShortOfSteadyIsNotKept) {
  test::TempDir dir;
  constexpr std::int32_t kCells = 12;
  const double level = 10.0 - 0.002 * 240 + 1e-5;
  write_model(dir.path(), kCells, 20.0, 0.002, level, {1e-7});
  test::WorkingDirectory here(dir.path());
  const std::string initial = read_file(dir / "simul.hini");
  simulation_handle h;
  const std::vector<double> inflow{1e-7};
  const std::vector<std::int32_t> zones{1};
  try {
    compute_steady_state_1d_simulation(h, inflow, zones, 1, level);
    ADD_FAILURE() << "a steady state of status " << h.network->steady_state_status << " kept";
  } catch (const Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("compute_steady_state_1d_simulation"), std::string::npos) << message;
    EXPECT_NE(message.find("status 2"), std::string::npos) << message;
    EXPECT_NE(message.find("below 1e-4 m2"), std::string::npos) << message;
  }
  EXPECT_FALSE(h.network_set_up);
  EXPECT_FALSE(fs::exists(dir / "simul.aini"));
  EXPECT_EQ(read_file(dir / "simul.hini"), initial);
  ASSERT_TRUE(h.network);
  EXPECT_FALSE(h.network->logs[0].is_open());
}

TEST(ExternalDriver, HandlesRefusedAndLeftAsTheyAre) {
  test::TempDir dir;
  write_model(dir.path(), 6, 20.0, 0.002, 10.5, {2.0, 1.0});
  test::WorkingDirectory here(dir.path());
  simulation_handle none;
  std::vector<double> r(24);
  EXPECT_THROW(get_nb_nodes_1d_simulation(none), Error);
  EXPECT_THROW(get_results_1d_simulation(none, r, 6), Error);
  EXPECT_THROW(save_state_as_initial_conditions_1d_simulation(none), Error);
  // Only built, with no create_simul.txt: the template is written, the
  // network is not set up.
  create_1d_simulation_files(none);
  ASSERT_TRUE(none.network);
  EXPECT_TRUE(fs::exists(dir / "create_simul.txt"));
  EXPECT_THROW(get_nb_nodes_1d_simulation(none), Error);
  EXPECT_FALSE(none.network_set_up);

  const std::vector<double> q{2.0, 1.0};
  const std::vector<std::int32_t> zones{1, 2};
  // The step treats a network never set up as absent and builds one.
  step_1d_simulation_to_time(none, 60.0, q, zones, 2, 10.5);
  EXPECT_TRUE(none.network_set_up);
  EXPECT_EQ(get_nb_nodes_1d_simulation(none), 6);
  EXPECT_THROW(get_results_1d_simulation(none, r, 5), ArgumentError);
  EXPECT_THROW(get_results_1d_simulation(none, std::span<double>(r).first(20), 6), ArgumentError);
  const double time = none.network->current_time;
  const std::vector<std::int32_t> swapped{2, 1};
  EXPECT_THROW(step_1d_simulation_to_time(none, 120.0, q, swapped, 2, 10.5), ArgumentError);
  EXPECT_THROW(step_1d_simulation_to_time(none, 30.0, q, zones, 2, 10.5), ArgumentError);
  EXPECT_THROW(step_1d_simulation_to_time(none, 120.0, q, zones, 3, 10.5), ArgumentError);
  EXPECT_EQ(none.network->current_time, time);
  EXPECT_EQ(none.last_exchange_time, 60.0);
  // A repeated time hands an empty interval.
  step_1d_simulation_to_time(none, 60.0, q, zones, 2, 10.5);
  EXPECT_EQ(none.network->current_time, time);
}

// Every column passes through single precision: a bed at 123456.789 m.
TEST(ExternalDriver, ResultsRoundThroughSinglePrecision) {
  test::TempDir dir;
  write_model(dir.path(), 4, 10.0, 0.0, 123456.789 + 0.3, {0.123456789}, 0.3, 123456.789);
  test::WorkingDirectory here(dir.path());
  simulation_handle h;
  const std::vector<double> q{0.123456789};
  const std::vector<std::int32_t> zones{1};
  step_1d_simulation_to_time(h, 0.0, q, zones, 1, 123456.789 + 0.3);
  const std::vector<double> r = results_of(h);
  const NETWORK_1D_FV_PW& net = *h.network;
  for (std::int32_t i = 1; i <= 4; ++i) {
    const NODE_1D_FV& c = *net.nodes[static_cast<std::size_t>(i - 1)];
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const float a = static_cast<float>(area(c));
    const float d = static_cast<float>(*c.section_values()[1]);
    const float b = static_cast<float>(bed(c));
    EXPECT_EQ(r[k], static_cast<double>(a));
    EXPECT_EQ(r[4 + k], static_cast<double>(d));
    EXPECT_EQ(r[8 + k], static_cast<double>(static_cast<float>(discharge(c))));
    EXPECT_EQ(r[12 + k], static_cast<double>(b + d));
    EXPECT_NE(r[12 + k], bed(c) + *c.section_values()[1]);
  }
}

class Recorder : public local_path_operation {
 public:
  std::string directory;
  double values[3] = {0, 0, 0};
  int calls = 0;
  std::int32_t run_with_directory(double a, double b, double c, std::string_view d) override {
    ++calls;
    values[0] = a;
    values[1] = b;
    values[2] = c;
    directory = std::string(d);
    return 17;
  }
};

TEST(ExternalDriver, LocalPathFileAndDriverRecord) {
  test::TempDir dir;
  test::WorkingDirectory here(dir.path());
  Recorder op;
  std::int32_t status = 0;
  run_with_local_path(op, 1.0, 2.0, 3.0, status);
  EXPECT_EQ(status, -99999);
  EXPECT_EQ(op.calls, 0);
  struct Case {
    const char* file;
    const char* directory;
  };
  for (const Case& k :
       {Case{"'/data/my runs/river'   \nignored\n", "/data/my runs/river"},
        Case{"\n  \"C:\\a b\\c\", next\n", "C:\\a b\\c"}, Case{"plain next\n", "plain"}}) {
    SCOPED_TRACE(k.file);
    write_file(dir / "path_Corvalle_QUOR.ini", k.file);
    run_with_local_path(op, 1.5, -2.0, 3.25, status);
    EXPECT_EQ(status, 17);
    EXPECT_EQ(op.directory, k.directory);
    EXPECT_EQ(op.values[0], 1.5);
    EXPECT_EQ(op.values[1], -2.0);
    EXPECT_EQ(op.values[2], 3.25);
  }
  // No readable first value: the reader's error naming the file.
  for (const char* bad : {"", "\n \n"}) {
    SCOPED_TRACE(bad);
    write_file(dir / "path_Corvalle_QUOR.ini", bad);
    status = 5;
    try {
      run_with_local_path(op, 0, 0, 0, status);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("path_Corvalle_QUOR.ini"), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(status, 5);
  }

  std::array<std::byte, 24> record;
  record.fill(std::byte{0xAB});
  init_driver_record(record);
  const unsigned char want[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                  6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(record.data(), want, 24), 0);
}

// The scenario layout under D: a base model, and backups written by runs.
struct Scenario {
  test::TempDir dir;
  std::string root() const { return dir.path(); }
  std::string base() const { return dir / "base"; }
  std::string backup(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "backup_%04d", n);
    return dir / name;
  }
};

constexpr std::int32_t kScenarioCells = 10;
constexpr double kScenarioDx = 25.0;

TEST(ExternalDriver, ScenarioStatusesAndBackups) {
  Scenario s;
  write_model(s.base(), kScenarioCells, kScenarioDx, 0.001, 11.0, {2.0, 1.0, 0.0});
  scenario_handle h;
  double out = -1.0;
  // Checks first: nothing changes.
  struct Bad {
    std::vector<double> p;
    std::int32_t status;
  };
  for (const Bad& b :
       {Bad{{0.0, 1.0, 0.0, 11.0, 0, 1}, -3}, Bad{{2.0, -1e-12, 0.0, 11.0, 0, 1}, -3},
        Bad{{2.0, 1.0, 0.0, 0.0, 0, 1}, -4}, Bad{{2.0, 1.0, 0.0, 11.0, -1, 1}, -1},
        Bad{{2.0, 1.0, 0.0, 11.0, 10000, 1}, -1}, Bad{{2.0, 1.0, 0.0, 11.0, 0, -0.5}, -2},
        Bad{{2.0, 1.0, 0.0, 11.0, 0, 12345}, -2}}) {
    EXPECT_EQ(create_1d_simulation_from_base(h, 0.0, b.p, out, s.root()), b.status);
    EXPECT_EQ(out, -1.0);
  }
  EXPECT_FALSE(fs::exists(s.backup(1)));
  EXPECT_FALSE(h.network_set_up);

  // From the base into backup 1 (D given with trailing blanks): the base is
  // copied, but not over the log the run holds open there, and a link to a
  // folder stays a link.
  write_file(s.base() + "/simul.log", "old log of the base\n");
  fs::create_directories(s.dir / "outside");
  write_file(s.dir / "outside/big.bin", "x");
  fs::create_directory_symlink(s.dir / "outside", s.base() + "/linked");
  const std::vector<double> p{2.0, -0.0, 0.5, 11.0, 0.0, 1.0};
  // A later t on a handle with no set-up network creates too.
  ASSERT_EQ(create_1d_simulation_from_base(h, 5.0, p, out, s.root() + "   "), 0);
  EXPECT_EQ(h.outlet_condition_kind, 2);
  EXPECT_EQ(h.scenario_time, 5.0);
  EXPECT_NEAR(out, 2.0, 1e-8);
  EXPECT_EQ(h.network->output_stem, s.backup(1) + "/simul");
  EXPECT_EQ(h.network->simulation_stem, s.base() + "/simul");
  EXPECT_TRUE(fs::exists(s.backup(1) + "/simul.vecz"));
  EXPECT_TRUE(fs::is_symlink(s.backup(1) + "/linked"));
  EXPECT_EQ(read_file(s.backup(1) + "/simul.log").find("old log of the base"), std::string::npos);
  EXPECT_FALSE(h.network->logs[0].is_open());
  EXPECT_FALSE(fs::exists(s.backup(1) + "/network1.RB"));

  // A call within 1e-8 of the last time only reports.
  const std::int32_t iteration = h.network->iteration;
  ASSERT_EQ(create_1d_simulation_from_base(h, 5.0 + 1e-9, p, out, s.root()), 0);
  EXPECT_EQ(h.network->iteration, iteration);
  EXPECT_EQ(h.scenario_time, 5.0);
  // An advance: zone 3 stays at 0 (the outlet is open), Q leaves it.
  ASSERT_EQ(create_1d_simulation_from_base(h, 605.0, p, out, s.root()), 0);
  EXPECT_EQ(h.scenario_time, 605.0);
  EXPECT_EQ(h.network->infiltration_zones.zones[2].values(2, 2), 0.0);
  EXPECT_NEAR(h.network->current_time, 600.0, 1e-6);
  save_state_as_initial_conditions_1d_simulation(h);
  EXPECT_TRUE(fs::exists(s.backup(1) + "/simul.hini"));
  EXPECT_TRUE(fs::exists(s.backup(1) + "/zone1.txt"));

  // From backup 1 into backup 1: no copy; from backup 0.4 (backup_0000),
  // which does not exist, the set-up's error.
  const std::vector<double> same{2.0, 0.0, 0.5, 11.0, 1.0, 1.0};
  write_file(s.base() + "/marker", "");
  ASSERT_EQ(create_1d_simulation_from_base(h, 0.0, same, out, s.root()), 0);
  EXPECT_FALSE(fs::exists(s.backup(1) + "/marker"));
  EXPECT_EQ(h.network->simulation_stem, s.backup(1) + "/simul");
  EXPECT_NEAR(out, 2.0, 1e-3);
  ASSERT_EQ(create_1d_simulation_from_base(h, 50.0, same, out, s.root()), 0);
  EXPECT_EQ(h.scenario_time, 50.0);
  const std::vector<double> fraction{2.0, 0.0, 0.5, 11.0, 0.4, 2.0};
  EXPECT_THROW(create_1d_simulation_from_base(h, 0.0, fraction, out, s.root()), Error);
  EXPECT_FALSE(h.network_set_up);
  EXPECT_FALSE(h.network->logs[0].is_open());
  EXPECT_FALSE(fs::exists(s.backup(0)));

  // An outlet of another kind: -5 after the creation (and the copy), the
  // logs closed.
  write_text_file(s.backup(1) + "/simul.cl", "2\n1 1 1 99 0.0\n1 1 -1 1 1.0\n");
  const std::vector<double> to3{2.0, 0.0, 0.5, 11.0, 1.0, 3.0};
  out = -7.0;
  EXPECT_EQ(create_1d_simulation_from_base(h, 0.0, to3, out, s.root()), -5);
  EXPECT_EQ(out, -7.0);
  EXPECT_EQ(h.scenario_time, 50.0);
  EXPECT_FALSE(h.network->logs[0].is_open());
  EXPECT_TRUE(fs::exists(s.backup(3) + "/simul.vecz"));
}

// Withdrawal equal to the inflow closes the outlet; then the stored volume
// follows the integral of Q1 + Q2 - W, interpolated over each interval, and
// the outlet level rises by that volume over the water surface.
TEST(ExternalDriver, AClosedOutletStoresWhatFlowsIn) {
  // Short enough for its seiche (the outlet shut on a flowing reach) to
  // die out in the settling interval.
  constexpr double kDx = 10.0;
  constexpr double kSurface = kWidth * kScenarioCells * kDx;
  for (bool wet_and_dry : {false, true}) {
    SCOPED_TRACE(wet_and_dry ? "wet and dry" : "plain");
    Scenario s;
    write_model(s.base(), kScenarioCells, kDx, 0.0, 11.5, {3.0, 1.0, 0.0}, 1.5);
    scenario_handle h;
    h.wet_and_dry = wet_and_dry;
    double out = 0.0;
    std::vector<double> p{3.0, 1.0, 4.0, 11.5, 0.0, 2.0};
    ASSERT_EQ(create_1d_simulation_from_base(h, 0.0, p, out, s.root()), 0);
    EXPECT_EQ(wet_and_dry, dynamic_cast<NETWORK_1D_FV_PW_WETANDDRY*>(h.network.get()) != nullptr);
    EXPECT_EQ(h.outlet_condition_kind, 99);
    EXPECT_EQ(h.network->downstream_bc_border->bc_type, 99);
    const NODE_1D_FV& outlet = *h.network->downstream_bc_border->upstream_node;
    EXPECT_EQ(out, *outlet.section_values()[1] + bed(outlet));
    double volume = stored_volume(*h.network, kScenarioCells, kDx);
    double before = 3.0 + 1.0 - 4.0;
    double t = 0.0;
    double level = out;
    EXPECT_NEAR(level, 10.0 + volume / kSurface, 0.05);  // the steady slope
    for (const std::array<double, 4>& step : {std::array<double, 4>{6000.0, 3.0, 1.0, 4.0},
                                              std::array<double, 4>{1500.0, 3.5, 1.0, 4.0},
                                              std::array<double, 4>{1500.0, 3.0, 0.5, 4.0},
                                              std::array<double, 4>{1500.0, 4.0, 1.0, 3.0}}) {
      t += step[0];
      p[0] = step[1];
      p[1] = step[2];
      p[2] = step[3];
      ASSERT_EQ(create_1d_simulation_from_base(h, t, p, out, s.root()), 0);
      EXPECT_EQ(h.network->infiltration_zones.zones[2].values(2, 2), -step[3]);
      const double after = step[1] + step[2] - step[3];
      const double added = 0.5 * (before + after) * step[0];
      const double now = stored_volume(*h.network, kScenarioCells, kDx);
      EXPECT_NEAR(now - volume, added, 1e-9 * now) << "t " << t;
      // The level at rest over the flat bed, give or take the seiche that
      // shutting the flowing outlet set off (about 0.1 m, hardly damped).
      EXPECT_NEAR(out, 10.0 + now / kSurface, 0.15) << "t " << t;
      if (t > 6000.0) EXPECT_NEAR(out - level, added / kSurface, 0.3) << "t " << t;
      volume = now;
      level = out;
      before = after;
    }
  }
}

// Two scenarios side by side: each keeps its own clock and outlet kind, so
// the closed outlet of one neither withdraws from nor reads the level of
// the other's open outlet.
TEST(ExternalDriver, TwoScenariosKeepTheirOwnState) {
  Scenario open;
  Scenario closed;
  write_model(open.base(), kScenarioCells, kScenarioDx, 0.001, 11.0, {2.0, 1.0, 0.0});
  write_model(closed.base(), kScenarioCells, 10.0, 0.0, 11.5, {3.0, 1.0, 0.0}, 1.5);
  scenario_handle a;
  scenario_handle b;
  double out_a = 0.0;
  double out_b = 0.0;
  const std::vector<double> pa{2.0, 0.0, 0.5, 11.0, 0.0, 1.0};
  const std::vector<double> pb{3.0, 1.0, 4.0, 11.5, 0.0, 2.0};
  ASSERT_EQ(create_1d_simulation_from_base(a, 0.0, pa, out_a, open.root()), 0);
  ASSERT_EQ(create_1d_simulation_from_base(b, 0.0, pb, out_b, closed.root()), 0);
  ASSERT_EQ(b.network->downstream_bc_border->bc_type, 99);
  ASSERT_EQ(create_1d_simulation_from_base(a, 600.0, pa, out_a, open.root()), 0);
  EXPECT_NEAR(out_a, 2.0, 1e-3);  // the open outlet's discharge
  EXPECT_EQ(a.network->infiltration_zones.zones[2].values(2, 2), 0.0);
  EXPECT_NEAR(a.network->current_time, 600.0, 1e-6);
  ASSERT_EQ(create_1d_simulation_from_base(b, 300.0, pb, out_b, closed.root()), 0);
  EXPECT_EQ(b.network->infiltration_zones.zones[2].values(2, 2), -4.0);
  EXPECT_NEAR(b.network->current_time, 300.0, 1e-6);
  EXPECT_EQ(a.outlet_condition_kind, 2);
  EXPECT_EQ(b.outlet_condition_kind, 99);
  EXPECT_EQ(a.scenario_time, 600.0);
  EXPECT_EQ(b.scenario_time, 300.0);

  // A failed advance closes the logs and keeps the clock; the network
  // stays set up.
  std::vector<double> lost = pb;
  lost[2] = std::nan("");
  EXPECT_THROW(create_1d_simulation_from_base(b, 400.0, lost, out_b, closed.root()), Error);
  EXPECT_FALSE(b.network->logs[0].is_open());
  EXPECT_TRUE(b.network_set_up);
  EXPECT_EQ(b.scenario_time, 300.0);
}

// A new handle's scenario state is zero, whatever other handles did.
TEST(ExternalDriver, TheScenarioStateStartsAtZero) {
  const scenario_handle h;
  EXPECT_EQ(h.scenario_time, 0.0);
  EXPECT_EQ(h.outlet_condition_kind, 0);
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// A prismatic trapezoidal channel: bottom 8 m, banks 2:1, 3 m deep, its bed
// falling at `slope` along a straight skeleton of `length` along x.
std::string trapezoid_sections(double length, double slope) {
  const std::vector<double> at{1.0, length / 2.0, length - 1.0};
  std::string t = "           " + std::to_string(at.size()) + "\n";
  for (double x : at) {
    const double z = 10.0 - slope * x;
    t += "       4\n";
    for (const auto& [s, dz] :
         std::vector<std::pair<double, double>>{{0.0, 3.0}, {6.0, 0.0}, {14.0, 0.0}, {20.0, 3.0}}) {
      t += "  " + real_text(s) + "  " + real_text(z + dz) + "\n";
    }
  }
  t += "           " + std::to_string(at.size()) + "\n";
  int k = 0;
  for (double x : at) {
    ++k;
    t += "0, 0, 0.0,#FALSE#,#FALSE#, " + std::to_string(k) + ", " + real_text(x) + ", -10.0, " +
         real_text(x) + ", 10.0, " + real_text(x) + ", 0.0, 99999.0, 99999.0, 99999.0, 99999.0," +
         "#FALSE#\n";
  }
  return t;
}

std::string straight_skeleton(double length) {
  return "0.0 0.0\n1\nreach_1\n1\nr1\n2\n0.0 0.0\n" + real_text(length) +
         " 0.0\n0, 1, 0,#FALSE#,#FALSE#,#FALSE#,#FALSE#, 0,#FALSE#\n"
         "\"...\", 5, 0.0, 0.0,#FALSE#,#FALSE#,\"arial\", 10, 0,#FALSE#\n#TRUE#\n";
}

// The model made by the driver's create_simul from a skeleton and sections,
// completed by hand with what the geometry does not give, then brought to
// its steady state.
TEST(ExternalDriver, AModelFromSectionsReachesItsSteadyState) {
  test::TempDir dir;
  test::WorkingDirectory here(dir.path());
  constexpr double kLength = 200.0;
  constexpr double kSlope = 0.002;
  write_file(dir / "axis.vec", straight_skeleton(kLength));
  write_file(dir / "channel.sxy", trapezoid_sections(kLength, kSlope));
  write_file(dir / "create_simul.txt",
             "Dirs:\noutput_directory\t.\nFiles:\ngeneric_file\tsimul\nskeleton\taxis.vec\n"
             "cross_sections\tchannel.sxy\nAction:\ngenerate_tabular_values\t1\nOptions:\n"
             "curvi_Stepsize\t20.\ncurvi_delta\t0.0\nnb_rel_tv\t4\ndz_min\t0.1\n"
             "vertical_walls\t2.0\n");
  simulation_handle h;
  create_1d_simulation_files(h);
  ASSERT_TRUE(fs::exists(dir / "simul.vecz")) << read_file(dir / "create_simul.log");
  ASSERT_TRUE(fs::exists(dir / "simul.gtv"));
  // One value a segment for what the geometry leaves to the modeller.
  std::istringstream lengths(read_file(dir / "simul.lengths"));
  std::int32_t segments = 0;
  lengths >> segments;
  ASSERT_GT(segments, 2);
  const auto per_segment = [&](const std::string& ext, double v) {
    std::string t = std::to_string(segments) + "\n";
    for (std::int32_t k = 1; k <= segments; ++k) {
      t += "1 1 " + std::to_string(k) + " " + real_text(v) + "\n";
    }
    write_text_file(dir / ("simul" + ext), t);
  };
  per_segment(".rough", 0.03);
  per_segment(".hini", 1.0);
  per_segment(".qini", 0.0);
  const double level = 10.0 - kSlope * kLength + 1.0;
  write_text_file(dir / "simul.cl", "2\n1 1 1 99 0.0\n1 1 -1 2 " + real_text(level) + "\n");
  write_text_file(dir / "zone1.txt", "2\n0 5.0\n1e9 5.0\n");
  write_text_file(dir / "simul.infil", "1\n'" + dir / "zone1.txt" + "'\n");
  write_text_file(dir / "simul.inf", "1\n1 1 1 1\n");

  const std::vector<double> q{5.0};
  const std::vector<std::int32_t> zones{1};
  compute_steady_state_1d_simulation(h, q, zones, 1, level);
  EXPECT_EQ(h.network->steady_state_status, 0);
  EXPECT_EQ(get_nb_nodes_1d_simulation(h), segments);
  EXPECT_NEAR(outlet_discharge(*h.network), 5.0, 1e-9 * 5.0);
  for (std::int32_t i = 1; i <= segments; ++i) {
    EXPECT_NE(h.network->nodes[static_cast<std::size_t>(i - 1)]->section_table, nullptr) << i;
  }
  // The saved state starts a new handle where this one stands.
  const std::vector<double> steady = results_of(h);
  simulation_handle fresh;
  step_1d_simulation_to_time(fresh, 0.0, q, zones, 1, level);
  const std::vector<double> again = results_of(fresh);
  ASSERT_EQ(again.size(), steady.size());
  for (std::size_t i = 0; i < steady.size(); ++i) {
    EXPECT_NEAR(again[i], steady[i], 1e-6 * std::max(1.0, std::abs(steady[i]))) << i;
  }
  // Steps carry the outlet towards a new inflow.
  const std::vector<double> more{7.0};
  double gap = 2.0;
  for (double t : {200.0, 400.0, 800.0}) {
    step_1d_simulation_to_time(fresh, t, more, zones, 1, level);
    const double g = std::abs(outlet_discharge(*fresh.network) - 7.0);
    EXPECT_LT(g, gap) << t;
    gap = g;
  }
  EXPECT_LT(gap, 0.01);
}

}  // namespace
}  // namespace vorozo
