// Directions on the unit sphere for the shape tests: a direction from its azimuth and elevation,
// and the angle between two directions.
#pragma once

#include <cmath>

#include "shapes/Vec3.h"

namespace agim::test {

inline constexpr double kPi = 3.14159265358979323846;

// The unit direction at `azimuth_degrees` about +z from +x and `elevation_degrees` above the
// xy plane.
inline V3 direction(double azimuth_degrees, double elevation_degrees) {
  const double a = azimuth_degrees * kPi / 180.0, e = elevation_degrees * kPi / 180.0;
  return {std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
}

// The angle between a and b, in degrees.
inline double angle_degrees(const V3& a, const V3& b) {
  return std::atan2(length(cross(a, b)), dot(a, b)) * 180.0 / kPi;
}

}  // namespace agim::test
