// Uniform flow down a straight channel whose banks the cut-cell mesher cuts
// from a polygon, along the grid or across it: the discharge along the
// channel is the same at every cross section, the small cells the banks
// leave merged into their neighbours or left out (their neighbours' sides
// reaching on through them either way).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/grid_header.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/side_faces_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/run_support.hpp"
#include "model2d/support/scheme_support.hpp"
#include "parameters/param_set.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

constexpr double kSlope = 1e-3;
constexpr double kManning = 0.03;
constexpr double kDepth = 0.5;
constexpr std::int32_t kLength = 40;  // cells along x between the two ends

// The open share of grid row j (spanning [j - 1, j]) between heights a < b.
double row_share(std::int32_t j, double a, double b) {
  return std::max(0.0, std::min<double>(b, j) - std::max<double>(a, j - 1));
}

// A channel from the left edge of the grid to its right edge, rising `rise`
// cells over its kLength, `width` wide along y, its lower bank at height
// `bank` on the left edge. Its inflow on the left edge gives each row the
// uniform flow's unit discharge times the row's open share (a small row's
// share going to the row it is merged with, or lost when small rows are
// left out); the depth of uniform flow is held on the right edge.
struct Channel {
  test::TempDir dir;
  std::int32_t rise;
  double bank, width;
  double cos_a, sin_a;
  std::int32_t nbx, nby;  // the grid, the ring of inactive cells included
  double q;               // the unit discharge of uniform flow
  double inflow = 0.0;    // the discharge the conditions bring in
  std::int8_t merge;

  std::string stem() const { return dir / "sim"; }
  // Grid cell (i, j) spans [i - 1, i] x [j - 1, j]; the inflow edge is x = 1.
  double lower_bank(double x) const { return bank + rise * (x - 1.0) / kLength; }

  Channel(std::int32_t rise_cells, double bank_at, double width_y, std::int8_t merge_small)
      : rise(rise_cells), bank(bank_at), width(width_y), merge(merge_small) {
    const double a = std::atan2(static_cast<double>(rise), static_cast<double>(kLength));
    cos_a = std::cos(a);
    sin_a = std::sin(a);
    nbx = kLength + 2;
    nby = static_cast<std::int32_t>(std::ceil(bank + rise + width)) + 2;
    q = std::pow(kDepth, 5.0 / 3.0) * std::sqrt(kSlope) / kManning;
    write(
        "nap", [](double, double) { return 1.0; }, 0.0F);
    write(
        "top", [&](double x, double y) { return bed(x, y); }, -1.0F);
    write(
        "hbin", [](double, double) { return kDepth; }, 0.0F);
    write(
        "qxbin", [&](double, double) { return q * cos_a; }, 0.0F);
    write(
        "qybin", [&](double, double) { return q * sin_a; }, 0.0F);
    write(
        "nbin", [](double, double) { return kManning; }, 0.0F);
    auto outline = test::island_ring({{1.0, lower_bank(1.0)},
                                      {1.0 + kLength, lower_bank(1.0 + kLength)},
                                      {1.0 + kLength, lower_bank(1.0 + kLength) + width},
                                      {1.0, lower_bank(1.0) + width}});
    auto zone = std::make_shared<ZONE>();
    zone->vectors.add_to_list_of_vector(outline);
    ZONES zones;
    zones.zones.add_to_list_of_zone(zone);
    zones.write_zones(dir / "cutcell.vec");
    constexpr double kSmall = 0.3;  // the minimum porosity
    std::vector<double> shares;
    const auto first_row = static_cast<std::int32_t>(std::floor(bank)) + 1;
    const auto last_row = static_cast<std::int32_t>(std::ceil(bank + width));
    for (std::int32_t j = first_row; j <= last_row; ++j) {
      shares.push_back(row_share(j, bank, bank + width));
    }
    for (const std::size_t k : {std::size_t{0}, shares.size() - 1}) {
      if (shares[k] >= kSmall) continue;
      const std::size_t host = k == 0 ? 1 : k - 1;
      if (merge != 0) shares[host] += shares[k];
      shares[k] = 0.0;
    }
    std::string cl;
    std::int32_t records = 0;
    char line[160];
    for (std::size_t k = 0; k < shares.size(); ++k) {
      if (shares[k] == 0.0) continue;
      const auto j = first_row + static_cast<std::int32_t>(k);
      // A condition opens its border to the full cell side: the value
      // carries the row's share.
      std::snprintf(line, sizeof line, "2 %d 1 3 %.17g\n2 %d 1 32 %.17g\n%d %d 1 1 %.17g\n", j,
                    shares[k] * q * cos_a, j, shares[k] * q * sin_a, nbx, j + rise, kDepth);
      cl += line;
      records += 3;
      inflow += shares[k] * q * cos_a;
    }
    write_text_file(stem() + ".cl", std::to_string(records) + "\n" + cl);
    MODEL_2D_FV defaults;
    defaults.simulation_stem = dir / "options";
    defaults.default_parameters_2d_fv();
    defaults.cutcell_node_method = 2;
    defaults.cutcell_border_method = 0;
    defaults.minimum_porosity = kSmall;
    defaults.cutcell_merge = merge;
    DYNAMIC_LIST_OF_GROUP set;
    defaults.parameters_catalogue_2d_fv(set);
    std::filesystem::rename(dir / "options.param.default", stem() + ".param");
  }
  double bed(double x, double y) const { return 1.0 - kSlope * (x * cos_a + y * sin_a); }
  void write(const std::string& extension, const std::function<double(double, double)>& f,
             float ring) const {
    HEADER_QUOR_GENERIC h;
    h.nbx = nbx;
    h.nby = nby;
    h.dx = 1.0;
    h.dy = 1.0;
    QUOR_REAL_2D a;
    a.init_real_2d(h);
    for (std::int32_t j = 1; j <= nby; ++j) {
      for (std::int32_t i = 1; i <= nbx; ++i) {
        const bool inside = i > 1 && j > 1 && i < nbx && j < nby;
        a.value(i, j) = inside ? static_cast<float>(f(i - 0.5, j - 0.5)) : ring;
      }
    }
    a.write_file_array(stem() + "." + extension);
  }
  std::unique_ptr<MODEL_2D_FV> set_up() const {
    auto model = std::make_unique<MODEL_2D_FV>();
    model->model_kind = 20;
    model->step_threads = 1;
    model->set_simul_names(dir.path(), "sim");
    model->init_simul();
    return model;
  }
};

// Through grid column i: the integral of q_x over the column's open area
// (per unit length along x), which is the discharge through any vertical
// line across the channel in uniform flow. A small cell left out holds no
// water of its own, but the flow passes where it lies, carried by the cell
// that took its sides: along these banks the one above or below it, across
// its widest open side. Its area counts at that cell's q_x.
double column_discharge(const MODEL_2D_FV& m, std::int32_t i) {
  const auto node_at = [&](std::int32_t ci, std::int32_t cj) -> const NODE_2D_FV* {
    const std::int32_t k = m.node_at_ij_2d_fv(ci, cj);
    return k < 1 ? nullptr : m.node_2d_fv(k, "column_discharge");
  };
  double sum = 0.0;
  for (std::int32_t j = 1; j <= m.ny; ++j) {
    const NODE_2D_FV* n = node_at(i, j);
    if (n == nullptr || !(n->open_area > 0.0)) continue;
    if (n->active) {
      sum += n->open_area * n->unknowns()[2].previous_value;
      continue;
    }
    for (const std::int32_t step : {1, -1}) {
      const NODE_2D_FV* host = node_at(i, j + step);
      if (host != nullptr && host->active) {
        sum += n->open_area * host->unknowns()[2].previous_value;
        break;
      }
    }
  }
  return sum / m.dx;
}

// The largest departure of a computed cell's depth from that of uniform
// flow, relative: walls standing across the flow hold it back upstream.
double worst_depth(const MODEL_2D_FV& m) {
  double worst = 0.0;
  for (const NODE_2D_FV* n : m.computed_nodes.in_use()) {
    worst = std::max(worst, std::abs(n->unknowns()[1].previous_value / kDepth - 1.0));
  }
  return worst;
}

// Steps the channel's model up to `end` seconds.
void run_until(MODEL_2D_FV& m, double end) {
  m.initialise_firststep_mesh_gen();
  m.end_time = 1e30;
  while (m.current_time < end) {
    m.compute_dt();
    m.iterate_onlyone_step_2d_fv();
    m.current_time += m.dt;
    ++m.iteration;
  }
}

struct Departures {
  double discharge = 0.0;  // of a column's discharge from the inflow
  std::int32_t at = 0;     // the column
  double depth = 0.0;      // of a cell's depth from uniform flow's
};

// Runs the channel 200 s, its flow steady by then, and gives the largest
// departures, relative, of a column's discharge from the inflow, over the
// columns between the two end cells (whose edges hold the conditions),
// and of a cell's depth from that of uniform flow.
Departures worst_departures(const Channel& channel) {
  const std::unique_ptr<MODEL_2D_FV> m = channel.set_up();
  EXPECT_TRUE(m->cutcell_in_use);
  // The mesher lists the small cells only when they are to be merged.
  if (channel.rise != kLength) EXPECT_EQ(m->small_cut_cell_nodes.count > 0, channel.merge != 0);
  run_until(*m, 200.0);
  Departures worst;
  for (std::int32_t i = 3; i <= kLength; ++i) {
    const double e = std::abs(column_discharge(*m, i) / channel.inflow - 1.0);
    if (e > worst.discharge) worst.discharge = e, worst.at = i;
  }
  worst.depth = worst_depth(*m);
  return worst;
}

// Along x, banks at heights with fractions: a row of small cells along
// each, merged into the row inside or left out. Across the grid, banks at
// 9.9 and 29.9 degrees, small cells merged or left out, and at 45 degrees
// through the cells' corners, none small. A wall standing across the flow
// where a small cell was left out would hold the flow back upstream, its
// depth well above uniform flow's. Along x the depth rises some 3 % towards
// the outlet, merged or not: there the small rows' ends, which take no
// condition (one would open them to the full side), stand as walls.
TEST(CutChannel2DFV, UniformFlowKeepsItsDischargeAtEverySection) {
  struct Case {
    const char* what;
    std::int32_t rise;  // over kLength
    double bank, width;
    std::int8_t merge;
    double depth;  // the largest departure of a depth allowed
  };
  const std::vector<Case> cases = {
      {"along x, merged", 0, 2.8, 7.35, 1, 0.04},
      {"along x, small cells left out", 0, 2.8, 7.35, 0, 0.04},
      {"10 degrees, merged", 7, 2.0, 8.0, 1, 0.01},
      {"10 degrees, small cells left out", 7, 2.0, 8.0, 0, 0.01},
      {"30 degrees, merged", 23, 2.0, 8.0, 1, 0.01},
      {"30 degrees, small cells left out", 23, 2.0, 8.0, 0, 0.01},
      {"45 degrees, no cell small", 40, 2.0, 8.0, 1, 0.01},
  };
  if (test::sanitized_build) GTEST_SKIP() << "200 s of seven channels";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingConsole quiet;
    const ScopedConsole scope(quiet);
    const Channel channel(c.rise, c.bank, c.width, c.merge);
    const Departures worst = worst_departures(channel);
    EXPECT_LE(worst.discharge, 0.01) << "column " << worst.at;
    EXPECT_LE(worst.depth, c.depth);
    std::printf("%s: %.4f%% at %d depth %.4f%%\n", c.what, 100 * worst.discharge, worst.at,
                100 * worst.depth);
  }
}

// Left out, no small cell stands as an open face of a computed cell's side:
// the faces it shared with its neighbours now join the neighbours to each
// other, around it, and the cell keeps its area to itself.
TEST(CutChannel2DFV, LeftOutCellsLeaveNoOpenFaceTowardsThem) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  for (const std::int32_t rise : {7, 23}) {
    SCOPED_TRACE(rise);
    const Channel channel(rise, 2.0, 8.0, 0);
    const std::unique_ptr<MODEL_2D_FV> m = channel.set_up();
    std::int32_t left_out = 0;
    double left_out_area = 0.0;
    double computed_area = 0.0;
    for (std::int32_t i = 1; i <= m->nx; ++i) {
      for (std::int32_t j = 1; j <= m->ny; ++j) {
        const std::int32_t k = m->node_at_ij_2d_fv(i, j);
        const NODE_2D_FV* n = k < 1 ? nullptr : m->node_2d_fv(k, "test");
        if (n != nullptr && n->cut_cell && !n->active && n->open_area > 0.0) {
          ++left_out;
          left_out_area += n->open_area;
        }
      }
    }
    ASSERT_GT(left_out, 0);
    for (NODE_2D_FV* n : m->computed_nodes.in_use()) {
      computed_area += n->open_area;
      for (int side = 0; side < 4; ++side) {
        for_each_side_face_2d_fv(*n, side, [&](BORDER_FV_2D& f) {
          const NODE_2D_FV* other = f.left_node() == n ? f.right_node() : f.left_node();
          if (other == nullptr || other == n || other->active) return;
          EXPECT_FALSE(other->open_area > 0.0 && f.open_length() != nullptr &&
                       *f.open_length() > 0.0)
              << "cell " << n->index_i << " " << n->index_j << " side " << side << " opens towards "
              << other->index_i << " " << other->index_j;
        });
      }
    }
    // The computed cells hold their own cuts and no more: with the cells
    // left out they make up the channel.
    EXPECT_NEAR(computed_area + left_out_area, kLength * 8.0, 1e-3);
  }
}

// The channel's step does not depend on the thread count, and its array
// passes give what its object sweeps give.
void expect_steps_alike(const Channel& channel) {
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  std::vector<std::vector<double>> states;
  struct Way {
    std::int32_t threads;
    bool objects;
  };
  for (const Way way : {Way{1, false}, Way{3, false}, Way{4, false}, Way{1, true}}) {
    const std::unique_ptr<MODEL_2D_FV> m = channel.set_up();
    ASSERT_EQ(m->small_cut_cell_nodes.count > 0, channel.merge != 0);
    m->step_threads = way.threads;
    m->object_sweeps = way.objects;
    run_until(*m, 5.0);
    states.push_back(test::run_state(*m));
  }
  for (std::size_t k = 1; k < states.size(); ++k) {
    EXPECT_TRUE(test::same_bits(states[0], states[k])) << "run " << k;
  }
}

TEST(CutChannel2DFV, MergedCellsStepAlikeOnAnyThreadsAndBothWays) {
  expect_steps_alike(Channel(7, 2.0, 8.0, 1));
}

// Left out, the small cells' sides reach on from their neighbours alike.
TEST(CutChannel2DFV, LeftOutCellsStepAlikeOnAnyThreadsAndBothWays) {
  expect_steps_alike(Channel(7, 2.0, 8.0, 0));
}

}  // namespace
}  // namespace vorozo
