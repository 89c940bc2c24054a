// Bringing a model to another model's patch layout (patch count, neighbours, direction codes,
// storage levels) by resampling its grids, so that models stored at other resolutions, or on
// another cube-sphere layout, blend patch for patch with the model whose layout they take.
#pragma once

#include <string>
#include <vector>

#include "model/AGIM.h"

namespace agim {

// A model's patch layout without its samples: what two models must share for the blend to
// move every patch of one toward the same patch of the other.
struct ModelLayout {
  struct Patch {
    int max_level = 0;
    int neighbour[4] = {0, 0, 0, 0};
    int side_orientation[4] = {0, 0, 0, 0};
  };
  std::vector<Patch> patches;  // slot k: the patch whose id is k
  int cube_sphere_k = 0;       // patches along a cube face edge when the patch graph is the
                               // cube-sphere layout's; 0 otherwise

  bool Empty() const { return patches.empty(); }
};

// The layout of `model`; empty for a model without patches.
ModelLayout Layout_Of(const AGIM& model);

// Whether `model` has exactly `layout`: as many patches, each in the slot of its id, with the
// same storage level, neighbours and direction codes, and grids of the storage level's size.
bool Has_Layout(const AGIM& model, const ModelLayout& layout);
// The same test between two models (no allocation): the blend may run from one to the other.
bool Same_Layout(const AGIM& a, const AGIM& b);

// How a model relates to a layout.
enum class LayoutMatch {
  Same,        // it has the layout already
  CubeSphere,  // both are cube-sphere layouts (any patches a face edge, any storage levels):
               // resampled through the cube faces they share
  Storage,     // another patch graph that both share, some patches stored at other levels:
               // resampled over each patch
  Unrelated,   // no known correspondence between the patches (or nothing to resample)
};
LayoutMatch Match_Layout(const AGIM& model, const ModelLayout& layout);

// Fills `out` with `source` brought to `layout` and returns how they related; leaves `out`
// untouched and returns Unrelated when they do not relate.
//
// Every sample of the new grids is read off the source at the same place of its patch (Same,
// Storage) or of its cube face (CubeSphere) by bilinear interpolation of the four source
// samples around it, positions and normals alike (interpolated normals are renormalised). On
// the cube, a sample that several patches share is read once for all of them, off the first
// face that holds it, so they agree even where the source's patches are stored at different
// levels.
// Where the place is a source sample, its values are copied exactly, so a model brought to
// its own layout is unchanged bit for bit, and the samples two layouts share keep their
// values. The samples that neighbouring patches share come out identical on both (when the
// source's shared samples are).
//
// The model fields (focus rectangle, lod_reference) are the source's. Each patch's current
// level keeps the source's detail: as many cells a side as the finest source patch it covers
// had, at most its storage level; then patches are raised until no side joins levels more
// than kMaxSideLevelGap apart. No zipper data, no strips.
LayoutMatch Resample_To_Layout(const AGIM& source, const ModelLayout& layout, AGIM& out);

// "384 patches at level 8", or "24 patches at levels 5 to 8" when storage levels differ.
std::string Describe_Layout(const AGIM& model);

}  // namespace agim
