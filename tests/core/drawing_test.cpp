#include "core/drawing.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/offscreen_gl.hpp"

namespace vorozo::gl {
namespace {

using ::testing::ElementsAre;

// The calls a small draw operation makes, each through the active painter.
void draw_triangle() {
  Painter* painter = active_painter();
  if (painter == nullptr) return;
  painter->line_width(2.0f);
  painter->begin(Primitive::triangles);
  painter->colour3f(1.0f, 0.5f, 0.0f);
  painter->normal3d(0.0, 0.0, 1.0);
  painter->vertex2d(0.0, 0.0);
  painter->vertex3d(1.0, 0.0, 2.5);
  painter->point_size(5.0f);
  painter->end();
}

TEST(Drawing, ARecordingPainterKeepsTheCallsInOrder) {
  RecordingPainter recorder;
  {
    ScopedPainter scope(recorder);
    draw_triangle();
  }
  EXPECT_THAT(recorder.calls(),
              ElementsAre(line_width_call(2.0f), begin_call(Primitive::triangles),
                          colour3f_call(1.0f, 0.5f, 0.0f), normal3d_call(0.0, 0.0, 1.0),
                          vertex2d_call(0.0, 0.0), vertex3d_call(1.0, 0.0, 2.5),
                          point_size_call(5.0f), end_call()));
  EXPECT_EQ(to_text(recorder.calls()[1]), "glBegin(4)");
  EXPECT_EQ(to_text(recorder.calls()[5]), "glVertex3d(1, 0, 2.5)");
  EXPECT_EQ(to_text(recorder.calls()[7]), "glEnd()");
}

TEST(Drawing, NothingIsDrawnWithoutACurrentContext) {
  // This test process makes no OpenGL context current: the linked libGL
  // answers no version, so the default painter is never handed out.
  EXPECT_EQ(active_painter(), nullptr);
  draw_triangle();

  RecordingPainter recorder;
  recorder.current = false;
  ScopedPainter scope(recorder);
  EXPECT_EQ(active_painter(), nullptr);
  draw_triangle();
  EXPECT_TRUE(recorder.calls().empty());
}

TEST(Drawing, ScopesNestAndGiveBackThePainterBefore) {
  RecordingPainter outer;
  RecordingPainter inner;
  {
    ScopedPainter a(outer);
    {
      ScopedPainter b(inner);
      EXPECT_EQ(active_painter(), &inner);
    }
    EXPECT_EQ(active_painter(), &outer);
  }
  EXPECT_EQ(active_painter(), nullptr);
}

TEST(Drawing, ALoaderWithoutAFunctionIsRefused) {
  const GlProcLoader knows_nothing = [](const char*) -> GlProc { return nullptr; };
  try {
    load_gl_entry_points(knows_nothing);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("glBegin"));
  }
  EXPECT_THROW(load_gl_entry_points(nullptr), ArgumentError);
}

// The OpenGL painter renders what it is asked: a red quad over the middle
// of a black buffer whose x and y run from -1 to 1.
TEST(Drawing, TheOpenGlPainterRendersIntoAnOffscreenContext) {
  test::OffscreenMesaContext context(16, 16);
  ASSERT_TRUE(context.ready()) << context.problem();
  ScopedPainter scope(context.painter());
  Painter* painter = active_painter();
  ASSERT_EQ(painter, &context.painter());
  painter->begin(Primitive::quads);
  painter->colour3f(1.0f, 0.0f, 0.0f);
  painter->vertex2d(-0.5, -0.5);
  painter->vertex2d(0.5, -0.5);
  painter->vertex3d(0.5, 0.5, 0.0);
  painter->vertex3d(-0.5, 0.5, 0.0);
  painter->end();
  using Pixel = test::OffscreenMesaContext::Pixel;
  EXPECT_EQ(context.pixel(8, 8), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(context.pixel(1, 1), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(context.pixel(14, 8), (Pixel{0, 0, 0, 255}));
}

}  // namespace
}  // namespace vorozo::gl
