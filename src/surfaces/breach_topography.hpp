// A topography carved over time by a moving triangulated surface between
// an upper-bound and a lower-bound grid, and the generator of the table
// that drives a dike breach.
//
// Breach table: text; the row count, then per row the time and x, y, z of
// each surface vertex (columns 3i - 1, 3i, 3i + 1 for vertex i), 25 columns
// for the breach's eight vertices.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "geometry/vertex.hpp"
#include "parameters/tabular_values.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo {

// A surface whose vertices follow a table of coordinates against time.
struct MOVING_SURFACE {
  SURFACE surface;       // its file_name: the surface's text file
  TABULAR_VALUES table;  // its file_name: the table file
};

// Moves every vertex i to the table's columns 3i - 1, 3i, 3i + 1 at time t
// (the table's interpolation, extrapolated outside its range). Ids become
// 0; use counts stay those of the triangles.
void set_time_moving_surface(MOVING_SURFACE& moving, double t);

// The current topography is the array's values (nbx x nby, column by
// column); it never rises above upper nor sinks below lower.
class BREACH_TOPOGRAPHY : public QUOR_DOUBLE_2D {
 public:
  std::vector<double> upper;
  std::vector<double> lower;
  MOVING_SURFACE moving_surface;
  std::string upper_file;
  std::string lower_file;

  // Each name cut to 255 characters, without trailing blanks.
  void set_files_breach_topography(std::string_view upper_name, std::string_view lower_name,
                                   std::string_view surface_name, std::string_view table_name);
  // The bounds (the grid takes the upper bound's geometry, and the current
  // topography its values), the surface and the table of 25 columns.
  // FileContentError naming the file for a lower bound whose header is not
  // the upper bound's and for a table of fewer than 3 N + 1 columns; the
  // readers' errors otherwise. Nothing is changed when loading fails.
  void load_breach_topography();
  // The surface at time t; every cell of each triangle's window (clipped to
  // the grid, local frame) takes the surface's elevation when its centre
  // lies in the triangle, and is clamped between the bounds.
  void update_breach_topography(double t);
  // grid(i0 + i, j0 + j) := current(i, j) as a float, with
  // i0 = INT((origx + translx - x0) / dx), j0 likewise (world coordinates),
  // grid(a, b) at (a - 1) + (b - 1) * leading_dimension; only the cells
  // inside the grid's nx by ny are written. ArgumentError when the grid
  // holds fewer than leading_dimension * ny values or leading_dimension < nx.
  void copy_into_grid_breach_topography(std::span<float> grid, float x0, float y0, float dx,
                                        float dy, std::int32_t leading_dimension, std::int32_t nx,
                                        std::int32_t ny) const;
};

// The built-in breach case.
struct BREACH_PARAMETERS {
  VERTEX axis_start;
  VERTEX axis_end;
  double centre_distance = 0.0;  // from the axis start, along the axis
  double deepening_rate = 0.0;
  double widening_rate = 0.0;
  double slope_limit = 0.0;  // degrees
  double side_angle = 0.0;   // degrees
  double half_length = 0.0;  // across the axis
  double initial_width = 0.0;
  double time_step = 0.0;
};

// Fills the parameters with the built-in case and writes its breach table
// (181 rows, every 20 s up to 3600 s: the time and x, y, z of W1, W2, B1,
// B2, B3, B4, W3, W4, each value followed by a TAB) to file_name.
void write_breach_test(BREACH_PARAMETERS& parameters, std::string_view file_name);

}  // namespace vorozo
