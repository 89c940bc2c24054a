// The headless renderer's clips: one whole cycle through the sequence by default, a chosen
// number of cycles or frames at a chosen rate, the same picture as its PNG frames, and clear
// failures for bad options and unwritable clip files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RenderToolFixture.h"
#include "agim-render/RenderTool.h"
#include "common/VideoDecode.h"
#include "model/AGIM_Writer.h"
#include "model/SystemConstants.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace {

namespace fs = std::filesystem;

using agim::test::ToolRun;

ToolRun run(const std::vector<std::string>& args) { return agim::test::Run_Render_Tool(args); }

using RenderVideoTest = agim::test::RenderToolFixture;

TEST_F(RenderVideoTest, BadVideoOptionsFailWithAReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {{"m.agim"}, "--out DIR is required, or --video FILE"},
      {{"--video", "clip.avi", "m"}, "--video expects a file name ending in .mp4 or .gif, got 'clip.avi'"},
      {{"--video"}, "--video needs a file name"},
      {{"--video", "c.mp4", "--frames", "3", "--cycles", "1", "m"},
       "--frames and --cycles cannot be combined"},
      {{"--video", "c.mp4", "--cycles", "0", "m"}, "--cycles expects a whole number in 1..1000, got '0'"},
      {{"--video", "c.mp4", "--fps", "fast", "m"}, "--fps expects a whole number in 1..240, got 'fast'"},
      {{"--out", "x", "--fps", "30", "m"}, "--fps applies to --video only"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.code, 1) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_NE(run({"--help"}).out.find("--video FILE"), std::string::npos);
}

TEST_F(RenderVideoTest, AClipIsOneCycleAndShowsWhatThePngFramesShow) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  const std::string sphere = sample_file(agim::SampleShape::Sphere);
  const std::string cube = sample_file(agim::SampleShape::RoundedCube);
  struct Case {
    const char* name;
    std::vector<std::string> options;  // beyond the size and the files
    int frames;
    double duration;
    double tolerance;  // mean error per channel of the first frame against the PNG
  };
  const int cycle = 2 * agim::kStageSteps;
  const std::vector<Case> cases = {
      {"plain.mp4", {"--crack-free", "--colour", "plain"}, cycle, cycle / 20.0, 1.5},
      {"turning.gif",
       {"--turntable", "--wireframe", "--cycles", "2", "--fps", "10"},
       2 * cycle,
       2 * cycle / 10.0,
       1.0},
      // Saturated patch colours meeting at sharp edges lose most to H.264's halved chroma.
      {"default.mp4", {"--crack-free"}, cycle, cycle / 20.0, 4.0},
      {"short.mp4", {"--angle", "40", "--frames", "5", "--fps", "25"}, 5, 5 / 25.0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path clip_path = dir_ / c.name;
    const fs::path png_dir = dir_ / (std::string(c.name) + "-png");
    std::vector<std::string> video_args = {"--video", clip_path.string(), "--size", "160x120"};
    video_args.insert(video_args.end(), c.options.begin(), c.options.end());
    video_args.insert(video_args.end(), {sphere, cube});
    ToolRun r = run(video_args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(
        r.out.find("wrote " + clip_path.string() + " (" + std::to_string(c.frames) + " frames, 160x120"),
        std::string::npos)
        << r.out;

    // The same state as a PNG frame: the first frame with the same drawing options.
    std::vector<std::string> png_args = {"--out", png_dir.string(), "--size", "160x120", "--frames", "1"};
    for (std::size_t i = 0; i < c.options.size(); ++i) {
      const std::string& o = c.options[i];
      if (o == "--cycles" || o == "--fps" || o == "--frames") {
        ++i;
      } else {
        png_args.push_back(o);
      }
    }
    png_args.insert(png_args.end(), {sphere, cube});
    r = run(png_args);
    ASSERT_EQ(r.code, 0) << r.err;

    const agim_test::DecodedClip clip = agim_test::decode_clip(clip_path.string());
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.width, 160);
    EXPECT_EQ(clip.height, 120);
    ASSERT_EQ(static_cast<int>(clip.frames.size()), c.frames);
    EXPECT_NEAR(clip.duration, c.duration, 1e-3);
    const agim_test::DecodedClip png = agim_test::decode_clip((png_dir / "frame_0000.png").string());
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.frames.size(), 1u);
    const double first = agim_test::mean_rgb_difference(clip.frames.front(), png.frames.front());
    EXPECT_LE(first, c.tolerance);
    // The clip moves: its middle frame is not the first one.
    if (c.frames > 2) {
      EXPECT_GT(agim_test::mean_rgb_difference(clip.frames[clip.frames.size() / 2], png.frames.front()),
                first);
    }
  }
}

TEST_F(RenderVideoTest, AnUnwritableClipFailsNamingItAndLeavesNothing) {
  if (!have_gl()) GTEST_SKIP() << "no headless OpenGL";
  std::ofstream(dir_ / "blocker") << "a file, not a folder";
  const std::string path = (dir_ / "blocker" / "clip.mp4").string();
  const ToolRun r = run({"--video", path, "--size", "32x32", sample_file(agim::SampleShape::Sphere)});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("agim-render: " + path + ": cannot open for writing"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "blocker"));
}

}  // namespace
