// The axis-aligned box of a model's stored sample positions: what framing and turntable
// set-ups measure a model by.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/AGIM.h"

namespace agim {

// A box in model space; empty (lo > hi) until a point is added.
struct Box3 {
  double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  std::numeric_limits<double>::infinity()};
  double hi[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()};

  bool Is_Empty() const { return !(lo[0] <= hi[0]); }
  // Grows the box to hold (x, y, z); points with a non-finite coordinate are left out.
  void Add(double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
  }
  void Add(const Box3& other) {
    if (other.Is_Empty()) return;
    Add(other.lo[0], other.lo[1], other.lo[2]);
    Add(other.hi[0], other.hi[1], other.hi[2]);
  }
};

// The box of every stored position of every patch of `model` (all N x N samples of each
// grid, whatever the current level), leaving out non-finite samples.
inline Box3 Model_Bounds(const AGIM& model) {
  Box3 box;
  for (const AGIM_element& e : model.elements) {
    const Point* p = e.position_grid.data();
    for (std::size_t i = 0, n = e.position_grid.sample_count(); i < n; ++i) box.Add(p[i].x, p[i].y, p[i].z);
  }
  return box;
}

}  // namespace agim
