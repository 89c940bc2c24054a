// The buffer-object upload of a model's strips, and the extension query it relies on.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "model/Log.h"
#include "render/ExtensionList.h"
#include "render/GLBufferNames.h"
#include "render/GLFunctions.h"

void AGIM::Upload_Strip_Buffers() {
  // Without a context, the extension or any of its entry points, the model keeps no buffers.
  const agim::GLFunctions* gl = agim::Current_GL();
  if (gl == nullptr || !gl->has_buffers) {
    // Names from an earlier upload would point at buffers that may no longer be reachable.
    buffer_owner.reset();
    vertex_buffer_ids.clear();
    normal_buffer_ids.clear();
    buffer_vertex_counts.clear();
    agim::Log_Line(agim::LogLevel::Info, "VBO Support failed");
    return;
  }
  agim::Log_Line(agim::LogLevel::Info, "VBO Support");

  buffer_owner.reset();  // deletes the buffers of an earlier upload
  const std::size_t count = element_count > 0 ? static_cast<std::size_t>(element_count) : 0;
  vertex_buffer_ids.assign(count, 0);
  normal_buffer_ids.assign(count, 0);
  buffer_vertex_counts.assign(count, 0);
  if (count > 0) {
    gl->GenBuffers(static_cast<GLsizei>(count), vertex_buffer_ids.data());
    gl->GenBuffers(static_cast<GLsizei>(count), normal_buffer_ids.data());
  }
  buffer_owner = std::make_unique<agim::GLBufferNames>(vertex_buffer_ids, normal_buffer_ids);
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }  // errors of earlier calls are not this upload's
  bool out_of_memory = false;
  long long total = 0;
  for (std::size_t k = 0; k < count && k < elements.size(); ++k) {
    const AGIM_element& e = elements[k];
    total += e.strip_vertex_count;
    buffer_vertex_counts[k] = static_cast<int>(e.strip_vertices.size());
    const auto bytes = static_cast<GLsizeiptrARB>(e.strip_vertices.size() * sizeof(VBO_Vertex));
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, vertex_buffer_ids[k]);
    gl->BufferData(GL_ARRAY_BUFFER_ARB, bytes, e.strip_vertices.data(), GL_STATIC_DRAW_ARB);
    gl->BindBuffer(GL_ARRAY_BUFFER_ARB, normal_buffer_ids[k]);
    gl->BufferData(GL_ARRAY_BUFFER_ARB, bytes, e.strip_normals.data(), GL_STATIC_DRAW_ARB);
    if (glGetError() == GL_OUT_OF_MEMORY) out_of_memory = true;
  }
  agim::Log_Line(agim::LogLevel::Info, std::to_string(total));
  if (out_of_memory) {
    // Buffers the driver could not fill would draw nothing: the model is drawn without any.
    buffer_owner.reset();
    vertex_buffer_ids.clear();
    normal_buffer_ids.clear();
    buffer_vertex_counts.clear();
    agim::Log_Line(
        agim::LogLevel::Error,
        "not enough memory for the strip buffers (GL_OUT_OF_MEMORY); the model is drawn without them");
  }
}

void AGIM::Release_Strip_Buffers() {
  buffer_owner.reset();
  vertex_buffer_ids.clear();
  normal_buffer_ids.clear();
  buffer_vertex_counts.clear();
  for (AGIM_element& e : elements) {
    std::vector<VBO_Vertex>().swap(e.strip_vertices);
    std::vector<VBO_Vertex>().swap(e.strip_normals);
    e.strip_vertex_count = 0;
  }
}

bool IsExtensionSupported(const char* szTargetExtension) {
  if (szTargetExtension == nullptr || *szTargetExtension == '\0') return false;
  return agim::Has_Extension_Word(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                  szTargetExtension);
}
