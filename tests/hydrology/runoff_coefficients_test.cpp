// Slope extremes, runoff coefficients and overland velocities: the table
// look-ups at their class bounds, weighted coefficients of whole and partly
// covered cells, and the slope and coefficient grids read back with numpy
// and GDAL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "catchment_fixture.hpp"
#include "core/console.hpp"
#include "hydrology/runoff_coefficients.hpp"

namespace vorozo {
namespace {

constexpr double kSlopeNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RunoffCoefficients, TableLookUpAtTheSlopeClassBounds) {
  struct Case {
    double slope;
    std::int32_t k;
    double want;
  };
  const std::vector<Case> cases{
      {0.05, 2, 0.055},     // 5 % lies in the second slope class
      {0.04, 1, 0.04},      // 4 % exactly opens the second class
      {0.0399, 1, 0.03},    // just below it
      {0.16, 3, 0.103},     // 16 % exactly is the last class
      {0.08, 4, 0.19},      // 8 % exactly is the third
      {-0.5, 4, 0.17},      // a negative slope is below 4 %
      {0.0, 6, 1.0},        // pavement is 1 at every slope
      {0.07, 6, 1.0},       //
      {3.0, 6, 1.0},        //
      {0.2, 5, 0.2},        //
      {0.05, 7, 0.0},       // no row above 6
      {0.05, 12, 0.0},      //
      {0.05, 0, 0.0},       // nor below 1
      {kSlopeNaN, 1, 0.0},  // a slope in no class
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(runoff_coefficient_from_slope(c.slope, c.k), c.want)
        << "slope " << c.slope << " class " << c.k;
  }
}

TEST(RunoffCoefficients, OverlandVelocityByMethod) {
  struct Case {
    double slope;
    std::int32_t k;
    std::int8_t method;
    double want;
  };
  const double ft = 0.3048;
  const double low = static_cast<double>(0.1F);
  const std::vector<Case> cases{
      {0.06, 1, 2, (2.5 - (2.5 - 1.5) * 0.5) * ft},  // 0.6096
      {0.06, 5, 2, 0.65},                            // classes above 4 go to the table by class
      {0.06, 1, 1, 0.0},                             // method 1 has no velocity here
      {0.06, 1, 0, 0.0},
      {0.02, 1, 2, (1 - 2 * 0.25) * 1.5 * ft},  // 0.2286
      {0.0, 1, 2, (1 - (4 - low) * 0.25) * 1.5 * ft},
      {0.04, 2, 2, 2.5 * ft},  // 4 % exactly: the first branch
      {0.10, 1, 2, (3.25 - (3.25 - 2.5) * 0.5) * ft},
      {0.12, 3, 2, 5.5 * ft},  // 12 % and above: the last entry
      {0.5, 4, 2, 17.0 * ft},
      {-1.0, 1, 2, (1 - (4 - low) * 0.25) * 1.5 * ft},  // negative: raised to 0.1 %
      {0.06, 0, 2, 0.01 * ft},                          // no row: the floor of 0.01 ft/s
      {kSlopeNaN, 1, 2, 0.01 * ft},                     // no branch holds
      {0.03, 1, 3, 0.15},
      {0.04, 1, 3, 0.2},
      {0.16, 6, 3, 0.65},
      {0.06, 7, 3, 0.001},  // no row: the floor
      {0.06, 9, 2, 0.001},  // sent to the table by class, which has no row either
      {kSlopeNaN, 2, 3, 0.001},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(overland_velocity(c.slope, c.k, c.method), c.want, 1e-15)
        << "slope " << c.slope << " class " << c.k << " method " << int{c.method};
  }
}

// 4 x 3 cells of 20 x 10 m: river cells along j = 2 (code 2 and 3), the
// hillslope cells above them, row j = 1 outside.
test::HandMadeCatchment small_catchment() {
  return test::HandMadeCatchment(
      4, 3, 20, 10,
      [](int i, int j) {
        if (j == 1) return 0;
        if (j == 2) return i == 1 ? 2 : 3;
        return 1;
      },
      [](int i, int j) { return 0.01 * (i + 4 * (j - 1)) - 0.02 * (j == 3 && i == 4); });
}

TEST(RunoffCoefficients, SlopeExtremesOfEachList) {
  test::HandMadeCatchment c = small_catchment();
  c.set.log_file = &c.grid->logs[0];
  c.set.echo_log = true;
  RecordingConsole console;
  {
    ScopedConsole use(console);
    c.set.SUB_BASIN::evaluate_slopes_sub_basin();
  }
  EXPECT_EQ(console.transcript(), " Evaluation des pentes min et max\n");
  // River slopes 0.05 .. 0.08; hillslope 0.09 .. 0.11, (4, 3) taken down to 0.10.
  EXPECT_DOUBLE_EQ(c.set.river_slope_min, 0.05);
  EXPECT_DOUBLE_EQ(c.set.river_slope_max, 0.08);
  EXPECT_DOUBLE_EQ(c.set.basin_slope_min, 0.09);
  EXPECT_DOUBLE_EQ(c.set.basin_slope_max, 0.11);

  // Empty lists leave the starting values.
  test::HandMadeCatchment empty(
      2, 2, 10, 10, [](int, int) { return 0; }, [](int, int) { return 0.3; });
  empty.set.basin_slope_max = 7;
  empty.set.SUB_BASIN::evaluate_slopes_sub_basin();
  EXPECT_EQ(empty.set.basin_slope_min, 1e10);
  EXPECT_EQ(empty.set.basin_slope_max, 0.0);
  EXPECT_EQ(empty.set.river_slope_min, 1e10);
  EXPECT_EQ(empty.set.river_slope_max, 0.0);
}

TEST(RunoffCoefficients, CellsWeightTheirClassesOverTheWholeCellArea) {
  test::HandMadeCatchment c(
      3, 2, 20, 10, [](int i, int j) { return j == 1 ? (i == 3 ? 0 : 2) : 1; },
      [](int i, int) { return i == 1 ? 0.03 : 0.05; });
  const double a = 200.0;
  // Six classes. Hillslope cells: the 0.515 cell; a cell half covered by
  // class 2 at 5 %; a cell a quarter covered by class 4, the rest bare.
  c.grid->size_landuse_areas(6);
  c.set_areas(1, 2, {a / 2, 0, 0, 0, 0, a / 2});
  c.set_areas(2, 2, {0, a / 2, 0, 0, 0, 0});
  c.set_areas(3, 2, {0, 0, 0, a / 4, 0, 0});
  // River cells.
  c.set_areas(1, 1, {a, 0, 0, 0, 0, 0});
  c.set_areas(2, 1, {0, a / 4, 0, 0, 0, 0});
  c.set.log_file = &c.grid->logs[0];
  c.set.echo_log = true;
  RecordingConsole console;
  {
    ScopedConsole use(console);
    c.set.SUB_BASIN::compute_runoff_coefficients_sub_basin();
  }
  EXPECT_EQ(console.transcript(),
            " Calcul des coeff de ruissellement\n"
            " Calcul des coeff de ruissellement - rivière\n"
            " Calcul des coeff de ruissellement - bassin versant\n");
  EXPECT_DOUBLE_EQ(c.at(1, 2).real_values()[9], 0.515);
  EXPECT_DOUBLE_EQ(c.at(2, 2).real_values()[9], 0.055 / 2);
  // Class 4 at 5 % is 0.18.
  EXPECT_DOUBLE_EQ(c.at(3, 2).real_values()[9], 0.18 / 4);
  EXPECT_DOUBLE_EQ(c.at(1, 1).real_values()[9], 0.03);
  EXPECT_DOUBLE_EQ(c.at(2, 1).real_values()[9], 0.055 / 4);
  EXPECT_EQ(c.at(3, 1).real_values()[9], 0.0);  // outside: untouched

  // The coefficient grid: single precision, 0 outside.
  const std::vector<double> want{0.03, 0.055 / 4, 0.0, 0.515, 0.055 / 2, 0.045};
  for (const std::string& name : {std::string(".coeff"), std::string(".coeff.tif")}) {
    const std::vector<float> got = name == ".coeff" ? c.read_back(c.grid->file_name(name))
                                                    : c.read_tif(c.grid->file_name(name));
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t n = 0; n < want.size(); ++n)
      EXPECT_FLOAT_EQ(got[n], static_cast<float>(want[n])) << name << " cell " << n;
  }
}

TEST(RunoffCoefficients, NothingIsComputedOnAnEmptyListOrWithoutAreas) {
  // No river cell; hillslope cells without any land-use state.
  test::HandMadeCatchment c(
      2, 1, 10, 10, [](int, int) { return 1; }, [](int, int) { return 0.1; });
  c.at(1, 1).real_values()[9] = 5.0;
  c.set.SUB_BASIN::compute_river_runoff_coefficients_sub_basin();
  EXPECT_EQ(c.at(1, 1).real_values()[9], 5.0);
  c.set.SUB_BASIN::compute_basin_runoff_coefficients_sub_basin();
  EXPECT_EQ(c.at(1, 1).real_values()[9], 0.0);  // no classes: nothing covers the cell
}

TEST(RunoffCoefficients, SlopeGridHoldsTheCatchmentsSlopesAndZeroOutside) {
  test::HandMadeCatchment c = small_catchment();
  c.set.SUB_BASIN::write_slope_grid_sub_basin();
  std::vector<float> want{0, 0, 0, 0};
  for (int j = 2; j <= 3; ++j) {
    for (int i = 1; i <= 4; ++i)
      want.push_back(static_cast<float>(0.01 * (i + 4 * (j - 1)) - 0.02 * (j == 3 && i == 4)));
  }
  EXPECT_EQ(c.read_back(c.grid->file_name(".slope")), want);
  EXPECT_EQ(c.read_tif(c.grid->file_name(".slope.tif")), want);
}

}  // namespace
}  // namespace vorozo
