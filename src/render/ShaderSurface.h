// ShaderSurface: the crack-free surface of a blend of models drawn by a vertex shader. Each
// model's stored samples sit once in a texture buffer (position and normal, six floats a
// sample); every strip and zipper vertex only names its samples, and the vertex stage blends
// them with the frame's weights and lights them as the fixed pipeline lights the other passes.
// Changing levels uploads only the zipper vertices; the strips are shared patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "render/LiveSurface.h"
#include "surface/SurfaceLayout.h"
#include "surface/WorkerPool.h"

namespace agim {

struct GLFunctions;

class ShaderSurface {
 public:
  // Models whose samples a surface keeps in texture buffers at once: the blend's three and one
  // being prepared for the next stage.
  static constexpr int kSlots = 4;

  ShaderSurface() = default;
  ~ShaderSurface();
  ShaderSurface(const ShaderSurface&) = delete;
  ShaderSurface& operator=(const ShaderSurface&) = delete;

  // Compiles the program in the current context on first use; false when the context cannot
  // run it (Failure() says why).
  bool Ready();
  const std::string& Failure() const { return failure_; }

  // Draws `layout`'s surface (its current levels) for the blend of `source`'s models (at most
  // three, of the layout), crack-free, back faces culled, in `mode`'s colours; with `wireframe`
  // the outlines of its triangles in black on top. Models not yet in a texture buffer are
  // uploaded first. Returns false when nothing could be drawn.
  bool Draw(const SurfaceLayout& layout, const BlendSource& source, ColourMode mode, bool wireframe);
  // Uploads more of `model`'s samples into a slot of their own, ahead of its use: at least
  // `bytes`, and at least the share of what is left that `steps_left` calls (the steps until it
  // is needed) each have to do.
  void Prefetch(const AGIM& model, std::size_t bytes, int steps_left);
  // Deletes the program, buffers and textures (their context must be current).
  void Release();

  // Bytes the texture buffers hold now.
  std::size_t Buffer_Bytes() const;

 private:
  struct Slot {
    std::uint64_t serial = 0;  // model held (0: none)
    unsigned buffer = 0;
    unsigned texture = 0;
    std::size_t samples = 0;   // samples the buffer is sized for
    std::size_t uploaded = 0;  // samples written so far, in sample-id order
    std::uint64_t used = 0;    // frame it was last drawn with
  };
  struct Pattern {
    const std::vector<std::uint32_t>* entries = nullptr;
    std::size_t offset = 0;  // first entry in the pattern buffer
  };

  bool context_ok(const GLFunctions** gl) const;
  Slot* slot_for(const AGIM& model, bool for_drawing);
  void upload(const GLFunctions& gl, Slot& slot, const AGIM& model, std::size_t samples);
  std::size_t pattern_offset(const GLFunctions& gl, const std::vector<std::uint32_t>* entries);
  void upload_zipper(const GLFunctions& gl, const SurfaceLayout& layout);
  void ensure_counter(const GLFunctions& gl, std::size_t entries);

  void* context_ = nullptr;
  bool tried_ = false;
  std::string failure_;
  unsigned program_ = 0;
  int loc_samples_[3] = {-1, -1, -1};
  int loc_weights_ = -1;
  int loc_grid_ = -1;
  int loc_lit_ = -1;

  Slot slots_[kSlots];
  std::uint64_t frame_ = 0;
  unsigned pattern_buffer_ = 0;  // every strip pattern in use, one after another
  std::size_t pattern_capacity_ = 0;
  std::size_t pattern_entries_ = 0;
  std::vector<Pattern> patterns_;
  unsigned counter_buffer_ = 0;  // 0, 1, 2, ...: an index fetched as its own attribute
  std::size_t counter_entries_ = 0;
  unsigned zipper_buffer_ = 0;
  std::vector<ZipperVertex> zipper_;         // every patch's zipper vertices, one after another
  std::vector<std::uint32_t> zipper_first_;  // per patch, its first vertex in zipper_
  const SurfaceLayout* zipper_layout_ = nullptr;
  std::uint64_t zipper_revision_ = 0;
  std::vector<std::size_t> bases_;  // scratch: first sample id of each patch of a model uploaded
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace agim
