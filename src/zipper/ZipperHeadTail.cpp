// Corner links between end blocks of neighbouring patches, and the head/tail lists of the
// layer pyramids of normal blocks.
#include "zipper/ZipperHeadTail.h"

#include <utility>

#include "model/AGIM.h"
#include "model/Level.h"
#include "zipper/PyramidRows.h"
#include "zipper/ZipperAccess.h"

using agim::zipper::block_filled;
using agim::zipper::side_blocks;
using agim::zipper::valid_element;

namespace {

// A normal end block: not a corner block, flagged normal.
inline bool normal_end(const AGIM_Zipper_Block& b) { return b.is_corner == 0 && b.is_normal != 0; }

}  // namespace

namespace agim::zipper {

// The head and tail lists hold the first and last cell of each pyramid row. With m = 5, level_diff
// 2 and the Normal rule, head is (0,0),(1,1),(2,3) and tail is (4,0),(3,1),(2,3).
void build_head_tail(AGIM_Zipper_Block& block, PyramidRule rule, PyramidScratch& rows) {
  const int levels = block.level_diff;
  const int m = block.sample_count;
  // Resets both lists to level_diff+1 default points, so any entry the loop does not reach stays
  // default.
  block.head.assign(static_cast<std::size_t>(levels) + 1, Point{});
  block.tail.assign(static_cast<std::size_t>(levels) + 1, Point{});
  // Each list entry is the block sample the row's first or last cell names, tagged with its
  // indices.
  auto store = [&](Point& to, const PyramidCell& cell) {
    to = block.samples[cell.row][cell.column];
    to.row = cell.row;
    to.column = cell.column;
  };
  first_pyramid_cells(m, rows.row);
  store(block.head[0], rows.row.front());
  store(block.tail[0], rows.row.back());
  // With level_diff 0, only row 0's ends are stored. The loop also stops once a row shrinks to one
  // entry.
  for (int r = 0; r < levels && rows.row.size() > 1; ++r) {
    next_pyramid_cells(m, rows.row, r, rule, rows.next);
    if (rows.next.empty()) break;
    store(block.head[static_cast<std::size_t>(r) + 1], rows.next.front());
    store(block.tail[static_cast<std::size_t>(r) + 1], rows.next.back());
    // Swapping instead of copying keeps both scratch buffers' capacity for the next block.
    rows.row.swap(rows.next);
  }
}

}  // namespace agim::zipper

// Links end blocks of this patch's zipper sides to end blocks on any zipper side of the neighbour
// across that side. Only pairs where both ends are normal are linked. The argument is ignored.
void AGIM::Detect_Corner_NeiZB(int /*unused*/) {
  for (int e = 0; e < element_count && valid_element(*this, e); ++e) {
    AGIM_element& el = elements[static_cast<std::size_t>(e)];
    if (!el.has_zipper) continue;
    for (int s = 0; s < 4; ++s) {
      if (!el.side_zipper[s]) continue;
      const int n = el.neighbour[s];
      if (!valid_element(*this, n)) continue;
      AGIM_element& nel = elements[static_cast<std::size_t>(n)];
      if (!nel.has_zipper) continue;
      std::vector<AGIM_Zipper_Block>* mine = side_blocks(el, s);
      if (!mine) continue;
      // With one block per side, e0 and e1 are the same block.
      AGIM_Zipper_Block& e0 = mine->front();
      AGIM_Zipper_Block& e1 = mine->back();
      for (int s2 = 0; s2 < 4; ++s2) {
        if (!nel.side_zipper[s2]) continue;
        std::vector<AGIM_Zipper_Block>* theirs = side_blocks(nel, s2);
        if (!theirs) continue;
        AGIM_Zipper_Block& n0 = theirs->front();
        AGIM_Zipper_Block& n1 = theirs->back();
        // Each later match overwrites an earlier one.
        if (normal_end(e0) && normal_end(n0)) e0.corner_neighbour = &n0;
        if (normal_end(e0) && normal_end(n1)) e0.corner_neighbour = &n1;
        if (normal_end(e1) && normal_end(n0)) e1.corner_neighbour = &n0;
        if (normal_end(e1) && normal_end(n1)) e1.corner_neighbour = &n1;
      }
    }
  }
}

void AGIM::Fill_headtail_ZB() {
  for (int e = 0; e < element_count && valid_element(*this, e); ++e)
    if (elements[static_cast<std::size_t>(e)].has_zipper) Fill_headtail_NZB(e);
}

// Builds Normal-rule lists for every filled block of each zipper side, whatever its is_corner
// flag. One scratch pair is reused for all blocks.
void AGIM::Fill_headtail_NZB(int element) {
  if (!valid_element(*this, element)) return;
  AGIM_element& el = elements[static_cast<std::size_t>(element)];
  agim::zipper::PyramidScratch rows;
  for (int s = 0; s < 4; ++s) {
    if (!el.side_zipper[s]) continue;
    std::vector<AGIM_Zipper_Block>* blocks = side_blocks(el, s);
    if (!blocks) continue;
    for (AGIM_Zipper_Block& block : *blocks) {
      if (!block_filled(block)) continue;
      agim::zipper::build_head_tail(block, agim::PyramidRule::Normal, rows);
    }
  }
}
