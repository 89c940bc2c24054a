#include "render/GLFunctions.h"

#include <EGL/egl.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "model/AGIM.h"

namespace agim {
namespace {

void* egl_current() {
  EGLContext c = eglGetCurrentContext();
  return c == EGL_NO_CONTEXT ? nullptr : c;
}
void* egl_lookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

struct Registry {
  std::mutex mutex;
  GLContextSource source;
  // One table per context seen; a handful at most, so a short list.
  std::vector<std::pair<void*, std::unique_ptr<GLFunctions>>> tables;
};

// Never destroyed: contexts held by other static objects are released after every ordinary
// static is gone, and still look their entry points up here.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The context source as set now, read under the registry's lock.
GLContextSource context_source() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.source;
}

// The current context and the lookup that belongs to it.
std::pair<void*, void* (*)(const char*)> current(const GLContextSource& source) {
  if (source.current_context && source.lookup) {
    if (void* c = source.current_context()) return {c, source.lookup};
  }
  if (void* c = egl_current()) return {c, &egl_lookup};
  return {nullptr, nullptr};
}

template <typename T>
void find(T& slot, void* (*lookup)(const char*), const char* name) {
  slot = reinterpret_cast<T>(lookup(name));
}

void load(GLFunctions& f, void* (*lookup)(const char*)) {
  if (IsExtensionSupported("GL_ARB_vertex_buffer_object")) {
    find(f.GenBuffers, lookup, "glGenBuffersARB");
    find(f.BindBuffer, lookup, "glBindBufferARB");
    find(f.BufferData, lookup, "glBufferDataARB");
    find(f.BufferSubData, lookup, "glBufferSubDataARB");
    find(f.DeleteBuffers, lookup, "glDeleteBuffersARB");
    find(f.MapBuffer, lookup, "glMapBufferARB");
    find(f.UnmapBuffer, lookup, "glUnmapBufferARB");
    f.has_buffers = f.GenBuffers && f.BindBuffer && f.BufferData && f.BufferSubData && f.DeleteBuffers;
  }
  find(f.GenFramebuffers, lookup, "glGenFramebuffers");
  find(f.DeleteFramebuffers, lookup, "glDeleteFramebuffers");
  find(f.BindFramebuffer, lookup, "glBindFramebuffer");
  find(f.GenRenderbuffers, lookup, "glGenRenderbuffers");
  find(f.DeleteRenderbuffers, lookup, "glDeleteRenderbuffers");
  find(f.BindRenderbuffer, lookup, "glBindRenderbuffer");
  find(f.RenderbufferStorage, lookup, "glRenderbufferStorage");
  find(f.RenderbufferStorageMultisample, lookup, "glRenderbufferStorageMultisample");
  find(f.FramebufferRenderbuffer, lookup, "glFramebufferRenderbuffer");
  find(f.CheckFramebufferStatus, lookup, "glCheckFramebufferStatus");
  find(f.BlitFramebuffer, lookup, "glBlitFramebuffer");
  f.has_framebuffers = f.GenFramebuffers && f.DeleteFramebuffers && f.BindFramebuffer && f.GenRenderbuffers &&
                       f.DeleteRenderbuffers && f.BindRenderbuffer && f.RenderbufferStorage &&
                       f.FramebufferRenderbuffer && f.CheckFramebufferStatus;
  f.has_multisample = f.has_framebuffers && f.RenderbufferStorageMultisample && f.BlitFramebuffer;
}

}  // namespace

void Set_GL_Context_Source(GLContextSource source) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.source = source;
}

void* Current_GL_Context() {
  const GLContextSource source = context_source();
  return current(source).first;
}

void* Lookup_GL_Proc(const char* name) {
  const GLContextSource source = context_source();
  const auto [context, lookup] = current(source);
  return context ? lookup(name) : nullptr;
}

const GLFunctions* Current_GL() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const auto [context, lookup] = current(r.source);
  if (context == nullptr) return nullptr;
  for (const auto& entry : r.tables)
    if (entry.first == context) return entry.second.get();
  auto table = std::make_unique<GLFunctions>();
  load(*table, lookup);
  r.tables.emplace_back(context, std::move(table));
  return r.tables.back().second.get();
}

void Forget_GL_Context(void* context) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (auto it = r.tables.begin(); it != r.tables.end(); ++it) {
    if (it->first == context) {
      r.tables.erase(it);
      return;
    }
  }
}

}  // namespace agim
