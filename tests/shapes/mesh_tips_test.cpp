// Feature tips: the extremities a surface's average geodesic distance finds, their matching
// across meshes by place and prominence, and the landmark entries a run's meshes get from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/SphereDirections.h"
#include "common/SpikedBall.h"
#include "model/CubeSphereLayout.h"
#include "shapes/MeshSampler.h"
#include "shapes/MeshTips.h"

namespace agim {
namespace {

using test::angle_degrees;
using test::direction;
using test::kPi;

struct Spike {
  V3 axis;
  double height;
};

// A ball with a narrow spike along each axis, poles on z.
TriangleSoup spiky_ball(const std::vector<Spike>& spikes) {
  return test::radial_ball(40, 80, [&](double x, double y, double z) {
    double r = 1.0;
    for (const Spike& s : spikes) {
      const double angle = std::acos(std::clamp(dot(V3{x, y, z}, s.axis), -1.0, 1.0));
      r += s.height * std::max(0.0, 1.0 - angle / 0.3);
    }
    return r;
  });
}

TEST(MeshTips, FindsTheSpikesOfABallAndNothingOnAPlainBall) {
  const std::vector<Spike> spikes = {{direction(0, 30), 1.5},
                                     {direction(120, 40), 1.2},
                                     {direction(240, 35), 1.0},
                                     {direction(60, -50), 0.8}};
  const TriangleSoup ball = spiky_ball(spikes);
  const std::vector<MeshTip> tips = find_mesh_tips(ball.vertices, ball.triangles);
  ASSERT_EQ(tips.size(), spikes.size());
  // One tip at each spike's end, the longest spike the most prominent.
  for (std::size_t s = 0; s < spikes.size(); ++s) {
    SCOPED_TRACE(s);
    const auto at = std::find_if(tips.begin(), tips.end(), [&](const MeshTip& t) {
      return angle_degrees(normalised(t.point), spikes[s].axis) < 5.0;
    });
    ASSERT_NE(at, tips.end());
    EXPECT_EQ(at - tips.begin(), static_cast<long>(s));  // longer spikes stand out more
    EXPECT_EQ(at->point, ball.vertices[static_cast<std::size_t>(at->vertex)]);
    EXPECT_GT(at->prominence, kMinTipProminence);
  }
  EXPECT_DOUBLE_EQ(tips.front().relative, 1.0);
  for (const MeshTip& t : tips) EXPECT_LE(t.relative, 1.0);

  const TriangleSoup plain = spiky_ball({});
  EXPECT_TRUE(find_mesh_tips(plain.vertices, plain.triangles).empty());
}

TEST(MeshTips, MatchesByPlaceAndProminenceForTheLeastTotalCost) {
  auto tip = [](double x, double y, double z, double relative) {
    MeshTip t;
    t.place = {x, y, z};
    t.relative = relative;
    return t;
  };
  struct Case {
    const char* what;
    std::vector<MeshTip> reference, moving;
    std::vector<std::pair<int, int>> pairs;
  };
  const std::vector<Case> cases = {
      {"each nearest its own",
       {tip(0, 0.5, 0.5, 1), tip(1, 0.5, 0.5, 0.8)},
       {tip(0.95, 0.5, 0.5, 0.8), tip(0.05, 0.5, 0.6, 1)},
       {{0, 1}, {1, 0}}},
      // Greedy nearest would pair reference 0 with moving 0 and leave reference 1 unpaired.
      {"the least total, not the nearest first",
       {tip(0.5, 0.5, 0.5, 1), tip(0.5, 0.8, 0.5, 1)},
       {tip(0.5, 0.6, 0.5, 1), tip(0.5, 0.3, 0.5, 1)},
       {{0, 1}, {1, 0}}},
      {"too far apart", {tip(0, 0.5, 0.5, 1)}, {tip(0.5, 0.5, 0.5, 1)}, {}},
      {"alike in place, not in prominence",
       {tip(0, 0.5, 0.5, 1), tip(1, 0.5, 0.5, 0.9)},
       {tip(0, 0.5, 0.5, 0.55), tip(1, 0.5, 0.5, 1)},
       {{1, 1}}},
      {"none on one side", {tip(0, 0.5, 0.5, 1)}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TipMatch> matches = match_tips(c.reference, c.moving);
    std::vector<std::pair<int, int>> pairs;
    for (const TipMatch& m : matches) pairs.emplace_back(m.reference, m.moving);
    EXPECT_EQ(pairs, c.pairs);
  }
}

TEST(MeshTips, AMeshAndItsTurnedCopyGetTheirTipsMatchedVertexForVertex) {
  // Three raised spikes of different lengths and one short one on the ground side (a foot).
  const TriangleSoup ball = spiky_ball({{direction(0, 10), 1.6},
                                        {direction(150, 30), 1.2},
                                        {direction(230, 20), 1.0},
                                        {direction(90, -70), 1.1}});
  // The copy turned 70 degrees about the up axis (z); the converter's frame lays both alike.
  TriangleSoup turned = ball;
  const double c = std::cos(70.0 * kPi / 180.0), s = std::sin(70.0 * kPi / 180.0);
  for (V3& v : turned.vertices) v = {c * v[0] - s * v[1], s * v[0] + c * v[1], v[2]};
  const std::vector<LandmarkMesh> meshes = {{"ball.off", &ball, UpAxis::Z, {}},
                                            {"turned.off", &turned, UpAxis::Z, {}}};
  std::vector<LandmarkEntry> entries;
  std::vector<MeshTipReport> reports;
  std::string error;
  ASSERT_TRUE(tip_landmarks(meshes, {}, &entries, &reports, &error)) << error;
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].tips.size(), 4u);
  EXPECT_EQ(reports[0].on_ground, 1);
  EXPECT_EQ(reports[1].matches.size(), 3u);
  ASSERT_EQ(entries.size(), 6u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const LandmarkEntry& a = entries[k];
    const LandmarkEntry& b = entries[k + 3];
    EXPECT_EQ(a.mesh_index, 0);
    EXPECT_EQ(b.mesh_index, 1);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.name.rfind(kTipLandmarkPrefix, 0), 0u);
    EXPECT_TRUE(a.by_vertex && b.by_vertex);
    EXPECT_EQ(a.vertex, b.vertex);  // the same spike on both
  }

  // They resolve as landmarks; a landmark the user gives at a spike takes that spike's place.
  std::vector<std::vector<MeshLandmark>> per_mesh;
  ASSERT_TRUE(resolve_landmarks("tips", entries, meshes, &per_mesh, &error)) << error;
  EXPECT_EQ(per_mesh[0].size(), 3u);
  const long long spike = entries[0].vertex;
  const std::vector<std::vector<MeshLandmark>> given = {
      {{"nose", ball.vertices[static_cast<std::size_t>(spike)], {}}}, {}};
  ASSERT_TRUE(tip_landmarks(meshes, given, &entries, &reports, &error)) << error;
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(reports[1].left_out, 1);
  for (const LandmarkEntry& e : entries) EXPECT_NE(e.vertex, spike);
}

TEST(MeshTips, AModelsTipsAreItsSpikesWithTheDirectionsOfTheirSamples) {
  // A spiky ball converted as agim-gen converts meshes (storage levels by error): every
  // spike a tip, each tip's direction the place of its own sample on the cube-sphere.
  const TriangleSoup ball =
      spiky_ball({{direction(0, 30), 1.5}, {direction(120, 40), 1.2}, {direction(240, 35), 1.0}});
  const SampleLayout layout{2, 6, 0};
  MeshConversionOptions options;
  options.up = UpAxis::Z;
  options.storage_by_error = true;
  options.max_samples = 2'000'000;
  options.map_triangles = 2000;  // a quicker map; the spikes stay
  AGIM model;
  std::string error;
  ASSERT_TRUE(make_mesh_model(ball, layout, "ball", model, &error, nullptr, options)) << error;
  ModelTips tips;
  ASSERT_TRUE(model_tips(model, &tips));
  ASSERT_EQ(tips.tips.size(), 3u);
  ASSERT_EQ(tips.directions.size(), 3u);
  for (std::size_t t = 0; t < tips.tips.size(); ++t) {
    SCOPED_TRACE(t);
    int id = -1;
    double row = 0.0, column = 0.0;
    const double d[3] = {tips.directions[t][0], tips.directions[t][1], tips.directions[t][2]};
    CubeSphereLayout(layout).locate(d, &id, &row, &column);
    ASSERT_TRUE(id >= 0 && id < model.element_count);
    const AGIM_element& patch = model.elements[static_cast<std::size_t>(id)];
    CubeSphereLayout(SampleLayout{2, patch.max_level, 0}).locate(d, &id, &row, &column);
    EXPECT_NEAR(row, std::round(row), 1e-6);
    EXPECT_NEAR(column, std::round(column), 1e-6);
    const Point& p =
        patch.position_grid[static_cast<int>(std::lround(row))][static_cast<int>(std::lround(column))];
    EXPECT_NEAR(p.x, tips.tips[t].point[0], 1e-6);
    EXPECT_NEAR(p.y, tips.tips[t].point[1], 1e-6);
    EXPECT_NEAR(p.z, tips.tips[t].point[2], 1e-6);
  }
  // A model of another patch graph has none to offer.
  std::swap(model.elements[0].neighbour[0], model.elements[0].neighbour[1]);
  EXPECT_FALSE(model_tips(model, &tips));
}

}  // namespace
}  // namespace agim
