// The sphere a view frames: about the centre of a model's bounding box, holding every stored
// sample of the model.
#pragma once

#include <algorithm>
#include <cmath>

#include "model/AGIM.h"
#include "model/ModelBounds.h"

namespace agim {

struct BoundingSphere {
  double centre[3] = {0.0, 0.0, 0.0};
  double radius = 0.0;  // 0 when the model has no finite sample
  bool Is_Empty() const { return !(radius > 0.0); }
};

// The sphere about the centre of Model_Bounds(model) through its farthest stored sample.
inline BoundingSphere Model_Bounding_Sphere(const AGIM& model) {
  BoundingSphere sphere;
  const Box3 box = Model_Bounds(model);
  if (box.Is_Empty()) return sphere;
  for (int a = 0; a < 3; ++a) sphere.centre[a] = 0.5 * (box.lo[a] + box.hi[a]);
  double max_sq = 0.0;
  for (const AGIM_element& e : model.elements) {
    const Point* p = e.position_grid.data();
    for (std::size_t i = 0, n = e.position_grid.sample_count(); i < n; ++i) {
      const double dx = p[i].x - sphere.centre[0], dy = p[i].y - sphere.centre[1],
                   dz = p[i].z - sphere.centre[2];
      const double d = dx * dx + dy * dy + dz * dz;
      if (std::isfinite(d)) max_sq = std::max(max_sq, d);
    }
  }
  // A model of one point still gets a small sphere to look at.
  sphere.radius = max_sq > 0.0 ? std::sqrt(max_sq) : 1e-3;
  return sphere;
}

}  // namespace agim
