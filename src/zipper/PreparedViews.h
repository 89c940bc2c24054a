// Views of a prepared model's zipper data for the zipper-triangle walk (ZipperTriangles.h):
// a patch whose blocks hold their samples and head/tail lists, as the preparation made them.
#pragma once

#include <cstddef>
#include <vector>

#include "model/AGIM.h"
#include "zipper/ZipperAccess.h"

namespace agim::zipper {

// A head or tail list of a prepared block.
struct PreparedChain {
  const std::vector<Point>* list = nullptr;
  const Point& operator()(int k) const { return (*list)[static_cast<std::size_t>(k)]; }
  std::size_t size() const { return list->size(); }
};

// One prepared block; its vertices are its own samples.
struct PreparedBlock {
  const AGIM_Zipper_Block* b = nullptr;

  int level_diff() const { return b->level_diff; }
  int sample_count() const { return b->sample_count; }
  bool is_corner() const { return b->is_corner != 0; }
  bool has_pyramid() const { return zipper::has_pyramid(*b); }
  bool has_chains() const { return zipper::has_chains(*b); }
  const Point& sample(int row, int column) const { return b->samples[row][column]; }
  PreparedChain head() const { return PreparedChain{&b->head}; }
  PreparedChain tail() const { return PreparedChain{&b->tail}; }
};

// One patch of a prepared model: a side is drawable when zipper_side accepts it.
struct PreparedPatch {
  using Block = PreparedBlock;
  const AGIM* model = nullptr;
  int element = 0;

  bool zipper_side(int side, int* blocks) const {
    const std::vector<AGIM_Zipper_Block>* list = zipper::zipper_side(*model, element, side);
    if (list == nullptr) return false;
    *blocks = static_cast<int>(list->size());
    return true;
  }
  PreparedBlock block(int side, int index) const {
    return PreparedBlock{zipper::zipper_block(*model, element, side, index)};
  }
};

}  // namespace agim::zipper
