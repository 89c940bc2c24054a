/*
 * Sets up one viewer frame in fixed-function OpenGL and draws a model inside a turntable turn.
 * Begin_Frame clears the frame and loads the projection. It sets the lights while the model-view
 * matrix is still the identity and then applies the camera, so it must run before Draw_Model or
 * Draw_Blend. Draw_Model draws the working model either from the prepared LiveSurface or in
 * immediate mode. Draw_Blend draws through AdaptiveSurface. Each of the two frees the other's copy
 * of the data, so only one holds memory at a time. Both reset the triangle counts and push and pop
 * the model-view matrix around the turntable turn.
 */
#include "render/Scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <numbers>

#include "model/SystemConstants.h"
#include "render/DrawSink.h"

namespace agim {

namespace {

// The camera's perspective for a width x height viewport; the model-view matrix is left as the
// identity.
void load_projection(const ViewerCamera& camera, int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A zero height would divide by zero, so the aspect falls back to 1.
  const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
  if (camera.orthographic) {
    // The height the perspective view spans at the target, at every depth.
    const double half = camera.Distance() * std::tan(camera.fov_deg * std::numbers::pi / 360.0);
    glOrtho(-half * aspect, half * aspect, -half, half, camera.Near_Plane(), camera.Far_Plane());
  } else {
    gluPerspective(camera.fov_deg, aspect, camera.Near_Plane(), camera.Far_Plane());
  }
  // The model-view matrix is left as the identity so that callers can set lights in eye space
  // before multiplying the camera on.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The camera's eye transform onto the model-view matrix.
void look_through(const ViewerCamera& c) {
  gluLookAt(c.position[0], c.position[1], c.position[2], c.target[0], c.target[1], c.target[2], c.up[0],
            c.up[1], c.up[2]);
}

}  // namespace

void Scene::Apply_View(const ViewerCamera& camera, int width, int height, float r_time) {
  // Sets the same view state as a drawn frame but clears nothing and sets no lights.
  glViewport(0, 0, width, height);
  load_projection(camera, width, height);
  look_through(camera);
  Apply_Turntable(r_time);
}

void Scene::Begin_Frame(const ViewerCamera& camera, int width, int height) {
  glViewport(0, 0, width, height);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // LEQUAL lets a second pass over the same geometry, such as the wireframe outline, pass the
  // depth test.
  glDepthFunc(GL_LEQUAL);

  load_projection(camera, width, height);

  // Lights fixed to the eye: a head light and a weaker one from above left.
  const GLfloat ambient[] = {0.25f, 0.25f, 0.25f, 1.0f};
  // A w of 0 makes these directional lights. They are set while the model-view matrix is the
  // identity, so their directions stay fixed to the eye. This is why look_through comes last.
  const GLfloat head_pos[] = {0.0f, 0.0f, 1.0f, 0.0f};
  const GLfloat head_diffuse[] = {0.7f, 0.7f, 0.7f, 1.0f};
  const GLfloat fill_pos[] = {-0.5f, 1.0f, 0.5f, 0.0f};
  const GLfloat fill_diffuse[] = {0.3f, 0.3f, 0.3f, 1.0f};
  const GLfloat none[] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, head_pos);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, head_diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, none);
  glLightfv(GL_LIGHT1, GL_POSITION, fill_pos);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, fill_diffuse);
  glLightfv(GL_LIGHT1, GL_SPECULAR, none);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_NORMALIZE);
  // Only picks which material terms follow the current colour; the draw calls enable
  // GL_COLOR_MATERIAL itself.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

  look_through(camera);
}

void Scene::Apply_Turntable(float r_time) {
  const float* t = kTurntableCentre;
  // Because OpenGL multiplies on the right, vertices are first moved so the centre sits at the
  // origin, then turned by -r_time degrees about z, then moved back. With r_time 90, the point
  // centre+(1,0,0) goes to centre+(0,-1,0).
  glTranslatef(t[0], t[1], t[2]);
  glRotatef(-r_time, 0.0f, 0.0f, 1.0f);
  glTranslatef(-t[0], -t[1], -t[2]);
}

void Scene::Draw_Model(const AGIM& working, std::uint64_t version, const SceneOptions& options) {
  triangles_ = 0;
  zipper_triangles_ = 0;
  // The adaptive drawing's copies of the loaded models are given back while the working model
  // is drawn.
  if (adaptive_.Holds_Models()) adaptive_.Release();
  glPushMatrix();
  Apply_Turntable(options.r_time);
  Draw().Enable(GL_COLOR_MATERIAL);
  if (!working.elements.empty()) {
    // The palette's patch pass without buffer objects is the immediate-mode pass itself;
    // every other mode draws the prepared surface (from client arrays when there are no
    // buffer objects).
    const bool surface = options.crack_free || options.colour != ColourMode::Patch || options.use_buffers;
    if (surface) surface_.Update(working, version, options.use_buffers);
    // With palette colour and use_buffers set on a context that offers no buffer objects,
    // Has_Buffers is false, so the quads still come from the immediate-mode pass.
    const bool quads_from_surface =
        surface && (surface_.Has_Buffers() || options.colour != ColourMode::Patch);
    if (options.crack_free) {
      surface_.Draw_Crack_Free(options.colour);
      zipper_triangles_ = surface_.Zipper_Triangles();
      // Strips and zippers are counted as triangles; only the quad path below counts two per quad.
      triangles_ = surface_.Strip_Triangles() + zipper_triangles_;
    } else if (quads_from_surface) {
      surface_.Draw_Quads(options.colour, false);
      triangles_ = 2 * surface_.Quad_Count();
    } else {
      working.Render_AGIM();
      for (const AGIM_element& e : working.elements)
        if (e.grid_size > 1) triangles_ += 2LL * (e.grid_size - 1) * (e.grid_size - 1);
    }
    if (options.wireframe) {
      // The outline comes from the same source as the quads so that the two line up.
      if (quads_from_surface)
        surface_.Draw_Quads(options.colour, true);
      else
        working.Render_AGIM_Wireframe();
    }
  }
  glPopMatrix();
}

void Scene::Draw_Blend(const BlendSource& source, const SceneOptions& options, const AGIM* upcoming) {
  triangles_ = 0;
  zipper_triangles_ = 0;
  glPushMatrix();
  Apply_Turntable(options.r_time);
  Draw().Enable(GL_COLOR_MATERIAL);
  // One way of drawing at a time holds its memory: the working model's surface is given back.
  if (surface_.Built()) surface_.Forget();
  AdaptiveSurface::Settings settings;
  settings.pixel_error = options.pixel_error;
  settings.allow_shader = options.allow_shader;
  settings.use_buffers = options.use_buffers;
  adaptive_.Draw(source, options.colour, options.wireframe, settings);
  const AdaptiveSurface::Stats& stats = adaptive_.Last();
  zipper_triangles_ = static_cast<int>(stats.zipper_triangles);
  triangles_ = stats.strip_triangles + stats.zipper_triangles;
  glPopMatrix();
  // Called after the matrix is popped and the frame is drawn, so the slice of upload work for the
  // next model does not delay this frame.
  if (upcoming != nullptr) adaptive_.Prefetch(*upcoming, options.upcoming_steps);
}

void Scene::Draw_Blend_Frame(const ViewerCamera& camera, int width, int height, const BlendSource& source,
                             const SceneOptions& options, const AGIM* upcoming) {
  Begin_Frame(camera, width, height);
  Draw_Blend(source, options, upcoming);
}

void Scene::Draw_Focus_Overlay(const AGIM& model, int width, int height) {
  Draw_Focus_Overlay(model.focus_min_x, model.focus_min_y, model.focus_max_x, model.focus_max_y, width,
                     height);
}

void Scene::Draw_Focus_Overlay(float min_x, float min_y, float max_x, float max_y, int width, int height) {
  // The pushed attributes bring back lighting, depth test, culling, colour and line width
  // afterwards.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // An orthographic box of 0..width by 0..height makes the vertices window pixels with the origin
  // at the bottom left. Both matrices are pushed here and popped below, leaving model-view current
  // as before.
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLineWidth(2.0f);
  glColor3f(0.85f, 0.1f, 0.1f);
  glBegin(GL_LINE_LOOP);
  glVertex2f(min_x, min_y);
  glVertex2f(max_x, min_y);
  glVertex2f(max_x, max_y);
  glVertex2f(min_x, max_y);
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void Scene::Draw_Frame(const ViewerCamera& camera, int width, int height, const AGIM& working,
                       std::uint64_t version, const SceneOptions& options) {
  Begin_Frame(camera, width, height);
  Draw_Model(working, version, options);
  if (options.focus_overlay) Draw_Focus_Overlay(working, width, height);
}

}  // namespace agim
