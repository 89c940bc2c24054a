// Memory of the load path, measured in a child process per case so that no case sees what
// another left behind:
//  - Peak: the peak resident memory above the process's resident memory just before loading,
//    while one model file is read, prepared (zipper data, strips), uploaded, copied into both
//    working models of the morph engine, drawn in every pass on the headless context, and
//    blended through a whole stage that ends with a reload of the next working model (the
//    driver's own memory, which does not grow with the model, is set up by a frame of another
//    model first). Reported
//    against the file size (ratio) and per stored sample (a grid point with its position and
//    normal). Files: what agim-gen writes, and the same layout with every value written "0".
//  - Soak: resident memory growth per cycle over many load/upload/destroy cycles of one small
//    model, over open/play/close cycles of the viewer's sequence, and over many sequencer
//    ticks; the goal is zero. Two lengths each: the same total growth at both is a one-time
//    rise, not a per-cycle one.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "model/Log.h"
#include "model/SystemConstants.h"
#include "morph/Morph.h"
#include "morph/MorphSequencer.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
std::size_t status_bytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return static_cast<std::size_t>(std::strtoull(line.c_str() + length + 1, nullptr, 10)) * 1024;
  }
  return 0;
}

// Starts a new peak: the kernel sets the peak resident size back to the current one.
void reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Runs `work` in a child process and returns the numbers it writes back (at most 4).
template <typename Work>
std::vector<double> in_child(Work work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Loading and zipper drawing print their counts: not into the report.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const std::vector<double> values = work();
    const ssize_t ignored = write(fds[1], values.data(), values.size() * sizeof(double));
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  std::vector<double> values(4, 0.0);
  const ssize_t got = read(fds[0], values.data(), values.size() * sizeof(double));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  values.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(double) : 0);
  return values;
}

// Writes the sample model of `layout` to `path`; with `zeros`, every value is written "0".
std::size_t write_model_file(const agim::SampleLayout& layout, bool zeros, const std::string& path,
                             std::size_t* samples) {
  AGIM model;
  agim::make_sample_model(agim::SampleShape::Sphere, layout, model);
  *samples = 0;
  for (AGIM_element& e : model.elements) {
    *samples += e.position_grid.sample_count();
    if (!zeros) continue;
    for (PointGrid* g : {&e.position_grid, &e.normal_grid})
      for (std::size_t s = 0; s < g->sample_count(); ++s)
        g->data()[s].x = g->data()[s].y = g->data()[s].z = 0.0f;
  }
  std::string error;
  if (!agim::Write_AGIM_File(model, path.c_str(), &error)) return 0;
  return static_cast<std::size_t>(std::filesystem::file_size(path));
}

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("agim_memory_bench_") + std::to_string(getpid()) + "_" + name + ".agim"))
      .string();
}

// The whole viewer path on one file; returns the peak growth in bytes, and the peak growth
// reached by the end of each phase (load, morph loads, drawing, stage) in `phases`.
double peak_of_viewer_path(const std::string& path, double* phases) {
  agim::HeadlessContext context(256, 256);
  if (!context.ok()) return -1.0;
  const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
  {
    // The driver's own memory, which does not grow with the model (its rasteriser's scene
    // pools fill up to their cap, compiled shaders), is set up by a frame of another model
    // of a few hundred thousand samples before the count starts.
    AGIM warm;
    agim::SampleLayout small;
    small.storage_level = 9;
    small.patches_per_edge = 1;
    agim::make_sample_model(agim::SampleShape::Sphere, small, warm);
    warm.Prepare_Zipper_Data();
    warm.Build_Strip_Buffers();
    warm.Upload_Strip_Buffers();
    warm.Render_AGIM();
    warm.Render_AGIM_Wireframe();
    warm.Render_AGIMwithVBO();
    warm.Render_ZipperAGIM();
    glFinish();
  }
  malloc_trim(0);  // what the parent freed before the fork is not counted as free room
  const std::size_t before = status_bytes("VmRSS");
  reset_peak();
  {
    AGIM model;
    auto phase_end = [&](int k) {
      glFinish();
      phases[k] = static_cast<double>(status_bytes("VmHWM")) - static_cast<double>(before);
    };
    model.Load_AGIM(path.c_str());
    phase_end(0);
    Morph morph;
    morph.Load_Current_AGIM(model);
    morph.Load_Next_AGIM(model);
    phase_end(1);
    morph.Get_Current_AGIM().Render_AGIM();
    morph.Get_Current_AGIM().Render_AGIM_Wireframe();
    model.Render_AGIMwithVBO();
    model.Render_ZipperAGIM();
    phase_end(2);
    for (int step = 0; step < 17; ++step) morph.calculate_pos();
    morph.Load_Next_AGIM(model);
    morph.Get_Current_AGIM().Render_AGIM();
    phase_end(3);
  }
  const std::size_t peak = status_bytes("VmHWM");
  return static_cast<double>(peak > before ? peak - before : 0);
}

// Peak memory of the viewer path for the sample layout (storage level, patches per edge).
void BM_PeakMemory(benchmark::State& state, bool zeros) {
  agim::SampleLayout layout;
  layout.storage_level = static_cast<int>(state.range(0));
  layout.patches_per_edge = static_cast<int>(state.range(1));
  const std::string path = temp_path(zeros ? "zeros" : "generated");
  std::size_t samples = 0;
  const std::size_t file = write_model_file(layout, zeros, path, &samples);
  double peak = 0.0;
  for (auto _ : state) {
    const std::vector<double> r = in_child([&path] {
      double phases[4] = {0, 0, 0, 0};
      const double total = peak_of_viewer_path(path, phases);
      return std::vector<double>{total, phases[0], phases[1], phases[2]};
    });
    peak = r.empty() ? -1.0 : r[0];
    if (r.size() == 4) {
      state.counters["after_load_MB"] = r[1] / 1e6;
      state.counters["after_morph_MB"] = r[2] / 1e6;
      state.counters["after_draw_MB"] = r[3] / 1e6;
    }
  }
  std::remove(path.c_str());
  if (file == 0 || peak < 0.0) {
    state.SkipWithError("no model file or no headless OpenGL");
    return;
  }
  state.counters["file_MB"] = static_cast<double>(file) / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_per_file_byte"] = peak / static_cast<double>(file);
  state.counters["bytes_per_sample"] = peak / static_cast<double>(samples);
}

// Resident growth per load/upload/destroy cycle of a small model (after a warm-up).
void BM_SoakLoadDestroy(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  agim::SampleLayout layout;
  layout.storage_level = 5;
  const std::string path = temp_path("soak");
  std::size_t samples = 0;
  write_model_file(layout, false, path, &samples);
  std::vector<double> r;
  for (auto _ : state) {
    r = in_child([&path, cycles] {
      agim::HeadlessContext context(64, 64);
      if (!context.ok()) return std::vector<double>{-1.0};
      const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
      auto cycle = [&path] {
        auto model = std::make_unique<AGIM>();
        model->Load_AGIM(path.c_str());
        model->Render_AGIMwithVBO();
      };
      for (int i = 0; i < 200; ++i) cycle();
      const std::size_t before = status_bytes("VmRSS");
      for (int i = 0; i < cycles; ++i) cycle();
      const std::size_t after = status_bytes("VmRSS");
      return std::vector<double>{(static_cast<double>(after) - static_cast<double>(before)) / cycles};
    });
  }
  std::remove(path.c_str());
  if (r.empty() || r[0] == -1.0) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  state.counters["growth_bytes_per_cycle"] = r[0];
}

// Resident growth per tick of the sequencer playing a sequence of three models.
void BM_SoakSequencerTicks(benchmark::State& state) {
  const int ticks = static_cast<int>(state.range(0));
  agim::SampleLayout layout;
  layout.storage_level = 5;
  std::vector<std::string> files;
  for (const char* name : {"tick_a", "tick_b", "tick_c"}) {
    files.push_back(temp_path(name));
    std::size_t samples = 0;
    write_model_file(layout, false, files.back(), &samples);
  }
  std::vector<double> r;
  for (auto _ : state) {
    r = in_child([&files, ticks] {
      const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
      MorphSequencer sequencer;
      sequencer.Open_Files(files);
      for (int i = 0; i < 17 * 20; ++i) sequencer.Tick();
      const std::size_t before = status_bytes("VmRSS");
      for (int i = 0; i < ticks; ++i) sequencer.Tick();
      const std::size_t after = status_bytes("VmRSS");
      return std::vector<double>{(static_cast<double>(after) - static_cast<double>(before)) / ticks};
    });
  }
  for (const std::string& f : files) std::remove(f.c_str());
  state.counters["growth_bytes_per_tick"] = r.empty() ? -1.0 : r[0];
}

// Resident growth per open/close cycle of the viewer's sequence: three files opened (read,
// prepared, uploaded), one stage played, then the sequence closed, as "&Open..." and "&Close" do.
void BM_SoakOpenClose(benchmark::State& state) {
  const int cycles = static_cast<int>(state.range(0));
  agim::SampleLayout layout;
  layout.storage_level = 5;
  std::vector<std::string> files;
  for (const char* name : {"open_a", "open_b", "open_c"}) {
    files.push_back(temp_path(name));
    std::size_t samples = 0;
    write_model_file(layout, false, files.back(), &samples);
  }
  std::vector<double> r;
  for (auto _ : state) {
    r = in_child([&files, cycles] {
      agim::HeadlessContext context(64, 64);
      if (!context.ok()) return std::vector<double>{-1.0};
      const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
      MorphSequencer sequencer;
      auto cycle = [&] {
        sequencer.Open_Files(files);
        for (int i = 0; i < agim::kStageSteps; ++i) sequencer.Tick();
        sequencer.Close();
      };
      for (int i = 0; i < 50; ++i) cycle();
      const std::size_t before = status_bytes("VmRSS");
      for (int i = 0; i < cycles; ++i) cycle();
      const std::size_t after = status_bytes("VmRSS");
      return std::vector<double>{(static_cast<double>(after) - static_cast<double>(before)) / cycles};
    });
  }
  for (const std::string& f : files) std::remove(f.c_str());
  if (r.empty() || r[0] == -1.0) {
    state.SkipWithError("no headless OpenGL");
    return;
  }
  state.counters["growth_bytes_per_cycle"] = r[0];
}

}  // namespace

BENCHMARK_CAPTURE(BM_PeakMemory, generated, false)
    ->Args({10, 1})
    ->Args({8, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeakMemory, all_zeros, true)
    ->Args({10, 1})
    ->Args({8, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoakLoadDestroy)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoakOpenClose)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoakSequencerTicks)->Arg(100000)->Arg(300000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
