// Current levels chosen by error: each patch gets the coarsest level whose drawn surface stays
// within a bound of its stored grid, within the levels the crack-free drawing handles (no patch
// finer than a neighbour's storage level, neighbours within kMaxSideLevelGap of each other).
#pragma once

#include <limits>

#include "model/AGIM.h"
#include "model/DrawableLevels.h"

namespace agim {

// Coarsest level a patch is given (the level-of-detail change stops there too).
inline constexpr int kMinErrorLevel = 2;

// Largest distance of a stored sample of `e` from the surface drawn at `level`: from the nearest
// point of the triangles of the coarse cell it falls in and of the cells around it, the cells
// split along either diagonal (the larger of the two). A distance in space, not in the
// parameter: a sample the map slid along the surface without leaving it adds nothing. The search
// stops at the first sample farther than `stop_above`, whose distance it returns.
double patch_level_error(const AGIM_element& e, int level,
                         double stop_above = std::numeric_limits<double>::infinity());

// Share of the patch's area drawn at `level` (cells split as the strips split them) whose
// triangles face against the mesh: against the sum of the stored normals at their corners.
// 0 when the patch holds no normals.
double patch_folded_share(const AGIM_element& e, int level);
// The share of a patch's area a level may fold and still be chosen.
inline constexpr double kLevelFoldedShare = 0.005;
// Whether `level` folds more of the patch than kLevelFoldedShare and the next level (at most
// max_level) folds at most kFoldMendedShare of that: a fold that finer samples undo. A fold the
// next level keeps is the map's own, which a finer storage level would store at a high price
// without mending it.
bool finer_level_mends_folds(const AGIM_element& e, int level);
inline constexpr double kFoldMendedShare = 0.8;

// Sets every patch's level, base_level and grid_size: the coarsest level (at least
// kMinErrorLevel, at most max_level) whose patch_level_error is within max_error times the
// model's box diagonal and whose patch_folded_share is at most kLevelFoldedShare (a current level
// costs no storage, so any fold raises it), bounded for crack-free drawing (Bound_Drawable_Levels: no patch
// finer than a neighbour's storage level, coarser neighbours raised until side gaps are at most
// kMaxSideLevelGap).
void choose_levels_by_error(AGIM& model, double max_error);

}  // namespace agim
