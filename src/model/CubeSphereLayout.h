// The closed cube-sphere patch layout every generated and converted model uses: 6 cube faces of
// k x k patches, their neighbours and the lattice that names shared samples, and the test
// that tells whether a model's patch graph is that layout.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/AGIM.h"

namespace agim {

// Cube-sphere layout of a generated model: 6 faces of k x k patches, one storage level.
struct SampleLayout {
  int patches_per_edge = 2;  // k: 6 * k * k patches
  int storage_level = 5;     // max_level of every patch (N = 17)
  int level_spread = 3;  // current levels range over storage_level-spread .. storage_level (never below 1)
};

// Integer lattice point on the surface of the cube [0, K]^3, K = k * (N - 1). Both patches on
// either side of a border name their shared samples by the same lattice points.
struct LatticePoint {
  int32_t v[3];  // x, y, z lattice coordinates, each 0 .. K, at least one of them 0 or K
};

// Where stored sample (r, c) of a patch lies on the cube lattice, and the patch's neighbours.
// Face f (0..5) has outward axis f / 2, sign + for even f; patch (i, j) of a face is its
// row band i and column band j, its id f k^2 + i k + j. Rows of every face run the same way
// for every k, so a fraction of a face names one place whatever the layout's k and N.
class CubeSphereLayout {
 public:
  // Throws std::invalid_argument when k < 1, the storage level is outside
  // 1..kMaxStorageLevel or the spread is negative.
  explicit CubeSphereLayout(const SampleLayout& layout);

  int patch_count() const { return 6 * k_ * k_; }  // 6 k^2
  int samples_per_side() const { return n_; }      // N
  int lattice_extent() const { return extent_; }   // K = k (N - 1)
  // Lattice point of stored sample (r, c) of patch `id`; r, c in 0..N-1.
  LatticePoint lattice_point(int id, int r, int c) const;
  // Unit direction from the cube centre towards a lattice point (equal-angle cube mapping):
  // a function of the lattice point alone, so it is bit-identical for every patch naming it.
  void direction(const LatticePoint& p, double d[3]) const;
  // The patch a unit direction falls in and its place there: row and column in the patch's
  // stored grid at this layout's storage level, 0 .. N-1, not rounded (the inverse of
  // direction on every lattice point).
  void locate(const double d[3], int* id, double* row, double* column) const;
  // The first face (lowest number) whose square holds lattice point `p` (a point on a cube
  // edge or corner lies on two or three), and its row and column in that face's lattice,
  // 0 .. K each: the same answer whichever patch names the point.
  void face_place(const LatticePoint& p, int* face, int* row, int* column) const;
  // Neighbour ids of patch `id` across sides 0..3 (side 0 row 0, 1 column 0, 2 row N-1,
  // 3 column N-1).
  std::array<int, 4> neighbours(int id) const;
  // Current level of patch `id`: storage level minus a fixed per-patch offset 0..spread,
  // never below 1; deterministic.
  int level(int id) const;

 private:
  int k_;
  int n_;
  int extent_;
  int storage_level_;
  int spread_;
  std::vector<std::array<int, 4>> neighbours_;  // per patch, across sides 0..3
};

// Direction codes of every side of a cube-sphere patch, sides 0..3.
inline constexpr int kCubeSphereSideCodes[4] = {1, 0, 0, 1};

// The k of the cube-sphere layout when `model`'s patch graph is that layout (6 k^2 patches,
// each in the slot of its id, with the layout's neighbours and direction codes 1, 0, 0, 1),
// whatever its storage and current levels; 0 otherwise.
int Cube_Sphere_Patches_Per_Edge(const AGIM& model);

}  // namespace agim
