/*
 * Turns the program's arguments into ViewerOptions, or into a text and an exit code for help,
 * version and errors. Parse_Command_Line checks the values one by one and returns on the first
 * failure with code 2, so later values go unchecked. Apply_Command_Line then hands the options to
 * the window, opens the files and presses play.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cmath>

#include "app/Form1.h"

namespace Tessavine {

CommandLine Parse_Command_Line(const QStringList& arguments) {
  CommandLine result;
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Morphs through a sequence of adaptive geometry image models (.agim files).\n"
      "Keys: Space play/pause, Right step, Ctrl+Left/Right previous/next model, F or Home view all,\n"
      "R turntable, W wireframe, C crack-free, Ctrl+O open, Ctrl+W close, Ctrl+Q quit.");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version("version", "Show the version and exit.");
  const QCommandLineOption play("play", "Start the morph once the files are open.");
  const QCommandLineOption speed("speed", "Morph speed, 0.25 to 4 times normal (default 1).", "factor", "1");
  const QCommandLineOption once("once", "Stop at the last model instead of looping.");
  const QCommandLineOption crack_free("crack-free", "Draw the models crack-free.");
  const QCommandLineOption colour("colour", "Colour patches by patch (default), level, or plain.",
                                  "patch|level|plain", "patch");
  const QCommandLineOption adaptive(
      "adaptive", "Crack-free, each patch as coarse as the pixel error allows in the view (the default).");
  const QCommandLineOption no_adaptive("no-adaptive", "Crack-free at the models' own levels.");
  const QCommandLineOption pixel_error("pixel-error", "Largest error on screen in adaptive mode (default 1).",
                                       "pixels", "1");
  parser.addOptions(
      {help, version, play, speed, once, crack_free, adaptive, no_adaptive, pixel_error, colour});
  parser.addPositionalArgument("files", "Model files to open as one sequence, in order.", "[files...]");

  // The program name is used only in the "Try ... --help" hint. An empty list falls back to the
  // fixed name.
  const QString program = arguments.isEmpty() ? QString("agim-viewer") : arguments.first();
  // fail sets exit code 2 and standard error on the shared result, then returns a copy of it.
  auto fail = [&](const QString& message) {
    result.exit_code = 2;
    result.to_stderr = true;
    result.text = QString("agim-viewer: %1\nTry '%2 --help' for the options.\n").arg(message, program);
    return result;
  };
  if (!parser.parse(arguments)) {
    const QStringList unknown = parser.unknownOptionNames();
    // Failures other than unknown options, such as a missing value, keep Qt's own message.
    if (unknown.isEmpty()) return fail(parser.errorText());
    const QString& name = unknown.first();
    // Single-letter names get one dash and longer names two: "x" gives "-x", "fast" gives
    // "--fast".
    return fail(QString("unknown option %1%2").arg(name.size() == 1 ? "-" : "--", name));
  }
  // Help is checked before version, so giving both prints only the help.
  if (parser.isSet(help)) {
    result.exit_code = 0;
    // Parsed before the application exists, so the usage line is given its name here.
    result.text = parser.helpText().replace("<executable_name>", "agim-viewer");
    return result;
  }
  if (parser.isSet(version)) {
    result.exit_code = 0;
    result.text = QString("agim-viewer %1\n").arg(AGIM_VIEWER_VERSION);
    return result;
  }
  ViewerOptions& o = result.options;
  o.files = parser.positionalArguments();
  o.play = parser.isSet(play);
  o.once = parser.isSet(once);
  o.crack_free = parser.isSet(crack_free);
  bool ok = false;
  o.speed = parser.value(speed).toDouble(&ok);
  // "5" fails the range, "abc" fails the conversion and "nan" fails isfinite. Both ends, 0.25 and
  // 4, are accepted.
  if (!ok || !std::isfinite(o.speed) || o.speed < 0.25 || o.speed > 4.0)
    return fail(QString("--speed needs a number from 0.25 to 4, not \"%1\"").arg(parser.value(speed)));
  if (parser.isSet(adaptive) && parser.isSet(no_adaptive))
    return fail("--adaptive and --no-adaptive cannot be combined");
  // Adaptive is on unless --no-adaptive is given, even without --crack-free.
  o.adaptive = !parser.isSet(no_adaptive);
  // Adaptive drawing is crack-free drawing.
  if (parser.isSet(adaptive) || parser.isSet(pixel_error)) o.crack_free = true;
  o.pixel_error = parser.value(pixel_error).toDouble(&ok);
  // 0 is rejected and 1000 accepted. An unset option takes its default of "1".
  if (!ok || !std::isfinite(o.pixel_error) || o.pixel_error <= 0.0 || o.pixel_error > 1000.0)
    return fail(QString("--pixel-error needs a number of pixels above 0 and at most 1000, not \"%1\"")
                    .arg(parser.value(pixel_error)));
  o.colour = parser.value(colour);
  // The comparison is case-sensitive, so "Patch" is rejected.
  if (o.colour != "patch" && o.colour != "level" && o.colour != "plain")
    return fail(QString("--colour needs patch, level or plain, not \"%1\"").arg(o.colour));
  return result;
}

// The options go in first, the files open next, and play is pressed only after the files are
// opened.
void Apply_Command_Line(Form1& window, const ViewerOptions& options) {
  window.Apply_Options(options);
  if (!options.files.isEmpty()) window.openAGIM_FileDialog_FileOk(options.files);
  if (options.play) window.buttonItem14_Click();
}

}  // namespace Tessavine
