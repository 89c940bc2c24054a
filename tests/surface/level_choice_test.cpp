// Levels chosen for a view: finer near the eye and for a smaller pixel error, coarsest outside
// the view and for patches facing wholly away, neighbours within four levels, never above a
// patch's storage or a neighbour's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/AGIM.h"
#include "model/Level.h"
#include "model/PatchMetrics.h"
#include "shapes/SampleModels.h"
#include "surface/LevelChoice.h"
#include "surface/SurfaceLayout.h"

namespace agim::test {
namespace {

AGIM sample(SampleShape shape, int per_edge, int storage) {
  AGIM m;
  make_sample_model(shape, SampleLayout{per_edge, storage, 0}, m);
  m.patch_metrics = Measure_Patches(m);
  return m;
}

// A perspective view (45 degrees, width x height) from `eye` toward `at` with z up, as
// gluPerspective and gluLookAt set it.
LevelView look(const double eye[3], const double at[3], int width = 800, int height = 600) {
  LevelView v;
  v.width = width;
  v.height = height;
  const double f = 1.0 / std::tan(45.0 * M_PI / 360.0), aspect = double(width) / height;
  const double near = 0.01, far = 100.0;
  std::fill(v.projection, v.projection + 16, 0.0);
  v.projection[0] = f / aspect;
  v.projection[5] = f;
  v.projection[10] = (far + near) / (near - far);
  v.projection[11] = -1.0;
  v.projection[14] = 2.0 * far * near / (near - far);
  double fw[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
  const double fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
  for (double& c : fw) c /= fl;
  const double up[3] = {0, 0, 1};
  double s[3] = {fw[1] * up[2] - fw[2] * up[1], fw[2] * up[0] - fw[0] * up[2], fw[0] * up[1] - fw[1] * up[0]};
  const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  for (double& c : s) c /= sl;
  const double u[3] = {s[1] * fw[2] - s[2] * fw[1], s[2] * fw[0] - s[0] * fw[2], s[0] * fw[1] - s[1] * fw[0]};
  const double m[16] = {s[0],
                        u[0],
                        -fw[0],
                        0,
                        s[1],
                        u[1],
                        -fw[1],
                        0,
                        s[2],
                        u[2],
                        -fw[2],
                        0,
                        -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]),
                        -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]),
                        fw[0] * eye[0] + fw[1] * eye[1] + fw[2] * eye[2],
                        1};
  std::copy(m, m + 16, v.model_view);
  return v;
}

struct Chosen {
  std::vector<int> levels;
  LevelChoiceStats stats;
};

Chosen choose(const AGIM& model, const LevelView& view, double pixel_error = 1.0) {
  SurfaceLayout layout;
  layout.Reset(model);
  LevelChooser chooser;
  const std::vector<PatchMetrics>* table = &model.patch_metrics;
  const std::uint64_t serial = model.serial.Value();
  chooser.Set_Models(&table, &serial, 1);
  LevelChoiceSettings settings;
  settings.pixel_error = pixel_error;
  Chosen c;
  chooser.Choose(layout, view, settings, c.levels);
  c.stats = chooser.Stats();
  return c;
}

const double* centre() { return kSampleCentre; }

TEST(LevelChoice, FinerNearTheEyeAndForASmallerError) {
  const AGIM model = sample(SampleShape::BumpySphere, 2, 8);
  const double* c = centre();
  const double far_eye[3] = {c[0], c[1] - 12.0, c[2]};
  const double near_eye[3] = {c[0], c[1] - 2.2, c[2]};
  const Chosen far = choose(model, look(far_eye, c));
  const Chosen near = choose(model, look(near_eye, c));
  const Chosen sharp = choose(model, look(far_eye, c), 0.25);
  const Chosen rough = choose(model, look(far_eye, c), 8.0);
  long long far_sum = 0, near_sum = 0;
  for (std::size_t k = 0; k < far.levels.size(); ++k) {
    far_sum += far.levels[k];
    near_sum += near.levels[k];
    EXPECT_LE(rough.levels[k], far.levels[k]) << k;
    EXPECT_LE(far.levels[k], sharp.levels[k]) << k;
  }
  EXPECT_GT(near_sum, far_sum);
  EXPECT_LE(far.stats.worst_error_pixels, 1.0);
  EXPECT_LE(near.stats.worst_error_pixels, 1.0);
  EXPECT_LE(sharp.stats.worst_error_pixels, 0.25);
}

TEST(LevelChoice, CoarsestOutsideTheViewAndFacingAwayNeighboursWithinFour) {
  const AGIM model = sample(SampleShape::BumpySphere, 4, 8);
  const double* c = centre();
  // Close to the sphere: the patches under the eye are in view and fine, the far side faces
  // away, and those beside the view fall outside it.
  const double eye[3] = {c[0], c[1] - 1.6, c[2]};
  const Chosen chosen = choose(model, look(eye, c, 800, 600), 0.05);
  EXPECT_GT(chosen.stats.outside, 0);
  EXPECT_GT(chosen.stats.facing_away, 0);
  EXPECT_GT(chosen.stats.raised, 0);
  SurfaceLayout layout;
  layout.Reset(model);
  const auto [lo, hi] = std::minmax_element(chosen.levels.begin(), chosen.levels.end());
  EXPECT_EQ(*lo, Coarsest_Level(8));
  EXPECT_GE(*hi, 7);
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    EXPECT_GE(chosen.levels[static_cast<std::size_t>(k)], 2);
    EXPECT_LE(chosen.levels[static_cast<std::size_t>(k)], 8);
    for (int s = 0; s < 4; ++s) {
      const int n = layout.Neighbour(k, s);
      EXPECT_LE(
          std::abs(chosen.levels[static_cast<std::size_t>(k)] - chosen.levels[static_cast<std::size_t>(n)]),
          4)
          << k << " / " << n;
    }
  }
  // Patches whose centre lies behind the sphere as seen from the eye face away.
  int behind_coarse = 0, behind = 0;
  for (std::size_t k = 0; k < chosen.levels.size(); ++k)
    if (model.patch_metrics[k].centre[1] > c[1] + 0.5) {
      ++behind;
      behind_coarse += chosen.levels[k] <= 3 + 0;
    }
  EXPECT_GT(behind, 0);
  EXPECT_EQ(behind_coarse, behind);
}

TEST(LevelChoice, NeverFinerThanANeighboursStorage) {
  AGIM model = sample(SampleShape::BumpySphere, 1, 7);
  // Patch 0 stored at level 4 only (its grids cut down to that size, as a file may store it).
  AGIM_element& e = model.elements[0];
  const int n4 = grid_size_for_level(4);
  PointGrid p(n4), q(n4);
  for (int r = 0; r < n4; ++r)
    for (int col = 0; col < n4; ++col)
      p[r][col] = e.position_grid[r * 8][col * 8], q[r][col] = e.normal_grid[r * 8][col * 8];
  e.position_grid = std::move(p);
  e.normal_grid = std::move(q);
  e.max_level = e.level = e.base_level = 4;
  e.grid_size = grid_size_for_level(4);
  model.patch_metrics = Measure_Patches(model);
  const double* c = centre();
  const double eye[3] = {c[0], c[1] - 1.5, c[2]};
  const Chosen chosen = choose(model, look(eye, c), 0.1);
  for (int s = 0; s < 4; ++s) EXPECT_LE(chosen.levels[static_cast<std::size_t>(e.neighbour[s])], 4) << s;
}

}  // namespace
}  // namespace agim::test
