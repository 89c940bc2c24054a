// Converting closed genus-0 triangle meshes into models: the mesh is mapped onto the sphere,
// and a ray from the origin through each lattice direction of the cube-sphere layout finds
// the one triangle of the spherical embedding it crosses; the sample interpolates the
// original positions and normals there.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"
#include "shapes/MeshEvaluate.h"
#include "shapes/MeshLandmarks.h"
#include "shapes/RadialMeshSampler.h"
#include "shapes/SampleModels.h"
#include "shapes/SphericalMap.h"

namespace agim {

// Finds, for a unit direction, the triangle of a spherical embedding (a star-shaped tiling of
// the sphere by triangles with vertices on it) that the ray from the origin crosses, with a
// uniform grid over the sphere's box to keep each ray to a few triangles.
class SphereRayLocator {
 public:
  // The crossing of one ray.
  struct Hit {
    int triangle = -1;      // index into the triangles given to build
    double weight[3] = {};  // barycentric weights of the crossing in the triangle, summing to 1
    int crossings = 0;      // triangles Intersect_RayTriangle reported hit (1 inside a triangle,
                            // more on a shared edge or vertex, 0 where rounding let it slip by)
  };

  void build(const std::vector<std::array<double, 3>>& sphere,
             const std::vector<std::array<int, 3>>& triangles);
  // The ray from the origin along unit direction d; a function of d alone, bit for bit.
  Hit locate(const double d[3]) const;
  // The same search over every triangle: the reference the grid must agree with.
  Hit locate_brute_force(const double d[3]) const;

 private:
  Hit search(const double d[3], const int* candidates, std::size_t count) const;
  int cell_of(const double p[3]) const;

  const std::vector<std::array<double, 3>>* sphere_ = nullptr;
  const std::vector<std::array<int, 3>>* triangles_ = nullptr;
  int cells_ = 1;                            // cells along each axis of [-1, 1]^3
  std::vector<int> cell_start_;              // per cell, first entry in cell_items_ (plus one end entry)
  std::vector<int> cell_items_;              // triangle indices, ascending within a cell
  std::vector<std::array<double, 4>> caps_;  // per triangle: unit axis and cosine of its cap
  std::vector<int> big_;                     // triangles spanning too many cells, tested by every ray
};

// Default of --max-error: current levels keep every patch within this fraction of the model's
// box diagonal of its stored grid.
inline constexpr double kDefaultMaxError = 0.004;

// How a mesh's samples are found.
enum class MeshSampling {
  Spherical,  // through the spherical map: any genus-0 mesh
  Radial,     // farthest hit of rays from the centroid: star-shaped meshes only
};

// A mesh's spherical map as a conversion made it, for another conversion of the same mesh with
// the same options but other storage levels to take instead of mapping again (the meshes of one
// run are each converted once to learn the storage levels they need, then at the levels they
// share). Taking it gives the model mapping anew would give, to the bit.
struct MeshSphereMap {
  std::vector<std::array<double, 3>> sphere;  // each vertex's place, the landmarks held
  std::vector<std::array<int, 3>> triangles;  // the mapped triangles
  SphericalMapStats map;                      // the kept map's figures
  int map_choice = -1;                        // the relaxation setting kept
  LandmarkWarpStats landmarks;                // how the map was warped to the landmarks
  double seconds = 0.0;                       // time spent making it
  bool empty() const { return triangles.empty(); }
};

// How to convert a mesh.
struct MeshConversionOptions {
  MeshSampling sampling = MeshSampling::Spherical;
  UpAxis up = UpAxis::Y;                // the mesh's up axis, the model's z
  bool levels_by_error = true;          // false: the layout's level spread, as for generated shapes
  double max_error = kDefaultMaxError;  // with levels_by_error: the error bound, box-diagonal fraction
  int map_triangles = 0;  // above 0: meshes with more triangles are simplified to about this many
                          // (by edge collapses that keep vertices in place) before mapping
  // Spherical sampling only: each patch's storage level chosen by error, from 3 up to the
  // layout's storage level (the cap), so that its samples hold the surface within max_error
  // (the samples of the next level and the mesh vertices the map puts in the patch within
  // max_error of the surface it draws); neighbours at most kMaxSideLevelGap apart.
  bool storage_by_error = false;
  long long max_samples = 0;        // with storage_by_error: patches stop rising past this many samples
  std::vector<int> storage_levels;  // not empty: each patch's storage level, as given (at most the cap)
  MeshTurn turn;                    // turn about the up axis (and mirror) beyond the upright frame
  // Spherical sampling only: points of the mesh the map moves to given directions, so that
  // they land at the same sample address in every model converted with them.
  std::vector<MeshLandmark> landmarks;
  // Threads the conversion works on at once, the calling thread among them: 0 one per core, 1
  // every step on the calling thread. The model is the same, to the bit, on any number.
  int threads = 0;
  // Spherical sampling with storage levels by error or given (not one storage level): when set
  // and empty, the conversion leaves its map here; when it holds a map, the conversion takes it
  // instead of mapping the mesh.
  MeshSphereMap* sphere_map = nullptr;
  // Called on the calling thread as the conversion goes on, with the share done (0 to 1,
  // rising, 1 at the end). Returning false stops the conversion, which then fails with
  // "conversion cancelled".
  std::function<bool(double done)> progress;
};

// The highest storage level a converted mesh's patch gets when no cap is given.
inline constexpr int kMaxMeshStorageLevel = 10;

// Whether a mesh converted with `options` can have each patch's storage level chosen by error
// (spherical sampling and a max_error above 0).
bool Can_Store_By_Error(const MeshConversionOptions& options);
// `options` with storage levels by error, the layout's storage level their cap and patches
// rising no further than kMaxLayoutSamples samples in all: how the tools convert a mesh unless
// asked for one storage level throughout.
MeshConversionOptions Store_By_Error(MeshConversionOptions options);

// Outcome of a conversion for reports.
struct MeshConversionStats {
  int vertices = 0;                       // vertices mapped
  int triangles = 0;                      // triangles of the surface
  int rays = 0;                           // rays cast (one per distinct lattice sample)
  int edge_rays = 0;                      // rays that crossed on a shared edge or vertex
  int slipped_rays = 0;                   // rays that slipped between triangles by rounding (nearest taken)
  int missed_rays = 0;                    // radial sampling: rays that found no surface
  SphericalMapStats map;                  // the spherical map kept
  int map_tries = 0;                      // relaxation settings tried (each mapped, sampled and measured)
  int map_choice = -1;                    // the one kept: its samples lay closest to the mesh
  MeshModelDistance distance;             // the kept samples against the mesh, at the storage level (or,
                                          // with storage levels by error, at the model's own levels)
  bool distance_at_model_levels = false;  // which of the two
  double scale = 0.0;                     // mesh units to model units
  double seconds_map = 0.0;               // time spent mapping onto the sphere
  double seconds_total = 0.0;             // whole conversion
  LandmarkWarpStats landmarks;            // how the map was warped to the landmarks
  bool landmarks_refused = false;         // failed because the map could not hold the landmarks
};

// Fills `model` from the mesh on the cube-sphere layout of `layout` (same patches, neighbours
// and direction codes as make_sample_model), placed by mesh_frame on the turntable centre
// with unit outward normals; current levels by error (or the layout's spread). False with
// *error (starting with `source_name`) when the mesh is not one closed, manifold, connected
// genus-0 surface, or cannot be mapped, or memory runs out ("not enough memory").
bool make_mesh_model(const TriangleSoup& soup, const SampleLayout& layout, const char* source_name,
                     AGIM& model, std::string* error, MeshConversionStats* stats = nullptr,
                     const MeshConversionOptions& options = {});
// Reads `filename` and converts it; errors name the file.
bool make_mesh_model_from_file(const char* filename, const SampleLayout& layout, AGIM& model,
                               std::string* error, MeshConversionStats* stats = nullptr,
                               const MeshConversionOptions& options = {});

}  // namespace agim
