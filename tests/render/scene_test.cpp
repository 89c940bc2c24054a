// The scene on a headless context: crack-free drawing leaves no background inside the surface
// at rest, while blending, after level changes and after the view test (the quad pass alone
// does); the buffer-object patch pass gives the immediate-mode pass's pixels; the surface
// refreshed in place holds what a fresh preparation of the moved model holds.
#include "render/Scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/FrameChecks.h"
#include "model/AGIM.h"
#include "model/Level.h"
#include "model/Log.h"
#include "morph/Morph.h"
#include "render/DrawSink.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "shapes/SampleModels.h"

namespace {

using Image = std::vector<std::uint8_t>;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr float kAngles[] = {0.0f, 60.0f, 135.0f, 225.0f, 300.0f};

int enclosed_background(const Image& img) { return agim::test::Enclosed_Background(img, kW, kH); }

void save(const Image& img, const std::string& name) {
  std::string error;
  agim::write_png_rgb(std::string(AGIM_TEST_TMP) + "/" + name + ".png", kW, kH, img, &error);
}

class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<agim::HeadlessContext>(kW, kH);
    if (!context_->ok()) GTEST_SKIP() << context_->error();
  }

  Image draw(agim::Scene& scene, const AGIM& model, std::uint64_t version, const agim::SceneOptions& o) {
    scene.Draw_Frame(camera_, kW, kH, model, version, o);
    return context_->read_pixels();
  }

  struct Holes {
    int crack_free = 0;
    int quads = 0;
  };
  // Background inside the surface of `working` at `angle`: drawn crack-free by `scene`, and by
  // the quad pass alone with the far side culled.
  Holes holes(agim::Scene& scene, const AGIM& working, std::uint64_t version, float angle,
              const std::string& tag) {
    agim::SceneOptions o;
    o.r_time = angle;
    o.crack_free = true;
    const Image stitched = draw(scene, working, version, o);
    o.crack_free = false;
    agim::Scene::Begin_Frame(camera_, kW, kH);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    scene.Draw_Model(working, version, o);
    glDisable(GL_CULL_FACE);
    const Image quads = context_->read_pixels();
    Holes h;
    h.crack_free = enclosed_background(stitched);
    h.quads = enclosed_background(quads);
    if (h.crack_free > 0 || std::getenv("AGIM_KEEP_IMAGES")) {
      save(stitched, tag + "_crack_free");
      save(quads, tag + "_quads");
    }
    return h;
  }

  void frame(const AGIM& model) { camera_.Reset_View(agim::Model_Bounding_Sphere(model), double(kW) / kH); }

  std::unique_ptr<agim::HeadlessContext> context_;
  agim::ViewerCamera camera_;
};

AGIM sample(agim::SampleShape shape) {
  AGIM model;
  agim::make_sample_model(shape, agim::SampleLayout{}, model);
  return model;
}

TEST_F(SceneTest, CrackFreeLeavesNoBackgroundInsideTheSurfaceAtRestAndWhileBlending) {
  // The engine blends the bumpy sphere toward the twisted shape, as the viewer plays them.
  Morph morph;
  morph.Load_Current_AGIM(sample(agim::SampleShape::BumpySphere));
  morph.Load_Next_AGIM(sample(agim::SampleShape::Twisted));
  frame(morph.Get_Current_AGIM());
  agim::Scene scene;
  int steps = 0, quad_holes = 0;
  for (int until : {0, 6, 13}) {
    while (steps < until) morph.calculate_pos(), ++steps;
    for (float angle : kAngles) {
      const std::string tag = "blend_" + std::to_string(steps) + "_" + std::to_string(int(angle));
      const Holes h = holes(scene, morph.Get_Current_AGIM(), static_cast<std::uint64_t>(steps), angle, tag);
      EXPECT_EQ(h.crack_free, 0) << tag;
      quad_holes += h.quads;
    }
  }
  // The test sees cracks: the quad pass alone shows background along the finer borders.
  EXPECT_GT(quad_holes, 1000);
}

TEST_F(SceneTest, CrackFreeAfterLevelChangesAndTheViewTest) {
  const struct {
    const char* name;
    double values[2];  // LOD_Change values relative to the reference; NaN: none
    bool view_test;
  } cases[] = {
      {"coarser", {-2.5, std::nan("")}, false},
      {"coarser_then_finer", {-2.5, 2.5}, false},
      {"view_test", {std::nan(""), std::nan("")}, true},
  };
  int quad_holes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Morph morph;
    morph.Load_Current_AGIM(sample(agim::SampleShape::BumpySphere));
    morph.Load_Next_AGIM(sample(agim::SampleShape::Ellipsoid));
    AGIM& working = morph.Edit_Current_AGIM();
    frame(working);
    agim::Scene scene;
    // Drawn once before the change: the scene must notice the new levels.
    holes(scene, working, 0, 0.0f, std::string(c.name) + "_before");
    std::vector<int> before;
    for (const AGIM_element& e : working.elements) before.push_back(e.level);
    agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
    for (double v : c.values) {
      if (!std::isnan(v)) working.LOD_Change(working.lod_reference + v);
    }
    if (c.view_test) {
      agim::Scene::Apply_View(camera_, kW, kH, 0.0f);
      working.Viewport_Test();
    }
    int changed = 0;
    for (std::size_t k = 0; k < working.elements.size(); ++k)
      changed += working.elements[k].level != before[k];
    if (std::string(c.name) != "coarser_then_finer") {
      EXPECT_GT(changed, 0);
    }
    std::uint64_t version = 1;
    for (int step = 0; step < 2; ++step) {
      for (float angle : kAngles) {
        const std::string tag =
            std::string(c.name) + "_" + std::to_string(step) + "_" + std::to_string(int(angle));
        const Holes h = holes(scene, working, version, angle, tag);
        EXPECT_EQ(h.crack_free, 0) << tag;
        quad_holes += h.quads;
      }
      // And after blend steps at the changed levels.
      for (int i = 0; i < 5; ++i) morph.calculate_pos();
      ++version;
    }
  }
  // The level changes leave cracks that the quad pass shows.
  EXPECT_GT(quad_holes, 0);
}

TEST_F(SceneTest, BufferPatchPassGivesTheImmediatePassPixels) {
  Morph morph;
  morph.Load_Current_AGIM(sample(agim::SampleShape::BumpySphere));
  morph.Load_Next_AGIM(sample(agim::SampleShape::Sphere));
  const AGIM& working = morph.Get_Current_AGIM();
  frame(working);
  agim::Scene buffered, immediate;
  for (int step = 0; step < 3; ++step) {
    for (bool wireframe : {false, true}) {
      agim::SceneOptions o;
      o.r_time = 37.0f * step;
      o.wireframe = wireframe;
      o.use_buffers = false;
      const Image reference = draw(immediate, working, step, o);
      o.use_buffers = true;
      const Image from_buffers = draw(buffered, working, step, o);
      ASSERT_TRUE(buffered.Surface().Has_Buffers());
      EXPECT_FALSE(immediate.Surface().Built()) << "the immediate pass draws the model itself";
      EXPECT_TRUE(reference == from_buffers) << "step " << step << (wireframe ? " wireframe" : " shaded");
      if (reference != from_buffers) save(reference, "immediate"), save(from_buffers, "buffers");
    }
    for (int i = 0; i < 4; ++i) morph.calculate_pos();
  }
  // Crack-free from buffer objects and from client arrays: the same pixels too.
  agim::Scene client;
  agim::SceneOptions o;
  o.crack_free = true;
  o.colour = agim::ColourMode::Level;
  const Image with_buffers = draw(buffered, working, 99, o);
  o.use_buffers = false;
  const Image with_arrays = draw(client, working, 99, o);
  EXPECT_FALSE(client.Surface().Has_Buffers());
  EXPECT_TRUE(with_buffers == with_arrays);
}

TEST_F(SceneTest, RefreshedSurfaceDrawsWhatTheZipperPassesDrawOnTheMovedModel) {
  Morph morph;
  morph.Load_Current_AGIM(sample(agim::SampleShape::Twisted));
  morph.Load_Next_AGIM(sample(agim::SampleShape::BumpySphere));
  agim::LiveSurface surface;
  surface.Build(morph.Get_Current_AGIM(), false);
  for (int i = 0; i < 7; ++i) morph.calculate_pos();
  surface.Update(morph.Get_Current_AGIM(), 7, false);

  // The moved model prepared from scratch: the zipper passes send exactly the vertices the
  // surface refreshed into its arrays, bit for bit, positions and normals.
  Morph copy;
  copy.Load_Current_AGIM(morph.Get_Current_AGIM());
  AGIM& fresh = copy.Edit_Current_AGIM();
  fresh.Prepare_Zipper_Data();
  fresh.Flag_CornerZB();
  agim::RecordingDrawSink rec;
  std::string total;
  {
    agim::ScopedLogSink capture([&](agim::LogLevel, std::string_view line) { total = line; });
    agim::ScopedDrawSink scoped(rec);
    fresh.Render_ZipperAGIM();
  }
  std::vector<float> sent;  // x, y, z, nx, ny, nz of each vertex
  float normal[3] = {0, 0, 0};
  for (const agim::DrawCall& c : rec.calls) {
    if (c.op == agim::DrawCall::Normal3f) {
      for (int i = 0; i < 3; ++i) normal[i] = static_cast<float>(c.a[i]);
    } else if (c.op == agim::DrawCall::Vertex3f || c.op == agim::DrawCall::Vertex4f) {
      for (int i = 0; i < 3; ++i) sent.push_back(static_cast<float>(c.a[i]));
      for (int i = 0; i < 3; ++i) sent.push_back(normal[i]);
    }
  }
  const std::vector<float>& zipper = surface.Zipper_Client_Array();
  const std::size_t vertices = zipper.size() / 6;
  ASSERT_GT(vertices, 0u);
  ASSERT_EQ(sent.size(), vertices * 6);
  EXPECT_EQ(total, std::to_string(surface.Zipper_Triangles()));
  for (std::size_t v = 0; v < vertices; ++v)
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(sent[v * 6 + i]),
                std::bit_cast<std::uint32_t>(zipper[v * 3 + i]))
          << "position of vertex " << v;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(sent[v * 6 + 3 + i]),
                std::bit_cast<std::uint32_t>(zipper[vertices * 3 + v * 3 + i]))
          << "normal of vertex " << v;
    }
}

}  // namespace
