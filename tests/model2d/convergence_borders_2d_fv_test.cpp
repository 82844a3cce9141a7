// Sections of borders across the flow of the 2-D model: a section's set-up
// and history window, the sections file resolved to the mesh's borders
// (each signed +1 and flux-averaged), its malformed inputs leaving the
// holder alone, the history file byte for byte, and the discharge a
// section records in a steady channel and during a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/monitors_2d_fv.hpp"
#include "mesh/nodes.hpp"
#include "model2d/convergence_borders_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d/support/run_support.hpp"
#include "model2d/support/scheme_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// 7 x 6 cells of 3 m x 2 m, the inner 5 x 4 active (global i 2..6, j 2..5).
struct SectionGrid {
  test::TempDir dir;
  std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(7, 6, 3.0, 2.0);
  MODEL_2D_FV model;
  SectionGrid() { test::build_model_2d_fv(model, *mask); }
  NODE_2D_FV& node(std::int32_t i, std::int32_t j) {
    return *model.all_nodes[static_cast<std::size_t>(model.node_at_ij_2d_fv(i, j) - 1)];
  }
  std::string file(const std::string& name, const std::string& text) {
    write_text_file(dir.file(name), text);
    return dir.file(name);
  }
};

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string error_text(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::vector<BORDER_FV_2D*> listed(const INTEGRATED_BORDER_NORMAL_DISCHARGE& section) {
  const auto in_use = section.in_use();
  return {in_use.begin(), in_use.end()};
}

void expect_fresh_window(const STACK& h, double span, double step) {
  EXPECT_TRUE(h.span_mode());
  EXPECT_EQ(h.count(), 1);
  EXPECT_EQ(h.span(), span);
  EXPECT_EQ(h.step(), step);
  ASSERT_NE(h.current(), nullptr);
  EXPECT_EQ(h.current()->key, 0.0);
  EXPECT_EQ(h.current()->value, 0.0);
}

TEST(ConvergenceBorders2D, SectionSetUpAndItsWindow) {
  SectionGrid g;
  BORDER_FV_2D* b = g.node(3, 3).left_border();
  ASSERT_NE(b, nullptr);

  // A fresh section gets one empty entry; a used one keeps its storage.
  INTEGRATED_BORDER_NORMAL_DISCHARGE fresh;
  EXPECT_EQ(init_integrated_border_normal_discharge(fresh), 50);
  EXPECT_EQ(fresh.elements.size(), 1u);
  EXPECT_EQ(fresh.capacity, 0);
  INTEGRATED_BORDER_NORMAL_DISCHARGE used;
  used.growth_step = 7;
  used.signs.init_list_integer(3);
  for (int k = 0; k < 9; ++k) used.add_border_with_sign_integrated_discharge(b, -1);
  const std::int32_t capacity = used.capacity;
  for (INTEGRATED_BORDER_NORMAL_DISCHARGE* s : {&fresh, &used}) {
    if (s == &used) {
      EXPECT_EQ(init_integrated_border_normal_discharge(*s), 50);
    }
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->growth_step, 50);
    EXPECT_EQ(s->signs.count(), 0);
    EXPECT_EQ(s->signs.growth_step(), 50);
  }
  EXPECT_EQ(used.capacity, capacity);
  EXPECT_EQ(used.elements.front(), b);

  // The window starts afresh whatever it held, and keeps its arguments.
  set_window_integrated_border_normal_discharge(used, 900.0, 0.0);
  used.history.push_stack(4.0, 10.0);
  set_window_integrated_border_normal_discharge(used, 600.0, 5.0);
  expect_fresh_window(used.history, 600.0, 5.0);
  EXPECT_EQ(used.history_args, (std::array<double, 2>{600.0, 5.0}));

  // Stores into a window of step 5: 3 s apart they replace the newest
  // entry (key and value both), 6 s apart they open new ones; with step 0
  // every later time opens one.
  const struct {
    const char* name;
    double step;
    std::vector<double> times;
    std::vector<std::pair<double, double>> kept;  // (key, value), oldest first
  } cases[] = {
      {"3 s apart", 5.0, {3.0, 6.0}, {{6.0, 2.0}}},
      {"every 3 s", 5.0, {3.0, 6.0, 9.0, 12.0}, {{12.0, 4.0}}},
      {"6 s apart", 5.0, {6.0, 12.0}, {{0.0, 0.0}, {6.0, 1.0}, {12.0, 2.0}}},
      {"step 0", 0.0, {3.0, 6.0}, {{0.0, 0.0}, {3.0, 1.0}, {6.0, 2.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    INTEGRATED_BORDER_NORMAL_DISCHARGE s;
    set_window_integrated_border_normal_discharge(s, 900.0, c.step);
    double value = 0.0;
    for (const double t : c.times) s.history.push_stack(value += 1.0, t);
    ASSERT_EQ(s.history.count(), static_cast<std::int32_t>(c.kept.size()));
    const STACK_VALUE* e = s.history.current()->next;
    for (const auto& [key, v] : c.kept) {
      EXPECT_EQ(e->key, key);
      EXPECT_EQ(e->value, v);
      e = e->next;
    }
  }

  // The cells' twin: the unknown selected and the window started.
  MONITORED_NODES_2D_FV cells;
  cells.history.init_stack(1.0, 1.0, 4);
  set_window_indexed(cells, 3, 120.0, 2.5);
  EXPECT_EQ(cells.selected_unknown, 3);
  expect_fresh_window(cells.history, 120.0, 2.5);
}

TEST(ConvergenceBorders2D, SectionsResolveToTheMeshsBorders) {
  SectionGrid g;
  RecordingConsole console;
  ScopedConsole scoped(console);
  CONVERGENCE_BORDERS_2D holder;
  // A first read gives content the second must release.
  read_convergence_borders_2d(holder, g.file("first", "1\n1\n4 4 2\n"), g.model);
  ASSERT_EQ(holder.number_of_sections, 1);
  holder.sections[0].history.push_stack(4.0, 10.0);

  // Section 1: through the cell, through its neighbour when the cell has
  // no node (i + 1 off the ring, j + 1 off the ring), code 2 at i = 1 on
  // a cell without node, both cells off the grid, and any code other
  // than 2 for the border below. Section 2 is empty; section 3 names a
  // border of section 1 again.
  const std::string path = g.file("sections",
                                  "3\n"
                                  "6\n3 3 2\n7 3 2\n1 3 2\n4 2 1\n4 6 0\n20 20 -5\n"
                                  "0\n"
                                  "1\n3, 3, 2\n");
  read_convergence_borders_2d(holder, path + "  ", g.model);
  ASSERT_EQ(holder.number_of_sections, 3);
  ASSERT_EQ(holder.sections.size(), 3u);
  const INTEGRATED_BORDER_NORMAL_DISCHARGE& s1 = holder.sections[0];
  const std::vector<BORDER_FV_2D*> expected = {
      g.node(3, 3).left_border(), g.node(6, 3).right_border(), g.node(4, 2).down_border(),
      g.node(4, 5).up_border()};
  for (BORDER_FV_2D* b : expected) ASSERT_NE(b, nullptr);
  EXPECT_EQ(listed(s1), expected);
  EXPECT_EQ(listed(holder.sections[1]), std::vector<BORDER_FV_2D*>{});
  EXPECT_EQ(listed(holder.sections[2]), std::vector<BORDER_FV_2D*>{expected[0]});
  // The border between (2, 3) and (3, 3) is the one the left cell sees.
  EXPECT_EQ(expected[0], g.node(2, 3).right_border());
  EXPECT_EQ(
      console.transcript(),
      "Un bord de convergence n est pas attribue\nUn bord de convergence n est pas attribue\n");

  for (const INTEGRATED_BORDER_NORMAL_DISCHARGE& s : holder.sections) {
    EXPECT_EQ(s.growth_step, 50);
    EXPECT_EQ(s.signs.growth_step(), 50);
    ASSERT_EQ(s.signs.count(), s.count);
    for (const std::int32_t sign : s.signs.values()) EXPECT_EQ(sign, 1);
    expect_fresh_window(s.history, 900.0, 5.0);
    EXPECT_EQ(s.history_args, (std::array<double, 2>{900.0, 5.0}));
  }
  // Averaged by flux, each once, the first read's border among them.
  const auto averaged = g.model.average_borders.in_use();
  ASSERT_EQ(averaged.size(), 5u);
  EXPECT_EQ(averaged[0], g.node(4, 4).left_border());
  for (std::size_t k = 1; k < 5; ++k) EXPECT_EQ(averaged[k], expected[k - 1]);
  for (BORDER_FV_2D* b : averaged) {
    EXPECT_EQ(b->which_average, kAverageFluxes);
    EXPECT_FALSE(b->flux_sums().empty());
  }

  // The sections' values read the averaged fluxes of the computed borders.
  g.model.fill_lists_2d_fv();
  expected[0]->flux_sums()[0] = 3.0;
  expected[1]->flux_sums()[0] = -0.5;
  EXPECT_DOUBLE_EQ(s1.integrated_discharge(), 2.5);
  push_convergence_borders_2d_fv(holder, 12.0);
  EXPECT_DOUBLE_EQ(holder.sections[0].history.current()->value, 2.5);
  EXPECT_DOUBLE_EQ(holder.sections[2].history.current()->value, 3.0);
  EXPECT_EQ(holder.sections[1].history.current()->key, 12.0);

  // A count of 0 empties the holder.
  read_convergence_borders_2d(holder, g.file("none", "0\n"), g.model);
  EXPECT_EQ(holder.number_of_sections, 0);
  EXPECT_TRUE(holder.sections.empty());
}

TEST(ConvergenceBorders2D, MalformedFilesLeaveTheHolderAlone) {
  const struct {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"empty", "", "record 1: the file ends before its section count"},
      {"blank lines only", "\n \n", "record 1: the file ends before its section count"},
      {"count not a number", "two\n", "record 1:"},
      {"count past int32", "3000000000\n0\n", "record 1:"},
      {"sections beyond the file", "100000\n0\n", "record 1: announces 100000 sections"},
      {"borders beyond the file", "1\n100000\n3 3 2\n", "record 2: announces 100000 borders"},
      {"section missing", "2\n1\n3 3 2\n",
       "record 4: the file ends before the border count of "
       "section 2 of 2"},
      {"border missing", "1\n2\n3 3 2\n",
       "record 4: the file ends before border 2 of 2 of "
       "section 1"},
      {"border cut", "1\n1\n3 3\n", "record 3: end of input"},
      {"index not an integer", "1\n1\n3 3.5 2\n", "record 3:"},
      {"code not a number", "1\n2\n3 3 2\n4 3 x\n", "record 4:"},
      {"border count not a number", "1\nk\n", "record 2:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SectionGrid g;
    CONVERGENCE_BORDERS_2D holder;
    read_convergence_borders_2d(holder, g.file("good", "1\n1\n3 3 2\n"), g.model);
    holder.sections[0].history.push_stack(7.0, 10.0);
    const std::string path = g.file("bad", c.text);
    const std::string what = error_text([&] {
      EXPECT_THROW(read_convergence_borders_2d(holder, path, g.model), FileContentError);
      read_convergence_borders_2d(holder, path, g.model);
    });
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    ASSERT_EQ(holder.number_of_sections, 1);
    EXPECT_EQ(listed(holder.sections[0]), std::vector<BORDER_FV_2D*>{g.node(3, 3).left_border()});
    EXPECT_EQ(holder.sections[0].history.current()->value, 7.0);
  }
  SectionGrid g;
  CONVERGENCE_BORDERS_2D holder;
  EXPECT_THROW(read_convergence_borders_2d(holder, g.dir.file("missing"), g.model), IoError);
}

TEST(ConvergenceBorders2D, SectionFilesReadBackAsWritten) {
  SectionGrid g;
  const std::vector<ConvergenceBorderSection2D> first = read_convergence_border_sections_2d(
      g.file("s", "3\n2\n1,2,3\n-4 5 2147483647\n-1\n1\n-2147483648 0 2 extra\n"));
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].size(), 2u);
  EXPECT_TRUE(first[1].empty());
  EXPECT_EQ(first[2].at(0).i, INT32_MIN);
  write_convergence_border_sections_2d(g.dir.file("again"), first);
  const std::vector<ConvergenceBorderSection2D> again =
      read_convergence_border_sections_2d(g.dir.file("again"));
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t s = 0; s < first.size(); ++s) {
    ASSERT_EQ(again[s].size(), first[s].size());
    for (std::size_t b = 0; b < first[s].size(); ++b) {
      EXPECT_EQ(again[s][b].i, first[s][b].i);
      EXPECT_EQ(again[s][b].j, first[s][b].j);
      EXPECT_EQ(again[s][b].code, first[s][b].code);
    }
  }
  // A record naming the most negative index finds no neighbour either.
  RecordingConsole console;
  ScopedConsole scoped(console);
  CONVERGENCE_BORDERS_2D holder;
  read_convergence_borders_2d(holder, g.dir.file("again"), g.model);
  EXPECT_EQ(holder.sections[2].count, 0);
}

TEST(ConvergenceBorders2D, HistoryFileByteForByte) {
  SectionGrid g;
  CONVERGENCE_BORDERS_2D holder;
  read_convergence_borders_2d(holder, g.file("sections", "2\n1\n3 3 2\n0\n"), g.model);
  g.model.fill_lists_2d_fv();
  // Section 1's values pushed as they stand, section 2 (no border) its
  // total: 0. The store at 3 s replaces the first entry.
  for (const auto& [t, v] :
       std::vector<std::pair<double, double>>{{3.0, 1.5}, {9.0, 2.5}, {20.0, -1.25}}) {
    holder.sections[0].history.push_stack(v, t);
    holder.sections[1].push_total_integrated_discharge(t);
  }
  const std::string plain = g.dir.file("plain");
  write_convergence_borders_2d(holder, plain + "   ");
  EXPECT_EQ(file_text(plain),
            "    1.500000\t    0.000000\t\n"
            "    2.500000\t    0.000000\t\n"
            "   -1.250000\t    0.000000\t\n");
  const std::string timed = g.dir.file("timed");
  write_convergence_borders_2d(holder, timed, true);
  EXPECT_EQ(file_text(timed),
            "    3.000000\t    1.500000\t    0.000000\t\n"
            "    9.000000\t    2.500000\t    0.000000\t\n"
            "   20.000000\t   -1.250000\t    0.000000\t\n");

  // Released histories, and a holder without sections: empty files, the
  // old content overwritten.
  delete_convergence_borders_2d(holder);
  for (const INTEGRATED_BORDER_NORMAL_DISCHARGE& s : holder.sections) {
    EXPECT_EQ(s.history.count(), 0);
    EXPECT_EQ(s.history.current(), nullptr);
  }
  write_convergence_borders_2d(holder, timed, true);
  EXPECT_EQ(file_text(timed), "");
  write_convergence_borders_2d(CONVERGENCE_BORDERS_2D{}, plain);
  EXPECT_EQ(file_text(plain), "");

  CONVERGENCE_BORDERS_2D miscounted;
  miscounted.number_of_sections = 2;
  miscounted.sections.resize(1);
  EXPECT_THROW(write_convergence_borders_2d(miscounted, plain), ArgumentError);
  EXPECT_THROW(write_convergence_borders_2d(CONVERGENCE_BORDERS_2D{}, g.dir.file("no/such/dir")),
               IoError);
}

TEST(ConvergenceBorders2D, ASectionAcrossASteadyManningChannelRecordsTheInflow) {
  if (test::sanitized_build) GTEST_SKIP() << "a steady state: release build only";
  // The channel of the normal-depth test: 1 m2/s in over its 2 m width.
  const double q = 1.0;
  const double n = 0.03;
  const double slope = 1e-3;
  const double normal = std::pow(q * n / std::sqrt(slope), 0.6);
  test::SchemeRun run(100, 1, 2.0, 2.0);
  run.set_friction(n);
  const double length = run.nx * run.dx;
  run.set_all([&](double x, double, double& z, double& h) {
    z = slope * (length - x);
    h = 1.1 * normal;
  });
  for (std::int32_t j = 1; j <= run.ny; ++j) {
    run.model.impose_weak_condition_2d_fv(2, j + 1, 1, 3, q);
    run.model.impose_weak_condition_2d_fv(run.nx + 2, j + 1, 1, 5, 0.0);
  }
  // Across the middle: the border between rectangle cells 49 and 50
  // (global 50 and 51).
  test::TempDir dir;
  write_text_file(dir.file("section"), "1\n1\n51 2 2\n");
  CONVERGENCE_BORDERS_2D holder;
  read_convergence_borders_2d(holder, dir.file("section"), run.model);
  ASSERT_EQ(holder.sections.at(0).count, 1);
  run.start();
  run.model.end_time = 3000.0;
  const double inflow = q * run.ny * run.dy;
  const STACK& h = holder.sections[0].history;
  run.step();
  push_convergence_borders_2d_fv(holder, run.model.current_time);
  // The channel starts at rest: the section sees another discharge first.
  EXPECT_LT(std::abs(h.current()->value), 0.5 * inflow);
  std::int32_t steady_steps = 0;
  while (run.model.end_time - run.model.current_time > 1e-12) {
    run.step();
    push_convergence_borders_2d_fv(holder, run.model.current_time);
    // Stores less than 5 s apart replace the newest entry, key and value.
    ASSERT_EQ(h.count(), 1);
    ASSERT_EQ(h.current()->key, run.model.current_time);
    if (run.model.current_time < 2000.0) continue;
    ++steady_steps;
    ASSERT_NEAR(h.current()->value, inflow, 0.01 * inflow) << run.model.current_time;
  }
  EXPECT_GT(steady_steps, 100);
}

TEST(ConvergenceBorders2D, TheRunPushesEverySectionAfterEachStep) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  // The dam break of the loop's tests: 2 m on the left half, 0.5 m on the
  // right; a section across its middle, one across its left end (walls).
  test::RunFolder2D folder(8, 5, 1.0, 1.0);
  folder.dam_break(2.0, 0.5);
  test::RunOptions2D options;
  options.end_time = 1.0;
  folder.options(options);
  const std::unique_ptr<MODEL_2D_FV> m = folder.set_up();
  write_text_file(folder.dir / "sections", "2\n5\n6 2 2\n6 3 2\n6 4 2\n6 5 2\n6 6 2\n1\n2 4 2\n");
  m->convergence_borders = std::make_unique<CONVERGENCE_BORDERS_2D>();
  read_convergence_borders_2d(*m->convergence_borders, folder.dir / "sections", *m);
  // The middle section keeps every store (step 0), the wall's as read.
  INTEGRATED_BORDER_NORMAL_DISCHARGE& middle = m->convergence_borders->sections[0];
  const INTEGRATED_BORDER_NORMAL_DISCHARGE& wall = m->convergence_borders->sections[1];
  set_window_integrated_border_normal_discharge(middle, 900.0, 0.0);
  ASSERT_EQ(middle.count, 5);
  ASSERT_EQ(wall.count, 1);
  m->run_simul();
  ASSERT_GT(m->iteration, 10);
  // One entry a step after the first, keyed by the time the step reached;
  // the newest is the last step's discharge, at the end time.
  ASSERT_EQ(middle.history.count(), m->iteration + 1);
  EXPECT_EQ(middle.history.current()->key, 1.0);
  EXPECT_EQ(middle.history.current()->value, middle.integrated_discharge());
  const STACK_VALUE* e = middle.history.current()->next;
  EXPECT_EQ(e->key, 0.0);
  for (std::int32_t k = 1; k < middle.history.count(); ++k, e = e->next) {
    EXPECT_GT(e->next->key, e->key);
  }
  // Water runs right through the middle; no mass through a wall, whose
  // stores less than 5 s apart replace one another.
  EXPECT_GT(middle.history.current()->value, 5.0);
  EXPECT_EQ(wall.history.count(), 1);
  EXPECT_EQ(wall.history.current()->key, 1.0);
  EXPECT_EQ(wall.history.current()->value, 0.0);

  // A driver's steps push too.
  const std::unique_ptr<MODEL_2D_FV> driven = folder.set_up();
  driven->convergence_borders = std::make_unique<CONVERGENCE_BORDERS_2D>();
  read_convergence_borders_2d(*driven->convergence_borders, folder.dir / "sections", *driven);
  INTEGRATED_BORDER_NORMAL_DISCHARGE& first = driven->convergence_borders->sections[0];
  set_window_integrated_border_normal_discharge(first, 900.0, 0.0);
  driven->prepare_time_loop();
  for (int k = 0; k < 3; ++k) driven->advance_one_time_step();
  EXPECT_EQ(first.history.count(), 4);
  EXPECT_EQ(first.history.current()->key, driven->current_time);

  // The sections name borders: they go with them.
  m->release_model_2d_fv();
  EXPECT_EQ(m->convergence_borders, nullptr);
}

}  // namespace
}  // namespace vorozo
