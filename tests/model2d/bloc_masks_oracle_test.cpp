// Block masks on random layouts of two and three blocks, of equal cells and
// of cells 2:1, against numpy and shapely computing the same rules
// (tests/data/model2d/bloc_masks_oracle.py) from the mask files written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "model2d/bloc_file.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// Holds one random block with square cells of size d. The test draws a layout of such blocks,
// writes it as a block description, lets BLOC_FILE fill and write the masks, and reads the block
// masks back to check the file against memory. It then describes the same layout in JSON and runs
// a Python script on it, whose exit status is the verdict. Both descriptions must carry the same
// numbers in the same block order, or the two sides would compute different cases.
struct OracleBlock {
  double xmin, xmax, ymin, ymax, d;
  std::vector<std::pair<double, double>> contour;
};

// Writes the ring as nested JSON arrays, with a comma before each vertex except the first. An
// empty ring becomes "[]".
std::string ring_json(const std::vector<std::pair<double, double>>& ring) {
  std::ostringstream s;
  s.precision(17);
  s << "[";
  for (std::size_t k = 0; k < ring.size(); ++k) {
    s << (k ? "," : "") << "[" << ring[k].first << "," << ring[k].second << "]";
  }
  s << "]";
  return s.str();
}

TEST(BlocMasksOracle, RandomLayoutsMatchNumpyAndShapely) {
  // Without a runnable interpreter there is nothing to compare with, so the test fails at once and
  // is not skipped.
  ASSERT_EQ(access(test::python, X_OK), 0) << test::python << " is missing (python3-numpy)";
  // The fixed seed repeats the same layouts from run to run with the same standard library, so a
  // reported layout number can be found again.
  std::mt19937 rng(20261219);
  // Off the cell centres (multiples of 0.25), so that no centre lies on a
  // contour and both sides' inside tests agree.
  const auto jitter = [&](double lo, double hi) {
    return std::uniform_int_distribution<int>(static_cast<int>(lo * 100),
                                              static_cast<int>(hi * 100))(rng) /
               100.0 +
           0.0037;
  };
  // Two block counts, two kinds of cells and six repeats make 24 layouts.
  int layouts = 0;
  for (int blocks : {2, 3}) {
    for (bool mixed : {false, true}) {
      for (int rep = 0; rep < 6; ++rep, ++layouts) {
        std::vector<OracleBlock> layout;
        for (int b = 0; b < blocks; ++b) {
          OracleBlock o{};
          o.xmin = std::uniform_int_distribution<int>(0, 10)(rng);
          o.ymin = std::uniform_int_distribution<int>(0, 10)(rng);
          // Bounds are whole numbers and sides are 5 to 12 long, so cells of 1 or 0.5 always
          // divide them exactly and no count depends on truncation.
          o.xmax = o.xmin + std::uniform_int_distribution<int>(5, 12)(rng);
          o.ymax = o.ymin + std::uniform_int_distribution<int>(5, 12)(rng);
          // The coin is tossed only in mixed layouts, and for each block by itself, so a mixed
          // layout can still end up with equal cells.
          o.d = (mixed && std::uniform_int_distribution<int>(0, 1)(rng) == 1) ? 0.5 : 1.0;
          // Each corner lies from about 1 outside the bounds to about 2 inside. With sides of at
          // least 5, opposite corners stay about 1 apart, so the ring never crosses itself. Braced
          // lists are evaluated left to right, which fixes the order of the random draws.
          o.contour = {{o.xmin + jitter(-1, 2), o.ymin + jitter(-1, 2)},
                       {o.xmax - jitter(-1, 2), o.ymin + jitter(-1, 2)},
                       {o.xmax - jitter(-1, 2), o.ymax - jitter(-1, 2)},
                       {o.xmin + jitter(-1, 2), o.ymax - jitter(-1, 2)}};
          layout.push_back(o);
        }
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const OracleBlock& o : layout) {
          x0 = std::min(x0, o.xmin);
          x1 = std::max(x1, o.xmax);
          y0 = std::min(y0, o.ymin);
          y1 = std::max(y1, o.ymax);
        }
        const double cx = 0.5 * (x0 + x1), cy = 0.5 * (y0 + y1);
        // Six vertices, with an extra one in the middle of the bottom and of the right side. Those
        // two can move inward past the corners, so the global contour may be concave.
        const std::vector<std::pair<double, double>> global = {
            {x0 + jitter(0, 3), y0 + jitter(0, 3)}, {cx + jitter(-1, 1), y0 + jitter(-1, 2)},
            {x1 - jitter(0, 3), y0 + jitter(0, 3)}, {x1 - jitter(-1, 2), cy + jitter(-1, 1)},
            {x1 - jitter(0, 3), y1 - jitter(0, 3)}, {x0 + jitter(0, 3), y1 - jitter(0, 3)}};

        test::TempDir dir;
        std::ostringstream bloc;
        bloc.precision(17);
        bloc << blocks << " 0\n" << global.size() << "\n";
        for (const auto& [x, y] : global) bloc << x << " " << y << "\n";
        for (const OracleBlock& o : layout) {
          bloc << o.contour.size() << "\n";
          for (const auto& [x, y] : o.contour) bloc << x << " " << y << "\n";
          bloc << o.xmin << " " << o.xmax << "\n" << o.ymin << " " << o.ymax << "\n";
        }
        // Cell sizes form their own section after all the blocks, as the reader expects.
        for (const OracleBlock& o : layout) bloc << o.d << " " << o.d << "\n";
        test::write_file(dir / "run.bloc", bloc.str());

        BLOC_FILE file;
        file.load_bloc_file(dir / "run.bloc");
        // The arrays exist after loading, but the masks only hold their result after this call, so
        // it has to come before the write.
        file.fill_block_masks_bloc_file();
        const std::string stem = dir / "run";
        file.write_masks_bloc_file(stem);

        // What the multi-block reader reads back is what was computed.
        QUOR_REAL_MB_2D back;
        back.read_file_array(stem + "_napbloc.bin");
        ASSERT_EQ(back.nb_blocks, blocks);
        for (std::int32_t b = 1; b <= blocks; ++b) {
          const auto& got = back.block(b)->values;
          const auto& want = file.block_masks.block(b)->values;
          // Must stop the test on a mismatch: std::equal below takes no end for the second range
          // and would read past it if want were shorter.
          ASSERT_EQ(got.size(), want.size());
          EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << layouts << " " << b;
        }

        std::ostringstream json;
        json.precision(17);
        // The stem tells the script where the mask files lie; contours and bounds are repeated
        // with 17 digits, so that it works on the same doubles.
        json << "{\"stem\":\"" << stem << "\",\"contour\":" << ring_json(global) << ",\"blocks\":[";
        for (std::size_t b = 0; b < layout.size(); ++b) {
          const OracleBlock& o = layout[b];
          json << (b ? "," : "") << "{\"xmin\":" << o.xmin << ",\"xmax\":" << o.xmax
               << ",\"ymin\":" << o.ymin << ",\"ymax\":" << o.ymax << ",\"dx\":" << o.d
               << ",\"dy\":" << o.d << ",\"contour\":" << ring_json(o.contour) << "}";
        }
        json << "]}";
        test::write_file(dir / "case.json", json.str());
        const ProgramResult r = test::tool_result(
            {test::python, std::string(VOROZO_TEST_DATA) + "/bloc_masks_oracle.py",
             dir / "case.json"},
            "python3-shapely");
        // A mismatch does not stop the loop. The message carries the script's output and the whole
        // block description, enough to rebuild the case after the temporary folder is gone.
        EXPECT_EQ(r.exit_status, 0) << "layout " << layouts << " (" << blocks << " blocks"
                                    << (mixed ? ", cells 2:1" : "") << "):\n"
                                    << r.output << "\n"
                                    << bloc.str();
      }
    }
  }
}

}  // namespace
}  // namespace vorozo
