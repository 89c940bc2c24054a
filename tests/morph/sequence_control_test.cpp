// Sequencer controls without a window: rejected files in any place of the sequence, close then
// open, jumps and single steps, playing once against looping, and the stage indicator's text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/TaggedModels.h"
#include "morph/MorphSequencer.h"
#include "morph/StageIndicator.h"

namespace {

using agim::test::kStage;
using agim::test::run;
using agim::test::tag_of;
using agim::test::tagged_model;

// The sequence a pattern spells: 'x' is a rejected file (no patches), any other letter a model
// tagged with its position.
std::vector<std::unique_ptr<AGIM>> sequence(const std::string& pattern) {
  std::vector<std::unique_ptr<AGIM>> v;
  for (std::size_t k = 0; k < pattern.size(); ++k)
    v.push_back(pattern[k] == 'x' ? std::make_unique<AGIM>() : tagged_model(static_cast<int>(k)));
  return v;
}

TEST(SequenceControl, RejectedFilesAreNeverDrawnOrTargeted) {
  struct Case {
    const char* pattern;
    int first;                 // index and drawn model after opening (-1: nothing shown)
    int target;                // engine target after opening
    std::vector<int> indices;  // index after each of three stage ends
    std::vector<int> targets;  // target after each of them
    int rejected;
  };
  const Case cases[] = {
      {"xAB", 1, 2, {2, 1, 2}, {1, 2, 1}, 1},       // first file rejected
      {"AxB", 0, 2, {2, 0, 2}, {0, 2, 0}, 1},       // middle file rejected
      {"ABx", 0, 1, {1, 0, 1}, {0, 1, 0}, 1},       // last file rejected
      {"xAxxB", 1, 4, {4, 1, 4}, {1, 4, 1}, 3},     // several in a row
      {"xAx", 1, 1, {1, 1, 1}, {1, 1, 1}, 2},       // one model left: holds still
      {"xxx", -1, -1, {0, 0, 0}, {-1, -1, -1}, 3},  // all rejected: nothing loads
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    MorphSequencer seq;
    seq.Append_Models(sequence(c.pattern));
    EXPECT_EQ(seq.Rejected_Count(), c.rejected);
    EXPECT_EQ(seq.Stage_From(), c.first);
    EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), c.first);
    EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), c.target);
    if (c.first >= 0) {
      EXPECT_EQ(seq.current_model_id, c.first);
    }
    seq.Play();
    for (std::size_t s = 0; s < c.indices.size(); ++s) {
      EXPECT_EQ(run(seq, kStage), 1);
      EXPECT_EQ(seq.current_model_id, c.indices[s]) << "stage end " << s + 1;
      EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), c.targets[s]) << "stage end " << s + 1;
      // The drawn model has converged on the model at the index, never on an empty one.
      EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), c.first < 0 ? -1 : c.indices[s]);
    }
  }
}

TEST(SequenceControl, AnOpeningAfterOnlyRejectedFilesStartsFromItsFirstModel) {
  MorphSequencer seq;
  seq.Append_Models(sequence("x"));
  seq.Play();
  run(seq, kStage + 3);
  seq.Append_Models(sequence("xAB"), {"a", "b", "c"});  // positions 1, 2, 3 of the set
  EXPECT_EQ(seq.current_model_id, 2);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 1);  // second opening's 'A' at 2
  EXPECT_EQ(seq.Rejected_Count(), 2);
}

TEST(SequenceControl, CloseLeavesTheSequenceAsAtStartUpAndOpeningWorksAgain) {
  MorphSequencer seq;
  int repaints = 0;
  bool timer = false;
  seq.Repaint_Request = [&] { ++repaints; };
  seq.Playing_Changed = [&](bool playing) { timer = playing; };
  seq.Append_Models(sequence("ABC"));
  seq.Play();
  run(seq, kStage + 5);
  seq.Close();
  EXPECT_FALSE(seq.Is_Playing());
  EXPECT_FALSE(timer);
  EXPECT_TRUE(seq.AGIM_Model_Set.empty());
  EXPECT_EQ(seq.num_of_AGIM, 0);
  EXPECT_EQ(seq.current_model_id, 0);
  EXPECT_EQ(seq.Stage_From(), -1);
  EXPECT_EQ(seq.Stage_Step(), 0);
  EXPECT_EQ(seq.Morph_instance->Get_Current_AGIM().element_count, 0);
  EXPECT_EQ(seq.Morph_instance->Get_Next_AGIM().element_count, 0);
  EXPECT_DOUBLE_EQ(seq.Morph_instance->Get_Blend_Weight(), 0.0);
  // Opening again starts a fresh sequence: the first stage is a whole one.
  seq.Append_Models(sequence("xAB"));
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 1);
  seq.Play();
  EXPECT_EQ(run(seq, kStage - 1), 0);
  EXPECT_EQ(run(seq, 1), 1);
  EXPECT_EQ(seq.current_model_id, 2);
}

TEST(SequenceControl, JumpsStartAFreshStageAndStepsAdvanceOneTick) {
  MorphSequencer seq;
  int repaints = 0;
  seq.Repaint_Request = [&] { ++repaints; };
  seq.Append_Models(sequence("ABxD"));
  seq.Play();
  run(seq, 5);  // in the middle of the first stage
  EXPECT_EQ(seq.Stage_Step(), 5);

  ASSERT_TRUE(seq.Jump_To(1));
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 1);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 3);  // the rejected file is skipped
  EXPECT_EQ(seq.Stage_Step(), 0);
  EXPECT_DOUBLE_EQ(seq.Morph_instance->Get_Blend_Weight(), 0.0);
  EXPECT_TRUE(seq.Is_Playing()) << "a jump keeps playing";
  EXPECT_EQ(run(seq, kStage - 1), 0);
  EXPECT_EQ(run(seq, 1), 1) << "a whole stage after the jump";
  EXPECT_EQ(seq.current_model_id, 3);

  // A rejected position jumps to the next model with patches; outside the set, nothing moves.
  ASSERT_TRUE(seq.Jump_To(2));
  EXPECT_EQ(seq.current_model_id, 3);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 0);
  EXPECT_FALSE(seq.Jump_To(4));
  EXPECT_FALSE(seq.Jump_To(-1));
  EXPECT_EQ(seq.current_model_id, 3);

  // Next and previous wrap and skip rejected files.
  ASSERT_TRUE(seq.Jump_Next());
  EXPECT_EQ(seq.current_model_id, 0);
  ASSERT_TRUE(seq.Jump_Previous());
  EXPECT_EQ(seq.current_model_id, 3);
  ASSERT_TRUE(seq.Jump_Previous());
  EXPECT_EQ(seq.current_model_id, 1);

  // A step stops the play and advances exactly one tick, with its repaint.
  const int before = repaints;
  seq.Step();
  EXPECT_FALSE(seq.Is_Playing());
  EXPECT_EQ(seq.Stage_Step(), 1);
  EXPECT_EQ(repaints, before + 1);
  for (int i = 0; i < kStage - 1; ++i) seq.Step();
  EXPECT_EQ(seq.Stage_Step(), 0);
  EXPECT_EQ(seq.current_model_id, 3) << "the 17th step ends the stage";

  MorphSequencer empty;
  EXPECT_FALSE(empty.Jump_To(0));
  EXPECT_FALSE(empty.Jump_Next());
  EXPECT_FALSE(empty.Jump_Previous());
}

TEST(SequenceControl, SeekReplaysTheStageFromItsStart) {
  // A seek to (model, step) shows bit for bit what playing from a jump to the model shows after
  // that many steps; the play state stays; steps are held to the stage.
  MorphSequencer played;
  played.Append_Models(sequence("ABC"));
  ASSERT_TRUE(played.Jump_To(1));
  played.Play();
  run(played, 6);
  MorphSequencer seq;
  seq.Append_Models(sequence("ABC"));
  run(seq, 3);
  ASSERT_TRUE(seq.Seek(1, 6));
  EXPECT_FALSE(seq.Is_Playing());
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(seq.Stage_Step(), 6);
  EXPECT_EQ(seq.Morph_instance->Get_Blend_Weight(), played.Morph_instance->Get_Blend_Weight());
  const AGIM& a = seq.Morph_instance->Get_Current_AGIM();
  const AGIM& b = played.Morph_instance->Get_Current_AGIM();
  ASSERT_EQ(a.element_count, b.element_count);
  for (int e = 0; e < a.element_count; ++e)
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(a.elements[e].position_grid[r][c].x, b.elements[e].position_grid[r][c].x);
        EXPECT_EQ(a.elements[e].position_grid[r][c].y, b.elements[e].position_grid[r][c].y);
      }
  seq.Play();
  ASSERT_TRUE(seq.Seek(2, 99));
  EXPECT_TRUE(seq.Is_Playing());
  EXPECT_EQ(seq.Stage_Step(), kStage - 1);
  EXPECT_EQ(seq.current_model_id, 2);
  EXPECT_FALSE(seq.Seek(3, 0));
}

TEST(SequenceControl, PlayingOnceStopsAtTheLastModelLoopingWraps) {
  struct Case {
    const char* pattern;
    int last;  // the model playing once stops at
  };
  for (const Case c : {Case{"ABC", 2}, Case{"ABx", 1}, Case{"xAxB", 3}}) {
    SCOPED_TRACE(c.pattern);
    MorphSequencer once;
    once.Set_Loop(false);
    once.Append_Models(sequence(c.pattern));
    once.Play();
    int ends = 0;
    for (int i = 0; i < 10 * kStage && once.Is_Playing(); ++i)
      if (once.Tick()) ++ends;
    EXPECT_FALSE(once.Is_Playing());
    EXPECT_TRUE(once.At_End());
    EXPECT_EQ(once.current_model_id, c.last);
    EXPECT_EQ(tag_of(once.Morph_instance->Get_Current_AGIM()), c.last);
    EXPECT_EQ(tag_of(once.Morph_instance->Get_Next_AGIM()), c.last) << "holds at the end";
    // Steps at the end hold still; play starts over from the first model.
    for (int i = 0; i < 2 * kStage; ++i) once.Step();
    EXPECT_EQ(once.current_model_id, c.last);
    once.Play();
    EXPECT_TRUE(once.Is_Playing());
    EXPECT_FALSE(once.At_End());
    EXPECT_EQ(once.current_model_id, once.Next_With_Patches(-1));
    EXPECT_EQ(once.Stage_Step(), 0);

    MorphSequencer loop;
    loop.Append_Models(sequence(c.pattern));
    loop.Play();
    run(loop, 10 * kStage);
    EXPECT_TRUE(loop.Is_Playing()) << "looping never stops by itself";
    EXPECT_FALSE(loop.At_End());
  }

  // Choosing loop at the end carries on round to the first model.
  MorphSequencer seq;
  seq.Set_Loop(false);
  seq.Append_Models(sequence("AB"));
  seq.Play();
  run(seq, 3 * kStage);
  ASSERT_TRUE(seq.At_End());
  seq.Set_Loop(true);
  seq.Play();
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 0);
  EXPECT_EQ(run(seq, kStage), 1);
  EXPECT_EQ(seq.current_model_id, 0);
}

TEST(StageIndicator, TextAfterKnownTicks) {
  MorphSequencer seq;
  seq.Append_Models(sequence("ABx"), {"/data/seq/one.agim", "/data/seq/two.agim", "/etc/passwd"});
  const agim::DrawnCounts drawn = agim::Count_Drawn(seq.Morph_instance->Get_Current_AGIM());
  EXPECT_EQ(drawn.patches, 2);
  EXPECT_EQ(drawn.triangles, 2 * 2 * 2 * 2);  // two patches of 2 x 2 quads
  seq.Play();
  run(seq, 5);
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, 19.96, drawn),
            "Model 1 of 3: one.agim \u2192 two.agim | step 5 of 17 | 20.0 fps | 2 patches, 16 triangles"
            " | 1 rejected");
  run(seq, kStage - 5);
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, -1.0, drawn),
            "Model 2 of 3: two.agim \u2192 one.agim | step 0 of 17 | 2 patches, 16 triangles | 1 rejected");
  seq.Set_Loop(false);
  seq.Jump_To(1);
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, -1.0, drawn),
            "Model 2 of 3: two.agim | step 0 of 17 (end) | 2 patches, 16 triangles | 1 rejected");
  seq.Close();
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, 0.0, {}), "No models | 0.0 fps");

  agim::DrawnCounts many;
  many.patches = 1536;
  many.triangles = 3145728;
  seq.Append_Models(sequence("A"), {"a.agim"});
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, -1.0, many),
            "Model 1 of 1: a.agim | step 0 of 17 | 1,536 patches, 3,145,728 triangles");
}

TEST(StageIndicator, FieldsAndPlayState) {
  MorphSequencer seq;
  EXPECT_EQ(agim::Play_State_Text(seq), "Stopped");
  agim::IndicatorFields none = agim::Stage_Indicator_Fields(seq, -1.0, {});
  EXPECT_EQ(none.model, "No models");
  EXPECT_TRUE(none.step.empty() && none.rate.empty() && none.drawn.empty() && none.rejected.empty());
  seq.Append_Models(sequence("ABx"), {"/data/seq/one.agim", "/data/seq/two.agim", "/etc/passwd"});
  EXPECT_EQ(agim::Play_State_Text(seq), "Paused");
  seq.Play();
  EXPECT_EQ(agim::Play_State_Text(seq), "Playing");
  run(seq, 3);
  agim::DrawnCounts drawn{24, 12288, 0.84};
  const agim::IndicatorFields f = agim::Stage_Indicator_Fields(seq, 59.94, drawn);
  EXPECT_EQ(f.model, "Model 1 of 3: one.agim \u2192 two.agim");
  EXPECT_EQ(f.step, "step 3 of 17");
  EXPECT_EQ(f.rate, "59.9 fps");
  EXPECT_EQ(f.drawn, "24 patches, 12,288 triangles");
  EXPECT_EQ(f.error, "error 0.84 px");
  EXPECT_EQ(f.rejected, "1 rejected");
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, 59.94, drawn),
            "Model 1 of 3: one.agim \u2192 two.agim | step 3 of 17 | 59.9 fps | 24 patches, 12,288 triangles"
            " | error 0.84 px | 1 rejected");
  // Played once to the end: stopped there.
  seq.Set_Loop(false);
  run(seq, 3 * kStage);
  EXPECT_TRUE(seq.At_End());
  EXPECT_EQ(agim::Play_State_Text(seq), "Stopped");
}

TEST(StageIndicator, FrameRateOverWallTime) {
  using Clock = agim::FrameRateMeter::Clock;
  using std::chrono::milliseconds;
  const Clock::time_point t0 = Clock::now();
  const struct {
    const char* what;
    int frames;
    int every_ms;
    int asked_ms;  // after the first frame
    double rate;   // -1: still
  } cases[] = {
      {"no frame yet", 0, 20, 0, -1.0},
      {"one frame", 1, 20, 10, -1.0},
      {"frames every 20 ms", 30, 20, 600, 50.0},
      {"a second since the first, frames still coming", 80, 20, 1590, 50.0},
      {"frames stopped a while ago", 30, 20, 5000, -1.0},
      {"a frame every 1.5 s (a very large model)", 4, 1500, 4600, 1.0 / 1.5},
      {"slow frames stopped", 4, 1500, 9100, -1.0},
      {"more frames than the ring holds", 400, 5, 5 * 399, 200.0},
  };
  for (const auto& c : cases) {
    agim::FrameRateMeter meter;
    for (int i = 0; i < c.frames; ++i) meter.Record(t0 + milliseconds(c.every_ms * i));
    const double rate = meter.Rate(t0 + milliseconds(c.asked_ms));
    if (c.rate < 0.0)
      EXPECT_EQ(rate, -1.0) << c.what;
    else
      EXPECT_NEAR(rate, c.rate, c.rate * 1e-6) << c.what;
  }
}

}  // namespace
