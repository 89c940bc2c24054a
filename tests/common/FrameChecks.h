// Checks on rendered frames (RGBA, rows bottom up as glReadPixels gives them, white background):
// background seen through cracks, the pieces a surface makes, and how far two pictures of one
// scene differ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace agim::test {

inline bool Is_Background(const std::vector<std::uint8_t>& rgba, int w, int x, int y) {
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
  return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

// Background pixels enclosed by the surface: white pixels that no path of white pixels
// (4-connected) joins to the border of the frame. For a shape star-shaped about its centre,
// any such pixel is background seen through a crack.
inline int Enclosed_Background(const std::vector<std::uint8_t>& rgba, int w, int h) {
  std::vector<char> outside(static_cast<std::size_t>(w) * h, 0);
  std::vector<int> stack;
  auto push = [&](int x, int y) {
    const std::size_t i = static_cast<std::size_t>(y) * w + x;
    if (outside[i] || !Is_Background(rgba, w, x, y)) return;
    outside[i] = 1;
    stack.push_back(static_cast<int>(i));
  };
  for (int x = 0; x < w; ++x) push(x, 0), push(x, h - 1);
  for (int y = 0; y < h; ++y) push(0, y), push(w - 1, y);
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const int x = i % w, y = i / w;
    if (x > 0) push(x - 1, y);
    if (x + 1 < w) push(x + 1, y);
    if (y > 0) push(x, y - 1);
    if (y + 1 < h) push(x, y + 1);
  }
  int enclosed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      enclosed += Is_Background(rgba, w, x, y) && !outside[static_cast<std::size_t>(y) * w + x];
  return enclosed;
}

// Pieces the surface makes in the picture: 8-connected regions of pixels that are not
// background. A surface drawn whole is one piece.
inline int Surface_Pieces(const std::vector<std::uint8_t>& rgba, int w, int h) {
  std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
  std::vector<int> stack;
  int pieces = 0;
  for (int start = 0; start < w * h; ++start) {
    if (seen[static_cast<std::size_t>(start)] || Is_Background(rgba, w, start % w, start / w)) continue;
    ++pieces;
    seen[static_cast<std::size_t>(start)] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = i % w + dx, y = i / w + dy;
          if (x < 0 || y < 0 || x >= w || y >= h) continue;
          const std::size_t j = static_cast<std::size_t>(y) * w + x;
          if (seen[j] || Is_Background(rgba, w, x, y)) continue;
          seen[j] = 1;
          stack.push_back(static_cast<int>(j));
        }
    }
  }
  return pieces;
}

// How two pictures of the same scene differ. Grey is (299 R + 587 G + 114 B) / 1000.
struct Picture_Difference {
  int model_pixels = 0;         // pixels that are not background in either picture
  int over_threshold = 0;       // pixels whose greys differ by more than the threshold
  int silhouette_outliers = 0;  // model pixels of one picture farther than one pixel from the other's model
  double Share_Over() const {
    return model_pixels > 0 ? static_cast<double>(over_threshold) / model_pixels : 0.0;
  }
};

inline Picture_Difference Compare_Pictures(const std::vector<std::uint8_t>& a,
                                           const std::vector<std::uint8_t>& b, int w, int h,
                                           int grey_threshold) {
  Picture_Difference d;
  auto grey = [&](const std::vector<std::uint8_t>& img, std::size_t i) {
    return (299 * img[i * 4] + 587 * img[i * 4 + 1] + 114 * img[i * 4 + 2]) / 1000;
  };
  auto model = [&](const std::vector<std::uint8_t>& img, int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && !Is_Background(img, w, x, y);
  };
  // True when the 3 x 3 block around (x, y) holds a model pixel of `img`.
  auto near_model = [&](const std::vector<std::uint8_t>& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (model(img, x + dx, y + dy)) return true;
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const bool in_a = model(a, x, y), in_b = model(b, x, y);
      if (in_a || in_b) ++d.model_pixels;
      if (std::abs(grey(a, i) - grey(b, i)) > grey_threshold) ++d.over_threshold;
      if ((in_a && !near_model(b, x, y)) || (in_b && !near_model(a, x, y))) ++d.silhouette_outliers;
    }
  return d;
}

}  // namespace agim::test
