// Converted meshes facing the same way, measured (a small harness, not a Google Benchmark):
//
//   align_bench MESH_A MODEL_A TURN_A MESH_B MODEL_B TURN_B [--up x|y|z] NAME:VA:VB...
//     MODEL_A and MODEL_B were converted from MESH_A and MESH_B (turned TURN_A and TURN_B degrees
//     about the up axis, as agim-gen printed). For each landmark NAME, vertex VA of MESH_A and
//     vertex VB of MESH_B (the same feature: nose tip, tail tip), it finds the sample address
//     (patch, row and column as fractions of the patch) of each model nearest to its landmark,
//     then reads MODEL_A at MODEL_B's address (bilinear within the patch) and prints how far
//     that point lies from MODEL_A's landmark, a fraction of MODEL_A's box diagonal: 0 when
//     the two conversions put the feature at the same address.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "model/ModelBounds.h"
#include "model/SystemConstants.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"

namespace {

struct Address {
  int patch = 0;
  double u = 0.0;  // row / (N - 1)
  double v = 0.0;  // column / (N - 1)
};

agim::V3 sample(const AGIM_element& e, int r, int c) {
  const Point& p = e.position_grid[r][c];
  return {p.x, p.y, p.z};
}

Address nearest_address(const AGIM& model, const agim::V3& at) {
  Address best;
  double best_d = 1e300;
  for (const AGIM_element& e : model.elements) {
    const int n = e.position_grid.size();
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        const agim::V3 d = agim::sub(sample(e, r, c), at);
        const double d2 = agim::dot(d, d);
        if (d2 < best_d) {
          best_d = d2;
          best = {e.element_id, static_cast<double>(r) / (n - 1), static_cast<double>(c) / (n - 1)};
        }
      }
  }
  return best;
}

agim::V3 read_at(const AGIM& model, const Address& a) {
  const AGIM_element& e = model.elements[static_cast<std::size_t>(a.patch)];
  const int n = e.position_grid.size();
  const double fr = a.u * (n - 1), fc = a.v * (n - 1);
  const int r = std::min(n - 2, static_cast<int>(fr)), c = std::min(n - 2, static_cast<int>(fc));
  const double tr = fr - r, tc = fc - c;
  agim::V3 out{};
  for (std::size_t k = 0; k < 3; ++k)
    out[k] = (1 - tr) * ((1 - tc) * sample(e, r, c)[k] + tc * sample(e, r, c + 1)[k]) +
             tr * ((1 - tc) * sample(e, r + 1, c)[k] + tc * sample(e, r + 1, c + 1)[k]);
  return out;
}

// Where the converter put vertex `v` of the mesh in file `path`, in model space.
bool placed_vertex(const char* path, agim::UpAxis up, double turn, int v, agim::V3* out) {
  agim::TriangleSoup soup;
  std::string error;
  std::vector<std::array<int, 3>> triangles;
  agim::MeshFrame frame;
  if (!agim::read_triangle_mesh(path, &soup, &error) ||
      !agim::placed_mesh_frame(soup, up, turn, &frame, &triangles, &error)) {
    std::fprintf(stderr, "align_bench: %s\n", error.c_str());
    return false;
  }
  if (v < 0 || v >= static_cast<int>(soup.vertices.size())) {
    std::fprintf(stderr, "align_bench: %s has no vertex %d\n", path, v);
    return false;
  }
  const agim::V3 m = frame.model(soup.vertices[static_cast<std::size_t>(v)]);
  for (std::size_t k = 0; k < 3; ++k) (*out)[k] = m[k] + static_cast<double>(agim::kTurntableCentre[k]);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(
        stderr,
        "usage: align_bench MESH_A MODEL_A TURN_A MESH_B MODEL_B TURN_B [--up x|y|z] NAME:VA:VB...\n");
    return 2;
  }
  agim::UpAxis up = agim::UpAxis::Y;
  std::vector<std::string> landmarks;
  for (int i = 7; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--up" && i + 1 < argc) {
      if (!agim::up_axis_from_name(argv[++i], &up)) return 2;
    } else {
      landmarks.push_back(arg);
    }
  }
  AGIM a, b;
  if (!a.Read_AGIM_File(argv[2]) || !b.Read_AGIM_File(argv[5])) {
    std::fprintf(stderr, "align_bench: cannot read the models\n");
    return 1;
  }
  const agim::Box3 box = agim::Model_Bounds(a);
  const double diagonal = std::sqrt((box.hi[0] - box.lo[0]) * (box.hi[0] - box.lo[0]) +
                                    (box.hi[1] - box.lo[1]) * (box.hi[1] - box.lo[1]) +
                                    (box.hi[2] - box.lo[2]) * (box.hi[2] - box.lo[2]));
  const double turn_a = std::atof(argv[3]), turn_b = std::atof(argv[6]);
  for (const std::string& l : landmarks) {
    const std::size_t c1 = l.find(':'), c2 = l.rfind(':');
    if (c1 == std::string::npos || c2 == c1) return 2;
    const std::string name = l.substr(0, c1);
    agim::V3 pa{}, pb{};
    if (!placed_vertex(argv[1], up, turn_a, std::atoi(l.substr(c1 + 1, c2 - c1 - 1).c_str()), &pa) ||
        !placed_vertex(argv[4], up, turn_b, std::atoi(l.substr(c2 + 1).c_str()), &pb))
      return 1;
    const Address at_a = nearest_address(a, pa), at_b = nearest_address(b, pb);
    const agim::V3 there = read_at(a, at_b);
    const double off = agim::length(agim::sub(there, pa)) / diagonal;
    std::printf(
        "%s: A holds it at patch %d (%.3f, %.3f), B at patch %d (%.3f, %.3f); A at B's address lies "
        "%.1f %% of A's diagonal from A's %s\n",
        name.c_str(), at_a.patch, at_a.u, at_a.v, at_b.patch, at_b.u, at_b.v, 100.0 * off, name.c_str());
  }
  return 0;
}
