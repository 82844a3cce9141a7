// The aggregations against numpy: random fine grids 2, 3 and 5 times finer
// than the cells, on the cells' edges or moved by a fraction of a fine
// cell, every node's value by each method as numpy computes the method's
// rule (tests/data/model2d/put_values_oracle.py). And a still water surface
// over a rough bed stays still once on the cells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo {
namespace {

using test::GridModel;

constexpr std::int32_t kOracleNx = 8;
constexpr std::int32_t kOracleNy = 7;
constexpr double kOracleCell = 1.5;

struct OracleFineCase {
  int factor;
  double shift_x;  // in fine cells
  double shift_y;
};

// The random fine grids of a case, and the raw files numpy reads.
struct OracleFineData {
  double d = 0.0;
  double ox = 0.0;
  double oy = 0.0;
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::unique_ptr<QUOR_REAL_2D> bed;
  std::unique_ptr<QUOR_REAL_2D> depth;
  std::vector<std::uint8_t> selection;

  OracleFineData(const OracleFineCase& c, std::uint32_t seed) {
    d = kOracleCell / c.factor;
    // One fine cell and the shift beyond the mesh on the low sides, two on
    // the high ones.
    ox = -d * (1.0 + c.shift_x);
    oy = -d * (1.0 + c.shift_y);
    nbx = kOracleNx * c.factor + 3;
    nby = kOracleNy * c.factor + 3;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0.0F, 10.0F);
    std::uniform_real_distribution<float> water(0.01F, 2.0F);
    std::uniform_real_distribution<float> unit(0.0F, 1.0F);
    bed = test::real_grid(nbx, nby, d, d, ox, oy, [&](int, int) { return level(random); });
    // Mostly wet on the left, a few wet fine cells on the right: cells wet
    // and dry, dry ones beside wet ones and among dry ones.
    depth = test::real_grid(nbx, nby, d, d, ox, oy, [&](int i, int) {
      const double x = ox + (i - 0.5) * d;
      return unit(random) < (x < 5.0 ? 0.55F : 0.06F) ? water(random) : 0.0F;
    });
    selection.resize(static_cast<std::size_t>(nbx) * static_cast<std::size_t>(nby));
    for (std::uint8_t& s : selection) s = unit(random) < 0.8F ? 1 : 0;
  }

  // The bed with the random selection as its own.
  std::unique_ptr<QUOR_REAL_2D> selected_bed() const {
    auto a =
        test::real_grid(nbx, nby, d, d, ox, oy, [&](int i, int j) { return bed->value(i, j); });
    a->allocate_mask_array();
    for (std::int32_t j = 1; j <= nby; ++j) {
      for (std::int32_t i = 1; i <= nbx; ++i) {
        if (selection[static_cast<std::size_t>((j - 1) * nbx + (i - 1))] != 0) {
          a->mask->at(i, j) = mask_selected;
        }
      }
    }
    return a;
  }
};

void write_oracle_raw(const std::string& path, const void* data, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

using OracleKey = std::tuple<std::string, int, int>;

// What numpy says each method puts on each node.
std::map<OracleKey, double> oracle_numpy_values(const OracleFineData& f, const GridModel& g,
                                                const std::string& dir) {
  write_oracle_raw(dir + "/bed.raw", f.bed->values.data(), f.bed->values.size() * sizeof(float));
  write_oracle_raw(dir + "/depth.raw", f.depth->values.data(),
                   f.depth->values.size() * sizeof(float));
  write_oracle_raw(dir + "/selection.raw", f.selection.data(), f.selection.size());
  std::ostringstream json;
  json.precision(17);
  json << "{\"nbx\":" << f.nbx << ",\"nby\":" << f.nby << ",\"d\":" << f.d << ",\"ox\":" << f.ox
       << ",\"oy\":" << f.oy << ",\"D\":" << kOracleCell << ",\"threshold_1\":5.0"
       << ",\"threshold_2\":0.4,\"bed\":\"" << dir << "/bed.raw\",\"depth\":\"" << dir
       << "/depth.raw\",\"selection\":\"" << dir << "/selection.raw\",\"nodes\":[";
  bool first = true;
  for (const NODE_2D_FV* node : g.model.all_nodes) {
    json << (first ? "" : ",") << "[" << node->index_i << "," << node->index_j << "]";
    first = false;
  }
  json << "]}";
  test::write_file(dir + "/case.json", json.str());
  const ProgramResult r =
      test::tool_result({test::python, std::string(VOROZO_TEST_DATA) + "/put_values_oracle.py",
                         dir + "/case.json", dir + "/expected.txt"},
                        "python3-numpy");
  EXPECT_EQ(r.exit_status, 0) << r.output;
  std::map<OracleKey, double> values;
  if (r.exit_status != 0) return values;
  std::istringstream lines(test::read_file(dir + "/expected.txt"));
  std::string method;
  int i = 0, j = 0;
  double v = 0.0;
  while (lines >> method >> i >> j >> v) values[{method, i, j}] = v;
  return values;
}

// Equal to 4-byte precision (no-data values exactly).
void expect_oracle_close(double got, double want, const std::string& what) {
  EXPECT_NEAR(got, want, 3e-6 * std::max(1.0, std::fabs(want))) << what;
}

TEST(PutValuesOracle, EveryMethodAgreesWithNumpyOnRandomFineGrids) {
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  RecordingConsole screen;
  ScopedConsole quiet(screen);
  std::uint32_t seed = 1;
  for (const OracleFineCase& c :
       {OracleFineCase{2, 0.0, 0.0}, OracleFineCase{3, 0.0, 0.0}, OracleFineCase{5, 0.0, 0.0},
        OracleFineCase{2, 0.3, 0.6}, OracleFineCase{3, 0.6, 0.3}, OracleFineCase{5, 0.25, 0.7}}) {
    const OracleFineData f(c, seed++);
    const std::string label = std::to_string(c.factor) + " times finer, moved by (" +
                              std::to_string(c.shift_x) + ", " + std::to_string(c.shift_y) + ")";
    test::TempDir numpy_dir;
    std::map<OracleKey, double> want;
    {
      GridModel g(kOracleNx, kOracleNy, kOracleCell, kOracleCell);
      want = oracle_numpy_values(f, g, numpy_dir.path());
    }
    ASSERT_FALSE(want.empty()) << label;

    // Each method on a fresh model; the name of its numpy values and what
    // the node holds afterwards.
    struct Run {
      const char* name;
      std::int32_t method;
      std::int32_t filter;
      bool selected_input;
      std::int32_t which;
    };
    for (const Run& run : {Run{"filter_mean", 3, 1, true, 1}, Run{"filter_max", 3, 4, true, 1},
                           Run{"threshold", 4, 1, false, 1}, Run{"riverbed", 2, 1, false, 1},
                           Run{"wetdry_bed", 1, 1, false, 1}}) {
      GridModel g(kOracleNx, kOracleNy, kOracleCell, kOracleCell);
      g.model.aggregation_method = run.method;
      g.model.aggregation_filter = run.filter;
      g.model.aggregation_threshold_1 = 5.0;
      g.model.aggregation_threshold_2 = 0.4;
      g.write(".top", *f.bed);
      g.write(".hbin", *f.depth);
      const auto input = run.selected_input ? f.selected_bed() : nullptr;
      g.model.put_values_2d_fv(input ? *input : *f.bed, 1, 1);
      const bool with_depth = run.method == 2 || run.method == 1;
      if (with_depth) g.model.put_values_2d_fv(*f.depth, 2, 1);
      for (const NODE_2D_FV* node : g.model.all_nodes) {
        const int i = node->index_i;
        const int j = node->index_j;
        const std::string at =
            label + ", " + run.name + " (" + std::to_string(i) + ", " + std::to_string(j) + ")";
        expect_oracle_close(node->unknowns()[0].previous_value, want.at({run.name, i, j}), at);
        if (run.method == 2) {
          expect_oracle_close(node->unknowns()[1].previous_value, want.at({"riverbed_depth", i, j}),
                              at + " depth");
        }
        if (run.method == 1) {
          EXPECT_EQ(node->wet ? 1.0 : 0.0, (want.at({"wetdry_wet", i, j}))) << at;
          expect_oracle_close(node->unknowns()[1].previous_value, want.at({"wetdry_depth", i, j}),
                              at + " depth");
        }
      }
    }
  }
}

// A still surface at 12 over a rough bed, on fine grids that do and do not
// share the cells' edges: every wet cell's bed plus depth is the surface.
TEST(PutValuesOracle, StillWaterStaysStill) {
  const float surface = 12.0F;
  RecordingConsole screen;
  ScopedConsole quiet(screen);
  for (const OracleFineCase& c : {OracleFineCase{3, 0.0, 0.0}, OracleFineCase{5, 0.4, 0.3}}) {
    OracleFineData f(c, 77);
    for (float& z : f.bed->values) z += 5.0F;  // 5 to 15: some fine cells dry
    for (std::size_t k = 0; k < f.bed->values.size(); ++k) {
      f.depth->values[k] = std::max(surface - f.bed->values[k], 0.0F);
    }
    for (const std::int32_t method : {2, 1}) {
      GridModel g(kOracleNx, kOracleNy, kOracleCell, kOracleCell);
      g.model.aggregation_method = method;
      g.model.aggregation_threshold_2 = 0.0;
      g.write(".top", *f.bed);
      g.write(".hbin", *f.depth);
      g.model.put_values_2d_fv(*f.bed, 1, 1);
      g.model.put_values_2d_fv(*f.depth, 2, 1);
      int wet = 0;
      for (const NODE_2D_FV* node : g.model.all_nodes) {
        const double h = node->unknowns()[1].previous_value;
        if (h <= 0.0) continue;
        ++wet;
        EXPECT_NEAR(node->unknowns()[0].previous_value + h, surface, 3e-6 * surface)
            << "method " << method << " (" << node->index_i << ", " << node->index_j << ")";
      }
      EXPECT_GT(wet, 10) << "method " << method;
    }
  }
}

}  // namespace
}  // namespace vorozo
