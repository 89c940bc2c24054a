// Reads a PNG file into RGBA8, top row first, for tests that compare pictures made elsewhere
// (a browser's screenshot, a tool's frame).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace agim::test {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, top row first
};

// False (with libpng's message in `error`) when the file cannot be read as a PNG.
inline bool Read_Png(const std::string& path, RgbaImage* image, std::string* error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    if (error) *error = path + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
    if (error) *error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace agim::test
