// Landmarks: points a user names on several meshes ("nose", "tail"), read from a landmark file,
// and the warp of a mesh's spherical map that moves each named point to one direction shared by
// every mesh, so that every model converted with them holds the feature at the same sample
// address.
//
// A landmark file holds one landmark a line, fields separated by blanks:
//   MESH NAME INDEX    vertex INDEX (from 0) of the mesh file
//   MESH NAME X Y Z    the point of the surface nearest to (X, Y, Z), in the mesh file's units
// MESH is the mesh file as given to the converter, its file name or the file name without its
// extension; NAME pairs the landmarks across meshes. "#" starts a comment; blank lines are
// skipped.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"
#include "shapes/Vec3.h"

namespace agim {

// Largest landmark file read; landmarks are a handful of lines.
inline constexpr long long kMaxLandmarkFileBytes = 1 << 20;

// How far a landmark given as a point may lie from the surface: a fraction of the mesh's box
// diagonal.
inline constexpr double kLandmarkMaxOffSurface = 0.05;

// One line of a landmark file.
struct LandmarkEntry {
  int line = 0;            // line number in the file, from 1
  std::string mesh;        // the mesh as written
  std::string name;        // the landmark's name
  bool by_vertex = false;  // given as a vertex index (else as a point)
  long long vertex = -1;   // by_vertex: index into the mesh file's vertices
  V3 point{};              // otherwise: a point on or near the surface, mesh units
  int mesh_index = -1;     // 0 or more: the mesh by its place in the run, `mesh` only shown
};

// Parses the text of a landmark file named `path`. False with *error ("PATH:LINE: ...", saying
// what was expected) at the first line that is neither form, or when no line holds a landmark.
bool parse_landmarks(const std::string& text, const std::string& path, std::vector<LandmarkEntry>* entries,
                     std::string* error);
// Reads and parses a landmark file; also false when it cannot be read or is larger than
// kMaxLandmarkFileBytes.
bool read_landmark_file(const std::string& path, std::vector<LandmarkEntry>* entries, std::string* error);

// The area centroid of a closed surface; with `vertex_area`, also each vertex's share of the
// area (a third of each triangle around it), one entry a position.
V3 area_centroid(const std::vector<V3>& positions, const std::vector<std::array<int, 3>>& triangles,
                 std::vector<double>* vertex_area = nullptr);

// A landmark as the converter takes it.
struct MeshLandmark {
  std::string name;
  V3 point{};   // on the mesh's surface, in the mesh file's units (a mirrored mesh mirrors it)
  V3 target{};  // unit direction, in the model's frame, that the map moves it to
};

// One mesh of a run, placed as the converter places it.
struct LandmarkMesh {
  std::string path;                    // as given to the converter
  const TriangleSoup* soup = nullptr;  // its file's vertices and triangles
  UpAxis up = UpAxis::Y;
  MeshTurn turn;
};

// Resolves a landmark file's entries against the meshes of a run: each entry's mesh found by
// path, file name or stem, its vertex or nearest surface point taken, and every name's target
// the mean of its directions from the placed meshes' area centroids. (*per_mesh)[i] gets the
// landmarks of meshes[i] (none for a mesh the file does not name). False with *error naming
// the file and line for an unknown or ambiguous mesh, a vertex out of range or on no triangle,
// a point farther than kLandmarkMaxOffSurface of the diagonal from the surface, one name given
// twice for a mesh, two names on one point of a mesh, a name given for one mesh only, and
// fewer than two meshes.
bool resolve_landmarks(const std::string& path, const std::vector<LandmarkEntry>& entries,
                       const std::vector<LandmarkMesh>& meshes,
                       std::vector<std::vector<MeshLandmark>>* per_mesh, std::string* error);

// A landmark on a spherical map: a point of one of its triangles and the direction it goes to.
struct SphereLandmark {
  std::string name;
  std::array<int, 3> corners{};    // vertices of the triangle holding it
  std::array<double, 3> weight{};  // barycentric weights within that triangle
  V3 target{};                     // unit direction
};

// How a warp went.
struct LandmarkWarpStats {
  int landmarks = 0;
  int steps = 0;              // steps taken (each checked for folds)
  int retries = 0;            // steps taken back and halved because they folded a triangle
  double largest_move = 0.0;  // degrees, the farthest a landmark was moved
  double residual = 0.0;      // degrees, the farthest a landmark ended from its target
};

// Warps a bijective map on the unit sphere (one unit vector per vertex of `triangles`) so that
// every landmark lands on its target: the map is carried along a smooth flow on the sphere
// whose velocity interpolates, by Gaussian radial functions centred on the landmarks, the
// geodesic step each landmark still has to make. Every step is checked: a step that leaves a
// triangle wound the wrong way seen from the origin is taken back and halved, so the map stays
// one tiling of the sphere throughout (it starts as one and no triangle ever flips). False with
// *error when the map folds to begin with, two landmarks with different targets sit at one
// point, or the targets cannot be reached without folding.
bool warp_sphere_map(std::vector<V3>* sphere, const std::vector<std::array<int, 3>>& triangles,
                     const std::vector<SphereLandmark>& landmarks, std::string* error,
                     LandmarkWarpStats* stats = nullptr);

// The point of `triangles` (over `positions`) nearest to `p`: the triangle's index, its
// barycentric weights and the distance.
struct SurfacePoint {
  int triangle = -1;
  std::array<double, 3> weight{};
  double distance = 0.0;
};
SurfacePoint nearest_surface_point(const std::vector<V3>& positions,
                                   const std::vector<std::array<int, 3>>& triangles, const V3& p);

}  // namespace agim
