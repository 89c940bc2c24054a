// The layer pyramid of a zipper block: row 0 is the block's side column, each next row is
// picked from the block's samples by a row rule. The head/tail lists, the zipper renderers and
// the surface data walk the same rows through these functions: the rules work on block indices
// (cells), and the sample versions pick the samples those cells name.
#pragma once

#include <vector>

#include "model/AGIM_Zipper_Block.h"
#include "model/Point.h"

namespace agim {

// Which samples a new pyramid row takes. Normal: the symmetric pyramid of a normal block.
// CornerFirst / CornerLast: the corner rule of block 0 / of the last block of a side, which
// leans the rows away from the patch corner.
enum class PyramidRule { Normal, CornerFirst, CornerLast };

// One entry of a pyramid row: the block indices of the sample it takes.
struct PyramidCell {
  int row;     // along the side
  int column;  // depth into the patch
};

// Row 0 of a block of `m` samples a side: cells (k, 0) for k = 0 .. m-1.
void first_pyramid_cells(int m, std::vector<PyramidCell>& row0);

// Builds row t+1 from row t (`from`, at least two entries) into `to` by `rule`, for a block of
// `m` samples a side.
void next_pyramid_cells(int m, const std::vector<PyramidCell>& from, int t, PyramidRule rule,
                        std::vector<PyramidCell>& to);

// Row 0: samples[k][0] for k = 0 .. sample_count-1, tagged (row k, column 0).
void first_pyramid_row(const AGIM_Zipper_Block& block, std::vector<Point>& row0);

// Builds row t+1 from row t (`from`, at least two entries, tagged with their block indices)
// into `to` by `rule`. Each new entry copies the chosen sample (position and normal) and
// records its indices in row and column.
void next_pyramid_row(const AGIM_Zipper_Block& block, const std::vector<Point>& from, int t, PyramidRule rule,
                      std::vector<Point>& to);

}  // namespace agim
