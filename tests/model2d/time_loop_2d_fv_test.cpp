// The run of the 2-D model on a small dam break set up from its folder:
// where the loop stops, the fixed step's last step, the settings refused
// before the first step, the work counter, a restart that continues the
// results set, a reset after which a second run is the first again, and
// the water age on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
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
      // The final write alone: the initial state, stored once.
      QUOR_RESULTS back;
      back.set_stem(folder->dir / "bloc1");
      ASSERT_EQ(back.get_nb_steps_quor_results(), 1);
      back.read_step_header_quor_results(1);
      EXPECT_EQ(back.step_record.time, 0.0);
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

TEST(TimeLoop2DFV, AnOutputTimeCloserThanTheRoundTimeIsWrittenAndTheRunGoesOn) {
  // A dry box: nothing moves, so each step runs to the next output time,
  // 2.5 s apart, cut to whole seconds; at 2 s the next output is 0.5 s
  // ahead.
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  RunOptions2D o;
  o.end_time = 10.0;
  o.write_frequency = 2.5;
  o.round_time = 1.0;
  RunFolder2D folder(6, 4, 1.0, 1.0);
  folder.mask();
  folder.array(".top", [](std::int32_t, std::int32_t) { return 0.0F; });
  folder.array(".hbin", [](std::int32_t, std::int32_t) { return 0.0F; });
  folder.options(o);
  const std::unique_ptr<MODEL_2D_FV> m = folder.set_up();
  ASSERT_EQ(m->round_time, 1.0);
  ASSERT_NO_THROW(m->run_simul());
  EXPECT_EQ(m->current_time, 10.0);
  // Each output at the first whole second at or past its time.
  QUOR_RESULTS back;
  back.set_stem(folder.dir / "bloc1");
  std::vector<double> times;
  for (std::int32_t n = 1; n <= back.get_nb_steps_quor_results(); ++n) {
    back.read_step_header_quor_results(n);
    times.push_back(back.step_record.time);
  }
  EXPECT_EQ(times, (std::vector<double>{0.0, 3.0, 5.0, 8.0, 10.0}));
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
  // Nothing written past the end: the passes at 0, 3, 6 and 9 s (each
  // due, the output times lagging behind), then the last state at 10 s.
  QUOR_RESULTS back;
  back.set_stem(folder->dir / "bloc1");
  ASSERT_EQ(back.get_nb_steps_quor_results(), 5);
  const std::vector<double> stored = {0.0, 3.0, 6.0, 9.0, 10.0};
  for (std::int32_t n = 1; n <= 5; ++n) {
    back.read_step_header_quor_results(n);
    EXPECT_EQ(back.step_record.time, stored[static_cast<std::size_t>(n - 1)]) << n;
  }
  ftn::ListReader volumes = ftn::ListReader::from_file(folder->dir / "storagevolume.txt");
  std::vector<double> lines;
  for (double t = 0.0, v = 0.0; volumes.read(t, v);) lines.push_back(t);
  EXPECT_EQ(lines, stored);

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

// A setting outside the range its use needs is refused before the first
// step, naming its key and the options file it belongs to.
TEST(TimeLoop2DFV, SettingsOutOfTheirRangeRefusedNamingKeyAndFile) {
  struct Case {
    const char* name;
    std::function<void(MODEL_2D_FV&)> set;
    const char* named;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"Courant NaN", [&](MODEL_2D_FV& m) { m.courant_number = nan; }, "\"Courant Number\""},
      {"Courant 0", [](MODEL_2D_FV& m) { m.courant_number = 0.0; }, "\"Courant Number\""},
      {"Courant negative", [](MODEL_2D_FV& m) { m.courant_number = -0.25; }, "\"Courant Number\""},
      {"Courant above 1", [](MODEL_2D_FV& m) { m.courant_number = 1.5; }, "\"Courant Number\""},
      {"end time NaN", [&](MODEL_2D_FV& m) { m.end_time = nan; }, "\"Maximum time\""},
      {"end time infinite", [&](MODEL_2D_FV& m) { m.end_time = inf; }, "\"Maximum time\""},
      {"start time NaN", [&](MODEL_2D_FV& m) { m.current_time = nan; }, "\"Start Time\""},
      {"round time NaN", [&](MODEL_2D_FV& m) { m.round_time = nan; }, "\"Round Time\""},
      {"round time negative", [](MODEL_2D_FV& m) { m.round_time = -1.0; }, "\"Round Time\""},
      {"write interval 0 s",
       [](MODEL_2D_FV& m) {
         m.write_type = 2;
         m.write_frequency = 0.0;
       },
       "\"Write frequency\""},
      {"write interval NaN",
       [&](MODEL_2D_FV& m) {
         m.write_type = 2;
         m.write_frequency = nan;
       },
       "\"Write frequency\""},
      {"Froude limit NaN", [&](MODEL_2D_FV& m) { m.maximum_froude = nan; }, "\"Maximum Froude\""},
      {"Froude limit 0", [](MODEL_2D_FV& m) { m.maximum_froude = 0.0; }, "\"Maximum Froude\""},
      {"limiter tolerance NaN", [&](MODEL_2D_FV& m) { m.limiter_tolerance = nan; },
       "\"Reconstruction limiter tolerence\""},
      {"second weight NaN", [&](MODEL_2D_FV& m) { m.rk_coefficients[1] = nan; },
       "\"RK Coeff (2)\""},
      {"impervious treatment infinite", [&](MODEL_2D_FV& m) { m.impervious_treatment = inf; },
       "\"Impervious treatment\""},
  };
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = loop_folder();
    const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
    c.set(*m);
    const double start = m->current_time;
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
        EXPECT_NE(std::string(e.what()).find("sim.param"), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(m->first_state_done);
    EXPECT_EQ(m->iteration, 0);
    EXPECT_EQ(std::isnan(start), std::isnan(m->current_time));
  }
}

// A decimal comma reads as the number before it ("0,25" is 0): as a Courant
// number that is no step at all, refused rather than run.
TEST(TimeLoop2DFV, CourantWithADecimalCommaRefusedFromTheFile) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  const auto folder = loop_folder();
  std::string text = test::read_file(folder->stem() + ".param");
  const std::size_t at = text.find("0.25");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, "0,25");
  test::write_file(folder->stem() + ".param", text);
  const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
  EXPECT_EQ(m->courant_number, 0.0);
  try {
    m->run_simul();
    ADD_FAILURE() << "not refused";
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("\"Courant Number\" 0"), std::string::npos) << e.what();
  }
  EXPECT_EQ(m->iteration, 0);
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

// Two steps of a set of one block of nbx x nby cells, written as a run
// writes them: the cells (1, 1) and (3, 2) at step 1, (2, 3) at step 2.
void write_two_steps(QUOR_RESULTS& set, const std::string& stem, std::int32_t nbx = 4,
                     std::int32_t nby = 3, float dx = 1.0F, float ox = 0.0F) {
  set.init_quor_results(stem, 1, std::nullopt, 4);
  set.allocate_blocks_quor_results(1000, 1000);
  set.step_record.block(1).set_geometry_quor_result_block(nbx, nby, dx, 1.0F, ox, 0.0F);
  set.write_header_quor_results();
  set.create_result_files_quor_results();
  const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> cells = {{{1, 1}, {3, 2}},
                                                                                 {{2, 3}}};
  for (std::size_t s = 0; s < 2; ++s) {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> starts(static_cast<std::size_t>(nby) + 1, 1);
    for (const auto& [i, j] : cells[s]) {
      rows.push_back(i);
      for (std::int32_t c = j; c <= nby; ++c) ++starts[static_cast<std::size_t>(c)];
    }
    set.step_record.write_quor_one_result(static_cast<std::int32_t>(s + 1),
                                          static_cast<double>(s + 1));
    const std::vector<double> h(rows.size(), 0.25 * static_cast<double>(s + 1));
    set.step_record.block(1).write_step_quor_result_block(rows, starts, h, h, h, {}, {});
  }
}

TEST(TimeLoop2DFV, RestartWithoutASetStartsOneAfterTheNextOutputTime) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  // Without a set on disk, and on an output time: the next one after it.
  const auto bare = loop_folder();
  const std::unique_ptr<MODEL_2D_FV> b = bare->set_up();
  b->current_time = 6.0;
  b->iteration = 9;
  b->write_type = 2;
  b->write_frequency = 2.0;
  b->prepare_time_loop();
  EXPECT_TRUE(b->first_state_done);
  EXPECT_EQ(b->iteration, 9);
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
  EXPECT_GT(written.step_record.step_number, 9);
}

// A set on disk that a restart cannot continue is refused, naming the
// file, before anything is written: appending to it would give steps that
// read back as another grid's, or write them far past the files' ends.
TEST(TimeLoop2DFV, RestartRefusesASetItCannotContinue) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  const std::vector<std::string> files = {"bloc1.HEAD", "bloc1.RCSR", "bloc1.RH",
                                          "bloc1.RUH",  "bloc1.RVH",  "bloc1.topini"};
  const auto cut = [](const std::string& path, std::uintmax_t bytes) {
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - bytes);
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& dir)> damage;
    const char* file;   // the file the error names; empty: continued after 6 steps
    const char* words;  // in the message
  };
  const std::vector<Case> cases = {
      {"a set of another grid",
       [](const std::string& dir) {
         QUOR_RESULTS other;
         write_two_steps(other, dir + "/bloc1");
       },
       "bloc1.HEAD", "grid of 4 x 3 cells"},
      {"another cell size",
       [](const std::string& dir) {
         QUOR_RESULTS other;
         write_two_steps(other, dir + "/bloc1", 10, 7, 2.0F);
       },
       "bloc1.HEAD", "cells of 2 x 1 m"},
      {"another origin",
       [](const std::string& dir) {
         QUOR_RESULTS other;
         write_two_steps(other, dir + "/bloc1", 10, 7, 1.0F, 0.5F);
       },
       "bloc1.HEAD", "at (0.5, 0)"},
      {"the index cut inside the last step",
       [&](const std::string& dir) { cut(dir + "/bloc1.RCSR", 4); }, "bloc1.RCSR", "6 steps"},
      {"the depths cut inside the last step",
       [&](const std::string& dir) { cut(dir + "/bloc1.RH", 1); }, "bloc1.RH", "6 steps"},
      {"no discharges along y",
       [](const std::string& dir) { std::filesystem::remove(dir + "/bloc1.RVH"); }, "bloc1.RVH",
       "is missing"},
      {"the set's own steps on the model's grid", [](const std::string&) {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = loop_folder();
    const std::unique_ptr<MODEL_2D_FV> first = folder->set_up();
    first->end_time = 5.0;
    first->run_simul();
    c.damage(folder->dir.path());
    std::vector<std::string> before;
    for (const std::string& f : files) {
      before.push_back(std::filesystem::exists(folder->dir / f) ? test::read_file(folder->dir / f)
                                                                : "absent");
    }
    const std::unique_ptr<MODEL_2D_FV> m = folder->set_up();
    m->current_time = 5.0;
    if (*c.file == '\0') {
      m->prepare_time_loop();
      EXPECT_EQ(m->results.step_record.nb_written, 6);  // 0 to 5 s
      continue;
    }
    try {
      m->prepare_time_loop();
      ADD_FAILURE() << "accepted";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), folder->dir / c.file) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
      const std::string now = std::filesystem::exists(folder->dir / files[k])
                                  ? test::read_file(folder->dir / files[k])
                                  : "absent";
      EXPECT_TRUE(now == before[k]) << files[k];
    }
  }
}

// A run to 5 s, then a second model restarted at 5 s on the same folder:
// the set continues after the four stored steps, which stay as they were,
// with the first output at 6 s, and the stored volume appends; the
// restart preparation runs once, whatever the mesh update asks.
TEST(TimeLoop2DFV, RestartedRunAppendsAfterTheStoredSteps) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  RunOptions2D o;
  o.write_frequency = 2.0;
  const auto folder = loop_folder(o);
  struct Stored {
    std::int32_t iteration;
    double time;
    std::vector<float> h;
  };
  const auto stored_steps = [&] {
    QUOR_RESULTS back;
    back.set_stem(folder->dir / "bloc1");
    std::vector<Stored> steps;
    for (std::int32_t n = 1; n <= back.get_nb_steps_quor_results(); ++n) {
      back.read_step_header_quor_results(n);
      Stored s{back.step_record.step_number, back.step_record.time, std::vector<float>(70)};
      std::vector<float> qx(70);
      std::vector<float> qy(70);
      back.read_depth_and_discharges(1, s.h, qx, qy);
      steps.push_back(std::move(s));
    }
    return steps;
  };
  const auto volume_times = [&] {
    ftn::ListReader file = ftn::ListReader::from_file(folder->dir / "storagevolume.txt");
    std::vector<double> times;
    for (double t = 0.0, v = 0.0; file.read(t, v);) times.push_back(t);
    return times;
  };

  const std::unique_ptr<MODEL_2D_FV> first = folder->set_up();
  first->end_time = 5.0;
  first->run_simul();
  const std::vector<Stored> before = stored_steps();
  ASSERT_EQ(before.size(), 4u);  // 0, 2, 4 and the last state at 5 s
  EXPECT_EQ(before.back().time, 5.0);
  const std::string bed = test::read_file(folder->dir / "bloc1.topini");

  const std::unique_ptr<MODEL_2D_FV> second = folder->set_up();
  second->current_time = 5.0;
  second->iteration = first->iteration;
  second->update_mesh = 1;
  second->update_every = 1;
  second->run_simul();
  EXPECT_EQ(second->current_time, 10.0);

  const std::vector<Stored> after = stored_steps();
  ASSERT_EQ(after.size(), 7u);
  for (std::size_t n = 0; n < before.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(after[n].iteration, before[n].iteration);
    EXPECT_EQ(after[n].time, before[n].time);
    EXPECT_EQ(after[n].h, before[n].h);
  }
  // The first passes at or after 6 and 8 s, then 10 s: none for the output
  // times before the restart.
  EXPECT_GE(after[4].time, 6.0);
  EXPECT_LT(after[4].time, 6.5);
  EXPECT_GE(after[5].time, 8.0);
  EXPECT_LT(after[5].time, 8.5);
  EXPECT_EQ(after[6].time, 10.0);
  EXPECT_GT(after[4].iteration, first->iteration);
  EXPECT_EQ(after[6].iteration, second->iteration);
  EXPECT_EQ(test::read_file(folder->dir / "bloc1.topini"), bed);
  const std::vector<double> times = volume_times();
  ASSERT_EQ(times.size(), 7u);
  for (std::size_t n = 0; n < 7; ++n) EXPECT_EQ(times[n], after[n].time) << n;
}

// The end-to-end case of the Python tests (60 x 30 cells over a ramp, an
// output every second by time, 10 s), run from its folder and beside it a
// twin stepped by a driver: each stored step is the twin's state at the
// pass that wrote it, rounded to 4 bytes at wet cells, 0 elsewhere.
TEST(TimeLoop2DFV, StoredStepsByTimeAreTheTwinsStatesInFourBytes) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  static constexpr std::int32_t nx = 60;
  static constexpr std::int32_t ny = 30;
  const auto folder_of = [] {
    auto f = std::make_unique<RunFolder2D>(nx, ny, 1.0, 1.0);
    f->mask();
    f->array(
        ".top", [](std::int32_t i, std::int32_t) { return static_cast<float>(3.5 + 0.01 * i); },
        3.5F);
    f->array(
        ".hbin", [](std::int32_t i, std::int32_t) { return i <= nx / 2 ? 2.0F : 0.5F; }, 0.0F);
    f->options({});
    return f;
  };
  const auto run_folder = folder_of();
  const std::unique_ptr<MODEL_2D_FV> run = run_folder->set_up();
  run->run_simul();

  const auto twin_folder = folder_of();
  const std::unique_ptr<MODEL_2D_FV> twin = twin_folder->set_up();
  twin->prepare_time_loop();
  std::vector<std::vector<UNKNOWNS_NODE>> states;
  std::vector<double> times;
  const auto state = [&] {
    const std::span<const UNKNOWNS_NODE> u = twin->node_unknowns();
    return std::vector<UNKNOWNS_NODE>(u.begin(), u.end());
  };
  while (std::abs(twin->end_time - twin->current_time) > 1e-12) {
    std::vector<UNKNOWNS_NODE> before = state();
    const double t = twin->current_time;
    twin->results_written = false;
    twin->advance_one_time_step();
    if (twin->results_written) {
      states.push_back(std::move(before));
      times.push_back(t);
    }
  }
  states.push_back(state());
  times.push_back(twin->current_time);
  EXPECT_EQ(twin->iteration, run->iteration);
  ASSERT_EQ(states.size(), 11u);

  QUOR_RESULTS back;
  back.set_stem(run_folder->dir / "bloc1");
  ASSERT_EQ(back.get_nb_steps_quor_results(), 11);
  constexpr std::size_t cells = (nx + 2) * (ny + 2);
  const std::size_t per_node = static_cast<std::size_t>(twin->unknown_count);
  std::size_t wet_cells = 0;
  for (std::int32_t n = 1; n <= 11; ++n) {
    SCOPED_TRACE(n);
    const std::vector<UNKNOWNS_NODE>& s = states[static_cast<std::size_t>(n - 1)];
    back.read_step_header_quor_results(n);
    EXPECT_EQ(back.step_record.time, times[static_cast<std::size_t>(n - 1)]);
    // The first pass at or after each whole second, then the end.
    EXPECT_GE(back.step_record.time, n == 11 ? 10.0 : n - 1.0);
    EXPECT_LT(back.step_record.time, n - 1.0 + 0.2);
    std::vector<float> h(cells);
    std::vector<float> qx(cells);
    std::vector<float> qy(cells);
    back.read_depth_and_discharges(1, h, qx, qy);
    std::vector<bool> seen(cells, false);
    for (std::size_t k = 0; k < twin->all_nodes.size(); ++k) {
      const NODE_2D_FV& node = *twin->all_nodes[k];
      const std::size_t c =
          static_cast<std::size_t>((node.index_j - 1) * (nx + 2) + (node.index_i - 1));
      seen[c] = true;
      const UNKNOWNS_NODE* u = &s[k * per_node];
      const bool wet = u[1].previous_value > 1e-5;
      wet_cells += wet ? 1 : 0;
      ASSERT_EQ(h[c], wet ? static_cast<float>(u[1].previous_value) : 0.0F) << "node " << k;
      ASSERT_EQ(qx[c], wet ? static_cast<float>(u[2].previous_value) : 0.0F) << "node " << k;
      ASSERT_EQ(qy[c], wet ? static_cast<float>(u[3].previous_value) : 0.0F) << "node " << k;
    }
    for (std::size_t c = 0; c < cells; ++c) {
      if (!seen[c]) {
        EXPECT_EQ(h[c], 0.0F) << "cell without node " << c;
      }
    }
  }
  EXPECT_EQ(wet_cells, 11u * nx * ny);  // a wet bed: every cell stored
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
