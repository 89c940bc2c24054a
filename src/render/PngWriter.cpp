/*
 * Writes an RGBA image to a PNG file through libpng: write_png_rgb turns allocation failures into
 * an error message, write_png checks the size, drops the alpha channel and builds row pointers,
 * and write_rows drives libpng. libpng's output goes through write_bytes and flush_bytes into a
 * PngSink, which keeps the system's error number so that the message can name the real cause. The
 * file is opened, abandoned or committed through OutputFile around the libpng run.
 */
#include "render/PngWriter.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/OutputFile.h"

namespace agim {
namespace {

// Where libpng's writes go, and the system's reason when one failed.
struct PngSink {
  std::FILE* file;
  // Zero until a write or flush fails; after that it holds errno, or EIO when errno was zero.
  int failed_errno;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // A short write stores the reason and then jumps out through png_error to the setjmp in
  // write_rows, so libpng never goes on after lost bytes.
  if (std::fwrite(data, 1, length, sink->file) != length) {
    sink->failed_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void flush_bytes(png_structp png) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // A failed flush is recorded, but only when no earlier failure was recorded, and it does not
  // stop libpng.
  if (std::fflush(sink->file) != 0 && sink->failed_errno == 0) sink->failed_errno = errno != 0 ? errno : EIO;
}

// libpng reports errors by longjmp; this function keeps only plain locals so that the jump
// skips no destructor. Returns an empty message on success.
const char* write_rows(PngSink* sink, int width, int height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return "libpng could not create its writer";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "libpng could not create its info record";
  }
  // setjmp returns nonzero when libpng's error path jumps back here (for example from
  // write_bytes), and the writer is then destroyed before returning the failure message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "libpng failed while writing";
  }
  png_set_write_fn(png, sink, write_bytes, flush_bytes);
  // Eight bits per channel, RGB and no interlacing, which matches the three-bytes-a-pixel rows
  // write_png builds.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return "";
}

}  // namespace

namespace {

bool write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
               std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // Every pixel needs four bytes: a 3x2 image must come with exactly 24 bytes, and anything else
  // is rejected before a file is opened.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return fail("image size " + std::to_string(width) + "x" + std::to_string(height) +
                " does not match its " + std::to_string(rgba.size()) + " bytes of RGBA pixels");
  }
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  // Copies the first three bytes of each pixel and drops the fourth, so pixel i moves from offset
  // 4i to offset 3i.
  for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
    rgb[3 * i] = rgba[4 * i];
    rgb[3 * i + 1] = rgba[4 * i + 1];
    rgb[3 * i + 2] = rgba[4 * i + 2];
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  // Each row pointer is width*3 bytes after the previous one: with width 2, rows[1] points at byte
  // 6 of rgb.
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] = rgb.data() + static_cast<std::size_t>(y) * width * 3;

  // Written under a temporary name and renamed when whole: a full disk or an interrupted
  // program leaves no truncated picture, and an older picture of that name survives.
  OutputFile file;
  if (!file.Open(path, error)) return false;
  PngSink sink{file.Stream(), 0};
  const char* message = write_rows(&sink, width, height, rows.data());
  // Any non-empty message is a failure. The saved errno is preferred to libpng's generic message
  // because it gives the system's reason, such as a full disk.
  if (*message) {
    file.Abandon();
    return fail(sink.failed_errno != 0 ? std::string("cannot write: ") + std::strerror(sink.failed_errno)
                                       : std::string(message));
  }
  return file.Commit(error);
}

}  // namespace

bool write_png_rgb(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba,
                   std::string* error) {
  // std::bad_alloc can come from the rgb, rows and message allocations in write_png. It becomes an
  // ordinary false return with a message instead of leaving the function as an exception.
  try {
    return write_png(path, width, height, rgba, error);
  } catch (const std::bad_alloc&) {
    if (error)
      *error = path + ": not enough memory to write a " + std::to_string(width) + "x" +
               std::to_string(height) + " picture";
    return false;
  }
}

}  // namespace agim
