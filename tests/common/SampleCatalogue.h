// A catalogue of small named models for tests: closed cube-sphere models made by the sample
// generator with uniform levels, with neighbours at most one level apart and with mixed levels,
// and flat index-grid patches built directly. Each name says the property a test may rely on;
// tests/shapes checks that every entry has it.
#pragma once

#include <initializer_list>
#include <vector>

#include "common/TestModels.h"
#include "model/AGIM.h"
#include "shapes/SampleModels.h"

namespace agim::test {

// Every patch at storage level 4: no zipper side anywhere.
inline constexpr SampleLayout kUniformLevels{2, 4, 0};
// Levels 3 and 4 only: neighbours are equal or one level apart, and both occur.
inline constexpr SampleLayout kOneLevelApart{2, 4, 1};
// The generator's default layout: levels 2 to 5, neighbours one, two and three levels apart.
inline constexpr SampleLayout kMixedLevels{2, 5, 3};

// A named cube-sphere model of the catalogue.
struct CatalogueEntry {
  const char* name;
  SampleLayout layout;
};

// Every cube-sphere layout of the catalogue, by name.
inline const std::vector<CatalogueEntry>& sample_catalogue() {
  static const std::vector<CatalogueEntry> entries = {
      {"uniform levels", kUniformLevels},
      {"one level apart", kOneLevelApart},
      {"mixed levels", kMixedLevels},
  };
  return entries;
}

// `shape` sampled on `layout`, as the generator makes it (no zipper data, no strips).
inline AGIM sample_model(SampleShape shape, const SampleLayout& layout) {
  AGIM model;
  make_sample_model(shape, layout, model);
  return model;
}

inline AGIM uniform_levels(SampleShape shape = SampleShape::Sphere) {
  return sample_model(shape, kUniformLevels);
}
inline AGIM one_level_apart(SampleShape shape = SampleShape::Sphere) {
  return sample_model(shape, kOneLevelApart);
}
inline AGIM mixed_levels(SampleShape shape = SampleShape::Sphere) {
  return sample_model(shape, kMixedLevels);
}

// Flat index-grid patches: patch k of `specs` gets id k and the position (r, c, k) at stored
// sample (r, c) (see `indexed`), so a sample's grid indices and patch read off its position.
inline AGIM flat_patches(std::initializer_list<PatchSpec> specs) {
  AGIM model;
  build_model(model, specs, indexed);
  return model;
}

}  // namespace agim::test
