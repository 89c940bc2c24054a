// Zipper blocks of a model for tests: the block array of one side of a patch and one block of
// it, by patch id, side and index. The patch must have blocks; a block index past the side's
// array fails the test (std::out_of_range) instead of reading outside it.
#pragma once

#include <cstddef>
#include <vector>

#include "model/AGIM.h"

namespace agim::test {

// The blocks of side `s` of patch `e`.
inline std::vector<AGIM_Zipper_Block>& blocks_of(AGIM& m, int e, int s) {
  return (*m.elements.at(static_cast<std::size_t>(e)).zipper_blocks)[s];
}
inline const std::vector<AGIM_Zipper_Block>& blocks_of(const AGIM& m, int e, int s) {
  return (*m.elements.at(static_cast<std::size_t>(e)).zipper_blocks)[s];
}

// Block `b` of side `s` of patch `e`.
inline AGIM_Zipper_Block& block_of(AGIM& m, int e, int s, int b) {
  return blocks_of(m, e, s).at(static_cast<std::size_t>(b));
}
inline const AGIM_Zipper_Block& block_of(const AGIM& m, int e, int s, int b) {
  return blocks_of(m, e, s).at(static_cast<std::size_t>(b));
}

}  // namespace agim::test
