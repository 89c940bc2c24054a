// The surface as data against the drawing passes: for a model prepared at given levels (blocks,
// corner blocks, head/tail lists, strips), the surface data must name exactly the samples the
// passes send, triangle by triangle, in order and winding, with the same normals; and changing
// levels patch by patch must give what preparing the whole model anew gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "model/Level.h"
#include "render/DrawSink.h"
#include "shapes/SampleModels.h"
#include "surface/SurfaceLayout.h"

namespace agim::test {
namespace {

// Every stored sample names itself: position (patch, row, column), normal (patch + 1000, row,
// column), so a recorded vertex says which sample its position and its normal came from, and a
// normal taken from a position (or the other way round) shows.
AGIM named_cube(int per_edge, int storage_level) {
  const SampleLayout layout{per_edge, storage_level, 0};
  const CubeSphereLayout cube(layout);
  AGIM model;
  fill_layout_model(cube, layout, model, [](const LatticePoint&, const double*, Point& p, Point& n) {
    p = Point{};
    n = Point{};
  });
  for (int k = 0; k < model.element_count; ++k) {
    AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    const int n = e.position_grid.size();
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        e.position_grid[r][c] =
            Point{static_cast<float>(k), static_cast<float>(r), static_cast<float>(c), 0, 0, 0, 0, 0};
        e.normal_grid[r][c] =
            Point{static_cast<float>(k + 1000), static_cast<float>(r), static_cast<float>(c), 0, 0, 0, 0, 0};
      }
  }
  return model;
}

void set_levels(AGIM& model, const std::vector<int>& levels) {
  for (int k = 0; k < model.element_count; ++k) {
    AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    e.level = e.base_level = levels[static_cast<std::size_t>(k)];
    e.grid_size = grid_size_for_level(e.level);
  }
}

// Sample id of a decoded (patch, row, column), given the layout's bases.
std::uint32_t id_of(const SurfaceLayout& layout, double k, double r, double c) {
  const SurfaceLayout::Patch& p = layout.patch(static_cast<int>(k));
  return p.base + static_cast<std::uint32_t>(r) * static_cast<std::uint32_t>(p.stored) +
         static_cast<std::uint32_t>(c);
}

// What the passes send for patch k of `model` (prepared as the crack-free drawing prepares it),
// as sample references.
std::vector<ZipperVertex> recorded_zipper(const AGIM& model, const SurfaceLayout& layout, int k) {
  RecordingDrawSink sink;
  {
    ScopedDrawSink scoped(sink);
    model.Unique_NormalZB_Render(k);
    model.Unique_CornerZB_Render(k);
    model.Stitch_ZB_Render(k);
    model.Stitch_CornerZB_Render(k);
  }
  std::vector<ZipperVertex> out;
  double normal[3] = {-1, -1, -1};
  for (const DrawCall& call : sink.calls) {
    if (call.op == DrawCall::Normal3f) {
      normal[0] = call.a[0] - 1000, normal[1] = call.a[1], normal[2] = call.a[2];
    } else if (call.op == DrawCall::Vertex3f || call.op == DrawCall::Vertex4f) {
      out.push_back(
          {id_of(layout, call.a[0], call.a[1], call.a[2]), id_of(layout, normal[0], normal[1], normal[2])});
    }
  }
  return out;
}

// Compares the surface data with the passes and the strip builder for `model` at `levels`.
void expect_same_as_passes(AGIM model, const std::vector<int>& levels, const std::string& what) {
  SCOPED_TRACE(what);
  set_levels(model, levels);
  SurfaceLayout layout;
  layout.Reset(model);
  model.Prepare_Zipper_Data();
  model.Flag_CornerZB();
  model.Build_Strip_Buffers();
  long long zipper_triangles = 0;
  for (int k = 0; k < model.element_count; ++k) {
    const AGIM_element& e = model.elements[static_cast<std::size_t>(k)];
    const SurfaceLayout::Patch& p = layout.patch(k);
    // The strip, entry for entry.
    std::vector<std::uint32_t> strip;
    for (int v = 0; v < e.strip_vertex_count; ++v)
      strip.push_back(id_of(layout, e.strip_vertices[v].x, e.strip_vertices[v].y, e.strip_vertices[v].z));
    std::vector<std::uint32_t> named;
    if (p.strip != nullptr)
      for (const std::uint32_t local : *p.strip)
        named.push_back(p.base + (local / p.n) * p.stride * p.stored + (local % p.n) * p.stride);
    ASSERT_EQ(named, strip) << "strip of patch " << k;
    // The zipper triangles, vertex for vertex.
    const std::vector<ZipperVertex> recorded =
        e.has_zipper ? recorded_zipper(model, layout, k) : std::vector<ZipperVertex>{};
    ASSERT_EQ(p.zipper.size(), recorded.size()) << "zipper vertices of patch " << k;
    for (std::size_t v = 0; v < recorded.size(); ++v) {
      ASSERT_EQ(p.zipper[v].position, recorded[v].position) << "patch " << k << " vertex " << v;
      ASSERT_EQ(p.zipper[v].normal, recorded[v].normal) << "patch " << k << " vertex " << v;
    }
    zipper_triangles += static_cast<long long>(recorded.size() / 3);
  }
  EXPECT_EQ(layout.Zipper_Triangles(), zipper_triangles);
}

TEST(SurfaceLayout, NamesTheSamplesThePassesSendForEveryLevelSpread) {
  // The generated layouts with their own level spreads, every spread the zipper covers.
  struct Case {
    int per_edge, storage, spread;
  };
  for (const Case c :
       {Case{1, 5, 0}, Case{1, 5, 2}, Case{2, 6, 3}, Case{2, 7, 4}, Case{3, 6, 5}, Case{2, 8, 6}}) {
    const SampleLayout layout{c.per_edge, c.storage, c.spread};
    const CubeSphereLayout cube(layout);
    AGIM model = named_cube(c.per_edge, c.storage);
    std::vector<int> levels;
    for (int k = 0; k < cube.patch_count(); ++k) levels.push_back(cube.level(k));
    expect_same_as_passes(std::move(model), levels,
                          "k " + std::to_string(c.per_edge) + " storage " + std::to_string(c.storage) +
                              " spread " + std::to_string(c.spread));
  }
}

TEST(SurfaceLayout, NamesTheSamplesThePassesSendAtEveryCornerOfLevelDifferencesOneToFour) {
  // One cube patch at level 2 (two blocks a side) with its four neighbours finer by every pair
  // of differences: each corner pairs two zipper sides of differences a and b.
  const AGIM base = named_cube(1, 7);
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b) {
      std::vector<int> levels(6, 2);
      const std::array<int, 4> across = {base.elements[0].neighbour[0], base.elements[0].neighbour[1],
                                         base.elements[0].neighbour[2], base.elements[0].neighbour[3]};
      levels[static_cast<std::size_t>(across[0])] = 2 + a;
      levels[static_cast<std::size_t>(across[1])] = 2 + b;
      levels[static_cast<std::size_t>(across[2])] = 2 + a;
      levels[static_cast<std::size_t>(across[3])] = 2 + b;
      AGIM model = named_cube(1, 7);
      expect_same_as_passes(std::move(model), levels,
                            "differences " + std::to_string(a) + ", " + std::to_string(b));
    }
}

TEST(SurfaceLayout, NamesTheSamplesThePassesSendForRandomLevelsAndDirectionCodes) {
  std::mt19937 random(20261213);
  for (int round = 0; round < 12; ++round) {
    AGIM model = named_cube(2, 6);
    std::vector<int> levels;
    for (int k = 0; k < model.element_count; ++k)
      levels.push_back(std::uniform_int_distribution<int>(1, 6)(random));
    // Some patches walk their sides another way: they get no corner blocks, and their blocks
    // run from the other end of a side.
    if (round % 3 == 2)
      for (int k = 0; k < model.element_count; k += 3)
        for (int s = 0; s < 4; ++s)
          model.elements[static_cast<std::size_t>(k)].side_orientation[s] = (k + s) % 3;
    expect_same_as_passes(std::move(model), levels, "round " + std::to_string(round));
  }
}

// The data of two layouts for the same levels agree patch by patch.
void expect_same_data(const SurfaceLayout& a, const SurfaceLayout& b) {
  ASSERT_EQ(a.Patch_Count(), b.Patch_Count());
  for (int k = 0; k < a.Patch_Count(); ++k) {
    const SurfaceLayout::Patch& p = a.patch(k);
    const SurfaceLayout::Patch& q = b.patch(k);
    ASSERT_EQ(p.level, q.level) << k;
    ASSERT_EQ(p.n, q.n) << k;
    ASSERT_EQ(p.finer, q.finer) << k;
    ASSERT_EQ(p.strip == nullptr, q.strip == nullptr) << k;
    if (p.strip) {
      ASSERT_EQ(*p.strip, *q.strip) << k;
    }
    ASSERT_EQ(p.zipper.size(), q.zipper.size()) << k;
    for (std::size_t v = 0; v < p.zipper.size(); ++v) {
      ASSERT_EQ(p.zipper[v].position, q.zipper[v].position) << k << " " << v;
      ASSERT_EQ(p.zipper[v].normal, q.zipper[v].normal) << k << " " << v;
    }
  }
  EXPECT_EQ(a.Strip_Triangles(), b.Strip_Triangles());
  EXPECT_EQ(a.Zipper_Triangles(), b.Zipper_Triangles());
  EXPECT_EQ(a.Quad_Count(), b.Quad_Count());
}

TEST(SurfaceLayout, ChangingSomeLevelsGivesWhatPreparingAnewGives) {
  std::mt19937 random(7);
  AGIM model = named_cube(3, 7);
  const int count = model.element_count;
  SurfaceLayout incremental;
  incremental.Reset(model);
  std::vector<int> levels(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k)
    levels[static_cast<std::size_t>(k)] = model.elements[static_cast<std::size_t>(k)].level;
  for (int step = 0; step < 60; ++step) {
    // A few patches move by a few levels, as a camera move does; now and then many at once.
    const int moves = step % 10 == 9 ? count : std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < moves; ++i) {
      const int k = std::uniform_int_distribution<int>(0, count - 1)(random);
      int& level = levels[static_cast<std::size_t>(k)];
      level = std::clamp(level + std::uniform_int_distribution<int>(-3, 3)(random), 1, 7);
    }
    const int prepared = incremental.Set_Levels(levels.data());
    EXPECT_LE(prepared, count);
    set_levels(model, levels);
    SurfaceLayout whole;
    whole.Reset(model);
    SCOPED_TRACE("step " + std::to_string(step));
    expect_same_data(incremental, whole);
    EXPECT_TRUE(incremental.Same_Levels(model));
  }
}

TEST(SurfaceLayout, ReprepareOnlyTheChangedPatchAndItsNeighbours) {
  AGIM model = named_cube(2, 6);
  SurfaceLayout layout;
  layout.Reset(model);
  std::vector<int> levels = layout.Levels();
  const std::uint64_t before = layout.Revision();
  EXPECT_EQ(layout.Set_Levels(levels.data()), 0);
  EXPECT_EQ(layout.Revision(), before);
  levels[5] = levels[5] == 6 ? 5 : levels[5] + 1;
  std::vector<std::uint64_t> revisions;
  for (int k = 0; k < layout.Patch_Count(); ++k) revisions.push_back(layout.patch(k).revision);
  EXPECT_EQ(layout.Set_Levels(levels.data()), 5);
  EXPECT_NE(layout.Revision(), before);
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    const AGIM_element& e = model.elements[5];
    const bool touched =
        k == 5 || k == e.neighbour[0] || k == e.neighbour[1] || k == e.neighbour[2] || k == e.neighbour[3];
    EXPECT_EQ(layout.patch(k).revision != revisions[static_cast<std::size_t>(k)], touched) << k;
  }
}

TEST(SurfaceLayout, PatchesThatCannotBeDrawnHaveNoData) {
  AGIM model = named_cube(1, 4);
  model.elements[2].level = 5;  // above its storage level
  model.elements[3].level = 0;
  model.elements[4].normal_grid.resize(3);  // grids that disagree
  SurfaceLayout layout;
  layout.Reset(model);
  for (const int k : {2, 3, 4}) {
    EXPECT_EQ(layout.patch(k).n, 0) << k;
    EXPECT_EQ(layout.patch(k).strip, nullptr) << k;
    EXPECT_TRUE(layout.patch(k).zipper.empty()) << k;
  }
  EXPECT_GT(layout.patch(0).n, 0);
}

}  // namespace
}  // namespace agim::test
