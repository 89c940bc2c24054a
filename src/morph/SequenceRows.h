// SequenceRows: what the window's sequence panel lists about each model of the sequence, in
// words: its name, its patches, its levels and its state (ready, resampled, cut to, rejected
// with the reason), and which models the stage under way runs between. No toolkit: the panel
// only shows the text.
#pragma once

#include <string>
#include <vector>

#include "morph/MorphSequencer.h"

namespace agim {

struct SequenceRow {
  std::string name;     // the file name without its folders
  std::string path;     // the name the model was opened under
  std::string patches;  // "96"; empty for a rejected file
  std::string levels;   // "4–7 (stored 7)": the current levels shown, and the stored ones
  std::string state;    // "ready", "resampled from 384 patches at level 8", "cut: …", "rejected: …"
  bool rejected = false;
  bool showing = false;  // the stage under way starts from it
  bool target = false;   // the stage under way runs toward it
};

// One row per model of the sequence, in its order.
std::vector<SequenceRow> Sequence_Rows(const MorphSequencer& sequencer);

// "4–7 (stored 7)" for patches at current levels 4 to 7 stored up to level 7; a single number
// where every patch agrees ("5 (stored 5)"). Empty for a model with no patches.
std::string Level_Range_Text(const AGIM& model);

}  // namespace agim
