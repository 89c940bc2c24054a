// PatchMetrics: what the adaptive drawing chooses a patch's level by, measured once per model:
// a sphere holding the patch, a cone holding its normals, and for every level how far the
// surface drawn at that level lies from the stored samples.
#pragma once

#include <cstdint>
#include <vector>

class AGIM;

namespace agim {

// Levels a metrics table covers: 0 .. the highest storage level (13).
inline constexpr int kMetricLevels = 14;

struct PatchMetrics {
  float centre[3] = {0.0f, 0.0f, 0.0f};  // bounding sphere of the stored positions
  float radius = 0.0f;
  float axis[3] = {0.0f, 0.0f, 1.0f};  // cone holding every stored normal's direction
  float half_angle = 3.1415927f;       // radians; pi when the normals fit no cone
  // error[l]: the farthest (model units) any stored sample lies from the triangles the patch is
  // drawn with at level l (cells split along the (i, j)-(i+1, j+1) diagonal, as the strips split
  // them), measured at the same place in the grid; never less than error[l+1]. 0 at the storage
  // level, unset (0) above it and at level 0.
  float error[kMetricLevels] = {};
  bool measured = false;  // false for a patch whose grids cannot be measured
};

// Measures every patch of `model`, in slot order. Non-finite samples are left out.
std::vector<PatchMetrics> Measure_Patches(const AGIM& model);

// The metrics of a patch of a blend of several models (weights summing to 1, each model's
// sample a point of its own sphere): a sphere holding all the spheres, a cone holding all the
// cones, and the largest error of every level. The blend of a sample's positions lies in the
// convex hull of the spheres, its normal in the cone; its distance from a level's triangles is
// at most the weighted sum of the models' distances.
PatchMetrics Combine_Metrics(const PatchMetrics* const* metrics, int count);

}  // namespace agim
