// The buffer-object upload of a model's strips, and the extension query it relies on.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/AGIM.h"
#include "render/GLBufferEntryPoints.h"
#include "render/GLBufferNames.h"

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
    buffer_owner.reset();
    vertex_buffer_ids.clear();
    normal_buffer_ids.clear();
    buffer_vertex_counts.clear();
    std::fputs("VBO Support failed\n", stdout);
    std::fflush(stdout);
    return;
  }
  std::fputs("VBO Support\n", stdout);
  std::fflush(stdout);

  buffer_owner.reset();  // deletes the buffers of an earlier upload
  agim::gl_buffer_entry_points() = found;
  const std::size_t count = element_count > 0 ? static_cast<std::size_t>(element_count) : 0;
  vertex_buffer_ids.assign(count, 0);
  normal_buffer_ids.assign(count, 0);
  buffer_vertex_counts.assign(count, 0);
  if (count > 0) {
    found.glGenBuffersARB(static_cast<GLsizei>(count), vertex_buffer_ids.data());
    found.glGenBuffersARB(static_cast<GLsizei>(count), normal_buffer_ids.data());
  }
  buffer_owner = std::make_unique<agim::GLBufferNames>(vertex_buffer_ids, normal_buffer_ids);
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
  std::printf("%lld\n", total);
  std::fflush(stdout);
}

bool IsExtensionSupported(const char* szTargetExtension) {
  if (szTargetExtension == nullptr || *szTargetExtension == '\0') return false;
  if (std::strchr(szTargetExtension, ' ') != nullptr) return false;
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (extensions == nullptr) return false;
  const std::size_t length = std::strlen(szTargetExtension);
  const char* start = extensions;
  for (;;) {
    const char* where = std::strstr(start, szTargetExtension);
    if (where == nullptr) return false;
    const char* end = where + length;
    if ((where == start || where[-1] == ' ') && (*end == ' ' || *end == '\0')) return true;
    start = end;
  }
}
