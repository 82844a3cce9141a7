// The open length of a border of the 2-D finite-volume mesh measured on an
// obstacle grid: windows across the border, each cut out of the grid and
// condensed into a free area or the smallest free line.
#include <string>

#include "arrays/aggregation.hpp"
#include "arrays/array_kinds.hpp"
#include "core/error.hpp"
#include "core/grid_header.hpp"
#include "mesh/borders.hpp"
#include "mesh/fv2d/mesh_2d_fv.hpp"

namespace vorozo {

namespace {

// The grid's value for the window (x0, y0) + (w, h): method 11 (free area)
// or 16 (smallest free line, lines along the border of the orientation).
// The sub-grid is released on return.
float window_value(const QUOR_REAL_2D& grid, double x0, double y0, double w, double h,
                   std::int32_t method, std::uint8_t orientation) {
  HEADER_QUOR_GENERIC window;
  window.nbx = 1;
  window.nby = 1;
  window.origx = x0;
  window.origy = y0;
  window.dx = w;
  window.dy = h;
  const auto sub = grid.extract_subarray_real_2d(window);
  // An empty sub-grid: the window leaves the grid (the extraction said so).
  if (sub->nbx < 1 || sub->nby < 1) return cutcell_no_value;
  FILTER_HEADER code;
  code.operator_code = method;
  float value = cutcell_no_value;
  if (method == aggregate_area) {
    sub->aggregate_values_real_2d(window, &code, &value);
  } else {
    // Lines along y for a border between x-neighbours, along x otherwise.
    sub->aggregate_values_real_2d(window, &code, &value, nullptr,
                                  static_cast<std::uint8_t>(orientation == 1 ? 1 : 3));
  }
  return value;
}

}  // namespace

float cutcell_open_length_2d_fv(const QUOR_REAL_2D& grid, std::int32_t method, double x, double y,
                                std::uint8_t orientation, double dx, double dy, double& full) {
  if (orientation != 1 && orientation != 2) {
    throw ArgumentError("cutcell_open_length_2d_fv: a border has orientation 1 or 2, not " +
                        std::to_string(orientation));
  }
  if (method < 0 || method > 3) {
    throw ArgumentError("cutcell_open_length_2d_fv: \"Cutcell border\" takes 0 to 3, not " +
                        std::to_string(method));
  }
  const bool along_y = orientation == 1;
  full = along_y ? dy : dx;
  // Thickness of the window across the border, in the direction across.
  const double grid_step = along_y ? grid.dx : grid.dy;
  const double cell = along_y ? dx : dy;
  // Across and along the border: (a, b) is (x, y) for orientation 1.
  const double across = along_y ? x : y;
  const double along = (along_y ? y : x) - full / 2.0;
  const auto value = [&](double start, double thickness, std::int32_t code) {
    return along_y ? window_value(grid, start, along, thickness, full, code, orientation)
                   : window_value(grid, along, start, full, thickness, code, orientation);
  };

  if (method == 0) {
    const float a = value(across - grid_step, grid_step, aggregate_area);
    const float b = value(across, grid_step, aggregate_area);
    if (a == cutcell_no_value || b == cutcell_no_value) return cutcell_no_value;
    // The sum in single precision, as the strips' areas are.
    const float sum = a + b;
    return static_cast<float>(static_cast<double>(sum) * 0.5 / grid_step);
  }
  const double thickness = method == 1 ? grid_step : method == 2 ? cell : 2.0 * cell;
  return value(across - thickness / 2.0, thickness, aggregate_smallest_width);
}

namespace {

float measure_border(const BORDER_FV_2D& border, const QUOR_REAL_2D& grid, std::int32_t method,
                     double& full, const char* operation) {
  if (border.mesh == nullptr) throw ArgumentError(std::string(operation) + ": no mesh");
  return cutcell_open_length_2d_fv(grid, method, border.position().x, border.position().y,
                                   border.orientation, border.mesh->dx, border.mesh->dy, full);
}

}  // namespace

float BORDER_FV_2D::open_length_mean_local_rows_border_fv_2d(const QUOR_REAL_2D& grid,
                                                             double& full) const {
  return measure_border(*this, grid, 0, full, "open_length_mean_local_rows_border_fv_2d");
}

float BORDER_FV_2D::open_length_min_local_rows_border_fv_2d(const QUOR_REAL_2D& grid,
                                                            double& full) const {
  return measure_border(*this, grid, 1, full, "open_length_min_local_rows_border_fv_2d");
}

float BORDER_FV_2D::open_length_min_semicells_border_fv_2d(const QUOR_REAL_2D& grid,
                                                           double& full) const {
  return measure_border(*this, grid, 2, full, "open_length_min_semicells_border_fv_2d");
}

float BORDER_FV_2D::open_length_min_cells_border_fv_2d(const QUOR_REAL_2D& grid,
                                                       double& full) const {
  return measure_border(*this, grid, 3, full, "open_length_min_cells_border_fv_2d");
}

}  // namespace vorozo
