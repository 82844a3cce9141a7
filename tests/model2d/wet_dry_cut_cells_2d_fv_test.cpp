// The wet-dry bed aggregation on a mesh that the cut-cell mesher cut from
// polygons: a side the mesher made a multiple border still has its
// neighbour, seen through its member, so a dry cell beside a wet one across
// such a side takes the bank (the highest fine cell reaching into the wet
// neighbour), as it does across a plain side.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/model_2d_fv.hpp"
#include "model2d/support/cut_mesh_support.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo::wet_dry_cut_tests {
namespace {

// Fine cells of half the mesh's cell over the whole grid, ring included.
constexpr std::int32_t kFineX = 2 * (test::kIslandCellsX + 2);
constexpr std::int32_t kFineY = 2 * (test::kIslandCellsY + 2);
constexpr float kLowBed = 1.0F;
constexpr float kWetBed = 50.0F;

// Whether fine cell (a, b) lies under mesh cell (i, j).
bool under(int a, int b, std::int32_t i, std::int32_t j) {
  return (a + 1) / 2 == i && (b + 1) / 2 == j;
}

struct AcrossASide {
  NODE_2D_FV* dry;
  NODE_2D_FV* wet;
  int side;  // of the dry cell: 0 left, 1 right, 2 bottom, 3 top
};

bool computed(const NODE_2D_FV* node) {
  return node != nullptr && node->active && !node->locked && !node->merged;
}

// Every computed cell with a side that is a multiple border towards a
// computed neighbour (found by its cell indices, not through the border).
std::vector<AcrossASide> sides_in_pieces(MODEL_2D_FV& m) {
  constexpr std::int32_t di[] = {-1, 1, 0, 0};
  constexpr std::int32_t dj[] = {0, 0, -1, 1};
  std::vector<AcrossASide> found;
  for (NODE_2D_FV* node : m.all_nodes) {
    if (!computed(node)) continue;
    for (int side = 0; side < 4; ++side) {
      if (as_multiple_border(node->side_border(side + 1)) == nullptr) continue;
      const std::int32_t k = m.node_at_ij_2d_fv(node->index_i + di[side], node->index_j + dj[side]);
      if (k < 1) continue;
      NODE_2D_FV* other = m.all_nodes[static_cast<std::size_t>(k - 1)];
      if (computed(other)) found.push_back({node, other, side});
    }
  }
  return found;
}

TEST(WetDryCutCells2DFV, ADryCellSeesItsWetNeighbourAcrossASideInPieces) {
  test::IslandLake lake(
      1.0, [](double, double) { return 0.0; }, [](double, double) { return 1.0; });
  RecordingConsole quiet;
  const ScopedConsole scope(quiet);
  const std::unique_ptr<MODEL_2D_FV> m = lake.set_up();
  ASSERT_TRUE(m->cutcell_in_use);
  const std::vector<AcrossASide> pairs = sides_in_pieces(*m);
  ASSERT_FALSE(pairs.empty());
  std::set<int> sides;
  for (const AcrossASide& p : pairs) sides.insert(p.side);
  EXPECT_EQ(sides.size(), 4U) << "the fixture should have sides in pieces on all four sides";

  m->aggregation_method = 1;
  const char* side_names[] = {"left", "right", "bottom", "top"};
  for (const AcrossASide& p : pairs) {
    const std::int32_t wi = p.wet->index_i;
    const std::int32_t wj = p.wet->index_j;
    SCOPED_TRACE("cell " + std::to_string(p.dry->index_i) + " " + std::to_string(p.dry->index_j) +
                 ", wet neighbour on the " + side_names[p.side]);
    // Water only on the neighbour, whose ground is the highest.
    test::real_grid(kFineX, kFineY, 0.5, 0.5, 0.0, 0.0, [&](int a, int b) {
      return under(a, b, wi, wj) ? 1.0F : 0.0F;
    })->write_file_array(lake.stem() + ".hbin");
    const auto top = test::real_grid(kFineX, kFineY, 0.5, 0.5, 0.0, 0.0, [&](int a, int b) {
      return under(a, b, wi, wj) ? kWetBed : kLowBed;
    });
    m->put_values_2d_fv(*top, 1, 1);
    ASSERT_TRUE(p.wet->wet);
    ASSERT_FALSE(p.dry->wet);
    // The bank reaches into the wet cell; a cell that saw no wet neighbour
    // would take the mean of its own low fine cells.
    EXPECT_EQ(p.dry->unknowns()[0].previous_value, kWetBed);
  }
}

}  // namespace
}  // namespace vorozo::wet_dry_cut_tests
