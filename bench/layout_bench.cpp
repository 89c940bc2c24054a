// One layout for a sequence, measured (a small harness, not a Google Benchmark):
//
//   layout_bench frames DIR [REFERENCE_DIR]
//     Looks at the PNG frames agim-render wrote into DIR (one whole cycle, 17 frames a stage):
//     per frame the background pixels enclosed by the surface (seen through a crack) and the
//     pieces the surface makes (8-connected regions that are not background). With a reference
//     folder (the same cycle through models stored on one layout), also how many pixels of
//     each stage's last frame differ from the reference's by more than 48 (summed over R, G, B).
//
//   layout_bench resample FINE COARSE [REPEATS]
//     Brings model file FINE to the layout of model file COARSE and back to its own, on one
//     thread as a loader's worker does: the time of each way against the time of reading FINE
//     (the baseline, same run), and the largest distance between a sample of FINE and the same
//     sample after the round trip, a fraction of FINE's box diagonal (an upper bound of the
//     Hausdorff distance between the two surfaces: every point of one lies that close to the
//     point of the same patch and place on the other).
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/FrameChecks.h"
#include "model/AGIM.h"
#include "model/LayoutResample.h"
#include "model/Log.h"
#include "model/ModelBounds.h"

namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

bool read_png(const std::string& path, Image* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out->rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

std::vector<std::string> frames_of(const std::string& dir) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".png") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

int frames(const std::string& dir, const std::string& reference_dir) {
  const std::vector<std::string> files = frames_of(dir);
  const std::vector<std::string> reference =
      reference_dir.empty() ? std::vector<std::string>{} : frames_of(reference_dir);
  if (files.empty()) {
    std::fprintf(stderr, "layout_bench: no PNG frames in %s\n", dir.c_str());
    return 1;
  }
  int cracked = 0, fragmented = 0, worst_holes = 0, worst_pieces = 0, worst_difference = 0, pixels = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    Image img;
    if (!read_png(files[f], &img)) {
      std::fprintf(stderr, "layout_bench: cannot read %s\n", files[f].c_str());
      return 1;
    }
    pixels = img.width * img.height;
    const int holes = agim::test::Enclosed_Background(img.rgba, img.width, img.height);
    const int pieces = agim::test::Surface_Pieces(img.rgba, img.width, img.height);
    cracked += holes > 0;
    fragmented += pieces != 1;
    worst_holes = std::max(worst_holes, holes);
    worst_pieces = std::max(worst_pieces, pieces);
    if (holes > 0 || pieces != 1)
      std::printf("  %s: %d background pixels enclosed, %d pieces\n", files[f].c_str(), holes, pieces);
    if (f % 17 == 16 && f < reference.size()) {
      Image ref;
      if (!read_png(reference[f], &ref) || ref.width != img.width || ref.height != img.height) {
        std::fprintf(stderr, "layout_bench: cannot compare with %s\n", reference[f].c_str());
        return 1;
      }
      int differ = 0;
      for (std::size_t i = 0; i < img.rgba.size(); i += 4)
        differ += std::abs(img.rgba[i] - ref.rgba[i]) + std::abs(img.rgba[i + 1] - ref.rgba[i + 1]) +
                      std::abs(img.rgba[i + 2] - ref.rgba[i + 2]) >
                  48;
      std::printf("  stage %zu ends: %d pixels (%.2f %%) differ from the reference\n", f / 17 + 1, differ,
                  100.0 * differ / pixels);
      worst_difference = std::max(worst_difference, differ);
    }
  }
  std::printf(
      "%s: %zu frames; %d with background enclosed (most %d pixels), %d not in one piece (most %d pieces)\n",
      dir.c_str(), files.size(), cracked, worst_holes, fragmented, worst_pieces);
  if (!reference.empty())
    std::printf("stage ends against %s: at most %d pixels (%.2f %% of the frame) differ\n",
                reference_dir.c_str(), worst_difference, 100.0 * worst_difference / pixels);
  return 0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int resample(const std::string& fine_file, const std::string& coarse_file, int repeats) {
  const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
  AGIM coarse;
  if (!coarse.Read_AGIM_File(coarse_file.c_str())) {
    std::fprintf(stderr, "layout_bench: %s\n", coarse.load_error.c_str());
    return 1;
  }
  const agim::ModelLayout coarse_layout = agim::Layout_Of(coarse);
  double read_s = 1e30, down_s = 1e30, up_s = 1e30;
  AGIM fine, down, back;
  for (int k = 0; k < repeats; ++k) {
    auto t = std::chrono::steady_clock::now();
    if (!fine.Read_AGIM_File(fine_file.c_str())) {
      std::fprintf(stderr, "layout_bench: %s\n", fine.load_error.c_str());
      return 1;
    }
    read_s = std::min(read_s, seconds_since(t));
    t = std::chrono::steady_clock::now();
    if (agim::Resample_To_Layout(fine, coarse_layout, down) == agim::LayoutMatch::Unrelated) {
      std::fprintf(stderr, "layout_bench: the layouts do not relate\n");
      return 1;
    }
    down_s = std::min(down_s, seconds_since(t));
    t = std::chrono::steady_clock::now();
    agim::Resample_To_Layout(down, agim::Layout_Of(fine), back);
    up_s = std::min(up_s, seconds_since(t));
  }
  const agim::Box3 box = agim::Model_Bounds(fine);
  const double diagonal = std::hypot(box.hi[0] - box.lo[0], box.hi[1] - box.lo[1], box.hi[2] - box.lo[2]);
  double largest = 0.0;
  for (std::size_t k = 0; k < fine.elements.size(); ++k) {
    const PointGrid& a = fine.elements[k].position_grid;
    const PointGrid& b = back.elements[k].position_grid;
    for (std::size_t i = 0; i < a.sample_count(); ++i) {
      const Point& p = a.data()[i];
      const Point& q = b.data()[i];
      largest = std::max(largest, std::hypot(double(p.x) - q.x, double(p.y) - q.y, double(p.z) - q.z));
    }
  }
  std::printf("%s (%s) to %s and back, best of %d:\n", fine_file.c_str(), agim::Describe_Layout(fine).c_str(),
              agim::Describe_Layout(coarse).c_str(), repeats);
  std::printf("  read %.3f s (baseline); to the coarse layout %.4f s (%.4fx the read); back %.3f s (%.3fx)\n",
              read_s, down_s, down_s / read_s, up_s, up_s / read_s);
  std::printf("  round trip: largest sample distance %.5f = %.3f %% of the box diagonal (%.4f)\n", largest,
              100.0 * largest / diagonal, diagonal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "frames")
    return frames(args[1], args.size() > 2 ? args[2] : std::string());
  if (args.size() >= 3 && args[0] == "resample")
    return resample(args[1], args[2], args.size() > 3 ? std::max(1, std::atoi(args[3].c_str())) : 3);
  std::fprintf(stderr,
               "usage: layout_bench frames DIR [REFERENCE_DIR]\n"
               "       layout_bench resample FINE COARSE [REPEATS]\n");
  return 2;
}
