// Sampling a mesh through its spherical map on the cube-sphere layout.
#include "shapes/MeshSampler.h"

#include <Eigen/LU>
#include <Eigen/SVD>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <string>

#include "geometry/Geometry.h"
#include "model/Level.h"
#include "model/SystemConstants.h"
#include "shapes/ErrorLevels.h"
#include "shapes/MeshGeometryCheck.h"
#include "shapes/NearestTriangle.h"
#include "shapes/Vec3.h"
#include "shapes/WorkerThreads.h"

namespace agim {

namespace {

using Vec = OpenMesh::VectorT<double, 3>;

// The sphere's box, a little wider than [-1, 1]^3 so that rounding keeps points inside.
constexpr double kBoxHalf = 1.0 + 1e-6;
// Triangles whose images span more grid cells than this are tested by every ray instead.
constexpr std::size_t kMaxTriangleCells = 512;

// The relaxation settings a conversion tries, side by side: stretch alone or with a little
// conformal distortion, each triangle on the sphere held at least 0.5 to 1.0 times as fat as
// on the surface, and the hardest-pressed tips spread over a wider or a narrower flow. Which
// samples a mesh best differs from mesh to mesh (and small changes move the result a long
// way), so each is mapped, sampled and measured against the mesh, and the closest kept.
// The tries are mapped to this many vertices and measured one storage level below the
// layout's (a quarter of the samples), then the best goes on alone.
constexpr int kTriedVertices = 5000;
constexpr double kTrialSamples = 40000.0;
// The tries are measured at points kMeasureSpacing of the diagonal apart while their layout has
// at least this many cells along an edge of the cube (some 40,000 samples); on coarser trial
// layouts the points thin with the cells (a fixed number a cell), as finer points would not
// tell the maps' samples apart any better.
constexpr double kTrialCellsPerEdge = 64.0;
// With storage levels by error, every patch starts at this level (or the cap, when lower).
constexpr int kLowestStorageLevel = 3;
constexpr SphericalMapSettings kMapTries[] = {
    {0.0, 0.02, 0.5, 0.01}, {0.1, 0.02, 0.5, 0.004}, {0.0, 0.02, 0.6, 0.004},
    {0.0, 0.02, 0.7, 0.01}, {0.1, 0.02, 0.7, 0.01},  {0.0, 0.02, 1.0, 0.004},
};

// What a good conversion reaches (fractions of the diagonal, shares of area): a measured
// model scores its figure farthest over these (each figure over its goal), with a tenth of
// their sum to choose among models that reach every goal; lower is closer to the mesh.
double conversion_score(const MeshModelDistance& d) {
  const double ratios[] = {d.hausdorff / 0.02, d.spikes / 0.02, d.lost / 0.02, d.flipped / 0.01};
  double worst = 0.0, sum = 0.0;
  for (double r : ratios) {
    worst = std::max(worst, r);
    sum += r;
  }
  return worst + 0.1 * sum;
}

// Barycentric weights of point p in the plane of triangle (a, b, c): weights of a, b, c.
void weights(const V3& a, const V3& b, const V3& c, const V3& p, double w[3]) {
  const V3 u = sub(b, a), v = sub(c, a), x = sub(p, a);
  const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), xu = dot(x, u), xv = dot(x, v);
  const double den = uu * vv - uv * uv;
  const double s = (vv * xu - uv * xv) / den;
  const double t = (uu * xv - uv * xu) / den;
  w[0] = 1.0 - s - t;
  w[1] = s;
  w[2] = t;
}

// Storage levels by error: every patch starts at kLowestStorageLevel (or the cap) and the level
// it needs is raised a level at a time, up to the layout's storage level, while its samples do
// not hold the surface within the bound: while the samples of the next level lie farther than
// the bound from the surface its own level draws (patch_level_error), or its level folds
// against the mesh where the next level would not (finer_level_mends_folds), or a mesh vertex that the
// map puts in the patch lies farther than the bound from the drawn cells around its place (thin
// parts that fall between the rays). A patch is stored at the finest level it or a neighbour
// needs: a patch is drawn no finer than its neighbours' storage levels (its side toward a
// coarser patch is resampled from that patch's grid), so each neighbour of a patch that needs
// level L holds L. Then neighbours are raised until no two differ by more than
// kMaxSideLevelGap. patch_keys(id, level, &keys) lists a patch's lattice points, cast(keys)
// samples them, sample(key) gives a cast sample (its place p and the mesh's normal n there).
template <class PatchKeys, class Cast, class SampleAt>
std::vector<int> choose_storage_levels(const CubeSphereLayout& cube, const SampleLayout& layout,
                                       const std::vector<std::array<int, 3>>& mapped,
                                       const std::vector<V3>& unit, const std::vector<V3>& sphere,
                                       double to_model, const MeshConversionOptions& options,
                                       PatchKeys patch_keys, Cast cast, SampleAt sample) {
  const int count = cube.patch_count();
  const int cap = layout.storage_level;
  const int lowest = std::min(cap, kLowestStorageLevel);
  std::vector<int> levels(static_cast<std::size_t>(count), lowest);
  const double bound = options.max_error * to_model;  // the mesh's diagonal is to_model in the model
  // Each mapped vertex, by patch: its place in the patch's grid at the cap, and its position.
  struct Placed {
    double row, column;
    V3 at;
  };
  std::vector<std::vector<Placed>> placed(static_cast<std::size_t>(count));
  {
    std::vector<char> used(unit.size(), 0);
    for (const auto& t : mapped)
      for (int v : t) used[static_cast<std::size_t>(v)] = 1;
    for (std::size_t v = 0; v < unit.size(); ++v) {
      if (!used[v]) continue;
      int id = 0;
      double row = 0.0, column = 0.0;
      cube.locate(sphere[v].data(), &id, &row, &column);
      V3 at;
      for (std::size_t a = 0; a < 3; ++a)
        at[a] = static_cast<double>(kTurntableCentre[a]) + unit[v][a] * to_model;
      placed[static_cast<std::size_t>(id)].push_back({row, column, at});
    }
  }
  // The level patch id is stored at: the finest it or a neighbour needs, and its samples.
  auto stored_level = [&](int id) {
    int l = levels[static_cast<std::size_t>(id)];
    for (int nb : cube.neighbours(id)) l = std::max(l, levels[static_cast<std::size_t>(nb)]);
    return l;
  };
  auto stored_samples = [&](int id) {
    const long long side = grid_size_for_level(stored_level(id));
    return side * side;
  };
  std::vector<char> open(static_cast<std::size_t>(count), lowest < cap);
  for (int level = lowest; level < cap; ++level) {
    std::vector<std::array<int32_t, 3>> wanted;
    for (int id = 0; id < count; ++id)
      if (open[static_cast<std::size_t>(id)]) patch_keys(id, level + 1, &wanted);
    if (wanted.empty()) break;
    if (!cast(wanted)) break;
    long long samples = 0;
    for (int id = 0; id < count; ++id) samples += stored_samples(id);
    for (int id = 0; id < count; ++id) {
      if (!open[static_cast<std::size_t>(id)]) continue;
      // The patch at the next level, and how far its samples and the mesh's vertices lie from
      // the surface this level draws.
      AGIM_element e;
      e.max_level = level + 1;
      const int side = grid_size_for_level(level + 1);
      e.position_grid.resize(side);
      e.normal_grid.resize(side);
      std::vector<std::array<int32_t, 3>> keys;
      patch_keys(id, level + 1, &keys);
      for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
          const auto& smp = sample(keys[static_cast<std::size_t>(r * side + c)]);
          e.position_grid[r][c].x = smp.p[0];
          e.position_grid[r][c].y = smp.p[1];
          e.position_grid[r][c].z = smp.p[2];
          e.normal_grid[r][c].x = smp.n[0];
          e.normal_grid[r][c].y = smp.n[1];
          e.normal_grid[r][c].z = smp.n[2];
        }
      double worst = patch_level_error(e, level, bound);
      const int cells = grid_size_for_level(level) - 1;
      const double per_cell = static_cast<double>(cells) / (grid_size_for_level(cap) - 1);
      auto at = [&](int r, int c) {
        const Point& q = e.position_grid[2 * r][2 * c];
        return V3{q.x, q.y, q.z};
      };
      for (const Placed& v : placed[static_cast<std::size_t>(id)]) {
        if (worst > bound) break;
        const int i = std::clamp(static_cast<int>(v.row * per_cell), 0, cells - 1);
        const int j = std::clamp(static_cast<int>(v.column * per_cell), 0, cells - 1);
        double nearest = std::numeric_limits<double>::infinity();
        for (int r = std::max(0, i - 1); r <= std::min(cells - 1, i + 1); ++r)
          for (int c = std::max(0, j - 1); c <= std::min(cells - 1, j + 1); ++c) {
            nearest = std::min(
                {nearest,
                 NearestTriangle::distance_to_triangle(v.at, at(r, c), at(r + 1, c), at(r + 1, c + 1)),
                 NearestTriangle::distance_to_triangle(v.at, at(r, c), at(r + 1, c + 1), at(r, c + 1))});
          }
        worst = std::max(worst, nearest);
      }
      if (worst <= bound && !finer_level_mends_folds(e, level)) {
        open[static_cast<std::size_t>(id)] = 0;
        continue;
      }
      // The patch and its neighbours as stored once it needs the next level.
      long long before = stored_samples(id), after = 0;
      for (int nb : cube.neighbours(id)) before += stored_samples(nb);
      levels[static_cast<std::size_t>(id)] = level + 1;
      after = stored_samples(id);
      for (int nb : cube.neighbours(id)) after += stored_samples(nb);
      if (options.max_samples > 0 && samples + (after - before) > options.max_samples) {
        levels[static_cast<std::size_t>(id)] = level;  // the model would grow past its limit
        open[static_cast<std::size_t>(id)] = 0;
        continue;
      }
      samples += after - before;
      if (level + 1 == cap) open[static_cast<std::size_t>(id)] = 0;
    }
  }
  {
    std::vector<int> stored(static_cast<std::size_t>(count));
    for (int id = 0; id < count; ++id) stored[static_cast<std::size_t>(id)] = stored_level(id);
    levels.swap(stored);
  }
  // Raising only, so this settles: each pass lifts patches toward their finest neighbour.
  for (bool changed = true; changed;) {
    changed = false;
    for (int id = 0; id < count; ++id)
      for (int nb : cube.neighbours(id)) {
        const int floor = levels[static_cast<std::size_t>(nb)] - kMaxSideLevelGap;
        if (levels[static_cast<std::size_t>(id)] < floor) {
          levels[static_cast<std::size_t>(id)] = floor;
          changed = true;
        }
      }
  }
  return levels;
}

}  // namespace

void SphereRayLocator::build(const std::vector<std::array<double, 3>>& sphere,
                             const std::vector<std::array<int, 3>>& triangles) {
  sphere_ = &sphere;
  triangles_ = &triangles;
  // Bounding caps: the direction of each triangle's centroid and the cosine of the widest
  // angle from it to a corner, widened a little for rounding.
  caps_.resize(triangles.size());
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    V3 c{0.0, 0.0, 0.0};
    for (int v : triangles[t])
      for (std::size_t a = 0; a < 3; ++a) c[a] += sphere[static_cast<std::size_t>(v)][a];
    const double l = length(c);
    if (!(l > 0.0)) {
      caps_[t] = {0.0, 0.0, 0.0, -2.0};
      continue;
    }
    double lowest = 1.0;
    for (int v : triangles[t]) lowest = std::min(lowest, dot(c, sphere[static_cast<std::size_t>(v)]) / l);
    caps_[t] = {c[0] / l, c[1] / l, c[2] / l, lowest - 1e-9};
  }
  // About two triangles a cell on the sphere's surface (6 c^2 cells meet it, roughly); fewer
  // cells when the map's largest triangles would list too many entries.
  std::vector<std::array<int, 6>> ranges(triangles.size());
  for (cells_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(triangles.size()) / 8.0)), 1, 160);;
       cells_ = std::max(1, cells_ / 2)) {
    const double per_cell = cells_ / (2.0 * kBoxHalf);
    std::size_t entries = 0;
    for (std::size_t t = 0; t < triangles.size(); ++t) {
      // Cell ranges of each triangle's spherical image: its vertices' box, grown by the largest
      // gap between the flat triangle and the sphere above it.
      const V3& a = sphere[static_cast<std::size_t>(triangles[t][0])];
      const V3& b = sphere[static_cast<std::size_t>(triangles[t][1])];
      const V3& c = sphere[static_cast<std::size_t>(triangles[t][2])];
      const V3 n = cross(sub(b, a), sub(c, a));
      const double nl = length(n);
      const double plane = nl > 0.0 ? std::fabs(dot(n, a)) / nl : 0.0;
      const double grow = (1.0 - plane) + 1e-9;
      auto& r = ranges[t];
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const double lo = std::min({a[axis], b[axis], c[axis]}) - grow;
        const double hi = std::max({a[axis], b[axis], c[axis]}) + grow;
        r[axis] = std::clamp(static_cast<int>(std::floor((lo + kBoxHalf) * per_cell)), 0, cells_ - 1);
        r[axis + 3] = std::clamp(static_cast<int>(std::floor((hi + kBoxHalf) * per_cell)), 0, cells_ - 1);
      }
      const std::size_t volume = static_cast<std::size_t>(r[3] - r[0] + 1) *
                                 static_cast<std::size_t>(r[4] - r[1] + 1) *
                                 static_cast<std::size_t>(r[5] - r[2] + 1);
      if (volume <= kMaxTriangleCells) entries += volume;
    }
    if (entries <= 64 * triangles.size() + (1u << 20) || cells_ == 1) break;
  }
  const std::size_t total = static_cast<std::size_t>(cells_) * cells_ * cells_;
  std::vector<int> count(total + 1, 0);
  auto for_cells = [&](const std::array<int, 6>& r, auto&& fn) {
    for (int x = r[0]; x <= r[3]; ++x)
      for (int y = r[1]; y <= r[4]; ++y)
        for (int z = r[2]; z <= r[5]; ++z) fn((static_cast<std::size_t>(x) * cells_ + y) * cells_ + z);
  };
  // Triangles that cover many cells go to a list every ray tests instead.
  big_.clear();
  std::vector<char> big(ranges.size(), 0);
  for (std::size_t t = 0; t < ranges.size(); ++t) {
    const auto& r = ranges[t];
    const std::size_t volume = static_cast<std::size_t>(r[3] - r[0] + 1) *
                               static_cast<std::size_t>(r[4] - r[1] + 1) *
                               static_cast<std::size_t>(r[5] - r[2] + 1);
    big[t] = volume > kMaxTriangleCells;
    if (big[t]) big_.push_back(static_cast<int>(t));
  }
  for (std::size_t t = 0; t < ranges.size(); ++t)
    if (!big[t]) for_cells(ranges[t], [&](std::size_t cell) { ++count[cell + 1]; });
  cell_start_.assign(total + 1, 0);
  for (std::size_t i = 0; i < total; ++i) cell_start_[i + 1] = cell_start_[i] + count[i + 1];
  cell_items_.assign(static_cast<std::size_t>(cell_start_[total]), 0);
  std::vector<int> fill(cell_start_.begin(), cell_start_.end() - 1);
  for (std::size_t t = 0; t < ranges.size(); ++t)
    if (!big[t])
      for_cells(ranges[t], [&](std::size_t cell) {
        cell_items_[static_cast<std::size_t>(fill[cell]++)] = static_cast<int>(t);
      });
}

int SphereRayLocator::cell_of(const double p[3]) const {
  const double per_cell = cells_ / (2.0 * kBoxHalf);
  int i[3];
  for (int a = 0; a < 3; ++a)
    i[a] = std::clamp(static_cast<int>(std::floor((p[a] + kBoxHalf) * per_cell)), 0, cells_ - 1);
  return (i[0] * cells_ + i[1]) * cells_ + i[2];
}

SphereRayLocator::Hit SphereRayLocator::search(const double d[3], const int* candidates,
                                               std::size_t count) const {
  Hit hit;
  const Vec dir(d[0], d[1], d[2]), origin(0.0, 0.0, 0.0);
  const V3 dv{d[0], d[1], d[2]};
  double best_inside = -std::numeric_limits<double>::infinity();
  int nearest = -1;
  double nearest_w[3] = {};
  for (std::size_t i = 0; i < count; ++i) {
    const int t = candidates[i];
    // The ray can only cross triangles whose bounding cap holds its direction.
    const auto& cap = caps_[static_cast<std::size_t>(t)];
    if ((cap[0] * d[0] + cap[1] * d[1]) + cap[2] * d[2] < cap[3]) continue;
    const auto& tri = (*triangles_)[static_cast<std::size_t>(t)];
    const V3& a = (*sphere_)[static_cast<std::size_t>(tri[0])];
    const V3& b = (*sphere_)[static_cast<std::size_t>(tri[1])];
    const V3& c = (*sphere_)[static_cast<std::size_t>(tri[2])];
    // Scaled about the origin so that the cross product of its edges has unit length: the
    // test's fixed parallel-ray threshold then means one angle for triangles of every size.
    const V3 n = cross(sub(b, a), sub(c, a));
    const double nl = length(n);
    if (!(nl > 0.0) || !(dot(n, dv) > 0.0)) continue;  // degenerate, or facing away from the ray
    const double s = 1.0 / std::sqrt(nl);
    Vec hit_point(0.0, 0.0, 0.0);
    const int code =
        Intersect_RayTriangle(hit_point, dir, origin, Vec(a[0] * s, a[1] * s, a[2] * s),
                              Vec(b[0] * s, b[1] * s, b[2] * s), Vec(c[0] * s, c[1] * s, c[2] * s));
    // The crossing with the triangle's plane, for the weights (and the nearest triangle when
    // rounding lets the ray slip between two).
    const double r = dot(n, a) / dot(n, dv);
    double w[3];
    weights(a, b, c, {r * d[0], r * d[1], r * d[2]}, w);
    if (code == 1) {
      if (hit.crossings++ == 0) {
        hit.triangle = t;
        for (int k = 0; k < 3; ++k) hit.weight[k] = w[k];
      }
      continue;
    }
    const double inside = std::min({w[0], w[1], w[2]});
    if (inside > best_inside) {
      best_inside = inside;
      nearest = t;
      for (int k = 0; k < 3; ++k) nearest_w[k] = w[k];
    }
  }
  if (hit.crossings == 0 && nearest >= 0) {
    hit.triangle = nearest;
    double sum = 0.0;
    for (int k = 0; k < 3; ++k) sum += (hit.weight[k] = std::max(0.0, nearest_w[k]));
    for (int k = 0; k < 3; ++k) hit.weight[k] /= sum;
  }
  // Weights of a crossing on an edge may round a hair below zero.
  for (double& w : hit.weight) w = std::max(0.0, w);
  const double sum = hit.weight[0] + hit.weight[1] + hit.weight[2];
  if (sum > 0.0)
    for (double& w : hit.weight) w /= sum;
  return hit;
}

SphereRayLocator::Hit SphereRayLocator::locate(const double d[3]) const {
  const int cell = cell_of(d);
  const std::size_t first = static_cast<std::size_t>(cell_start_[static_cast<std::size_t>(cell)]);
  const std::size_t last = static_cast<std::size_t>(cell_start_[static_cast<std::size_t>(cell) + 1]);
  if (big_.empty()) return search(d, cell_items_.data() + first, last - first);
  std::vector<int> candidates(cell_items_.begin() + static_cast<std::ptrdiff_t>(first),
                              cell_items_.begin() + static_cast<std::ptrdiff_t>(last));
  candidates.insert(candidates.end(), big_.begin(), big_.end());
  return search(d, candidates.data(), candidates.size());
}

SphereRayLocator::Hit SphereRayLocator::locate_brute_force(const double d[3]) const {
  std::vector<int> all(triangles_->size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  return search(d, all.data(), all.size());
}

namespace {

// Turns a map on the sphere as a whole (a rotation: it stays bijective and its stretch is
// unchanged) so that each vertex's image lies as near as it can to the vertex's direction from
// the surface's area centroid, each vertex weighted by its share of the area. The relaxation
// fixes a map only up to such a rotation (it starts from a tetrahedron placed anywhere); this
// one ties the map to the mesh's placement, so that meshes placed alike (upright, facing the
// same way) put like parts at like sample addresses.
void orient_map_to_mesh(std::vector<V3>* sphere, const std::vector<std::array<int, 3>>& triangles,
                        const std::vector<V3>& positions) {
  std::vector<double> weight;
  const V3 centroid = area_centroid(positions, triangles, &weight);
  if (std::none_of(weight.begin(), weight.end(), [](double w) { return w > 0.0; })) return;
  // The rotation R that takes the images s onto the directions d best, by weight: from the
  // singular value decomposition of the sum of w s d^T (kept proper: no mirror).
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (std::size_t v = 0; v < positions.size() && v < sphere->size(); ++v) {
    if (!(weight[v] > 0.0)) continue;
    const V3 d = normalised(sub(positions[v], centroid));
    const V3& s = (*sphere)[v];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        h(i, j) += weight[v] * s[static_cast<std::size_t>(i)] * d[static_cast<std::size_t>(j)];
  }
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d v = svd.matrixV();
  Eigen::Matrix3d r = v * svd.matrixU().transpose();
  if (r.determinant() < 0.0) {
    v.col(2) *= -1.0;
    r = v * svd.matrixU().transpose();
  }
  if (!r.allFinite()) return;
  for (V3& s : *sphere) {
    const V3 p = s;
    for (int i = 0; i < 3; ++i)
      s[static_cast<std::size_t>(i)] = (r(i, 0) * p[0] + r(i, 1) * p[1]) + r(i, 2) * p[2];
  }
}

bool convert_mesh(const TriangleSoup& soup, const SampleLayout& layout, const char* source_name, AGIM& model,
                  std::string* error, MeshConversionStats* stats, const MeshConversionOptions& options) {
  if (options.turn.mirror) {
    // A mirrored mesh converts as a mesh of its own (the topology check winds it outward).
    const TriangleSoup mirrored = mirrored_mesh(soup, options.up);
    MeshConversionOptions rest = options;
    rest.turn.mirror = false;
    for (MeshLandmark& l : rest.landmarks) l.point = mirrored_point(l.point, options.up);
    return convert_mesh(mirrored, layout, source_name, model, error, stats, rest);
  }
  const auto start = std::chrono::steady_clock::now();
  // Filled from the start, so that a conversion that fails early leaves no earlier figures.
  MeshConversionStats local;
  if (!stats) stats = &local;
  *stats = MeshConversionStats{};
  const std::string name = source_name ? source_name : "mesh";
  const CubeSphereLayout cube(layout);
  // Tells the caller the share done; false (with *error set) when it asks to stop.
  auto report = [&](double done) {
    if (!options.progress || options.progress(done)) return true;
    if (error) *error = name + ": conversion cancelled";
    return false;
  };
  std::vector<std::array<int, 3>> triangles;
  std::string problem;
  if (!check_sphere_topology(soup, &triangles, &problem) || !check_mesh_geometry(soup, triangles, &problem)) {
    if (error) *error = name + ": " + problem;
    return false;
  }
  if (!report(0.05)) return false;
  MeshFrame frame = mesh_frame(soup, triangles, options.up);
  turn_frame(&frame, options.turn.degrees);
  const std::vector<std::array<int, 3>> whole = triangles;  // what the result is measured against
  triangles = simplify_triangles(soup.vertices, triangles, options.map_triangles);
  // Unit-size positions, rounded to a fixed binary grid so that the same shape in other units
  // maps the same way to the bit.
  std::vector<V3> unit(soup.vertices.size(), V3{0.0, 0.0, 0.0});
  for (std::size_t i = 0; i < unit.size(); ++i) {
    V3 u = frame.unit(soup.vertices[i]);
    for (double& x : u) x = std::ldexp(std::nearbyint(std::ldexp(x, 32)), -32);
    unit[i] = u;
  }
  // The landmarks' places on the mesh, unit size, and the map warped to hold them.
  std::vector<V3> landmark_points;
  for (const MeshLandmark& l : options.landmarks) landmark_points.push_back(frame.unit(l.point));
  auto hold_landmarks = [&](std::vector<V3>* sphere, const std::vector<std::array<int, 3>>& mapped,
                            std::string* why) {
    if (options.landmarks.empty()) return true;
    std::vector<SphereLandmark> held;
    for (std::size_t i = 0; i < landmark_points.size(); ++i) {
      const SurfacePoint at = nearest_surface_point(unit, mapped, landmark_points[i]);
      if (at.triangle < 0) continue;
      held.push_back({options.landmarks[i].name, mapped[static_cast<std::size_t>(at.triangle)], at.weight,
                      options.landmarks[i].target});
    }
    if (warp_sphere_map(sphere, mapped, held, why, &stats->landmarks)) return true;
    stats->landmarks_refused = true;
    return false;
  };
  const double to_model = frame.diagonal / frame.radius * kMeshBoundingRadius;
  struct Sample {
    float p[3], n[3];
  };
  using Samples = std::map<std::array<int32_t, 3>, Sample>;
  Samples samples;
  const int count = cube.patch_count();
  const int n = cube.samples_per_side();
  // Calls visit(lattice key, direction) once per distinct lattice point not yet in `taken`:
  // the samples two patches share come from one cast.
  auto each_direction = [&](const Samples& taken, auto&& visit) {
    for (int id = 0; id < count; ++id)
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          const LatticePoint lp = cube.lattice_point(id, r, c);
          const std::array<int32_t, 3> key{lp.v[0], lp.v[1], lp.v[2]};
          if (taken.count(key)) continue;
          double d[3];
          cube.direction(lp, d);
          if (!visit(key, d)) return false;
        }
    return true;
  };
  // Fills every patch's grids of `into` from its lattice points' samples in `taken`.
  auto fill_from = [&](const Samples& taken, AGIM& into) {
    fill_layout_model(cube, layout, into, [&](const LatticePoint& lp, const double*, Point& P, Point& Q) {
      const Sample& smp = taken.at({lp.v[0], lp.v[1], lp.v[2]});
      P.x = smp.p[0];
      P.y = smp.p[1];
      P.z = smp.p[2];
      Q.x = smp.n[0];
      Q.y = smp.n[1];
      Q.z = smp.n[2];
    });
  };
  if (options.sampling == MeshSampling::Radial) {
    TriangleSoup placed;
    placed.vertices = unit;
    placed.triangles = triangles;
    RadialMeshSampler sampler;
    if (!sampler.build(placed, &problem)) {
      if (error) *error = name + ": " + problem;
      return false;
    }
    if (!report(0.5)) return false;
    const auto& centre = sampler.centroid();
    const bool all = each_direction(samples, [&](const std::array<int32_t, 3>& key, const double* d) {
      RadialMeshSampler::Hit h;
      if (!sampler.cast(d, &h)) {
        ++stats->missed_rays;
        return true;
      }
      Sample s{};
      for (std::size_t a = 0; a < 3; ++a) {
        s.p[a] = static_cast<float>(static_cast<double>(kTurntableCentre[a]) +
                                    (centre[a] + h.distance * d[a]) * to_model);
        s.n[a] = static_cast<float>(h.normal[a]);
      }
      samples.emplace(key, s);
      return true;
    });
    (void)all;
    if (stats->missed_rays > 0) {
      if (error)
        *error = name + ": " + std::to_string(stats->missed_rays) +
                 " rays from the mesh's centroid missed its surface: the centroid lies outside it";
      return false;
    }
  } else {
    // Area-weighted vertex normals of the surface, outward.
    std::vector<V3> normals(unit.size(), V3{0.0, 0.0, 0.0});
    for (const auto& t : triangles) {
      const V3 nt = cross(sub(unit[static_cast<std::size_t>(t[1])], unit[static_cast<std::size_t>(t[0])]),
                          sub(unit[static_cast<std::size_t>(t[2])], unit[static_cast<std::size_t>(t[0])]));
      for (int v : t)
        for (std::size_t a = 0; a < 3; ++a) normals[static_cast<std::size_t>(v)][a] += nt[a];
    }
    // The distinct lattice directions of a layout, in patch order: the samples two patches
    // share come from one cast.
    struct Directions {
      std::vector<std::array<int32_t, 3>> keys;
      std::vector<V3> d;
    };
    auto directions_of = [](const CubeSphereLayout& c) {
      Directions out;
      std::map<std::array<int32_t, 3>, char> seen;
      const int side = c.samples_per_side();
      for (int id = 0; id < c.patch_count(); ++id)
        for (int r = 0; r < side; ++r)
          for (int col = 0; col < side; ++col) {
            const LatticePoint lp = c.lattice_point(id, r, col);
            const std::array<int32_t, 3> key{lp.v[0], lp.v[1], lp.v[2]};
            if (!seen.emplace(key, 0).second) continue;
            double d[3];
            c.direction(lp, d);
            out.keys.push_back(key);
            out.d.push_back({d[0], d[1], d[2]});
          }
      return out;
    };
    // The tries are measured on a layout of about kTrialSamples samples (one level below the
    // storage level at most): enough to tell maps apart, a fraction of the cost.
    SampleLayout trial_layout{layout.patches_per_edge, 1, 0};
    for (int l = 2; l < layout.storage_level; ++l) {
      const double side = grid_size_for_level(l);
      if (6.0 * layout.patches_per_edge * layout.patches_per_edge * side * side > kTrialSamples) break;
      trial_layout.storage_level = l;
    }
    const CubeSphereLayout trial_cube(trial_layout);
    const double trial_cells = static_cast<double>(trial_layout.patches_per_edge) *
                               (grid_size_for_level(trial_layout.storage_level) - 1);
    const double trial_spacing = kMeasureSpacing * std::max(1.0, kTrialCellsPerEdge / trial_cells);
    const Directions trial_directions = directions_of(trial_cube);
    const bool uniform = !options.storage_by_error && options.storage_levels.empty();
    const Directions directions = uniform ? directions_of(cube) : Directions{};
    // Casts every direction through a map (sphere positions and triangles over the mesh's
    // vertices) on `threads` threads (each ray's sample is a function of its direction alone);
    // false when a ray finds no triangle.
    auto cast_all = [&](const SphereRayLocator& locator, const std::vector<std::array<int, 3>>& mapped,
                        const std::vector<V3>& directions, unsigned threads, std::vector<Sample>* out,
                        int* edge_rays, int* slipped_rays) {
      out->assign(directions.size(), Sample{});
      std::atomic<bool> all{true};
      std::atomic<int> edges{0}, slipped{0};
      auto run = [&](std::size_t first, std::size_t last) {
        int e = 0, sl = 0;
        for (std::size_t i = first; i < last && all.load(std::memory_order_relaxed); ++i) {
          const double* d = directions[i].data();
          const SphereRayLocator::Hit hit = locator.locate(d);
          if (hit.triangle < 0) {
            all = false;
            return;
          }
          e += hit.crossings > 1;
          sl += hit.crossings == 0;
          const auto& t = mapped[static_cast<std::size_t>(hit.triangle)];
          V3 p{0.0, 0.0, 0.0}, nor{0.0, 0.0, 0.0};
          for (int k = 0; k < 3; ++k)
            for (std::size_t a = 0; a < 3; ++a) {
              p[a] += hit.weight[k] * unit[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])][a];
              nor[a] += hit.weight[k] * normals[static_cast<std::size_t>(t[static_cast<std::size_t>(k)])][a];
            }
          double len = length(nor);
          if (!(len > 0.0)) {
            nor = cross(sub(unit[static_cast<std::size_t>(t[1])], unit[static_cast<std::size_t>(t[0])]),
                        sub(unit[static_cast<std::size_t>(t[2])], unit[static_cast<std::size_t>(t[0])]));
            len = length(nor);
          }
          Sample& smp = (*out)[i];
          for (std::size_t a = 0; a < 3; ++a) {
            smp.p[a] = static_cast<float>(static_cast<double>(kTurntableCentre[a]) + p[a] * to_model);
            smp.n[a] = static_cast<float>(len > 0.0 ? nor[a] / len : d[a]);
          }
        }
        edges += e;
        slipped += sl;
      };
      const std::size_t chunk = (directions.size() + threads - 1) / threads;
      run_on_threads(threads, [&](unsigned w) {
        run(std::min(directions.size(), w * chunk), std::min(directions.size(), (w + 1) * chunk));
      });
      *edge_rays = edges;
      *slipped_rays = slipped;
      return all.load();
    };
    auto to_samples = [&](const Directions& set, const std::vector<Sample>& cast) {
      Samples out;
      for (std::size_t i = 0; i < set.keys.size(); ++i) out.emplace(set.keys[i], cast[i]);
      return out;
    };
    auto fill_samples = [&](const CubeSphereLayout& c, const SampleLayout& l, const Samples& taken,
                            AGIM& into, const std::vector<int>* levels) {
      fill_layout_model(
          c, l, into,
          [&](const LatticePoint& lp, const double*, Point& P, Point& Q) {
            const Sample& smp = taken.at({lp.v[0], lp.v[1], lp.v[2]});
            P.x = smp.p[0];
            P.y = smp.p[1];
            P.z = smp.p[2];
            Q.x = smp.n[0];
            Q.y = smp.n[1];
            Q.z = smp.n[2];
          },
          levels);
    };
    // A map measured: its samples at the storage level against the mesh as it maps it (or the
    // whole mesh).
    struct Measured {
      bool ok = false;
      std::string problem;
      std::vector<Sample> cast;
      int edge_rays = 0;
      int slipped_rays = 0;
      MeshModelDistance distance;
      double score = std::numeric_limits<double>::infinity();
    };
    // Measures the map against the mesh as it maps it, with the model it samples on `set` (of
    // layout `l`) at that layout's storage level, on `threads` threads.
    auto measure_map = [&](SphereMap& map, const CubeSphereLayout& c, const SampleLayout& l,
                           const Directions& set, unsigned threads, bool against_whole, double spacing,
                           Measured& m) {
      std::vector<V3> sphere;
      std::vector<std::array<int, 3>> mapped;
      if (!map.result(&sphere, &mapped, &m.problem, unit.size())) return;
      orient_map_to_mesh(&sphere, mapped, unit);
      if (against_whole && !hold_landmarks(&sphere, mapped, &m.problem)) return;
      SphereRayLocator locator;
      locator.build(sphere, mapped);
      if (!cast_all(locator, mapped, set.d, threads, &m.cast, &m.edge_rays, &m.slipped_rays)) {
        m.problem = "a sample ray found no triangle of the spherical map";
        return;
      }
      AGIM trial;
      fill_samples(c, l, to_samples(set, m.cast), trial, nullptr);
      for (AGIM_element& e : trial.elements) {
        e.level = e.max_level;
        e.grid_size = grid_size_for_level(e.level);
      }
      if (!evaluate_mesh_model(soup, against_whole ? whole : mapped, frame, trial, &m.distance, &m.problem,
                               spacing, static_cast<int>(threads)))
        return;
      m.score = conversion_score(m.distance);
      m.ok = true;
    };

    const auto map_start = std::chrono::steady_clock::now();
    // The threads the conversion may keep busy at once.
    const unsigned cores = thread_count(options.threads, 1024);
    // A map made before, taken as it is (it holds the landmarks already), or the one this
    // conversion makes, left for a later one.
    MeshSphereMap* const memo = uniform ? nullptr : options.sphere_map;
    const bool reuse = memo && !memo->empty();
    constexpr int kTries = static_cast<int>(std::size(kMapTries));
    SphereMapHierarchy hierarchy;
    // Only the best map so far is kept (ties to the earlier try, so the choice does not depend
    // on which thread finished first): at most one map a core, the kept one and one finished
    // ahead of the last tries (below) are alive.
    std::unique_ptr<SphereMap> kept;
    int best = -1;
    Measured chosen;
    if (!reuse) {
      if (!hierarchy.build(unit, triangles, &problem, 4 * kTriedVertices)) {
        if (error) *error = name + ": " + problem;
        return false;
      }
      if (!report(0.15)) return false;
      // The tries run side by side, one a thread, on the coarse levels: each maps the mesh
      // simplified to kTriedVertices, samples it and measures it against that simplified mesh
      // (with the threads left over, when there are more than tries).
      std::vector<Measured> tried(static_cast<std::size_t>(kTries));
      bool cancelled = false;  // the caller asked to stop between two tries
      // A worker left without a try while others still run theirs takes the best map so far
      // on to the fine levels: when no later try beats it, that is the map the conversion
      // goes on with, finished already; when one does, the work is dropped. Either way the
      // result is the one the tries choose.
      struct Ahead {
        std::unique_ptr<SphereMap> map;
        int index = -1;  // the try it came from; -1 while no worker took one ahead
        bool ok = false;
        std::string problem;
        std::exception_ptr failure;
      } ahead;
      std::atomic<bool> drop_ahead{false};
      {
        std::mutex keep;
        std::atomic<int> next{0};
        int ended = 0;  // tries that have ended, well or not (under `keep`)
        const unsigned side_by_side = std::min(cores, static_cast<unsigned>(kTries));
        const unsigned each = std::max(1u, cores / side_by_side);
        // Maps and measures try i into m: the map when it could be measured.
        auto run_try = [&](int i, Measured& m) -> std::unique_ptr<SphereMap> {
          try {
            auto map = std::make_unique<SphereMap>(hierarchy, kMapTries[i]);
            if (!map->refine(kTriedVertices, &m.problem)) return nullptr;
            measure_map(*map, trial_cube, trial_layout, trial_directions, each, false, trial_spacing, m);
            m.cast.clear();
            m.cast.shrink_to_fit();
            if (m.ok) return map;
          } catch (const std::bad_alloc&) {
            m = Measured{};
            m.problem = "not enough memory to map the mesh";
          } catch (const std::exception& failure) {
            // A failed check deep in the geometry (a worker thread must not let it escape).
            m = Measured{};
            m.problem = std::string("the map could not be measured: ") + failure.what();
          }
          return nullptr;
        };
        auto work = [&](unsigned worker) {
          for (int i = next.fetch_add(1); i < kTries; i = next.fetch_add(1)) {
            // Progress is told between the caller's own tries; a stop leaves the tries not begun.
            if (worker == 0 && !report(0.15 + 0.55 * i / kTries)) {
              const std::lock_guard<std::mutex> lock(keep);
              cancelled = true;
              next = kTries;
              drop_ahead = true;  // and a map taken on ahead stops too
              break;
            }
            Measured& m = tried[static_cast<std::size_t>(i)];
            std::unique_ptr<SphereMap> map = run_try(i, m);
            const std::lock_guard<std::mutex> lock(keep);
            ++ended;
            if (!map) continue;
            const Measured* b = best < 0 ? nullptr : &tried[static_cast<std::size_t>(best)];
            if (!b || m.score < b->score || (m.score == b->score && i < best)) {
              best = i;
              kept = std::move(map);
              if (ahead.index >= 0) drop_ahead = true;  // beaten: its fine phase stops
            }
          }
          std::unique_ptr<SphereMap> map;
          {
            const std::lock_guard<std::mutex> lock(keep);
            if (cancelled || ended == kTries || ahead.index >= 0 || !kept) return;
            ahead.index = best;
            map = std::move(kept);
          }
          bool ok = false;
          std::string why;
          std::exception_ptr failure;
          try {
            ok = map->finish(&why, &drop_ahead);
          } catch (...) {
            failure = std::current_exception();
          }
          const std::lock_guard<std::mutex> lock(keep);
          ahead.map = std::move(map);
          ahead.ok = ok;
          ahead.problem = std::move(why);
          ahead.failure = failure;
        };
        run_on_threads(side_by_side, work);
      }
      if (cancelled) return false;
      if (best < 0) {
        if (error) *error = name + ": " + tried.front().problem;
        return false;
      }
      if (!report(0.7)) return false;
      // The one kept goes on to the fine levels alone, unless a worker took it on already.
      bool finished = false;
      if (ahead.index == best) {
        kept = std::move(ahead.map);
        if (ahead.failure) std::rethrow_exception(ahead.failure);
        finished = ahead.ok;
        problem = ahead.problem;
      } else {
        if (ahead.map) {
          // Beaten by a later try: dropped, and the memory its worker thread's heap holds
          // handed back before the kept map grows to the whole mesh.
          ahead.map.reset();
#if defined(__GLIBC__)
          malloc_trim(0);
#endif
        }
        finished = kept->finish(&problem);
      }
      if (!finished) {
        if (error) *error = name + ": " + problem;
        return false;
      }
      if (!report(0.85)) return false;
    }
    if (uniform) {
      measure_map(*kept, cube, layout, directions, cores, true, kMeasureSpacing, chosen);
      if (!chosen.ok) {
        if (error) *error = name + ": " + chosen.problem;
        return false;
      }
      samples = to_samples(directions, chosen.cast);
    } else {
      std::vector<V3> sphere;
      std::vector<std::array<int, 3>> mapped;
      if (reuse) {
        sphere = memo->sphere;
        mapped = memo->triangles;
        stats->landmarks = memo->landmarks;
      } else {
        if (!kept->result(&sphere, &mapped, &problem, unit.size())) {
          if (error) *error = name + ": " + problem;
          return false;
        }
        orient_map_to_mesh(&sphere, mapped, unit);
        if (!hold_landmarks(&sphere, mapped, &problem)) {
          if (error) *error = name + ": " + problem;
          return false;
        }
        if (memo) {
          memo->sphere = sphere;
          memo->triangles = mapped;
          memo->map = kept->stats();
          memo->map_choice = best;
          memo->landmarks = stats->landmarks;
          memo->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - map_start).count();
        }
      }
      SphereRayLocator locator;
      locator.build(sphere, mapped);
      // Samples cast so far, by lattice point of the layout (the cap's lattice).
      std::vector<int> levels = options.storage_levels;
      auto cast_keys = [&](const std::vector<std::array<int32_t, 3>>& wanted) {
        Directions fresh;
        for (const auto& key : wanted) {
          if (samples.count(key)) continue;
          double d[3];
          cube.direction(LatticePoint{{key[0], key[1], key[2]}}, d);
          fresh.keys.push_back(key);
          fresh.d.push_back({d[0], d[1], d[2]});
        }
        std::vector<Sample> cast;
        int e = 0, sl = 0;
        if (!cast_all(locator, mapped, fresh.d, cores, &cast, &e, &sl)) return false;
        chosen.edge_rays += e;
        chosen.slipped_rays += sl;
        for (std::size_t i = 0; i < fresh.keys.size(); ++i) samples.emplace(fresh.keys[i], cast[i]);
        return true;
      };
      // The lattice points of patch id stored at `level`.
      auto patch_keys = [&](int id, int level, std::vector<std::array<int32_t, 3>>* out) {
        const int side = grid_size_for_level(level);
        const int step = stride_for_levels(layout.storage_level, level);
        for (int r = 0; r < side; ++r)
          for (int c = 0; c < side; ++c) {
            const LatticePoint lp = cube.lattice_point(id, r * step, c * step);
            out->push_back({lp.v[0], lp.v[1], lp.v[2]});
          }
      };
      if (levels.empty()) {
        levels = choose_storage_levels(
            cube, layout, mapped, unit, sphere, to_model, options, patch_keys, cast_keys,
            [&](const std::array<int32_t, 3>& key) -> const Sample& { return samples.at(key); });
      }
      std::vector<std::array<int32_t, 3>> all;
      for (int id = 0; id < count; ++id) patch_keys(id, levels[static_cast<std::size_t>(id)], &all);
      if (!cast_keys(all)) {
        if (error) *error = name + ": a sample ray found no triangle of the spherical map";
        return false;
      }
      fill_samples(cube, layout, samples, model, &levels);
      // Measured at the levels the model is drawn at (chosen by error), not at the storage
      // levels: a model of millions of samples would take longer to measure than to make.
      if (options.levels_by_error) choose_levels_by_error(model, options.max_error);
      const bool measured = evaluate_mesh_model(soup, whole, frame, model, &chosen.distance, &problem,
                                                kMeasureSpacing, options.threads);
      if (!measured) {
        if (error) *error = name + ": " + problem;
        return false;
      }
    }
    stats->seconds_map = std::chrono::duration<double>(std::chrono::steady_clock::now() - map_start).count();
    stats->map = reuse ? memo->map : kept->stats();
    stats->edge_rays = chosen.edge_rays;
    stats->slipped_rays = chosen.slipped_rays;
    stats->map_tries = kTries;
    stats->map_choice = reuse ? memo->map_choice : best;
    if (reuse) stats->seconds_map += memo->seconds;
    stats->distance = chosen.distance;
    stats->distance_at_model_levels = !uniform;
  }
  if (options.sampling == MeshSampling::Radial ||
      (options.storage_levels.empty() && !options.storage_by_error))
    fill_from(samples, model);
  if (options.levels_by_error) choose_levels_by_error(model, options.max_error);
  stats->vertices = stats->map.vertices;
  stats->triangles = static_cast<int>(triangles.size());
  stats->rays = static_cast<int>(samples.size());
  stats->scale = kMeshBoundingRadius / frame.radius;
  stats->triangles = static_cast<int>(triangles.size());
  stats->seconds_total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (options.progress) options.progress(1.0);
  return true;
}

}  // namespace

bool Can_Store_By_Error(const MeshConversionOptions& options) {
  return options.sampling == MeshSampling::Spherical && options.max_error > 0.0;
}

MeshConversionOptions Store_By_Error(MeshConversionOptions options) {
  options.storage_by_error = true;
  options.max_samples = kMaxLayoutSamples;
  return options;
}

bool make_mesh_model(const TriangleSoup& soup, const SampleLayout& layout, const char* source_name,
                     AGIM& model, std::string* error, MeshConversionStats* stats,
                     const MeshConversionOptions& options) {
  try {
    return convert_mesh(soup, layout, source_name, model, error, stats, options);
  } catch (const std::bad_alloc&) {
    // Anywhere in the conversion (the simplification, the maps, the samples, the measurement):
    // one error, and the model as empty as it started.
    model = AGIM{};
    if (error)
      *error = std::string(source_name ? source_name : "mesh") + ": not enough memory to convert the mesh (" +
               std::to_string(soup.triangles.size()) + " triangles)";
    return false;
  }
}

bool make_mesh_model_from_file(const char* filename, const SampleLayout& layout, AGIM& model,
                               std::string* error, MeshConversionStats* stats,
                               const MeshConversionOptions& options) {
  TriangleSoup soup;
  if (!read_triangle_mesh(filename, &soup, error)) return false;
  return make_mesh_model(soup, layout, filename, model, error, stats, options);
}

}  // namespace agim
