// The strip walk: the order in which a patch's one serpentine triangle strip visits the samples
// of its current level, leaving out the cells along sides that border finer patches. The strip
// builder and the surface data both walk it.
#pragma once

#include <cstddef>

namespace agim {

// Entries of the strip of a patch of `n` samples a side (n >= 2) whose side k borders a finer
// patch when finer[k]: two a row in each kept column strip.
inline std::size_t Strip_Entry_Count(int n, const bool finer[4]) {
  const int rows = n - (finer[0] ? 1 : 0) - (finer[2] ? 1 : 0);
  int kept = 0;
  for (int j = 0; j <= n - 2; ++j)
    if (!((j == 0 && finer[1]) || (j == n - 2 && finer[3]))) ++kept;
  return 2u * static_cast<std::size_t>(rows > 0 ? rows : 0) * static_cast<std::size_t>(kept);
}

// Calls append(i, j) for every strip entry in order, (i, j) being the current-level sample
// (row i, column j). Column strip j spans columns j and j+1; even strips go down the rows, odd
// strips come back up, each starting on the row where the previous one ended, with no restart
// between them. Strip 0 is left out when side 1 is finer, strip n-2 when side 3 is; row 0 when
// side 0 is finer, row n-1 when side 2 is.
template <class Append>
void Walk_Strip(int n, const bool finer[4], Append&& append) {
  for (int j = 0; j <= n - 2; ++j) {
    if ((j == 0 && finer[1]) || (j == n - 2 && finer[3])) continue;
    const bool even = j % 2 == 0;
    for (int step = 0; step < n; ++step) {
      const int i = even ? step : n - 1 - step;
      if ((i == 0 && finer[0]) || (i == n - 1 && finer[2])) continue;
      if (even) {
        append(i, j + 1);
        append(i, j);
      } else {
        append(i, j);
        append(i, j + 1);
      }
    }
  }
}

}  // namespace agim
