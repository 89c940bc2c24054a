// The morph sequencer without a window: stage order, play and stop, openings in the middle of a
// sequence, one model and none, the repaint requests, and files that fail to load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/TaggedModels.h"
#include "morph/MorphSequencer.h"
#include "shapes/SampleModels.h"

namespace {

using agim::test::kStage;
using agim::test::run;
using agim::test::tag_of;
using agim::test::tagged_model;

std::vector<std::unique_ptr<AGIM>> tagged_models(int first, int count) {
  std::vector<std::unique_ptr<AGIM>> v;
  for (int k = first; k < first + count; ++k) v.push_back(tagged_model(k));
  return v;
}

TEST(MorphSequencer, StartsEmptyAndStopped) {
  MorphSequencer seq;
  EXPECT_TRUE(seq.AGIM_Model_Set.empty());
  EXPECT_EQ(seq.num_of_AGIM, 0);
  EXPECT_EQ(seq.current_model_id, 0);
  ASSERT_NE(seq.Morph_instance, nullptr);
  EXPECT_EQ(seq.Morph_instance->Get_Current_AGIM().element_count, 0);
  EXPECT_EQ(seq.Morph_instance->Get_Next_AGIM().element_count, 0);
  EXPECT_FALSE(seq.Is_Playing());
}

TEST(MorphSequencer, OpeningCopiesTheFirstTwoModelsIntoTheEngine) {
  MorphSequencer seq;
  seq.Append_Models(tagged_models(0, 3));
  EXPECT_EQ(seq.AGIM_Model_Set.size(), 3u);
  EXPECT_EQ(seq.num_of_AGIM, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tag_of(*seq.AGIM_Model_Set[static_cast<std::size_t>(k)]), k);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 0);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 1);
  // Working models are copies: the loaded model is not the one drawn.
  EXPECT_NE(&seq.Morph_instance->Get_Current_AGIM(), seq.AGIM_Model_Set[0].get());
}

// Each row: models loaded, then (index, target) after each of the following stage ends.
struct StageCase {
  const char* name;
  int models;
  std::vector<std::pair<int, int>> stages;
};

TEST(MorphSequencer, StagesWalkTheSequenceAndWrap) {
  const std::vector<StageCase> cases = {
      {"two models", 2, {{1, 0}, {0, 1}, {1, 0}, {0, 1}}},
      {"three models", 3, {{1, 2}, {2, 0}, {0, 1}, {1, 2}, {2, 0}}},
  };
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.name);
    MorphSequencer seq;
    seq.Append_Models(tagged_models(0, c.models));
    seq.Play();
    for (std::size_t s = 0; s < c.stages.size(); ++s) {
      SCOPED_TRACE("stage end " + std::to_string(s + 1));
      // Ticks 1..16 of a stage end nothing; the 17th ends it.
      for (int t = 1; t < kStage; ++t) ASSERT_FALSE(seq.Tick()) << "tick " << t;
      ASSERT_TRUE(seq.Tick());
      EXPECT_EQ(seq.current_model_id, c.stages[s].first);
      EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), c.stages[s].second);
      // The current working model is never reloaded: it has converged on the old target.
      EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), c.stages[s].first);
    }
  }
}

TEST(MorphSequencer, StopAndPlayResumeInTheMiddleOfAStage) {
  MorphSequencer seq;
  std::vector<bool> switched;
  seq.Playing_Changed = [&](bool on) { switched.push_back(on); };
  seq.Append_Models(tagged_models(0, 2));
  seq.Play();
  EXPECT_EQ(run(seq, 10), 0);
  seq.Stop();
  seq.Stop();  // stop while stopped changes nothing
  EXPECT_EQ(run(seq, 50), 0) << "no ticks while stopped";
  EXPECT_EQ(seq.current_model_id, 0);
  seq.Play();
  seq.Play();  // play while playing changes nothing
  EXPECT_EQ(run(seq, 6), 0);
  EXPECT_EQ(run(seq, 1), 1) << "the stage ends 7 ticks after play";
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(switched, (std::vector<bool>{true, false, true}));
}

TEST(MorphSequencer, OpeningMoreFilesMidSequenceKeepsTheIndex) {
  MorphSequencer seq;
  seq.Append_Models(tagged_models(0, 3));
  seq.Play();
  EXPECT_EQ(run(seq, 2 * kStage), 2);
  ASSERT_EQ(seq.current_model_id, 2);

  seq.Append_Models(tagged_models(3, 2));
  EXPECT_EQ(seq.AGIM_Model_Set.size(), 5u);
  EXPECT_EQ(seq.num_of_AGIM, 5);
  EXPECT_EQ(seq.current_model_id, 2);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 0);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 1);

  EXPECT_EQ(run(seq, kStage), 1);
  EXPECT_EQ(seq.current_model_id, 3);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 4);
}

// Samples of a working model, flattened, to check it did not move.
std::vector<float> samples(const AGIM& m) {
  std::vector<float> v;
  for (const AGIM_element& e : m.elements)
    for (int r = 0; r < e.grid_size; ++r)
      for (int c = 0; c < e.grid_size; ++c) {
        const Point& p = e.position_grid[r][c];
        const Point& n = e.normal_grid[r][c];
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
      }
  return v;
}

TEST(MorphSequencer, OneModelHoldsStill) {
  MorphSequencer seq;
  seq.Append_Models(tagged_models(7, 1));
  const std::vector<float> before = samples(seq.Morph_instance->Get_Current_AGIM());
  ASSERT_FALSE(before.empty());
  seq.Play();
  EXPECT_EQ(run(seq, 3 * kStage), 3);
  EXPECT_EQ(seq.current_model_id, 0);
  // Model 0 is its own target after the first stage end.
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 7);
  EXPECT_EQ(samples(seq.Morph_instance->Get_Current_AGIM()), before);
}

TEST(MorphSequencer, NoModelLoadsNothingAtAStageEnd) {
  MorphSequencer seq;
  int repaints = 0;
  seq.Repaint_Request = [&] { ++repaints; };
  seq.Play();
  EXPECT_EQ(run(seq, 2 * kStage), 2);
  EXPECT_EQ(repaints, 2 * kStage);
  EXPECT_EQ(seq.current_model_id, 0);
  EXPECT_EQ(seq.Morph_instance->Get_Current_AGIM().element_count, 0);
  EXPECT_EQ(seq.Morph_instance->Get_Next_AGIM().element_count, 0);
  // Opening afterwards starts from model 0 as usual.
  seq.Append_Models(tagged_models(0, 2));
  EXPECT_EQ(run(seq, kStage), 1);
  EXPECT_EQ(seq.current_model_id, 1);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 0);
}

TEST(MorphSequencer, EveryTickRequestsExactlyOneRepaint) {
  MorphSequencer seq;
  int repaints = 0;
  seq.Repaint_Request = [&] { ++repaints; };
  seq.Append_Models(tagged_models(0, 3));
  EXPECT_EQ(repaints, 0) << "opening repaints nothing by itself";
  int ticks = 0;
  for (; ticks < 2 * kStage + 5; ++ticks) {
    const bool ended = seq.Tick();
    EXPECT_EQ(repaints, ticks + 1) << "tick " << ticks + 1 << (ended ? " (stage end)" : "");
  }
}

TEST(MorphSequencer, RejectedFileTakesItsPlaceAsAnEmptyModel) {
  const std::string missing = std::string(AGIM_TEST_TMP) + "/sequencer_no_such_file.agim";
  MorphSequencer seq;
  seq.Append_Models(tagged_models(0, 1));
  const std::vector<std::string> errors = seq.Open_Files({missing});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("sequencer_no_such_file.agim"), std::string::npos) << errors[0];
  ASSERT_EQ(seq.AGIM_Model_Set.size(), 2u);
  EXPECT_EQ(seq.num_of_AGIM, 2);
  EXPECT_EQ(seq.AGIM_Model_Set[1]->element_count, 0);
  EXPECT_EQ(seq.Model_Name(1), missing);
  // The sequence still plays through the empty model without moving the drawn one.
  const std::vector<float> before = samples(seq.Morph_instance->Get_Current_AGIM());
  seq.Play();
  EXPECT_EQ(run(seq, 4 * kStage), 4);
  EXPECT_EQ(samples(seq.Morph_instance->Get_Current_AGIM()), before);
  EXPECT_TRUE(seq.Layout_Difference().empty()) << "an empty model is reported by its load error";
}

// The tags of the set in order, and of the working models (-1 for an empty one).
std::vector<int> set_tags(const MorphSequencer& seq) {
  std::vector<int> tags;
  for (const auto& m : seq.AGIM_Model_Set) tags.push_back(m->element_count > 0 ? tag_of(*m) : -1);
  return tags;
}

// Each row edits a sequence of four tagged models showing stage `from` (mid-stage, playing) and
// says what the set holds after, and which stage (working model and target) restarts.
struct EditCase {
  const char* name;
  int from;                // stage shown before the edit
  int remove;              // position removed, or -1
  int move_from, move_to;  // a move, when remove is -1
  std::vector<int> tags;   // the set after
  int shown, target;       // tags of the working model and its target after
  bool restarts = true;    // the stage starts again (a move onto itself changes nothing)
};

TEST(MorphSequencer, EditingTheSequenceRestartsTheStageOnTheSameModel) {
  const std::vector<EditCase> cases = {
      {"remove before the shown model", 2, 0, 0, 0, {1, 2, 3}, 2, 3},
      {"remove after the shown model", 1, 3, 0, 0, {0, 1, 2}, 1, 2},
      {"remove the shown model: the next takes its place", 1, 1, 0, 0, {0, 2, 3}, 2, 3},
      {"remove the shown last model: wraps to the first", 3, 3, 0, 0, {0, 1, 2}, 0, 1},
      {"remove the first model, which gave the layout", 0, 0, 0, 0, {1, 2, 3}, 1, 2},
      {"move the shown model later", 0, -1, 0, 2, {1, 2, 0, 3}, 0, 3},
      {"move another model before the shown one", 2, -1, 3, 0, {3, 0, 1, 2}, 2, 3},
      {"move a model across the shown one", 1, -1, 0, 3, {1, 2, 3, 0}, 1, 2},
      {"move onto itself", 1, -1, 2, 2, {0, 1, 2, 3}, 1, 2, false},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    MorphSequencer seq;
    seq.Append_Models(tagged_models(0, 4), {"a", "b", "c", "d"});
    ASSERT_TRUE(seq.Jump_To(c.from));
    seq.Play();
    run(seq, 5);
    if (c.remove >= 0) {
      std::unique_ptr<AGIM> removed = seq.Remove_Model(c.remove);
      ASSERT_NE(removed, nullptr);
      EXPECT_EQ(tag_of(*removed), c.remove);
    } else {
      ASSERT_TRUE(seq.Move_Model(c.move_from, c.move_to));
    }
    EXPECT_EQ(set_tags(seq), c.tags);
    EXPECT_EQ(seq.num_of_AGIM, static_cast<int>(c.tags.size()));
    // The names travel with their models.
    for (std::size_t k = 0; k < c.tags.size(); ++k)
      EXPECT_EQ(seq.Model_Name(k), std::string(1, static_cast<char>('a' + c.tags[k])));
    EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), c.shown);
    EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), c.target);
    EXPECT_EQ(seq.Stage_Step(), c.restarts ? 0 : 5);
    EXPECT_EQ(tag_of(*seq.AGIM_Model_Set[static_cast<std::size_t>(seq.Stage_From())]), c.shown);
    EXPECT_TRUE(seq.Is_Playing()) << "an edit keeps the playing state";
    // The stages walk the edited order.
    run(seq, kStage);
    EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), c.target);
  }
}

TEST(MorphSequencer, EditsOutsideTheSetChangeNothingAndTheLastRemovalShowsNothing) {
  MorphSequencer seq;
  seq.Append_Models(tagged_models(0, 2));
  EXPECT_EQ(seq.Remove_Model(-1), nullptr);
  EXPECT_EQ(seq.Remove_Model(2), nullptr);
  EXPECT_FALSE(seq.Move_Model(0, 2));
  EXPECT_FALSE(seq.Move_Model(-1, 0));
  EXPECT_EQ(set_tags(seq), (std::vector<int>{0, 1}));

  // Removing the models one by one; a rejected file left alone shows nothing.
  const std::vector<std::string> errors =
      seq.Open_Files({std::string(AGIM_TEST_TMP) + "/sequencer_edit_no_such_file.agim"});
  ASSERT_EQ(errors.size(), 1u);
  seq.Play();
  ASSERT_NE(seq.Remove_Model(0), nullptr);
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Current_AGIM()), 1);
  ASSERT_NE(seq.Remove_Model(0), nullptr);
  EXPECT_EQ(seq.AGIM_Model_Set.size(), 1u);
  EXPECT_EQ(seq.Stage_From(), -1);
  EXPECT_EQ(seq.Morph_instance->Get_Current_AGIM().element_count, 0);
  EXPECT_FALSE(seq.Is_Playing());
  ASSERT_NE(seq.Remove_Model(0), nullptr);
  EXPECT_TRUE(seq.AGIM_Model_Set.empty());
  EXPECT_EQ(seq.num_of_AGIM, 0);
}

}  // namespace

namespace {

std::vector<std::unique_ptr<AGIM>> shape_models() {
  std::vector<std::unique_ptr<AGIM>> v;
  for (const agim::SampleShape s :
       {agim::SampleShape::Sphere, agim::SampleShape::BumpySphere, agim::SampleShape::Twisted}) {
    auto m = std::make_unique<AGIM>();
    agim::make_sample_model(s, agim::SampleLayout{1, 4, 1}, *m);
    v.push_back(std::move(m));
  }
  return v;
}

// The largest difference between `model`'s samples and the blend of the sequencer's terms.
double distance_from_terms(const MorphSequencer& seq, const AGIM& model) {
  double worst = 0.0;
  double weights = 0.0;
  for (const BlendTerm& t : seq.Blend_Terms()) weights += t.weight;
  EXPECT_NEAR(weights, 1.0, 1e-12);
  for (std::size_t k = 0; k < model.elements.size(); ++k)
    for (std::size_t i = 0; i < model.elements[k].position_grid.sample_count(); ++i) {
      double p[3] = {0, 0, 0};
      for (const BlendTerm& t : seq.Blend_Terms()) {
        const Point& q =
            seq.AGIM_Model_Set[static_cast<std::size_t>(t.position)]->elements[k].position_grid.data()[i];
        p[0] += t.weight * q.x, p[1] += t.weight * q.y, p[2] += t.weight * q.z;
      }
      const Point& m = model.elements[k].position_grid.data()[i];
      worst = std::max({worst, std::fabs(p[0] - m.x), std::fabs(p[1] - m.y), std::fabs(p[2] - m.z)});
    }
  return worst;
}

}  // namespace

TEST(MorphSequencer, BlendTermsAreTheEnginesBlendWithoutRounding) {
  MorphSequencer seq;
  seq.Append_Models(shape_models());
  ASSERT_EQ(seq.Blend_Terms().size(), 1u);
  std::size_t most_terms = 0;
  for (int tick = 0; tick < 4 * kStage + 5; ++tick) {
    seq.Tick();
    most_terms = std::max(most_terms, seq.Blend_Terms().size());
    ASSERT_LE(distance_from_terms(seq, seq.Morph_instance->Get_Current_AGIM()), 2e-6) << "tick " << tick;
  }
  // After a stage end the model before the stage's origin still weighs a few parts in 100,000.
  EXPECT_EQ(most_terms, 3u);
  // A jump starts from the model itself.
  ASSERT_TRUE(seq.Jump_To(1));
  ASSERT_EQ(seq.Blend_Terms().size(), 1u);
  EXPECT_EQ(seq.Blend_Terms()[0].position, 1);
  EXPECT_EQ(seq.Blend_Terms()[0].weight, 1.0);
}

TEST(MorphSequencer, DeferredBlendKeepsTheScheduleAndMakesTheWorkingModelsAgain) {
  MorphSequencer engine, deferred;
  deferred.Set_Deferred_Blend(true);
  engine.Append_Models(shape_models());
  deferred.Append_Models(shape_models());
  EXPECT_EQ(deferred.Morph_instance->Get_Current_AGIM().element_count, 0)
      << "no working copies while deferred";
  EXPECT_EQ(deferred.Shown_Model(), deferred.AGIM_Model_Set[0].get());
  for (int tick = 0; tick < 2 * kStage + 7; ++tick) {
    EXPECT_EQ(engine.Tick(), deferred.Tick()) << tick;
    ASSERT_EQ(engine.Stage_Step(), deferred.Stage_Step());
    ASSERT_EQ(engine.Stage_From(), deferred.Stage_From());
    ASSERT_EQ(engine.Stage_Target(), deferred.Stage_Target());
    ASSERT_EQ(engine.Morph_instance->Get_Blend_Weight(), deferred.Morph_instance->Get_Blend_Weight());
  }
  EXPECT_EQ(deferred.Shown_Model(),
            deferred.AGIM_Model_Set[static_cast<std::size_t>(deferred.Stage_From())].get());
  EXPECT_EQ(
      deferred.Upcoming_Model(),
      deferred.AGIM_Model_Set[static_cast<std::size_t>(deferred.Next_With_Patches(deferred.Stage_Target()))]
          .get());
  const agim::BlendSource source = deferred.Blend_Source();
  ASSERT_GE(source.count, 2);
  EXPECT_GE(source.weight[0], source.weight[1]) << "heaviest first";
  // Back to the engine: the working model is the blend reached, the target the stage's.
  deferred.Set_Deferred_Blend(false);
  const AGIM& remade = deferred.Morph_instance->Get_Current_AGIM();
  const AGIM& played = engine.Morph_instance->Get_Current_AGIM();
  ASSERT_EQ(remade.element_count, played.element_count);
  double worst = 0.0;
  for (std::size_t k = 0; k < played.elements.size(); ++k)
    for (std::size_t i = 0; i < played.elements[k].position_grid.sample_count(); ++i) {
      const Point& a = remade.elements[k].position_grid.data()[i];
      const Point& b = played.elements[k].position_grid.data()[i];
      worst = std::max(
          {worst, std::fabs(double(a.x) - b.x), std::fabs(double(a.y) - b.y), std::fabs(double(a.z) - b.z)});
    }
  EXPECT_LE(worst, 2e-6);
  EXPECT_EQ(tag_of(deferred.Morph_instance->Get_Next_AGIM()), tag_of(engine.Morph_instance->Get_Next_AGIM()));
  // Both play on alike.
  for (int tick = 0; tick < 5; ++tick) engine.Tick(), deferred.Tick();
  EXPECT_LE(distance_from_terms(deferred, deferred.Morph_instance->Get_Current_AGIM()), 2e-6);
}
