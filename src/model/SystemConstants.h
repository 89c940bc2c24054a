// The system's fixed numbers in one place: the turntable, the timers, the morph stage and the
// load-time focus rectangle. Every layer and tool takes them from here.
#pragma once

namespace agim {

// The turntable turns the model about the axis through this point parallel to z. Written once
// in decimal; the viewer's transform uses it in single precision, the sample shapes and the
// camera defaults in double.
inline constexpr double kTurntableCentreDecimal[3] = {0.147256, 0.414707, 0.38072};
inline constexpr float kTurntableCentre[3] = {static_cast<float>(kTurntableCentreDecimal[0]),
                                              static_cast<float>(kTurntableCentreDecimal[1]),
                                              static_cast<float>(kTurntableCentreDecimal[2])};
static_assert(kTurntableCentre[0] == 0.147256f && kTurntableCentre[1] == 0.414707f &&
              kTurntableCentre[2] == 0.38072f);
// Degrees the turntable angle r_time grows by on every rotation tick.
inline constexpr float kTurntableStepDegrees = 3.0f;
// The rotation timer's interval, milliseconds.
inline constexpr int kRotateIntervalMs = 70;
// The morph timer's interval at normal speed, milliseconds.
inline constexpr int kMorphIntervalMs = 50;
// Blend steps in one morph stage: the weight 0, 0.05, ... passes 0.8 on the 17th step.
inline constexpr int kStageSteps = 17;

// The focus rectangle every freshly read model carries, window pixels (origin bottom left),
// and its level-of-detail control value.
inline constexpr float kFocusMinX = 296.833f;
inline constexpr float kFocusMaxX = 625.167f;
inline constexpr float kFocusMinY = 107.833f;
inline constexpr float kFocusMaxY = 436.167f;
inline constexpr float kLoadLodReference = -2.0f;

// The turntable angle after one rotation tick: 3 degrees more, and 0 instead of exactly 360.
// An angle off the 3-degree grid (a restored camera) wraps by a full turn once it passes 360.
inline float Next_Turntable_Angle(float r_time) {
  r_time = r_time + kTurntableStepDegrees;
  if (r_time == 360.0f) return 0.0f;
  if (r_time > 360.0f) r_time -= 360.0f;
  return r_time;
}

}  // namespace agim
