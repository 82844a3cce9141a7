/*
 * Carries drawing calls either to OpenGL through a table of function pointers or into a list of
 * recorded calls. A draw operation gets its painter from active_painter, which prefers the one
 * installed by a ScopedPainter on the thread and otherwise uses a per-thread OpenGL painter. The
 * OpenGL painter copies its table when constructed, from the linked library or from a context's
 * loader. Recorded calls can be compared by value or turned into text.
 */
#include "core/drawing.hpp"

#include <GL/gl.h>

#include <charconv>
#include <cstddef>
#include <utility>

#include "core/error.hpp"

namespace vorozo::gl {

// The OpenGL painter passes these enum values on by a plain cast, so a number that differs from
// the GL header has to stop the build here.
static_assert(static_cast<GLenum>(Primitive::points) == GL_POINTS);
static_assert(static_cast<GLenum>(Primitive::line_strip) == GL_LINE_STRIP);
static_assert(static_cast<GLenum>(Primitive::quads) == GL_QUADS);
static_assert(static_cast<GLenum>(Primitive::polygon) == GL_POLYGON);
static_assert(static_cast<GLenum>(Face::front_and_back) == GL_FRONT_AND_BACK);
static_assert(static_cast<GLenum>(MaterialParameter::ambient) == GL_AMBIENT);
static_assert(static_cast<GLenum>(MaterialParameter::diffuse) == GL_DIFFUSE);
static_assert(static_cast<GLenum>(MaterialParameter::specular) == GL_SPECULAR);
static_assert(static_cast<GLenum>(MaterialParameter::shininess) == GL_SHININESS);
static_assert(static_cast<GLenum>(Capability::lighting) == GL_LIGHTING);
static_assert(static_cast<GLenum>(Capability::colour_material) == GL_COLOR_MATERIAL);

namespace {

// A context is current per thread, so the painter is chosen per thread.
thread_local Painter* scoped_painter = nullptr;

// Built on a thread's first request and kept until that thread ends, so the pointer active_painter
// returns must not be kept beyond it.
Painter& default_painter() {
  thread_local OpenGlPainter painter;
  return painter;
}

}  // namespace

// A scoped painter without a context yields nullptr; there is no fallback to the default painter,
// so a test can switch drawing off by setting current to false.
Painter* active_painter() {
  Painter& painter = scoped_painter != nullptr ? *scoped_painter : default_painter();
  return painter.context_current() ? &painter : nullptr;
}

// The exchange installs the new painter and remembers the old one, which may be nullptr, in one
// step.
ScopedPainter::ScopedPainter(Painter& painter)
    : previous_(std::exchange(scoped_painter, &painter)) {}

// Scopes must end in reverse order and on the thread that opened them, since each one simply
// writes back the pointer it saved.
ScopedPainter::~ScopedPainter() {
  scoped_painter = previous_;
}

// ---- OpenGL ------------------------------------------------------------------

const GlEntryPoints& linked_gl_entry_points() {
  // The addresses fill the struct by position and must follow its member order. glLineWidth and
  // glPointSize have the same signature, so swapping them would still compile.
  static const GlEntryPoints linked{&glBegin,     &glEnd,      &glColor3f,  &glLineWidth,
                                    &glPointSize, &glNormal3d, &glVertex2d, &glVertex3d,
                                    &glGetString, &glColor3ub, &glNormal3f, &glMaterialfv,
                                    &glMaterialf, &glEnable,   &glDisable};
  return linked;
}

namespace {

// The signature is deduced from the table member passed as out, so the cast follows the member's
// declaration. Nothing ties the name to the member; the two must be paired by hand.
template <class Function>
void load_entry_point(GlProcLoader loader, const char* name, Function& out) {
  const GlProc address = loader(name);
  if (address == nullptr) {
    throw Error(std::string("OpenGL function ") + name + " is not available in this context");
  }
  out = reinterpret_cast<Function>(address);
}

}  // namespace

// Any missing function throws before the return, so a caller gets a table with each pointer set or
// none at all.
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
  load_entry_point(loader, "glColor3ub", gl.color3ub);
  load_entry_point(loader, "glNormal3f", gl.normal3f);
  load_entry_point(loader, "glMaterialfv", gl.materialfv);
  load_entry_point(loader, "glMaterialf", gl.materialf);
  load_entry_point(loader, "glEnable", gl.enable);
  load_entry_point(loader, "glDisable", gl.disable);
  return gl;
}

// Asks OpenGL afresh on each call, so a context made current or released between two draw
// operations is noticed. OpenGL does not allow glGetString between glBegin and glEnd, hence the
// rule to ask for the painter outside such a pair.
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
void OpenGlPainter::colour3ub(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  gl_.color3ub(red, green, blue);
}
void OpenGlPainter::normal3f(float x, float y, float z) {
  gl_.normal3f(x, y, z);
}
// OpenGL reads four floats for the ambient, diffuse and specular colours but only the first for
// shininess; the fixed array of four covers both.
void OpenGlPainter::materialfv(Face face, MaterialParameter parameter,
                               const std::array<float, 4>& values) {
  gl_.materialfv(static_cast<GLenum>(face), static_cast<GLenum>(parameter), values.data());
}
void OpenGlPainter::materialf(Face face, MaterialParameter parameter, float value) {
  gl_.materialf(static_cast<GLenum>(face), static_cast<GLenum>(parameter), value);
}
void OpenGlPainter::enable(Capability capability) {
  gl_.enable(static_cast<GLenum>(capability));
}
void OpenGlPainter::disable(Capability capability) {
  gl_.disable(static_cast<GLenum>(capability));
}

// ---- Recording ---------------------------------------------------------------

void RecordingPainter::begin(Primitive primitive) {
  // Recording goes through the same builder functions that tests use for their expected calls, so
  // both sides convert arguments alike and compare equal.
  calls_.push_back(begin_call(primitive));
}
void RecordingPainter::end() {
  calls_.push_back(end_call());
}
// The floats are widened to double without rounding, so 0.1f is kept as the double nearest to
// nothing but itself and prints as 0.10000000149011612, not 0.1.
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
void RecordingPainter::colour3ub(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  calls_.push_back(colour3ub_call(red, green, blue));
}
void RecordingPainter::normal3f(float x, float y, float z) {
  calls_.push_back(normal3f_call(x, y, z));
}
// Fills all six argument places: face, parameter, then the four values.
void RecordingPainter::materialfv(Face face, MaterialParameter parameter,
                                  const std::array<float, 4>& values) {
  calls_.push_back(materialfv_call(face, parameter, values));
}
void RecordingPainter::materialf(Face face, MaterialParameter parameter, float value) {
  calls_.push_back(materialf_call(face, parameter, value));
}
void RecordingPainter::enable(Capability capability) {
  calls_.push_back(enable_call(capability));
}
void RecordingPainter::disable(Capability capability) {
  calls_.push_back(disable_call(capability));
}

// The kind is the index into both tables below, so a new Kind needs an entry at the same position
// in each.
std::string to_text(const DrawCall& call) {
  static constexpr const char* names[] = {
      "glBegin",      "glEnd",       "glColor3f",  "glLineWidth", "glPointSize",
      "glNormal3d",   "glVertex2d",  "glVertex3d", "glColor3ub",  "glNormal3f",
      "glMaterialfv", "glMaterialf", "glEnable",   "glDisable"};
  // How many of the six stored arguments belong to the call; the unused zeros are left out, so an
  // end call gives "glEnd()".
  static constexpr int argument_counts[] = {1, 0, 3, 1, 1, 3, 2, 3, 3, 3, 6, 3, 1, 1};
  const auto kind = static_cast<std::size_t>(call.kind);
  std::string text = names[kind];
  text += '(';
  for (int i = 0; i < argument_counts[kind]; ++i) {
    if (i > 0) text += ", ";
    char digits[32];
    // Writes the shortest digits that read back as the same double, whatever the locale: 1.0
    // becomes "1", and enabling lighting (0x0B50) reads "glEnable(2896)". Such a text takes at
    // most 24 characters, so the buffer suffices and the error code is not consulted.
    const auto result = std::to_chars(digits, digits + sizeof digits, call.arguments[i]);
    text.append(digits, result.ptr);
  }
  text += ')';
  return text;
}

}  // namespace vorozo::gl
