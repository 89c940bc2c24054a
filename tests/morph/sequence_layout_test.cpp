// One layout for a sequence: the loader brings every file to the layout of the sequence's first
// model on its workers, the sequencer does the same for models handed to it, a layout that does
// not relate is cut to rather than morphed, the user is told which is which, and a sequence of
// mixed layouts plays a whole cycle as one surface without a crack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/FrameChecks.h"
#include "common/HeadlessGL.h"
#include "common/ModelCompare.h"
#include "common/TaggedModels.h"
#include "model/AGIM_Writer.h"
#include "model/LayoutResample.h"
#include "model/ModelBounds.h"
#include "morph/ModelLoader.h"
#include "morph/MorphSequencer.h"
#include "morph/SequenceRows.h"
#include "morph/StageIndicator.h"
#include "render/BoundingSphere.h"
#include "render/PngWriter.h"
#include "render/Scene.h"
#include "render/ViewerCamera.h"
#include "shapes/SampleModels.h"

namespace {

using agim::SampleLayout;
using agim::SampleShape;
using agim::test::kStage;
using agim::test::tag_of;

// Writes `shape` on `layout` to a file named after the test and `name`; returns its path.
std::string write_sample(SampleShape shape, const SampleLayout& layout, const std::string& name) {
  const std::string path = std::string(AGIM_TEST_TMP) + "/sequence_layout_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name +
                           ".agim";
  AGIM model;
  agim::make_sample_model(shape, layout, model);
  std::string error;
  EXPECT_TRUE(agim::Write_AGIM_File(model, path.c_str(), &error)) << error;
  return path;
}

// Writes a two-patch model (a layout nothing relates to) whose samples carry `tag`.
std::string write_two_patches(int tag, const std::string& name) {
  const std::string path = std::string(AGIM_TEST_TMP) + "/sequence_layout_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name +
                           ".agim";
  std::string error;
  EXPECT_TRUE(agim::Write_AGIM_File(*agim::test::tagged_model(tag), path.c_str(), &error)) << error;
  return path;
}

std::vector<agim::PreparedModel> take_all(agim::ModelLoader& loader) {
  std::vector<agim::PreparedModel> all;
  while (!loader.All_Taken())
    for (auto& m : loader.Wait_Ready()) all.push_back(std::move(m));
  return all;
}

// A one-patch model (its only neighbour itself) whose samples carry `tag` as tagged_model's do.
std::unique_ptr<AGIM> one_patch(int tag) {
  auto m = std::make_unique<AGIM>();
  agim::test::build_model(*m, {agim::test::PatchSpec{2, 2, {0, 0, 0, 0}, {1, 0, 0, 1}}},
                          [tag](int, int r, int c, Point& p, Point& n) {
                            p = Point{};
                            n = Point{};
                            p.x = static_cast<float>(1000 * tag + r);
                            p.y = static_cast<float>(c);
                            n.z = 1.0f;
                          });
  return m;
}

TEST(SequenceLayout, TheLoaderBringsEveryFileToTheFirstLayoutOnItsWorkers) {
  const std::string sphere = write_sample(SampleShape::Sphere, {2, 5, 3}, "sphere");
  const std::string bumpy = write_sample(SampleShape::BumpySphere, {4, 6, 3}, "bumpy");
  const std::string twisted = write_sample(SampleShape::Twisted, {2, 3, 1}, "twisted");
  const std::string pair = write_two_patches(7, "pair");
  const std::string missing = std::string(AGIM_TEST_TMP) + "/sequence_layout_no_such_file.agim";

  AGIM first;
  ASSERT_TRUE(first.Read_AGIM_File(sphere.c_str()));
  const agim::ModelLayout layout = agim::Layout_Of(first);

  // Without a model given, the first file with patches (after a missing one) gives the layout.
  agim::ModelLoader loader({missing, sphere, bumpy, pair, twisted}, 2, false, agim::OneLayout{});
  std::vector<agim::PreparedModel> all = take_all(loader);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].model->element_count, 0);
  const char* from[] = {"", "", "96 patches at level 6", "", "24 patches at level 3"};
  for (std::size_t i = 1; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].file);
    EXPECT_EQ(all[i].resampled_from, from[i]);
    EXPECT_EQ(agim::Has_Layout(*all[i].model, layout), i != 3) << "the two-patch model keeps its own";
    // The same as the steps on one thread, zipper data and strips included.
    const agim::PreparedModel alone = agim::Prepare_Model_File(all[i].file, i == 1 ? nullptr : &layout);
    agim::test::expect_same_model(*all[i].model, *alone.model);
    ASSERT_EQ(all[i].model->elements.size(), alone.model->elements.size());
    for (std::size_t k = 0; k < alone.model->elements.size(); ++k)
      EXPECT_EQ(all[i].model->elements[k].strip_vertex_count, alone.model->elements[k].strip_vertex_count);
  }
  EXPECT_EQ(all[3].model->element_count, 2);

  // A sequence's first model, given, sets the layout for every file, the first one too.
  AGIM fine;
  ASSERT_TRUE(fine.Read_AGIM_File(bumpy.c_str()));
  agim::ModelLoader joining({sphere, twisted}, 2, false, agim::OneLayout{&fine});
  for (const agim::PreparedModel& m : take_all(joining)) {
    EXPECT_TRUE(agim::Has_Layout(*m.model, agim::Layout_Of(fine))) << m.file;
    EXPECT_EQ(m.model->element_count, 96);
    EXPECT_FALSE(m.resampled_from.empty());
  }
}

TEST(SequenceLayout, OpeningFilesOfOtherLayoutsMorphsTheRelatedAndCutsToTheRest) {
  const std::string sphere = write_sample(SampleShape::Sphere, {2, 5, 3}, "sphere");
  const std::string bumpy = write_sample(SampleShape::BumpySphere, {8, 4, 3}, "bumpy");
  const std::string pair = write_two_patches(7, "pair");
  MorphSequencer seq;
  EXPECT_TRUE(seq.Open_Files({sphere, bumpy}).empty());
  EXPECT_EQ(seq.AGIM_Model_Set[1]->element_count, 24);
  EXPECT_EQ(seq.Resampled_From(1), "384 patches at level 4");
  EXPECT_FALSE(seq.Stage_Is_Cut());
  std::string notice = seq.Layout_Difference();
  EXPECT_NE(notice.find("Resampled \"sequence_layout_"), std::string::npos) << notice;
  EXPECT_NE(notice.find("(384 patches at level 4) to the first model's 24 patches at level 5"),
            std::string::npos)
      << notice;

  // A later opening joins the same layout; the unrelated file is cut to.
  EXPECT_TRUE(seq.Open_Files({pair, bumpy}).empty());
  EXPECT_EQ(seq.AGIM_Model_Set[3]->element_count, 24);
  EXPECT_TRUE(seq.Is_Cut_Model(2));
  EXPECT_FALSE(seq.Is_Cut_Model(3));
  notice = seq.Layout_Difference(2);
  EXPECT_EQ(
      notice.find(
          "Resampled \"sequence_layout_OpeningFilesOfOtherLayoutsMorphsTheRelatedAndCutsToTheRest_bumpy."),
      0u)
      << notice;
  EXPECT_NE(notice.find(
                "_pair.agim\" has patches unlike the first model's: the view cuts to and from it instead of "
                "morphing"),
            std::string::npos)
      << notice;
  EXPECT_EQ(seq.Layout_Difference(4), "");

  // The sequence panel's rows say the same, model by model; a rejected file gives its reason.
  const std::string missing = std::string(AGIM_TEST_TMP) + "/sequence_layout_rows_no_such_file.agim";
  EXPECT_EQ(seq.Open_Files({missing}).size(), 1u);
  const std::vector<agim::SequenceRow> rows = agim::Sequence_Rows(seq);
  ASSERT_EQ(rows.size(), 5u);
  const struct {
    const char* patches;
    const char* levels;
    const char* state;
  } want[] = {
      {"24", "2\u20135 (stored 5)", "ready"},
      {"24", "5 (stored 5)", "resampled from 384 patches at level 4"},
      {"2", "2 (stored 2)", "cut: its patches differ from the first model's"},
      {"24", "5 (stored 5)", "resampled from 384 patches at level 4"},
      {"", "", "rejected: "},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(rows[k].path, seq.Model_Name(k));
    EXPECT_EQ(rows[k].name.find('/'), std::string::npos) << rows[k].name;
    EXPECT_EQ(rows[k].patches, want[k].patches);
    EXPECT_EQ(rows[k].levels, want[k].levels);
    EXPECT_EQ(rows[k].state.rfind(want[k].state, 0), 0u) << rows[k].state;
    EXPECT_EQ(rows[k].showing, static_cast<int>(k) == seq.Stage_From());
  }
  EXPECT_TRUE(rows[4].rejected);
  EXPECT_GT(rows[4].state.size(), std::string("rejected: ").size() + 5) << "the reason follows";
  // After a level change the row shows the levels drawn, the stored ones still.
  for (AGIM_element& e : seq.AGIM_Model_Set[0]->elements) e.level = e.max_level;
  seq.AGIM_Model_Set[0]->elements[0].level = 2;
  EXPECT_EQ(agim::Level_Range_Text(*seq.AGIM_Model_Set[0]), "2\u20135 (stored 5)");
}

TEST(SequenceLayout, AStageIntoAnUnrelatedLayoutHoldsStillThenCuts) {
  MorphSequencer seq;
  std::vector<std::unique_ptr<AGIM>> models;
  models.push_back(agim::test::tagged_model(0));
  models.push_back(one_patch(5));
  models.push_back(agim::test::tagged_model(2));
  seq.Append_Models(std::move(models), {"a.agim", "odd.agim", "b.agim"});
  EXPECT_TRUE(seq.Is_Cut_Model(1));
  EXPECT_NE(seq.Layout_Difference().find("\"odd.agim\" has patches unlike"), std::string::npos);

  // Stage a -> odd: the working model does not move, then odd replaces it whole.
  EXPECT_TRUE(seq.Stage_Is_Cut());
  EXPECT_NE(agim::Stage_Indicator_Text(seq, -1.0, {}).find("a.agim \u2192 odd.agim (cut)"),
            std::string::npos);
  const AGIM& working = seq.Morph_instance->Get_Current_AGIM();
  seq.Play();
  EXPECT_EQ(agim::test::run(seq, kStage - 1), 0);
  agim::test::expect_same_model(working, *seq.AGIM_Model_Set[0]);
  EXPECT_EQ(agim::test::run(seq, 1), 1);
  agim::test::expect_same_model(working, *seq.AGIM_Model_Set[1]);

  // Stage odd -> b: a cut again, out of it.
  EXPECT_TRUE(seq.Stage_Is_Cut());
  EXPECT_EQ(agim::test::run(seq, kStage - 1), 0);
  EXPECT_EQ(tag_of(working), 5);
  EXPECT_EQ(agim::test::run(seq, 1), 1);
  agim::test::expect_same_model(working, *seq.AGIM_Model_Set[2]);

  // Stage b -> a shares a layout: a morph.
  EXPECT_FALSE(seq.Stage_Is_Cut());
  EXPECT_EQ(tag_of(seq.Morph_instance->Get_Next_AGIM()), 0);
  EXPECT_EQ(agim::Stage_Indicator_Text(seq, -1.0, {}).find("(cut)"), std::string::npos);

  // Jumps choose the same way.
  ASSERT_TRUE(seq.Jump_To(1));
  EXPECT_TRUE(seq.Stage_Is_Cut());
  ASSERT_TRUE(seq.Jump_To(2));
  EXPECT_FALSE(seq.Stage_Is_Cut());
}

TEST(SequenceLayout, WithTheBlendDeferredACutHoldsTheTermsThenSwapsThem) {
  MorphSequencer seq;
  std::vector<std::unique_ptr<AGIM>> models;
  models.push_back(agim::test::tagged_model(0));
  models.push_back(one_patch(5));
  models.push_back(agim::test::tagged_model(2));
  seq.Append_Models(std::move(models));
  seq.Set_Deferred_Blend(true);
  ASSERT_TRUE(seq.Stage_Is_Cut());
  auto only = [&](int position) {
    return seq.Blend_Terms().size() == 1 && seq.Blend_Terms()[0].position == position &&
           seq.Blend_Terms()[0].weight == 1.0;
  };
  seq.Play();
  agim::test::run(seq, kStage - 1);
  EXPECT_TRUE(only(0)) << "the cut's origin alone, all stage long";
  agim::test::run(seq, 1);
  EXPECT_TRUE(only(1)) << "then its target alone";
  EXPECT_TRUE(seq.Stage_Is_Cut());
  agim::test::run(seq, kStage);
  EXPECT_TRUE(only(2));
  EXPECT_FALSE(seq.Stage_Is_Cut());
  agim::test::run(seq, 5);
  ASSERT_EQ(seq.Blend_Terms().size(), 2u) << "a morph again: b toward a";
  // Made whole again mid-cut, the working models hold still.
  seq.Stop();
  ASSERT_TRUE(seq.Jump_To(1));
  seq.Set_Deferred_Blend(false);
  EXPECT_TRUE(seq.Stage_Is_Cut());
  agim::test::expect_same_model(seq.Morph_instance->Get_Next_AGIM(), *seq.AGIM_Model_Set[1]);
}

TEST(SequenceLayout, ModelsHandedToTheSequencerAreBroughtToItsLayoutToo) {
  MorphSequencer seq;
  std::vector<std::unique_ptr<AGIM>> models;
  models.push_back(agim::test::tagged_model(0));
  auto deeper = std::make_unique<AGIM>();
  agim::test::build_model(*deeper, {agim::test::PatchSpec{3, 3, {1, 1, 1, 1}, {1, 0, 0, 1}},
                                    agim::test::PatchSpec{2, 3, {0, 0, 0, 0}, {1, 0, 0, 1}}});
  models.push_back(std::move(deeper));
  seq.Append_Models(std::move(models), {"a.agim", "b.agim"});
  EXPECT_TRUE(agim::Same_Layout(*seq.AGIM_Model_Set[1], *seq.AGIM_Model_Set[0]));
  EXPECT_EQ(seq.Resampled_From(1), "2 patches at level 3");
  EXPECT_GT(seq.AGIM_Model_Set[1]->elements[0].strip_vertex_count, 0) << "prepared as a loaded model is";
  EXPECT_FALSE(seq.Stage_Is_Cut());
  EXPECT_EQ(seq.Layout_Difference(),
            "Resampled \"b.agim\" (2 patches at level 3) to the first model's 2 patches at level 2");
}

// A sequence of sample shapes stored on three layouts plays a whole cycle as one surface:
// every frame drawn crack-free shows no background through the surface and one piece, and the
// end of every stage matches the same sequence stored on the first model's layout.
class SequenceLayoutGL : public agim::test::HeadlessGLTest {};

TEST_F(SequenceLayoutGL, AMixedSequencePlaysAWholeCycleAsOneSurface) {
  const SampleLayout native{2, 5, 3};
  const SampleShape shapes[] = {SampleShape::Sphere, SampleShape::BumpySphere, SampleShape::Twisted,
                                SampleShape::Ellipsoid};
  const SampleLayout stored[] = {native, {4, 6, 3}, {3, 4, 2}, {8, 4, 3}};
  std::vector<std::string> mixed_files, native_files;
  for (int k = 0; k < 4; ++k) {
    mixed_files.push_back(write_sample(shapes[k], stored[k], "mixed" + std::to_string(k)));
    native_files.push_back(write_sample(shapes[k], native, "native" + std::to_string(k)));
  }
  MorphSequencer mixed, same;
  ASSERT_TRUE(mixed.Open_Files(mixed_files).empty());
  ASSERT_TRUE(same.Open_Files(native_files).empty());
  for (int k = 1; k < 4; ++k) EXPECT_FALSE(mixed.Resampled_From(static_cast<std::size_t>(k)).empty());

  constexpr int kSize = agim::test::kSharedContextSize;
  agim::ViewerCamera camera;
  // Every shape lies within 1.1 of the sample centre.
  camera.Reset_View(
      agim::BoundingSphere{{agim::kSampleCentre[0], agim::kSampleCentre[1], agim::kSampleCentre[2]}, 1.1},
      1.0);
  agim::Scene mixed_scene, same_scene;
  agim::SceneOptions options;
  options.crack_free = true;
  mixed.Play();
  same.Play();
  int worst_difference = 0;
  for (int frame = 0; frame < 4 * kStage; ++frame) {
    options.r_time = static_cast<float>(3 * frame);
    mixed_scene.Draw_Frame(camera, kSize, kSize, mixed.Morph_instance->Get_Current_AGIM(),
                           mixed.Morph_instance->Current_Version(), options);
    const std::vector<std::uint8_t> picture = read_pixels(kSize, kSize);
    const int holes = agim::test::Enclosed_Background(picture, kSize, kSize);
    const int pieces = agim::test::Surface_Pieces(picture, kSize, kSize);
    if (holes > 0 || pieces != 1 || std::getenv("AGIM_KEEP_IMAGES")) {
      std::string error;
      agim::write_png_rgb(std::string(AGIM_TEST_TMP) + "/sequence_layout_" + std::to_string(frame) + ".png",
                          kSize, kSize, picture, &error);
    }
    EXPECT_EQ(holes, 0) << "frame " << frame;
    EXPECT_EQ(pieces, 1) << "frame " << frame;
    if (frame % kStage == kStage - 1) {
      // The stage's end against the same stage between models stored on one layout.
      same_scene.Draw_Frame(camera, kSize, kSize, same.Morph_instance->Get_Current_AGIM(),
                            same.Morph_instance->Current_Version(), options);
      const std::vector<std::uint8_t> reference = read_pixels(kSize, kSize);
      int differ = 0;
      for (std::size_t i = 0; i < picture.size(); i += 4)
        differ += std::abs(picture[i] - reference[i]) + std::abs(picture[i + 1] - reference[i + 1]) +
                      std::abs(picture[i + 2] - reference[i + 2]) >
                  48;
      worst_difference = std::max(worst_difference, differ);
    }
    mixed.Tick();
    same.Tick();
  }
  // Under 1 % of the frame differs by more than 16 levels a channel on average.
  EXPECT_LT(worst_difference, kSize * kSize / 100);
  mixed_scene.Release();
  same_scene.Release();
}

}  // namespace
