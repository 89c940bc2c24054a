// Export speed of a morph: one whole cycle through a model sequence rendered offscreen and
// written as an H.264 MP4, as an animated GIF, and as numbered PNG frames, and the same cycle
// written as one glTF file (.glb: the surface, a morph target per model, the weights of every
// step), all in the same run, with the frames a second of each and the ratios to the PNG and
// MP4 exports, and the .glb's size against the model files'. Rendering alone is measured too,
// so the writers' own share shows.
//
//   agim-gen --out DIR
//   export_bench --dir=DIR [--size=640x480] [--crack-free] [--turntable] [google-benchmark flags]
//
// One benchmark iteration is one whole cycle (17 frames for every model); the files go to a
// scratch folder that is removed at the end.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "gltf/MorphGltf.h"
#include "model/AGIM.h"
#include "model/OutputFile.h"
#include "model/SystemConstants.h"
#include "morph/MorphSequencer.h"
#include "render/BoundingSphere.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "render/Scene.h"
#include "render/VideoWriter.h"

namespace {

namespace fs = std::filesystem;

std::string g_dir;
int g_width = 640;
int g_height = 480;
bool g_crack_free = false;
bool g_turntable = false;

// The context, the loaded sequence and the camera, made once; frames continue from one
// iteration to the next, and a cycle ends where it started.
struct Exporter {
  std::unique_ptr<agim::HeadlessContext> context;
  MorphSequencer sequencer;
  agim::ViewerCamera camera;
  agim::Scene scene;
  std::uint64_t version = 0;  // one more for every blend step
  float r_time = 0.0f;
  int cycle = 0;
  fs::path scratch;
  std::vector<std::uint8_t> pixels;
  std::uintmax_t model_bytes = 0;  // the model files' sizes
};

Exporter& exporter() {
  static Exporter e;
  return e;
}

bool set_up() {
  Exporter& e = exporter();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(g_dir, ec))
    if (entry.path().extension() == ".agim") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& file : files) e.model_bytes += fs::file_size(file, ec);
  if (files.empty()) {
    std::fprintf(stderr, "export_bench: no .agim files in '%s' (make them with agim-gen --out DIR)\n",
                 g_dir.c_str());
    return false;
  }
  e.context = std::make_unique<agim::HeadlessContext>(g_width, g_height);
  if (!e.context->ok()) {
    std::fprintf(stderr, "export_bench: %s\n", e.context->error().c_str());
    return false;
  }
  const std::vector<std::string> errors = e.sequencer.Open_Files(files);
  for (const std::string& error : errors) std::fprintf(stderr, "export_bench: %s\n", error.c_str());
  if (!errors.empty()) return false;
  // The window's "Reset view" on the first model, as agim-render frames a single model.
  e.camera.Reset_View(agim::Model_Bounding_Sphere(e.sequencer.Morph_instance->Get_Current_AGIM()),
                      static_cast<double>(g_width) / static_cast<double>(g_height));
  e.cycle = agim::kStageSteps * static_cast<int>(e.sequencer.AGIM_Model_Set.size());
  e.scratch = fs::temp_directory_path() / ("agim_export_bench_" + std::to_string(::getpid()));
  fs::create_directories(e.scratch);
  std::fflush(stdout);
  return true;
}

// Renders the engine's current state into `pixels` and steps the morph (and the turntable),
// as agim-render does for every frame.
void render_next_frame() {
  Exporter& e = exporter();
  agim::SceneOptions frame;
  frame.r_time = e.r_time;
  frame.crack_free = g_crack_free;
  e.scene.Draw_Frame(e.camera, g_width, g_height, e.sequencer.Morph_instance->Get_Current_AGIM(), ++e.version,
                     frame);
  e.pixels = e.context->read_pixels();
  if (g_turntable) e.r_time = agim::Next_Turntable_Angle(e.r_time);
  if (e.sequencer.AGIM_Model_Set.size() >= 2) e.sequencer.Tick();
}

void report(benchmark::State& state) {
  state.counters["frames"] = exporter().cycle;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * exporter().cycle,
                                                  benchmark::Counter::kIsRate);
}

// Rendering and reading back alone.
void BM_RenderOnly(benchmark::State& state) {
  for (auto _ : state)
    for (int f = 0; f < exporter().cycle; ++f) render_next_frame();
  report(state);
}

// The cycle as numbered PNG frames, as agim-render --out writes them.
void BM_ExportPngFrames(benchmark::State& state) {
  Exporter& e = exporter();
  std::string error;
  for (auto _ : state) {
    for (int f = 0; f < e.cycle; ++f) {
      render_next_frame();
      char name[32];
      std::snprintf(name, sizeof name, "frame_%04d.png", f);
      if (!agim::write_png_rgb((e.scratch / name).string(), g_width, g_height, e.pixels, &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
  }
  report(state);
}

// The cycle as one clip, from opening the file to its last byte.
void export_clip(benchmark::State& state, const char* name) {
  Exporter& e = exporter();
  agim::VideoSettings settings;
  settings.width = g_width;
  settings.height = g_height;
  std::string error;
  agim::VideoWriter writer;
  for (auto _ : state) {
    if (!writer.open((e.scratch / name).string(), settings, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (int f = 0; f < e.cycle; ++f) {
      render_next_frame();
      if (!writer.add_frame(e.pixels.data(), e.pixels.size(), &error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    if (!writer.finish(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["KiB"] = static_cast<double>(fs::file_size(e.scratch / name)) / 1024.0;
  report(state);
}

void BM_ExportMp4(benchmark::State& state) { export_clip(state, "cycle.mp4"); }
void BM_ExportGif(benchmark::State& state) { export_clip(state, "cycle.gif"); }

// The cycle as one .glb, as agim-render --gltf writes it (whole, flushed to the disk).
void BM_ExportGlb(benchmark::State& state) {
  Exporter& e = exporter();
  agim::MorphGltfSettings settings;
  settings.camera = e.camera;
  settings.aspect = static_cast<double>(g_width) / static_cast<double>(g_height);
  settings.turntable = g_turntable;
  const std::string path = (e.scratch / "cycle.glb").string();
  std::string error;
  for (auto _ : state) {
    agim::MorphGltf gltf;
    agim::OutputFile file;
    if (!agim::Make_Morph_Gltf(e.sequencer, settings, &gltf, &error) || !file.Open(path, &error) ||
        std::fwrite(gltf.glb.data(), 1, gltf.glb.size(), file.Stream()) != gltf.glb.size() ||
        !file.Commit(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.counters["KiB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
  state.counters["model KiB"] = static_cast<double>(e.model_bytes) / 1024.0;
}

BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportPngFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportMp4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportGif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportGlb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Takes our own --name=value flags out of argv before Google Benchmark sees it.
void parse_own_flags(int* argc, char** argv) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--dir=", 6) == 0) {
      g_dir = a + 6;
    } else if (std::strcmp(a, "--crack-free") == 0) {
      g_crack_free = true;
    } else if (std::strcmp(a, "--turntable") == 0) {
      g_turntable = true;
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
  if (g_dir.empty() || g_width < 2 || g_height < 2 || g_width > 8192 || g_height > 8192) {
    std::fprintf(stderr,
                 "usage: export_bench --dir=DIR [--size=WxH] [--crack-free] [--turntable] [benchmark flags]\n"
                 "  DIR holds a model sequence, e.g. from agim-gen --out DIR\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!set_up()) return 1;
  std::printf("GL_RENDERER: %s; %zu models, %d frames a cycle, %dx%d%s%s\n",
              reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              exporter().sequencer.AGIM_Model_Set.size(), exporter().cycle, g_width, g_height,
              g_crack_free ? ", crack-free" : "", g_turntable ? ", turntable" : "");
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double render = reporter.real_time("BM_RenderOnly");
  const double png = reporter.real_time("BM_ExportPngFrames");
  const double mp4 = reporter.real_time("BM_ExportMp4");
  const double gif = reporter.real_time("BM_ExportGif");
  if (png > 0 && mp4 > 0) std::printf("MP4 export speed / PNG frames export speed: %.2fx\n", png / mp4);
  if (png > 0 && gif > 0) std::printf("GIF export speed / PNG frames export speed: %.2fx\n", png / gif);
  const double glb = reporter.real_time("BM_ExportGlb");
  if (glb > 0 && mp4 > 0) std::printf("glTF (.glb) export speed / MP4 export speed: %.1fx\n", mp4 / glb);
  if (render > 0 && png > 0 && mp4 > 0)
    std::printf("writer's own time per frame: PNG %.1f ms, MP4 %.1f ms\n", (png - render) / exporter().cycle,
                (mp4 - render) / exporter().cycle);
  exporter().scene.Release();
  std::error_code ec;
  fs::remove_all(exporter().scratch, ec);
  benchmark::Shutdown();
  return 0;
}
