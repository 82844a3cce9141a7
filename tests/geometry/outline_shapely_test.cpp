// Outlines of random cell patches, traced from their cell edges and
// oriented by nesting as the gridded arrays do it, against shapely (GEOS):
// the region the rings enclose by nesting parity is the union of the cells,
// and every ring turns as its nesting says.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"
#include "geometry/zone.hpp"

#include "outline_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::Cell;
using test::SegmentEnds;
using test::xy_of;

struct Case {
  std::vector<Cell> cells;
  bool flag = false;
};

// Cells of an n x n grid chosen with the given density, in row order or
// shuffled.
std::vector<Cell> random_patch(std::mt19937& random, int n, double density, bool shuffle) {
  std::bernoulli_distribution take(density);
  std::vector<Cell> cells;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      if (take(random)) cells.push_back({i, j});
    }
  }
  if (shuffle) std::shuffle(cells.begin(), cells.end(), random);
  return cells;
}

std::vector<std::vector<Cell>> fixed_patches() {
  std::vector<std::vector<Cell>> patches;
  // A frame around a hole holding an island, itself holding a hole.
  std::vector<Cell> frame;
  for (int j = 1; j <= 7; ++j) {
    for (int i = 1; i <= 7; ++i) {
      const int ring = std::min(std::min(i, j), std::min(8 - i, 8 - j));
      if (ring == 1 || (ring == 3 && !(i == 4 && j == 4))) frame.push_back({i, j});
    }
  }
  patches.push_back(frame);
  // A hole that meets the outside at two corners.
  patches.push_back({{1, 1}, {1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 3}});
  // A checkerboard: every cell touches the others at corners only.
  std::vector<Cell> board;
  for (int j = 1; j <= 6; ++j) {
    for (int i = 1; i <= 6; ++i) {
      if ((i + j) % 2 == 0) board.push_back({i, j});
    }
  }
  patches.push_back(board);
  return patches;
}

TEST(OutlineShapely, RandomPatchesAgreeWithTheUnionOfTheirCells) {
  ASSERT_EQ(access(test::python, X_OK), 0)
      << test::python << " is missing: Debian's python3 with python3-shapely is needed "
      << "(scripts/setup installs them)";
  std::vector<Case> cases;
  for (const auto& patch : fixed_patches()) {
    cases.push_back({patch, false});
    cases.push_back({patch, true});
  }
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> size(2, 16);
  std::uniform_real_distribution<double> density(0.25, 0.8);
  for (int k = 0; k < 120; ++k) {
    cases.push_back({random_patch(random, size(random), density(random), k % 3 == 0), k % 2 == 1});
  }

  std::string text;
  std::vector<int> ring_counts;
  for (const Case& c : cases) {
    ZONE zone;
    SegmentEnds(test::patch_edges(c.cells)).into(zone, 1e-8);
    zone.orient_polygons_zone(c.flag);
    text += "case ";
    ftn::append_integer(text, c.flag ? 1 : 0, 0);
    text += ' ';
    ftn::append_integer(text, static_cast<std::int64_t>(c.cells.size()), 0);
    text += ' ';
    ftn::append_integer(text, zone.vectors.count(), 0);
    text += '\n';
    for (const auto& [i, j] : c.cells) {
      ftn::append_integer(text, i, 0);
      text += ' ';
      ftn::append_integer(text, j, 0);
      text += '\n';
    }
    for (const auto& v : zone.vectors) {
      EXPECT_TRUE(v->closed()) << "case " << ring_counts.size();
      text += "ring ";
      ftn::append_integer(text, v->nb_vertices(), 0);
      text += '\n';
      for (const auto& p : xy_of(*v)) {
        ftn::append_scientific(text, p[0], 25, 16);
        ftn::append_scientific(text, p[1], 25, 16);
        text += '\n';
      }
    }
    ring_counts.push_back(zone.vectors.count());
  }
  const test::TempDir dir;
  const std::string input = dir / "outlines.in", output = dir / "outlines.out";
  test::write_file(input, text);
  const ProgramResult shapely = test::tool_result(
      {test::python, std::string(VOROZO_TEST_DATA) + "/shapely_outlines.py", input, output},
      "python3-shapely");
  ASSERT_EQ(shapely.exit_status, 0)
      << "the shapely script failed (status " << shapely.exit_status << "): " << shapely.output;

  ftn::ListReader reader = ftn::ListReader::from_file(output);
  int rings = 0, deepest = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    double difference = 0;
    std::int32_t wrong = 0, depth = 0;
    ASSERT_TRUE(reader.read(difference, wrong, depth)) << "case " << k;
    EXPECT_LT(difference, 1e-9) << "case " << k << ": the rings enclose another region";
    EXPECT_EQ(wrong, 0) << "case " << k << ": rings turning against their nesting";
    rings += ring_counts[k];
    deepest = std::max(deepest, depth);
  }
  std::cout << cases.size() << " patches, " << rings << " rings, nesting up to " << deepest << "\n";
  EXPECT_GE(deepest, 2);  // islands inside holes were met
}

}  // namespace
}  // namespace vorozo
