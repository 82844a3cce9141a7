// The step on a mesh that the cut-cell mesher cut from polygons: an island
// in a lake (cut cells, a small one merged, sides in pieces), with the
// outer borders open or shut by the impervious treatment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/scheme_support.hpp"
#include "parameters/param_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::IslandLake;

// Sums depth (unknown 1) times open area over the computed nodes, so a cut cell counts only with
// its open part.
double stored(const MODEL_2D_FV& m) {
  double v = 0.0;
  for (const NODE_2D_FV* n : m.computed_nodes.in_use()) {
    v += n->open_area * n->unknowns()[1].previous_value;
  }
  return v;
}

// The caller keeps the clock: compute_dt must come first, as the step and the time added after it
// both rely on that dt.
void run_steps(MODEL_2D_FV& m, std::int32_t n) {
  m.initialise_firststep_mesh_gen();
  m.end_time = 1e30;
  for (std::int32_t k = 0; k < n; ++k) {
    m.compute_dt();
    m.iterate_onlyone_step_2d_fv();
    m.current_time += m.dt;
    ++m.iteration;
  }
}

TEST(CutCellFlow2DFV, ALakeAtRestAroundAnIslandStaysAtRest) {
  const std::int32_t steps = test::sanitized_build ? 100 : 1000;
  for (const double impervious : {1.0, 0.0}) {
    SCOPED_TRACE(impervious);
    // A bed rising towards the island, all of it under the level 2, on
    // multiples of 2^-8 so that the 4-byte inputs give the level exactly.
    IslandLake lake(
        impervious,
        [](double x, double y) { return std::round(256.0 * (0.05 * x + 0.02 * y)) / 256.0; },
        [](double, double) { return 2.0; });
    RecordingConsole quiet;
    const ScopedConsole scope(quiet);
    const std::unique_ptr<MODEL_2D_FV> m = lake.set_up();
    // Without these checks the test could pass on a mesh with no cut cell, no side in pieces or no
    // small cut cell, and would prove nothing about them.
    ASSERT_TRUE(m->cutcell_in_use);
    EXPECT_GT(m->cut_cell_nodes.count, 0);
    EXPECT_GT(m->multiple_borders.count, 0);
    EXPECT_GT(m->small_cut_cell_nodes.count, 0);
    // Bed plus depth per node, kept in the order of computed_nodes; the loop after the run pairs
    // entries by position, so that order must not change between the two.
    std::vector<double> eta0;
    for (const NODE_2D_FV* n : m->computed_nodes.in_use()) {
      eta0.push_back(n->unknowns()[0].previous_value + n->unknowns()[1].previous_value);
    }
    run_steps(*m, steps);
    double eta_error = 0.0;
    double q_largest = 0.0;
    std::size_t k = 0;
    for (const NODE_2D_FV* n : m->computed_nodes.in_use()) {
      const auto u = n->unknowns();
      eta_error =
          std::max(eta_error, std::abs(u[0].previous_value + u[1].previous_value - eta0[k++]));
      q_largest =
          std::max({q_largest, std::abs(u[2].previous_value), std::abs(u[3].previous_value)});
    }
    // Near 2 neighbouring doubles lie about 4.4e-16 apart, so 1e-12 leaves room for some 2250 such
    // roundings and no real drift.
    EXPECT_LE(eta_error, 1e-12);
    EXPECT_LE(q_largest, 1e-12);
  }
}

TEST(CutCellFlow2DFV, AClosedCutBoxKeepsItsWater) {
  // The bed is flat at 0, so the level is the depth: 1.0 plus or minus at most 0.2, uneven enough
  // to set the water moving while every cell starts wet.
  IslandLake lake(
      1.0, [](double, double) { return 0.0; },
      [](double x, double y) { return 1.0 + 0.2 * std::sin(0.5 * x) * std::cos(0.7 * y); });
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  const std::unique_ptr<MODEL_2D_FV> m = lake.set_up();
  ASSERT_GT(m->cut_cell_nodes.count, 0);
  m->initialise_firststep_mesh_gen();
  // Taken after the initialisation, so that only what the steps do enters the balance.
  const double v0 = stored(*m);
  m->end_time = 1e30;
  double moved = 0.0;
  for (std::int32_t k = 0; k < (test::sanitized_build ? 50 : 500); ++k) {
    m->compute_dt();
    m->iterate_onlyone_step_2d_fv();
    m->current_time += m->dt;
  }
  for (const NODE_2D_FV* n : m->computed_nodes.in_use()) {
    moved = std::max(moved, std::abs(n->unknowns()[2].previous_value));
  }
  // Still water would keep its volume trivially; this shows that there was flow at the end of the
  // run.
  EXPECT_GT(moved, 1e-3);
  // Volume that the model books as its own fix is added to the start value, so it does not count
  // as an error.
  EXPECT_NEAR(stored(*m), v0 + m->booked_fix_volume, 1e-13 * v0);
}

TEST(CutCellFlow2DFV, AConditionGivesAnOuterBorderItsFullLengthBack) {
  // Outer borders shut (impervious treatment 0): an inflow on the left
  // edge of rows 3 to 5 opens them to their full 1 m and adds exactly its
  // volume.
  IslandLake lake(
      0.0, [](double, double) { return 0.0; }, [](double, double) { return 1.0; });
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  const std::unique_ptr<MODEL_2D_FV> m = lake.set_up();
  // A side in pieces is a multiple border, whose first member (counted from 1) carries the length;
  // a plain side is returned as it is.
  const auto face = [](BORDER_FV_2D* b) {
    const MULTIPLE_BORDER_2D_FV* side = as_multiple_border(b);
    return side != nullptr ? side->member_borders(1) : b;
  };
  std::vector<BORDER_FV_2D*> edge;
  for (std::int32_t j = 3; j <= 5; ++j) {
    // Row j is grid row j + 1, so 3 to 5 become 4 to 6; the node number counts from 1, the vector
    // from 0.
    NODE_2D_FV& n = *m->all_nodes[static_cast<std::size_t>(m->node_at_ij_2d_fv(2, j + 1) - 1)];
    ASSERT_NE(n.left_border(), nullptr);
    // Checked before the condition is imposed, so that the length of 1.0 found afterwards can only
    // come from that call.
    EXPECT_EQ(*face(n.left_border())->open_length(), 0.0);
    m->impose_weak_condition_2d_fv(2, j + 1, 1, 3, 0.02);
    edge.push_back(face(n.left_border()));
    EXPECT_EQ(*edge.back()->open_length(), 1.0);
    EXPECT_EQ(edge.back()->bc_type, 3);
  }
  m->initialise_firststep_mesh_gen();
  const double v0 = stored(*m);
  m->end_time = 1e30;
  double added = 0.0;
  for (std::int32_t k = 0; k < 100; ++k) {
    m->compute_dt();
    m->iterate_onlyone_step_2d_fv();
    m->current_time += m->dt;
    // Three borders of 1 m at 0.02 per metre: a dt of 0.1 adds 0.006.
    added += 3 * 0.02 * 1.0 * m->dt;
  }
  EXPECT_NEAR(stored(*m) - v0, added + m->booked_fix_volume, 1e-12 * added);
  // The boundary booking must match the inflow alone, without the fix volume that the stored water
  // also contains.
  EXPECT_NEAR(m->booked_boundary_volume, added, 1e-12 * added);
}

}  // namespace
}  // namespace vorozo
