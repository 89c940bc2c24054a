#include "render/GLBufferNames.h"

#include <EGL/egl.h>

#include "render/GLBufferEntryPoints.h"

namespace agim {

GLBufferNames::GLBufferNames(const std::vector<std::uint32_t>& first,
                             const std::vector<std::uint32_t>& second)
    : context_(eglGetCurrentContext()) {
  names_.reserve(first.size() + second.size());
  names_.insert(names_.end(), first.begin(), first.end());
  names_.insert(names_.end(), second.begin(), second.end());
  delete_buffers_ = reinterpret_cast<PFNGLDELETEBUFFERSARBPROC>(gl_get_proc_address("glDeleteBuffersARB"));
}

GLBufferNames::~GLBufferNames() {
  if (names_.empty() || delete_buffers_ == nullptr) return;
  // Names belong to their context: with another one current they could name its buffers.
  const bool ours =
      (context_ != EGL_NO_CONTEXT) ? eglGetCurrentContext() == context_ : glGetString(GL_VERSION) != nullptr;
  if (ours) delete_buffers_(static_cast<GLsizei>(names_.size()), names_.data());
}

}  // namespace agim
