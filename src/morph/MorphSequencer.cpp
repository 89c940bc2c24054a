#include "morph/MorphSequencer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/LayoutResample.h"
#include "model/SystemConstants.h"
#include "morph/ModelLoader.h"

int Morph_Interval_Ms(double speed) {
  if (!(speed >= 0.25)) speed = 0.25;  // NaN too
  if (speed > 4.0) speed = 4.0;
  return std::max(1, static_cast<int>(std::lround(agim::kMorphIntervalMs / speed)));
}

namespace {

// Terms kept at most: the target, the origin, the model before it, and one for a target
// changed mid-stage.
constexpr std::size_t kMaxTerms = 4;
constexpr double kSmallestTerm = 1e-9;

}  // namespace

MorphSequencer::MorphSequencer() : Morph_instance(std::make_unique<Morph>()) {
  terms_.reserve(kMaxTerms + 1);
}

void MorphSequencer::Reset_Terms(int position) {
  terms_.clear();
  if (position >= 0) terms_.push_back(BlendTerm{position, 1.0});
}

void MorphSequencer::Blend_Terms_Step(std::vector<BlendTerm>& terms, double t, int target) {
  if (terms.empty() || target < 0) return;
  // current = t target + (1 - t) current: every weight shrinks, the target's grows by t.
  bool found = false;
  for (BlendTerm& term : terms) {
    term.weight *= 1.0 - t;
    if (term.position == target) {
      term.weight += t;
      found = true;
    }
  }
  if (!found && t > 0.0) terms.push_back(BlendTerm{target, t});
  // Terms too small to move a float are dropped, at most kMaxTerms stay (the smallest going);
  // what they weighed goes to the heaviest, so the weights still sum to one.
  const auto lighter = [](const BlendTerm& a, const BlendTerm& b) { return a.weight < b.weight; };
  double dropped = 0.0;
  for (std::size_t i = 0; i < terms.size();) {
    if (terms[i].weight < kSmallestTerm) {
      dropped += terms[i].weight;
      terms.erase(terms.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  while (terms.size() > kMaxTerms) {
    const auto smallest = std::min_element(terms.begin(), terms.end(), lighter);
    dropped += smallest->weight;
    terms.erase(smallest);
  }
  if (dropped != 0.0 && !terms.empty())
    std::max_element(terms.begin(), terms.end(), lighter)->weight += dropped;
}

std::vector<std::vector<BlendTerm>> MorphSequencer::Cycle_Blend_Terms() const {
  std::vector<std::vector<BlendTerm>> cycle;
  int from = Next_With_Patches(Count() - 1);
  if (from < 0) return cycle;
  const int steps = agim::kStageSteps * (Count() - Rejected_Count());
  cycle.reserve(static_cast<std::size_t>(steps) + 1);
  // The engine's schedule alone (its working models stay empty) and the terms, as Tick
  // advances them, stage after stage round the sequence.
  Morph schedule;
  std::vector<BlendTerm> terms{BlendTerm{from, 1.0}};
  terms.reserve(kMaxTerms + 1);
  int target = Next_With_Patches(from);
  cycle.push_back(terms);
  for (int step = 0; step < steps; ++step) {
    const double t = schedule.Get_Blend_Weight();
    const bool stage_ended = schedule.Advance_Weight();
    Blend_Terms_Step(terms, t, target);
    if (stage_ended) {
      from = Next_With_Patches(from);
      target = Next_With_Patches(from);
    }
    cycle.push_back(terms);
  }
  return cycle;
}

agim::BlendSource MorphSequencer::Blend_Source() const {
  agim::BlendSource source;
  for (const BlendTerm& term : terms_) {
    if (source.count == agim::BlendSource::kMaxModels) break;
    if (term.position < 0 || term.position >= Count()) continue;
    source.model[source.count] = AGIM_Model_Set[static_cast<std::size_t>(term.position)].get();
    source.weight[source.count] = term.weight;
    ++source.count;
  }
  // Heaviest first.
  for (int i = 1; i < source.count; ++i)
    for (int j = i; j > 0 && source.weight[j] > source.weight[j - 1]; --j) {
      std::swap(source.weight[j], source.weight[j - 1]);
      std::swap(source.model[j], source.model[j - 1]);
    }
  return source;
}

const AGIM* MorphSequencer::Upcoming_Model() const {
  if (stage_target_ < 0) return nullptr;
  const int next = Next_With_Patches(stage_target_);
  if (next < 0 || (!loop_ && next <= stage_target_)) return nullptr;
  return AGIM_Model_Set[static_cast<std::size_t>(next)].get();
}

const AGIM* MorphSequencer::Shown_Model() const {
  if (!deferred_) return &Morph_instance->Get_Current_AGIM();
  if (stage_from_ < 0 || stage_from_ >= Count()) return nullptr;
  return AGIM_Model_Set[static_cast<std::size_t>(stage_from_)].get();
}

void MorphSequencer::Set_Deferred_Blend(bool on) {
  if (on == deferred_) return;
  deferred_ = on;
  const AGIM empty;
  if (on) {
    // The drawing blends the loaded models: the working copies are not needed.
    Morph_instance->Load_Current_AGIM(empty);
    Morph_instance->Load_Next_AGIM(empty);
    return;
  }
  if (stage_from_ < 0 || terms_.empty()) return;
  // The working model again: the stage origin's patches and levels, every stored sample the
  // blend of the terms.
  Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(stage_from_)]);
  AGIM& current = Morph_instance->Edit_Current_AGIM();
  for (std::size_t k = 0; k < current.elements.size(); ++k) {
    AGIM_element& e = current.elements[k];
    const std::size_t samples = e.position_grid.sample_count();
    bool same = true;
    for (const BlendTerm& term : terms_) {
      const AGIM& m = *AGIM_Model_Set[static_cast<std::size_t>(term.position)];
      same = same && k < m.elements.size() && m.elements[k].position_grid.sample_count() == samples &&
             m.elements[k].normal_grid.sample_count() == samples;
    }
    if (!same) continue;  // a patch the terms do not share keeps the origin's samples
    for (std::size_t i = 0; i < samples; ++i) {
      double v[6] = {0, 0, 0, 0, 0, 0};
      for (const BlendTerm& term : terms_) {
        const AGIM_element& from = AGIM_Model_Set[static_cast<std::size_t>(term.position)]->elements[k];
        const Point& p = from.position_grid.data()[i];
        const Point& q = from.normal_grid.data()[i];
        v[0] += term.weight * p.x, v[1] += term.weight * p.y, v[2] += term.weight * p.z;
        v[3] += term.weight * q.x, v[4] += term.weight * q.y, v[5] += term.weight * q.z;
      }
      Point& p = e.position_grid.data()[i];
      Point& q = e.normal_grid.data()[i];
      p.x = static_cast<float>(v[0]), p.y = static_cast<float>(v[1]), p.z = static_cast<float>(v[2]);
      q.x = static_cast<float>(v[3]), q.y = static_cast<float>(v[4]), q.z = static_cast<float>(v[5]);
    }
  }
  // The target (or, for a cut, the working model itself to hold) once the samples are in.
  Load_Stage_Target(stage_target_);
}

std::vector<std::string> MorphSequencer::Open_Files(const std::vector<std::string>& filenames) {
  std::vector<std::string> errors;
  std::vector<std::unique_ptr<AGIM>> models;
  std::vector<std::string> resampled;
  agim::OneLayout one_layout;
  if (const int first = First_With_Patches(); first >= 0)
    one_layout.first = AGIM_Model_Set[static_cast<std::size_t>(first)].get();
  agim::ModelLoader loader(filenames, 0, false, one_layout);
  while (!loader.All_Taken()) {
    for (agim::PreparedModel& m : loader.Wait_Ready()) {
      // Each file's lines in order, then its upload, as a load on this thread gives them: a file
      // that opened but was rejected has had its one error line and gets nothing more.
      m.Emit_Lines();
      AGIM& model = *m.model;
      if (model.load_error.empty() || !model.load_file_opened) model.Upload_Strip_Buffers();
      // A rejected file still takes its place in the sequence, as a model with no patches.
      if (!model.load_error.empty()) errors.push_back(model.load_error);
      models.push_back(std::move(m.model));
      resampled.push_back(std::move(m.resampled_from));
    }
  }
  Append_Models(std::move(models), filenames, std::move(resampled));
  return errors;
}

void MorphSequencer::Append_Models(std::vector<std::unique_ptr<AGIM>> models, std::vector<std::string> names,
                                   std::vector<std::string> resampled_from) {
  const bool had_showing = stage_from_ >= 0;
  const int first = First_With_Patches();
  agim::ModelLayout layout;
  if (first >= 0) layout = agim::Layout_Of(*AGIM_Model_Set[static_cast<std::size_t>(first)]);
  for (std::size_t i = 0; i < models.size(); ++i) {
    names_.push_back(i < names.size() ? std::move(names[i])
                                      : "model " + std::to_string(AGIM_Model_Set.size()));
    std::string from = i < resampled_from.size() ? std::move(resampled_from[i]) : std::string();
    AGIM& model = *models[i];
    if (model.element_count > 0) {
      if (layout.Empty()) {
        layout = agim::Layout_Of(model);  // the first model with patches gives the layout
      } else if (!agim::Has_Layout(model, layout)) {
        // Models that did not come through a loader asked for one layout.
        AGIM resampled;
        if (agim::Resample_To_Layout(model, layout, resampled) != agim::LayoutMatch::Unrelated) {
          from = agim::Describe_Layout(model);
          resampled.load_file_opened = model.load_file_opened;
          resampled.Prepare_Zipper_Data();
          resampled.Build_Strip_Buffers();
          resampled.patch_metrics = agim::Measure_Patches(resampled);
          model = std::move(resampled);
        }
      }
    }
    resampled_from_.push_back(std::move(from));
    AGIM_Model_Set.push_back(std::move(models[i]));
    ++num_of_AGIM;
  }
  Load_Engine_Models(had_showing);
}

void MorphSequencer::Load_Engine_Models(bool had_showing) {
  // Positions are those of the whole set: a later opening jumps the display back to the first
  // model while the index keeps its value. A set with no model with patches loads nothing.
  const int first = First_With_Patches();
  if (first < 0) return;
  if (!deferred_) Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(first)]);
  Reset_Terms(first);
  stage_from_ = first;
  Load_Stage_Target(Next_With_Patches(first));
  // The first models to show start the sequence where they are.
  if (!had_showing) current_model_id = first;
}

void MorphSequencer::Load_Stage_Target(int target) {
  const AGIM& model = *AGIM_Model_Set[static_cast<std::size_t>(target)];
  // The layout showing: the working model's, or with the blend deferred the heaviest term's.
  const AGIM* shown = deferred_ ? nullptr : &Morph_instance->Get_Current_AGIM();
  if (deferred_) {
    const agim::BlendSource source = Blend_Source();
    shown = source.count > 0 ? source.model[0] : Shown_Model();
  }
  stage_target_ = target;
  stage_cut_ = shown != nullptr && !agim::Same_Layout(*shown, model);
  if (deferred_) return;
  // A cut holds the working model still: blending toward a copy of itself changes nothing.
  const AGIM& working = Morph_instance->Get_Current_AGIM();
  Morph_instance->Load_Next_AGIM(stage_cut_ ? working : model);
}

void MorphSequencer::Close() {
  AGIM_Model_Set.clear();
  names_.clear();
  resampled_from_.clear();
  num_of_AGIM = 0;
  Show_Nothing();
}

void MorphSequencer::Show_Nothing() {
  Set_Playing(false);
  current_model_id = 0;
  const AGIM empty;
  Morph_instance->Load_Current_AGIM(empty);
  Morph_instance->Load_Next_AGIM(empty);
  Morph_instance->Restart_Stage();
  Reset_Terms(-1);
  at_end_ = false;
  stage_from_ = -1;
  stage_target_ = -1;
  stage_step_ = 0;
  stage_cut_ = false;
  if (Repaint_Request) Repaint_Request();
}

void MorphSequencer::Restart_At(int position) {
  if (Count() == 0 || First_With_Patches() < 0) {
    Show_Nothing();
    return;
  }
  Jump_To(std::clamp(position, 0, Count() - 1));
}

std::unique_ptr<AGIM> MorphSequencer::Remove_Model(int position) {
  if (position < 0 || position >= Count()) return nullptr;
  const auto at = static_cast<std::size_t>(position);
  std::unique_ptr<AGIM> removed = std::move(AGIM_Model_Set[at]);
  AGIM_Model_Set.erase(AGIM_Model_Set.begin() + position);
  names_.erase(names_.begin() + position);
  resampled_from_.erase(resampled_from_.begin() + position);
  num_of_AGIM = Count();
  // The stage restarts from the model it started from (one place earlier when the removed one
  // was before it), or from the one that took the removed model's place, wrapping at the end.
  int from = stage_from_;
  if (from == position) {
    from = position < Count() ? position : 0;
  } else if (from > position) {
    --from;
  }
  Restart_At(from < 0 ? 0 : from);
  return removed;
}

bool MorphSequencer::Move_Model(int from, int to) {
  if (from < 0 || from >= Count() || to < 0 || to >= Count()) return false;
  if (from == to) return true;
  const auto rotate_range = [from, to](auto& items) {
    auto first = items.begin();
    if (from < to)
      std::rotate(first + from, first + from + 1, first + to + 1);
    else
      std::rotate(first + to, first + from, first + from + 1);
  };
  rotate_range(AGIM_Model_Set);
  rotate_range(names_);
  rotate_range(resampled_from_);
  // Where the stage's model went.
  int shown = stage_from_;
  if (shown == from) {
    shown = to;
  } else if (from < shown && shown <= to) {
    --shown;
  } else if (to <= shown && shown < from) {
    ++shown;
  }
  Restart_At(shown < 0 ? 0 : shown);
  return true;
}

bool MorphSequencer::Tick() {
  const double t = Morph_instance->Get_Blend_Weight();
  const bool stage_ended = deferred_ ? Morph_instance->Advance_Weight() : Morph_instance->calculate_pos();
  // A cut holds still: the terms stay as they are until its end.
  if (stage_from_ >= 0 && !stage_cut_) Blend_Terms_Step(terms_, t, stage_target_);
  if (!stage_ended) {
    ++stage_step_;
  } else {
    stage_step_ = 0;
    const int next = Next_With_Patches(current_model_id);
    // With no model with patches there is nothing to advance to; the index stays where it is.
    // Playing once, the sequence holds at its last model instead of wrapping round.
    if (next >= 0 && (loop_ || next > current_model_id)) {
      // A cut ends with its target replacing the working model whole.
      if (stage_cut_) {
        if (!deferred_)
          Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(stage_target_)]);
        Reset_Terms(stage_target_);
      }
      current_model_id = next;
      const int target = Next_With_Patches(current_model_id);
      const bool last = !loop_ && target <= current_model_id;
      stage_from_ = current_model_id;
      // With a single model, it becomes its own target and the morph holds still.
      Load_Stage_Target(last ? current_model_id : target);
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
  if (!deferred_) Morph_instance->Load_Current_AGIM(*AGIM_Model_Set[static_cast<std::size_t>(from)]);
  Reset_Terms(from);
  stage_from_ = from;
  Load_Stage_Target(target);
  Morph_instance->Restart_Stage();
  current_model_id = from;
  stage_step_ = 0;
  at_end_ = !loop_ && target == from;
  if (Repaint_Request) Repaint_Request();
  return true;
}

bool MorphSequencer::Seek(int position, int step) {
  if (!Jump_To(position)) return false;
  step = std::clamp(step, 0, agim::kStageSteps - 1);
  // A stage of a model that is its own target (the last one, playing once) holds still.
  if (stage_target_ == stage_from_) return true;
  for (int i = 0; i < step; ++i) Tick();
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
      Load_Stage_Target(Next_With_Patches(stage_from_));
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

std::string MorphSequencer::Model_File_Name(std::size_t position) const {
  const std::string& path = names_.at(position);
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool MorphSequencer::Is_Cut_Model(int position) const {
  const int first = First_With_Patches();
  if (first < 0 || !Has_Patches(position)) return false;
  return !agim::Same_Layout(*AGIM_Model_Set[static_cast<std::size_t>(position)],
                            *AGIM_Model_Set[static_cast<std::size_t>(first)]);
}

namespace {

// `"a.agim"`, or `"a.agim" and 3 more` for a longer list.
std::string name_list(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = "\"" + names.front() + "\"";
  if (names.size() > 1) text += " and " + std::to_string(names.size() - 1) + " more";
  return text;
}

}  // namespace

std::string MorphSequencer::Layout_Difference(std::size_t from) const {
  const int first = First_With_Patches();
  if (first < 0) return {};
  std::vector<std::string> resampled, cut;
  std::string resampled_layout;
  for (std::size_t pos = from; pos < AGIM_Model_Set.size(); ++pos) {
    if (Is_Cut_Model(static_cast<int>(pos))) {
      cut.push_back(Model_File_Name(pos));
    } else if (!resampled_from_[pos].empty()) {
      if (resampled.empty()) resampled_layout = resampled_from_[pos];
      resampled.push_back(Model_File_Name(pos));
    }
  }
  const AGIM& reference = *AGIM_Model_Set[static_cast<std::size_t>(first)];
  std::string text;
  if (!resampled.empty())
    text = "Resampled " + name_list(resampled) + " (" + resampled_layout + ") to the first model's " +
           agim::Describe_Layout(reference);
  if (!cut.empty()) {
    if (!text.empty()) text += "; ";
    text += name_list(cut) + (cut.size() > 1 ? " have" : " has") +
            " patches unlike the first model's: the view cuts to and from " +
            (cut.size() > 1 ? "them" : "it") + " instead of morphing";
  }
  return text;
}
