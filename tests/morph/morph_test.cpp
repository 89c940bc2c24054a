// Morph engine: working-model loads, the blend arithmetic and the 17-step schedule.
#include "morph/Morph.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/TestModels.h"
#include "model/AGIM.h"
#include "model/ModelCopy.h"

namespace {

using agim::test::build_model;
using agim::test::PatchSpec;

// The blend of one value, evaluated plainly: each product rounded to double on its own (the
// volatiles keep any compiler from fusing them), then the sum, then the float store.
float reference_blend(float p, float q, double t) {
  volatile double qt = static_cast<double>(q) * t;
  volatile double up = (1.0 - t) * static_cast<double>(p);
  return static_cast<float>(qt + up);
}

// Every position and normal sample set to the same (v, v, v).
agim::test::SampleFn constant(float v) {
  return [v](int, int, int, Point& p, Point& n) {
    p = Point{};
    n = Point{};
    p.x = p.y = p.z = v;
    n.x = n.y = n.z = v;
  };
}

// Positions and normals whose value tells patch, row, column and component apart.
void tagged(int id, int r, int c, Point& p, Point& n) {
  p = Point{};
  n = Point{};
  const float base = static_cast<float>(id * 10000 + r * 100 + c);
  p.x = base;
  p.y = base + 0.25f;
  p.z = base + 0.5f;
  n.x = -base;
  n.y = -base - 0.25f;
  n.z = -base - 0.5f;
}

// Patch ids 0 .. count-1 at (level, max_level), neighbours unused by the engine.
std::vector<PatchSpec> patches(int count, int level, int max_level) {
  std::vector<PatchSpec> layout(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    layout[static_cast<std::size_t>(k)].level = level;
    layout[static_cast<std::size_t>(k)].max_level = max_level;
    for (int s = 0; s < 4; ++s) layout[static_cast<std::size_t>(k)].neighbour[s] = (k + s + 1) % count;
    layout[static_cast<std::size_t>(k)].side_orientation[0] = 1;
    layout[static_cast<std::size_t>(k)].side_orientation[3] = 1;
  }
  return layout;
}

// build_model with a runtime list of patches.
void build(AGIM& model, const std::vector<PatchSpec>& layout,
           const agim::test::SampleFn& sample = agim::test::index_grid) {
  // Build one patch at a time and move the patches in, keeping ids equal to slots.
  model = AGIM{};
  model.element_count = static_cast<int>(layout.size());
  for (std::size_t k = 0; k < layout.size(); ++k) {
    AGIM one;
    build_model(one, {layout[k]},
                [&](int, int r, int c, Point& p, Point& n) { sample(static_cast<int>(k), r, c, p, n); });
    one.elements[0].element_id = static_cast<int>(k);
    model.elements.push_back(std::move(one.elements[0]));
  }
}

// A model holding copies of `source`'s grids only (ids equal to slots): a snapshot to compare
// with later, or a copy to work on.
AGIM clone_grids(const AGIM& source) {
  agim::CopyOptions grids_only;
  grids_only.model_fields = false;
  grids_only.source_ids = false;
  grids_only.levels = false;
  return agim::Copy_Model(source, grids_only);
}

// Equality of x, y, z of every stored sample of both grids of two models: by value (a zero
// equals a negative zero), or bit for bit.
enum class Compare { value, bits };
::testing::AssertionResult same_samples(const AGIM& a, const AGIM& b, Compare how = Compare::value) {
  auto same = [how](float u, float v) {
    return how == Compare::bits ? std::bit_cast<uint32_t>(u) == std::bit_cast<uint32_t>(v) : u == v;
  };
  if (a.elements.size() != b.elements.size())
    return ::testing::AssertionFailure()
           << "patch counts " << a.elements.size() << " and " << b.elements.size();
  for (std::size_t e = 0; e < a.elements.size(); ++e) {
    const PointGrid* ga[2] = {&a.elements[e].position_grid, &a.elements[e].normal_grid};
    const PointGrid* gb[2] = {&b.elements[e].position_grid, &b.elements[e].normal_grid};
    for (int g = 0; g < 2; ++g) {
      if (ga[g]->size() != gb[g]->size())
        return ::testing::AssertionFailure() << "patch " << e << " grid " << g << " sizes differ";
      for (std::size_t i = 0; i < ga[g]->sample_count(); ++i) {
        const Point& p = ga[g]->data()[i];
        const Point& q = gb[g]->data()[i];
        if (!same(p.x, q.x) || !same(p.y, q.y) || !same(p.z, q.z))
          return ::testing::AssertionFailure()
                 << "patch " << e << (g == 0 ? " position" : " normal") << " sample " << i << ": (" << p.x
                 << ", " << p.y << ", " << p.z << ") vs (" << q.x << ", " << q.y << ", " << q.z << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs `steps` blend steps, returning how many of them ended a stage.
int run(Morph& morph, int steps) {
  int ends = 0;
  for (int k = 0; k < steps; ++k) ends += morph.calculate_pos() ? 1 : 0;
  return ends;
}

// The weights a stage blends with, in call order.
const double kStageWeights[17] = {0.0,
                                  0.05,
                                  0.1,
                                  0.15000000000000002,
                                  0.2,
                                  0.25,
                                  0.3,
                                  0.35,
                                  0.39999999999999997,
                                  0.44999999999999996,
                                  0.49999999999999994,
                                  0.5499999999999999,
                                  0.6,
                                  0.65,
                                  0.7000000000000001,
                                  0.7500000000000001,
                                  0.8000000000000002};

TEST(MorphSchedule, SeventeenCallsAStageWithAccumulatedWeights) {
  Morph morph;
  AGIM a, b;
  build(a, patches(2, 2, 2), constant(0.0f));
  build(b, patches(2, 2, 2), constant(1.0f));
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  for (int stage = 0; stage < 3; ++stage) {
    for (int call = 1; call <= 17; ++call) {
      SCOPED_TRACE("stage " + std::to_string(stage) + " call " + std::to_string(call));
      EXPECT_EQ(morph.Get_Blend_Weight(), kStageWeights[call - 1]);
      EXPECT_EQ(morph.calculate_pos(), call == 17);
    }
    EXPECT_EQ(morph.Get_Blend_Weight(), 0.0);
  }
}

TEST(MorphSchedule, ZeroWeightStepsChangeNothing) {
  Morph morph;
  AGIM a, b;
  build(a, patches(3, 3, 3), tagged);
  build(b, patches(3, 3, 3), constant(7.0f));
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  // Call 1 of the first stage.
  morph.calculate_pos();
  EXPECT_TRUE(same_samples(morph.Get_Current_AGIM(), a));
  // Calls 2 .. 17 move it; call 18 is the first of the next stage and must not.
  EXPECT_EQ(run(morph, 16), 1);
  const AGIM snapshot = clone_grids(morph.Get_Current_AGIM());
  morph.calculate_pos();
  EXPECT_TRUE(same_samples(morph.Get_Current_AGIM(), snapshot));
}

TEST(MorphSchedule, EmptyModelsStillEndAStageInSeventeenCalls) {
  Morph morph;  // never loaded
  for (int call = 1; call <= 17; ++call) EXPECT_EQ(morph.calculate_pos(), call == 17) << call;
  AGIM empty, b;
  build(b, patches(2, 1, 2), constant(1.0f));
  morph.Load_Current_AGIM(empty);
  morph.Load_Next_AGIM(b);
  EXPECT_EQ(run(morph, 17), 1);
  EXPECT_EQ(morph.Get_Current_AGIM().element_count, 0);
}

// A drawing cache keyed on the version must see every change of the current model's samples,
// and nothing that leaves them alone: loads of the next model do not count.
TEST(MorphSchedule, CurrentVersionMovesWithEveryChangeOfTheCurrentSamples) {
  Morph morph;
  AGIM model;
  agim::test::build_model(model, {agim::test::PatchSpec{2, 2, {}, {}}});
  std::uint64_t seen = morph.Current_Version();
  auto moved = [&] {
    const bool changed = morph.Current_Version() != seen;
    seen = morph.Current_Version();
    return changed;
  };
  morph.Load_Next_AGIM(model);
  EXPECT_FALSE(moved()) << "a load of the next model";
  morph.Load_Current_AGIM(model);
  EXPECT_TRUE(moved()) << "a load of the current model";
  morph.Load_Current_AGIM(model);
  EXPECT_TRUE(moved()) << "a reload in place (same layout, same arrays)";
  morph.calculate_pos();
  EXPECT_TRUE(moved()) << "a blend step";
  morph.Edit_Current_AGIM();
  EXPECT_TRUE(moved()) << "an edit (level change)";
}

TEST(MorphSchedule, LoadsMidStageKeepTheWeight) {
  Morph morph;
  AGIM a, b;
  build(a, patches(1, 2, 2), constant(0.0f));
  build(b, patches(1, 2, 2), constant(1.0f));
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  run(morph, 7);
  ASSERT_EQ(morph.Get_Blend_Weight(), 0.35);
  morph.Load_Next_AGIM(a);
  EXPECT_EQ(morph.Get_Blend_Weight(), 0.35);
  morph.Load_Current_AGIM(b);
  EXPECT_EQ(morph.Get_Blend_Weight(), 0.35);
  // The stage still ends after its remaining 10 calls.
  for (int call = 8; call <= 17; ++call) EXPECT_EQ(morph.calculate_pos(), call == 17) << call;
}

TEST(MorphBlend, ZeroTowardOneFollowsTheStage) {
  Morph morph;
  AGIM a, b;
  build(a, patches(2, 3, 3), constant(0.0f));
  build(b, patches(2, 3, 3), constant(1.0f));
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  auto value = [&] { return morph.Get_Current_AGIM().elements[1].normal_grid[4][2].z; };

  run(morph, 2);
  EXPECT_EQ(value(), 0.05f);
  run(morph, 1);
  EXPECT_EQ(value(), reference_blend(0.05f, 1.0f, 0.1));
  EXPECT_NEAR(value(), 0.145, 1e-7);
  run(morph, 14);
  EXPECT_LT(std::fabs(1.0 - value()), 4e-5);
  EXPECT_NE(value(), 1.0f);  // practically on the target, never set to it
  // Every sample of both grids moved the same way.
  for (const AGIM_element& e : morph.Get_Current_AGIM().elements)
    for (const PointGrid* g : {&e.position_grid, &e.normal_grid})
      for (std::size_t i = 0; i < g->sample_count(); ++i) {
        ASSERT_EQ(g->data()[i].x, value());
        ASSERT_EQ(g->data()[i].y, value());
        ASSERT_EQ(g->data()[i].z, value());
      }
}

TEST(MorphBlend, IdenticalModelsStayUnchanged) {
  Morph morph;
  AGIM a;
  build(a, patches(4, 3, 4), tagged);
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(a);
  run(morph, 40);
  EXPECT_TRUE(same_samples(morph.Get_Current_AGIM(), a));
}

TEST(MorphBlend, MatchesThePlainFormulaBitForBit) {
  // Values of every magnitude and sign, with zeros, subnormals and near-overflow values, over
  // several stages toward changing targets; the grids of the second case have a larger target
  // grid, so rows of different lengths are paired.
  struct Case {
    const char* name;
    int current_max_level;
    int next_max_level;
  };
  const Case cases[] = {{"same grid sizes", 4, 4}, {"larger target grid", 3, 5}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> wide(-1.0e4f, 1.0e4f);
    std::uniform_int_distribution<int> pick(0, 15);
    auto random_value = [&]() -> float {
      switch (pick(rng)) {
        case 0:
          return 0.0f;
        case 1:
          return -0.0f;
        case 2:
          return std::numeric_limits<float>::denorm_min() * static_cast<float>(pick(rng) + 1);
        case 3:
          return 3.0e38f * (wide(rng) / 1.0e4f);
        case 4:
          return 1.0e-30f * wide(rng);
        default:
          return wide(rng);
      }
    };
    auto random_samples = [&](int, int, int, Point& p, Point& n) {
      p = Point{};
      n = Point{};
      p.x = random_value();
      p.y = random_value();
      p.z = random_value();
      n.x = random_value();
      n.y = random_value();
      n.z = random_value();
    };

    AGIM start;
    build(start, patches(5, 2, tc.current_max_level), random_samples);
    Morph morph;
    morph.Load_Current_AGIM(start);
    AGIM ref = clone_grids(start);  // blended by the plain formula below

    for (int stage = 0; stage < 3; ++stage) {
      AGIM target;
      build(target, patches(5, 2, tc.next_max_level), random_samples);
      morph.Load_Next_AGIM(target);
      for (int call = 0; call < 17; ++call) {
        const double t = morph.Get_Blend_Weight();
        morph.calculate_pos();
        for (std::size_t e = 0; e < ref.elements.size(); ++e) {
          PointGrid* grids[2] = {&ref.elements[e].position_grid, &ref.elements[e].normal_grid};
          const PointGrid* targets[2] = {&target.elements[e].position_grid, &target.elements[e].normal_grid};
          for (int g = 0; g < 2; ++g)
            for (int r = 0; r < grids[g]->size(); ++r)
              for (int c = 0; c < grids[g]->size(); ++c) {
                Point& p = (*grids[g])[r][c];
                const Point& q = (*targets[g])[r][c];
                p.x = reference_blend(p.x, q.x, t);
                p.y = reference_blend(p.y, q.y, t);
                p.z = reference_blend(p.z, q.z, t);
              }
        }
        ASSERT_TRUE(same_samples(morph.Get_Current_AGIM(), ref, Compare::bits))
            << "stage " << stage << " call " << call + 1;
      }
    }
  }
}

TEST(MorphBlend, CoarsePatchesBlendEveryStoredSample) {
  // Level 2 of storage level 4: the renderer walks rows and columns 0..2, the strips every
  // fourth stored sample up to 8; both must have moved, and so has every other sample.
  Morph morph;
  AGIM a, b;
  build(a, patches(2, 2, 4), constant(0.0f));
  build(b, patches(2, 2, 4), constant(1.0f));
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  run(morph, 2);
  const AGIM& w = morph.Get_Current_AGIM();
  for (const AGIM_element& e : w.elements) {
    ASSERT_EQ(e.position_grid.size(), 9);
    for (const PointGrid* g : {&e.position_grid, &e.normal_grid})
      for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c) ASSERT_EQ((*g)[r][c].y, 0.05f) << r << "," << c;
  }
}

TEST(MorphBlend, MismatchedTargetsLeaveTheirPatchesUnchanged) {
  // Current: 3 patches at storage level 3 (5 x 5). Patches with no usable target stay put;
  // the rest blend; the schedule advances regardless.
  struct Case {
    const char* name;
    std::vector<PatchSpec> next;
    std::vector<bool> moves;  // per current patch
  };
  std::vector<PatchSpec> smaller = patches(3, 2, 3);
  smaller[1].max_level = 2;  // 3 x 3 stored, smaller than our 5 x 5
  smaller[1].level = 2;
  const Case cases[] = {
      {"fewer patches", patches(2, 2, 3), {true, true, false}},
      {"smaller stored grid", smaller, {true, false, true}},
      {"empty next model", {}, {false, false, false}},
      {"larger stored grid", patches(3, 3, 4), {true, true, true}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Morph morph;
    AGIM a, b;
    build(a, patches(3, 2, 3), tagged);
    build(b, tc.next, constant(-1.0f));
    morph.Load_Current_AGIM(a);
    morph.Load_Next_AGIM(b);
    EXPECT_EQ(run(morph, 17), 1);
    const AGIM& w = morph.Get_Current_AGIM();
    for (std::size_t e = 0; e < 3; ++e) {
      AGIM only_a, only_w;
      only_a.elements.push_back(std::move(clone_grids(a).elements[e]));
      only_w.elements.push_back(std::move(clone_grids(w).elements[e]));
      if (tc.moves[e]) {
        EXPECT_FALSE(same_samples(only_a, only_w)) << "patch " << e;
        EXPECT_NEAR(w.elements[e].position_grid[4][4].x, -1.0, 1.0);  // near the target now
      } else {
        EXPECT_TRUE(same_samples(only_a, only_w, Compare::bits)) << "patch " << e;
      }
    }
  }
}

TEST(MorphLoad, CopiesThePatchRecordsAndNothingElse) {
  AGIM source;
  std::vector<PatchSpec> layout = patches(3, 2, 3);
  layout[2].level = 3;
  build(source, layout, tagged);
  for (AGIM_element& e : source.elements) {
    e.base_level = 1;  // the copy takes base_level from level
    e.grid_size = 99;  // and recomputes grid_size
    e.has_zipper = true;
    e.side_zipper[2] = true;
    e.out_of_view = true;
    e.zipper_blocks = std::make_unique<ZipperBlockSides>();
    e.strip_vertices.resize(4);
    e.strip_vertex_count = 4;
  }
  source.vertex_buffer_ids = {1, 2, 3};

  Morph morph;
  morph.Load_Current_AGIM(source);
  morph.Load_Next_AGIM(source);
  for (const AGIM* w : {&morph.Get_Current_AGIM(), &morph.Get_Next_AGIM()}) {
    ASSERT_EQ(w->element_count, 3);
    ASSERT_EQ(w->elements.size(), 3u);
    EXPECT_TRUE(w->vertex_buffer_ids.empty());
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("patch " + std::to_string(k));
      const AGIM_element& s = source.elements[k];
      const AGIM_element& e = w->elements[k];
      EXPECT_EQ(e.element_id, static_cast<int>(k));
      EXPECT_EQ(e.level, s.level);
      EXPECT_EQ(e.base_level, s.level);
      EXPECT_EQ(e.max_level, 3);
      EXPECT_EQ(e.grid_size, s.level == 3 ? 5 : 3);
      for (int side = 0; side < 4; ++side) {
        EXPECT_EQ(e.neighbour[side], s.neighbour[side]);
        EXPECT_EQ(e.side_orientation[side], s.side_orientation[side]);
        EXPECT_FALSE(e.side_zipper[side]);
      }
      EXPECT_FALSE(e.has_zipper);
      EXPECT_FALSE(e.out_of_view);
      EXPECT_EQ(e.zipper_blocks, nullptr);
      EXPECT_TRUE(e.strip_vertices.empty());
      EXPECT_EQ(e.strip_vertex_count, 0);
      EXPECT_EQ(e.position_grid.size(), 5);
      EXPECT_NE(e.position_grid.data(), s.position_grid.data());
    }
    EXPECT_TRUE(same_samples(*w, source, Compare::bits));
  }
}

TEST(MorphLoad, SourcesAreNeverModified) {
  AGIM a, b, a_copy, b_copy;
  build(a, patches(3, 2, 3), tagged);
  build(b, patches(3, 3, 3), constant(2.0f));
  build(a_copy, patches(3, 2, 3), tagged);
  build(b_copy, patches(3, 3, 3), constant(2.0f));
  Morph morph;
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  run(morph, 30);
  EXPECT_FALSE(same_samples(morph.Get_Current_AGIM(), a));
  EXPECT_TRUE(same_samples(a, a_copy, Compare::bits));
  EXPECT_TRUE(same_samples(b, b_copy, Compare::bits));
}

TEST(MorphLoad, ReloadingFromItsOwnWorkingModel) {
  // The sequencer may hand a working model back in; the copy must be taken before the old
  // arrays are released.
  AGIM a, b;
  build(a, patches(2, 3, 3), tagged);
  build(b, patches(2, 3, 3), constant(1.0f));
  Morph morph;
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  run(morph, 5);
  const AGIM snapshot = clone_grids(morph.Get_Current_AGIM());
  morph.Load_Current_AGIM(morph.Get_Current_AGIM());
  EXPECT_TRUE(same_samples(morph.Get_Current_AGIM(), snapshot, Compare::bits));
  morph.Load_Next_AGIM(morph.Get_Current_AGIM());
  EXPECT_TRUE(same_samples(morph.Get_Next_AGIM(), snapshot, Compare::bits));
}

TEST(MorphLoad, SameLayoutLoadsReuseTheWorkingArraysAndMatchAFreshLoad) {
  // A stage change reloads a working model of the same layout: it is written in place, and
  // must come out exactly as a load into a fresh engine, zipper data of the last frame gone.
  AGIM a, b;
  std::vector<PatchSpec> layout = patches(3, 2, 3);
  layout[1].level = 3;
  build(a, layout, tagged);
  build(b, layout, constant(1.0f));
  for (AGIM_element& e : b.elements) e.base_level = 1;
  Morph morph;
  morph.Load_Current_AGIM(a);
  morph.Load_Next_AGIM(b);
  run(morph, 5);
  AGIM& w = morph.Edit_Current_AGIM();
  for (AGIM_element& e : w.elements) {
    e.has_zipper = true;
    e.side_zipper[1] = true;
    e.out_of_view = true;
    e.zipper_blocks = std::make_unique<ZipperBlockSides>();
  }
  const Point* storage = w.elements[1].position_grid.data();
  ASSERT_TRUE(morph.Load_Current_AGIM(b));
  EXPECT_EQ(w.elements[1].position_grid.data(), storage);

  Morph fresh;
  fresh.Load_Current_AGIM(b);
  const AGIM& f = fresh.Get_Current_AGIM();
  EXPECT_TRUE(same_samples(w, f, Compare::bits));
  ASSERT_EQ(w.elements.size(), f.elements.size());
  for (std::size_t k = 0; k < w.elements.size(); ++k) {
    const AGIM_element& e = w.elements[k];
    EXPECT_EQ(e.base_level, e.level);
    EXPECT_EQ(e.grid_size, f.elements[k].grid_size);
    EXPECT_EQ(e.element_id, f.elements[k].element_id);
    EXPECT_FALSE(e.has_zipper || e.side_zipper[1] || e.out_of_view || e.zipper_blocks);
  }
}

TEST(MorphLoad, BadIdsAreSkippedNotFollowed) {
  // A source whose ids break the slot rule must not send the copy outside its arrays.
  AGIM source;
  build(source, patches(3, 2, 2), tagged);
  source.elements[1].element_id = 7;
  source.elements[2].element_id = -1;
  source.element_count = 5;  // more than the patches held
  Morph morph;
  morph.Load_Current_AGIM(source);
  morph.Load_Next_AGIM(source);
  const AGIM& w = morph.Get_Current_AGIM();
  ASSERT_EQ(w.element_count, 3);
  EXPECT_EQ(w.elements[0].position_grid.size(), 3);
  EXPECT_TRUE(w.elements[1].position_grid.empty());
  EXPECT_TRUE(w.elements[2].position_grid.empty());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(w.elements[static_cast<std::size_t>(k)].element_id, k);
  // Each patch is blended once per step: patch 0 follows the single-step formula.
  AGIM target;
  build(target, patches(3, 2, 2), constant(1.0f));
  morph.Load_Next_AGIM(target);
  run(morph, 2);
  EXPECT_EQ(w.elements[0].position_grid[1][2].x, reference_blend(102.0f, 1.0f, 0.05));
  EXPECT_EQ(w.elements[0].position_grid[2][0].x, reference_blend(200.0f, 1.0f, 0.05));
  EXPECT_EQ(run(morph, 15), 1);
}

TEST(MorphLoad, ManyLoadsReleaseWhatTheyReplace) {
  // Run under LeakSanitizer this fails on any replaced array left behind; the working models
  // also keep their addresses, so references taken by a renderer stay valid.
  AGIM a, b;
  build(a, patches(8, 3, 4), tagged);
  build(b, patches(16, 2, 3), constant(1.0f));
  Morph morph;
  const AGIM* current = &morph.Get_Current_AGIM();
  const AGIM* next = &morph.Get_Next_AGIM();
  for (int k = 0; k < 3000; ++k) {
    morph.Load_Current_AGIM(k % 2 ? a : b);
    morph.Load_Next_AGIM(k % 3 ? b : a);
    morph.calculate_pos();
  }
  EXPECT_EQ(&morph.Get_Current_AGIM(), current);
  EXPECT_EQ(&morph.Get_Next_AGIM(), next);
  EXPECT_EQ(morph.Get_Current_AGIM().element_count, 8);
}

}  // namespace
