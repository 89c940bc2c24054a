/*
 * Builds the viewer's status-line fields from the sequencer's stage, a frame rate and drawn
 * counts, and joins the non-empty ones with " | ". Count_Drawn supplies the patch and triangle
 * totals, and FrameRateMeter derives frames per second from paint times kept in a ring of the
 * latest 128. Rate only gives a value once Record has been called for at least two paints.
 * Play_State_Text reduces the sequencer's state to one word.
 */
#include "morph/StageIndicator.h"

#include <algorithm>
#include <cstdio>

#include "model/Level.h"
#include "model/SystemConstants.h"

namespace agim {
namespace {

// 12288 as "12,288".
std::string grouped(long long value) {
  // Commas go before each digit whose remaining count is a multiple of three: "12288" has five
  // digits, so at i = 2 three remain, giving "12,288".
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
  // A negative element_count counts as no patches, and the loop is also bounded by the elements
  // actually stored.
  const std::size_t slots = model.element_count > 0 ? static_cast<std::size_t>(model.element_count) : 0;
  for (std::size_t k = 0; k < slots && k < model.elements.size(); ++k) {
    const AGIM_element& e = model.elements[k];
    const int n = e.grid_size;
    if (n < 2 || e.level < 1 || e.level > e.max_level) continue;
    const int stride = stride_for_levels(e.max_level, e.level);
    // Skips a patch whose last sample at this stride, (n - 1) * stride, falls outside its position
    // grid; a kept patch with grid_size 9 adds 2 * 8 * 8 = 128 triangles.
    if (stride < 1 || static_cast<long long>(n - 1) * stride >= e.position_grid.size()) continue;
    ++counts.patches;
    counts.triangles += 2LL * (n - 1) * (n - 1);
  }
  return counts;
}

IndicatorFields Stage_Indicator_Fields(const MorphSequencer& sequencer, double fps, DrawnCounts drawn) {
  IndicatorFields f;
  const int count = static_cast<int>(sequencer.AGIM_Model_Set.size());
  const int from = sequencer.Stage_From();
  // With no model shown, the step, drawn and error fields stay empty, but the rate and rejected
  // fields are still filled.
  if (from < 0) {
    f.model = "No models";
  } else {
    // Positions are 0-based, so a from of 1 with five models reads "Model 2 of 5".
    f.model = "Model " + std::to_string(from + 1) + " of " + std::to_string(count) + ": " +
              sequencer.Model_File_Name(static_cast<std::size_t>(from));
    const int target = sequencer.Stage_Target();
    if (target >= 0 && target != from)
      f.model += " \u2192 " + sequencer.Model_File_Name(static_cast<std::size_t>(target)) +
                 (sequencer.Stage_Is_Cut() ? " (cut)" : "");
    f.step = "step " + std::to_string(sequencer.Stage_Step()) + " of " + std::to_string(kStageSteps);
    if (sequencer.At_End()) f.step += " (end)";
    f.drawn = grouped(drawn.patches) + " patches, " + grouped(drawn.triangles) + " triangles";
    // A negative pixel_error means nothing adaptive was drawn, so the error field stays empty.
    if (drawn.pixel_error >= 0.0) {
      char error[48];
      std::snprintf(error, sizeof error, "error %.2f px", drawn.pixel_error);
      f.error = error;
    }
  }
  if (fps >= 0.0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f fps", fps);
    f.rate = rate;
  }
  const int rejected = sequencer.Rejected_Count();
  if (rejected > 0) f.rejected = std::to_string(rejected) + " rejected";
  return f;
}

std::string Stage_Indicator_Text(const MorphSequencer& sequencer, double fps, DrawnCounts drawn) {
  const IndicatorFields f = Stage_Indicator_Fields(sequencer, fps, drawn);
  std::string text = f.model;
  // Fields follow a fixed order after the model text, and empty ones add no separator.
  for (const std::string* field : {&f.step, &f.rate, &f.drawn, &f.error, &f.rejected})
    if (!field->empty()) text += " | " + *field;
  return text;
}

std::string Play_State_Text(const MorphSequencer& sequencer) {
  if (sequencer.Is_Playing()) return "Playing";
  // With no model to show, or at the end, the player counts as stopped; any other halt is a pause.
  if (sequencer.Stage_From() < 0 || sequencer.At_End()) return "Stopped";
  return "Paused";
}

void FrameRateMeter::Record(Clock::time_point when) {
  // Overwrites the oldest time once the ring is full; count_ stops growing at kFrames.
  frames_[next_] = when;
  next_ = (next_ + 1) % kFrames;
  if (count_ < kFrames) ++count_;
}

double FrameRateMeter::Rate(Clock::time_point now) const {
  if (count_ == 0) return -1.0;
  // at(0) is the latest recorded time, and at(1) is the one before it.
  auto at = [&](std::size_t back) { return frames_[(next_ + kFrames - 1 - back) % kFrames]; };
  const Clock::time_point last = at(0);
  const double since_last = std::chrono::duration<double>(now - last).count();
  const double last_interval = count_ >= 2 ? std::chrono::duration<double>(last - at(1)).count() : 0.0;
  // Frames stopped coming: the picture is still.
  if (since_last > std::max(1.0, 3.0 * last_interval)) return -1.0;
  if (count_ < 2) return -1.0;
  // The frames of the second before the last one (at least the last two), as many as the ring
  // holds: frames less the first, over the time they span.
  std::size_t n = 2;
  while (n < count_ && std::chrono::duration<double>(last - at(n)).count() <= 1.0) ++n;
  const double span = std::chrono::duration<double>(last - at(n - 1)).count();
  // With frames 1/60 s apart, n reaches 61, so the span is 1.0 s and the rate is 60 / 1.0 = 60;
  // identical timestamps give a zero span and -1.
  return span > 0.0 ? static_cast<double>(n - 1) / span : -1.0;
}

}  // namespace agim
