// The morph as glTF: the mesh is the crack-free surface as drawn (closed, consistently wound,
// facing out, at the chosen levels), one morph target per model rebuilds each model, the
// keyframe weights are the engine's blend step by step (across a stage end and the wrap), the
// turntable and the view are the window's, and what cannot be exported is refused clearly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

#include "GltfTestModels.h"
#include "common/TaggedModels.h"
#include "gltf/MorphGltf.h"
#include "model/SystemConstants.h"

namespace {

using agim::GltfLevels;
using agim::MorphGltf;
using agim::MorphGltfSettings;
using agim::SampleShape;
using agim::test::Accessor_Floats;
using agim::test::Accessor_Indices;
using agim::test::kThreeShapes;
using agim::test::Open_Samples;
using agim::test::Read_Glb;

MorphGltf Export(const MorphSequencer& sequencer, const MorphGltfSettings& settings = {}) {
  MorphGltf gltf;
  std::string error;
  EXPECT_TRUE(agim::Make_Morph_Gltf(sequencer, settings, &gltf, &error)) << error;
  return gltf;
}

// Edges of the triangles between welded points (equal positions are one point): how many
// triangles use each directed edge.
std::map<std::pair<int, int>, int> Directed_Edges(const std::vector<float>& xyz,
                                                  const std::vector<std::uint32_t>& tri) {
  std::map<std::tuple<float, float, float>, int> weld;
  std::vector<int> point(xyz.size() / 3);
  for (std::size_t v = 0; v < point.size(); ++v)
    point[v] = weld.emplace(std::make_tuple(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]),
                            static_cast<int>(weld.size()))
                   .first->second;
  std::map<std::pair<int, int>, int> edges;
  for (std::size_t t = 0; t + 2 < tri.size(); t += 3)
    for (int e = 0; e < 3; ++e) ++edges[{point[tri[t + e]], point[tri[t + (e + 1) % 3]]}];
  return edges;
}

// Six times the volume the triangles enclose (positive when they face out).
double Signed_Volume6(const std::vector<double>& xyz, const std::vector<std::uint32_t>& tri) {
  double v = 0.0;
  for (std::size_t t = 0; t + 2 < tri.size(); t += 3) {
    const double* a = &xyz[3 * tri[t]];
    const double* b = &xyz[3 * tri[t + 1]];
    const double* c = &xyz[3 * tri[t + 2]];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
         a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v;
}

TEST(MorphGltfTest, TheMeshIsTheClosedCrackFreeSurfaceOfEveryModel) {
  MorphSequencer sequencer;
  Open_Samples(sequencer, kThreeShapes, 2);
  for (const GltfLevels levels : {GltfLevels::File, GltfLevels::Storage}) {
    SCOPED_TRACE(levels == GltfLevels::File ? "file levels" : "storage levels");
    MorphGltfSettings settings;
    settings.levels = levels;
    const MorphGltf gltf = Export(sequencer, settings);
    const tinygltf::Model m = Read_Glb(gltf.glb);
    ASSERT_EQ(m.meshes.size(), 1u);
    const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
    EXPECT_EQ(p.mode, TINYGLTF_MODE_TRIANGLES);
    ASSERT_EQ(p.targets.size(), 3u);
    EXPECT_EQ(gltf.targets, (std::vector<int>{0, 1, 2}));
    const std::vector<std::uint32_t> indices = Accessor_Indices(m, p.indices);
    EXPECT_EQ(indices, gltf.indices);
    EXPECT_EQ(indices.size(), 3u * static_cast<std::size_t>(gltf.strip_triangles + gltf.zipper_triangles));
    // The file levels put neighbours at different levels: the zipper triangles close the seams.
    if (levels == GltfLevels::File) {
      EXPECT_GT(gltf.zipper_triangles, 0);
    } else {
      EXPECT_EQ(gltf.zipper_triangles, 0);
    }

    const std::vector<float> base = Accessor_Floats(m, p.attributes.at("POSITION"));
    for (std::size_t target = 0; target < 3; ++target) {
      SCOPED_TRACE("model " + std::to_string(target));
      // The target rebuilds its model: base + delta is the model's sample (to float rounding).
      const AGIM& model = *sequencer.AGIM_Model_Set[target];
      const std::vector<float> delta = Accessor_Floats(m, p.targets[target].at("POSITION"));
      std::vector<float> shape(base.size());
      std::vector<double> exact(base.size());
      double worst = 0.0;
      for (std::size_t v = 0; v < gltf.position_ids.size(); ++v) {
        std::uint32_t id = gltf.position_ids[v];
        std::size_t patch = 0;
        while (id >= model.elements[patch].position_grid.sample_count())
          id -= model.elements[patch++].position_grid.sample_count();
        const Point& s = model.elements[patch].position_grid.data()[id];
        const float sample[3] = {s.x, s.y, s.z};
        for (std::size_t c = 0; c < 3; ++c) {
          shape[3 * v + c] = sample[c];
          exact[3 * v + c] = static_cast<double>(base[3 * v + c]) + delta[3 * v + c];
          worst = std::max(worst, std::fabs(exact[3 * v + c] - sample[c]));
        }
      }
      EXPECT_LT(worst, 1e-6);
      // Closed and consistently wound where the patches meet: every edge between two welded
      // points is used once each way.
      const auto edges = Directed_Edges(shape, indices);
      int open = 0;
      for (const auto& [edge, count] : edges) {
        const auto back = edges.find({edge.second, edge.first});
        open += count != 1 || back == edges.end() || back->second != 1;
      }
      EXPECT_EQ(open, 0) << "of " << edges.size() << " edges";
      EXPECT_GT(Signed_Volume6(exact, indices), 0.0) << "the triangles face out";
    }
  }
}

TEST(MorphGltfTest, NormalsAreUnitAndColoursFollowTheColourMode) {
  MorphSequencer sequencer;
  Open_Samples(sequencer, kThreeShapes, 2);
  std::map<agim::ColourMode, std::size_t> distinct;
  for (const agim::ColourMode mode :
       {agim::ColourMode::Patch, agim::ColourMode::Level, agim::ColourMode::Plain}) {
    MorphGltfSettings settings;
    settings.colour = mode;
    const MorphGltf gltf = Export(sequencer, settings);
    const tinygltf::Model m = Read_Glb(gltf.glb);
    const tinygltf::Primitive& p = m.meshes[0].primitives[0];
    const std::vector<float> normals = Accessor_Floats(m, p.attributes.at("NORMAL"));
    for (std::size_t v = 0; v < normals.size(); v += 3)
      ASSERT_NEAR(std::hypot(normals[v], normals[v + 1], normals[v + 2]), 1.0, 1e-6) << "vertex " << v / 3;
    const std::vector<float> colours = Accessor_Floats(m, p.attributes.at("COLOR_0"));
    std::set<std::tuple<float, float, float>> seen;
    for (std::size_t v = 0; v < colours.size(); v += 3)
      seen.emplace(colours[v], colours[v + 1], colours[v + 2]);
    distinct[mode] = seen.size();
    if (mode == agim::ColourMode::Plain) {
      // The plain colour's bytes (150, 180, 225) as linear values.
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NEAR(std::get<0>(*seen.begin()), 0.3050, 1e-3);
      EXPECT_NEAR(std::get<2>(*seen.begin()), 0.7529, 1e-3);
    }
  }
  EXPECT_EQ(distinct[agim::ColourMode::Patch], 24u);  // 24 patches, each its palette entry
  EXPECT_EQ(distinct[agim::ColourMode::Level], 3u);   // levels 2, 3 and 4
}

// The engine's blend terms after `steps` ticks of a fresh sequence, one weight per model.
std::vector<double> Engine_Weights(int steps) {
  MorphSequencer engine;
  Open_Samples(engine, kThreeShapes);
  for (int k = 0; k < steps; ++k) engine.Tick();
  std::vector<double> w(3, 0.0);
  for (const BlendTerm& term : engine.Blend_Terms())
    w.at(static_cast<std::size_t>(term.position)) += term.weight;
  return w;
}

TEST(MorphGltfTest, KeyframeWeightsAreTheEnginesBlendStepByStep) {
  MorphSequencer sequencer;
  Open_Samples(sequencer, kThreeShapes);
  const MorphGltf gltf = Export(sequencer);
  const tinygltf::Model m = Read_Glb(gltf.glb);
  ASSERT_EQ(gltf.weights.size(), 3u * agim::kStageSteps + 1);
  const tinygltf::AnimationSampler& s = m.animations.at(0).samplers.at(0);
  const std::vector<float> times = Accessor_Floats(m, s.input);
  const std::vector<float> weights = Accessor_Floats(m, s.output);
  EXPECT_EQ(m.animations[0].name, "Morph");
  EXPECT_EQ(m.animations[0].channels.at(0).target_path, "weights");
  EXPECT_EQ(s.interpolation, "LINEAR");

  // What one stage leaves of the model it started from: the product of (1 - t) over its steps.
  double rest = 1.0, t = 0.0;
  for (int k = 0; k < agim::kStageSteps; ++k, t += 0.05) rest *= 1.0 - t;
  ASSERT_NEAR(rest, 3.09e-5, 0.01e-5);
  struct Case {
    int step;
    std::vector<double> expected;  // weights of models 0, 1, 2 (NaN: checked against the engine only)
    double within;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {0, {1.0, 0.0, 0.0}, 0.0},             // the first model
      {1, {1.0, 0.0, 0.0}, 0.0},             // a stage's first step has weight 0
      {2, {0.95, 0.05, 0.0}, 1e-15},         // then 0.05 toward the target
      {3, {0.855, 0.145, 0.0}, 1e-15},       // 0.05 + 0.1 x 0.95
      {16, {nan, nan, 0.0}, 0.0},            // within the first stage
      {17, {rest, 1.0 - rest, 0.0}, 1e-15},  // the stage's end: the start keeps the remainder
      {18, {rest, 1.0 - rest, 0.0}, 1e-15},  // the next stage's weight-0 step
      {19, {0.95 * rest, 0.95 * (1.0 - rest), 0.05}, 1e-15},  // the remainder still carried
      // The second stage's end: model 0's remainder of a remainder (under 1e-9) folded into
      // the heaviest; model 1 keeps its own.
      {34, {0.0, (1.0 - rest) * rest, nan}, 1e-15},
      {50, {nan, nan, nan}, 0.0},           // the last stage, toward the first model
      {51, {1.0 - rest, 0.0, rest}, 2e-9},  // the wrap: the cycle closes on the first model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    const std::vector<double> engine = Engine_Weights(c.step);
    const std::vector<double>& exported = gltf.weights.at(static_cast<std::size_t>(c.step));
    EXPECT_EQ(exported, engine);  // the sequencer's own terms, bit for bit
    EXPECT_NEAR(exported[0] + exported[1] + exported[2], 1.0, 1e-12);
    for (std::size_t i = 0; i < 3; ++i) {
      if (!std::isnan(c.expected[i])) {
        EXPECT_NEAR(exported[i], c.expected[i], c.within) << "model " << i;
      }
      EXPECT_EQ(weights.at(3 * static_cast<std::size_t>(c.step) + i), static_cast<float>(exported[i]));
    }
    EXPECT_FLOAT_EQ(times.at(static_cast<std::size_t>(c.step)), static_cast<float>(0.05 * c.step));
  }
  EXPECT_GT(gltf.weights[51][2], 0.0);  // the last model's remainder, carried into the next cycle
}

TEST(MorphGltfTest, KeyframesGiveTheEnginesWorkingModelAtEveryStep) {
  MorphSequencer sequencer;
  Open_Samples(sequencer, kThreeShapes);
  const MorphGltf gltf = Export(sequencer);
  const tinygltf::Model m = Read_Glb(gltf.glb);
  const std::vector<float> floats = Accessor_Floats(m, m.meshes[0].primitives[0].attributes.at("POSITION"));
  const double size = agim::test::Box_Diagonal(std::vector<double>(floats.begin(), floats.end()));
  for (const int step : {0, 5, 17, 25, 40, 51}) {
    const std::vector<double> file = agim::test::Morphed_Positions(m, step);
    const std::vector<double> engine = agim::test::Engine_Positions(kThreeShapes, gltf, step);
    double worst = 0.0;
    for (std::size_t i = 0; i < file.size(); ++i) worst = std::max(worst, std::fabs(file[i] - engine[i]));
    EXPECT_LE(worst, 1e-6 * size) << "step " << step;
  }
}

TEST(MorphGltfTest, TheTurntableAndTheViewAreTheWindows) {
  MorphSequencer sequencer;
  Open_Samples(sequencer, kThreeShapes);
  MorphGltfSettings settings;
  settings.turntable = true;
  settings.angle = 30.0f;
  settings.aspect = 1.5;
  const MorphGltf gltf = Export(sequencer, settings);
  const tinygltf::Model m = Read_Glb(gltf.glb);
  ASSERT_EQ(m.animations.size(), 2u);
  const tinygltf::Animation& turn = m.animations[1];
  EXPECT_EQ(turn.name, "Turntable");
  const tinygltf::Node& pivot = m.nodes.at(static_cast<std::size_t>(turn.channels.at(0).target_node));
  EXPECT_EQ(pivot.name, "Turntable");
  EXPECT_EQ(turn.channels[0].target_path, "rotation");
  for (int a = 0; a < 3; ++a)
    EXPECT_EQ(pivot.translation.at(static_cast<std::size_t>(a)),
              static_cast<double>(agim::kTurntableCentre[a]));
  const std::vector<float> times = Accessor_Floats(m, turn.samplers[0].input);
  const std::vector<float> turns = Accessor_Floats(m, turn.samplers[0].output);
  ASSERT_EQ(times.size(), 121u);  // a key every rotation tick, a full turn
  for (const int j : {0, 1, 60, 120}) {
    // The model turns by -r_time about z: r_time = 30 + 3 j degrees after j ticks of 70 ms.
    const double half = -(30.0 + 3.0 * j) * std::numbers::pi / 360.0;
    EXPECT_FLOAT_EQ(times[static_cast<std::size_t>(j)], static_cast<float>(0.07 * j));
    EXPECT_NEAR(turns[4u * j + 2], std::sin(half), 1e-7);
    EXPECT_NEAR(turns[4u * j + 3], std::cos(half), 1e-7);
  }
  // The view: looking from the camera's eye at its target, y up in the file being z up in the model.
  ASSERT_EQ(m.cameras.size(), 1u);
  EXPECT_NEAR(m.cameras[0].perspective.yfov, 45.0 * std::numbers::pi / 180.0, 1e-12);
  EXPECT_DOUBLE_EQ(m.cameras[0].perspective.aspectRatio, 1.5);
  const agim::ViewerCamera& view = settings.camera;
  const tinygltf::Node& eye = m.nodes.at(2);
  ASSERT_EQ(eye.camera, 0);
  const std::vector<double>& q = eye.rotation;
  // The camera looks along its -z: rotate (0, 0, -1) by q.
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double look[3] = {-(2 * (x * z + w * y)), -(2 * (y * z - w * x)), -(1 - 2 * (x * x + y * y))};
  agim::Vec3d forward = view.target - view.position;
  forward.normalize();
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(look[a], forward[a], 1e-9);
  for (int a = 0; a < 3; ++a)
    EXPECT_DOUBLE_EQ(eye.translation.at(static_cast<std::size_t>(a)), view.position[a]);

  // Without the turntable the file holds the morph alone, turned to the start angle.
  const tinygltf::Model still = Read_Glb(Export(sequencer, MorphGltfSettings{}).glb);
  EXPECT_EQ(still.animations.size(), 1u);
}

TEST(MorphGltfTest, OneModelAndModelsWithoutPatches) {
  // One model: one target, every keyframe all on it, the stage with itself.
  MorphSequencer one;
  Open_Samples(one, {SampleShape::Twisted});
  const MorphGltf single = Export(one);
  EXPECT_EQ(single.targets.size(), 1u);
  ASSERT_EQ(single.weights.size(), agim::kStageSteps + 1u);
  for (const std::vector<double>& row : single.weights) EXPECT_EQ(row, std::vector<double>{1.0});

  // A rejected file keeps its place in the set but is no target, as it is no stage.
  MorphSequencer mixed;
  Open_Samples(mixed, {SampleShape::Sphere});
  std::vector<std::unique_ptr<AGIM>> rejected;
  rejected.push_back(std::make_unique<AGIM>());
  mixed.Append_Models(std::move(rejected), {"broken.agim"});
  Open_Samples(mixed, {SampleShape::Ellipsoid});
  const MorphGltf skipping = Export(mixed);
  EXPECT_EQ(skipping.targets, (std::vector<int>{0, 2}));
  EXPECT_EQ(skipping.weights.size(), 2u * agim::kStageSteps + 1);
}

TEST(MorphGltfTest, RefusesWhatItCannotExportWithTheReason) {
  MorphGltf gltf;
  std::string error;
  MorphSequencer empty;
  EXPECT_FALSE(agim::Make_Morph_Gltf(empty, {}, &gltf, &error));
  EXPECT_EQ(error, "no model to export: the sequence is empty");
  EXPECT_TRUE(gltf.glb.empty());

  // Two cube-sphere layouts (6 patches, then 24): the second joins the sequence resampled to
  // the first's, and both are morph targets of the one mesh.
  MorphSequencer two_layouts;
  Open_Samples(two_layouts, {SampleShape::Sphere}, 1);
  Open_Samples(two_layouts, {SampleShape::Ellipsoid}, 2);
  EXPECT_TRUE(agim::Make_Morph_Gltf(two_layouts, {}, &gltf, &error)) << error;
  EXPECT_EQ(gltf.targets, (std::vector<int>{0, 1}));

  // A layout with no known correspondence (two patches) is cut to in the window, which a morph
  // target cannot do: refused.
  MorphSequencer unrelated;
  Open_Samples(unrelated, {SampleShape::Sphere}, 1);
  std::vector<std::unique_ptr<AGIM>> odd;
  odd.push_back(agim::test::tagged_model(7));
  unrelated.Append_Models(std::move(odd), {"pair.agim"});
  gltf = MorphGltf{};
  EXPECT_FALSE(agim::Make_Morph_Gltf(unrelated, {}, &gltf, &error));
  EXPECT_NE(error.find("\"pair.agim\" has 2 patches, 6 in \"sphere.agim\""), std::string::npos) << error;
  EXPECT_NE(error.find("share one patch layout"), std::string::npos) << error;
  EXPECT_TRUE(gltf.glb.empty());

  // A sample that is not a point.
  MorphSequencer broken;
  Open_Samples(broken, {SampleShape::Sphere, SampleShape::Ellipsoid});
  broken.AGIM_Model_Set[1]->elements[3].position_grid[0][0].y = std::nanf("");
  EXPECT_FALSE(agim::Make_Morph_Gltf(broken, {}, &gltf, &error));
  EXPECT_NE(error.find("\"ellipsoid.agim\": patch 3 has a sample that is not a finite point"),
            std::string::npos)
      << error;
}

}  // namespace
