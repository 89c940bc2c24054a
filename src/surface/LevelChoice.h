// Levels chosen for a view: each patch as coarse as its error allows once projected to the
// screen, coarsest outside the view or facing wholly away, neighbours kept close enough for the
// zipper to close the borders between them.
#pragma once

#include <cstdint>
#include <vector>

#include "model/DrawableLevels.h"
#include "model/PatchMetrics.h"
#include "surface/SurfaceLayout.h"

namespace agim {

// The view a frame is drawn with, as OpenGL holds it (column-major matrices).
struct LevelView {
  double model_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // model (turned) to eye
  double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int width = 1;  // viewport, pixels
  int height = 1;
};

struct LevelChoiceSettings {
  double pixel_error = 1.0;        // largest projected error allowed, pixels
  int max_gap = kMaxSideLevelGap;  // largest level difference between neighbouring patches
};

// What the last choice found.
struct LevelChoiceStats {
  int outside = 0;                  // patches outside the view, at their coarsest
  int facing_away = 0;              // patches whose every normal faces away from the eye, at their coarsest
  int raised = 0;                   // patches refined to keep their neighbours' levels within reach
  double worst_error_pixels = 0.0;  // largest projected error of a patch in view at its level
};

// The coarsest level a patch may take (Coarsest_Drawn_Level).
int Coarsest_Level(int max_level);

// Chooses levels for the blend of one or more models of the layout `layout` was reset to.
// Remembers the combined metrics of the models last given, so a change of view costs a pass
// over the patches and allocates nothing.
class LevelChooser {
 public:
  // The models drawn: for each, its per-patch metrics (one per patch of the layout) and its
  // serial. Combines them again only when the set differs from the last one.
  void Set_Models(const std::vector<PatchMetrics>* const* tables, const std::uint64_t* serials, int count);
  // Every patch's level for `view` into `levels` (resized to the layout's patch count).
  void Choose(const SurfaceLayout& layout, const LevelView& view, const LevelChoiceSettings& settings,
              std::vector<int>& levels);
  const LevelChoiceStats& Stats() const { return stats_; }
  // The combined metrics of patch k (what the choice measured it by).
  const PatchMetrics& Metrics(int k) const { return combined_[static_cast<std::size_t>(k)]; }

 private:
  std::vector<PatchMetrics> combined_;
  std::vector<std::uint64_t> serials_;
  std::vector<double> pixels_per_unit_;  // per patch in view: pixels a model unit of error covers
  LevelChoiceStats stats_;
};

}  // namespace agim
