// The corner block pass: each corner block draws its own pyramid, kept to its half of the
// corner cell, in the special form (both blocks one level apart from their neighbours) or the
// general one.
#include "model/AGIM.h"
#include "render/ZipperEmit.h"
#include "zipper/PreparedViews.h"
#include "zipper/ZipperTriangles.h"

int AGIM::Unique_CornerZB_Render(int element) const {
  agim::zipper::PyramidScratch rows;
  agim::GLZipperOut out;
  return agim::zipper::Corner_Block_Triangles(agim::zipper::PreparedPatch{this, element}, out, rows);
}

int AGIM::Special_CornerZB_Render(int element, int side, int block) const {
  const AGIM_Zipper_Block* zb = agim::zipper::zipper_block(*this, element, side, block);
  if (zb == nullptr || !agim::zipper::has_pyramid(*zb) || zb->level_diff != 1) return 0;
  agim::GLZipperOut out;
  return agim::zipper::Special_Corner(agim::zipper::PreparedBlock{zb}, out);
}

int AGIM::General_CornerZB_Render(int element, int side, int block) const {
  const AGIM_Zipper_Block* zb = agim::zipper::zipper_block(*this, element, side, block);
  if (zb == nullptr) return 0;
  agim::zipper::PyramidScratch rows;
  agim::GLZipperOut out;
  const agim::PyramidRule rule = block == 0 ? agim::PyramidRule::CornerFirst : agim::PyramidRule::CornerLast;
  return agim::zipper::Block_Pyramid(agim::zipper::PreparedBlock{zb}, rule, false, out, rows);
}
