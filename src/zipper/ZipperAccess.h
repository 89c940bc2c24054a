// Guarded access to a patch's zipper blocks, for the crack-fixing code and the zipper drawing
// alike: every lookup checks ids, sides, levels and array sizes first, so no operation follows
// a bad id or reads past an array. Also the one rule that pairs a corner block with its
// partner on the adjacent side (the zipper-triangle walk finds corners with it).
#pragma once

#include <cstddef>
#include <vector>

#include "model/AGIM.h"
#include "model/Level.h"

namespace agim::zipper {

// True when `id` names a patch slot of `model`.
inline bool valid_element(const AGIM& model, int id) {
  return id >= 0 && id < model.element_count && static_cast<std::size_t>(id) < model.elements.size();
}

// True when the patch's levels and grids agree: 1 <= level <= max_level <= the storage limit,
// and both grids hold N x N samples. Only such a patch gets zipper blocks.
inline bool element_sound(const AGIM_element& e) {
  if (e.max_level < 1 || e.max_level > kMaxStorageLevel) return false;
  if (e.level < 1 || e.level > e.max_level) return false;
  const int n = grid_size_for_level(e.max_level);
  return e.position_grid.size() == n && e.normal_grid.size() == n;
}

// The block array of `side`, or null when the patch has no blocks, the side is not 0..3, or
// the array was not made for the patch's current level (its blocks are stale).
inline const std::vector<AGIM_Zipper_Block>* side_blocks(const AGIM_element& e, int side) {
  if (!e.zipper_blocks || side < 0 || side > 3) return nullptr;
  const std::vector<AGIM_Zipper_Block>& blocks = (*e.zipper_blocks)[side];
  if (e.level < 1 || e.level > kMaxStorageLevel) return nullptr;
  if (static_cast<int>(blocks.size()) != blocks_per_side(e.level)) return nullptr;
  return &blocks;
}
inline std::vector<AGIM_Zipper_Block>* side_blocks(AGIM_element& e, int side) {
  return const_cast<std::vector<AGIM_Zipper_Block>*>(side_blocks(static_cast<const AGIM_element&>(e), side));
}

// Block `block` of `side`, or null when it does not exist for the patch's current level.
inline const AGIM_Zipper_Block* block_at(const AGIM_element& e, int side, int block) {
  const std::vector<AGIM_Zipper_Block>* blocks = side_blocks(e, side);
  if (!blocks || block < 0 || static_cast<std::size_t>(block) >= blocks->size()) return nullptr;
  return &(*blocks)[static_cast<std::size_t>(block)];
}
inline AGIM_Zipper_Block* block_at(AGIM_element& e, int side, int block) {
  return const_cast<AGIM_Zipper_Block*>(block_at(static_cast<const AGIM_element&>(e), side, block));
}

// True when the block holds a filled sample grid that matches its level_diff:
// sample_count = 2^level_diff + 1 samples a side.
inline bool block_filled(const AGIM_Zipper_Block& b) {
  if (b.level_diff < 0 || b.level_diff >= kMaxStorageLevel) return false;
  return b.sample_count == grid_size_for_level(b.level_diff + 1) && b.samples.size() == b.sample_count;
}

// True when the block's pyramid can be built: a filled block of level difference 1 or more.
inline bool has_pyramid(const AGIM_Zipper_Block& b) { return b.level_diff >= 1 && block_filled(b); }

// True when the block has a pyramid and head and tail hold at least level_diff + 1 entries.
inline bool has_chains(const AGIM_Zipper_Block& b) {
  if (!has_pyramid(b)) return false;
  const std::size_t need = static_cast<std::size_t>(b.level_diff) + 1;
  return b.head.size() >= need && b.tail.size() >= need;
}

// The blocks of side `side` of patch `element` when that side can be drawn: a valid patch and
// side, side_zipper set, and a block array of 2^(level-1) blocks. Null otherwise.
const std::vector<AGIM_Zipper_Block>* zipper_side(const AGIM& model, int element, int side);
// Block `block` of a side zipper_side accepts, else null.
const AGIM_Zipper_Block* zipper_block(const AGIM& model, int element, int side, int block);

// Where the partner of end block `block` of `side` sits, on a patch of `blocks` blocks a side:
// a first block (index 0) pairs with the last block of side (side+3) mod 4, any other index
// with block 0 of side (side+1) mod 4. A single block a side is always a first block.
struct CornerPartner {
  int side = 0;
  int block = 0;
};
inline CornerPartner corner_partner(int side, int block, int blocks) {
  if (block == 0) return {(side + 3) % 4, blocks - 1};
  return {(side + 1) % 4, 0};
}

}  // namespace agim::zipper
