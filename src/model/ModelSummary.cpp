/*
 * Describes a model in text: one pass over the patches tallies current levels, storage levels and
 * the sides that border a finer patch, then each line is added through `append`, which cuts any
 * single formatted piece to 255 bytes.
 */
#include "model/ModelSummary.h"

#include <cstdarg>
#include <cstdio>
#include <map>

#include "model/Level.h"
#include "model/ModelBounds.h"
#include "model/PatchSides.h"

namespace agim {
namespace {

// printf-style formatting appended to `out`.
__attribute__((format(printf, 2, 3))) void append(std::string* out, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the full length it wanted; a longer piece is cut to the 255 bytes `buf`
  // holds before its terminator.
  if (n > 0)
    out->append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

}  // namespace

std::string Model_Summary(const AGIM& model, const std::string& name) {
  // Ordered maps, so the printed levels come out in ascending order.
  std::map<int, int> levels, storage;
  int zipper_sides = 0, zipper_patches = 0;
  for (const AGIM_element& e : model.elements) {
    ++levels[e.level];
    ++storage[e.max_level];
    int finer = 0;
    for (int s = 0; s < 4; ++s) finer += Side_Borders_Finer(model, e, s) ? 1 : 0;
    zipper_sides += finer;
    // A patch counts once here, however many of its four sides border a finer patch.
    zipper_patches += finer > 0;
  }
  std::string out = name + "\n";
  append(&out, "  patches:        %d\n", model.element_count);
  out += "  storage levels:";
  for (const auto& [level, count] : storage)
    append(&out, " %d (%d x %d samples) x %d", level, grid_size_for_level(level), grid_size_for_level(level),
           count);
  out += "\n  current levels:";
  for (const auto& [level, count] : levels) append(&out, " %d: %d", level, count);
  append(&out, "\n  zipper sides:   %d, on %d patches\n", zipper_sides, zipper_patches);
  if (model.element_count > 0) {
    const Box3 box = Model_Bounds(model);
    append(&out, "  bounding box:   x %.6g .. %.6g, y %.6g .. %.6g, z %.6g .. %.6g\n", box.lo[0], box.hi[0],
           box.lo[1], box.hi[1], box.lo[2], box.hi[2]);
  }
  return out;
}

}  // namespace agim
