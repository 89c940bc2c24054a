// The window while it opens the 21-file sequence: the morph of a small sequence plays (a
// repaint every 50 ms; its models are small so that drawing them takes little of the gap) and
// the longest gap between two paints of the viewer during the load is reported (counter
// paint_gap_ms), with the load's wall time. As the baseline, the longest gap while the same
// morph plays for 3 seconds with nothing loading, in the same run (counter playing_gap_ms). Needs a display:
// run it as
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/viewer_load_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTest>

#include "LoaderBenchFiles.h"
#include "app/Form1.h"
#include "app/UlBrelixControl.h"
#include "model/Log.h"

namespace {

void quiet(agim::LogLevel, std::string_view) {}

void BM_Window_Open_Sequence(benchmark::State& state) {
  agim::ScopedLogSink sink(quiet);
  const std::vector<std::string> names = agim::bench::loader_bench_files();
  if (names.empty()) return state.SkipWithError("cannot write the files");
  QStringList files, playing;
  for (const std::string& n : names) files << QString::fromStdString(n);
  for (const std::string& n : agim::bench::loader_bench_files(2, agim::SampleLayout{2, 5, 3}))
    playing << QString::fromStdString(n);
  double worst = 0.0;
  double playing_worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    Tessavine::Form1 window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return state.SkipWithError("no window");
    window.openAGIM_FileDialog_FileOk(playing);
    window.Wait_For_Load();
    window.buttonItem14_Click();
    QTest::qWait(300);
    window.Reset_Paint_Gap();
    QTest::qWait(3000);
    playing_worst = std::max(playing_worst, window.Longest_Paint_Gap_Ms());
    state.ResumeTiming();
    window.openAGIM_FileDialog_FileOk(files);
    if (!window.Wait_For_Load(600000)) return state.SkipWithError("load did not finish");
    worst = std::max(worst, window.Longest_Paint_Gap_Ms());
  }
  state.counters["paint_gap_ms"] = worst;
  state.counters["playing_gap_ms"] = playing_worst;
}

BENCHMARK(BM_Window_Open_Sequence)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QSurfaceFormat::setDefaultFormat(Brelix::UlBrelixControl::Window_Format());
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
