// The strip builder: one serpentine triangle strip per patch at its current level, leaving out
// the cells along sides that border finer patches.
#include <cstdint>

#include "model/AGIM.h"
#include "model/Level.h"
#include "model/PatchSides.h"
#include "model/StripWalk.h"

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

    const std::size_t count = agim::Strip_Entry_Count(n, finer);
    e.strip_vertices.resize(count);
    e.strip_normals.resize(count);
    e.strip_vertex_count = static_cast<int>(count);

    std::size_t v = 0;
    agim::Walk_Strip(n, finer, [&](int i, int j) {
      const Point& p = e.position_grid[i * s][j * s];
      const Point& q = e.normal_grid[i * s][j * s];
      e.strip_vertices[v] = VBO_Vertex{p.x, p.y, p.z};
      e.strip_normals[v] = VBO_Vertex{q.x, q.y, q.z};
      ++v;
    });
  }
}
