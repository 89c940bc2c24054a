// The geometry a closed surface must have before it is mapped onto the sphere: finite
// coordinates of a sane size, some extent, no stray vertex far outside the rest, and a volume
// inside it. A mesh that breaks one of these rules would convert into a model that means
// nothing (collapsed to a point, folded flat, everything but one vertex shrunk to a dot), so it
// is refused with the rule it breaks.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "shapes/MeshCheck.h"

namespace agim {

// The rules, measured over the vertices the triangles use:
// - every coordinate is finite and within +-kMaxMeshCoordinate (the conversion takes products
//   of up to four coordinates, which then stay far inside the range of a double);
inline constexpr double kMaxMeshCoordinate = 1e15;
// - the box diagonal is more than kMinMeshExtent times the largest coordinate's size (below
//   that, the vertices sit at one point as far as their own precision can tell);
inline constexpr double kMinMeshExtent = 1e-9;
// - no vertex lies more than kMaxStrayRatio times farther from the mesh's middle (the median
//   of each coordinate) than the nearest 99 % of the vertices (all but the farthest one, for
//   fewer than 200 vertices): scaled to the model's size, the rest would shrink to a dot;
inline constexpr double kMaxStrayRatio = 1000.0;
// - the vertices do not all lie within kMinMeshThickness box diagonals of one plane (a flat
//   mesh, its two sides on top of each other);
inline constexpr double kMinMeshThickness = 1e-6;
// - the enclosed volume V and the area A have a roundness 6 sqrt(pi) V / A^1.5 (1 for a ball,
//   about 2 t / R for a disc of radius R and thickness t) of at least kMinMeshRoundness: a
//   surface folded onto itself encloses next to nothing.
inline constexpr double kMinMeshRoundness = 1e-4;

// Checks `soup` with its closed, consistently wound `triangles` (as check_sphere_topology
// gives them) against the rules above. False with *error naming the rule, the vertex where
// there is one, and the measured value.
bool check_mesh_geometry(const TriangleSoup& soup, const std::vector<std::array<int, 3>>& triangles,
                         std::string* error);

}  // namespace agim
