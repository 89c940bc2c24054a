// A bijective, stretch-minimising map of a closed genus-0 triangle mesh onto the unit sphere,
// built coarse to fine: the mesh is simplified to a tetrahedron, the tetrahedron is placed on
// the sphere, and the recorded vertex splits are replayed, each new vertex put inside the
// kernel of its ring on the sphere, with the whole map relaxed by line searches on its L2
// stretch every time the vertex count has grown by about a third.
#pragma once

#include <array>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace agim {

// How the map came out.
struct SphericalMapStats {
  int vertices = 0;      // vertices mapped
  int triangles = 0;     // triangles mapped
  int splits = 0;        // vertex splits replayed (vertices - 4)
  int relaxations = 0;   // whole-map relaxation passes
  int folded = 0;        // triangles whose image on the sphere is wound the wrong way (0 on success)
  double stretch = 0.0;  // L2 stretch of the final map, 1 for a map with no area distortion
};

// How the relaxation weighs a move. The stretch alone lets triangles on the sphere thin to
// nothing where later splits need room; a floor on their shape, and a share of conformal
// distortion, hold them open. Which balance samples a mesh best differs from mesh to mesh.
struct SphericalMapSettings {
  double conformal_share = 1.0;      // weight of conformal distortion beside the stretch
  double shape_floor = 0.02;         // least shape (twice the area over the longest edge squared,
                                     // 0.87 for an equilateral triangle) a triangle may drop to
  double surface_shape_share = 0.0;  // above 0: the floor is instead this share of the shape
                                     // of the triangle on the surface
  double pressed_width = 0.01;       // radians over which the finished map's hardest-pressed
                                     // triangles spread (0: they are left as they are)
};

// A closed genus-0 mesh simplified to a tetrahedron by quadric-error edge collapses, recorded
// once: every map of the mesh replays the collapses backwards, so maps with other settings (on
// other threads: it is only read once built) share the simplification.
class SphereMapHierarchy {
 public:
  SphereMapHierarchy();
  ~SphereMapHierarchy();
  SphereMapHierarchy(const SphereMapHierarchy&) = delete;
  SphereMapHierarchy& operator=(const SphereMapHierarchy&) = delete;

  // Simplifies the mesh (as map_to_sphere takes it): each collapse the one of least quadric
  // error once fewer than `exact_vertices` vertices are left, the least of a few drawn at
  // random before. False with *error when its triangles are not one manifold surface or do
  // not simplify to a tetrahedron.
  bool build(const std::vector<std::array<double, 3>>& positions,
             const std::vector<std::array<int, 3>>& triangles, std::string* error,
             int exact_vertices = std::numeric_limits<int>::max());
  int vertices() const;   // vertices used by a triangle
  int triangles() const;  // triangles of the mesh

  struct Data;

 private:
  friend class SphereMap;
  std::unique_ptr<Data> data_;
};

// One map of a hierarchy's mesh onto the sphere, built coarse to fine in two phases. The coarse
// phase relaxes the whole map every time its vertex count has grown by a third and spreads
// crowded and pressed regions; the fine phase lets the remaining vertices follow the map as it
// stands, each put in the kernel of its ring with its ring relaxed, which costs a fixed amount
// a vertex. Several settings can be tried on the coarse phase and one taken on.
class SphereMap {
 public:
  SphereMap(const SphereMapHierarchy& hierarchy, const SphericalMapSettings& settings);
  ~SphereMap();
  SphereMap(const SphereMap&) = delete;
  SphereMap& operator=(const SphereMap&) = delete;

  // Coarse phase up to `vertices` mapped vertices (all of them when the mesh has fewer); false
  // with *error when a vertex split finds no room.
  bool refine(int vertices, std::string* error);
  // Fine phase: every vertex left. With `stop`, set from another thread, it ends early with
  // false, the map left unfinished (fit only to be dropped).
  bool finish(std::string* error, const std::atomic<bool>* stop = nullptr);
  int mapped() const;  // vertices mapped so far

  // The map as it stands, turned so that each vertex lands near its own direction from the
  // middle of the mesh: one unit vector per position (at least `position_count` of them;
  // positions not mapped yet get (0, 0, 1)), and the mesh's triangles as they stand (the
  // simplified mesh's, over the same positions, while vertices are left). False with *error
  // when the map folds.
  bool result(std::vector<std::array<double, 3>>* sphere, std::vector<std::array<int, 3>>* triangles,
              std::string* error, std::size_t position_count = 0);
  const SphericalMapStats& stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Maps the vertices of `triangles` (over `positions`, one closed, manifold, connected, genus-0
// surface wound outward, at about unit size) to unit vectors: every triangle's image keeps
// its winding seen from the origin, so the images tile the sphere once. The map is turned so
// that each vertex lands as near as may be to its own direction from the middle of the
// mesh, tops to the top. `sphere` gets one entry per position; positions no triangle uses
// get (0, 0, 1). False with *error when the mesh cannot be simplified to a tetrahedron or the
// result folds. `settings` steer the relaxation.
bool map_to_sphere(const std::vector<std::array<double, 3>>& positions,
                   const std::vector<std::array<int, 3>>& triangles,
                   std::vector<std::array<double, 3>>* sphere, std::string* error,
                   SphericalMapStats* stats = nullptr, const SphericalMapSettings& settings = {});

// The triangles of `triangles` simplified by quadric-error edge collapses to about
// `target_triangles` (each collapse keeps one of its vertices where it was, so the result
// indexes the same positions); the input when it has no more than that.
std::vector<std::array<int, 3>> simplify_triangles(const std::vector<std::array<double, 3>>& positions,
                                                   const std::vector<std::array<int, 3>>& triangles,
                                                   int target_triangles);

// Triangles whose images on the sphere are wound the wrong way or degenerate, seen from the
// origin: 0 for a bijective map.
int count_folded_triangles(const std::vector<std::array<double, 3>>& sphere,
                           const std::vector<std::array<int, 3>>& triangles);

}  // namespace agim
