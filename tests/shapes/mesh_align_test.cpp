// Turning meshes to face as another shape does: turned and mirrored copies, the facing a model
// reports, and conversions of turned copies putting a feature at the same sample address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/SpikedBall.h"
#include "model/Level.h"
#include "model/ModelBounds.h"
#include "shapes/MeshAlign.h"
#include "shapes/MeshSampler.h"

namespace agim {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A ball (rings about z) with a long spike along +x and a short one up and to the side, at
// 60 degrees about z: it has no mirror symmetry, so a mirrored copy is another shape.
TriangleSoup two_spiked_ball(int rings = 20, int segments = 40) {
  const V3 long_spike{1.0, 0.0, 0.0};
  const V3 short_spike = normalised(V3{std::cos(kPi / 3), std::sin(kPi / 3), 0.5});
  auto bump = [](const V3& d, const V3& axis, double length, double width) {
    const double angle = std::acos(std::clamp(dot(d, axis), -1.0, 1.0));
    return length * std::max(0.0, 1.0 - angle / width);
  };
  return agim::test::radial_ball(rings, segments, [&](double x, double y, double z) {
    const V3 d{x, y, z};
    return 1.0 + bump(d, long_spike, 1.2, 0.35) + bump(d, short_spike, 0.5, 0.3);
  });
}

V3 turned_z(const V3& p, double degrees) {
  const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
  return {c * p[0] - s * p[1], s * p[0] + c * p[1], p[2]};
}

double angle_between(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

std::vector<V3> placed(const TriangleSoup& soup, const MeshTurn& turn = {}) {
  std::vector<V3> points;
  std::string error;
  EXPECT_TRUE(placed_mesh_points(soup, UpAxis::Z, turn, &points, &error)) << error;
  return points;
}

TEST(MeshAlign, TurnedCopiesComeBackToTheirTurn) {
  const std::vector<V3> reference = placed(two_spiked_ball());
  ASSERT_EQ(reference.size(), static_cast<std::size_t>(kAlignPoints));
  for (double degrees : {0.0, 37.0, 90.0, 180.0, -135.0}) {
    std::vector<V3> moving = reference;
    for (V3& p : moving) p = turned_z(p, degrees);
    const TurnChoice choice = choose_turn(reference, moving);
    EXPECT_LT(angle_between(choice.degrees, -degrees), 0.5) << degrees << " came back as " << choice.degrees;
    EXPECT_LT(choice.distance, 1e-6) << degrees;
    EXPECT_LE(choice.distance, choice.distance_unturned) << degrees;
  }
}

// A taller or flatter copy is the same shape to the turn: heights and the horizontal spread
// are scaled apart, so a shape of other proportions still finds its turn, and its distance is
// that of the copy at its own proportions.
TEST(MeshAlign, TallerAndFlatterCopiesFindTheirTurn) {
  const std::vector<V3> reference = placed(two_spiked_ball());
  for (const double stretch : {0.4, 2.5}) {
    for (const double degrees : {0.0, 120.0, 180.0}) {
      std::vector<V3> moving = reference;
      for (V3& p : moving) p = turned_z({p[0], p[1], p[2] * stretch}, degrees);
      const TurnChoice choice = choose_turn(reference, moving);
      EXPECT_LT(angle_between(choice.degrees, -degrees), 0.5) << stretch << ", " << degrees;
      EXPECT_LT(choice.distance, 1e-6) << stretch << ", " << degrees;
    }
  }
}

TEST(MeshAlign, AMeshTurnedInItsFileFacesAsTheOriginalOnceTurned) {
  const TriangleSoup original = two_spiked_ball();
  const std::vector<V3> reference = placed(original);
  for (double degrees : {100.0, 180.0, -60.0}) {
    TriangleSoup copy = original;
    for (auto& v : copy.vertices) v = turned_z(v, degrees);
    const TurnChoice choice = choose_turn(reference, placed(copy));
    // The points of the turned copy lie elsewhere on its surface: close, not equal.
    EXPECT_LT(choice.distance, 0.03) << degrees;
    EXPECT_LT(shape_distance(reference, placed(copy, {choice.degrees, false})), 0.03) << degrees;
  }
}

TEST(MeshAlign, AMirroredCopyIsNotMirroredBackUnlessAsked) {
  const TriangleSoup original = two_spiked_ball();
  const std::vector<V3> reference = placed(original);
  TriangleSoup mirrored = original;
  for (auto& v : mirrored.vertices) v[1] = -v[1];
  for (auto& t : mirrored.triangles) std::swap(t[1], t[2]);
  // Turns alone cannot lay the mirrored copy on the original: the short spike stays on the
  // wrong side.
  const TurnChoice turned = choose_turn(reference, placed(mirrored));
  EXPECT_GT(turned.distance, 0.05);
  // Mirrored again (--flip), it is the original shape.
  const TurnChoice flipped = choose_turn(reference, placed(mirrored, {0.0, true}));
  EXPECT_LT(flipped.distance, 0.03);
  EXPECT_LT(flipped.distance * 3.0, turned.distance);
}

// The address (patch, row, column at the storage level) of the sample nearest to `p`.
struct Address {
  int patch = -1, row = 0, column = 0;
};
Address nearest_sample(const AGIM& model, const V3& p) {
  Address best;
  double best_d = 1e300;
  for (const AGIM_element& e : model.elements)
    for (int r = 0; r < e.position_grid.size(); ++r)
      for (int c = 0; c < e.position_grid.size(); ++c) {
        const Point& s = e.position_grid[r][c];
        const V3 d = sub(V3{s.x, s.y, s.z}, p);
        if (dot(d, d) < best_d) {
          best_d = dot(d, d);
          best = {e.element_id, r, c};
        }
      }
  return best;
}

TEST(MeshAlign, ConversionsTurnedToFaceAlikePutTheSpikeAtOneAddress) {
  const TriangleSoup original = two_spiked_ball();
  const SampleLayout layout{2, 5, 0};
  MeshConversionOptions options;
  options.up = UpAxis::Z;
  const std::vector<V3> reference = placed(original);
  AGIM first;
  std::string error;
  ASSERT_TRUE(make_mesh_model(original, layout, "original", first, &error, nullptr, options)) << error;
  // The long spike's tip: the sample farthest from the model's centre of samples.
  auto tip = [](const AGIM& m) {
    V3 centre{0.0, 0.0, 0.0};
    double count = 0.0;
    for (const AGIM_element& e : m.elements)
      for (int r = 0; r < e.position_grid.size(); ++r)
        for (int c = 0; c < e.position_grid.size(); ++c) {
          centre = add(centre, V3{e.position_grid[r][c].x, e.position_grid[r][c].y, e.position_grid[r][c].z});
          count += 1.0;
        }
    centre = scale(centre, 1.0 / count);
    V3 far = centre;
    for (const AGIM_element& e : m.elements)
      for (int r = 0; r < e.position_grid.size(); ++r)
        for (int c = 0; c < e.position_grid.size(); ++c) {
          const V3 p{e.position_grid[r][c].x, e.position_grid[r][c].y, e.position_grid[r][c].z};
          if (length(sub(p, centre)) > length(sub(far, centre))) far = p;
        }
    return far;
  };
  const V3 at_a = tip(first);
  const Box3 box = Model_Bounds(first);
  const double diagonal =
      length(sub(V3{box.hi[0], box.hi[1], box.hi[2]}, V3{box.lo[0], box.lo[1], box.lo[2]}));
  for (double degrees : {90.0, 200.0}) {
    TriangleSoup copy = original;
    for (auto& v : copy.vertices) v = turned_z(v, degrees);
    const TurnChoice choice = choose_turn(reference, placed(copy));
    options.turn.degrees = choice.degrees;
    AGIM second;
    ASSERT_TRUE(make_mesh_model(copy, layout, "copy", second, &error, nullptr, options)) << error;
    // The first model's sample at the address where the second holds its tip lies by the
    // first model's tip (without the map turned to the mesh, anywhere on the ball).
    const Address b = nearest_sample(second, tip(second));
    const Point& s = first.elements[static_cast<std::size_t>(b.patch)].position_grid[b.row][b.column];
    EXPECT_LT(length(sub(V3{s.x, s.y, s.z}, at_a)), 0.05 * diagonal) << degrees;
    // The model faces the way the original's does.
    EXPECT_LT(angle_between(model_facing_degrees(second), model_facing_degrees(first)), 2.0) << degrees;
  }
}

TEST(MeshAlign, AModelFacesAlongItsTurn) {
  const TriangleSoup original = two_spiked_ball(12, 24);
  const SampleLayout layout{1, 4, 0};
  MeshConversionOptions options;
  options.up = UpAxis::Z;
  AGIM plain, turned;
  std::string error;
  ASSERT_TRUE(make_mesh_model(original, layout, "plain", plain, &error, nullptr, options)) << error;
  options.turn.degrees = 90.0;
  ASSERT_TRUE(make_mesh_model(original, layout, "turned", turned, &error, nullptr, options)) << error;
  EXPECT_LT(angle_between(model_facing_degrees(turned), model_facing_degrees(plain) + 90.0), 3.0);
  EXPECT_TRUE(std::isnan(model_facing_degrees(AGIM{})));
}

}  // namespace
}  // namespace agim
