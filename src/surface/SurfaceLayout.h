// SurfaceLayout: the crack-free surface of a model at given current levels, as plain data: per
// patch its strip and its quads as indices into its current-level grid, and its zipper
// triangles as references to stored samples. The triangles are those the drawing passes emit
// for the model prepared at those levels (blocks, corner blocks, head/tail lists), but nothing
// is copied out of the grids: a block here only names the stored samples it would hold.
//
// Changing some patches' levels re-prepares only those patches and their neighbours (the sides
// that face them change, and with them the corner blocks next to those sides), reusing storage:
// once every level combination in use has been seen, a change allocates nothing.
//
// No patch is drawn finer than a neighbour's storage level (Drawable_Level_Cap): its side
// toward a finer patch is resampled from its own grid, so a level given above that is drawn at
// the cap, where the surface still closes (a model whose levels break the rule is drawn a
// little coarser there than its levels say).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/AGIM.h"
#include "zipper/ZipperTriangles.h"

namespace agim {

// One vertex of a zipper triangle: the stored samples its position and its normal come from,
// as sample ids. They differ only where a triangle is sent as positions only (the band along a
// corner cell's diagonal is lit with the normal of its inner corner).
struct ZipperVertex {
  std::uint32_t position;
  std::uint32_t normal;
};

class SurfaceLayout {
 public:
  struct Patch {
    int level = 0;           // current level
    int max_level = 0;       // storage level
    int stored = 0;          // N: stored samples a side (0: the patch's grids are unusable)
    int n = 0;               // samples a side at the current level (0: the patch is not drawn)
    int stride = 0;          // stored steps between current-level samples
    std::uint32_t base = 0;  // sample id of stored sample (0, 0); row r, column c is base + r N + c
    unsigned finer = 0;      // bit k: side k borders a finer patch
    const std::vector<std::uint32_t>* strip = nullptr;  // entries as current-level indices i n + j
    std::vector<ZipperVertex> zipper;                   // three vertices a triangle
    std::uint64_t revision = 0;                         // changes whenever the patch is re-prepared
  };

  SurfaceLayout();
  ~SurfaceLayout();
  SurfaceLayout(const SurfaceLayout&) = delete;
  SurfaceLayout& operator=(const SurfaceLayout&) = delete;

  // Takes `model`'s layout (patches, storage levels, grid sizes, neighbours, direction codes)
  // and prepares every patch at the model's current levels (each within its cap).
  void Reset(const AGIM& model);
  // True when `model` has the layout taken by the last Reset (its levels may differ).
  bool Same_Layout(const AGIM& model) const;
  // True when the patches' current levels are `model`'s (each within its cap).
  bool Same_Levels(const AGIM& model) const;

  // Sets every patch's level (`levels` holds Patch_Count() of them, each taken within its cap)
  // and re-prepares the patches whose level changed and their neighbours. Returns how many
  // patches were re-prepared.
  int Set_Levels(const int* levels);
  // The same with `model`'s current levels (it must have this layout).
  int Set_Levels_From(const AGIM& model);
  // Prepares every patch anew at the current levels (what Reset does after taking a layout).
  void Prepare_All();

  int Patch_Count() const { return static_cast<int>(patches_.size()); }
  const Patch& patch(int k) const { return patches_[static_cast<std::size_t>(k)]; }
  const std::vector<int>& Levels() const { return levels_; }
  // The patch across side `side` of patch k, or -1 when its id names no patch.
  int Neighbour(int k, int side) const {
    return neighbours_[static_cast<std::size_t>(k)][static_cast<std::size_t>(side)];
  }
  // Sample ids run from 0 to Sample_Count() - 1: every stored sample of every patch.
  std::size_t Sample_Count() const { return sample_count_; }
  // The quads of a patch of `level`, in the immediate pass's order (column by column, rows
  // rising), four current-level indices each: (r,c), (r+1,c), (r+1,c+1), (r,c+1).
  const std::vector<std::uint32_t>& Quads(int level);
  // Changes whenever any patch was re-prepared.
  std::uint64_t Revision() const { return revision_; }
  long long Strip_Triangles() const { return strip_triangles_; }
  long long Zipper_Triangles() const { return zipper_triangles_; }
  long long Quad_Count() const { return quads_; }

 private:
  void set_level(int k, int given);  // marks the patch and its neighbours when the level moves
  // A level given for patch k as drawn: no finer than its cap (Drawable_Level_Cap). A level
  // outside the patch's storage stays as given (such a patch is not drawn).
  int drawable(int k, int level) const {
    const std::size_t i = static_cast<std::size_t>(k);
    return level >= 1 && level <= patches_[i].max_level ? std::min(level, caps_[i]) : level;
  }
  int prepare_marked();
  void prepare_patch(int k);
  const std::vector<std::uint32_t>* strip_pattern(int level, unsigned finer);
  void count_patch(const Patch& p, int sign);

  std::vector<Patch> patches_;
  std::vector<std::array<int, 4>> neighbours_;   // valid neighbour ids, -1 for none
  std::vector<std::array<int, 4>> orientation_;  // direction codes
  std::vector<int> levels_;
  std::vector<int> caps_;            // per patch: the finest level it can be drawn at
  std::vector<int> dirty_;           // patches to re-prepare (scratch)
  std::vector<unsigned char> mark_;  // scratch: patch already in dirty_
  zipper::PyramidScratch rows_;
  std::size_t sample_count_ = 0;
  std::uint64_t revision_ = 0;
  long long strip_triangles_ = 0;
  long long zipper_triangles_ = 0;
  long long quads_ = 0;
  // Strip patterns by (level, finer sides) and quad patterns by level, made on first use.
  std::vector<std::unique_ptr<std::vector<std::uint32_t>>> strips_;
  std::vector<std::unique_ptr<std::vector<std::uint32_t>>> quads_by_level_;
};

}  // namespace agim
