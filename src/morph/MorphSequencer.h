// MorphSequencer: the toolkit-free logic that turns a list of model files into a looping morph.
// The main window owns one, drives Tick from its 50 ms timer and draws the engine's current model.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "morph/Morph.h"
#include "render/LiveSurface.h"

// The morph timer's interval at `speed` times the normal speed, milliseconds: the normal
// interval divided by the speed (clamped to 0.25 .. 4), rounded, at least 1.
int Morph_Interval_Ms(double speed);

// One model of the blend the current working model stands for: its position in the set and
// its weight.
struct BlendTerm {
  int position = -1;
  double weight = 0.0;
};

// Loaded models in load order, the sequence index and the morph engine. Stages run from the
// model at `current_model_id` toward the one after it, wrapping to position 0 after the last.
//
// A rejected file keeps its place in the set as a model with no patches, but the engine never
// draws or targets it: the working model comes from the first model with patches, and a stage
// end skips to the next model with patches. With no model with patches, nothing is loaded.
//
// One layout: the first model with patches gives the sequence its patch layout, and every later
// model that relates to it (the same patches stored at other levels, or another cube-sphere
// layout) joins the set brought to it (Resample_To_Layout), so the blend always finds the
// same patches in both working models. A model that does not relate keeps its own layout and
// is still shown, but the stages into and out of it are cuts: the working model holds still
// for the stage, and at its end the target replaces it whole.
class MorphSequencer {
 public:
  std::vector<std::unique_ptr<AGIM>> AGIM_Model_Set;  // every loaded model, in load order
  int num_of_AGIM = 0;                                // models loaded so far
  int current_model_id = 0;                           // position the current stage starts from
  std::unique_ptr<Morph> Morph_instance;              // the engine; never replaced

  // Called once per tick, after the step, and after a jump: the window invalidates its viewer.
  std::function<void()> Repaint_Request;
  // Called when the playing state changes: the window switches its timer here.
  std::function<void(bool playing)> Playing_Changed;

  MorphSequencer();  // no models, index 0, an engine with two empty working models

  // Loads each file (in the given order) into a new model and appends it, even when the file
  // is rejected (it then has no patches); then fills the engine as Append_Models does. The
  // files are read, brought to the sequence's layout and prepared on worker threads (a
  // ModelLoader asked for one layout), and uploaded here in order, each with its console
  // lines. Returns the load errors of the rejected files, in order.
  std::vector<std::string> Open_Files(const std::vector<std::string>& filenames);
  // Appends already-built models under the given display names (one per model, or none), then
  // copies the first model with patches into the engine as its current working model and the
  // next model with patches after it as its target. When nothing was showing before, the
  // index moves to that first model; otherwise the index, the weight and the step stay.
  // `resampled_from` names, per model, the layout its file held when a loader brought it to
  // the sequence's layout (PreparedModel::resampled_from). A model that still differs from the
  // sequence's layout but relates to it is brought to it here, on the calling thread (zipper
  // data and strips prepared, nothing uploaded).
  void Append_Models(std::vector<std::unique_ptr<AGIM>> models, std::vector<std::string> names = {},
                     std::vector<std::string> resampled_from = {});
  // Clears the sequence: no models, index 0, empty working models, stopped, weight 0.
  void Close();

  // Editing the sequence (the window's sequence panel). Both restart the stage under way at
  // weight 0 and keep the playing state; a model that gave the sequence its layout leaves the
  // others as they were brought to it (the new first model with patches is compared with from
  // then on).
  //
  // Takes the model at `position` out of the set with its name and returns it (the caller
  // frees its GPU buffers in their context); null, changing nothing, outside the set. The stage
  // restarts from the model it started from, or when that was the one removed, from the model
  // now at its place (the next with patches, wrapping). With no model with patches left,
  // nothing is showing.
  std::unique_ptr<AGIM> Remove_Model(int position);
  // Moves the model at `from` to position `to` (the others keep their order), and restarts the
  // stage from the model it started from. False, changing nothing, when either is outside the set.
  bool Move_Model(int from, int to);

  // One blend step; at a stage end advances the index to the next model with patches
  // (wrapping, or stopping at the last one when playing once) and loads the one after it as
  // the new target. Requests one repaint. Returns true when the step ended a stage.
  bool Tick();
  // One tick while stopped (stops first when playing).
  void Step();

  // Makes the model at `position` (or, when it has no patches, the next one that has) the
  // current working model and the one after it the target, with the index on it and a fresh
  // stage. False, changing nothing, when the position is outside the set or no model has
  // patches.
  bool Jump_To(int position);
  // Jump_To `position`, then `step` blend steps (0 .. 16) replayed from the stage's start, so
  // the picture is the one playing from that jump shows at that step. The playing state stays.
  bool Seek(int position, int step);
  bool Jump_Next();      // to the model with patches after the stage's start, wrapping
  bool Jump_Previous();  // to the model with patches before the stage's start, wrapping

  void Play();  // playing on; the index and weight stay (playing once from the end restarts)
  void Stop();  // playing off; the index and weight stay
  bool Is_Playing() const { return playing_; }  // whether the timer should run

  // Loop (the default) wraps from the last model to the first; once stops at the last.
  void Set_Loop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }
  bool At_End() const { return at_end_; }  // stopped at the last model, playing once

  // What the engine shows: the position whose model the stage under way started from (the
  // working model's origin), the position of its target, and the blend steps done in it
  // (0 .. 16). -1 for the positions while nothing is showing.
  int Stage_From() const { return stage_from_; }
  int Stage_Target() const { return stage_target_; }
  int Stage_Step() const { return stage_step_; }
  // Whether the stage under way is a cut: its target's layout differs from the working
  // model's, so the working model holds still and the target replaces it at the stage's end.
  bool Stage_Is_Cut() const { return stage_cut_; }

  bool Has_Patches(int position) const;  // false outside the set
  int Rejected_Count() const;            // models of the set with no patches
  // The next position after `from` whose model has patches, wrapping round (`from` itself
  // when it is the only one); -1 when none has.
  int Next_With_Patches(int from) const;
  int Previous_With_Patches(int from) const;  // the same, walking backward

  // What a user should know about the layouts of the models from `from` on: which were
  // resampled to the first model's layout and which the sequence cuts to, in one short line;
  // empty when every one of them morphs as it was stored.
  std::string Layout_Difference(std::size_t from = 0) const;

  // The current working model as a blend of loaded models (weights summing to 1): the engine's
  // blend steps done in exact arithmetic, without rounding to floats. Usually the stage's target
  // and origin, and for 17 steps after a stage end the model before the origin with a weight of
  // a few parts in 100,000. Terms below 1e-9 are dropped. Empty while nothing is showing.
  const std::vector<BlendTerm>& Blend_Terms() const { return terms_; }
  // The blend terms of one whole cycle as Tick gives them from a fresh start (Jump_To the first
  // model with patches, looping): entry k holds the terms after k steps, for k = 0 up to
  // kStageSteps times the number of models with patches (that last entry is where the next
  // cycle starts: the first model, holding the remainder of the last stage). Empty when no
  // model has patches. The sequencer's own state is not touched.
  std::vector<std::vector<BlendTerm>> Cycle_Blend_Terms() const;

  // Deferred blend: ticks advance the engine's weight and the terms but do not blend the
  // working models, which are released; a drawing that blends the loaded models itself
  // (Blend_Terms) shows the morph. Turned off, the working models are made again from the
  // terms (samples in double precision, rounded once) with the stage origin's levels.
  void Set_Deferred_Blend(bool on);
  bool Deferred_Blend() const { return deferred_; }
  // The model whose layout is showing: the current working model, or, while the blend is
  // deferred, the loaded model the stage started from (null while nothing is showing).
  const AGIM* Shown_Model() const;

  // The blend terms as loaded models to draw, the heaviest first (whose layout a drawing keeps);
  // empty (count 0) while nothing is showing.
  agim::BlendSource Blend_Source() const;
  // The model the next stage will morph toward (worth preparing ahead), or null.
  const AGIM* Upcoming_Model() const;

  // Name given for the model at `position` (its file name for files).
  const std::string& Model_Name(std::size_t position) const { return names_.at(position); }
  // That name without its folders ("bunny.agim"), as the status line, panels and exports show it.
  std::string Model_File_Name(std::size_t position) const;
  // The layout the file at `position` held when it was brought to the sequence's layout
  // ("384 patches at level 8"); empty when it kept its own.
  const std::string& Resampled_From(std::size_t position) const { return resampled_from_.at(position); }
  // Whether the model at `position` has patches but not the sequence's layout: stages into
  // and out of it are cuts.
  bool Is_Cut_Model(int position) const;

 private:
  void Load_Engine_Models(bool had_showing);  // fills the engine after an opening
  void Show_Nothing();                        // empty working models, no stage, stopped
  void Restart_At(int position);              // Jump_To, or Show_Nothing when none has patches
  // Makes the model at `target` the stage's target: the next working model when it has the
  // current working model's layout, otherwise a cut (the next working model holds the current
  // one, and the stage end loads the target as the current one).
  void Load_Stage_Target(int target);
  int First_With_Patches() const { return Next_With_Patches(Count() - 1); }
  int Count() const { return static_cast<int>(AGIM_Model_Set.size()); }
  void Set_Playing(bool playing);

  // `terms` after one blend step with weight t toward the model at `target`.
  static void Blend_Terms_Step(std::vector<BlendTerm>& terms, double t, int target);
  void Reset_Terms(int position);

  std::vector<std::string> names_;           // one per model in AGIM_Model_Set
  std::vector<std::string> resampled_from_;  // one per model in AGIM_Model_Set
  std::vector<BlendTerm> terms_;
  bool deferred_ = false;
  bool playing_ = false;
  bool loop_ = true;
  bool at_end_ = false;
  int stage_from_ = -1;
  int stage_target_ = -1;
  int stage_step_ = 0;
  bool stage_cut_ = false;
};
