// Video clips written from RGBA frames decode back with FFmpeg's own decoder to the frames, size
// and duration that went in; unfinished clips never stay on disk; every failure names the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "common/VideoDecode.h"
#include "render/VideoWriter.h"

namespace {

namespace fs = std::filesystem;
using Image = std::vector<std::uint8_t>;

// A frame like a rendered one: white background, a shaded disc whose hue drifts with `t`, a
// flat square that moves one step per frame, and a thin dark line (edges and gradients both).
Image test_frame(int w, int h, int t) {
  // Every byte starts at 255, so the background is white and alpha stays opaque; the shapes below
  // overwrite only the three colour bytes.
  Image img(static_cast<std::size_t>(w) * h * 4, 255);
  // The disc sits a little left of centre with a radius of 35% of the shorter side; for 96x64 that
  // is centre (43.2, 32) and radius 22.4.
  const double cx = w * 0.45, cy = h * 0.5, r = std::min(w, h) * 0.35;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &img[(static_cast<std::size_t>(y) * w + x) * 4];
      // Dividing by r makes d the distance in radii, so d < 1 exactly inside the disc.
      const double dx = x - cx, dy = y - cy, d = std::sqrt(dx * dx + dy * dy) / r;
      if (d < 1.0) {
        // Shade runs from 1.0 at the centre to 0.35 at the rim; red falls 6 and green rises 8 per
        // frame, so at t = 8 the base colour is (152, 124, 120), still inside 0..255 for the frame
        // counts used here.
        const double shade = 0.35 + 0.65 * std::sqrt(1.0 - d * d);
        p[0] = static_cast<std::uint8_t>(shade * (200 - 6 * t));
        p[1] = static_cast<std::uint8_t>(shade * (60 + 8 * t));
        p[2] = static_cast<std::uint8_t>(shade * 120);
      }
      // The square's left edge moves 3 pixels a frame and wraps modulo w - w/5 so the square stays
      // inside the frame; for w = 96 the modulus is 77. std::max keeps the modulus at least 1 for
      // very small widths.
      const int sx = (3 * t) % std::max(1, w - w / 5);
      if (x >= sx && x < sx + w / 5 && y >= h / 10 && y < h / 10 + h / 5) {
        p[0] = 20;
        p[1] = 160;
        p[2] = 40;
      }
      // A one-pixel dark row four rows above the bottom gives a sharp edge for the encoder to
      // keep.
      if (y == h - 4) p[0] = p[1] = p[2] = 30;
    }
  return img;
}

// The top-left w x h corner of an image ew pixels wide.
Image crop(const Image& img, int ew, int w, int h) {
  // Copies row by row because the source stride (ew pixels) differs from the output stride (w
  // pixels); this drops encoder padding on the right and bottom.
  Image out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::copy_n(&img[static_cast<std::size_t>(y) * ew * 4], w * 4, &out[static_cast<std::size_t>(y) * w * 4]);
  return out;
}

// Share of pixels with some channel off by more than `limit`.
double share_off_by(const Image& a, const Image& b, int limit) {
  // Counts pixels, not channels: the break stops at the first colour channel over the limit, and
  // alpha is never compared.
  std::size_t off = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > limit) {
        ++off;
        break;
      }
  return static_cast<double>(off) / static_cast<double>(a.size() / 4);
}

class VideoWriterTest : public testing::Test {
 protected:
  // Each test writes into a fresh directory, so files from one test never affect another.
  void SetUp() override { dir_ = agim::test::Fresh_Test_Dir("video_writer"); }
  // Writes `count` test frames to `path`; returns the writer's error, empty on success.
  std::string write_clip(const std::string& path, const agim::VideoSettings& settings, int count,
                         agim::VideoWriter* writer_out = nullptr) {
    agim::VideoWriter local;
    // With a caller's writer the clip is left open after the last frame, so the caller can check
    // the writer and the disk before finishing; a local writer is finished here.
    agim::VideoWriter& writer = writer_out ? *writer_out : local;
    std::string error;
    if (!writer.open(path, settings, &error)) return error;
    for (int t = 0; t < count; ++t) {
      const Image frame = test_frame(settings.width, settings.height, t);
      if (!writer.add_frame(frame.data(), frame.size(), &error)) return error;
    }
    if (!writer_out && !writer.finish(&error)) return error;
    return "";
  }
  fs::path dir_;
};

TEST_F(VideoWriterTest, ClipsDecodeBackToTheirFramesSizeAndDuration) {
  struct Case {
    const char* name;
    int width, height, fps, frames;
    const char* codec;
    int coded_width, coded_height;
    double mean_tolerance;  // mean error per channel, 0..255
  };
  // H.264 rounds odd sizes up to even (75x41 is coded as 76x42) while GIF keeps the exact size;
  // GIF gets the tighter tolerance.
  const std::vector<Case> cases = {
      {"clip.mp4", 96, 64, agim::kVideoFramesPerSecond, 9, "h264", 96, 64, 2.5},
      {"odd.mp4", 75, 41, 25, 5, "h264", 76, 42, 3.5},
      {"single.mp4", 64, 48, 20, 1, "h264", 64, 48, 3.0},
      {"clip.gif", 96, 64, agim::kVideoFramesPerSecond, 9, "gif", 96, 64, 1.0},
      {"odd.gif", 75, 41, 25, 5, "gif", 75, 41, 1.0},
      {"upper.GIF", 40, 30, 10, 3, "gif", 40, 30, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    agim::VideoSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.fps = c.fps;
    agim::VideoWriter writer;
    // Passing the writer leaves the clip unfinished, so the checks below see it before finish.
    ASSERT_EQ(write_clip(path, settings, c.frames, &writer), "");
    EXPECT_EQ(writer.encoded_width(), c.coded_width);
    EXPECT_EQ(writer.encoded_height(), c.coded_height);
    EXPECT_EQ(writer.frames_written(), c.frames);
    // Until finish the data lives under path + ".partial", as the cancel test shows.
    EXPECT_FALSE(fs::exists(path)) << "the clip appears under its name only when finished";
    std::string error;
    ASSERT_TRUE(writer.finish(&error)) << error;
    EXPECT_FALSE(writer.is_open());
    EXPECT_FALSE(fs::exists(path + ".partial"));

    // The clip is read back with the decoder, independently of the writer.
    const agim_test::DecodedClip clip = agim_test::decode_clip(path);
    ASSERT_EQ(clip.error, "");
    EXPECT_EQ(clip.codec, c.codec);
    EXPECT_EQ(clip.width, c.coded_width);
    EXPECT_EQ(clip.height, c.coded_height);
    ASSERT_EQ(static_cast<int>(clip.frames.size()), c.frames);
    // Duration is frames over fps; for odd.mp4 that is 5 / 25 = 0.2 s.
    EXPECT_NEAR(clip.duration, static_cast<double>(c.frames) / c.fps, 1e-3);
    for (int t = 0; t < c.frames; ++t) {
      SCOPED_TRACE("frame " + std::to_string(t));
      // The decoded frame has the coded size, so it is cut back to the input size before
      // comparing.
      const Image shown = crop(clip.frames[static_cast<std::size_t>(t)], c.coded_width, c.width, c.height);
      const Image sent = test_frame(c.width, c.height, t);
      const double error_here = agim_test::mean_rgb_difference(shown, sent);
      EXPECT_LE(error_here, c.mean_tolerance);
      // Besides the mean, at most 3% of pixels may have any channel off by more than 48.
      EXPECT_LE(share_off_by(shown, sent, 48), 0.03);
      // The frames keep their order: each is nearer its own input than the next one's.
      if (t + 1 < c.frames) {
        EXPECT_LT(error_here, agim_test::mean_rgb_difference(shown, test_frame(c.width, c.height, t + 1)));
      }
    }
    // Only the padded H.264 case reaches this check.
    if (c.coded_width != c.width || c.coded_height != c.height) {
      // The padding repeats the edge pixels: the last column equals the one before it.
      const Image& f = clip.frames[0];
      // The row stride uses the coded width; for width 75 column 75 is padding and column 74 the
      // last real pixel, and their mean per-channel difference must stay within 6.
      const std::size_t row = static_cast<std::size_t>(c.coded_width) * 4;
      double d = 0.0;
      for (int y = 0; y < c.height; ++y)
        for (int ch = 0; ch < 3; ++ch)
          d += std::abs(int(f[y * row + (c.coded_width - 1) * 4 + ch]) -
                        int(f[y * row + (c.coded_width - 2) * 4 + ch]));
      EXPECT_LE(d / (c.height * 3), 6.0);
    }
  }
}

TEST_F(VideoWriterTest, AnUnfinishedClipIsRemovedAndAnOlderFileSurvives) {
  agim::VideoSettings settings;
  settings.width = 48;
  settings.height = 32;
  for (const char* name : {"cancel.mp4", "cancel.gif"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir_ / name).string();
    {
      agim::VideoWriter writer;
      // Four frames written and left open, so only the .partial file exists yet.
      ASSERT_EQ(write_clip(path, settings, 4, &writer), "");
      EXPECT_TRUE(fs::exists(path + ".partial"));
      writer.cancel();
      EXPECT_FALSE(writer.is_open());
      EXPECT_FALSE(fs::exists(path + ".partial"));
      EXPECT_FALSE(fs::exists(path));
      std::string error;
      // Finishing after a cancel fails, since no clip is open any more.
      EXPECT_FALSE(writer.finish(&error));
      // The writer is reusable after a cancel.
      ASSERT_EQ(write_clip(path, settings, 2, &writer), "");
      ASSERT_TRUE(writer.finish(&error)) << error;
      EXPECT_EQ(agim_test::decode_clip(path).frames.size(), 2u);
    }
    // A writer destroyed mid-clip cleans up too, and leaves the finished clip of that name alone.
    const auto before = fs::file_size(path);
    {
      agim::VideoWriter writer;
      // The writer is destroyed at the end of this scope without finish; its destructor must
      // delete the .partial file and leave the existing clip.
      ASSERT_EQ(write_clip(path, settings, 3, &writer), "");
    }
    EXPECT_FALSE(fs::exists(path + ".partial"));
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), before);
    EXPECT_EQ(agim_test::decode_clip(path).frames.size(), 2u);
  }
}

TEST_F(VideoWriterTest, FailuresNameTheFileAndLeaveNothingBehind) {
  // A plain file named blocker makes any path under it impossible to create.
  std::ofstream(dir_ / "blocker") << "a file, not a folder";
  // A directory with a video name must be refused rather than replaced.
  fs::create_directories(dir_ / "folder.mp4");
  struct Case {
    std::string path;
    int width, height, fps;
    std::string encoder;
    const char* reason;
  };
  const std::string d = dir_.string();
  // Every case must fail inside open, before any frame, for its own reason.
  const std::vector<Case> cases = {
      {d + "/missing/clip.mp4", 32, 32, 20, "", "cannot open for writing"},
      {d + "/blocker/clip.gif", 32, 32, 20, "", "cannot open for writing"},
      {d + "/folder.mp4", 32, 32, 20, "", "is a folder"},
      {d + "/clip.avi", 32, 32, 20, "", "unknown video type '.avi'"},
      {d + "/noext", 32, 32, 20, "", "unknown video type"},
      {d + "/clip.mp4", 0, 32, 20, "", "frame size 0x32"},
      {d + "/clip.mp4", 32, 32, 0, "", "frame rate 0"},
      {d + "/clip.gif", 32, 32, 60, "", "frame rate 60 is outside 1..50"},
      {d + "/clip.mp4", 32, 32, 20, "no_such_encoder",
       "encoder 'no_such_encoder' is not in this FFmpeg build"},
      {d + "/clip.mp4", 32, 32, 20, "mpeg4", "encoder 'mpeg4' does not write H.264"},
      {d + "/clip.gif", 32, 32, 20, "libx264", "encoder 'libx264' does not write GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " / " + c.reason);
    agim::VideoSettings settings;
    settings.width = c.width;
    settings.height = c.height;
    settings.fps = c.fps;
    settings.encoder = c.encoder;
    agim::VideoWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open(c.path, settings, &error));
    EXPECT_FALSE(writer.is_open());
    // rfind at position 0 is a prefix test: the message must start with the path and ": ".
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // No failed open leaves a file behind, and the directory named folder.mp4 is kept.
  EXPECT_FALSE(fs::exists(dir_ / "clip.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "clip.gif"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.mp4"));

  // A frame of the wrong size or a clip with no frame abandons the file with a clear reason.
  const std::string path = (dir_ / "short.mp4").string();
  agim::VideoSettings settings;
  settings.width = 32;
  settings.height = 16;
  agim::VideoWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, settings, &error)) << error;
  // A 32x15 frame is 1920 bytes against the 2048 (32 x 16 x 4) that a 32x16 RGBA frame needs.
  const Image wrong(32 * 15 * 4, 0);
  EXPECT_FALSE(writer.add_frame(wrong.data(), wrong.size(), &error));
  EXPECT_NE(error.find(path + ": frame 0 has 1920 bytes, expected 2048 (32x16 RGBA)"), std::string::npos)
      << error;
  // A rejected frame closes the writer and removes its partial file, so the next step must open it
  // again.
  EXPECT_FALSE(writer.is_open());
  EXPECT_FALSE(fs::exists(path + ".partial"));
  ASSERT_TRUE(writer.open(path, settings, &error)) << error;
  // Finishing a clip with no frames fails and writes nothing under either name.
  EXPECT_FALSE(writer.finish(&error));
  EXPECT_NE(error.find(path + ": no frame was written"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path + ".partial"));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(VideoWriterTest, ExtensionsPickTheFormat) {
  struct Case {
    const char* path;
    bool known;
    agim::VideoFormat format;
  };
  // Only the last extension counts, case does not matter, and folder names are ignored:
  // "dir.gif/a.MP4" is MP4, "a.gif.txt" and "mp4" are unknown.
  const std::vector<Case> cases = {
      {"a.mp4", true, agim::VideoFormat::kMp4}, {"dir.gif/a.MP4", true, agim::VideoFormat::kMp4},
      {"a.m4v", true, agim::VideoFormat::kMp4}, {"a.mov", true, agim::VideoFormat::kMp4},
      {"a.Gif", true, agim::VideoFormat::kGif}, {"a.png", false, agim::VideoFormat::kMp4},
      {"mp4", false, agim::VideoFormat::kMp4},  {"a.gif.txt", false, agim::VideoFormat::kMp4},
  };
  for (const Case& c : cases) {
    agim::VideoFormat format = agim::VideoFormat::kMp4;
    EXPECT_EQ(agim::video_format_for_path(c.path, &format), c.known) << c.path;
    // The format is checked only for known extensions; for unknown ones only the false result is
    // tested.
    if (c.known) {
      EXPECT_EQ(format, c.format) << c.path;
    }
  }
}

}  // namespace
