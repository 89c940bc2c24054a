// Exports to a folder of PNG frames or to a clip: frames land where they should, exactly for
// PNG, and an abandoned export takes back only what it wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "common/VideoDecode.h"
#include "render/FrameExport.h"

namespace {

namespace fs = std::filesystem;
using Image = std::vector<std::uint8_t>;

// An opaque frame with a different pattern for every `t`.
Image pattern(int w, int h, int t) {
  // The buffer is four bytes per pixel and starts at 255, so every alpha byte stays opaque. Only
  // red, green and blue are rewritten below.
  Image img(static_cast<std::size_t>(w) * h * 4, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img[(static_cast<std::size_t>(y) * w + x) * 4];
      // The cast wraps modulo 256, and t shifts red by 40 per frame. For example, at x = 3 and t =
      // 2 red is 21 + 80 = 101.
      p[0] = static_cast<std::uint8_t>(x * 7 + t * 40);
      p[1] = static_cast<std::uint8_t>(y * 5);
      // Blue follows the parity of x + y + t, so consecutive frames swap the 200/30 checkerboard.
      p[2] = static_cast<std::uint8_t>((x + y + t) & 1 ? 200 : 30);
    }
  return img;
}

class FrameExportTest : public testing::Test {
 protected:
  // Each test gets its own fresh scratch folder, so files left by an earlier run cannot satisfy
  // the existence checks.
  void SetUp() override { dir_ = agim::test::Fresh_Test_Dir("frame_export"); }
  fs::path dir_;
};

TEST_F(FrameExportTest, PngFramesAreExactAndACancelTakesBackOnlyThem) {
  // Neither "nested" nor "frames" exists yet, so open must create the whole folder chain.
  const fs::path folder = dir_ / "nested" / "frames";
  agim::FrameExport ex;
  std::string error;
  // With the clip test's rate of 10, four frames decode to 0.4 s, so this argument acts as frames
  // per second.
  ASSERT_TRUE(ex.open(folder.string(), 24, 16, 20, &error)) << error;
  EXPECT_FALSE(ex.writes_clip());
  for (int t = 0; t < 3; ++t) ASSERT_TRUE(ex.add_frame(pattern(24, 16, t), &error)) << error;
  ASSERT_TRUE(ex.finish(&error)) << error;
  EXPECT_EQ(ex.frames_written(), 3);
  for (int t = 0; t < 3; ++t) {
    const agim_test::DecodedClip png =
        agim_test::decode_clip(agim::FrameExport::frame_path(folder.string(), t));
    // An empty error string means the decode succeeded, and PNG is compared byte for byte below.
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.frames.size(), 1u);
    EXPECT_EQ(png.frames[0], pattern(24, 16, t)) << "frame " << t;
  }
  // Three frames are numbered 0000 to 0002, so a fourth file would mean an extra write.
  EXPECT_FALSE(fs::exists(folder / "frame_0003.png"));

  // A second export into a folder holding other files, cancelled after two frames.
  const fs::path busy = dir_ / "busy";
  fs::create_directories(busy);
  // This file belongs to nobody's export and must survive both the cancel and the destructor.
  std::ofstream(busy / "notes.txt") << "keep me";
  {
    agim::FrameExport second;
    ASSERT_TRUE(second.open(busy.string(), 24, 16, 20, &error)) << error;
    ASSERT_TRUE(second.add_frame(pattern(24, 16, 0), &error)) << error;
    ASSERT_TRUE(second.add_frame(pattern(24, 16, 1), &error)) << error;
    // Frames reach disk as soon as add_frame returns, before any finish.
    EXPECT_TRUE(fs::exists(busy / "frame_0001.png"));
    second.cancel();
    EXPECT_FALSE(second.is_open());
    EXPECT_FALSE(fs::exists(busy / "frame_0000.png"));
    EXPECT_FALSE(fs::exists(busy / "frame_0001.png"));
    EXPECT_TRUE(fs::exists(busy / "notes.txt"));
    // Destroyed mid-export: the same.
    ASSERT_TRUE(second.open(busy.string(), 24, 16, 20, &error)) << error;
    ASSERT_TRUE(second.add_frame(pattern(24, 16, 0), &error)) << error;
  }
  EXPECT_FALSE(fs::exists(busy / "frame_0000.png"));
  EXPECT_TRUE(fs::exists(busy / "notes.txt"));
}

TEST_F(FrameExportTest, ClipTargetsWriteOneFileAndFailuresNameTheTarget) {
  for (const char* name : {"clip.mp4", "clip.gif"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir_ / name).string();
    agim::FrameExport ex;
    std::string error;
    ASSERT_TRUE(ex.open(path, 32, 24, 10, &error)) << error;
    EXPECT_TRUE(ex.writes_clip());
    for (int t = 0; t < 4; ++t) ASSERT_TRUE(ex.add_frame(pattern(32, 24, t), &error)) << error;
    ASSERT_TRUE(ex.finish(&error)) << error;
    const agim_test::DecodedClip clip = agim_test::decode_clip(path);
    EXPECT_EQ(clip.frames.size(), 4u);
    // Four frames at rate 10 last 4 / 10 = 0.4 s.
    EXPECT_NEAR(clip.duration, 0.4, 1e-3);
    ASSERT_TRUE(ex.open(path + ".gif", 32, 24, 10, &error)) << error;
    ASSERT_TRUE(ex.add_frame(pattern(32, 24, 0), &error)) << error;
    ex.cancel();
    EXPECT_FALSE(fs::exists(path + ".gif"));
    // Cancelling a clip leaves neither the target nor a ".partial" file beside it.
    EXPECT_FALSE(fs::exists(path + ".gif.partial"));
  }

  // A plain file here makes any path below "blocker" impossible to create.
  std::ofstream(dir_ / "blocker") << "a file";
  struct Case {
    std::string target;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {(dir_ / "blocker" / "frames").string(), "cannot create the folder for the frames"},
      {(dir_ / "blocker" / "clip.mp4").string(), "cannot open for writing"},
      {(dir_ / "clip.avi").string(), "cannot write '.avi' files; use a .mp4 or .gif name"},
      {(dir_ / "still.PNG").string(), "cannot write '.PNG' files"},
  };
  for (const Case& c : cases) {
    agim::FrameExport ex;
    std::string error;
    EXPECT_FALSE(ex.open(c.target, 32, 24, 20, &error));
    // rfind with position 0 returns 0 only when the message starts with "<target>: ".
    EXPECT_EQ(error.rfind(c.target + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // The rejected ".avi" name is refused without creating the file.
  EXPECT_FALSE(fs::exists(dir_ / "clip.avi"));
  agim::FrameExport empty;
  std::string error;
  ASSERT_TRUE(empty.open((dir_ / "empty").string(), 8, 8, 20, &error)) << error;
  EXPECT_FALSE(empty.finish(&error));
  EXPECT_NE(error.find("no frame was written"), std::string::npos) << error;
  // This is 10 bytes where 8 × 8 × 4 = 256 are expected.
  const Image wrong(10, 0);
  ASSERT_TRUE(empty.open((dir_ / "empty").string(), 8, 8, 20, &error)) << error;
  EXPECT_FALSE(empty.add_frame(wrong, &error));
  EXPECT_NE(error.find("does not match"), std::string::npos) << error;
  // A failed add_frame closes the export, and the check below shows it removed its partial output.
  EXPECT_FALSE(empty.is_open());
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "frame_0000.png"));
}

}  // namespace
