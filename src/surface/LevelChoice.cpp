#include "surface/LevelChoice.h"

#include <algorithm>
#include <cmath>

#include "model/DrawableLevels.h"
#include "model/Level.h"

namespace agim {
namespace {

// Row r of a column-major 4x4 matrix times (x, y, z, w).
inline double row_dot(const double* m, int r, double x, double y, double z, double w) {
  return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] * w;
}

// The view's planes (inward normals, model space) and its eye, once per choice.
struct Frustum {
  double plane[6][4];
  double plane_length[6];
  bool perspective = true;
  double eye[3] = {0, 0, 0};      // model space, perspective
  double forward[3] = {0, 0, 1};  // model space, direction of view (orthographic)
  double scale = 1.0;             // length in eye space of a unit model length (largest)
  double pixels = 1.0;            // pixels per eye-space unit at depth 1 (or in all, orthographic)
  double near_depth = 1e-6;
};

Frustum frustum_of(const LevelView& v) {
  Frustum f;
  // Clip = P MV; its rows combine into the six planes.
  double clip[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += v.projection[k * 4 + r] * v.model_view[c * 4 + k];
      clip[c * 4 + r] = sum;
    }
  auto row = [&](int r, int a) { return clip[a * 4 + r]; };
  for (int i = 0; i < 6; ++i) {
    const int axis = i / 2;
    const double sign = i % 2 == 0 ? 1.0 : -1.0;
    for (int a = 0; a < 4; ++a) f.plane[i][a] = row(3, a) + sign * row(axis, a);
    f.plane_length[i] = std::sqrt(f.plane[i][0] * f.plane[i][0] + f.plane[i][1] * f.plane[i][1] +
                                  f.plane[i][2] * f.plane[i][2]);
  }
  const double* m = v.model_view;
  f.scale = 0.0;
  for (int c = 0; c < 3; ++c)
    f.scale = std::max(
        f.scale, std::sqrt(m[c * 4] * m[c * 4] + m[c * 4 + 1] * m[c * 4 + 1] + m[c * 4 + 2] * m[c * 4 + 2]));
  // The eye in model space: the model-view is a rotation with a uniform scale and a shift, so
  // its inverse is its transpose over the scale squared.
  const double s2 = f.scale * f.scale > 0.0 ? f.scale * f.scale : 1.0;
  for (int a = 0; a < 3; ++a) {
    f.eye[a] = -(m[a * 4] * m[12] + m[a * 4 + 1] * m[13] + m[a * 4 + 2] * m[14]) / s2;
    f.forward[a] = -m[a * 4 + 2] / std::sqrt(s2);
  }
  const double* p = v.projection;
  f.perspective = p[11] != 0.0;
  f.pixels = std::max(std::fabs(p[0]) * v.width, std::fabs(p[5]) * v.height) * 0.5;
  if (f.perspective) f.near_depth = std::max(1e-9, p[10] != -1.0 ? p[14] / (p[10] - 1.0) : 1e-6);
  return f;
}

// Eye-space depth of a model-space point (distance in front of the eye).
inline double depth_of(const LevelView& v, const double* c) {
  return -row_dot(v.model_view, 2, c[0], c[1], c[2], 1.0);
}

}  // namespace

int Coarsest_Level(int max_level) { return Coarsest_Drawn_Level(max_level); }

void LevelChooser::Set_Models(const std::vector<PatchMetrics>* const* tables, const std::uint64_t* serials,
                              int count) {
  bool same = static_cast<int>(serials_.size()) == count;
  for (int i = 0; same && i < count; ++i) same = serials_[static_cast<std::size_t>(i)] == serials[i];
  if (same && !combined_.empty()) return;
  serials_.assign(serials, serials + count);
  std::size_t patches = 0;
  for (int i = 0; i < count; ++i) patches = std::max(patches, tables[i]->size());
  combined_.assign(patches, PatchMetrics{});
  const PatchMetrics* parts[8];
  for (std::size_t k = 0; k < patches; ++k) {
    int n = 0;
    for (int i = 0; i < count && n < 8; ++i)
      if (k < tables[i]->size()) parts[n++] = &(*tables[i])[k];
    combined_[k] = Combine_Metrics(parts, n);
  }
}

void LevelChooser::Choose(const SurfaceLayout& layout, const LevelView& view,
                          const LevelChoiceSettings& settings, std::vector<int>& levels) {
  const int count = layout.Patch_Count();
  levels.resize(static_cast<std::size_t>(count));
  pixels_per_unit_.resize(static_cast<std::size_t>(count));
  stats_ = LevelChoiceStats{};
  const Frustum f = frustum_of(view);
  const double threshold = settings.pixel_error > 0.0 ? settings.pixel_error : 1.0;
  constexpr double kHalfPi = 1.5707963267948966;

  for (int k = 0; k < count; ++k) {
    const SurfaceLayout::Patch& p = layout.patch(k);
    int& level = levels[static_cast<std::size_t>(k)];
    double& per_unit = pixels_per_unit_[static_cast<std::size_t>(k)];
    const int coarsest = Coarsest_Level(p.max_level);
    level = p.max_level;
    per_unit = 0.0;  // not counted in the error left in view
    if (static_cast<std::size_t>(k) >= combined_.size() || !combined_[static_cast<std::size_t>(k)].measured)
      continue;  // unmeasured: drawn at its storage level
    const PatchMetrics& m = combined_[static_cast<std::size_t>(k)];
    const double c[3] = {m.centre[0], m.centre[1], m.centre[2]};
    const double r = m.radius;
    // Outside the view: beyond one of the six planes.
    bool outside = false;
    for (int i = 0; i < 6 && !outside; ++i)
      outside = f.plane[i][0] * c[0] + f.plane[i][1] * c[1] + f.plane[i][2] * c[2] + f.plane[i][3] <
                -r * f.plane_length[i];
    if (outside) {
      level = coarsest;
      ++stats_.outside;
      continue;
    }
    // Facing away: every normal of the cone points away from every point of the sphere as seen
    // from the eye.
    if (m.half_angle < kHalfPi) {
      double to[3];
      double distance = 1.0;
      if (f.perspective) {
        for (int a = 0; a < 3; ++a) to[a] = c[a] - f.eye[a];
        distance = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
      } else {
        for (int a = 0; a < 3; ++a) to[a] = f.forward[a];
      }
      if (!f.perspective || distance > r) {
        const double spread = f.perspective ? std::asin(std::min(1.0, r / distance)) : 0.0;
        const double cos_axis =
            (to[0] * m.axis[0] + to[1] * m.axis[1] + to[2] * m.axis[2]) / (f.perspective ? distance : 1.0);
        const double angle = std::acos(std::clamp(cos_axis, -1.0, 1.0));
        if (angle + m.half_angle + spread < kHalfPi) {
          level = coarsest;
          ++stats_.facing_away;
          continue;
        }
      }
    }
    // Projected error: at the sphere's nearest depth (perspective), the same everywhere
    // (orthographic).
    per_unit = f.pixels * f.scale;
    if (f.perspective) per_unit /= std::max(depth_of(view, c) - r * f.scale, f.near_depth);
    int chosen = p.max_level;
    for (int l = coarsest; l < p.max_level && l < kMetricLevels; ++l)
      if (m.error[l] * per_unit <= threshold) {
        chosen = l;
        break;
      }
    level = chosen;
  }

  // Bounds: each patch's level within its storage, never finer than a neighbour's storage, and
  // neighbours at most max_gap levels apart (coarser patches are raised).
  stats_.raised = Bound_Drawable_Levels(
      count, [&](int k) { return layout.patch(k).max_level; },
      [&](int k, int s) { return layout.Neighbour(k, s); }, settings.max_gap, levels.data());

  // The largest projected error left on a patch in view.
  for (int k = 0; k < count && static_cast<std::size_t>(k) < combined_.size(); ++k) {
    const int level = levels[static_cast<std::size_t>(k)];
    if (level < 1 || level >= kMetricLevels) continue;
    const double error =
        combined_[static_cast<std::size_t>(k)].error[level] * pixels_per_unit_[static_cast<std::size_t>(k)];
    stats_.worst_error_pixels = std::max(stats_.worst_error_pixels, error);
  }
}

}  // namespace agim
