/*
 * Builds the rows of a zipper block's layer pyramid. Row 0 is the block's column 0, and each later
 * row comes from the one before by one of three rules. The cell functions work only on (row,
 * column) index pairs. The sample functions turn tagged points into cells, apply the same rule,
 * and copy out the samples the new cells name. Callers feed each output row back in as `from`,
 * with t counting up from 0.
 */
#include "zipper/PyramidRows.h"

namespace agim {
namespace {

// Copies the sample and overwrites its row and column with the block indices, so a later
// next_pyramid_row can recover which cell it came from.
Point pick(const AGIM_Zipper_Block& block, int i, int j) {
  Point p = block.samples[i][j];
  p.row = i;
  p.column = j;
  return p;
}

}  // namespace

void first_pyramid_cells(int m, std::vector<PyramidCell>& row0) {
  row0.clear();
  for (int k = 0; k < m; ++k) row0.push_back(PyramidCell{k, 0});
}

void next_pyramid_cells(int m, const std::vector<PyramidCell>& from, int t, PyramidRule rule,
                        std::vector<PyramidCell>& to) {
  const int c = static_cast<int>(from.size());
  to.clear();
  // Worked example with m = 5 and the Normal rule: row 0 has 5 cells (odd), which gives (1,1) and
  // (3,1). That row has 2 cells (even), which gives i = (1+3)/2 = 2 and j = 1+1+1 = 3, so the apex
  // is (2,3).
  if (c % 2 == 0) {
    // Even row: one entry between each pair of neighbours.
    for (int q = 0; q + 1 < c; ++q) {
      int j = t + from[q].column + 1;
      int i = 0;
      switch (rule) {
        case PyramidRule::Normal:
          i = (from[q].row + from[q + 1].row) / 2;
          break;
        case PyramidRule::CornerFirst:
          i = from[q + 1].row;
          // CornerFirst moves a cell that lands on the diagonal down one row, and pulls a cell on
          // the last row (m-1) back one row and one column.
          if (i == j) i = i + 1;
          if (i == m - 1) {
            i = i - 1;
            j = j - 1;
          }
          break;
        case PyramidRule::CornerLast:
          i = from[q].row;
          // CornerLast mirrors CornerFirst: a diagonal cell moves up one row, and a cell that
          // reaches row 0 is set to row 1 and one column back.
          if (i == j) i = i - 1;
          if (i == 0) {
            i = 1;
            j = j - 1;
          }
          break;
      }
      to.push_back(PyramidCell{i, j});
    }
  } else {
    // Odd row: one entry at each odd position.
    for (int q = 1; q + 1 < c; q += 2) {
      const int j = t + from[q].column + 1;
      int i = 0;
      switch (rule) {
        case PyramidRule::Normal:
          i = from[q].row;
          break;
        case PyramidRule::CornerFirst:
          // At t = 0 every row-0 cell sits in column 0, so the odd entry's own row is used; later
          // rows lean to the following entry.
          i = t == 0 ? from[q].row : from[q + 1].row;
          if (q == 1) i = i + 1;
          break;
        case PyramidRule::CornerLast:
          i = t == 0 ? from[q].row : from[q - 1].row;
          if (q == c - 2) i = i - 1;
          break;
      }
      to.push_back(PyramidCell{i, j});
    }
  }
}

void first_pyramid_row(const AGIM_Zipper_Block& block, std::vector<Point>& row0) {
  const int m = block.sample_count;
  row0.clear();
  row0.reserve(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) row0.push_back(pick(block, k, 0));
}

void next_pyramid_row(const AGIM_Zipper_Block& block, const std::vector<Point>& from, int t, PyramidRule rule,
                      std::vector<Point>& to) {
  // The rules read only the entries' block indices.
  std::vector<PyramidCell> cells;
  std::vector<PyramidCell> next;
  cells.reserve(from.size());
  // Only the row and column tags are read, so `from` must come from first_pyramid_row or an
  // earlier next_pyramid_row.
  for (const Point& p : from) cells.push_back(PyramidCell{p.row, p.column});
  next_pyramid_cells(block.sample_count, cells, t, rule, next);
  to.clear();
  for (const PyramidCell& cell : next) to.push_back(pick(block, cell.row, cell.column));
}

}  // namespace agim
