// StageIndicator: the line the viewer's status bar keeps showing about the morph under way
// (which model of how many, its target, the step of the stage, frames per second, what is
// drawn), and the frame-rate meter that feeds it. No toolkit: the window only shows the text.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "model/AGIM.h"
#include "morph/MorphSequencer.h"

namespace agim {

// Patches and triangles one shaded pass draws of `model`: every patch whose grids hold its
// current level, two triangles per quad of its (grid_size - 1)^2 quads.
struct DrawnCounts {
  long long patches = 0;
  long long triangles = 0;
  double pixel_error = -1.0;  // adaptive drawing: the largest error on screen (below 0: none)
};
DrawnCounts Count_Drawn(const AGIM& model);

// The indicator's text, for example
//   "Model 2 of 5: bunny.agim → sphere.agim | step 4 of 17 | 59.9 fps | 24 patches,
//    12,288 triangles | 1 rejected"; adaptive drawing adds the largest error on screen after
// the triangles ("| error 0.84 px"). A stage that cuts to a model of another layout says so
// after its target: "→ odd.agim (cut)".
// File names are shown without their folders. With no model to show: "No models" (with the
// rejected count when files were rejected). `fps` below 0 leaves the rate out.
std::string Stage_Indicator_Text(const MorphSequencer& sequencer, double fps, DrawnCounts drawn);

// The same facts one field at a time, as the status line shows them side by side; a field with
// nothing to say is empty. `model` "Model 2 of 5: bunny.agim → sphere.agim" (or "No models"),
// `step` "step 4 of 17" (with " (end)" when stopped at the last model), `rate` "59.9 fps",
// `drawn` "24 patches, 12,288 triangles", `error` "error 0.84 px", `rejected` "1 rejected".
struct IndicatorFields {
  std::string model, step, rate, drawn, error, rejected;
};
IndicatorFields Stage_Indicator_Fields(const MorphSequencer& sequencer, double fps, DrawnCounts drawn);

// The state of the player in one word: "Playing" while the morph runs, "Paused" in the middle
// of the sequence, "Stopped" with nothing to show or at the end of a sequence played once.
std::string Play_State_Text(const MorphSequencer& sequencer);

// Frames per second over wall time. Record every paint; Rate gives the frames per second
// between the frames of the last second (or, when frames are slower than one a second, between
// the last two), and -1 when frames stopped coming: none for a second and for three times the
// last interval between two.
class FrameRateMeter {
 public:
  using Clock = std::chrono::steady_clock;

  void Record(Clock::time_point when);
  double Rate(Clock::time_point now) const;

 private:
  static constexpr std::size_t kFrames = 128;  // ring of the latest frame times
  Clock::time_point frames_[kFrames]{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

}  // namespace agim
