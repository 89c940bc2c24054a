// The buffer-object upload of a model's strips, and the extension query it relies on.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

#include "model/AGIM.h"
#include "model/Log.h"
#include "render/ExtensionList.h"
#include "render/GLBufferEntryPoints.h"

namespace {

// The names of the buffers a model uploaded, deleted before a second upload replaces them.
void delete_buffers(std::vector<uint32_t>& names) {
  if (names.empty()) return;
  auto del = reinterpret_cast<PFNGLDELETEBUFFERSARBPROC>(agim::gl_get_proc_address("glDeleteBuffersARB"));
  if (del) del(static_cast<GLsizei>(names.size()), names.data());
  names.clear();
}

}  // namespace

void AGIM::Upload_Strip_Buffers() {
  // Without the extension, or without any of its entry points, the model keeps no buffers.
  agim::GLBufferEntryPoints found;
  bool available = IsExtensionSupported("GL_ARB_vertex_buffer_object");
  if (available) {
    found.glGenBuffersARB =
        reinterpret_cast<PFNGLGENBUFFERSARBPROC>(agim::gl_get_proc_address("glGenBuffersARB"));
    found.glBindBufferARB =
        reinterpret_cast<PFNGLBINDBUFFERARBPROC>(agim::gl_get_proc_address("glBindBufferARB"));
    found.glBufferDataARB =
        reinterpret_cast<PFNGLBUFFERDATAARBPROC>(agim::gl_get_proc_address("glBufferDataARB"));
    available = found.glGenBuffersARB && found.glBindBufferARB && found.glBufferDataARB;
  }
  if (!available) {
    // Names from an earlier upload would point at buffers that may no longer be reachable.
    vertex_buffer_ids.clear();
    normal_buffer_ids.clear();
    buffer_vertex_counts.clear();
    agim::Log_Line(agim::LogLevel::Info, "VBO Support failed");
    return;
  }
  agim::Log_Line(agim::LogLevel::Info, "VBO Support");

  delete_buffers(vertex_buffer_ids);
  delete_buffers(normal_buffer_ids);
  agim::gl_buffer_entry_points() = found;
  const std::size_t count = element_count > 0 ? static_cast<std::size_t>(element_count) : 0;
  vertex_buffer_ids.assign(count, 0);
  normal_buffer_ids.assign(count, 0);
  buffer_vertex_counts.assign(count, 0);
  if (count > 0) {
    found.glGenBuffersARB(static_cast<GLsizei>(count), vertex_buffer_ids.data());
    found.glGenBuffersARB(static_cast<GLsizei>(count), normal_buffer_ids.data());
  }
  long long total = 0;
  for (std::size_t k = 0; k < count && k < elements.size(); ++k) {
    const AGIM_element& e = elements[k];
    total += e.strip_vertex_count;
    buffer_vertex_counts[k] = static_cast<int>(e.strip_vertices.size());
    const auto bytes = static_cast<GLsizeiptrARB>(e.strip_vertices.size() * sizeof(VBO_Vertex));
    found.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertex_buffer_ids[k]);
    found.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, e.strip_vertices.data(), GL_STATIC_DRAW_ARB);
    found.glBindBufferARB(GL_ARRAY_BUFFER_ARB, normal_buffer_ids[k]);
    found.glBufferDataARB(GL_ARRAY_BUFFER_ARB, bytes, e.strip_normals.data(), GL_STATIC_DRAW_ARB);
  }
  agim::Log_Line(agim::LogLevel::Info, std::to_string(total));
}

bool IsExtensionSupported(const char* szTargetExtension) {
  if (szTargetExtension == nullptr || *szTargetExtension == '\0') return false;
  return agim::Has_Extension_Word(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                  szTargetExtension);
}
