/*
 * Keeps one table of extension entry points per OpenGL context, keyed by the identity of the
 * context current on the calling thread. The context and its lookup come from the installed
 * GLContextSource, with EGL as the fallback when that source reports none. The source and all
 * tables sit in one registry behind one mutex. Current_GL fills a table on the first call in a
 * context. Forget_GL_Context has to drop that table before the context dies, so that a new context
 * reusing the identity gets a fresh table; capability flags are decided only once, when the table
 * is loaded.
 */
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
  // Maps EGL_NO_CONTEXT to null, the value every caller here treats as "no context".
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
  // Returns a copy, so Current_GL_Context and Lookup_GL_Proc call the source's callbacks without
  // holding the lock.
  return r.source;
}

// The current context and the lookup that belongs to it.
std::pair<void*, void* (*)(const char*)> current(const GLContextSource& source) {
  // The installed source is used only when both of its callbacks are set; a source that reports no
  // current context falls through to EGL.
  if (source.current_context && source.lookup) {
    if (void* c = source.current_context()) return {c, source.lookup};
  }
  if (void* c = egl_current()) return {c, &egl_lookup};
  return {nullptr, nullptr};
}

// "major.minor..." at the start of a version string (after any "OpenGL ES " words), as one
// number major * 100 + minor; 0 when there is none.
int version_number(const GLubyte* text) {
  if (text == nullptr) return 0;
  const char* s = reinterpret_cast<const char*>(text);
  while (*s != '\0' && (*s < '0' || *s > '9')) ++s;
  int major = 0, minor = 0;
  while (*s >= '0' && *s <= '9') major = major * 10 + (*s++ - '0');
  // With no dot after the major number the string is not understood, and 0 fails every version
  // test.
  if (*s != '.') return 0;
  ++s;
  int digits = 0;
  while (*s >= '0' && *s <= '9' && digits < 2) minor = minor * 10 + (*s++ - '0'), ++digits;
  if (digits == 1) minor *= 10;  // "3.3" is 3.30 for GLSL, 3.3 for GL: compared as minor * 10
  return major * 100 + minor;
}

// The vertex-stage blend needs OpenGL 3.3 with GLSL 3.30, the fixed-function state the passes
// use beside it (a compatibility context), and RGB32F texture buffers.
bool Context_Runs_Blend_Shader() {
  const int gl = version_number(glGetString(GL_VERSION));
  const int glsl = version_number(glGetString(GL_SHADING_LANGUAGE_VERSION));
  if (gl < 330 || glsl < 330) return false;
  GLint profile = 0;
  // Where this query is not supported, profile stays 0. The error it raises is drained below, so
  // it does not surface in a later glGetError check.
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  while (glGetError() != GL_NO_ERROR) {
  }
  // Either the profile bit or the GL_ARB_compatibility extension means the fixed-function calls
  // still work beside the shader.
  const bool compatibility =
      (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0 || IsExtensionSupported("GL_ARB_compatibility");
  // RGB32F texture buffers are core from OpenGL 4.0 (400) onward; an older context needs the
  // extension.
  const bool rgb32 = gl >= 400 || IsExtensionSupported("GL_ARB_texture_buffer_object_rgb32");
  return compatibility && rgb32;
}

template <typename T>
void find(T& slot, void* (*lookup)(const char*), const char* name) {
  // A name the lookup does not know leaves the slot null, and the completeness checks in load()
  // test for that.
  slot = reinterpret_cast<T>(lookup(name));
}

void load(GLFunctions& f, void* (*lookup)(const char*)) {
  // Buffer entry points are looked up only when the extension is advertised; otherwise has_buffers
  // keeps its false default.
  if (IsExtensionSupported("GL_ARB_vertex_buffer_object")) {
    find(f.GenBuffers, lookup, "glGenBuffersARB");
    find(f.BindBuffer, lookup, "glBindBufferARB");
    find(f.BufferData, lookup, "glBufferDataARB");
    find(f.BufferSubData, lookup, "glBufferSubDataARB");
    find(f.DeleteBuffers, lookup, "glDeleteBuffersARB");
    find(f.MapBuffer, lookup, "glMapBufferARB");
    find(f.UnmapBuffer, lookup, "glUnmapBufferARB");
    // MapBuffer and UnmapBuffer are not required for has_buffers, so any caller using them must
    // test those pointers itself.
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
  // Multisampling needs the full framebuffer group plus its two multisample entry points.
  f.has_multisample = f.has_framebuffers && f.RenderbufferStorageMultisample && f.BlitFramebuffer;

  find(f.CreateShader, lookup, "glCreateShader");
  find(f.ShaderSource, lookup, "glShaderSource");
  find(f.CompileShader, lookup, "glCompileShader");
  find(f.GetShaderiv, lookup, "glGetShaderiv");
  find(f.GetShaderInfoLog, lookup, "glGetShaderInfoLog");
  find(f.DeleteShader, lookup, "glDeleteShader");
  find(f.CreateProgram, lookup, "glCreateProgram");
  find(f.AttachShader, lookup, "glAttachShader");
  find(f.BindAttribLocation, lookup, "glBindAttribLocation");
  find(f.LinkProgram, lookup, "glLinkProgram");
  find(f.GetProgramiv, lookup, "glGetProgramiv");
  find(f.GetProgramInfoLog, lookup, "glGetProgramInfoLog");
  find(f.DeleteProgram, lookup, "glDeleteProgram");
  find(f.UseProgram, lookup, "glUseProgram");
  find(f.GetUniformLocation, lookup, "glGetUniformLocation");
  find(f.Uniform1i, lookup, "glUniform1i");
  find(f.Uniform4f, lookup, "glUniform4f");
  find(f.Uniform4i, lookup, "glUniform4i");
  find(f.VertexAttribIPointer, lookup, "glVertexAttribIPointer");
  find(f.EnableVertexAttribArray, lookup, "glEnableVertexAttribArray");
  find(f.DisableVertexAttribArray, lookup, "glDisableVertexAttribArray");
  find(f.TexBuffer, lookup, "glTexBuffer");
  find(f.ActiveTexture, lookup, "glActiveTexture");
  find(f.MapBufferRange, lookup, "glMapBufferRange");
  const bool entry_points =
      f.CreateShader && f.ShaderSource && f.CompileShader && f.GetShaderiv && f.GetShaderInfoLog &&
      f.DeleteShader && f.CreateProgram && f.AttachShader && f.BindAttribLocation && f.LinkProgram &&
      f.GetProgramiv && f.GetProgramInfoLog && f.DeleteProgram && f.UseProgram && f.GetUniformLocation &&
      f.Uniform1i && f.Uniform4f && f.Uniform4i && f.VertexAttribIPointer && f.EnableVertexAttribArray &&
      f.DisableVertexAttribArray && f.TexBuffer && f.ActiveTexture && f.MapBufferRange;
  // Requires buffers, the complete shader group, and the version and profile checks. The checks
  // query whichever context is current at this call.
  f.has_blend_shader = f.has_buffers && entry_points && Context_Runs_Blend_Shader();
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
  // Uses the lookup that came with the context, so a context from the installed source is never
  // queried through EGL.
  const auto [context, lookup] = current(source);
  return context ? lookup(name) : nullptr;
}

const GLFunctions* Current_GL() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The lock stays held through load(), so two threads entering a new context at once build only
  // one table for it.
  const auto [context, lookup] = current(r.source);
  if (context == nullptr) return nullptr;
  for (const auto& entry : r.tables)
    if (entry.first == context) return entry.second.get();
  // First use in this context: the table is filled once here and returned again on every later
  // call in this context.
  auto table = std::make_unique<GLFunctions>();
  load(*table, lookup);
  r.tables.emplace_back(context, std::move(table));
  // The pointer stays valid while the list grows, because the table lives in its own unique_ptr;
  // it dies only when Forget_GL_Context erases the entry.
  return r.tables.back().second.get();
}

void Forget_GL_Context(void* context) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Erases the first match only. Current_GL never adds a second entry for the same identity, so
  // the first match is the only one.
  for (auto it = r.tables.begin(); it != r.tables.end(); ++it) {
    if (it->first == context) {
      r.tables.erase(it);
      return;
    }
  }
}

}  // namespace agim
