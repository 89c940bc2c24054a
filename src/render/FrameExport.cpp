/*
 * Writes one export either as a video clip through VideoWriter or as numbered PNG files in a
 * folder; open() makes this choice once, through video_format_for_path. Calls go open, then
 * add_frame once per frame, then finish. cancel() may come at any point, and it also runs from the
 * destructor and from every failing step after open, removing the partial clip and each PNG path
 * recorded in written_. For PNG exports, finish() clears written_, and that is what keeps the
 * frames on disk afterwards.
 */
#include "render/FrameExport.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "render/PngWriter.h"

namespace agim {
namespace {

// A folder name that looks like a file of a kind not written here: most likely a mistake.
bool looks_like_other_file(const std::string& target) {
  // Lower-cases the extension so that ".PNG" and ".png" are refused alike. A name without an
  // extension yields an empty string, which matches nothing in the list and is taken as a folder.
  std::string ext = std::filesystem::path(target).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* other : {".avi", ".mkv", ".webm", ".mpg", ".mpeg", ".wmv", ".flv", ".ogv", ".apng", ".png",
                            ".jpg", ".jpeg", ".bmp", ".tif", ".tiff", ".webp"})
    if (ext == other) return true;
  return false;
}

}  // namespace

FrameExport::~FrameExport() { cancel(); }

std::string FrameExport::frame_path(const std::string& folder, int index) {
  char name[32];
  // Four-digit zero padding keeps names sorted by index up to 9999: index 7 gives frame_0007.png,
  // while index 12345 gives frame_12345.png.
  std::snprintf(name, sizeof name, "frame_%04d.png", index);
  return (std::filesystem::path(folder) / name).string();
}

bool FrameExport::open(const std::string& target, int width, int height, int fps, std::string* error) {
  // Abandons any export still open, deleting its output, before the fields are reset for the new
  // export.
  cancel();
  target_ = target;
  width_ = width;
  height_ = height;
  frames_ = 0;
  VideoFormat format;
  clip_ = video_format_for_path(target, &format);
  if (clip_) {
    VideoSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    if (!video_.open(target, settings, error)) return false;
  } else {
    if (looks_like_other_file(target)) {
      if (error)
        *error = target + ": cannot write '" + std::filesystem::path(target).extension().string() +
                 "' files; use a .mp4 or .gif name for a video, or a folder name for PNG frames";
      return false;
    }
    if (width < 1 || height < 1) {
      if (error)
        *error =
            target + ": frame size " + std::to_string(width) + "x" + std::to_string(height) + " is empty";
      return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(target, ec);
    // The is_directory test also rejects a target that exists but is not a folder.
    if (ec || !std::filesystem::is_directory(target)) {
      if (error)
        *error =
            target + ": cannot create the folder for the frames" + (ec ? ": " + ec.message() : std::string());
      return false;
    }
  }
  open_ = true;
  return true;
}

bool FrameExport::add_frame(const std::vector<std::uint8_t>& rgba, std::string* error) {
  if (!open_) {
    if (error) *error = "no export is open";
    return false;
  }
  bool ok = false;
  if (clip_) {
    ok = video_.add_frame(rgba.data(), rgba.size(), error);
  } else {
    // Named by the count of frames written so far, so the first frame is frame_0000.png.
    const std::string path = frame_path(target_, frames_);
    ok = write_png_rgb(path, width_, height_, rgba, error);
    // A frame that failed half-way may exist: it is removed with the others.
    written_.push_back(path);
  }
  // Any failure abandons the whole export, so the caller must call open() again before adding more
  // frames.
  if (!ok) {
    cancel();
    return false;
  }
  ++frames_;
  return true;
}

bool FrameExport::finish(std::string* error) {
  if (!open_) {
    if (error) *error = "no export is open";
    return false;
  }
  if (clip_) {
    // Cleared before finishing, so the export is closed whether or not the clip completes.
    open_ = false;
    return video_.finish(error);
  }
  // A folder export with no frames counts as a failure; cancel() then finds nothing of this export
  // to remove.
  if (frames_ == 0) {
    if (error) *error = target_ + ": no frame was written";
    cancel();
    return false;
  }
  // Forgetting the paths is what keeps the frames; otherwise the destructor's cancel() would
  // delete them.
  written_.clear();
  open_ = false;
  return true;
}

void FrameExport::cancel() {
  video_.cancel();
  std::error_code ec;
  // The error_code overload never throws, so a frame that is already gone does not stop the others
  // from being removed.
  for (const std::string& path : written_) std::filesystem::remove(path, ec);
  written_.clear();
  open_ = false;
}

}  // namespace agim
