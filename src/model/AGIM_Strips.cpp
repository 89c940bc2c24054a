// The strip builder: one serpentine triangle strip per patch at its current level, leaving out
// the cells along sides that border finer patches.
#include <cstdint>

#include "model/AGIM.h"
#include "model/Level.h"
#include "model/PatchSides.h"

using agim::Side_Borders_Finer;
using agim::usable_stride;

void AGIM::Build_Strip_Buffers() {
  for (AGIM_element& e : elements) {
    e.strip_vertices.clear();
    e.strip_normals.clear();
    e.strip_vertex_count = 0;
    const int s = usable_stride(e);
    if (s == 0) continue;
    const int n = e.grid_size;
    bool finer[4];
    for (int k = 0; k < 4; ++k) finer[k] = Side_Borders_Finer(*this, e, k);

    // Entry count: R rows in every kept strip, two entries a row.
    const int rows = n - (finer[0] ? 1 : 0) - (finer[2] ? 1 : 0);
    int kept_strips = 0;
    for (int j = 0; j <= n - 2; ++j) {
      if ((j == 0 && finer[1]) || (j == n - 2 && finer[3])) continue;
      ++kept_strips;
    }
    const std::size_t count = 2u * static_cast<std::size_t>(rows) * static_cast<std::size_t>(kept_strips);
    e.strip_vertices.resize(count);
    e.strip_normals.resize(count);
    e.strip_vertex_count = static_cast<int>(count);

    // Serpentine walk: even strips go down the rows, odd strips come back up; each strip
    // starts on the row where the previous one ended, with no restart between them.
    std::size_t v = 0;
    auto append = [&](int i, int j) {
      const Point& p = e.position_grid[i * s][j * s];
      const Point& q = e.normal_grid[i * s][j * s];
      e.strip_vertices[v] = VBO_Vertex{p.x, p.y, p.z};
      e.strip_normals[v] = VBO_Vertex{q.x, q.y, q.z};
      ++v;
    };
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
}
