// Slope extremes, runoff coefficients and the slope and coefficient grids
// of a sub-basin set, with the two table look-ups they rest on.
#include "hydrology/runoff_coefficients.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "hydrology/drainage_basin.hpp"
#include "hydrology/sub_basin.hpp"

namespace vorozo {

namespace {

using ClassRow = std::array<double, 6>;

// By slope class (below 4 %, below 8 %, below 16 %, 16 % and more), then
// land-use class 1..6.
constexpr std::array<ClassRow, 4> kRunoffCoefficients{{
    {0.03, 0.045, 0.063, 0.17, 0.2, 1.0},
    {0.04, 0.055, 0.073, 0.18, 0.2, 1.0},
    {0.05, 0.065, 0.093, 0.19, 0.2, 1.0},
    {0.06, 0.075, 0.103, 0.2, 0.2, 1.0},
}};

// Metres per second, by slope class then class 1..6.
constexpr std::array<ClassRow, 4> kSlopeClassVelocities{{
    {0.15, 0.3, 0.35, 0.45, 0.55, 0.35},
    {0.2, 0.4, 0.45, 0.55, 0.65, 0.45},
    {0.25, 0.5, 0.55, 0.65, 0.75, 0.55},
    {0.3, 0.6, 0.65, 0.75, 0.85, 0.65},
}};

// Feet per second at 4, 8 and 12 %, classes 1..4.
constexpr std::array<std::array<double, 3>, 4> kInterpolatedVelocities{{
    {1.5, 2.5, 3.25},
    {2.5, 3.5, 4.25},
    {3.0, 4.5, 5.5},
    {8.5, 13.5, 17.0},
}};

// The slope class of a slope in percent, -1 for one that is not a number.
int slope_class(double percent) {
  // A slope on a bound goes to the steeper class, so exactly 4.0 gives 1, and a negative slope
  // gives 0. The last test is spelled out because a NaN fails all four comparisons and must reach
  // the -1 below.
  if (percent < 4.0) return 0;
  if (percent < 8.0) return 1;
  if (percent < 16.0) return 2;
  if (percent >= 16.0) return 3;
  return -1;
}

double class_entry(const std::array<ClassRow, 4>& table, int row, std::int32_t k) {
  // Stops row -1 and classes outside 1 to 6 before they become indexes: k counts from 1, and the
  // casts would turn a negative number into a huge one. Row 1, class 4 of the runoff table reads
  // 0.18.
  if (row < 0 || k < 1 || k > 6) return 0.0;
  return table[static_cast<std::size_t>(row)][static_cast<std::size_t>(k - 1)];
}

double slope_of_cell(const NODE_2D_FD_BASIN& node) {
  const std::span<const double> v = node.real_values();
  if (v.size() < 2)
    throw ArgumentError("slopes: the cell (" + std::to_string(node.index_i) + ", " +
                        std::to_string(node.index_j) + ") has no slope value");
  return v[1];
}

// Area-weighted coefficient of every cell of a list, K from its first cell.
void weight_coefficients(std::span<NODE_2D_FD_BASIN* const> cells, double cell_area) {
  for (NODE_2D_FD_BASIN* cell : cells) {
    const std::span<double> v = cell->real_values();
    // The result goes to value 9, so ten values are needed. The test is made cell by cell: a throw
    // leaves the cells before this one already weighted.
    if (v.size() < 10)
      throw ArgumentError("runoff coefficients: the cell (" + std::to_string(cell->index_i) + ", " +
                          std::to_string(cell->index_j) + ") holds fewer than 10 values");
    const std::span<const double> areas = std::as_const(*cell).landuse_areas();
    double sum = 0.0;
    for (std::size_t k = 0; k < areas.size(); ++k) {
      const double a = areas[k];
      // Entry k of the areas belongs to class k + 1, and entries past the sixth get coefficient 0
      // from the look-up. At a slope of 0.05, with 6000 of class 1 and 4000 of class 4 in a cell
      // of 10000, the sum is 6000 * 0.04 + 4000 * 0.18 = 960 and the result 0.096.
      const double c =
          a > 0.0 ? runoff_coefficient_from_slope(v[1], static_cast<std::int32_t>(k + 1)) : 0.0;
      sum += a * c;
    }
    // The divisor is the cell's whole area, not the sum of its land-use areas, so ground without a
    // class counts as coefficient 0.
    v[9] = sum / cell_area;
  }
}

}  // namespace

double runoff_coefficient_from_slope(double slope, std::int32_t k) {
  return std::min(class_entry(kRunoffCoefficients, slope_class(100.0 * slope), k), 1.0);
}

double overland_velocity(double slope, std::int32_t k, std::int8_t method) {
  if (method == 2 && k > 4) method = 3;
  const double s = 100.0 * slope;
  if (method == 2) {
    // The lower bound is the single-precision 0.1 the tables were made with.
    const double low = static_cast<double>(0.1F);
    const double sp = s < low ? low : s;  // a slope that is not a number stays one
    double t4 = 0.0;
    double t8 = 0.0;
    double t12 = 0.0;
    if (k >= 1) {
      const auto& row = kInterpolatedVelocities[static_cast<std::size_t>(k - 1)];
      t4 = row[0];
      t8 = row[1];
      t12 = row[2];
    }
    // v starts at 0 because a NaN slope fails every test below and then takes the floor. Up to 4 %
    // the speed grows in proportion to the slope, then runs straight between the table's points,
    // and stays at the 12 % value beyond. Class 1 gives 0.5 * 1.5 = 0.75 ft/s at 2 % and 2.5 - 1.0
    // * 2 / 4 = 2.0 ft/s at 6 %.
    double v = 0.0;
    if (sp <= 4.0)
      v = (1.0 - (4.0 - sp) * 0.25) * t4;
    else if (sp <= 8.0)
      v = t8 - (t8 - t4) * (8.0 - sp) / (8.0 - 4.0);
    else if (sp < 12.0)
      v = t12 - (t12 - t8) * (12.0 - sp) / (12.0 - 8.0);
    else if (sp >= 12.0)
      v = t12;
    return std::max(v, 0.01) * 0.3048;
  }
  if (method == 3) return std::max(class_entry(kSlopeClassVelocities, slope_class(s), k), 0.001);
  return 0.0;
}

void SUB_BASIN::evaluate_slopes_sub_basin() {
  log_line("Evaluation des pentes min et max");
  // The minima start high and the maxima at 0, so an empty list leaves 1e10 and 0. The running
  // extreme is the first argument of std::max and std::min below, so a NaN slope, whose
  // comparisons are false, leaves it as it was.
  basin_slope_min = 1e10;
  basin_slope_max = 0.0;
  river_slope_min = 1e10;
  river_slope_max = 0.0;
  for (const NODE_2D_FD_BASIN* p : basin_nodes.in_use()) {
    const double s = slope_of_cell(*p);
    basin_slope_max = std::max(basin_slope_max, s);
    basin_slope_min = std::min(basin_slope_min, s);
  }
  for (const NODE_2D_FD_BASIN* p : river_nodes.in_use()) {
    const double s = slope_of_cell(*p);
    river_slope_max = std::max(river_slope_max, s);
    river_slope_min = std::min(river_slope_min, s);
  }
}

void SUB_BASIN::compute_river_runoff_coefficients_sub_basin() {
  log_line("Calcul des coeff de ruissellement - rivière");
  weight_coefficients(river_nodes.in_use(), cell_dx * cell_dy);
}

void SUB_BASIN::compute_basin_runoff_coefficients_sub_basin() {
  log_line("Calcul des coeff de ruissellement - bassin versant");
  weight_coefficients(basin_nodes.in_use(), cell_dx * cell_dy);
}

void SUB_BASIN::compute_runoff_coefficients_sub_basin() {
  log_line("Calcul des coeff de ruissellement");
  // The grid is written last because it reads value 9 of both the river and the hillslope cells,
  // which these two passes fill.
  compute_river_runoff_coefficients_sub_basin();
  compute_basin_runoff_coefficients_sub_basin();
  write_coefficient_grid_sub_basin();
}

namespace {

void write_node_value_grid(const DRAINAGE_BASIN& grid, std::span<NODE_2D_FD_BASIN* const> rivers,
                           std::span<NODE_2D_FD_BASIN* const> hillslopes, std::size_t value,
                           const std::string& suffix) {
  QUOR_REAL_2D out;
  out.init_real_2d(grid.get_header_mesh());
  for (const auto cells : {rivers, hillslopes}) {
    for (const NODE_2D_FD_BASIN* p : cells) {
      const std::span<const double> v = p->real_values();
      // The value index counts from 0, so the cell needs one entry more than it. Both files are
      // written after the loops, so a throw here leaves neither written.
      if (v.size() <= value)
        throw ArgumentError("grid " + suffix + ": the cell (" + std::to_string(p->index_i) + ", " +
                            std::to_string(p->index_j) + ") holds too few values");
      out.value(p->index_i, p->index_j) = static_cast<float>(v[value]);
    }
  }
  out.write_file_array(grid.file_name(suffix));
  out.write_file_array(grid.file_name(suffix + ".tif"));
}

}  // namespace

void SUB_BASIN::write_slope_grid_sub_basin() {
  if (drainage_basin == nullptr) throw ArgumentError("slope grid: the set has no drainage grid");
  write_node_value_grid(*drainage_basin, river_nodes.in_use(), basin_nodes.in_use(), 1, ".slope");
}

void SUB_BASIN::write_coefficient_grid_sub_basin() {
  if (drainage_basin == nullptr)
    throw ArgumentError("coefficient grid: the set has no drainage grid");
  write_node_value_grid(*drainage_basin, river_nodes.in_use(), basin_nodes.in_use(), 9, ".coeff");
}

}  // namespace vorozo
