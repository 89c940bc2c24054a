// Mesh conversion speed: rays cast from the centroid through the bounding-volume hierarchy
// against the plain loop over every triangle (same mesh, same directions, same run), and whole
// conversions to the default layout through the spherical map and by radial rays.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/SpikedBall.h"
#include "shapes/MeshSampler.h"
#include "shapes/RadialMeshSampler.h"
#include "shapes/SampleModels.h"

namespace {

// A lumpy closed sphere of 2 * segments * (rings - 1) triangles: rings 160, segments 314 give
// 99,852 triangles.
const agim::TriangleSoup& lumpy_mesh() {
  static const agim::TriangleSoup mesh = agim::test::radial_ball(160, 314, [](double x, double y, double z) {
    return 1.0 + 0.2 * std::sin(6.0 * x) * std::cos(5.0 * y) * std::sin(4.0 * z + 0.5);
  });
  return mesh;
}

// The distinct sample directions of the default layout, in patch order.
const std::vector<std::array<double, 3>>& directions() {
  static const std::vector<std::array<double, 3>> dirs = [] {
    std::vector<std::array<double, 3>> out;
    const agim::CubeSphereLayout cube(agim::SampleLayout{});
    for (int id = 0; id < cube.patch_count(); ++id)
      for (int r = 0; r < cube.samples_per_side(); ++r)
        for (int c = 0; c < cube.samples_per_side(); ++c) {
          std::array<double, 3> d;
          cube.direction(cube.lattice_point(id, r, c), d.data());
          out.push_back(d);
        }
    return out;
  }();
  return dirs;
}

const agim::RadialMeshSampler& sampler() {
  static const agim::RadialMeshSampler s = [] {
    agim::RadialMeshSampler built;
    std::string error;
    if (!built.build(lumpy_mesh(), &error)) std::abort();
    return built;
  }();
  return s;
}

// Rays through the hierarchy, over every sample direction of the default layout.
void BM_RaysHierarchy(benchmark::State& state) {
  const auto& s = sampler();
  const auto& dirs = directions();
  for (auto _ : state) {
    for (const auto& d : dirs) {
      agim::RadialMeshSampler::Hit hit;
      benchmark::DoNotOptimize(s.cast(d.data(), &hit));
      benchmark::DoNotOptimize(hit.distance);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dirs.size()));
  state.counters["triangles"] = s.triangle_count();
}
BENCHMARK(BM_RaysHierarchy)->Unit(benchmark::kMillisecond);

// The plain loop over every triangle, on every 32nd of the same directions (it is slow).
void BM_RaysBruteForce(benchmark::State& state) {
  const auto& s = sampler();
  const auto& dirs = directions();
  int64_t rays = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < dirs.size(); i += 32) {
      agim::RadialMeshSampler::Hit hit;
      benchmark::DoNotOptimize(s.cast_brute_force(dirs[i].data(), &hit));
      benchmark::DoNotOptimize(hit.distance);
      ++rays;
    }
  }
  state.SetItemsProcessed(rays);
  state.counters["triangles"] = s.triangle_count();
}
BENCHMARK(BM_RaysBruteForce)->Unit(benchmark::kMillisecond);

// A whole conversion of the mesh to the default layout: checks, frame, spherical map (or rays
// from the centroid), sampling and levels. The radial conversion is the baseline.
void BM_ConvertMeshSpherical(benchmark::State& state) {
  for (auto _ : state) {
    AGIM model;
    std::string error;
    benchmark::DoNotOptimize(
        agim::make_mesh_model(lumpy_mesh(), agim::SampleLayout{}, "lumpy", model, &error));
  }
}
BENCHMARK(BM_ConvertMeshSpherical)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConvertMeshRadial(benchmark::State& state) {
  agim::MeshConversionOptions options;
  options.sampling = agim::MeshSampling::Radial;
  for (auto _ : state) {
    AGIM model;
    std::string error;
    benchmark::DoNotOptimize(
        agim::make_mesh_model(lumpy_mesh(), agim::SampleLayout{}, "lumpy", model, &error, nullptr, options));
  }
}
BENCHMARK(BM_ConvertMeshRadial)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
