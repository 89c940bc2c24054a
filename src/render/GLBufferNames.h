// GLBufferNames: the owner of the buffer-object names one upload generated. Destroying it
// deletes them, in the context that made them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "model/GpuResources.h"

namespace agim {

// Holds buffer names of the context current at construction and deletes them when destroyed,
// if that context is current then; otherwise the names are left to their context, which frees
// them when it is destroyed.
class GLBufferNames final : public GpuResources {
 public:
  // Takes `first` and `second` (each may be empty), generated in the current context.
  GLBufferNames(const std::vector<std::uint32_t>& first, const std::vector<std::uint32_t>& second);
  ~GLBufferNames() override;
  GLBufferNames(const GLBufferNames&) = delete;
  GLBufferNames& operator=(const GLBufferNames&) = delete;

  std::size_t size() const { return names_.size(); }

 private:
  std::vector<std::uint32_t> names_;                    // the names to delete
  PFNGLDELETEBUFFERSARBPROC delete_buffers_ = nullptr;  // the context's delete entry point
  void* context_ = nullptr;                             // the context that made the names
};

}  // namespace agim
