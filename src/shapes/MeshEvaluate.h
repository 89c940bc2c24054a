// How far a model is from the mesh it was converted from: two-sided distances as fractions
// of the mesh's box diagonal, the model area off the mesh (spikes), the mesh area the model
// lost, and the model area that faces against the mesh (flipped).
#pragma once

#include <string>

#include "model/AGIM.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"

namespace agim {

// Distances between a mesh and a model, each a fraction of the mesh's box diagonal or a share
// of an area.
struct MeshModelDistance {
  double model_to_mesh_max = 0.0;  // farthest model point from the mesh
  double model_to_mesh_rms = 0.0;  // area-weighted root mean square
  double mesh_to_model_max = 0.0;  // farthest mesh point from the model
  double mesh_to_model_rms = 0.0;
  double hausdorff = 0.0;  // the larger maximum
  double spikes = 0.0;     // share of model area farther than kFarFraction from the mesh
  double lost = 0.0;       // share of mesh area farther than kFarFraction from the model
  double flipped = 0.0;    // share of model area flipped against the mesh (see evaluate_mesh_model)
};

// "Far" for spikes and lost area: this fraction of the mesh's box diagonal.
inline constexpr double kFarFraction = 0.01;
// Spacing of the points each surface is measured at: this fraction of the mesh's box diagonal.
inline constexpr double kMeasureSpacing = 1.0 / 200.0;

// Measures `model` against `soup` placed as the converter places it with up axis `up`.
//
// The model is its patches at their current levels, each grid cell (r, c)..(r+s, c+s) split
// along the diagonal the strips use, into (r, c), (r+s, c), (r+s, c+s) and (r, c), (r+s, c+s),
// (r, c+s); cracks between levels are ignored. Each surface is measured at the centroids of a
// regular split of each of its triangles into k x k sub-triangles, k the smallest whole number
// that makes every sub-triangle edge at most kMeasureSpacing of the diagonal, each centroid
// standing for its sub-triangle's area; its distance is to the nearest point of the other
// surface.
//
// Flipped: the share of the model's area whose triangle normal (row step x column step, the
// drawn front) makes more than 90 degrees with the mesh's surface normal at the nearest point
// of the mesh, the mesh wound outward. The surface normal there is the triangle's when the
// nearest point lies inside a triangle, the sum of the two unit normals on an edge, and the sum
// of the unit normals of the triangles around a vertex weighted by their angles at it (the
// angle-weighted pseudo-normal) at a vertex; the nearest point counts as on an edge or vertex
// when its barycentric weights put it within 1e-9 of the triangle's size of one.
//
// The mesh is placed as the converter places it with `turn` (mirrored first when it says so).
// The figures are the same, to the bit, on any number of `threads` (0: one per core; 1: all on
// the calling thread).
//
// False with *error when either is empty.
bool evaluate_mesh_model(const TriangleSoup& soup, const AGIM& model, UpAxis up, MeshModelDistance* result,
                         std::string* error, const MeshTurn& turn = {}, int threads = 0);
// The same against the mesh of `triangles` (wound outward) over soup's vertices, placed by
// `frame` (as the converter places it, which may be the frame of a finer mesh), measured at
// points `spacing` of the diagonal apart (a coarser spacing than kMeasureSpacing only to rank
// models against each other: the figures reported are measured at kMeasureSpacing).
bool evaluate_mesh_model(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles,
                         const MeshFrame& frame, const AGIM& model, MeshModelDistance* result,
                         std::string* error, double spacing = kMeasureSpacing, int threads = 0);

}  // namespace agim
