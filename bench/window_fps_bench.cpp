// Frames per second of the viewer window playing a sequence, counted by its paint signal, in
// the same run for chosen modes: the patch pass in immediate mode (how the window drew before
// buffer objects and the scene), the patch pass from buffer objects, crack-free at the models'
// own levels, and adaptive crack-free (levels for the view, the blend done where it is drawn).
// Needs a display (run under xvfb-run).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" window_fps [--seconds=10] [--samples=N]
//       [--window-samples=N] [--size=WxH] [--modes=immediate,buffers,crack-free,adaptive] FILE...
//
// --samples sets the viewer's multisampling (default: what the viewer asks for);
// --window-samples the top-level window's, which composes the viewer's image (default: the
// application's, none); --size the
// window's size (default its own). Files are loaded before the first mode starts. Each mode
// reports frames a second over the whole interval and the median of its one-second counts.
//
// The morph timer runs at its 50 ms interval; a paint that takes longer delays the next tick,
// so the count is the number of frames the user sees. On a machine shared with other work the
// count follows the share of the cores the process gets; the CPU time the process spent a frame
// (all its threads, the software rasteriser's included) does not, and bounds the rate two idle
// cores would give.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/UlBrelixControl.h"
#include "model/AGIM.h"

namespace {

// A line "Name:   N kB" of /proc/self/status, in MB (-1 when missing).
double status_mb(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::atof(line.c_str() + std::strlen(name)) / 1024.0;
  return -1.0;
}

// CPU time of the whole process (every thread) in milliseconds.
double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Starts the peak resident size over from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  // The application's window format; --window-samples=N composes in a multisampled window
  // instead (how the viewer's windows were made before), for a side-by-side figure.
  QSurfaceFormat window_format = Brelix::UlBrelixControl::Window_Format();
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--window-samples=", 17) == 0)
      window_format.setSamples(std::atoi(argv[i] + 17));
  QSurfaceFormat::setDefaultFormat(window_format);
  QApplication app(argc, argv);
  double seconds = 10.0;
  int samples = -1;
  int width = 0, height = 0;
  QStringList wanted = {"immediate", "buffers", "crack-free"};
  QStringList files;
  for (const QString& a : QApplication::arguments().mid(1)) {
    if (a.startsWith("--seconds="))
      seconds = a.mid(10).toDouble();
    else if (a.startsWith("--window-samples="))
      continue;  // read before the application started
    else if (a.startsWith("--samples="))
      samples = a.mid(10).toInt();
    else if (a.startsWith("--size=")) {
      const QStringList wh = a.mid(7).split('x');
      if (wh.size() == 2) width = wh[0].toInt(), height = wh[1].toInt();
    } else if (a.startsWith("--modes="))
      wanted = a.mid(8).split(',');
    else
      files << a;
  }
  if (files.isEmpty() || !(seconds > 0)) {
    std::fprintf(stderr,
                 "usage: window_fps [--seconds=S] [--samples=N] [--window-samples=N] [--size=WxH] "
                 "[--modes=LIST] FILE...\n");
    return 1;
  }
  Tessavine::Form1 window;
  if (samples >= 0) {
    QSurfaceFormat format = Brelix::UlBrelixControl::Surface_Format();
    format.setSamples(samples);
    window.Viewer()->setFormat(format);
  }
  if (width > 0 && height > 0) window.resize(width, height);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  // The first mode is on while the files load, as the viewer's command line would set it.
  for (const char* key : {"immediate", "buffers", "crack-free", "adaptive"})
    if (!wanted.isEmpty() && wanted.first() == key) {
      window.use_buffer_objects = wanted.first() != "immediate";
      window.Set_Adaptive(wanted.first() == "adaptive");
      window.Set_Crack_Free(wanted.first() == "crack-free" || wanted.first() == "adaptive");
    }
  QTest::qWait(500);
  const double empty_mb = status_mb("VmRSS:");
  QElapsedTimer loading;
  loading.start();
  window.openAGIM_FileDialog_FileOk(files);
  if (!window.Wait_For_Load(3600 * 1000)) return 1;
  QTest::qWait(500);
  const double loaded_mb = status_mb("VmRSS:");
  std::printf(
      "loaded %d files in %.1f s; window %dx%d; resident %.0f MB empty, %.0f MB with the models loaded\n",
      static_cast<int>(files.size()), loading.elapsed() / 1000.0, window.width(), window.height(), empty_mb,
      loaded_mb);
  std::printf("window: %d samples per pixel (composition)\n", window.windowHandle()->format().samples());
  std::printf("viewer: %d samples per pixel, %dx%d\n", window.Viewer()->format().samples(),
              window.Viewer()->Frame_Width(), window.Viewer()->Frame_Height());
  int paints = 0;
  QObject::connect(window.Viewer(), &Brelix::UlBrelixControl::Paint, [&] { ++paints; });
  struct Mode {
    const char* key;
    const char* name;
    bool buffers;
    bool crack_free;
    bool adaptive;
  };
  const Mode modes[] = {{"immediate", "patch pass, immediate mode", false, false, false},
                        {"buffers", "patch pass, buffer objects", true, false, false},
                        {"crack-free", "crack-free, the models' levels", true, true, false},
                        {"adaptive", "adaptive crack-free", true, true, true}};
  std::vector<std::pair<std::string, double>> rates;
  (void)loaded_mb;
  window.buttonItem14_Click();
  for (const Mode& mode : modes) {
    if (!wanted.contains(mode.key)) continue;
    window.use_buffer_objects = mode.buffers;
    reset_peak();
    window.Set_Adaptive(mode.adaptive);
    window.Set_Crack_Free(mode.crack_free);
    QTest::qWait(3000);  // settle: the surface is prepared, the models uploaded
    paints = 0;
    std::vector<int> per_second;
    int last = 0;
    // The counting waits in the event loop as the window does, woken once a second: polling
    // would spend CPU of its own and count it against the frames.
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer each_second;
    QObject::connect(&each_second, &QTimer::timeout, [&] {
      per_second.push_back(paints - last);
      last = paints;
      if (clock.elapsed() >= seconds * 1000) loop.quit();
    });
    const double cpu_start = process_cpu_ms();
    clock.start();
    each_second.start(1000);
    loop.exec();
    each_second.stop();
    const double fps = paints * 1000.0 / clock.elapsed();
    const double cpu_per_frame = paints > 0 ? (process_cpu_ms() - cpu_start) / paints : 0.0;
    std::sort(per_second.begin(), per_second.end());
    const double median = per_second.empty() ? 0.0 : per_second[per_second.size() / 2];
    const double peak_mb = status_mb("VmHWM:");
    std::printf("%-32s %6.2f frames/s, median %4.0f of one-second counts (%d paints, %lld triangles, %s)\n",
                mode.name, fps, median, paints, window.Triangles_Drawn(),
                qPrintable(window.Indicator_Text()));
    std::printf("%-32s %.1f ms of CPU a frame (all threads): two idle cores allow %.1f frames/s\n", "",
                cpu_per_frame, cpu_per_frame > 0 ? 2000.0 / cpu_per_frame : 0.0);
    std::printf(
        "%-32s peak resident %.0f MB: %.2fx what the loaded models hold (%.0f MB over the empty window)\n",
        "", peak_mb, (peak_mb - empty_mb) / (loaded_mb - empty_mb), loaded_mb - empty_mb);
    std::fflush(stdout);
    rates.emplace_back(mode.key, fps);
  }
  window.stop_buttonItem_Click();
  for (std::size_t i = 1; i < rates.size(); ++i)
    std::printf("%s / %s: %.2fx\n", rates[i].first.c_str(), rates[0].first.c_str(),
                rates[i].second / rates[0].second);
  return 0;
}
