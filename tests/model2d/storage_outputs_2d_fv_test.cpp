// The water stored on the grid, one line per call, and the largest depth
// of each cell as a grid array: which cells count, which hold 0, when the
// file starts anew, and both followed over a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "model2d/support/run_support.hpp"
#include "results/results_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// The (time, volume) lines of a stored-volume file.
std::vector<std::pair<double, double>> volume_lines(const std::string& path) {
  std::vector<std::pair<double, double>> lines;
  ftn::ListReader file = ftn::ListReader::from_file(path);
  double t = 0.0;
  double v = 0.0;
  while (file.read(t, v)) lines.emplace_back(t, v);
  return lines;
}

// 4 x 3 computed cells of 2 m x 3 m inside the ring; with `risk`, the nodes
// carry the largest depth.
void storage_model(MODEL_2D_FV& m, bool risk) {
  m.extra_values_flag = risk ? 1 : 0;
  const std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(6, 5, 2.0, 3.0);
  test::build_model_2d_fv(m, *mask);
  m.fill_lists_2d_fv();
}

TEST(StorageOutputs2DFV, StoredVolumeLines) {
  test::TempDir dir;
  MODEL_2D_FV m;
  storage_model(m, false);
  m.input_directory = dir.path();
  ASSERT_EQ(m.all_nodes.size(), 12u);
  // Depths on multiples of 1/8, so that every sum is exact in any order:
  // the current level counts, not the start one.
  for (std::size_t k = 0; k < 12; ++k) {
    m.all_nodes[k]->unknowns()[1].estimation = 0.125 * static_cast<double>(k + 1);
    m.all_nodes[k]->unknowns()[1].previous_value = 100.0;
  }
  // An inactive cell adds nothing, whatever its depth; a cut cell's own
  // area counts only when cut cells are in use.
  m.all_nodes[2]->active = false;
  m.all_nodes[4]->open_area = 1.5;
  const auto expected = [&](bool own_areas) {
    double v = 0.0;
    for (std::size_t k = 0; k < 12; ++k) {
      if (k == 2) continue;
      const double area = own_areas ? m.all_nodes[k]->open_area : 6.0;
      v += m.all_nodes[k]->unknowns()[1].estimation * area;
    }
    return v;
  };
  const std::string path = dir / "storagevolume.txt";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Call {
    double time;
    bool own_areas;
    std::size_t lines;  // in the file after the call
  };
  const Call calls[] = {{0.0, false, 1}, {2.5, false, 2}, {7.0, true, 3}, {nan, false, 4}};
  for (const Call& c : calls) {
    m.current_time = c.time;
    m.cutcell_in_use = c.own_areas;
    m.write_storage_volume_2d_fv();
    const auto lines = volume_lines(path);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.back().second, expected(c.own_areas));
    // Two reals as gfortran writes them list-directed.
    const std::string text = test::read_file(path);
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last, ftn::list_record(c.time, expected(c.own_areas)) + "\n");
  }
  EXPECT_EQ(volume_lines(path)[1].first, 2.5);
  // A second run from time 0 starts the file again.
  m.current_time = 0.0;
  m.write_storage_volume_2d_fv();
  EXPECT_EQ(volume_lines(path).size(), 1u);

  m.input_directory = dir / "missing";
  try {
    m.write_storage_volume_2d_fv();
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("storagevolume.txt"), std::string::npos) << e.what();
  }
}

TEST(StorageOutputs2DFV, LargestDepthArray) {
  test::TempDir dir;
  MODEL_2D_FV m;
  storage_model(m, true);
  m.simulation_stem = dir / "sim";
  // A locked cell leaves the computed cells: 0 in the file, though it held
  // water; so does every cell without a node.
  m.all_nodes[5]->locked = true;
  m.fill_lists_2d_fv();
  ASSERT_EQ(m.computed_nodes.count, 11);
  for (std::size_t k = 0; k < 12; ++k)
    m.all_nodes[k]->risk_values()[0] = 0.5 + static_cast<double>(k);
  m.write_risk_2d_fv();

  QUOR_REAL_2D back;
  back.read_file_array(dir / "sim.riskH");
  EXPECT_EQ(back.nbx, 6);
  EXPECT_EQ(back.nby, 5);
  EXPECT_EQ(back.dx, 2.0);
  EXPECT_EQ(back.dy, 3.0);
  for (std::int32_t j = 1; j <= 5; ++j) {
    for (std::int32_t i = 1; i <= 6; ++i) {
      SCOPED_TRACE(testing::Message() << "cell " << i << ", " << j);
      const std::int32_t n = m.node_at_ij_2d_fv(i, j);
      const float expected = n < 1 || n == 6 ? 0.0F : static_cast<float>(0.5 + (n - 1));
      EXPECT_EQ(back.value(i, j), expected);
    }
  }

  m.simulation_stem = dir / "missing/sim";
  EXPECT_THROW(m.write_risk_2d_fv(), IoError);
  // Nodes without the largest depth: an error, not a file of zeros.
  MODEL_2D_FV plain;
  storage_model(plain, false);
  plain.simulation_stem = dir / "plain";
  EXPECT_THROW(plain.write_risk_2d_fv(), ArgumentError);
  EXPECT_THROW(plain.track_maximum_depth_2d_fv(), ArgumentError);
}

TEST(StorageOutputs2DFV, ARunsVolumesAndLargestDepths) {
  RecordingConsole quiet;
  ScopedConsole scoped(quiet);
  // A run writing every step, and its twin stepped by a driver that
  // measures the model's own volume before each step and at the end.
  test::RunOptions2D o;
  o.end_time = 3.0;
  o.write_type = 1;
  o.write_frequency = 1.0;
  const auto folder_of = [&] {
    auto f = std::make_unique<test::RunFolder2D>(12, 6, 1.0, 1.0);
    f->dam_break(2.0, 0.5);
    f->options(o);
    return f;
  };
  const auto run_folder = folder_of();
  const std::unique_ptr<MODEL_2D_FV> run = run_folder->set_up();
  ASSERT_EQ(run->extra_values_flag, 1);
  run->run_simul();

  const auto twin_folder = folder_of();
  const std::unique_ptr<MODEL_2D_FV> twin = twin_folder->set_up();
  ASSERT_EQ(twin->unknown_count, 4);
  std::vector<double> volumes;
  std::vector<std::vector<UNKNOWNS_NODE>> states;
  const auto model_volume = [&] {
    double v = 0.0;
    for (const NODE_2D_FV* node : twin->all_nodes) {
      v += node->unknowns()[1].previous_value * node->open_area;
    }
    volumes.push_back(v);
    const std::span<UNKNOWNS_NODE> u = twin->node_unknowns();
    states.emplace_back(u.begin(), u.end());
  };
  twin->prepare_time_loop();
  while (twin->end_time - twin->current_time > 1e-12) {
    model_volume();
    twin->advance_one_time_step();
  }
  model_volume();
  ASSERT_EQ(twin->iteration, run->iteration);

  // One line per stored step, the final state included.
  const auto lines = volume_lines(run_folder->dir / "storagevolume.txt");
  ASSERT_EQ(lines.size(), volumes.size());
  ASSERT_GT(lines.size(), 5u);
  QUOR_RESULTS back;
  back.set_stem(run_folder->dir / "bloc1");
  ASSERT_EQ(back.get_nb_steps_quor_results(), static_cast<std::int32_t>(lines.size()));
  const std::size_t cells = 14 * 8;
  std::vector<float> largest(cells, 0.0F);
  for (std::size_t s = 0; s < lines.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_NEAR(lines[s].second, volumes[s], 1e-12 * volumes[s]);
    // Walls all round: the box keeps its water.
    EXPECT_NEAR(lines[s].second, lines[0].second, 1e-12 * lines[0].second);
    // The 4-byte depths stored hold the same volume to their precision.
    back.read_step_header_quor_results(static_cast<std::int32_t>(s + 1));
    EXPECT_EQ(back.step_record.time, lines[s].first);
    std::vector<float> h(cells);
    std::vector<float> qx(cells);
    std::vector<float> qy(cells);
    back.read_depth_and_discharges(1, h, qx, qy);
    // The twin's state at that time, rounded to 4 bytes at wet cells, 0
    // elsewhere.
    for (std::size_t k = 0; k < twin->all_nodes.size(); ++k) {
      const NODE_2D_FV& node = *twin->all_nodes[k];
      const std::size_t c = static_cast<std::size_t>((node.index_j - 1) * 14 + (node.index_i - 1));
      const UNKNOWNS_NODE* u = &states[s][k * 4];
      const bool wet = u[1].previous_value > 1e-5;
      EXPECT_EQ(h[c], wet ? static_cast<float>(u[1].previous_value) : 0.0F);
      EXPECT_EQ(qx[c], wet ? static_cast<float>(u[2].previous_value) : 0.0F);
      EXPECT_EQ(qy[c], wet ? static_cast<float>(u[3].previous_value) : 0.0F);
    }
    double stored = 0.0;
    for (std::size_t c = 0; c < cells; ++c) {
      stored += static_cast<double>(h[c]);
      largest[c] = std::max(largest[c], h[c]);
    }
    EXPECT_NEAR(stored, lines[s].second, 1e-6 * lines[s].second);
  }
  EXPECT_NEAR(lines.back().first, 3.0, 1e-12);

  // The largest depth of each cell over the steps, the initial state
  // included, where the results keep the cell (deeper than 1e-5 m).
  QUOR_REAL_2D risk;
  risk.read_file_array(run_folder->stem() + ".riskH");
  for (std::int32_t j = 1; j <= 8; ++j) {
    for (std::int32_t i = 1; i <= 14; ++i) {
      const float r = risk.value(i, j);
      const float l = largest[static_cast<std::size_t>((j - 1) * 14 + (i - 1))];
      if (r > 1e-5F) {
        EXPECT_EQ(r, l) << "cell " << i << ", " << j;
      }
    }
  }
  EXPECT_EQ(risk.value(1, 1), 0.0F);   // no node
  EXPECT_GT(risk.value(13, 4), 0.5F);  // the right half rose
}

}  // namespace
}  // namespace vorozo
