/*
 * Writes zipper triangles to the draw sink as three vertices each, in the order a, b, c.
 */
#include "render/ZipperEmit.h"

#include "render/DrawSink.h"

namespace agim {
namespace {

// The normal is sent before its vertex so that the vertex takes it.
void emit_sample(DrawSink& sink, const Point& p, zipper::VertexForm form) {
  sink.Normal3f(p.nx, p.ny, p.nz);
  if (form == zipper::VertexForm::Homogeneous)
    sink.Vertex4f(p.x, p.y, p.z, 1.0f);
  else
    sink.Vertex3f(p.x, p.y, p.z);
}

}  // namespace

void GLZipperOut::triangle(const Point& a, const Point& b, const Point& c, zipper::VertexForm form) const {
  DrawSink& sink = Draw();
  emit_sample(sink, a, form);
  emit_sample(sink, b, form);
  emit_sample(sink, c, form);
}

// No normals are sent here.
void GLZipperOut::triangle_positions(const Point& a, const Point& b, const Point& c) const {
  DrawSink& sink = Draw();
  sink.Vertex4f(a.x, a.y, a.z, 1.0f);
  sink.Vertex4f(b.x, b.y, b.z, 1.0f);
  sink.Vertex4f(c.x, c.y, c.z, 1.0f);
}

}  // namespace agim
