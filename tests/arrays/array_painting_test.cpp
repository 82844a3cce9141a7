// Painting arrays: the calls recorded through the drawing facade, and one
// picture rendered off screen by Mesa and read back.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "arrays/array_kinds.hpp"
#include "arrays/arrays_support.hpp"
#include "core/console.hpp"
#include "core/drawing.hpp"
#include "support/offscreen_gl.hpp"

namespace vorozo {
namespace {

using gl::DrawCall;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A view of the rectangle from (x0, y0) over nx x ny pixels of px x py.
HEADER_QUOR_GENERIC view_of(double x0, double y0, std::int32_t nx, std::int32_t ny, double px,
                            double py) {
  // Only size, pixel step and origin are set here; the other header fields keep what the type
  // gives them.
  HEADER_QUOR_GENERIC v;
  v.nbx = nx;
  v.nby = ny;
  v.dx = px;
  v.dy = py;
  v.origx = x0;
  v.origy = y0;
  return v;
}

// Values rise by 1 in storage order, so cell (i, j) holds (j - 1) * nx + i: on a 20 x 20 grid,
// cell (19, 9) holds 8 * 20 + 19 = 179. Expected palette stops are worked out from this.
void ramp(QUOR_REAL_2D& a, std::int32_t nx, std::int32_t ny) {
  a.init_real_2d(test::unit_grid(nx, ny));
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = float(k + 1);
}

// The lower-left x of every quad drawn, in order.
std::vector<double> quad_corners_x(const std::vector<DrawCall>& calls) {
  std::vector<double> x;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    // Colour and normal calls may stand between begin and the first vertex, so the inner loop
    // skips to that vertex. It has no bound of its own: a begin must be followed by a vertex3d
    // call.
    if (calls[k].kind == DrawCall::Kind::begin) {
      while (calls[k].kind != DrawCall::Kind::vertex3d) ++k;
      x.push_back(calls[k].arguments[0]);
    }
  }
  return x;
}

// Counts begin calls, which equals the number of quads as long as each quad has its own begin and
// end pair.
std::size_t quads(const std::vector<DrawCall>& calls) {
  return quad_corners_x(calls).size();
}

// Routes drawing calls and console lines into recorders for the length of one test. Each recorder
// is declared before the scope object that refers to it, so the scope is destroyed first; keep
// that order. The fixed palette makes colours independent of the array painted.
class Painting : public ::testing::Test {
 protected:
  gl::RecordingPainter recorder;
  gl::ScopedPainter scope{recorder};
  RecordingConsole lines;
  ScopedConsole console_scope{lines};
  DrawingOptions options;
  QUOR_PALETTE fixed;

  Painting() {
    fixed.default_palette();
    fixed.count = 16;
    fixed.spread_values_palette(0.0, 30.0);
    options.palette = &fixed;
  }
};

// The step is the pixel size over the cell size, cut to a whole number: 2.5 gives 2 and 1.9 gives
// 1. A quad is step cells wide and centred on its sampled cell, so with step 2 the first one
// starts at 0.5 - 1 = -0.5, outside the grid.
TEST_F(Painting, DisplayStepsTruncateCellsPerPixel) {
  QUOR_REAL_2D a;
  ramp(a, 10, 1);
  struct Case {
    double view_dx;
    std::int32_t step;
    std::vector<double> corners;  // cell centre less half a quad
  };
  const std::vector<Case> cases{
      {2.5, 2, {-0.5, 1.5, 3.5, 5.5, 7.5}},
      {1.9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {3.0, 3, {-1, 2, 5, 8}},  // columns 1, 4, 7 and 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view_dx);
    // The recorder accumulates, so without this the corners of earlier cases would be counted
    // again.
    recorder.clear();
    set_view_header_array(view_of(0, 0, 10, 1, c.view_dx, 1.0));
    a.paint_real_2d(options);
    EXPECT_EQ(a.view_step_x, c.step);
    EXPECT_EQ(a.view_step_y, 1);
    EXPECT_EQ(a.view_cell_width, c.step * 1.0);
    // The area is in cells, not quads. The narrowest view is 10 * 1.9 = 19 units wide, so all ten
    // columns are inside whatever the step.
    EXPECT_EQ(a.included_area, (INCLUDED_AREA{1, 10, 1, 1, 0, -1}));
    EXPECT_EQ(quad_corners_x(recorder.calls()), c.corners);
  }
  // Three paints have written to the same transcript, hence a check of its start alone.
  EXPECT_THAT(lines.transcript(), ::testing::StartsWith("Painting...\nDrying!\n"));
}

TEST_F(Painting, UnselectedCellsLeaveHoles) {
  QUOR_REAL_2D a;
  ramp(a, 3, 2);
  set_view_header_array(view_of(0, 0, 30, 20, 0.1, 0.1));
  a.paint_real_2d(options);
  EXPECT_EQ(quads(recorder.calls()), 6u);

  a.init_mask_array();
  // A fresh mask has no cell selected, so it is filled before two cells are cleared.
  a.mask->fill(mask_selected);
  a.mask->at(2, 1) = mask_clear;
  a.mask->at(3, 2) = mask_clear;
  recorder.clear();
  a.paint_real_2d(options);
  // Painting goes column by column with rows innermost: column 1 gives 0 twice, column 2 keeps row
  // 2 (x = 1) and column 3 keeps row 1 (x = 2).
  EXPECT_EQ(quad_corners_x(recorder.calls()), (std::vector<double>{0, 0, 1, 2}));
}

TEST_F(Painting, UnlitAndLitCallSequences) {
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = test::unit_grid(1, 1);
  h.origx = 10.0;
  h.origy = 20.0;
  a.init_real_2d(h);
  a.values[0] = 6.0f;
  set_view_header_array(view_of(10, 20, 10, 10, 0.1, 0.1));
  options.vertical_scale = 0.5;
  a.paint_real_2d(options);
  // The colour is looked up with the raw value 6, while the height is scaled: 6 * 0.5 = 3.
  const Rgb8 c = fixed.get_colour_palette(6.0);
  EXPECT_THAT(
      recorder.calls(),
      ElementsAre(gl::begin_call(gl::Primitive::quads), gl::colour3ub_call(c.red, c.green, c.blue),
                  gl::normal3f_call(0, 0, 1), gl::vertex3d_call(10, 20, 3),
                  gl::vertex3d_call(11, 20, 3), gl::vertex3d_call(11, 21, 3),
                  gl::vertex3d_call(10, 21, 3), gl::end_call()));

  recorder.clear();
  set_material_ogl_item(options, 3);
  a.paint_real_2d(options);
  using gl::Capability;
  using gl::Face;
  using gl::MaterialParameter;
  // When lit, the material and the two capabilities are set once before the quads and the
  // capabilities are switched off afterwards. The material takes the place of the colour call of
  // each quad.
  EXPECT_THAT(
      recorder.calls(),
      ElementsAre(
          gl::materialfv_call(Face::front_and_back, MaterialParameter::diffuse, options.diffuse),
          gl::materialfv_call(Face::front_and_back, MaterialParameter::ambient, options.ambient),
          gl::materialfv_call(Face::front_and_back, MaterialParameter::specular, options.specular),
          gl::materialf_call(Face::front_and_back, MaterialParameter::shininess, options.shininess),
          gl::enable_call(Capability::colour_material), gl::enable_call(Capability::lighting),
          gl::begin_call(gl::Primitive::quads), gl::normal3f_call(0, 0, 1),
          gl::vertex3d_call(10, 20, 3), gl::vertex3d_call(11, 20, 3), gl::vertex3d_call(11, 21, 3),
          gl::vertex3d_call(10, 21, 3), gl::end_call(),
          gl::disable_call(Capability::colour_material), gl::disable_call(Capability::lighting)));
  // Index 4 is the first enable, after the four material calls; 2903 is GL_COLOR_MATERIAL in
  // decimal.
  EXPECT_EQ(gl::to_text(recorder.calls()[4]), "glEnable(2903)");
}

TEST_F(Painting, RefreshUpdatesThePaletteOfTheVisibleCells) {
  QUOR_REAL_2D a;
  ramp(a, 20, 20);
  // 400 is the ramp's last value, held by cell (20, 20) alone.
  a.nodata = 400.0f;
  // With no palette in the options, painting falls back on the array's own, which the refresh
  // fills.
  options.palette = nullptr;
  options.refresh_palette = true;
  // Columns 11 to 20 and rows 1 to 10, one cell in two each way.
  set_view_header_array(view_of(10, 0, 5, 5, 2.0, 2.0));
  a.paint_real_2d(options);
  EXPECT_EQ(a.included_area, (INCLUDED_AREA{11, 20, 1, 10, 0, -1}));
  EXPECT_EQ(quads(recorder.calls()), 25u);
  // Cells (11, 1) and (19, 9) bound the sample: values 11 and 8 * 20 + 19.
  EXPECT_DOUBLE_EQ(a.palette.values.front(), 11.0);
  // Steps of two from column 11 and row 1 end at column 19 and row 9, so the 200 in cell (20, 10)
  // is in the window but not sampled.
  EXPECT_DOUBLE_EQ(a.palette.values.back(), 179.0);
  ASSERT_TRUE(a.mask.has_value());
  // This cell lies outside the view: the null value filter covers the whole array, not just the
  // window.
  EXPECT_FALSE(a.mask->selected(20, 20));  // the array's nodata, filtered
}

// The current view is compared with what the last paint kept. Asking does not update that record;
// painting does.
TEST_F(Painting, ViewChangedTest) {
  QUOR_REAL_2D a;
  ramp(a, 10, 10);
  set_view_header_array(view_of(0, 0, 100, 100, 0.1, 0.1));
  EXPECT_TRUE(a.view_changed_ogl_item());  // never painted
  a.paint_real_2d(options);
  EXPECT_FALSE(a.view_changed_ogl_item());
  // Five pixels of 2.0 still cover all ten columns and rows, so the step alone differs, 2 instead
  // of 1.
  set_view_header_array(view_of(0, 0, 5, 5, 2.0, 2.0));
  EXPECT_TRUE(a.view_changed_ogl_item());  // the step changes
  a.paint_real_2d(options);
  EXPECT_FALSE(a.view_changed_ogl_item());
  // The step stays 2, but the view now starts at x = 4, which leaves out the first four columns.
  set_view_header_array(view_of(4, 0, 3, 5, 2.0, 2.0));
  EXPECT_TRUE(a.view_changed_ogl_item());  // the window changes
  a.dx = 0.5;
  EXPECT_TRUE(a.view_changed_ogl_item());
}

// Integer cells carry their colour packed, red in the lowest byte, then green, then blue. They
// need no palette or view, and drawing them writes nothing to the console.
TEST_F(Painting, IntegerColoursAndNoContext) {
  QUOR_INTEGER_2D a;
  a.init_integer_2d(test::unit_grid(3, 1));
  a.values[0] = 255;
  a.values[1] = 65280;
  a.values[2] = 16711680 | (0x7F << 24);  // the highest byte is not a colour
  a.draw_ogl_item(options);
  // One flat unit quad per cell, from x0 to x0 + 1.
  std::vector<DrawCall> expected;
  const auto quad = [&](double x0, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    expected.insert(expected.end(),
                    {gl::begin_call(gl::Primitive::quads), gl::colour3ub_call(r, g, b),
                     gl::vertex3d_call(x0, 0, 0), gl::vertex3d_call(x0 + 1, 0, 0),
                     gl::vertex3d_call(x0 + 1, 1, 0), gl::vertex3d_call(x0, 1, 0), gl::end_call()});
  };
  quad(0, 255, 0, 0);
  quad(1, 0, 255, 0);
  quad(2, 0, 0, 255);
  EXPECT_THAT(recorder.calls(), ElementsAreArray(expected));
  EXPECT_TRUE(lines.transcript().empty());

  recorder.clear();
  // Stands for having no current GL context, in which case both kinds of array must issue no
  // calls.
  recorder.current = false;
  QUOR_REAL_2D r;
  ramp(r, 2, 2);
  r.draw_ogl_item(options);
  a.draw_ogl_item(options);
  EXPECT_TRUE(recorder.calls().empty());
  EXPECT_EQ(r.view_step_x, 0);  // nothing painted, nothing kept
}

// Mesa's own functions for the projection, through the context's loader.
template <class Function>
Function mesa_function(const char* name) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the functions
  // come from the copy the context uses. Each failing step yields a null pointer, which the caller
  // must check.
  void* library = dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  using Loader = gl::GlProc (*)(const char*);
  const auto loader = reinterpret_cast<Loader>(dlsym(library, "OSMesaGetProcAddress"));
  return loader == nullptr ? nullptr : reinterpret_cast<Function>(loader(name));
}

TEST(PaintingOffscreen, CellCentresHaveTheirPaletteColours) {
  // Declared before the painter scope, so the context outlives the installed painter.
  test::OffscreenMesaContext context(40, 30);
  ASSERT_TRUE(context.ready()) << context.problem();
  gl::ScopedPainter scope(context.painter());
  RecordingConsole quiet;
  ScopedConsole console_scope(quiet);

  // Four by three cells of 10 x 10 pixels, under an orthographic view of
  // their extent (x 100 to 108, y 50 to 56).
  QUOR_REAL_2D a;
  HEADER_QUOR_GENERIC h = test::unit_grid(4, 3);
  h.dx = h.dy = 2.0;
  h.origx = 100.0;
  h.origy = 50.0;
  a.init_real_2d(h);
  for (std::size_t k = 0; k < a.values.size(); ++k) a.values[k] = float(3 * k + 1);
  const auto matrix_mode = mesa_function<void (*)(GLenum)>("glMatrixMode");
  const auto load_identity = mesa_function<void (*)()>("glLoadIdentity");
  const auto ortho =
      mesa_function<void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)>(
          "glOrtho");
  ASSERT_TRUE(matrix_mode && load_identity && ortho);
  matrix_mode(GL_PROJECTION);
  load_identity();
  // Eight units over 40 pixels make 0.2 units per pixel, matching the view header below. Heights
  // must fall between -1 and 1 or the quads are clipped.
  ortho(100.0, 108.0, 50.0, 56.0, -1.0, 1.0);
  matrix_mode(GL_MODELVIEW);
  load_identity();

  set_view_header_array(view_of(100, 50, 40, 30, 0.2, 0.2));
  DrawingOptions options;
  options.refresh_palette = true;
  a.paint_real_2d(options);
  // 0.2 / 2.0 truncates to 0, but the step is never below 1.
  EXPECT_EQ(a.view_step_x, 1);
  for (std::int32_t j = 1; j <= 3; ++j) {
    for (std::int32_t i = 1; i <= 4; ++i) {
      const Rgb8 c = a.palette.get_colour_palette(a.value(i, j));
      // Samples the middle of each 10 x 10 block, away from its edges: cell (4, 3) is read at (35,
      // 25). Pixel rows count upwards from the bottom, like the grid rows.
      const auto p = context.pixel((i - 1) * 10 + 5, (j - 1) * 10 + 5);
      EXPECT_EQ((Rgb8{p[0], p[1], p[2]}), c) << "cell " << i << ", " << j;
    }
  }
}

}  // namespace
}  // namespace vorozo
