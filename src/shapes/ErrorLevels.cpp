// Levels by error with bounded gaps between neighbours.
#include "shapes/ErrorLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/Level.h"
#include "model/ModelBounds.h"
#include "shapes/NearestTriangle.h"
#include "shapes/Vec3.h"

namespace agim {

namespace {

V3 at(const Point& p) { return V3{p.x, p.y, p.z}; }

// Distances from p to cell (i, j) of the level drawn at `stride`, split along each diagonal:
// d[0] along (r, c)-(r+1, c+1), d[1] along (r+1, c)-(r, c+1). Each keeps the smaller of d and
// the cell's.
void cell_distances(const PointGrid& g, int stride, int i, int j, const V3& p, double d[2]) {
  const V3 a = at(g[i * stride][j * stride]), b = at(g[i * stride][(j + 1) * stride]);
  const V3 c = at(g[(i + 1) * stride][j * stride]), e = at(g[(i + 1) * stride][(j + 1) * stride]);
  d[0] = std::min({d[0], NearestTriangle::distance_to_triangle(p, a, c, e),
                   NearestTriangle::distance_to_triangle(p, a, e, b)});
  d[1] = std::min({d[1], NearestTriangle::distance_to_triangle(p, a, c, b),
                   NearestTriangle::distance_to_triangle(p, c, e, b)});
}

}  // namespace

double patch_level_error(const AGIM_element& e, int level, double stop_above) {
  const int n = grid_size_for_level(e.max_level);
  const int stride = stride_for_levels(e.max_level, level);
  if (stride <= 1) return 0.0;  // the stored grid itself
  const PointGrid& g = e.position_grid;
  const int cells = (n - 1) / stride;
  double worst = 0.0;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const V3 p = at(g[r][c]);
      const int i = std::min(r / stride, cells - 1), j = std::min(c / stride, cells - 1);
      // The sample's own cell first; the cells around it only when they could change the worst
      // (a sample the map slid along the surface may lie over a neighbouring cell).
      double d[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
      cell_distances(g, stride, i, j, p, d);
      if (std::max(d[0], d[1]) <= worst) continue;
      for (int y = std::max(0, i - 1); y <= std::min(cells - 1, i + 1); ++y)
        for (int x = std::max(0, j - 1); x <= std::min(cells - 1, j + 1); ++x)
          if (y != i || x != j) cell_distances(g, stride, y, x, p, d);
      worst = std::max(worst, std::max(d[0], d[1]));
      if (worst > stop_above) return worst;
    }
  return worst;
}

double patch_folded_share(const AGIM_element& e, int level) {
  const int n = grid_size_for_level(e.max_level);
  const int s = stride_for_levels(e.max_level, std::clamp(level, 1, e.max_level));
  const PointGrid& g = e.position_grid;
  const PointGrid& normals = e.normal_grid;
  if (normals.size() != g.size()) return 0.0;
  double folded = 0.0, total = 0.0;
  // Each cell split as the strips split it; a triangle folds where it faces against the sum of
  // the mesh's normals at its corners. Lengths of the cross products: twice the areas.
  auto triangle = [&](int r0, int c0, int r1, int c1, int r2, int c2) {
    const V3 a = at(g[r0][c0]);
    const V3 facing = cross(sub(at(g[r1][c1]), a), sub(at(g[r2][c2]), a));
    V3 mesh = at(normals[r0][c0]);
    const V3 m1 = at(normals[r1][c1]), m2 = at(normals[r2][c2]);
    for (int k = 0; k < 3; ++k) mesh[k] += m1[k] + m2[k];
    const double area = std::sqrt(dot(facing, facing));
    total += area;
    if (dot(facing, mesh) < 0.0) folded += area;
  };
  for (int r = 0; r + s < n; r += s)
    for (int c = 0; c + s < n; c += s) {
      triangle(r, c, r + s, c, r + s, c + s);
      triangle(r, c, r + s, c + s, r, c + s);
    }
  return total > 0.0 ? folded / total : 0.0;
}

bool finer_level_mends_folds(const AGIM_element& e, int level) {
  if (level >= e.max_level) return false;
  const double here = patch_folded_share(e, level);
  return here > kLevelFoldedShare && patch_folded_share(e, level + 1) <= kFoldMendedShare * here;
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
    while (l < e.max_level &&
           (patch_level_error(e, l, bound) > bound || patch_folded_share(e, l) > kLevelFoldedShare))
      ++l;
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
