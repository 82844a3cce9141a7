/*
 * Lowers a gridded topography over time with a triangulated surface whose vertices follow a table,
 * and writes such a table for a test breach. The file names are set first, then loading reads two
 * bounding grids, the surface and the table, and starts the topography at the upper bound. Each
 * update moves the vertices to time t, interpolates the triangles on the cells they cover and
 * clamps the result between the bounds. The grid keeps its state between updates, so results
 * depend on the sequence of times. A last step copies it into a caller's single precision grid.
 */
#include "surfaces/breach_topography.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "parameters/param.hpp"

namespace vorozo {

namespace {

// The table's columns for the surface's vertices: time, then x, y, z each.
std::int32_t columns_needed(const SURFACE& surface) {
  // Eight vertices need 3 * 8 + 1 = 25 columns.
  return 3 * surface.vertices.count() + 1;
}

}  // namespace

// Moves every vertex to its position at time t. Both the result row and the table itself must be
// wide enough, which is checked before anything is interpolated or moved.
void set_time_moving_surface(MOVING_SURFACE& moving, double t) {
  const std::int32_t needed = columns_needed(moving.surface);
  if (static_cast<std::int32_t>(moving.table.results.size()) < needed ||
      moving.table.values.columns() < needed) {
    throw ArgumentError("moving surface: " + std::to_string(moving.surface.vertices.count()) +
                        " vertices need " + std::to_string(needed) +
                        " table columns, the table has " +
                        std::to_string(moving.table.values.columns()));
  }
  moving.table.interpolate_tabular_values(t);
  std::int32_t i = 0;
  for (const auto& v : moving.surface.vertices) {
    ++i;
    // Column 1 is the time, so vertex 1 reads columns 2, 3, 4 and vertex 8 reads 23, 24, 25. The
    // vertex's own use_count is passed back in so that moving it does not alter the count.
    v->init_vertex(moving.table.result(3 * i - 1), moving.table.result(3 * i),
                   moving.table.result(3 * i + 1), 3, v->use_count);
  }
}

// Stores the names only; load_breach_topography opens the files.
void BREACH_TOPOGRAPHY::set_files_breach_topography(std::string_view upper_name,
                                                    std::string_view lower_name,
                                                    std::string_view surface_name,
                                                    std::string_view table_name) {
  upper_file = param_text(upper_name);
  lower_file = param_text(lower_name);
  moving_surface.surface.file_name = param_text(surface_name);
  moving_surface.table.file_name = param_text(table_name);
}

// Reads and checks everything in local objects first. A file that cannot be read or does not match
// throws before the grid, bounds, surface or table of this object change.
void BREACH_TOPOGRAPHY::load_breach_topography() {
  QUOR_REAL_2D upper_grid;
  upper_grid.read_file_array(upper_file);
  QUOR_REAL_2D lower_grid;
  lower_grid.read_file_array(lower_file);
  HEADER_QUOR_GENERIC upper_header;
  HEADER_QUOR_GENERIC lower_header;
  copy_grid_geometry(upper_grid, upper_header);
  copy_grid_geometry(lower_grid, lower_header);
  if (!(upper_header == lower_header)) {
    throw FileContentError(
        lower_grid.filename, 0,
        "the lower bound's grid differs from the upper bound's (" + upper_grid.filename + ")");
  }

  SURFACE surface;
  surface.file_name = moving_surface.surface.file_name;
  surface.read_surface();
  TABULAR_VALUES table;
  table.file_name = moving_surface.table.file_name;
  table.init_tabular_values();
  // Enough for 8 vertices, and the number of values in each row that write_breach_test writes.
  table.nb_columns = 25;
  table.read_tabular_values();
  if (table.nb_columns < columns_needed(surface)) {
    throw FileContentError(table.file_name, 0,
                           "the table has " + std::to_string(table.nb_columns) + " columns, " +
                               std::to_string(surface.vertices.count()) + " vertices need " +
                               std::to_string(columns_needed(surface)));
  }

  copy_header_array(upper_grid);
  allocate_data_array();
  const std::size_t cells = cell_count();
  upper.assign(upper_grid.values.data(), upper_grid.values.data() + cells);
  lower.assign(lower_grid.values.data(), lower_grid.values.data() + cells);
  // The topography starts at the upper bound, and updates work on from there.
  std::copy(upper.begin(), upper.end(), values.data());
  moving_surface.surface.vertex_records.reset();
  // Only the vertices and triangles are exchanged, so the surface keeps its file name; the table
  // is replaced whole, with the name copied into it above.
  std::swap(moving_surface.surface.vertices, surface.vertices);
  std::swap(moving_surface.surface.triangles, surface.triangles);
  moving_surface.table = std::move(table);
}

void BREACH_TOPOGRAPHY::update_breach_topography(double t) {
  if (values.size() < cell_count() || upper.size() < cell_count() || lower.size() < cell_count()) {
    throw ArgumentError("breach topography: update before loading");
  }
  set_time_moving_surface(moving_surface, t);
  double* current = values.data();
  const double* top = upper.data();
  const double* bottom = lower.data();
  for_each_window_cell(moving_surface.surface.triangles, nbx, nby, origx, origy, dx, dy,
                       [=](const TriangleCorners& c, std::size_t cell, double x, double y) {
                         // Starts from the present height, so a cell the triangles have left keeps
                         // the shape they gave it. Going back to an earlier time does not restore
                         // it.
                         double z = current[cell];
                         if (c.h != 0.0) {
                           const auto l = c.weights(x, y);
                           if (TriangleCorners::inside(l)) z = c.blend(l);
                         }
                         // Applied to every visited cell, covered or not. With top 10 and bottom
                         // 4, a height of 12 becomes 10, 2 becomes 4 and 7 stays.
                         current[cell] = std::max(std::min(z, top[cell]), bottom[cell]);
                       });
}

// Copies cell to cell without resampling: grid_dx and grid_dy serve only to find the offset, so
// the caller's cells must have the size of this grid's. Cells outside the overlap are not written.
void BREACH_TOPOGRAPHY::copy_into_grid_breach_topography(std::span<float> grid, float x0, float y0,
                                                         float grid_dx, float grid_dy,
                                                         std::int32_t leading_dimension,
                                                         std::int32_t nx, std::int32_t ny) const {
  if (nx < 0 || ny < 0 || leading_dimension < nx ||
      grid.size() < static_cast<std::size_t>(leading_dimension) * static_cast<std::size_t>(ny)) {
    throw ArgumentError("copy into grid: a grid of " + std::to_string(grid.size()) +
                        " values cannot hold " + std::to_string(nx) + " by " + std::to_string(ny) +
                        " cells with a leading dimension of " + std::to_string(leading_dimension));
  }
  // Without loaded values the caller's grid is left untouched.
  if (values.size() < cell_count()) return;
  // Offset in whole cells: an origin at 120 against x0 = 100 with cells of 10 gives i0 = 2, so
  // cell 1 lands at zero-based position 2.
  const std::int32_t i0 = int_trunc((origx + translx - x0) / grid_dx);
  const std::int32_t j0 = int_trunc((origy + transly - y0) / grid_dy);
  // Only the part of this grid that falls inside the caller's.
  const std::int64_t i_first = std::max<std::int64_t>(1, 1 - static_cast<std::int64_t>(i0));
  // With i0 = 2 and nx = 10 the last cell is 8, at position 9. With i0 = -3 the first is 4, at
  // position 0.
  const std::int64_t i_last = std::min<std::int64_t>(nbx, static_cast<std::int64_t>(nx) - i0);
  const std::int64_t j_first = std::max<std::int64_t>(1, 1 - static_cast<std::int64_t>(j0));
  const std::int64_t j_last = std::min<std::int64_t>(nby, static_cast<std::int64_t>(ny) - j0);
  for (std::int64_t j = j_first; j <= j_last; ++j) {
    for (std::int64_t i = i_first; i <= i_last; ++i) {
      // The first index runs fastest. The 64-bit j keeps the product with the leading dimension
      // from overflowing 32 bits.
      const std::int64_t at = (i0 + i - 1) + (j0 + j - 1) * leading_dimension;
      grid[static_cast<std::size_t>(at)] =
          static_cast<float>(value(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)));
    }
  }
}

// ---- The breach table ---------------------------------------------------------------

namespace {

VERTEX point(double x, double y, double z) {
  return VERTEX(x, y, z);
}

VERTEX raised(const VERTEX& v, double dz) {
  return point(v.x, v.y, v.z + dz);
}

// p moved by t along the direction.
VERTEX moved(const VERTEX& p, const VERTEX& direction, double t) {
  VERTEX out = p;
  out.set_on_line_vertex(p, direction.get_xyz_vertex(), t);
  return out;
}

// The wing of a bottom corner: raised by 100, then turned by angle degrees
// about the axis through the corner.
VERTEX wing(const VERTEX& corner, const VERTEX& axis, double angle) {
  VERTEX w = raised(corner, 100.0);
  w.rotate_vertex(init_rotation_matrix_axis(axis, angle), corner);
  return w;
}

// Horizontal unit direction from a to b, divided by their distance in space.
VERTEX plan_direction(const VERTEX& a, const VERTEX& b) {
  // The result is shorter than 1 when the heights differ: from (0, 0, 0) to (3, 0, 4) it is (0.6,
  // 0, 0). The two points must not coincide.
  const double d = distance_3d(a, b);
  return point((b.x - a.x) / d, (b.y - a.y) / d, 0.0);
}

// Plan angle at the fixed corner between n and the direction to the
// moving corner, in the plane of n and u.
double plan_angle(const VERTEX& fixed, const VERTEX& moving, const VERTEX& n, const VERTEX& u) {
  return angle_in_plane(fixed + n, moving, fixed, fixed + n, fixed + u);
}

// Angle at the fixed corner between the direction to the moving corner and
// its horizontal projection, in their vertical plane.
double slope_angle(const VERTEX& fixed, const VERTEX& moving) {
  VERTEX horizontal = point(moving.x - fixed.x, moving.y - fixed.y, 0.0);
  horizontal.normalize_vertex();
  // The moving corner brought to the fixed corner's height. A corner 10 away in plan and 10 lower
  // gives an angle of 45 degrees in size; callers take the absolute value.
  const VERTEX level = point(moving.x, moving.y, fixed.z);
  return angle_in_plane(moving, level, fixed, fixed + horizontal, fixed + point(0.0, 0.0, -1.0));
}

// Moves the wing along the line from the opposite corner so that its
// projection on the side opposite -> corner is the corner.
void align_wing(VERTEX& w, const VERTEX& opposite, const VERTEX& corner) {
  const double d = distance_3d(opposite, corner);
  w.scale_vertex(opposite, d / projection_ratios(opposite, w, corner)[0]);
}

void append_value(std::string& line, double value) {
  line += ftn::list_record(value);
  line += '\t';
}

}  // namespace

// Overwrites the parameters in p with a fixed test case, then steps the four bottom corners and
// their wings through time, writing one table row per step. Values the caller had set in p are
// lost.
void write_breach_test(BREACH_PARAMETERS& p, std::string_view file_name) {
  p.axis_start.init_vertex(161847.0, 79090.0, 279.0);
  p.axis_end.init_vertex(162040.0, 79220.0, 279.0);
  p.centre_distance = 120.0;
  p.deepening_rate = 0.06;
  p.widening_rate = 0.08;
  p.slope_limit = 30.0;
  p.side_angle = 90.0;
  p.half_length = 75.0;
  p.initial_width = 8.0;
  p.time_step = 20.0;

  const VERTEX u = plan_direction(p.axis_start, p.axis_end);
  VERTEX n = u;
  n.rotate_vertex(init_rotation_matrix_xyz(3, 90.0), point(0.0, 0.0, 0.0));
  const double theta = p.side_angle;
  // Per step and side: 0.08 * 20 = 1.6 sideways and 0.06 * 20 = 1.2 down.
  const double widening = p.widening_rate * p.time_step;
  const double deepening = p.deepening_rate * p.time_step;

  // The bottom starts 8 wide, from 116 to 124 along the axis.
  const VERTEX left = moved(p.axis_start, u, p.centre_distance - p.initial_width / 2.0);
  const VERTEX right = moved(p.axis_start, u, p.centre_distance + p.initial_width / 2.0);
  // b1 and b3 lie on the +n side, b2 and b4 on the other, 75 from the axis. b1 and b2 form the
  // left edge, b3 and b4 the right.
  VERTEX b1 = moved(left, n, p.half_length);
  VERTEX b2 = moved(left, n, -p.half_length);
  VERTEX b3 = moved(right, n, p.half_length);
  VERTEX b4 = moved(right, n, -p.half_length);
  std::array<VERTEX, 4> w{wing(b1, n, -theta), wing(b2, n, -theta), wing(b3, n, theta),
                          wing(b4, n, theta)};

  constexpr std::int32_t steps = 180;
  TextFileWriter out{std::string(trim_blanks(file_name))};
  // The row count comes first: 181 rows for k = 0 to 180, the last at time 20 * 180 = 3600.
  out.write_line(ftn::list_record(steps + 1));
  const auto write_row = [&](std::int32_t k) {
    std::string line;
    append_value(line, p.time_step * k);
    // This order must match the vertex numbering of the surface read with the table, since
    // set_time_moving_surface assigns columns by vertex position.
    for (const VERTEX* v : {&w[0], &w[1], &b1, &b2, &b3, &b4, &w[2], &w[3]}) {
      for (double c : {v->x, v->y, v->z}) append_value(line, c);
    }
    out.write_line(line);
  };
  write_row(0);
  for (std::int32_t k = 1; k <= steps; ++k) {
    // b1 and b3 widen and deepen at every step; b2 and b4 follow only when the tests below find
    // them too far behind.
    VERTEX b1_next = moved(b1, u, -widening);
    b1_next.z -= deepening;
    VERTEX b3_next = moved(b3, u, widening);
    b3_next.z -= deepening;
    VERTEX b2_next = b2;
    VERTEX b4_next = b4;
    if (std::fabs(plan_angle(b2, b1_next, n, u)) > theta) b2_next = moved(b2, u, -widening);
    if (std::fabs(plan_angle(b4, b3_next, n, u)) > theta) b4_next = moved(b4, u, widening);
    // Measured from the old b2 to the new b1, and changes only the height, so a sideways move made
    // above is kept. Here b2 first sinks at step 114, when b1 is 136.8 lower over about 236.2 in
    // plan, just above 30 degrees.
    if (std::fabs(slope_angle(b2, b1_next)) > p.slope_limit) b2_next.z = b2.z - deepening;
    if (std::fabs(slope_angle(b4, b3_next)) > p.slope_limit) b4_next.z = b4.z - deepening;
    b1 = b1_next;
    b2 = b2_next;
    b3 = b3_next;
    b4 = b4_next;

    // The edges turn as b1 and b3 run ahead, so n no longer fits them. Both axes still point to
    // the +n side, which keeps the signs of theta valid.
    const VERTEX axis_left = plan_direction(b2, b1);
    const VERTEX axis_right = plan_direction(b4, b3);
    // Wings are rebuilt from the corners at each step, so the alignment below does not accumulate.
    w = {wing(b1, axis_left, -theta), wing(b2, axis_left, -theta), wing(b3, axis_right, theta),
         wing(b4, axis_right, theta)};
    align_wing(w[0], b2, b1);
    align_wing(w[2], b4, b3);
    write_row(k);
  }
  out.close();
}

}  // namespace vorozo
