// The step skips chunks of cells that hold no water, no discharge and no
// source, with every cell they reach alike: a flood spreading over a plain
// that is mostly dry, with an inflow border, rain on a patch, a strong depth
// that switches on in the dry part and a bed raised there between steps,
// runs bitwise as it runs with every chunk computed, whatever the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "mesh/zones/infiltration_zone.hpp"
#include "model2d/scheme_work_2d_fv.hpp"
#include "model2d/support/scheme_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {
namespace {

using test::SchemeRun;

constexpr std::int32_t kNx = 48;
constexpr std::int32_t kNy = 40;

// The plain: a tilted, rippled bed, a pool in one corner, an inflow through
// two left borders from t = 5 s, rain on a far patch from 12 to 20 s and a
// strong depth on a dry cell from 25 s.
std::unique_ptr<SchemeRun> flood(std::int32_t threads, bool skip, bool keep = true) {
  auto run = std::make_unique<SchemeRun>(kNx, kNy, 2.0, 2.0);
  run->model.step_threads = threads;
  // The derivatives a dump prints, among the traces where kept.
  run->model.keep_border_derivatives = keep;
  run->set_all([](double x, double y, double& z, double& h) {
    z = 0.002 * x - 0.001 * y + 0.02 * std::sin(0.3 * x) * std::cos(0.2 * y);
    h = x < 16.0 && y < 12.0 ? 0.4 : 0.0;
  });
  run->set_friction(0.03);
  for (const std::int32_t j : {24, 25}) {
    run->model.impose_weak_condition_2d_fv(2, j + 1, 1, 3, 0.0);
    BORDER_FV_2D* border = run->cell(1, j).left_border();
    border->extras().bc_series = test::series_of({{0, 0}, {5, 0}, {15, 0.2}, {1e6, 0.2}});
  }
  auto zones = std::make_unique<INFILTRATION_ZONES>();
  zones->mesh = &run->model;
  zones->allocate_infiltration_zones(1);
  INFILTRATION_ZONE& zone = zones->zones[0];
  zone.file_name = "rain";
  zone.per_area = false;
  zone.allocate_infiltration_zone_cells(16);
  std::size_t c = 0;
  for (std::int32_t j = 30; j < 34; ++j) {
    for (std::int32_t i = 40; i < 44; ++i, ++c) {
      CellAddress at;
      at.i = i + 1;
      at.j = j + 1;
      zone.cells[c] = run->model.get_pointer_to_unknown(1, at);
      zone.weights[c] = 1.0;
    }
  }
  run->model.infiltration_zones = std::move(zones);
  run->model.set_infiltration_zone_series(
      "rain", *test::series_of({{0, 0}, {12, 0}, {12.5, 1e-3}, {20, 1e-3}, {20.5, 0}, {1e6, 0}}));
  NODE_2D_FV& held = run->cell(30, 8);
  held.type_of_strong_bc = 1;
  held.extras().strong_bc_series = test::series_of({{0, 0}, {25, 0}, {26, 0.3}, {1e6, 0.3}});
  held.extras().strong_bc_follows_series = true;
  run->model.strong_condition_nodes.add_node_to_list_2d_fv(&held);
  run->start();
  run->model.prepared_work().skip_still_chunks = skip;
  run->model.end_time = 1e30;
  return run;
}

// Everything a step leaves behind, as bits (the derivatives only where
// asked).
std::vector<double> traces(SchemeRun& run, bool derivatives = true) {
  std::vector<double> all = run.state();
  const auto add = [&](std::span<const double> v) { all.insert(all.end(), v.begin(), v.end()); };
  add(run.model.border_fluxes());
  if (derivatives) add(run.model.border_values.derivatives.dense());
  add(run.model.node_sources());
  add(run.model.node_rhs());
  for (const NODE_2D_FV* node : run.model.all_nodes) all.push_back(node->wet ? 1.0 : 0.0);
  all.push_back(run.model.dt);
  all.push_back(run.model.booked_source_volume);
  all.push_back(run.model.booked_strong_volume);
  all.push_back(run.model.booked_fix_volume);
  all.push_back(run.model.booked_boundary_volume);
  all.push_back(run.model.effective_courant_number);
  return all;
}

std::int32_t skipped_chunks(SchemeRun& run) {
  std::int32_t n = 0;
  for (const ChunkFlags f : run.model.prepared_work().chunk_flags)
    n += any_set(f & ChunkFlags::kSkipped) ? 1 : 0;
  return n;
}

TEST(StillChunks2DFV, AMostlyDryFloodRunsBitwiseAsWithEveryChunkComputed) {
  std::unique_ptr<SchemeRun> reference = flood(1, false);
  std::vector<std::unique_ptr<SchemeRun>> runs;
  // The last as a run that dumps nothing, and stores no derivatives.
  const std::vector<std::int32_t> threads = {1, 2, 4, 3};
  for (const std::int32_t t : threads) runs.push_back(flood(t, true, t != 3));
  std::vector<std::int32_t> least_skipped(runs.size(), 1 << 30);
  std::vector<std::int32_t> most_skipped(runs.size(), 0);
  bool wet_held = false;
  for (std::int32_t step = 1; reference->model.current_time < 35.0; ++step) {
    if (step == 100) {
      // A bed raised under still cells between steps: their chunk and its
      // neighbours are computed afresh.
      const auto raise = [](SchemeRun& r) {
        UNKNOWNS_NODE& z = r.cell(21, 36).unknowns()[0];
        z.previous_value += 0.05;
        z.estimation = z.previous_value;
      };
      raise(*reference);
      for (auto& r : runs) raise(*r);
    }
    reference->step();
    const std::vector<double> want = traces(*reference);
    const std::vector<double> want_without = traces(*reference, false);
    EXPECT_EQ(skipped_chunks(*reference), 0);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      runs[k]->step();
      const bool kept = runs[k]->model.keep_border_derivatives;
      ASSERT_TRUE(test::same_bits(traces(*runs[k], kept), kept ? want : want_without))
          << threads[k] << " threads, step " << step << ", t " << reference->model.current_time;
      least_skipped[k] = std::min(least_skipped[k], skipped_chunks(*runs[k]));
      most_skipped[k] = std::max(most_skipped[k], skipped_chunks(*runs[k]));
    }
    wet_held = wet_held || reference->h(30, 8) > 0.0;
  }
  // The run did what it was built for: water from all four forcings, and
  // chunks skipped, more while the plain was still dry.
  EXPECT_TRUE(wet_held);
  EXPECT_GT(reference->h(1, 25), 0.0);
  EXPECT_GT(reference->h(41, 31), 0.0);
  EXPECT_GT(reference->h(12, 3), 0.0);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    EXPECT_GT(most_skipped[k], 0) << threads[k] << " threads";
    EXPECT_LT(least_skipped[k], most_skipped[k]) << threads[k] << " threads";
  }
}

}  // namespace
}  // namespace vorozo
