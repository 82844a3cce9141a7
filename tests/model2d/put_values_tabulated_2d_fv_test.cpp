// Tabulated cells (model kind 21): the fine bed becomes each cell's table of
// stored volume against level and its sides' section tables; the depth
// becomes a stored volume, the unit discharges velocities over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/borders.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/gridded_support.hpp"
#include "parameters/tabular_values.hpp"

namespace vorozo {
namespace {

using test::GridModel;

// Two tabulated cells (2, 2) and (3, 2) of 10 x 10 over fine cells of 1 x 1;
// under (2, 2) the fine cells of its first four rows are wet at depth 0.5,
// (3, 2) is dry.
struct TwoTabulatedCells {
  GridModel g{4, 3, 10.0, 10.0, 0.0, 0.0, 21, 0.0};
  static bool wet(int i, int j) { return i >= 11 && i <= 20 && j >= 11 && j <= 14; }
  std::unique_ptr<QUOR_REAL_2D> depth = test::real_grid(
      40, 30, 1.0, 1.0, 0.0, 0.0, [](int i, int j) { return wet(i, j) ? 0.5F : 0.0F; });
  TwoTabulatedCells() { g.write(".hbin", *depth); }
};

TEST(PutValuesTabulated2DFV, DepthBecomesAStoredVolumeAndDischargesVelocities) {
  TwoTabulatedCells t;
  GridModel& g = t.g;
  ASSERT_TRUE(g.model.relation_flag);
  // A velocity before any volume divides by the volume held: 0 gives 0.
  auto qx = test::real_grid(40, 30, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; });
  g.model.put_values_2d_fv(*qx, 3, 1);
  EXPECT_EQ(g.unknown(2, 2, 3), 0.0);
  g.unknown(2, 2, 2) = 10.0;
  g.model.put_values_2d_fv(*qx, 3, 1);
  EXPECT_EQ(g.unknown(2, 2, 3), 4.0);

  g.model.put_values_2d_fv(*t.depth, 2, 1);
  EXPECT_EQ(g.unknown(2, 2, 2), 20.0);
  EXPECT_EQ(g.unknown(3, 2, 2), 0.0);
  // Only the wet fine cells count: the discharge elsewhere is ignored.
  auto qy = test::real_grid(40, 30, 1.0, 1.0, 0.0, 0.0, [](int i, int j) {
    return TwoTabulatedCells::wet(i, j) ? 0.5F : 9.0F;
  });
  g.model.put_values_2d_fv(*qx, 3, 1);
  g.model.put_values_2d_fv(*qy, 4, 1);
  EXPECT_EQ(g.unknown(2, 2, 3), 2.0);
  EXPECT_EQ(g.unknown(2, 2, 4), 1.0);
  EXPECT_EQ(g.unknown(3, 2, 3), 0.0);
  EXPECT_EQ(g.unknown(3, 2, 4), 0.0);
}

TEST(PutValuesTabulated2DFV, ValueEntries) {
  TwoTabulatedCells t;
  GridModel& g = t.g;
  // Zone grids on the mesh's own indices, whatever their origin: the
  // grid's last column and row reach the last cell.
  auto zones =
      test::integer_grid(3, 2, 10.0, 10.0, 500.0, 500.0, [](int i, int j) { return 10 * i + j; });
  g.model.put_values_2d_fv(*zones, 2, 1);
  EXPECT_EQ(g.value(2, 2, 2), 22.0);
  EXPECT_EQ(g.value(3, 2, 2), 32.0);
  // Real values: the cell mean, 0 where the array holds nothing.
  auto half =
      test::real_grid(20, 30, 1.0, 1.0, 0.0, 0.0, [](int i, int) { return static_cast<float>(i); });
  g.model.put_values_2d_fv(*half, 4, 2);
  EXPECT_EQ(g.value(2, 2, 4), 15.5);
  EXPECT_EQ(g.value(3, 2, 4), 0.0);
}

TEST(PutValuesTabulated2DFV, BedBuildsTheCellAndSideTables) {
  // The fine bed covers (2, 2) only: (3, 2) gets a table without rows.
  GridModel g(4, 3, 10.0, 10.0, 0.0, 0.0, 21, 0.0);
  auto bed = test::real_grid(20, 30, 1.0, 1.0, 0.0, 0.0, [](int i, int j) {
    return static_cast<float>(3 + ((i * 7 + j * 3) % 11)) * 0.5F;
  });
  float lowest = std::numeric_limits<float>::max();
  for (int j = 11; j <= 20; ++j) {
    for (int i = 11; i <= 20; ++i) lowest = std::min(lowest, bed->value(i, j));
  }
  g.model.put_values_2d_fv(*bed, 1, 1);
  NODE_2D_FV& cell = g.node(2, 2);
  ASSERT_NE(cell.find_storage_table(), nullptr);
  EXPECT_GT(cell.find_storage_table()->nb_rows, 1);
  EXPECT_EQ(g.unknown(2, 2, 1), lowest);
  EXPECT_EQ(g.unknown(3, 2, 1), std::numeric_limits<double>::max());

  // (2, 2) lies on the left and bottom of the domain (code 1 + 4): its left
  // and bottom sides carry its tables on both sides; its right side
  // carries them on the first side only.
  ASSERT_EQ(g.model.border_view_2d(2, 2) & 5, 5);
  const auto same = [](const TABULAR_VALUES* a, const TABULAR_VALUES* b) {
    return a != nullptr && b != nullptr && a->nb_rows == b->nb_rows &&
           std::ranges::equal(a->values.data(), b->values.data());
  };
  for (BORDER_FV_2D* border : {cell.left_border(), cell.down_border()}) {
    ASSERT_NE(border, nullptr);
    const std::span<TABULAR_RELATION> holders = border->tabular_relations();
    ASSERT_EQ(holders.size(), 2U);
    for (const TABULAR_RELATION& h : holders) {
      EXPECT_GT(h.second_relation->nb_rows, 1);
      EXPECT_TRUE(same(h.first_relation.get(), h.second_relation.get()));
    }
  }
  const std::span<TABULAR_RELATION> right = cell.right_border()->tabular_relations();
  ASSERT_EQ(right.size(), 2U);
  EXPECT_GT(right[0].first_relation->nb_rows, 1);
  EXPECT_FALSE(same(right[0].first_relation.get(), right[0].second_relation.get()));
  // The section and pressure tables differ.
  EXPECT_FALSE(same(right[0].first_relation.get(), right[1].first_relation.get()));

  // Once the volume is put, it is the abscissa of the cell's table; a table
  // without rows is left as it is.
  EXPECT_EQ(cell.find_storage_table()->abscissa_column, 1);
  auto depth = test::real_grid(40, 30, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 0.5F; });
  g.model.put_values_2d_fv(*depth, 2, 1);
  EXPECT_EQ(cell.find_storage_table()->abscissa_column, 2);
  EXPECT_EQ(g.node(3, 2).find_storage_table()->abscissa_column, 1);
  EXPECT_EQ(g.unknown(2, 2, 2), 50.0);
}

TEST(PutValuesTabulated2DFV, RefusalsLeaveEveryNodeAsItWas) {
  struct Case {
    const char* name;
    bool integer;
    std::int32_t which;
    std::int8_t kind;
    bool depth_of_another_size;
  };
  // A kind-21 node holds four unknowns and four values.
  for (const Case& c : {Case{"value entry 5", false, 5, 2, false},
                        Case{"zone grid into entry 5", true, 5, 1, false},
                        Case{"zone grid into entry 0", true, 0, 2, false},
                        Case{".hbin of another size", false, 3, 1, true}}) {
    TwoTabulatedCells t;
    GridModel& g = t.g;
    if (c.depth_of_another_size) {
      g.write(".hbin", *test::real_grid(40, 31, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; }));
    }
    auto real = test::real_grid(40, 30, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; });
    auto zones = test::integer_grid(3, 2, 10.0, 10.0, 0.0, 0.0, [](int, int) { return 4; });
    const std::vector<double> before = g.state();
    if (c.integer) {
      EXPECT_THROW(g.model.put_values_2d_fv(*zones, c.which, c.kind), ArgumentError) << c.name;
    } else {
      EXPECT_THROW(g.model.put_values_2d_fv(*real, c.which, c.kind), ArgumentError) << c.name;
    }
    EXPECT_EQ(g.state(), before) << c.name;
  }
}

TEST(PutValuesTabulated2DFV, OnlyTabulatedCellsCarryAStorageTable) {
  GridModel g(4, 3, 10.0, 10.0);
  auto bed = test::real_grid(40, 30, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; });
  g.model.aggregation_method = 3;
  g.model.aggregation_filter = 1;
  g.model.put_values_2d_fv(*bed, 1, 1);
  for (const NODE_2D_FV* node : g.model.all_nodes) EXPECT_EQ(node->find_storage_table(), nullptr);
}

}  // namespace
}  // namespace vorozo
