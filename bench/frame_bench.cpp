// Frame time of the viewer's scene for a large generated model drawn offscreen, all variants in
// the same run: the patch pass in immediate mode (the reference), the same pass from buffer
// objects, the buffer pass with the samples refreshed and uploaded in place every frame (what a
// playing morph costs), and the crack-free pass, still and refreshed.
//
//   frame_bench [--patches-per-edge=4] [--storage-level=7] [--level-spread=3] [--size=640x480]
//               [google-benchmark flags]
//
// The default is the model `agim-gen --patches 4 --storage-level 7` writes: 96 patches stored
// at level 7, current levels 4 .. 7.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "model/AGIM.h"
#include "render/HeadlessContext.h"
#include "render/Scene.h"
#include "shapes/SampleModels.h"

namespace {

int g_patches_per_edge = 4;
int g_storage_level = 7;
int g_level_spread = 3;
int g_width = 640;
int g_height = 480;

// The shared context and model, made once.
struct Bench {
  std::unique_ptr<agim::HeadlessContext> context;
  AGIM model;
  agim::ViewerCamera camera;
  long long quads = 0;
};

Bench& bench() {
  static Bench s;
  return s;
}

bool set_up() {
  Bench& s = bench();
  s.context = std::make_unique<agim::HeadlessContext>(g_width, g_height);
  if (!s.context->ok()) {
    std::fprintf(stderr, "frame_bench: %s\n", s.context->error().c_str());
    return false;
  }
  agim::SampleLayout layout;
  layout.patches_per_edge = g_patches_per_edge;
  layout.storage_level = g_storage_level;
  layout.level_spread = g_level_spread;
  agim::make_sample_model(agim::SampleShape::BumpySphere, layout, s.model);
  for (const AGIM_element& e : s.model.elements)
    s.quads += static_cast<long long>(e.grid_size - 1) * (e.grid_size - 1);
  s.camera.Reset_View(agim::Model_Bounding_Sphere(s.model), static_cast<double>(g_width) / g_height);
  return true;
}

void report(benchmark::State& state) {
  state.counters["quads"] = static_cast<double>(bench().quads);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One frame of the scene; `refresh` gives every frame a new sample version, so the surface
// copies the samples and updates its buffers in place before drawing.
void run(benchmark::State& state, bool use_buffers, bool crack_free, bool refresh) {
  Bench& b = bench();
  agim::Scene scene;
  agim::SceneOptions options;
  options.use_buffers = use_buffers;
  options.crack_free = crack_free;
  std::uint64_t version = 0;
  // The surface is prepared outside the timing.
  scene.Draw_Frame(b.camera, g_width, g_height, b.model, version, options);
  glFinish();
  if (use_buffers && !scene.Surface().Has_Buffers()) {
    state.SkipWithError("no buffer objects");
    return;
  }
  for (auto _ : state) {
    if (refresh) ++version;
    scene.Draw_Frame(b.camera, g_width, g_height, b.model, version, options);
    glFinish();
  }
  report(state);
  scene.Release();
}

void BM_ImmediatePatchPass(benchmark::State& state) { run(state, false, false, false); }
// The buffer pass with the far side culled instead of drawn as points: how much of a frame the
// back faces' points cost (not a pass the viewer draws).
void BM_BufferPatchPassCulled(benchmark::State& state) {
  Bench& b = bench();
  agim::Scene scene;
  agim::SceneOptions options;
  scene.Draw_Frame(b.camera, g_width, g_height, b.model, 0, options);
  for (auto _ : state) {
    agim::Scene::Begin_Frame(b.camera, g_width, g_height);
    glEnable(GL_CULL_FACE);
    scene.Draw_Model(b.model, 0, options);
    glDisable(GL_CULL_FACE);
    glFinish();
  }
  report(state);
  scene.Release();
}
void BM_BufferPatchPass(benchmark::State& state) { run(state, true, false, false); }
void BM_BufferPatchPassRefreshed(benchmark::State& state) { run(state, true, false, true); }
void BM_CrackFree(benchmark::State& state) { run(state, true, true, false); }
void BM_CrackFreeRefreshed(benchmark::State& state) { run(state, true, true, true); }

BENCHMARK(BM_ImmediatePatchPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferPatchPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferPatchPassRefreshed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrackFree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CrackFreeRefreshed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferPatchPassCulled)->Unit(benchmark::kMillisecond)->UseRealTime();

// Takes our own --name=value flags out of argv before Google Benchmark sees it.
void parse_own_flags(int* argc, char** argv) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--patches-per-edge=", 19) == 0) {
      g_patches_per_edge = std::atoi(a + 19);
    } else if (std::strncmp(a, "--storage-level=", 16) == 0) {
      g_storage_level = std::atoi(a + 16);
    } else if (std::strncmp(a, "--level-spread=", 15) == 0) {
      g_level_spread = std::atoi(a + 15);
    } else if (std::strncmp(a, "--size=", 7) == 0) {
      if (std::sscanf(a + 7, "%dx%d", &g_width, &g_height) != 2) g_width = g_height = 0;
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
}

}  // namespace

int main(int argc, char** argv) {
  parse_own_flags(&argc, argv);
  if (g_patches_per_edge < 1 || g_patches_per_edge > 64 || g_storage_level < 1 || g_storage_level > 10 ||
      g_level_spread < 0 || g_width < 1 || g_height < 1 || g_width > 8192 || g_height > 8192) {
    std::fprintf(stderr, "frame_bench: bad --patches-per-edge, --storage-level or --size\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!set_up()) return 1;
  std::printf("GL_RENDERER: %s; %lld quads, %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              bench().quads, g_width, g_height);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double immediate = reporter.real_time("BM_ImmediatePatchPass");
  const double buffers = reporter.real_time("BM_BufferPatchPass");
  const double refreshed = reporter.real_time("BM_BufferPatchPassRefreshed");
  const double crack_free = reporter.real_time("BM_CrackFreeRefreshed");
  if (immediate > 0 && buffers > 0)
    std::printf("immediate / buffer patch pass: %.2fx\n", immediate / buffers);
  if (immediate > 0 && refreshed > 0)
    std::printf("immediate / buffer patch pass refreshed every frame: %.2fx\n", immediate / refreshed);
  if (immediate > 0 && crack_free > 0)
    std::printf("immediate patch pass / crack-free refreshed every frame: %.2fx\n", immediate / crack_free);
  benchmark::Shutdown();
  return 0;
}
