// Bringing a model to another patch layout: the layout it already has changes nothing, samples
// both layouts share keep their values, surfaces stay where they were, neighbouring patches
// agree on their borders, levels keep the source's detail, and unrelated layouts are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/ModelCompare.h"
#include "common/SampleCatalogue.h"
#include "common/TestModels.h"
#include "model/CubeSphereLayout.h"
#include "model/LayoutResample.h"
#include "model/Level.h"
#include "shapes/SampleModels.h"

namespace {

using agim::CubeSphereLayout;
using agim::LayoutMatch;
using agim::SampleLayout;
using agim::SampleShape;
using agim::test::PatchSpec;
using agim::test::sample_model;

// Two patches glued along all four sides (the smallest closed layout that is not a cube).
AGIM two_patches(int max_level, const agim::test::SampleFn& sample = agim::test::indexed) {
  AGIM m;
  agim::test::build_model(m,
                          {PatchSpec{max_level, max_level, {1, 1, 1, 1}, {1, 0, 0, 1}},
                           PatchSpec{1, max_level, {0, 0, 0, 0}, {1, 0, 0, 1}}},
                          sample);
  return m;
}

// `model`'s layout with every patch stored at `level`.
agim::ModelLayout at_storage_level(const AGIM& model, int level) {
  agim::ModelLayout layout = agim::Layout_Of(model);
  for (auto& p : layout.patches) p.max_level = level;
  return layout;
}

// `shape` on the cube-sphere `layout` with patch id stored at level storage_level - id % 3, as
// a converted mesh stores each patch at its own level on the finest level's lattice.
AGIM stored_unevenly(SampleShape shape, const SampleLayout& layout) {
  const CubeSphereLayout cube(layout);
  std::vector<int> levels(static_cast<std::size_t>(cube.patch_count()));
  for (int id = 0; id < cube.patch_count(); ++id)
    levels[static_cast<std::size_t>(id)] = layout.storage_level - id % 3;
  AGIM m;
  agim::fill_layout_model(
      cube, layout, m,
      [shape](const agim::LatticePoint&, const double d[3], Point& p, Point& n) {
        double pos[3], nor[3];
        agim::sample_shape_point(shape, d, pos, nor);
        p = Point{}, n = Point{};
        p.x = static_cast<float>(pos[0]), p.y = static_cast<float>(pos[1]), p.z = static_cast<float>(pos[2]);
        n.x = static_cast<float>(nor[0]), n.y = static_cast<float>(nor[1]), n.z = static_cast<float>(nor[2]);
      },
      &levels);
  return m;
}

double distance(const Point& a, const double c[3]) { return std::hypot(a.x - c[0], a.y - c[1], a.z - c[2]); }

TEST(LayoutResample, AModelBroughtToItsOwnLayoutIsUnchangedBitForBit) {
  struct Case {
    const char* name;
    AGIM model;
  };
  Case cases[] = {{"cube-sphere, mixed levels", agim::test::mixed_levels(SampleShape::BumpySphere)},
                  {"cube-sphere, 96 patches", sample_model(SampleShape::Twisted, SampleLayout{4, 4, 2})},
                  {"two patches", two_patches(3)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    AGIM out;
    ASSERT_EQ(agim::Resample_To_Layout(c.model, agim::Layout_Of(c.model), out), LayoutMatch::Same);
    agim::test::expect_same_model(out, c.model);
    EXPECT_EQ(out.focus_max_x, c.model.focus_max_x);
    EXPECT_EQ(out.lod_reference, c.model.lod_reference);
  }
}

// Every target sample whose place is a sample of the source keeps that sample's values bit for
// bit; every other one lies on the sphere within the sag of the source's coarsest cell chord,
// and its normal is unit length.
TEST(LayoutResample, SharedSamplesKeepTheirValuesAndASphereStaysOnItsSphere) {
  struct Case {
    SampleLayout from, to;
    LayoutMatch match;
  };
  const Case cases[] = {
      {{2, 5, 3}, {2, 7, 3}, LayoutMatch::CubeSphere},  // finer storage, same patches
      {{2, 7, 3}, {2, 5, 3}, LayoutMatch::CubeSphere},  // coarser storage
      {{2, 5, 3}, {4, 6, 3}, LayoutMatch::CubeSphere},  // more patches, finer
      {{8, 6, 3}, {2, 5, 3}, LayoutMatch::CubeSphere},  // fewer patches, coarser
      {{3, 5, 1}, {2, 5, 1}, LayoutMatch::CubeSphere},  // bands that do not nest
      {{2, 4, 1}, {3, 6, 1}, LayoutMatch::CubeSphere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("k " + std::to_string(c.from.patches_per_edge) + " level " +
                 std::to_string(c.from.storage_level) + " to k " + std::to_string(c.to.patches_per_edge) +
                 " level " + std::to_string(c.to.storage_level));
    const AGIM source = sample_model(SampleShape::Sphere, c.from);
    const AGIM exact = sample_model(SampleShape::Sphere, c.to);  // the sphere sampled on the target
    AGIM out;
    ASSERT_EQ(agim::Resample_To_Layout(source, agim::Layout_Of(exact), out), c.match);
    ASSERT_EQ(out.element_count, exact.element_count);
    ASSERT_TRUE(agim::Has_Layout(out, agim::Layout_Of(exact)));
    // A source cell spans at most this angle (equal-angle cube faces): its chord sags by
    // 1 - cos(half of it) below the unit sphere.
    const double cell =
        (M_PI / 2) / (c.from.patches_per_edge * (agim::grid_size_for_level(c.from.storage_level) - 1));
    const double sag = 1.0 - std::cos(cell * std::sqrt(2.0) / 2);
    const CubeSphereLayout target(c.to);
    const long long ks = static_cast<long long>(c.from.patches_per_edge) *
                         (agim::grid_size_for_level(c.from.storage_level) - 1);
    const long long kt = target.lattice_extent();
    int shared = 0, between = 0;
    for (int id = 0; id < out.element_count; ++id) {
      const AGIM_element& e = out.elements[static_cast<std::size_t>(id)];
      const AGIM_element& x = exact.elements[static_cast<std::size_t>(id)];
      for (int r = 0; r < e.position_grid.size(); ++r)
        for (int col = 0; col < e.position_grid.size(); ++col) {
          const agim::LatticePoint lp = target.lattice_point(id, r, col);
          const bool on_source =
              (lp.v[0] * ks) % kt == 0 && (lp.v[1] * ks) % kt == 0 && (lp.v[2] * ks) % kt == 0;
          const Point& p = e.position_grid[r][col];
          const Point& n = e.normal_grid[r][col];
          if (on_source) {
            ++shared;
            ASSERT_TRUE(agim::test::same_bits(p, x.position_grid[r][col])) << id << " " << r << " " << col;
            ASSERT_TRUE(agim::test::same_bits(n, x.normal_grid[r][col])) << id << " " << r << " " << col;
          } else {
            ++between;
            const double d = distance(p, agim::kSampleCentre);
            ASSERT_LE(d, 1.0 + 1e-6) << id << " " << r << " " << col;
            ASSERT_GE(d, 1.0 - sag - 1e-6) << id << " " << r << " " << col;
            ASSERT_NEAR(std::hypot(n.x, n.y, n.z), 1.0, 1e-6);
          }
        }
    }
    EXPECT_GT(shared, 0);
    if (c.from.storage_level < c.to.storage_level) {
      EXPECT_GT(between, 0);
    }
  }
}

TEST(LayoutResample, APlaneResampledToOtherStorageLevelsStaysOnItsPlane) {
  // z = 0.25 x - 0.5 y + 3 over both patches, the normal that of the plane.
  const double len = std::sqrt(0.25 * 0.25 + 0.5 * 0.5 + 1.0);
  const AGIM plane = two_patches(5, [len](int id, int r, int c, Point& p, Point& n) {
    p = Point{};
    n = Point{};
    p.x = static_cast<float>(r * 0.1 + id);
    p.y = static_cast<float>(c * 0.07);
    p.z = static_cast<float>(0.25 * p.x - 0.5 * p.y + 3.0);
    n.x = static_cast<float>(-0.25 / len);
    n.y = static_cast<float>(0.5 / len);
    n.z = static_cast<float>(1.0 / len);
  });
  for (int level : {2, 4, 6, 8}) {
    SCOPED_TRACE("level " + std::to_string(level));
    AGIM out;
    ASSERT_EQ(agim::Resample_To_Layout(plane, at_storage_level(plane, level), out), LayoutMatch::Storage);
    for (const AGIM_element& e : out.elements) {
      ASSERT_EQ(e.position_grid.size(), agim::grid_size_for_level(level));
      for (std::size_t i = 0; i < e.position_grid.sample_count(); ++i) {
        const Point& p = e.position_grid.data()[i];
        const Point& n = e.normal_grid.data()[i];
        ASSERT_NEAR(p.z, 0.25 * p.x - 0.5 * p.y + 3.0, 2e-6);
        ASSERT_NEAR(n.x, -0.25 / len, 1e-6);
        ASSERT_NEAR(n.y, 0.5 / len, 1e-6);
        ASSERT_NEAR(n.z, 1.0 / len, 1e-6);
      }
      // The corners are shared by every storage level.
      const int last = e.position_grid.size() - 1;
      const AGIM_element& s = plane.elements[static_cast<std::size_t>(e.element_id)];
      const int slast = s.position_grid.size() - 1;
      EXPECT_TRUE(agim::test::same_bits(e.position_grid[last][0], s.position_grid[slast][0]));
      EXPECT_TRUE(agim::test::same_bits(e.position_grid[0][last], s.position_grid[0][slast]));
    }
  }
}

// Every lattice point named by several patches of the resampled model has the same values in
// each, so the patches meet without a crack.
TEST(LayoutResample, NeighbouringPatchesGetTheSameBorderSamples) {
  const std::pair<SampleLayout, SampleLayout> cases[] = {
      {{2, 5, 3}, {2, 7, 3}},
      {{2, 5, 3}, {3, 6, 3}},
      {{3, 6, 2}, {2, 5, 3}},
      {{8, 5, 2}, {2, 6, 3}},
      {{2, 5, 3}, {3, 5, 3}},
      {{2, 4, 3}, {5, 5, 3}},
      {{3, 4, 3}, {5, 5, 3}},
      {{5, 3, 1}, {3, 5, 3}},
      {{2, 3, 1}, {7, 4, 3}},
      // Source patches stored at three different levels (a spread of 9 marks them here).
      {{3, 6, 9}, {2, 5, 3}},
      {{2, 6, 9}, {2, 6, 3}},
      {{2, 6, 9}, {3, 4, 3}}};
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE("k " + std::to_string(from.patches_per_edge) + " to k " +
                 std::to_string(to.patches_per_edge));
    const AGIM source = from.level_spread == 9 ? stored_unevenly(SampleShape::BumpySphere, from)
                                               : sample_model(SampleShape::BumpySphere, from);
    const AGIM shape = sample_model(SampleShape::Sphere, to);
    AGIM out;
    ASSERT_NE(agim::Resample_To_Layout(source, agim::Layout_Of(shape), out), LayoutMatch::Unrelated);
    const CubeSphereLayout cube(to);
    std::map<std::vector<int>, std::pair<Point, Point>> seen;
    int checked = 0;
    for (int id = 0; id < out.element_count; ++id) {
      const AGIM_element& e = out.elements[static_cast<std::size_t>(id)];
      const int n = e.position_grid.size();
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          if (r != 0 && r != n - 1 && c != 0 && c != n - 1) continue;
          const agim::LatticePoint lp = cube.lattice_point(id, r, c);
          const std::vector<int> key{lp.v[0], lp.v[1], lp.v[2]};
          const auto [it, fresh] =
              seen.emplace(key, std::make_pair(e.position_grid[r][c], e.normal_grid[r][c]));
          if (fresh) continue;
          ++checked;
          EXPECT_TRUE(agim::test::same_bits(it->second.first, e.position_grid[r][c]))
              << id << " " << r << " " << c;
          EXPECT_TRUE(agim::test::same_bits(it->second.second, e.normal_grid[r][c]))
              << id << " " << r << " " << c;
        }
    }
    EXPECT_GT(checked, 0);
  }
}

TEST(LayoutResample, LevelsKeepTheSourceDetailWithinTheSideGap) {
  // Same patches: each level is the source's, at most the new storage level.
  const AGIM mixed = agim::test::mixed_levels();
  AGIM coarse;
  ASSERT_EQ(agim::Resample_To_Layout(mixed, at_storage_level(mixed, 3), coarse), LayoutMatch::CubeSphere);
  for (std::size_t k = 0; k < mixed.elements.size(); ++k) {
    const AGIM_element& e = coarse.elements[k];
    EXPECT_EQ(e.level, std::min(mixed.elements[k].level, 3));
    EXPECT_EQ(e.base_level, e.level);
    EXPECT_EQ(e.grid_size, agim::grid_size_for_level(e.level));
  }

  // Fewer patches: a patch as fine as the finest of the source patches it covers (four times
  // the patches a side: two levels more, up to the storage level).
  SampleLayout fine_layout{8, 5, 3};
  const AGIM fine = sample_model(SampleShape::Ellipsoid, fine_layout);
  const AGIM target = sample_model(SampleShape::Sphere, SampleLayout{2, 7, 0});
  AGIM out;
  ASSERT_EQ(agim::Resample_To_Layout(fine, agim::Layout_Of(target), out), LayoutMatch::CubeSphere);
  const CubeSphereLayout big(fine_layout);
  for (int id = 0; id < out.element_count; ++id) {
    const int face = id / 4, i = (id / 2) % 2, j = id % 2;
    int finest = 1;
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        finest = std::max(finest, big.level(face * 64 + (4 * i + a) * 8 + 4 * j + b));
    const AGIM_element& e = out.elements[static_cast<std::size_t>(id)];
    EXPECT_GE(e.level, std::min(finest + 2, 7)) << id;
    EXPECT_LE(e.level, 7);
    for (int s = 0; s < 4; ++s)
      EXPECT_LE(std::abs(out.elements[static_cast<std::size_t>(e.neighbour[s])].level - e.level),
                agim::kMaxSideLevelGap);
  }
}

TEST(LayoutResample, LayoutsAreMatchedOnlyWhereTheirPatchesCorrespond) {
  const AGIM cube = agim::test::mixed_levels();
  const AGIM pair = two_patches(5);
  AGIM swapped = agim::test::mixed_levels();
  std::swap(swapped.elements[0].neighbour[0], swapped.elements[0].neighbour[1]);
  AGIM recoded = two_patches(5);
  recoded.elements[1].side_orientation[2] = 1;
  AGIM finer = two_patches(6);
  const AGIM other_cube = sample_model(SampleShape::Sphere, SampleLayout{3, 4, 0});
  const AGIM empty;

  struct Case {
    const char* name;
    const AGIM& model;
    const AGIM& layout_of;
    LayoutMatch match;
  };
  const Case cases[] = {
      {"the same", cube, cube, LayoutMatch::Same},
      {"other storage levels", finer, pair, LayoutMatch::Storage},
      {"other cube-sphere", other_cube, cube, LayoutMatch::CubeSphere},
      {"other patch count", pair, cube, LayoutMatch::Unrelated},
      {"neighbours swapped", swapped, cube, LayoutMatch::Unrelated},
      {"to a graph that is not a cube", swapped, other_cube, LayoutMatch::Unrelated},
      {"direction codes differ", recoded, pair, LayoutMatch::Unrelated},
      {"no patches", empty, cube, LayoutMatch::Unrelated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AGIM out = two_patches(2);
    const agim::ModelLayout layout = agim::Layout_Of(c.layout_of);
    EXPECT_EQ(agim::Match_Layout(c.model, layout), c.match);
    EXPECT_EQ(agim::Resample_To_Layout(c.model, layout, out), c.match);
    if (c.match == LayoutMatch::Unrelated) {
      agim::test::expect_same_model(out, two_patches(2));  // left as it was
    } else {
      EXPECT_TRUE(agim::Has_Layout(out, layout));
      EXPECT_TRUE(agim::Same_Layout(out, c.layout_of));
    }
  }
  EXPECT_EQ(agim::Cube_Sphere_Patches_Per_Edge(cube), 2);
  EXPECT_EQ(agim::Cube_Sphere_Patches_Per_Edge(sample_model(SampleShape::Sphere, SampleLayout{5, 2, 0})), 5);
  EXPECT_EQ(agim::Cube_Sphere_Patches_Per_Edge(swapped), 0);
  EXPECT_EQ(agim::Cube_Sphere_Patches_Per_Edge(pair), 0);
  EXPECT_EQ(agim::Describe_Layout(cube), "24 patches at level 5");
  EXPECT_EQ(agim::Describe_Layout(pair), "2 patches at level 5");
  AGIM uneven = two_patches(5);
  uneven.elements[1].max_level = 3;
  EXPECT_EQ(agim::Describe_Layout(uneven), "2 patches at levels 3 to 5");
}

}  // namespace
