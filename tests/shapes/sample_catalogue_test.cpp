// The test catalogue's models have the properties their names promise, on every shape: closed
// cube spheres with shared borders and the stated level gaps between neighbours, and flat
// index-grid patches whose positions name their grid indices and patch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include "common/SampleCatalogue.h"
#include "common/TestModels.h"
#include "model/AGIM.h"
#include "model/Level.h"
#include "sample_models_checks.h"
#include "shapes/SampleModels.h"

namespace agim::test {
namespace {

// Every level gap between neighbouring patches.
std::set<int> neighbour_gaps(const AGIM& m) {
  // Sorts every side's level gap into a set, so each gap counts once however many patches show it,
  // and a pair of neighbours seen from both sides adds nothing new. It indexes `elements` by
  // `neighbour[s]` unchecked, so every neighbour must already be a valid patch id.
  std::set<int> gaps;
  for (const AGIM_element& e : m.elements)
    for (int s = 0; s < 4; ++s)
      gaps.insert(std::abs(e.level - m.elements[static_cast<std::size_t>(e.neighbour[s])].level));
  return gaps;
}

TEST(SampleCatalogue, NamedModelsHaveTheLevelsTheirNamesSay) {
  // Entry k of the catalogue must show exactly the gaps in want[k]: none (all equal), at most one
  // level, or every gap up to three; the size check ties the catalogue to these three entries in
  // this order.
  const std::set<int> want[] = {{0}, {0, 1}, {0, 1, 2, 3}};
  ASSERT_EQ(sample_catalogue().size(), std::size(want));
  for (std::size_t k = 0; k < std::size(want); ++k)
    for (SampleShape shape : kAllSampleShapes) {
      const CatalogueEntry& entry = sample_catalogue()[k];
      SCOPED_TRACE(std::string(entry.name) + " / " + sample_shape_name(shape));
      const AGIM m = sample_model(shape, entry.layout);
      // 24 patches is 6·k·k with k = 2 patches per face edge, the same for every catalogue layout
      // and shape.
      ASSERT_EQ(m.element_count, 24);
      expect_closed_with_shared_borders(m);
      EXPECT_EQ(neighbour_gaps(m), want[k]);
    }
  // The named makers give the catalogue's layouts.
  expect_same_model(uniform_levels(SampleShape::Twisted), sample_model(SampleShape::Twisted, kUniformLevels));
  // Called with no shape, `one_level_apart` must build the Sphere shape, the one it is compared
  // with here.
  expect_same_model(one_level_apart(), sample_model(SampleShape::Sphere, kOneLevelApart));
  expect_same_model(mixed_levels(SampleShape::Ellipsoid), sample_model(SampleShape::Ellipsoid, kMixedLevels));
}

TEST(SampleCatalogue, PreparedModelsZipOnlyWhereLevelsDiffer) {
  AGIM uniform = uniform_levels();
  prepare(uniform);
  // With all levels equal, preparing must add no zipper to any patch.
  for (const AGIM_element& e : uniform.elements) EXPECT_FALSE(e.has_zipper) << "patch " << e.element_id;

  AGIM one_apart = one_level_apart(SampleShape::BumpySphere);
  prepare(one_apart);
  int zipper_sides = 0;
  for (const AGIM_element& e : one_apart.elements)
    for (int s = 0; s < 4; ++s) {
      // Only sides flagged as zipped are checked; each of their blocks must bridge exactly one
      // level, the only gap this layout has.
      if (!e.side_zipper[s]) continue;
      ++zipper_sides;
      for (const AGIM_Zipper_Block& zb : (*e.zipper_blocks)[s]) EXPECT_EQ(zb.level_diff, 1);
    }
  // Without this check a model with no zippers at all would pass the loop above unnoticed.
  EXPECT_GT(zipper_sides, 0);
}

TEST(SampleCatalogue, FlatPatchesNameTheirIndicesAndPatch) {
  // Both specs give 3 as their second value, and both grids come out grid_size_for_level(3) wide,
  // while `grid_size` follows each patch's own level.
  const AGIM m = flat_patches({PatchSpec{2, 3, {1, 1, 1, 1}}, PatchSpec{3, 3, {0, 0, 0, 0}}});
  ASSERT_EQ(m.element_count, 2);
  for (int id = 0; id < 2; ++id) {
    const AGIM_element& e = m.elements[static_cast<std::size_t>(id)];
    EXPECT_EQ(e.element_id, id);
    EXPECT_EQ(e.grid_size, grid_size_for_level(e.level));
    const int n = grid_size_for_level(3);
    ASSERT_EQ(e.position_grid.size(), n);
    for (int r = 0; r < n; ++r)
      for (int c = 0; c < n; ++c) {
        // Positions hold (row, column, patch id) and normals the swapped (column, row, 7), so a
        // transposed read, a read from the wrong grid or from the wrong patch each give a value
        // that does not fit.
        EXPECT_EQ(e.position_grid[r][c].x, r);
        EXPECT_EQ(e.position_grid[r][c].y, c);
        EXPECT_EQ(e.position_grid[r][c].z, id);
        EXPECT_EQ(e.normal_grid[r][c].x, c);
        EXPECT_EQ(e.normal_grid[r][c].y, r);
        EXPECT_EQ(e.normal_grid[r][c].z, 7.0f);
      }
  }
}

}  // namespace
}  // namespace agim::test
