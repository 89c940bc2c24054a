#include "morph/StageIndicator.h"

#include <cstdio>

#include "model/Level.h"
#include "model/SystemConstants.h"

namespace agim {
namespace {

// The file name without its folders.
std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 12288 as "12,288".
std::string grouped(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

DrawnCounts Count_Drawn(const AGIM& model) {
  DrawnCounts counts;
  const std::size_t slots = model.element_count > 0 ? static_cast<std::size_t>(model.element_count) : 0;
  for (std::size_t k = 0; k < slots && k < model.elements.size(); ++k) {
    const AGIM_element& e = model.elements[k];
    const int n = e.grid_size;
    if (n < 2 || e.level < 1 || e.level > e.max_level) continue;
    const int stride = stride_for_levels(e.max_level, e.level);
    if (stride < 1 || static_cast<long long>(n - 1) * stride >= e.position_grid.size()) continue;
    ++counts.patches;
    counts.triangles += 2LL * (n - 1) * (n - 1);
  }
  return counts;
}

std::string Stage_Indicator_Text(const MorphSequencer& sequencer, double fps, DrawnCounts drawn) {
  const int count = static_cast<int>(sequencer.AGIM_Model_Set.size());
  const int from = sequencer.Stage_From();
  std::string text;
  if (from < 0) {
    text = "No models";
  } else {
    text = "Model " + std::to_string(from + 1) + " of " + std::to_string(count) + ": " +
           base_name(sequencer.Model_Name(static_cast<std::size_t>(from)));
    const int target = sequencer.Stage_Target();
    if (target >= 0 && target != from)
      text += " \u2192 " + base_name(sequencer.Model_Name(static_cast<std::size_t>(target))) +
              (sequencer.Stage_Is_Cut() ? " (cut)" : "");
    text += " | step " + std::to_string(sequencer.Stage_Step()) + " of " + std::to_string(kStageSteps);
    if (sequencer.At_End()) text += " (end)";
  }
  if (fps >= 0.0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, " | %.1f fps", fps);
    text += rate;
  }
  if (from >= 0)
    text += " | " + grouped(drawn.patches) + " patches, " + grouped(drawn.triangles) + " triangles";
  if (from >= 0 && drawn.pixel_error >= 0.0) {
    char error[48];
    std::snprintf(error, sizeof error, " | error %.2f px", drawn.pixel_error);
    text += error;
  }
  const int rejected = sequencer.Rejected_Count();
  if (rejected > 0) text += " | " + std::to_string(rejected) + " rejected";
  return text;
}

void FrameRateMeter::Record(Clock::time_point when) {
  frames_[next_] = when;
  next_ = (next_ + 1) % kFrames;
  if (count_ < kFrames) ++count_;
}

double FrameRateMeter::Rate(Clock::time_point now) const {
  // Frames in the last second; with more than the ring holds, the span of the ring.
  const auto second = std::chrono::seconds(1);
  std::size_t in_window = 0;
  Clock::time_point oldest = now;
  for (std::size_t i = 0; i < count_; ++i) {
    const Clock::time_point t = frames_[(next_ + kFrames - 1 - i) % kFrames];
    if (now - t > second) break;
    ++in_window;
    oldest = t;
  }
  if (in_window == 0) return 0.0;
  if (in_window < kFrames) return static_cast<double>(in_window);
  const double span = std::chrono::duration<double>(now - oldest).count();
  return span > 0.0 ? static_cast<double>(in_window) / span : 0.0;
}

}  // namespace agim
