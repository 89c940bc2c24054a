// Current levels chosen by error: each patch gets the coarsest level whose drawn surface stays
// within a bound of its stored grid, within the levels the crack-free drawing handles (no patch
// finer than a neighbour's storage level, neighbours within kMaxSideLevelGap of each other).
#pragma once

#include "model/AGIM.h"
#include "model/DrawableLevels.h"

namespace agim {

// Coarsest level a patch is given (the level-of-detail change stops there too).
inline constexpr int kMinErrorLevel = 2;

// Largest distance of a stored sample of `e` from the surface drawn at `level`: its distance
// from the bilinear patch of the coarse cell's four corners at the sample's place in it, plus
// a quarter of the cell's twist (how far the two drawn triangles may part from that patch).
double patch_level_error(const AGIM_element& e, int level);

// Sets every patch's level, base_level and grid_size: the coarsest level (at least
// kMinErrorLevel, at most max_level) whose patch_level_error is within max_error times the
// model's box diagonal, bounded for crack-free drawing (Bound_Drawable_Levels: no patch finer
// than a neighbour's storage level, coarser neighbours raised until side gaps are at most
// kMaxSideLevelGap).
void choose_levels_by_error(AGIM& model, double max_error);

}  // namespace agim
