// A flood from a breach onto a dry plain: a flat 1000 x 2000 m plain of
// 5 m cells, Manning 0.05, a 20 m breach in the middle of a short side
// letting in 0 to 20 m3/s over the first hour, 20 until 3 h and back to 0
// at 4 h (the breach borders' series), run for 5 h.
//
// Printed and given as counters: the volume error against the hydrograph's
// volume (pass below 1 %); when each of six points first passes 0.01 m,
// four on the axis (pass: in order of distance) and two mirrored off it
// (pass: within one step of each other); the largest stage difference at
// the points from the stored baseline (pass below 0.01 m; without one the
// run's stages are written to the build tree); the wall time on 1, 2, 4
// and 8 threads (one benchmark each, /1 to /8; goal: below 3 minutes on 8)
// and a checksum of the final state, equal on every thread count.
//
// VOROZO_EA_END=<seconds> ends the run earlier, for quick comparisons of
// speed and of the first steps; the volume is then that let in until the
// end, and the pass on the baseline does not apply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/model_support.hpp"
#include "parameters/tabular_values.hpp"

namespace {

using namespace vorozo;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kNx = 200;  // 1000 m
constexpr std::int32_t kNy = 400;  // 2000 m
constexpr double kCell = 5.0;
constexpr double kEnd = 5.0 * 3600.0;
constexpr double kSample = 300.0;
// The hydrograph (s, m3/s), linear between its points.
constexpr double kHydrograph[][2] = {{0, 0}, {3600, 20}, {10800, 20}, {14400, 0}, {kEnd, 0}};

// The volume the hydrograph lets in until t.
double inflow_until(double t) {
  double volume = 0.0;
  for (std::size_t k = 1; k < std::size(kHydrograph); ++k) {
    const double t0 = kHydrograph[k - 1][0];
    const double t1 = std::min(kHydrograph[k][0], t);
    if (t1 <= t0) break;
    const double slope = (kHydrograph[k][1] - kHydrograph[k - 1][1]) / (kHydrograph[k][0] - t0);
    const double q1 = kHydrograph[k - 1][1] + slope * (t1 - t0);
    volume += 0.5 * (kHydrograph[k - 1][1] + q1) * (t1 - t0);
  }
  return volume;
}

struct Point {
  const char* name;
  double x;
  double y;
};
// Four on the axis x = 500 (the cell centres just left of it) and a pair
// mirrored about it.
constexpr std::array<Point, 6> kPoints = {{{"axis 50 m", 497.5, 52.5},
                                           {"axis 200 m", 497.5, 202.5},
                                           {"axis 500 m", 497.5, 502.5},
                                           {"axis 1000 m", 497.5, 1002.5},
                                           {"left 100 m off", 397.5, 202.5},
                                           {"right 100 m off", 602.5, 202.5}}};

struct Run {
  double seconds = 0.0;
  double volume_error = 0.0;
  std::int64_t steps = 0;
  std::array<double, 6> first_wet{};
  std::array<std::int64_t, 6> first_wet_step{};
  std::vector<double> stages;       // per sample time, the six points' levels
  std::vector<double> first_steps;  // the lengths of the first ten steps
  double longest_later_step = 0.0;  // of the steps after the first
  double arrival_step = -1.0;       // the step that reaches the first point
  std::vector<double> state;
};

NODE_2D_FV& cell(MODEL_2D_FV& m, double x, double y) {
  const auto i = static_cast<std::int32_t>(x / kCell) + 1;
  const auto j = static_cast<std::int32_t>(y / kCell) + 1;
  return *m.all_nodes[static_cast<std::size_t>(m.node_at_ij_2d_fv(i + 1, j + 1) - 1)];
}

// The end time: 5 h, or VOROZO_EA_END seconds when that is a positive
// number below it.
double end_time() {
  const char* text = std::getenv("VOROZO_EA_END");
  if (text == nullptr || *text == '\0') return kEnd;
  char* rest = nullptr;
  const double t = std::strtod(text, &rest);
  return *rest == '\0' && t > 0.0 && t < kEnd ? t : kEnd;
}

Run run(std::int32_t threads) {
  const double until = end_time();
  auto m = std::make_unique<MODEL_2D_FV>();
  const auto mask = test::ring_mask(kNx + 2, kNy + 2, kCell, kCell);
  m->reconstruction = 2;
  test::build_model_2d_fv(*m, *mask);
  m->limiter = 1;
  m->choice_method = 4;
  m->step_threads = threads;
  // As run2d runs: no state dumps, so no stored border derivatives
  // or right-hand sides.
  m->keep_border_derivatives = false;
  m->keep_right_hand_sides = false;
  m->fill_lists_2d_fv();
  for (NODE_2D_FV* node : m->all_nodes) node->auxiliary_values()[0] = 0.05;
  // The breach: the four bottom borders from x = 490 to 510, the unit
  // discharge into the plain Q / 20 m.
  for (std::int32_t i = 99; i <= 102; ++i) {
    m->impose_weak_condition_2d_fv(i + 1, 2, 2, 3, 0.0);
    BORDER_FV_2D* b =
        m->all_nodes[static_cast<std::size_t>(m->node_at_ij_2d_fv(i + 1, 2) - 1)]->down_border();
    auto series = std::make_unique<TABULAR_VALUES>();
    series->allocate_tabular_values(5, 2);
    for (std::int32_t r = 1; r <= 5; ++r) {
      series->values(r, 1) = kHydrograph[r - 1][0];
      series->values(r, 2) = kHydrograph[r - 1][1] / 20.0;
    }
    series->select_column_tabular_values(1, false);
    b->extras().bc_series = std::move(series);
  }
  std::array<NODE_2D_FV*, 6> at{};
  for (std::size_t p = 0; p < kPoints.size(); ++p) at[p] = &cell(*m, kPoints[p].x, kPoints[p].y);

  Run r;
  r.first_wet.fill(-1.0);
  r.first_wet_step.fill(-1);
  const auto start = Clock::now();
  m->initialise_firststep_mesh_gen();
  m->end_time = until;
  double next_sample = 0.0;
  while (until - m->current_time > 1e-9) {
    m->compute_dt();
    m->iterate_onlyone_step_2d_fv();
    m->current_time += m->dt;
    ++r.steps;
    if (r.first_steps.size() < 10) r.first_steps.push_back(m->dt);
    if (r.steps > 1) r.longest_later_step = std::max(r.longest_later_step, m->dt);
    for (std::size_t p = 0; p < at.size(); ++p) {
      if (r.first_wet[p] < 0.0 && at[p]->unknowns()[1].previous_value > 0.01) {
        r.first_wet[p] = m->current_time;
        r.first_wet_step[p] = r.steps;
        if (p == 0) r.arrival_step = m->dt;
      }
    }
    if (m->current_time >= next_sample) {
      for (NODE_2D_FV* n : at) {
        r.stages.push_back(n->unknowns()[0].previous_value + n->unknowns()[1].previous_value);
      }
      next_sample += kSample;
    }
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  double stored = 0.0;
  for (const NODE_2D_FV* n : m->all_nodes) stored += n->open_area * n->unknowns()[1].previous_value;
  // Against what the hydrograph let in until the end (nothing has left).
  r.volume_error = std::abs(stored - inflow_until(until)) / inflow_until(until);
  for (const UNKNOWNS_NODE& u : m->node_unknowns()) r.state.push_back(u.previous_value);
  return r;
}

// The stored baseline is only read. A run without one writes its stages
// to the build tree, to be stored by hand.
constexpr const char* kBaselineName = "model2d_ea_test4_baseline.txt";

std::filesystem::path baseline_path() {
  return std::filesystem::path(VOROZO_BENCH_DATA) / kBaselineName;
}

std::filesystem::path written_baseline_path() {
  return std::filesystem::path(VOROZO_BENCH_OUTPUT) / kBaselineName;
}

// A checksum of the final state (FNV-1a of its bytes): equal on every
// thread count when the results do not depend on it.
std::uint64_t checksum(const std::vector<double>& state) {
  std::uint64_t h = 1469598103934665603ULL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(state.data());
  for (std::size_t k = 0; k < state.size() * sizeof(double); ++k) {
    h = (h ^ bytes[k]) * 1099511628211ULL;
  }
  return h;
}

void BM_BreachOntoADryPlain(benchmark::State& state) {
  const auto threads = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    const Run r = run(threads);
    std::printf("threads %d: %.1f s wall, %lld steps, state checksum %016llx\n", threads, r.seconds,
                static_cast<long long>(r.steps),
                static_cast<unsigned long long>(checksum(r.state)));
    std::printf("volume error %.3e (%s)\n", r.volume_error,
                r.volume_error < 0.01 ? "pass" : "FAIL");
    std::printf("first steps (s):");
    for (const double step : r.first_steps) std::printf(" %.4g", step);
    std::printf("\n");
    // Once the flood runs its own speeds give the step: none after the
    // first may be far longer.
    std::printf(
        "longest step after the first %.4g s, the step reaching %s %.4g s (%s)\n",
        r.longest_later_step, kPoints[0].name, r.arrival_step,
        r.arrival_step > 0.0 && r.longest_later_step <= 10.0 * r.arrival_step ? "pass" : "FAIL");
    for (std::size_t p = 0; p < kPoints.size(); ++p) {
      std::printf("%-16s first above 0.01 m at %9.1f s (step %lld)\n", kPoints[p].name,
                  r.first_wet[p], static_cast<long long>(r.first_wet_step[p]));
    }
    bool ordered = true;
    for (std::size_t p = 1; p < 4; ++p) {
      ordered = ordered && r.first_wet[p - 1] >= 0.0 && r.first_wet[p] > r.first_wet[p - 1];
    }
    const bool mirrored = r.first_wet_step[4] >= 0 && r.first_wet_step[5] >= 0 &&
                          std::abs(r.first_wet_step[4] - r.first_wet_step[5]) <= 1;
    std::printf("axis points in order of distance: %s; mirrored pair within one step: %s\n",
                ordered ? "pass" : "FAIL", mirrored ? "pass" : "FAIL");
    double largest = -1.0;
    const std::filesystem::path base = baseline_path();
    if (end_time() < kEnd) {
      // A shortened run has not the baseline's samples.
    } else if (std::filesystem::exists(base)) {
      std::ifstream in(base);
      std::vector<double> stored;
      double v = 0.0;
      while (in >> v) stored.push_back(v);
      largest = stored.size() == r.stages.size() ? 0.0 : 1e30;
      for (std::size_t k = 0; k < std::min(stored.size(), r.stages.size()); ++k) {
        largest = std::max(largest, std::abs(stored[k] - r.stages[k]));
      }
      std::printf("largest stage difference from the baseline %.3e m (%s)\n", largest,
                  largest < 0.01 ? "pass" : "FAIL");
    } else {
      const std::filesystem::path written = written_baseline_path();
      std::ofstream out(written);
      out.precision(17);
      for (std::size_t k = 0; k < r.stages.size(); ++k) {
        out << r.stages[k] << ((k + 1) % kPoints.size() == 0 ? "\n" : " ");
      }
      out.close();
      std::printf("no stored baseline %s; this run's stages %s %s\n", base.c_str(),
                  out ? "written to" : "could not be written to", written.c_str());
    }
    if (end_time() < kEnd) {
      std::printf("shortened run to %.0f s: the baseline pass does not apply\n", end_time());
    } else if (threads == 8) {
      std::printf("8 threads: %.1f s (goal below 180 s)\n", r.seconds);
    }
    std::fflush(stdout);
    state.counters["wall_seconds"] = r.seconds;
    state.counters["volume_error"] = r.volume_error;
    state.counters["largest_stage_difference"] = largest;
    state.counters["state_checksum_low_bits"] =
        static_cast<double>(checksum(r.state) & 0xffffffffULL);
  }
}

}  // namespace

BENCHMARK(BM_BreachOntoADryPlain)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
