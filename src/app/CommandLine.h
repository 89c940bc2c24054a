// CommandLine: what the viewer's arguments ask for: model files to open as one sequence, how
// to play them, the scene's choices, or a text to print and an exit code (help, version,
// errors).
#pragma once

#include <QString>
#include <QStringList>

namespace Tessavine {

class Form1;

// The choices the command line hands to the window.
struct ViewerOptions {
  QStringList files;         // model files, in the order given
  bool play = false;         // --play: start the morph after opening
  double speed = 1.0;        // --speed: 0.25 .. 4 times the normal morph speed
  bool once = false;         // --once: stop at the last model instead of looping
  bool crack_free = false;   // --crack-free: draw with the crack-free path
  bool adaptive = true;      // --adaptive / --no-adaptive: levels chosen for the view (crack-free)
  double pixel_error = 1.0;  // --pixel-error: the largest error on screen, pixels
  QString colour = "patch";  // --colour: patch, level or plain colouring
};

// The parsed command line. When `exit_code` is 0 or more the viewer prints `text` (to
// standard error when `to_stderr`) and exits with it instead of opening the window.
struct CommandLine {
  ViewerOptions options;
  int exit_code = -1;
  QString text;
  bool to_stderr = false;
};

// Parses the arguments, the program name first. --help and -h give the usage and exit code
// 0, --version the version and 0; an unknown option or a bad value gives an error naming it
// and exit code 2.
CommandLine Parse_Command_Line(const QStringList& arguments);
// Applies the playing choices, opens the files as if chosen in the open dialog, then presses
// play when asked.
void Apply_Command_Line(Form1& window, const ViewerOptions& options);

}  // namespace Tessavine
