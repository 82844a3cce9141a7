// The plain step's passes over the arrays against the cells' and borders'
// operations (object_sweeps), byte for byte, on networks that take every
// way through the passes: a long reach (chunks on several threads), a
// junction of three reaches, a front wetting a dry reach (lists laid again),
// flow held by the Froude cap, a friction law the passes leave to the
// operations, a level imposed on a cell, an infiltration zone (cells fed
// alone); each on 1, 2, 3 and 8 threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "network1d/border_1d_pure_water.hpp"
#include "network1d/network_1d_fv_pw.hpp"
#include "network1d/node_1d_pure_water.hpp"
#include "support/network_run_support.hpp"

namespace vorozo {
namespace {

using namespace run_support;

// Everything a step writes, of every cell and border the network holds.
std::vector<double> step_state(NETWORK_1D_FV_PW& net) {
  // Flags, list positions and indices are stored as doubles, which hold 32-bit integers exactly,
  // so a single byte comparison covers them together with the real values. The order of the pushes
  // is the order compared; a new quantity can go anywhere, since both runs pass through here.
  std::vector<double> out;
  out.push_back(net.dt);
  out.push_back(net.current_time);
  out.push_back(net.max_celerity);
  // Walks the network's own cells and not its computed list, so a value written to a dry or
  // unlisted cell shows up as a difference too.
  for (const NODE_1D_FV* c : net.nodes) {
    for (const UNKNOWNS_NODE& u : c->unknowns()) {
      out.insert(out.end(), {u.next_value, u.previous_value, u.estimation});
    }
    for (const double v : c->rhs()) out.push_back(v);
    for (const double v : c->source()) out.push_back(v);
    // A null section value becomes -1.0 and still takes its place. What follows therefore stays
    // aligned, and a pointer set in one run but null in the other is seen unless its value is
    // exactly -1.0.
    for (const double* v : c->section_values()) out.push_back(v != nullptr ? *v : -1.0);
    out.insert(out.end(), {c->width, c->celerity, static_cast<double>(c->list_index),
                           static_cast<double>(c->counted)});
  }
  for (BORDER_FV_1D* b : net.borders) {
    // Slots may be empty. A skipped border adds nothing, so two runs holding different numbers of
    // borders generally give vectors of different length, which the size check before the byte
    // comparison reports.
    if (b == nullptr) continue;
    for (const UNKNOWNS_BORDER& u : b->unknowns()) out.push_back(u.center_value);
    for (const UNKNOWNS_BORDER& u : b->extra_unknowns()) out.push_back(u.center_value);
    if (b->has_fluxes()) {
      for (const double v : b->fluxes()) out.push_back(v);
    }
    // The convective area is read from pure-water borders that have a value row, that is a row
    // index of zero or more; other borders leave it out.
    if (auto* p = dynamic_cast<BORDER_1D_PURE_WATER*>(b); p != nullptr && b->value_row_1d_fv() >= 0)
      out.push_back(p->convective_area());
    out.insert(out.end(), {b->width, static_cast<double>(b->splitting_index),
                           static_cast<double>(b->computed_position)});
  }
  return out;
}

struct StepCase {
  const char* name;
  std::function<void(Model&)> build;  // writes the files and sets up
  std::int32_t stages;
  int steps;
};

// Built on the first call and shared afterwards. The layout test picks cases by position, 0 for
// the standing lists and 2 for the moving front, so new cases belong at the end.
const std::vector<StepCase>& step_cases() {
  static const std::vector<StepCase> all = {
      {"long reach, a step in depth",
       [](Model& m) {
         // The model arrives holding a one-cell reach. The lines are replaced first because
         // skeleton_text and per_segment both take their counts from them; set_up comes last
         // because it reads the files written here.
         m.lines = {reach(3000, 2.0, [](double x) { return 20.0 - 0.001 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
         // The comparison counts as 1 or 0: segments 0 to 1499, the first 3000 m, start 1.5 m deep
         // and the rest 1.0 m.
         m.per_segment("in.hini",
                       [](std::size_t, std::size_t s) { return 1.0 + 0.5 * (s < 1500); });
         m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.5; });
         m.write("in.cl", "2\n1 1 1 3 2.0\n1 1 -1 1 1.0\n");
         m.set_up();
       },
       3, 25},
      {"a junction of three reaches",
       [](Model& m) {
         // Lays n segments from (x0, y0), the bed falling 0.002 per metre of plan length. The
         // first branch takes ten steps of (10, -6) from (0, 60) and so ends at (100, 0), where
         // the second, its mirror image, ends as well.
         const auto fall = [](double x0, double y0, double z0, double dx, double dy,
                              std::int32_t n) {
           Line line;
           for (std::int32_t i = 0; i <= n; ++i) {
             line.push_back({x0 + i * dx, y0 + i * dy, z0 - 0.002 * std::hypot(i * dx, i * dy)});
           }
           return line;
         };
         // Bed at the junction: each branch is hypot(100, 60) = 116.62 m long, so the bed has
         // dropped from 10 to about 9.767, which is where the third reach starts.
         const double zj = 10.0 - 0.002 * std::hypot(100.0, 60.0);
         m.lines = {fall(0.0, 60.0, 10.0, 10.0, -6.0, 10), fall(0.0, -60.0, 10.0, 10.0, 6.0, 10),
                    fall(100.0, 0.0, zj, 10.0, 0.0, 12)};
         // Makes the three meeting vertices equal to the last bit, not merely up to rounding. It
         // has to precede skeleton_text, which writes the coordinates out.
         m.lines[0].back() = m.lines[1].back() = m.lines[2].front();
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 4.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
         m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
         m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
         // The outlet value is the last vertex's bed plus 1 m: 9.767 - 0.002 * 120 + 1, about
         // 10.527, which agrees with the initial depth of 1 m.
         m.write("in.cl", "3\n1 1 1 3 2.0\n1 2 1 3 3.0\n1 3 -1 2 " +
                              real_text(m.lines[2].back().z + 1.0) + "\n");
         m.set_up();
       },
       2, 200},
      {"a front wetting a dry reach",
       [](Model& m) {
         m.lines = {reach(400, 5.0, [](double x) { return 10.0 - 0.002 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
         // Water stands on the first 150 of 400 cells, up to 750 m. The front that runs out from
         // there brings dry cells into the computed lists as the steps go on.
         m.per_segment("in.hini", [](std::size_t, std::size_t s) { return s < 150 ? 0.8 : 0.0; });
         m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
         m.write("in.cl", "2\n1 1 1 3 1.5\n1 1 -1 99 0.0\n");
         m.set_up();
       },
       2, 300},
      {"flow held by the Froude cap",
       [](Model& m) {
         m.lines = {reach(1200, 2.0, [](double x) { return 50.0 - 0.05 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.01; });
         m.per_segment("in.hini", [](std::size_t, std::size_t) { return 0.3; });
         // The discharge grows from 1.0 to about 3.4 along the reach. On a section of 2.0 * 0.3 =
         // 0.6 m2 the Froude number goes from 0.97 to 3.3 and passes the cap of 1.2 near segment
         // 118, so the start holds cells on both sides of it.
         m.per_segment("in.qini", [](std::size_t, std::size_t s) { return 1.0 + 0.002 * s; });
         m.write("in.cl", "2\n1 1 1 3 3.0\n1 1 -1 5 0.0\n");
         m.set_up();
         m.net.max_froude = 1.2;
       },
       3, 40},
      {"a friction law the passes leave to the operations",
       [](Model& m) {
         m.lines = {reach(600, 3.0, [](double x) { return 5.0 - 0.001 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.05; });
         m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
         m.per_segment("in.qini", [](std::size_t, std::size_t) { return 1.0; });
         m.write("in.cl", "2\n1 1 1 3 1.0\n1 1 -1 1 1.0\n");
         m.set_up();
         m.net.friction_law = kFrictionBazin;
       },
       2, 40},
      {"a level imposed inside a long reach",
       [](Model& m) {
         m.lines = {reach(700, 4.0, [](double x) { return 3.0 - 0.001 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
         // A level, not a depth: 3.5 over a bed falling from 3.0 to 0.2 gives about 0.5 m of water
         // upstream and 3.3 m at the outlet.
         m.per_segment("in.zini", [](std::size_t, std::size_t) { return 3.5; });
         m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
         m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 1 0.8\n");
         m.set_up();
         // Possible only after set_up, which creates the cells. Index 300 counts from zero, so the
         // centre lies at 300.5 * 4 = 1202 m with its bed at 1.798; the level 4.0 holds 2.2 m of
         // water there, half a metre above the initial surface.
         auto& held = dynamic_cast<NODE_1D_PURE_WATER&>(m.cell(0, 300));
         held.type_of_strong_bc = 2;
         held.extras().strong_bc_value = 4.0;
         m.net.imposed_nodes.add_node_to_list_1d_fv(&held);
       },
       3, 40},
      {"an infiltration zone over a closed reach",
       [](Model& m) {
         m.lines = {reach(40, 10.0, [](double x) { return 1.0 - 0.001 * x; })};
         m.write("in.vecz", skeleton_text(m.lines));
         m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
         m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.03; });
         m.per_segment("in.hini", [](std::size_t, std::size_t s) { return s < 30 ? 0.5 : 0.0; });
         m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
         // The same discharge at time 0 and at 1e9 keeps the inflow constant over the run.
         m.write("zone.txt", "2\n0 0.75\n1e9 0.75\n");
         m.write("in.infil", "1\n'" + m.dir.file("zone.txt") + "'\n");
         // Segments here count from 1. Numbers 1 and 20 lie in the wet stretch, the first 30
         // segments, while 35 lies in the dry one and so is fed with no wet neighbour at the
         // start.
         m.write("in.inf", "3\n1 1 1 1\n1 1 20 1\n1 1 35 1\n");
         m.set_up();
       },
       3, 60},
  };
  return all;
}

template <class M>
std::vector<double> run_model(const std::function<void(M&)>& build, std::int32_t stages, int steps,
                              bool objects, int threads, std::int64_t* laid = nullptr) {
  // Set before the model exists, so the set-up runs on this number of threads as well. It stays in
  // force on return; the tests put the former number back.
  omp_set_num_threads(threads);
  M m({reach(1, 1.0, [](double) { return 0.0; })});
  build(m);
  m.stages(stages);
  // Switched after the build, so both kinds of run go through the same set-up and differ in the
  // steps alone: true takes the operations, false the passes.
  m.net.object_sweeps = objects;
  std::vector<double> all;
  for (int k = 0; k < steps; ++k) {
    m.step();
    // The last steps' states too, not only the end.
    if (k + 3 >= steps) {
      // With 25 steps the states after k = 22, 23 and 24 are kept; a run of three steps or fewer
      // keeps them all.
      const std::vector<double> s = step_state(m.net);
      all.insert(all.end(), s.begin(), s.end());
    }
  }
  if (laid != nullptr) *laid = m.net.step_layout().times_laid();
  return all;
}

std::vector<double> run_case(const StepCase& c, bool objects, int threads,
                             std::int64_t* laid = nullptr) {
  return run_model<Model>(c.build, c.stages, c.steps, objects, threads, laid);
}

TEST(StepArrays1D, ThePassesGiveTheBytesOfTheOperationsOnAnyNumberOfThreads) {
  const int saved = omp_get_max_threads();
  for (const StepCase& c : step_cases()) {
    // The reference is the operations on one thread, computed once per case and compared with the
    // passes on each thread count.
    const std::vector<double> oracle = run_case(c, true, 1);
    ASSERT_FALSE(oracle.empty()) << c.name;
    for (const int threads : {1, 2, 3, 8}) {
      const std::vector<double> arrays = run_case(c, false, threads);
      // Has to stop the test on a mismatch, because the comparison below reads the reference's
      // length from both vectors.
      ASSERT_EQ(arrays.size(), oracle.size()) << c.name << ", " << threads << " threads";
      // Bytes are stricter than ==: 0.0 and -0.0 count as different, while NaNs with equal bits
      // count as the same.
      EXPECT_EQ(std::memcmp(arrays.data(), oracle.data(), oracle.size() * sizeof(double)), 0)
          << c.name << ", " << threads << " threads";
    }
    const std::vector<double> objects = run_case(c, true, 8);
    EXPECT_EQ(std::memcmp(objects.data(), oracle.data(), oracle.size() * sizeof(double)), 0)
        << c.name << ", the operations on 8 threads";
  }
  omp_set_num_threads(saved);
}

// The wet-and-dry step takes the own-state borders' pass too: a dam break
// onto a dry bed, long enough for several chunks of borders.
TEST(StepArrays1D, TheWetAndDryStepGivesTheBytesOfTheOperations) {
  using WetModel = ModelOf<NETWORK_1D_FV_PW_WETANDDRY>;
  // Declared as std::function and not auto, since run_model deduces its model type from this
  // parameter and could not do so from a bare lambda.
  const std::function<void(WetModel&)> dam_break = [](WetModel& m) {
    m.lines = {reach(3000, 1.0, [](double) { return 0.0; })};
    m.write("in.vecz", skeleton_text(m.lines));
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 2.0; });
    m.per_segment("in.rough", [](std::size_t, std::size_t) { return 0.02; });
    // The bed is flat, so the drop from 1 m to nothing at 1500 m is what sets the water moving.
    m.per_segment("in.hini", [](std::size_t, std::size_t s) { return s < 1500 ? 1.0 : 0.0; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.0; });
    m.write("in.cl", "2\n1 1 1 99 0.0\n1 1 -1 99 0.0\n");
    m.set_up();
  };
  const int saved = omp_get_max_threads();
  const std::vector<double> oracle = run_model(dam_break, 2, 60, true, 1);
  for (const int threads : {1, 2, 3, 8}) {
    const std::vector<double> arrays = run_model(dam_break, 2, 60, false, threads);
    ASSERT_EQ(arrays.size(), oracle.size()) << threads << " threads";
    EXPECT_EQ(std::memcmp(arrays.data(), oracle.data(), oracle.size() * sizeof(double)), 0)
        << threads << " threads";
  }
  omp_set_num_threads(saved);
}

// A cell whose roughness is not a number turns its discharge NaN: the
// passes stop the run at the same step with the operations' message,
// naming the same cell (the lowest numbered of several, wherever the
// threads met them).
TEST(StepArrays1D, ANonFiniteUnknownStopsTheRunAsTheOperationsDo) {
  struct Case {
    const char* name;
    std::vector<std::size_t> bad;  // segments of NaN roughness
  };
  // Indices count from zero, so 2999 is the last of 3000 segments. In the first case the higher
  // one is listed first; the search by value makes that order irrelevant to the file written.
  const std::vector<Case> cases = {
      {"two cells in chunks far apart", {2400, 900}},
      {"the last cell", {2999}},
  };
  const auto run = [](const Case& c, bool objects, int threads, std::int32_t& steps) {
    omp_set_num_threads(threads);
    Model m({reach(1, 1.0, [](double) { return 0.0; })});
    m.lines = {reach(3000, 2.0, [](double x) { return 20.0 - 0.001 * x; })};
    m.write("in.vecz", skeleton_text(m.lines));
    m.per_segment("in.width", [](std::size_t, std::size_t) { return 3.0; });
    m.per_segment("in.rough", [&](std::size_t, std::size_t s) {
      return std::find(c.bad.begin(), c.bad.end(), s) != c.bad.end() ? std::nan("") : 0.03;
    });
    m.per_segment("in.hini", [](std::size_t, std::size_t) { return 1.0; });
    m.per_segment("in.qini", [](std::size_t, std::size_t) { return 0.5; });
    m.write("in.cl", "2\n1 1 1 3 2.0\n1 1 -1 1 1.0\n");
    m.set_up();
    m.stages(2);
    m.net.object_sweeps = objects;
    std::string error;
    try {
      // Leaves the loop at the first Error. Five steps without one return an empty message, which
      // the check on the reference's text turns into a failure.
      for (int k = 0; k < 5; ++k) m.step();
    } catch (const Error& e) {
      error = e.what();
    }
    // Read after the catch, while the model is still alive, so it tells how far the run had come
    // when it stopped.
    steps = m.net.iteration;
    return error;
  };
  const int saved = omp_get_max_threads();
  for (const Case& c : cases) {
    std::int32_t oracle_steps = 0;
    const std::string oracle = run(c, true, 1, oracle_steps);
    // Without this, two runs that both failed to stop would agree on an empty message and pass.
    EXPECT_NE(oracle.find("is not finite"), std::string::npos) << c.name << ": " << oracle;
    for (const int threads : {1, 2, 3, 8}) {
      std::int32_t steps = 0;
      EXPECT_EQ(run(c, false, threads, steps), oracle) << c.name << ", " << threads << " threads";
      EXPECT_EQ(steps, oracle_steps) << c.name << ", " << threads << " threads";
    }
  }
  omp_set_num_threads(saved);
}

// The layout follows the lists: laid once while they stand, again when a
// front changes them.
TEST(StepArrays1D, TheLayoutIsLaidAgainOnlyWhenTheListsChange) {
  const int saved = omp_get_max_threads();
  std::int64_t standing = 0;
  // The states are dropped; what counts is the number of layouts. The passes are on, and 25 steps
  // of three stages must share a single one.
  run_case(step_cases()[0], false, 1, &standing);
  EXPECT_EQ(standing, 1);
  std::int64_t wetting = 0;
  run_case(step_cases()[2], false, 1, &wetting);
  // A lower bound, as the exact number depends on how often the front changes the lists during the
  // 300 steps.
  EXPECT_GT(wetting, 1);
  omp_set_num_threads(saved);
}

}  // namespace
}  // namespace vorozo
