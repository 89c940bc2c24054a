// Test meshes star-shaped from their centre: a ball of latitude-longitude rings pushed out by a
// radius per direction, and the ball with one thin spike along +x, whose converted model needs
// fine samples only around the spike.
#pragma once

#include <algorithm>
#include <cmath>

#include "shapes/MeshCheck.h"

namespace agim::test {

// A closed star-shaped mesh: the unit sphere's latitude-longitude rings about z (poles at +-z),
// every vertex pushed out along its direction to radius(x, y, z) of that direction; 2 *
// segments * (rings - 1) triangles, wound outward.
template <typename Radius>
TriangleSoup radial_ball(int rings, int segments, Radius radius) {
  TriangleSoup m;
  auto add = [&](double x, double y, double z) {
    const double r = radius(x, y, z);
    m.vertices.push_back({r * x, r * y, r * z});
  };
  add(0.0, 0.0, 1.0);
  for (int i = 1; i < rings; ++i) {
    const double theta = M_PI * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * M_PI * j / segments;
      add(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
  }
  add(0.0, 0.0, -1.0);
  const int south = static_cast<int>(m.vertices.size()) - 1;
  auto at = [&](int ring, int seg) { return 1 + (ring - 1) * segments + seg % segments; };
  for (int j = 0; j < segments; ++j) m.triangles.push_back({0, at(1, j), at(1, j + 1)});
  for (int i = 1; i + 1 < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      m.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  for (int j = 0; j < segments; ++j) m.triangles.push_back({south, at(rings - 1, j + 1), at(rings - 1, j)});
  return m;
}

// The unit ball with one thin spike along +x, 1.5 long, its foot 0.2 rad wide.
inline TriangleSoup spiked_ball(int rings = 24, int segments = 48) {
  return radial_ball(rings, segments, [](double x, double y, double z) {
    const double angle = std::acos(std::clamp(x / std::sqrt(x * x + y * y + z * z), -1.0, 1.0));
    return 1.0 + 1.5 * std::max(0.0, 1.0 - angle / 0.2);
  });
}

}  // namespace agim::test
