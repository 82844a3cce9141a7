// Arrays as drawable items: the view header, the view-changed test of every
// kind, and the painting of QUOR_REAL_2D (palette colours, coarsened to
// about one quad per screen pixel) and QUOR_INTEGER_2D (packed colours).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/drawing.hpp"
#include "core/grid.hpp"

namespace vorozo {

namespace {

// Draws grid arrays as level quads through the active painter. A view header shared by all arrays,
// read and set by copy under a mutex, is matched with an array to give its window of cells and a
// display step per axis. Painting a real array stores that window, step and quad size in the
// array; the view-changed test computes them again and compares. The integer painter ignores the
// view and walks all the held cells one by one.
std::mutex view_header_mutex;
HEADER_QUOR_GENERIC view_header;  // guarded by view_header_mutex

// What the screen shows of an array: its cells under the view header's
// extent, and how many cells one quad spans each way.
struct ViewWindow {
  INCLUDED_AREA window;
  std::int32_t step_x = 1;
  std::int32_t step_y = 1;
};

// Cells per pixel, truncated; below 2 (or not a number) one quad per cell.
std::int32_t display_step(double pixel, double cell) {
  const double ratio = pixel / cell;
  // Negated so that a NaN ratio, as from 0 / 0, also gives 1. A pixel of 25 over cells of 10 gives
  // 2.5, hence a step of 2.
  if (!(ratio >= 2.0)) return 1;
  // Casting a double beyond the 32-bit range is undefined, so a huge or infinite ratio is capped
  // first.
  if (ratio >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(ratio);
}

ViewWindow view_window(const QUOR_ARRAY& array) {
  // A copy, so window and steps come from one view even if another thread sets a new one
  // meanwhile.
  const HEADER_QUOR_GENERIC view = view_header_array();
  ViewWindow v;
  v.window = view.get_included_area_header(array.get_header_array(), false);
  v.step_x = display_step(view.dx, array.dx);
  v.step_y = display_step(view.dy, array.dy);
  return v;
}

// (last - first + step) / step, none when negative.
std::int32_t sampled_count(std::int32_t first, std::int32_t last, std::int32_t step) {
  // Cells 3 to 10 by 4 give (7 + 4) / 4 = 2, cells 3 and 7. The sum is taken in 64 bits because it
  // can overflow 32.
  const std::int64_t n = (std::int64_t{last} - first + step) / step;
  return n > 0 ? static_cast<std::int32_t>(n) : 0;
}

// The cells that both the values and a present mask hold; without a mask,
// the cells the values hold.
template <class Array>
SharedExtents drawable_extents(const Array& array) {
  if (array.mask) return shared_extents(*array.mask, array.nbx, array.nby, array.values.size());
  if (array.nbx <= 0 || array.nby <= 0) return {};
  // Only whole rows count, so a short values vector lowers the row count: with nbx 100, nby 50 and
  // 3050 values, 30 rows are drawable. The test above keeps nbx from being zero here.
  const std::size_t rows = array.values.size() / static_cast<std::size_t>(array.nbx);
  return {array.nbx,
          static_cast<std::int32_t>(std::min(rows, static_cast<std::size_t>(array.nby)))};
}

}  // namespace

void set_view_header_array(const HEADER_QUOR_GENERIC& view) {
  const std::lock_guard<std::mutex> lock(view_header_mutex);
  view_header.copy_header(view);
}

HEADER_QUOR_GENERIC view_header_array() {
  const std::lock_guard<std::mutex> lock(view_header_mutex);
  return view_header;
}

bool QUOR_ARRAY::view_changed_array() const {
  const ViewWindow v = view_window(*this);
  // Exact comparison of the sizes works because paint_real_2d stores the same products; a changed
  // dx or dy shows even when the steps stay equal.
  return v.window.first_i != included_area.first_i || v.window.last_i != included_area.last_i ||
         v.window.first_j != included_area.first_j || v.window.last_j != included_area.last_j ||
         v.step_x != view_step_x || v.step_y != view_step_y || view_cell_width != v.step_x * dx ||
         view_cell_height != v.step_y * dy;
}

void QUOR_REAL_2D::paint_real_2d(const DrawingOptions& options) {
  gl::Painter* const painter = gl::active_painter();
  if (painter == nullptr) return;  // no current context

  const ViewWindow v = view_window(*this);
  // Stored before the palette update below, which samples the cells with view_step_x and
  // view_step_y.
  included_area = v.window;
  view_step_x = v.step_x;
  view_step_y = v.step_y;
  view_cell_width = v.step_x * dx;
  view_cell_height = v.step_y * dy;

  const bool lit = options.material_set;
  if (lit) {
    using gl::Face;
    using gl::MaterialParameter;
    painter->materialfv(Face::front_and_back, MaterialParameter::diffuse, options.diffuse);
    painter->materialfv(Face::front_and_back, MaterialParameter::ambient, options.ambient);
    painter->materialfv(Face::front_and_back, MaterialParameter::specular, options.specular);
    painter->materialf(Face::front_and_back, MaterialParameter::shininess, options.shininess);
    painter->enable(gl::Capability::colour_material);
    painter->enable(gl::Capability::lighting);
  }
  const QUOR_PALETTE* colours = options.palette;
  if (colours == nullptr) {
    // Only the array's own palette is refreshed, from the window's sampled cells; one passed in
    // the options is used as it stands.
    if (options.refresh_palette) update_palette_real_2d(nodata, included_area, false, true);
    colours = &palette;
  }
  console().write_line("Painting...");

  // Taken after the palette update, which runs the null-value filter when there is no mask yet.
  const SharedExtents held = drawable_extents(*this);
  const std::int32_t i1 = included_area.first_i;
  const std::int32_t j1 = included_area.first_j;
  const std::int32_t columns = sampled_count(i1, included_area.last_i, view_step_x);
  const std::int32_t rows = sampled_count(j1, included_area.last_j, view_step_y);
  const double w = view_cell_width;
  const double h = view_cell_height;
  const double scale = options.vertical_scale;
  for (std::int32_t a = 0; a < columns; ++a) {
    const std::int32_t i = i1 + a * view_step_x;
    if (i < 1 || i > held.nx) continue;
    // The quad is centred on the sampled cell: with dx 10 and a step of 3, w is 30 and x0 lies 15
    // before the centre, so neighbouring quads meet.
    const double x0 = cell_centre(i, origx, dx) - w / 2;
    for (std::int32_t b = 0; b < rows; ++b) {
      const std::int32_t j = j1 + b * view_step_y;
      if (j < 1 || j > held.ny) continue;
      if (mask && !mask->selected(i, j)) continue;
      const float value = this->value(i, j);
      const double y0 = cell_centre(j, origy, dy) - h / 2;
      const double z = value * scale;
      painter->begin(gl::Primitive::quads);
      if (!lit) {
        const Rgb8 c = colours->get_colour_palette(value);
        painter->colour3ub(c.red, c.green, c.blue);
      }
      // All four corners share one height, so a single upward normal serves them.
      painter->normal3f(0.0f, 0.0f, 1.0f);
      painter->vertex3d(x0, y0, z);
      painter->vertex3d(x0 + w, y0, z);
      painter->vertex3d(x0 + w, y0 + h, z);
      painter->vertex3d(x0, y0 + h, z);
      painter->end();
    }
  }
  console().write_line("Drying!");
  // These settings belong to the painter and would otherwise carry over into later drawing.
  if (lit) {
    painter->disable(gl::Capability::colour_material);
    painter->disable(gl::Capability::lighting);
  }
}

void QUOR_INTEGER_2D::paint_integer_2d() {
  gl::Painter* const painter = gl::active_painter();
  if (painter == nullptr) return;  // no current context
  const SharedExtents held = drawable_extents(*this);
  for (std::int32_t i = 1; i <= held.nx; ++i) {
    const double x0 = cell_centre(i, origx, dx) - dx / 2;
    for (std::int32_t j = 1; j <= held.ny; ++j) {
      if (mask && !mask->selected(i, j)) continue;
      // Red in the lowest byte, then green and blue; the highest unused.
      const auto packed = static_cast<std::uint32_t>(value(i, j));
      const double y0 = cell_centre(j, origy, dy) - dy / 2;
      painter->begin(gl::Primitive::quads);
      // 0x00FF8040 gives red 64, green 128 and blue 255.
      painter->colour3ub(static_cast<std::uint8_t>(packed & 255u),
                         static_cast<std::uint8_t>((packed >> 8) & 255u),
                         static_cast<std::uint8_t>((packed >> 16) & 255u));
      painter->vertex3d(x0, y0, 0.0);
      painter->vertex3d(x0 + dx, y0, 0.0);
      painter->vertex3d(x0 + dx, y0 + dy, 0.0);
      painter->vertex3d(x0, y0 + dy, 0.0);
      painter->end();
    }
  }
}

}  // namespace vorozo
