#include "morph/SequenceFrames.h"

#include <algorithm>
#include <cmath>

#include "model/ModelBounds.h"
#include "model/SystemConstants.h"
#include "render/BoundingSphere.h"

namespace agim {

ViewerCamera Sequence_Camera(const MorphSequencer& sequencer, int width, int height, double zoom) {
  const AGIM* shown = sequencer.Shown_Model();
  BoundingSphere sphere = shown != nullptr ? Model_Bounding_Sphere(*shown) : BoundingSphere{};
  if (sequencer.AGIM_Model_Set.size() > 1) {
    Box3 box;
    for (const auto& m : sequencer.AGIM_Model_Set) box.Add(Model_Bounds(*m));
    if (!box.Is_Empty()) {
      BoundingSphere all;
      for (int a = 0; a < 3; ++a) all.centre[a] = 0.5 * (box.lo[a] + box.hi[a]);
      for (const auto& m : sequencer.AGIM_Model_Set) {
        const BoundingSphere s = Model_Bounding_Sphere(*m);
        if (s.Is_Empty()) continue;
        const double d =
            std::hypot(s.centre[0] - all.centre[0], s.centre[1] - all.centre[1], s.centre[2] - all.centre[2]);
        all.radius = std::max(all.radius, d + s.radius);
      }
      sphere = all;
    }
  }
  ViewerCamera camera;
  camera.Reset_View(sphere, static_cast<double>(width) / static_cast<double>(height));
  if (zoom != 0.0) camera.Zoom(zoom);
  return camera;
}

SequenceFrames::SequenceFrames(MorphSequencer& sequencer, const FrameSettings& settings)
    : sequencer_(sequencer),
      settings_(settings),
      camera_(Sequence_Camera(sequencer, settings.width, settings.height, settings.zoom)),
      r_time_(settings.angle) {}

void SequenceFrames::Draw() {
  SceneOptions frame;
  frame.r_time = r_time_;
  frame.wireframe = settings_.wireframe;
  frame.crack_free = settings_.crack_free || settings_.adaptive;
  frame.colour = settings_.colour;
  frame.pixel_error = settings_.pixel_error;
  frame.allow_shader = !settings_.cpu_blend;
  // The next stage's model is uploaded in slices sized by the steps left before it is drawn.
  frame.upcoming_steps = kStageSteps - sequencer_.Stage_Step();
  if (settings_.adaptive) {
    scene_.Draw_Blend_Frame(camera_, settings_.width, settings_.height, sequencer_.Blend_Source(), frame,
                            sequencer_.Upcoming_Model());
  } else {
    // The working model; while the blend is deferred there are no working copies, and the
    // model showing is the loaded one (a single model, which does not morph, is drawn so).
    const AGIM* shown = sequencer_.Deferred_Blend() ? sequencer_.Shown_Model() : nullptr;
    const AGIM& model = shown != nullptr ? *shown : sequencer_.Morph_instance->Get_Current_AGIM();
    // The engine's count of sample changes tells the scene when to refresh, as in the window.
    scene_.Draw_Frame(camera_, settings_.width, settings_.height, model,
                      sequencer_.Morph_instance->Current_Version(), frame);
  }
}

void SequenceFrames::Advance() {
  if (settings_.turntable) r_time_ = Next_Turntable_Angle(r_time_);
  if (sequencer_.AGIM_Model_Set.size() >= 2) sequencer_.Tick();
}

}  // namespace agim
