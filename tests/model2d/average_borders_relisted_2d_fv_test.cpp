// A border averaged for a section, the model's lists then made afresh and
// the sections read again: the border is averaged again, listed once, and
// its section sees the discharge through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/console.hpp"
#include "core/text_file.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/convergence_borders_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"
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
  BORDER_FV_2D* const middle = run.cell(5, 1).left_border;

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

}  // namespace
}  // namespace vorozo::relisted_average_tests
