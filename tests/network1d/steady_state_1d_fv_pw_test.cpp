// The steady state of a reach: normal depth against scipy's brentq,
// backwater curves against the standard step method, the accelerator, the
// restore of the model's settings and the driver's files, the edge cases of
// the driver, the steady run through update_from_parameters and the
// interval advance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "parameters/param_set.hpp"
#include "support/network_run_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

constexpr double kB = 5.0;
constexpr double kN = 0.03;
constexpr double kQ = 6.0;

// Normal depth of a rectangular channel from scipy's brentq.
double brentq_normal_depth(double n, double b, double q, double s0) {
  test::TempDir dir;
  test::write_file(dir / "in", real_text(n) + " " + real_text(b) + " " + real_text(q) + " " +
                                   real_text(s0) + "\n");
  EXPECT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-scipy)";
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/normal_depth_oracle.py",
                  dir / "in", dir / "out"},
                 "python3-scipy");
  return std::stod(test::read_file(dir / "out"));
}

// Slopes of the uniform-flow and of the backwater reaches.
constexpr double kSteep = 0.005;
constexpr double kMild = 0.001;

double normal_depth(double s0) {
  return brentq_normal_depth(kN, kB, kQ, s0);
}

// A straight rectangular reach falling at `slope`, closed upstream (kind
// 99), the inflow brought by infiltration zones on its first cells (zone z
// on cell z, the discharges given), the outlet of the kind given. It starts
// at rest at depth h0.
template <class Net = NETWORK_1D_FV_PW>
struct ReachT {
  test::TempDir dir;
  std::vector<Line> lines;
  Net net;
  std::int32_t cells;
  double dx;

  ReachT(std::int32_t n, double step, double slope, double h0 = 1.0,
         const std::string& outlet_kind = "1", double outlet_value = 1.0,
         const std::vector<double>& inflows = {kQ})
      : lines({reach(n, step, [slope](double x) { return 10.0 - slope * x; })}),
        cells(n),
        dx(step) {
    write("in.vecz", skeleton_text(lines));
    per_segment("in.width", [](std::size_t, std::size_t) { return kB; });
    per_segment("in.rough", [](std::size_t, std::size_t) { return kN; });
    per_segment("in.hini", [h0](std::size_t, std::size_t) { return h0; });
    per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 " + outlet_kind + " " + real_text(outlet_value) + "\n");
    std::string list = std::to_string(inflows.size()) + "\n";
    std::string cells_of_zones = std::to_string(inflows.size()) + "\n";
    for (std::size_t z = 1; z <= inflows.size(); ++z) {
      const std::string name = "zone" + std::to_string(z) + ".txt";
      const std::string q = real_text(inflows[z - 1]);
      write(name, "2\n0 " + q + "\n1e9 " + q + "\n");
      list += "'" + dir.file(name) + "'\n";
      cells_of_zones += "1 1 " + std::to_string(z) + " " + std::to_string(z) + "\n";
    }
    write("in.infil", list);
    write("in.inf", cells_of_zones);
  }
  void write(const std::string& name, const std::string& text) const {
    write_text_file(dir / name, text);
  }
  void per_segment(const std::string& name,
                   const std::function<double(std::size_t, std::size_t)>& value) const {
    write(name, segment_file(lines, value));
  }
  void set_up() {
    net.set_simul_names(dir.path(), "in");
    net.model_kind = 1;
    net.init_simul();
    net.loop_flags.extra_work = false;
    net.loop_flags.time_counter = false;
    net.end_time = 1e12;
    net.prepare_time_loop();
    ASSERT_GE(net.infiltration_zones.nb_zones, 1);
    ASSERT_NE(net.downstream_bc_border, nullptr);
  }
  NODE_1D_FV& cell(std::size_t segment) const {
    const VECTOR& v = *net.skeleton.zones(1)->vectors(1);
    const SEGMENT_PTR* s = v.first();
    for (std::size_t k = 0; k < segment; ++k) s = s->next;
    return *net.nodes[static_cast<std::size_t>(s->alt_index - 1)];
  }
  // Depth of cell s counted from the upstream end.
  double depth(std::size_t s) const { return area(cell(s)) / kB; }
  std::vector<double> areas() const {
    std::vector<double> a;
    for (std::int32_t s = 0; s < cells; ++s) a.push_back(area(cell(static_cast<std::size_t>(s))));
    return a;
  }
};
using Reach = ReachT<>;

// The driver's set: the outlet depth, the zone's discharge, the fixed
// window rule, and what the caller adds.
DYNAMIC_LIST_OF_GROUP driver_set(double outlet_depth, std::int32_t accelerator = 1,
                                 double final_precision = 1e-9) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("downstream_bc");
  set.add_double_param_group(outlet_depth, "value", "");
  set.add_integer1_param_group(1, "which_bc", "");
  set.add_group("infil_zones");
  set.add_integer_param_group(1, "nb", "");
  set.add_group("infil_1");
  set.add_integer_param_group(1, "which", "");
  set.add_double_param_group(kQ, "Q", "");
  set.add_group("precision");
  set.add_double_param_group(final_precision, "prec final", "");
  set.add_group("optim_methods");
  set.add_integer_param_group(5, "nb_min_nodes_in_list", "");
  set.add_integer_param_group(accelerator, "accelerator", "");
  return set;
}

TEST(SteadyState1D, UniformFlowReachesTheNormalDepthOfBrentq) {
  const double hn = normal_depth(kSteep);
  ASSERT_GT(hn, 0.0);
  Reach r(120, 10.0, kSteep);
  r.set_up();
  // The border reads the level one cell below the last cell's bed: the
  // uniform level there is the normal depth less one cell's fall.
  DYNAMIC_LIST_OF_GROUP set = driver_set(hn - kSteep * r.dx);
  std::int32_t status = -1;
  r.net.iterate_till_converged(set, &status);
  EXPECT_EQ(status, 0);
  for (std::int32_t s = 0; s < r.cells; ++s) {
    EXPECT_NEAR(discharge(r.cell(static_cast<std::size_t>(s))), kQ, 1e-9 * kQ) << "cell " << s;
  }
  for (std::int32_t s = 0; s < r.cells / 2; ++s) {
    EXPECT_NEAR(area(r.cell(static_cast<std::size_t>(s))), kB * hn, 1e-6 * kB * hn) << "cell " << s;
  }
}

// The gradually varied profile of the reach from the outlet depth y(L)
// upstream, by the standard step method on energy with steps of `step`,
// at the cell centres of n cells of dx.
std::vector<double> standard_step_profile(double slope, double outlet_depth, std::int32_t n,
                                          double dx, double step = 0.01) {
  const auto energy = [](double y) {
    const double v = kQ / (kB * y);
    return y + v * v / (2.0 * kG);
  };
  const auto friction = [](double y) {
    const double a = kB * y;
    const double r = a / (kB + 2.0 * y);
    const double v = kQ / a;
    return kN * kN * v * v / std::pow(r, 4.0 / 3.0);
  };
  const double length = n * dx;
  std::vector<double> x{length};
  std::vector<double> y{outlet_depth};
  while (x.back() > 0.0) {
    const double y0 = y.back();
    const double d = std::min(step, x.back());
    // E(y1) = E(y0) - d (S0 - (Sf(y0) + Sf(y1)) / 2), by Newton on the
    // subcritical branch.
    const auto g = [&](double y1) {
      return energy(y1) - energy(y0) + d * (slope - 0.5 * (friction(y0) + friction(y1)));
    };
    double y1 = y0;
    for (int k = 0; k < 50; ++k) {
      const double e = 1e-7 * y1;
      const double step_y = g(y1) / ((g(y1 + e) - g(y1 - e)) / (2.0 * e));
      y1 -= step_y;
      if (std::abs(step_y) < 1e-14) break;
    }
    x.push_back(x.back() - d);
    y.push_back(y1);
  }
  std::vector<double> at(static_cast<std::size_t>(n));
  std::size_t k = x.size() - 1;  // x decreases with the index
  for (std::int32_t i = 0; i < n; ++i) {
    const double xc = (i + 0.5) * dx;
    while (k > 0 && x[k - 1] < xc) --k;
    const double t = (xc - x[k]) / (x[k - 1] - x[k]);
    at[static_cast<std::size_t>(i)] = y[k] + t * (y[k - 1] - y[k]);
  }
  return at;
}

// Backwater curves behind a high (M1) and a low (M2, still subcritical)
// outlet depth: the mean difference to the standard step profile halves
// with the cell size, as a first-order scheme does.
TEST(SteadyState1D, BackwaterCurvesConvergeAtFirstOrder) {
  const double hn = normal_depth(kMild);
  const double hc = std::cbrt(kQ * kQ / (kG * kB * kB));
  constexpr double kLength = 3000.0;
  for (const double factor : {1.5, 0.8}) {
    const double outlet = factor * hn;
    ASSERT_GT(outlet, 1.2 * hc);
    SCOPED_TRACE(factor > 1.0 ? "M1" : "M2");
    std::vector<double> mean_difference;
    for (const std::int32_t cells : {100, 200}) {
      const double dx = kLength / cells;
      Reach r(cells, dx, kMild, hn);
      r.set_up();
      DYNAMIC_LIST_OF_GROUP set = driver_set(outlet);
      std::int32_t status = -1;
      r.net.iterate_till_converged(set, &status);
      ASSERT_EQ(status, 0);
      const std::vector<double> y = standard_step_profile(kMild, outlet, cells, dx);
      double sum = 0.0;
      for (std::int32_t s = 0; s < cells; ++s) {
        sum += std::abs(r.depth(static_cast<std::size_t>(s)) - y[static_cast<std::size_t>(s)]);
      }
      mean_difference.push_back(sum / cells);
      // The curve itself: monotone toward the normal depth upstream.
      EXPECT_NEAR(r.depth(0), hn, 0.05 * hn);
    }
    std::cout << (factor > 1.0 ? "M1" : "M2") << " mean |h - h_step|: " << mean_difference[0]
              << " (dx " << kLength / 100 << "), " << mean_difference[1] << " (dx " << kLength / 200
              << "), ratio " << mean_difference[1] / mean_difference[0] << "\n";
    EXPECT_GT(mean_difference[1] / mean_difference[0], 0.35);
    EXPECT_LT(mean_difference[1] / mean_difference[0], 0.65);
  }
}

// The same backwater with and without the accelerator: the same state, the
// pseudo steps of each printed.
TEST(SteadyState1D, TheAcceleratorReachesTheSameState) {
  const double hn = normal_depth(kMild);
  std::vector<std::vector<double>> states;
  std::vector<std::int32_t> steps;
  for (const std::int32_t accelerator : {1, 0}) {
    Reach r(100, 30.0, kMild, hn);
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set = driver_set(1.5 * hn, accelerator);
    std::int32_t status = -1;
    r.net.iterate_till_converged(set, &status);
    ASSERT_EQ(status, 0);
    states.push_back(r.areas());
    steps.push_back(r.net.iteration);
  }
  std::cout << "pseudo steps with the accelerator " << steps[0] << ", without " << steps[1] << "\n";
  for (std::size_t s = 0; s < states[0].size(); ++s) {
    EXPECT_NEAR(states[0][s], states[1][s], 1e-6 * states[1][s]) << "cell " << s;
  }
}

// What the driver sees at its first window, and how often it lays its
// lists; the set it is handed when it is not run.
struct SpyNetwork : NETWORK_1D_FV_PW {
  struct Seen {
    double courant = 0.0;
    std::int32_t stages = 0;
    std::vector<double> weights;
    std::array<std::int8_t, 18> codes{};
    std::vector<double> zone_values;
    double outlet_value = 0.0;
    std::uint8_t outlet_kind = 0;
    double froude = 0.0;
    double end = 0.0;
    std::int32_t window_end = 0;
    StepMode mode = StepMode::time_accurate;
  };
  std::vector<Seen> seen;
  std::int32_t list_updates = 0;
  bool run_driver = true;
  DYNAMIC_LIST_OF_GROUP* handed = nullptr;
  std::vector<std::string> handed_text;
  std::int32_t fake_status = 0;

  void update_downstream_condition_1d_fv_pw() override {
    if (seen.empty()) {
      Seen s;
      s.courant = courant_number;
      s.stages = rk_stages;
      s.weights = rk_coefficients;
      for (std::int32_t p = 1; p <= 18; ++p)
        s.codes[static_cast<std::size_t>(p - 1)] = step_code(p);
      for (const INFILTRATION_ZONE& z : infiltration_zones.zones) {
        s.zone_values.push_back(z.results.size() > 1 ? z.results[1] : -1.0);
      }
      s.outlet_value = downstream_bc_border->bc_values()[0];
      s.outlet_kind = downstream_bc_border->bc_type;
      s.froude = max_froude;
      s.end = end_time;
      s.window_end = window_end;
      s.mode = step_mode;
      seen.push_back(s);
    }
    NETWORK_1D_FV_PW::update_downstream_condition_1d_fv_pw();
  }
  // A wet-and-dry network overrides its step; the driver keeps the plain one.
  std::int32_t overridden_steps = 0;
  void iterate_onlyone_step_1d_fv() override {
    ++overridden_steps;
    NETWORK_1D_FV_PW::iterate_onlyone_step_1d_fv();
  }
  void update_computed_lists_1d_fv() override {
    if (step_mode == StepMode::steady_relaxation) ++list_updates;
    NETWORK_1D_FV_PW::update_computed_lists_1d_fv();
  }
  void iterate_till_converged(DYNAMIC_LIST_OF_GROUP& set, std::int32_t* status) override {
    handed = &set;
    if (run_driver) {
      NETWORK_1D_FV_PW::iterate_till_converged(set, status);
      return;
    }
    handed_text.push_back(real_text(set.get_double_param_group("value", "downstream_bc")));
    handed_text.push_back(
        std::to_string(set.get_integer1_param_group("which_bc", "downstream_bc")));
    const std::int32_t nb = set.get_integer_param_group("nb", "infil_zones");
    handed_text.push_back(std::to_string(nb));
    for (std::int32_t i = 1; i <= nb; ++i) {
      const std::string g = "infil_" + std::to_string(i);
      handed_text.push_back(std::to_string(set.get_integer_param_group("which", g)) + " " +
                            real_text(set.get_double_param_group("Q", g)));
    }
    iteration = 42;
    current_time = 3.0;
    if (status != nullptr) *status = fake_status;
  }
};

std::array<std::int8_t, 7> selectors(const std::array<std::int8_t, 18>& codes) {
  std::array<std::int8_t, 7> s{};
  const std::array<std::int32_t, 7> at{
      kNodeUpdateSelector,     kContinuitySelector,   kMomentumSelector, kBorderUpdateSelector,
      kContinuityFluxSelector, kMomentumFluxSelector, kFrictionSelector};
  for (std::size_t k = 0; k < 7; ++k) s[k] = codes[static_cast<std::size_t>(at[k] - 1)];
  return s;
}

// An empty set runs on the defaults; afterwards the model has its
// settings back, the run's selectors as they were.
TEST(SteadyState1D, AnEmptySetRunsOnTheDefaultsAndTheModelGetsItsSettingsBack) {
  ReachT<SpyNetwork> r(30, 10.0, kSteep);
  r.set_up();
  // Selectors of the run's own, which the relaxation does not read.
  r.net.scheme_code(kContinuitySelector) = 5;
  r.net.scheme_code(kMomentumFluxSelector) = 4;
  const auto codes = r.net.scheme_codes;
  r.net.rk_stages = 3;
  r.net.rk_coefficients = {-0.432, 0.82, 0.612};
  r.net.courant_number = 0.45;
  r.net.end_time = 777.0;
  r.net.last_write_time = 5.0;
  r.net.max_froude = 20.0;
  DYNAMIC_LIST_OF_GROUP empty;
  std::int32_t status = -1;
  r.net.iterate_till_converged(empty, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(r.net.seen.size(), 1u);
  const SpyNetwork::Seen& s = r.net.seen[0];
  EXPECT_EQ(s.courant, 0.2);
  EXPECT_EQ(s.stages, 1);
  EXPECT_EQ(s.weights, std::vector<double>{1.0});
  EXPECT_EQ(s.mode, StepMode::steady_relaxation);
  EXPECT_EQ(selectors(s.codes), (std::array<std::int8_t, 7>{6, 6, -1, 3, 3, -1, 3}));
  EXPECT_EQ(s.zone_values, std::vector<double>{1.0});
  EXPECT_EQ(s.outlet_value, 1.0);
  EXPECT_EQ(s.outlet_kind, kConditionDepth);
  EXPECT_EQ(s.froude, 1e6);
  EXPECT_EQ(s.end, 1e6);
  EXPECT_EQ(s.window_end, 1);
  // The discharge of the default zone in every cell.
  for (std::int32_t c = 0; c < r.cells; ++c) {
    EXPECT_NEAR(discharge(r.cell(static_cast<std::size_t>(c))), 1.0, 1e-12);
  }
  // Restored.
  EXPECT_EQ(r.net.window_end, -1);
  EXPECT_EQ(r.net.step_mode, StepMode::time_accurate);
  EXPECT_EQ(r.net.scheme_codes, codes);
  EXPECT_EQ(r.net.rk_stages, 3);
  EXPECT_EQ(r.net.rk_coefficients, (std::vector<double>{-0.432, 0.82, 0.612}));
  EXPECT_EQ(r.net.courant_number, 0.45);
  EXPECT_EQ(r.net.end_time, 777.0);
  EXPECT_EQ(r.net.last_write_time, 5.0);
  EXPECT_EQ(r.net.max_froude, 20.0);
  EXPECT_EQ(r.net.downstream_bc_border->bc_values()[0], 1.0);  // the ".cl" value
  EXPECT_TRUE(r.net.infiltration_zones.zones[0].enabled);
  EXPECT_GT(r.net.iteration, 0);  // the pseudo steps, left for the caller
  EXPECT_EQ(r.net.overridden_steps, 0);
  // The time-accurate lists again: every cell, no window border left.
  EXPECT_EQ(r.net.computed_nodes.count, r.cells);
  for (const BORDER_FV_1D* b : r.net.computed_borders.in_use()) {
    EXPECT_NE(b->kind, kBorderActiveSide) << b->describe_border();
  }
  expect_lists_agree(r.net);
  // No file without have_to_write 1.
  EXPECT_FALSE(file_exists(r.dir / "network1.evol"));
  EXPECT_FALSE(file_exists(r.dir / "network1.vecz"));
  // The network runs on in time from there.
  r.net.end_time = r.net.current_time + 5.0;
  for (int k = 0; k < 10; ++k) {
    r.net.compute_dt();
    r.net.advance_one_time_step();
  }
  expect_lists_agree(r.net);
}

// The driver's files: one ".vecz" zone per window holding its cells, and
// ".evol" records of four reals per window and cell, read with numpy.
TEST(SteadyState1D, EveryWindowIsWrittenToItsFiles) {
  const double hn = normal_depth(kSteep);
  ReachT<SpyNetwork> r(25, 10.0, kSteep);
  r.set_up();
  DYNAMIC_LIST_OF_GROUP set = driver_set(hn);
  set.add_group("results");
  set.add_integer_param_group(1, "have_to_write", "");
  std::int32_t status = -1;
  r.net.iterate_till_converged(set, &status);
  ASSERT_EQ(status, 0);
  ZONES windows;
  windows.read_zones(r.dir / "network1.vecz");
  const std::int32_t w = windows.zones.count();
  ASSERT_GT(w, 1);
  EXPECT_EQ(w, r.net.list_updates);  // one zone per window laid
  std::string expected;
  std::int64_t records = 0;
  for (std::int32_t k = 1; k <= w; ++k) {
    const ZONE& zone = *windows.zones(k);
    ASSERT_EQ(zone.vectors.count(), 1);
    const VECTOR& v = *zone.vectors(1);
    EXPECT_EQ(v.name.rfind("loc_nb_iterate = ", 0), 0u) << v.name;
    const std::int32_t n = v.nb_vertices();
    records += n;
    // The window index: its end, the final pass one past the last cell.
    std::int32_t index = std::stoi(zone.name.substr(5));
    EXPECT_EQ(zone.name.rfind("step_", 0), 0u);
    if (k == w) index = r.cells + 1;
    expected += std::to_string(index) + " " + std::to_string(n) + "\n";
  }
  EXPECT_EQ(std::filesystem::file_size(r.dir / "network1.evol"),
            static_cast<std::uintmax_t>(records * 32));
  test::run_tool({test::python, std::string(VOROZO_TEST_DATA) + "/evol_blocks.py",
                  r.dir / "network1.evol", r.dir / "blocks.txt"},
                 "python3-numpy");
  EXPECT_EQ(test::read_file(r.dir / "blocks.txt"), expected);
  // The final pass lists every cell.
  EXPECT_EQ(windows.zones(w)->vectors(1)->nb_vertices(), r.cells);
}

// Roughness: 0 leaves each cell's, 0.04 makes every cell's 1 / 0.04.
TEST(SteadyState1D, ARoughnessValueReplacesEveryCellsRoughness) {
  for (const double value : {0.0, 0.04}) {
    Reach r(20, 10.0, kSteep);
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group("roughness");
    set.add_double_param_group(value, "value", "");
    r.net.iterate_till_converged(set);
    for (const NODE_1D_FV* c : r.net.nodes) {
      EXPECT_DOUBLE_EQ(c->auxiliary_values()[0], value == 0.0 ? kN : 25.0);
    }
  }
}

// A Froude number at the outlet: the border is solved for it from a start
// area (half the pipe, or 2 m2), then leaves the run as an imposed depth of
// that Froude number.
// The outlet cell's area when the driver's first state is taken, right
// after the outlet border was solved for its Froude number from it.
struct StartAreaSpy : NETWORK_1D_FV_PW {
  std::vector<double> outlet_areas;
  void init_first_state() override {
    if (step_mode == StepMode::steady_relaxation) {
      outlet_areas.push_back(downstream_bc_border->upstream_node->unknowns()[1].estimation);
    }
    NETWORK_1D_FV_PW::init_first_state();
  }
};

// The outlet cell starts from half the full area of its pipe (pi / 2 for a
// diameter of 2 m) or from 2 m2 in any other section, and the border then
// holds the depth of the Froude number asked.
TEST(SteadyState1D, AFroudeOutletBecomesAnImposedDepth) {
  constexpr double kTarget = 0.6;
  for (const bool circular : {true, false}) {
    SCOPED_TRACE(circular ? "circular" : "rectangular");
    ReachT<StartAreaSpy> r(20, 10.0, kSteep);
    if (circular) r.per_segment("in.diam", [](std::size_t, std::size_t) { return 2.0; });
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set = driver_set(kTarget);
    set.set_integer1_param_group("which_bc", "downstream_bc", 4);
    r.net.iterate_till_converged(set);
    ASSERT_EQ(r.net.outlet_areas.size(), 1u);
    EXPECT_DOUBLE_EQ(r.net.outlet_areas[0], circular ? std::numbers::pi / 2.0 : 2.0);
    const BORDER_FV_1D& outlet = *r.net.downstream_bc_border;
    EXPECT_EQ(outlet.bc_type, kConditionDepth);
    const double d = outlet.bc_values()[0];
    ASSERT_GT(d, 0.0);
    double a = kB * d;
    double t = kB;
    if (circular) {
      const double theta = 2.0 * std::acos(1.0 - d);
      a = 0.5 * (theta - std::sin(theta));
      t = 2.0 * std::sin(0.5 * theta);
    }
    EXPECT_NEAR(kQ / a / std::sqrt(kG * a / t), kTarget, 1e-6);
  }
}

// The window rules at their ends: one window over the whole reach; no
// pseudo step with a partial precision of 9999 or more; ten capped windows.
TEST(SteadyState1D, WindowRulesAtTheirEnds) {
  {
    ReachT<SpyNetwork> r(20, 10.0, kSteep);
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group("optim_methods");
    set.add_integer_param_group(2, "evol_domain", "");
    std::int32_t status = -1;
    r.net.iterate_till_converged(set, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.net.list_updates, 2);  // the window, then the restore's
    EXPECT_EQ(r.net.seen.at(0).window_end, 20);
  }
  {
    ReachT<SpyNetwork> r(20, 10.0, kSteep);
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group("precision");
    set.add_double_param_group(1e4, "prec partial", "");
    std::int32_t status = -1;
    r.net.iterate_till_converged(set, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r.net.iteration, 0);
    EXPECT_EQ(r.net.list_updates, 21);  // one window per cell, then the restore's
  }
  {
    RecordingConsole recorded;
    ScopedConsole scoped(recorded);
    Reach r(20, 10.0, kSteep);
    r.set_up();
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group("precision");
    set.add_double_param_group(1e-300, "prec final", "");
    set.add_double_param_group(1e-300, "prec partial", "");
    std::int32_t status = -1;
    r.net.iterate_till_converged(set, &status);
    EXPECT_EQ(status, 3);
    EXPECT_NE(test::read_file(r.dir / "in.log")
                  .find("ended with status 3 after " + std::to_string(r.net.iteration) +
                        " pseudo steps: 10 windows in a row reached the cap of 1000 pseudo steps"),
              std::string::npos);
    const std::string line =
        "[iterate_till_converged] ATTENTION : sortie de boucle de convergence locale car nb "
        "iterate max atteint\n";
    std::size_t count = 0;
    for (std::size_t at = recorded.transcript().find(line); at != std::string::npos;
         at = recorded.transcript().find(line, at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 10u);
    // Ten windows of the cap, and what the windows before them needed.
    EXPECT_GE(r.net.iteration, 10 * 1000);
    EXPECT_LT(r.net.iteration, 11 * 1000);
    EXPECT_EQ(r.net.window_end, -1);
  }
}

// A trickle of 1e-7 m3/s under an outlet depth of 10 um: the areas fall
// below 1e-4 m2 and the run stops at once with status 2, kept in
// steady_state_status too.
TEST(SteadyState1D, ASmallAreaEndsTheRun) {
  Reach r(10, 10.0, kSteep);
  r.set_up();
  DYNAMIC_LIST_OF_GROUP set = driver_set(1e-5);
  set.set_double_param_group("Q", "infil_1", 1e-7);
  std::int32_t status = -1;
  r.net.iterate_till_converged(set, &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(r.net.steady_state_status, 2);
  EXPECT_EQ(r.net.window_end, -1);
  // The log says why.
  EXPECT_NE(test::read_file(r.dir / "in.log")
                .find("iterate_till_converged: the steady state ended with status 2 after " +
                      std::to_string(r.net.iteration) +
                      " pseudo steps: a wetted area fell below 1e-4 m2"),
            std::string::npos);
}

// A network whose relaxation fails at a chosen point.
struct FailingNetwork : NETWORK_1D_FV_PW {
  enum class Where { first_state, fifth_window, fiftieth_step };
  Where where = Where::fifth_window;
  bool armed = false;
  std::int32_t windows = 0;
  std::int32_t steps = 0;
  void fail_at(Where w) {
    where = w;
    armed = true;
    windows = steps = 0;
  }
  void check(Where w, bool now) {
    if (armed && where == w && now) {
      armed = false;
      throw Error("the failure the test made");
    }
  }
  void init_first_state() override {
    check(Where::first_state, step_mode == StepMode::steady_relaxation);
    NETWORK_1D_FV_PW::init_first_state();
  }
  void update_downstream_condition_1d_fv_pw() override {
    check(Where::fifth_window, ++windows == 5);
    NETWORK_1D_FV_PW::update_downstream_condition_1d_fv_pw();
  }
  void compute_dt() override {
    check(Where::fiftieth_step, ++steps == 50);
    NETWORK_1D_FV_PW::compute_dt();
  }
};

// Whatever throws while the relaxation runs, the model leaves with its own
// settings and lists, and runs on in time from there.
TEST(SteadyState1D, AFailureMidwayPutsTheSettingsBack) {
  using Where = FailingNetwork::Where;
  for (const Where where : {Where::first_state, Where::fifth_window, Where::fiftieth_step}) {
    SCOPED_TRACE(static_cast<int>(where));
    ReachT<FailingNetwork> r(30, 10.0, kMild);
    r.set_up();
    r.net.rk_stages = 2;
    r.net.rk_coefficients = {0.5, 0.5};
    r.net.courant_number = 0.45;
    r.net.forced_time_step = 0.5;
    r.net.end_time = 777.0;
    r.net.last_write_time = 5.0;
    r.net.max_froude = 20.0;
    r.net.scheme_code(kMomentumFluxSelector) = 4;
    const auto codes = r.net.scheme_codes;
    const std::int32_t listed_cells = r.net.computed_nodes.count;
    const std::int32_t listed_borders = r.net.computed_borders.count;
    const double outlet = r.net.downstream_bc_border->bc_values()[0];
    DYNAMIC_LIST_OF_GROUP set = driver_set(1.4, 0);
    r.net.fail_at(where);
    try {
      r.net.iterate_till_converged(set);
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "the failure the test made");
    }
    EXPECT_FALSE(r.net.armed);
    EXPECT_EQ(r.net.step_mode, StepMode::time_accurate);
    EXPECT_EQ(r.net.window_end, -1);
    EXPECT_EQ(r.net.scheme_codes, codes);
    EXPECT_EQ(r.net.rk_stages, 2);
    EXPECT_EQ(r.net.rk_coefficients, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(r.net.courant_number, 0.45);
    EXPECT_EQ(r.net.forced_time_step, 0.5);
    EXPECT_EQ(r.net.end_time, 777.0);
    EXPECT_EQ(r.net.last_write_time, 5.0);
    EXPECT_EQ(r.net.max_froude, 20.0);
    EXPECT_EQ(r.net.downstream_bc_border->bc_values()[0], outlet);
    EXPECT_TRUE(r.net.infiltration_zones.zones[0].enabled);
    EXPECT_EQ(r.net.computed_nodes.count, listed_cells);
    EXPECT_EQ(r.net.computed_borders.count, listed_borders);
    for (const BORDER_FV_1D* b : r.net.computed_borders.in_use()) {
      EXPECT_NE(b->kind, kBorderActiveSide) << b->describe_border();
    }
    expect_lists_agree(r.net);
    // The time loop goes on from there on the forced step.
    r.net.compute_dt();
    EXPECT_EQ(r.net.dt, 0.5);
    r.net.advance_one_time_step();
    for (std::int32_t c = 0; c < r.cells; ++c) {
      EXPECT_TRUE(std::isfinite(area(r.cell(static_cast<std::size_t>(c))))) << c;
    }
  }
}

TEST(SteadyState1D, BadArgumentsChangeNothing) {
  Reach r(10, 10.0, kSteep);
  r.set_up();
  const std::vector<double> before = r.areas();
  const auto codes = r.net.scheme_codes;
  const auto refuse = [&](DYNAMIC_LIST_OF_GROUP& set, const std::string& text) {
    try {
      r.net.iterate_till_converged(set);
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
    EXPECT_EQ(r.areas(), before);
    EXPECT_EQ(r.net.scheme_codes, codes);
    EXPECT_EQ(r.net.window_end, -1);
  };
  for (const std::int32_t which : {0, 2}) {
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group("infil_1");
    set.add_integer_param_group(which, "which", "");
    refuse(set, "drives zone " + std::to_string(which));
  }
  // A precision or Courant number that is not a positive number would
  // never converge, or give a pseudo step of 0.
  struct Bad {
    const char* group;
    const char* key;
    double value;
  };
  for (const Bad& b :
       {Bad{"precision", "prec final", 0.0}, Bad{"precision", "prec final", NAN},
        Bad{"precision", "prec partial", -1.0}, Bad{"temporal scheme", "CFL", 0.0},
        Bad{"temporal scheme", "CFL", INFINITY}, Bad{"optim_methods", "Fr_limit", 0.0},
        Bad{"optim_methods", "accel_safe_coeff", -0.5}}) {
    SCOPED_TRACE(std::string(b.key) + " " + std::to_string(b.value));
    DYNAMIC_LIST_OF_GROUP set;
    set.add_group(b.group);
    set.add_double_param_group(b.value, b.key, "");
    refuse(set, std::string("\"") + b.key + "\"");
  }
  // A stage count without weights leaves the scheme's (and says so).
  DYNAMIC_LIST_OF_GROUP rk;
  rk.add_group("temporal scheme");
  rk.add_integer_param_group(4, "RK", "");
  r.net.rk_stages = 2;
  r.net.rk_coefficients = {0.3, 0.7};
  std::int32_t status = -1;
  r.net.iterate_till_converged(rk, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(r.net.rk_stages, 2);
  EXPECT_EQ(r.net.rk_coefficients, (std::vector<double>{0.3, 0.7}));
  EXPECT_NE(test::read_file(r.dir / "in.log").find("RK 4 is not 1, 2 or 3"), std::string::npos);
}

// Two reaches meeting: refused before anything changes, the message naming
// the way a branched network gets its steady state.
TEST(SteadyState1D, ABranchedNetworkIsRefused) {
  Line a = reach(5, 10.0, [](double x) { return 10.0 - 0.001 * x; });
  Line b;
  for (std::int32_t i = 0; i <= 5; ++i)
    b.push_back({50.0 + i * 10.0, 0.0, 9.95 - 0.001 * i * 10.0});
  Model m({a, b});
  m.lines[1].front() = m.lines[0].back();
  m.write("in.vecz", skeleton_text(m.lines));
  m.per_segment("in.width", [](std::size_t, std::size_t) { return kB; });
  m.per_segment("in.rough", [](std::size_t, std::size_t) { return kN; });
  m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
  m.write("in.cl", "2\n1 1 1 99 0.0\n1 2 -1 1 1.0\n");
  m.set_up();
  ASSERT_EQ(m.net.number_of_reaches, 2);
  std::vector<double> before;
  for (const NODE_1D_FV* c : m.net.nodes) before.push_back(area(*c));
  const auto codes = m.net.scheme_codes;
  DYNAMIC_LIST_OF_GROUP set;
  for (const bool through_update : {false, true}) {
    try {
      if (through_update) {
        m.net.update_from_parameters(&set);
      } else {
        m.net.iterate_till_converged(set);
      }
      ADD_FAILURE() << "accepted";
    } catch (const ArgumentError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("takes a network of one reach"), std::string::npos) << text;
      EXPECT_NE(text.find("time loop with stop criterion 1"), std::string::npos) << text;
    }
  }
  std::vector<double> after;
  for (const NODE_1D_FV* c : m.net.nodes) after.push_back(area(*c));
  EXPECT_EQ(after, before);
  EXPECT_EQ(m.net.scheme_codes, codes);
  EXPECT_EQ(m.net.window_end, -1);
}

// The steady run through update_from_parameters: a given set is used and
// the status lands in the given result; without a set the driver gets the
// outlet's value and kind and each zone's discharge at time 0.
TEST(SteadyState1D, TheSteadyRunThroughUpdateFromParameters) {
  {
    ReachT<SpyNetwork> r(10, 10.0, kSteep, 1.0, "1", 0.9, {3.0, 0.5});
    r.set_up();
    r.net.run_driver = false;
    r.net.fake_status = 7;
    std::int32_t result = -1;
    r.net.update_from_parameters(nullptr, &result);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(r.net.steady_state_status, 7);
    EXPECT_EQ(r.net.steady_state_iterations, 42);
    EXPECT_EQ(r.net.iteration, 0);
    EXPECT_EQ(r.net.current_time, 0.0);
    EXPECT_EQ(r.net.handed_text,
              (std::vector<std::string>{"0.90000000000000002", "1", "2", "1 3", "2 0.5"}));
    // A given set is the one handed on; no result asked, none written.
    DYNAMIC_LIST_OF_GROUP given;
    r.net.fake_status = 5;
    r.net.update_from_parameters(&given);
    EXPECT_EQ(r.net.handed, &given);
    EXPECT_EQ(r.net.steady_state_status, 5);
  }
  // The real driver: a normal depth reached, its pseudo steps kept.
  const double hn = normal_depth(kSteep);
  Reach r(40, 10.0, kSteep);
  r.set_up();
  DYNAMIC_LIST_OF_GROUP set = driver_set(hn - kSteep * r.dx);
  std::int32_t result = -1;
  r.net.update_from_parameters(&set, &result);
  EXPECT_EQ(result, 0);
  EXPECT_GT(r.net.steady_state_iterations, 0);
  EXPECT_EQ(r.net.iteration, 0);
  EXPECT_NEAR(r.depth(0), hn, 1e-6 * hn);
}

// The interval advance and the constant inflows: the series move on by dt
// as two-row tables; the outlet value by its kind.
TEST(SteadyState1D, TheIntervalAdvance) {
  struct Outlet {
    const char* kind;
    double value;
    double after;  // bc value 1 after an advance to level 4.5
  };
  for (const Outlet& o : {Outlet{"99", 5.0, 0.0}, Outlet{"4", 0.5, 0.5}, Outlet{"2", 8.0, 4.5},
                          Outlet{"1", 1.2, 1.2}, Outlet{"3", 2.0, 0.0}}) {
    SCOPED_TRACE(std::string("outlet kind ") + o.kind);
    Reach r(10, 10.0, kSteep, 1.0, o.kind, o.value, {3.0, 0.5});
    r.set_up();
    // Constant inflows from time 0; the clock restarts.
    const std::vector<double> q{2.0, 0.25};
    const std::vector<std::int32_t> zones{2, 1};
    r.net.current_time = 9.0;
    r.net.set_infiltration_values_1d_fv_pw(q, true, zones, 2);
    EXPECT_EQ(r.net.current_time, 0.0);
    EXPECT_EQ(r.net.end_time, 0.0);
    INFILTRATION_ZONE& z1 = r.net.infiltration_zones.zones[0];
    INFILTRATION_ZONE& z2 = r.net.infiltration_zones.zones[1];
    EXPECT_EQ(z1.values(2, 1), 0.0);
    EXPECT_EQ(z1.values(1, 2), 0.25);
    EXPECT_EQ(z2.values(2, 2), 2.0);
    // dt = 0: the times stay, the second rows take the new values, no step.
    const std::vector<double> next{1.5, 0.75};
    r.net.update_infiltration_for_interval_1d_fv_pw(next, 4.5, 0.0, 2);
    EXPECT_EQ(r.net.iteration, 0);
    EXPECT_EQ(r.net.current_time, 0.0);
    EXPECT_EQ(z1.values(1, 2), 0.25);
    EXPECT_EQ(z1.values(2, 2), 1.5);
    EXPECT_EQ(z2.values(2, 2), 0.75);
    EXPECT_EQ(z1.values(2, 1), 0.0);
    EXPECT_EQ(r.net.downstream_bc_border->bc_values()[0], o.after);
  }
  // A step of 20 s: row 1 takes row 2, row 2 moves on; the loop runs there.
  Reach r(10, 10.0, kSteep, 1.0, "1", 1.0, {3.0, 0.5});
  r.set_up();
  const std::vector<double> q{3.0, 0.5};
  const std::vector<std::int32_t> zones{1, 2};
  r.net.set_infiltration_values_1d_fv_pw(q, true, zones, 2);
  const std::vector<double> next{4.0, 1.0};
  r.net.update_infiltration_for_interval_1d_fv_pw(next, 0.0, 20.0, 2);
  const INFILTRATION_ZONE& z1 = r.net.infiltration_zones.zones[0];
  EXPECT_EQ(z1.values(1, 1), 0.0);
  EXPECT_EQ(z1.values(1, 2), 3.0);
  EXPECT_EQ(z1.values(2, 1), 20.0);
  EXPECT_EQ(z1.values(2, 2), 4.0);
  EXPECT_EQ(z1.abscissa_min, 0.0);
  EXPECT_EQ(z1.abscissa_max, 20.0);
  EXPECT_NEAR(r.net.current_time, 20.0, 1e-9);
  EXPECT_GT(r.net.iteration, 0);
  // A series of one row gets its second row first.
  INFILTRATION_ZONE& z2 = r.net.infiltration_zones.zones[1];
  z2.values.resize(1, 2);
  z2.nb_rows = 1;
  z2.values(1, 1) = 20.0;
  z2.values(1, 2) = 1.0;
  r.net.update_infiltration_for_interval_1d_fv_pw(next, 0.0, 5.0, 2);
  ASSERT_EQ(z2.values.rows(), 2);
  EXPECT_EQ(z2.values(1, 1), 20.0);
  EXPECT_EQ(z2.values(2, 1), 25.0);
  EXPECT_EQ(z2.values(2, 2), 1.0);
  // Refused: more zones than held, a zone number outside, short arrays; apply
  // false leaves the series and resets the clock.
  const std::vector<double> three{1.0, 1.0, 1.0};
  EXPECT_THROW(r.net.update_infiltration_for_interval_1d_fv_pw(three, 0.0, 1.0, 3), ArgumentError);
  const std::vector<std::int32_t> outside{1, 3};
  EXPECT_THROW(r.net.set_infiltration_values_1d_fv_pw(q, true, outside, 2), ArgumentError);
  EXPECT_THROW(r.net.set_infiltration_values_1d_fv_pw(q, true, zones, 3), ArgumentError);
  EXPECT_EQ(z1.values(2, 2), 4.0);
  r.net.set_infiltration_values_1d_fv_pw({}, false, {}, 5);
  EXPECT_EQ(z1.values(2, 2), 4.0);
  EXPECT_EQ(r.net.current_time, 0.0);
  EXPECT_EQ(r.net.iteration, 0);
}

// The lists along a window counted from the outlet: the far border stands
// in as a window-end border (kind 20) unless it closes the reach, and is
// given back when the window moves on; the last cell's state from beyond.
TEST(SteadyState1D, WindowListsAndTheirLastCell) {
  {
    Reach r(10, 10.0, kSteep);
    r.set_up();
    NETWORK_1D_FV_PW& net = r.net;
    // The driver's relaxation, and water flowing out.
    net.step_mode = StepMode::steady_relaxation;
    for (NODE_1D_FV* c : net.nodes) {
      c->unknowns()[2].previous_value = c->unknowns()[2].estimation = kQ;
    }
    const auto lay = [&](std::int32_t start, std::int32_t end, std::int32_t shift) {
      net.window_start = start;
      net.window_end = end;
      net.window_shift = shift;
      net.update_computed_lists_1d_fv();
    };
    const auto listed_cell = [&](std::int32_t p) {
      return net.computed_nodes.in_use()[static_cast<std::size_t>(p - 1)];
    };
    const auto listed_border = [&](std::int32_t p) {
      return net.computed_borders.in_use()[static_cast<std::size_t>(p - 1)];
    };
    net.iteration = 0;
    lay(1, 1, 0);
    ASSERT_EQ(net.computed_nodes.count, 1);
    ASSERT_EQ(net.computed_borders.count, 2);
    EXPECT_EQ(listed_cell(1), &r.cell(9));
    EXPECT_EQ(listed_border(1), net.downstream_bc_border);
    EXPECT_EQ(listed_border(2)->kind, kBorderActiveSide);
    EXPECT_EQ(r.cell(9).upstream_border, listed_border(2));
    BORDER_FV_1D* stand_in = listed_border(2);
    // The last cell of the reach end: without friction, the area of the
    // outlet's depth (1 m); with it, that area balanced by Newton.
    for (NODE_1D_FV* c : net.nodes) c->auxiliary_values()[0] = 0.0;
    net.dt = 0.3;
    net.update_downstream_condition_1d_fv_pw();
    EXPECT_DOUBLE_EQ(area(r.cell(9)), kB * 1.0);
    EXPECT_EQ(net.dt, 0.3);
    for (NODE_1D_FV* c : net.nodes) c->auxiliary_values()[0] = kN;
    net.update_downstream_condition_1d_fv_pw();
    EXPECT_EQ(net.dt, 1.0);
    EXPECT_GE(area(r.cell(9)), 0.1 * kB);

    lay(1, 3, 0);
    ASSERT_EQ(net.computed_nodes.count, 3);
    ASSERT_EQ(net.computed_borders.count, 4);
    for (std::int32_t p = 1; p <= 3; ++p) EXPECT_EQ(listed_cell(p), &r.cell(10 - p));
    EXPECT_TRUE(net.border_given_back_1d_fv(stand_in));
    EXPECT_EQ(listed_border(2)->kind, kBorderOrdinary);
    EXPECT_EQ(listed_border(4)->kind, kBorderActiveSide);
    expect_lists_agree(net);
    // With friction: the area balanced from the next cell's, within a
    // tenth of it.
    const double beyond = area(r.cell(8));
    net.dt = 0.3;
    net.update_downstream_condition_1d_fv_pw();
    EXPECT_EQ(net.dt, 1.0);
    EXPECT_GE(area(r.cell(7)), 0.1 * beyond);
    // Without friction: the water level of the next cell, or its depth
    // where the bed lies lower.
    for (NODE_1D_FV* c : net.nodes) c->auxiliary_values()[0] = 0.0;
    r.cell(8).compute_section_for_value_node_1d_fv(2, 0.8, kLevelCurrent);
    r.cell(8).compute_section_node_1d_fv(kLevelCurrent);
    const double z_m = bed(r.cell(8));
    for (const double rise : {0.05, -0.3}) {
      r.cell(7).unknowns()[0].previous_value = z_m + rise;
      net.update_downstream_condition_1d_fv_pw();
      EXPECT_NEAR(r.depth(7), rise >= 0.0 ? 0.8 : 0.8 - rise, 1e-12) << "rise " << rise;
      EXPECT_DOUBLE_EQ(area(r.cell(7)), r.cell(7).unknowns()[1].estimation);
    }
    r.cell(7).unknowns()[0].previous_value = z_m + kSteep * 10.0;

    // The start moves up by the shift: cells 3 to 5 from the outlet.
    net.iteration = 1;
    lay(3, 5, 2);
    ASSERT_EQ(net.computed_nodes.count, 3);
    EXPECT_EQ(listed_cell(1), &r.cell(7));
    EXPECT_EQ(listed_cell(3), &r.cell(5));
    EXPECT_EQ(listed_border(1), r.cell(7).downstream_border);
    // And back by one.
    lay(2, 5, -1);
    ASSERT_EQ(net.computed_nodes.count, 4);
    EXPECT_EQ(listed_cell(1), &r.cell(8));
    EXPECT_EQ(listed_border(1), r.cell(8).downstream_border);
    // A window to the reach's closed end: no stand-in.
    lay(1, 10, 0);
    ASSERT_EQ(net.computed_nodes.count, 10);
    for (const BORDER_FV_1D* b : net.computed_borders.in_use()) {
      EXPECT_NE(b->kind, kBorderActiveSide) << b->describe_border();
    }
    EXPECT_EQ(listed_border(11)->bc_type, kConditionImpervious);
    expect_lists_agree(net);
  }
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// Counts the pseudo steps of each window and the iteration it starts at.
struct WindowSpy : NETWORK_1D_FV_PW {
  struct Window {
    std::int32_t end = 0;
    std::int32_t steps = 0;
    std::int32_t iteration_at_start = 0;
  };
  std::vector<Window> windows;
  void update_downstream_condition_1d_fv_pw() override {
    windows.push_back({window_end, 0, iteration});
    NETWORK_1D_FV_PW::update_downstream_condition_1d_fv_pw();
  }
  void compute_dt() override {
    if (!windows.empty()) windows.back().steps += 1;
    NETWORK_1D_FV_PW::compute_dt();
  }
};

// A torrent: on a slope of 5 % the normal flow is supercritical, so every
// window whose upstream cell turns supercritical short of the reach's far
// end ends after one pseudo step, which moves neither the count nor the
// clock. The whole-reach window then converges: the torrent stays at its
// normal depth, from which it started, but for the last cells, which the
// outlet's depth condition reaches.
TEST(SteadyState1D, ASupercriticalWindowEndsAtOnce) {
  constexpr double kTorrent = 0.05;
  const double h = normal_depth(kTorrent);
  const double froude = kQ / (kB * h) / std::sqrt(kG * h);
  ASSERT_GT(froude, 1.2) << "the test needs a torrent";
  ReachT<WindowSpy> r(20, 10.0, kTorrent, h, "1", h);
  r.per_segment("in.qini", [](std::size_t, std::size_t) { return kQ; });
  r.set_up();
  std::int32_t status = -1;
  DYNAMIC_LIST_OF_GROUP set = driver_set(h, 0);
  set.set_integer_param_group("nb_min_nodes_in_list", "optim_methods", 0);
  r.net.iterate_till_converged(set, &status);
  const std::vector<WindowSpy::Window>& w = r.net.windows;
  ASSERT_GT(w.size(), 19u);
  for (std::int32_t k = 1; k <= 19; ++k) {
    const WindowSpy::Window& x = w[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(x.end, k);
    EXPECT_EQ(x.steps, 1) << "window to " << k;
    EXPECT_EQ(x.iteration_at_start, 0) << "window to " << k;
  }
  EXPECT_EQ(w[19].end, 20);
  EXPECT_EQ(w[19].iteration_at_start, 0);
  EXPECT_EQ(status, 0);
  for (std::int32_t c = 0; c < r.cells; ++c) {
    const NODE_1D_FV& cell = r.cell(static_cast<std::size_t>(c));
    if (c < 14) {
      EXPECT_NEAR(area(cell), kB * h, 1e-9 * kB * h) << c;
    }
    const double depth = area(cell) / kB;
    EXPECT_GT(discharge(cell) / area(cell) / std::sqrt(kG * depth), 1.0) << c;
  }
  EXPECT_EQ(r.net.window_end, -1);
}

}  // namespace
}  // namespace vorozo
