/*
 * Looks up a side's block array, or one block of it, only when the patch id is valid, the side is
 * 0..3, side_zipper is set, and side_blocks accepts the array.
 */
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
  // Null for a rejected side or an index outside 0..size-1, so callers check one pointer.
  if (blocks == nullptr || block < 0 || static_cast<std::size_t>(block) >= blocks->size()) return nullptr;
  return &(*blocks)[static_cast<std::size_t>(block)];
}

}  // namespace agim::zipper
