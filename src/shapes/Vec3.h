// The small double-precision 3-vector the mesh conversion works in, and its arithmetic. Sums of
// products run in one fixed order, so every user gets the same bits.
#pragma once

#include <array>
#include <cmath>

namespace agim {

using V3 = std::array<double, 3>;

inline V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 scale(const V3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const V3& a, const V3& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
inline double dot(const V3& a, const double* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }
inline double length(const V3& a) { return std::sqrt(dot(a, a)); }
// `a` scaled to unit length; a zero vector gives +z.
inline V3 normalised(const V3& a) {
  const double l = length(a);
  return l > 0.0 ? scale(a, 1.0 / l) : V3{0.0, 0.0, 1.0};
}

}  // namespace agim
