// ViewerCamera: the viewer's camera (position, target, up, field of view; perspective or
// orthographic), the framing commands "View all", "Reset view" and the named views along the
// model's axes, and the mouse navigation that moves it: orbit, slide, track and zoom, kept close
// to the scene, never inside the framed model's sphere and never so far that the model shrinks
// below a tenth of the view.
#pragma once

#include <OpenMesh/Core/Geometry/VectorT.hh>

#include "model/SystemConstants.h"
#include "render/BoundingSphere.h"

namespace agim {

using Vec3d = OpenMesh::VectorT<double, 3>;  // a point or direction in model space

// A look-at camera. Navigation keeps the target within reach of the scene sphere, the
// distance to the target within a range scaled by the scene radius, and the eye outside the
// scene sphere.
class ViewerCamera {
 public:
  // Eye point: in front of the turntable centre (-y) and above it.
  Vec3d position{agim::kTurntableCentreDecimal[0], agim::kTurntableCentreDecimal[1] - 2.6,
                 agim::kTurntableCentreDecimal[2] + 1.5};
  Vec3d target{agim::kTurntableCentreDecimal[0], agim::kTurntableCentreDecimal[1],
               agim::kTurntableCentreDecimal[2]};  // point looked at; orbits turn about it
  Vec3d up{0.0, 0.0, 1.0};                         // up direction (need not be orthogonal)
  double fov_deg = 45.0;                           // vertical field of view, degrees

  Vec3d scene_centre{agim::kTurntableCentreDecimal[0], agim::kTurntableCentreDecimal[1],
                     agim::kTurntableCentreDecimal[2]};  // centre of the framed scene
  double scene_radius = 1.0;                             // radius of the framed scene (> 0)
  // Orthographic (parallel) projection: the view's height spans 2 Distance() tan(fov / 2) at
  // every depth, as the perspective view's does at the target.
  bool orthographic = false;
  double aspect = 1.0;  // width / height of the view, which the zoom-out limit is measured in

  // The share of the smaller side of the view the framed sphere's outline fills.
  static constexpr double kViewAllFill = 0.9;
  // The smallest share zooming out leaves it.
  static constexpr double kMinFill = 0.1;

  // Views along the model's axes, as 3D tools name them: front looks along +y (x to the right,
  // z up), back along -y, right along -x, left along +x, top down -z (y up), bottom up +z.
  enum class NamedView { Front, Back, Right, Left, Top, Bottom };

  // "View all": aims at the sphere along the current viewing direction, from the distance at
  // which its outline fills kViewAllFill of the smaller side of a view of this aspect
  // (width / height). The sphere becomes the scene navigation keeps near. An empty sphere
  // leaves the camera as it is.
  void View_All(const BoundingSphere& sphere, double aspect);
  // "Reset view": the front view (from -y, a little above, z up) framed as View_All does.
  void Reset_View(const BoundingSphere& sphere, double aspect);
  // A named view of the sphere, framed as View_All does, along the model's axes as the
  // turntable shows them: turned by -`r_time` degrees about z.
  void Named_View(NamedView view, const BoundingSphere& sphere, double aspect, float r_time);
  // Aims at the sphere (centre, radius) along the current viewing direction, from the
  // distance at which the sphere fills the view; it becomes the scene navigation keeps near.
  void Frame_Sphere(const Vec3d& centre, double radius);
  // Left drag: turns the eye about the target; a drag across the full height is 180 degrees.
  void Orbit(double dx_px, double dy_px, double height_px);
  // Middle drag: moves eye and target together in the view plane, following the pointer.
  void Slide(double dx_px, double dy_px, double height_px);
  // Ctrl + middle drag: moves eye and target together along the viewing direction.
  void Track(double dy_px, double height_px);
  // Wheel: scales the distance to the target; positive steps move closer. The eye stops on
  // the surface of the scene sphere.
  void Zoom(double steps);

  double Distance() const;    // eye to target
  double Near_Plane() const;  // near clipping distance for the projection
  double Far_Plane() const;   // far clipping distance for the projection
  // The farthest the eye may be from the target: where the framed sphere's outline fills
  // kMinFill of the smaller side of a view of `aspect` (and at most 50 scene radii).
  double Max_Distance() const;
  // True when every field is finite, the eye is not at the target, up is not along the view
  // and the field of view lies strictly between 0 and 180 degrees.
  bool Is_Valid() const;

 private:
  void Clamp();  // keeps target near the scene, the distance in range, the eye outside
};

}  // namespace agim
