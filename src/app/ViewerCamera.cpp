/*
 * Moves a look-at camera. Each navigation step changes position, target or up. Slide, Track, Zoom
 * and Frame_Sphere then call Clamp, which pulls the target to within 2 scene radii of scene_centre
 * and the eye distance into 0.05 to 50 radii. Frame_Sphere sets scene_centre and scene_radius;
 * Clamp, Track and the clipping planes scale by them. Orbit only rotates about the target, so the
 * distance is kept and no Clamp is needed.
 */
#include "app/ViewerCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Brelix {
namespace {

// Rotates v about the unit axis by `angle` radians (Rodrigues).
Vec3d rotate(const Vec3d& v, const Vec3d& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Here `%` is the cross product and `|` the dot product; `axis` must be unit length or the
  // result is scaled wrongly.
  return v * c + (axis % v) * s + axis * ((axis | v) * (1.0 - c));
}

bool finite(const Vec3d& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// These are scaled by scene_radius: with radius 2, the distance stays within 0.1 to 100 and the
// target stays within 4 of the centre.
constexpr double kMinDistance = 0.05;     // times the scene radius
constexpr double kMaxDistance = 50.0;     // times the scene radius
constexpr double kMaxTargetOffset = 2.0;  // times the scene radius, from the scene centre

}  // namespace

double ViewerCamera::Distance() const { return (position - target).norm(); }

double ViewerCamera::Near_Plane() const {
  // Distance 10, radius 1 gives 6. Distance 3 gives max(-1, 0.03) = 0.03, so the plane stays
  // positive.
  return std::max(Distance() - 4.0 * scene_radius, Distance() * 0.01);
}

double ViewerCamera::Far_Plane() const { return Distance() + 4.0 * scene_radius; }

bool ViewerCamera::Is_Valid() const {
  if (!finite(position) || !finite(target) || !finite(up) || !std::isfinite(fov_deg)) return false;
  if (!(fov_deg > 0.0 && fov_deg < 180.0)) return false;
  const Vec3d view = target - position;
  if (view.norm() <= 0.0 || up.norm() <= 0.0) return false;
  // The tolerance is relative to both lengths, so rejecting an up along the view does not depend
  // on the scene's scale.
  return (view % up).norm() > 1e-9 * view.norm() * up.norm();
}

void ViewerCamera::Frame(const Vec3d& lo, const Vec3d& hi, double margin) {
  // For lo (0,0,0) and hi (2,2,1), the centre is (1,1,0.5) and the radius is 1.5 plus margin.
  Frame_Sphere((lo + hi) * 0.5, (hi - lo).norm() * 0.5 + margin);
}

void ViewerCamera::Frame_Sphere(const Vec3d& centre, double radius) {
  scene_centre = centre;
  // A non-finite radius falls back to 1, and a tiny one is floored at 1e-6, so Clamp's ranges stay
  // positive.
  scene_radius = std::isfinite(radius) ? std::max(radius, 1e-6) : 1.0;
  Vec3d dir = position - target;
  if (dir.norm() <= 0.0) dir = Vec3d(0.0, -0.87, 0.5);
  dir.normalize();
  const double half = fov_deg * std::numbers::pi / 360.0;
  // For fov 45, half is 22.5° with a sine of about 0.383, so radius 1 gives about 2.74.
  const double distance = scene_radius / std::sin(half) * 1.05;
  target = scene_centre;
  position = target + dir * distance;
  Clamp();
}

void ViewerCamera::Orbit(double dx_px, double dy_px, double height_px) {
  if (height_px <= 0.0) return;
  const double per_px = std::numbers::pi / height_px;
  Vec3d up_axis = up;
  up_axis.normalize();
  Vec3d offset = position - target;
  // Turn about the up axis for horizontal motion, about the right axis for vertical motion.
  offset = rotate(offset, up_axis, -dx_px * per_px);
  // `right` is taken from the view before the yaw and then given the same yaw, so it matches the
  // new offset.
  Vec3d right = (target - position) % up_axis;
  right = rotate(right, up_axis, -dx_px * per_px);
  // When the view lies along up, this returns before writing, which discards the horizontal turn
  // as well.
  if (right.norm() <= 0.0) return;
  right.normalize();
  offset = rotate(offset, right, -dy_px * per_px);
  // Pitching up together with the offset lets the eye pass over the pole without flipping.
  const Vec3d new_up = rotate(up_axis, right, -dy_px * per_px);
  position = target + offset;
  up = new_up;
}

void ViewerCamera::Slide(double dx_px, double dy_px, double height_px) {
  if (height_px <= 0.0) return;
  Vec3d forward = target - position;
  const double distance = forward.norm();
  if (distance <= 0.0) return;
  forward /= distance;
  Vec3d right = forward % up;
  if (right.norm() <= 0.0) return;
  right.normalize();
  const Vec3d true_up = right % forward;
  // One pixel moves by the extent of one pixel at the target's depth.
  const double per_px = 2.0 * distance * std::tan(fov_deg * std::numbers::pi / 360.0) / height_px;
  const Vec3d shift = right * (-dx_px * per_px) + true_up * (dy_px * per_px);
  position += shift;
  target += shift;
  Clamp();
}

void ViewerCamera::Track(double dy_px, double height_px) {
  if (height_px <= 0.0) return;
  Vec3d forward = target - position;
  if (forward.norm() <= 0.0) return;
  forward.normalize();
  // A drag across the full height moves 2 scene radii; dragging down (dy > 0) moves back.
  const Vec3d shift = forward * (-dy_px / height_px * 2.0 * scene_radius);
  position += shift;
  target += shift;
  Clamp();
}

void ViewerCamera::Zoom(double steps) {
  Vec3d offset = position - target;
  const double distance = offset.norm();
  if (distance <= 0.0) return;
  // One wheel notch (120 units, steps 1) keeps 90% of the distance; -1 gives about 111%.
  position = target + offset * std::pow(0.9, steps);
  Clamp();
}

void ViewerCamera::Clamp() {
  Vec3d from_centre = target - scene_centre;
  const double reach = kMaxTargetOffset * scene_radius;
  if (from_centre.norm() > reach) {
    // The target moves back onto the reach sphere, and the eye shifts with it, so the view
    // direction is unchanged.
    const Vec3d shift = from_centre * (reach / from_centre.norm()) - from_centre;
    target += shift;
    position += shift;
  }
  Vec3d offset = position - target;
  const double distance = offset.norm();
  const double lo = kMinDistance * scene_radius, hi = kMaxDistance * scene_radius;
  if (distance <= 0.0) {
    // An eye at the target is placed at the minimum distance in front of and above it.
    position = target + Vec3d(0.0, -0.87, 0.5) * lo;
  } else if (distance < lo || distance > hi) {
    position = target + offset * (std::clamp(distance, lo, hi) / distance);
  }
}

}  // namespace Brelix
