#include "core/drawing.hpp"

#include <GL/gl.h>

#include <charconv>
#include <cstddef>
#include <utility>

#include "core/error.hpp"

namespace vorozo::gl {

static_assert(static_cast<GLenum>(Primitive::points) == GL_POINTS);
static_assert(static_cast<GLenum>(Primitive::line_strip) == GL_LINE_STRIP);
static_assert(static_cast<GLenum>(Primitive::quads) == GL_QUADS);
static_assert(static_cast<GLenum>(Primitive::polygon) == GL_POLYGON);

namespace {

// A context is current per thread, so the painter is chosen per thread.
thread_local Painter* scoped_painter = nullptr;

Painter& default_painter() {
  thread_local OpenGlPainter painter;
  return painter;
}

}  // namespace

Painter* active_painter() {
  Painter& painter = scoped_painter != nullptr ? *scoped_painter : default_painter();
  return painter.context_current() ? &painter : nullptr;
}

ScopedPainter::ScopedPainter(Painter& painter)
    : previous_(std::exchange(scoped_painter, &painter)) {}

ScopedPainter::~ScopedPainter() {
  scoped_painter = previous_;
}

// ---- OpenGL ------------------------------------------------------------------

const GlEntryPoints& linked_gl_entry_points() {
  static const GlEntryPoints linked{&glBegin,     &glEnd,       &glColor3f,
                                    &glLineWidth, &glPointSize, &glNormal3d,
                                    &glVertex2d,  &glVertex3d,  &glGetString};
  return linked;
}

namespace {

template <class Function>
void load_entry_point(GlProcLoader loader, const char* name, Function& out) {
  const GlProc address = loader(name);
  if (address == nullptr) {
    throw Error(std::string("OpenGL function ") + name + " is not available in this context");
  }
  out = reinterpret_cast<Function>(address);
}

}  // namespace

GlEntryPoints load_gl_entry_points(GlProcLoader loader) {
  if (loader == nullptr) throw ArgumentError("load_gl_entry_points: no loader");
  GlEntryPoints gl;
  load_entry_point(loader, "glBegin", gl.begin);
  load_entry_point(loader, "glEnd", gl.end);
  load_entry_point(loader, "glColor3f", gl.color3f);
  load_entry_point(loader, "glLineWidth", gl.line_width);
  load_entry_point(loader, "glPointSize", gl.point_size);
  load_entry_point(loader, "glNormal3d", gl.normal3d);
  load_entry_point(loader, "glVertex2d", gl.vertex2d);
  load_entry_point(loader, "glVertex3d", gl.vertex3d);
  load_entry_point(loader, "glGetString", gl.get_string);
  return gl;
}

bool OpenGlPainter::context_current() {
  return gl_.get_string(GL_VERSION) != nullptr;
}

void OpenGlPainter::begin(Primitive primitive) {
  gl_.begin(static_cast<GLenum>(primitive));
}
void OpenGlPainter::end() {
  gl_.end();
}
void OpenGlPainter::colour3f(float red, float green, float blue) {
  gl_.color3f(red, green, blue);
}
void OpenGlPainter::line_width(float width) {
  gl_.line_width(width);
}
void OpenGlPainter::point_size(float size) {
  gl_.point_size(size);
}
void OpenGlPainter::normal3d(double x, double y, double z) {
  gl_.normal3d(x, y, z);
}
void OpenGlPainter::vertex2d(double x, double y) {
  gl_.vertex2d(x, y);
}
void OpenGlPainter::vertex3d(double x, double y, double z) {
  gl_.vertex3d(x, y, z);
}

// ---- Recording ---------------------------------------------------------------

void RecordingPainter::begin(Primitive primitive) {
  calls_.push_back(begin_call(primitive));
}
void RecordingPainter::end() {
  calls_.push_back(end_call());
}
void RecordingPainter::colour3f(float red, float green, float blue) {
  calls_.push_back(colour3f_call(red, green, blue));
}
void RecordingPainter::line_width(float width) {
  calls_.push_back(line_width_call(width));
}
void RecordingPainter::point_size(float size) {
  calls_.push_back(point_size_call(size));
}
void RecordingPainter::normal3d(double x, double y, double z) {
  calls_.push_back(normal3d_call(x, y, z));
}
void RecordingPainter::vertex2d(double x, double y) {
  calls_.push_back(vertex2d_call(x, y));
}
void RecordingPainter::vertex3d(double x, double y, double z) {
  calls_.push_back(vertex3d_call(x, y, z));
}

std::string to_text(const DrawCall& call) {
  static constexpr const char* names[] = {"glBegin",     "glEnd",      "glColor3f",  "glLineWidth",
                                          "glPointSize", "glNormal3d", "glVertex2d", "glVertex3d"};
  static constexpr int argument_counts[] = {1, 0, 3, 1, 1, 3, 2, 3};
  const auto kind = static_cast<std::size_t>(call.kind);
  std::string text = names[kind];
  text += '(';
  for (int i = 0; i < argument_counts[kind]; ++i) {
    if (i > 0) text += ", ";
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, call.arguments[i]);
    text.append(digits, result.ptr);
  }
  text += ')';
  return text;
}

}  // namespace vorozo::gl
