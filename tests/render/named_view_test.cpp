// The camera's named views and projections on the headless context: an ellipsoid with its axes
// along x, y and z (semi-axes 1, 0.7, 0.5) seen from the front, the right and the top in the
// orthographic projection shows exactly the two axes across the view; the perspective view of
// the same framing is no smaller; zooming out stops with the model at a tenth of the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "render/BoundingSphere.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "render/Scene.h"
#include "render/ViewerCamera.h"
#include "shapes/SampleModels.h"

namespace {

constexpr int kW = 480;
constexpr int kH = 360;

struct Extent {
  int width = 0, height = 0;
};

// The size of the box round every pixel that is not the white background.
Extent silhouette(const std::vector<std::uint8_t>& rgba) {
  int x0 = kW, x1 = -1, y0 = kH, y1 = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = &rgba[4 * (static_cast<std::size_t>(y) * kW + x)];
      if (p[0] > 250 && p[1] > 250 && p[2] > 250) continue;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  if (x1 < 0) return {};
  return {x1 - x0 + 1, y1 - y0 + 1};
}

class NamedViewGL : public testing::Test {
 protected:
  void SetUp() override {
    context_ = std::make_unique<agim::HeadlessContext>(kW, kH);
    if (!context_->ok()) GTEST_SKIP() << context_->error();
    agim::make_sample_model(agim::SampleShape::Ellipsoid, agim::SampleLayout{}, model_);
    sphere_ = agim::Model_Bounding_Sphere(model_);
  }

  Extent draw(const agim::ViewerCamera& camera) {
    agim::SceneOptions o;
    o.colour = agim::ColourMode::Plain;
    scene_.Draw_Frame(camera, kW, kH, model_, 1, o);
    const std::vector<std::uint8_t> rgb = context_->read_pixels();
    std::string error;
    if (std::getenv("AGIM_KEEP_IMAGES"))
      agim::write_png_rgb(std::string(AGIM_TEST_TMP) + "/named_view_" + std::to_string(++frames_) + ".png",
                          kW, kH, rgb, &error);
    return silhouette(rgb);
  }

  std::unique_ptr<agim::HeadlessContext> context_;
  AGIM model_;
  agim::BoundingSphere sphere_;
  agim::Scene scene_;
  int frames_ = 0;
};

TEST_F(NamedViewGL, OrthographicViewsShowTheAxesAcrossTheView) {
  using NamedView = agim::ViewerCamera::NamedView;
  const struct {
    NamedView view;
    const char* name;
    double across, up;  // the semi-axes along the view's width and height
  } cases[] = {
      {NamedView::Front, "front", 1.0, 0.5}, {NamedView::Back, "back", 1.0, 0.5},
      {NamedView::Right, "right", 0.7, 0.5}, {NamedView::Left, "left", 0.7, 0.5},
      {NamedView::Top, "top", 1.0, 0.7},     {NamedView::Bottom, "bottom", 1.0, 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    agim::ViewerCamera camera;
    camera.orthographic = true;
    camera.Named_View(c.view, sphere_, double(kW) / kH, 0.0f);
    const Extent e = draw(camera);
    ASSERT_GT(e.height, 50);
    // Within two pixels on each side of the silhouette.
    EXPECT_NEAR(double(e.width) / e.height, c.across / c.up, 4.0 * (c.across / c.up) / e.height);
    // The same framing in perspective is seen from the same distance: the near half looms larger.
    camera.orthographic = false;
    const Extent p = draw(camera);
    EXPECT_GE(p.height, e.height - 1);
  }
  // The turntable angle turns the named view with the model: a quarter turn shows the front
  // from the side the turntable brought round.
  agim::ViewerCamera turned;
  turned.orthographic = true;
  turned.Named_View(NamedView::Front, sphere_, double(kW) / kH, 90.0f);
  agim::SceneOptions o;
  o.colour = agim::ColourMode::Plain;
  o.r_time = 90.0f;
  scene_.Draw_Frame(turned, kW, kH, model_, 1, o);
  const Extent t = silhouette(context_->read_pixels());
  ASSERT_GT(t.height, 50);
  EXPECT_NEAR(double(t.width) / t.height, 2.0, 8.0 / t.height);
}

TEST_F(NamedViewGL, ZoomingOutStopsWithTheModelAtATenthOfTheView) {
  for (bool orthographic : {false, true}) {
    SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
    agim::ViewerCamera camera;
    camera.orthographic = orthographic;
    camera.Reset_View(sphere_, double(kW) / kH);
    for (int i = 0; i < 400; ++i) camera.Zoom(-5.0);
    EXPECT_LE(camera.Distance(), camera.Max_Distance() * (1 + 1e-9));
    const Extent e = draw(camera);
    // The sphere's outline is a tenth of the height; the ellipsoid inside it at least half that.
    EXPECT_GE(e.height, kH / 20);
    EXPECT_LE(e.height, kH / 10 + 2);
  }
}

}  // namespace
