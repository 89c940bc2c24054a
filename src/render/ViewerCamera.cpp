#include "render/ViewerCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace agim {
namespace {

// Rotates v about the unit axis by `angle` radians (Rodrigues).
Vec3d rotate(const Vec3d& v, const Vec3d& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return v * c + (axis % v) * s + axis * ((axis | v) * (1.0 - c));
}

bool finite(const Vec3d& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

constexpr double kMinDistance = 0.05;     // times the scene radius
constexpr double kMaxDistance = 50.0;     // times the scene radius
constexpr double kMaxTargetOffset = 2.0;  // times the scene radius, from the scene centre

}  // namespace

double ViewerCamera::Distance() const { return (position - target).norm(); }

namespace {

// The half angle of the smaller side of a view with this vertical field and aspect.
double smaller_half_angle(double fov_deg, double aspect) {
  if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
  const double half_v = fov_deg * std::numbers::pi / 360.0;
  const double half_h = std::atan(std::tan(half_v) * aspect);
  return std::min(half_v, half_h);
}

// The distance from which a sphere of `radius` has an outline filling `fill` of the smaller
// side of the view.
double distance_for_fill(double radius, double fill, double fov_deg, double aspect) {
  const double outline = std::atan(fill * std::tan(smaller_half_angle(fov_deg, aspect)));
  return radius / std::sin(outline);
}

}  // namespace

double ViewerCamera::Max_Distance() const {
  return std::min(kMaxDistance * scene_radius, distance_for_fill(scene_radius, kMinFill, fov_deg, aspect));
}

double ViewerCamera::Near_Plane() const {
  // The nearest the scene sphere comes to the eye, a little closer still.
  const double to_centre = (scene_centre - position).norm();
  return std::max(0.9 * (to_centre - scene_radius), 0.01 * scene_radius);
}

double ViewerCamera::Far_Plane() const {
  return std::max((scene_centre - position).norm() + 2.0 * scene_radius, Near_Plane() * 2.0);
}

void ViewerCamera::View_All(const BoundingSphere& sphere, double aspect) {
  if (sphere.Is_Empty()) return;
  if (!(aspect > 0.0) || !std::isfinite(aspect)) aspect = 1.0;
  this->aspect = aspect;
  const Vec3d centre(sphere.centre[0], sphere.centre[1], sphere.centre[2]);
  scene_centre = centre;
  scene_radius = sphere.radius;
  Vec3d dir = position - target;
  if (dir.norm() <= 0.0) dir = Vec3d(0.0, -0.87, 0.5);
  dir.normalize();
  target = centre;
  // The sphere's outline seen from distance d has angular radius asin(R / d); it fills the
  // share f of the smaller side when tan(asin(R / d)) = f * tan(half angle of that side).
  position = centre + dir * distance_for_fill(sphere.radius, kViewAllFill, fov_deg, aspect);
  Clamp();
}

void ViewerCamera::Reset_View(const BoundingSphere& sphere, double aspect) {
  // The start-up direction: from -y, 30 degrees above the equator, z up.
  position = target + Vec3d(0.0, -std::cos(std::numbers::pi / 6.0), std::sin(std::numbers::pi / 6.0));
  up = Vec3d(0.0, 0.0, 1.0);
  View_All(sphere, aspect);
}

void ViewerCamera::Named_View(NamedView view, const BoundingSphere& sphere, double aspect, float r_time) {
  // From the target to the eye, and up, in model space.
  Vec3d eye(0.0, -1.0, 0.0), view_up(0.0, 0.0, 1.0);
  switch (view) {
    case NamedView::Front:
      break;
    case NamedView::Back:
      eye = Vec3d(0.0, 1.0, 0.0);
      break;
    case NamedView::Right:
      eye = Vec3d(1.0, 0.0, 0.0);
      break;
    case NamedView::Left:
      eye = Vec3d(-1.0, 0.0, 0.0);
      break;
    case NamedView::Top:
      eye = Vec3d(0.0, 0.0, 1.0), view_up = Vec3d(0.0, 1.0, 0.0);
      break;
    case NamedView::Bottom:
      eye = Vec3d(0.0, 0.0, -1.0), view_up = Vec3d(0.0, -1.0, 0.0);
      break;
  }
  // The turntable turns the model by -r_time about z: its axes are seen turned as much.
  const double turn = -static_cast<double>(r_time) * std::numbers::pi / 180.0;
  const Vec3d z(0.0, 0.0, 1.0);
  // Aimed at the sphere's centre: View_All keeps the direction from it to the eye.
  if (!sphere.Is_Empty()) target = Vec3d(sphere.centre[0], sphere.centre[1], sphere.centre[2]);
  position = target + rotate(eye, z, turn);
  up = rotate(view_up, z, turn);
  View_All(sphere, aspect);
}

bool ViewerCamera::Is_Valid() const {
  if (!finite(position) || !finite(target) || !finite(up) || !std::isfinite(fov_deg)) return false;
  if (!(fov_deg > 0.0 && fov_deg < 180.0)) return false;
  const Vec3d view = target - position;
  if (view.norm() <= 0.0 || up.norm() <= 0.0) return false;
  return (view % up).norm() > 1e-9 * view.norm() * up.norm();
}

void ViewerCamera::Frame_Sphere(const Vec3d& centre, double radius) {
  scene_centre = centre;
  scene_radius = std::isfinite(radius) ? std::max(radius, 1e-6) : 1.0;
  Vec3d dir = position - target;
  if (dir.norm() <= 0.0) dir = Vec3d(0.0, -0.87, 0.5);
  dir.normalize();
  const double half = fov_deg * std::numbers::pi / 360.0;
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
  Vec3d right = (target - position) % up_axis;
  right = rotate(right, up_axis, -dx_px * per_px);
  if (right.norm() <= 0.0) return;
  right.normalize();
  offset = rotate(offset, right, -dy_px * per_px);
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
  const Vec3d shift = forward * (-dy_px / height_px * 2.0 * scene_radius);
  position += shift;
  target += shift;
  Clamp();
}

void ViewerCamera::Zoom(double steps) {
  Vec3d offset = position - target;
  const double distance = offset.norm();
  if (distance <= 0.0 || !std::isfinite(steps)) return;
  position = target + offset * std::pow(0.9, steps);
  Clamp();
}

void ViewerCamera::Clamp() {
  Vec3d from_centre = target - scene_centre;
  const double reach = kMaxTargetOffset * scene_radius;
  if (from_centre.norm() > reach) {
    const Vec3d shift = from_centre * (reach / from_centre.norm()) - from_centre;
    target += shift;
    position += shift;
  }
  Vec3d offset = position - target;
  const double distance = offset.norm();
  const double lo = kMinDistance * scene_radius, hi = std::max(lo, Max_Distance());
  if (distance <= 0.0) {
    position = target + Vec3d(0.0, -0.87, 0.5) * lo;
  } else if (distance < lo || distance > hi) {
    position = target + offset * (std::clamp(distance, lo, hi) / distance);
  }
  // The eye stays outside the scene sphere: pushed back along the line from the target to
  // where that line leaves the sphere (just outside its surface).
  const double keep = scene_radius * 1.001;
  if ((position - scene_centre).norm() < keep) {
    Vec3d dir = position - target;
    if (dir.norm() <= 0.0) dir = Vec3d(0.0, -0.87, 0.5);
    dir.normalize();
    // |target + dir * s - centre| = keep, the larger root.
    const Vec3d w = target - scene_centre;
    const double b = (w | dir);
    const double c = (w | w) - keep * keep;
    const double disc = b * b - c;
    const double s = -b + std::sqrt(std::max(disc, 0.0));
    position = target + dir * s;
  }
}

}  // namespace agim
