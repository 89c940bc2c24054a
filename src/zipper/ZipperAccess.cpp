#include "zipper/ZipperAccess.h"

namespace agim::zipper {

const std::vector<AGIM_Zipper_Block>* zipper_side(const AGIM& model, int element, int side) {
  if (!valid_element(model, element) || side < 0 || side > 3) return nullptr;
  const AGIM_element& e = model.elements[static_cast<std::size_t>(element)];
  if (!e.side_zipper[side]) return nullptr;
  return side_blocks(e, side);
}

const AGIM_Zipper_Block* zipper_block(const AGIM& model, int element, int side, int block) {
  const std::vector<AGIM_Zipper_Block>* blocks = zipper_side(model, element, side);
  if (blocks == nullptr || block < 0 || static_cast<std::size_t>(block) >= blocks->size()) return nullptr;
  return &(*blocks)[static_cast<std::size_t>(block)];
}

bool find_corner(const AGIM& model, int element, int side, int block, ZipperCorner& out) {
  const std::vector<AGIM_Zipper_Block>* blocks = zipper_side(model, element, side);
  if (blocks == nullptr || block < 0 || static_cast<std::size_t>(block) >= blocks->size()) return false;
  const CornerPartner where = corner_partner(side, block, static_cast<int>(blocks->size()));
  out.first = block == 0;
  out.partner_side = where.side;
  out.partner_block = where.block;
  const AGIM_Zipper_Block* partner = zipper_block(model, element, where.side, where.block);
  if (partner == nullptr) return false;
  out.block = &(*blocks)[static_cast<std::size_t>(block)];
  out.partner = partner;
  return has_pyramid(*out.block) && has_pyramid(*out.partner);
}

}  // namespace agim::zipper
