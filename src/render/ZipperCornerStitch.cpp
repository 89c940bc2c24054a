// The corner stitching: the band along the diagonal of a corner cell, between the diagonal
// chains of the two corner blocks that share the cell, drawn from the patch corner C to the
// opposite inner corner D.
#include <cstddef>

#include "model/AGIM.h"
#include "render/ZipperEmit.h"
#include "zipper/PreparedViews.h"
#include "zipper/ZipperTriangles.h"

namespace {

using agim::zipper::PreparedChain;

// The two diagonal chains of a corner: P of block B, Q of its partner A.
struct CornerChains {
  PreparedChain P;  // B's chain: head of a first block, else tail
  PreparedChain Q;  // A's chain, chosen the same way
  int dB = 0;       // B's level difference
  int dA = 0;       // A's level difference
  bool first = true;
};

// Looks up both blocks and their chains; false when either is not a drawable block with
// chains of level_diff + 1 entries, or when no corner pair is given.
bool corner_chains(const AGIM& model, int element, int partner_element, int side, int block, int partner_side,
                   int partner_block, const Point* corner_pair, CornerChains& out) {
  if (corner_pair == nullptr) return false;
  const AGIM_Zipper_Block* b = agim::zipper::zipper_block(model, element, side, block);
  const AGIM_Zipper_Block* a =
      agim::zipper::zipper_block(model, partner_element, partner_side, partner_block);
  if (b == nullptr || a == nullptr) return false;
  if (!agim::zipper::has_chains(*b) || !agim::zipper::has_chains(*a)) return false;
  out.first = block == 0;
  out.P = PreparedChain{out.first ? &b->head : &b->tail};
  out.Q = PreparedChain{partner_block == 0 ? &a->head : &a->tail};
  out.dB = b->level_diff;
  out.dA = a->level_diff;
  return true;
}

}  // namespace

int AGIM::Stitch_CornerZB_Render(int element) const {
  agim::GLZipperOut out;
  return agim::zipper::Corner_Stitch_Triangles(agim::zipper::PreparedPatch{this, element}, out);
}

int AGIM::Stitch_CornerZB_SameLV(int element, int partner_element, int side, int block, int partner_side,
                                 int partner_block, Point* corner_pair) const {
  CornerChains ch;
  if (!corner_chains(*this, element, partner_element, side, block, partner_side, partner_block, corner_pair,
                     ch))
    return 0;
  if (ch.Q.size() <= static_cast<std::size_t>(ch.dB)) return 0;
  agim::GLZipperOut out;
  return agim::zipper::Corner_Band_Same(ch.P, ch.Q, ch.dB, ch.first, corner_pair[0], corner_pair[1], out);
}

int AGIM::Stitch_CornerZB_DiffOneLV(int element, int partner_element, int side, int block, int partner_side,
                                    int partner_block, Point* corner_pair) const {
  CornerChains ch;
  if (!corner_chains(*this, element, partner_element, side, block, partner_side, partner_block, corner_pair,
                     ch))
    return 0;
  agim::GLZipperOut out;
  return agim::zipper::Corner_Band_Diff_One(ch.P, ch.Q, ch.dB, ch.dA, ch.first, corner_pair[0],
                                            corner_pair[1], out);
}

int AGIM::Stitch_CornerZB_DiffBigLV(int element, int partner_element, int side, int block, int partner_side,
                                    int partner_block, Point* corner_pair) const {
  CornerChains ch;
  if (!corner_chains(*this, element, partner_element, side, block, partner_side, partner_block, corner_pair,
                     ch))
    return 0;
  agim::GLZipperOut out;
  return agim::zipper::Corner_Band_Diff_Big(ch.P, ch.Q, ch.dB, ch.dA, ch.first, out);
}
