// Scene: everything one frame of the viewer is made of, free of any window toolkit: the white
// background, the projection and camera, the lights, the turntable turn about the fixed
// centre, and the drawing of the current working model in its display mode. The window and the
// headless renderer both draw through it, so the same state gives the same pixels.
#pragma once

#include <cstdint>

#include "model/AGIM.h"
#include "render/AdaptiveSurface.h"
#include "render/LiveSurface.h"
#include "render/ViewerCamera.h"

namespace agim {

// What a frame shows besides the camera.
struct SceneOptions {
  float r_time = 0.0f;                    // turntable angle, degrees; the model turns by -r_time about z
  bool wireframe = false;                 // black outline of the patch grid on top
  bool crack_free = false;                // strips and zipper triangles instead of the quads
  ColourMode colour = ColourMode::Patch;  // how patches are coloured
  bool use_buffers = true;                // draw from buffer objects when the context has them
  bool focus_overlay = false;             // outline the model's focus rectangle
  // Adaptive drawing (Draw_Blend): levels chosen for the view, the blend where it is drawn.
  double pixel_error = 1.0;  // largest projected error, pixels
  bool allow_shader = true;  // false: blend on the CPU even where the context runs GLSL
  int upcoming_steps = 17;   // morph steps until Draw_Blend's `upcoming` model is drawn
};

class Scene {
 public:
  // Clears the frame to white and sets the viewport, the projection of `camera` for a
  // width x height frame, the lights (fixed to the eye) and the camera. Leaves the model-view
  // matrix current with lighting, GL_NORMALIZE and depth test on.
  static void Begin_Frame(const ViewerCamera& camera, int width, int height);
  // The projection, viewport and model-view of a frame (including the turntable turn by
  // `r_time`), without clearing: what Viewport_Test reads.
  static void Apply_View(const ViewerCamera& camera, int width, int height, float r_time);
  // Multiplies the turntable turn onto the model-view matrix.
  static void Apply_Turntable(float r_time);

  // Draws `working` (the engine's current working model) inside the turntable turn, as
  // `options` ask. `version` changes whenever its samples moved (a blend step): the prepared
  // surface is then refreshed in place; a change of levels or layout prepares it again.
  void Draw_Model(const AGIM& working, std::uint64_t version, const SceneOptions& options);
  // Draws the blend of `source`'s loaded models (one layout; the morph as the sequencer's blend
  // terms give it) adaptively inside the turntable turn: crack-free, levels chosen for this view
  // and window by `options.pixel_error`, blended where it is drawn (AdaptiveSurface). With
  // `upcoming` (the next stage's model) a slice of its upload is done after the frame.
  void Draw_Blend(const BlendSource& source, const SceneOptions& options, const AGIM* upcoming = nullptr);
  // Outlines the focus rectangle of `model` in window pixels (origin bottom left) over a
  // width x height frame.
  static void Draw_Focus_Overlay(const AGIM& model, int width, int height);
  // The same for a rectangle given by its corners.
  static void Draw_Focus_Overlay(float min_x, float min_y, float max_x, float max_y, int width, int height);
  // One whole frame: Begin_Frame, then Draw_Model (and the overlay when asked).
  void Draw_Frame(const ViewerCamera& camera, int width, int height, const AGIM& working,
                  std::uint64_t version, const SceneOptions& options);

  // One whole adaptive frame: Begin_Frame, then Draw_Blend.
  void Draw_Blend_Frame(const ViewerCamera& camera, int width, int height, const BlendSource& source,
                        const SceneOptions& options, const AGIM* upcoming = nullptr);

  // Triangles the last Draw_Model drew (quads count two), and of them the zipper triangles.
  long long Triangles_Drawn() const { return triangles_; }
  int Zipper_Triangles() const { return zipper_triangles_; }

  LiveSurface& Surface() { return surface_; }
  const LiveSurface& Surface() const { return surface_; }
  const AdaptiveSurface& Adaptive() const { return adaptive_; }
  // Releases the buffers (their context must be current).
  void Release() {
    surface_.Release();
    adaptive_.Release();
  }

 private:
  LiveSurface surface_;
  AdaptiveSurface adaptive_;
  long long triangles_ = 0;
  int zipper_triangles_ = 0;
};

}  // namespace agim
