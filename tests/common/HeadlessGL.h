// The offscreen OpenGL context GL tests draw on: one per test executable, made on first use
// and kept until the process ends, so the GL driver is loaded once and never unloaded while its
// start-up allocations are live. A GL test suite derives its fixture from HeadlessGLTest and
// ends its name in "GL" (CTest labels such suites gl).
#pragma once

#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/HeadlessContext.h"

namespace agim::test {

// Width and height of the shared framebuffer; a test may draw into a smaller lower-left part.
inline constexpr int kSharedContextSize = 320;

// The executable's one offscreen context; check ok() before drawing.
inline HeadlessContext& shared_context() {
  static HeadlessContext* const context = new HeadlessContext(kSharedContextSize, kSharedContextSize);
  return *context;
}

// Fixture of a GL test: skips when no context can be made, else makes the shared context
// current with the state of a fresh context (every attribute at its default, identity
// matrices, the whole framebuffer as viewport, colour and depth cleared to zero, no pending
// error). Afterwards the attributes are restored and no context is left current, so tests
// that need no context see none.
class HeadlessGLTest : public testing::Test {
 protected:
  static HeadlessContext& context() { return shared_context(); }

  void SetUp() override {
    if (!context().ok()) GTEST_SKIP() << context().error();
    ASSERT_TRUE(context().make_current());
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    pushed_ = true;
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
      glMatrixMode(mode);
      glLoadIdentity();
    }
    glViewport(0, 0, kSharedContextSize, kSharedContextSize);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  void TearDown() override {
    if (pushed_ && context().make_current()) {
      glPopClientAttrib();
      glPopAttrib();
    }
    pushed_ = false;
    const EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }

  // The width x height pixels at the lower left of the framebuffer as RGBA8, top row first
  // (width * height * 4 bytes); empty when the size exceeds the framebuffer.
  static std::vector<std::uint8_t> read_pixels(int width, int height) {
    std::vector<std::uint8_t> out;
    if (width < 0 || height < 0 || width > kSharedContextSize || height > kSharedContextSize) return out;
    const std::vector<std::uint8_t> all = context().read_pixels();
    if (all.size() != static_cast<std::size_t>(kSharedContextSize) * kSharedContextSize * 4) return out;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    out.resize(row * static_cast<std::size_t>(height));
    const int skip = kSharedContextSize - height;  // rows above the part, in top-down order
    for (int y = 0; y < height; ++y)
      std::memcpy(out.data() + row * static_cast<std::size_t>(y),
                  all.data() + static_cast<std::size_t>(skip + y) * kSharedContextSize * 4, row);
    return out;
  }

 private:
  bool pushed_ = false;
};

}  // namespace agim::test
