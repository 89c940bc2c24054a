// How far a model is from the mesh it was converted from: two-sided distances as fractions
// of the mesh's box diagonal, the model area off the mesh (spikes), the mesh area the model
// lost, and the grid area whose winding faces against the mesh.
#pragma once

#include <string>

#include "model/AGIM.h"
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
  double flipped = 0.0;    // share of model area whose winding's normal faces against the
                           // nearest mesh triangle's
};

// "Far" for spikes and lost area: this fraction of the mesh's box diagonal.
inline constexpr double kFarFraction = 0.01;

// Measures `model` (drawn at its current levels, each cell as two triangles, cracks between
// levels ignored) against `soup` placed as the converter places it with up axis `up`.
// Surfaces are sampled at about a two-hundredth of the diagonal. False with *error when
// either is empty.
bool evaluate_mesh_model(const TriangleSoup& soup, const AGIM& model, UpAxis up, MeshModelDistance* result,
                         std::string* error);

}  // namespace agim
