// The current levels a crack-free surface can be drawn at. A side that borders a finer patch is
// resampled from the patch's own grid at the finer neighbour's spacing, so no patch may be drawn
// finer than the storage level of a patch across one of its sides; and the zipper is made for
// neighbours at most kMaxSideLevelGap levels apart. Every level choice keeps to this: levels by
// error when a mesh is converted, levels by view when drawing adaptively, and the surface drawn
// at a model's own levels.
#pragma once

#include <algorithm>
#include <cstddef>

#include "model/AGIM.h"
#include "model/Level.h"  // kMaxSideLevelGap

namespace agim {

// The coarsest level a patch stored at `max_level` is drawn at: 2, so that every side has two
// blocks and its corner cells can be stitched (a single block a side leaves its ends open); 1
// for a patch stored at 1.
inline int Coarsest_Drawn_Level(int max_level) { return std::max(1, std::min(2, max_level)); }

// The finest level patch k can be drawn at: its own storage level, and no neighbour's (never
// below its coarsest level, nor below 1). `max_level(k)` gives a patch's storage level,
// `neighbour(k, side)` the patch across a side (-1 for none).
template <class MaxLevel, class Neighbour>
int Drawable_Level_Cap(int k, const MaxLevel& max_level, const Neighbour& neighbour) {
  const int own = max_level(k);
  int cap = own;
  for (int s = 0; s < 4; ++s) {
    const int id = neighbour(k, s);
    if (id >= 0) cap = std::min(cap, std::max(max_level(id), Coarsest_Drawn_Level(own)));
  }
  return std::max(1, cap);
}

// Bounds levels[0 .. count) for crack-free drawing: each between its coarsest level and its cap
// (Drawable_Level_Cap), then coarser neighbours raised, within their caps, until no side gap
// exceeds `max_gap` where the caps allow. Returns how many raises that took.
template <class MaxLevel, class Neighbour>
int Bound_Drawable_Levels(int count, const MaxLevel& max_level, const Neighbour& neighbour, int max_gap,
                          int* levels) {
  for (int k = 0; k < count; ++k) {
    const int cap = Drawable_Level_Cap(k, max_level, neighbour);
    levels[k] = std::clamp(levels[k], std::min(Coarsest_Drawn_Level(max_level(k)), cap), cap);
  }
  const int gap = std::max(1, max_gap);
  int raised = 0;
  // Raising only, so this settles: each pass lifts patches toward their finest neighbour.
  for (bool changed = true; changed;) {
    changed = false;
    for (int k = 0; k < count; ++k) {
      int need = levels[k];
      for (int s = 0; s < 4; ++s) {
        const int id = neighbour(k, s);
        if (id >= 0) need = std::max(need, levels[id] - gap);
      }
      need = std::min(need, Drawable_Level_Cap(k, max_level, neighbour));
      if (need > levels[k]) {
        levels[k] = need;
        ++raised;
        changed = true;
      }
    }
  }
  return raised;
}

// A model's layout as the functions above read it: storage levels, and neighbour ids that name
// a patch of the model (others are not followed).
struct Model_Storage_Levels {
  const AGIM& model;
  int operator()(int k) const { return model.elements[static_cast<std::size_t>(k)].max_level; }
};
struct Model_Neighbours {
  const AGIM& model;
  int operator()(int k, int side) const {
    const int count = std::min(model.element_count, static_cast<int>(model.elements.size()));
    const int id = model.elements[static_cast<std::size_t>(k)].neighbour[side];
    return id >= 0 && id < count ? id : -1;
  }
};

// Drawable_Level_Cap of patch `id` of `model`.
inline int Drawable_Level_Cap(const AGIM& model, int id) {
  return Drawable_Level_Cap(id, Model_Storage_Levels{model}, Model_Neighbours{model});
}

// Bound_Drawable_Levels over `model`'s patches (levels holds one per patch).
inline int Bound_Drawable_Levels(const AGIM& model, int max_gap, int* levels) {
  const int count = std::min(model.element_count, static_cast<int>(model.elements.size()));
  return Bound_Drawable_Levels(count, Model_Storage_Levels{model}, Model_Neighbours{model}, max_gap, levels);
}

}  // namespace agim
