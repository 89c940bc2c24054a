// The one test of whether a patch side borders a finer patch: what the strip builder leaves
// out, the zipper detection gives blocks, and the tools count as zipper sides.
#pragma once

#include <cstddef>

#include "model/AGIM.h"

namespace agim {

// True when side `side` (0..3) of patch `e` of `model` borders a patch of strictly higher
// current level. A side outside 0..3 or a neighbour id naming no patch of the model is never
// followed and counts as not finer.
inline bool Side_Borders_Finer(const AGIM& model, const AGIM_element& e, int side) {
  if (side < 0 || side > 3) return false;
  const int id = e.neighbour[side];
  if (id < 0 || id >= model.element_count || static_cast<std::size_t>(id) >= model.elements.size())
    return false;
  return e.level < model.elements[static_cast<std::size_t>(id)].level;
}

}  // namespace agim
