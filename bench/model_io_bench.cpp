// Reading and writing one model file from C++: the baseline of the Python module's figures
// (bench/python_bench.py runs this next to agim.read and agim.write on the same file). The
// file is $AGIM_MODEL_FILE, or a generated one (twisted shape, 4 x 4 patches a face, storage
// level 7: 96 patches, 405,600 samples, about 25 MB) removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "shapes/SampleModels.h"

namespace {

struct BenchFiles {
  std::string model;    // the file read
  std::string written;  // where the writes go
  bool generated = false;

  BenchFiles() {
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::string stem = "agim_model_io_bench_" + std::to_string(getpid());
    written = (temp / (stem + "_out.agim")).string();
    if (const char* given = std::getenv("AGIM_MODEL_FILE")) {
      model = given;
      return;
    }
    model = (temp / (stem + ".agim")).string();
    agim::SampleLayout layout;
    layout.patches_per_edge = 4;
    layout.storage_level = 7;
    AGIM m;
    agim::make_sample_model(agim::SampleShape::Twisted, layout, m);
    std::string error;
    if (!agim::Write_AGIM_File(m, model.c_str(), &error)) std::fprintf(stderr, "%s\n", error.c_str());
    generated = true;
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove(written, ec);
    if (generated) std::filesystem::remove(model, ec);
  }
};

BenchFiles& files() {
  static BenchFiles f;
  return f;
}

void BM_Read(benchmark::State& state) {
  for (auto _ : state) {
    AGIM model;
    if (!model.Read_AGIM_File(files().model.c_str())) state.SkipWithError("cannot read the model file");
    benchmark::DoNotOptimize(model.elements.data());
  }
}

void BM_Write(benchmark::State& state) {
  AGIM model;
  if (!model.Read_AGIM_File(files().model.c_str())) state.SkipWithError("cannot read the model file");
  std::string error;
  for (auto _ : state)
    if (!agim::Write_AGIM_File(model, files().written.c_str(), &error)) state.SkipWithError(error.c_str());
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
