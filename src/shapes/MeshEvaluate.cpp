// Mesh-to-model distances: nearest points found through a grid of the other surface's
// triangles, measured on worker threads in blocks whose sums add up the same on any number of them.
#include "shapes/MeshEvaluate.h"

#include <CGAL/Simple_cartesian.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/Level.h"
#include "model/SystemConstants.h"
#include "shapes/NearestTriangle.h"
#include "shapes/WorkerThreads.h"

namespace agim {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using P3 = Kernel::Point_3;
using V3k = Kernel::Vector_3;
using T3 = Kernel::Triangle_3;

// A barycentric weight below this puts the nearest point on the triangle's edge or vertex.
constexpr double kOnBoundary = 1e-9;

V3k unit(const V3k& v) {
  const double l = std::sqrt(v.squared_length());
  return l > 0.0 ? v / l : v;
}

// The mesh's surface normals: each triangle's, each edge's (the sum of its two triangles' unit
// normals) and each vertex's (angle-weighted), for the nearest points of the flipped test.
class SurfaceNormals {
 public:
  SurfaceNormals(const std::vector<T3>& mesh, const std::vector<std::array<int, 3>>& triangles,
                 std::size_t vertex_count)
      : triangles_(triangles),
        face_(mesh.size()),
        edge_(3 * mesh.size()),
        vertex_(vertex_count, V3k(0, 0, 0)) {
    for (std::size_t f = 0; f < mesh.size(); ++f) {
      const T3& t = mesh[f];
      face_[f] = unit(CGAL::cross_product(t[1] - t[0], t[2] - t[0]));
      for (int k = 0; k < 3; ++k) {
        const V3k a = unit(t[(k + 1) % 3] - t[k]), b = unit(t[(k + 2) % 3] - t[k]);
        const double angle = std::acos(std::clamp(a * b, -1.0, 1.0));
        vertex_[static_cast<std::size_t>(triangles[f][static_cast<std::size_t>(k)])] =
            vertex_[static_cast<std::size_t>(triangles[f][static_cast<std::size_t>(k)])] + angle * face_[f];
      }
    }
    // Edge k of a triangle runs from its corner k to corner k+1; its partner runs the other way.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> halves;
    halves.reserve(3 * triangles.size());
    for (std::size_t f = 0; f < triangles.size(); ++f)
      for (std::size_t k = 0; k < 3; ++k) {
        const auto a = static_cast<std::uint64_t>(triangles[f][k]);
        const auto b = static_cast<std::uint64_t>(triangles[f][(k + 1) % 3]);
        halves.push_back({std::min(a, b) << 32 | std::max(a, b), static_cast<std::uint32_t>(3 * f + k)});
      }
    std::sort(halves.begin(), halves.end());
    for (std::size_t i = 0; i < halves.size(); ++i) {
      const std::size_t h = halves[i].second;
      V3k sum = face_[h / 3];
      if (i + 1 < halves.size() && halves[i + 1].first == halves[i].first)
        sum = sum + face_[halves[i + 1].second / 3];
      else if (i > 0 && halves[i - 1].first == halves[i].first)
        sum = sum + face_[halves[i - 1].second / 3];
      edge_[h] = sum;
    }
  }

  // The surface normal of the mesh at point q of triangle f (not of unit length).
  V3k at(std::size_t f, const T3& t, const P3& q) const {
    const V3k u = t[1] - t[0], v = t[2] - t[0], x = q - t[0];
    const double uu = u * u, uv = u * v, vv = v * v, xu = x * u, xv = x * v;
    const double den = uu * vv - uv * uv;
    if (!(den > 0.0)) return face_[f];
    const double w1 = (vv * xu - uv * xv) / den, w2 = (uu * xv - uv * xu) / den;
    const double w[3] = {1.0 - w1 - w2, w1, w2};
    int low = 0, low_count = 0;
    for (int k = 0; k < 3; ++k)
      if (w[k] < kOnBoundary) {
        low = k;
        ++low_count;
      }
    if (low_count == 0) return face_[f];
    if (low_count == 1)
      return edge_[3 * f + static_cast<std::size_t>((low + 1) % 3)];  // opposite corner `low`
    int high = 0;
    for (int k = 1; k < 3; ++k)
      if (w[k] > w[high]) high = k;
    return vertex_[static_cast<std::size_t>(triangles_[f][static_cast<std::size_t>(high)])];
  }

 private:
  const std::vector<std::array<int, 3>>& triangles_;
  std::vector<V3k> face_, edge_, vertex_;
};

// One side of the measurement: every triangle of `from` measured at the centroids of its
// k x k split, each centroid's distance to the surface of `to`.
struct Side {
  double max = 0.0, rms = 0.0, far = 0.0, flipped = 0.0;
};

struct Sums {
  double area = 0.0, sum2 = 0.0, far_area = 0.0, flipped_area = 0.0, worst = 0.0;
};

// Triangles of `from` a block holds: each block is summed on its own and the blocks' sums added
// in order, so the figures do not depend on how many threads share the blocks out.
constexpr std::size_t kBlockTriangles = 256;

// With `normals` (the surface normals of `to`), the flipped share of `from` is measured too.
Side measure(const std::vector<T3>& from, const std::vector<T3>& to, double step, double far_distance,
             const SurfaceNormals* normals, int threads) {
  std::vector<NearestTriangle::Triangle> targets;
  targets.reserve(to.size());
  for (const T3& t : to) {
    auto v = [&](int k) { return V3{t[k].x(), t[k].y(), t[k].z()}; };
    targets.push_back({v(0), v(1), v(2)});
  }
  const NearestTriangle nearest(std::move(targets));
  auto run = [&](std::size_t first, std::size_t last, Sums& s, NearestTriangle::Search& search) {
    for (std::size_t ti = first; ti < last; ++ti) {
      const T3& t = from[ti];
      const double a = std::sqrt(t.squared_area());
      if (!(a > 0.0)) continue;
      const double longest =
          std::sqrt(std::max({CGAL::squared_distance(t[0], t[1]), CGAL::squared_distance(t[1], t[2]),
                              CGAL::squared_distance(t[2], t[0])}));
      const int k = std::clamp(static_cast<int>(std::ceil(longest / step)), 1, 4096);
      const V3k n = CGAL::cross_product(t[1] - t[0], t[2] - t[0]);
      const double w = a / (static_cast<double>(k) * k);
      for (int i = 0; i < k; ++i)
        for (int j = 0; i + j < k; ++j)
          for (int up = 0; up < 2; ++up) {
            if (up == 1 && i + j + 1 >= k) continue;
            const double si = up == 0 ? (i + 1.0 / 3.0) / k : (i + 2.0 / 3.0) / k;
            const double rj = up == 0 ? (j + 1.0 / 3.0) / k : (j + 2.0 / 3.0) / k;
            const P3 p = t[0] + si * (t[1] - t[0]) + rj * (t[2] - t[0]);
            const NearestTriangle::Hit hit = nearest.nearest({p.x(), p.y(), p.z()}, search);
            const double d = std::sqrt(hit.squared);
            s.worst = std::max(s.worst, d);
            s.sum2 += w * d * d;
            s.area += w;
            if (d > far_distance) s.far_area += w;
            if (normals) {
              const P3 q(hit.point[0], hit.point[1], hit.point[2]);
              if (n * normals->at(hit.triangle, to[hit.triangle], q) < 0.0) s.flipped_area += w;
            }
          }
    }
  };
  // The blocks shared out through a counter (the grid is built and read only).
  const std::size_t blocks = (from.size() + kBlockTriangles - 1) / kBlockTriangles;
  std::vector<Sums> sums(blocks);
  std::atomic<std::size_t> next{0};
  run_on_threads(
      thread_count(threads, static_cast<unsigned>(std::min<std::size_t>(blocks, 64))), [&](unsigned) {
        NearestTriangle::Search search(nearest);
        for (std::size_t b = next.fetch_add(1); b < blocks; b = next.fetch_add(1))
          run(b * kBlockTriangles, std::min(from.size(), (b + 1) * kBlockTriangles), sums[b], search);
      });
  Sums all;
  for (const Sums& s : sums) {
    all.area += s.area;
    all.sum2 += s.sum2;
    all.far_area += s.far_area;
    all.flipped_area += s.flipped_area;
    all.worst = std::max(all.worst, s.worst);
  }
  Side side;
  side.max = all.worst;
  side.rms = all.area > 0.0 ? std::sqrt(all.sum2 / all.area) : 0.0;
  side.far = all.area > 0.0 ? all.far_area / all.area : 0.0;
  side.flipped = all.area > 0.0 ? all.flipped_area / all.area : 0.0;
  return side;
}

}  // namespace

bool evaluate_mesh_model(const TriangleSoup& soup, const AGIM& model, UpAxis up, MeshModelDistance* result,
                         std::string* error, const MeshTurn& turn, int threads) {
  if (turn.mirror) {
    MeshTurn rest = turn;
    rest.mirror = false;
    return evaluate_mesh_model(mirrored_mesh(soup, up), model, up, result, error, rest, threads);
  }
  // The mesh as the converter places it (its own triangles, wound outward when they can be).
  std::vector<std::array<int, 3>> triangles;
  std::string ignored;
  if (!check_sphere_topology(soup, &triangles, &ignored)) {
    triangles.clear();
    const int n = static_cast<int>(soup.vertices.size());
    for (const auto& t : soup.triangles)
      if (t[0] >= 0 && t[0] < n && t[1] >= 0 && t[1] < n && t[2] >= 0 && t[2] < n) triangles.push_back(t);
  }
  if (triangles.empty()) {
    if (error) *error = "the mesh has no triangles";
    return false;
  }
  MeshFrame frame = mesh_frame(soup, triangles, up);
  turn_frame(&frame, turn.degrees);
  return evaluate_mesh_model(soup, triangles, frame, model, result, error, kMeasureSpacing, threads);
}

bool evaluate_mesh_model(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles,
                         const MeshFrame& frame, const AGIM& model, MeshModelDistance* result,
                         std::string* error, double spacing, int threads) {
  if (triangles.empty() || model.element_count <= 0) {
    if (error) *error = triangles.empty() ? "the mesh has no triangles" : "the model has no patches";
    return false;
  }
  std::vector<P3> placed(soup.vertices.size());
  for (std::size_t v = 0; v < placed.size(); ++v) {
    const std::array<double, 3> m = frame.model(soup.vertices[v]);
    placed[v] = P3(kTurntableCentre[0] + m[0], kTurntableCentre[1] + m[1], kTurntableCentre[2] + m[2]);
  }
  std::vector<T3> mesh;
  mesh.reserve(triangles.size());
  for (const auto& t : triangles)
    mesh.emplace_back(placed[static_cast<std::size_t>(t[0])], placed[static_cast<std::size_t>(t[1])],
                      placed[static_cast<std::size_t>(t[2])]);
  const double diagonal = frame.diagonal * kMeshBoundingRadius / frame.radius;

  // The model at its current levels, split as the strips split each cell; row step x column
  // step faces outward.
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
        grid.emplace_back(at(r, c), at(r + s, c), at(r + s, c + s));
        grid.emplace_back(at(r, c), at(r + s, c + s), at(r, c + s));
      }
  }
  const double step = diagonal * std::max(spacing, kMeasureSpacing);
  const double far_distance = kFarFraction * diagonal;
  const SurfaceNormals normals(mesh, triangles, soup.vertices.size());
  const Side model_side = measure(grid, mesh, step, far_distance, &normals, threads);
  const Side mesh_side = measure(mesh, grid, step, far_distance, nullptr, threads);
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
