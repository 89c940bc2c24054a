/*
 * Turns each model of the sequencer's model set into one text row for the sequence panel, in set
 * order. Sequence_Rows asks the sequencer, position by position, whether the model has patches, is
 * a cut model or was resampled, and which positions the running stage starts from and aims at.
 * Level_Range_Text condenses the patches' current and stored levels into two ranges.
 */
#include "morph/SequenceRows.h"

#include <algorithm>
#include <climits>

namespace agim {
namespace {

std::string range_text(int low, int high) {
  // Equal ends give one number: range_text(5, 5) is "5", range_text(4, 7) is "4–7" with an en
  // dash.
  return low == high ? std::to_string(low) : std::to_string(low) + "\u2013" + std::to_string(high);
}

}  // namespace

std::string Level_Range_Text(const AGIM& model) {
  if (model.element_count <= 0 || model.elements.empty()) return {};
  // The extremes start at INT_MAX and INT_MIN so that the first element sets both ends of each
  // range.
  int low = INT_MAX, high = INT_MIN, stored_low = INT_MAX, stored_high = INT_MIN;
  for (const AGIM_element& e : model.elements) {
    low = std::min(low, e.level);
    high = std::max(high, e.level);
    stored_low = std::min(stored_low, e.max_level);
    stored_high = std::max(stored_high, e.max_level);
  }
  return range_text(low, high) + " (stored " + range_text(stored_low, stored_high) + ")";
}

std::vector<SequenceRow> Sequence_Rows(const MorphSequencer& sequencer) {
  std::vector<SequenceRow> rows;
  const std::size_t count = sequencer.AGIM_Model_Set.size();
  rows.reserve(count);
  for (std::size_t pos = 0; pos < count; ++pos) {
    const AGIM& model = *sequencer.AGIM_Model_Set[pos];
    SequenceRow row;
    row.path = sequencer.Model_Name(pos);
    row.name = sequencer.Model_File_Name(pos);
    const int position = static_cast<int>(pos);
    if (!sequencer.Has_Patches(position)) {
      row.rejected = true;
      // The name is in the row already: the reason starts where the error's place does.
      std::string reason = model.load_error.empty() ? std::string("no patches") : model.load_error;
      // Strips the prefix only when the error begins with the path and a colon: path "a.agim" and
      // error "a.agim: bad header" leave " bad header".
      if (reason.rfind(row.path + ":", 0) == 0) reason.erase(0, row.path.size() + 1);
      row.state = "rejected: " + reason;
    } else {
      row.patches = std::to_string(model.element_count);
      row.levels = Level_Range_Text(model);
      if (sequencer.Is_Cut_Model(position)) {
        row.state = "cut: its patches differ from the first model's";
      } else if (!sequencer.Resampled_From(pos).empty()) {
        row.state = "resampled from " + sequencer.Resampled_From(pos);
      } else {
        row.state = "ready";
      }
    }
    row.showing = position == sequencer.Stage_From();
    // A model that the stage both starts from and aims at is marked as showing only.
    row.target = position == sequencer.Stage_Target() && !row.showing;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace agim
