// Which way the converter turns each mesh of a pair, measured against where the animals' heads
// are (a small harness, not a Google Benchmark):
//
//   facing_bench MESH:UP:HEAD...
//     Each argument is a mesh file, its up axis (x, y or z) and a vertex of its head (the tip
//     of the nose or of the beak). For every ordered pair (reference, moving) it places both as
//     the converter does, chooses the moving mesh's turn as `agim-gen` does for the meshes of
//     one run, and prints the turn and whether the two heads then point the same way (their
//     horizontal directions from the shapes' middles within 90 degrees of each other), then the
//     count of pairs that face alike.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "shapes/MeshAlign.h"
#include "shapes/MeshCheck.h"
#include "shapes/MeshFormats.h"

namespace {

struct Shape {
  std::string name;
  agim::UpAxis up = agim::UpAxis::Y;
  std::vector<agim::V3> points;
  double head_degrees = 0.0;  // the head's horizontal direction in the placed frame
};

bool load(const std::string& arg, Shape* shape) {
  const std::size_t c1 = arg.find(':'), c2 = arg.rfind(':');
  if (c1 == std::string::npos || c2 == c1) return false;
  const std::string path = arg.substr(0, c1), up = arg.substr(c1 + 1, c2 - c1 - 1);
  const int head = std::atoi(arg.substr(c2 + 1).c_str());
  if (up == "x")
    shape->up = agim::UpAxis::X;
  else if (up == "y")
    shape->up = agim::UpAxis::Y;
  else if (up == "z")
    shape->up = agim::UpAxis::Z;
  else
    return false;
  shape->name = path.substr(path.find_last_of('/') + 1);
  agim::TriangleSoup soup;
  std::vector<std::array<int, 3>> triangles;
  agim::MeshFrame frame;
  std::string error;
  if (!agim::read_triangle_mesh(path.c_str(), &soup, &error) ||
      !agim::placed_mesh_frame(soup, shape->up, 0.0, &frame, &triangles, &error) ||
      !agim::placed_mesh_points(soup, shape->up, agim::MeshTurn{}, &shape->points, &error)) {
    std::fprintf(stderr, "facing_bench: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (head < 0 || static_cast<std::size_t>(head) >= soup.vertices.size()) {
    std::fprintf(stderr, "facing_bench: %s: no vertex %d\n", path.c_str(), head);
    return false;
  }
  agim::V3 mean{0.0, 0.0, 0.0};
  for (const agim::V3& p : shape->points) mean = agim::add(mean, p);
  mean = agim::scale(mean, 1.0 / static_cast<double>(shape->points.size()));
  const agim::V3 h = agim::sub(frame.model(soup.vertices[static_cast<std::size_t>(head)]), mean);
  shape->head_degrees = std::atan2(h[1], h[0]) * 180.0 / std::numbers::pi;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: facing_bench MESH:UP:HEAD MESH:UP:HEAD...\n");
    return 2;
  }
  std::vector<Shape> shapes(static_cast<std::size_t>(argc - 1));
  for (int i = 1; i < argc; ++i)
    if (!load(argv[i], &shapes[static_cast<std::size_t>(i - 1)])) return 1;
  int pairs = 0, alike = 0;
  for (const Shape& reference : shapes)
    for (const Shape& moving : shapes) {
      if (&reference == &moving) continue;
      const agim::TurnChoice choice = agim::choose_turn(reference.points, moving.points);
      const double apart =
          std::remainder(moving.head_degrees + choice.degrees - reference.head_degrees, 360.0);
      const bool same = std::fabs(apart) < 90.0;
      ++pairs;
      alike += same ? 1 : 0;
      std::printf("%-18s %-18s turned %7.1f  heads %6.1f degrees apart%s\n", reference.name.c_str(),
                  moving.name.c_str(), choice.degrees, apart, same ? "" : "  (facing away)");
    }
  std::printf("%d of %d pairs face alike\n", alike, pairs);
  return alike == pairs ? 0 : 1;
}
