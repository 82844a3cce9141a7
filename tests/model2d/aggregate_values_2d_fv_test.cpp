// The aggregations of a fine array onto the cells, on small grids whose
// every fine cell is written by hand: which fine cells take part (under or
// above a level, wet at 1e-5, wet over a quarter of a unit of area), what a
// cell without any takes, and depths from the mean free surface.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "mesh/nodes.hpp"
#include "model2d/support/gridded_support.hpp"

namespace vorozo {
namespace {

using test::GridModel;

// One active cell (2, 2) spanning [2, 4] x [2, 4] over fine cells of 1 x 1
// from the origin: the four under it are (3, 3), (4, 3), (3, 4), (4, 4).
struct OneCellOverFour {
  GridModel g{3, 3, 2.0, 2.0};
  // The four fine values under the cell in that order, `outside` elsewhere.
  static std::unique_ptr<QUOR_REAL_2D> fine(const std::vector<float>& under, float outside = 0.0F) {
    return test::real_grid(6, 6, 1.0, 1.0, 0.0, 0.0, [&](int i, int j) {
      if (i < 3 || i > 4 || j < 3 || j > 4) return outside;
      return under[static_cast<std::size_t>((j - 3) * 2 + (i - 3))];
    });
  }
};

TEST(AggregateValues2DFV, ThresholdKeepsTheFineCellsOnItsSide) {
  struct Case {
    std::int32_t method;
    std::vector<float> under;
    double bed;    // which 1
    double other;  // the same array put as which 3
  };
  for (const Case& c : {Case{4, {9.9F, 9.9F, 10.0F, 12.0F}, 9.9F, 9.9F},
                        Case{4, {10.0F, 10.0F, 11.0F, 13.0F}, 999999.0, 0.0},
                        Case{5, {10.0F, 10.0F, 11.0F, 13.0F}, 12.0, 12.0},
                        Case{5, {9.0F, 10.0F, 8.0F, 10.0F}, 999999.0, 0.0}}) {
    OneCellOverFour one;
    GridModel& g = one.g;
    g.model.aggregation_method = c.method;
    g.model.aggregation_threshold_1 = 10.0;
    auto top = OneCellOverFour::fine(c.under);
    g.write(".top", *top);
    RecordingConsole screen;
    {
      ScopedConsole use(screen);
      g.model.put_values_2d_fv(*top, 1, 1);
      g.model.put_values_2d_fv(*top, 3, 1);
    }
    EXPECT_EQ(g.unknown(2, 2, 1), c.bed) << "method " << c.method << " " << c.under[0];
    EXPECT_EQ(g.unknown(2, 2, 3), c.other) << "method " << c.method << " " << c.under[0];
    EXPECT_EQ(screen.transcript(),
              ftn::list_record(std::int32_t{1}) + "\n" + ftn::list_record(std::int32_t{1}) + "\n");
  }
}

TEST(AggregateValues2DFV, RiverbedDepthComesFromTheMeanFreeSurface) {
  struct Case {
    const char* name;
    std::vector<float> depths;
    float fine_bed;
    double node_bed;
    double wet_fraction;
    double depth;
  };
  for (const Case& c : {
           Case{"half wet at a threshold of 0.5", {1.0F, 1.0F, 0.0F, 0.0F}, 0.0F, 0.0, 0.5, 0.0},
           Case{"depths 1 and 3 over 100", {1.0F, 3.0F, 0.0F, 0.0F}, 100.0F, 100.0, 0.0, 2.0},
           Case{"a surface below the bed", {1.0F, 3.0F, 0.0F, 0.0F}, 100.0F, 200.0, 0.0, 0.0},
           Case{"1e-5 wet, 0.99e-5 not", {1e-5F, 0.99e-5F, 0.0F, 0.0F}, 0.0F, 0.0, 0.2, 1e-5F},
       }) {
    OneCellOverFour one;
    GridModel& g = one.g;
    g.model.aggregation_method = 2;
    g.model.aggregation_threshold_2 = c.wet_fraction;
    auto top = test::real_grid(6, 6, 1.0, 1.0, 0.0, 0.0, [&](int, int) { return c.fine_bed; });
    g.write(".top", *top);
    g.unknown(2, 2, 1) = c.node_bed;
    g.model.put_values_2d_fv(*OneCellOverFour::fine(c.depths), 2, 1);
    EXPECT_NEAR(g.unknown(2, 2, 2), c.depth, 1e-12) << c.name;
  }
}

TEST(AggregateValues2DFV, RiverbedOtherQuantitiesTakeTheMeanOverWetFineCells) {
  OneCellOverFour one;
  GridModel& g = one.g;
  g.model.aggregation_method = 2;
  g.model.aggregation_threshold_2 = 0.3;
  auto depth = OneCellOverFour::fine({1.0F, 2.0F, 0.0F, 0.0F});
  g.write(".hbin", *depth);
  g.model.put_values_2d_fv(*OneCellOverFour::fine({4.0F, 6.0F, 100.0F, 100.0F}), 3, 1);
  EXPECT_EQ(g.unknown(2, 2, 3), 5.0);
  // A quarter wet is not above 0.3: no data, stored as a missing bed.
  g.write(".hbin", *OneCellOverFour::fine({1.0F, 0.0F, 0.0F, 0.0F}));
  g.model.put_values_2d_fv(*OneCellOverFour::fine({4.0F, 6.0F, 100.0F, 100.0F}), 1, 1);
  EXPECT_EQ(g.unknown(2, 2, 1), 999999.0);
  g.model.put_values_2d_fv(*OneCellOverFour::fine({4.0F, 6.0F, 100.0F, 100.0F}), 1, 2);
  EXPECT_EQ(g.value(2, 2, 1), -999999.0);
}

TEST(AggregateValues2DFV, ValueEntriesByMethod) {
  // Entry 3: stored by the threshold method only; entry 2 (infiltration
  // zones) refused by all three with their message.
  struct Case {
    std::int32_t method;
    double entry_3;
  };
  for (const Case& c : {Case{4, 2.5}, Case{3, -7.0}, Case{2, -7.0}}) {
    OneCellOverFour one;
    GridModel& g = one.g;
    g.model.aggregation_method = c.method;
    g.model.aggregation_filter = 1;
    g.model.aggregation_threshold_1 = 1e30;
    auto ones = OneCellOverFour::fine({1.0F, 1.0F, 1.0F, 1.0F}, 1.0F);
    g.write(".top", *ones);
    g.write(".hbin", *ones);
    auto values = OneCellOverFour::fine({2.0F, 3.0F, 2.0F, 3.0F});
    RecordingConsole screen;
    ScopedConsole use(screen);
    g.model.put_values_2d_fv(*values, 3, 2);
    EXPECT_EQ(g.value(2, 2, 3), c.entry_3) << "method " << c.method;
    EXPECT_THROW(g.model.put_values_2d_fv(*values, 2, 2), ArgumentError) << "method " << c.method;
    EXPECT_NE(screen.transcript().find("L aggregation des matrices d infiltration n est pas geree"),
              std::string::npos);
  }
}

// Three active cells (2, 2), (3, 2), (4, 2) of 1 x 1 over fine cells of
// 0.5 x 0.5; fine elevations: cell 2 holds 50 and 1s, cell 3 30 and 3s,
// cell 4 40 and 4s; the cells in `wet` hold water in one fine cell of 1.
struct WetDryRow {
  GridModel g{5, 3, 1.0, 1.0};
  std::unique_ptr<QUOR_REAL_2D> top;
  explicit WetDryRow(const std::vector<int>& wet) {
    g.model.aggregation_method = 1;
    const float high[] = {0.0F, 0.0F, 50.0F, 30.0F, 40.0F};
    const float low[] = {0.0F, 0.0F, 1.0F, 3.0F, 4.0F};
    top = test::real_grid(10, 6, 0.5, 0.5, 0.0, 0.0, [&](int a, int b) {
      const int i = (a + 1) / 2;
      if (i < 2 || i > 4) return 0.0F;
      return a % 2 == 1 && b == 3 ? high[i] : low[i];
    });
    auto depth = test::real_grid(10, 6, 0.5, 0.5, 0.0, 0.0, [&](int a, int b) {
      const int i = (a + 1) / 2;
      for (int w : wet) {
        if (w == i && a % 2 == 0 && b == 4) return 1.0F;
      }
      return 0.0F;
    });
    g.write(".hbin", *depth);
    g.write(".top", *top);
  }
};

TEST(AggregateValues2DFV, WetDryBedOfDryCellsBesideWetOnes) {
  struct Case {
    const char* name;
    std::vector<int> wet;
    double bed_2, bed_3, bed_4;
  };
  // Dry cells with no wet neighbour: the mean of their lowest fine cells
  // (all four of them here); beside a wet one, the highest fine cell of the
  // window reaching into it. The edge of the domain counts as dry.
  for (const Case& c : {
           Case{"right neighbour wet", {4}, (50.0 + 3 * 1.0) / 4, 40.0, 4.0},
           Case{"left neighbour wet", {2}, 1.0, 50.0, (40.0 + 3 * 4.0) / 4},
           Case{"beside the domain's edge", {3}, 50.0, 3.0, 30.0},
       }) {
    WetDryRow row(c.wet);
    RecordingConsole screen;
    ScopedConsole use(screen);
    row.g.model.put_values_2d_fv(*row.top, 1, 1);
    EXPECT_EQ(row.g.unknown(2, 2, 1), c.bed_2) << c.name;
    EXPECT_EQ(row.g.unknown(3, 2, 1), c.bed_3) << c.name;
    EXPECT_EQ(row.g.unknown(4, 2, 1), c.bed_4) << c.name;
    EXPECT_EQ(screen.transcript(), "") << c.name;
  }
}

TEST(AggregateValues2DFV, WetDryClassesACellWetFromAQuarterUnitOfWetArea) {
  struct Case {
    double d;   // the cell
    double fx;  // the fine cells
    double fy;
    bool wet;
  };
  for (const Case& c : {Case{1.0, 0.5, 0.5, true}, Case{1.2, 0.4, 0.6, false}}) {
    GridModel g(3, 3, c.d, c.d);
    g.model.aggregation_method = 1;
    const int nx = static_cast<int>(3 * c.d / c.fx + 0.5);
    const int ny = static_cast<int>(3 * c.d / c.fy + 0.5);
    // One wet fine cell: the first under the cell.
    const int a = static_cast<int>(c.d / c.fx + 0.5) + 1;
    const int b = static_cast<int>(c.d / c.fy + 0.5) + 1;
    auto depth = test::real_grid(nx, ny, c.fx, c.fy, 0.0, 0.0,
                                 [&](int i, int j) { return i == a && j == b ? 2.0F : 0.0F; });
    auto top = test::real_grid(nx, ny, c.fx, c.fy, 0.0, 0.0, [](int, int) { return 7.0F; });
    g.write(".hbin", *depth);
    g.model.put_values_2d_fv(*top, 1, 1);
    EXPECT_EQ(g.node(2, 2).wet, c.wet) << "fine cells " << c.fx << " x " << c.fy;
    EXPECT_EQ(g.unknown(2, 2, 1), 7.0);
  }
}

TEST(AggregateValues2DFV, WetDryDryCellTakesTheMeanOfItsFourteenLowestFineCells) {
  // A plain depth array (no selection of its own) that is dry everywhere:
  // the cell is dry and takes the dry-cell bed.
  GridModel g(3, 3, 10.0, 10.0);
  g.model.aggregation_method = 1;
  auto depth = test::real_grid(30, 30, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 0.0F; });
  g.write(".hbin", *depth);
  // 1 to 100 spread over the cell's fine cells in a scrambled order.
  auto top = test::real_grid(30, 30, 1.0, 1.0, 0.0, 0.0, [](int i, int j) {
    if (i < 11 || i > 20 || j < 11 || j > 20) return 1000.0F;
    const int k = (j - 11) * 10 + (i - 11);
    return static_cast<float>((k * 37) % 100 + 1);
  });
  g.model.put_values_2d_fv(*top, 1, 1);
  EXPECT_FALSE(g.node(2, 2).wet);
  EXPECT_EQ(g.unknown(2, 2, 1), 7.5);
  // No water on a dry cell, even below 0.
  g.unknown(2, 2, 1) = -4.0;
  g.write(".top", *top);
  g.model.put_values_2d_fv(*depth, 2, 1);
  EXPECT_EQ(g.unknown(2, 2, 2), 0.0);
}

TEST(AggregateValues2DFV, WetDryDepthAndZones) {
  OneCellOverFour one;
  GridModel& g = one.g;
  g.model.aggregation_method = 1;
  auto depth = OneCellOverFour::fine({0.5F, 1.5F, 0.0F, 0.0F});
  auto top = OneCellOverFour::fine({10.0F, 10.0F, 30.0F, 30.0F}, 10.0F);
  g.write(".hbin", *depth);
  g.write(".top", *top);
  g.model.put_values_2d_fv(*top, 1, 1);
  ASSERT_TRUE(g.node(2, 2).wet);
  EXPECT_EQ(g.unknown(2, 2, 1), 10.0);
  g.model.put_values_2d_fv(*depth, 2, 1);
  EXPECT_EQ(g.unknown(2, 2, 2), 1.0);
  // Velocities: the plain mean.
  g.model.put_values_2d_fv(*OneCellOverFour::fine({1.0F, 2.0F, 3.0F, 4.0F}), 4, 1);
  EXPECT_EQ(g.unknown(2, 2, 4), 2.5);
  // Zone numbers: the largest.
  g.model.put_values_2d_fv(*OneCellOverFour::fine({3.0F, 5.0F, 3.0F, 3.0F}), 2, 2);
  EXPECT_EQ(g.value(2, 2, 2), 5.0);
  g.model.put_values_2d_fv(*OneCellOverFour::fine({3.0F, 5.0F, 3.0F, 3.0F}), 1, 2);
  EXPECT_EQ(g.value(2, 2, 1), 3.5);
}

TEST(AggregateValues2DFV, CellWithoutDepthDataKeepsItsWetFlagAndSaysSo) {
  OneCellOverFour one;
  GridModel& g = one.g;
  g.model.aggregation_method = 1;
  // The depth file ends below the cell.
  auto depth = test::real_grid(6, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; });
  auto top = test::real_grid(6, 2, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 5.0F; });
  g.write(".hbin", *depth);
  for (const bool wet : {true, false}) {
    g.node(2, 2).wet = wet;
    RecordingConsole screen;
    ScopedConsole use(screen);
    g.model.put_values_2d_fv(*top, 1, 1);
    EXPECT_EQ(g.node(2, 2).wet, wet);
    // The cell's window then reaches beyond the topography too.
    EXPECT_EQ(screen.transcript(),
              " Un noeud de calcul ne dispose d aucune donnee d entre pour put_values\n"
              "sous-matrice en dehors de la matrice\n");
  }
}

TEST(AggregateValues2DFV, MendedRefusalsLeaveEveryNodeAsItWas) {
  struct Case {
    const char* name;
    std::int32_t method;
    std::int32_t filter;
    std::int32_t which;
    std::int8_t kind;
    bool auxiliary_of_another_size;
  };
  for (const Case& c : {
           Case{"filter 0", 3, 0, 1, 1, false},
           Case{"filter 6 (no count)", 3, 6, 1, 1, false},
           Case{"filter 7", 3, 7, 1, 1, false},
           Case{"filter 12", 3, 12, 1, 1, false},
           Case{"filter 8 (a border)", 3, 8, 1, 1, false},
           Case{"threshold, .top of another size", 4, 1, 1, 1, true},
           Case{"riverbed, .top of another size", 2, 1, 2, 1, true},
           Case{"riverbed, .hbin of another size", 2, 1, 1, 1, true},
           Case{"wet-dry, .hbin of another size", 1, 1, 1, 1, true},
           Case{"wet-dry, .top of another size", 1, 1, 2, 1, true},
       }) {
    OneCellOverFour one;
    GridModel& g = one.g;
    g.model.aggregation_method = c.method;
    g.model.aggregation_filter = c.filter;
    auto input = OneCellOverFour::fine({1.0F, 2.0F, 3.0F, 4.0F}, 1.0F);
    auto aux = c.auxiliary_of_another_size
                   ? test::real_grid(7, 6, 1.0, 1.0, 0.0, 0.0, [](int, int) { return 1.0F; })
                   : OneCellOverFour::fine({1.0F, 1.0F, 1.0F, 1.0F}, 1.0F);
    g.write(".top", *aux);
    g.write(".hbin", *aux);
    const std::vector<double> before = g.state();
    RecordingConsole screen;
    ScopedConsole use(screen);
    try {
      g.model.put_values_2d_fv(*input, c.which, c.kind);
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const ArgumentError& e) {
      const std::string text = e.what();
      if (c.auxiliary_of_another_size) {
        EXPECT_NE(text.find(g.model.simulation_stem), std::string::npos) << c.name << ": " << text;
      } else if (c.filter != 8) {
        EXPECT_NE(text.find("\"Aggregation Filter\""), std::string::npos) << c.name << ": " << text;
      }
    }
    EXPECT_EQ(g.state(), before) << c.name;
  }
}

}  // namespace
}  // namespace vorozo
