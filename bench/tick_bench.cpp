// Per-tick CPU work of a playing morph in crack-free mode, on a headless context, all in the
// same run: the blend step alone, the blend step plus the surface refresh (block samples, head
// and tail lists, strip and zipper vertices, buffer updates in place), and, as the baseline,
// the blend step plus a whole new preparation of the surface. Every tick's heap allocations
// (operator new) are counted: a running stage must make none.
//
//   tick_bench [--patches-per-edge=4] [--storage-level=7] [google-benchmark flags]
//
// The default model is the one `agim-gen --patches 4 --storage-level 7` writes (96 patches).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "RatioReporter.h"
#include "model/SystemConstants.h"
#include "morph/Morph.h"
#include "render/HeadlessContext.h"
#include "render/LiveSurface.h"
#include "shapes/SampleModels.h"

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

// Every allocation of the process passes through here and is counted. GCC pairs the inlined
// free() below with callers' operator new and warns of a mismatch that is none: both sides are
// these replacements.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

int g_patches_per_edge = 4;
int g_storage_level = 7;

struct Bench {
  std::unique_ptr<agim::HeadlessContext> context;
  AGIM from, to;
};

Bench& bench() {
  static Bench b;
  return b;
}

bool set_up() {
  Bench& b = bench();
  b.context = std::make_unique<agim::HeadlessContext>(64, 64);
  if (!b.context->ok()) {
    std::fprintf(stderr, "tick_bench: %s\n", b.context->error().c_str());
    return false;
  }
  agim::SampleLayout layout;
  layout.patches_per_edge = g_patches_per_edge;
  layout.storage_level = g_storage_level;
  agim::make_sample_model(agim::SampleShape::BumpySphere, layout, b.from);
  agim::make_sample_model(agim::SampleShape::Twisted, layout, b.to);
  return true;
}

enum class Work { BlendOnly, Refresh, Rebuild };

void run(benchmark::State& state, Work work) {
  Bench& b = bench();
  Morph morph;
  morph.Load_Current_AGIM(b.from);
  morph.Load_Next_AGIM(b.to);
  agim::LiveSurface surface;
  surface.Build(morph.Get_Current_AGIM());
  if (work != Work::BlendOnly && !surface.Has_Buffers()) {
    state.SkipWithError("no buffer objects");
    return;
  }
  std::uint64_t version = 0;
  // One tick outside the count: the stage runs.
  morph.calculate_pos();
  surface.Update(morph.Get_Current_AGIM(), ++version);
  glFinish();
  const long long before = g_allocations.load();
  for (auto _ : state) {
    morph.calculate_pos();
    if (work == Work::Refresh) surface.Update(morph.Get_Current_AGIM(), ++version);
    if (work == Work::Rebuild) surface.Build(morph.Get_Current_AGIM());
  }
  glFinish();
  const long long allocations = g_allocations.load() - before;
  state.counters["allocs/tick"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["zipper triangles"] = surface.Zipper_Triangles();
  surface.Release();
}

void BM_BlendOnly(benchmark::State& state) { run(state, Work::BlendOnly); }
void BM_BlendAndRefresh(benchmark::State& state) { run(state, Work::Refresh); }
void BM_BlendAndRebuild(benchmark::State& state) { run(state, Work::Rebuild); }

BENCHMARK(BM_BlendOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendAndRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendAndRebuild)->Unit(benchmark::kMillisecond);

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
  if (g_patches_per_edge < 1 || g_patches_per_edge > 64 || g_storage_level < 1 || g_storage_level > 10) {
    std::fprintf(stderr, "tick_bench: bad --patches-per-edge or --storage-level\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!set_up()) return 1;
  std::printf("%zu patches stored at level %d\n", bench().from.elements.size(), g_storage_level);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double tick_ms = agim::kMorphIntervalMs;
  const double refresh = reporter.cpu_time("BM_BlendAndRefresh");  // milliseconds
  const double rebuild = reporter.cpu_time("BM_BlendAndRebuild");
  const double blend = reporter.cpu_time("BM_BlendOnly");
  if (refresh > 0) {
    std::printf(
        "crack-free tick (blend + refresh + upload): %.2f ms = %.1f %% of the %.0f ms tick, %.1f "
        "allocations\n",
        refresh, 100.0 * refresh / tick_ms, tick_ms, reporter.counter("BM_BlendAndRefresh", "allocs/tick"));
    if (blend > 0) std::printf("of which the blend alone: %.2f ms\n", blend);
    if (rebuild > 0)
      std::printf("preparing anew every tick / refreshing in place: %.2fx\n", rebuild / refresh);
  }
  benchmark::Shutdown();
  return 0;
}
