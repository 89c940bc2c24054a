// The one model copy and its options, and the finer-side test the strip builder and the
// zipper detection share.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/ModelCompare.h"
#include "common/TestModels.h"
#include "model/AGIM.h"
#include "model/ModelCopy.h"
#include "model/PatchSides.h"

namespace agim::test {
namespace {

// Three patches in a row (0 | 1 | 2), levels 2, 3, 1, stored at level 3; every sample carries
// its row and column in the index fields and a non-zero nx, so a copy of x, y, z alone shows.
// Patch 1 has stale zipper data and strips a copy must not carry.
AGIM three_patches() {
  AGIM m;
  build_model(m,
              {{2, 3, {0, 1, 0, 0}, {1, 0, 0, 1}},
               {3, 3, {0, 2, 0, 0}, {0, 1, 1, 0}},
               {1, 3, {0, 0, 0, 1}, {0, 0, 0, 0}}},
              [](int id, int r, int c, Point& p, Point& n) {
                p = Point{
                    static_cast<float>(id), static_cast<float>(r), static_cast<float>(c), 7.0f, 0, 0, r, c};
                n = Point{0.0f, 0.0f, 1.0f, 7.0f, 0, 0, r, c};
              });
  m.elements[0].base_level = 3;
  m.elements[1].has_zipper = true;
  m.elements[1].zipper_blocks = std::make_unique<ZipperBlockSides>();
  m.elements[1].strip_vertices.resize(4);
  m.elements[1].strip_vertex_count = 4;
  m.vertex_buffer_ids = {1, 2, 3};
  return m;
}

bool same_bytes(const PointGrid& a, const PointGrid& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.sample_count() * sizeof(Point)) == 0;
}

TEST(ModelCopy, DefaultCopiesPatchesAndModelFieldsButNoDerivedData) {
  const AGIM m = three_patches();
  const AGIM c = Copy_Model(m);
  EXPECT_EQ(c.element_count, 3);
  EXPECT_EQ(c.focus_max_x, m.focus_max_x);
  EXPECT_EQ(c.lod_reference, m.lod_reference);
  EXPECT_TRUE(c.vertex_buffer_ids.empty());
  expect_same_model(m, c);
  for (std::size_t k = 0; k < c.elements.size(); ++k) {
    const AGIM_element& b = c.elements[k];
    // Whole samples: the index fields and nx come along too.
    EXPECT_TRUE(same_bytes(b.position_grid, m.elements[k].position_grid));
    EXPECT_FALSE(b.has_zipper);
    EXPECT_FALSE(b.zipper_blocks);
    EXPECT_EQ(b.strip_vertex_count, 0);
    EXPECT_TRUE(b.strip_vertices.empty());
  }
}

TEST(ModelCopy, WorkingCopyPlacesById) {
  AGIM m = three_patches();
  m.elements[2].element_id = 9;  // names no slot: left out, its slot cleared
  m.element_count = 5;           // more than the patches present
  CopyOptions o;
  o.placement = CopyOptions::Placement::ById;
  o.model_fields = false;
  o.fresh_levels = true;
  o.xyz_only = true;
  const AGIM c = Copy_Model(m, o);
  EXPECT_EQ(c.element_count, 3);
  EXPECT_EQ(c.lod_reference, AGIM{}.lod_reference);
  ASSERT_EQ(c.elements.size(), 3u);
  // base_level restarts at level, grid_size follows level.
  EXPECT_EQ(c.elements[0].base_level, 2);
  EXPECT_EQ(c.elements[0].grid_size, 3);
  // x, y, z only: the other sample fields are zero.
  const Point& p = c.elements[1].position_grid[4][2];
  EXPECT_EQ(p.x, 1.0f);
  EXPECT_EQ(p.y, 4.0f);
  EXPECT_EQ(p.z, 2.0f);
  EXPECT_EQ(p.nx, 0.0f);
  EXPECT_EQ(p.row, 0);
  EXPECT_EQ(p.column, 0);
  EXPECT_EQ(c.elements[2].element_id, 2);
  EXPECT_EQ(c.elements[2].position_grid.size(), 0);
}

TEST(ModelCopy, GridsOnlyNumbersPatchesBySlot) {
  AGIM m = three_patches();
  m.elements[1].element_id = 2;
  CopyOptions o;
  o.model_fields = false;
  o.source_ids = false;
  o.levels = false;
  const AGIM c = Copy_Model(m, o);
  ASSERT_EQ(c.elements.size(), 3u);
  EXPECT_EQ(c.elements[1].element_id, 1);
  EXPECT_EQ(c.elements[1].level, AGIM_element{}.level);
  EXPECT_EQ(c.elements[1].neighbour[1], AGIM_element{}.neighbour[1]);
  EXPECT_TRUE(same_bytes(c.elements[1].position_grid, m.elements[1].position_grid));
}

TEST(ModelCopy, IntoSameLayoutMatchesFreshCopyAndRefusesOtherLayouts) {
  CopyOptions working;
  working.placement = CopyOptions::Placement::ById;
  working.model_fields = false;
  working.fresh_levels = true;
  working.xyz_only = true;
  for (const CopyOptions& o : {CopyOptions{}, working}) {
    const AGIM m = three_patches();
    // A target of the same layout with different samples and stale zipper data.
    AGIM target = Copy_Model(m, o);
    for (AGIM_element& e : target.elements) {
      e.position_grid[0][0].x = 99.0f;
      e.has_zipper = true;
      e.side_zipper[2] = true;
      e.out_of_view = true;
      e.zipper_blocks = std::make_unique<ZipperBlockSides>();
    }
    const Point* storage = target.elements[1].position_grid.data();
    ASSERT_TRUE(Copy_Model_Into(m, target, o));
    EXPECT_EQ(target.elements[1].position_grid.data(), storage);  // written in place
    const AGIM fresh = Copy_Model(m, o);
    expect_same_model(fresh, target);
    for (std::size_t k = 0; k < fresh.elements.size(); ++k) {
      const AGIM_element& e = target.elements[k];
      EXPECT_TRUE(same_bytes(e.position_grid, fresh.elements[k].position_grid));
      EXPECT_TRUE(same_bytes(e.normal_grid, fresh.elements[k].normal_grid));
      EXPECT_EQ(e.base_level, fresh.elements[k].base_level);
      EXPECT_EQ(e.grid_size, fresh.elements[k].grid_size);
      EXPECT_FALSE(e.has_zipper || e.side_zipper[2] || e.out_of_view || e.zipper_blocks);
    }

    // Another grid size, another patch count, or (ById) a patch out of its slot: refused, untouched.
    AGIM other = Copy_Model(m, o);
    other.elements[2].position_grid.resize(3);
    other.elements[2].position_grid[0][0].x = 42.0f;
    EXPECT_FALSE(Copy_Model_Into(m, other, o));
    EXPECT_EQ(other.elements[2].position_grid[0][0].x, 42.0f);
    AGIM fewer = Copy_Model(m, o);
    fewer.element_count = 2;
    fewer.elements.pop_back();
    EXPECT_FALSE(Copy_Model_Into(m, fewer, o));
  }
  AGIM moved = three_patches();
  moved.elements[1].element_id = 2;
  AGIM target = Copy_Model(three_patches(), working);
  EXPECT_FALSE(Copy_Model_Into(moved, target, working));
}

TEST(PatchSides, FinerNeighbourAcrossEachSide) {
  AGIM m = three_patches();  // levels 2, 3, 1; patch 0 -> 1 across side 1, 1 -> 2, 2 -> 0 across side 3
  struct Row {
    int patch, side, neighbour;
    bool finer;
  } rows[] = {
      {0, 1, 1, true},    // 2 < 3
      {1, 1, 2, false},   // 3 > 1
      {2, 3, 1, true},    // 1 < 3
      {1, 0, 0, false},   // 3 > 2
      {0, 1, -1, false},  // no such patch
      {0, 1, 3, false},   // past the count
  };
  for (const Row& r : rows) {
    m.elements[static_cast<std::size_t>(r.patch)].neighbour[r.side] = r.neighbour;
    EXPECT_EQ(Side_Borders_Finer(m, m.elements[static_cast<std::size_t>(r.patch)], r.side), r.finer)
        << "patch " << r.patch << " side " << r.side << " neighbour " << r.neighbour;
  }
  EXPECT_FALSE(Side_Borders_Finer(m, m.elements[0], 4));
  EXPECT_FALSE(Side_Borders_Finer(m, m.elements[0], -1));
  // A count larger than the patch vector does not let an id past the vector through.
  m.element_count = 10;
  m.elements[0].neighbour[1] = 5;
  EXPECT_FALSE(Side_Borders_Finer(m, m.elements[0], 1));
}

}  // namespace
}  // namespace agim::test
