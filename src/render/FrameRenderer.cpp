/*
 * Draws one turntable frame of a model into the current framebuffer, and prepares models for the
 * crack-free mode. A caller copies the patches, runs prepare_crack_free on the copy, and then
 * calls render_frame with crack_free set. render_frame uses the buffer-object strips when there is
 * one buffer id per element, and the client-memory strips otherwise.
 */
#include "render/FrameRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "model/ModelCopy.h"
#include "render/DrawSink.h"

namespace agim {

void copy_patches(const AGIM& source, AGIM& target) { target = Copy_Model(source); }

// Runs the three model steps in this order. Nothing is uploaded here, so render_frame draws
// through draw_strip_arrays until vertex buffer ids exist.
void prepare_crack_free(AGIM& model) {
  model.Prepare_Zipper_Data();
  model.Flag_CornerZB();
  model.Build_Strip_Buffers();
}

void draw_strip_arrays(const AGIM& model) {
  DrawSink& gl = Draw();
  // Unbinds any array buffer so that the pointers below are read as client-memory addresses rather
  // than offsets into a buffer.
  gl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_NORMAL_ARRAY);
  for (const AGIM_element& e : model.elements) {
    // Skips a patch that has no strip, or whose arrays are shorter than its count, so DrawArrays
    // never reads past either vector.
    if (e.strip_vertex_count <= 0 ||
        e.strip_vertices.size() < static_cast<std::size_t>(e.strip_vertex_count) ||
        e.strip_normals.size() < static_cast<std::size_t>(e.strip_vertex_count))
      continue;
    gl.VertexPointer(3, GL_FLOAT, 0, e.strip_vertices.data());
    gl.NormalPointer(GL_FLOAT, 0, e.strip_normals.data());
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, e.strip_vertex_count);
  }
  gl.DisableClientState(GL_VERTEX_ARRAY);
  gl.DisableClientState(GL_NORMAL_ARRAY);
}

void render_frame(const AGIM& model, const BoundingSphere& sphere, int width, int height,
                  const FrameOptions& options) {
  set_lit_camera(sphere, width, height);
  const float* t = kTurntableCentre;
  glPushMatrix();
  // Translate, rotate, translate back: this turns the model about kTurntableCentre instead of the
  // origin. For example, angle 90 turns it by -90 degrees about a z axis through that centre.
  glTranslatef(t[0], t[1], t[2]);
  glRotatef(-options.angle_degrees, 0.0f, 0.0f, 1.0f);
  glTranslatef(-t[0], -t[1], -t[2]);
  glEnable(GL_COLOR_MATERIAL);
  if (options.crack_free) {
    // One colour for the whole surface: strips and zipper triangles are one continuous skin.
    DrawSink& gl = Draw();
    const unsigned char skin[4] = {150, 180, 225, 255};
    gl.Color4ubv(skin);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    // Pushes the filled strips slightly back in depth, so that geometry drawn later at the same
    // depth, such as the wireframe, passes the depth test.
    gl.PolygonOffset(1.0f, 1.0f);
    gl.PolygonMode(GL_FRONT, GL_FILL);
    gl.PolygonMode(GL_BACK, GL_POINT);
    // The surface is closed and wound outward: culling the far side lets every crack show
    // the background instead of the far side's corner points.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Counts as uploaded only when there is exactly one vertex buffer id per element; a partial
    // upload takes the client-array path.
    const bool uploaded = model.element_count > 0 &&
                          model.vertex_buffer_ids.size() == static_cast<std::size_t>(model.element_count);
    if (uploaded) {
      model.Render_AGIMwithVBO();
      // Unbinds the buffer so that later client-array pointers are not read as buffer offsets.
      gl.BindBuffer(GL_ARRAY_BUFFER_ARB, 0);
    } else {
      draw_strip_arrays(model);
    }
    model.Render_ZipperAGIM();
    gl.PointSize(1.0f);
    glDisable(GL_CULL_FACE);
  } else if (!model.elements.empty()) {
    model.Render_AGIM();
  }
  if (options.wireframe && !model.elements.empty()) model.Render_AGIM_Wireframe();
  // Pops the turntable rotation pushed above.
  glPopMatrix();
}

}  // namespace agim
