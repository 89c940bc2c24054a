// A whole model load against plain stream extraction of the same numbers, in one run: the file
// holds 1,536 patches stored at level 5 with current levels 2 .. 5 (`agim-gen --patches 16
// --storage-level 5`), so the crack-fixing preparation has work on most patches.
//  - Load_AGIM: reading, crack-fixing preparation, strips and their upload (headless context);
//  - the loader's share of it on a worker thread: reading, preparation and strips;
//  - the preparation and strips alone, on a model already read;
//  - the baseline: every number of the file by std::ifstream >> (classic locale).
//
//   load_bench [--patches-per-edge=16] [--storage-level=5] [google-benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "model/Level.h"
#include "model/Log.h"
#include "render/HeadlessContext.h"
#include "shapes/SampleModels.h"

namespace {

int g_patches_per_edge = 16;
int g_storage_level = 5;

struct Bench {
  // Shared state made once by set_up: the path of the cached model file, its size in bytes for the
  // throughput counters, and the headless context that Load_AGIM's strip upload needs, kept alive
  // for the whole run.
  std::string path;
  std::size_t bytes = 0;
  std::unique_ptr<agim::HeadlessContext> context;
};

Bench& bench() {
  static Bench b;
  return b;
}

bool set_up() {
  Bench& b = bench();
  const agim::SampleLayout layout{g_patches_per_edge, g_storage_level, 3};
  // The file name carries both parameters, so runs with other flags never pick up each other's
  // file; with the defaults it is agim-load-bench-16-5.agim in the temporary directory.
  b.path =
      (std::filesystem::temp_directory_path() / ("agim-load-bench-" + std::to_string(g_patches_per_edge) +
                                                 "-" + std::to_string(g_storage_level) + ".agim"))
          .string();
  // An existing file is reused as it stands, so the model is generated and written at most once
  // and never inside the timing.
  if (!std::filesystem::exists(b.path)) {
    AGIM model;
    agim::make_sample_model(agim::SampleShape::BumpySphere, layout, model);
    std::string error;
    if (!agim::Write_AGIM_File(model, b.path.c_str(), &error)) {
      std::fprintf(stderr, "load_bench: %s\n", error.c_str());
      return false;
    }
  }
  b.bytes = std::filesystem::file_size(b.path);
  b.context = std::make_unique<agim::HeadlessContext>(64, 64);
  if (!b.context->ok()) {
    std::fprintf(stderr, "load_bench: %s\n", b.context->error().c_str());
    return false;
  }
  return true;
}

// Bytes processed are iterations times the file's size, so Google Benchmark reports the file read
// per second; BM_PrepareAndStrips does not call this because it reads nothing per iteration.
void counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bench().bytes));
}

void BM_LoadAGIM(benchmark::State& state) {
  // "VBO Support" and the totals are not printed here.
  const agim::ScopedLogSink quiet([](agim::LogLevel, std::string_view) {});
  for (auto _ : state) {
    AGIM model;
    model.Load_AGIM(bench().path.c_str());
    // An element_count of zero is taken as the file rejected.
    if (model.element_count == 0) state.SkipWithError("the file was rejected");
    benchmark::DoNotOptimize(model.elements.data());
  }
  counters(state);
}

void BM_ReadPrepareStrips(benchmark::State& state) {
  for (auto _ : state) {
    AGIM model;
    if (!model.Read_AGIM_File(bench().path.c_str())) state.SkipWithError("the file was rejected");
    model.Prepare_Zipper_Data();
    model.Build_Strip_Buffers();
    benchmark::DoNotOptimize(model.elements.data());
  }
  counters(state);
}

void BM_PrepareAndStrips(benchmark::State& state) {
  // The model is read once, outside the timing; each iteration prepares and builds strips again on
  // that same model.
  AGIM read;
  if (!read.Read_AGIM_File(bench().path.c_str())) state.SkipWithError("the file was rejected");
  for (auto _ : state) {
    read.Prepare_Zipper_Data();
    read.Build_Strip_Buffers();
    benchmark::DoNotOptimize(read.elements.data());
  }
}

// Baseline parse of the same text: a patch count, then for each patch 11 integers, 6 floats per
// grid sample and one separator character; ints[2] is the level that fixes the grid, so a level
// whose grid is n samples wide gives 6*n*n floats.
void BM_StreamExtraction(benchmark::State& state) {
  std::vector<float> samples;
  for (auto _ : state) {
    std::ifstream in(bench().path);
    // The classic locale keeps number parsing independent of the user's locale settings.
    in.imbue(std::locale::classic());
    int count = 0;
    in >> count;
    for (int i = 0; i < count; ++i) {
      int ints[11];
      for (int& v : ints) in >> v;
      const int n = agim::grid_size_for_level(ints[2]);
      samples.resize(6u * static_cast<std::size_t>(n * n));
      for (float& v : samples) in >> v;
      char separator = 0;
      in >> separator;
    }
    // A failed extraction leaves the stream failed, so one check after the whole file is enough.
    if (!in) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(samples.data());
  }
  counters(state);
}

BENCHMARK(BM_LoadAGIM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPrepareStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareAndStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamExtraction)->Unit(benchmark::kMillisecond);

// Consumes this harness's flags and moves every other argument down, keeping argv[0], so
// benchmark::Initialize only sees its own flags.
void parse_own_flags(int* argc, char** argv) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--patches-per-edge=", 19) == 0)
      g_patches_per_edge = std::atoi(a + 19);
    else if (std::strncmp(a, "--storage-level=", 16) == 0)
      g_storage_level = std::atoi(a + 16);
    else
      argv[out++] = argv[i];
  }
  *argc = out;
}

}  // namespace

int main(int argc, char** argv) {
  parse_own_flags(&argc, argv);
  // Bad values are refused before any file is generated or any context is made.
  if (g_patches_per_edge < 1 || g_patches_per_edge > 64 || g_storage_level < 2 || g_storage_level > 9) {
    std::fprintf(stderr, "load_bench: bad --patches-per-edge or --storage-level\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!set_up()) return 1;
  // Patches are 6 * n * n, one n by n block per cube face: 16 per edge gives 1,536.
  std::printf("file: %s, %.1f MB, %d patches at storage level %d\n", bench().path.c_str(),
              bench().bytes / 1e6, 6 * g_patches_per_edge * g_patches_per_edge, g_storage_level);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double extraction = reporter.cpu_time("BM_StreamExtraction");
  // Ratios are extraction CPU time over load CPU time, so a value above 1 means the load costs
  // less CPU than plain extraction.
  if (extraction > 0) {
    std::printf("stream extraction / Load_AGIM: %.2fx (CPU time)\n",
                extraction / reporter.cpu_time("BM_LoadAGIM"));
    std::printf("stream extraction / read, preparation and strips: %.2fx (CPU time)\n",
                extraction / reporter.cpu_time("BM_ReadPrepareStrips"));
  }
  benchmark::Shutdown();
  return 0;
}
