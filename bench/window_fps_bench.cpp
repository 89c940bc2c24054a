// Frames per second of the viewer window playing a sequence, counted by its paint signal, in
// the same run for: the patch pass in immediate mode (how the window drew before buffer objects
// and the scene), the patch pass from buffer objects, and the crack-free mode. Needs a display
// (run under xvfb-run).
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" window_fps [--seconds=10] [--samples=N] FILE...
//
// --samples sets the viewer's multisampling (default: what the viewer asks for, 4).
//
// The morph timer runs at its 50 ms interval; a paint that takes longer delays the next tick,
// so the count is the number of frames the user sees.
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <cstring>

#include "app/Form1.h"
#include "app/UlBrelixControl.h"

int main(int argc, char** argv) {
  QSurfaceFormat::setDefaultFormat(Brelix::UlBrelixControl::Surface_Format());
  QApplication app(argc, argv);
  double seconds = 10.0;
  int samples = -1;
  QStringList files;
  for (const QString& a : QApplication::arguments().mid(1)) {
    if (a.startsWith("--seconds="))
      seconds = a.mid(10).toDouble();
    else if (a.startsWith("--samples="))
      samples = a.mid(10).toInt();
    else
      files << a;
  }
  if (files.isEmpty() || !(seconds > 0)) {
    std::fprintf(stderr, "usage: window_fps [--seconds=S] [--samples=N] FILE...\n");
    return 1;
  }
  Tessavine::Form1 window;
  if (samples >= 0) {
    QSurfaceFormat format = Brelix::UlBrelixControl::Surface_Format();
    format.setSamples(samples);
    window.Viewer()->setFormat(format);
  }
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.openAGIM_FileDialog_FileOk(files);
  std::printf("viewer: %d samples per pixel, %dx%d\n", window.Viewer()->format().samples(),
              window.Viewer()->Frame_Width(), window.Viewer()->Frame_Height());
  int paints = 0;
  QObject::connect(window.Viewer(), &Brelix::UlBrelixControl::Paint, [&] { ++paints; });
  const struct {
    const char* name;
    bool buffers;
    bool crack_free;
  } modes[] = {{"patch pass, immediate mode", false, false},
               {"patch pass, buffer objects", true, false},
               {"crack-free, buffer objects", true, true}};
  double fps[3] = {0, 0, 0};
  window.buttonItem14_Click();
  for (int m = 0; m < 3; ++m) {
    window.use_buffer_objects = modes[m].buffers;
    window.Set_Crack_Free(modes[m].crack_free);
    QTest::qWait(1500);  // settle: the surface is prepared on the first paint
    paints = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000) QTest::qWait(20);
    fps[m] = paints * 1000.0 / clock.elapsed();
    std::printf("%-28s %6.2f frames/s (%d paints, %d triangles)\n", modes[m].name, fps[m], paints,
                static_cast<int>(window.Triangles_Drawn()));
    std::fflush(stdout);
  }
  window.stop_buttonItem_Click();
  std::printf("buffer patch pass / immediate: %.2fx; crack-free / immediate: %.2fx\n", fps[1] / fps[0],
              fps[2] / fps[0]);
  return 0;
}
