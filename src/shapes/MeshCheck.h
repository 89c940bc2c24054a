// Triangle meshes on their way to a model: reading mesh files, checking that a mesh is one
// closed, manifold, connected surface of genus 0, orienting it outward, and the frame that
// puts it upright at unit size.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace agim {

// A triangle mesh as plain arrays: vertex positions and triangles of three vertex indices.
struct TriangleSoup {
  std::vector<std::array<double, 3>> vertices;  // positions
  std::vector<std::array<int, 3>> triangles;    // vertex indices, any winding that is consistent
};

// Reads a mesh file: OFF (with or without colours, '#' comments anywhere, polygons split into
// fans) by our own reader, OBJ, PLY and STL with OpenMesh's. False with *error naming the file
// (and the line, for OFF) when it cannot be read or holds no triangles.
bool read_triangle_mesh(const char* filename, TriangleSoup* soup, std::string* error);

// What the topology check found.
struct MeshTopology {
  int vertices = 0;              // vertices used by a triangle
  int edges = 0;                 // distinct edges
  int triangles = 0;             // triangles with three distinct vertices
  int dropped_triangles = 0;     // triangles naming a vertex twice, or out of range
  int boundary_edges = 0;        // edges of one triangle
  int nonmanifold_edges = 0;     // edges of three or more triangles
  int nonmanifold_vertices = 0;  // vertices where separate fans of triangles meet
  int parts = 0;                 // connected pieces
  bool orientable = true;        // windings can be made consistent
  int genus = 0;                 // (2 - Euler characteristic) / 2, when closed, manifold, one part
};

// Checks that `soup` is one closed, manifold, orientable, connected surface of genus 0 and
// fills `oriented` with its usable triangles wound consistently and outward (positive enclosed
// volume), over the same vertex array. False with *error saying what is wrong (genus, boundary
// edge count, part count, non-manifold edges or vertices), without a file name.
bool check_sphere_topology(const TriangleSoup& soup, std::vector<std::array<int, 3>>* oriented,
                           std::string* error, MeshTopology* topology = nullptr);

// The mesh axis that points up; it becomes the model's z axis, the turntable's axis.
enum class UpAxis { X, Y, Z };
// "x", "y", "z" to an axis; false for anything else.
bool up_axis_from_name(const char* name, UpAxis* axis);

// Where a mesh goes: rotated so that its up axis is +z and its largest horizontal extent runs
// along x, centred on the middle of its box. unit(p) has a box diagonal of 1, so no threshold
// of the conversion depends on the mesh's units; model(p) is the model's placement, the
// farthest vertex at kMeshBoundingRadius from the turntable centre.
struct MeshFrame {
  std::array<double, 3> centre{};                   // middle of the mesh's box, mesh units
  std::array<std::array<double, 3>, 3> rotation{};  // rows: the mesh's coordinates to the frame's
  double diagonal = 1.0;                            // box diagonal, mesh units
  double radius = 1.0;                              // farthest vertex from the centre, mesh units

  std::array<double, 3> rotate(const std::array<double, 3>& v) const;  // rotation only
  std::array<double, 3> unit(const std::array<double, 3>& p) const;    // box diagonal 1
  std::array<double, 3> model(const std::array<double, 3>& p) const;   // the model's space
};

// Radius every converted mesh is scaled to (its farthest vertex from its box's middle).
inline constexpr double kMeshBoundingRadius = 1.0;

// The frame of the vertices used by `triangles`: the up axis to +z, then a turn about z that
// lays the principal horizontal axis of the surface (area-weighted) along x, its heavier end
// toward +x. Nearly round outlines keep the mesh's own horizontal axes, so that rounding never
// turns a model.
MeshFrame mesh_frame(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles, UpAxis up);

}  // namespace agim
