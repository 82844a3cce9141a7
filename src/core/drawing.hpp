// The drawing facade: the OpenGL 1.x immediate-mode calls that the library's
// draw operations make, behind one small interface.
//
// A draw operation asks for the painter of its thread and draws nothing
// when there is none:
//
//   gl::Painter* painter = gl::active_painter();
//   if (painter == nullptr) return;  // no current context
//   painter->begin(gl::Primitive::line_strip);
//   ...
//
// By default a thread paints with OpenGL itself (the library is linked with
// the platform's libGL), into whatever context the host made current on
// that thread. A ScopedPainter replaces it for a while: tests record the
// calls with a RecordingPainter, or render through an OpenGlPainter whose
// entry points come from an off-screen context's loader.
//
// Only the calls some draw operation needs are here; a draw operation that
// needs another adds it to Painter and to the three painters below.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vorozo::gl {

// Primitive kinds, numbered as OpenGL numbers them.
enum class Primitive : std::uint32_t {
  points = 0x0000,
  lines = 0x0001,
  line_loop = 0x0002,
  line_strip = 0x0003,
  triangles = 0x0004,
  triangle_strip = 0x0005,
  triangle_fan = 0x0006,
  quads = 0x0007,
  quad_strip = 0x0008,
  polygon = 0x0009,
};

// Faces, material parameters and capabilities, numbered as OpenGL numbers
// them.
enum class Face : std::uint32_t { front_and_back = 0x0408 };
enum class MaterialParameter : std::uint32_t {
  ambient = 0x1200,
  diffuse = 0x1201,
  specular = 0x1202,
  shininess = 0x1601,
};
enum class Capability : std::uint32_t { lighting = 0x0B50, colour_material = 0x0B57 };

// Where drawing calls go. Each call is the OpenGL call of the same name
// (begin is glBegin, colour3f glColor3f, vertex2d glVertex2d, ...).
class Painter {
 public:
  virtual ~Painter() = default;

  // Whether drawing reaches a context; active_painter() hands out only a
  // painter that answers true.
  virtual bool context_current() = 0;

  virtual void begin(Primitive primitive) = 0;
  virtual void end() = 0;
  virtual void colour3f(float red, float green, float blue) = 0;
  virtual void line_width(float width) = 0;
  virtual void point_size(float size) = 0;
  virtual void normal3d(double x, double y, double z) = 0;
  virtual void vertex2d(double x, double y) = 0;
  virtual void vertex3d(double x, double y, double z) = 0;
  virtual void colour3ub(std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
  virtual void normal3f(float x, float y, float z) = 0;
  virtual void materialfv(Face face, MaterialParameter parameter,
                          const std::array<float, 4>& values) = 0;
  virtual void materialf(Face face, MaterialParameter parameter, float value) = 0;
  virtual void enable(Capability capability) = 0;
  virtual void disable(Capability capability) = 0;
};

// The painter of the calling thread when it reaches a context, else
// nullptr. Ask once per draw operation, outside begin ... end.
Painter* active_painter();

// Makes a painter the calling thread's own until the object goes, then
// gives back the one before. Scopes nest; the painter must outlive the
// scope.
class ScopedPainter {
 public:
  explicit ScopedPainter(Painter& painter);
  ~ScopedPainter();
  ScopedPainter(const ScopedPainter&) = delete;
  ScopedPainter& operator=(const ScopedPainter&) = delete;

 private:
  Painter* previous_;
};

// ---- OpenGL ------------------------------------------------------------------

// The OpenGL functions the OpenGL painter calls, with OpenGL's own
// signatures (GLenum is unsigned int, GLubyte unsigned char).
struct GlEntryPoints {
  void (*begin)(unsigned int) = nullptr;
  void (*end)() = nullptr;
  void (*color3f)(float, float, float) = nullptr;
  void (*line_width)(float) = nullptr;
  void (*point_size)(float) = nullptr;
  void (*normal3d)(double, double, double) = nullptr;
  void (*vertex2d)(double, double) = nullptr;
  void (*vertex3d)(double, double, double) = nullptr;
  const unsigned char* (*get_string)(unsigned int) = nullptr;
  void (*color3ub)(unsigned char, unsigned char, unsigned char) = nullptr;
  void (*normal3f)(float, float, float) = nullptr;
  void (*materialfv)(unsigned int, unsigned int, const float*) = nullptr;
  void (*materialf)(unsigned int, unsigned int, float) = nullptr;
  void (*enable)(unsigned int) = nullptr;
  void (*disable)(unsigned int) = nullptr;
};

// The functions of the libGL the library is linked with.
const GlEntryPoints& linked_gl_entry_points();

// The same functions looked up by their OpenGL names ("glBegin", ...)
// through a context's loader (OSMesaGetProcAddress, eglGetProcAddress).
// Throws Error naming the first function the loader does not know.
using GlProc = void (*)();
using GlProcLoader = GlProc (*)(const char* name);
GlEntryPoints load_gl_entry_points(GlProcLoader loader);

// Paints with OpenGL. A context is current when OpenGL answers its version
// (glGetString gives null without a context).
class OpenGlPainter final : public Painter {
 public:
  explicit OpenGlPainter(const GlEntryPoints& entry_points = linked_gl_entry_points())
      : gl_(entry_points) {}

  bool context_current() override;
  void begin(Primitive primitive) override;
  void end() override;
  void colour3f(float red, float green, float blue) override;
  void line_width(float width) override;
  void point_size(float size) override;
  void normal3d(double x, double y, double z) override;
  void vertex2d(double x, double y) override;
  void vertex3d(double x, double y, double z) override;
  void colour3ub(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void normal3f(float x, float y, float z) override;
  void materialfv(Face face, MaterialParameter parameter,
                  const std::array<float, 4>& values) override;
  void materialf(Face face, MaterialParameter parameter, float value) override;
  void enable(Capability capability) override;
  void disable(Capability capability) override;

 private:
  GlEntryPoints gl_;
};

// ---- Recording, for tests ----------------------------------------------------

// One call as made: its kind and its arguments (begin, enable, disable and
// the material calls: the enums' numbers first; unused arguments 0).
struct DrawCall {
  enum class Kind : std::uint8_t {
    begin,
    end,
    colour3f,
    line_width,
    point_size,
    normal3d,
    vertex2d,
    vertex3d,
    colour3ub,
    normal3f,
    materialfv,
    materialf,
    enable,
    disable
  };
  Kind kind = Kind::end;
  std::array<double, 6> arguments{};

  bool operator==(const DrawCall&) const = default;
};

// The call as OpenGL would be called, e.g. "glVertex2d(0, 1)".
std::string to_text(const DrawCall& call);
inline void PrintTo(const DrawCall& call, std::ostream* os) {
  *os << to_text(call);
}

// Keeps every call in order. It answers that a context is current unless
// told otherwise.
class RecordingPainter final : public Painter {
 public:
  bool current = true;

  const std::vector<DrawCall>& calls() const noexcept { return calls_; }
  void clear() noexcept { calls_.clear(); }

  bool context_current() override { return current; }
  void begin(Primitive primitive) override;
  void end() override;
  void colour3f(float red, float green, float blue) override;
  void line_width(float width) override;
  void point_size(float size) override;
  void normal3d(double x, double y, double z) override;
  void vertex2d(double x, double y) override;
  void vertex3d(double x, double y, double z) override;
  void colour3ub(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void normal3f(float x, float y, float z) override;
  void materialfv(Face face, MaterialParameter parameter,
                  const std::array<float, 4>& values) override;
  void materialf(Face face, MaterialParameter parameter, float value) override;
  void enable(Capability capability) override;
  void disable(Capability capability) override;

 private:
  std::vector<DrawCall> calls_;
};

// The calls a RecordingPainter keeps, written as the tests expect them.
inline DrawCall begin_call(Primitive primitive) {
  return {DrawCall::Kind::begin, {static_cast<double>(primitive), 0.0, 0.0}};
}
inline DrawCall end_call() {
  return {DrawCall::Kind::end, {}};
}
inline DrawCall colour3f_call(float red, float green, float blue) {
  return {DrawCall::Kind::colour3f, {red, green, blue}};
}
inline DrawCall line_width_call(float width) {
  return {DrawCall::Kind::line_width, {width}};
}
inline DrawCall point_size_call(float size) {
  return {DrawCall::Kind::point_size, {size}};
}
inline DrawCall normal3d_call(double x, double y, double z) {
  return {DrawCall::Kind::normal3d, {x, y, z}};
}
inline DrawCall vertex2d_call(double x, double y) {
  return {DrawCall::Kind::vertex2d, {x, y}};
}
inline DrawCall vertex3d_call(double x, double y, double z) {
  return {DrawCall::Kind::vertex3d, {x, y, z}};
}
inline DrawCall colour3ub_call(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return {DrawCall::Kind::colour3ub, {double(red), double(green), double(blue)}};
}
inline DrawCall normal3f_call(float x, float y, float z) {
  return {DrawCall::Kind::normal3f, {x, y, z}};
}
inline DrawCall materialfv_call(Face face, MaterialParameter parameter,
                                const std::array<float, 4>& v) {
  return {DrawCall::Kind::materialfv, {double(face), double(parameter), v[0], v[1], v[2], v[3]}};
}
inline DrawCall materialf_call(Face face, MaterialParameter parameter, float value) {
  return {DrawCall::Kind::materialf, {double(face), double(parameter), value}};
}
inline DrawCall enable_call(Capability capability) {
  return {DrawCall::Kind::enable, {double(capability)}};
}
inline DrawCall disable_call(Capability capability) {
  return {DrawCall::Kind::disable, {double(capability)}};
}

}  // namespace vorozo::gl
