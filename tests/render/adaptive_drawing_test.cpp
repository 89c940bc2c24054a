// Adaptive drawing on a headless context: no background shows through the surface at any
// distance, angle or morph step while the levels follow the camera (the quad pass at the same
// levels does show cracks), nor through a model whose patches are stored at levels of their
// own, drawn adaptively or at its own levels; the adaptive frame keeps to the full-detail
// frame, and the blend done where it is drawn to the exact engine's frame of the same step;
// both blends (vertex stage and CPU) give the same picture.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/FrameChecks.h"
#include "model/AGIM.h"
#include "model/DrawableLevels.h"
#include "model/Level.h"
#include "model/ModelBounds.h"
#include "model/PatchMetrics.h"
#include "morph/MorphSequencer.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "render/Scene.h"
#include "shapes/ErrorLevels.h"
#include "shapes/SampleModels.h"

namespace {

using Image = std::vector<std::uint8_t>;
using agim::test::Compare_Pictures;
using agim::test::Enclosed_Background;

constexpr int kW = 640;
constexpr int kH = 480;

// Tolerances of the adaptive picture against the full-detail one: the silhouette moves by at
// most one pixel, and at most 1 % of the model's pixels change by more than 8 grey levels.
constexpr int kGreyThreshold = 8;
constexpr double kShareOver = 0.01;

void save(const Image& img, const std::string& name) {
  std::string error;
  agim::write_png_rgb(std::string(AGIM_TEST_TMP) + "/" + name + ".png", kW, kH, img, &error);
}

// A sequence of sample shapes in memory, stored at `storage` with every patch at its storage
// level, measured as the loader measures them.
std::vector<std::unique_ptr<AGIM>> shapes(std::initializer_list<agim::SampleShape> list, int per_edge,
                                          int storage) {
  std::vector<std::unique_ptr<AGIM>> out;
  for (const agim::SampleShape s : list) {
    auto m = std::make_unique<AGIM>();
    agim::make_sample_model(s, agim::SampleLayout{per_edge, storage, 0}, *m);
    m->patch_metrics = agim::Measure_Patches(*m);
    out.push_back(std::move(m));
  }
  return out;
}

class AdaptiveDrawing : public testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<agim::HeadlessContext>(kW, kH);
    if (!context_->ok()) GTEST_SKIP() << context_->error();
  }

  void frame_all(const MorphSequencer& sequencer) {
    camera_.Reset_View(agim::Model_Bounding_Sphere(*sequencer.AGIM_Model_Set.front()), double(kW) / kH);
  }

  // The blend of `sequencer`'s terms drawn adaptively.
  Image adaptive(agim::Scene& scene, const MorphSequencer& sequencer, float angle, bool shader,
                 agim::ColourMode colour = agim::ColourMode::Plain) {
    agim::SceneOptions o;
    o.r_time = angle;
    o.crack_free = true;
    o.colour = colour;
    o.allow_shader = shader;
    scene.Draw_Blend_Frame(camera_, kW, kH, sequencer.Blend_Source(), o);
    return context_->read_pixels();
  }

  // `model` drawn crack-free at its own levels.
  Image exact(agim::Scene& scene, const AGIM& model, std::uint64_t version, float angle,
              agim::ColourMode colour = agim::ColourMode::Plain) {
    agim::SceneOptions o;
    o.r_time = angle;
    o.crack_free = true;
    o.colour = colour;
    scene.Draw_Frame(camera_, kW, kH, model, version, o);
    return context_->read_pixels();
  }

  std::unique_ptr<agim::HeadlessContext> context_;
  agim::ViewerCamera camera_;
};

TEST_F(AdaptiveDrawing, NoBackgroundThroughTheSurfaceAtAnyDistanceAngleOrStep) {
  MorphSequencer sequencer;
  sequencer.Set_Deferred_Blend(true);
  sequencer.Append_Models(shapes({agim::SampleShape::BumpySphere, agim::SampleShape::Twisted}, 2, 7));
  frame_all(sequencer);
  const agim::ViewerCamera framed = camera_;
  agim::Scene shader_scene, cpu_scene;
  int checked = 0, spread = 0, cracks_shown = 0;
  for (const int step : {0, 6, 16}) {
    while (sequencer.Stage_Step() != step) sequencer.Tick();
    for (const double zoom : {-4.0, 0.0, 3.0, 6.0, 9.0}) {
      camera_ = framed;
      camera_.Zoom(zoom);
      for (const float angle : {0.0f, 135.0f, 250.0f}) {
        const std::string tag = "adaptive_" + std::to_string(step) + "_" + std::to_string(int(zoom)) + "_" +
                                std::to_string(int(angle));
        for (const bool shader : {true, false}) {
          agim::Scene& scene = shader ? shader_scene : cpu_scene;
          const Image img = adaptive(scene, sequencer, angle, shader, agim::ColourMode::Level);
          const int holes = Enclosed_Background(img, kW, kH);
          if (holes > 0 || std::getenv("AGIM_KEEP_IMAGES")) save(img, tag + (shader ? "_shader" : "_cpu"));
          EXPECT_EQ(holes, 0) << tag << (shader ? " (vertex stage)" : " (CPU)");
          EXPECT_EQ(scene.Adaptive().Last().shader, shader);
          ++checked;
        }
        const std::vector<int>& levels = shader_scene.Adaptive().Levels();
        const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
        spread += *hi > *lo;
        // The quad pass at the same levels leaves the borders between levels open.
        AGIM quads;
        agim::make_sample_model(agim::SampleShape::BumpySphere, agim::SampleLayout{2, 7, 0}, quads);
        for (std::size_t k = 0; k < quads.elements.size(); ++k) {
          quads.elements[k].level = levels[k];
          quads.elements[k].grid_size = agim::grid_size_for_level(levels[k]);
        }
        agim::SceneOptions o;
        o.r_time = angle;
        o.use_buffers = false;
        agim::Scene::Begin_Frame(camera_, kW, kH);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        agim::Scene plain;
        plain.Draw_Model(quads, 1, o);
        glDisable(GL_CULL_FACE);
        cracks_shown += Enclosed_Background(context_->read_pixels(), kW, kH) > 0;
      }
    }
  }
  EXPECT_EQ(checked, 90);
  EXPECT_GT(spread, 20) << "the levels follow the camera";
  EXPECT_GT(cracks_shown, 10) << "the quad pass at the chosen levels shows its cracks";
}

// The bumpy sphere with each patch stored at a level of its own, 3 to 7 (neighbours within
// four), as converted meshes are: current levels by error, or (`at_storage`) every patch at its
// storage level, finer than some neighbours' grids hold, as files written before the levels
// were bounded have them.
std::unique_ptr<AGIM> per_patch_storage_model(bool at_storage) {
  const agim::SampleLayout layout{2, 7, 0};
  const agim::CubeSphereLayout cube(layout);
  std::vector<int> storage(static_cast<std::size_t>(cube.patch_count()));
  unsigned state = 12345u;
  for (int& level : storage) {
    state = state * 1103515245u + 12345u;
    level = 3 + static_cast<int>((state >> 16) % 5u);
  }
  auto m = std::make_unique<AGIM>();
  agim::fill_layout_model(
      cube, layout, *m,
      [](const agim::LatticePoint&, const double d[3], Point& P, Point& Q) {
        double pos[3], nor[3];
        agim::sample_shape_point(agim::SampleShape::BumpySphere, d, pos, nor);
        P.x = static_cast<float>(pos[0]), P.y = static_cast<float>(pos[1]), P.z = static_cast<float>(pos[2]);
        Q.x = static_cast<float>(nor[0]), Q.y = static_cast<float>(nor[1]), Q.z = static_cast<float>(nor[2]);
      },
      &storage);
  if (at_storage) {
    for (AGIM_element& e : m->elements) {
      e.level = e.base_level = e.max_level;
      e.grid_size = agim::grid_size_for_level(e.level);
    }
  } else {
    agim::choose_levels_by_error(*m, 0.0005);
  }
  m->patch_metrics = agim::Measure_Patches(*m);
  return m;
}

TEST_F(AdaptiveDrawing, PatchesStoredAtLevelsOfTheirOwnDrawWithoutCracks) {
  for (const bool at_storage : {false, true}) {
    SCOPED_TRACE(at_storage ? "every patch at its storage level" : "levels by error");
    MorphSequencer sequencer;
    sequencer.Set_Deferred_Blend(true);
    std::vector<std::unique_ptr<AGIM>> models;
    models.push_back(per_patch_storage_model(at_storage));
    const AGIM& model = *models.front();
    // The levels the model holds: no patch finer than a neighbour's storage, unless written so.
    int above_cap = 0;
    for (int id = 0; id < model.element_count; ++id)
      above_cap += model.elements[static_cast<std::size_t>(id)].level > agim::Drawable_Level_Cap(model, id);
    if (at_storage) {
      EXPECT_GT(above_cap, 4) << "the case the drawing has to bound";
    } else {
      EXPECT_EQ(above_cap, 0);
    }
    sequencer.Append_Models(std::move(models));
    frame_all(sequencer);
    const agim::ViewerCamera framed = camera_;
    agim::Scene own_levels, adaptive_scene;
    for (const double zoom : {0.0, 5.0}) {
      for (const float angle : {0.0f, 75.0f, 150.0f, 225.0f, 300.0f}) {
        camera_ = framed;
        camera_.Zoom(zoom);
        const std::string tag = std::string("storage_") + (at_storage ? "full_" : "error_") +
                                std::to_string(int(zoom)) + "_" + std::to_string(int(angle));
        const Image own = exact(own_levels, model, 1, angle, agim::ColourMode::Level);
        const int own_holes = Enclosed_Background(own, kW, kH);
        if (own_holes > 0 || std::getenv("AGIM_KEEP_IMAGES")) save(own, tag + "_own");
        EXPECT_EQ(own_holes, 0) << tag << " at the model's own levels";
        const Image adapted = adaptive(adaptive_scene, sequencer, angle, true, agim::ColourMode::Level);
        const int adaptive_holes = Enclosed_Background(adapted, kW, kH);
        if (adaptive_holes > 0 || std::getenv("AGIM_KEEP_IMAGES")) save(adapted, tag + "_adaptive");
        EXPECT_EQ(adaptive_holes, 0) << tag << " adaptive";
      }
    }
  }
}

TEST_F(AdaptiveDrawing, KeepsToTheFullDetailPictureAndBothBlendsAgree) {
  MorphSequencer sequencer;
  sequencer.Set_Deferred_Blend(true);
  std::vector<std::unique_ptr<AGIM>> models = shapes({agim::SampleShape::BumpySphere}, 4, 7);
  const AGIM& full = *models.front();
  sequencer.Append_Models(std::move(models));
  frame_all(sequencer);
  const agim::ViewerCamera framed = camera_;
  agim::Scene scene, reference;
  int coarser = 0;
  for (const double zoom : {0.0, 4.0, 8.0}) {
    for (const float angle : {0.0f, 100.0f}) {
      camera_ = framed;
      camera_.Zoom(zoom);
      const std::string tag = "detail_" + std::to_string(int(zoom)) + "_" + std::to_string(int(angle));
      const Image adapted = adaptive(scene, sequencer, angle, true);
      const Image whole = exact(reference, full, 1, angle);
      const auto d = Compare_Pictures(adapted, whole, kW, kH, kGreyThreshold);
      if (d.Share_Over() > kShareOver || d.silhouette_outliers > 0 || std::getenv("AGIM_KEEP_IMAGES")) {
        save(adapted, tag + "_adaptive");
        save(whole, tag + "_full");
      }
      EXPECT_EQ(d.silhouette_outliers, 0) << tag;
      EXPECT_LE(d.Share_Over(), kShareOver) << tag << ": " << d.over_threshold << " of " << d.model_pixels;
      const agim::AdaptiveSurface::Stats& stats = scene.Adaptive().Last();
      EXPECT_LE(stats.worst_error_pixels, 1.0) << tag;
      coarser += stats.strip_triangles + stats.zipper_triangles < reference.Triangles_Drawn() / 4;
      // The CPU blend gives the vertex stage's picture.
      const Image on_cpu = adaptive(scene, sequencer, angle, false);
      const auto c = Compare_Pictures(adapted, on_cpu, kW, kH, 2);
      EXPECT_EQ(c.silhouette_outliers, 0) << tag;
      EXPECT_LE(c.over_threshold, c.model_pixels / 1000) << tag;
    }
  }
  EXPECT_GE(coarser, 4) << "most views draw far fewer triangles than the full detail";
}

TEST_F(AdaptiveDrawing, TheBlendWhereItIsDrawnShowsTheEnginesStep) {
  // The same sequence played by the exact engine (every stored sample blended each tick) and
  // with the blend deferred to the drawing; compared at steps within the first stage, just
  // after a stage end (the model before the origin still weighs a few parts in 100,000) and
  // later on. Five models of one layout take turns in the drawing's four model slots, so the
  // later stages draw models written over the storage of earlier ones.
  auto set = [] {
    return shapes({agim::SampleShape::Sphere, agim::SampleShape::BumpySphere, agim::SampleShape::Twisted,
                   agim::SampleShape::RoundedCube, agim::SampleShape::Ellipsoid},
                  2, 6);
  };
  MorphSequencer engine, deferred;
  deferred.Set_Deferred_Blend(true);
  engine.Append_Models(set());
  deferred.Append_Models(set());
  frame_all(engine);
  agim::Scene exact_scene, scene;
  int ticks = 0;
  for (const int at : {3, 9, 16, 20, 40, 57, 77, 94, 101}) {
    for (; ticks < at; ++ticks) {
      engine.Tick();
      deferred.Tick();
    }
    ASSERT_EQ(engine.Stage_Step(), deferred.Stage_Step());
    ASSERT_EQ(engine.Stage_From(), deferred.Stage_From());
    for (const float angle : {30.0f, 210.0f}) {
      const std::string tag = "engine_" + std::to_string(at) + "_" + std::to_string(int(angle));
      const Image from_engine = exact(exact_scene, engine.Morph_instance->Get_Current_AGIM(),
                                      engine.Morph_instance->Current_Version(), angle);
      const Image drawn = adaptive(scene, deferred, angle, true);
      const auto d = Compare_Pictures(drawn, from_engine, kW, kH, kGreyThreshold);
      if (d.Share_Over() > kShareOver || d.silhouette_outliers > 0 || std::getenv("AGIM_KEEP_IMAGES")) {
        save(drawn, tag + "_deferred");
        save(from_engine, tag + "_engine");
      }
      EXPECT_EQ(d.silhouette_outliers, 0) << tag;
      EXPECT_LE(d.Share_Over(), kShareOver) << tag << ": " << d.over_threshold << " of " << d.model_pixels;
    }
  }
}

}  // namespace
