// A border averaged for a section, the model's lists then made afresh and
// the sections read again: the border is averaged again, listed once, and
// its section sees the discharge through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/text_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/convergence_borders_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/run_support.hpp"
#include "model2d/support/scheme_support.hpp"
#include "support/test_support.hpp"

namespace vorozo::relisted_average_tests {
namespace {

TEST(AverageBordersRelisted2DFV, ASectionReadAfterTheListsAreMadeAgainIsAveraged) {
  RecordingConsole quiet;
  const ScopedConsole scoped(quiet);
  // A dam break along a row of 8 cells; the section is the left border of
  // rectangle cell 5 (global 6), where the water runs right.
  test::SchemeRun run(8, 1, 1.0, 1.0);
  run.set_all([](double x, double, double& z, double& h) {
    z = 0.0;
    h = x < 4.0 ? 2.0 : 0.5;
  });
  test::TempDir dir;
  write_text_file(dir.file("section"), "1\n1\n6 2 2\n");
  BORDER_FV_2D* const middle = run.cell(5, 1).left_border();

  CONVERGENCE_BORDERS_2D first;
  read_convergence_borders_2d(first, dir.file("section"), run.model);
  ASSERT_EQ(run.model.average_borders.count, 1);
  ASSERT_EQ(run.model.average_borders(1), middle);

  // The lists made again, as a set-up run again makes them, drop it.
  run.model.init_lists_2d_fv();
  run.model.fill_lists_2d_fv();
  EXPECT_EQ(run.model.average_borders.count, 0);
  EXPECT_EQ(middle->average_index, 0);

  // Read twice: listed once.
  CONVERGENCE_BORDERS_2D again;
  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    read_convergence_borders_2d(again, dir.file("section"), run.model);
    ASSERT_EQ(again.sections.at(0).count, 1);
    ASSERT_EQ(run.model.average_borders.count, 1);
    EXPECT_EQ(run.model.average_borders(1), middle);
    EXPECT_EQ(middle->average_index, 1);
  }

  run.start();
  run.step();
  // Water crosses the section from the first step: its stages' fluxes
  // are summed on the border.
  const double q = again.sections[0].integrated_discharge();
  EXPECT_GT(q, 0.1);
  EXPECT_EQ(q, middle->flux_sums()[0]);
}

// A model set up from its folder, a section read across its dam break and
// five steps run: the section's discharges and its borders' sums.
std::vector<double> section_sums(MODEL_2D_FV& model, const std::string& file) {
  CONVERGENCE_BORDERS_2D sections;
  read_convergence_borders_2d(sections, file, model);
  EXPECT_EQ(model.average_borders.count, 3);
  model.initialise_firststep_mesh_gen();
  model.end_time = 1e30;
  std::vector<double> sums;
  for (int k = 0; k < 5; ++k) {
    model.compute_dt();
    model.iterate_onlyone_step_2d_fv();
    model.current_time += model.dt;
    sums.push_back(sections.sections.at(0).integrated_discharge());
  }
  for (BORDER_FV_2D* border : model.average_borders.in_use()) {
    for (const double v : border->flux_sums()) sums.push_back(v);
  }
  return sums;
}

TEST(AverageBordersRelisted2DFV, ASecondSetUpOfTheModelSumsTheSectionAsTheFirst) {
  RecordingConsole quiet;
  const ScopedConsole scoped(quiet);
  test::RunFolder2D folder(8, 3, 1.0, 1.0);
  folder.dam_break(2.0, 0.5);
  folder.options({});
  // Across the box between its cells 5 and 6 (global 6 and 7).
  write_text_file(folder.dir / "section", "1\n3\n7 2 2\n7 3 2\n7 4 2\n");
  const std::unique_ptr<MODEL_2D_FV> m = folder.set_up();
  const std::vector<double> first = section_sums(*m, folder.dir / "section");
  ASSERT_GT(first.at(4), 0.1);
  // The same model set up again from its folder, and the section read again.
  m->current_time = 0.0;
  m->iteration = 0;
  m->init_simul();
  const std::vector<double> second = section_sums(*m, folder.dir / "section");
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace vorozo::relisted_average_tests
