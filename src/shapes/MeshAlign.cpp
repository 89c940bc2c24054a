#include "shapes/MeshAlign.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

#include "model/Level.h"
#include "shapes/NearestTriangle.h"

namespace agim {

namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// A point set centred on its mean, its horizontal coordinates scaled to a root mean square
// distance of 1 from the vertical axis and its heights to a root mean square of 1. The two are
// scaled apart so that a tall shape and a long one compare by their outlines, not by how tall
// they are (an upright biped's raised head otherwise outweighs a quadruped's whole front); a
// turn about the vertical axis changes neither scale.
std::vector<V3> normalised_set(const std::vector<V3>& points) {
  std::vector<V3> out = points;
  if (out.empty()) return out;
  V3 mean{0.0, 0.0, 0.0};
  for (const V3& p : out) mean = add(mean, p);
  mean = scale(mean, 1.0 / static_cast<double>(out.size()));
  double horizontal = 0.0, vertical = 0.0;
  for (V3& p : out) {
    p = sub(p, mean);
    horizontal += p[0] * p[0] + p[1] * p[1];
    vertical += p[2] * p[2];
  }
  const double n = static_cast<double>(out.size());
  const double h = std::sqrt(horizontal / n), v = std::sqrt(vertical / n);
  const double sh = h > 0.0 ? 1.0 / h : 1.0, sv = v > 0.0 ? 1.0 / v : 1.0;
  for (V3& p : out) p = {p[0] * sh, p[1] * sh, p[2] * sv};
  return out;
}

V3 turned(const V3& p, double c, double s) { return {c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]}; }

// For each point of `from`, the index of the nearest point of `to` and the distance to it: each
// point of `to` a triangle with its three corners on it in the nearest-triangle grid, which
// gives the same distance as comparing with every point.
void nearest(const std::vector<V3>& from, const std::vector<V3>& to, std::vector<int>* index,
             std::vector<double>* distance) {
  index->assign(from.size(), 0);
  distance->assign(from.size(), std::numeric_limits<double>::infinity());
  if (to.empty()) return;
  std::vector<NearestTriangle::Triangle> points;
  points.reserve(to.size());
  for (const V3& p : to) points.push_back({p, p, p});
  const NearestTriangle grid(std::move(points));
  NearestTriangle::Search search(grid);
  for (std::size_t i = 0; i < from.size(); ++i) {
    const NearestTriangle::Hit hit = grid.nearest(from[i], search);
    (*index)[i] = static_cast<int>(hit.triangle);
    (*distance)[i] = std::sqrt(hit.squared);
  }
}

// Symmetric mean closest-point distance between two normalised sets, `moving` turned first.
double symmetric_distance(const std::vector<V3>& reference, const std::vector<V3>& moving, double degrees,
                          std::vector<V3>* scratch) {
  const double c = std::cos(degrees / kDegrees), s = std::sin(degrees / kDegrees);
  scratch->resize(moving.size());
  for (std::size_t i = 0; i < moving.size(); ++i) (*scratch)[i] = turned(moving[i], c, s);
  std::vector<int> index;
  std::vector<double> a, b;
  nearest(*scratch, reference, &index, &a);
  nearest(reference, *scratch, &index, &b);
  double sa = 0.0, sb = 0.0;
  for (double d : a) sa += d;
  for (double d : b) sb += d;
  return 0.5 * (sa / static_cast<double>(a.size()) + sb / static_cast<double>(b.size()));
}

// Closest-point iterations from `degrees`, restricted to turns about +z: each pairs every point
// with its nearest in the other set (both ways) and takes the turn that best lays the pairs
// on each other.
double refine_turn(const std::vector<V3>& reference, const std::vector<V3>& moving, double degrees) {
  std::vector<V3> cur(moving.size());
  std::vector<int> to_ref, to_moving;
  std::vector<double> unused;
  for (int iteration = 0; iteration < 30; ++iteration) {
    const double c = std::cos(degrees / kDegrees), s = std::sin(degrees / kDegrees);
    for (std::size_t i = 0; i < moving.size(); ++i) cur[i] = turned(moving[i], c, s);
    nearest(cur, reference, &to_ref, &unused);
    nearest(reference, cur, &to_moving, &unused);
    // The turn of the unturned points onto their partners: atan2 of the summed cross and dot
    // products in the horizontal plane.
    double cr = 0.0, dt = 0.0;
    auto pair = [&](const V3& m, const V3& r) {
      cr += m[0] * r[1] - m[1] * r[0];
      dt += m[0] * r[0] + m[1] * r[1];
    };
    for (std::size_t i = 0; i < moving.size(); ++i)
      pair(moving[i], reference[static_cast<std::size_t>(to_ref[i])]);
    for (std::size_t j = 0; j < reference.size(); ++j)
      pair(moving[static_cast<std::size_t>(to_moving[j])], reference[j]);
    const double next = std::atan2(cr, dt) * kDegrees;
    double step = std::remainder(next - degrees, 360.0);
    degrees += step;
    if (std::fabs(step) < 1e-3) break;
  }
  return std::remainder(degrees, 360.0);
}

// A model's patches at their current levels as triangles, each cell split in two (patches
// whose grids do not hold their level are left out).
TriangleSoup model_surface(const AGIM& model) {
  TriangleSoup soup;
  for (const AGIM_element& e : model.elements) {
    const int n = e.position_grid.size();
    if (n < 2 || e.level < 1 || e.level > e.max_level) continue;
    const int side = grid_size_for_level(e.level);
    const int step = stride_for_levels(e.max_level, e.level);
    if ((side - 1) * step > n - 1) continue;
    const int first = static_cast<int>(soup.vertices.size());
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        const Point& p = e.position_grid[r * step][c * step];
        soup.vertices.push_back({p.x, p.y, p.z});
      }
    for (int r = 0; r + 1 < side; ++r)
      for (int c = 0; c + 1 < side; ++c) {
        const int a = first + r * side + c, b = a + side;
        soup.triangles.push_back({a, b, b + 1});
        soup.triangles.push_back({a, b + 1, a + 1});
      }
  }
  return soup;
}

}  // namespace

V3 mirrored_point(const V3& p, UpAxis up) {
  // A horizontal coordinate of the mesh: x unless x is up.
  const std::size_t axis = up == UpAxis::X ? 1 : 0;
  V3 out = p;
  out[axis] = -out[axis];
  return out;
}

TriangleSoup mirrored_mesh(const TriangleSoup& soup, UpAxis up) {
  TriangleSoup out = soup;
  for (auto& v : out.vertices) v = mirrored_point(v, up);
  for (auto& t : out.triangles) std::swap(t[1], t[2]);
  return out;
}

void turn_frame(MeshFrame* frame, double degrees) {
  if (degrees == 0.0) return;
  const double c = std::cos(degrees / kDegrees), s = std::sin(degrees / kDegrees);
  const auto r = frame->rotation;
  for (std::size_t j = 0; j < 3; ++j) {
    frame->rotation[0][j] = c * r[0][j] - s * r[1][j];
    frame->rotation[1][j] = s * r[0][j] + c * r[1][j];
  }
}

std::vector<V3> surface_points(const std::vector<V3>& vertices,
                               const std::vector<std::array<int, 3>>& triangles, int count) {
  std::vector<V3> out;
  if (triangles.empty() || count <= 0) return out;
  std::vector<double> cumulative(triangles.size());
  double total = 0.0;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const V3& a = vertices[static_cast<std::size_t>(triangles[t][0])];
    const V3& b = vertices[static_cast<std::size_t>(triangles[t][1])];
    const V3& c = vertices[static_cast<std::size_t>(triangles[t][2])];
    total += 0.5 * length(cross(sub(b, a), sub(c, a)));
    cumulative[t] = total;
  }
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Even steps through the area, and a low-discrepancy place inside each triangle.
    const double at = (i + 0.5) / count * total;
    std::size_t t = static_cast<std::size_t>(std::lower_bound(cumulative.begin(), cumulative.end(), at) -
                                             cumulative.begin());
    t = std::min(t, triangles.size() - 1);
    const double u = std::fmod(0.5 + i * 0.7548776662466927, 1.0);
    const double v = std::fmod(0.5 + i * 0.5698402909980532, 1.0);
    const double su = std::sqrt(u);
    const double wa = 1.0 - su, wb = su * (1.0 - v), wc = su * v;
    const V3& a = vertices[static_cast<std::size_t>(triangles[t][0])];
    const V3& b = vertices[static_cast<std::size_t>(triangles[t][1])];
    const V3& c = vertices[static_cast<std::size_t>(triangles[t][2])];
    out.push_back({wa * a[0] + wb * b[0] + wc * c[0], wa * a[1] + wb * b[1] + wc * c[1],
                   wa * a[2] + wb * b[2] + wc * c[2]});
  }
  return out;
}

bool placed_mesh_frame(const TriangleSoup& mesh, UpAxis up, double degrees, MeshFrame* frame,
                       std::vector<std::array<int, 3>>* triangles, std::string* error) {
  if (!check_sphere_topology(mesh, triangles, error)) return false;
  *frame = mesh_frame(mesh, *triangles, up);
  turn_frame(frame, degrees);
  return true;
}

bool placed_mesh_points(const TriangleSoup& soup, UpAxis up, const MeshTurn& turn, std::vector<V3>* points,
                        std::string* error, int count) {
  const TriangleSoup mirrored = turn.mirror ? mirrored_mesh(soup, up) : TriangleSoup{};
  const TriangleSoup& mesh = turn.mirror ? mirrored : soup;
  std::vector<std::array<int, 3>> triangles;
  MeshFrame frame;
  if (!placed_mesh_frame(mesh, up, turn.degrees, &frame, &triangles, error)) return false;
  std::vector<V3> placed(mesh.vertices.size());
  for (std::size_t i = 0; i < placed.size(); ++i) placed[i] = frame.model(mesh.vertices[i]);
  *points = surface_points(placed, triangles, count);
  return true;
}

std::vector<V3> model_surface_points(const AGIM& model, int count) {
  const TriangleSoup soup = model_surface(model);
  return surface_points(soup.vertices, soup.triangles, count);
}

double shape_distance(const std::vector<V3>& reference, const std::vector<V3>& moving, double degrees) {
  if (reference.empty() || moving.empty()) return 0.0;
  std::vector<V3> scratch;
  return symmetric_distance(normalised_set(reference), normalised_set(moving), degrees, &scratch);
}

TurnChoice choose_turn(const std::vector<V3>& reference, const std::vector<V3>& moving) {
  TurnChoice choice;
  if (reference.empty() || moving.empty()) return choice;
  const std::vector<V3> ref = normalised_set(reference), mov = normalised_set(moving);
  std::vector<V3> scratch;
  constexpr int kCandidates = 36;
  std::vector<std::pair<double, double>> tried;  // (distance, degrees)
  for (int k = 0; k < kCandidates; ++k) {
    const double degrees = std::remainder(k * (360.0 / kCandidates), 360.0);
    tried.push_back({symmetric_distance(ref, mov, degrees, &scratch), degrees});
  }
  choice.distance_unturned = tried.front().first;
  std::stable_sort(tried.begin(), tried.end());
  choice.distance = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < 3 && k < tried.size(); ++k) {
    const double degrees = refine_turn(ref, mov, tried[k].second);
    const double d = symmetric_distance(ref, mov, degrees, &scratch);
    // The candidate itself stays when the iterations wander off it.
    const double best_here = d <= tried[k].first ? degrees : tried[k].second;
    const double d_here = std::min(d, tried[k].first);
    if (d_here < choice.distance) {
      choice.distance = d_here;
      choice.degrees = best_here;
    }
  }
  if (std::fabs(choice.degrees) < 1e-9) choice.degrees = 0.0;
  return choice;
}

double model_facing_degrees(const AGIM& model) {
  const TriangleSoup soup = model_surface(model);
  if (soup.triangles.empty()) return std::numeric_limits<double>::quiet_NaN();
  const MeshFrame frame = mesh_frame(soup, soup.triangles, UpAxis::Z);
  return std::atan2(frame.rotation[0][1], frame.rotation[0][0]) * kDegrees;
}

std::string model_facing_line(const AGIM& model) {
  const double facing = model_facing_degrees(model);
  if (facing != facing) return {};
  char line[160];
  std::snprintf(line, sizeof line,
                "  facing:         %.1f degrees from +x about +z (its long horizontal axis, heavier end)\n",
                facing);
  return line;
}

}  // namespace agim
