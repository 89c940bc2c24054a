/*
 * Routes every renderer drawing call to one sink chosen at call time: a process-wide OpenGL sink
 * by default, or the sink installed by the innermost live ScopedDrawSink. Scopes nest like a
 * stack. Each one remembers the sink that was active when it was built and puts it back when it is
 * destroyed, so scopes have to end in reverse order of construction. The active sink is one
 * namespace-level pointer shared by every thread.
 */
#include "render/DrawSink.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "render/GLFunctions.h"

namespace agim {
namespace {

// Issues every call to the OpenGL context current on this thread.
class GLDrawSink final : public DrawSink {
 public:
  void Begin(unsigned mode) override { glBegin(mode); }
  void End() override { glEnd(); }
  void Flush() override { glFlush(); }
  void Finish() override { glFinish(); }
  void Normal3f(float x, float y, float z) override { glNormal3f(x, y, z); }
  void Vertex3f(float x, float y, float z) override { glVertex3f(x, y, z); }
  void Vertex4f(float x, float y, float z, float w) override { glVertex4f(x, y, z, w); }
  void Color4ubv(const unsigned char* rgba) override { glColor4ubv(rgba); }
  void Color3f(float r, float g, float b) override { glColor3f(r, g, b); }
  void PushAttrib(unsigned mask) override { glPushAttrib(mask); }
  void PopAttrib() override { glPopAttrib(); }
  void Enable(unsigned cap) override { glEnable(cap); }
  void PolygonOffset(float factor, float units) override { glPolygonOffset(factor, units); }
  void PolygonMode(unsigned face, unsigned mode) override { glPolygonMode(face, mode); }
  void PointSize(float size) override { glPointSize(size); }
  void EnableClientState(unsigned array) override { glEnableClientState(array); }
  void DisableClientState(unsigned array) override { glDisableClientState(array); }
  // Buffer objects are an extension entry point rather than core OpenGL 1.1, so this call goes
  // through the current context's table. With no current context, or no buffer support in it, the
  // call is silently dropped.
  void BindBuffer(unsigned target, unsigned buffer) override {
    const GLFunctions* gl = Current_GL();
    if (gl && gl->has_buffers) gl->BindBuffer(target, buffer);
  }
  void VertexPointer(int size, unsigned type, int stride, const void* pointer) override {
    glVertexPointer(size, type, stride, pointer);
  }
  void NormalPointer(unsigned type, int stride, const void* pointer) override {
    glNormalPointer(type, stride, pointer);
  }
  void DrawArrays(unsigned mode, int first, int count) override { glDrawArrays(mode, first, count); }
  void DrawElements(unsigned mode, int count, unsigned type, const void* indices) override {
    glDrawElements(mode, count, type, indices);
  }
};

// As a function-local static, the OpenGL sink is built on first use, the first time Draw() is
// asked for it.
GLDrawSink& gl_sink() {
  static GLDrawSink sink;
  return sink;
}

// Null means no scope is active, and Draw() then falls back to the OpenGL sink.
DrawSink* g_current = nullptr;

}  // namespace

DrawSink& Draw() { return g_current ? *g_current : gl_sink(); }

// Saves the active sink before replacing it, so nested scopes restore each other in stack order.
ScopedDrawSink::ScopedDrawSink(DrawSink& sink) : previous_(g_current) { g_current = &sink; }
ScopedDrawSink::~ScopedDrawSink() { g_current = previous_; }

}  // namespace agim
