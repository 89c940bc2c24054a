// Level arithmetic: every size derived from a level (grid size, stored size, stride, blocks a
// side) is a power of two computed in double precision and truncated, and lives here only.
#pragma once

#include <cmath>

#include "model/AGIM.h"

namespace agim {

// Highest storage level any model may use: N = 2^(L-1)+1 samples a side (4097 at level 13).
inline constexpr int kMaxStorageLevel = 13;

// 2.0 raised to an integer power in double precision; exact for the exponents that occur.
inline double pow2(int exponent) { return std::ldexp(1.0, exponent); }

// Samples a side of a grid at `level`: 2^(level-1)+1 (1 for level 0). Also the stored size N
// when given a storage level.
inline int grid_size_for_level(int level) { return static_cast<int>(pow2(level - 1) + 1.0); }

// Stored steps between current-level samples: 2^(max_level-level). Requires level <= max_level.
inline int stride_for_levels(int max_level, int level) { return static_cast<int>(pow2(max_level - level)); }

// The stored-grid stride of the patch's current level, or 0 when its grids cannot hold the
// current level's samples (level outside 1..max_level, fewer than 2 samples a side, or grids
// smaller than they claim). What the strip builder and the quad passes sample by.
inline int usable_stride(const AGIM_element& e) {
  const int n = e.grid_size;
  if (e.level < 1 || e.level > e.max_level || n < 2) return 0;
  const int s = stride_for_levels(e.max_level, e.level);
  if (s < 1) return 0;
  const long long last = static_cast<long long>(n - 1) * s;
  if (last >= e.position_grid.size() || last >= e.normal_grid.size()) return 0;
  return s;
}

// Largest level difference across a patch side that the zipper drawing is proven for.
inline constexpr int kMaxSideLevelGap = 4;

// Zipper blocks (boundary cells) along one side at `level`: 2^(level-1).
inline int blocks_per_side(int level) { return static_cast<int>(pow2(level - 1)); }

}  // namespace agim
