// Patch metrics: the error of a level bounds the distance of every stored sample from the
// level's triangles, the cone holds every normal and the sphere every position; a flat patch
// has no error; metrics of a blend hold those of its models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/AGIM.h"
#include "model/Level.h"
#include "model/PatchMetrics.h"
#include "shapes/SampleModels.h"

namespace agim::test {
namespace {

AGIM sample(SampleShape shape, int per_edge, int storage) {
  AGIM m;
  make_sample_model(shape, SampleLayout{per_edge, storage, 0}, m);
  m.patch_metrics = Measure_Patches(m);
  return m;
}

// Distance from p to triangle (a, b, c).
double point_triangle(const double p[3], const double a[3], const double b[3], const double c[3]) {
  // Closest point by the usual region tests (Ericson).
  auto sub = [](const double* x, const double* y, double* o) {
    o[0] = x[0] - y[0], o[1] = x[1] - y[1], o[2] = x[2] - y[2];
  };
  auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  double ab[3], ac[3], ap[3], bp[3], cp[3], q[3];
  sub(b, a, ab), sub(c, a, ac), sub(p, a, ap);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  auto at = [&](double v, double w) {
    for (int i = 0; i < 3; ++i) q[i] = a[i] + v * ab[i] + w * ac[i];
    double d[3];
    sub(p, q, d);
    return std::sqrt(dot(d, d));
  };
  if (d1 <= 0 && d2 <= 0) return at(0, 0);
  sub(p, b, bp);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return at(1, 0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return at(d1 / (d1 - d3), 0);
  sub(p, c, cp);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return at(0, 1);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return at(0, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return at(1 - w, w);
  }
  const double denom = 1.0 / (va + vb + vc);
  return at(vb * denom, vc * denom);
}

TEST(PatchMetrics, BoundTheDistanceOfEveryStoredSampleFromALevelsTriangles) {
  const AGIM model = sample(SampleShape::BumpySphere, 1, 6);
  for (int k = 0; k < model.element_count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    const PatchMetrics& m = model.patch_metrics[static_cast<std::size_t>(k)];
    ASSERT_TRUE(m.measured);
    EXPECT_EQ(m.error[6], 0.0f);
    for (int level = 1; level < 6; ++level) {
      const int s = stride_for_levels(6, level), n = grid_size_for_level(6);
      double worst = 0.0;
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          // The cell holding (r, c) split along its (i, j)-(i+1, j+1) diagonal; samples on a
          // cell border are measured in the cell before it too, which only lowers the value.
          const int i = std::min(r / s, (n - 1) / s - 1), j = std::min(c / s, (n - 1) / s - 1);
          auto pt = [&](int rr, int cc, double* o) {
            const Point& p = e.position_grid[rr][cc];
            o[0] = p.x, o[1] = p.y, o[2] = p.z;
          };
          double P[3], a[3], b[3], d[3], f[3];
          pt(r, c, P), pt(i * s, j * s, a), pt((i + 1) * s, j * s, b), pt((i + 1) * s, (j + 1) * s, d),
              pt(i * s, (j + 1) * s, f);
          worst = std::max(worst, std::min(point_triangle(P, a, b, d), point_triangle(P, a, d, f)));
        }
      EXPECT_GE(m.error[level] * 1.0001, worst) << "patch " << k << " level " << level;
      EXPECT_LE(m.error[level], m.error[level - 1 > 0 ? level - 1 : level] + 1e-9);
    }
    // The cone holds every normal, the sphere every position.
    for (std::size_t i = 0; i < e.normal_grid.sample_count(); ++i) {
      const Point& q = e.normal_grid.data()[i];
      const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
      const double cosine = (q.x * m.axis[0] + q.y * m.axis[1] + q.z * m.axis[2]) / len;
      EXPECT_LE(std::acos(std::clamp(cosine, -1.0, 1.0)), m.half_angle + 1e-6);
      const Point& p = e.position_grid.data()[i];
      EXPECT_LE(std::hypot(p.x - m.centre[0], p.y - m.centre[1], p.z - m.centre[2]), m.radius);
    }
  }
}

TEST(PatchMetrics, AFlatPatchHasNoErrorAndBlendsCombineConservatively) {
  AGIM flat;
  flat.element_count = 1;
  flat.elements.resize(1);
  AGIM_element& e = flat.elements[0];
  e.level = e.max_level = e.base_level = 5;
  e.grid_size = 17;
  e.position_grid.resize(17);
  e.normal_grid.resize(17);
  for (int r = 0; r < 17; ++r)
    for (int c = 0; c < 17; ++c) {
      e.position_grid[r][c] = Point{float(r), float(c), 2.0f, 0, 0, 0, 0, 0};
      e.normal_grid[r][c] = Point{0, 0, 1, 0, 0, 0, 0, 0};
    }
  const std::vector<PatchMetrics> m = Measure_Patches(flat);
  for (int level = 1; level <= 5; ++level) EXPECT_EQ(m[0].error[level], 0.0f) << level;
  EXPECT_LT(m[0].half_angle, 1e-3);
  PatchMetrics other = m[0];
  other.centre[0] += 10.0f;
  other.axis[0] = 1.0f, other.axis[2] = 0.0f;
  other.error[2] = 0.5f;
  const PatchMetrics* both[2] = {&m[0], &other};
  const PatchMetrics c = Combine_Metrics(both, 2);
  EXPECT_GE(c.radius + 1e-4, 5.0f + m[0].radius);
  EXPECT_NEAR(c.half_angle, M_PI / 4, 1e-3);
  EXPECT_EQ(c.error[2], 0.5f);
}

}  // namespace
}  // namespace agim::test
