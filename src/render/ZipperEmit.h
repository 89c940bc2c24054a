// Sending zipper triangles through the draw sink: the output the zipper passes give the
// zipper-triangle walk (zipper/ZipperTriangles.h). Each vertex goes as its normal, then its
// position.
#pragma once

#include "model/Point.h"
#include "zipper/ZipperTriangles.h"

namespace agim {

struct GLZipperOut {
  // Triangle (a, b, c): each sample's normal (nx, ny, nz), then its position, with w = 1 or
  // as three coordinates.
  void triangle(const Point& a, const Point& b, const Point& c, zipper::VertexForm form) const;
  // Triangle (a, b, c) with positions only (w = 1), lit by the normal last sent.
  void triangle_positions(const Point& a, const Point& b, const Point& c) const;
};

}  // namespace agim
