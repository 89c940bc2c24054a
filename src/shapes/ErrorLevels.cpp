// Levels by error with bounded gaps between neighbours.
#include "shapes/ErrorLevels.h"

#include <algorithm>
#include <cmath>

#include "model/Level.h"
#include "model/ModelBounds.h"

namespace agim {

double patch_level_error(const AGIM_element& e, int level) {
  const int n = grid_size_for_level(e.max_level);
  const int stride = stride_for_levels(e.max_level, level);
  const PointGrid& g = e.position_grid;
  double worst = 0.0;
  if (stride <= 1) return 0.0;  // the stored grid itself
  for (int r0 = 0; r0 + stride < n; r0 += stride)
    for (int c0 = 0; c0 + stride < n; c0 += stride) {
      const Point& a = g[r0][c0];
      const Point& b = g[r0][c0 + stride];
      const Point& c = g[r0 + stride][c0];
      const Point& d = g[r0 + stride][c0 + stride];
      // The cell is drawn as two triangles, split along either diagonal: they part from the
      // bilinear patch by up to a quarter of its twist.
      const double tx = (a.x + d.x) - (b.x + c.x), ty = (a.y + d.y) - (b.y + c.y),
                   tz = (a.z + d.z) - (b.z + c.z);
      const double twist = 0.25 * std::sqrt((tx * tx + ty * ty) + tz * tz);
      for (int i = 0; i <= stride; ++i)
        for (int j = 0; j <= stride; ++j) {
          const double u = static_cast<double>(i) / stride, w = static_cast<double>(j) / stride;
          const Point& p = g[r0 + i][c0 + j];
          const double x = (1 - u) * ((1 - w) * a.x + w * b.x) + u * ((1 - w) * c.x + w * d.x);
          const double y = (1 - u) * ((1 - w) * a.y + w * b.y) + u * ((1 - w) * c.y + w * d.y);
          const double z = (1 - u) * ((1 - w) * a.z + w * b.z) + u * ((1 - w) * c.z + w * d.z);
          const double dx = p.x - x, dy = p.y - y, dz = p.z - z;
          worst = std::max(worst, std::sqrt((dx * dx + dy * dy) + dz * dz) + twist);
        }
    }
  return worst;
}

void choose_levels_by_error(AGIM& model, double max_error) {
  const Box3 box = Model_Bounds(model);
  double diagonal = 0.0;
  if (!box.Is_Empty())
    for (int a = 0; a < 3; ++a) diagonal += (box.hi[a] - box.lo[a]) * (box.hi[a] - box.lo[a]);
  const double bound = max_error * std::sqrt(diagonal);
  const int count = model.element_count;
  std::vector<int> level(static_cast<std::size_t>(count));
  for (int id = 0; id < count; ++id) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    int l = std::min(kMinErrorLevel, e.max_level);
    while (l < e.max_level && !(patch_level_error(e, l) <= bound)) ++l;
    level[static_cast<std::size_t>(id)] = l;
  }
  Bound_Drawable_Levels(model, kMaxSideLevelGap, level.data());
  for (int id = 0; id < count; ++id) {
    AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    e.level = e.base_level = level[static_cast<std::size_t>(id)];
    e.grid_size = grid_size_for_level(e.level);
  }
}

}  // namespace agim
