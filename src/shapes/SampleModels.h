// Sample models: closed cube-sphere patch layouts sampled from synthetic shapes, used by the
// generator tool, the tests and the benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/AGIM.h"
#include "model/CubeSphereLayout.h"
#include "model/Level.h"
#include "model/SystemConstants.h"

namespace agim {

// The synthetic shapes; all share one layout so a sequence of them morphs.
enum class SampleShape { Sphere, RoundedCube, Ellipsoid, BumpySphere, Twisted };

// Every shape, in the order of the default sample sequence.
inline constexpr std::array<SampleShape, 5> kAllSampleShapes = {
    SampleShape::Sphere, SampleShape::RoundedCube, SampleShape::Ellipsoid, SampleShape::BumpySphere,
    SampleShape::Twisted};

// Every sample model is centred on the turntable centre.
inline constexpr const double (&kSampleCentre)[3] = kTurntableCentreDecimal;

// The most stored samples the tools make a model of (two grids of 32-byte samples: about
// 512 MB).
inline constexpr long long kMaxLayoutSamples = 8'000'000;
// Stored samples of a layout's model: 6 k^2 N^2.
inline long long Layout_Sample_Count(const SampleLayout& layout) {
  const long long k = layout.patches_per_edge;
  const long long n = grid_size_for_level(layout.storage_level);
  return 6 * k * k * n * n;
}

// Fills `model` with the patches of `cube` as the reader would (constants, ids, levels,
// neighbours, direction codes 1, 0, 0, 1, N x N grids), taking every stored sample's position
// and normal from `sample` (given the sample's lattice point and its unit direction). No
// zipper data, no strips. Replaces whatever `model` held.
// With `storage_levels` (one per patch, each 1 .. the layout's storage level), patch id is
// stored at its own level L: its sample (r, c) is the layout's lattice point (r s, c s),
// s = 2^(storage level - L), so patches of different levels share the lattice points of their
// common border; its current level is L less the patch's level offset, never below 1.
void fill_layout_model(const CubeSphereLayout& cube, const SampleLayout& layout, AGIM& model,
                       const std::function<void(const LatticePoint& lattice, const double direction[3],
                                                Point& position, Point& normal)>& sample,
                       const std::vector<int>* storage_levels = nullptr);

// Fills `model` as the reader would (constants, patches, levels, neighbours, direction codes
// 1, 0, 0, 1, grids), no zipper data, no strips. Replaces whatever `model` held. Throws
// std::invalid_argument on a layout CubeSphereLayout rejects.
void make_sample_model(SampleShape shape, const SampleLayout& layout, AGIM& model);
// File-name form of a shape: "sphere", "rounded-cube", "ellipsoid", "bumpy-sphere", "twisted".
const char* sample_shape_name(SampleShape shape);
// The shape named `name` (as sample_shape_name spells it); false when no shape has that name.
bool sample_shape_from_name(const char* name, SampleShape* shape);
// Position (centred on the turntable centre) and unit outward normal of `shape` in the unit
// direction d; a pure function of its arguments.
void sample_shape_point(SampleShape shape, const double d[3], double position[3], double normal[3]);

}  // namespace agim
