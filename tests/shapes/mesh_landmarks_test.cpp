// Landmarks: the landmark file and its errors, the warp of a spherical map that moves landmarks
// to given directions without folding it, and conversions of two different shapes putting
// their named features at one sample address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/SphereDirections.h"
#include "common/SpikedBall.h"
#include "model/ModelBounds.h"
#include "shapes/MeshLandmarks.h"
#include "shapes/MeshSampler.h"
#include "shapes/SphericalMap.h"

namespace agim {
namespace {

using test::angle_degrees;
using test::direction;

// A ball with a bump along each of `axes` (unit directions), poles on z.
TriangleSoup bumped_ball(const std::vector<V3>& axes, int rings = 20, int segments = 40) {
  return test::radial_ball(rings, segments, [&](double x, double y, double z) {
    double r = 1.0;
    for (const V3& axis : axes) {
      const double angle = std::acos(std::clamp(dot(V3{x, y, z}, axis), -1.0, 1.0));
      r += 0.8 * std::max(0.0, 1.0 - angle / 0.45);
    }
    return r;
  });
}

// The vertex whose direction from the origin lies nearest `axis`.
int vertex_toward(const TriangleSoup& m, const V3& axis) {
  int best = 0;
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (dot(normalised(m.vertices[v]), axis) >
        dot(normalised(m.vertices[static_cast<std::size_t>(best)]), axis))
      best = static_cast<int>(v);
  return best;
}

TEST(LandmarkFile, ReadsBothFormsWithCommentsAndResolvesThemAcrossMeshes) {
  const TriangleSoup a = bumped_ball({direction(0, 0)}), b = bumped_ball({direction(60, 20)});
  const std::string text =
      "# nose tips\r\n"
      "models/a.off\tnose  " +
      std::to_string(vertex_toward(a, direction(0, 0))) +
      "   # by index\n"
      "\n"
      "b.off nose 0.85 1.47 0.66\n"  // by b's bump, a little off its surface
      "a crown 0 0 1.0\n"
      "b crown 0 0 1\n";
  std::vector<LandmarkEntry> entries;
  std::string error;
  ASSERT_TRUE(parse_landmarks(text, "marks.txt", &entries, &error)) << error;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].line, 2);
  EXPECT_EQ(entries[0].mesh, "models/a.off");
  EXPECT_TRUE(entries[0].by_vertex);
  EXPECT_EQ(entries[1].line, 4);
  EXPECT_FALSE(entries[1].by_vertex);
  EXPECT_DOUBLE_EQ(entries[1].point[1], 1.47);
  const std::vector<LandmarkMesh> meshes = {{"models/a.off", &a, UpAxis::Z, {}},
                                            {"dir/b.off", &b, UpAxis::Z, {}}};
  std::vector<std::vector<MeshLandmark>> per_mesh;
  ASSERT_TRUE(resolve_landmarks("marks.txt", entries, meshes, &per_mesh, &error)) << error;
  ASSERT_EQ(per_mesh.size(), 2u);
  ASSERT_EQ(per_mesh[0].size(), 2u);
  ASSERT_EQ(per_mesh[1].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(per_mesh[0][i].name, per_mesh[1][i].name);
    EXPECT_EQ(per_mesh[0][i].target, per_mesh[1][i].target);
    EXPECT_NEAR(length(per_mesh[0][i].target), 1.0, 1e-12);
  }
  // A point off the surface is taken to the surface; the crowns point up.
  EXPECT_LT(length(sub(normalised(per_mesh[1][0].point), direction(60, 20))), 0.2);
  EXPECT_LT(angle_degrees(per_mesh[0][1].target, {0.0, 0.0, 1.0}), 20.0);
}

TEST(LandmarkFile, BadFilesGiveOneClearErrorNamingTheLine) {
  const TriangleSoup a = bumped_ball({direction(0, 0)}, 8, 16), b = bumped_ball({direction(90, 0)}, 8, 16);
  const std::vector<LandmarkMesh> meshes = {{"x/a.off", &a, UpAxis::Z, {}}, {"b.off", &b, UpAxis::Z, {}}};
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a nose\n", "marks.txt:1: expected 'MESH NAME INDEX' or 'MESH NAME X Y Z', got 2 fields"},
      {"a nose 1 2\n", "marks.txt:1: expected 'MESH NAME INDEX' or 'MESH NAME X Y Z', got 4 fields"},
      {"# x\na nose -1\n", "marks.txt:2: expected a vertex index (a whole number from 0), got '-1'"},
      {"a nose 1.5\n", "marks.txt:1: expected a vertex index (a whole number from 0), got '1.5'"},
      {"a nose 1 2 nan\n", "marks.txt:1: expected Z as a finite number, got 'nan'"},
      {"# nothing\n\n", "marks.txt: no landmarks"},
      {"a nose 1\nhorse nose 2\n",
       "marks.txt:2: unknown mesh 'horse'; expected one of the meshes converted "
       "(x/a.off, b.off)"},
      {"a nose 1\nb nose 9999\n",
       "marks.txt:2: vertex 9999 is out of range: b.off has 114 vertices, 0 to 113"},
      {"a nose 1\nb nose 10 10 10\n", "marks.txt:2: point (10 10 10) lies"},
      {"a nose 1\na tail 1\nb nose 1\nb tail 2\n",
       "marks.txt:2: landmarks 'nose' (line 1) and 'tail' are on one vertex of x/a.off"},
      {"a nose 1\na nose 2\nb nose 1\n",
       "marks.txt:2: landmark 'nose' is given twice for x/a.off (line 1 too)"},
      {"a nose 1\nb nose 1\nb tail 3\n",
       "marks.txt:3: landmark 'tail' is given for b.off only; expected it on two "
       "or more meshes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<LandmarkEntry> entries;
    std::vector<std::vector<MeshLandmark>> per_mesh;
    std::string error;
    const bool ok = parse_landmarks(c.text, "marks.txt", &entries, &error) &&
                    resolve_landmarks("marks.txt", entries, meshes, &per_mesh, &error);
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // Fewer than two meshes; a name that fits two meshes.
  std::vector<LandmarkEntry> entries;
  std::vector<std::vector<MeshLandmark>> per_mesh;
  std::string error;
  ASSERT_TRUE(parse_landmarks("a nose 1\n", "marks.txt", &entries, &error));
  EXPECT_FALSE(resolve_landmarks("marks.txt", entries, {meshes[0]}, &per_mesh, &error));
  EXPECT_NE(error.find("marks.txt: landmarks pair points across meshes"), std::string::npos) << error;
  EXPECT_FALSE(resolve_landmarks("marks.txt", entries, {meshes[0], {"y/a.off", &b, UpAxis::Z, {}}}, &per_mesh,
                                 &error));
  EXPECT_NE(error.find("marks.txt:1: 'a' names 2 of the meshes"), std::string::npos) << error;
  // A file that is not there.
  EXPECT_FALSE(read_landmark_file("/nonexistent/marks.txt", &entries, &error));
  EXPECT_NE(error.find("/nonexistent/marks.txt: cannot open"), std::string::npos) << error;
}

TEST(LandmarkWarp, MovesLandmarksToChosenDirectionsWithoutFolding) {
  // The unit sphere as its own map; landmarks on vertices and one inside a triangle.
  const TriangleSoup ball = test::radial_ball(24, 48, [](double, double, double) { return 1.0; });
  std::vector<V3> sphere = ball.vertices;
  ASSERT_EQ(count_folded_triangles(sphere, ball.triangles), 0);
  struct Move {
    V3 from, to;
  };
  const Move moves[] = {{direction(0, 0), direction(35, 10)},
                        {direction(120, 30), direction(100, -5)},
                        {direction(240, -40), direction(200, -60)},
                        {{0.0, 0.0, 1.0}, direction(0, 70)}};
  std::vector<SphereLandmark> landmarks;
  for (const Move& m : moves) {
    const int v = vertex_toward(ball, m.from);
    landmarks.push_back({std::to_string(v), {v, v, v}, {1.0, 0.0, 0.0}, m.to});
  }
  const auto& t = ball.triangles[500];
  landmarks.push_back({"inside", t, {0.2, 0.3, 0.5}, direction(300, 15)});
  LandmarkWarpStats stats;
  std::string error;
  ASSERT_TRUE(warp_sphere_map(&sphere, ball.triangles, landmarks, &error, &stats)) << error;
  EXPECT_EQ(count_folded_triangles(sphere, ball.triangles), 0);
  for (const SphereLandmark& l : landmarks) {
    V3 at{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 3; ++k)
      at = add(at, scale(sphere[static_cast<std::size_t>(l.corners[k])], l.weight[k]));
    EXPECT_LT(angle_degrees(normalised(at), l.target), 1e-6) << l.name;
  }
  for (const V3& p : sphere) EXPECT_NEAR(length(p), 1.0, 1e-12);
  EXPECT_GT(stats.largest_move, 20.0);
  EXPECT_LT(stats.residual, 1e-6);
  // Two landmarks at one point cannot go two ways.
  std::vector<V3> again = ball.vertices;
  const int v = vertex_toward(ball, direction(0, 0));
  EXPECT_FALSE(warp_sphere_map(&again, ball.triangles,
                               {{"a", {v, v, v}, {1.0, 0.0, 0.0}, direction(10, 0)},
                                {"b", {v, v, v}, {1.0, 0.0, 0.0}, direction(-10, 0)}},
                               &error));
  EXPECT_NE(error.find("landmarks 'a' and 'b' sit at one point"), std::string::npos) << error;
}

// Reads a model's sample at (patch, row, column) of its storage grid.
V3 sample_at(const AGIM& m, int patch, int r, int c) {
  const Point& p = m.elements[static_cast<std::size_t>(patch)].position_grid[r][c];
  return {p.x, p.y, p.z};
}

// How far model `a`'s sample, at the address where `b` holds the sample nearest `in_b`, lies
// from `in_a`: a fraction of a's box diagonal (0 when both hold the feature at one address).
double address_offset(const AGIM& a, const V3& in_a, const AGIM& b, const V3& in_b) {
  int patch = 0, row = 0, column = 0;
  double best = 1e300;
  for (const AGIM_element& e : b.elements)
    for (int r = 0; r < e.position_grid.size(); ++r)
      for (int c = 0; c < e.position_grid.size(); ++c) {
        const double d = length(sub(sample_at(b, e.element_id, r, c), in_b));
        if (d < best) {
          best = d;
          patch = e.element_id;
          row = r;
          column = c;
        }
      }
  const Box3 box = Model_Bounds(a);
  const double diagonal =
      length(sub(V3{box.hi[0], box.hi[1], box.hi[2]}, V3{box.lo[0], box.lo[1], box.lo[2]}));
  return length(sub(sample_at(a, patch, row, column), in_a)) / diagonal;
}

TEST(LandmarkConversionSlow, TwoShapesHoldTheirNamedFeaturesAtOneAddress) {
  // Two shapes whose two bumps point different ways: unmatched, each bump's address in one
  // model is elsewhere on the other.
  const std::vector<V3> axes_a = {direction(0, 0), direction(100, 10)};
  const std::vector<V3> axes_b = {direction(-40, 35), direction(150, -30)};
  const TriangleSoup a = bumped_ball(axes_a), b = bumped_ball(axes_b);
  const std::vector<LandmarkMesh> meshes = {{"a.off", &a, UpAxis::Z, {}}, {"b.off", &b, UpAxis::Z, {}}};
  std::string text;
  for (std::size_t i = 0; i < 2; ++i) {
    text += "a bump" + std::to_string(i) + " " + std::to_string(vertex_toward(a, axes_a[i])) + "\n";
    text += "b bump" + std::to_string(i) + " " + std::to_string(vertex_toward(b, axes_b[i])) + "\n";
  }
  std::vector<LandmarkEntry> entries;
  std::vector<std::vector<MeshLandmark>> per_mesh;
  std::string error;
  ASSERT_TRUE(parse_landmarks(text, "marks", &entries, &error)) << error;
  ASSERT_TRUE(resolve_landmarks("marks", entries, meshes, &per_mesh, &error)) << error;

  // Converted as agim-gen converts meshes: storage levels by error.
  const SampleLayout layout{2, 5, 0};
  MeshConversionOptions options;
  options.up = UpAxis::Z;
  options.storage_by_error = true;
  options.max_samples = 2'000'000;
  AGIM models[2][2];  // [with landmarks][mesh]
  MeshConversionStats stats[2][2];
  for (int with = 0; with < 2; ++with)
    for (int m = 0; m < 2; ++m) {
      MeshConversionOptions o = options;
      if (with) o.landmarks = per_mesh[static_cast<std::size_t>(m)];
      ASSERT_TRUE(
          make_mesh_model(m ? b : a, layout, m ? "b" : "a", models[with][m], &error, &stats[with][m], o))
          << error;
    }
  EXPECT_EQ(stats[1][0].landmarks.landmarks, 2);
  EXPECT_EQ(stats[0][0].landmarks.landmarks, 0);
  // Where each mesh's frame puts its bump tips, in model space.
  auto placed_tip = [](const TriangleSoup& m, const V3& axis) {
    std::vector<std::array<int, 3>> triangles;
    MeshFrame frame;
    std::string problem;
    EXPECT_TRUE(placed_mesh_frame(m, UpAxis::Z, 0.0, &frame, &triangles, &problem)) << problem;
    const V3 p = frame.model(m.vertices[static_cast<std::size_t>(vertex_toward(m, axis))]);
    return add(p, V3{kTurntableCentre[0], kTurntableCentre[1], kTurntableCentre[2]});
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const V3 tip_a = placed_tip(a, axes_a[i]), tip_b = placed_tip(b, axes_b[i]);
    const double without = address_offset(models[0][0], tip_a, models[0][1], tip_b);
    const double with = address_offset(models[1][0], tip_a, models[1][1], tip_b);
    EXPECT_GT(without, 0.15) << "bump " << i;
    EXPECT_LT(with, 0.03) << "bump " << i;
  }
  // The conversions stay as close to their meshes.
  for (int m = 0; m < 2; ++m) {
    EXPECT_LE(stats[1][m].distance.hausdorff, 1.5 * stats[0][m].distance.hausdorff + 0.002) << m;
    EXPECT_LE(stats[1][m].distance.flipped, 1.5 * stats[0][m].distance.flipped + 0.001) << m;
  }
}

}  // namespace
}  // namespace agim
