// Mesh-to-model distances with CGAL's AABB trees.
#include "shapes/MeshEvaluate.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/Level.h"
#include "model/SystemConstants.h"

namespace agim {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using P3 = Kernel::Point_3;
using T3 = Kernel::Triangle_3;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<T3>::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

// One side of the measurement: every triangle of `from` sampled at spacing `step`, each
// sample's distance to the surface of `to`.
struct Side {
  double max = 0.0, rms = 0.0, far = 0.0, flipped = 0.0;
};

Side measure(const std::vector<T3>& from, const std::vector<T3>& to, double step, double far_distance) {
  Tree tree(to.begin(), to.end());
  tree.accelerate_distance_queries();
  double area = 0.0, sum2 = 0.0, far_area = 0.0, flipped_area = 0.0, worst = 0.0;
  for (const T3& t : from) {
    const double a = std::sqrt(t.squared_area());
    if (!(a > 0.0)) continue;
    const double longest =
        std::sqrt(std::max({CGAL::squared_distance(t[0], t[1]), CGAL::squared_distance(t[1], t[2]),
                            CGAL::squared_distance(t[2], t[0])}));
    const int k = std::clamp(static_cast<int>(std::ceil(longest / step)), 1, 16);
    const Kernel::Vector_3 n = CGAL::cross_product(t[1] - t[0], t[2] - t[0]);
    const double w = a / (k * k);
    // Centroids of the k x k sub-triangles.
    for (int i = 0; i < k; ++i)
      for (int j = 0; i + j < k; ++j)
        for (int up = 0; up < 2; ++up) {
          if (up == 1 && i + j + 1 >= k) continue;
          const double s = up == 0 ? (i + 1.0 / 3.0) / k : (i + 2.0 / 3.0) / k;
          const double r = up == 0 ? (j + 1.0 / 3.0) / k : (j + 2.0 / 3.0) / k;
          const P3 p = t[0] + s * (t[1] - t[0]) + r * (t[2] - t[0]);
          const auto hit = tree.closest_point_and_primitive(p);
          const double d = std::sqrt(CGAL::squared_distance(p, hit.first));
          worst = std::max(worst, d);
          sum2 += w * d * d;
          area += w;
          if (d > far_distance) far_area += w;
          const T3& other = *hit.second;
          const Kernel::Vector_3 m = CGAL::cross_product(other[1] - other[0], other[2] - other[0]);
          if (n * m < 0.0) flipped_area += w;
        }
  }
  Side side;
  side.max = worst;
  side.rms = area > 0.0 ? std::sqrt(sum2 / area) : 0.0;
  side.far = area > 0.0 ? far_area / area : 0.0;
  side.flipped = area > 0.0 ? flipped_area / area : 0.0;
  return side;
}

}  // namespace

bool evaluate_mesh_model(const TriangleSoup& soup, const AGIM& model, UpAxis up, MeshModelDistance* result,
                         std::string* error) {
  // The mesh as the converter places it (its own triangles, wound outward when they can be).
  std::vector<std::array<int, 3>> triangles;
  std::string ignored;
  if (!check_sphere_topology(soup, &triangles, &ignored)) {
    triangles.clear();
    const int n = static_cast<int>(soup.vertices.size());
    for (const auto& t : soup.triangles)
      if (t[0] >= 0 && t[0] < n && t[1] >= 0 && t[1] < n && t[2] >= 0 && t[2] < n) triangles.push_back(t);
  }
  if (triangles.empty() || model.element_count <= 0) {
    if (error) *error = triangles.empty() ? "the mesh has no triangles" : "the model has no patches";
    return false;
  }
  const MeshFrame frame = mesh_frame(soup, triangles, up);
  auto placed = [&](int v) {
    const std::array<double, 3> m = frame.model(soup.vertices[static_cast<std::size_t>(v)]);
    return P3(kTurntableCentre[0] + m[0], kTurntableCentre[1] + m[1], kTurntableCentre[2] + m[2]);
  };
  std::vector<T3> mesh;
  mesh.reserve(triangles.size());
  for (const auto& t : triangles) mesh.emplace_back(placed(t[0]), placed(t[1]), placed(t[2]));
  const double diagonal = frame.diagonal * kMeshBoundingRadius / frame.radius;

  // The model at its current levels: each cell as (r, c), (r+s, c), (r, c+s) and
  // (r+s, c), (r+s, c+s), (r, c+s), wound so that row step x column step faces outward.
  std::vector<T3> grid;
  for (const AGIM_element& e : model.elements) {
    const int n = grid_size_for_level(e.max_level);
    const int s = stride_for_levels(e.max_level, std::clamp(e.level, 1, e.max_level));
    auto at = [&](int r, int c) {
      const Point& p = e.position_grid[r][c];
      return P3(p.x, p.y, p.z);
    };
    for (int r = 0; r + s < n; r += s)
      for (int c = 0; c + s < n; c += s) {
        grid.emplace_back(at(r, c), at(r + s, c), at(r, c + s));
        grid.emplace_back(at(r + s, c), at(r + s, c + s), at(r, c + s));
      }
  }
  const double step = diagonal / 200.0;
  const double far_distance = kFarFraction * diagonal;
  const Side model_side = measure(grid, mesh, step, far_distance);
  const Side mesh_side = measure(mesh, grid, step, far_distance);
  result->model_to_mesh_max = model_side.max / diagonal;
  result->model_to_mesh_rms = model_side.rms / diagonal;
  result->mesh_to_model_max = mesh_side.max / diagonal;
  result->mesh_to_model_rms = mesh_side.rms / diagonal;
  result->hausdorff = std::max(result->model_to_mesh_max, result->mesh_to_model_max);
  result->spikes = model_side.far;
  result->lost = mesh_side.far;
  result->flipped = model_side.flipped;
  return true;
}

}  // namespace agim
