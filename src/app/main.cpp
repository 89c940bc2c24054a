// agim-viewer: opens the main window; model files given as arguments open as one sequence, as
// if chosen in the open dialog. --help, --version and bad options print and exit before any
// window (and without a display).
#include <QApplication>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTimer>
#include <cstdio>

#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/UlBrelixControl.h"
#include "model/OutputFile.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const Tessavine::CommandLine command = Tessavine::Parse_Command_Line(arguments);
  if (command.exit_code >= 0) {
    std::fputs(command.text.toLocal8Bit().constData(), command.to_stderr ? stderr : stdout);
    return command.exit_code;
  }

  // SIGINT and SIGTERM during an export remove the unfinished clip or frame and say so.
  agim::Remove_Unfinished_Files_On_Interrupt("agim-viewer");
  QSurfaceFormat::setDefaultFormat(Brelix::UlBrelixControl::Window_Format());
  QApplication app(argc, argv);
  Tessavine::Form1 window;
  window.show();
  // Open once the event loop runs, when the viewer's context exists for the uploads.
  QTimer::singleShot(
      0, &window, [&window, options = command.options] { Tessavine::Apply_Command_Line(window, options); });
  app.exec();
  return 0;
}
