// Adaptive drawing on a headless context, in one run:
//  - frame cost against storage level: the same shape (bumpy sphere, no level spread) stored at
//    several levels, the same camera and size; adaptive crack-free frames against crack-free
//    frames at the models' own (storage) levels;
//  - a camera move on the finest model: choosing the levels for a new view and applying them to
//    the surface data (the window thread's share before drawing), with every heap allocation
//    counted once the path has been walked once;
//  - quality (printed after the timings): the adaptive frame against the full-detail frame of
//    each model along the camera path, plain colour: silhouette pixels farther than one pixel
//    from the other picture's model, and the share of the model's pixels whose grey levels
//    differ by more than 8.
//
//   adaptive_bench [--patches-per-edge=4] [--levels=6,8,9] [--size=1280x1024] [google-benchmark flags]
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "common/FrameChecks.h"
#include "model/PatchMetrics.h"
#include "render/HeadlessContext.h"
#include "render/Scene.h"
#include "shapes/SampleModels.h"
#include "surface/LevelChoice.h"
#include "surface/SurfaceLayout.h"

namespace {
// Only the total matters, so the increments use relaxed ordering; BM_CameraMoveChooseAndApply
// reads it before and after each step and takes the difference.
std::atomic<long long> g_allocations{0};
}  // namespace

// Every allocation of the process passes through here and is counted.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // A zero-byte request is turned into one byte so each call still returns its own non-null block;
  // when malloc fails, bad_alloc is thrown as operator new requires.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Array allocations go through the scalar form, so each new[] is counted exactly once.
void* operator new[](std::size_t size) { return operator new(size); }
// Blocks come from malloc, so every delete form hands them to free; the sized forms ignore the
// size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Defaults for the bench's own flags; parse_own_flags overwrites them, and main checks them before
// set_up builds anything.
int g_patches_per_edge = 4;
std::vector<int> g_levels = {6, 8, 9};
int g_width = 1280;
int g_height = 1024;

// State shared by every benchmark, built once by set_up before any benchmark runs.
struct Bench {
  std::unique_ptr<agim::HeadlessContext> context;
  // The map is ordered by level, so begin() is the coarsest model and rbegin() the finest.
  std::map<int, std::unique_ptr<AGIM>> models;  // by storage level
  agim::ViewerCamera camera;
};

// A function-local static, so it is built on first use and lives until the process exits.
Bench& bench() {
  static Bench b;
  return b;
}

bool set_up() {
  Bench& b = bench();
  // The context comes first: model building is followed by GL calls in the benchmarks, and the
  // renderer query in main needs it too.
  b.context = std::make_unique<agim::HeadlessContext>(g_width, g_height);
  if (!b.context->ok()) {
    std::fprintf(stderr, "adaptive_bench: %s\n", b.context->error().c_str());
    return false;
  }
  for (const int level : g_levels) {
    auto m = std::make_unique<AGIM>();
    agim::make_sample_model(agim::SampleShape::BumpySphere, agim::SampleLayout{g_patches_per_edge, level, 0},
                            *m);
    // The per-patch metrics are stored in the model because the level chooser in
    // BM_CameraMoveChooseAndApply reads them through model.patch_metrics.
    m->patch_metrics = agim::Measure_Patches(*m);
    b.models[level] = std::move(m);
  }
  // All levels share one camera framed on the coarsest model, so each level is drawn from the same
  // view; with 1280x1024 the aspect is 1.25.
  b.camera.Reset_View(agim::Model_Bounding_Sphere(*b.models.begin()->second), double(g_width) / g_height);
  return true;
}

// A blend source holding one model at weight 1, so a blend frame draws that model alone.
agim::BlendSource one(const AGIM& model) {
  agim::BlendSource s;
  s.model[0] = &model;
  s.weight[0] = 1.0;
  s.count = 1;
  return s;
}

// The CPU blend variant runs with `shader` false, which turns off allow_shader in the options.
void adaptive_frame(benchmark::State& state, int level, bool shader) {
  Bench& b = bench();
  const AGIM& model = *b.models.at(level);
  agim::Scene scene;
  agim::SceneOptions options;
  options.crack_free = true;
  options.allow_shader = shader;
  // The models' samples are uploaded outside the timing, as a playing sequence does ahead.
  scene.Draw_Blend_Frame(b.camera, g_width, g_height, one(model), options);
  // glFinish makes each timed frame include the GPU work it queued, not just the submission.
  glFinish();
  for (auto _ : state) {
    scene.Draw_Blend_Frame(b.camera, g_width, g_height, one(model), options);
    glFinish();
  }
  // The counters come from the last frame drawn, which has the same camera as every timed frame.
  const agim::AdaptiveSurface::Stats& s = scene.Adaptive().Last();
  state.counters["triangles"] = static_cast<double>(s.strip_triangles + s.zipper_triangles);
  state.counters["error px"] = s.worst_error_pixels;
  state.counters["shader"] = s.shader;
  scene.Release();
}

void crack_free_frame(benchmark::State& state, int level) {
  Bench& b = bench();
  const AGIM& model = *b.models.at(level);
  agim::Scene scene;
  agim::SceneOptions options;
  options.crack_free = true;
  scene.Draw_Frame(b.camera, g_width, g_height, model, 1, options);
  glFinish();
  for (auto _ : state) {
    scene.Draw_Frame(b.camera, g_width, g_height, model, 1, options);
    glFinish();
  }
  state.counters["triangles"] = static_cast<double>(scene.Triangles_Drawn());
  scene.Release();
}

// A camera path on the finest model: orbiting and closing in, a new view every step.
agim::ViewerCamera camera_at(int step) {
  // Each step starts from a copy of the base camera, so views depend only on `step`, never on
  // earlier steps.
  agim::ViewerCamera c = bench().camera;
  c.Orbit(12.0 * step, 3.0 * std::sin(step * 0.3), g_height);
  // The zoom repeats every 24 steps; for example, step 30 zooms by 0.25 * 6 = 1.5.
  c.Zoom(0.25 * (step % 24));
  return c;
}

agim::LevelView view_of(const agim::ViewerCamera& camera) {
  // Apply_View loads the GL matrices, which are then read back, so this needs the current context.
  agim::Scene::Apply_View(camera, g_width, g_height, 0.0f);
  agim::LevelView v;
  glGetDoublev(GL_MODELVIEW_MATRIX, v.model_view);
  glGetDoublev(GL_PROJECTION_MATRIX, v.projection);
  v.width = g_width;
  v.height = g_height;
  return v;
}

// The quality pass in main uses every fourth step of this path (12 views).
constexpr int kPathSteps = 48;

void BM_CameraMoveChooseAndApply(benchmark::State& state) {
  Bench& b = bench();
  const AGIM& model = *b.models.rbegin()->second;
  agim::SurfaceLayout layout;
  layout.Reset(model);
  agim::LevelChooser chooser;
  // The chooser is given pointer arrays of length 1; `table` and `serial` are locals that stay
  // alive for the whole benchmark.
  const std::vector<agim::PatchMetrics>* table = &model.patch_metrics;
  const std::uint64_t serial = model.serial.Value();
  chooser.Set_Models(&table, &serial, 1);
  std::vector<agim::LevelView> views;
  for (int i = 0; i < kPathSteps; ++i) views.push_back(view_of(camera_at(i)));
  std::vector<int> levels;
  const agim::LevelChoiceSettings settings;
  // Once along the path: every level combination the path needs is seen (patterns made).
  for (const agim::LevelView& v : views) {
    chooser.Choose(layout, v, settings, levels);
    layout.Set_Levels(levels.data());
  }
  long long allocations = 0, prepared = 0, steps = 0;
  int i = 0;
  for (auto _ : state) {
    // Only Choose and Set_Levels fall between the two reads, so allocations made by the benchmark
    // library itself are not counted.
    const long long before = g_allocations.load();
    chooser.Choose(layout, views[static_cast<std::size_t>(i)], settings, levels);
    // Set_Levels returns a count, summed here and reported as patches/step.
    prepared += layout.Set_Levels(levels.data());
    allocations += g_allocations.load() - before;
    ++steps;
    // The timed loop cycles through the 48 prepared views, wrapping back to step 0.
    i = (i + 1) % kPathSteps;
  }
  state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(steps);
  state.counters["patches/step"] = static_cast<double>(prepared) / static_cast<double>(steps);
}

void BM_CameraMoveFrame(benchmark::State& state) {
  Bench& b = bench();
  const AGIM& model = *b.models.rbegin()->second;
  agim::Scene scene;
  agim::SceneOptions options;
  options.crack_free = true;
  // Every view on the path is drawn once before timing, so the timed frames find their uploads and
  // level data already made.
  for (int i = 0; i < kPathSteps; ++i)
    scene.Draw_Blend_Frame(camera_at(i), g_width, g_height, one(model), options);
  glFinish();
  int i = 0;
  long long triangles = 0, frames = 0;
  for (auto _ : state) {
    scene.Draw_Blend_Frame(camera_at(i), g_width, g_height, one(model), options);
    glFinish();
    const agim::AdaptiveSurface::Stats& s = scene.Adaptive().Last();
    triangles += s.strip_triangles + s.zipper_triangles;
    ++frames;
    i = (i + 1) % kPathSteps;
  }
  // Triangles per frame, averaged over all timed frames.
  state.counters["triangles"] = static_cast<double>(triangles) / static_cast<double>(frames);
  scene.Release();
}

// Measuring the finest model (what the loader's workers do once per file).
void BM_MeasurePatches(benchmark::State& state) {
  const AGIM& model = *bench().models.rbegin()->second;
  // DoNotOptimize keeps the result, so the measurement cannot be optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(agim::Measure_Patches(model));
  std::size_t samples = 0;
  // The counter sums the position samples of every patch.
  for (const AGIM_element& e : model.elements) samples += e.position_grid.sample_count();
  state.counters["samples"] = static_cast<double>(samples);
}

void parse_own_flags(int* argc, char** argv) {
  // Flags this bench knows are removed; all other arguments are compacted from index 1 on, keeping
  // argv[0], and left for Google Benchmark.
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--patches-per-edge=", 19) == 0) {
      g_patches_per_edge = std::atoi(a + 19);
    } else if (std::strncmp(a, "--levels=", 9) == 0) {
      g_levels.clear();
      for (const char* p = a + 9; *p != '\0';) {
        // For "6,8,9", atoi reads 6 and stops at the comma; the scan then steps past the comma,
        // giving 6, 8 and 9. An empty "--levels=" leaves the list empty, which main rejects.
        g_levels.push_back(std::atoi(p));
        while (*p != '\0' && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else if (std::strncmp(a, "--size=", 7) == 0) {
      // A malformed size sets both sides to 0, which the checks in main reject.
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
  if (g_patches_per_edge < 1 || g_patches_per_edge > 16 || g_levels.empty() || g_width < 1 || g_height < 1 ||
      g_width > 8192 || g_height > 8192) {
    std::fprintf(stderr, "adaptive_bench: bad --patches-per-edge, --levels or --size\n");
    return 1;
  }
  for (const int level : g_levels)
    if (level < 2 || level > 10) {
      std::fprintf(stderr, "adaptive_bench: storage levels are 2 .. 10\n");
      return 1;
    }
  benchmark::Initialize(&argc, argv);
  // Arguments left over after Google Benchmark has taken its own flags end the run with an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // set_up runs only after every flag check has passed, so no context or model is built for a bad
  // command line.
  if (!set_up()) return 1;
  std::printf("GL_RENDERER: %s; %dx%d\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)), g_width,
              g_height);
  for (const int level : g_levels) {
    const std::string l = std::to_string(level);
    benchmark::RegisterBenchmark(("BM_AdaptiveFrame_L" + l).c_str(), adaptive_frame, level, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_AdaptiveFrameCpuBlend_L" + l).c_str(), adaptive_frame, level, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_CrackFreeFrame_L" + l).c_str(), crack_free_frame, level)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(level >= 9 ? 2 : 5);
  }
  benchmark::RegisterBenchmark("BM_CameraMoveChooseAndApply", BM_CameraMoveChooseAndApply)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CameraMoveFrame", BM_CameraMoveFrame)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_MeasurePatches", BM_MeasurePatches)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Ratios are taken against the first listed level; with levels 6,8,9 there are two lines, L8/L6
  // and L9/L6.
  const std::string l0 = std::to_string(g_levels.front());
  for (std::size_t i = 1; i < g_levels.size(); ++i) {
    const std::string l = std::to_string(g_levels[i]);
    auto ratio = [&](const char* name) {
      return reporter.real_time(std::string(name) + l) / reporter.real_time(std::string(name) + l0);
    };
    std::printf(
        "storage level %d against %d: adaptive frame %.2fx (CPU blend %.2fx), crack-free frame at the "
        "storage "
        "level %.2fx\n",
        g_levels[i], g_levels.front(), ratio("BM_AdaptiveFrame_L"), ratio("BM_AdaptiveFrameCpuBlend_L"),
        ratio("BM_CrackFreeFrame_L"));
  }
  // Quality along the camera path, every model.
  for (const int level : g_levels) {
    const AGIM& model = *bench().models.at(level);
    agim::Scene adaptive, full;
    agim::SceneOptions options;
    options.crack_free = true;
    options.colour = agim::ColourMode::Plain;
    int outliers = 0, worst_outliers = 0;
    double worst_share = 0.0, share_sum = 0.0;
    // Twelve views across 48 steps gives steps 0, 4, ..., 44.
    const int views = 12;
    for (int i = 0; i < views; ++i) {
      const agim::ViewerCamera camera = camera_at(i * (kPathSteps / views));
      adaptive.Draw_Blend_Frame(camera, g_width, g_height, one(model), options);
      // Both scenes draw into the same context, so each picture is read back right after it is
      // drawn, before the other frame overwrites it.
      const std::vector<std::uint8_t> a = bench().context->read_pixels();
      full.Draw_Frame(camera, g_width, g_height, model, 1, options);
      const std::vector<std::uint8_t> b = bench().context->read_pixels();
      // Pixels whose grey levels differ by more than 8 count towards Share_Over.
      const agim::test::Picture_Difference d = agim::test::Compare_Pictures(a, b, g_width, g_height, 8);
      outliers += d.silhouette_outliers;
      worst_outliers = std::max(worst_outliers, d.silhouette_outliers);
      worst_share = std::max(worst_share, d.Share_Over());
      share_sum += d.Share_Over();
    }
    std::printf(
        "quality, storage level %d, %d views: silhouette pixels over 1 px away %d (worst view %d); model "
        "pixels over "
        "8 grey levels apart %.3f %% on average, %.3f %% in the worst view\n",
        level, views, outliers, worst_outliers, 100.0 * share_sum / views, 100.0 * worst_share);
    // Both scenes release their GL resources while the context still exists.
    adaptive.Release();
    full.Release();
  }
  benchmark::Shutdown();
  return 0;
}
