// AdaptiveSurface: the morph as the viewer draws it in adaptive mode. A blend of loaded models
// of one layout, crack-free, at levels chosen for every frame's view by their projected error,
// and blended where it is drawn: by the vertex stage when the context runs GLSL 3.30 (the
// models' samples in texture buffers), otherwise on the CPU over the samples the levels draw,
// spread over the cores. Only the patches whose level changed are prepared again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "model/PatchMetrics.h"
#include "render/LiveSurface.h"
#include "render/ShaderSurface.h"
#include "surface/LevelChoice.h"
#include "surface/SurfaceLayout.h"

namespace agim {

class AdaptiveSurface {
 public:
  struct Settings {
    double pixel_error = 1.0;  // largest projected error, pixels
    bool allow_shader = true;  // false: blend on the CPU even where the context runs GLSL
    bool use_buffers = true;   // the CPU path draws from buffer objects when the context has them
  };
  // What the last frame drew.
  struct Stats {
    long long strip_triangles = 0;
    long long zipper_triangles = 0;
    double worst_error_pixels = 0.0;  // largest projected error of a patch in view
    int outside = 0;                  // patches outside the view (at their coarsest)
    int facing_away = 0;              // patches facing wholly away (at their coarsest)
    int prepared = 0;                 // patches prepared again for new levels
    bool shader = false;              // blended by the vertex stage
  };

  AdaptiveSurface() = default;
  AdaptiveSurface(const AdaptiveSurface&) = delete;
  AdaptiveSurface& operator=(const AdaptiveSurface&) = delete;

  // Draws the blend of `source`'s models with the current matrices and viewport (the turntable
  // applied). Models whose layout differs from the first's are left out and the others weighted
  // again. With `wireframe` the outlines on top.
  void Draw(const BlendSource& source, ColourMode mode, bool wireframe, const Settings& settings);
  // Between frames, with the context current: a slice of `model`'s upload (the next stage's
  // target), so a stage change does not wait for it; `steps_left` (the morph steps until it is
  // drawn) sizes the slice so that it is in by then.
  void Prefetch(const AGIM& model, int steps_left);
  // Deletes the GL objects (their context must be current) and gives back the memory.
  void Release();
  // True while GPU copies of models or surface arrays are held.
  bool Holds_Models() const { return shader_.Buffer_Bytes() > 0 || cpu_.Built(); }

  const std::vector<int>& Levels() const { return levels_; }
  const Stats& Last() const { return stats_; }
  const SurfaceLayout& Layout() const { return layout_; }

 private:
  const std::vector<PatchMetrics>& metrics_of(const AGIM& model);

  LevelChooser chooser_;
  SurfaceLayout layout_;
  ShaderSurface shader_;
  LiveSurface cpu_;
  std::vector<int> levels_;
  struct Measured {
    std::uint64_t serial = 0;
    std::vector<PatchMetrics> metrics;
  };
  std::vector<Measured> measured_;  // models measured here (loaded ones carry their own)
  bool told_fallback_ = false;
  Stats stats_;
};

}  // namespace agim
