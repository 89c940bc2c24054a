// Offscreen pictures of generated models: the shaded pass shows the patch palette on a white
// background, the wireframe adds black lines, and the turntable turns about the fixed centre.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/HeadlessGL.h"
#include "model/AGIM.h"
#include "model/Level.h"
#include "model/SystemConstants.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "render/Scene.h"
#include "render/UlCColorTable_Static.h"
#include "shapes/SampleModels.h"

namespace {

using Image = std::vector<std::uint8_t>;

constexpr int kW = 320;
constexpr int kH = 320;

bool is_white(const Image& img, int x, int y) {
  const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Pictures are kept on failure, and always when AGIM_KEEP_IMAGES is set.
bool keep_images() { return std::getenv("AGIM_KEEP_IMAGES") != nullptr; }

// Saves `img` under the test scratch folder (for a look after a failure).
void save(const Image& img, const std::string& name) {
  std::string error;
  const std::string path = std::string(AGIM_TEST_TMP) + "/" + name + ".png";
  if (agim::write_png_rgb(path, kW, kH, img, &error)) {
    std::printf("wrote %s\n", path.c_str());
  } else {
    std::printf("%s\n", error.c_str());
  }
}

using ImageGL = agim::test::HeadlessGLTest;

TEST_F(ImageGL, ShadedModelShowsThePaletteOnWhite) {
  AGIM model;
  agim::make_sample_model(agim::SampleShape::Sphere, agim::SampleLayout{}, model);
  agim::ViewerCamera camera;
  camera.Reset_View(agim::Model_Bounding_Sphere(model), 1.0);
  agim::Scene scene;
  agim::SceneOptions immediate;
  immediate.use_buffers = false;

  // Unlit, the pixels carry the palette colours themselves.
  agim::Scene::Begin_Frame(camera, kW, kH);
  glDisable(GL_LIGHTING);
  model.Render_AGIM();
  const Image flat = context().read_pixels();
  std::set<std::uint32_t> palette;
  for (unsigned k = 0; k < 42; ++k) {
    const osg::Color4<unsigned char> c = UlCColorTable_Static::Instance()->get_Color(k);
    palette.insert(c[0] << 16 | c[1] << 8 | c[2]);
  }
  std::set<std::uint32_t> seen;
  int model_pixels = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = &flat[(static_cast<std::size_t>(y) * kW + x) * 4];
      const std::uint32_t rgb = p[0] << 16 | p[1] << 8 | p[2];
      if (palette.count(rgb)) seen.insert(rgb), ++model_pixels;
    }
  // A sphere seen from one side shows about half of its 24 patches.
  EXPECT_GE(seen.size(), 8u);
  EXPECT_GT(model_pixels, kW * kH / 4);
  EXPECT_TRUE(is_white(flat, 0, 0) && is_white(flat, kW - 1, 0) && is_white(flat, 0, kH - 1) &&
              is_white(flat, kW - 1, kH - 1));

  // Lit: shading varies across the surface, the background stays white, and the wireframe
  // adds black lines that win the depth test.
  scene.Draw_Frame(camera, kW, kH, model, 0, immediate);
  const Image lit = context().read_pixels();
  agim::SceneOptions wire = immediate;
  wire.wireframe = true;
  scene.Draw_Frame(camera, kW, kH, model, 0, wire);
  const Image lined = context().read_pixels();
  int differ = 0, black_lit = 0, black_lined = 0, white_lit = 0;
  for (std::size_t i = 0; i < lit.size(); i += 4) {
    differ += lit[i] != flat[i] || lit[i + 1] != flat[i + 1] || lit[i + 2] != flat[i + 2];
    black_lit += lit[i] + lit[i + 1] + lit[i + 2] == 0;
    black_lined += lined[i] + lined[i + 1] + lined[i + 2] == 0;
    white_lit += lit[i] == 255 && lit[i + 1] == 255 && lit[i + 2] == 255;
  }
  EXPECT_GT(differ, model_pixels / 2);
  EXPECT_GT(white_lit, kW * kH / 4);
  EXPECT_GT(black_lined, black_lit + 1000);
  if (HasFailure() || keep_images())
    save(flat, "shaded_flat"), save(lit, "shaded_lit"), save(lined, "shaded_wire");
}

TEST_F(ImageGL, TurntableTurnsAboutTheFixedCentre) {
  AGIM model;
  agim::make_sample_model(agim::SampleShape::Twisted, agim::SampleLayout{}, model);
  agim::ViewerCamera camera;
  camera.Reset_View(agim::Model_Bounding_Sphere(model), 1.0);
  agim::Scene scene;
  agim::SceneOptions at;
  std::vector<Image> frames;
  for (float angle : {0.0f, 90.0f, 360.0f}) {
    at.r_time = angle;
    scene.Draw_Frame(camera, kW, kH, model, 0, at);
    frames.push_back(context().read_pixels());
  }
  EXPECT_NE(frames[0], frames[1]);
  // A full turn comes back to the same picture, up to rounding of the rotation.
  int off = 0;
  for (std::size_t i = 0; i < frames[0].size(); ++i) off += std::abs(frames[0][i] - frames[2][i]) > 8;
  EXPECT_LT(off, 200);
}

}  // namespace
