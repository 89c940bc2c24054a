// SequenceFrames: the pictures of a morph as the headless renderer takes them. The camera is the
// window's "Reset view" framed on the sequence; each frame draws the sequencer's present state
// through the scene (the working model, or with adaptive drawing the blend of the loaded
// models), and between frames the turntable turns and the morph steps on. agim-render and
// scripts draw through it, so the same state gives the same pixels.
#pragma once

#include "morph/MorphSequencer.h"
#include "render/LiveSurface.h"
#include "render/Scene.h"
#include "render/ViewerCamera.h"

namespace agim {

// How the frames are drawn.
struct FrameSettings {
  int width = 640;  // frame size, pixels
  int height = 480;
  float angle = 0.0f;       // turntable angle of the first frame, degrees
  bool turntable = false;   // the turntable turns on by its step after every frame
  bool wireframe = false;   // black patch grid over the surface
  bool crack_free = false;  // strips and zipper triangles instead of the quads
  // Crack-free, every patch at the coarsest level whose error covers at most pixel_error
  // pixels in the view, the morph blended where it is drawn (the sequencer's blend terms).
  bool adaptive = false;
  double pixel_error = 1.0;
  bool cpu_blend = false;  // adaptive: blend on the CPU even where the context runs GLSL
  double zoom = 0.0;       // wheel steps toward the model after framing it
  ColourMode colour = ColourMode::Patch;
};

// The camera of a width x height view of the sequence: the front view framed on the model shown,
// or, with several models, on the sphere holding every one of them (so no stage leaves the
// picture), then `zoom` wheel steps closer.
ViewerCamera Sequence_Camera(const MorphSequencer& sequencer, int width, int height, double zoom);

// Draws frames of `sequencer` into the current context's framebuffer. The sequencer is only
// stepped by Advance; it must outlive this object.
class SequenceFrames {
 public:
  SequenceFrames(MorphSequencer& sequencer, const FrameSettings& settings);
  SequenceFrames(const SequenceFrames&) = delete;
  SequenceFrames& operator=(const SequenceFrames&) = delete;

  // The camera frames are drawn through (Sequence_Camera until set).
  const ViewerCamera& Camera() const { return camera_; }
  void Set_Camera(const ViewerCamera& camera) { camera_ = camera; }
  // Turntable angle of the next frame, degrees.
  float Angle() const { return r_time_; }

  // Draws one frame of the sequencer's present state at the current angle.
  void Draw();
  // Between frames: the turntable on by its step (when turning) and, with two models or more,
  // the morph one tick on.
  void Advance();

  const Scene& Frame_Scene() const { return scene_; }
  // Deletes the scene's GL objects; the context that drew must be current.
  void Release() { scene_.Release(); }

 private:
  MorphSequencer& sequencer_;
  FrameSettings settings_;
  ViewerCamera camera_;
  float r_time_ = 0.0f;
  Scene scene_;
};

}  // namespace agim
