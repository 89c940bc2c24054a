// Tagged models for the sequencer tests: a small two-patch model whose samples carry its tag,
// reading the tag back from a working model, and ticking a playing sequencer.
#pragma once

#include <memory>

#include "common/TestModels.h"
#include "model/AGIM.h"
#include "morph/MorphSequencer.h"

namespace agim::test {

constexpr int kStage = 17;  // ticks per stage

// A two-patch model (level 2 of 2: 3 x 3 samples) whose every sample carries `tag` in x:
// 1000 * tag + row.
inline std::unique_ptr<AGIM> tagged_model(int tag) {
  auto m = std::make_unique<AGIM>();
  build_model(*m, {PatchSpec{2, 2, {1, 1, 1, 1}, {1, 0, 0, 1}}, PatchSpec{2, 2, {0, 0, 0, 0}, {1, 0, 0, 1}}},
              [tag](int, int r, int c, Point& p, Point& n) {
                p = Point{};
                n = Point{};
                p.x = static_cast<float>(1000 * tag + r);
                p.y = static_cast<float>(c);
                n.z = 1.0f;
              });
  return m;
}

// Which tagged model a working model is (closest to): the tag carried by sample (0, 0); -1 for
// a model without patches.
inline int tag_of(const AGIM& m) {
  if (m.element_count == 0) return -1;
  return static_cast<int>(m.elements[0].position_grid[0][0].x / 1000.0f + 0.5f);
}

// Ticks `n` times while playing (a stopped timer delivers no ticks); returns how many of them
// ended a stage.
inline int run(MorphSequencer& seq, int n) {
  int ends = 0;
  for (int i = 0; i < n; ++i)
    if (seq.Is_Playing() && seq.Tick()) ++ends;
  return ends;
}

}  // namespace agim::test
