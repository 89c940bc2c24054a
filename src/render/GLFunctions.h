// The one table of OpenGL entry points beyond OpenGL 1.1 that the render layer uses: buffer
// objects (upload, in-place updates, mapping) and framebuffer objects (the headless context).
// The table is looked up once per context and found again for whichever context is current.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace agim {

// Entry points of one context. The buffer group holds the GL_ARB_vertex_buffer_object names;
// the framebuffer group the OpenGL 3.0 / GL_ARB_framebuffer_object names.
struct GLFunctions {
  PFNGLGENBUFFERSARBPROC GenBuffers = nullptr;
  PFNGLBINDBUFFERARBPROC BindBuffer = nullptr;
  PFNGLBUFFERDATAARBPROC BufferData = nullptr;
  PFNGLBUFFERSUBDATAARBPROC BufferSubData = nullptr;
  PFNGLDELETEBUFFERSARBPROC DeleteBuffers = nullptr;
  PFNGLMAPBUFFERARBPROC MapBuffer = nullptr;
  PFNGLUNMAPBUFFERARBPROC UnmapBuffer = nullptr;

  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC RenderbufferStorageMultisample = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;

  // Shaders and texture buffers (OpenGL 3.3 with GLSL 3.30 and RGB32F texture buffers, of
  // OpenGL 4.0 or GL_ARB_texture_buffer_object_rgb32): the blend in the vertex stage.
  PFNGLCREATESHADERPROC CreateShader = nullptr;
  PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
  PFNGLCOMPILESHADERPROC CompileShader = nullptr;
  PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
  PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
  PFNGLDELETESHADERPROC DeleteShader = nullptr;
  PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
  PFNGLATTACHSHADERPROC AttachShader = nullptr;
  PFNGLBINDATTRIBLOCATIONPROC BindAttribLocation = nullptr;
  PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
  PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
  PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
  PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
  PFNGLUSEPROGRAMPROC UseProgram = nullptr;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
  PFNGLUNIFORM1IPROC Uniform1i = nullptr;
  PFNGLUNIFORM4FPROC Uniform4f = nullptr;
  PFNGLUNIFORM4IPROC Uniform4i = nullptr;
  PFNGLVERTEXATTRIBIPOINTERPROC VertexAttribIPointer = nullptr;
  PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC DisableVertexAttribArray = nullptr;
  PFNGLTEXBUFFERPROC TexBuffer = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLMAPBUFFERRANGEPROC MapBufferRange = nullptr;

  bool has_buffers = false;       // the context offers GL_ARB_vertex_buffer_object and all its entry points
  bool has_framebuffers = false;  // every framebuffer entry point but the multisample pair was found
  bool has_multisample = false;   // multisample renderbuffers and the resolving blit were found
  bool has_blend_shader = false;  // the shader group above is complete and the versions suffice
};

// Where the current context and its entry points come from. The default source is EGL; the
// Qt viewer installs its own (QOpenGLContext). When the installed source has no current
// context, EGL is asked as well, so a headless context works under any host.
struct GLContextSource {
  void* (*current_context)() = nullptr;         // an identity of the context current on this thread
  void* (*lookup)(const char* name) = nullptr;  // its procedure lookup
};
void Set_GL_Context_Source(GLContextSource source);

// The table of the context current on this thread, looked up on its first use in that context;
// null when no context is current.
const GLFunctions* Current_GL();
// Drops the table of a context about to be destroyed (its identity may be reused).
void Forget_GL_Context(void* context);
// The identity of the context current on this thread (null when none).
void* Current_GL_Context();
// Any other entry point of the current context by name (null when none is current or the name
// is unknown): for the rare call outside the table, such as read-backs in tests.
void* Lookup_GL_Proc(const char* name);

}  // namespace agim
