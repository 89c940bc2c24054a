// Rays from a mesh's area-weighted centroid that keep the farthest hit: the sampler for
// meshes that are star-shaped from their centroid, and the converter's default.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shapes/MeshCheck.h"

namespace agim {

// Casts rays from the area-weighted centroid of a triangle mesh and reports the farthest hit.
// Degenerate triangles are skipped; a bounding-volume hierarchy keeps each ray to the
// triangles whose boxes it crosses.
class RadialMeshSampler {
 public:
  // The farthest crossing of a ray with the surface.
  struct Hit {
    double distance = 0.0;               // from the centroid, along the unit direction
    double normal[3] = {0.0, 0.0, 0.0};  // unit surface normal there, facing along the ray
  };

  // Prepares the mesh: centroid, consistent outward winding, vertex normals, hierarchy. False
  // with *error when no usable (non-degenerate, finite) triangle remains.
  bool build(const TriangleSoup& soup, std::string* error);

  // Farthest hit along unit direction d from the centroid; false when the ray misses. Rays
  // that slip between triangles are retried along a few fixed nearby directions. The result
  // depends on d alone, bit for bit.
  bool cast(const double d[3], Hit* hit) const;
  // The same search testing every triangle: the reference the hierarchy must agree with.
  bool cast_brute_force(const double d[3], Hit* hit) const;

  const std::array<double, 3>& centroid() const { return centroid_; }    // area-weighted, mesh frame
  int triangle_count() const { return static_cast<int>(tris_.size()); }  // usable triangles
  int skipped_triangles() const { return skipped_; }                     // degenerate ones dropped

 private:
  struct Tri {
    int v[3];    // indices into verts_ (centred)
    int source;  // index in the input, the tie-break between equally far hits
  };
  struct Node {
    float lo[3], hi[3];  // box of the node's triangles
    int first;           // leaf: first triangle in tris_; inner: index of the left child
    int count;           // leaf: triangle count; inner: 0 (the right child follows the left subtree)
    int right;           // inner: index of the right child
  };

  bool cast_once(const double d[3], bool brute, Hit* hit) const;
  bool test_triangle(int t, const double d[3], double* best, int* best_tri) const;
  void finish_hit(const double d[3], double distance, int tri, Hit* hit) const;
  int build_node(int first, int count, std::vector<std::array<double, 3>>& centres);

  std::array<double, 3> centroid_{};
  std::vector<std::array<double, 3>> verts_;     // centred on the centroid
  std::vector<std::array<double, 3>> vnormals_;  // area-weighted vertex normals, outward
  std::vector<Tri> tris_;
  std::vector<Node> nodes_;
  int skipped_ = 0;
};

}  // namespace agim
