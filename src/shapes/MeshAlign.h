// Turning converted shapes to face the same way: the turn about the up axis (and, only when
// asked, a mirror) that brings one mesh closest to another shape, measured by a shape distance
// between points spread over both surfaces; and the frame a model faces in.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "shapes/MeshCheck.h"
#include "shapes/Vec3.h"

namespace agim {

// How a mesh is placed beyond the upright frame mesh_frame gives it.
struct MeshTurn {
  double degrees = 0.0;  // turn about the model's up axis (+z), counter-clockwise seen from above
  bool mirror = false;   // mirrored across a vertical plane before the frame is taken
};

// Points spread over each surface the shape distance compares.
inline constexpr int kAlignPoints = 1500;

// `soup` mirrored across a vertical plane of up axis `up` (one horizontal coordinate negated);
// its windings are set outward again by the topology check.
TriangleSoup mirrored_mesh(const TriangleSoup& soup, UpAxis up);
// A point of a mesh of up axis `up` mirrored as mirrored_mesh mirrors the mesh.
V3 mirrored_point(const V3& p, UpAxis up);

// `frame` turned by `degrees` about +z after its own rotation.
void turn_frame(MeshFrame* frame, double degrees);

// `count` points spread over the triangles by area (the same points on every run), each an
// even share of the area.
std::vector<V3> surface_points(const std::vector<V3>& vertices,
                               const std::vector<std::array<int, 3>>& triangles, int count);

// The frame the converter places `mesh` by, turned by `degrees`, with its triangles wound
// outward (a mirrored mesh is placed as mirrored_mesh gives it). False with *error when the
// mesh is not one closed genus-0 surface.
bool placed_mesh_frame(const TriangleSoup& mesh, UpAxis up, double degrees, MeshFrame* frame,
                       std::vector<std::array<int, 3>>* triangles, std::string* error);

// The surface points of a mesh placed as the converter places it (model units, the turntable
// centre at the origin) with up axis `up` and `turn`. False with *error when the mesh is not one
// closed genus-0 surface.
bool placed_mesh_points(const TriangleSoup& soup, UpAxis up, const MeshTurn& turn, std::vector<V3>* points,
                        std::string* error, int count = kAlignPoints);

// The surface points of a model: its patches at their current levels, each cell split in two.
std::vector<V3> model_surface_points(const AGIM& model, int count = kAlignPoints);

// Shape distance between two point sets: each centred on its mean, its horizontal spread
// (root mean square distance from the vertical axis) and its vertical spread (root mean square
// height) each scaled to 1, the mean distance from each point to the nearest point of the other
// set, averaged over both ways (0 for the same shape, or for one stretched along the vertical
// or evenly across it; a fraction of the shapes' spread).
double shape_distance(const std::vector<V3>& reference, const std::vector<V3>& moving, double degrees = 0.0);

// The turn chosen for a shape.
struct TurnChoice {
  double degrees = 0.0;            // -180 .. 180, to add to the moving shape's frame
  double distance = 0.0;           // shape distance after the turn
  double distance_unturned = 0.0;  // shape distance before it
};

// The turn about +z that brings `moving` closest to `reference` by shape_distance: candidate
// turns every 10 degrees, the three best refined by closest-point iterations restricted to
// turns about +z. Never mirrors.
TurnChoice choose_turn(const std::vector<V3>& reference, const std::vector<V3>& moving);

// The horizontal direction a model's long axis points to, in degrees from +x counter-clockwise
// (toward its heavier end), as mesh_frame finds it; 0 when the outline is too nearly round to
// have one, NaN for a model without patches.
double model_facing_degrees(const AGIM& model);

// The line that a model's summary ends with: the way it faces, as model_facing_degrees finds it,
// ended by a line break; empty for a model without patches.
std::string model_facing_line(const AGIM& model);

}  // namespace agim
