// Opening the 21-file sequence: the loader's workers (one per core) against one file after
// another on one thread, in the same run. Both upload on the calling thread into a headless
// context, as the window does; console lines are dropped.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "LoaderBenchFiles.h"
#include "model/Log.h"
#include "morph/ModelLoader.h"
#include "render/HeadlessContext.h"

namespace {

const std::vector<std::string>& files() {
  static const std::vector<std::string> f = agim::bench::loader_bench_files();
  return f;
}

agim::HeadlessContext& context() {
  static agim::HeadlessContext c(64, 64);
  return c;
}

void quiet(agim::LogLevel, std::string_view) {}

void BM_Open_One_After_Another(benchmark::State& state) {
  agim::ScopedLogSink sink(quiet);
  if (files().empty() || !context().ok()) return state.SkipWithError("no files or no context");
  for (auto _ : state) {
    std::vector<agim::PreparedModel> set;
    for (const std::string& f : files()) {
      set.push_back(agim::Prepare_Model_File(f));
      set.back().Emit_Lines();
      set.back().model->Upload_Strip_Buffers();
    }
    benchmark::DoNotOptimize(set.data());
  }
}

void BM_Open_With_Workers(benchmark::State& state) {
  agim::ScopedLogSink sink(quiet);
  if (files().empty() || !context().ok()) return state.SkipWithError("no files or no context");
  for (auto _ : state) {
    agim::ModelLoader loader(files(), static_cast<unsigned>(state.range(0)));
    std::vector<agim::PreparedModel> set;
    while (!loader.All_Taken()) {
      for (agim::PreparedModel& m : loader.Wait_Ready()) {
        m.Emit_Lines();
        m.model->Upload_Strip_Buffers();
        set.push_back(std::move(m));
      }
    }
    state.counters["workers"] = loader.Workers();
    benchmark::DoNotOptimize(set.data());
  }
}

BENCHMARK(BM_Open_One_After_Another)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// 0: one worker per core.
BENCHMARK(BM_Open_With_Workers)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
