// A run that stops once its flow is steady: a sloshing basin with Manning
// friction watched by a global set from a definition file stops at the
// first test after the mean change of one result step fell below the
// tolerance, which the test finds from the result steps written; run2d
// given the same definition file stops at the same step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/process.hpp"
#include "core/text_file.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "model2d/global_convergence_file_2d_fv.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/run_support.hpp"
#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// 20 x 10 computed cells of 0.5 m: a closed basin, flat bed, its water
// tilted along x, Manning's n of 0.05.
constexpr std::int32_t kBasinX = 20;
constexpr std::int32_t kBasinY = 10;
constexpr double kBasinCell = 0.5;
constexpr double kBasinEnd = 900.0;
constexpr double kBasinInterval = 20.0;
constexpr double kBasinTolerance = 2e-4;
// The watched cells: computed columns 3 to 18 and rows 2 to 9.
constexpr std::int32_t kWatchedFirstI = 3, kWatchedLastI = 18;
constexpr std::int32_t kWatchedFirstJ = 2, kWatchedLastJ = 9;

void basin_folder(const test::RunFolder2D& f) {
  test::RunOptions2D o;
  o.end_time = kBasinEnd;
  o.write_frequency = 1.0;
  o.write_type = 2;
  f.options(o);
  f.mask();
  f.array(".top", [](std::int32_t, std::int32_t) { return 0.0F; });
  f.array(".hbin", [](std::int32_t i, std::int32_t) {
    return static_cast<float>(0.3 + 0.03 * (i - 10.5) / 10.0);
  });
  f.array(".nbin", [](std::int32_t, std::int32_t) { return 0.05F; });
}

// The vector file, translated by (1000, 2000): zone 1 outlines the watched
// cells (their centres inside, by a quarter of a cell), zone 2, ignored,
// the whole basin. Then the definition file naming it.
constexpr const char* kBasinProperties =
    "0,1,0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "'...',5,0,0,#FALSE#,#FALSE#,'arial',10,0,#FALSE#\n#TRUE#\n";

void basin_watch_files(const std::string& folder) {
  const double tx = 1000.0, ty = 2000.0;
  // Grid column of computed column i is i + 1: its centre is at i * 0.5 + 0.25.
  const auto edge = [](std::int32_t i, double side) { return (i + 0.5 + side) * kBasinCell; };
  const double x1 = edge(kWatchedFirstI, -0.25) + tx, x2 = edge(kWatchedLastI, 0.25) + tx;
  const double y1 = edge(kWatchedFirstJ, -0.25) + ty, y2 = edge(kWatchedLastJ, 0.25) + ty;
  std::ostringstream v;
  v.precision(17);
  v << tx << " " << ty << "\n2\nwatched\n1\noutline\n4\n"
    << x1 << " " << y1 << "\n"
    << x2 << " " << y1 << "\n"
    << x2 << " " << y2 << "\n"
    << x1 << " " << y2 << "\n"
    << kBasinProperties << "ignored\n1\nall\n4\n"
    << tx << " " << ty << "\n"
    << tx + 11 << " " << ty << "\n"
    << tx + 11 << " " << ty + 6 << "\n"
    << tx << " " << ty + 6 << "\n"
    << kBasinProperties;
  write_text_file(folder + "/basin.vec", v.str());
  std::ostringstream d;
  d.precision(17);
  d << "basin.vec\n" << kBasinInterval << "\n1\n" << kBasinTolerance << "\n";
  write_text_file(folder + "/watch.def", d.str());
}

struct HistoryLine {
  double time;
  double mean_change;
};

std::vector<HistoryLine> basin_history(const std::string& path) {
  std::istringstream in(test::read_file(path));
  std::vector<HistoryLine> lines;
  HistoryLine l{};
  while (in >> l.time >> l.mean_change) lines.push_back(l);
  return lines;
}

TEST(ConvergenceRun2D, SloshingBasinStopsAtTheFirstTestBelowTheTolerance) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  test::RunFolder2D folder(kBasinX, kBasinY, kBasinCell, kBasinCell);
  basin_folder(folder);
  test::TempDir here;
  basin_watch_files(here.path());
  std::vector<HistoryLine> history;
  double stop_time = 0.0;
  std::int32_t stop_iteration = 0;
  {
    test::WorkingDirectory cd(here.path());
    const std::unique_ptr<MODEL_2D_FV> m = folder.set_up();
    read_global_convergence_2d_fv(*m, "watch.def");
    ASSERT_EQ(m->global_convergence->nb_nodes,
              (kWatchedLastI - kWatchedFirstI + 1) * (kWatchedLastJ - kWatchedFirstJ + 1));
    m->run_simul();
    stop_time = m->current_time;
    stop_iteration = m->iteration;
    EXPECT_TRUE(m->global_convergence->converged);
    history = basin_history(here / "node_convergence_global");
  }
  ASSERT_LT(stop_time, kBasinEnd - 100.0) << "the basin did not settle before its end";
  ASSERT_GE(history.size(), 3u);

  // The mean change of each result step over the one before, from the
  // depths written (the bed is flat: the level changes as the depth).
  QUOR_RESULTS back;
  back.set_stem(folder.dir / "bloc1");
  const std::int32_t steps = back.get_nb_steps_quor_results();
  const std::int32_t nbx = kBasinX + 2, nby = kBasinY + 2;
  std::vector<float> h(nbx * nby), qx(nbx * nby), qy(nbx * nby), before;
  std::vector<double> times, changes;
  for (std::int32_t n = 1; n <= steps; ++n) {
    back.read_step_depth_and_discharges(n, 1, nbx, nby, h, qx, qy);
    times.push_back(back.step_record.time);
    if (n > 1) {
      double sum = 0.0;
      for (std::int32_t j = kWatchedFirstJ + 1; j <= kWatchedLastJ + 1; ++j) {
        for (std::int32_t i = kWatchedFirstI + 1; i <= kWatchedLastI + 1; ++i) {
          const std::size_t k = static_cast<std::size_t>((i - 1) + (j - 1) * nbx);
          sum += std::abs(static_cast<double>(h[k]) - before[k]);
        }
      }
      changes.push_back(sum / (kBasinX * kBasinY));
    } else {
      changes.push_back(0.0);
    }
    before = h;
  }
  // Step `steps` is the last state, written at the stop; the tests came
  // on the passes after the steps before it.
  EXPECT_EQ(times.back(), stop_time);
  const std::size_t tests = history.size() - 1;  // the first line is the window's start
  ASSERT_LE(tests + 2, static_cast<std::size_t>(steps));
  const std::size_t first = steps - 1 - tests;  // index of the first tested step
  // The first test one interval after the start: the step before it is not
  // past the interval.
  EXPECT_GT(history[1].time, kBasinInterval);
  EXPECT_LE(times[first - 1], kBasinInterval);
  for (std::size_t t = 0; t < tests; ++t) {
    const double written = history[t + 1].mean_change;
    const double from_results = changes[first + t];
    EXPECT_NEAR(written, from_results, 2e-6) << "test " << t + 1 << " at " << history[t + 1].time;
    EXPECT_GT(history[t + 1].time, times[first + t]);
    EXPECT_LT(history[t + 1].time, times[first + t + 1] + 0.005);
    if (t + 1 < tests) {
      EXPECT_GE(from_results, kBasinTolerance) << "test " << t + 1;
    } else {
      EXPECT_LT(from_results, kBasinTolerance);
    }
  }
  EXPECT_NEAR(history.back().time, stop_time, 0.005);

  // run2d given the same definition file, in a current directory of its own.
  const std::string program = test::run2d_program();
  ASSERT_FALSE(program.empty()) << "examples/run2d is not built (target run2d)";
  test::RunFolder2D again(kBasinX, kBasinY, kBasinCell, kBasinCell);
  basin_folder(again);
  test::TempDir there;
  basin_watch_files(there.path());
  {
    test::WorkingDirectory cd(there.path());
    const ProgramResult r = run_program({program, again.stem(), "watch.def"});
    ASSERT_EQ(r.exit_status, 0) << r.output;
  }
  EXPECT_EQ(test::read_file(there / "node_convergence_global"),
            test::read_file(here / "node_convergence_global"));
  QUOR_RESULTS driven;
  driven.set_stem(again.dir / "bloc1");
  ASSERT_EQ(driven.get_nb_steps_quor_results(), steps);
  driven.read_step_header_quor_results(steps);
  EXPECT_EQ(driven.step_record.time, stop_time);
  EXPECT_EQ(driven.step_record.step_number, stop_iteration);
}

}  // namespace
}  // namespace vorozo
