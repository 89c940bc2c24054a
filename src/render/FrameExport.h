// One export of rendered frames to disk: a video clip (.mp4 or .gif file name) or a folder of
// numbered PNG frames, behind one interface, so that an abandoned export leaves nothing behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/VideoWriter.h"

namespace agim {

// Streams equally sized RGBA8 frames (top row first) to a clip or to DIR/frame_0000.png, ...
// Cancelling, failing or destroying an export before finish() removes what it wrote: the
// unfinished clip, or every PNG frame this export wrote (other files in the folder stay).
class FrameExport {
 public:
  FrameExport() = default;
  ~FrameExport();
  FrameExport(const FrameExport&) = delete;
  FrameExport& operator=(const FrameExport&) = delete;

  // Starts an export to `target`: a file name ending in .mp4 or .gif writes a clip at `fps`
  // frames a second; any other name is a folder for PNG frames (created when missing).
  // Returns false with a message naming the target in `error`.
  bool open(const std::string& target, int width, int height, int fps, std::string* error);
  // Writes the next frame (width * height * 4 bytes). On failure the export is abandoned.
  bool add_frame(const std::vector<std::uint8_t>& rgba, std::string* error);
  // Completes the export; false (and abandoned) when nothing was written or the file cannot
  // be completed.
  bool finish(std::string* error);
  // Abandons the export and removes what it wrote.
  void cancel();

  bool is_open() const { return open_; }
  bool writes_clip() const { return clip_; }
  int frames_written() const { return frames_; }
  const std::string& target() const { return target_; }
  // The size the frames are stored at: a clip's encoder may need even sides (an odd frame is
  // then padded with a copy of its last column and row); PNG frames keep the frame size.
  int stored_width() const { return clip_ ? video_.encoded_width() : width_; }
  int stored_height() const { return clip_ ? video_.encoded_height() : height_; }

  // The file name of PNG frame `index` in `folder`: folder/frame_0000.png, ...
  static std::string frame_path(const std::string& folder, int index);

 private:
  std::string target_;
  bool open_ = false;
  bool clip_ = false;
  int width_ = 0;
  int height_ = 0;
  int frames_ = 0;
  VideoWriter video_;
  std::vector<std::string> written_;  // PNG frames of this export
};

}  // namespace agim
