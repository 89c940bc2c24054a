// Regions of a rendered RGBA frame on a white background, for tests that look for cracks and
// fragments: background seen through the surface, and how many pieces the surface makes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace agim::test {

inline bool is_white_pixel(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Labels the 4-connected (8-connected with `diagonal`) regions of pixels for which `inside`
// holds, starting from `seeds` when given (then only the regions they touch are labelled).
// Returns per pixel its region number from 1, 0 outside every region, and the count in *count.
template <typename Inside>
std::vector<int> label_regions(int width, int height, Inside inside, bool diagonal, int* count) {
  std::vector<int> label(static_cast<std::size_t>(width) * height, 0);
  std::vector<int> stack;
  int regions = 0;
  for (int start = 0; start < width * height; ++start) {
    if (label[static_cast<std::size_t>(start)] != 0 || !inside(start % width, start / width)) continue;
    ++regions;
    label[static_cast<std::size_t>(start)] = regions;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % width, y = i / width;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx == 0 && dy == 0) || (!diagonal && dx != 0 && dy != 0)) continue;
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const std::size_t j = static_cast<std::size_t>(ny) * width + nx;
          if (label[j] != 0 || !inside(nx, ny)) continue;
          label[j] = regions;
          stack.push_back(static_cast<int>(j));
        }
    }
  }
  *count = regions;
  return label;
}

// Background pixels enclosed by the surface: white pixels that no path of white pixels
// (4-connected) joins to the border of the frame. For a surface star-shaped about its centre,
// any such pixel is background seen through a crack.
inline int enclosed_background(const std::vector<std::uint8_t>& rgba, int width, int height) {
  int regions = 0;
  const std::vector<int> label = label_regions(
      width, height, [&](int x, int y) { return is_white_pixel(rgba, width, x, y); }, false, &regions);
  std::vector<char> touches_border(static_cast<std::size_t>(regions) + 1, 0);
  for (int x = 0; x < width; ++x)
    touches_border[static_cast<std::size_t>(label[static_cast<std::size_t>(x)])] = 1,
    touches_border[static_cast<std::size_t>(label[static_cast<std::size_t>(height - 1) * width + x])] = 1;
  for (int y = 0; y < height; ++y)
    touches_border[static_cast<std::size_t>(
        label[static_cast<std::size_t>(y) * width])] = 1,
                                            touches_border[static_cast<std::size_t>(
                                                label[static_cast<std::size_t>(y) * width + width - 1])] = 1;
  int enclosed = 0;
  for (int l : label) enclosed += l > 0 && !touches_border[static_cast<std::size_t>(l)];
  return enclosed;
}

// Pieces the surface makes in the picture: 8-connected regions of pixels that are not white.
inline int surface_pieces(const std::vector<std::uint8_t>& rgba, int width, int height) {
  int regions = 0;
  label_regions(
      width, height, [&](int x, int y) { return !is_white_pixel(rgba, width, x, y); }, true, &regions);
  return regions;
}

}  // namespace agim::test
