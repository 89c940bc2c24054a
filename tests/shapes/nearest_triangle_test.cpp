// Nearest points on triangles through the grid: the same answer as measuring every triangle,
// for sets of many small triangles, of a few large ones and of flat ones, from points on, near
// and far from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "shapes/NearestTriangle.h"

namespace agim {
namespace {

using Tri = NearestTriangle::Triangle;

// A bumpy sphere of `n` x `n` quads in longitude and latitude, split in two.
std::vector<Tri> bumpy_sphere(int n) {
  auto at = [&](int i, int j) {
    const double lon = 2.0 * M_PI * i / n, lat = M_PI * j / n;
    const double r = 1.0 + 0.2 * std::sin(5.0 * lon) * std::sin(3.0 * lat);
    return V3{r * std::sin(lat) * std::cos(lon), r * std::sin(lat) * std::sin(lon), r * std::cos(lat)};
  };
  std::vector<Tri> out;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      out.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      out.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  return out;
}

TEST(NearestTriangle, FindsWhatMeasuringEveryTriangleFinds) {
  // A cube's two large triangles a face; a flat square of slivers (all at z = 0); a fine
  // bumpy sphere, and one huge triangle beside it.
  std::vector<Tri> cube;
  const double s = 1.0;
  const V3 c[8] = {{-s, -s, -s}, {s, -s, -s}, {-s, s, -s}, {s, s, -s},
                   {-s, -s, s},  {s, -s, s},  {-s, s, s},  {s, s, s}};
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    cube.push_back({c[q[0]], c[q[1]], c[q[2]]});
    cube.push_back({c[q[0]], c[q[2]], c[q[3]]});
  }
  std::vector<Tri> flat;
  for (int i = 0; i < 40; ++i)
    flat.push_back({{i * 0.1, 0.0, 0.0}, {(i + 1) * 0.1, 0.0, 0.0}, {i * 0.1 + 0.05, 3.0, 0.0}});
  std::vector<Tri> sphere = bumpy_sphere(60);
  sphere.push_back({{2.0, -3.0, -3.0}, {2.0, 3.0, -3.0}, {2.5, 0.0, 4.0}});
  std::mt19937 random(7);
  std::uniform_real_distribution<double> within(-1.5, 1.5), anywhere(-20.0, 20.0), pick(0.0, 1.0);
  for (const auto* set : {&cube, &flat, &sphere}) {
    const NearestTriangle grid(*set);
    NearestTriangle::Search search(grid);
    std::vector<V3> queries;
    for (int i = 0; i < 400; ++i) queries.push_back({within(random), within(random), within(random)});
    for (int i = 0; i < 40; ++i) queries.push_back({anywhere(random), anywhere(random), anywhere(random)});
    // Points on the triangles themselves, at their corners and inside.
    for (std::size_t t = 0; t < set->size(); t += 7) {
      const Tri& tri = (*set)[t];
      queries.push_back(tri.b);
      const double u = pick(random), v = pick(random) * (1.0 - u);
      queries.push_back(add(tri.a, add(scale(sub(tri.b, tri.a), u), scale(sub(tri.c, tri.a), v))));
    }
    for (const V3& p : queries) {
      double brute = std::numeric_limits<double>::infinity();
      for (const Tri& tri : *set) {
        const V3 d = sub(NearestTriangle::closest_on_triangle(p, tri.a, tri.b, tri.c), p);
        brute = std::min(brute, dot(d, d));
      }
      const NearestTriangle::Hit hit = grid.nearest(p, search);
      ASSERT_EQ(hit.squared, brute) << p[0] << " " << p[1] << " " << p[2];
      // The point returned lies on the triangle named, at the distance returned.
      const Tri& tri = (*set)[hit.triangle];
      const V3 q = NearestTriangle::closest_on_triangle(p, tri.a, tri.b, tri.c);
      EXPECT_EQ(q, hit.point);
    }
  }
}

}  // namespace
}  // namespace agim
