// Arrays on the mesh's own grid are copied cell for cell (an offset of whole
// cells included, however floating point writes it); any other goes to the
// aggregation the settings name; bad destinations are refused before any
// node changes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo {
namespace {

using test::GridModel;

float put_cell_code(int i, int j) {
  return static_cast<float>(100 * i + j);
}

TEST(PutValues2DFV, ArrayOnTheMeshGridIsCopiedWhateverTheMethod) {
  for (std::int32_t method = 0; method <= 6; ++method) {
    GridModel g(6, 5, 2.0, 3.0, 10.0, 20.0);
    g.model.aggregation_method = method;
    g.model.aggregation_filter = 1;
    auto real = test::real_grid(6, 5, 2.0, 3.0, 10.0, 20.0, put_cell_code);
    auto zones =
        test::integer_grid(6, 5, 2.0, 3.0, 10.0, 20.0, [](int i, int j) { return 10 * i + j; });
    // Translations are not compared.
    real->translx = 1000.0;
    g.model.put_values_2d_fv(*real, 1, 1);
    g.model.put_values_2d_fv(*zones, 2, 2);
    for (std::int32_t j = 2; j <= 4; ++j) {
      for (std::int32_t i = 2; i <= 5; ++i) {
        EXPECT_EQ(g.unknown(i, j, 1), put_cell_code(i, j)) << "method " << method;
        EXPECT_EQ(g.value(i, j, 2), 10 * i + j) << "method " << method;
        EXPECT_EQ(g.unknown(i, j, 2), -7.0);
      }
    }
  }
}

// Array cells (1, 1) and up start `offset` mesh cells in from the mesh's
// origin: node (i, j) takes array cell (i - offset, j - offset).
TEST(PutValues2DFV, WholeCellOffsetsCopyTheCellUnderEachNode) {
  struct Case {
    const char* name;
    double d;
    double mesh_origin;
    double array_origin;
    int offset;
  };
  for (const Case& c :
       {Case{"three cells", 2.0, 0.0, 6.0, 3}, Case{"1.0 and 1.3 by 0.1", 0.1, 1.0, 1.3, 3},
        Case{"one cell", 0.5, -4.0, -3.5, 1}}) {
    GridModel g(8, 8, c.d, c.d, c.mesh_origin, c.mesh_origin);
    auto real = test::real_grid(4, 4, c.d, c.d, c.array_origin, c.array_origin, put_cell_code);
    g.model.put_values_2d_fv(*real, 3, 1);
    for (std::int32_t j = 2; j <= 7; ++j) {
      for (std::int32_t i = 2; i <= 7; ++i) {
        const int ia = i - c.offset;
        const int ja = j - c.offset;
        const bool inside = ia >= 1 && ia <= 4 && ja >= 1 && ja <= 4;
        EXPECT_EQ(g.unknown(i, j, 3), inside ? put_cell_code(ia, ja) : -7.0)
            << c.name << " node (" << i << ", " << j << ")";
      }
    }
  }
}

TEST(PutValues2DFV, LastColumnAndRowOfAnAlignedArrayAreCopied) {
  // The array covers the active cells 2..6 x 2..5 exactly.
  GridModel g(7, 6, 1.0, 1.0);
  auto real = test::real_grid(5, 4, 1.0, 1.0, 1.0, 1.0, put_cell_code);
  auto zones = test::integer_grid(5, 4, 1.0, 1.0, 1.0, 1.0, [](int i, int j) { return i * j; });
  g.model.put_values_2d_fv(*real, 1, 1);
  g.model.put_values_2d_fv(*zones, 4, 1);
  g.model.put_values_2d_fv(*real, 1, 2);
  g.model.put_values_2d_fv(*zones, 3, 2);
  EXPECT_EQ(g.unknown(6, 5, 1), put_cell_code(5, 4));
  EXPECT_EQ(g.unknown(6, 5, 4), 20.0);
  EXPECT_EQ(g.value(6, 5, 1), put_cell_code(5, 4));
  EXPECT_EQ(g.value(6, 5, 3), 20.0);
  EXPECT_EQ(g.unknown(6, 2, 1), put_cell_code(5, 1));
  EXPECT_EQ(g.unknown(2, 5, 1), put_cell_code(1, 4));
}

TEST(PutValues2DFV, KindTenMultipliesAndKindsWithoutAMeaningChangeNothing) {
  GridModel g(5, 5, 1.0, 1.0);
  auto real = test::real_grid(5, 5, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 3.0F; });
  auto zones = test::integer_grid(5, 5, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 9; });
  g.model.put_values_2d_fv(*real, 2, 10);
  EXPECT_EQ(g.value(3, 3, 2), -21.0);
  const std::vector<double> before = g.state();
  g.model.put_values_2d_fv(*zones, 2, 10);  // integer arrays: kinds 1 and 2 only
  g.model.put_values_2d_fv(*zones, 2, 3);
  g.model.put_values_2d_fv(*real, 2, 4);
  g.model.put_values_2d_fv(*real, 2, 0);
  QUOR_DOUBLE_2D other;
  other.init_double_2d(real->get_header_array());
  other.allocate_data_double_2d();
  g.model.put_values_2d_fv(other, 1, 1);
  EXPECT_EQ(g.state(), before);
  EXPECT_EQ(g.model.cut_cell_nodes.count, 0);
}

TEST(PutValues2DFV, CellAreasMakeCutCellsOnce) {
  GridModel g(5, 5, 2.0, 4.0);
  const double full = 8.0;
  float area = 4.0F;
  auto areas = test::real_grid(5, 5, 2.0, 4.0, 0.0, 0.0, [&](int, int) { return area; });
  g.model.put_values_2d_fv(*areas, 0, 3);
  EXPECT_EQ(g.model.cut_cell_nodes.count, 9);
  EXPECT_EQ(g.node(3, 3).open_area, 4.0);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(g.model.cut_cell_nodes.in_use()[k], g.model.all_nodes[k]);
  }

  // The area no longer the full one: set again, listed once.
  for (float& v : areas->values) v = 3.0F;
  g.model.put_values_2d_fv(*areas, 0, 3);
  EXPECT_EQ(g.model.cut_cell_nodes.count, 9);
  EXPECT_EQ(g.node(3, 3).open_area, 3.0);

  // At most the bound: nothing.
  GridModel tiny(5, 5, 2.0, 4.0);
  for (float& v : areas->values) v = static_cast<float>(1e-8 * full);
  tiny.model.put_values_2d_fv(*areas, 0, 3);
  EXPECT_EQ(tiny.model.cut_cell_nodes.count, 0);
  EXPECT_EQ(tiny.node(3, 3).open_area, full);
}

TEST(PutValues2DFV, UnalignedArraysGoToTheMethodOrNowhere) {
  struct Case {
    const char* name;
    double shift_x;
    double shift_y;
    std::int32_t method;
    bool changes;
  };
  // The filter method takes the largest fine value under each cell: cells
  // are moved by half a cell, so a node sees two or four array cells.
  for (const Case& c :
       {Case{"half a cell right", 0.5, 0.0, 3, true}, Case{"half a cell left", -0.5, 0.0, 3, true},
        Case{"half a cell up", 0.0, 0.5, 3, true}, Case{"half a cell down", 0.0, -0.5, 3, true},
        Case{"method 0", 0.5, 0.0, 0, false}, Case{"method 6", 0.5, 0.5, 6, false}}) {
    GridModel g(6, 6, 1.0, 1.0);
    g.model.aggregation_method = c.method;
    g.model.aggregation_filter = 4;
    auto real = test::real_grid(8, 8, 1.0, 1.0, -1.0 + c.shift_x, -1.0 + c.shift_y, put_cell_code);
    const std::vector<double> before = g.state();
    g.model.put_values_2d_fv(*real, 1, 1);
    if (!c.changes) {
      EXPECT_EQ(g.state(), before) << c.name;
      continue;
    }
    // Node (3, 3) spans [2, 3]: array cell 4 starts at 2 + shift, so the
    // highest cell under it is 4, or 5 when the array moved down.
    const int ia = c.shift_x < 0 ? 5 : 4;
    const int ja = c.shift_y < 0 ? 5 : 4;
    EXPECT_EQ(g.unknown(3, 3, 1), put_cell_code(ia, ja)) << c.name;
  }
}

TEST(PutValues2DFV, DestinationsBeyondTheNodeAreRefusedBeforeAnyChange) {
  // A kind-20 node holds four unknowns and three values.
  struct Case {
    std::int32_t which;
    std::int8_t kind;
    bool aligned;
  };
  for (const Case& c : {Case{4, 2, true}, Case{5, 1, true}, Case{0, 1, true}, Case{4, 10, true},
                        Case{4, 2, false}, Case{5, 1, false}}) {
    GridModel g(5, 5, 1.0, 1.0);
    g.model.aggregation_method = 3;
    g.model.aggregation_filter = 1;
    auto real = test::real_grid(10, 10, 0.5, 0.5, c.aligned ? 0.0 : 0.25, 0.0,
                                [](int, int) { return 1.0F; });
    if (c.aligned) real = test::real_grid(5, 5, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; });
    const std::vector<double> before = g.state();
    EXPECT_THROW(g.model.put_values_2d_fv(*real, c.which, c.kind), ArgumentError)
        << "which " << c.which << " kind " << int{c.kind};
    EXPECT_EQ(g.state(), before);
  }
}

TEST(PutValues2DFV, ArrayWithoutValuesIsRefused) {
  GridModel g(5, 5, 1.0, 1.0);
  QUOR_REAL_2D empty;
  empty.init_real_2d(g.mask->get_header_array());
  empty.free_data_real_2d();
  EXPECT_THROW(g.model.put_values_2d_fv(empty, 1, 1), ArgumentError);
}

}  // namespace
}  // namespace vorozo
