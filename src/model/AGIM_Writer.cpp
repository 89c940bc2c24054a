// Model file writer.
#include "model/AGIM_Writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "model/Level.h"
#include "model/OutputFile.h"

namespace agim {

namespace {

// Leaves *error untouched when the pointer is null, so callers may pass nullptr to drop the
// reason.
void set_error(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

// Sixteen chars hold any 32-bit int with its sign (at most 11). Only the characters to_chars
// wrote, up to res.ptr, are appended.
void append_int(std::string* out, int value) {
  char buf[16];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  out->append(buf, res.ptr);
}

// The buffer is longer than the longest shortest-form float to_chars produces, for example
// "-1.17549435e-38".
void append_float(std::string* out, float value) {
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);  // shortest round-trip form
  out->append(buf, res.ptr);
}

// Checks one patch against what the reader accepts; empty when it is fine.
std::string check_patch(const AGIM& model, int slot) {
  // The slot is in range because check_model has already matched element_count to elements.size().
  const AGIM_element& e = model.elements[static_cast<std::size_t>(slot)];
  const std::string where = "patch " + std::to_string(slot) + ": ";
  if (e.max_level < 1 || e.max_level > kMaxStorageLevel)
    return where + "storage level " + std::to_string(e.max_level) + " outside 1.." +
           std::to_string(kMaxStorageLevel);
  if (e.level < 1 || e.level > e.max_level)
    return where + "level " + std::to_string(e.level) + " outside 1.." + std::to_string(e.max_level);
  // Both grids must hold exactly the samples the storage level needs a side. format_patch later
  // takes its loop bound from the position grid alone and also reads the normal grid with it.
  const int n = grid_size_for_level(e.max_level);
  if (e.position_grid.size() != n || e.normal_grid.size() != n)
    return where + "grids of " + std::to_string(e.position_grid.size()) + " and " +
           std::to_string(e.normal_grid.size()) + " samples a side, storage level needs " + std::to_string(n);
  // A value of -1 is refused here, so every side of every patch must name a patch of the model.
  for (int s = 0; s < 4; ++s) {
    if (e.neighbour[s] < 0 || e.neighbour[s] >= model.element_count)
      return where + "neighbour id " + std::to_string(e.neighbour[s]) + " across side " + std::to_string(s) +
             " outside 0.." + std::to_string(model.element_count - 1);
  }
  // Each grid is scanned as one flat array. The row and column come back from the flat index: with
  // n = 17, index 37 gives row 2, column 3.
  for (const PointGrid* g : {&e.position_grid, &e.normal_grid}) {
    const Point* p = g->data();
    for (std::size_t i = 0; i < g->sample_count(); ++i) {
      if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z)) {
        const int r = static_cast<int>(i / static_cast<std::size_t>(n));
        const int c = static_cast<int>(i % static_cast<std::size_t>(n));
        return where + (g == &e.position_grid ? "position" : "normal") + " at row " + std::to_string(r) +
               ", column " + std::to_string(c) + " is not a finite number";
      }
    }
  }
  // An empty string means the patch passes every check.
  return {};
}

// Checks the whole model before anything is written; empty when it is fine.
std::string check_model(const AGIM& model) {
  // This runs first, so each slot indexed below exists in elements. A negative count is also
  // refused.
  if (model.element_count < 0 || static_cast<std::size_t>(model.element_count) != model.elements.size())
    return "patch count " + std::to_string(model.element_count) + " does not match the " +
           std::to_string(model.elements.size()) + " patches held";
  // Stops at the first failing patch, so only one problem is ever reported.
  for (int slot = 0; slot < model.element_count; ++slot) {
    std::string problem = check_patch(model, slot);
    if (!problem.empty()) return problem;
  }
  return {};
}

// Appends the record of the patch in `slot`: its 11 ints, its samples row by row, and the
// end-of-record separator.
void format_patch(const AGIM& model, int slot, std::string* out) {
  const AGIM_element& e = model.elements[static_cast<std::size_t>(slot)];
  // id, level, storage level, four neighbours, four direction codes
  const int head[11] = {slot,
                        e.level,
                        e.max_level,
                        e.neighbour[0],
                        e.neighbour[1],
                        e.neighbour[2],
                        e.neighbour[3],
                        e.side_orientation[0],
                        e.side_orientation[1],
                        e.side_orientation[2],
                        e.side_orientation[3]};
  // The 11 header ints go on one line, separated by single spaces.
  for (int i = 0; i < 11; ++i) {
    if (i) out->push_back(' ');
    append_int(out, head[i]);
  }
  out->push_back('\n');
  // The writer only reaches this after check_patch, so this equals grid_size_for_level(max_level),
  // and the normal grid has the same size.
  const int n = e.position_grid.size();
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const Point& p = e.position_grid[r][c];
      const Point& q = e.normal_grid[r][c];
      // Each sample line holds position x y z, then normal x y z.
      const float v[6] = {p.x, p.y, p.z, q.x, q.y, q.z};
      for (int i = 0; i < 6; ++i) {
        if (i) out->push_back(' ');
        append_float(out, v[i]);
      }
      out->push_back('\n');
    }
  }
  out->append(";\n");  // end-of-record separator
}

}  // namespace

// This is the same text Write_AGIM_File reports after its "name: cannot write model: " prefix.
std::string Model_Write_Problem(const AGIM& model) { return check_model(model); }

// The check runs before anything is appended, so a refused model leaves *out unchanged.
bool Format_AGIM_Text(const AGIM& model, std::string* out, std::string* error) {
  std::string problem = check_model(model);
  if (!problem.empty()) {
    set_error(error, std::move(problem));
    return false;
  }
  // The text is the patch count on its own line, then one record per patch in slot order.
  append_int(out, model.element_count);
  out->push_back('\n');
  for (int slot = 0; slot < model.element_count; ++slot) format_patch(model, slot, out);
  return true;
}

bool Write_AGIM_File(const AGIM& model, const char* filename, std::string* error) {
  // A null filename becomes the empty name.
  const std::string name = filename ? filename : "";
  std::string problem = check_model(model);
  if (!problem.empty()) {
    set_error(error, name + ": cannot write model: " + problem);
    return false;
  }
  // Written under a temporary name and renamed when whole: a failed or interrupted write never
  // leaves a truncated model, nor spoils one already there.
  OutputFile file;
  // Open sets *error itself on failure.
  if (!file.Open(name, error)) return false;
  // The text goes out in chunks of about a megabyte, so large models need no second copy.
  constexpr std::size_t kChunk = 1 << 20;
  std::string text;
  // The buffer is flushed only once it reaches kChunk, so it holds at most one chunk plus one
  // record. Twice kChunk covers that unless a single record is larger.
  text.reserve(2 * kChunk);
  // Clears the buffer whether or not fwrite wrote every byte, and reports only whether it did.
  auto flush = [&]() {
    const bool ok = std::fwrite(text.data(), 1, text.size(), file.Stream()) == text.size();
    text.clear();
    return ok;
  };
  auto write_failed = [&]() {
    // errno is read before Abandon, which may make calls of its own that change it.
    const int why = errno;
    file.Abandon();
    set_error(error, name + ": cannot write: " + std::strerror(why));
    return false;
  };
  append_int(&text, model.element_count);
  text.push_back('\n');
  for (int slot = 0; slot < model.element_count; ++slot) {
    format_patch(model, slot, &text);
    if (text.size() >= kChunk && !flush()) return write_failed();
  }
  // Writes whatever remains after the last full chunk, even if that is nothing.
  if (!flush()) return write_failed();
  // The result depends on Commit, which puts the file in place under its name and may set *error.
  return file.Commit(error);
}

}  // namespace agim
