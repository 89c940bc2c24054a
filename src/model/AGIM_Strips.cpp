// The strip builder: one serpentine triangle strip per patch at its current level, leaving out
// the cells along sides that border finer patches.
#include <cstdint>

#include "model/AGIM.h"
#include "model/Level.h"

namespace {

// Side k of patch `e` borders a finer patch. A neighbour id outside the model is never
// followed and counts as not finer.
bool side_is_finer(const AGIM& model, const AGIM_element& e, int side) {
  const int id = e.neighbour[side];
  if (id < 0 || id >= model.element_count || static_cast<std::size_t>(id) >= model.elements.size())
    return false;
  return e.level < model.elements[static_cast<std::size_t>(id)].level;
}

// The stored-grid stride of the patch's current level, or 0 when its grids cannot hold the
// current level's samples (level outside 1..max_level, or grids smaller than they claim).
int usable_stride(const AGIM_element& e) {
  const int n = e.grid_size;
  if (e.level < 1 || e.level > e.max_level || n < 2) return 0;
  const int s = agim::stride_for_levels(e.max_level, e.level);
  if (s < 1) return 0;
  const long long last = static_cast<long long>(n - 1) * s;
  if (last >= e.position_grid.size() || last >= e.normal_grid.size()) return 0;
  return s;
}

}  // namespace

void AGIM::Build_Strip_Buffers() {
  for (AGIM_element& e : elements) {
    e.strip_vertices.clear();
    e.strip_normals.clear();
    e.strip_vertex_count = 0;
    const int s = usable_stride(e);
    if (s == 0) continue;
    const int n = e.grid_size;
    bool finer[4];
    for (int k = 0; k < 4; ++k) finer[k] = side_is_finer(*this, e, k);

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
