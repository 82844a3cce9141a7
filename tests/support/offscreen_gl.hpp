// An off-screen Mesa context for tests that read back the pixels a draw
// operation rendered. Mesa's off-screen library is opened at run time, so
// its OpenGL functions never stand in for the linked libGL's; the painter
// reaches them through the context's own loader. The library stays loaded
// until the process ends: Mesa keeps state in it that closing would leak.
#pragma once

#include <GL/osmesa.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/drawing.hpp"

// Mesa's off-screen library never frees what OSMesaMakeCurrent allocates
// for a buffer; the leak checker is told that this one is not ours.
extern "C" __attribute__((used)) inline const char* __lsan_default_suppressions() {
  return "leak:libOSMesa.so\n";
}

namespace vorozo::test {

class OffscreenMesaContext {
 public:
  using Pixel = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

  // A width x height RGBA buffer, cleared to black, with the identity
  // projection (x and y from -1 to 1 across the buffer). Check ready()
  // (or ASSERT_TRUE(context.ready()) << context.problem()) before use.
  OffscreenMesaContext(int width, int height) : width_(width), height_(height) {
    static void* const library = dlopen("libOSMesa.so.8", RTLD_NOW | RTLD_LOCAL);
    library_ = library;
    if (library_ == nullptr) {
      problem_ = std::string(
                     "Mesa's off-screen library is missing (scripts/setup installs "
                     "libosmesa6): ") +
                 dlerror();
      return;
    }
    if (!symbol("OSMesaCreateContextExt", create_) || !symbol("OSMesaMakeCurrent", make_current_) ||
        !symbol("OSMesaDestroyContext", destroy_) ||
        !symbol("OSMesaGetProcAddress", get_proc_address_)) {
      return;
    }
    context_ = create_(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (context_ == nullptr) {
      problem_ = "OSMesaCreateContextExt failed";
      return;
    }
    buffer_.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (!make_current_(context_, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
      problem_ = "OSMesaMakeCurrent failed";
      return;
    }
    loader_ = get_proc_address_;
    painter_ = std::make_unique<gl::OpenGlPainter>(gl::load_gl_entry_points(get_proc_address_));
    function("glClearColor", clear_colour_);
    function("glClear", clear_);
    function("glFinish", finish_);
    clear_colour_(0.0f, 0.0f, 0.0f, 1.0f);
    clear_(GL_COLOR_BUFFER_BIT);
  }

  ~OffscreenMesaContext() {
    painter_.reset();
    if (context_ != nullptr) {
      make_current_(nullptr, nullptr, 0, 0, 0);
      destroy_(context_);
    }
  }

  OffscreenMesaContext(const OffscreenMesaContext&) = delete;
  OffscreenMesaContext& operator=(const OffscreenMesaContext&) = delete;

  bool ready() const { return painter_ != nullptr; }
  const std::string& problem() const { return problem_; }

  // Paints into this context with OpenGL.
  gl::OpenGlPainter& painter() { return *painter_; }

  // The pixel at column i and row j, both from 0 at the lower left, once
  // every call made so far has finished.
  Pixel pixel(int i, int j) {
    finish_();
    const std::size_t at = (static_cast<std::size_t>(j) * width_ + i) * 4;
    return {buffer_[at], buffer_[at + 1], buffer_[at + 2], buffer_[at + 3]};
  }

 private:
  template <class Function>
  bool symbol(const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(library_, name));
    if (out == nullptr) problem_ = std::string("libOSMesa has no ") + name;
    return out != nullptr;
  }
  template <class Function>
  void function(const char* name, Function& out) {
    out = reinterpret_cast<Function>(loader_(name));
  }

  int width_;
  int height_;
  std::string problem_;
  void* library_ = nullptr;
  OSMesaContext (*create_)(GLenum, GLint, GLint, GLint, OSMesaContext) = nullptr;
  GLboolean (*make_current_)(OSMesaContext, void*, GLenum, GLsizei, GLsizei) = nullptr;
  void (*destroy_)(OSMesaContext) = nullptr;
  OSMESAproc (*get_proc_address_)(const char*) = nullptr;
  OSMESAproc (*loader_)(const char*) = nullptr;
  void (*clear_colour_)(GLfloat, GLfloat, GLfloat, GLfloat) = nullptr;
  void (*clear_)(GLbitfield) = nullptr;
  void (*finish_)() = nullptr;
  OSMesaContext context_ = nullptr;
  std::vector<std::uint8_t> buffer_;
  std::unique_ptr<gl::OpenGlPainter> painter_;
};

}  // namespace vorozo::test
