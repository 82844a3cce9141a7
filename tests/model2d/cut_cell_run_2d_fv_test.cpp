// A cut-cell simulation run end to end by examples/run2d from its files: a
// lake around an island cut from polygons (cut cells kept whole and small
// ones merged, or left out), stepped a thousand times, read back from the
// results it wrote and from its stored volumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/process.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/run_support.hpp"
#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr std::int32_t kSteps = 1000;

// The run's options: kSteps steps at most, well before the end time, a
// result every 2 s in 8-byte reals; merging as asked.
test::IslandLake lake_folder(std::int8_t merge, const std::function<double(double, double)>& bed,
                             const std::function<double(double, double)>& level) {
  return test::IslandLake(1.0, bed, level, [merge](MODEL_2D_FV& m) {
    m.max_iterations = kSteps;
    m.end_time = 1e6;
    m.write_type = 2;
    m.write_frequency = 2.0;
    m.precision = 8;
    m.cutcell_merge = merge;
  });
}

void run(const test::IslandLake& lake) {
  const std::string program = test::run2d_program();
  ASSERT_FALSE(program.empty()) << "examples/run2d is not built (target run2d)";
  const ProgramResult r = run_program({program, lake.stem()});
  ASSERT_EQ(r.exit_status, 0) << r.output;
}

// Stored step n of the run (-1: the last): its iteration, then every
// stored cell's depth and discharges at grid cell (i, j).
struct StoredStep {
  std::int32_t iteration = 0;
  std::vector<std::array<double, 5>> cells;  // i, j, h, qx, qy
};

StoredStep stored_step(const test::IslandLake& lake, std::int32_t n = -1) {
  StoredStep s;
  QUOR_RESULTS set;
  set.set_stem(lake.dir / "bloc1");
  const std::int32_t steps = set.get_nb_steps_quor_results();
  if (steps < 1) return s;
  if (n < 0) n = steps;
  set.read_step_header_quor_results(n);
  s.iteration = set.step_record.step_number;
  QUOR_RESULT_BLOCK& block = set.block(1);
  block.read_sparse_index_quor_result_block();
  block.read_step_quor_result_block(results::select_depth);
  const DenseArray<double> h = block.field_4;
  block.read_step_quor_result_block(results::select_discharges);
  for (std::int32_t j = 1; j <= test::kIslandCellsY + 2; ++j) {
    for (std::int32_t i = 1; i <= test::kIslandCellsX + 2; ++i) {
      if (h(i, j) == 0.0) continue;
      s.cells.push_back({double(i), double(j), h(i, j), block.field_4(i, j), block.field_5(i, j)});
    }
  }
  return s;
}

TEST(CutCellRun2D, ALakeAtRestAroundAnIslandStaysAtRestThroughTheDriver) {
  for (const std::int8_t merge : {1, 0}) {
    SCOPED_TRACE(merge == 1 ? "small cut cells merged" : "small cut cells left out");
    // A bed rising towards the island, on multiples of 2^-8 so that the
    // 4-byte inputs give the level 2 exactly.
    const auto bed = [](double x, double y) {
      return std::round(256.0 * (0.05 * x + 0.02 * y)) / 256.0;
    };
    const test::IslandLake lake = lake_folder(merge, bed, [](double, double) { return 2.0; });
    run(lake);
    QUOR_REAL_2D topography;
    topography.read_file_array(lake.dir / "bloc1.topini");
    const StoredStep s = stored_step(lake);
    EXPECT_EQ(s.iteration, kSteps);
    ASSERT_GT(s.cells.size(), 80U);
    double eta_error = 0.0, q_largest = 0.0;
    for (const auto& [i, j, h, qx, qy] : s.cells) {
      const auto z = static_cast<double>(
          topography.value(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)));
      eta_error = std::max(eta_error, std::abs(z + h - 2.0));
      q_largest = std::max({q_largest, std::abs(qx), std::abs(qy)});
    }
    EXPECT_LE(eta_error, 1e-12);
    EXPECT_LE(q_largest, 1e-12);
  }
}

// Time and volume of each line of "storagevolume.txt".
std::vector<std::pair<double, double>> stored_volumes(const test::IslandLake& lake) {
  std::istringstream in(test::read_file(lake.dir / "storagevolume.txt"));
  std::vector<std::pair<double, double>> lines;
  double t = 0.0, v = 0.0;
  while (in >> t >> v) lines.emplace_back(t, v);
  return lines;
}

TEST(CutCellRun2D, AClosedCutBasinKeepsItsVolumeThroughTheDriver) {
  for (const std::int8_t merge : {1, 0}) {
    SCOPED_TRACE(merge == 1 ? "small cut cells merged" : "small cut cells left out");
    const test::IslandLake lake = lake_folder(
        merge, [](double, double) { return 0.0; },
        [](double x, double y) { return 1.0 + 0.2 * std::sin(0.5 * x) * std::cos(0.7 * y); });
    run(lake);
    const std::vector<std::pair<double, double>> volumes = stored_volumes(lake);
    ASSERT_GE(volumes.size(), 3U);
    EXPECT_EQ(volumes.front().first, 0.0);
    EXPECT_GT(volumes.back().first, 10.0);
    const double v0 = volumes.front().second;
    ASSERT_GT(v0, 50.0);
    double worst = 0.0;
    for (const auto& [t, v] : volumes) worst = std::max(worst, std::abs(v - v0));
    EXPECT_LE(worst, 1e-13 * v0);
    // The water moved: the last depths are not the first.
    const StoredStep first = stored_step(lake, 1);
    const StoredStep last = stored_step(lake);
    EXPECT_EQ(last.iteration, kSteps);
    ASSERT_EQ(first.cells.size(), last.cells.size());
    double moved = 0.0;
    for (std::size_t k = 0; k < first.cells.size(); ++k) {
      moved = std::max(moved, std::abs(last.cells[k][2] - first.cells[k][2]));
    }
    EXPECT_GT(moved, 0.05);
  }
}

}  // namespace
}  // namespace vorozo
