#include "model/PatchMetrics.h"

#include <algorithm>
#include <cmath>

#include "model/AGIM.h"
#include "model/Level.h"

namespace agim {
static_assert(kMetricLevels == kMaxStorageLevel + 1, "a metrics table covers every storage level");

namespace {

struct V3 {
  double x, y, z;
};
inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 mul(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 at(const PointGrid& g, int r, int c) {
  const Point& p = g[r][c];
  return {p.x, p.y, p.z};
}
inline bool finite(V3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// The largest distance of a stored sample from the triangles of `level`: each cell of the
// level split along its (i, j)-(i+1, j+1) diagonal, as the strips split it, and every stored
// sample inside it compared with the point of its triangle at the same place in the grid. The
// triangles of the storage level refine those of any coarser level, so this is also the
// largest distance between the two surfaces.
double level_error(const PointGrid& g, int max_level, int level) {
  const int s = stride_for_levels(max_level, level);
  const int cells = grid_size_for_level(level) - 1;
  const double inv = 1.0 / s;
  double worst = 0.0;
  for (int i = 0; i < cells; ++i)
    for (int j = 0; j < cells; ++j) {
      const int r0 = i * s, c0 = j * s;
      const V3 p00 = at(g, r0, c0), p10 = at(g, r0 + s, c0), p11 = at(g, r0 + s, c0 + s),
               p01 = at(g, r0, c0 + s);
      if (!finite(p00) || !finite(p10) || !finite(p11) || !finite(p01)) continue;
      const V3 down = sub(p10, p00), across_low = sub(p11, p10);   // triangle below the diagonal
      const V3 across = sub(p01, p00), down_high = sub(p11, p01);  // triangle above it
      for (int a = 0; a <= s; ++a)
        for (int b = 0; b <= s; ++b) {
          const V3 sample = at(g, r0 + a, c0 + b);
          if (!finite(sample)) continue;
          const double u = a * inv, v = b * inv;
          const V3 surface = u >= v ? add(p00, add(mul(down, u), mul(across_low, v)))
                                    : add(p00, add(mul(across, v), mul(down_high, u)));
          worst = std::max(worst, length(sub(sample, surface)));
        }
    }
  return worst;
}

}  // namespace

std::vector<PatchMetrics> Measure_Patches(const AGIM& model) {
  const int count = std::max(0, std::min(model.element_count, static_cast<int>(model.elements.size())));
  std::vector<PatchMetrics> out(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    PatchMetrics& m = out[static_cast<std::size_t>(k)];
    if (e.max_level < 1 || e.max_level > kMaxStorageLevel) continue;
    const int n = grid_size_for_level(e.max_level);
    if (e.position_grid.size() != n || e.normal_grid.size() != n) continue;
    // The sphere: the box's centre and the farthest sample from it.
    V3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    V3 normal_sum{0, 0, 0};
    const Point* p = e.position_grid.data();
    const Point* q = e.normal_grid.data();
    const std::size_t samples = e.position_grid.sample_count();
    for (std::size_t i = 0; i < samples; ++i) {
      const V3 v{p[i].x, p[i].y, p[i].z};
      if (finite(v)) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
      const V3 w{q[i].x, q[i].y, q[i].z};
      const double len = length(w);
      if (finite(w) && len > 0.0) normal_sum = add(normal_sum, mul(w, 1.0 / len));
    }
    if (!(lo.x <= hi.x)) continue;
    const V3 centre = mul(add(lo, hi), 0.5);
    double radius = 0.0;
    for (std::size_t i = 0; i < samples; ++i) {
      const V3 v{p[i].x, p[i].y, p[i].z};
      if (finite(v)) radius = std::max(radius, length(sub(v, centre)));
    }
    m.centre[0] = static_cast<float>(centre.x);
    m.centre[1] = static_cast<float>(centre.y);
    m.centre[2] = static_cast<float>(centre.z);
    // Rounded up, so the float sphere still holds every sample.
    m.radius = static_cast<float>(radius * (1.0 + 1e-6) + 1e-7);
    // The cone: the mean direction and the widest angle from it.
    const double sum_len = length(normal_sum);
    if (sum_len > 1e-9 * static_cast<double>(samples)) {
      const V3 axis = mul(normal_sum, 1.0 / sum_len);
      double min_cos = 1.0;
      for (std::size_t i = 0; i < samples; ++i) {
        const V3 w{q[i].x, q[i].y, q[i].z};
        const double len = length(w);
        if (finite(w) && len > 0.0) min_cos = std::min(min_cos, dot(w, axis) / len);
      }
      m.axis[0] = static_cast<float>(axis.x);
      m.axis[1] = static_cast<float>(axis.y);
      m.axis[2] = static_cast<float>(axis.z);
      m.half_angle = static_cast<float>(std::acos(std::clamp(min_cos, -1.0, 1.0)) + 1e-4);
    }
    // Errors from the storage level down, never smaller than a finer level's.
    double error = 0.0;
    for (int level = e.max_level - 1; level >= 1; --level) {
      error = std::max(error, level_error(e.position_grid, e.max_level, level));
      m.error[level] = static_cast<float>(error * (1.0 + 1e-6));
    }
    m.measured = true;
  }
  return out;
}

PatchMetrics Combine_Metrics(const PatchMetrics* const* metrics, int count) {
  if (count <= 0) return PatchMetrics{};
  if (count == 1) return *metrics[0];
  PatchMetrics out;
  out.measured = true;
  // The sphere: grown from the first to hold each of the others.
  V3 centre{metrics[0]->centre[0], metrics[0]->centre[1], metrics[0]->centre[2]};
  double radius = metrics[0]->radius;
  for (int i = 1; i < count; ++i) {
    const PatchMetrics& m = *metrics[i];
    const V3 c{m.centre[0], m.centre[1], m.centre[2]};
    const double d = length(sub(c, centre));
    if (d + m.radius <= radius) continue;
    if (d + radius <= m.radius) {
      centre = c;
      radius = m.radius;
      continue;
    }
    const double grown = (d + radius + m.radius) * 0.5;
    centre = add(centre, mul(sub(c, centre), (grown - radius) / d));
    radius = grown;
  }
  // The cone: around the mean of the axes, wide enough for every cone.
  V3 axis{0, 0, 0};
  bool any_wide = false;
  for (int i = 0; i < count; ++i) {
    const PatchMetrics& m = *metrics[i];
    axis = add(axis, V3{m.axis[0], m.axis[1], m.axis[2]});
    any_wide = any_wide || m.half_angle >= 3.14159f || !m.measured;
  }
  const double axis_len = length(axis);
  double half = 3.1415927;
  if (!any_wide && axis_len > 1e-9) {
    axis = mul(axis, 1.0 / axis_len);
    half = 0.0;
    for (int i = 0; i < count; ++i) {
      const PatchMetrics& m = *metrics[i];
      const double c = std::clamp(dot(axis, V3{m.axis[0], m.axis[1], m.axis[2]}), -1.0, 1.0);
      half = std::max(half, std::acos(c) + m.half_angle);
    }
    half = std::min(half, 3.1415927);
  }
  out.centre[0] = static_cast<float>(centre.x);
  out.centre[1] = static_cast<float>(centre.y);
  out.centre[2] = static_cast<float>(centre.z);
  out.radius = static_cast<float>(radius * (1.0 + 1e-6) + 1e-7);
  out.axis[0] = static_cast<float>(axis_len > 1e-9 ? axis.x : 0.0);
  out.axis[1] = static_cast<float>(axis_len > 1e-9 ? axis.y : 0.0);
  out.axis[2] = static_cast<float>(axis_len > 1e-9 ? axis.z : 1.0);
  out.half_angle = static_cast<float>(half);
  for (int l = 0; l < kMetricLevels; ++l)
    for (int i = 0; i < count; ++i) out.error[l] = std::max(out.error[l], metrics[i]->error[l]);
  for (int i = 0; i < count; ++i) out.measured = out.measured && metrics[i]->measured;
  return out;
}

}  // namespace agim
