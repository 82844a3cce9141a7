// The run of the 2-D model on a small dam break set up from its folder:
// where the loop stops, the fixed step's last step, the settings refused
// before the first step, the work counter, a restart that continues the
// results set, a reset after which a second run is the first again, and
// the water age on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d/support/run_support.hpp"
#include "results/result_block.hpp"
#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::RunFolder2D;
using test::RunOptions2D;

// A dam break of 8 x 5 cells of 1 m, 2 m against 0.5 m.
std::unique_ptr<RunFolder2D> loop_folder(const RunOptions2D& o = {}) {
  auto f = std::make_unique<RunFolder2D>(8, 5, 1.0, 1.0);
  f->dam_break(2.0, 0.5);
  f->options(o);
  return f;
}

TEST(TimeLoop2DFV, WhereTheLoopStops) {
  struct Case {
    const char* name;
    double end_time;
    std::int32_t max_iterations;
    std::int32_t update_every;
    std::int32_t stop_criterion;
    double measured_change;
    bool steps;  // whether any step is taken
  };
  const Case cases[] = {
      {"the end time at entry", 0.0, 1000, 1, 0, 0.0, false},
      {"no iteration allowed", 2.0, 0, 1, 0, 0.0, false},
      {"criterion 1, change below the tolerance", 2.0, 1000, 1, 1, 1e-12, false},
      {"criterion 1, change above it", 2.0, 1000, 1, 1, 1.0, true},
      {"update every 0", 2.0, 1000, 0, 0, 0.0, true},
      {"update every 1", 2.0, 1000, 1, 0, 0.0, true},
  };
  std::vector<double> reference;  // the state at 2 s
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole quiet;
    ScopedConsole scoped(quiet);
    const auto folder = loop_folder();
    const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
    m->end_time = c.end_time;
    m->max_iterations = c.max_iterations;
    m->update_every = c.update_every;
    m->stop_criterion = c.stop_criterion;
    m->measured_change = c.measured_change;
    m->run_simul();
    // The first state is made, and the last one written, in every case.
    EXPECT_TRUE(m->first_state_done);
    EXPECT_TRUE(m->loop_flags.last_result_written);
    EXPECT_TRUE(std::filesystem::exists(folder->stem() + ".riskH"));
    if (!c.steps) {
      EXPECT_EQ(m->iteration, 0);
      EXPECT_EQ(m->current_time, 0.0);
      EXPECT_EQ(m->all_nodes[0]->unknowns()[1].previous_value, 2.0);
      continue;
    }
    EXPECT_GT(m->iteration, 0);
    EXPECT_EQ(m->current_time, 2.0);
    // The mesh update is empty for this kind: update_every changes nothing.
    if (reference.empty()) {
      reference = test::run_state(*m);
    } else {
      EXPECT_EQ(test::run_state(*m), reference);
    }
  }
}

TEST(TimeLoop2DFV, FixedStepEndsExactlyAtTheEndTime) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  // 3 s to an end of 10 s: 3, 3, 3 and 1 s, then the loop ends at 10 s
  // long before its iteration limit; the fixed value stays 3 s.
  const auto folder = loop_folder();
  const std::unique_ptr<MODEL_2D_FV> run = folder->set_up();
  run->variable_time_step = false;
  run->dt = 3.0;
  run->run_simul();
  EXPECT_EQ(run->iteration, 4);
  EXPECT_EQ(run->current_time, 10.0);
  EXPECT_EQ(run->dt, 3.0);

  // A driver's steps take the same times.
  const std::unique_ptr<MODEL_2D_FV> steps = folder->set_up();
  steps->variable_time_step = false;
  steps->dt = 3.0;
  steps->prepare_time_loop();
  std::vector<double> times;
  for (int k = 0; k < 4; ++k) {
    steps->advance_one_time_step();
    times.push_back(steps->current_time);
    EXPECT_EQ(steps->dt, 3.0);
  }
  EXPECT_EQ(times, (std::vector<double>{3.0, 6.0, 9.0, 10.0}));
  EXPECT_EQ(steps->iteration, 4);
  EXPECT_EQ(test::run_state(*steps), test::run_state(*run));
}

TEST(TimeLoop2DFV, SettingsRefusedBeforeTheFirstStep) {
  struct Case {
    const char* name;
    std::int32_t write_type;
    double write_frequency;
    bool variable;
    double dt;
    double start;
    const char* named;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"every 0.5 iterations", 1, 0.5, true, 0.0, 0.0, "\"Write frequency\""},
      {"every 0 iterations", 1, 0.0, true, 0.0, 0.0, "\"Write frequency\""},
      {"a fixed step of 0", 2, 1.0, false, 0.0, 0.0, "\"Variable time step\""},
      {"a negative fixed step", 2, 1.0, false, -1.0, 0.0, "\"Variable time step\""},
      {"a fixed step NaN", 2, 1.0, false, nan, 0.0, "\"Variable time step\""},
      {"a start past the end", 2, 1.0, true, 0.0, 11.0, "\"Start Time\""},
  };
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = loop_folder();
    const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
    m->loop_flags.use_time_counter = true;
    m->write_type = c.write_type;
    m->write_frequency = c.write_frequency;
    m->variable_time_step = c.variable;
    m->dt = c.dt;
    m->current_time = c.start;
    const std::vector<double> before = test::run_state(*m);
    for (const bool driver : {false, true}) {
      try {
        if (driver) {
          m->advance_one_time_step();
        } else {
          m->run_simul();
        }
        ADD_FAILURE() << "not refused";
      } catch (const ArgumentError& e) {
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      }
    }
    // Nothing ran: no first state, no step, no file.
    EXPECT_FALSE(m->first_state_done);
    EXPECT_EQ(m->iteration, 0);
    EXPECT_EQ(m->current_time, c.start);
    EXPECT_EQ(test::run_state(*m), before);
    EXPECT_FALSE(std::filesystem::exists(folder->stem() + ".count"));
    EXPECT_FALSE(std::filesystem::exists(folder->stem() + ".riskH"));
  }
}

TEST(TimeLoop2DFV, WorkCountPasses2To31WithoutWrapping) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  const auto folder = loop_folder();
  const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
  m->loop_flags.use_time_counter = true;
  m->variable_time_step = false;
  m->dt = 2.5;
  m->end_time = 10.0;
  const std::int64_t start = std::numeric_limits<std::int32_t>::max() - 100;
  m->work_count = start;
  m->run_simul();
  // Computed cells x stages per step: 40 x 2, four steps.
  ASSERT_EQ(m->computed_nodes.count, 40);
  EXPECT_EQ(m->work_count, start + 4 * 80);
  EXPECT_GT(m->work_count, std::int64_t{std::numeric_limits<std::int32_t>::max()});
  // The run timers' file, its last line the run's closing one ("-1").
  const std::string count = test::read_file(folder->stem() + ".count");
  EXPECT_NE(count.find("   -1\t"), std::string::npos) << count;
}

// Two steps of a set of one block of 4 x 3 cells, written as a run writes
// them: the cells (1, 1) and (3, 2) at step 1, (2, 3) at step 2.
void write_two_steps(QUOR_RESULTS& set, const std::string& stem) {
  set.init_quor_results(stem, 1, std::nullopt, 4);
  set.allocate_blocks_quor_results(1000, 1000);
  set.step_record.block(1).set_geometry_quor_result_block(4, 3, 1.0F, 1.0F, 0.0F, 0.0F);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  const std::vector<std::vector<std::int32_t>> rows = {{1, 3}, {2}};
  const std::vector<std::vector<std::int32_t>> starts = {{1, 2, 3, 3}, {1, 1, 1, 2}};
  for (std::size_t s = 0; s < 2; ++s) {
    set.step_record.write_quor_one_result(static_cast<std::int32_t>(s + 1),
                                          static_cast<double>(s + 1));
    const std::vector<double> h(rows[s].size(), 0.25 * static_cast<double>(s + 1));
    set.step_record.block(1).write_step_quor_result_block(rows[s], starts[s], h, h, h, {}, {});
  }
}

TEST(TimeLoop2DFV, RestartContinuesTheResultsSetAndTheOutputTimes) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  const auto folder = loop_folder();
  {
    QUOR_RESULTS earlier;
    write_two_steps(earlier, folder->dir / "bloc1");
  }
  const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
  m->current_time = 4.5;
  m->iteration = 9;
  m->write_type = 2;
  m->write_frequency = 2.0;
  m->prepare_time_loop();
  // The first state made, the iteration kept, the next output at 6 s.
  EXPECT_TRUE(m->first_state_done);
  EXPECT_EQ(m->iteration, 9);
  EXPECT_EQ(m->last_write_time, 6.0);
  EXPECT_EQ(m->results.step_record.nb_written, 2);

  // A third step goes after the two stored, which stay as they were.
  m->results.step_record.write_quor_one_result(3, 6.0);
  const std::vector<std::int32_t> rows = {4, 1};
  const std::vector<std::int32_t> starts = {1, 2, 3, 3};
  const std::vector<double> h = {0.75, 1.0};
  m->results.step_record.block(1).write_step_quor_result_block(rows, starts, h, h, h, {}, {});
  QUOR_RESULTS back;
  back.set_stem(folder->dir / "bloc1");
  ASSERT_EQ(back.get_nb_steps_quor_results(), 3);
  const std::vector<std::vector<float>> expected = {
      {0.25F, 0, 0, 0, 0, 0, 0.25F, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5F, 0, 0},
      {0, 0, 0, 0.75F, 1.0F, 0, 0, 0, 0, 0, 0, 0},
  };
  for (std::int32_t s = 1; s <= 3; ++s) {
    SCOPED_TRACE(s);
    back.read_step_header_quor_results(s);
    EXPECT_EQ(back.step_record.time, static_cast<double>(s == 3 ? 6 : s));
    std::vector<float> depth(12);
    std::vector<float> qx(12);
    std::vector<float> qy(12);
    back.read_depth_and_discharges(1, depth, qx, qy);
    EXPECT_EQ(depth, expected[static_cast<std::size_t>(s - 1)]);
  }

  // Without a set on disk, and on an output time: the next one after it.
  const auto bare = loop_folder();
  const std::unique_ptr<MODEL_2D_FV> b = bare->set_up();
  b->current_time = 6.0;
  b->write_type = 2;
  b->write_frequency = 2.0;
  b->prepare_time_loop();
  EXPECT_EQ(b->last_write_time, 8.0);
  b->time_loop();
  EXPECT_EQ(b->current_time, 10.0);
  // The set started afresh holds one step, the first pass at or after 8 s:
  // none for the output times the run began after.
  QUOR_RESULTS written;
  written.set_stem(bare->dir / "bloc1");
  ASSERT_EQ(written.get_nb_steps_quor_results(), 1);
  written.read_step_header_quor_results(1);
  EXPECT_GE(written.step_record.time, 8.0);
  EXPECT_LT(written.step_record.time, 8.5);
}

TEST(TimeLoop2DFV, ResetMakesTheSecondRunTheFirst) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  const auto folder = loop_folder();
  const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
  m->end_time = 3.0;
  const auto one_run = [&] {
    m->run_simul();
    std::vector<std::string> files;
    for (const char* name : {"bloc1.HEAD", "bloc1.RCSR", "bloc1.RH", "bloc1.RUH", "bloc1.RVH",
                             "bloc1.topini", "sim.riskH", "storagevolume.txt"}) {
      files.push_back(test::read_file(folder->dir / name));
    }
    return files;
  };
  const std::vector<std::string> first_files = one_run();
  const std::vector<double> first = test::run_state(*m);
  const std::int32_t steps = m->iteration;
  // The water moved: without the reset a second run would start from it
  // (and no ".qxbin" gives the discharges back).
  EXPECT_NE(m->all_nodes[0]->unknowns()[2].previous_value, 0.0);

  m->reset_simul();
  EXPECT_EQ(m->current_time, 0.0);
  EXPECT_EQ(m->iteration, 0);
  EXPECT_FALSE(m->first_state_done);
  EXPECT_EQ(m->computed_nodes.count, 40);
  const std::vector<std::string> second_files = one_run();
  EXPECT_EQ(m->iteration, steps);
  EXPECT_EQ(test::run_state(*m), first);
  EXPECT_EQ(second_files, first_files);
}

TEST(TimeLoop2DFV, WaterAgeOnItsOwn) {
  // Kind 5 carries the tracer (unknown 5) and, with the water age, value 5.
  MODEL_2D_FV m;
  m.water_age = true;
  const std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(4, 3, 1.0, 1.0);
  test::build_model_2d_fv(m, *mask, 5);
  m.fill_lists_2d_fv();
  ASSERT_EQ(m.computed_nodes.count, 2);
  NODE_2D_FV& a = *m.computed_nodes.in_use()[0];
  NODE_2D_FV& b = *m.computed_nodes.in_use()[1];
  for (NODE_2D_FV* n : {&a, &b}) {
    ASSERT_GE(n->unknowns().size(), 5u);
    ASSERT_GE(n->auxiliary_values().size(), 5u);
  }
  const auto set = [](NODE_2D_FV& n, double h1, double c1, double h2, double c2, double age) {
    n.unknowns()[1].next_value = h1;
    n.unknowns()[4].next_value = c1;
    n.unknowns()[1].previous_value = h2;
    n.unknowns()[4].previous_value = c2;
    n.auxiliary_values()[4] = age;
  };
  set(a, 2.0, 3.0, 1.0, 1.0, 10.0);
  set(b, 0.5, 0.25, 0.5, 0.25, -1.0);
  m.current_time = 4.0;
  m.dt = 2.0;
  m.accumulate_water_age_2d_fv();
  // (t + dt / 2) (c1 / h1 - c2 / h2): 5 x (1.5 - 1) and 5 x 0.
  EXPECT_EQ(a.auxiliary_values()[4], 12.5);
  EXPECT_EQ(b.auxiliary_values()[4], -1.0);

  // A kind without the tracer is refused.
  MODEL_2D_FV plain;
  test::build_model_2d_fv(plain, *mask, 20);
  plain.fill_lists_2d_fv();
  EXPECT_THROW(plain.accumulate_water_age_2d_fv(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
