// The root mesh: its defaults, the time-loop contract every kind keeps, the
// keyboard poll and the release chain of the grids.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "geometry/vector.hpp"
#include "mesh/support/mesh_support.hpp"
#include "support/piped_input.hpp"

namespace vorozo {
namespace {

// A kind that runs in time: its loop is the root's contract, its step
// counts itself, and it keeps every action code it is handed.
class LoopMesh final : public test::Concrete<MESH_1D> {
 public:
  int steps = 0;
  int converged_after = -1;  // criterion 2 answers true from this step on
  std::vector<std::int32_t> actions;

  using MESH_1D::run_time_loop;
  void time_loop() override {
    TimeLoopSteps loop;
    loop.one_step = [this] { ++steps; };
    loop.converged = [this] { return converged_after >= 0 && steps >= converged_after; };
    loop.work_per_step = [this] { return std::int64_t{node_count} * rk_stages; };
    run_time_loop(loop);
  }
  void handle_keyboard_action(std::int32_t code) override { actions.push_back(code); }
};

TEST(MeshGen, NewMeshStartsFromItsDefaults) {
  test::TestMesh2D mesh;
  EXPECT_TRUE(mesh.input_directory.empty());
  EXPECT_TRUE(mesh.simulation_stem.empty());
  EXPECT_TRUE(mesh.output_stem.empty());
  EXPECT_EQ(mesh.problem, nullptr);
  EXPECT_EQ(mesh.exchange_lists, nullptr);
  EXPECT_FALSE(mesh.active_mask.allocated());
  EXPECT_FALSE(mesh.border_mask.allocated());
  EXPECT_FALSE(mesh.active_view.associated());
  EXPECT_EQ(mesh.stop_tolerance, 1e-10);
  EXPECT_EQ(mesh.precision, 4);
  EXPECT_TRUE(mesh.loop_flags.extra_work && mesh.loop_flags.time_counter &&
              mesh.loop_flags.extra_work_after);
  EXPECT_FALSE(mesh.loop_flags.write_last_result || mesh.loop_flags.last_result_written ||
               mesh.loop_flags.use_time_counter);
  EXPECT_FALSE(mesh.logs[0].is_open());
  mesh.dt = 3.0;
  mesh.compute_dt();
  EXPECT_EQ(mesh.dt, 0.0);
  EXPECT_EQ(mesh.count_substeps_mesh_gen(), 0);
}

struct LoopCase {
  const char* name;
  double current_time;
  double end_time;
  std::int32_t max_iterations;
  std::int32_t stop_criterion;
  double measured_change;
  int converged_after;
  int steps;
};

TEST(MeshGen, TimeLoopContract) {
  const LoopCase cases[] = {
      // The root's dt of 0 makes no progress: the iteration limit ends it.
      {"dt 0 stops at the limit", 0.0, 10.0, 7, 0, 0.0, -1, 7},
      {"end reached to 1e-12", 0.0, 1e-12, 7, 0, 0.0, -1, 0},
      {"end reached", 5.0, 5.0, 7, 0, 0.0, -1, 0},
      {"end passed to 1e-12", 5.0, 5.0 - 0.9e-12, 7, 0, 0.0, -1, 0},
      {"criterion 1 stops when the change is small", 0.0, 10.0, 7, 1, 1e-12, -1, 0},
      {"criterion 1 goes on while it is large", 0.0, 10.0, 7, 1, 1.0, -1, 7},
      {"criterion 2 asks the kind", 0.0, 10.0, 7, 2, 0.0, 3, 3},
      {"criterion 0 never asks", 0.0, 10.0, 7, 0, 0.0, 3, 7},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole recorder;
    ScopedConsole scoped(recorder);
    LoopMesh mesh;
    mesh.current_time = c.current_time;
    mesh.end_time = c.end_time;
    mesh.max_iterations = c.max_iterations;
    mesh.stop_criterion = c.stop_criterion;
    mesh.measured_change = c.measured_change;
    mesh.converged_after = c.converged_after;
    mesh.node_count = 5;
    mesh.rk_stages = 2;
    mesh.time_loop();
    EXPECT_EQ(mesh.steps, c.steps);
    EXPECT_EQ(mesh.iteration, c.steps);
    EXPECT_EQ(mesh.current_time, c.current_time);
    EXPECT_EQ(mesh.work_count, 10 * c.steps);
    // No key: every step hands code 0 to the kind.
    EXPECT_EQ(mesh.actions, std::vector<std::int32_t>(static_cast<std::size_t>(c.steps), 0));
    EXPECT_EQ(recorder.transcript(), "");
  }
}

TEST(MeshGen, TimeLoopAdvancesByTheKindsStep) {
  LoopMesh mesh;
  mesh.end_time = 1.0;
  mesh.max_iterations = 100;
  TimeLoopSteps loop;
  loop.time_step = [&] { mesh.dt = 0.25; };
  loop.one_step = [&] { ++mesh.steps; };
  mesh.run_time_loop(loop);
  EXPECT_EQ(mesh.steps, 4);
  EXPECT_EQ(mesh.current_time, 1.0);
  EXPECT_EQ(mesh.work_count, 0);  // the time counter is not in use
}

TEST(MeshGen, TimeLoopHookAfterTheAdvanceAndWorkPerStep) {
  // The hook sees the advanced clock and iteration before the work is
  // counted; the count is asked after it, so it may follow what it changed.
  LoopMesh mesh;
  mesh.end_time = 1.0;
  mesh.max_iterations = 100;
  mesh.node_count = 50;
  mesh.rk_stages = 2;
  std::vector<std::vector<double>> seen;
  std::int32_t computed = 3;
  TimeLoopSteps loop;
  loop.time_step = [&] { mesh.dt = 0.25; };
  loop.one_step = [&] { ++mesh.steps; };
  loop.after_advance = [&] {
    seen.push_back({mesh.current_time, static_cast<double>(mesh.iteration),
                    static_cast<double>(mesh.work_count)});
    ++computed;
  };
  loop.work_per_step = [&] { return std::int64_t{computed} * mesh.rk_stages; };
  mesh.run_time_loop(loop);
  EXPECT_EQ(seen, (std::vector<std::vector<double>>{
                      {0.25, 1, 0}, {0.5, 2, 8}, {0.75, 3, 18}, {1.0, 4, 30}}));
  EXPECT_EQ(mesh.work_count, 2 * (4 + 5 + 6 + 7));

  // The count is 64 bits: four steps of 2^30 updates reach 2^32, where a
  // 32-bit count would have wrapped to 0.
  LoopMesh big;
  big.end_time = 1.0;
  big.max_iterations = 100;
  TimeLoopSteps heavy;
  heavy.time_step = [&] { big.dt = 0.25; };
  heavy.one_step = [&] { ++big.steps; };
  heavy.work_per_step = [] { return std::int64_t{1} << 30; };
  big.run_time_loop(heavy);
  EXPECT_EQ(big.steps, 4);
  EXPECT_EQ(big.work_count, std::int64_t{1} << 32);
}

TEST(MeshGen, KeysEndTheLoopOrGoToTheKind) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  LoopMesh mesh;
  mesh.end_time = 10.0;
  mesh.max_iterations = 100;
  recorder.add_keys(
      "WoCfLq"
      "x"
      "W");
  mesh.time_loop();
  EXPECT_EQ(mesh.steps, 7);
  EXPECT_EQ(mesh.actions, (std::vector<std::int32_t>{2, 0, 3, 102, 108, 0}));
  EXPECT_EQ(recorder.transcript(), "end of time loop\n");
  EXPECT_EQ(recorder.keys_left(), 1u);  // the key after "x" is left for later
}

TEST(MeshGen, PollKeyboardMapsAndConsumesKeys) {
  RecordingConsole recorder;
  ScopedConsole scoped(recorder);
  test::TestMesh1D mesh;
  EXPECT_EQ(mesh.poll_keyboard(), 0);  // nothing waiting
  recorder.add_keys("XwcFlo");
  const std::int32_t expected[] = {1, 2, 3, 102, 108, 0};
  for (const std::int32_t code : expected) EXPECT_EQ(mesh.poll_keyboard(), code);
  EXPECT_EQ(recorder.keys_left(), 0u);  // "o" is gone too
  EXPECT_EQ(recorder.transcript(), "end of time loop\n");
}

TEST(MeshGen, PipedStandardInputNeverStopsTheLoop) {
  test::PipedInput input;
  input.write("x\n");  // not a keyboard: never taken for a key
  LoopMesh mesh;
  mesh.end_time = 10.0;
  mesh.max_iterations = 3;
  mesh.time_loop();
  EXPECT_EQ(mesh.steps, 3);
  EXPECT_EQ(mesh.actions, (std::vector<std::int32_t>{0, 0, 0}));
}

// A 3-D grid with everything the chain releases: masks, views, polylines
// and exchange lists. The sanitizer build checks that nothing leaks.
TEST(MeshGen, ReleaseChainFromThreeDimensionsToTheRoot) {
  test::TestMesh3D mesh;
  QUOR_INTEGER_2D array;
  HEADER_QUOR_GENERIC header;
  header.nbx = 4;
  header.nby = 3;
  header.dx = header.dy = 1.0;
  array.init_array(header);
  array.allocate_data_array();
  array.value(2, 2) = 1;
  mesh.set_geometry_mesh_2d(array);
  mesh.nz = 2;
  mesh.nodes_from_array_mesh_2d(array);
  mesh.active_view_3d.associate(mesh.active_mask);
  mesh.border_view_3d.associate(mesh.border_mask);
  mesh.contour_vectors.push_back(std::make_unique<VECTOR>());
  mesh.contour_vectors.back()->add_vertex_xyz_vector(0.0, 0.0);
  mesh.extra_vectors.push_back(std::make_unique<VECTOR>());
  mesh.exchange_lists = std::make_unique<DYNAMIC_LIST_OF_EXCHANGE_LISTS>();
  mesh.exchange_lists->add_exchange_list_to_list();
  mesh.set_simul_names("in", "case");
  ASSERT_EQ(mesh.active_cell_count, 1);

  mesh.deallocate_mesh_3d();
  EXPECT_FALSE(mesh.active_view_3d.associated() || mesh.active_view_2d.associated() ||
               mesh.active_view.associated() || mesh.border_view_3d.associated() ||
               mesh.border_view_2d.associated() || mesh.border_view.associated());
  EXPECT_TRUE(mesh.contour_vectors.empty() && mesh.extra_vectors.empty());
  EXPECT_FALSE(mesh.active_mask.allocated() || mesh.border_mask.allocated());
  EXPECT_EQ(mesh.exchange_lists, nullptr);
  // Names and counts are not the release's to touch.
  EXPECT_EQ(mesh.simulation_stem, "in/case");
  EXPECT_EQ(mesh.active_cell_count, 1);

  // A second release changes nothing.
  mesh.deallocate_mesh_gen();
  mesh.deallocate_mesh_3d();
  EXPECT_FALSE(mesh.active_mask.allocated());
  EXPECT_EQ(mesh.simulation_stem, "in/case");
}

// What keeps a plain pointer to a mesh (its optimisation problem) learns
// from this token whether the mesh still exists.
TEST(MeshGen, LivenessTokenExpiresWithTheMeshOnly) {
  auto mesh = std::make_unique<test::TestMesh2D>();
  std::weak_ptr<const void> token = mesh->liveness_token();
  const test::TestMesh2D other;
  const std::weak_ptr<const void> others = other.liveness_token();
  EXPECT_FALSE(token.expired());
  // The same token every time, and another mesh's is another one.
  EXPECT_FALSE(token.owner_before(mesh->liveness_token()) ||
               mesh->liveness_token().owner_before(token));
  EXPECT_TRUE(token.owner_before(others) || others.owner_before(token));
  // Releasing the mesh's storage, or running it, is not its end.
  mesh->deallocate_mesh_gen();
  mesh->compute_dt();
  EXPECT_FALSE(token.expired());
  mesh.reset();
  EXPECT_TRUE(token.expired());
  EXPECT_FALSE(others.expired());
}

// The root's after-step hook of the optimiser takes the step number and
// does nothing with it; a kind overrides it to follow the steps.
TEST(MeshGen, OptimisationHook41TakesTheStepNumber) {
  struct StepMesh final : test::Concrete<MESH_1D> {
    std::vector<std::int32_t> steps;
    void optimisation_hook_41(std::int32_t step) override { steps.push_back(step); }
  };
  StepMesh stepping;
  MESH_GEN& as_root = stepping;
  as_root.optimisation_hook_41(2);
  as_root.optimisation_hook_41(3);
  EXPECT_EQ(stepping.steps, (std::vector<std::int32_t>{2, 3}));
  test::TestMesh2D root_only;
  static_cast<MESH_GEN&>(root_only).optimisation_hook_41(2);
}

}  // namespace
}  // namespace vorozo
