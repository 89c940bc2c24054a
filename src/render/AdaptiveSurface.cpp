#include "render/AdaptiveSurface.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "model/Log.h"

namespace agim {
namespace {

// Bytes of the next stage's model uploaded between two frames.
constexpr std::size_t kPrefetchBytes = std::size_t{16} << 20;

}  // namespace

const std::vector<PatchMetrics>& AdaptiveSurface::metrics_of(const AGIM& model) {
  if (model.patch_metrics.size() == static_cast<std::size_t>(std::max(0, model.element_count)))
    return model.patch_metrics;
  for (Measured& m : measured_)
    if (m.serial == model.serial.Value()) return m.metrics;
  // Measured once here when the loader did not; the oldest of a few is dropped.
  if (measured_.size() >= 6) measured_.erase(measured_.begin());
  measured_.push_back(Measured{model.serial.Value(), Measure_Patches(model)});
  return measured_.back().metrics;
}

void AdaptiveSurface::Draw(const BlendSource& source, ColourMode mode, bool wireframe,
                           const Settings& settings) {
  stats_ = Stats{};
  if (source.count < 1 || source.model[0] == nullptr || source.model[0]->element_count <= 0) return;
  const AGIM& first = *source.model[0];
  if (!layout_.Same_Layout(first)) layout_.Reset(first);

  // The models that share the first's layout, weighted again to a sum of one.
  BlendSource blend;
  double total = 0.0;
  for (int i = 0; i < std::min(source.count, BlendSource::kMaxModels); ++i) {
    const AGIM* m = source.model[i];
    if (m == nullptr || source.weight[i] <= 0.0 || (i > 0 && !layout_.Same_Layout(*m))) continue;
    if (blend.count == 3) break;  // the vertex stage blends three; further terms are negligible
    blend.model[blend.count] = m;
    blend.weight[blend.count] = source.weight[i];
    total += source.weight[i];
    ++blend.count;
  }
  if (blend.count == 0 || !(total > 0.0)) return;
  for (int i = 0; i < blend.count; ++i) blend.weight[i] /= total;

  // Levels for this view.
  const std::vector<PatchMetrics>* tables[BlendSource::kMaxModels];
  std::uint64_t serials[BlendSource::kMaxModels];
  for (int i = 0; i < blend.count; ++i) {
    tables[i] = &metrics_of(*blend.model[i]);
    serials[i] = blend.model[i]->serial.Value();
  }
  chooser_.Set_Models(tables, serials, blend.count);
  LevelView view;
  glGetDoublev(GL_MODELVIEW_MATRIX, view.model_view);
  glGetDoublev(GL_PROJECTION_MATRIX, view.projection);
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  view.width = std::max(1, viewport[2]);
  view.height = std::max(1, viewport[3]);
  LevelChoiceSettings choice;
  choice.pixel_error = settings.pixel_error;
  chooser_.Choose(layout_, view, choice, levels_);
  stats_.worst_error_pixels = chooser_.Stats().worst_error_pixels;
  stats_.outside = chooser_.Stats().outside;
  stats_.facing_away = chooser_.Stats().facing_away;

  if (settings.allow_shader && shader_.Ready()) {
    stats_.prepared = layout_.Set_Levels(levels_.data());
    if (shader_.Draw(layout_, blend, mode, wireframe)) {
      stats_.shader = true;
      stats_.strip_triangles = layout_.Strip_Triangles();
      stats_.zipper_triangles = layout_.Zipper_Triangles();
      return;
    }
  } else if (settings.allow_shader && !told_fallback_) {
    told_fallback_ = true;
    Log_Line(LogLevel::Info, "Adaptive drawing: " + shader_.Failure() + "; blending on the CPU instead");
  }
  // On the CPU: refilled when the blend moved (its models or weights) or the levels changed.
  std::uint64_t version = 1469598103934665603ull;
  for (int i = 0; i < blend.count; ++i) {
    version = (version ^ blend.model[i]->serial.Value()) * 1099511628211ull;
    version = (version ^ std::bit_cast<std::uint64_t>(blend.weight[i])) * 1099511628211ull;
  }
  cpu_.Update_Blend(blend, levels_, version, settings.use_buffers);
  cpu_.Draw_Crack_Free(mode);
  if (wireframe) cpu_.Draw_Quads(mode, true);
  stats_.strip_triangles = cpu_.Strip_Triangles();
  stats_.zipper_triangles = cpu_.Zipper_Triangles();
}

void AdaptiveSurface::Prefetch(const AGIM& model, int steps_left) {
  // Only while the vertex stage blends: the CPU path reads the models where they are.
  if (model.element_count <= 0 || !stats_.shader) return;
  shader_.Prefetch(model, kPrefetchBytes, steps_left);
}

void AdaptiveSurface::Release() {
  shader_.Release();
  cpu_.Forget();
}

}  // namespace agim
