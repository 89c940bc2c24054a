// Writes a clip of equally sized RGBA8 frames to a video file with FFmpeg's libraries: H.264 in
// an MP4 container, or an animated GIF with a palette of its own computed for every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "model/SystemConstants.h"

namespace agim {

// Frames a second of an exported clip unless chosen otherwise: one frame per morph timer tick.
inline constexpr int kVideoFramesPerSecond = 1000 / kMorphIntervalMs;

// The kinds of file the writer makes.
enum class VideoFormat {
  kMp4,  // H.264 (libx264 when the FFmpeg build has it), yuv420p, in an MP4 container
  kGif,  // animated GIF, looping for ever, 256 colours chosen per frame
};

// The format a file name asks for by its extension (.mp4, .m4v, .mov -> MP4; .gif -> GIF, any
// case). Returns false when the extension names neither.
bool video_format_for_path(const std::string& path, VideoFormat* format);

// What a clip is written as.
struct VideoSettings {
  int width = 0;                    // frame width in pixels, as given to add_frame
  int height = 0;                   // frame height in pixels
  int fps = kVideoFramesPerSecond;  // frames a second, 1..240
  std::string encoder;              // FFmpeg encoder name; empty picks the best one for the format
  int quality = 18;                 // H.264 constant rate factor (0 lossless .. 51 worst)
};

// Streams frames into one video file. The file exists from open() on and is complete only after
// finish(); a writer that is cancelled, fails, or is destroyed before finish() removes the
// partial file, so a broken clip is never left behind under the chosen name.
//
// H.264 in yuv420p needs an even width and height: an odd size is padded by one column and/or
// row repeating the edge pixels, and encoded_width()/encoded_height() say what was written.
// All buffers are made by open(); add_frame() converts and encodes in place.
class VideoWriter {
 public:
  VideoWriter();
  // Removes the partial file when the clip was not finished.
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Creates `path` (format from its extension) and prepares the encoder. Returns false with a
  // message naming the file in `error` for a bad size or frame rate, an unknown extension, a
  // missing encoder, or a path that cannot be written; nothing is left on disk then.
  bool open(const std::string& path, const VideoSettings& settings, std::string* error);
  // Encodes one frame: width * height * 4 bytes of RGBA (alpha ignored), top row first.
  // On failure the clip is abandoned (partial file removed) and `error` says why.
  bool add_frame(const std::uint8_t* rgba, std::size_t size, std::string* error);
  // Flushes the encoder and completes the file. Returns false (and removes the file) when the
  // clip has no frame or the file cannot be completed.
  bool finish(std::string* error);
  // Abandons the clip and removes the partial file; does nothing when no clip is open.
  void cancel();

  // True between a successful open() and finish() / cancel() / a failure.
  bool is_open() const;
  // Frames accepted so far in the current clip.
  int frames_written() const;
  // The size actually encoded (the frame size, made even for H.264).
  int encoded_width() const;
  int encoded_height() const;
  // The FFmpeg encoder in use ("libx264", "gif", ...); empty when no clip is open.
  std::string encoder_name() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace agim
