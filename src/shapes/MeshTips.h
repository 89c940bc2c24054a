// Feature tips: the extremities of a closed surface (nose, tail, feet, horns), found as the
// pronounced local maxima of the average geodesic distance over the surface's vertex graph; the
// tips of two meshes placed in one frame matched by their places in their boxes and how
// pronounced they are; and the matched tips of a run's meshes as landmark entries, so that the
// landmark warp brings them to one sample address without the user naming them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "shapes/MeshLandmarks.h"
#include "shapes/Vec3.h"

namespace agim {

// A tip of a surface.
struct MeshTip {
  int vertex = -1;          // the vertex at the tip
  V3 point{};               // its position, in the positions given
  V3 place{};               // its place in the surface's box, each coordinate 0 to 1
  double prominence = 0.0;  // average geodesic distance there over the surface's smallest (1 or more)
  double relative = 0.0;    // prominence over that of the surface's most prominent tip (0 to 1)
};

// Most tips kept for a surface; the most pronounced first.
inline constexpr int kMaxMeshTips = 10;
// Least prominence a tip needs: its average geodesic distance over the smallest on the surface.
inline constexpr double kMinTipProminence = 1.35;
// A tip stands out within this geodesic distance (a fraction of the box diagonal of the
// positions): no vertex that near has a larger average geodesic distance.
inline constexpr double kTipRadius = 0.12;

// The tips of the surface `triangles` over `positions` (unused vertices ignored): vertices
// whose average geodesic distance (along the edges, to sources spread over the surface by
// farthest-point sampling) is the largest within kTipRadius of the box diagonal and at least
// kMinTipProminence times the surface's smallest; at most kMaxMeshTips, the most prominent first.
// The same positions give the same tips on every run.
std::vector<MeshTip> find_mesh_tips(const std::vector<V3>& positions,
                                    const std::vector<std::array<int, 3>>& triangles);

// Two tips matched across meshes.
struct TipMatch {
  int reference = -1;     // index into the reference's tips
  int moving = -1;        // index into the moving mesh's tips
  double distance = 0.0;  // between their places in their boxes
  double cost = 0.0;      // the distance plus the difference of their relative prominences
};

// Largest cost of a match: the distance between the places of the tips (their boxes' sides
// all 1) plus the difference of their relative prominences.
inline constexpr double kTipMatchDistance = 0.4;

// The tips of `moving` matched to those of `reference` (both meshes placed in one frame) by
// their places in their boxes, so that shapes of other proportions still match end to end,
// and by how pronounced they are (a rump does not stand for a tail): the pairing of least
// total cost (distance of the places plus difference of the relative prominences), a tip left
// unpaired counting half of `limit` (so no pair costs `limit` or more); ordered by the
// reference's tips.
std::vector<TipMatch> match_tips(const std::vector<MeshTip>& reference, const std::vector<MeshTip>& moving,
                                 double limit = kTipMatchDistance);

// Least angle, seen from a mesh's centroid, between a tip taken as a landmark and any other
// landmark of the mesh (radians).
inline constexpr double kMinTipAngle = 35.0 * 3.14159265358979323846 / 180.0;

// What the names of tip landmarks start with; a landmark file's names hold no blank.
inline constexpr const char* kTipLandmarkPrefix = "tip ";

// Tips this low in their surface's box (a fraction of its height) stand on the ground (feet)
// and are not matched.
inline constexpr double kTipGroundHeight = 0.1;

// One mesh's tips in a run, as tip_landmarks found them.
struct MeshTipReport {
  std::vector<MeshTip> tips;      // in the mesh as placed (positions in its unit frame)
  std::vector<TipMatch> matches;  // against the first mesh's tips (none for the first mesh)
  int left_out = 0;               // matches left out for lying near a landmark or a tip kept
  int on_ground = 0;              // tips left out for standing on the ground
};

// The tips of the meshes of a run, placed as the converter places them, each mesh's after the
// first matched to the first's, as landmark entries (by vertex, each naming its mesh by its
// place in the run): a tip of the first mesh that some other mesh matches, named "tip N" (N
// from 1, its rank on the first mesh), and the matching tips of the others under its name.
// Tips on the ground (below kTipGroundHeight of the box's height) are not matched. The
// matches are taken the surest (least cost) first; one is left out when either of its tips, seen
// from its mesh's centroid, lies within kMinTipAngle of a landmark `given` holds for that mesh
// (the user's landmarks come first) or of a tip already taken. False with *error when a mesh is
// not one closed genus-0 surface.
bool tip_landmarks(const std::vector<LandmarkMesh>& meshes,
                   const std::vector<std::vector<MeshLandmark>>& given, std::vector<LandmarkEntry>* entries,
                   std::vector<MeshTipReport>* reports, std::string* error);

// A model's tips, to turn meshes' tips to (--align-to): the model's samples welded where its
// patches share them (at most 17 a patch side), their tips, and the direction of each tip's
// sample on the sphere the model was sampled from.
struct ModelTips {
  std::vector<MeshTip> tips;  // `vertex` indexes the welded samples
  std::vector<V3> directions;
};

// The tips of a model of the cube-sphere layout (any patches a face edge, any storage levels);
// false for a model of another layout, or whose grids do not hold their storage levels.
bool model_tips(const AGIM& model, ModelTips* out);

// Each mesh's tips matched to the model's as tip_landmarks matches them to a first mesh (the
// same ground and spacing rules), appended to (*per_mesh)[i] as landmarks whose targets are
// the directions of the model's tips, so the mesh's tips land at the model's tips' sample
// addresses. False with *error when a mesh is not one closed genus-0 surface.
bool model_tip_landmarks(const std::vector<LandmarkMesh>& meshes,
                         const std::vector<std::vector<MeshLandmark>>& given, const ModelTips& model,
                         std::vector<std::vector<MeshLandmark>>* per_mesh,
                         std::vector<MeshTipReport>* reports, std::string* error);

}  // namespace agim
