// Test helpers for the zipper renderers: the triangles a recording sink saw.
#pragma once

#include <cstddef>
#include <vector>

#include "render/DrawSink.h"

namespace agim::test {

// One emitted vertex: its position, the normal current when it was sent, whether a normal was
// sent right before it, and whether it came as glVertex4f (w = 1) or glVertex3f.
struct Vertex {
  double x, y, z;
  double nx, ny, nz;
  bool own_normal;
  bool four;
};

// One emitted triangle, vertices in emission order.
struct Triangle {
  Vertex v[3];
};

// The triangles a recording sink saw, every three vertices one triangle.
inline std::vector<Triangle> triangles_of(const RecordingDrawSink& sink) {
  std::vector<Vertex> vs;
  double n[3] = {0, 0, 0};
  bool fresh = false;
  for (const DrawCall& c : sink.calls) {
    if (c.op == DrawCall::Normal3f) {
      n[0] = c.a[0];
      n[1] = c.a[1];
      n[2] = c.a[2];
      fresh = true;
    } else if (c.op == DrawCall::Vertex3f || c.op == DrawCall::Vertex4f) {
      vs.push_back(Vertex{c.a[0], c.a[1], c.a[2], n[0], n[1], n[2], fresh, c.op == DrawCall::Vertex4f});
      fresh = false;
    }
  }
  std::vector<Triangle> out;
  for (std::size_t i = 0; i + 2 < vs.size(); i += 3) out.push_back(Triangle{{vs[i], vs[i + 1], vs[i + 2]}});
  return out;
}

}  // namespace agim::test
