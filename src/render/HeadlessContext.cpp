/*
 * Builds an offscreen OpenGL context with no window, on Mesa's surfaceless EGL platform. The
 * constructor runs create(), which checks the size, gets and initialises the surfaceless display
 * under a process-wide mutex, binds desktop OpenGL, creates a compatibility (or default) context
 * and makes it current without a surface. create() then builds a single-sample framebuffer object
 * and, when multisampling is granted, a multisample one, and binds the one frames are drawn into.
 * read_pixels() resolves a multisample frame, reads RGBA bytes and flips them to top row first.
 * Each failing set-up step sets error_ and leaves ok_ false; the destructor releases framebuffers
 * and context but leaves the display initialised.
 */
#include "render/HeadlessContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "render/ExtensionList.h"
#include "render/GLFunctions.h"

namespace agim {
namespace {

// The surfaceless display is one per process. It stays initialised until the process ends:
// terminating it unloads the driver, which then loses some of its own allocations.
std::mutex g_display_mutex;

// Address space the software driver needs to load (its own library and LLVM's, some 150 MB).
constexpr std::size_t kDriverAddressSpace = std::size_t{192} << 20;

// Why a failed start may be memory: when the process cannot even reserve the address space the
// driver takes, " (not enough memory to load the OpenGL driver: ...)", else empty.
std::string memory_shortage() {
  // Reserves address space of the driver's size with PROT_NONE and MAP_NORESERVE, so nothing is
  // committed; if even this fails, the failure points at memory rather than at the driver.
  void* probe =
      mmap(nullptr, kDriverAddressSpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe != MAP_FAILED) {
    // The probe only tests that the reservation is possible, so it is released at once; the empty
    // result means memory is not named as the cause.
    munmap(probe, kDriverAddressSpace);
    return "";
  }
  std::string text = "not enough memory to load the OpenGL driver";
  rlimit limit{};
  // Adds the RLIMIT_AS soft limit in MiB when one is set; e.g. rlim_cur 268435456 >> 20 gives 256
  // MiB.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    text += ": the address space is limited to " + std::to_string(limit.rlim_cur >> 20) + " MiB";
  return text;
}

// A readable name for the last EGL error.
std::string egl_error_text() {
  // eglGetError returns and clears the calling thread's last error, so each caller reads it right
  // after the failing EGL call and only once.
  EGLint code = eglGetError();
  switch (code) {
    case EGL_SUCCESS:
      return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS:
      return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT:
      return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER:
      return "EGL_BAD_PARAMETER";
    default:
      // Codes not listed are shown as their decimal value.
      return "EGL error " + std::to_string(code);
  }
}

}  // namespace

HeadlessContext::HeadlessContext(int width, int height, int samples)
    : width_(width), height_(height), samples_(samples) {
  // Set-up runs here and reports through ok() and error() instead of throwing; create() may stop
  // with display_ or context_ already set, and the destructor handles both.
  ok_ = create();
}

bool HeadlessContext::create() {
  // Rejects non-positive sizes and sides over 16384 before any EGL call; read_pixels later sizes
  // its buffer as width * 4 * height, which needs both positive.
  if (width_ <= 0 || height_ <= 0 || width_ > 16384 || height_ > 16384) {
    error_ = "headless context: framebuffer size " + std::to_string(width_) + "x" + std::to_string(height_) +
             " is out of range (1..16384)";
    return false;
  }
  // Client extensions are queried on EGL_NO_DISPLAY; the surfaceless platform must be listed there
  // before a display of that platform can be asked for.
  const char* client_extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!Has_Extension_Word(client_extensions, "EGL_MESA_platform_surfaceless")) {
    error_ = "headless context: EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
    return false;
  }
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_platform_display) {
    error_ = "headless context: eglGetPlatformDisplayEXT is missing";
    return false;
  }
  // EGL_DEFAULT_DISPLAY with no attributes yields the same surfaceless display for each context,
  // which is why initialisation below is shared and never undone.
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) {
    error_ = "headless context: no surfaceless EGL display (" + egl_error_text() + ")";
    return false;
  }
  {
    // Serialises eglInitialize across contexts on the shared display; a second context calls it
    // again on the already-initialised display.
    std::lock_guard<std::mutex> lock(g_display_mutex);
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
      // The EGL error is captured before the memory probe runs, since eglGetError clears it.
      const std::string egl = egl_error_text();
      const std::string memory = memory_shortage();
      // When the probe also fails, the memory shortage leads the message and the EGL error follows
      // in brackets.
      error_ = memory.empty() ? "headless context: eglInitialize failed (" + egl + ")"
                              : "headless context: " + memory + " (eglInitialize failed, " + egl + ")";
      return false;
    }
    // Set only after a successful eglInitialize, so the destructor acts only on an initialised
    // display.
    display_ = display;
  }
  // eglBindAPI is per thread; desktop OpenGL rather than OpenGL ES is bound so the compatibility
  // profile below can be requested.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error_ = "headless context: desktop OpenGL is not available through EGL (" + egl_error_text() + ")";
    return false;
  }

  EGLConfig config = nullptr;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                   EGL_NONE};
  EGLint config_count = 0;
  // Asks for at most one config that supports desktop OpenGL and pbuffers; with none,
  // EGL_KHR_no_config_context allows EGL_NO_CONFIG_KHR, which suffices because no surface is ever
  // created.
  if (!eglChooseConfig(display, config_attribs, &config, 1, &config_count) || config_count < 1) {
    const char* display_extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!Has_Extension_Word(display_extensions, "EGL_KHR_no_config_context")) {
      error_ = "headless context: no EGL config for desktop OpenGL";
      return false;
    }
    config = EGL_NO_CONFIG_KHR;
  }

  // A compatibility profile: the renderers use the fixed-function pipeline.
  const EGLint compat_attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, compat_attribs);
  // A driver that rejects the profile attribute gets a second attempt with default attributes.
  if (context == EGL_NO_CONTEXT) context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
  if (context == EGL_NO_CONTEXT) {
    error_ = "headless context: eglCreateContext failed (" + egl_error_text() + ")";
    return false;
  }
  // Stored before eglMakeCurrent so the destructor destroys the context even when making it
  // current fails.
  context_ = context;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    error_ = "headless context: eglMakeCurrent without a surface failed (" + egl_error_text() + ")";
    return false;
  }

  // Looked up only after the context is current; a null table or one without framebuffer objects
  // ends set-up.
  const GLFunctions* fb = Current_GL();
  if (fb == nullptr || !fb->has_framebuffers) {
    error_ = "headless context: framebuffer-object entry points are missing";
    return false;
  }
  // Multisampling where the driver offers it: the frame is drawn into multisample
  // renderbuffers and resolved into the single-sample pair read_pixels reads.
  GLint max_samples = 0;
  if (samples_ > 1 && fb->has_multisample) glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // Clamps the request to GL_MAX_SAMPLES: samples 8 with a maximum of 4 gives 4, samples 4 with 8
  // gives 4; a maximum below 2, or no query at all (samples 0 or 1, or no multisample support),
  // gives 0, single-sample.
  samples_ = max_samples >= 2 ? (samples_ < max_samples ? samples_ : max_samples) : 0;
  // The single-sample framebuffer is made in every case because read_pixels reads from it,
  // directly or as the resolve target.
  if (!make_framebuffer(*fb, 0, &framebuffer_, &color_buffer_, &depth_buffer_)) return false;
  if (samples_ > 0 &&
      !make_framebuffer(*fb, samples_, &ms_framebuffer_, &ms_color_buffer_, &ms_depth_buffer_))
    return false;
  // After this, draw_framebuffer() is the multisample framebuffer whenever samples_ > 0.
  fb->BindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer());
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, width_, height_);
  return true;
}

bool HeadlessContext::make_framebuffer(const GLFunctions& fb, int samples, unsigned* framebuffer,
                                       unsigned* colour, unsigned* depth) {
  // Drains up to 16 pending errors so the GL_OUT_OF_MEMORY check below sees only this function's
  // calls; the cap bounds the loop if errors keep coming.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }  // errors of earlier calls are not the framebuffer's
  bool out_of_memory = false;
  // Allocates storage for the currently bound renderbuffer, multisample when samples > 0, and
  // notes an out-of-memory error.
  auto storage = [&](GLenum format) {
    if (samples > 0)
      fb.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width_, height_);
    else
      fb.RenderbufferStorage(GL_RENDERBUFFER, format, width_, height_);
    if (glGetError() == GL_OUT_OF_MEMORY) out_of_memory = true;
  };
  fb.GenFramebuffers(1, framebuffer);
  fb.BindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  fb.GenRenderbuffers(1, colour);
  fb.BindRenderbuffer(GL_RENDERBUFFER, *colour);
  storage(GL_RGBA8);
  fb.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, *colour);
  fb.GenRenderbuffers(1, depth);
  fb.BindRenderbuffer(GL_RENDERBUFFER, *depth);
  storage(GL_DEPTH_COMPONENT24);
  fb.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
  fb.BindRenderbuffer(GL_RENDERBUFFER, 0);
  // Checked while the new framebuffer is still bound to GL_FRAMEBUFFER.
  const GLenum status = fb.CheckFramebufferStatus(GL_FRAMEBUFFER);
  // Renderbuffers of these formats and a size within the limits make an incomplete attachment
  // only when the driver could not allocate them: llvmpipe says so without GL_OUT_OF_MEMORY.
  if (out_of_memory || status == GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT) {
    error_ = "headless context: not enough memory for the " + std::to_string(width_) + "x" +
             std::to_string(height_) + (samples > 0 ? " multisample" : "") + " framebuffer (" +
             (out_of_memory ? "GL_OUT_OF_MEMORY" : "incomplete attachment") + ")";
    return false;
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char buf[16];
    // A hex GLenum needs at most 8 characters, so 16 bytes always hold it.
    std::snprintf(buf, sizeof buf, "%x", status);
    error_ = std::string("headless context: ") + (samples > 0 ? "multisample " : "") +
             "framebuffer incomplete (status 0x" + buf + ")";
    return false;
  }
  // Draw and read buffers are per-framebuffer state, so they are set while this framebuffer is
  // bound.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  return true;
}

bool HeadlessContext::make_current() {
  if (!ok_) return false;
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return false;
  const GLFunctions* fb = Current_GL();
  if (fb == nullptr || !fb->has_framebuffers) return false;
  // Rebinds the drawing framebuffer, since other code on this context may have bound another.
  fb->BindFramebuffer(GL_FRAMEBUFFER, draw_framebuffer());
  return true;
}

std::vector<std::uint8_t> HeadlessContext::read_pixels() {
  std::vector<std::uint8_t> pixels;
  // make_current also fails for a context whose set-up failed, which gives the empty result.
  if (!make_current()) return pixels;
  if (samples_ > 0) {
    // Resolve the multisample frame into the single-sample framebuffer, then read that.
    const GLFunctions* fb = Current_GL();
    fb->BindFramebuffer(GL_READ_FRAMEBUFFER, ms_framebuffer_);
    fb->BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    // Resolves colour only; depth is not needed for the read.
    fb->BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    fb->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
  }
  glFinish();
  const std::size_t row = static_cast<std::size_t>(width_) * 4;
  // glReadPixels fills rows from the bottom up, so they land in a scratch buffer first.
  std::vector<std::uint8_t> bottom_up(row * static_cast<std::size_t>(height_));
  // Alignment 1 keeps rows exactly width * 4 bytes apart, matching `row`.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  pixels.resize(bottom_up.size());
  // Flips rows: with height 3, output row 0 copies read row 2 and output row 2 copies read row 0.
  for (int y = 0; y < height_; ++y) {
    std::memcpy(pixels.data() + row * static_cast<std::size_t>(y),
                bottom_up.data() + row * static_cast<std::size_t>(height_ - 1 - y), row);
  }
  // Rebinds the multisample framebuffer so later drawing goes into it again.
  if (samples_ > 0) Current_GL()->BindFramebuffer(GL_FRAMEBUFFER, ms_framebuffer_);
  return pixels;
}

void HeadlessContext::destroy_framebuffer() {
  const GLFunctions* fb = Current_GL();
  // Without framebuffer entry points nothing can be deleted, and the names are left as they are.
  if (fb == nullptr || !fb->has_framebuffers) return;
  fb->BindFramebuffer(GL_FRAMEBUFFER, 0);
  for (unsigned* f : {&framebuffer_, &ms_framebuffer_})
    if (*f) fb->DeleteFramebuffers(1, f);
  for (unsigned* r : {&color_buffer_, &depth_buffer_, &ms_color_buffer_, &ms_depth_buffer_})
    if (*r) fb->DeleteRenderbuffers(1, r);
  // Zeroed so a second call deletes nothing.
  framebuffer_ = color_buffer_ = depth_buffer_ = 0;
  ms_framebuffer_ = ms_color_buffer_ = ms_depth_buffer_ = 0;
}

HeadlessContext::~HeadlessContext() {
  // No display means set-up stopped before initialisation, so there is nothing to release.
  if (!display_) return;
  if (context_) {
    // Framebuffer objects can only be deleted with their context current, so they are skipped when
    // that fails.
    if (eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) destroy_framebuffer();
    Forget_GL_Context(context_);
    // The context is released from the thread before destruction; destroying a current context
    // would defer its deletion.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }
}

}  // namespace agim
