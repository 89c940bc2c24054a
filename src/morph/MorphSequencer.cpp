#include "morph/MorphSequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/SystemConstants.h"

int Morph_Interval_Ms(double speed) {
  if (!(speed >= 0.25)) speed = 0.25;  // NaN too
  if (speed > 4.0) speed = 4.0;
  return std::max(1, static_cast<int>(std::lround(agim::kMorphIntervalMs / speed)));
}

MorphSequencer::MorphSequencer() : Morph_instance(std::make_unique<Morph>()) {}

std::vector<std::string> MorphSequencer::Open_Files(const std::vector<std::string>& filenames) {
  std::vector<std::string> errors;
  std::vector<std::unique_ptr<AGIM>> models;
  for (const std::string& name : filenames) {
    auto model = std::make_unique<AGIM>();
    model->Load_AGIM(name.c_str());
    // A rejected file still takes its place in the sequence, as a model with no patches.
    if (!model->load_error.empty()) errors.push_back(model->load_error);
    models.push_back(std::move(model));
  }
  Append_Models(std::move(models), filenames);
  return errors;
}

void MorphSequencer::Append_Models(std::vector<std::unique_ptr<AGIM>> models,
                                   std::vector<std::string> names) {
  const bool had_showing = stage_from_ >= 0;
  for (std::size_t i = 0; i < models.size(); ++i) {
    names_.push_back(i < names.size() ? std::move(names[i])
                                      : "model " + std::to_string(AGIM_Model_Set.size()));
    AGIM_Model_Set.push_back(std::move(models[i]));
    ++num_of_AGIM;
  }
  Load_Engine_Models(had_showing);
}

void MorphSequencer::Load_Engine_Models(bool had_showing) {
  // Positions are those of the whole set: a later opening jumps the display back to the first
  // model while the index keeps its value. A set with no model with patches loads nothing.
  const int first = Next_With_Patches(Count() - 1);
  if (first < 0) return;
  const int target = Next_With_Patches(first);
  Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(first)]);
  Morph_instance->Load_Next_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(target)]);
  stage_from_ = first;
  stage_target_ = target;
  // The first models to show start the sequence where they are.
  if (!had_showing) current_model_id = first;
}

void MorphSequencer::Close() {
  Set_Playing(false);
  AGIM_Model_Set.clear();
  names_.clear();
  num_of_AGIM = 0;
  current_model_id = 0;
  const AGIM empty;
  Morph_instance->Load_Current_AGIM(empty);
  Morph_instance->Load_Next_AGIM(empty);
  Morph_instance->Restart_Stage();
  at_end_ = false;
  stage_from_ = -1;
  stage_target_ = -1;
  stage_step_ = 0;
  if (Repaint_Request) Repaint_Request();
}

bool MorphSequencer::Tick() {
  const bool stage_ended = Morph_instance->calculate_pos();
  if (!stage_ended) {
    ++stage_step_;
  } else {
    stage_step_ = 0;
    const int next = Next_With_Patches(current_model_id);
    // With no model with patches there is nothing to advance to; the index stays where it is.
    // Playing once, the sequence holds at its last model instead of wrapping round.
    if (next >= 0 && (loop_ || next > current_model_id)) {
      current_model_id = next;
      const int target = Next_With_Patches(current_model_id);
      const bool last = !loop_ && target <= current_model_id;
      stage_from_ = current_model_id;
      stage_target_ = last ? current_model_id : target;
      // With a single model, it becomes its own target and the morph holds still.
      Morph_instance->Load_Next_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(stage_target_)]);
      if (last) {
        at_end_ = true;
        Set_Playing(false);
      }
    } else if (next >= 0) {
      at_end_ = true;
      Set_Playing(false);
    }
  }
  if (Repaint_Request) Repaint_Request();
  return stage_ended;
}

void MorphSequencer::Step() {
  Set_Playing(false);
  Tick();
}

bool MorphSequencer::Jump_To(int position) {
  if (position < 0 || position >= Count()) return false;
  const int from = Has_Patches(position) ? position : Next_With_Patches(position);
  if (from < 0) return false;
  int target = Next_With_Patches(from);
  if (!loop_ && target <= from) target = from;  // playing once ends at the last model
  Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(from)]);
  Morph_instance->Load_Next_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(target)]);
  Morph_instance->Restart_Stage();
  current_model_id = from;
  stage_from_ = from;
  stage_target_ = target;
  stage_step_ = 0;
  at_end_ = !loop_ && target == from;
  if (Repaint_Request) Repaint_Request();
  return true;
}

bool MorphSequencer::Jump_Next() {
  if (stage_from_ < 0) return false;
  return Jump_To(Next_With_Patches(stage_from_));
}

bool MorphSequencer::Jump_Previous() {
  if (stage_from_ < 0) return false;
  return Jump_To(Previous_With_Patches(stage_from_));
}

void MorphSequencer::Play() {
  if (playing_) return;
  if (at_end_) {
    // Played once to the end: play starts over from the first model, or, with loop chosen
    // since, carries on round to it.
    if (!loop_) {
      Jump_To(Next_With_Patches(Count() - 1));
    } else if (stage_from_ >= 0) {
      stage_target_ = Next_With_Patches(stage_from_);
      Morph_instance->Load_Next_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(stage_target_)]);
    }
    at_end_ = false;
  }
  Set_Playing(true);
}

void MorphSequencer::Stop() { Set_Playing(false); }

void MorphSequencer::Set_Playing(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  if (Playing_Changed) Playing_Changed(playing);
}

bool MorphSequencer::Has_Patches(int position) const {
  if (position < 0 || position >= Count()) return false;
  return AGIM_Model_Set[static_cast<std::size_t>(position)]->element_count > 0;
}

int MorphSequencer::Rejected_Count() const {
  int rejected = 0;
  for (int k = 0; k < Count(); ++k)
    if (!Has_Patches(k)) ++rejected;
  return rejected;
}

int MorphSequencer::Next_With_Patches(int from) const {
  const int count = Count();
  if (count == 0) return -1;
  for (int k = 1; k <= count; ++k) {
    const int p = ((from + k) % count + count) % count;
    if (Has_Patches(p)) return p;
  }
  return -1;
}

int MorphSequencer::Previous_With_Patches(int from) const {
  const int count = Count();
  if (count == 0) return -1;
  for (int k = 1; k <= count; ++k) {
    const int p = ((from - k) % count + count) % count;
    if (Has_Patches(p)) return p;
  }
  return -1;
}

std::string MorphSequencer::Layout_Difference() const {
  const AGIM* first = nullptr;
  std::size_t first_pos = 0;
  for (std::size_t pos = 0; pos < AGIM_Model_Set.size(); ++pos) {
    const AGIM& m = *AGIM_Model_Set[pos];
    if (m.element_count <= 0) continue;  // rejected files are reported by their load error
    if (first == nullptr) {
      first = &m;
      first_pos = pos;
      continue;
    }
    const std::string prefix = "Patch layouts differ: \"" + names_[pos] + "\" ";
    const std::string suffix = " \"" + names_[first_pos] + "\"; only shared patches morph";
    if (m.element_count != first->element_count)
      return prefix + "has " + std::to_string(m.element_count) + " patches, " +
             std::to_string(first->element_count) + " in" + suffix;
    for (int k = 0; k < m.element_count; ++k) {
      const int a = m.elements[static_cast<std::size_t>(k)].max_level;
      const int b = first->elements[static_cast<std::size_t>(k)].max_level;
      if (a != b)
        return prefix + "stores patch " + std::to_string(k) + " at level " + std::to_string(a) + ", level " +
               std::to_string(b) + " in" + suffix;
    }
  }
  return {};
}
