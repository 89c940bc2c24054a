#include "render/GLBufferNames.h"

#include "render/GLFunctions.h"

namespace agim {

GLBufferNames::GLBufferNames(const std::vector<std::uint32_t>& first,
                             const std::vector<std::uint32_t>& second)
    : context_(Current_GL_Context()) {
  names_.reserve(first.size() + second.size());
  names_.insert(names_.end(), first.begin(), first.end());
  names_.insert(names_.end(), second.begin(), second.end());
  if (const GLFunctions* gl = Current_GL()) delete_buffers_ = gl->DeleteBuffers;
}

GLBufferNames::~GLBufferNames() {
  if (names_.empty() || delete_buffers_ == nullptr || context_ == nullptr) return;
  // Names belong to their context: with another one current they could name its buffers.
  // Without their context the names are left to it; it frees them when it is destroyed.
  if (Current_GL_Context() == context_) delete_buffers_(static_cast<GLsizei>(names_.size()), names_.data());
}

}  // namespace agim
